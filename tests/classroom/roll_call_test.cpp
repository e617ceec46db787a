// Manual roll call: which learners a load marks, the search, "Done" with its request and its
// hand-over to the mark absent page, and the sign-out at the office that the reporting panel
// records itself (with the teacher told when the backend does not take it).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <functional>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "classroom_world.h"
#include "recording_offline_queue.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/classroom/mark_absent.h"
#include "controllers/classroom/roll_call.h"
#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "ui/navigator.h"
#include "views/classroom/class_management_page.h"
#include "views/classroom/class_menu_popup.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/learner_grid.h"
#include "views/classroom/mark_absent_page.h"
#include "views/classroom/absent_reason_drop.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "views/classroom/roll_call_page.h"
#include "widgets/input/custom_input_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"

class RollCallTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        showAppOn(host, 1000, 800);
        backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array()));
        backend.reply("addClassActivities", ok());
        backend.reply("getChildrenDetails", ok(Json::array({row("11", "Zoe Steyn"), row("12", "Kagiso Radebe"),
                                                             row("13", "Anele Mthembu", {{"_isAbsent", true}}),
                                                             row("14", "Lwazi Nkosi", {{"_isOnBus", true}}),
                                                             row("15", "Thabo Khumalo")})));
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        ClassroomWorld::TearDown();
    }
    static Json row(const QString &id, const QString &name, Json extra = Json::object()) {
        Json j{{"ID", id}, {"FullName", name}, {"Toelatingsnommer", id.isEmpty() ? QString() : "10" + id}, {"_isHasRollCall", true}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            j[it.key()] = it.value();
        return j;
    }
    static LearnersModal rec(const QString &id, const QString &name, Json extra = Json::object()) {
        return LearnersModal::fromJson(row(id, name, std::move(extra)));
    }
    static QStringList ids(const QList<LearnersModal> &list) {
        QStringList out;
        for (const LearnersModal &l : list)
            out << l.id;
        return out;
    }
    // Opened from the class management page, as the class menu does.
    RollCallPage *openPage() {
        fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
        EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
        fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "open");
        RollCallPage *page = nullptr;
        testutil::waitOrEnd([&] {
            page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
            return page && page->session()->loaded();
        }, "the roll call page to load");
        return page;
    }
    // Whether the class page was asked to reload since the last call (it may already have done so).
    bool reloadAsked() {
        const bool asked = raised;
        raised = false;
        return asked;
    }
    void watchReloads() {
        QObject::connect(&classes->refreshRequested, &Notifier::changed, &host, [this] {
            raised = true; // the class page may lower the flag before this runs
        });
    }
    QWidget host;
    bool raised = false;
};

TEST_F(RollCallTest, LoadsMarkWhoTheBackendDoesNotReportAbsentAndKeepTheTeachersMarks) {
    RollCallSession s;
    s.applyLoaded({rec("11", "Zoe"), rec("12", "Kagiso"), rec("13", "Anele", {{"_isAbsent", true}}),
                   rec("14", "Lwazi", {{"_isAbsentWithoutReason", true}}), rec("", "No Id"),
                   rec("18", "Signed Out", {{"_isSignedOutAtOffice", true}}), rec("19", "Bus", {{"_isOnBus", true}}),
                   rec("20", "Out", {{"_isNotInClass", true}})});
    // Without an id: shown, never marked; with a status already: not sent as present over it.
    EXPECT_EQ(ids(s.rollcallList()), QStringList({"11", "12"}));
    EXPECT_EQ(s.presentIds(), "11,12,");

    s.toggle(s.classLearners()[1]); // the teacher takes Kagiso's mark away
    s.toggle(s.classLearners()[2]); // and marks Anele after all
    // A reload (a learner joined, one reported absent joined): marks stay as the teacher left them.
    s.applyLoaded({rec("11", "Zoe"), rec("12", "Kagiso"), rec("13", "Anele", {{"_isAbsent", true}}),
                   rec("14", "Lwazi", {{"_isAbsentWithoutReason", true}}), rec("", "No Id"), rec("16", "New"),
                   rec("17", "Away", {{"_isAbsent", true}})});
    EXPECT_EQ(ids(s.rollcallList()), QStringList({"11", "13", "16"}));
    EXPECT_EQ(s.totalCount(), 7);
}

TEST_F(RollCallTest, TheSearchNarrowsTheCardsAndNeverChangesMarks) {
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    RollCallSession *s = page->session();
    s->toggle(s->classLearners()[1]); // Kagiso unmarked
    const QStringList marked = ids(s->rollcallList());
    const int requests = backend.count("getChildrenDetails");

    // Typed in the kit's search bar, as the menu page's search: a bare white line edit on the
    // header read as a label.
    auto *search = page->findChild<QLineEdit *>("rollCallSearch");
    ASSERT_TRUE(search);
    auto *bar = qobject_cast<CustomInputBar *>(search->parentWidget() ? search->parentWidget()->parentWidget() : nullptr);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->input(), search);
    EXPECT_EQ(search->accessibleName(), "Search learners");
    page->findChild<QLineEdit *>("rollCallSearch")->setText("kag");
    EXPECT_EQ(ids(page->grid()->gridModel()->rows()), QStringList({"12"}));
    page->findChild<QLineEdit *>("rollCallSearch")->setText("1015"); // admission number
    EXPECT_EQ(ids(page->grid()->gridModel()->rows()), QStringList({"15"}));
    page->findChild<QLineEdit *>("rollCallSearch")->clear();
    EXPECT_EQ(page->grid()->gridModel()->rows().size(), 5);
    EXPECT_EQ(ids(s->rollcallList()), marked);
    EXPECT_FALSE(s->isMarked("12"));
    EXPECT_EQ(backend.count("getChildrenDetails"), requests); // no reload for a search
}

// A screen reader hears what the two counts count, and they follow the marks.
TEST_F(RollCallTest, TheCountsAreSaidWithWhatTheyCount) {
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    auto *marked = page->findChild<QLabel *>("rollCallMarked");
    auto *unmarked = page->findChild<QLabel *>("rollCallUnmarked");
    ASSERT_TRUE(marked && unmarked);
    EXPECT_EQ(marked->text(), "3 / 5"); // the absent learner and the one on the bus are not marked
    EXPECT_EQ(marked->accessibleName(), "Marked present: 3 of 5");
    EXPECT_EQ(unmarked->accessibleName(), "Not marked: 2");
    page->session()->toggle(page->session()->classLearners()[0]);
    EXPECT_EQ(marked->accessibleName(), "Marked present: 2 of 5");
    EXPECT_EQ(unmarked->accessibleName(), "Not marked: 3");
}

// A card is said (and its dot drawn) with the status the taps give the learner, as the class page
// shows it: a learner the school had absent, ticked, was still said as 'Absent' beside 'selected'.
TEST_F(RollCallTest, ACardIsSaidWithTheStatusItsTickGave) {
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    LearnerGridModel *grid = page->grid()->gridModel();
    const auto said = [grid](int row) { return grid->data(grid->index(row), Qt::AccessibleTextRole).toString(); };
    ASSERT_EQ(grid->at(2).id, "13"); // Anele, absent at the school
    EXPECT_EQ(said(2), "Anele Mthembu, Absent");
    const struct {
        int row;
        const char *after;
    } taps[] = {{2, "Anele Mthembu, Present, selected"},  // ticked from the keyboard: marked present
                {0, "Zoe Steyn, Not Sure"},               // mark removed
                {0, "Zoe Steyn, Present, selected"}};     // and given back
    for (const auto &t : taps) {
        page->grid()->setCurrentIndex(grid->index(t.row));
        page->grid()->setFocus();
        QTest::keyClick(page->grid(), Qt::Key_Space);
        EXPECT_EQ(said(t.row), t.after);
        EXPECT_EQ(LearnerStatusOps::badgeColor(grid->at(t.row)), LearnerStatusOps::badgeColor(inList(grid->at(t.row).id))) << t.after;
    }
    // Marks and what Done hands on are those of the loaded class: Anele is sent, nobody else changes.
    QStringList marked = ids(page->session()->rollcallList());
    marked.sort();
    EXPECT_EQ(marked, QStringList({"11", "12", "13", "15"}));
}

TEST_F(RollCallTest, DoneSendsThePresentLearnersAndHandsTheOthersToMarkAbsent) {
    backend.reply("addLearnersRollCall", ok());
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    // Lwazi is on the bus: not marked present over it.
    EXPECT_EQ(ids(page->session()->rollcallList()), QStringList({"11", "12", "15"}));
    page->grid()->tapped(1); // Kagiso: mark removed
    EXPECT_EQ(inList("12").isPresent, false);
    page->findChild<QAbstractButton *>("rollCallDone")->click();

    // Kagiso is handed on; Anele (absent) and Lwazi (on the bus) are left as they are.
    MarkAbsentPage *absent = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }));
    EXPECT_EQ(ids(absent->form()->learnerList()), QStringList({"12"}));
    EXPECT_FALSE(absent->form()->signOut());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnersRollCall") == 1; }));
    const StandInRequest sent = *backend.last("addLearnersRollCall");
    EXPECT_EQ(sent.field("LIDs"), "11,15,");
    EXPECT_EQ(sent.field("TID"), "2001");
    EXPECT_EQ(sent.field("KID"), "401");
    EXPECT_TRUE(sent.hasField("Day") && sent.field("Day").isEmpty());
    EXPECT_TRUE(sent.hasField("Periode") && sent.field("Periode").isEmpty());
    EXPECT_EQ(backend.count("addClassActivities"), 0);
}

// Back from Mark Absent the roll call page is there again; Done pressed again sends only the learners
// marked since, not the roll call the school already took (a second one, or one with nobody new,
// went out before).
TEST_F(RollCallTest, DoneAgainAfterBackFromMarkAbsentSendsOnlyTheLearnersMarkedSince) {
    backend.reply("addLearnersRollCall", ok());
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    QPointer<RollCallPage> alive(page);
    page->grid()->tapped(1); // Kagiso: mark removed
    page->grid()->tapped(4); // Thabo: mark removed
    auto doneThenBack = [&](int sentBefore, int sentAfter) {
        alive->findChild<QAbstractButton *>("rollCallDone")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage()); }));
        if (sentAfter > sentBefore) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnersRollCall") == sentAfter; }));
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addLearnersRollCall"), sentAfter);
        Navigator::instance().back(); // Mark Absent's back arrow
        ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));
    };
    doneThenBack(0, 1);
    EXPECT_EQ(backend.last("addLearnersRollCall")->field("LIDs"), "11,");
    doneThenBack(1, 1); // nobody new: nothing sent
    alive->grid()->tapped(4); // Thabo found after all
    doneThenBack(1, 2);
    EXPECT_EQ(backend.last("addLearnersRollCall")->field("LIDs"), "15,");
}

// Back from Mark Absent before the school has answered, Done again sent the same present learners a
// second time; they are on their way, so nothing goes out again unless the first send fails.
TEST_F(RollCallTest, DoneAgainWhileTheRollCallIsOnItsWaySendsItOnce) {
    struct Case {
        const char *name;
        Json answer;
        int sentAfterSecondDone;
    } cases[] = {
        {"taken", ok(), 1},
        {"refused", Json{{"success", false}, {"desc", "Not allowed"}}, 2}, // a refusal may be sent again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.reply("addLearnersRollCall", c.answer);
        backend.hold("addLearnersRollCall"); // answered only after Back and Done again (or, refused, before them)
        RollCallPage *page = openPage();
        ASSERT_TRUE(page);
        QPointer<RollCallPage> alive(page);
        page->grid()->tapped(1); // Kagiso: mark removed
        page->findChild<QAbstractButton *>("rollCallDone")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage()); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnersRollCall") == 1; }));
        if (c.sentAfterSecondDone > 1) { // the refusal comes back first
            backend.release("addLearnersRollCall");
            EXPECT_TRUE(testutil::waitForAnswers());
        }
        Navigator::instance().back(); // Mark Absent's back arrow
        ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));
        alive->findChild<QAbstractButton *>("rollCallDone")->click();
        backend.release("addLearnersRollCall");
        EXPECT_TRUE(testutil::waitForAnswers()); // both sends answered
        EXPECT_EQ(backend.count("addLearnersRollCall"), c.sentAfterSecondDone);
        EXPECT_EQ(backend.last("addLearnersRollCall")->field("LIDs"), "11,15,");
        Navigator::instance().resetForTests();
    }
}

// Back from Mark Absent to tick a learner found after all, Done again opened a Mark Absent with every
// reason and date to pick again; the learners still listed keep what was picked for them.
TEST_F(RollCallTest, ReasonsAndDatesPickedOnMarkAbsentOutlastBack) {
    backend.reply("addLearnersRollCall", ok());
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "R01"}, {"Reason", "Illness"}},
                                                                     Json{{"ID", "2"}, {"ReasonID", "R02"}, {"Reason", "Dentist"}}})));
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    QPointer<RollCallPage> alive(page);
    page->grid()->tapped(1); // Kagiso: mark removed
    page->grid()->tapped(4); // Thabo: mark removed
    page->findChild<QAbstractButton *>("rollCallDone")->click();
    MarkAbsentPage *absent = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return absent->form()->reasons().size() == 2; }));
    auto *kagisoBox = absent->findChild<QComboBox *>("absentReason0");
    ASSERT_TRUE(kagisoBox);
    kagisoBox->setCurrentIndex(2);
    emit kagisoBox->activated(2); // Dentist, as chosen from the list
    absent->form()->assign("15", "R01");
    const QDate end = absent->form()->endDate().date().addDays(2);
    absent->form()->pickEnd(end);
    Navigator::instance().back(); // Mark Absent's back arrow
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));

    alive->grid()->tapped(4); // Thabo was there after all
    alive->findChild<QAbstractButton *>("rollCallDone")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { // the new page lists Kagiso alone
        absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage());
        return absent && ids(absent->form()->learnerList()) == QStringList({"12"});
    }));
    ASSERT_TRUE(absent->form()->reasonFor("12").has_value());
    EXPECT_EQ(absent->form()->reasonFor("12")->reason, "Dentist");
    EXPECT_EQ(absent->findChild<QComboBox *>("absentReason0")->currentText(), "Dentist");
    EXPECT_EQ(absent->form()->endDate().date(), end);
    EXPECT_EQ(absent->form()->assignedCount(), 1); // Thabo's reason went with him
    // The present learners of each Done (Zoe, then Thabo) go once each, and are answered here
    // rather than in the next test.
    EXPECT_TRUE(testutil::waitUntil([&] { return capture->lines().filter("addLearnerRollCall: sent").size() == 2; }));
    EXPECT_EQ(backend.count("addLearnersRollCall"), 2);
}

// Some records of Mark Absent failed and the teacher went Back: Done again handed over the
// learners recorded already, with their reasons kept, so one press recorded them a second time.
TEST_F(RollCallTest, DoneAgainAfterSomeAbsencesFailedHandsOverOnlyTheLearnersNotRecorded) {
    backend.reply("addLearnersRollCall", ok());
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "R01"}, {"Reason", "Illness"}}})));
    backend.replyWith("addDailyActivity", [](const StandInRequest &r) {
        return StandInReply::json(r.field("LIDs") == "15" ? refused("Closed") : ok());
    });
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    QPointer<RollCallPage> alive(page);
    page->grid()->tapped(1); // Kagiso: mark removed
    page->grid()->tapped(4); // Thabo: mark removed
    page->findChild<QAbstractButton *>("rollCallDone")->click();
    MarkAbsentPage *absent = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return absent->form()->reasons().size() == 1; }));
    absent->form()->applyToAll("R01");
    fireAndForget(absent->submit(), "submit");
    ASSERT_TRUE(testutil::waitUntil([&] { return ids(absent->form()->learnerList()) == QStringList({"15"}); })); // Thabo's failed
    EXPECT_EQ(backend.count("addDailyActivity"), 2);
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));

    backend.clearRequests();
    alive->findChild<QAbstractButton *>("rollCallDone")->click();
    ASSERT_TRUE(testutil::waitUntil([&] {
        absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage());
        return absent != nullptr; // the first one was closed by Back
    }));
    EXPECT_EQ(ids(absent->form()->learnerList()), QStringList({"15"})); // Kagiso is recorded already
    backend.replyWith("addDailyActivity", [](const StandInRequest &) { return StandInReply::json(ok()); });
    fireAndForget(absent->submit(), "submit again");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    ASSERT_EQ(backend.count("addDailyActivity"), 1);
    EXPECT_EQ(backend.last("addDailyActivity")->field("LIDs"), "15");
}

// Back pressed on Mark Absent while its records were still out: the records went on and were
// confirmed, but Done again handed the same learners over, so the next press recorded them twice.
TEST_F(RollCallTest, DoneAgainAfterBackWhileAbsencesWereOutHandsOverNobodyRecorded) {
    backend.reply("addLearnersRollCall", ok());
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "R01"}, {"Reason", "Illness"}}})));
    backend.reply("addDailyActivity", ok());
    backend.hold("addDailyActivity"); // confirmed only once Mark Absent is left
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    QPointer<RollCallPage> alive(page);
    page->grid()->tapped(1); // Kagiso: mark removed
    page->findChild<QAbstractButton *>("rollCallDone")->click();
    MarkAbsentPage *absent = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return absent->form()->reasons().size() == 1; }));
    absent->form()->applyToAll("R01");
    fireAndForget(absent->submit(), "submit");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    QPointer<MarkAbsentPage> gone(absent);
    Navigator::instance().back(); // while the record is out
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page goes as the event loop would let it
    ASSERT_FALSE(gone);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));
    backend.release("addDailyActivity");
    ASSERT_TRUE(testutil::waitForAnswers()); // the record is confirmed meanwhile

    backend.clearRequests();
    alive->findChild<QAbstractButton *>("rollCallDone")->click();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage()), nullptr) << "Kagiso is recorded already";
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

// Once Mark Absent has recorded the learners it goes back to the class page it came from: the
// roll-call page (or the learner dialog's pop-up road) leaves nothing behind whose Done would
// send the roll call and the absences a second time.
TEST_F(RollCallTest, MarkAbsentGoesBackToTheClassPageAndLeavesNoRollCallBehind) {
    backend.reply("addLearnersRollCall", ok());
    backend.reply("addDailyActivity", ok());
    struct Case {
        const char *name;
        std::function<void()> handOver; // opens Mark Absent for Kagiso over the class page
    } cases[] = {
        {"roll call Done",
         [this] {
             RollCallPage *page = openPage();
             ASSERT_TRUE(page);
             page->grid()->tapped(1); // Kagiso: mark removed
             page->findChild<QAbstractButton *>("rollCallDone")->click();
         }},
        {"sign out at office from the learner dialog",
         [this] {
             fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
             ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
             QPushButton *signOut = qobject_cast<QPushButton *>(LearnerDialog::signOutButton({inList("12")}, "Sign out at Office"));
             ASSERT_TRUE(signOut);
             signOut->setParent(&host);
             signOut->click();
             QAbstractButton *report = nullptr;
             ASSERT_TRUE(testutil::waitUntil([&] {
                 QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
                 return top && (report = top->findChild<QAbstractButton *>("reportButton"));
             }));
             report->click();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        c.handOver();
        MarkAbsentPage *absent = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }));
        EXPECT_EQ(ids(absent->form()->learnerList()), QStringList({"12"}));
        absent->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        ASSERT_TRUE(testutil::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop would
            return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()) != nullptr;
        }));
        EXPECT_EQ(Navigator::instance().depth(), 1); // the one class page, nothing under it
        EXPECT_TRUE(host.findChildren<RollCallPage *>().isEmpty());
        EXPECT_EQ(backend.count("addDailyActivity"), 1);
    }
}

// The reporting panel's learner cards are built again at each press: the card pressed from the
// keyboard went, and the keyboard with it. The pressed card's new self keeps the keyboard, and
// Space there takes the choice back.
TEST_F(RollCallTest, AReportCardPressedFromTheKeyboardKeepsTheKeyboard) {
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    QPushButton *signOut = qobject_cast<QPushButton *>(LearnerDialog::signOutButton({inList("12"), inList("11")}, "Sign out at Office"));
    ASSERT_TRUE(signOut);
    signOut->setParent(&host);
    signOut->click();
    QWidget *top = nullptr;
    auto card = [&]() -> QAbstractButton * { return top ? top->findChild<QAbstractButton *>("reportCard0") : nullptr; };
    ASSERT_TRUE(testutil::waitUntil([&] {
        top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return card() != nullptr;
    }));
    const QString name = card()->accessibleName();
    const bool chosenFirst = name.endsWith(", to report");
    card()->setFocus();
    ASSERT_EQ(host.focusWidget(), card());
    for (const bool chosen : {!chosenFirst, chosenFirst}) {
        SCOPED_TRACE(chosen ? "chosen" : "taken back");
        QAbstractButton *old = card();
        QTest::keyClick(old, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return card() && card() != old && card()->isVisible(); }));
        EXPECT_EQ(card()->accessibleName().endsWith(", to report"), chosen);
        EXPECT_EQ(host.focusWidget(), card()); // the window's own: a toast may take the activation
    }
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

// A press on a report card builds that card again and leaves the others: each press built every
// card of the panel again, a grade's hundreds of them each with a style sheet of its own. The
// cards are drawn as before: a chosen one framed green, one taken back grey.
TEST_F(RollCallTest, AReportCardPressedBuildsThatCardAlone) {
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    const QList<LearnersModal> learners = classes->gLearnesList.get();
    ASSERT_GE(learners.size(), 3);
    QPushButton *signOut = qobject_cast<QPushButton *>(LearnerDialog::signOutButton(learners, "Sign out at Office"));
    ASSERT_TRUE(signOut);
    signOut->setParent(&host);
    signOut->click();
    RollCallPage *panel = nullptr;
    const auto cards = [&] {
        QList<QPushButton *> out;
        for (int i = 0; panel; ++i) {
            auto *card = panel->findChild<QPushButton *>(QStringLiteral("reportCard%1").arg(i));
            if (!card)
                break;
            out << card;
        }
        return out;
    };
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        panel = qobject_cast<RollCallPage *>(top) ? qobject_cast<RollCallPage *>(top) : top ? top->findChild<RollCallPage *>() : nullptr;
        return cards().size() >= 3 && cards().constLast()->isVisible();
    }));
    const int built = panel->reportCardBuilds();
    EXPECT_EQ(built, cards().size());
    const QList<QPushButton *> before = cards();
    ASSERT_TRUE(before[1]->accessibleName().endsWith(", to report"));
    const auto frame = [](QPushButton *card) { return card->grab().toImage().pixelColor(1, card->height() / 2); };
    EXPECT_EQ(frame(before[1]), QColor(0x5C, 0xB7, 0x5C));
    before[1]->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return cards()[1] != before[1] && cards()[1]->isVisible(); }));
    const QList<QPushButton *> after = cards();
    EXPECT_EQ(panel->reportCardBuilds(), built + 1);
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_TRUE(after[1]->accessibleName().endsWith(", not reported"));
    EXPECT_EQ(frame(after[1]), QColor(0xF2, 0xF2, 0xF2));
    EXPECT_EQ(frame(after[0]), QColor(0x5C, 0xB7, 0x5C));
    // Tab goes through the cards in their order, and on to the panel's button.
    EXPECT_EQ(after[0]->nextInFocusChain(), after[1]);
    EXPECT_EQ(after[1]->nextInFocusChain(), after[2]);
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

// The office's reporting panel with every learner taken back: "Please select learners to mark as
// absent" was said in the message bar only, with the keyboard left on the panel's button. The
// learners' first card, where they are chosen, takes it and says why.
TEST_F(RollCallTest, ReportingNoLearnerSendsTheKeyboardToTheLearnerCards) {
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    QPushButton *signOut = qobject_cast<QPushButton *>(LearnerDialog::signOutButton({inList("12")}, "Sign out at Office"));
    ASSERT_TRUE(signOut);
    signOut->setParent(&host);
    signOut->click();
    QWidget *top = nullptr;
    auto card = [&]() -> QAbstractButton * { return top ? top->findChild<QAbstractButton *>("reportCard0") : nullptr; };
    ASSERT_TRUE(testutil::waitUntil([&] {
        top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return card() != nullptr;
    }));
    ASSERT_TRUE(card()->accessibleName().endsWith(", to report"));
    QAbstractButton *old = card();
    old->click(); // taken back
    ASSERT_TRUE(testutil::waitUntil([&] { return card() && card() != old && card()->isVisible(); }));
    auto *report = top->findChild<QAbstractButton *>("reportButton");
    ASSERT_TRUE(report);
    report->setFocus();
    report->click();
    EXPECT_TRUE(toastTexts().join("|").contains("Please select learners to mark as absent")) << toastTexts().join("|").toStdString();
    EXPECT_EQ(host.focusWidget(), card());
    EXPECT_EQ(card()->accessibleDescription(), "Please select learners to mark as absent");
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

// The pop-ups that open with learners chosen (the class options with their "Selected Learners",
// the office's reporting panel with its "Learners") show those sections open. No part of them
// may come up as a window of its own on the way: it flashed on the screen and took the
// activation from the program's window, so the keyboard was nowhere in the pop-up just opened.
TEST_F(RollCallTest, PopUpsWithLearnersChosenKeepTheKeyboardInTheWindow) {
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    struct WindowsShown : QObject {
        QStringList shown;
        bool eventFilter(QObject *o, QEvent *e) override {
            if (auto *w = qobject_cast<QWidget *>(o); w && e->type() == QEvent::Show && w->isWindow())
                shown << w->objectName();
            return false;
        }
    };
    const std::vector<std::pair<const char *, std::function<void()>>> openings{
        {"class options", [this] { KClassMenuPopUp::open("Options", {inList("12")}, [] {}, {}); }},
        {"reporting panel", [this] {
             QPushButton *signOut = qobject_cast<QPushButton *>(LearnerDialog::signOutButton({inList("12")}, "Sign out at Office"));
             signOut->setParent(&host);
             signOut->click();
         }},
    };
    for (const auto &[what, open] : openings) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(testutil::giveKeyboard(Navigator::instance().currentPage()->findChild<QAbstractButton *>()));
        WindowsShown windows;
        qApp->installEventFilter(&windows);
        open();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        EXPECT_TRUE(testutil::waitForAnswers()); // the window system's answers come in
        qApp->removeEventFilter(&windows);
        EXPECT_EQ(windows.shown.join(", ").toStdString(), "");
        EXPECT_EQ(QApplication::activeWindow(), host.window());
        QWidget *top = Navigator::instance().topWidget();
        EXPECT_TRUE(QApplication::focusWidget() && top->isAncestorOf(QApplication::focusWidget()));
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// Leaving the page without "Done" sends nothing, so the class page does not keep showing the
// taps as if the roll call had been taken.
TEST_F(RollCallTest, LeavingWithoutDoneGivesTheLearnersBackTheirStatus) {
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    const LearnersModal kagiso = inList("12");
    ASSERT_EQ(inList("13").isAbsent, true);
    page->grid()->tapped(1);        // Kagiso: mark removed
    page->session()->selectAll();   // and Anele, reported absent, marked present
    ASSERT_EQ(inList("13").isAbsent, false);
    page->grid()->tapped(1);        // Kagiso's mark removed again
    ASSERT_EQ(inList("12").isPresent, false);
    const QPointer<RollCallPage> open(page);
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop would
        return !open;
    }));
    EXPECT_EQ(inList("12").isPresent, kagiso.isPresent);
    EXPECT_EQ(inList("13").isAbsent, true);
    EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
}

// "Select all" marked the learners one at a time, the class list copied, compared and announced
// for each (the roll call and the class page under it drawn again each time): a class of 1,000
// held the window 0.4 s. The list is now told once; every learner is marked, in the class's order,
// and leaving without Done still gives each the status it had.
TEST_F(RollCallTest, SelectAllTellsTheClassListOnce) {
    Json rows = Json::array();
    for (int i = 1; i <= 30; ++i)
        rows.push_back(row(QString::number(100 + i), "Learner " + QString::number(i), {{"_isAbsent", true}}));
    backend.reply("getChildrenDetails", ok(rows));
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->session()->markedCount(), 0);
    int told = 0;
    const QMetaObject::Connection counting = QObject::connect(classes, &Notifier::changed, [&told] { ++told; });
    page->session()->selectAll();
    QObject::disconnect(counting);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(page->session()->markedCount(), 30);
    EXPECT_EQ(ids(page->session()->rollcallList()), ids(page->session()->classLearners()));
    for (int i = 1; i <= 30; ++i) {
        const LearnersModal &l = inList(QString::number(100 + i));
        EXPECT_EQ(l.isPresent, std::optional<bool>(true)) << i;
        EXPECT_EQ(l.isAbsent, std::optional<bool>(false)) << i;
    }
    const QPointer<RollCallPage> open(page);
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !open;
    }));
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(inList(QString::number(100 + i)).isAbsent, std::optional<bool>(true)) << i;
    EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
}

TEST_F(RollCallTest, AllPresentClosesThePageAndSaysSoOnlyWhenTheBackendHasIt) {
    struct Case {
        const char *name;
        Json reply;
        QString toast;
        int rollCallDone; // the class's "Roll Call Done" records: only for a roll call the school has
        bool lost = false; // no reply in time (a proxy's 504): the roll call may be with the school
    } cases[] = {{"confirmed", ok(), "Success: Roll call completed - all present", 1},
                 {"refused", refused("No"), "Error: Failed to update roll call for present learners", 0},
                 {"unanswered", Json(), "Error: No reply came in time: the roll call may have been recorded. Please check the class "
                  "before taking it again.", 0, true}};
    for (const Case &c : cases) {
        if (c.lost)
            backend.replyRaw("addLearnersRollCall", 504, "<html>Gateway Timeout</html>", "text/html");
        else
            backend.reply("addLearnersRollCall", c.reply);
        toaster.shown.clear();
        RollCallPage *page = openPage();
        watchReloads();
        reloadAsked();
        ASSERT_TRUE(page) << c.name;
        page->session()->toggle(page->session()->classLearners()[1]);
        page->session()->toggle(page->session()->classLearners()[1]); // marked again: nobody left to report
        page->findChild<QAbstractButton *>("rollCallDone")->click();
        EXPECT_TRUE(toasted(c.toast)) << c.name;
        EXPECT_TRUE(testutil::waitUntil([&] { return raised; })) << c.name;
        EXPECT_FALSE(toastTexts().contains("Success: Roll call completed - all present") && c.toast.startsWith("Error")) << c.name;
        EXPECT_FALSE(qobject_cast<RollCallPage *>(Navigator::instance().currentPage())) << c.name;
        if (c.rollCallDone) {
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addClassActivities") >= c.rollCallDone; })) << c.name;
        } else {
            testutil::waitUntil([&] { return backend.count("addClassActivities") > 0; }, 1000); // none may come
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addClassActivities"), c.rollCallDone) << c.name;
        backend.clearRequests();
    }
}

// What the all-present roll call tells is in the teacher's language, a lost reply as a refusal.
TEST_F(RollCallTest, AllPresentTellsItsOutcomeInTheUsersLanguage) {
    struct Case {
        QLocale::Language language;
        bool lost; // no reply in time; otherwise refused
        QString toast;
    } cases[] = {
        {QLocale::Afrikaans, true, "Error: Geen antwoord het betyds gekom nie: die naamroep is dalk reeds aangeteken. Kyk asseblief na "
                                   "die klas voordat jy dit weer neem."},
        {QLocale::Zulu, true, "Error: Ayikho impendulo efike ngesikhathi: ukubizwa kwamagama kungenzeka ukuthi sekurekhodiwe. Sicela "
                              "uhlole ikilasi ngaphambi kokubiza amagama futhi."},
        {QLocale::Afrikaans, false, "Error: Kon nie naamroep vir teenwoordige leerders opdateer nie"},
        {QLocale::Zulu, false, "Error: Kuhlulekile ukubuyekeza ukubizwa kwamagama kwabafundi abakhona"},
    };
    auto &loc = Di::putPermanent<LocalizationController>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        loc.appliedLocale.set(QLocale(c.language));
        if (c.lost)
            backend.replyRaw("addLearnersRollCall", 504, "<html>Gateway Timeout</html>", "text/html");
        else
            backend.reply("addLearnersRollCall", refused("No"));
        toaster.shown.clear();
        RollCallPage *page = openPage();
        ASSERT_TRUE(page);
        page->session()->toggle(page->session()->classLearners()[1]);
        page->session()->toggle(page->session()->classLearners()[1]); // marked again: nobody left to report
        page->findChild<QAbstractButton *>("rollCallDone")->click();
        EXPECT_TRUE(toasted(c.toast)) << toastTexts().join(" | ").toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        backend.clearRequests();
    }
    loc.appliedLocale.set(QLocale(QLocale::English));
}

// A class that did not load is not a class without learners: the page says so and offers another
// try, "Done" reports nothing (least of all "all present") and stays, and the class page behind
// keeps the learners it shows.
// The class's first read answered once another school was chosen is not listed, and the page does
// not wait on "Loading..." for good: it reads as not loaded, with Retry, and Done reports nothing.
TEST_F(RollCallTest, AFirstClassReadAnsweredAfterASwitchReadsAsNotLoaded) {
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([this] { return inList("15").id == "15"; }));
    ASSERT_TRUE(waitForQuietLoads());
    backend.hold("getChildrenDetails"); // answered only after the switch
    const int asked = backend.count("getChildrenDetails");
    fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == asked + 1; }));
    auto *page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
    ASSERT_TRUE(page);
    signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
    backend.release("getChildrenDetails");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->session()->loadFailed(); }));
    EXPECT_FALSE(page->session()->loaded());
    EXPECT_TRUE(page->session()->classLearners().isEmpty());
    EXPECT_EQ(page->findChild<QLabel *>("rollCallNotice")->text(), "Failed to load learners");
    EXPECT_FALSE(page->findChild<QAbstractButton *>("rollCallRetry")->isHidden());
    toaster.shown.clear();
    page->findChild<QAbstractButton *>("rollCallDone")->click();
    EXPECT_TRUE(toasted("Error: Failed to load learners"));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("addLearnersRollCall") + backend.count("addClassActivities"), 0);
}

TEST_F(RollCallTest, AFailedClassLoadIsShownAndDoneNeitherReportsNorCloses) {
    backend.reply("addLearnersRollCall", ok());
    const Json loaded = ok(Json::array({row("11", "Zoe Steyn"), row("12", "Kagiso Radebe"), row("15", "Thabo Khumalo")}));
    struct Case {
        const char *name;
        std::function<void()> fail;
    } cases[] = {{"not JSON", [this] { backend.replyRaw("getChildrenDetails", 200, "<html>Fatal error</html>", "text/html"); }},
                 {"server error", [this] { backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain"); }}};
    for (const Case &c : cases) {
        backend.reply("getChildrenDetails", loaded);
        fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
        ASSERT_TRUE(testutil::waitUntil([this] { return inList("15").id == "15"; })) << c.name;
        ASSERT_TRUE(waitForQuietLoads()) << c.name;
        c.fail();
        backend.clearRequests();
        toaster.shown.clear();
        fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "open");
        RollCallPage *page = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
            return page && page->session()->loadFailed();
        })) << c.name;
        EXPECT_FALSE(page->session()->loaded()) << c.name;
        EXPECT_EQ(page->findChild<QLabel *>("rollCallNotice")->text(), "Failed to load learners") << c.name;
        QAbstractButton *retry = page->findChild<QAbstractButton *>("rollCallRetry");
        ASSERT_TRUE(retry) << c.name;
        EXPECT_FALSE(retry->isHidden()) << c.name;
        EXPECT_FALSE(retry->accessibleName().isEmpty()) << c.name;
        EXPECT_EQ(ids(classes->gLearnesList.get()), QStringList({"11", "12", "15"})) << c.name; // the class page's list

        page->findChild<QAbstractButton *>("rollCallDone")->click();
        EXPECT_TRUE(toasted("Error: Failed to load learners")) << c.name;
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(Navigator::instance().currentPage(), page) << c.name;
        EXPECT_FALSE(toastTexts().contains("Success: Roll call completed - all present")) << c.name;
        EXPECT_EQ(backend.count("addLearnersRollCall") + backend.count("addClassActivities"), 0) << c.name;

        // Another try that loads: the class is shown and marked as usual.
        backend.reply("getChildrenDetails", loaded);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->session()->loaded(); })) << c.name;
        EXPECT_FALSE(page->session()->loadFailed()) << c.name;
        EXPECT_TRUE(retry->isHidden()) << c.name;
        EXPECT_EQ(page->session()->markedCount(), 3) << c.name;
    }
    // The backend's refusal is its word that the class has no learners: no failure, no Retry.
    backend.reply("getChildrenDetails", loaded);
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([this] { return inList("15").id == "15"; }));
    ASSERT_TRUE(waitForQuietLoads());
    backend.reply("getChildrenDetails", refused("No learners"));
    fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "open refused");
    RollCallPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
        return page && page->session()->loaded();
    }));
    EXPECT_FALSE(page->session()->loadFailed());
    EXPECT_EQ(page->findChild<QLabel *>("rollCallNotice")->text(), "No learners in this class");
    EXPECT_TRUE(page->findChild<QAbstractButton *>("rollCallRetry")->isHidden());
}

TEST_F(RollCallTest, ASasamsSignOutTheBackendRefusesIsReportedWithTheLearnersNames) {
    ClassesModel cls = classes->selectedClass.get();
    cls.sid = RollCallReporting::kSasamsSchoolId;
    classes->selectedClass.set(cls);
    backend.reply("addDailyActivity", refused("Closed"));
    watchReloads();
    const QList<LearnersModal> learners = {classes->gLearnesList.get()[0], classes->gLearnesList.get()[1], rec("", "No Id")};
    // The class is slow to read again: until it is, what is shown is what the refusal left.
    backend.delay("getChildrenDetails", 3000);
    const QString lids = RollCallReporting::absentLIDs(learners);
    EXPECT_EQ(lids, "11,12");

    RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:45:00", lids, learners, "Illness", "2026-03-09 07:45:00");
    EXPECT_EQ(inList("11").isSignedOutAtOffice, true);
    EXPECT_EQ(inList("11").absentReason, "Signed out at office: Illness");
    EXPECT_EQ(inList("12").isNotInClass, true);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    const StandInRequest sent = *backend.last("addDailyActivity");
    EXPECT_EQ(sent.field("LIDs"), "11,12");
    EXPECT_EQ(sent.field("absentReason"), "Illness");
    EXPECT_EQ(sent.field("Where"), "Sign out at Office");
    EXPECT_EQ(sent.field("absent"), "3");
    EXPECT_EQ(sent.field("periode"), "Register");
    EXPECT_EQ(sent.field("day"), "Day 1");
    EXPECT_EQ(sent.field("absentID"), "7");
    EXPECT_EQ(sent.field("startTime"), "2026-03-09 07:45:00");
    EXPECT_TRUE(toasted("Error: The sign-out at the office was not recorded for: Zoe Steyn, Kagiso Radebe"));
    EXPECT_TRUE(reloadAsked());
    // Refused: the learners are shown as they were, not signed out.
    ASSERT_EQ(inList("11").id, "11");
    EXPECT_NE(inList("11").isSignedOutAtOffice, true);
    EXPECT_EQ(inList("11").absentReason, "");
    EXPECT_NE(inList("12").isNotInClass, true);
    backend.delay("getChildrenDetails", 0);
    // Neither "Success" nor the class's "Roll Call Done" for a sign-out the school refused.
    EXPECT_FALSE(toastTexts().contains("Success: Signed out at office"));
    EXPECT_EQ(backend.count("addClassActivities"), 0);

    // No reply in time (a proxy's 504): the sign-out may be recorded, so it is not called failed.
    backend.replyRaw("addDailyActivity", 504, "<html>Gateway Timeout</html>", "text/html");
    RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:47:00", lids, learners, "Illness", "2026-03-09 07:47:00");
    EXPECT_TRUE(toasted("Error: No reply came in time: the sign-out at the office may have been recorded for: Zoe Steyn, Kagiso "
                        "Radebe. Please check the class before signing them out again."));
    EXPECT_EQ(backend.count("addDailyActivity"), 2);
    EXPECT_TRUE(reloadAsked());
    EXPECT_EQ(backend.count("addClassActivities"), 0);

    backend.reply("addDailyActivity", ok());
    RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:50:00", lids, learners, "Illness", "2026-03-09 07:50:00");
    EXPECT_TRUE(toasted("Success: Signed out at office"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addClassActivities") == 1; }));
}

// Add on the reporting sheet without a reason was said only in the message bar, the keyboard left
// on Add: the reason's box takes the keyboard and a screen reader hears why there, until a reason
// is picked; nothing is sent.
TEST_F(RollCallTest, TheReasonSheetWithoutAReasonSendsTheKeyboardToTheReason) {
    ClassesModel cls = classes->selectedClass.get();
    cls.sid = RollCallReporting::kSasamsSchoolId;
    classes->selectedClass.set(cls);
    SasamsAbsentReasonsModel illness;
    illness.reasonId = QStringLiteral("4");
    illness.reason = QStringLiteral("Illness");
    sasams->absentReasons.set({illness});
    sasams->selectedReason.set(std::nullopt);
    auto *page = new RollCallPage({classes->gLearnesList.get()[0]}, true);
    page->setParent(&host);
    page->show();
    page->report();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        sheet = top && top->objectName() == "reasonSheet" ? top : (top ? top->findChild<QWidget *>("reasonSheet") : nullptr);
        return sheet && sheet->isVisible();
    }));
    auto *add = sheet->findChild<QAbstractButton *>("reasonAdd");
    ASSERT_TRUE(add);
    add->setFocus(Qt::TabFocusReason);
    add->click();
    EXPECT_TRUE(toasted("Error: Please select a reason"));
    QComboBox *box = sheet->findChild<KDropDown *>("reasonDropDown")->combo();
    EXPECT_EQ(box->window()->focusWidget(), box);
    EXPECT_EQ(box->accessibleDescription(), "Please select a reason");
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    box->setCurrentIndex(box->findText("Illness")); // as the user picks it
    EXPECT_EQ(box->accessibleDescription(), QString());
    Navigator::instance().back();
    delete page;
}

// The reporting sheet's reasons that could not be read are not a school without reasons: the
// sheet says so under its drop-down and Retry reads them again.
TEST_F(RollCallTest, TheReasonSheetSaysWhenTheReasonsCouldNotBeLoaded) {
    ClassesModel cls = classes->selectedClass.get();
    cls.sid = RollCallReporting::kSasamsSchoolId;
    classes->selectedClass.set(cls);
    sasams->absentReasons.set({});
    backend.replyRaw("SAMS_getAbsentReasonsDropdown", 500, "<html>Server Error</html>", "text/html");
    auto *page = new RollCallPage({classes->gLearnesList.get()[0]}, true);
    page->setParent(&host);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return sasams->reasonsFailed.get(); }));
    page->report();
    LoadFailedView *failed = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        failed = top ? top->findChild<LoadFailedView *>("absentReasonsFailed") : nullptr;
        return failed && failed->isVisible();
    }));
    EXPECT_EQ(failed->message(), "Absence reasons could not be loaded");

    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}}})));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !failed->isVisible(); }));
    EXPECT_EQ(AbsentReasonDrop::texts(), QStringList{"Illness"});
    delete page;
}

TEST_F(RollCallTest, ThePageAndItsOptionsSpeakTheUsersLanguage) {
    Di::putPermanent<LocalizationController>().appliedLocale.set(QLocale(QLocale::Afrikaans));
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QAbstractButton *>("rollCallDone")->text(), "Klaar");
    page->openMenu();
    QAbstractButton *selectAll = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (selectAll = top->findChild<QAbstractButton *>("selectAllButton"));
    }));
    EXPECT_EQ(selectAll->text(), "Kies Almal");
    EXPECT_FALSE(Navigator::instance().topWidget()->findChild<QAbstractButton *>("chatButton"));
    page->grid()->tapped(0); // behind the menu: Zoe unmarked
    selectAll->click();
    EXPECT_EQ(page->session()->markedCount(), 5); // Select All marks the whole class, Anele included
}

TEST_F(RollCallTest, WithoutASelectedClassThePageAsksForOneAndLoadsNothing) {
    classes->selectedClass.set(ClassesModel{});
    fireAndForget(Navigator::instance().offAllNamed("/rollCallPage"), "open");
    RollCallPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
        return page && page->session()->loaded();
    }));
    EXPECT_EQ(page->findChild<QLabel *>("rollCallNotice")->text(), "Please select a class");
    EXPECT_EQ(backend.count("getChildrenDetails"), 0);
    // Done takes no roll call of nobody: no "all present", the page stays.
    page->findChild<QAbstractButton *>("rollCallDone")->click();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_FALSE(toastTexts().contains("Success: Roll call completed - all present"));
    EXPECT_TRUE(toasted("Error: Please select a class"));
    EXPECT_EQ(backend.count("addLearnersRollCall") + backend.count("addClassActivities"), 0);
}

// The class's "Roll Call Done" follows the roll call's own write. A switch to another school
// (with its own teacher record) while that write is out does not move it: it goes to the school,
// the teacher and the class the roll call was taken for.
TEST_F(RollCallTest, RollCallDoneAfterASchoolSwitchStillGoesToTheSchoolOfTheRollCall) {
    auto &channels = Di::find<ChannelController>();
    HttpService::instance().hooks().schoolId = [&channels] { return channels.selectedChannel.get().ChannelID; };
    backend.reply("addLearnersRollCall", ok());
    backend.reply("addDailyActivity", ok());
    struct Case {
        const char *name;
        const char *firstWrite;
        const char *ownField, *ownValue; // what tells this case's write from an earlier test's late one
        std::function<void()> start;
    } cases[] = {
        {"all present", "addLearnersRollCall", "LIDs", "11,12,15,",
         [this] {
             RollCallPage *page = openPage();
             ASSERT_TRUE(page);
             page->findChild<QAbstractButton *>("rollCallDone")->click();
         }},
        {"sign out at office", "addDailyActivity", "startTime", "2026-03-09 07:45:00",
         [this] {
             const QList<LearnersModal> learners = {classes->gLearnesList.get()[0]};
             RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:45:00", "11", learners, "Illness",
                                                         "2026-03-09 07:45:00");
         }},
    };
    const ClassesModel cls = classes->selectedClass.get();
    const QList<LearnersModal> list = classes->gLearnesList.get();
    for (const Case &c : cases) {
        ChannelsModel first = channels.selectedChannel.get();
        first.ChannelID = QStringLiteral("77");
        channels.selectedChannel.set(first);
        TeachersModel teacher = Di::find<UserController>().teacherRecord.get();
        teacher.id = QStringLiteral("2001");
        Di::find<UserController>().teacherRecord.set(teacher);
        classes->selectedClass.set(cls); // the last case's switch forgot the class
        classes->gLearnesList.set(list);
        backend.clearRequests();
        backend.hold(c.firstWrite); // answered only after the switch
        c.start();
        const auto sentByThisCase = [&] {
            const QList<StandInRequest> all = backend.requests(c.firstWrite);
            return std::count_if(all.begin(), all.end(), [&](const StandInRequest &r) { return r.field(c.ownField) == c.ownValue; });
        };
        ASSERT_TRUE(testutil::waitUntil([&] { return sentByThisCase() == 1; })) << c.name;
        // The teacher moves to school 78 while the write is out.
        ChannelsModel next = first;
        next.ChannelID = QStringLiteral("78");
        channels.selectedChannel.set(next);
        teacher.id = QStringLiteral("3001");
        Di::find<UserController>().teacherRecord.set(teacher);
        backend.release(c.firstWrite);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addClassActivities") == 1; })) << c.name;
        const StandInRequest sent = *backend.last("addClassActivities");
        EXPECT_EQ(sent.field("SID"), "77") << c.name;
        EXPECT_EQ(sent.field("school_id"), "77") << c.name;
        EXPECT_EQ(sent.field("TID"), "2001") << c.name;
        EXPECT_EQ(sent.field("KlasID"), "401") << c.name;
    }
}

// A roll call's or sign-out's answer that comes after a school switch is not shown as the next
// school's: no success over it, and a failure names the school it was for.
TEST_F(RollCallTest, AnswersAfterASchoolSwitchAreNotShownAsTheNextSchools) {
    auto &channels = Di::find<ChannelController>();
    HttpService::instance().hooks().schoolId = [&channels] { return channels.selectedChannel.get().ChannelID; };
    backend.reply("addClassActivities", ok());
    struct Case {
        const char *name;
        const char *write;
        Json reply;
        QString shown;    // "" for no toast of this write at all
        QStringList notShown; // what the switch keeps off the next school
        bool allPresent;
    } cases[] = {
        {"all present taken", "addLearnersRollCall", ok(), "",
         {"Success: Roll call completed - all present", "Success: Class activities added successfully"}, true},
        {"all present refused", "addLearnersRollCall", refused("No"), "Error: North High: Failed to update roll call for present learners",
         {"Error: Failed to update roll call for present learners"}, true},
        {"sign-out taken", "addDailyActivity", ok(), "", {"Success: Signed out at office", "Success: Class activities added successfully"}, false},
        {"sign-out refused", "addDailyActivity", refused("Closed"),
         "Error: North High: The sign-out at the office was not recorded for: Zoe Steyn",
         {"Error: The sign-out at the office was not recorded for: Zoe Steyn"}, false},
    };
    const ClassesModel cls = classes->selectedClass.get();
    const QList<LearnersModal> list = classes->gLearnesList.get();
    EXPECT_TRUE(testutil::waitForAnswers()); // what an earlier test left on its way lands first
    for (const Case &c : cases) {
        ChannelsModel first = channels.selectedChannel.get();
        first.ChannelID = QStringLiteral("77");
        first.SchoolName = QStringLiteral("North High");
        channels.selectedChannel.set(first);
        classes->selectedClass.set(cls);
        classes->gLearnesList.set(list);
        backend.clearRequests();
        backend.reply(c.write, c.reply);
        backend.hold(c.write); // answered only after the switch
        toaster.shown.clear();
        if (c.allPresent) {
            RollCallPage *page = openPage();
            ASSERT_TRUE(page) << c.name;
            page->findChild<QAbstractButton *>("rollCallDone")->click();
        } else {
            RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:45:00", "11", {list[0]}, "Illness", "2026-03-09 07:45:00");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.write) == 1; })) << c.name;
        ChannelsModel next = first;
        next.ChannelID = QStringLiteral("78");
        next.SchoolName = QStringLiteral("South High");
        channels.selectedChannel.set(next);
        backend.release(c.write);
        if (!c.shown.isEmpty())
            EXPECT_TRUE(toasted(c.shown)) << c.name << ": " << toastTexts().join("|").toStdString();
        else
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addClassActivities") == 1; })) << c.name;
        EXPECT_TRUE(testutil::waitForAnswers()); // any answer still on its way
        for (const QString &text : c.notShown)
            EXPECT_FALSE(toastTexts().contains(text)) << c.name << ": " << toastTexts().join("|").toStdString();
    }
}

// The class read at one school (or for one user) and answered once another is chosen (or signed
// in) is the last one's: its learners are neither listed nor marked present, so Done cannot send them.
TEST_F(RollCallTest, AClassReadAnsweredAfterASwitchIsNotListed) {
    const struct {
        const char *name;
        QString token, sid;
    } cases[] = {{"school", QString::fromLatin1(kToken), "78"}, {"user", "another-session", "77"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        backend.reply("getChildrenDetails", ok(Json::array({row("11", "Zoe Steyn"), row("12", "Kagiso Radebe")})));
        RollCallSession s;
        await(s.load());
        ASSERT_EQ(ids(s.classLearners()), QStringList({"11", "12"}));
        backend.reply("getChildrenDetails", ok(Json::array({row("91", "Other School"), row("92", "Other Too")})));
        backend.hold("getChildrenDetails"); // answered only after the sign-in below
        const int asked = backend.count("getChildrenDetails");
        auto loading = s.load();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == asked + 1; }));
        signIn(c.token, c.sid);
        backend.release("getChildrenDetails");
        await(std::move(loading));
        EXPECT_EQ(ids(s.classLearners()), QStringList({"11", "12"}));
        EXPECT_EQ(s.presentIds(), "11,12,");
        EXPECT_FALSE(s.loadFailed());
    }
}

// An answer landing after a sign-out is the last user's: the next one (or the sign-in screen) is
// told nothing of it, neither that the roll call was taken nor which learners were not recorded.
TEST_F(RollCallTest, AnswersAfterASignOutAreNotToldToTheNextUser) {
    struct Case {
        const char *name;
        const char *write;
        Json reply;
        bool allPresent;
    } cases[] = {
        {"all present taken", "addLearnersRollCall", ok(), true},
        {"all present refused", "addLearnersRollCall", refused("No"), true},
        {"sign-out taken", "addDailyActivity", ok(), false},
        {"sign-out refused", "addDailyActivity", refused("Closed"), false},
    };
    HttpService::instance().hooks().token = [] { return KvStore::instance().getString("TOKEN"); }; // a sign-out ends the session
    auto &users = Di::find<UserController>();
    const TeachersModel teacher = users.teacherRecord.get();
    const ClassesModel cls = classes->selectedClass.get();
    const QList<LearnersModal> list = classes->gLearnesList.get();
    EXPECT_TRUE(testutil::waitForAnswers()); // what an earlier test left on its way lands first
    for (const Case &c : cases) {
        KvStore::instance().setString("TOKEN", kToken);
        users.teacherRecord.set(teacher);
        users.isLoggedIn.set(true);
        classes->selectedClass.set(cls);
        classes->gLearnesList.set(list);
        backend.clearRequests();
        backend.reply(c.write, c.reply);
        backend.hold(c.write); // answered only after the sign-out
        if (c.allPresent) {
            RollCallPage *page = openPage();
            ASSERT_TRUE(page) << c.name;
            page->findChild<QAbstractButton *>("rollCallDone")->click();
        } else {
            RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:45:00", "11", {list[0]}, "Illness", "2026-03-09 07:45:00");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.write) == 1; })) << c.name;
        toaster.shown.clear();
        users.clearLoginData();
        backend.release(c.write);
        EXPECT_TRUE(testutil::waitForAnswers()); // the answer lands
        const QString told = toastTexts().join("|");
        for (const char *text : {"Roll call completed", "roll call", "Signed out at office", "Zoe Steyn"})
            EXPECT_FALSE(told.contains(QString::fromLatin1(text))) << c.name << ": " << told.toStdString();
    }
}

// Offline the roll call and the sign-out at the office are kept to be sent later: the teacher is
// told so, never that the school has them ("completed", "Success").
TEST_F(RollCallTest, ARollCallKeptOfflineIsNotReportedAsDone) {
    struct Case {
        const char *name;
        const char *write;
        bool allPresent;
        QString shown;
        QStringList notShown;
        bool someAbsent = false; // Done hands the learners not marked to Mark Absent
    } cases[] = {
        {"all present", "addLearnersRollCall", true, "Saved offline: The roll call will be sent once you are back online.",
         {"Success: Roll call completed - all present", "Success: Class activities added successfully"}},
        {"present ones, then Mark Absent", "addLearnersRollCall", true,
         "Saved offline: The roll call will be sent once you are back online.", {"Success: Class activities added successfully"}, true},
        {"sign-out at the office", "addDailyActivity", false,
         "Saved offline: The sign-out at the office will be sent once you are back online.",
         {"Success: Signed out at office", "Success: Class activities added successfully"}},
    };
    const ClassesModel cls = classes->selectedClass.get();
    const QList<LearnersModal> list = classes->gLearnesList.get();
    for (const Case &c : cases) {
        classes->selectedClass.set(cls);
        classes->gLearnesList.set(list);
        RecordingOfflineQueue queue;
        if (c.allPresent) {
            RollCallPage *page = openPage();
            ASSERT_TRUE(page) << c.name;
            if (c.someAbsent)
                page->grid()->tapped(1); // Kagiso: mark removed
            toaster.shown.clear();
            setOnline(false);
            page->findChild<QAbstractButton *>("rollCallDone")->click();
        } else {
            toaster.shown.clear();
            setOnline(false);
            RollCallReporting::rollcallAbsentWithReason(7, "2026-03-09 07:45:00", "11", {list[0]}, "Illness", "2026-03-09 07:45:00");
        }
        EXPECT_TRUE(toasted(c.shown)) << c.name << ": " << toastTexts().join("|").toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return queue.endpoints.contains(c.write); })) << c.name;
        EXPECT_TRUE(testutil::waitForAnswers()); // what follows the write
        for (const QString &text : c.notShown)
            EXPECT_FALSE(toastTexts().contains(text)) << c.name << ": " << toastTexts().join("|").toStdString();
        setOnline(true);
    }
}

// While the class is still being read, its "Loading..." reads on the page (it read at 3.1:1).
TEST_F(RollCallTest, TheLoadingNoticeReads) {
    backend.delay("getChildrenDetails", 1500);
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
    fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "open");
    RollCallPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage())) != nullptr; }));
    auto *notice = page->findChild<QLabel *>("rollCallNotice");
    ASSERT_TRUE(notice);
    ASSERT_TRUE(testutil::waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(notice->text(), "Loading...");
    // The counters' white on their fills is the page's palette; the notice is plain text.
    const QStringList faint = testutil::faintTexts(page).filter("Loading");
    EXPECT_EQ(faint.join("; ").toStdString(), "");
    backend.delay("getChildrenDetails", 0);
}

// Retry hides while the class is read again: pressed from the keyboard, the keyboard waited on
// Back, so the next Space closed the page instead of trying again.
TEST_F(RollCallTest, RetryPressedFromTheKeyboardKeepsTheKeyboardOnThePage) {
    const Json loaded = ok(Json::array({row("11", "Zoe Steyn"), row("12", "Kagiso Radebe"), row("15", "Thabo Khumalo")}));
    backend.reply("getChildrenDetails", loaded);
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([this] { return inList("15").id == "15"; }));
    ASSERT_TRUE(waitForQuietLoads());
    backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain");
    fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "open");
    RollCallPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
        return page && page->session()->loadFailed();
    }));
    QAbstractButton *retry = page->findChild<QAbstractButton *>("rollCallRetry");
    host.activateWindow();
    retry->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return retry->hasFocus(); }));

    // Fails again: the keyboard waits on the page meanwhile and is back on Retry.
    backend.delay("getChildrenDetails", 300);
    QTest::keyClick(retry, Qt::Key_Space);
    EXPECT_EQ(host.focusWidget(), page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->session()->loadFailed(); }));
    EXPECT_EQ(host.focusWidget(), retry);

    // Loads: the page stays and the keyboard is on the learners.
    backend.reply("getChildrenDetails", loaded);
    backend.delay("getChildrenDetails", 300);
    QTest::keyClick(host.focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->session()->loaded(); }));
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(host.focusWidget(), page->grid());
}

// The roll call from the keyboard in the smallest window: Tab goes round the page in the order it
// stands (back, options, search, Done, the learners) with the ring on each stop, Space or Enter on
// a card marks the learner or takes the mark away, Escape closes the options as their close would
// and gives the keyboard back to the options button, and Enter on Done hands the unmarked learners
// on.
TEST_F(RollCallTest, TheRollCallIsTakenFromTheKeyboardAt800x600) {
    showAppOn(host, 800, 600);
    backend.reply("addLearnersRollCall", ok());
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    QWidget *window = host.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto focusName = [window] {
        QWidget *f = window->focusWidget();
        return f ? (f->objectName().isEmpty() ? f->accessibleName() : f->objectName()) : QStringLiteral("none");
    };
    QWidget *back = page->findChild<QWidget *>("appBarLeftButton");
    ASSERT_TRUE(testutil::giveKeyboard(back));
    const QStringList order = {"rollCallMenu", "rollCallSearch", "rollCallDone", "rollCallGrid", "appBarLeftButton"};
    QStringList seen;
    QStringList unringed;
    for (int i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(window->focusWidget());
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        seen << focusName();
        QWidget *ring = window->focusWidget() ? KitKeyboard::focusFrameOf(window->focusWidget()) : nullptr;
        ring = ring ? ring->findChild<QWidget *>("kitFocusRing") : nullptr;
        if (!KitKeyboard::focusRingShown() || !ring || !ring->isVisible())
            unringed << seen.last();
    }
    EXPECT_EQ(seen.join(" ").toStdString(), order.join(" ").toStdString());
    EXPECT_EQ(unringed.join(" ").toStdString(), "");
    QTest::keyClick(window->focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focusName().toStdString(), "rollCallGrid");

    // Space on a card takes Kagiso's mark away and gives it back; the keyboard stays on the card.
    LearnerGridView *grid = page->grid();
    grid->setCurrentIndex(grid->gridModel()->index(1));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(page->session()->isMarked("12"));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_TRUE(page->session()->isMarked("12"));
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(page->session()->isMarked("12"));
    EXPECT_EQ(window->focusWidget(), grid);
    // Enter (and the keypad's) on the card does as Space: a card opens nothing here, and Enter did
    // nothing at all.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(page->session()->isMarked("12"));
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(page->session()->isMarked("12"));
    EXPECT_TRUE(page->session()->isMarked("11"));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(window->focusWidget(), grid);

    // Escape closes the options as their close would: nothing is selected, the keyboard is back.
    QWidget *menu = page->findChild<QWidget *>("rollCallMenu");
    ASSERT_TRUE(testutil::giveKeyboard(menu));
    QTest::keyClick(menu, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QWidget *top = Navigator::instance().topWidget();
    ASSERT_TRUE(top);
    EXPECT_TRUE(window->focusWidget() && top->isAncestorOf(window->focusWidget())) << focusName().toStdString();
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_FALSE(page->session()->isMarked("12"));
    EXPECT_EQ(focusName().toStdString(), "rollCallMenu");

    // Enter on Done: the present learners go out and Kagiso is handed to the mark absent page.
    QWidget *done = page->findChild<QWidget *>("rollCallDone");
    ASSERT_TRUE(testutil::giveKeyboard(done));
    QTest::keyClick(done, Qt::Key_Return);
    MarkAbsentPage *absent = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }));
    EXPECT_EQ(ids(absent->form()->learnerList()), QStringList({"12"}));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnersRollCall") == 1; }));
    EXPECT_EQ(backend.last("addLearnersRollCall")->field("LIDs"), "11,15,");
}

// The lines of cards stand centred in the page, as learner management's: the room no whole card
// fills lay as an empty strip at the right (about 120 px at 800 wide). A card still answers where
// it is drawn.
TEST_F(RollCallTest, TheCardsStandCentredInTheWidth) {
    Json many = Json::array();
    for (int i = 0; i < 26; ++i)
        many.push_back(row(QString::number(100 + i), "Learner " + QString::number(i)));
    backend.reply("getChildrenDetails", ok(many));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        showAppOn(host, size.width(), size.height());
        RollCallPage *page = openPage();
        ASSERT_TRUE(page);
        QApplication::processEvents();
        LearnerGridView *grid = page->grid();
        const QRect first = grid->visualRect(grid->gridModel()->index(0));
        int last = 0; // the last card of the first line
        while (last + 1 < 26 && grid->visualRect(grid->gridModel()->index(last + 1)).top() == first.top())
            ++last;
        const QRect end = grid->visualRect(grid->gridModel()->index(last));
        const int right = grid->contentsRect().width() - 1 - end.right(); // the viewport stops short of a spacing at the right
        ASSERT_GT(last, 1);
        EXPECT_NEAR(first.left(), right, 1);
        EXPECT_EQ(grid->indexAt(first.center()).row(), 0);
        EXPECT_EQ(grid->indexAt(end.center()).row(), last);
    }
}

// The learners' cards stand at their full height in the page's scroll area: in a class longer than
// the window, the arrows took the keyboard to cards out of sight, and the teacher could not see whom
// Space would mark. The page follows the card the keyboard is on, down and back up.
TEST_F(RollCallTest, TheCardTheKeyboardIsOnStaysInSightAt800x600) {
    Json many = Json::array();
    for (int i = 0; i < 40; ++i)
        many.push_back(row(QString::number(100 + i), "Learner " + QString::number(i)));
    backend.reply("getChildrenDetails", ok(many));
    showAppOn(host, 800, 600);
    RollCallPage *page = openPage();
    ASSERT_TRUE(page);
    QWidget *window = host.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    LearnerGridView *grid = page->grid();
    QScrollArea *area = nullptr;
    for (QWidget *w = grid->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    ASSERT_TRUE(area);
    ASSERT_TRUE(testutil::giveKeyboard(grid));
    QApplication::processEvents();
    const auto inSight = [&] {
        const QRect card = grid->visualRect(grid->currentIndex());
        const QRect shown(grid->viewport()->mapTo(area->viewport(), card.topLeft()), card.size());
        return area->viewport()->rect().contains(shown);
    };
    EXPECT_TRUE(inSight()) << "reached with Tab: row " << grid->currentIndex().row();
    const struct {
        Qt::Key key;
        int presses;
    } walks[] = {{Qt::Key_Down, 12}, {Qt::Key_End, 1}, {Qt::Key_Up, 12}, {Qt::Key_Home, 1}};
    for (const auto &w : walks) {
        for (int i = 0; i < w.presses; ++i) {
            QTest::keyClick(grid, w.key);
            QApplication::processEvents();
            EXPECT_TRUE(inSight()) << "row " << grid->currentIndex().row();
        }
    }
    EXPECT_EQ(grid->currentIndex().row(), 0);
}
