// The learner sheet through its widgets: opened from the learner management page, what it shows,
// the sign-out form in the language in force, the permission slip dialog and the face actions.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QAccessible>
#include <QTest>
#include <QApplication>
#include <QScrollBar>
#include <QScrollArea>

#include "answers_util.h"
#include "classroom_world.h"
#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/learner_grid.h"
#include "views/classroom/learner_management_page.h"
#include "views/classroom/learner_sheet.h"
#include "views/media/face_enrollment_page.h"
#include "views/media/face_screens.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "accessibility_audit.h"
#include "scroll_util.h"

namespace learner_sheet_screens_test_detail {
// Face enrolment without the face model: nobody enrolled yet, nothing enrolled here.
class NoFaces : public FaceEnroller {
public:
    QCoro::Task<> init() override { co_return; }
    bool modelReady() const override { return true; }
    QCoro::Task<QSet<qint64>> enrolledLearners() override { co_return QSet<qint64>(); }
    QCoro::Task<bool> enrollFromPhoto(qint64, qint64, QString) override { co_return false; }
    QCoro::Task<> fullSync() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
};
// Four of the school's learners, from learner `from` on.
Json fourLearners(int from) {
    Json page = Json::array();
    for (int i = from; i < from + 4; ++i)
        page.push_back(Json{{"ID", std::to_string(i)}, {"FullName", "Learner " + std::to_string(i)}, {"Toelatingsnommer", std::to_string(1000 + i)}});
    return page;
}
} // namespace learner_sheet_screens_test_detail

class LearnerSheetScreensTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        showAppOn(host, 1100, 900);
        backend.reply("getClassesTypes", ok(Json::array()));
        backend.reply("getAllDiscipline", ok(Json::array()));
        backend.reply("getDailyActivitiesRange", ok(Json::array()));
        backend.reply("SAMS_getAbsentReasonsDropdown",
                      ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}},
                                      Json{{"ID", "2"}, {"ReasonID", "9"}, {"Reason", "Dentist"}}})));
    }
    void TearDown() override {
        Clock::reset();
        Navigator::instance().resetForTests();
        ClassroomWorld::TearDown();
    }
    // The sheet opens after two replies: a loaded machine is given time.
    template <class W = QAbstractButton>
    W *inOverlay(const QString &name) {
        return ClassroomWorld::inOverlay<W>(name, 15000);
    }
    LearnerSheetView *openSheet(const LearnersModal &l) {
        LearnerSheet::showLearnerManagementDialog(l);
        return inOverlay<LearnerSheetView>("learnerSheet");
    }
    // Presses a sheet action and lets its 100 ms pass.
    void runAction(LearnerSheetView *sheet, const QString &name) {
        auto *b = sheet->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        if (Clock::isManual())
            Clock::advance(100);
    }
    // Learner management over the school's learners in four-learner pages, learners 1 to 12 on
    // the first three and none on the fourth (the window is tall enough to ask for it), once each
    // is shown; a first page read after that is answered with `firstPageNow` (nullopt: no answer).
    // Null when it does not get there.
    LearnerManagementPage *openThreePagesShown(std::shared_ptr<std::optional<Json>> firstPageNow) {
        using learner_sheet_screens_test_detail::fourLearners;
        host.resize(1100, 2200);
        auto shown = std::make_shared<bool>(false);
        backend.replyWith("getAllLearners", [shown, firstPageNow](const StandInRequest &r) {
            const int index = r.field("pageIndex").toInt();
            if (index == 0 && *shown)
                return *firstPageNow ? StandInReply::json(ok(**firstPageNow)) : StandInReply::json(Json{{"message", "Server Error"}}, 500);
            if (index == 3)
                *shown = true;
            return StandInReply::json(ok(index < 3 ? fourLearners(index * 4 + 1) : Json::array()));
        });
        fireAndForget(Navigator::instance().offAllNamed("/LearnerManagementPage"), "open");
        LearnerManagementPage *page = nullptr;
        const bool opened = testutil::waitUntil([&] {
            page = qobject_cast<LearnerManagementPage *>(Navigator::instance().currentPage());
            return page && page != m_lastManagement;
        });
        if (!opened || !testutil::waitUntil([&] { return page->endText() == "You have fetched all of the content"; }) ||
            page->grid()->gridModel()->rowCount() != 12 || !waitForQuietLoads())
            return nullptr;
        m_lastManagement = page;
        return page;
    }
    // The Position the sheet of the learner on `row` of learner management reads, its sheet closed again.
    std::string positionOnRow(LearnerManagementPage *page, int row) {
        if (!waitForQuietLoads())
            return "<loads never settled>";
        fireAndForget(page->onLongPress(row), "long press");
        auto *sheet = inOverlay<LearnerSheetView>("learnerSheet");
        if (!sheet)
            return "<no sheet>";
        const std::string position = labelText(sheet, "positionStatValue").toStdString();
        Navigator::instance().back();
        testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); });
        return position;
    }
    QString labelText(QWidget *in, const QString &name) {
        auto *l = in->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    QWidget host;
    QPointer<LearnerManagementPage> m_lastManagement;
};

TEST_F(LearnerSheetScreensTest, LongPressOnTheManagementPageOpensTheSheetWithTheWeeksActivity) {
    Clock::setManual(QDateTime(QDate(2026, 3, 11), QTime(10, 0)));
    Json learners = Json::array({Json{{"ID", "31"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "3101"}, {"RegKlas", "None"},
                                      {"Graad", "10"}, {"_isHasRollCall", true}, {"_isPresent", true}},
                                 Json{{"ID", "32"}, {"FullName", "Kagiso Radebe"}, {"Toelatingsnommer", "3102"}}});
    replyLearners(ok(learners));
    Json current = learners[0];
    current["_isSignedOutAtOffice"] = "1"; // a flag as text still reads
    backend.reply("getChildStatus", ok(Json::array({current})));
    Json week = Json::array();
    for (int i = 0; i < 7; ++i)
        week.push_back(Json{{"description", "Roll call " + std::to_string(i)}, {"absent", "0"}, {"TeacherName", "Sipho"},
                            {"startTime", "2026-03-10 08:0" + std::to_string(i) + ":00"}});
    backend.reply("getDailyActivitiesRange", ok(week));

    fireAndForget(Navigator::instance().offAllNamed("/LearnerManagementPage"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<LearnerManagementPage *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<LearnerManagementPage *>(Navigator::instance().currentPage());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 2; }));
    ASSERT_TRUE(waitForQuietLoads());
    fireAndForget(page->onLongPress(0), "long press");
    auto *sheet = inOverlay<LearnerSheetView>("learnerSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(labelText(sheet, "learnerName"), "Zoe Steyn");
    EXPECT_EQ(labelText(sheet, "gradeChipText"), "Grade 10");
    EXPECT_EQ(labelText(sheet, "statusChipText"), "Signed Out At Office");
    EXPECT_EQ(labelText(sheet, "positionStatValue"), "1 / 2");
    EXPECT_EQ(labelText(sheet, "attendanceStatValue"), "Present");
    EXPECT_TRUE(sheet->findChild<QAbstractButton *>("backAtSchoolChip"));
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->historyLoaded(); }));
    const StandInRequest asked = *backend.last("getDailyActivitiesRange");
    EXPECT_EQ(asked.field("LID"), "31");
    EXPECT_EQ(asked.field("startDate"), "2026-03-09");
    EXPECT_EQ(asked.field("endDate"), "2026-03-11");
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->findChildren<QLabel *>("historyText").size() == 5; }));
    EXPECT_EQ(sheet->findChildren<QLabel *>("historyText").first()->text(), "Roll call 0 by Sipho");
    EXPECT_EQ(sheet->findChildren<QLabel *>("historyTime").first()->text(), "Tue 10 Mar, 08:00");
}

// The learner management page shows the school's learners page by page, and each read replaced
// the learners the classroom controller held: a learner of an earlier page was then not found
// there and its sheet gave no position. The sheet of a learner of any page shown gives its place
// among all the learners shown, also once a further page ended the list or got no answer.
// A learner's photo shows in the hero's circle, with the ring in the status colour over its edge,
// as the initials do: not as a square.
TEST_F(LearnerSheetScreensTest, ThePhotoIsRoundWithTheStatusRing) {
    LearnersModal l;
    l.id = "41";
    l.fullName = "Zoe Steyn";
    l.toelatingsnommer = "5001";
    l.isAbsent = true;
    LearnerSheetView sheet(l);
    QWidget *photo = sheet.findChild<QWidget *>("learnerPhoto");
    ASSERT_TRUE(photo) << "no photo address for the learner";
    EXPECT_TRUE(photo->mask().contains(QPoint(42, 42)));
    EXPECT_FALSE(photo->mask().contains(QPoint(2, 2))); // a corner lies outside the circle
    auto *ring = sheet.findChild<QFrame *>("learnerPhotoRing");
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->size(), QSize(84, 84));
    EXPECT_TRUE(ring->styleSheet().contains("border-radius:42px"));
    EXPECT_TRUE(ring->styleSheet().contains("rgba(220,38,38,0.68)")) << ring->styleSheet().toStdString(); // absent: red
}

TEST_F(LearnerSheetScreensTest, ThePositionCountsTheLearnersOfEveryPageShown) {
    host.resize(1100, 2200); // the three pages do not fill it: the fourth is asked for
    backend.reply("getChildStatus", ok(Json::array()));
    struct Case {
        const char *name;
        bool fourthFails; // the fourth page gets no answer rather than none
        const char *end;
    } cases[] = {{"the fourth page empty", false, "You have fetched all of the content"},
                 {"the fourth page without an answer", true, "Not all learners could be loaded"}};
    QPointer<LearnerManagementPage> before;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        backend.replyWith("getAllLearners", [fails = k.fourthFails](const StandInRequest &r) {
            const int index = r.field("pageIndex").toInt();
            if (index >= 3)
                return fails ? StandInReply::json(Json{{"message", "Server Error"}}, 500) : StandInReply::json(ok(Json::array()));
            Json page = Json::array();
            for (int i = index * 4 + 1; i <= index * 4 + 4; ++i)
                page.push_back(Json{{"ID", std::to_string(i)}, {"FullName", "Learner " + std::to_string(i)}, {"Toelatingsnommer", std::to_string(1000 + i)}});
            return StandInReply::json(ok(page));
        });
        fireAndForget(Navigator::instance().offAllNamed("/LearnerManagementPage"), "open");
        LearnerManagementPage *page = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            page = qobject_cast<LearnerManagementPage *>(Navigator::instance().currentPage());
            return page && page != before;
        }));
        before = page;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->endText() == k.end; })) << page->endText().toStdString();
        ASSERT_EQ(page->grid()->gridModel()->rowCount(), 12);
        const std::pair<int, const char *> rows[] = {{1, "2 / 12"}, {6, "7 / 12"}, {11, "12 / 12"}};
        for (const auto &[row, position] : rows) {
            SCOPED_TRACE(row);
            ASSERT_TRUE(waitForQuietLoads());
            fireAndForget(page->onLongPress(row), "long press");
            auto *sheet = inOverlay<LearnerSheetView>("learnerSheet");
            ASSERT_TRUE(sheet);
            EXPECT_EQ(labelText(sheet, "learnerName").toStdString(), "Learner " + std::to_string(row + 1));
            EXPECT_EQ(labelText(sheet, "positionStatValue").toStdString(), position);
            Navigator::instance().back();
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
    }
}

// Face enrolment opened over learner management read the school's first page and listed it
// alone, and its read put that page in place of every page the classroom controller held: back
// on learner management, the sheet of a learner of a later page read "- / 4". It lists the first
// page read again (the one read it sends) with the further pages shown, and those stay held.
TEST_F(LearnerSheetScreensTest, FaceEnrolmentOverLearnerManagementListsEveryLearnerShown) {
    using learner_sheet_screens_test_detail::fourLearners;
    backend.reply("getChildStatus", ok(Json::array()));
    struct Case {
        const char *name;
        std::optional<Json> firstPageNow;
        int listed;       // learners face enrolment lists, from `firstListed` to 12
        int firstListed;
        const char *lastPosition; // the sheet of learner 12, back on learner management
    } cases[] = {{"the first page as it was", fourLearners(1), 12, 1, "12 / 12"},
                 {"learner 1 gone from the school since", fourLearners(2), 11, 2, "11 / 11"},
                 {"the first page without an answer", std::nullopt, 0, 0, "12 / 12"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto firstPageNow = std::make_shared<std::optional<Json>>(k.firstPageNow);
        LearnerManagementPage *page = openThreePagesShown(firstPageNow);
        ASSERT_TRUE(page);
        const int reads = int(backend.requests("getAllLearners").size());
        auto faces = std::make_shared<learner_sheet_screens_test_detail::NoFaces>();
        fireAndForget(Navigator::instance().push([faces] { return new FaceEnrollmentPage(faces); }), "faces");
        FaceEnrollmentPage *face = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            face = qobject_cast<FaceEnrollmentPage *>(Navigator::instance().currentPage());
            return face && !face->isLoading();
        }));
        QStringList listed, expected;
        for (const LearnersModal &l : face->filteredLearners())
            listed << l.id;
        for (int i = k.firstListed; k.listed > 0 && i <= 12; ++i)
            expected << QString::number(i);
        EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
        // One read only, of the first page with no search.
        const QList<StandInRequest> asked = backend.requests("getAllLearners").mid(reads);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].field("pageIndex"), "0");
        EXPECT_EQ(asked[0].field("search"), "");

        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == page; }));
        EXPECT_EQ(positionOnRow(page, 11), k.lastPosition);
    }
}

// After a learner is added or removed the school's first page is read again; a reload that got no
// answer emptied the learners the classroom controller held, so the sheet of every learner still
// shown read "-". They stay held (the one removed gone), as the page keeps showing them.
TEST_F(LearnerSheetScreensTest, APositionStillReadsAfterTheReloadOfAWriteFails) {
    backend.reply("getChildStatus", ok(Json::array()));
    backend.reply("addLearner", ok());
    backend.reply("deleteLearner", ok());
    struct Case {
        const char *name;
        bool remove; // learner 2 (the second row)
        int rows;
        std::pair<int, const char *> sheets[2];
    } cases[] = {{"learner added", false, 12, {{1, "2 / 12"}, {11, "12 / 12"}}},
                 {"learner 2 removed", true, 11, {{1, "2 / 11"}, {10, "11 / 11"}}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        LearnerManagementPage *page = openThreePagesShown(std::make_shared<std::optional<Json>>());
        ASSERT_TRUE(page);
        if (k.remove) {
            page->onTap(1);
            page->openRemoveLearnerDialog();
            auto *confirm = inOverlay("removeConfirm");
            ASSERT_TRUE(confirm);
            confirm->click();
        } else {
            page->openAddLearnerDialog();
            auto *name = inOverlay<QLineEdit>("firstNameField");
            ASSERT_TRUE(name);
            name->setText("Sipho");
            inOverlay<QLineEdit>("surnameField")->setText("Dube");
            inOverlay<QLineEdit>("admissionField")->setText("4567");
            inOverlay("addLearnerConfirm")->click();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return page->endText() == "Learners could not be loaded"; })) << page->endText().toStdString();
        ASSERT_EQ(page->grid()->gridModel()->rowCount(), k.rows);
        for (const auto &[row, position] : k.sheets) {
            SCOPED_TRACE(row);
            EXPECT_EQ(page->grid()->gridModel()->at(row).id.toStdString(), std::to_string(row + (k.remove && row > 0 ? 2 : 1)));
            EXPECT_EQ(positionOnRow(page, row), position);
        }
    }
}

// Opened from the keyboard in an 800x600 window, the sheet gave the keyboard to its first action
// (Roll Call) below the sheet's fold and left the sheet at its top, so the next Enter pressed a
// control the user could not see; the sheet now follows the control that has the keyboard.
TEST_F(LearnerSheetScreensTest, TheControlWithTheKeyboardIsInSightInASmallWindow) {
    host.resize(800, 600);
    backend.reply("getChildStatus", ok(Json::array()));
    LearnersModal l;
    l.id = QStringLiteral("31");
    l.fullName = QStringLiteral("Zoe Steyn");
    KitKeyboard::ensureInstalled(); // as the program's start does
    host.activateWindow();
    QTest::keyClick(&host, Qt::Key_Shift); // the keyboard in use, as after the Enter that opens the sheet
    LearnerSheetView *sheet = openSheet(l);
    ASSERT_TRUE(sheet);
    auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("learnerSheetScroll"));
    ASSERT_TRUE(scroll);
    QWidget *focused = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        focused = QApplication::focusWidget();
        return focused && sheet->isAncestorOf(focused);
    }));
    ASSERT_TRUE(scroll->widget()->isAncestorOf(focused)) << focused->objectName().toStdString();
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0); // the sheet is taller than its room
    const auto inSight = [&] {
        const QRect r(focused->mapTo(scroll->viewport(), QPoint(0, 0)), focused->size());
        return scroll->viewport()->rect().contains(r);
    };
    EXPECT_TRUE(testutil::waitUntil(inSight)) << focused->objectName().toStdString();
    ASSERT_TRUE(waitForQuietLoads());
}

// A screen reader named the sheet by its first text, the photo's initials ("ZS"): it is named by
// the learner, and the keyboard is in it.
TEST_F(LearnerSheetScreensTest, TheSheetIsNamedByTheLearner) {
    backend.reply("getChildStatus", ok(Json::array()));
    LearnersModal l;
    l.id = QStringLiteral("31");
    l.fullName = QStringLiteral("Zoe Steyn");
    LearnerSheetView *sheet = openSheet(l);
    ASSERT_TRUE(sheet);
    QWidget *frame = sheet->parentWidget();
    while (frame && !frame->inherits("OverlayFrame"))
        frame = frame->parentWidget();
    ASSERT_TRUE(frame);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(frame);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::Dialog);
    EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), "Zoe Steyn");
    QWidget *keys = host.focusWidget();
    EXPECT_TRUE(keys && sheet->isAncestorOf(keys));
    ASSERT_TRUE(waitForQuietLoads());
}

TEST_F(LearnerSheetScreensTest, AWeekThatCouldNotBeLoadedIsNoEmptyWeek) {
    backend.reply("getDailyActivitiesRange", Json{{"success", false}, {"desc", "No access"}});
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->historyLoaded(); }));
    EXPECT_EQ(labelText(sheet, "historyEmpty"), "This week's activity could not be loaded");
}

// The week's activity answered after another school was chosen or a sign-out is the last school's
// learner's: the sheet left open lists none of it, and says the week could not be loaded.
TEST_F(LearnerSheetScreensTest, AWeekAnsweredAfterLeavingTheSchoolIsNotListed) {
    followSessionAndSchool();
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"description", "Roll call"}, {"absent", "0"}, {"TeacherName", "Sipho"},
                                                                   {"startTime", "2026-03-10 08:00:00"}}})));
    for (const Leave &leave : leavings()) {
        SCOPED_TRACE(leave.name);
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().isLoggedIn.set(true);
        chooseSchool(QStringLiteral("77"));
        const int asked = backend.count("getDailyActivitiesRange");
        backend.hold("getDailyActivitiesRange"); // answered only once the school or session is left
        QPointer<LearnerSheetView> sheet = openSheet(inList("12"));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDailyActivitiesRange") == asked + 1; }));
        leave.go();
        backend.release("getDailyActivitiesRange");
        ASSERT_TRUE(testutil::waitUntil([&] { return !sheet || sheet->historyLoaded(); }));
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->findChildren<QLabel *>("historyText").isEmpty());
        EXPECT_EQ(labelText(sheet, "historyEmpty"), "This week's activity could not be loaded");
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// Reasons that could not be read (no reply, a server error) are not a school without reasons: the
// form says so under its drop-down and Retry reads them again.
TEST_F(LearnerSheetScreensTest, ReasonsThatCouldNotBeLoadedSaySoAndCanBeAskedForAgain) {
    sasams->absentReasons.set({});
    backend.replyRaw("SAMS_getAbsentReasonsDropdown", 500, "<html>Server Error</html>", "text/html");
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "signOutAction");
    auto *form = inOverlay<SheetAttendanceForm>("signOutAtOfficeForm");
    ASSERT_TRUE(form);
    auto *failed = form->findChild<LoadFailedView *>("absentReasonsFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
    EXPECT_EQ(failed->message(), "Absence reasons could not be loaded");
    EXPECT_TRUE(testutil::accessibilityProblems(form).isEmpty()) << testutil::accessibilityProblems(form).join(" | ").toStdString();

    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}}})));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !failed->isVisible(); }));
    EXPECT_TRUE(form->reasonDrop()->items().contains("Illness"));
}

// A form that reads the absence reasons before it opens came up over whatever page was shown when
// they came, though the user had left the learner's page meanwhile. It opens only over that page.
TEST_F(LearnerSheetScreensTest, AFormWhoseReasonsComeAfterThePageWasLeftDoesNotOpen) {
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "page left while the reasons are read" : "page kept");
        ASSERT_TRUE(pushBlankPage("learnersHere"));
        backend.hold("SAMS_getAbsentReasonsDropdown");
        fireAndForget(LearnerSheet::signOutAtOfficeInManagement(inList("12")), "sign out");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("SAMS_getAbsentReasonsDropdown").size() >= 1; }));
        if (left) {
            ASSERT_TRUE(pushBlankPage("elsewhere"));
        }
        backend.release("SAMS_getAbsentReasonsDropdown");
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(testutil::settle());
        EXPECT_EQ(Navigator::instance().isOverlayOpen(), !left);
        if (!left) {
            EXPECT_TRUE(inOverlay<SheetAttendanceForm>("signOutAtOfficeForm"));
            Navigator::instance().back();
        }
        backend.clearRequests();
        Navigator::instance().back();
        if (left)
            Navigator::instance().back();
    }
}

// The learner sheet's and the learner dialog's other forms that read before they open came up over
// whatever page was shown when the answer came. Each opens only over the page it was asked from.
TEST_F(LearnerSheetScreensTest, FormsWhoseReadEndsAfterThePageWasLeftDoNotOpen) {
    backend.reply("getParent_v2", ok(Json::array({Json{{"ID", "81"}, {"Name", "Mary"}, {"Surname", "Steyn"}, {"Cell", "0825550101"}}})));
    backend.reply("getLearnerClasses",
                  Json{{"success", true}, {"classes", Json::array({Json{{"class_id", 402}, {"class_name", "Grade 4B"}, {"teacher_name", "Ms Dlamini"}}})}});
    backend.reply("getAllDiscipline", ok(Json::array({Json{{"ID", "21"}, {"Beskrywing", "Late for class"}, {"Tipe", "-1"}},
                                                      Json{{"ID", "22"}, {"Beskrywing", "Helpful"}, {"Tipe", "1"}}})));
    classes->selectedClass.set(ClassesModel{}); // removal offers the learner's classes
    struct Opener {
        const char *name;
        const char *action; // the read held back
        const char *shown;  // what opens over the page when it is kept
        std::function<void()> start;
    } openers[] = {
        {"sheet: contact parents", "getParent_v2", "contactParents",
         [this] { fireAndForget(LearnerSheet::contactParentsInManagement(inList("11")), "contact parents"); }},
        {"sheet: merit", "getAllDiscipline", "meritDialog", [this] { fireAndForget(LearnerSheet::addMeritInManagement(inList("11")), "merit"); }},
        {"sheet: remove from a class", "getLearnerClasses", "removeFromClassChoices",
         [this] { fireAndForget(LearnerSheet::removeLearnerInManagement(inList("11")), "remove"); }},
        {"dialog: contact parents", "getParent_v2", "contactParents", [this] { LearnerDialog::openContactParents(inList("11")); }},
        {"dialog: late for class", "getAllDiscipline", "meritDialog",
         [this] {
             LearnerDialog::openBackInClassSheet("11");
             auto *late = inOverlay<QAbstractButton>("sheetLateForClass");
             ASSERT_TRUE(late);
             late->click();
         }},
        {"dialog: absent with a reason", "SAMS_getAbsentReasonsDropdown", "absentWithReasonForm",
         [] { LearnerDialog::openAbsentWithReason("12"); }},
    };
    const auto opened = [](const char *shown) {
        Navigator &nav = Navigator::instance();
        QWidget *top = nav.isOverlayOpen() ? nav.topWidget() : nullptr;
        return top && (top->objectName() == QLatin1String(shown) || top->findChild<QWidget *>(shown));
    };
    for (const Opener &o : openers)
        for (const bool left : {true, false}) {
            SCOPED_TRACE(std::string(o.name) + (left ? ", page left while it reads" : ", page kept"));
            ASSERT_TRUE(pushBlankPage("learnersHere"));
            const int before = backend.count(o.action);
            backend.hold(o.action);
            o.start();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(o.action) == before + 1; }));
            if (left) {
                ASSERT_TRUE(pushBlankPage("elsewhere"));
            }
            backend.release(o.action);
            ASSERT_TRUE(testutil::waitForAnswers());
            if (left) {
                EXPECT_TRUE(testutil::settle());
                EXPECT_FALSE(Navigator::instance().isOverlayOpen());
                EXPECT_EQ(Navigator::instance().currentPage()->objectName(), "elsewhere");
                Navigator::instance().back();
            } else {
                EXPECT_TRUE(testutil::waitUntil([&] { return opened(o.shown); }));
                while (Navigator::instance().isOverlayOpen())
                    Navigator::instance().back();
            }
            Navigator::instance().back();
        }
}

// A long press on learner management reads the learner's status before the sheet opens; the
// sheet came up over another page the user had opened meanwhile.
TEST_F(LearnerSheetScreensTest, ASheetWhoseStatusComesAfterThePageWasLeftDoesNotOpen) {
    LearnerManagementPage *page = openThreePagesShown(std::make_shared<std::optional<Json>>(std::nullopt));
    ASSERT_TRUE(page);
    backend.reply("getChildStatus", ok(Json::array({Json{{"ID", "1"}, {"FullName", "Learner 1"}}})));
    backend.hold("getChildStatus");
    const int before = backend.count("getChildStatus");
    fireAndForget(page->onLongPress(0), "long press");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildStatus") == before + 1; }));
    fireAndForget(Navigator::instance().push([] {
        auto *p = new QWidget;
        p->setObjectName("elsewhere");
        return p;
    }), "push");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage()->objectName() == "elsewhere"; }));
    backend.release("getChildStatus");
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_TRUE(testutil::settle());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

TEST_F(LearnerSheetScreensTest, SignOutFormChecksItsFieldsThenSendsTheLocalisedWhere) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    loc.appliedLocale.set(QLocale(QLocale::Zulu));
    backend.reply("addDailyActivity", ok());
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "signOutAction");
    auto *form = inOverlay<SheetAttendanceForm>("signOutAtOfficeForm");
    ASSERT_TRUE(form);
    EXPECT_EQ(labelText(form, "signOutTitle"), "Phuma ehhovisi ngesizathu - Kagiso Radebe");
    EXPECT_TRUE(form->dayDrop()->items().contains("Day 5"));
    EXPECT_FALSE(form->dayDrop()->items().contains("Day 6"));
    form->confirm();
    EXPECT_TRUE(toasted("Validation Error: Please complete all fields before proceeding."));
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    form->setPeriod("Periode 2");
    form->setDay("Day 5");
    form->chooseReason("Dentist");
    form->confirm();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    const StandInRequest sent = *backend.last("addDailyActivity");
    EXPECT_EQ(sent.field("Where"), "Phuma Ehhovisi");
    EXPECT_EQ(sent.field("absent"), "3");
    EXPECT_EQ(sent.field("absentID"), "9");
    EXPECT_EQ(sent.field("day"), "Day 5");
    EXPECT_EQ(inList("12").absentReason, "Kuphumile ehhovisi: Dentist");
}

TEST_F(LearnerSheetScreensTest, PermissionSlipRefusesAbsentLearnersAndSendsTheTypedPlace) {
    classes->gLearnesList.mutate([](QList<LearnersModal> &list) { list[0].isAbsent = true; });
    auto *sheet = openSheet(inList("11"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "permissionSlipChip");
    ASSERT_TRUE(toasted("Cannot Create Permission Slip: Zoe Steyn is marked as absent and cannot be given a permission slip. "
                        "Please mark them as present first."));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());

    backend.reply("addDailyActivity", ok());
    sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "permissionSlipChip");
    auto *form = inOverlay<PermissionSlipForm>("permissionSlipForm");
    ASSERT_TRUE(form);
    form->tick("Office");
    EXPECT_TRUE(form->findChild<QCheckBox *>("slipChoice_Office")->isChecked());
    form->add();
    EXPECT_TRUE(toasted("Error: Please add a reason and where."));
    form->tick("Need To Go");
    form->whereField()->setText("Library");
    form->setStartTime(QTime(9, 30));
    form->add();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    EXPECT_EQ(backend.last("addDailyActivity")->field("Where"), "Library");
    EXPECT_EQ(backend.last("addDailyActivity")->field("Reason"), "Need To Go");
    EXPECT_TRUE(toasted("Success: Permission slip processed for Kagiso Radebe"));
}

// An incomplete sign-out or permission slip was said only in the message bar, the keyboard left on
// the button: the first field left empty, in the form's order, takes the keyboard and a screen
// reader hears why there, until it is changed. Nothing is sent.
TEST_F(LearnerSheetScreensTest, AnIncompleteFormSendsTheKeyboardToItsFirstEmptyField) {
    const QString incomplete = "Please complete all fields before proceeding.", noSlip = "Please add a reason and where.";
    const auto focused = [](QWidget *form) { return form->window()->focusWidget(); };
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "signOutAction");
    auto *form = inOverlay<SheetAttendanceForm>("signOutAtOfficeForm");
    ASSERT_TRUE(form);
    struct Case {
        const char *left;
        std::function<void()> fill;
        std::function<QWidget *()> refused;
    };
    const QList<Case> cases{
        {"the period", [] {}, [&] { return static_cast<QWidget *>(form->periodDrop()->combo()); }},
        {"the reason", [&] {
             form->setPeriod("Periode 2");
             form->setDay("Day 5");
         },
         [&] { return static_cast<QWidget *>(form->reasonDrop()->combo()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        c.fill();
        form->findChild<QAbstractButton *>("attendanceConfirm")->setFocus();
        form->confirm();
        EXPECT_TRUE(toasted("Validation Error: " + incomplete));
        EXPECT_EQ(focused(form), c.refused());
        EXPECT_EQ(c.refused()->accessibleDescription(), incomplete);
    }
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    while (Navigator::instance().isOverlayOpen())
        KPopup::closeTop();

    sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "permissionSlipChip");
    auto *slip = inOverlay<PermissionSlipForm>("permissionSlipForm");
    ASSERT_TRUE(slip);
    for (const bool reasonGiven : {false, true}) {
        SCOPED_TRACE(reasonGiven ? "the place" : "the reason");
        if (reasonGiven) {
            slip->tick("Need To Go"); // fills the reason refused: it no longer says so
            EXPECT_EQ(slip->reasonField()->accessibleDescription(), QString());
        }
        slip->findChild<QAbstractButton *>("slipAdd")->setFocus();
        slip->add();
        EXPECT_TRUE(toasted("Error: " + noSlip));
        QLineEdit *refused = reasonGiven ? slip->whereField() : slip->reasonField();
        EXPECT_EQ(focused(slip), refused);
        EXPECT_EQ(refused->accessibleDescription(), noSlip);
    }
    QTest::keyClicks(slip->whereField(), "L");
    EXPECT_EQ(slip->whereField()->accessibleDescription(), QString());
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

// A permission slip with a place typed asks before Escape throws it away; Discard Changes closes it.
TEST_F(LearnerSheetScreensTest, ATypedPermissionSlipAsksBeforeEscapeDropsIt) {
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "permissionSlipChip");
    QPointer<PermissionSlipForm> form = inOverlay<PermissionSlipForm>("permissionSlipForm");
    ASSERT_TRUE(form);
    const auto asked = []() -> KButtonRows * {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KButtonRows *>("discardChangesButtons") : nullptr;
    };
    QTest::keyClicks(form->whereField(), "Library");
    QTest::keyClick(form->whereField(), Qt::Key_Escape);
    ASSERT_TRUE(testutil::waitUntil([&] { return asked() != nullptr; })) << "the place typed went unasked";
    KButtonRows *question = asked();
    question->leftButton()->handleTap(); // Keep Editing
    ASSERT_TRUE(testutil::waitUntil([&] { return asked() == nullptr; }));
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->whereField()->text(), "Library");
    QTest::keyClick(form->whereField(), Qt::Key_Escape);
    ASSERT_TRUE(testutil::waitUntil([&] { return asked() != nullptr; }));
    question = asked();
    question->rightButton()->handleTap(); // Discard Changes
    EXPECT_TRUE(testutil::waitUntil([&] { return !form || !form->isVisible(); }));
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

// The sheet's date and time fields are said with the date or time they show, not their caption
// alone, also after one is picked.
TEST_F(LearnerSheetScreensTest, DateAndTimeFieldsAreSaidWithTheirValues) {
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(10, 30, 40)));
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "signOutAction");
    auto *form = inOverlay<SheetAttendanceForm>("signOutAtOfficeForm");
    ASSERT_TRUE(form);
    for (QPushButton *field : {form->startField(), form->endField()}) {
        ASSERT_FALSE(field->text().isEmpty());
        const QString caption = field == form->startField() ? "Start Date" : "End Date";
        EXPECT_EQ(field->accessibleName(), caption + ", " + field->text());
    }
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "permissionSlipChip");
    auto *slip = inOverlay<PermissionSlipForm>("permissionSlipForm");
    ASSERT_TRUE(slip);
    EXPECT_EQ(slip->startField()->accessibleName(), "Start Time, " + slip->startField()->text());
    auto *end = slip->findChild<QPushButton *>("slipEndTime");
    ASSERT_TRUE(end);
    EXPECT_EQ(end->accessibleName(), "End Time, " + end->text());
    slip->setStartTime(QTime(9, 5));
    EXPECT_EQ(slip->startField()->text(), "9:05 AM");
    EXPECT_EQ(slip->startField()->accessibleName(), "Start Time, 9:05 AM");
}

// The sheet's absence, sign-out and permission forms stay open and busy while their send is out: a
// refused send leaves the form as it was filled in (the learner's status put back and the user
// told), and only a send the backend took closes it.
TEST_F(LearnerSheetScreensTest, ASheetFormStaysOpenWithItsInputUntilTheBackendTakesTheSend) {
    struct Case {
        const char *name;
        std::function<void(const LearnersModal &)> open;
        const char *formName;
        std::function<void(QWidget *)> fill;
        std::function<void(QWidget *)> send;
        const char *failure;
        const char *sentField, *sentValue;
    };
    const auto fillAttendance = [](bool dated) {
        return [dated](QWidget *w) {
            auto *f = qobject_cast<SheetAttendanceForm *>(w);
            f->setPeriod("Periode 2");
            f->setDay("Day 3");
            if (dated)
                f->chooseReason("Dentist");
        };
    };
    const auto confirmAttendance = [](QWidget *w) { qobject_cast<SheetAttendanceForm *>(w)->confirm(); };
    const std::vector<Case> cases{
        {"absent without a reason", [](const LearnersModal &l) { LearnerSheet::absentWithoutReasonInManagement(l); },
         "sheetAbsentWithoutReasonForm", fillAttendance(false), confirmAttendance,
         "Failed to mark as absent without reason - status reverted", "day", "Day 3"},
        {"absent with a reason", [](const LearnersModal &l) { fireAndForget(LearnerSheet::absentWithReasonInManagement(l), "absent"); },
         "sheetAbsentWithReasonForm", fillAttendance(true), confirmAttendance, "Failed to mark as absent - status reverted",
         "absentID", "9"},
        {"sign out at the office", [](const LearnersModal &l) { fireAndForget(LearnerSheet::signOutAtOfficeInManagement(l), "sign out"); },
         "signOutAtOfficeForm", fillAttendance(true), confirmAttendance, "Failed to sign out at office - status reverted", "absent", "3"},
        {"permission slip", [](const LearnersModal &l) { LearnerSheet::permissionSlipInManagement(l); }, "permissionSlipForm",
         [](QWidget *w) {
             auto *f = qobject_cast<PermissionSlipForm *>(w);
             f->reasonField()->setText("Dentist");
             f->whereField()->setText("Main gate");
         },
         [](QWidget *w) { qobject_cast<PermissionSlipForm *>(w)->add(); }, "Failed to create permission slip - status reverted", "Where",
         "Main gate"},
    };
    for (const Case &k : cases) {
        const LearnersModal before = inList("12");
        backend.reply("addDailyActivity", refused("Register closed"));
        backend.hold("addDailyActivity"); // refused only after the second press
        k.open(inList("12"));
        auto *form = inOverlay<QWidget>(k.formName);
        ASSERT_TRUE(form) << k.name;
        k.fill(form);
        const int sent = backend.count("addDailyActivity");
        k.send(form);
        k.send(form); // a second press while the first is out sends nothing
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == sent + 1; })) << k.name;
        backend.release("addDailyActivity");
        ASSERT_TRUE(toasted(QStringLiteral("Error: ") + k.failure)) << k.name << ": " << toastTexts().join("|").toStdString();
        ASSERT_TRUE(testutil::waitForAnswers()) << k.name;
        EXPECT_EQ(backend.count("addDailyActivity"), sent + 1) << k.name;
        ASSERT_EQ(inOverlay<QWidget>(k.formName), form) << k.name << ": the refused form was closed";
        EXPECT_EQ(inList("12").isNotInClass, before.isNotInClass) << k.name;
        EXPECT_EQ(inList("12").isAbsent, before.isAbsent) << k.name;

        // The same form, sent again as it was left, is taken and closes.
        backend.reply("addDailyActivity", ok());
        k.send(form);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == sent + 2; })) << k.name;
        EXPECT_EQ(backend.last("addDailyActivity")->field(k.sentField), k.sentValue) << k.name;
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << k.name;
        classes->gLearnesList.mutate([&](QList<LearnersModal> &list) {
            for (LearnersModal &l : list)
                if (l.id == "12")
                    l = before;
        });
    }
}

// A sheet form's learner is the record of the school it was opened at: sent once another school is
// chosen it sends nothing there and closes; refused after such a change, it closes too (kept open,
// a second press would send the last school's learner there), and nothing is said.
TEST_F(LearnerSheetScreensTest, ASheetFormOpenedAtAnotherSchoolSendsNothingThereAndCloses) {
    struct Case {
        const char *name;
        std::function<void(const LearnersModal &)> open;
        const char *formName;
        std::function<void(QWidget *)> fill;
        std::function<void(QWidget *)> send;
    };
    const auto fillAttendance = [](bool dated) {
        return [dated](QWidget *w) {
            auto *f = qobject_cast<SheetAttendanceForm *>(w);
            f->setPeriod("Periode 2");
            f->setDay("Day 3");
            if (dated)
                f->chooseReason("Dentist");
        };
    };
    const auto confirmAttendance = [](QWidget *w) { qobject_cast<SheetAttendanceForm *>(w)->confirm(); };
    const std::vector<Case> cases{
        {"absent without a reason", [](const LearnersModal &l) { LearnerSheet::absentWithoutReasonInManagement(l); },
         "sheetAbsentWithoutReasonForm", fillAttendance(false), confirmAttendance},
        {"absent with a reason", [](const LearnersModal &l) { fireAndForget(LearnerSheet::absentWithReasonInManagement(l), "absent"); },
         "sheetAbsentWithReasonForm", fillAttendance(true), confirmAttendance},
        {"sign out at the office", [](const LearnersModal &l) { fireAndForget(LearnerSheet::signOutAtOfficeInManagement(l), "sign out"); },
         "signOutAtOfficeForm", fillAttendance(true), confirmAttendance},
        {"permission slip", [](const LearnersModal &l) { LearnerSheet::permissionSlipInManagement(l); }, "permissionSlipForm",
         [](QWidget *w) {
             auto *f = qobject_cast<PermissionSlipForm *>(w);
             f->reasonField()->setText("Dentist");
             f->whereField()->setText("Main gate");
         },
         [](QWidget *w) { qobject_cast<PermissionSlipForm *>(w)->add(); }},
    };
    for (const Case &k : cases) {
        for (const bool whileOut : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (whileOut ? ", switched while out" : ", switched while open"));
            signIn();
            backend.reply("addDailyActivity", refused("Register closed"));
            backend.hold("addDailyActivity"); // a send still out is answered only after the switch
            k.open(inList("12"));
            auto *form = inOverlay<QWidget>(k.formName);
            ASSERT_TRUE(form);
            k.fill(form);
            const int sent = backend.count("addDailyActivity");
            if (!whileOut)
                signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
            k.send(form);
            if (whileOut) {
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == sent + 1; }));
                signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
            }
            backend.release("addDailyActivity");
            toaster.shown.clear();
            const QPointer<QWidget> shown(form);
            EXPECT_TRUE(testutil::waitUntil([&] { return !shown || !shown->isVisible(); }));
            EXPECT_TRUE(testutil::waitForAnswers()); // the answer of a send still out is taken in
            EXPECT_EQ(backend.count("addDailyActivity"), sent + (whileOut ? 1 : 0));
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
            while (Navigator::instance().isOverlayOpen())
                Navigator::instance().back();
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
    }
}

// "Yes" to the remove question closes it before the removal's own dialog opens, so that dialog's
// "Cancel" leaves nothing open over the page (the question used to stay under it, its Yes spent).
TEST_F(LearnerSheetScreensTest, TheRemoveQuestionClosesBeforeTheRemovalDialogOpens) {
    auto *sheet = openSheet(inList("12"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "removeLearnerChip");
    auto *rows = inOverlay<KButtonRows>("decisionButtons");
    ASSERT_TRUE(rows);
    const int depth = Navigator::instance().depth();
    rows->rightButton()->handleTap();
    auto *cancel = inOverlay("removalCancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(Navigator::instance().depth(), depth); // the removal dialog in the question's place
    EXPECT_FALSE(Navigator::instance().topWidget()->findChild<KButtonRows *>("decisionButtons"));
    cancel->click();
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// Parents that could not be loaded are not shown as "No parents linked", from the learner sheet
// and from the roll call's learner dialog alike.
// Without a class open, the classes to remove a learner from are offered by the school's names,
// shown and said as written: an '&' in them is no shortcut letter.
TEST_F(LearnerSheetScreensTest, RemovalChoicesShowTheClassNamesAsWritten) {
    classes->selectedClass.set(ClassesModel{});
    backend.reply("getLearnerClasses",
                  Json{{"success", true},
                       {"classes", Json::array({Json{{"class_id", 402}, {"class_name", "Sport & Culture"}, {"teacher_name", "Ms Dlamini"}}})}});
    fireAndForget(LearnerSheet::removeLearnerInManagement(inList("11")), "remove");
    auto *choice = inOverlay<QPushButton>("removeClass0");
    ASSERT_TRUE(choice);
    const QString written = QStringLiteral("🏫 Sport & Culture\nMs Dlamini");
    EXPECT_TRUE(QKeySequence::mnemonic(choice->text()).isEmpty()); // no shortcut letter
    EXPECT_EQ(choice->text().toStdString(), QString(written).replace("&", "&&").toStdString()); // drawn with its '&'
    EXPECT_EQ(choice->accessibleName().toStdString(), written.toStdString());
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// A learner in many classes: the classes to remove them from stood taller than an 800x600 window's
// dialog and scrolled whole, Cancel below the fold. The classes scroll above Cancel, which stays
// in sight, in a window made small or large while it is open.
TEST_F(LearnerSheetScreensTest, RemovalChoicesKeepCancelInSightInASmallWindow) {
    host.resize(800, 600);
    ASSERT_TRUE(testutil::settle());
    classes->selectedClass.set(ClassesModel{});
    Json list = Json::array();
    for (const char *subject : {"Mathematics", "Physical Sciences", "Life Sciences", "English Home Language", "Afrikaans FAL",
                                "Geography", "Accounting", "Life Orientation", "Information Technology", "Visual Arts"})
        list.push_back(Json{{"class_id", 400 + list.size()}, {"class_name", std::string("Grade 10 ") + subject}, {"teacher_name", "Ms Dlamini"}});
    backend.reply("getLearnerClasses", Json{{"success", true}, {"classes", list}});
    fireAndForget(LearnerSheet::removeLearnerInManagement(inList("11")), "remove");
    ASSERT_TRUE(inOverlay<QPushButton>("removeClass9"));
    QWidget *frame = Navigator::instance().topWidget();
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        host.resize(size);
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(host.rect().contains(QRect(frame->mapTo(&host, QPoint()), frame->size())));
        const QList<QScrollArea *> scrolling = testutil::scrollingAreas(frame);
        if (size.height() == 600) {
            EXPECT_FALSE(scrolling.isEmpty()) << "the classes do not scroll";
        }
        for (const char *name : {"dialogTitle", "removeCancel"})
            EXPECT_TRUE(testutil::standsInSight(frame, frame->findChild<QWidget *>(name), scrolling)) << name;
    }
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

TEST_F(LearnerSheetScreensTest, ContactParentsTellsAFailedLoadFromNoParents) {
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"learner sheet",
         [this] { fireAndForget(LearnerSheet::contactParentsInManagement(inList("11")), QStringLiteral("contact parents")); }},
        {"learner dialog", [this] { LearnerDialog::openContactParents(inList("11")); }},
    };
    for (const auto &[way, contact] : ways) {
        SCOPED_TRACE(way);
        toaster.shown.clear();
        backend.reply("getParent_v2", refused("No access"));
        contact();
        ASSERT_TRUE(toasted("Error: Could not load the parents. Please try again."));
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_EQ(backend.last("getParent_v2")->field("LID"), "11");

        backend.reply("getParent_v2", ok(Json::array()));
        contact();
        QWidget *none = inOverlay<QWidget>("contactParents");
        ASSERT_TRUE(none);
        EXPECT_TRUE(testutil::waitUntil([none] {
            for (QLabel *l : none->findChildren<QLabel *>())
                if (l->text() == "No parents linked")
                    return true;
            return false;
        }));
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

TEST_F(LearnerSheetScreensTest, FaceFromTheCameraShowsTheDesktopNotice) {
    auto *sheet = openSheet(inList("13"));
    ASSERT_TRUE(sheet);
    runAction(sheet, "enrollFaceCameraChip");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<LiveFaceEnrollScreen *>(Navigator::instance().currentPage()); }));
    auto *screen = qobject_cast<LiveFaceEnrollScreen *>(Navigator::instance().currentPage());
    EXPECT_EQ(screen->title(), "Enroll Anele Mthembu");
    bool notice = false;
    for (QLabel *l : screen->findChildren<QLabel *>())
        notice = notice || l->text() == "Face enrolment is not available on desktop";
    EXPECT_TRUE(notice);
}
