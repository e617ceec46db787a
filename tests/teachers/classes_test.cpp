// The teacher's classes page (class type requests and the type a learner's notes and merits then ask
// for, delete and merge with refusals), the learner's classes page (its states and the class chat
// room) and the daily activities' range.
#include "teachers_fixture.h"
#include "answers_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "accessibility_audit.h"
#include "language_switch.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/chat/chat_room_model.h"
#include "recording_offline_queue.h"
#include "ui/navigator.h"
#include "controllers/learners/learner_controller.h"
#include "views/classroom/daily_activities_view.h"
#include "views/classroom/merits_page.h"
#include "views/home/panels/classes_page.h"
#include "views/home/panels/panel_item_views.h"
#include "views/home/panels/teacher_classes_page.h"
#include "views/notes/learner_notes_page.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_text_field.h"

class ClassesTest : public TeachersFixture {
protected:
    static Json cls(const char *id, const char *name, const char *type = "2") {
        return Json{{"ID", id}, {"VakPrefix", name}, {"TID", "2001"}, {"TypeID", type}};
    }
    static Json ok(Json data = Json::object()) { return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}}; }
    static Json refused(const char *message) { return Json{{"success", false}, {"code", 400}, {"message", message}}; }
    void loaded(TeacherClassesPage &page) {
        testutil::waitUntil([&page] { return !page.isLoading(); });
    }
    // The page with the classes 10a and 10b maths loaded, shown in `window` at 800×600 (null when
    // it did not come).
    QPointer<TeacherClassesPage> showTwoClasses(QWidget &window) {
        backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths"), cls("302", "10b maths")})));
        showNavigatorOn(window, 800, 600);
        QPointer<TeacherClassesPage> page;
        fireAndForget(Navigator::instance().push([&page] { return page = new TeacherClassesPage; }), "classes");
        if (!testutil::waitUntil([&] { return page && page->isVisible() && !page->classes().isEmpty() && !page->isLoading(); }))
            return nullptr;
        return page;
    }
};

TEST_F(ClassesTest, ClassTypeTilesSendTheirCodes) {
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths"), cls("302", "10b maths")})));
    TeacherClassesPage page;
    testutil::waitUntil([this] { return backend.count("getClassesTeacher") == 1; });
    loaded(page);
    EXPECT_EQ(backend.last("getClassesTeacher")->field("classType"), "2");
    EXPECT_EQ(backend.last("getClassesTeacher")->field("TID"), "2001");
    EXPECT_EQ(page.classes().size(), 2);
    const std::pair<int, const char *> taps[] = {{1, "1"}, {2, "3"}, {0, "2"}};
    for (const auto &[index, code] : taps) {
        page.onClassTypeChanged(index);
        testutil::waitUntil([this, code] { return backend.last("getClassesTeacher")->field("classType") == QLatin1String(code); });
        EXPECT_EQ(backend.last("getClassesTeacher")->field("classType"), QString::fromLatin1(code));
        EXPECT_EQ(Di::find<MiscellaneousController>().selectedTab.get(), index);
    }
}

// My Classes' title follows a language switch made while it is open, as the page's drawer does.
TEST_F(ClassesTest, MyClassesTitleFollowsALanguageSwitch) {
    LocalizationController &loc = testutil::switchableLanguage();
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths")})));
    TeacherClassesPage page;
    auto *frame = page.findChild<CustomAppBar *>();
    ASSERT_TRUE(frame && frame->titleLabel());
    const std::pair<QLocale::Language, const char *> cases[] = {
        {QLocale::Afrikaans, "My Klasse"}, {QLocale::Zulu, "Amaklasi Ami"}, {QLocale::English, "My Classes"}};
    for (const auto &[language, title] : cases) {
        loc.appliedLocale.set(QLocale(language));
        EXPECT_EQ(frame->titleLabel()->text(), title);
    }
}

// The type chosen on My Classes is the one a learner's notes and merits ask for afterwards, by its
// id: not the type at the tile's place among the school's types, which are listed by name.
TEST_F(ClassesTest, TheTypeChosenOnMyClassesIsTheOneALearnersNotesAndMeritsAskFor) {
    classes->classTypesList.set({ClassTypesModel::fromJson(Json{{"ID", "2"}, {"Name", "Akademies"}}),
                                 ClassTypesModel::fromJson(Json{{"ID", "3"}, {"Name", "Koshuis"}}),
                                 ClassTypesModel::fromJson(Json{{"ID", "1"}, {"Name", "Sport"}})});
    Di::put<LearnerController>();
    backend.reply("getClassesTeacher", ok(Json::array({cls("417", "First Rugby XV", "1")})));
    backend.reply("getLearnerNotesV3", ok(Json::array()));
    backend.reply("getLearnerMerits", ok(Json::array()));
    QWidget window;
    showNavigatorOn(window, 800, 600);
    QPointer<TeacherClassesPage> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new TeacherClassesPage; }), "classes");
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isVisible() && backend.count("getClassesTeacher") == 1 && !page->isLoading(); }));
    auto *sport = page->findChild<QAbstractButton *>(QStringLiteral("classTypeSport"));
    ASSERT_NE(sport, nullptr);
    QTest::mouseClick(sport, Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassesTeacher") == 2 && !page->isLoading(); }));
    EXPECT_EQ(backend.last("getClassesTeacher")->field("classType"), "1");
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page; }));

    fireAndForget(Navigator::instance().push([] { return new LearnerNotesPage(QStringLiteral("5003")); }), "notes");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnerNotesV3") == 1; }));
    EXPECT_EQ(backend.last("getLearnerNotesV3")->field("LID"), "5003");
    EXPECT_EQ(backend.last("getLearnerNotesV3")->field("classType"), "1");
    fireAndForget(Navigator::instance().push([] { return new MeritsPage(QStringLiteral("5003")); }), "merits");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnerMerits") == 1; }));
    EXPECT_EQ(backend.last("getLearnerMerits")->field("LID"), "5003");
    EXPECT_EQ(backend.last("getLearnerMerits")->field("classType"), "1");
}

TEST_F(ClassesTest, ATypeLeftWhileItsClassesLoadedDoesNotFillTheNewTypesList) {
    // Back from a class, Academic reloads; Sport is tapped before that reply comes, and answered first.
    const Json academic = ok(Json::array({cls("301", "10a maths"), cls("302", "10b maths")}));
    StandInReply lateAcademic = StandInReply::json(academic);
    lateAcademic.delayMs = 400;
    backend.replySequence("getClassesTeacher", {StandInReply::json(academic), lateAcademic,
                                                StandInReply::json(ok(Json::array({cls("401", "u14 rugby", "1")})))});
    TeacherClassesPage page;
    ASSERT_TRUE(testutil::waitUntil([this, &page] { return backend.count("getClassesTeacher") == 1 && !page.isLoading(); }));
    auto reload = page.loadTeacherClasses();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getClassesTeacher") == 2; }));
    page.onClassTypeChanged(1);
    ASSERT_TRUE(testutil::waitUntil([this, &page] { return backend.count("getClassesTeacher") == 3 && !page.isLoading(); }));
    await(std::move(reload));
    EXPECT_EQ(page.selectedType(), 1);
    EXPECT_FALSE(page.isLoading());
    ASSERT_EQ(page.classes().size(), 1);
    EXPECT_EQ(page.classes().first().id, "401");
}

// Classes that could not be read (a body that is no JSON, an error status, or a reply of another
// shape: a map where the list goes, a list of numbers, a class without its ID) are not "No Classes
// Found": the page says they could not be loaded, and Retry reads them again.
TEST_F(ClassesTest, ClassesThatCouldNotBeLoadedAreNotNone) {
    StandInReply html;
    html.body = "<html>Fatal error</html>";
    html.contentType = "text/html";
    const StandInReply failures[] = {
        html,
        StandInReply::json(Json::object(), 500),
        StandInReply::json(ok(Json{{"classes", Json::array({cls("301", "10a maths")})}})),
        StandInReply::json(Json{{"data", Json{{"message", "Query failed"}}}}), // no "success": the map is taken as one item
        StandInReply::json(ok(Json::array({301, 302}))),
        StandInReply::json(ok(Json::array({Json{{"VakPrefix", "10a maths"}, {"TID", "2001"}}}))),
    };
    for (const StandInReply &failed : failures) {
        backend.replySequence("getClassesTeacher", {failed, StandInReply::json(ok(Json::array({cls("301", "10a maths")})))});
        TeacherClassesPage page;
        testutil::waitUntil([this] { return backend.count("getClassesTeacher") >= 1; });
        loaded(page);
        EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("teacherClassesLoadFailed"))) << failed.body.toStdString();
        EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("noClasses")));
        EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("classCard")));
        auto *retry = page.findChild<QAbstractButton *>(QStringLiteral("teacherClassesRetry"));
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.classes().size() == 1 && !page.isLoading(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("teacherClassesLoadFailed")));
        backend.clearRequests();
    }
    // The school's answer of none still reads as none, and so does its refusal (its word that
    // there are none).
    for (const Json &none : {ok(Json::array()), ok(nullptr), ok(0), ok(""), Json{{"success", false}, {"desc", "No classes"}}}) {
        backend.clearRequests();
        backend.reply("getClassesTeacher", none);
        TeacherClassesPage page;
        testutil::waitUntil([this] { return backend.count("getClassesTeacher") >= 1; });
        loaded(page);
        EXPECT_TRUE(page.findChild<QWidget *>(QStringLiteral("noClasses"))) << dumpJsonText(none).toStdString();
        EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("teacherClassesLoadFailed")));
    }
}

TEST_F(ClassesTest, DeleteAndMergeWithRefusals) {
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths"), cls("302", "10b maths"), cls("", "nameless")})));
    TeacherClassesPage page;
    testutil::waitUntil([this] { return backend.count("getClassesTeacher") == 1; });
    loaded(page);
    const QList<ClassesModel> start = page.classes();
    ASSERT_EQ(start.size(), 3);

    backend.reply("deleteClassesV2", refused("Class has marks"));
    await(page.deleteClass(start[0]));
    EXPECT_EQ(page.classes().size(), 3);
    EXPECT_TRUE(toastTexts().join("|").contains("Class has marks")) << toastTexts().join("|").toStdString();

    backend.reply("mergeClasses", refused("Different grades"));
    await(page.mergeClasses(start[0], start[1]));
    EXPECT_EQ(page.classes().size(), 3);
    EXPECT_TRUE(toastTexts().join("|").contains("Different grades"));
    EXPECT_EQ(backend.count("getClassesTeacher"), 1); // a refusal leaves the list as it was

    // No reply in time: it may have been done, so the teacher is told so (not that it failed)
    // and the list is read again; nothing is sent twice.
    StandInReply cut = StandInReply::json(ok());
    cut.truncate = true;
    const struct {
        const char *action, *told;
        std::function<QCoro::Task<>()> run;
    } noReply[] = {
        {"deleteClassesV2", "No reply came in time: the class may have been deleted", [&] { return page.deleteClass(start[0]); }},
        {"mergeClasses", "No reply came in time: the classes may have been merged", [&] { return page.mergeClasses(start[0], start[1]); }},
    };
    for (const auto &c : noReply) {
        SCOPED_TRACE(c.action);
        const int sent = backend.count(c.action), reads = backend.count("getClassesTeacher");
        toaster.shown.clear();
        backend.replySequence(c.action, {cut});
        await(c.run());
        EXPECT_EQ(backend.count(c.action), sent + 1);
        EXPECT_EQ(backend.count("getClassesTeacher"), reads + 1);
        EXPECT_TRUE(toastTexts().join("|").contains(c.told)) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().join("|").contains("Failed")) << toastTexts().join("|").toStdString();
        EXPECT_EQ(page.classes().size(), 3);
    }

    // Seen as offline: neither is kept to run later (the card went at once and the change ran
    // against whatever the classes had become); the list stays.
    {
        RecordingOfflineQueue queue;
        setOnline(false);
        backend.reply("deleteClassesV2", refused("Not reachable"));
        backend.reply("mergeClasses", refused("Not reachable"));
        await(page.deleteClass(start[0]));
        await(page.mergeClasses(start[0], start[1]));
        EXPECT_EQ(page.classes().size(), 3);
        EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
        setOnline(true);
    }
    const int deletes = backend.count("deleteClassesV2"), merges = backend.count("mergeClasses");

    // A class without ID: nothing is sent.
    await(page.deleteClass(start[2]));
    await(page.mergeClasses(start[0], start[2]));
    EXPECT_EQ(backend.count("deleteClassesV2"), deletes);
    EXPECT_EQ(backend.count("mergeClasses"), merges);

    backend.reply("deleteClassesV2", ok());
    await(page.deleteClass(start[0]));
    EXPECT_EQ(page.classes().size(), 2);
    EXPECT_EQ(backend.last("deleteClassesV2")->field("ID"), "301");
    backend.reply("mergeClasses", ok(Json{{"learnersMoved", 12}}));
    await(page.mergeClasses(start[1], start[2]));
    EXPECT_EQ(page.classes().size(), 2); // the target had no ID: not sent
    EXPECT_EQ(backend.count("getClassesTeacher"), 3); // no reload after a delete (two after no reply)
}

// A delete or merge on its way is not sent again by a second tap: neither for the class it
// changes nor for the class it merges into; once it ends, the other classes can be changed.
TEST_F(ClassesTest, AChangeOnItsWayIsNotSentTwice) {
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths"), cls("302", "10b maths"), cls("303", "10c maths")})));
    TeacherClassesPage page;
    testutil::waitUntil([this] { return backend.count("getClassesTeacher") == 1; });
    loaded(page);
    const QList<ClassesModel> start = page.classes();
    ASSERT_EQ(start.size(), 3);
    backend.reply("deleteClassesV2", ok());
    backend.hold("deleteClassesV2"); // answered only after the presses made while it is out
    auto first = page.deleteClass(start[0]);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("deleteClassesV2") == 1; }));
    await(page.deleteClass(start[0]));
    await(page.mergeClasses(start[0], start[1]));
    await(page.mergeClasses(start[1], start[0]));
    // Nor are its dialogs offered again.
    fireAndForget(page.showDeleteConfirmation(start[0]), "delete again");
    fireAndForget(page.showMergeDialog(start[0]), "merge again");
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    while (Navigator::instance().isOverlayOpen())
        Navigator::instance().back();
    backend.release("deleteClassesV2");
    await(std::move(first));
    EXPECT_EQ(backend.count("deleteClassesV2"), 1);
    EXPECT_EQ(backend.count("mergeClasses"), 0);
    EXPECT_EQ(page.classes().size(), 2);
    backend.reply("mergeClasses", ok(Json{{"learnersMoved", 3}}));
    await(page.mergeClasses(start[1], start[2]));
    EXPECT_EQ(backend.count("mergeClasses"), 1);
}

TEST_F(ClassesTest, SingleClassCannotMerge) {
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths")})));
    TeacherClassesPage page;
    testutil::waitUntil([this] { return backend.count("getClassesTeacher") == 1; });
    loaded(page);
    await(page.showMergeDialog(page.classes().first()));
    EXPECT_TRUE(toastTexts().contains("Cannot Merge: No other classes available to merge into")) << toastTexts().join("|").toStdString();
    EXPECT_TRUE(page.mergeCandidates(page.classes().first()).isEmpty());
}

// The cards' type icons take the type's colour, and the delete and merge dialogs read at 800×600:
// the red "Delete", the blue note of the merge and the steps of its confirmation included.
TEST_F(ClassesTest, ThePageAndItsDialogsRead) {
    QWidget window;
    const QPointer<TeacherClassesPage> page = showTwoClasses(window);
    ASSERT_TRUE(page);
    testutil::drainEvents();
    // The open dialog's texts (the page under it lies behind the dialog's dimming).
    const auto faint = [&window] {
        QWidget *part = nullptr;
        for (QWidget *d : window.findChildren<QWidget *>(QStringLiteral("classDialog")))
            if (d->isVisible())
                part = d;
        return (testutil::faintTexts(&window, part) + faintButtons(part ? part : &window)).join("\n").toStdString();
    };
    // A card's type icon in the type's colour (its tinted square's style sheet drew it black).
    QList<QLabel *> typeIcons;
    for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("classCard")))
        for (QLabel *l : card->findChildren<QLabel *>())
            if (l->size() == QSize(44, 44))
                typeIcons << l;
    ASSERT_EQ(typeIcons.size(), 2);
    for (QLabel *typeIcon : typeIcons) {
        // As drawn: the glyph's darkest pixel is the type's blue, not black.
        const QImage drawn = typeIcon->grab().toImage();
        QColor darkest = Qt::white;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (drawn.pixelColor(x, y).lightness() < darkest.lightness())
                    darkest = drawn.pixelColor(x, y);
        EXPECT_GT(darkest.blue(), 150) << darkest.name().toStdString();
    }
    const ClassesModel first = page->classes().first();
    fireAndForget(page->showDeleteConfirmation(first), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    testutil::drainEvents();
    EXPECT_EQ(faint(), "") << "delete dialog";
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    fireAndForget(page->showMergeDialog(first), "merge");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    testutil::drainEvents();
    EXPECT_EQ(faint(), "") << "merge dialog";
    auto *candidate = window.findChild<QAbstractButton *>(QStringLiteral("mergeCandidate"));
    ASSERT_TRUE(candidate);
    candidate->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return window.findChild<QWidget *>(QStringLiteral("mergeWarning")); }));
    testutil::drainEvents();
    EXPECT_EQ(faint(), "") << "confirm merge dialog";
    while (Navigator::instance().isOverlayOpen())
        Navigator::instance().back();
    EXPECT_EQ(backend.count("mergeClasses"), 0);
}

// Each class card's merge and delete buttons are said with the class they act on: a screen reader
// moving by Tab heard "Delete class" on every card, and could delete another class than meant.
TEST_F(ClassesTest, EachCardsMergeAndDeleteAreSaidWithItsClass) {
    QWidget window;
    const QPointer<TeacherClassesPage> page = showTwoClasses(window);
    ASSERT_TRUE(page);
    QStringList names;
    for (const char *button : {"mergeClass", "deleteClass"})
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>(QString::fromLatin1(button)))
            names << b->accessibleName();
    EXPECT_EQ(names, QStringList({"Merge into another class 10a maths", "Merge into another class 10b maths", "Delete class 10a maths",
                                  "Delete class 10b maths"}));
}

// A class type chosen from the keyboard: the type tiles are drawn again to show the choice, and
// the keyboard stays on the tile pressed rather than going nowhere (Tab began at the page's top).
TEST_F(ClassesTest, AClassTypeChosenFromTheKeyboardKeepsTheKeyboard) {
    QWidget window;
    const QPointer<TeacherClassesPage> page = showTwoClasses(window);
    ASSERT_TRUE(page);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char *name : {"classTypeSport", "classTypeAdmin", "classTypeAcademic"}) {
        auto *tile = page->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(tile) << name;
        tile->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tile, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << name;
        EXPECT_EQ(focus->objectName().toStdString(), name);
        EXPECT_TRUE(qobject_cast<QAbstractButton *>(focus) && qobject_cast<QAbstractButton *>(focus)->isChecked()) << name;
    }
}

// The class list built again with the keyboard in it: read again (as when a class's page is
// closed) the keyboard is back on that class's card; a class deleted from the keyboard hands it to
// the card after it (the one before, for the last), the last one gone to the class type chosen.
TEST_F(ClassesTest, TheClassListKeepsTheKeyboardWhenItIsBuiltAgain) {
    QWidget window;
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", "10a maths"), cls("302", "10b maths"), cls("303", "10c maths")})));
    showNavigatorOn(window, 800, 600);
    QPointer<TeacherClassesPage> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new TeacherClassesPage; }), "classes");
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isVisible() && page->classes().size() == 3 && !page->isLoading(); }));
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto widgetOf = [&page](const char *name, const char *id) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (w->isVisible() && (QLatin1String(name) == QLatin1String("classCard") ? w : w->parentWidget())->property("keyboardKey") ==
                                      QString::fromLatin1(id))
                return w;
        return nullptr;
    };
    const auto settled = [&] {
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(testutil::waitForAnswers());
    };
    const auto focused = [] { return QApplication::focusWidget(); };
    // A list built again is shown by a queued call of its layout: its controls are taken once shown.
    const auto shown = [&](const char *name, const char *id) {
        QWidget *w = nullptr;
        testutil::waitUntil([&] { return (w = widgetOf(name, id)) != nullptr; });
        return w;
    };

    QWidget *card = shown("classCard", "302");
    ASSERT_TRUE(card);
    card->setFocus(Qt::TabFocusReason);
    await(page->loadTeacherClasses());
    settled();
    EXPECT_EQ(focused(), shown("classCard", "302"));

    backend.reply("deleteClassesV2", ok());
    const struct {
        const char *id, *then;
    } deletes[] = {{"302", "303"}, {"303", "301"}, {"301", "classTypeAcademic"}};
    for (const auto &d : deletes) {
        SCOPED_TRACE(d.id);
        QWidget *del = shown("deleteClass", d.id);
        ASSERT_TRUE(del);
        del->setFocus(Qt::TabFocusReason);
        QTest::keyClick(del, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        auto *confirm = Navigator::instance().topWidget()->findChild<QAbstractButton *>(QStringLiteral("deleteConfirm"));
        ASSERT_TRUE(confirm);
        confirm->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->classes().size() == 0 || !widgetOf("classCard", d.id); }));
        settled();
        QWidget *expected = QByteArray(d.then).startsWith("classType") ? page->findChild<QWidget *>(QString::fromLatin1(d.then))
                                                                       : shown("classCard", d.then);
        ASSERT_TRUE(expected);
        EXPECT_EQ(focused(), expected) << (focused() ? focused()->objectName().toStdString() : "nowhere");
    }
}

TEST_F(ClassesTest, LearnerClassesPageStatesAndRoom) {
    backend.reply("getLearnerClasses", Json{{"success", true}, {"classes", Json::array()}});
    ClassesPage empty("7001");
    testutil::waitUntil([&empty] { return !empty.isLoading(); });
    EXPECT_EQ(empty.message(), "No classes found for this learner");
    EXPECT_EQ(backend.last("getLearnerClasses")->field("lid"), "7001");
    EXPECT_EQ(backend.last("getLearnerClasses")->field("sid"), "501");

    backend.reply("getLearnerClasses",
                  Json{{"success", true},
                       {"classes", Json::array({Json{{"class_id", 301}, {"class_name", "10A Maths"}, {"grade", "10"}, {"teacher_id", 2001},
                                                     {"teacher_name", "Mr Dlamini"}, {"chat_room_id", 9301}, {"chat_is_active", "1"}}})}});
    ClassesPage page("7001");
    testutil::waitUntil([&page] { return !page.isLoading(); });
    ASSERT_EQ(page.classes().size(), 1);
    EXPECT_TRUE(page.message().isEmpty());
    // The card's teacher label and its "Join Class Chat" read on their backgrounds.
    page.resize(800, 600);
    page.show();
    testutil::drainEvents();
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
    EXPECT_EQ(faintButtons(&page).join("\n").toStdString(), "");

    const LearnerClassModel c = page.classes().first();
    ChatRoomModel room = ClassesPage::roomFor(c, "501");
    EXPECT_EQ(room.roomId, 9301);
    EXPECT_EQ(room.roomName, "10A Maths"); // no room name: the class's
    EXPECT_EQ(room.roomDescription, "Class chat for 10A Maths");
    EXPECT_EQ(room.roomType, "class");
    EXPECT_EQ(room.schoolId, 501);
    EXPECT_EQ(room.classId, "301");
    EXPECT_TRUE(room.notificationsEnabled);
    EXPECT_EQ(ClassesPage::roomFor(c, "S-501").schoolId, std::nullopt);
    EXPECT_EQ(ClassesPage::roomFor(c, "").schoolId, 0);
}

// The list of a learner's classes is read again on request (the bar's refresh button, or F5), as
// pulling it down does on a phone: a class added since the page opened shows without leaving it.
TEST_F(ClassesTest, ALearnersClassesAreReadAgainOnRequest) {
    const auto classOf = [](int id, const char *name) {
        return Json{{"class_id", id}, {"class_name", name}, {"teacher_id", 2001}, {"teacher_name", "Mr Dlamini"}};
    };
    backend.reply("getLearnerClasses", Json{{"success", true}, {"classes", Json::array({classOf(301, "10A Maths")})}});
    ClassesPage page("7001");
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&page] { return !page.isLoading() && page.classes().size() == 1; }));
    auto *refresh = page.findChild<QAbstractButton *>("classesRefresh");
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->accessibleName(), "Refresh classes");
    backend.reply("getLearnerClasses",
                  Json{{"success", true}, {"classes", Json::array({classOf(301, "10A Maths"), classOf(302, "10 Life Sciences")})}});
    refresh->click();
    ASSERT_TRUE(testutil::waitUntil([&page] { return !page.isLoading() && page.classes().size() == 2; }));
    EXPECT_EQ(backend.count("getLearnerClasses"), 2);
    EXPECT_EQ(backend.last("getLearnerClasses")->field("lid"), "7001");

    // F5 is the window's shortcut: it is heard once the window is the active one.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.setFocus();
    QTest::keyClick(&page, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getLearnerClasses") == 3; }));
    testutil::waitUntil([&page] { return !page.isLoading(); });
    EXPECT_EQ(page.classes().size(), 2);
}

TEST_F(ClassesTest, DailyActivitiesDefaultRangeOnTheTestClock) {
    Clock::setManual(QDateTime(QDate(2026, 3, 7), QTime(10, 0)));
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"ID", "1"}, {"LID", "7001"}, {"Description", "Absent"},
                                                                   {"StartTime", "2026-03-02 08:00:00"}}})));
    DailyActivitiesView view(7001);
    testutil::waitUntil([&view] { return !view.isLoading(); });
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("startDate"), "2026-01-01");
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("endDate"), "2026-03-07");
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("LID"), "7001");
    EXPECT_EQ(classes->dailyActivitiesList.get().size(), 1);
    // An entry's times read on its card.
    view.resize(800, 600);
    view.show();
    testutil::drainEvents();
    EXPECT_FALSE(testutil::faintTexts(&view).join("\n").contains("Start:")) << testutil::faintTexts(&view).join("\n").toStdString();

    // The end picker offers nothing before the start or after today.
    QDate first, last;
    KTextField::setDatePicker([&first, &last](QDate f, QDate, QDate l) -> QCoro::Task<std::optional<QDate>> {
        first = f;
        last = l;
        co_return QDate(2026, 2, 1);
    });
    classes->rangeStartController.setText("2026-01-15");
    await(view.pickEnd());
    EXPECT_EQ(first, QDate(2026, 1, 15));
    EXPECT_EQ(last, QDate(2026, 3, 7));
    testutil::waitUntil([this] { return backend.last("getDailyActivitiesRange")->field("endDate") == "2026-02-01"; });
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("startDate"), "2026-01-15");
    KTextField::setDatePicker({});
    Clock::reset();
}

// A learner without a valid id (the daily activities page with no learner chosen, a learner record
// whose id is not a number) has no activities or books to read: the views say so, read nothing,
// and show no other learner's activities held from before.
TEST_F(ClassesTest, ActivityAndBookViewsReadNothingWithoutALearner) {
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"ID", "1"}, {"LID", "7001"}, {"Description", "Absent"},
                                                                   {"StartTime", "2026-03-02 08:00:00"}}})));
    {
        DailyActivitiesView held(7001);
        ASSERT_TRUE(testutil::waitUntil([&held] { return !held.isLoading() && !held.findChildren<QWidget *>("activityEntry").isEmpty(); }));
    }
    backend.clearRequests();
    const QString said = QStringLiteral("This learner's record has no valid learner id.");
    const auto saysIt = [&said](QWidget &w) {
        for (QLabel *l : w.findChildren<QLabel *>())
            if (l->text() == said)
                return true;
        return false;
    };
    DailyActivitiesView activities(0);
    BooksOutView books(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return saysIt(activities) && saysIt(books); }));
    EXPECT_TRUE(activities.findChildren<QWidget *>("activityEntry").isEmpty());
    EXPECT_FALSE(activities.isLoading());
    EXPECT_FALSE(books.isLoading());
    EXPECT_EQ(backend.count("getDailyActivitiesRange"), 0);
    EXPECT_EQ(backend.count("getSpecificUserBooks"), 0);
}

// A class with a long name at 800x600: its card, the delete dialog and both merge dialogs show the
// whole name (the merge prompt cut it off, and with it what was being merged).
TEST_F(ClassesTest, ALongClassNameIsShownWholeOnItsCardAndInItsDialogs) {
    const char *longName = "Grade 10 Mathematical Literacy, Extended Programme, Group A (afternoon)";
    backend.reply("getClassesTeacher", ok(Json::array({cls("301", longName), cls("302", "Grade 10 Mathematical Literacy, Extended Programme, Group B (mornings)")})));
    QWidget window;
    showNavigatorOn(window, 800, 600);
    QPointer<TeacherClassesPage> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new TeacherClassesPage; }), "classes");
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isVisible() && !page->classes().isEmpty() && !page->isLoading(); }));
    testutil::drainEvents();
    EXPECT_EQ(testutil::cutTexts(&window).join("\n").toStdString(), "") << "cards";
    const ClassesModel first = page->classes().first();
    const auto opened = [] {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return false;
        testutil::drainEvents();
        return true;
    };
    fireAndForget(page->showDeleteConfirmation(first), "delete");
    ASSERT_TRUE(opened());
    EXPECT_EQ(testutil::cutTexts(&window).join("\n").toStdString(), "") << "delete dialog";
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    fireAndForget(page->showMergeDialog(first), "merge");
    ASSERT_TRUE(opened());
    EXPECT_EQ(testutil::cutTexts(&window).join("\n").toStdString(), "") << "merge dialog";
    auto *candidate = window.findChild<QAbstractButton *>(QStringLiteral("mergeCandidate"));
    ASSERT_TRUE(candidate);
    candidate->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return window.findChild<QWidget *>(QStringLiteral("mergeWarning")); }));
    testutil::drainEvents();
    EXPECT_EQ(testutil::cutTexts(&window).join("\n").toStdString(), "") << "confirm merge dialog";
    while (Navigator::instance().isOverlayOpen())
        Navigator::instance().back();
    EXPECT_EQ(backend.count("mergeClasses"), 0);
}

// A class's delete or merge confirmed after another school was chosen deleted or merged the last
// school's class from there, and the classes read again then were listed as this school's; nothing
// is sent or listed then.
TEST_F(ClassesTest, NoClassOfTheLastSchoolIsDeletedMergedOrListed) {
    QWidget window;
    const QPointer<TeacherClassesPage> page = showTwoClasses(window);
    ASSERT_TRUE(page);
    backend.reply("deleteClassesV2", ok());
    backend.reply("mergeClasses", ok(Json{{"learnersMoved", 3}}));
    enum Asked { Delete, Merge, List };
    for (Asked asked : {Delete, Merge, List}) {
        SCOPED_TRACE(int(asked));
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        const ClassesModel first = page->classes().first();
        if (asked == List) {
            StandInReply late = StandInReply::json(ok(Json::array({cls("999", "last school 9z")})));
            late.delayMs = 300;
            backend.replySequence("getClassesTeacher", {late});
            const int before = backend.count("getClassesTeacher");
            fireAndForget(page->loadTeacherClasses(), "read again");
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassesTeacher") > before; }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            EXPECT_TRUE(testutil::waitForAnswers());
        } else {
            fireAndForget(asked == Delete ? page->showDeleteConfirmation(first) : page->showMergeDialog(first), "ask");
            ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
            if (asked == Merge) {
                auto *candidate = window.findChild<QAbstractButton *>(QStringLiteral("mergeCandidate"));
                ASSERT_TRUE(candidate);
                candidate->click();
            }
            const QString confirm = asked == Delete ? QStringLiteral("deleteConfirm") : QStringLiteral("confirmMerge");
            QAbstractButton *button = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] {
                QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
                return (button = top ? top->findChild<QAbstractButton *>(confirm) : nullptr) != nullptr;
            }));
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            button->click();
            EXPECT_TRUE(testutil::waitForAnswers());
        }
        EXPECT_EQ(backend.count("deleteClassesV2"), 0);
        EXPECT_EQ(backend.count("mergeClasses"), 0);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->classes().size(), 2);
        EXPECT_EQ(page->classes().first().id, "301");
        while (Navigator::instance().isOverlayOpen())
            Navigator::instance().back();
    }
}

// A learner's daily activity, or a class on the learner's classes page, with one word longer than
// the window in a record (a description pasted without spaces, a teacher's or class's long name)
// held the page that wide: an 800x600 window showed the rest of the page beside the screen. The
// word is broken where the line ends and shown whole.
TEST_F(ClassesTest, OneLongWordInAnActivityOrClassKeepsThePageInTheWindow) {
    const std::string word = "Excursion" + std::string(200, 'o');
    const std::string name = "Ms " + std::string(120, 'N') + "-" + std::string(100, 'M');
    backend.reply("getDailyActivitiesRange",
                  ok(Json::array({Json{{"ID", "1"}, {"LID", "7001"}, {"description", word}, {"TeacherName", name}, {"TeacherSurname", "Dlamini"},
                                       {"startTime", "2026-03-02 08:00:00"}, {"duration", "2h"}}})));
    backend.reply("getLearnerClasses",
                  Json{{"success", true},
                       {"classes", Json::array({Json{{"class_id", 301}, {"class_name", word}, {"grade", "10"}, {"teacher_id", 2001},
                                                     {"teacher_name", name}, {"chat_room_id", 9301}, {"chat_is_active", "1"}}})}});
    DailyActivitiesView activities(7001);
    ClassesPage classes("7001");
    const struct {
        QWidget *page;
        std::function<bool()> loaded;
    } pages[] = {{&activities, [&] { return !activities.isLoading() && !activities.findChildren<QWidget *>("activityEntry").isEmpty(); }},
                 {&classes, [&] { return !classes.isLoading() && !classes.classes().isEmpty(); }}};
    for (const auto &p : pages) {
        const std::string which = p.page->metaObject()->className();
        ASSERT_TRUE(testutil::waitUntil(p.loaded)) << which;
        p.page->resize(800, 600);
        p.page->show();
        testutil::drainEvents();
        EXPECT_LE(p.page->minimumSizeHint().width(), 800) << which;
        EXPECT_EQ(p.page->width(), 800) << which;
        for (auto *scroll : p.page->findChildren<QScrollArea *>())
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << which;
        QStringList shown;
        for (QLabel *l : p.page->findChildren<QLabel *>())
            if (l->isVisible())
                shown << l->text();
        EXPECT_TRUE(shown.contains(QString::fromStdString(word))) << which;
        EXPECT_EQ(testutil::cutTexts(p.page).join("\n").toStdString(), "") << which;
    }
}

// A class name that needs three lines on its card at 800x600 lost its last line and the foot of
// its second under the card's edge, so two such classes that differ at their end read alike; a
// name of one word longer than the card went past it. Such a name is shown whole on its card, and
// cards of ordinary names keep their height.
TEST_F(ClassesTest, AClassNameOfThreeLinesOrOneLongWordIsWholeOnItsCard) {
    const std::string threeLines = "Grade 10 Engineering Graphics and Design, Extended Curriculum Programme for learners who joined in the "
                                   "second term, with the Saturday workshop at the technical centre and the holiday school in July, Group A";
    const std::string word = "Grade10" + std::string(200, 'x');
    backend.reply("getClassesTeacher",
                  ok(Json::array({cls("301", "10a maths"), cls("302", threeLines.c_str()), cls("303", word.c_str())})));
    QWidget window;
    showNavigatorOn(window, 800, 600);
    QPointer<TeacherClassesPage> page;
    fireAndForget(Navigator::instance().push([&page] { return page = new TeacherClassesPage; }), "classes");
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isVisible() && page->classes().size() == 3 && !page->isLoading(); }));
    testutil::drainEvents();
    const QList<QWidget *> cards = page->findChildren<QWidget *>(QStringLiteral("classCard"));
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->height(), 68);
    for (QWidget *card : cards) {
        QLabel *name = card->findChild<QLabel *>(QStringLiteral("className"));
        ASSERT_TRUE(name);
        EXPECT_GE(name->height(), name->heightForWidth(name->width())) << name->text().toStdString();
        EXPECT_LE(name->geometry().bottom(), card->height()) << name->text().toStdString();
        EXPECT_LE(card->mapTo(&window, QPoint(card->width(), 0)).x(), 800);
    }
    EXPECT_EQ(testutil::cutTexts(&window).join("\n").toStdString(), "");
}
