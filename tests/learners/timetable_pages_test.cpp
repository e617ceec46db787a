// The timetable screens against the stand-in backend: grid sizes and labels, placing and removing
// slots with their messages and dialogs, and the day pages.
#include "answers_util.h"
#include "school_switch.h"
#include "learners_test_world.h"
#include "recording_offline_queue.h"

#include "accessibility_audit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "controllers/channels/channel_controller.h"
#include "services/learners/school_directory.h"
#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "l10n/app_localizations.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/home/panels/teachers_panel.h"
#include "views/learners/teacher_timetable_set_page.h"
#include "views/learners/time_table_manual_page.h"
#include "views/learners/time_table_page.h"
#include "views/learners/timetable_dialogs.h"
#include "widgets/learners/timetable_grid.h"
#include "widgets/style/app_style.h"

namespace timetable_pages_test_detail {
Json entry(int day, int period, const char *klas, const char *vak, const char *id = "1", int breakTime = 0) {
    return Json{{"ID", id},        {"Dae", std::to_string(day)}, {"Periode", std::to_string(period)}, {"KlasID", klas},
                {"VakPrefix", vak}, {"KlasLokaalID", "35"},      {"breakTime", breakTime},            {"PeriodeStart", "07:45"},
                {"PeriodeEnd", "08:30"}, {"TeacherFullName", "Mrs Thandi Mokoena"}};
}
Json classOf(const char *id, const char *name, const char *tid = "2001") {
    return Json{{"ID", id}, {"VakPrefix", name}, {"TID", tid}, {"TypeID", "2"}};
}
// Presses a button of the open timetable dialog.
bool pressDialogButton(const char *name) {
    if (!testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }))
        return false;
    auto *b = KitModal::openContents().last()->findChild<QPushButton *>(QString::fromLatin1(name));
    if (!b)
        return false;
    b->click();
    return true;
}
QString dialogText() {
    if (!testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }))
        return {};
    auto *l = KitModal::openContents().last()->findChild<QLabel *>(QStringLiteral("timetableDialogText"));
    return l ? l->text() : QString();
}
} // namespace timetable_pages_test_detail

using namespace timetable_pages_test_detail;

class TimetablePagesTest : public LearnersTest {
protected:
    QWidget window;
    void SetUp() override {
        LearnersTest::SetUp();
        showNavigatorOn(window, 1100, 800);
        backend.reply("getClassLokaal", ok(Json::array({Json{{"ID", "36"}, {"Lokaal", "Science Lab"}}, Json{{"ID", "31"}, {"Lokaal", "A01"}}})));
        backend.reply("getAdminPanelDetails", ok(Json{{"timeTableDays", "5"}, {"timeTablePeriods", "8"}}));
    }
    template <class Page>
    std::unique_ptr<Page> open() {
        auto page = std::make_unique<Page>();
        page->resize(1000, 800);
        page->show();
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
    // Signed in at school 501, the teacher 2001 with the class 411 ("Maths 10A") chosen on the
    // class screens, its timetable holding Maths 10A on day 1, period 1.
    void atSchoolWithMaths10A() {
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        TeachersModel teacher;
        teacher.id = QStringLiteral("2001");
        classes->selectedTeacher.set(teacher);
        classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
        backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
        backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(1, 1, "411", "Maths 10A", "77")})}});
    }
    // `action` answered with `reply` once the test releases it: the write stays out over what the
    // test does meanwhile, however slow the machine.
    void answerWhenReleased(const char *action, const Json &reply) {
        backend.reply(QString::fromLatin1(action), reply);
        backend.hold(QString::fromLatin1(action));
    }
    // The teacher 2001 with the class 411 ("Maths 10A") chosen on the class screens. A write of
    // `action` is done by the school at once (`done` set) and answered too late; the timetable
    // reads `before` until then and `after` from then on. Too late is past the short limit a test
    // gives the write alone (replyLimitUntilSent): the reads are answered however slow the machine.
    void slotWriteAnsweredLate(const char *action, bool &done, Json before, Json after) {
        backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
        TeachersModel teacher;
        teacher.id = QStringLiteral("2001");
        classes->selectedTeacher.set(teacher);
        classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
        backend.replyWith(QString::fromLatin1(action), [&done](const StandInRequest &) {
            done = true;
            StandInReply r = StandInReply::json(Json{{"success", true}, {"desc", "Done"}});
            r.delayMs = 1500;
            return r;
        });
        backend.replyWith("getLearnersTimeTable", [&done, before, after](const StandInRequest &) {
            return StandInReply::json(Json{{"success", true}, {"data", done ? after : before}});
        });
    }
};

TEST_F(TimetablePagesTest, SetMyTimetableSizesItsGridFromTheReplyAndItsEntries) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array()));
    auto page = open<TeacherTimetableSetPage>();
    EXPECT_EQ(page->days(), 5);
    EXPECT_EQ(page->periods(), 8);
    EXPECT_EQ(page->grid()->shape().dayHeaders, (QStringList{"Mon", "Tue", "Wed", "Thu", "Fri"}));
    EXPECT_EQ(sent("getLearnersTimeTable", "LID"), "2001");

    backend.reply("getLearnersTimeTable",
                  Json{{"success", true}, {"timeTableDays", 5}, {"timeTablePeriods", "7"}, {"timetableDayFormat", "numbers"},
                       {"data", Json::array({entry(6, 2, "411", "Maths 10A"), entry(1, 3, "", "Break", "b", 1)})}});
    await(page->loadAll());
    EXPECT_EQ(page->days(), 6);
    EXPECT_EQ(page->grid()->shape().dayHeaders.last(), "Day 6");
    EXPECT_EQ(page->grid()->shape().periodHeaders, (QStringList{"P1", "P2", "Break", "P3", "P4", "P5", "P6"}));
    EXPECT_EQ(page->grid()->cell(6, 2).text, "Maths 10A");
    EXPECT_EQ(page->grid()->cell(2, 3).kind, TimetableCell::Kind::Break);
}

// The grid takes the width the window gives it now, not the width it was opened at: made
// smaller, the slots past the window's edge scroll sideways instead of being cut off; made larger,
// the whole week shows.
TEST_F(TimetablePagesTest, SetMyTimetableFitsItsGridToTheWindowAsItIsResized) {
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(7, 1, "411", "Maths 10A")})));
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    ASSERT_EQ(page->days(), 7);
    const int table = page->grid()->tableSize().width();
    auto rightEdge = [&] { return page->grid()->mapTo(page.get(), QPoint(page->grid()->width(), 0)).x(); };
    for (const int width : {1600, 800, 1200, 760}) {
        page->resize(width, 800);
        QTRY_COMPARE(page->width(), width);
        QCoreApplication::processEvents();
        EXPECT_LE(rightEdge(), width) << width;
        if (width - 72 >= table + 4) {
            EXPECT_GE(page->grid()->width(), table) << width;
        }
    }
}

TEST_F(TimetablePagesTest, PlacingASlotAsksForAChipAndARoomAndMayForceAClash) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A"), classOf("412", "Maths 11A")})));
    auto page = open<TeacherTimetableSetPage>();
    ASSERT_EQ(page->classChips().size(), 2);
    EXPECT_EQ(page->hintText(), "Tap a chip above to select a class, then tap slots to place it.");
    EXPECT_EQ(page->legendTexts(), (QStringList{"Maths 10A", "Maths 11A", "Break"}));
    // The chips are shown by a queued call of their row's layout, which a loaded machine may not
    // have served when the load ends; a chip not shown yet takes no keyboard.
    ASSERT_TRUE(testutil::waitUntil([&] { return page->classChips()[0]->isVisible(); }));

    page->grid()->tapCell(1, 1);
    EXPECT_EQ(toastTexts().last(), "Warning: Tap a class chip above first, then tap a slot");
    EXPECT_EQ(page->roomMenu(), nullptr);
    // No field holds the class: the first chip takes the keyboard and a screen reader hears why.
    EXPECT_EQ(page->window()->focusWidget(), page->classChips()[0]);
    EXPECT_EQ(page->classChips()[0]->accessibleDescription(), "Tap a class chip above first, then tap a slot");

    page->classChips()[0]->click();
    EXPECT_EQ(page->hintText(), "Tap an empty slot to add Maths 10A. Tap a filled slot to remove it.");
    page->grid()->tapCell(2, 5);
    ASSERT_TRUE(page->roomMenu());
    const auto actions = page->roomMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "A01"); // sorted by name

    backend.replySequence("addTimeTableClassAllocated",
                          {StandInReply::json(Json{{"success", false}, {"type", "conflict"},
                                                   {"conflicts", Json::array({Json{{"message", "Room taken by 9A"}}, Json::object()})}}),
                           StandInReply::json(Json{{"success", true}, {"desc", "Timetable slot added"}})});
    actions[1]->trigger();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    const auto lines = KitModal::openContents().last()->findChildren<QLabel *>(QStringLiteral("timetableConflictLine"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0]->text(), "Room taken by 9A");
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addTimeTableClassAllocated") == 2; }));
    const auto sentAgain = backend.requests("addTimeTableClassAllocated");
    EXPECT_FALSE(sentAgain[0].hasField("force"));
    EXPECT_EQ(sentAgain[1].field("force"), "1");
    const Json slot = parseJson(sentAgain[1].field("params").toUtf8())[0];
    EXPECT_EQ(slot["KlasID"], "411");
    EXPECT_EQ(slot["Dae"], "2");
    EXPECT_EQ(slot["Periode"], "5");
    EXPECT_EQ(slot["KlasLokaalID"], "36");
    EXPECT_EQ(slot["ChannelID"], "501");
    EXPECT_EQ(slot["TeacherFullName"], "Mrs Thandi Mokoena");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Success: Added successfully"); }));
}

// Both timetable dialogs read as a screen reader and the eye take them: every text at 4.5:1 or
// better ("Add Anyway" was white on the warning orange at 2.4:1), the conflicts' bullets not read.
TEST_F(TimetablePagesTest, TheTimetableDialogsReadWell) {
    window.resize(800, 600);
    for (bool conflicts : {true, false}) {
        QCoro::Task<QVariant> shown = conflicts ? TimetableDialog::conflicts({"Room taken by 9A", "You already teach 8B in this slot"})
                                                : TimetableDialog::confirmRemove("Remove Maths 10A from Mon, Period 1?");
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
        QWidget *dialog = KitModal::openContents().last();
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog->isVisible(); }));
        QStringList faint;
        for (const testutil::FaintText &f : testutil::faintTextList(&window, dialog))
            faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 1);
        EXPECT_EQ(faint, QStringList()) << conflicts;
        EXPECT_EQ(testutil::accessibilityProblems(dialog), QStringList()) << conflicts;
        QStringList read;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (!KitAccessibility::isDecorative(l))
                read << l->text();
        EXPECT_FALSE(read.contains(QStringLiteral("●"))) << conflicts;
        ASSERT_TRUE(pressDialogButton("timetableDialogCancel"));
        EXPECT_EQ(await(std::move(shown)), QVariant(false));
    }
}

// A clash with many conflicts at 800x600: the dialog squeezed every conflict to its first line
// (what the slot clashed with cut off) and its buttons past the window's foot; the conflicts
// scroll, each shown whole, the buttons in the window, the list reached from the keyboard.
TEST_F(TimetablePagesTest, ManyConflictsScrollWithinTheDialog) {
    window.resize(800, 600);
    QStringList many;
    for (int i = 1; i <= 12; ++i)
        many << QStringLiteral("The room is taken by Engineering Graphics and Design (Grade 12) (Mrs Annemarie-Christina van der "
                               "Westhuizen), period %1")
                    .arg(i);
    QCoro::Task<QVariant> shown = TimetableDialog::conflicts(many);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->isVisible(); }));
    QCoreApplication::processEvents();
    const auto lines = dialog->findChildren<QLabel *>(QStringLiteral("timetableConflictLine"));
    ASSERT_EQ(lines.size(), 12);
    for (QLabel *l : lines)
        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
    for (const char *name : {"timetableDialogCancel", "timetableDialogConfirm"}) {
        auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        const QRect inWindow(b->mapTo(&window, QPoint(0, 0)), b->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << name;
    }
    auto *list = dialog->findChild<QScrollArea *>(QStringLiteral("timetableConflicts"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(testutil::accessibilityProblems(dialog), QStringList());
    ASSERT_TRUE(pressDialogButton("timetableDialogCancel"));
    EXPECT_EQ(await(std::move(shown)), QVariant(false));
}

// A reload keeps the chosen class only while the teacher still has it: a class given to another
// teacher meanwhile lost its chip but stayed chosen, so the next tap placed it.
TEST_F(TimetablePagesTest, AClassNoLongerTheTeachersIsNoLongerChosen) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A"), classOf("412", "Maths 11A")})));
    auto page = open<TeacherTimetableSetPage>();
    page->selectClass("412");
    await(page->loadAll());
    ASSERT_TRUE(page->selectedClass()); // kept across a reload
    EXPECT_EQ(page->selectedClass()->id, "412");

    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    await(page->loadAll());
    EXPECT_FALSE(page->selectedClass());
    EXPECT_EQ(page->hintText(), "Tap a chip above to select a class, then tap slots to place it.");
    page->grid()->tapCell(1, 1);
    EXPECT_EQ(toastTexts().last(), "Warning: Tap a class chip above first, then tap a slot");
    EXPECT_EQ(page->roomMenu(), nullptr);
}

TEST_F(TimetablePagesTest, AnAddTheBackendDidNotConfirmIsNotReportedAsAdded) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    page->selectClass("411");
    const std::vector<std::pair<QByteArray, QByteArray>> unconfirmed{{"", "text/plain"}, {"[]", "application/json"}};
    int period = 1;
    for (const auto &[body, type] : unconfirmed) {
        backend.replyRaw("addTimeTableClassAllocated", 200, body, type);
        toaster.shown.clear();
        page->grid()->tapCell(1, period++);
        ASSERT_TRUE(page->roomMenu());
        page->roomMenu()->actions()[0]->trigger();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Failed to add entry"); })) << body.toStdString();
        EXPECT_FALSE(toastTexts().contains("Success: Added successfully")) << body.toStdString();
    }
}

TEST_F(TimetablePagesTest, AnAmpersandInARoomOrAClassIsShownAndMakesNoShortcut) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Art & Design")})));
    backend.reply("getClassLokaal", ok(Json::array({Json{{"ID", "36"}, {"Lokaal", "R&D Lab"}}})));
    auto page = open<TeacherTimetableSetPage>();
    ASSERT_EQ(page->classChips().size(), 1);
    QAbstractButton *chip = page->classChips()[0];
    EXPECT_EQ(chip->text(), "Art && Design");
    EXPECT_EQ(chip->accessibleName(), "Art & Design");
    EXPECT_TRUE(QKeySequence::mnemonic(chip->text()).isEmpty());
    chip->click();
    page->grid()->tapCell(1, 1);
    ASSERT_TRUE(page->roomMenu());
    ASSERT_EQ(page->roomMenu()->actions().size(), 1);
    const QAction *room = page->roomMenu()->actions()[0];
    EXPECT_EQ(room->iconText(), "R&D Lab"); // the text shown, shortcut marks taken out
    EXPECT_TRUE(QKeySequence::mnemonic(room->text()).isEmpty());
}

// Rooms that could not be loaded are not "no rooms set up": both editors say they could not be had.
TEST_F(TimetablePagesTest, RoomsThatCouldNotBeLoadedAreNotNone) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    backend.reply("getClassLokaal", refusal("No access"));
    auto page = open<TeacherTimetableSetPage>();
    ASSERT_EQ(page->classChips().size(), 1);
    page->classChips()[0]->click();
    page->grid()->tapCell(1, 1);
    EXPECT_EQ(page->roomMenu(), nullptr);
    EXPECT_TRUE(toastTexts().contains("Error: The rooms could not be loaded. Tap Refresh to try again.")) << toastTexts().join("|").toStdString();

    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    classes->classLokaalList.set({});
    auto manual = open<TimeTableManualPage>();
    ASSERT_TRUE(manual->hasGrid());
    toaster.shown.clear();
    manual->grid()->tapCell(1, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts().last(), "Error: The classrooms could not be loaded. Tap the slot again to try again.");
    EXPECT_EQ(manual->roomMenu(), nullptr);
}

// The school's rooms come in pages of 10: both editors offer every room, not the first page alone.
TEST_F(TimetablePagesTest, BothEditorsOfferEveryRoomOfTheSchool) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    // 23 rooms; `failPage` answers with a server error, `samePage` answers page 0 whatever was asked.
    int failPage = -1;
    bool samePage = false;
    backend.replyWith("getClassLokaal", [&](const StandInRequest &r) {
        const int index = samePage ? 0 : r.field("pageIndex").toInt();
        if (index == failPage)
            return StandInReply::json(Json::object(), 500);
        Json rooms = Json::array();
        for (int i = index * 10; i < std::min(23, index * 10 + 10); ++i)
            rooms.push_back(Json{{"ID", std::to_string(100 + i)}, {"Lokaal", "Room " + std::to_string(100 + i)}});
        return StandInReply::json(ok(rooms));
    });
    auto set = open<TeacherTimetableSetPage>();
    set->selectClass("411");
    set->grid()->tapCell(1, 1);
    ASSERT_TRUE(set->roomMenu());
    EXPECT_EQ(set->roomMenu()->actions().size(), 23);
    EXPECT_EQ(set->roomMenu()->actions().last()->text(), "Room 122");
    QStringList pagesAsked;
    for (const auto &r : backend.requests("getClassLokaal"))
        pagesAsked << r.field("pageIndex");
    EXPECT_EQ(pagesAsked, (QStringList{"0", "1", "2"}));
    set->roomMenu()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    classes->classLokaalList.set({});
    auto manual = open<TimeTableManualPage>();
    ASSERT_TRUE(manual->hasGrid());
    manual->grid()->tapCell(1, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return manual->roomMenu() != nullptr; }));
    EXPECT_EQ(manual->roomMenu()->actions().size(), 23);
    manual->roomMenu()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A page that fails leaves no part of the rooms on offer; a backend that answers the same page
    // again ends the reading with the rooms it gave.
    failPage = 1;
    await(set->loadAll());
    set->grid()->tapCell(1, 1);
    EXPECT_EQ(set->roomMenu(), nullptr);
    EXPECT_TRUE(toastTexts().contains("Error: The rooms could not be loaded. Tap Refresh to try again."));
    failPage = -1;
    samePage = true;
    backend.clearRequests();
    await(set->loadAll());
    set->grid()->tapCell(1, 1);
    ASSERT_TRUE(set->roomMenu());
    EXPECT_EQ(set->roomMenu()->actions().size(), 10);
    EXPECT_EQ(backend.count("getClassLokaal"), 2);
}

TEST_F(TimetablePagesTest, ASlotTappedAgainWhileItsAddIsOutIsAddedOnce) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    // The second add would be answered with a clash with the first, and "Add Anyway" would store it twice.
    StandInReply slow = StandInReply::json(Json{{"success", true}, {"desc", "Timetable slot added"}});
    slow.delayMs = 300;
    const StandInReply clash = StandInReply::json(
        Json{{"success", false}, {"type", "conflict"}, {"conflicts", Json::array({Json{{"message", "You already teach Maths 10A in this slot"}}})}});
    // Picks a room in the menu the page holds: a new one after a tap it took, else the one still open.
    auto pickRoom = [](QMenu *menu) {
        if (menu && !menu->actions().isEmpty())
            menu->actions()[0]->trigger();
    };
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    ASSERT_TRUE(manual->hasGrid());
    set->selectClass("411");
    const std::vector<std::pair<std::string, std::function<void()>>> taps{
        {"Set My Timetable", [&] {
             set->grid()->tapCell(2, 2);
             pickRoom(set->roomMenu());
         }},
        {"manual editor", [&] {
             manual->grid()->tapCell(2, 2);
             testutil::waitUntil([&] { return manual->roomMenu() != nullptr; }, 500);
             pickRoom(manual->roomMenu());
         }}};
    for (const auto &[name, tapAndPick] : taps) {
        backend.clearRequests();
        backend.replySequence("addTimeTableClassAllocated", {slow, clash});
        tapAndPick();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addTimeTableClassAllocated") == 1; })) << name;
        tapAndPick();
        EXPECT_TRUE(toastTexts().contains("Warning: This slot is still being saved")) << name;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > 0; })) << name; // the reload after the add
        QCoreApplication::processEvents();
        EXPECT_EQ(backend.count("addTimeTableClassAllocated"), 1) << name;
        EXPECT_TRUE(KitModal::openContents().isEmpty()) << name; // no clash dialog
    }
    // Once answered, the slot takes taps again.
    ASSERT_TRUE(testutil::waitUntil([&] { return !set->isLoading(); }));
    set->grid()->tapCell(2, 2);
    EXPECT_TRUE(set->roomMenu() && set->roomMenu()->isVisible());
}

// The teacher chose another chip while an add was out (to place it next): the clash answered for
// the first class is about that class, and "Add Anyway" forces that class into the slot, not the
// chip chosen since, which the school never checked for the slot.
TEST_F(TimetablePagesTest, AddAnywayPlacesTheClassTheClashWasAbout) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A"), classOf("412", "Maths 11A")})));
    StandInReply clash = StandInReply::json(Json{
        {"success", false}, {"type", "conflict"}, {"conflicts", Json::array({Json{{"message", "The room is taken by 9A (Mr Dlamini)"}}})}});
    clash.delayMs = 300;
    backend.replySequence("addTimeTableClassAllocated", {clash, StandInReply::json(Json{{"success", true}, {"desc", "Timetable slot added"}})});
    auto page = open<TeacherTimetableSetPage>();
    page->selectClass("411");
    page->grid()->tapCell(2, 5);
    ASSERT_TRUE(page->roomMenu());
    page->roomMenu()->actions()[0]->trigger();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addTimeTableClassAllocated") == 1; }));
    page->selectClass("412");
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addTimeTableClassAllocated") == 2; }));
    const auto sent = backend.requests("addTimeTableClassAllocated");
    EXPECT_EQ(sent[1].field("force"), "1");
    const Json forced = parseJson(sent[1].field("params").toUtf8())[0];
    EXPECT_EQ(forced["KlasID"], "411");
    EXPECT_EQ(forced["VakPrefix"], "Maths 10A");
    EXPECT_EQ(forced["Dae"], "2");
    EXPECT_EQ(forced["Periode"], "5");
}

// An add that got no reply in time may have been stored: the grid is read again and shows the
// slot as the school holds it, so the class is not offered for the same slot a second time.
TEST_F(TimetablePagesTest, AnAddWithoutAReplyIsReadBackNotOfferedAgain) {
    // The school stores each add it receives, and answers too late.
    bool stored = false;
    slotWriteAnsweredLate("addTimeTableClassAllocated", stored, Json::array(), Json::array({entry(2, 2, "411", "Maths 10A", "90")}));
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    set->selectClass("411");
    const std::vector<std::pair<std::string, std::function<QString()>>> editors{
        {"Set My Timetable",
         [&] {
             set->grid()->tapCell(2, 2);
             if (set->roomMenu())
                 set->roomMenu()->actions()[0]->trigger();
             // Not said to have failed: it may have been added.
             EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: " + TimetableDialog::noReplyText(true)); }));
             testutil::waitUntil([&] { return !set->isLoading() && set->grid()->cell(2, 2).text == "Maths 10A"; });
             return set->grid()->cell(2, 2).text;
         }},
        {"manual editor", [&] {
             manual->grid()->tapCell(2, 2);
             testutil::waitUntil([&] { return manual->roomMenu() != nullptr; });
             if (manual->roomMenu())
                 manual->roomMenu()->actions()[0]->trigger();
             EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: " + TimetableDialog::noReplyText(true)); }));
             testutil::waitUntil([&] { return !manual->isLoading() && manual->slotText(2, 2) == "Maths 10A"; });
             return manual->slotText(2, 2);
         }}};
    for (const auto &[name, addOnce] : editors) {
        stored = false;
        toaster.shown.clear();
        backend.clearRequests();
        replyLimitUntilSent("addTimeTableClassAllocated");
        EXPECT_EQ(addOnce(), "Maths 10A") << name;
        EXPECT_EQ(backend.count("addTimeTableClassAllocated"), 1) << name;
    }
    // The slot now holds the class: a tap asks to remove it rather than adding it again.
    set->grid()->tapCell(2, 2);
    EXPECT_EQ(dialogText(), "Remove Maths 10A from Tue, Period 2?");
    ASSERT_TRUE(pressDialogButton("timetableDialogCancel"));
    EXPECT_EQ(backend.count("addTimeTableClassAllocated"), 1);

    // An add the school answered as not taken leaves the grid as it is, with nothing read again.
    backend.reply("addTimeTableClassAllocated", Json::object(), 500);
    backend.clearRequests();
    toaster.shown.clear();
    manual->grid()->tapCell(4, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return manual->roomMenu() != nullptr; }));
    manual->roomMenu()->actions()[0]->trigger();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Failed to add entry"); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    EXPECT_TRUE(manual->hasGrid());
    toaster.shown.clear();
    set->grid()->tapCell(4, 2);
    ASSERT_TRUE(set->roomMenu());
    set->roomMenu()->actions()[0]->trigger();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Failed to add entry"); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    EXPECT_EQ(set->grid()->cell(2, 2).text, "Maths 10A");
}

// A removal that got no reply in time may have been made: the grid is read again and shows the
// slot as the school holds it, rather than the class it may no longer have there.
TEST_F(TimetablePagesTest, ARemovalWithoutAReplyIsReadBack) {
    // The school removes the slot at once and answers too late.
    bool removed = false;
    slotWriteAnsweredLate("deleteTimeTableClassAllocated", removed, Json::array({entry(2, 2, "411", "Maths 10A", "90")}), Json::array());
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    const std::vector<std::pair<std::string, std::function<bool()>>> editors{
        {"Set My Timetable",
         [&] {
             set->grid()->tapCell(2, 2);
             if (!pressDialogButton("timetableDialogConfirm"))
                 return false;
             return testutil::waitUntil([&] { return !set->isLoading() && set->grid()->cell(2, 2).kind == TimetableCell::Kind::Empty; });
         }},
        {"manual editor", [&] {
             manual->grid()->tapCell(2, 2);
             if (!pressDialogButton("timetableDialogConfirm"))
                 return false;
             return testutil::waitUntil([&] { return !manual->isLoading() && manual->slotText(2, 2).isEmpty(); });
         }}};
    for (const auto &[name, removeOnce] : editors) {
        removed = false;
        if (name == "manual editor")
            await(manual->loadTimetableData());
        ASSERT_FALSE(name == "manual editor" ? manual->slotText(2, 2).isEmpty() : set->grid()->cell(2, 2).text.isEmpty()) << name;
        backend.clearRequests();
        toaster.shown.clear();
        replyLimitUntilSent("deleteTimeTableClassAllocated");
        EXPECT_TRUE(removeOnce()) << name;
        EXPECT_EQ(toastTexts(), QStringList{"Error: " + TimetableDialog::noReplyText(false)}) << name;
        EXPECT_EQ(backend.count("deleteTimeTableClassAllocated"), 1) << name;
        EXPECT_GE(backend.count("getLearnersTimeTable"), 1) << name;
    }
}

// Offline, a removal is kept to be sent later and the grid cannot be read again: the slot shows
// as the teacher left it, and the week is not swapped for a failed load.
TEST_F(TimetablePagesTest, ARemovalKeptOfflineLeavesTheGridAsTheTeacherLeftIt) {
    bool unused = false;
    slotWriteAnsweredLate("deleteTimeTableClassAllocated", unused, Json::array({entry(2, 2, "411", "Maths 10A", "90")}), Json::array());
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    ASSERT_EQ(set->grid()->cell(2, 2).text, "Maths 10A");
    ASSERT_EQ(manual->slotText(2, 2), "Maths 10A");
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("getLearnersTimeTable", Json::object(), 500); // out of reach
    backend.clearRequests();
    toaster.shown.clear();

    set->grid()->tapCell(2, 2);
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    EXPECT_TRUE(testutil::waitUntil([&] { return set->grid()->cell(2, 2).kind == TimetableCell::Kind::Empty; }));
    manual->grid()->tapCell(2, 2);
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    EXPECT_TRUE(testutil::waitUntil([&] { return manual->slotText(2, 2).isEmpty(); }));
    EXPECT_TRUE(testutil::waitForAnswers());

    EXPECT_EQ(queue.endpoints, (QStringList{"deleteTimeTableClassAllocated", "deleteTimeTableClassAllocated"}));
    // The school does not have the removals yet: each editor says so, and nothing says removed.
    EXPECT_EQ(toastTexts().join(" | "), "Success: Saved locally. Will sync when online. | Success: Saved locally. Will sync when online.");
    EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    EXPECT_TRUE(manual->hasGrid());
    EXPECT_EQ(set->grid()->cell(2, 2).kind, TimetableCell::Kind::Empty);
    EXPECT_TRUE(manual->slotText(2, 2).isEmpty());
    setOnline(true);
}

// Two classes in one slot (the second placed with "Add Anyway"), one of them removed while
// offline: only that one leaves the grid. Both left the slot looking free, so the teacher took
// it for free though the school still held the other class there.
TEST_F(TimetablePagesTest, ARemovalKeptOfflineTakesOffOnlyTheEntryRemoved) {
    bool unused = false;
    slotWriteAnsweredLate("deleteTimeTableClassAllocated", unused,
                          Json::array({entry(2, 2, "411", "Maths 10A", "90"), entry(2, 2, "411", "Maths 10B", "91")}), Json::array());
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    ASSERT_EQ(set->grid()->cell(2, 2).text, "Maths 10A"); // the first of the slot's entries
    ASSERT_EQ(manual->slotText(2, 2), "Maths 10B");       // the last
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("getLearnersTimeTable", Json::object(), 500); // out of reach

    set->grid()->tapCell(2, 2);
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return queue.endpoints.size() == 1; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return set->grid()->cell(2, 2).text == "Maths 10B"; }));
    ASSERT_TRUE(set->entryAt(2, 2));
    EXPECT_EQ(set->entryAt(2, 2)->id, "91");

    manual->grid()->tapCell(2, 2);
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return queue.endpoints.size() == 2; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return manual->slotText(2, 2) == "Maths 10A"; }));
    // A further tap asks about the class still shown, not the one removed.
    manual->grid()->tapCell(2, 2);
    EXPECT_EQ(dialogText(), "Remove Maths 10A from Tue, Period 2?");
    ASSERT_TRUE(pressDialogButton("timetableDialogCancel"));
    setOnline(true);
}

TEST_F(TimetablePagesTest, FilledSlotsAreRemovedOnlyFromTheTeachersOwnClasses) {
    backend.reply("getLearnersTimeTable",
                  Json{{"success", true}, {"data", Json::array({entry(2, 3, "411", "Maths 10A", "77"), entry(1, 1, "999", "9A", "78")})}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    page->grid()->tapCell(1, 1);
    EXPECT_EQ(toastTexts().last(), "Warning: This slot belongs to another teacher");
    EXPECT_EQ(page->colorIndexForKlasId("999"), 0);

    page->grid()->tapCell(2, 3);
    EXPECT_EQ(dialogText(), "Remove Maths 10A from Tue, Period 3?");
    backend.reply("deleteTimeTableClassAllocated", refusal("That slot is no longer on the timetable"));
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("deleteTimeTableClassAllocated") == 1; }));
    const Json slot = parseJson(backend.last("deleteTimeTableClassAllocated")->field("params").toUtf8())[0];
    EXPECT_EQ(slot.begin().key(), "ID");
    EXPECT_EQ(slot["ID"], "77");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: That slot is no longer on the timetable"); }));

    page->grid()->tapCell(2, 3);
    ASSERT_TRUE(pressDialogButton("timetableDialogCancel"));
    testutil::waitUntil([] { return KitModal::openContents().isEmpty(); });
    EXPECT_EQ(backend.count("deleteTimeTableClassAllocated"), 1);
}

TEST_F(TimetablePagesTest, TheManualEditorNeedsATeacherAndEditsOnlyItsOwnClass) {
    backend.reply("getAdminPanelDetails", refusal("No settings"));
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(1, 1, "411", "Maths 10A", "77")})}});
    {
        auto page = open<TimeTableManualPage>();
        EXPECT_FALSE(page->hasGrid());
        EXPECT_EQ(toastTexts().last(), "Error: No teacher selected");
        EXPECT_EQ(page->failureText(), "No teacher selected"); // said in the card, not left spinning
        EXPECT_FALSE(page->retryButton()->isVisibleTo(page.get())); // nothing to read again without a teacher
        EXPECT_EQ(page->titleText(), "Teacher Timetable - Teacher");
    }
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    teacher.fullName = QStringLiteral("Mrs Thandi Mokoena");
    classes->selectedTeacher.set(teacher);
    ClassesModel other = ClassesModel::fromJson(classOf("402", "8B", "2003"));
    classes->selectedClass.set(other);
    {
        auto page = open<TimeTableManualPage>();
        ASSERT_TRUE(page->hasGrid());
        EXPECT_EQ(page->grid()->shape().days, 5); // settings never loaded: the timetable's own counts (none: 5 and 8)
        EXPECT_EQ(page->grid()->shape().periods, 8);
        EXPECT_EQ(page->addingForText(), "Adding entries for: 8B");
        page->grid()->tapCell(1, 1);
        EXPECT_EQ(toastTexts().last(), "Error: You can only modify time slots for your own classes");
        page->grid()->tapCell(1, 2);
        EXPECT_EQ(toastTexts().last(), "Error: You can only add time slots for your own classes");
    }
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    backend.reply("getAdminPanelDetails", ok(Json{{"timeTableDays", "5"}, {"timeTablePeriods", "8"}}));
    auto page = open<TimeTableManualPage>();
    EXPECT_EQ(page->grid()->shape().days, 5);
    EXPECT_EQ(page->titleText(), "Teacher Timetable - Mrs Thandi Mokoena");
    page->grid()->tapCell(3, 4);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomMenu() != nullptr; }));
    backend.reply("addTimeTableClassAllocated", refusal("Room taken"));
    page->roomMenu()->actions()[0]->trigger();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Room taken"); }));
    EXPECT_EQ(page->slotText(3, 4), ""); // a refused slot is not shown as placed
    EXPECT_EQ(page->selectedSlot(), std::nullopt);
    const Json slot = parseJson(backend.last("addTimeTableClassAllocated")->field("params").toUtf8())[0];
    EXPECT_EQ(slot["KlasLokaalID"], "31");
    EXPECT_EQ(slot["Dae"], "3");

    backend.reply("addTimeTableClassAllocated", ok(true, "Timetable slot added"));
    page->grid()->tapCell(3, 4);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomMenu() != nullptr && !page->roomMenu()->actions().isEmpty(); }));
    page->roomMenu()->actions()[0]->trigger();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->selectedSlot().has_value(); }));
    EXPECT_EQ(*page->selectedSlot(), qMakePair(3, 4));
}

// The school's settings that could not be read sized the class's editor at ten days by ten
// periods, so a school of five days showed "D8" to "D10" and a class placed there was on no one's
// timetable; the timetable's own counts size it then, and the settings whenever they were read.
TEST_F(TimetablePagesTest, TheManualEditorWithoutTheSchoolsSettingsIsSizedByTheTimetable) {
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    struct Case {
        const char *name;
        Json settings;
        int days, periods;
    };
    const Json refused = Json{{"success", false}, {"desc", "Server error"}};
    for (const Case &c : {Case{"settings refused", refused, 6, 7},
                          Case{"settings read", ok(Json{{"timeTableDays", "4"}, {"timeTablePeriods", "9"}}), 4, 9},
                          Case{"settings read before, not now", refused, 4, 9}}) {
        backend.reply("getAdminPanelDetails", c.settings);
        backend.reply("getLearnersTimeTable", Json{{"success", true}, {"timetableDayFormat", "numbers"}, {"timeTableDays", "6"},
                                                   {"timeTablePeriods", "7"}, {"data", Json::array({entry(1, 1, "411", "Maths 10A")})}});
        auto page = open<TimeTableManualPage>();
        ASSERT_TRUE(page->hasGrid()) << c.name;
        EXPECT_EQ(page->grid()->shape().days, c.days) << c.name;
        EXPECT_EQ(page->grid()->shape().periods, c.periods) << c.name;
        EXPECT_EQ(page->grid()->shape().dayHeaders.value(c.days - 1), "Day " + QString::number(c.days)) << c.name;
        EXPECT_EQ(page->slotText(1, 1), "Maths 10A") << c.name;
    }
}

TEST_F(TimetablePagesTest, ATimetableThatCouldNotBeReadOffersNoSlotsToEdit) {
    const Json mine{{"success", true}, {"data", Json::array({entry(1, 1, "411", "Maths 10A", "77")})}};
    backend.reply("getLearnersTimeTable", Json{{"success", false}, {"desc", "Server error"}}, 500);
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    EXPECT_EQ(page->failureText(), "Could not load the timetable. Tap Refresh to try again.");
    EXPECT_FALSE(page->grid()->isVisibleTo(page.get()));
    EXPECT_TRUE(toastTexts().contains("Error: Could not load the timetable"));
    auto *noClasses = page->findChild<QLabel *>(QStringLiteral("noClassesText"));
    ASSERT_TRUE(noClasses);
    EXPECT_FALSE(noClasses->isVisibleTo(page.get())); // the classes were never asked for

    backend.reply("getLearnersTimeTable", mine);
    auto *refresh = page->findChild<QToolButton *>(QStringLiteral("timetableRefresh"));
    ASSERT_TRUE(refresh);
    refresh->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->failureText().isEmpty() && !page->isLoading(); }));
    EXPECT_TRUE(page->grid()->isVisibleTo(page.get()));
    EXPECT_EQ(page->grid()->cell(1, 1).text, "Maths 10A");

    // A reload that fails (after an add, say) takes the grid away: its "empty" slots were not read.
    page->selectClass("411");
    backend.reply("getLearnersTimeTable", Json::object(), 500);
    await(page->loadAll());
    EXPECT_FALSE(page->failureText().isEmpty());
    page->grid()->tapCell(1, 2);
    page->grid()->tapCell(1, 1);
    EXPECT_EQ(page->roomMenu(), nullptr);
    EXPECT_TRUE(KitModal::openContents().isEmpty());

    // The same in the manual editor.
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    auto manual = open<TimeTableManualPage>();
    EXPECT_FALSE(manual->hasGrid());
    EXPECT_EQ(manual->failureText(), "Could not load the timetable");
    ASSERT_TRUE(manual->retryButton()->isVisibleTo(manual.get())); // no need to leave the page to try again
    backend.reply("getLearnersTimeTable", mine);
    manual->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return manual->hasGrid(); }));
    EXPECT_EQ(manual->slotText(1, 1), "Maths 10A");
    backend.reply("getLearnersTimeTable", Json::object(), 500);
    await(manual->loadTimetableData());
    EXPECT_FALSE(manual->hasGrid());
    manual->grid()->tapCell(1, 1); // the slot it showed before is not removed unseen
    manual->grid()->tapCell(1, 2);
    EXPECT_EQ(manual->roomMenu(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("deleteTimeTableClassAllocated"), 0);
    EXPECT_EQ(backend.count("addTimeTableClassAllocated"), 0);
}

// Entries of another shape (a map in place of the list, a list of numbers, a text) are not a
// timetable without entries: neither editor offers its empty grid over the teacher's real slots,
// and each says the timetable could not be loaded, with a way to try again. No entries at all is
// still an empty grid.
TEST_F(TimetablePagesTest, EntriesOfAnotherShapeOfferNoEmptyGrid) {
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    for (const Json &data : {Json(entry(1, 1, "411", "Maths 10A", "77")), Json::array({411, 412}), Json("Query failed")}) {
        const std::string shape = dumpJsonText(data).toStdString();
        backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", data}});
        auto page = open<TeacherTimetableSetPage>();
        EXPECT_EQ(page->failureText(), "Could not load the timetable. Tap Refresh to try again.") << shape;
        EXPECT_FALSE(page->grid()->isVisibleTo(page.get())) << shape;
        auto manual = open<TimeTableManualPage>();
        EXPECT_FALSE(manual->hasGrid()) << shape;
        EXPECT_EQ(manual->failureText(), "Could not load the timetable") << shape;
        EXPECT_TRUE(manual->retryButton()->isVisibleTo(manual.get())) << shape;
    }
    for (const Json &none : {Json::array(), Json()}) {
        backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", none}});
        auto manual = open<TimeTableManualPage>();
        EXPECT_TRUE(manual->hasGrid()) << dumpJsonText(none).toStdString();
        EXPECT_TRUE(manual->failureText().isEmpty());
    }
}

// A timetable with an entry the editors cannot read ("breakTime" as text) says so in words, in
// the card and the message; the reader's own text goes to the console.
TEST_F(TimetablePagesTest, ATimetableEntryThatCannotBeReadIsSaidInWords) {
    Json unreadable = entry(1, 2, "", "Break", "b");
    unreadable["breakTime"] = "1";
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A", "77"), unreadable})));
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    EXPECT_EQ(page->failureText(), "Error loading timetable: an entry could not be read. Tap Refresh to try again.");
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    auto manual = open<TimeTableManualPage>();
    EXPECT_FALSE(manual->hasGrid());
    EXPECT_EQ(manual->failureText(), "Error loading timetable: an entry could not be read. Please try again.");
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("Error loading timetable: an entry could not be read.")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("breakTime")) << shown.toStdString();
    EXPECT_TRUE(consoleHas("breakTime"));
}

TEST_F(TimetablePagesTest, SetMyTimetableWithoutTheTeacherRecordAsksForItAndSendsNoEmptyTeacher) {
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "3"}, {"linkToUser", "2001"}}));
    users->teacherRecord.set(TeachersModel{});
    backend.reply("getTeacherDetails", refusal("No such teacher"));
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(1, 1, "411", "Maths 10A")})}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    EXPECT_EQ(backend.count("getTeacherDetails"), 1);
    EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    EXPECT_EQ(backend.count("getClassesTeacher"), 0);
    EXPECT_EQ(page->failureText(), "Could not load your teacher record. Tap Refresh to try again.");
    EXPECT_FALSE(page->grid()->isVisibleTo(page.get()));
    auto *noClasses = page->findChild<QLabel *>(QStringLiteral("noClassesText"));
    ASSERT_TRUE(noClasses);
    EXPECT_FALSE(noClasses->isVisibleTo(page.get())); // not "No classes found for this teacher."

    backend.reply("getTeacherDetails", ok(Json{{"ID", "2001"}, {"Name", "Thandi"}}));
    await(page->loadAll());
    EXPECT_TRUE(page->failureText().isEmpty());
    EXPECT_EQ(sent("getLearnersTimeTable", "LID"), "2001");
    EXPECT_EQ(sent("getClassesTeacher", "TID"), "2001");
    EXPECT_EQ(page->grid()->cell(1, 1).text, "Maths 10A");
}

TEST_F(TimetablePagesTest, SetMyTimetableSaysWhenTheTeachersClassesCouldNotBeLoaded) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(1, 1, "411", "Maths 10A")})}});
    backend.reply("getClassesTeacher", Json{{"message", "Server Error"}}, 500);
    auto page = open<TeacherTimetableSetPage>();
    auto *noClasses = page->findChild<QLabel *>(QStringLiteral("noClassesText"));
    ASSERT_TRUE(noClasses);
    EXPECT_TRUE(noClasses->isVisibleTo(page.get()));
    EXPECT_EQ(noClasses->text(), "Your classes could not be loaded. Tap Refresh to try again.");
    // A tap on the teacher's own slot, or on an empty one, says so too: not that the slot is
    // another teacher's, nor to tap a chip there is none of.
    for (const int period : {1, 2}) {
        toaster.shown.clear();
        page->grid()->tapCell(1, period);
        EXPECT_EQ(toastTexts(), QStringList{"Error: Your classes could not be loaded. Tap Refresh to try again."}) << period;
        EXPECT_EQ(page->roomMenu(), nullptr) << period;
        EXPECT_TRUE(KitModal::openContents().isEmpty()) << period;
    }

    // Confirmed none, or the backend's refusal (its word that there are none).
    for (const Json &none : {ok(Json::array()), refusal("No classes")}) {
        backend.reply("getClassesTeacher", Json{{"message", "Server Error"}}, 500);
        await(page->loadAll());
        ASSERT_EQ(noClasses->text(), "Your classes could not be loaded. Tap Refresh to try again.");
        backend.reply("getClassesTeacher", none);
        await(page->loadAll());
        EXPECT_EQ(noClasses->text(), "No classes found for this teacher.") << dumpJsonText(none).toStdString();
    }
}

TEST_F(TimetablePagesTest, AnEditorShowsItsNewestLoadNotALateEarlierOne) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    int calls = 0;
    backend.replyWith("getLearnersTimeTable", [&calls](const StandInRequest &) {
        const bool first = ++calls == 1;
        StandInReply r = StandInReply::json(
            Json{{"success", true}, {"data", Json::array({entry(1, 1, "411", first ? "Before" : "After", first ? "70" : "71")})}});
        r.delayMs = first ? 300 : 0;
        return r;
    });
    auto early = page->loadAll();
    ASSERT_TRUE(testutil::waitUntil([&] { return calls == 1; }));
    await(page->loadAll());
    EXPECT_EQ(page->grid()->cell(1, 1).text, "After");
    await(std::move(early));
    EXPECT_EQ(page->grid()->cell(1, 1).text, "After");
    EXPECT_EQ(page->entryAt(1, 1)->id, "71");
    EXPECT_FALSE(page->isLoading());
}

// The slot was taken off elsewhere (another device, the office) after the grid was read: the school
// refuses the removal, and both editors say so and read the grid again, so the slot shows what the
// school holds rather than the class, which every further try refused again. A removal that never
// reached the school leaves the grid as it is.
TEST_F(TimetablePagesTest, ARefusedRemovalShowsTheSlotAsTheSchoolHoldsIt) {
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    const Json held{{"success", true}, {"data", Json::array({entry(2, 3, "411", "Maths 10A", "77")})}};
    const Json goneElsewhere{{"success", true}, {"data", Json::array()}};
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    struct Editor {
        const char *name;
        TimetableGrid *grid;
        std::function<bool()> filled;
        std::function<bool()> loading;
        std::function<void()> reload;
    };
    const Editor editors[] = {
        {"Set My Timetable", set->grid(), [&] { return set->entryAt(2, 3).has_value(); }, [&] { return set->isLoading(); },
         [&] { await(set->loadAll()); }},
        {"manual editor", manual->grid(), [&] { return !manual->slotText(2, 3).isEmpty(); }, [&] { return manual->isLoading(); },
         [&] { await(manual->loadTimetableData()); }},
    };
    for (const Editor &e : editors) {
        // A server error: nothing reached the timetable, and the grid is left as it is.
        backend.reply("getLearnersTimeTable", held);
        e.reload();
        ASSERT_TRUE(e.filled()) << e.name;
        backend.reply("deleteTimeTableClassAllocated", Json{{"success", false}, {"desc", "Server error"}}, 500);
        int reads = backend.count("getLearnersTimeTable");
        qsizetype said = toastTexts().count("Error: Failed to remove entry");
        e.grid->tapCell(2, 3);
        ASSERT_TRUE(pressDialogButton("timetableDialogConfirm")) << e.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().count("Error: Failed to remove entry") > said; })) << e.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(backend.count("getLearnersTimeTable"), reads) << e.name;
        EXPECT_TRUE(e.filled()) << e.name;

        // Refused: the slot is read again, and found empty.
        backend.reply("deleteTimeTableClassAllocated", refusal("That slot is no longer on the timetable"));
        backend.reply("getLearnersTimeTable", goneElsewhere);
        reads = backend.count("getLearnersTimeTable");
        said = toastTexts().count("Error: That slot is no longer on the timetable");
        e.grid->tapCell(2, 3);
        ASSERT_TRUE(pressDialogButton("timetableDialogConfirm")) << e.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().count("Error: That slot is no longer on the timetable") > said; }))
            << e.name;
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > reads && !e.loading(); })) << e.name;
        EXPECT_FALSE(e.filled()) << e.name;
    }
}

// The manual editor's slot was filled elsewhere (in "Set My Timetable", say) after its grid was
// read: the school refuses the add, and the grid is read again, so the slot shows the class the
// school holds rather than an empty slot every add to which is refused.
TEST_F(TimetablePagesTest, ARefusedAddInTheManualEditorShowsTheSlotAsTheSchoolHoldsIt) {
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    auto page = open<TimeTableManualPage>();
    ASSERT_EQ(page->slotText(3, 4), "");
    backend.reply("addTimeTableClassAllocated", refusal("You already teach Maths 10A in this slot"));
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(3, 4, "411", "Maths 10A", "81")})}});
    const int reads = backend.count("getLearnersTimeTable");
    page->grid()->tapCell(3, 4);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomMenu() != nullptr && !page->roomMenu()->actions().isEmpty(); }));
    page->roomMenu()->actions()[0]->trigger();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: You already teach Maths 10A in this slot"); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > reads && !page->isLoading(); }));
    EXPECT_EQ(page->slotText(3, 4), "Maths 10A");
    EXPECT_EQ(page->selectedSlot(), std::nullopt); // not marked as the slot just placed
}

// In "Set My Timetable" the slot was filled elsewhere after the grid was read (the teacher's other
// device, the class's editor): the school answers with a clash with the teacher's own class, or
// refuses the add outright. Either way the grid is read again and shows the slot as the school
// holds it, rather than an empty slot that meets the same clash at every try (and whose "Add
// Anyway" books the teacher twice).
TEST_F(TimetablePagesTest, ARefusedAddInSetMyTimetableShowsTheSlotAsTheSchoolHoldsIt) {
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    const Json clash{{"success", false},
                     {"type", "conflict"},
                     {"conflicts", Json::array({Json{{"message", "You already teach Maths 10A in this slot"}}})},
                     {"desc", "Scheduling conflict"}};
    const struct {
        const char *name;
        Json reply;
        const char *said; // the toast, or none when the conflict dialog shows
    } cases[] = {
        {"a clash, cancelled", clash, nullptr},
        {"a refusal", refusal("That slot is taken"), "Error: That slot is taken"},
    };
    for (const auto &c : cases) {
        backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
        auto page = open<TeacherTimetableSetPage>();
        page->selectClass("411");
        ASSERT_FALSE(page->entryAt(3, 4)) << c.name;
        backend.reply("addTimeTableClassAllocated", c.reply);
        backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(3, 4, "411", "Maths 10A", "81")})}});
        const int reads = backend.count("getLearnersTimeTable");
        page->grid()->tapCell(3, 4);
        ASSERT_TRUE(page->roomMenu()) << c.name;
        page->roomMenu()->actions()[0]->trigger();
        if (c.said) {
            ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromLatin1(c.said)); })) << c.name;
        } else {
            ASSERT_TRUE(pressDialogButton("timetableDialogCancel")) << c.name;
        }
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > reads && !page->isLoading(); }))
            << c.name;
        ASSERT_TRUE(page->entryAt(3, 4)) << c.name;
        EXPECT_EQ(page->grid()->cell(3, 4).text, "Maths 10A") << c.name;
        EXPECT_EQ(backend.count("addTimeTableClassAllocated"), 1) << c.name; // nothing forced
        backend.clearRequests();
    }

    // From the keyboard: after Cancel and the read, the keyboard is on the grid's slot again.
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    TeacherTimetableSetPage *page = nullptr;
    fireAndForget(Navigator::instance().push([&page] { return page = new TeacherTimetableSetPage; }), "Set My Timetable");
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isVisible() && !page->isLoading(); }));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->selectClass("411");
    page->grid()->setFocus(Qt::TabFocusReason);
    page->grid()->setCurrentIndex(page->grid()->model()->index(4, 3));
    backend.reply("addTimeTableClassAllocated", clash);
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(3, 4, "411", "Maths 10A", "81")})}});
    const int reads = backend.count("getLearnersTimeTable");
    QTest::keyClick(page->grid(), Qt::Key_Space);
    ASSERT_TRUE(page->roomMenu());
    page->roomMenu()->actions()[0]->trigger();
    page->roomMenu()->close();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    QApplication::setActiveWindow(&window); // the menu, closed, hands the window no activation offscreen
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog->isVisible() && QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()); }));
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "timetableDialogCancel");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > reads && !page->isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), page->grid());
    EXPECT_EQ(page->grid()->currentIndex(), page->grid()->model()->index(4, 3));
}

// Back pressed while a slot's add or removal was out closed the editor, but the write went on,
// and once the page had gone nothing said what the school answered: a refused add or removal
// passed for done. The outcome is still said, unless the user has moved to another school.
TEST_F(TimetablePagesTest, ASlotWriteAnsweredAfterTheEditorClosedIsStillTold) {
    const Json clash{{"success", false}, {"type", "conflict"}, {"conflicts", Json::array({Json{{"message", "Room taken by 9A"}}})}};
    const Json gone = refusal("That slot is no longer on the timetable");
    struct Case {
        const char *name;
        bool setPage;
        bool adding;
        Json reply;
        QString told; // empty: nothing may be said
        bool otherSchool = false;
    };
    const QList<Case> cases = {
        {"class's editor, add refused", false, true, refusal("Room taken"), "Error: Room taken"},
        {"class's editor, removal refused", false, false, gone, "Error: That slot is no longer on the timetable"},
        {"Set My Timetable, add clashed", true, true, clash,
         "Error: Maths 10A on Tue, Period 2 was not added: a scheduling conflict (Room taken by 9A)."},
        {"Set My Timetable, added", true, true, Json{{"success", true}, {"desc", "Done"}}, "Success: Added successfully"},
        {"Set My Timetable, removal refused", true, false, gone, "Error: That slot is no longer on the timetable"},
        {"class's editor, add refused at another school", false, true, refusal("Room taken"), "", true},
    };
    for (const Case &c : cases) {
        atSchoolWithMaths10A();
        const char *action = c.adding ? "addTimeTableClassAllocated" : "deleteTimeTableClassAllocated";
        answerWhenReleased(action, c.reply);
        QPointer<QWidget> page;
        TimetableGrid *grid = nullptr;
        std::function<QMenu *()> menu;
        if (c.setPage) {
            TeacherTimetableSetPage *p = nullptr;
            fireAndForget(Navigator::instance().push([&p] { return p = new TeacherTimetableSetPage; }), "Set My Timetable");
            ASSERT_TRUE(testutil::waitUntil([&] { return p && p->isVisible() && !p->isLoading(); })) << c.name;
            p->selectClass("411");
            page = p;
            grid = p->grid();
            menu = [p] { return p->roomMenu(); };
        } else {
            TimeTableManualPage *p = nullptr;
            fireAndForget(Navigator::instance().push([&p] { return p = new TimeTableManualPage; }), "Teacher Timetable");
            ASSERT_TRUE(testutil::waitUntil([&] { return p && p->isVisible() && !p->isLoading(); })) << c.name;
            page = p;
            grid = p->grid();
            menu = [p] { return p->roomMenu(); };
        }
        const int toasts = int(toastTexts().size());
        if (c.adding) {
            grid->tapCell(2, 2);
            ASSERT_TRUE(testutil::waitUntil([&] { return menu() != nullptr; })) << c.name;
            menu()->actions()[0]->trigger();
        } else {
            grid->tapCell(1, 1);
            ASSERT_TRUE(pressDialogButton("timetableDialogConfirm")) << c.name;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) == 1; })) << c.name;
        Navigator::instance().back(); // Back while the write is out
        ASSERT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !page;
        })) << c.name;
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release(QString::fromLatin1(action));
        const QString expected = c.told.isEmpty() ? QStringLiteral("Error: Room taken") : c.told;
        const bool said = testutil::waitUntil([&] { return toastTexts().mid(toasts).contains(expected); },
                                              testutil::scaledWaitMs(c.told.isEmpty() ? 800 : 5000));
        EXPECT_EQ(said, !c.told.isEmpty()) << c.name << " " << toastTexts().mid(toasts).join(" | ").toStdString();
        backend.clearRequests();
    }
}

// A slot write answered after another school was chosen, with the editor still shown, is the
// first school's: nothing of it is told or asked there (a clash's "Add Anyway" would go out at the
// other school).
TEST_F(TimetablePagesTest, ASlotWriteAnsweredAtAnotherSchoolIsNotToldThere) {
    const Json clash{{"success", false}, {"type", "conflict"}, {"conflicts", Json::array({Json{{"message", "Room taken by 9A"}}})}};
    struct Case {
        const char *name;
        bool setPage;
        bool adding;
        Json reply;
        QString oldTell; // what was said at the other school; empty: the clash dialog was asked
    };
    const QList<Case> cases = {
        {"Set My Timetable, added", true, true, Json{{"success", true}, {"desc", "Done"}}, "Success: Added successfully"},
        {"Set My Timetable, add clashed", true, true, clash, ""},
        {"Set My Timetable, removal refused", true, false, refusal("Slot gone"), "Error: Slot gone"},
        {"class's editor, add refused", false, true, refusal("Room taken"), "Error: Room taken"},
        {"class's editor, removal refused", false, false, refusal("Slot gone"), "Error: Slot gone"},
    };
    for (const Case &c : cases) {
        atSchoolWithMaths10A();
        const char *action = c.adding ? "addTimeTableClassAllocated" : "deleteTimeTableClassAllocated";
        answerWhenReleased(action, c.reply);
        std::unique_ptr<QWidget> page;
        TimetableGrid *grid = nullptr;
        std::function<QMenu *()> menu;
        if (c.setPage) {
            auto p = open<TeacherTimetableSetPage>();
            p->selectClass("411");
            grid = p->grid();
            menu = [raw = p.get()] { return raw->roomMenu(); };
            page = std::move(p);
        } else {
            auto p = open<TimeTableManualPage>();
            grid = p->grid();
            menu = [raw = p.get()] { return raw->roomMenu(); };
            page = std::move(p);
        }
        const int toasts = int(toastTexts().size());
        if (c.adding) {
            grid->tapCell(2, 2);
            ASSERT_TRUE(testutil::waitUntil([&] { return menu() != nullptr; })) << c.name;
            menu()->actions()[0]->trigger();
        } else {
            grid->tapCell(1, 1);
            ASSERT_TRUE(pressDialogButton("timetableDialogConfirm")) << c.name;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) == 1; })) << c.name;
        signIn(QString::fromLatin1(kToken), QStringLiteral("502")); // while the write is out
        backend.release(QString::fromLatin1(action));
        const bool said = testutil::waitUntil(
            [&] { return c.oldTell.isEmpty() ? !KitModal::openContents().isEmpty() : toastTexts().mid(toasts).contains(c.oldTell); },
            testutil::scaledWaitMs(1200));
        EXPECT_FALSE(said) << c.name << " " << toastTexts().mid(toasts).join(" | ").toStdString();
        EXPECT_EQ(backend.count(QString::fromLatin1(action)), 1) << c.name;
        if (!KitModal::openContents().isEmpty()) // the old code's clash dialog
            pressDialogButton("timetableDialogCancel");
        testutil::waitUntil([] { return KitModal::openContents().isEmpty(); });
        page.reset();
        backend.clearRequests();
    }
}

// A slot tapped while the rooms were read, and another school entered before they came (a full
// switch, its steps run): the rooms read were the last school's and were not kept, and the menu said
// "No classrooms available". The rooms are read again for the school chosen now and offered.
TEST_F(TimetablePagesTest, TheRoomsOfferedAfterASchoolSwitchAreTheNextSchools) {
    // The class controller as at start-up: built after the school controller, whose switch it follows.
    atSchoolWithMaths10A();
    Di::remove<ClassController>();
    auto &channels = Di::putPermanent<ChannelController>();
    classes = &Di::put<ClassController>();
    const auto selected = [] {
        auto *c = Di::tryFind<ChannelController>();
        return c ? c->selectedChannel.get().ChannelID : QString();
    };
    HttpService::instance().hooks().schoolId = selected;
    SchoolDirectory::setSelectedSidProvider(selected);
    backend.replyWith("getClassLokaal", [](const StandInRequest &r) {
        const bool first = r.field("SID") == "501";
        StandInReply reply = StandInReply::json(ok(Json::array({Json{{"ID", first ? "36" : "61"}, {"Lokaal", first ? "Science Lab" : "Music Room"}}})));
        reply.delayMs = first ? 400 : 0;
        return reply;
    });
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "2"}}));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    auto page = open<TimeTableManualPage>();
    ASSERT_TRUE(page->hasGrid());
    page->grid()->tapCell(2, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassLokaal") == 1; }));
    await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "502"}, {"roleId", "2"}})));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->roomMenu() != nullptr || !toastTexts().isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList());
    ASSERT_TRUE(page->roomMenu());
    ASSERT_EQ(page->roomMenu()->actions().size(), 1);
    EXPECT_EQ(page->roomMenu()->actions()[0]->iconText(), "Music Room");
    EXPECT_EQ(backend.last("getClassLokaal")->field("SID"), "502");
}

// Set My Timetable open while another school is entered (a full switch: its steps, then that
// school's teacher record), one of its reads still out then: the last school's timetable and
// classes stayed, and its rooms (not kept for a school left) came back as none, so a tap said "No
// rooms set up". The page shows the next school's teacher's timetable, classes and rooms.
TEST_F(TimetablePagesTest, SetMyTimetableOpenOverASchoolSwitchShowsTheNextSchools) {
    // The class controller as at start-up: built after the school controller, whose switch it follows.
    Di::remove<ClassController>();
    auto &channels = Di::putPermanent<ChannelController>();
    classes = &Di::put<ClassController>();
    const auto selected = [] {
        auto *c = Di::tryFind<ChannelController>();
        return c ? c->selectedChannel.get().ChannelID : QString();
    };
    HttpService::instance().hooks().schoolId = selected;
    SchoolDirectory::setSelectedSidProvider(selected);
    // School 501: teacher 2001 with Maths 10A on day 1, period 1, in the Science Lab. School 502:
    // teacher 3001 with Music 8B on day 2, period 3, in the Music Room.
    QString held; // the action whose first school's reply comes late
    const auto late = [&held](const char *action, bool first, const Json &body) {
        StandInReply reply = StandInReply::json(body);
        reply.delayMs = first && held == QLatin1String(action) ? 400 : 0;
        return reply;
    };
    backend.replyWith("getTeacherDetails", [](const StandInRequest &r) {
        return StandInReply::json(ok(Json{{"ID", r.field("TID")}, {"FullName", r.field("TID") == "2001" ? "Thandi Mokoena" : "Sipho Dube"}}));
    });
    backend.replyWith("getLearnersTimeTable", [&late](const StandInRequest &r) {
        const bool first = r.field("LID") == "2001";
        return late("getLearnersTimeTable", first,
                    Json{{"success", true},
                         {"data", Json::array({first ? entry(1, 1, "411", "Maths 10A", "77") : entry(2, 3, "611", "Music 8B", "78")})}});
    });
    backend.replyWith("getClassesTeacher", [&late](const StandInRequest &r) {
        const bool first = r.field("TID") == "2001";
        return late("getClassesTeacher", first,
                    ok(Json::array({first ? classOf("411", "Maths 10A") : classOf("611", "Music 8B", "3001")})));
    });
    backend.replyWith("getClassLokaal", [&late](const StandInRequest &r) {
        const bool first = r.field("SID") == "501";
        return late("getClassLokaal", first,
                    ok(Json::array({Json{{"ID", first ? "36" : "61"}, {"Lokaal", first ? "Science Lab" : "Music Room"}}})));
    });
    const auto school = [](const char *sid, const char *teacher) {
        return ChannelsModel::fromJson(Json{{"ChannelID", sid}, {"roleId", "2"}, {"linkToUser", teacher}});
    };
    for (const char *action : {"getLearnersTimeTable", "getClassesTeacher", "getClassLokaal"}) {
        SCOPED_TRACE(action);
        held = QString();
        await(channels.addSelectedChannel(school("501", "2001")));
        ASSERT_EQ(users->teacherRecord.get().id, "2001");
        held = QString::fromLatin1(action);
        backend.clearRequests();
        const int toasts = int(toastTexts().size());
        auto page = std::make_unique<TeacherTimetableSetPage>();
        page->resize(1000, 800);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(held) == 1; }));
        await(channels.addSelectedChannel(school("502", "3001")));
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->grid()->cell(2, 3).text == "Music 8B"; }));
        // The last school's reply, come meanwhile or after all this, is not shown either.
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(page->isLoading());
        EXPECT_FALSE(page->entryAt(1, 1).has_value());
        EXPECT_EQ(page->grid()->cell(2, 3).text, "Music 8B");
        ASSERT_EQ(page->classChips().size(), 1);
        EXPECT_EQ(page->classChips()[0]->objectName(), "classChip_611");
        EXPECT_EQ(sent("getLearnersTimeTable", "LID"), "3001");
        EXPECT_EQ(sent("getClassesTeacher", "TID"), "3001");
        page->selectClass("611");
        page->grid()->tapCell(1, 1);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->roomMenu() != nullptr || int(toastTexts().size()) > toasts; }));
        EXPECT_EQ(toastTexts().mid(toasts), QStringList());
        ASSERT_TRUE(page->roomMenu());
        ASSERT_EQ(page->roomMenu()->actions().size(), 1);
        EXPECT_EQ(page->roomMenu()->actions()[0]->iconText(), "Music Room");
        page->roomMenu()->close();
    }
}

// A removal confirmed after another school was chosen is of the first school's entry: it is not
// sent at the other school.
TEST_F(TimetablePagesTest, ARemovalConfirmedAtAnotherSchoolIsNotSent) {
    for (const bool setPage : {true, false}) {
        atSchoolWithMaths10A();
        backend.reply("deleteTimeTableClassAllocated", ok(true));
        std::unique_ptr<QWidget> page;
        if (setPage) {
            auto p = open<TeacherTimetableSetPage>();
            p->grid()->tapCell(1, 1);
            page = std::move(p);
        } else {
            auto p = open<TimeTableManualPage>();
            p->grid()->tapCell(1, 1);
            page = std::move(p);
        }
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); })) << setPage;
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        ASSERT_TRUE(pressDialogButton("timetableDialogConfirm")) << setPage;
        EXPECT_FALSE(testutil::waitUntil([&] { return backend.count("deleteTimeTableClassAllocated") > 0; }, 800)) << setPage;
        page.reset();
        backend.clearRequests();
    }
}

TEST_F(TimetablePagesTest, TheManualEditorRemovesTheClassTheSlotShows) {
    // Two entries in one slot: the later one is drawn, and is the one a tap removes.
    backend.reply("getLearnersTimeTable",
                  Json{{"success", true},
                       {"data", Json::array({entry(2, 3, "411", "Maths 10A", "77"), entry(2, 3, "411", "Maths 10B", "79")})}});
    backend.reply("deleteTimeTableClassAllocated", ok(true));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    auto page = open<TimeTableManualPage>();
    ASSERT_EQ(page->slotText(2, 3), "Maths 10B");
    // A tap asks first: Cancel leaves the slot as it is.
    page->grid()->tapCell(2, 3);
    EXPECT_EQ(dialogText(), "Remove Maths 10B from Tue, Period 3?");
    ASSERT_TRUE(pressDialogButton("timetableDialogCancel"));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("deleteTimeTableClassAllocated"), 0);
    EXPECT_EQ(page->slotText(2, 3), "Maths 10B");
    page->grid()->tapCell(2, 3);
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("deleteTimeTableClassAllocated") == 1; }));
    const Json slot = parseJson(backend.last("deleteTimeTableClassAllocated")->field("params").toUtf8())[0];
    EXPECT_EQ(slot["ID"], "79");
    EXPECT_EQ(slot["VakPrefix"], "Maths 10B");
    EXPECT_EQ(slot["Dae"], "2");
    EXPECT_EQ(slot["Periode"], "3");
}

// The grid reloaded while "Remove slot?" was open now shows another entry in the slot: the entry
// confirmed is gone, so Remove sends nothing rather than removing the one the teacher never saw.
TEST_F(TimetablePagesTest, TheManualEditorRemovesOnlyTheEntryConfirmed) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(2, 3, "411", "Maths 10A", "77")})}});
    backend.reply("deleteTimeTableClassAllocated", ok(true));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    auto page = open<TimeTableManualPage>();
    page->grid()->tapCell(2, 3);
    EXPECT_EQ(dialogText(), "Remove Maths 10A from Tue, Period 3?");
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(2, 3, "411", "Maths 10A", "80")})}});
    await(page->loadTimetableData());
    ASSERT_TRUE(pressDialogButton("timetableDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("deleteTimeTableClassAllocated"), 0);
}

// Counts of days and periods from a reply are held to what a timetable can hold: two thousand
// million periods in the school's settings ran the manual editor out of memory, and as many days
// built a day button each; a count under 0 is none.
TEST_F(TimetablePagesTest, DayAndPeriodCountsFromAReplyAreHeldToWhatATimetableHolds) {
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    backend.reply("getAdminPanelDetails", ok(Json{{"timeTableDays", "-3"}, {"timeTablePeriods", "2000000000"}}));
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    {
        auto page = open<TimeTableManualPage>();
        ASSERT_TRUE(page->hasGrid());
        EXPECT_EQ(page->grid()->shape().days, 0);
        EXPECT_EQ(page->grid()->shape().periods, TimeTableGrid::kMaxPeriods);
    }

    backend.reply("getClassesTeacher", ok(Json::array()));
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"timeTableDays", "2000000000"}, {"timeTablePeriods", "-1"},
                                               {"data", Json::array({entry(1, 900000, "411", "Maths 10A")})}});
    {
        auto page = open<TeacherTimetableSetPage>();
        EXPECT_EQ(page->days(), TimeTableGrid::kMaxDays);
        EXPECT_EQ(page->periods(), TimeTableGrid::kMaxPeriods);
    }

    veziziz->adminPanelSettings.set(ChannelSettingsModel::fromJson(Json{{"timeTableDays", "2000000000"}}));
    backend.reply("getLearnersTimeTable", ok(Json::array()));
    TimeTablePage learner("5001");
    learner.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !learner.isWaiting(); }));
    EXPECT_EQ(learner.dayButtons().size(), TimeTableGrid::kMaxDays);
}

TEST_F(TimetablePagesTest, DayPagesNumberTeachingPeriodsAndShareTheChosenDay) {
    backend.reply("getLearnersTimeTable",
                  ok(Json::array({entry(1, 1, "411", "Maths 10A"), entry(1, 2, "", "Break", "b", 1), entry(1, 3, "412", "Maths 11A"),
                                  entry(1, 4, "413", "Maths 12A")})));
    TimeTablePage learner("5001");
    learner.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !learner.isWaiting(); }));
    EXPECT_EQ(learner.dayButtons().size(), 5); // settings not loaded
    const QStringList rows = learner.rowTexts();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith("1|"));
    EXPECT_EQ(rows[1], "07:45|BREAK TIME|08:30");
    EXPECT_TRUE(rows[2].startsWith("2|"));
    EXPECT_TRUE(rows[3].startsWith("3|07:45|08:30|Maths 12A"));
    EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "1");
    EXPECT_EQ(sent("getLearnersTimeTable", "case"), "learners");

    learner.chooseDay(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getLearnersTimeTable", "selectedDay") == "3"; }));
    int before = backend.count("getLearnersTimeTable");
    TeacherTimeTablePage teacher("2001");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before; }));
    EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "3"); // the teacher's page opens on the day chosen last
    EXPECT_EQ(sent("getLearnersTimeTable", "case"), "teachers");
    // Another school may have fewer days: after a switch the teacher's page opens on day 1.
    classes->forgetSchool();
    before = backend.count("getLearnersTimeTable");
    TeacherTimeTablePage atTheNextSchool("2001");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before; }));
    EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "1");
    before = backend.count("getLearnersTimeTable");
    backend.reply("getLearnersTimeTable", ok(Json::array()));
    TimeTablePage again("5001");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before; }));
    EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "1");
    ASSERT_TRUE(testutil::waitUntil([&] { return !again.isWaiting(); }));
    EXPECT_TRUE(again.showsEmpty());
    EXPECT_EQ(again.emptyText(), "No timetable entries found");

    veziziz->adminPanelSettings.set(ChannelSettingsModel::fromJson(Json::object()));
    EXPECT_TRUE(again.dayButtons().isEmpty()); // loaded settings without a day count
}

// A day past the school's day count: kept by the teacher's page from a day chosen before the
// school's settings came (five buttons until then), or left chosen when they came. It was read
// with no button checked and its nothing said as "No timetable entries found"; the first day is
// shown instead.
// A day whose entries come in another order than their periods (as a school's timetable is added
// to over the year): the day lists them by period, each numbered as its place in the day, rather
// than period 4 at the top numbered "1" and the break after the period that follows it.
TEST_F(TimetablePagesTest, ADayIsListedInTheOrderOfItsPeriods) {
    Json day = Json::array({entry(1, 4, "413", "Life Sciences 10A"), entry(1, 1, "411", "English 10A"), entry(1, 3, "412", "Maths 10A"),
                            entry(1, 2, "", "Break", "b", 1)});
    day[0]["PeriodeStart"] = "10:15";
    day[1]["PeriodeStart"] = "07:45";
    day[2]["PeriodeStart"] = "09:30";
    day[3]["PeriodeStart"] = "08:30";
    backend.reply("getLearnersTimeTable", ok(day));
    TimeTablePage page("5001");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting(); }));
    const QStringList rows = page.rowTexts();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith("1|07:45|08:30|English 10A")) << rows[0].toStdString();
    EXPECT_EQ(rows[1], "08:30|BREAK TIME|08:30");
    EXPECT_TRUE(rows[2].startsWith("2|09:30|08:30|Maths 10A")) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith("3|10:15|08:30|Life Sciences 10A")) << rows[3].toStdString();
}

// An entry the school sent without a start or an end (read as "-1"): the card showed "-1" as the
// time and a screen reader said "07:45 to -1"; the time it lacks is shown as nothing.
TEST_F(TimetablePagesTest, ATimeAnEntryLacksIsNotShownAsMinusOne) {
    Json day = Json::array({entry(1, 1, "411", "English 10A"), entry(1, 2, "", "Break", "b", 1), entry(1, 3, "412", "Maths 10A"),
                            entry(1, 4, "413", "Life Sciences 10A")});
    day[0].erase("PeriodeEnd");
    day[1].erase("PeriodeStart");
    day[2].erase("PeriodeStart");
    day[2].erase("PeriodeEnd");
    day[3]["PeriodeStart"] = "-1";
    backend.reply("getLearnersTimeTable", ok(day));
    TimeTablePage page("5001");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting(); }));
    const QStringList rows = page.rowTexts();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].startsWith("1|07:45||English 10A")) << rows[0].toStdString();
    EXPECT_EQ(rows[1], "|BREAK TIME|08:30");
    EXPECT_TRUE(rows[2].startsWith("2|||Maths 10A")) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith("3||08:30|Life Sciences 10A")) << rows[3].toStdString();
    QStringList said;
    for (QWidget *card : page.findChildren<QWidget *>(QStringLiteral("timeTableCard")))
        said << card->accessibleName();
    EXPECT_EQ(said, QStringList({"1: English 10A, from 07:45", "2: Maths 10A", "3: Life Sciences 10A, until 08:30"}));
}

TEST_F(TimetablePagesTest, ADayPastTheSchoolsDayCountIsNotShown) {
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    auto checkedDay = [](const TimeTablePage &page) {
        int checked = -1;
        for (int i = 0; i < page.dayButtons().size(); ++i)
            if (page.dayButtons()[i]->isChecked())
                checked = i;
        return checked;
    };
    veziziz->adminPanelSettings.set(ChannelSettingsModel::fromJson(Json{{"timeTableDays", "3"}}));
    struct Case {
        const char *what;
        int chosen; // 0-based
    };
    for (const Case &c : {Case{"past the count", 4}, Case{"the last day", 2}}) {
        classes->selectedTimetableDay = c.chosen;
        const int before = backend.count("getLearnersTimeTable");
        TeacherTimeTablePage page("2001");
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before && !page.isWaiting(); })) << c.what;
        const int shown = c.chosen == 2 ? 2 : 0;
        EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), QString::number(shown + 1)) << c.what;
        EXPECT_EQ(classes->selectedTimetableDay, shown) << c.what;
        EXPECT_EQ(checkedDay(page), shown) << c.what;
    }

    // Day 5 chosen while the count was not known, then the settings say three days.
    veziziz->adminPanelSettings.set(ChannelSettingsModel());
    TimeTablePage page("5001");
    page.show();
    ASSERT_EQ(page.dayButtons().size(), 5);
    page.chooseDay(4);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getLearnersTimeTable", "selectedDay") == "5" && !page.isWaiting(); }));
    const int before = backend.count("getLearnersTimeTable");
    veziziz->adminPanelSettings.set(ChannelSettingsModel::fromJson(Json{{"timeTableDays", "3"}}));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before && !page.isWaiting(); }));
    EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "1");
    EXPECT_EQ(page.dayButtons().size(), 3);
    EXPECT_EQ(checkedDay(page), 0);
    EXPECT_EQ(page.rowTexts().size(), 1);
}

// The day shown is told to a screen reader (checked), not only by its blue fill.
TEST_F(TimetablePagesTest, TheDayShownIsSaidAsChecked) {
    backend.reply("getLearnersTimeTable", ok(Json::array()));
    TeacherTimeTablePage page("2001");
    page.show();
    for (int day : {0, 2}) {
        page.chooseDay(day);
        ASSERT_TRUE(testutil::waitUntil([&] { return page.showsEmpty() && page.dayButtons().size() == 5; }));
        for (int i = 0; i < 5; ++i) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(page.dayButtons()[i]);
            ASSERT_TRUE(a);
            EXPECT_TRUE(a->state().checkable) << i;
            EXPECT_EQ(bool(a->state().checked), i == day) << day << " " << i;
        }
    }
}

// A language chosen while a day page is open underneath: its title and "no entries" text were
// left in the old language until the page was opened again. The chosen day stays, unread again.
TEST_F(TimetablePagesTest, DayPagesFollowALanguageSwitchAndKeepTheChosenDay) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    backend.reply("getLearnersTimeTable", ok(Json::array()));
    TeacherTimeTablePage page("2001");
    page.show();
    page.chooseDay(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getLearnersTimeTable", "selectedDay") == "3" && page.showsEmpty(); }));
    EXPECT_EQ(page.titleText(), "Timetable");
    EXPECT_EQ(page.emptyText(), "No timetable entries found");
    const int reads = backend.count("getLearnersTimeTable");

    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    const AppLocalizations af = AppLocalizations::lookup("af");
    EXPECT_EQ(page.titleText(), af.timetable());
    EXPECT_EQ(page.emptyText(), af.noTimetableEntriesFound());
    EXPECT_NE(page.emptyText(), "No timetable entries found");
    EXPECT_TRUE(page.showsEmpty());
    EXPECT_EQ(classes->selectedTimetableDay, 2);
    EXPECT_EQ(backend.count("getLearnersTimeTable"), reads);
    loc.appliedLocale.set(QLocale(QLocale::English));
}

TEST_F(TimetablePagesTest, ADayThatCouldNotBeReadIsNoFreeDay) {
    // No answer, an answer with an entry it cannot read ("breakTime" as text), and answers of
    // another shape (a map in place of the list, a list of numbers): a failure with Retry, never
    // "No timetable entries found" nor lessons made up in the first period.
    Json unreadable = entry(1, 2, "", "Break", "b");
    unreadable["breakTime"] = "1";
    for (const auto &[body, status] : {std::pair{Json::object(), 500},
                                       std::pair{ok(Json::array({entry(1, 1, "411", "Maths 10A"), unreadable})), 200},
                                       std::pair{ok(Json{{"entries", Json::array({entry(1, 1, "411", "Maths 10A")})}}), 200},
                                       std::pair{ok(Json::array({411, 412})), 200}}) {
        backend.reply("getLearnersTimeTable", body, status);
        const int before = backend.count("getLearnersTimeTable");
        TimeTablePage page("5001");
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before && !page.isWaiting(); }));
        EXPECT_FALSE(page.showsEmpty()) << dumpJsonText(body).toStdString();
        EXPECT_EQ(page.failureText(), "The timetable could not be loaded.") << dumpJsonText(body).toStdString();
        EXPECT_TRUE(page.retryButton()->isVisibleTo(&page));
        EXPECT_TRUE(testutil::accessibilityProblems(&page).isEmpty()) << testutil::accessibilityProblems(&page).join(" | ").toStdString();

        // Retry reads the same day again; a refusal is the backend's "none", a good read shows the day.
        backend.reply("getLearnersTimeTable", refusal("No timetable"));
        page.retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") > before + 1 && !page.isWaiting(); }));
        EXPECT_EQ(sent("getLearnersTimeTable", "selectedDay"), "1");
        EXPECT_TRUE(page.showsEmpty());
        EXPECT_EQ(page.emptyText(), "No timetable entries found");
        EXPECT_TRUE(page.failureText().isEmpty());
        backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
        page.chooseDay(0);
        ASSERT_TRUE(testutil::waitUntil([&] { return page.rowTexts().size() == 1; }));
        EXPECT_FALSE(page.showsEmpty());
    }
}

// The day held is the school's and the user's: gone after a switch or a sign-out, and a read
// asked for at the previous school and answered late is not kept.
// Day 2 chosen while day 1 is still being read: day 2 is listed, and day 1 answering after it
// does not take its place.
TEST_F(TimetablePagesTest, ADayReadAnsweredAfterANewerOneIsNeitherShownNorKept) {
    backend.replyWith("getLearnersTimeTable", [](const StandInRequest &r) {
        const bool first = r.field("selectedDay") == "1";
        StandInReply reply = StandInReply::json(ok(Json::array({first ? entry(1, 1, "411", "Maths 10A") : entry(2, 1, "412", "English 10A")})));
        reply.delayMs = first ? 400 : 0;
        return reply;
    });
    TimeTablePage page("5001");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") == 1; }));
    page.chooseDay(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting(); }));
    ASSERT_EQ(page.rowTexts().size(), 1);
    EXPECT_TRUE(page.rowTexts()[0].contains("English 10A")) << page.rowTexts()[0].toStdString();
    EXPECT_TRUE(testutil::waitForAnswers()); // day 1's answer lands
    ASSERT_EQ(page.rowTexts().size(), 1);
    EXPECT_TRUE(page.rowTexts()[0].contains("English 10A")) << page.rowTexts()[0].toStdString();
    EXPECT_EQ(timetables->entries.get().size(), 1);
    EXPECT_EQ(timetables->entries.get().value(0).vakPrefix, "English 10A");
}

// A day asked for at one school and answered once another school was chosen, or someone else
// signed in, is the last school's learner's: the page does not list it, and says the day could not
// be loaded, with Retry.
TEST_F(TimetablePagesTest, ADayAnsweredAfterASwitchIsNotListed) {
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    struct Case {
        const char *what;
        const char *token;
        const char *school;
    };
    for (const Case &c : {Case{"another school", kToken, "502"}, Case{"another user", "tok-OTHER-0815", "501"}}) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        const int before = backend.count("getLearnersTimeTable");
        backend.hold("getLearnersTimeTable"); // answered only after the change
        TimeTablePage page("5001");
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") == before + 1; }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.school));
        backend.release("getLearnersTimeTable");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting(); }));
        EXPECT_TRUE(page.rowTexts().isEmpty()) << page.rowTexts().join("|").toStdString();
        EXPECT_EQ(page.failureText(), "The timetable could not be loaded.");
        EXPECT_TRUE(page.retryButton()->isVisibleTo(&page));
    }
}

TEST_F(TimetablePagesTest, TheDayHeldIsForgottenAtASchoolSwitchOrSignOut) {
    auto &channels = Di::putPermanent<ChannelController>();
    Di::remove<TimeTableController>(); // as at start-up: built after the school controller
    timetables = &Di::put<TimeTableController>();
    auto school = [](const char *sid) { return ChannelsModel::fromJson(Json{{"ChannelID", sid}, {"roleId", "3"}}); };
    channels.selectedChannel.set(school("601"));
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    auto read = [this] { return timetables->loadLearnerTimeTable("5001", "1", "learners"); };
    await(read());
    ASSERT_EQ(timetables->entries.get().size(), 1);
    channels.selectedChannel.set(school("602"));
    EXPECT_TRUE(timetables->entries.get().isEmpty());

    backend.hold("getLearnersTimeTable"); // answered only after the switch
    auto late = read();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") == 2; }));
    channels.selectedChannel.set(school("601"));
    backend.release("getLearnersTimeTable");
    await(std::move(late));
    EXPECT_TRUE(timetables->entries.get().isEmpty());

    await(read());
    ASSERT_EQ(timetables->entries.get().size(), 1);
    users->clearLoginData();
    EXPECT_TRUE(timetables->entries.get().isEmpty());
}

TEST_F(TimetablePagesTest, TheDaysOfferedAreTheSelectedSchoolsAfterASwitchASignOutOrALateReply) {
    // The settings' controller as at start-up: built after the school controller.
    Di::remove<VezizizController>();
    auto &channels = Di::putPermanent<ChannelController>();
    veziziz = &Di::put<VezizizController>();
    HttpService::instance().hooks().schoolId = [] {
        auto *c = Di::tryFind<ChannelController>();
        return c ? c->selectedChannel.get().ChannelID : QString();
    };
    bool slow601 = false;
    backend.replyWith("getAdminPanelDetails", [&slow601](const StandInRequest &req) {
        const bool first = req.field("SID") == "601";
        StandInReply r = StandInReply::json(ok(Json{{"timeTableDays", first ? "5" : "10"}}));
        r.delayMs = first && std::exchange(slow601, false) ? 300 : 0;
        return r;
    });
    backend.reply("getLearnersTimeTable", ok(Json::array()));
    auto school = [](const char *sid) { return ChannelsModel::fromJson(Json{{"ChannelID", sid}, {"roleId", "3"}}); };
    // The days a new page offers: waits for `expected` to come, then (fewer than ten expected) gives
    // a wrong count room to come.
    auto daysOffered = [](qsizetype expected) {
        TimeTablePage page("5001");
        page.show();
        testutil::waitUntil([&] { return page.dayButtons().size() == expected; });
        if (expected < 10)
            testutil::waitUntil([&] { return page.dayButtons().size() != expected; }, 500);
        return page.dayButtons().size();
    };
    auto heldDays = [this] { return veziziz->adminPanelSettings.get().timeTableDays.value_or(0); };

    channels.selectedChannel.set(school("601"));
    await(veziziz->fetchVezizizAdmin());
    EXPECT_EQ(daysOffered(5), 5);
    await(channels.addSelectedChannel(school("602")));
    ASSERT_TRUE(testutil::waitUntil([&] { return heldDays() == 10; }));
    EXPECT_EQ(daysOffered(10), 10);

    // Signed out, then signed in again during the run: no switch runs, the page loads them.
    users->clearLoginData();
    EXPECT_EQ(veziziz->adminPanelSettings.get(), ChannelSettingsModel{});
    users->isLoggedIn.set(true);
    EXPECT_EQ(daysOffered(10), 10);

    // 601's settings answered after the switch to 602 are not kept.
    channels.selectedChannel.set(school("601"));
    slow601 = true;
    const int before = backend.count("getAdminPanelDetails");
    auto late = veziziz->fetchVezizizAdmin();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAdminPanelDetails") > before; }));
    await(channels.addSelectedChannel(school("602")));
    await(std::move(late));
    EXPECT_TRUE(testutil::waitUntil([&] { return heldDays() == 10; }));
}

TEST_F(TimetablePagesTest, TheGridKeepsTheKeyboardsSlotWhenItIsRebuilt) {
    TimetableGrid grid;
    TimetableShape shape;
    shape.days = 5;
    shape.periods = 8;
    grid.setShape(shape);
    grid.setCurrentIndex(grid.model()->index(3, 2)); // Tue, P3
    grid.setShape(shape);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(grid.currentIndex().column(), 2);
    shape.days = 1; // the slot is gone: no slot is made up
    grid.setShape(shape);
    EXPECT_FALSE(grid.currentIndex().isValid());

    // The reload after a change in "Set My Timetable".
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    page->grid()->setCurrentIndex(page->grid()->model()->index(4, 3));
    await(page->loadAll());
    EXPECT_EQ(page->grid()->currentIndex(), page->grid()->model()->index(4, 3));
}

// "Set My Timetable" at 800x600: eight periods of 80 run past the window's foot (ten of 50 in the
// class's editor, under its cards). The arrow keys moved the keyboard's slot down the grid while
// the page stayed where it was, so the slot it was on was out of sight; the page now scrolls to
// keep it in sight.
TEST_F(TimetablePagesTest, ThePageFollowsTheKeyboardsSlotDownTheGrid) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    backend.reply("getAdminPanelDetails", ok(Json{{"timeTableDays", "5"}, {"timeTablePeriods", "10"}}));
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    classes->selectedTeacher.set(teacher);
    classes->selectedClass.set(ClassesModel::fromJson(classOf("411", "Maths 10A")));
    auto set = open<TeacherTimetableSetPage>();
    auto manual = open<TimeTableManualPage>();
    const std::pair<QWidget *, TimetableGrid *> editors[] = {{set.get(), set->grid()}, {manual.get(), manual->grid()}};
    for (const auto &[page, grid] : editors) {
        page->resize(800, 600);
        QApplication::setActiveWindow(page);
        ASSERT_TRUE(QTest::qWaitForWindowActive(page));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->width() == 800 && grid->isVisible(); }));
        QCoreApplication::processEvents();
        auto *body = page->findChild<QScrollArea *>(QStringLiteral("appBarBody"));
        ASSERT_TRUE(body);
        grid->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        auto inSight = [&] {
            const QRect slot = grid->visualRect(grid->currentIndex());
            const QRect onPage(grid->viewport()->mapTo(body->viewport(), slot.topLeft()), slot.size());
            return body->viewport()->rect().contains(onPage);
        };
        const int periods = grid->shape().periods;
        for (int period = 2; period <= periods; ++period) {
            QTest::keyClick(grid, Qt::Key_Down);
            ASSERT_EQ(grid->currentIndex().row(), period);
            EXPECT_TRUE(inSight()) << page->objectName().toStdString() << " " << period;
        }
        for (int period = periods - 1; period >= 1; --period) {
            QTest::keyClick(grid, Qt::Key_Up);
            EXPECT_TRUE(inSight()) << page->objectName().toStdString() << " " << period;
        }
    }
}

// Tab into the grid lands on its first teaching slot, where Space places the chosen class, not on
// the corner heading ("P / D"), where Enter and Space did nothing.
TEST_F(TimetablePagesTest, TheKeyboardEntersTheGridOnItsFirstSlot) {
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array({entry(1, 1, "", "Break", "b", 1)})}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
    auto page = open<TeacherTimetableSetPage>();
    QApplication::setActiveWindow(page.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->selectClass("411");
    auto *refresh = page->findChild<QToolButton *>(QStringLiteral("timetableRefresh"));
    ASSERT_TRUE(refresh);
    refresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(refresh, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page->grid());
    EXPECT_EQ(page->grid()->currentIndex(), page->grid()->model()->index(2, 1)); // Mon, P1 (period 1 is a break)
    QTest::keyClick(page->grid(), Qt::Key_Space);
    EXPECT_TRUE(testutil::waitUntil([&] { return page->roomMenu() != nullptr; }));
    if (page->roomMenu())
        page->roomMenu()->close();

    // A slot the keyboard was on is kept when the keyboard comes back.
    page->grid()->setCurrentIndex(page->grid()->model()->index(4, 3));
    refresh->setFocus(Qt::TabFocusReason);
    QTest::keyClick(refresh, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page->grid());
    EXPECT_EQ(page->grid()->currentIndex(), page->grid()->model()->index(4, 3));
}

// A reload that takes away what had the focus (the grid, when the timetable could not be read
// again; the chip of a class no longer the teacher's) sent the keyboard to the back arrow at the
// top of the window, where the next Space left the page; the focus goes to Refresh, which reads
// again.
TEST_F(TimetablePagesTest, AReloadThatTakesAwayTheFocusedControlLeavesTheKeyboardOnRefresh) {
    const Json mine{{"success", true}, {"data", Json::array({entry(1, 1, "411", "Maths 10A", "77")})}};
    struct Case {
        const char *name;
        bool onChip;
    };
    for (const Case c : {Case{"grid, read failed", false}, Case{"chip, class gone", true}}) {
        backend.reply("getLearnersTimeTable", mine);
        backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A"), classOf("412", "Maths 11A")})));
        TeacherTimetableSetPage *page = nullptr;
        fireAndForget(Navigator::instance().push([&page] { return page = new TeacherTimetableSetPage; }), "Set My Timetable");
        ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isVisible() && !page->isLoading(); })) << c.name;
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        if (c.onChip) {
            ASSERT_EQ(page->classChips().size(), 2) << c.name;
            // Chips added to a shown row are shown a moment later; a hidden one takes no focus.
            QAbstractButton *chip = page->classChips()[1];
            ASSERT_TRUE(testutil::waitUntil([chip] { return chip->isVisible(); })) << c.name;
            chip->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(window.focusWidget(), chip) << c.name;
            backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A")})));
        } else {
            page->grid()->setFocus(Qt::TabFocusReason);
            backend.reply("getLearnersTimeTable", Json{{"success", false}, {"desc", "Server error"}}, 500);
        }
        fireAndForget(page->loadAll(), "Set My Timetable");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); })) << c.name;
        EXPECT_EQ(!page->failureText().isEmpty(), !c.onChip) << c.name;
        // The window's own focus: a notice shown meanwhile may hold the application's.
        QWidget *focus = window.focusWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), "timetableRefresh") << c.name;
        QPointer<TeacherTimetableSetPage> closing(page);
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !closing;
        })) << c.name;
    }
}

// Choosing a day (or a class chip) from the keyboard rebuilds the buttons: the focus stays on it,
// so the next Tab or Space carries on from there.
TEST_F(TimetablePagesTest, ADayOrAClassChosenFromTheKeyboardKeepsTheFocus) {
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    TimeTablePage page("5001");
    page.resize(800, 600);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting(); }));
    // A row built or rebuilt by a late reply shows its buttons on the next turn of the event loop,
    // and a button not shown yet takes no focus.
    ASSERT_TRUE(testutil::waitUntil([&] { return page.dayButtons().size() >= 3 && page.dayButtons()[1]->isVisible(); }));
    page.dayButtons()[1]->setFocus();
    QTest::keyClick(page.dayButtons()[1], Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return classes->selectedTimetableDay == 1; }));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), "dayButton_2");
    EXPECT_TRUE(page.dayButtons().contains(qobject_cast<QAbstractButton *>(focus))); // the new button, not the old one
    QCoreApplication::processEvents();
    QTest::keyClick(focus, Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "dayButton_3");

    // A late reply rebuilds the row while another window is active: the chosen day still has the
    // focus when the page is active again.
    QWidget other;
    other.resize(200, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(page.focusWidget(), page.dayButtons()[2]);
    veziziz->notify();
    ASSERT_TRUE(page.focusWidget());
    EXPECT_EQ(page.focusWidget()->objectName(), "dayButton_3");
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "dayButton_3");

    // The same for the class chips of "Set My Timetable".
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getClassesTeacher", ok(Json::array({classOf("411", "Maths 10A"), classOf("412", "Maths 11A")})));
    auto set = open<TeacherTimetableSetPage>();
    QApplication::setActiveWindow(set.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(set.get()));
    ASSERT_EQ(set->classChips().size(), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return set->classChips()[1]->isVisible(); }));
    set->classChips()[1]->setFocus();
    QTest::keyClick(set->classChips()[1], Qt::Key_Space);
    EXPECT_EQ(set->hintText(), "Tap an empty slot to add Maths 11A. Tap a filled slot to remove it.");
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "classChip_412");
    EXPECT_TRUE(set->classChips().contains(qobject_cast<QAbstractButton *>(QApplication::focusWidget())));
    // Drawn again for a narrower window while another window is active.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    set->resize(600, 800);
    ASSERT_TRUE(testutil::waitUntil([&] { return set->width() == 600; }));
    QApplication::setActiveWindow(set.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(set.get()));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "classChip_412");
    // A reload (after an add, or Refresh) shows the spinner in place of the chips and the grid:
    // whatever had the focus has it again when the load ends.
    for (const char *name : {"classChip_412", "timetableRefresh"}) {
        QWidget *before = set->findChild<QWidget *>(name);
        ASSERT_TRUE(before) << name;
        before->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), before) << name;
        await(set->loadAll());
        ASSERT_TRUE(QApplication::focusWidget()) << name;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
        EXPECT_TRUE(QApplication::focusWidget()->isVisible()) << name;
    }
    EXPECT_EQ(set->hintText(), "Tap an empty slot to add Maths 11A. Tap a filled slot to remove it.");
}

// A day of ten periods at 800x600 runs past the window's foot, and no card takes the focus: Tab
// reaches the day's list while it scrolls, and Page Down and the arrows scroll it to the last
// period. A day that fits is no Tab stop.
TEST_F(TimetablePagesTest, TheKeyboardScrollsADayLongerThanTheWindow) {
    Json day = Json::array();
    for (int p = 1; p <= 10; ++p)
        day.push_back(entry(1, p, p == 3 ? "" : "411", p == 3 ? "Break" : "Maths 10A", std::to_string(p).c_str(), p == 3 ? 1 : 0));
    backend.reply("getLearnersTimeTable", ok(day));
    TimeTablePage page("5001");
    page.resize(800, 600);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting() && page.dayButtons().size() == 5 && page.dayButtons()[4]->isVisible(); }));
    auto *body = page.findChild<QScrollArea *>(QStringLiteral("appBarBody"));
    ASSERT_TRUE(body);
    ASSERT_TRUE(testutil::waitUntil([&] { return body->verticalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    page.dayButtons()[4]->setFocus(Qt::TabFocusReason);
    QWidget *reached = nullptr;
    for (int i = 0; i < 8 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == body)
            reached = body;
    }
    ASSERT_EQ(reached, body);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(body)->text(QAccessible::Name).isEmpty());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(body, Qt::Key_PageDown);
    EXPECT_EQ(body->verticalScrollBar()->value(), body->verticalScrollBar()->maximum());
    EXPECT_EQ(testutil::accessibilityProblems(&page), QStringList());

    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    page.chooseDay(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isWaiting() && page.rowTexts().size() == 1; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return body->verticalScrollBar()->maximum() == 0; }));
    EXPECT_EQ(body->focusPolicy(), Qt::NoFocus);
}

// The ten class colours as names: on a chip not chosen (on its tint over the page), under white
// on the chosen chip, and in a slot (on its tint over white, the chosen class's darker). Orange,
// teal and olive read at 2.2 to 4.4:1 as the colours themselves.
TEST_F(TimetablePagesTest, SetMyTimetableClassNamesReadInEveryClassColour) {
    Json classes = Json::array();
    Json week = Json::array();
    for (int i = 0; i < 10; ++i) {
        const std::string id = std::to_string(501 + i), name = "Class " + std::to_string(i + 1);
        classes.push_back(classOf(id.c_str(), name.c_str()));
        week.push_back(entry(i % 5 + 1, i / 5 + 1, id.c_str(), name.c_str(), std::to_string(i + 1).c_str()));
    }
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", week}});
    backend.reply("getClassesTeacher", ok(classes));
    auto page = open<TeacherTimetableSetPage>();
    page->resize(1400, 900); // every chip on screen
    ASSERT_TRUE(testutil::waitUntil([&] { return page->width() == 1400 && page->classChips().size() == 10; }));
    for (int chosen = -1; chosen < 10; ++chosen) {
        if (chosen >= 0)
            page->selectClass(QString::number(501 + chosen));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->classChips().size() == 10 && page->classChips().last()->isVisible(); }));
        QStringList faint; // the chips' names count: each is on a backdrop of its own
        for (const testutil::FaintText &f : testutil::faintTextList(page.get()))
            faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 1);
        EXPECT_EQ(faint, QStringList()) << chosen;
        for (int i = 0; i < 10; ++i) {
            const TimetableCell c = page->grid()->cell(i % 5 + 1, i / 5 + 1);
            ASSERT_EQ(c.text, "Class " + QString::number(i + 1));
            EXPECT_GE(KitColors::contrastRatio(c.textColor, KitColors::over(c.fill, Qt::white)), 4.5) << chosen << " " << i;
        }
    }
}

// "Break" is written in its row's header and in each of its slots on the break grey: read at 4.5:1
// or better there, by its darkest ink, as small and italic as it is.
TEST_F(TimetablePagesTest, BreakSlotsAreReadable) {
    TimetableGrid grid;
    TimetableShape shape;
    shape.days = 2;
    shape.periods = 3;
    shape.breakPeriods = {2};
    shape.periodHeaders = TimeTableGrid::periodLabels(3, {2});
    shape.dayHeaders = {"Mon", "Tue"};
    grid.setShape(shape);
    grid.resize(grid.tableSize() + QSize(4, 4));
    grid.show();
    const QImage picture = grid.grab().toImage();
    for (int column : {0, 1, 2}) {
        const QRect r = grid.visualRect(grid.model()->index(2, column)).adjusted(4, 4, -4, -4);
        const QColor fill = picture.pixelColor(r.topLeft());
        QColor darkest = fill;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(picture.pixel(x, y)) < qGray(darkest.rgb()))
                    darkest = picture.pixelColor(x, y);
        EXPECT_GE(KitColors::contrastRatio(darkest, fill), 4.5) << column << " " << darkest.name().toStdString() << " on " << fill.name().toStdString();
    }
}

// A long class name in an 80-wide slot is drawn smaller rather than cut off at its edges, and the
// whole name is the slot's tool tip; a short one keeps its size.
TEST_F(TimetablePagesTest, ALongClassNameFitsItsSlot) {
    QFont f;
    f.setBold(true);
    const QRect slot(0, 0, 80 - 12, 50 - 8); // the manual editor's slot less its margins
    const int fitted = TimetableGrid::fittedTextSize(QStringLiteral("Mathematical Literacy 11A"), f, 12, slot);
    EXPECT_LT(fitted, 12);
    f.setPixelSize(fitted);
    const QRect needed = QFontMetrics(f).boundingRect(slot, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Mathematical Literacy 11A"));
    EXPECT_LE(needed.width(), slot.width());
    EXPECT_LE(needed.height(), slot.height());
    EXPECT_EQ(TimetableGrid::fittedTextSize(QStringLiteral("9A"), f, 12, slot), 12);

    TimetableGrid grid;
    TimetableShape shape;
    shape.days = 2;
    shape.periods = 2;
    grid.setShape(shape);
    TimetableCell c;
    c.kind = TimetableCell::Kind::Filled;
    c.text = QStringLiteral("Mathematical Literacy 11A");
    grid.setCell(2, 1, c);
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 2), Qt::ToolTipRole).toString(), "Mathematical Literacy 11A");
    EXPECT_FALSE(grid.model()->data(grid.model()->index(2, 2), Qt::ToolTipRole).isValid()); // an empty slot has none
}

TEST_F(TimetablePagesTest, DisplayNumbersFollowTheLaterEntryOfAPeriod) {
    QList<TimeTableModel> entries;
    for (const Json &e : {entry(1, 2, "1", "A"), entry(1, 2, "2", "B"), entry(1, 3, "", "Break", "b", 1), entry(1, 5, "3", "C")})
        entries << TimeTableModel::fromJson(e);
    EXPECT_EQ(TimeTablePage::displayNumbers(entries), (QList<QString>{"2", "2", "", "3"}));
}

TEST_F(TimetablePagesTest, TheTeacherRouteShowsTheSignedInTeachersTimetable) {
    backend.reply("getLearnersTimeTable", ok(Json::array()));
    RouteCtx ctx;
    ctx.builderKey = QStringLiteral("/teacherTimeTablePage");
    std::unique_ptr<QWidget> page(PageRegistry::build(ctx));
    auto *teacher = qobject_cast<TeacherTimeTablePage *>(page.get());
    ASSERT_TRUE(teacher);
    EXPECT_EQ(teacher->lid(), "2001"); // the teacher record's id, not the user's
    EXPECT_EQ(teacher->titleText(), "Timetable");

    // Without the teacher record the page asks for it first and reads no empty teacher's day; a
    // record that cannot be had is a failure with Retry, not "No timetable entries found".
    ASSERT_TRUE(testutil::waitUntil([&] { return !teacher->isWaiting(); }));
    page.reset(); // it would read its own day again when the next one's day is chosen
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "3"}, {"linkToUser", "2001"}}));
    users->teacherRecord.set(TeachersModel{});
    backend.reply("getTeacherDetails", Json::object(), 500);
    QCoreApplication::processEvents();
    backend.clearRequests();
    std::unique_ptr<QWidget> later(PageRegistry::build(ctx));
    auto *waiting = qobject_cast<TeacherTimeTablePage *>(later.get());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->lid(), "");
    ASSERT_TRUE(testutil::waitUntil([&] { return !waiting->failureText().isEmpty(); }));
    EXPECT_EQ(waiting->failureText(), "Your teacher record could not be loaded.");
    waiting->chooseDay(1); // a day chosen meanwhile reads nothing either
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    EXPECT_EQ(waiting->failureText(), "Your teacher record could not be loaded.");

    backend.reply("getTeacherDetails", ok(Json{{"ID", "2001"}, {"Name", "Thandi"}}));
    const int asked = backend.count("getTeacherDetails");
    EXPECT_GE(asked, 1);
    waiting->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") == 1 && !waiting->isWaiting(); }));
    EXPECT_GT(backend.count("getTeacherDetails"), asked);
    EXPECT_EQ(waiting->lid(), "2001");
    EXPECT_EQ(sent("getLearnersTimeTable", "LID"), "2001");
    EXPECT_TRUE(waiting->showsEmpty());
}


// The teacher record the teacher's timetable waits for, answered once another school was chosen,
// is the last school's teacher's: no day is read or shown for it there, and Retry asks again.
TEST_F(TimetablePagesTest, TheTeacherRecordAnsweredAfterASwitchReadsNoDay) {
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "3"}, {"linkToUser", "2001"}}));
    users->teacherRecord.set(TeachersModel{});
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.reply("getTeacherDetails", ok(Json{{"ID", "2001"}, {"Name", "Thandi"}}));
    backend.hold("getTeacherDetails"); // answered only after the switch
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    QCoreApplication::processEvents();
    backend.clearRequests();
    RouteCtx ctx;
    ctx.builderKey = QStringLiteral("/teacherTimeTablePage");
    std::unique_ptr<QWidget> built(PageRegistry::build(ctx));
    auto *page = qobject_cast<TeacherTimeTablePage *>(built.get());
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getTeacherDetails") == 1; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.release("getTeacherDetails");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->failureText().isEmpty() || !page->rowTexts().isEmpty(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    EXPECT_TRUE(page->rowTexts().isEmpty()) << page->rowTexts().join("|").toStdString();
    EXPECT_EQ(page->failureText(), "Your teacher record could not be loaded.");
    EXPECT_TRUE(page->retryButton()->isVisibleTo(page));
    backend.delay("getTeacherDetails", 0);
}

// A teacher whose role at the school has no staff record linked yet (a new teacher) is not told
// that a read failed with a Retry that can only give the same nothing: the page says no record is
// linked, offers no Retry, and reads no day.
TEST_F(TimetablePagesTest, ATeacherWithNoLinkedRecordIsToldSoWithoutRetry) {
    auto &channels = Di::putPermanent<ChannelController>();
    for (const char *link : {"0", ""}) {
        SCOPED_TRACE(link);
        channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "3"}, {"linkToUser", link}}));
        users->teacherRecord.set(TeachersModel{});
        QCoreApplication::processEvents();
        backend.clearRequests();
        RouteCtx ctx;
        ctx.builderKey = QStringLiteral("/teacherTimeTablePage");
        std::unique_ptr<QWidget> built(PageRegistry::build(ctx));
        auto *page = qobject_cast<TeacherTimeTablePage *>(built.get());
        ASSERT_TRUE(page);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->failureText().isEmpty(); }));
        EXPECT_EQ(page->failureText(), "No teacher record is linked to your role at this school yet.");
        EXPECT_FALSE(page->retryButton()->isVisibleTo(page));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("getTeacherDetails"), 0);
        EXPECT_EQ(backend.count("getLearnersTimeTable"), 0);
    }
    // A record that could not be read keeps its Retry on the same page kind.
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "3"}, {"linkToUser", "2001"}}));
    users->teacherRecord.set(TeachersModel{});
    backend.reply("getTeacherDetails", Json::object(), 500);
    QCoreApplication::processEvents();
    RouteCtx ctx;
    ctx.builderKey = QStringLiteral("/teacherTimeTablePage");
    std::unique_ptr<QWidget> built(PageRegistry::build(ctx));
    auto *page = qobject_cast<TeacherTimeTablePage *>(built.get());
    ASSERT_TRUE(page);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->failureText().isEmpty(); }));
    EXPECT_EQ(page->failureText(), "Your teacher record could not be loaded.");
    EXPECT_TRUE(page->retryButton()->isVisibleTo(page));
}

// The teacher panel's Timetable tile before the teacher record is loaded (or when it could not
// be): the page asks for the record and reads the teacher's day, never teacher 0's as a free day.
TEST_F(TimetablePagesTest, TheTeacherPanelsTimetableWaitsForTheTeacherRecord) {
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "2"}, {"linkToUser", "2001"}}));
    users->teacherRecord.set(TeachersModel{});
    backend.reply("getTeacherDetails", ok(Json{{"ID", "2001"}, {"Name", "Thandi"}}));
    backend.reply("getLearnersTimeTable", ok(Json::array({entry(1, 1, "411", "Maths 10A")})));
    QCoreApplication::processEvents();
    backend.clearRequests();
    const QList<TeacherMenuItem> items = TeachersPanel::menuItemsFor(QStringLiteral("2"), Json()); // as the panel has it without a record
    const auto tile = std::find_if(items.begin(), items.end(), [](const TeacherMenuItem &i) { return i.title == "Timetable"; });
    ASSERT_NE(tile, items.end());
    tile->action();
    TeacherTimeTablePage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (page = qobject_cast<TeacherTimeTablePage *>(Navigator::instance().currentPage())); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->rowTexts().size() == 1; }));
    EXPECT_GE(backend.count("getTeacherDetails"), 1);
    for (const StandInRequest &r : backend.requests("getLearnersTimeTable"))
        EXPECT_EQ(r.field("LID"), "2001");
}

// My Timetable (the signed-in teacher's) open while another school is entered (a full switch: its
// steps, then that school's teacher record): it kept showing the last school's teacher's day, or,
// with that day still out then (dropped as the last school's), said the timetable could not be
// loaded, with no Retry. It shows the day of the teacher of the school entered.
TEST_F(TimetablePagesTest, MyTimetableOpenOverASchoolSwitchShowsTheNextSchoolsTeachersDay) {
    Di::remove<ClassController>();
    auto &channels = testutil::followSelectedSchool();
    classes = &Di::put<ClassController>();
    backend.replyWith("getTeacherDetails", [](const StandInRequest &r) {
        return StandInReply::json(ok(Json{{"ID", r.field("TID")}, {"FullName", r.field("TID") == "2001" ? "Thandi Mokoena" : "Sipho Dube"}}));
    });
    testutil::SchoolAnswers answers;
    answers.serve(backend, "getLearnersTimeTable",
                  [](int n) { return Json::array({n == 1 ? entry(1, 1, "411", "Maths 10A") : entry(1, 1, "611", "Music 8B")}); });
    const auto school = [](const char *sid, const char *teacher) {
        return ChannelsModel::fromJson(Json{{"ChannelID", sid}, {"roleId", "2"}, {"linkToUser", teacher}});
    };
    RouteCtx ctx;
    ctx.builderKey = QStringLiteral("/teacherTimeTablePage");
    for (const bool overTheSwitch : {true, false}) {
        SCOPED_TRACE(overTheSwitch ? "answered after the switch" : "read before it");
        answers.hold(QString());
        await(channels.addSelectedChannel(school("501", "2001")));
        ASSERT_EQ(users->teacherRecord.get().id, "2001");
        if (overTheSwitch)
            answers.hold(QStringLiteral("getLearnersTimeTable"));
        const int asked = backend.count("getLearnersTimeTable");
        std::unique_ptr<QWidget> built(PageRegistry::build(ctx));
        auto *page = qobject_cast<TeacherTimeTablePage *>(built.get());
        ASSERT_TRUE(page);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersTimeTable") == asked + 1; }));
        const auto shows = [&](const char *subject) { return page->rowTexts().join(";").contains(QLatin1String(subject)); };
        if (!overTheSwitch) {
            ASSERT_TRUE(testutil::waitUntil([&] { return shows("Maths 10A"); }));
        }
        await(channels.addSelectedChannel(school("502", "3001")));
        answers.releaseAfterTheSwitch();
        EXPECT_TRUE(testutil::waitUntil([&] { return shows("Music 8B"); })) << page->failureText().toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(shows("Music 8B")) << page->rowTexts().join(";").toStdString();
        EXPECT_FALSE(shows("Maths 10A"));
        EXPECT_EQ(page->failureText(), "");
        EXPECT_EQ(sent("getLearnersTimeTable", "LID"), "3001");
    }
    answers.hold(QString());
}
