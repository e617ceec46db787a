// The scanned roll call: the slot and the day kept per date on the test clock, the "At School"
// request, codes handed over by the learner scanner (typed, repeated, unknown, overlong, of
// another class, refused by the backend), the elapsed time and the hand-over of the learners
// left unscanned.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "answers_util.h"
#include "accessibility_audit.h"
#include "classroom_world.h"
#include "recording_offline_queue.h"
#include "controllers/classroom/scan_roll_call.h"
#include "core/async.h"
#include "core/clock.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "views/classroom/class_management_page.h"
#include "views/classroom/mark_absent_opener.h"
#include "views/classroom/mark_absent_page.h"
#include "views/classroom/rollcall_scan_page.h"
#include "views/media/universal_learner_scanner.h"
#include "widgets/dialogs/k_learner_search_picker.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/input/person_list_view.h"

class ScanRollCallTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        showAppOn(host, 1000, 800);
        Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(23, 58, 0)));
        backend.reply("getChildrenDetails", ok(roster()));
        backend.reply("addLearnersRollCall", ok());
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        ClassroomWorld::TearDown();
    }
    static Json roster() {
        return Json::array({Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "1101"}, {"_isHasRollCall", true}},
                            Json{{"ID", "12"}, {"FullName", "Kagiso Radebe"}, {"Toelatingsnommer", "1102"}, {"_isOnBus", true}},
                            Json{{"ID", "13"}, {"FullName", "Anele Mthembu"}, {"Toelatingsnommer", "1103"}}});
    }
    static Json card(const char *id, const char *name, const char *number) {
        return ok(Json{{"ID", id}, {"FullName", name}, {"Name", name}, {"Toelatingsnommer", number}});
    }
    RollcallScanPage *open(Json args, bool push = false) {
        const QString route = QStringLiteral("/rollcallScan");
        // The page shown before is not the one opened, though it is a scan page too and ready.
        const QPointer<QWidget> before = Navigator::instance().currentPage();
        if (push)
            fireAndForget(Navigator::instance().toNamed(route, RouteArgs(std::move(args))), "open");
        else
            fireAndForget(Navigator::instance().offAllNamed(route, RouteArgs(std::move(args))), "open");
        RollcallScanPage *page = nullptr;
        testutil::waitUntil([&] {
            QWidget *shown = Navigator::instance().currentPage();
            page = shown && shown != before ? qobject_cast<RollcallScanPage *>(shown) : nullptr;
            return page && page->isReady();
        });
        return page;
    }
    // Done pressed on `page` and its unscanned learners handed on: the Mark Absent page shown then,
    // null when none is.
    MarkAbsentPage *handOverToMarkAbsent(RollcallScanPage *page) {
        fireAndForget(page->handleDonePressed(), "done");
        QAbstractButton *go = inOverlay("continueToAbsent");
        if (!go)
            return nullptr;
        go->click();
        MarkAbsentPage *absent = nullptr;
        testutil::waitOrEnd([&] { return (absent = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }, "the Mark Absent page");
        return absent;
    }
    // Opens the scanner from the page and returns it.
    UniversalLearnerScanner *scanner(RollcallScanPage *page) {
        page->startButton()->click();
        UniversalLearnerScanner *s = nullptr;
        testutil::waitOrEnd([&] {
            s = qobject_cast<UniversalLearnerScanner *>(Navigator::instance().currentPage());
            return s != nullptr;
        }, "the learner scanner");
        return s;
    }
    // A code typed into the scanner; waits until the page has handled it.
    void type(UniversalLearnerScanner *s, const QString &code) {
        const int before = int(toaster.shown.size());
        s->codeField()->setText(code);
        s->submitTypedCode();
        testutil::waitUntil([&] { return int(toaster.shown.size()) > before; });
        Clock::advance(UniversalLearnerScanner::kRearmMs);
    }
    QWidget host;
};

TEST_F(ScanRollCallTest, SlotPickerKeepsTheDayForTheDateOnly) {
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"className", "10A"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleText(), "Rollcall Scan - 10A");
    auto *cont = inOverlay<QAbstractButton>("slotContinue");
    ASSERT_TRUE(cont);
    EXPECT_FALSE(cont->isEnabled()); // no period yet
    inOverlay<KDropDown>("slotPeriod")->pick("Periode 2");
    inOverlay<KDropDown>("slotDay")->pick("Day 3");
    ASSERT_TRUE(cont->isEnabled());
    cont->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->period() == QString("Periode 2"); }));
    EXPECT_EQ(page->slotText(), "Periode 2 \u00B7 Day 3");
    EXPECT_EQ(KvStore::instance().getString(ScanRollCall::kLastDayKey), "Day 3");
    EXPECT_EQ(KvStore::instance().getString(ScanRollCall::kLastDayDateKey), "2026-03-05");
    EXPECT_EQ(ScanRollCall::loadStickyDay(), QString("Day 3"));

    Clock::advance(3 * 60 * 1000); // past midnight: yesterday's day is not offered
    EXPECT_EQ(ScanRollCall::loadStickyDay(), std::nullopt);
    KvStore::instance().setString(ScanRollCall::kLastDayDateKey, ScanRollCall::todayStamp());
    KvStore::instance().setString(ScanRollCall::kLastDayKey, "Day 11"); // not a day choice
    EXPECT_EQ(ScanRollCall::loadStickyDay(), std::nullopt);
}

TEST_F(ScanRollCallTest, CancelOnTheFirstPickerClosesThePage) {
    fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/permissionSlipPage")), "beneath");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
    RollcallScanPage *page = open(Json{{"classId", "401"}}, true);
    ASSERT_TRUE(page);
    QPointer<RollcallScanPage> alive(page);
    inOverlay("slotCancel")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return !alive || Navigator::instance().currentPage() != page; }));
}

TEST_F(ScanRollCallTest, AtSchoolScanSendsTheAtSchoolRequestAndDropsRepeats) {
    KvStore::instance().setString(ScanRollCall::kLastDayKey, "Day 4");
    KvStore::instance().setString(ScanRollCall::kLastDayDateKey, "2026-03-05");
    classes->selectedClass.set(ClassesModel{});
    RollcallScanPage *page = open(Json());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isAtSchool());
    EXPECT_EQ(page->titleText(), "Rollcall Scan - At School");
    EXPECT_EQ(page->slotText(), "Register \u00B7 Day 4");
    EXPECT_TRUE(toastTexts().contains("At School Mode: No class selected. Using 'At School' mode for attendance."));

    backend.reply("getLeerdersSpecific", card("55", "Lerato Nkosi", "5501"));
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s && s->codeField());
    type(s, "5501");
    ASSERT_EQ(backend.count("addLearnersRollCall"), 1);
    const auto sent = backend.last("addLearnersRollCall");
    EXPECT_EQ(sent->field("LIDs"), "55,");
    EXPECT_EQ(sent->field("KID"), "0");
    EXPECT_EQ(sent->field("Day"), "Day 4");
    EXPECT_EQ(sent->field("Periode"), "Register");
    EXPECT_EQ(sent->field("AtSchool"), "1");
    EXPECT_FALSE(sent->hasField("TID"));
    EXPECT_EQ(lastToast(), "Success: Lerato Nkosi marked present");

    // The same card again within the scanner's window: dropped without a look-up.
    s->codeField()->setText("5501");
    s->submitTypedCode();
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("getLeerdersSpecific"), 1);
    // Later: looked up, but already marked.
    Clock::advance(UniversalLearnerScanner::kRepeatWindowUs / 1000);
    type(s, "5501");
    EXPECT_EQ(lastToast(), "Already Scanned: Lerato Nkosi has already been marked present");
    EXPECT_EQ(backend.count("addLearnersRollCall"), 1);
    EXPECT_EQ(page->scanned().size(), 1);
}

// A card whose record has no full name (the name and surname only) is still named in what the scan
// says, so the teacher can tell whose card it was.
TEST_F(ScanRollCallTest, AScanOfARecordWithoutAFullNameNamesTheLearner) {
    classes->selectedClass.set(ClassesModel{});
    RollcallScanPage *page = open(Json());
    ASSERT_TRUE(page && page->isAtSchool());
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s && s->codeField());
    struct Case {
        const char *code;
        Json record;
        Json reply;
        const char *said;
    } cases[] = {
        {"5601", Json{{"ID", "56"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}, {"Toelatingsnommer", "5601"}}, ok(),
         "Success: Sipho Dlamini marked present"},
        {"5701", Json{{"ID", "57"}, {"Name", "Thandi"}, {"Toelatingsnommer", "5701"}}, refused("Not allowed"),
         "Error: Failed to mark Thandi present"},
        {"5801", Json{{"ID", "58"}, {"Toelatingsnommer", "5801"}}, ok(), "Success: 5801 marked present"},
        {"5601", Json{{"ID", "56"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}, {"Toelatingsnommer", "5601"}}, ok(),
         "Already Scanned: Sipho Dlamini has already been marked present"},
        {"5901", Json{{"ID", "59"}, {"Name", "Lindi"}, {"Toelatingsnommer", "5901"}, {"_isOnBus", true}}, ok(),
         "On Bus: Lindi is currently on the bus"},
        {"6001", Json{{"ID", "60"}, {"Toelatingsnommer", "6001"}, {"_isSignedOutAtOffice", true}}, ok(),
         "Signed Out at Office: 6001 has been signed out at the office"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        backend.reply("getLeerdersSpecific", ok(c.record));
        backend.reply("addLearnersRollCall", c.reply);
        Clock::advance(UniversalLearnerScanner::kRepeatWindowUs / 1000);
        type(s, c.code);
        EXPECT_TRUE(toasted(c.said)) << toastTexts().join("|").toStdString();
    }
    // The scanned list names them too, and says 'Unknown' for what the record does not hold.
    Navigator::instance().back(); // the scanner
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == page; }));
    auto *list = page->findChild<PersonListView *>("scannedList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->row(0).title, "5801");
    EXPECT_EQ(list->row(0).detail, "Grade: Unknown \u00B7 Name: Unknown \u00B7 Surname: Unknown \u00B7 Admission #: 5801");
    EXPECT_EQ(list->row(1).title, "Sipho Dlamini");
    EXPECT_EQ(list->row(1).detail, "Grade: Unknown \u00B7 Name: Sipho \u00B7 Surname: Dlamini \u00B7 Admission #: 5601");
}

// A scan whose roll call got no reply in time (a proxy's 504) may be recorded: it is not called
// failed, and nothing is sent again by itself.
TEST_F(ScanRollCallTest, AScanWithoutAReplyIsNotCalledFailed) {
    classes->selectedClass.set(ClassesModel{});
    RollcallScanPage *page = open(Json());
    ASSERT_TRUE(page && page->isAtSchool());
    backend.reply("getLeerdersSpecific", card("55", "Lerato Nkosi", "5501"));
    backend.replyRaw("addLearnersRollCall", 504, "<html>Gateway Timeout</html>", "text/html");
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s && s->codeField());
    type(s, "5501");
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().startsWith("Error"); }));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: Lerato Nkosi may have been marked present. Please check the roll call "
                           "before scanning again.");
    EXPECT_EQ(backend.count("addLearnersRollCall"), 1);
    EXPECT_TRUE(page->scanned().isEmpty());
}

// A learner found by hand, marked online, kept offline or refused: the page says which, and the
// scanned list tells a learner kept offline (not with the school yet) from one marked present.
TEST_F(ScanRollCallTest, AScanKeptOfflineIsNotReportedAsMarked) {
    struct Case {
        const char *name;
        bool online;
        Json reply;
        bool listed;
        QStringList badges;
        QString told;
    } cases[] = {
        {"online", true, ok(), true, {"Present"}, "Success: Zoe Steyn marked present"},
        {"offline", false, ok(), true, {"Present", "Saved offline"},
         "Saved offline: Zoe Steyn will be marked present once you are back online."},
        {"refused", true, refused("Closed"), false, {}, "Error: Failed to mark Zoe Steyn present"},
    };
    const LearnersModal zoe = LearnersModal::fromJson(Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "1101"}});
    for (const Case &c : cases) {
        RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
        ASSERT_TRUE(page && !page->isAtSchool()) << c.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->doneButton()->text() == "Done (0/3)"; })) << c.name;
        backend.reply("addLearnersRollCall", c.reply);
        RecordingOfflineQueue queue;
        setOnline(c.online);
        toaster.shown.clear();
        EXPECT_EQ(await(page->processLearner(zoe)), c.listed) << c.name; // as a manual pick
        EXPECT_EQ(queue.endpoints, c.online ? QStringList{} : QStringList{"addLearnersRollCall"}) << c.name;
        EXPECT_EQ(lastToast(), c.told) << c.name;
        auto *list = page->findChild<PersonListView *>("scannedList");
        ASSERT_EQ(list != nullptr, c.listed) << c.name;
        if (list) {
            ASSERT_EQ(list->count(), 1) << c.name;
            QStringList badges;
            for (const KPersonBadge &b : list->row(0).badges)
                badges << b.text;
            EXPECT_EQ(badges, c.badges) << c.name;
        }
        setOnline(true);
    }
}

TEST_F(ScanRollCallTest, BadCodesAreRefusedAndTheRestGoesOn) {
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Periode 1"}, {"day", "Day 2"}});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->roster().size(), 3);
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s);
    const QString longCode(2000, QLatin1Char('7'));
    struct Case {
        const char *what;
        QString code;
        Json lookup;        // reply to the look-up
        Json rollCall;      // reply to the roll call
        QString expected;   // the message
        int lookups, rollCalls;
        int lookupStatus = 200;
    } cases[] = {
        {"no learner", "9999", ok(Json::object()), ok(), "Error: Learner not found with code: 9999", 1, 0},
        {"another class", "8801", card("88", "Sam Other", "8801"), ok(), "Error: Sam Other is not in this class", 1, 0},
        {"refused write", "1103", card("13", "Anele Mthembu", "1103"), refused("Closed"), "Error: Failed to mark Anele Mthembu present", 1, 1},
        {"on the bus", "1102", ok(roster()[1]), ok(), "On Bus: Kagiso Radebe is currently on the bus", 1, 0},
        {"no answer to the look-up", "1104", ok(), ok(), "Error: Could not look up code 1104. Check your connection and scan it again.",
         1, 0, 500},
        {"learner of the class", "1101", card("11", "Zoe Steyn", "1101"), ok(), "Success: Zoe Steyn marked present", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int lookups = backend.count("getLeerdersSpecific"), rollCalls = backend.count("addLearnersRollCall");
        backend.reply("getLeerdersSpecific", c.lookup, c.lookupStatus);
        backend.reply("addLearnersRollCall", c.rollCall);
        type(s, c.code);
        EXPECT_EQ(lastToast(), c.expected);
        EXPECT_EQ(backend.count("getLeerdersSpecific") - lookups, c.lookups);
        EXPECT_EQ(backend.count("addLearnersRollCall") - rollCalls, c.rollCalls);
    }
    // A 2,000-character code is no card: not looked up, and the message stays short.
    const int lookups = backend.count("getLeerdersSpecific");
    fireAndForget(page->handleScannedCode(longCode), "long code");
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().startsWith("Error: Learner not found with code: 777"); }));
    EXPECT_LT(lastToast().size(), 120);
    EXPECT_EQ(backend.count("getLeerdersSpecific"), lookups);
    ASSERT_EQ(page->scanned().size(), 1);
    EXPECT_EQ(page->scanned().first().id, "11");
    const auto sent = backend.last("addLearnersRollCall");
    EXPECT_EQ(sent->field("LIDs"), "11,");
    EXPECT_EQ(sent->field("KID"), "401");
    EXPECT_EQ(sent->field("TID"), "2001");
    EXPECT_EQ(sent->field("Periode"), "Periode 1");
    EXPECT_EQ(sent->field("Day"), "Day 2");
}

// Given a class id while no class is selected, scanning stays off and a learner found by hand is
// refused for the reason that holds: no class is selected (there is no roster to be missing from).
TEST_F(ScanRollCallTest, AManualPickWithoutASelectedClassAsksForAClassAndSendsNothing) {
    classes->selectedClass.set(ClassesModel{});
    RollcallScanPage *page = open(Json{{"classId", "5"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->startButton()->isEnabled());
    backend.clearRequests();
    toaster.shown.clear();
    page->findChild<QAbstractButton *>("manualLookup")->click();
    KLearnerSearchPicker *picker = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        picker = KitModal::top<KLearnerSearchPicker>();
        return picker && picker->bodyState() == "list" && !picker->results().isEmpty();
    }));
    picker->list()->activateRow(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return !toaster.shown.isEmpty(); }));
    EXPECT_EQ(lastToast(), "Error: No class selected. Please select a class first.");
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
    EXPECT_TRUE(page->scanned().isEmpty());
}

TEST_F(ScanRollCallTest, ElapsedTimeFollowsTheClock) {
    for (auto [ms, text] : {std::pair<qint64, const char *>{0, "00:00:00"}, {3909000, "01:05:09"}, {360000000, "100:00:00"}})
        EXPECT_EQ(ScanRollCall::elapsedText(ms), text);
    classes->selectedClass.set(ClassesModel{});
    RollcallScanPage *page = open(Json());
    ASSERT_TRUE(page);
    Clock::advance(65000);
    page->redraw();
    EXPECT_EQ(page->elapsedShown(), "00:01:05");
}

TEST_F(ScanRollCallTest, DoneHandsTheUnscannedLearnersOverOrCloses) {
    QList<LearnersModal> handed;
    std::optional<QString> period, day;
    MarkAbsentOpener::set([&](const QList<LearnersModal> &l, bool signOut, const std::optional<QString> &p,
                              const std::optional<QString> &d) {
        EXPECT_FALSE(signOut);
        handed = l;
        period = p;
        day = d;
    });
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->doneButton()->text(), "Done (0/3)");
    fireAndForget(page->handleDonePressed(), "done");
    auto *text = inOverlay<QLabel>("questionText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith("2 learners in this class were not scanned."));
    inOverlay("continueToAbsent")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return handed.size() == 2; }));
    EXPECT_EQ(handed[0].id, "11"); // 12 is on the bus
    EXPECT_EQ(handed[1].id, "13");
    EXPECT_EQ(period, QString("Register"));
    EXPECT_EQ(day, QString("Day 1"));
    EXPECT_EQ(ScanRollCall::unscannedText(1).left(46), "1 learner in this class were not scanned.\n\nCon");

    // Without a recorder the absence page opens over the scan page.
    MarkAbsentOpener::set({});
    MarkAbsentOpener::open(handed, false, period, day);
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage()); }));

    backend.reply("getChildrenDetails", ok(Json::array()));
    RollcallScanPage *empty = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(empty);
    fireAndForget(empty->handleDonePressed(), "done");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("All learners marked present: 0 learners scanned"); }));
}

// The learners left unscanned are recorded once: Mark Absent goes back to the class page, and the
// scan page (whose Done would offer the same learners again) is gone with it.
TEST_F(ScanRollCallTest, MarkAbsentGoesBackToTheClassPageAndTheScanPageCloses) {
    backend.reply("addDailyActivity", ok());
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}}, true);
    ASSERT_TRUE(page);
    MarkAbsentPage *absent = handOverToMarkAbsent(page);
    ASSERT_TRUE(absent);
    absent->findChild<QAbstractButton *>("markAbsentSubmit")->click();
    ASSERT_TRUE(testutil::waitUntil([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop would
        return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()) != nullptr;
    }));
    EXPECT_EQ(Navigator::instance().depth(), 1);
    EXPECT_TRUE(host.findChildren<RollcallScanPage *>().isEmpty());
    EXPECT_EQ(backend.count("addDailyActivity"), 2); // Zoe and Anele, once each
}

// A class whose learners did not load is not a class whose learners were all scanned: "Done"
// tries once more, and while the class stays unknown it reports nothing and the page stays.
// Without the class's learners a card cannot be checked against the class: nothing is recorded
// until they load (before, every learner of the school was marked present in the class).
// The period picker opens once the class's learners are read; if the teacher opened another page
// meanwhile it came up over that page. It opens only while the scan page is still the one shown.
TEST_F(ScanRollCallTest, ThePeriodPickerDoesNotOpenOverAPageOpenedWhileTheLearnersWereRead) {
    backend.hold("getChildrenDetails");
    fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/rollcallScan"), RouteArgs(Json{{"classId", "401"}})), "open");
    RollcallScanPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<RollcallScanPage *>(Navigator::instance().currentPage());
        return page && backend.count("getChildrenDetails") == 1;
    }));
    QPointer<RollcallScanPage> alive(page);
    ASSERT_TRUE(pushBlankPage("elsewhere"));
    backend.release("getChildrenDetails");
    ASSERT_TRUE(testutil::waitUntil([&] { return !alive || alive->isReady(); }));
    ASSERT_TRUE(alive);
    EXPECT_TRUE(testutil::settle());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(Navigator::instance().currentPage()->objectName(), "elsewhere");
    // Back on the page, the slot is still to be picked there.
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == alive; }));
    EXPECT_EQ(alive->period(), std::nullopt);
    EXPECT_EQ(alive->slotText(), QString::fromUtf8("Pick period \u00B7 pick day"));
}

// Done on a class that did not load reads its learners again before it asks "Mark unscanned as
// absent?": a page opened meanwhile got the question over it. It is asked only on the scan page.
TEST_F(ScanRollCallTest, DoneAsksNothingOverAPageOpenedWhileTheLearnersWereReadAgain) {
    backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain");
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->rosterFailed());
    QPointer<RollcallScanPage> alive(page);
    backend.reply("getChildrenDetails", ok(roster()));
    backend.hold("getChildrenDetails");
    const int reads = backend.count("getChildrenDetails");
    fireAndForget(page->handleDonePressed(), "done");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == reads + 1; }));
    ASSERT_TRUE(pushBlankPage("elsewhere"));
    backend.release("getChildrenDetails");
    ASSERT_TRUE(testutil::waitUntil([&] { return !alive || !alive->rosterFailed(); }));
    EXPECT_TRUE(testutil::settle());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(Navigator::instance().currentPage()->objectName(), "elsewhere");
}

TEST_F(ScanRollCallTest, ScansWaitForTheClassesLearners) {
    backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain");
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->rosterFailed());
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s);
    backend.reply("getLeerdersSpecific", card("88", "Sam Other", "8801"));
    type(s, "8801");
    EXPECT_EQ(lastToast(), "Error: Failed to load learners: Sam Other cannot be checked against the class. Please try again.");
    EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
    // The next scan tries the class again; once it loads, its learners are recorded.
    backend.reply("getChildrenDetails", ok(roster()));
    backend.reply("getLeerdersSpecific", card("13", "Anele Mthembu", "1103"));
    type(s, "1103");
    EXPECT_EQ(lastToast(), "Success: Anele Mthembu marked present");
    EXPECT_EQ(backend.count("addLearnersRollCall"), 1);
    EXPECT_FALSE(page->rosterFailed());
}

TEST_F(ScanRollCallTest, DoneWithAClassThatDidNotLoadNeitherReportsNorCloses) {
    QList<LearnersModal> handed;
    MarkAbsentOpener::set([&](const QList<LearnersModal> &l, bool, const std::optional<QString> &, const std::optional<QString> &) {
        handed = l;
    });
    struct Case {
        const char *name;
        std::function<void()> fail;
    } cases[] = {{"not JSON", [this] { backend.replyRaw("getChildrenDetails", 200, "<html>Fatal error</html>", "text/html"); }},
                 {"server error", [this] { backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain"); }}};
    QPointer<RollcallScanPage> last;
    for (const Case &c : cases) {
        c.fail();
        toaster.shown.clear();
        handed.clear();
        const int reads = backend.count("getChildrenDetails");
        const int leaving = last ? 1 : 0;
        RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
        ASSERT_TRUE(page) << c.name;
        EXPECT_TRUE(page->rosterFailed()) << c.name;
        EXPECT_TRUE(page->roster().isEmpty()) << c.name;
        // The last round's page, replaced, reads its class again as it goes (for the class page):
        // that read is in before this round counts.
        ASSERT_TRUE(testutil::waitUntil([&] { return !last && backend.count("getChildrenDetails") == reads + 1 + leaving; }))
            << c.name;
        last = page;

        backend.clearRequests();
        fireAndForget(page->handleDonePressed(), "done");
        EXPECT_TRUE(toasted("Error: Failed to load learners: the learners not scanned cannot be marked absent. Please try again."))
            << c.name;
        EXPECT_EQ(backend.count("getChildrenDetails"), 1) << c.name; // one more try
        EXPECT_EQ(Navigator::instance().currentPage(), page) << c.name;
        EXPECT_FALSE(toastTexts().join("\n").contains("All learners marked present")) << c.name;

        // Once the class loads, "Done" offers its unscanned learners as usual.
        backend.reply("getChildrenDetails", ok(roster()));
        fireAndForget(page->handleDonePressed(), "done");
        auto *text = inOverlay<QLabel>("questionText");
        ASSERT_TRUE(text) << c.name;
        EXPECT_TRUE(text->text().startsWith("2 learners in this class were not scanned.")) << c.name;
        EXPECT_FALSE(page->rosterFailed()) << c.name;
        EXPECT_EQ(page->doneButton()->text(), "Done (0/3)") << c.name;
        inOverlay("continueToAbsent")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return handed.size() == 2; })) << c.name;
    }
}

// "Done" on a class whose learners are read again: a dialog the user opened over the page while
// they load stays, and so does the page (the page's close closed the dialog instead).
TEST_F(ScanRollCallTest, DoneEndingUnderADialogClosesNeither) {
    backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain");
    fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/permissionSlipPage")), "beneath");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}}, true);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->rosterFailed());
    backend.reply("getChildrenDetails", ok(Json::array())); // nobody left to scan: "Done" closes the page
    backend.hold("getChildrenDetails"); // answered only once another dialog is on top
    backend.clearRequests();
    fireAndForget(page->handleDonePressed(), "done");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == 1; }));
    Navigator &nav = Navigator::instance();
    auto *help = new QLabel("Opened while the class loads");
    fireAndForget(nav.showDialog(help), "meanwhile");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.topWidget() == help; }));
    backend.release("getChildrenDetails");
    ASSERT_TRUE(toasted("All learners marked present: 0 learners scanned"));
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.topWidget(), help);
    EXPECT_EQ(nav.currentPage(), page);
    EXPECT_EQ(nav.depth(), 3);
}

// Back from Mark Absent to scan one more card, Done again opened it with every reason to pick
// again; the learners still left unscanned keep what was picked for them.
TEST_F(ScanRollCallTest, ReasonsPickedOnMarkAbsentOutlastBack) {
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "R01"}, {"Reason", "Illness"}}})));
    MarkAbsentOpener::set({});
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    QPointer<RollcallScanPage> alive(page);
    const auto toAbsent = [&] { return handOverToMarkAbsent(alive); };
    MarkAbsentPage *absent = toAbsent();
    ASSERT_TRUE(absent);
    ASSERT_TRUE(testutil::waitUntil([&] { return absent->form()->reasons().size() == 1; }));
    absent->form()->assign("11", "R01");
    absent->form()->assign("13", "R01");
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));

    backend.reply("getLeerdersSpecific", card("11", "Zoe Steyn", "1101"));
    UniversalLearnerScanner *s = scanner(alive);
    ASSERT_TRUE(s);
    type(s, "1101"); // Zoe came in after all
    ASSERT_EQ(alive->scanned().size(), 1);
    Navigator::instance().back(); // the scanner
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == alive.data(); }));
    absent = toAbsent();
    ASSERT_TRUE(absent);
    ASSERT_EQ(absent->form()->learnerList().size(), 1);
    EXPECT_EQ(absent->form()->learnerList()[0].id, "13");
    ASSERT_TRUE(absent->form()->reasonFor("13").has_value());
    EXPECT_EQ(absent->form()->reasonFor("13")->reason, "Illness");
    EXPECT_EQ(absent->form()->assignedCount(), 1);
}

// Some absences failed and the teacher went Back: Done again handed over the learners recorded
// already too, so the next press recorded them twice.
TEST_F(ScanRollCallTest, DoneAgainAfterSomeAbsencesFailedHandsOverOnlyTheLearnersNotRecorded) {
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "R01"}, {"Reason", "Illness"}}})));
    backend.replyWith("addDailyActivity", [](const StandInRequest &r) {
        return StandInReply::json(r.field("LIDs") == "13" ? refused("Closed") : ok());
    });
    MarkAbsentOpener::set({});
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    QPointer<RollcallScanPage> alive(page);
    const auto toAbsent = [&] { return handOverToMarkAbsent(alive); };
    MarkAbsentPage *absent = toAbsent();
    ASSERT_TRUE(absent);
    fireAndForget(absent->submit(), "submit");
    ASSERT_TRUE(testutil::waitUntil([&] { return absent->form()->learnerList().size() == 1; })); // Anele's failed
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && Navigator::instance().currentPage() == alive.data(); }));

    absent = toAbsent();
    ASSERT_TRUE(absent);
    ASSERT_EQ(absent->form()->learnerList().size(), 1); // Zoe is recorded already
    EXPECT_EQ(absent->form()->learnerList()[0].id, "13");
}

// A scan whose roll call got no reply may have marked the learner present: Done does not offer
// that learner to be recorded absent with those not scanned (the absence page sends all it holds).
TEST_F(ScanRollCallTest, DoneDoesNotHandOverALearnerWhoseScanGotNoReply) {
    QList<LearnersModal> handed;
    MarkAbsentOpener::set([&](const QList<LearnersModal> &l, bool, const std::optional<QString> &, const std::optional<QString> &) {
        handed = l;
    });
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    backend.reply("getLeerdersSpecific", card("11", "Zoe Steyn", "1101"));
    backend.replyRaw("addLearnersRollCall", 504, "<html>Gateway Timeout</html>", "text/html");
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s && s->codeField());
    type(s, "1101");
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().startsWith("Error: No reply came in time"); }));
    EXPECT_TRUE(page->scanned().isEmpty());
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == page; }));

    fireAndForget(page->handleDonePressed(), "done");
    auto *text = inOverlay<QLabel>("questionText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().startsWith("1 learner in this class were not scanned.")) << text->text().toStdString();
    inOverlay("continueToAbsent")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !handed.isEmpty(); }));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].id, "13"); // 12 is on the bus; 11 may be present

    // Scanned again and confirmed, the learner counts as scanned.
    backend.reply("addLearnersRollCall", ok());
    handed.clear();
    s = scanner(page);
    ASSERT_TRUE(s && s->codeField());
    type(s, "1101");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->scanned().size() == 1; }));
}

// A screen reader heard the Done button as "Done (0/3)", numbers without what they count.
TEST_F(ScanRollCallTest, DoneIsSaidWithWhatItCounts) {
    RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->doneButton()->text(), "Done (0/3)");
    EXPECT_EQ(page->doneButton()->accessibleName(), "Done, 0 of 3 learners scanned");
    backend.reply("getLeerdersSpecific", card("11", "Zoe Steyn", "1101"));
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s);
    type(s, "1101");
    EXPECT_EQ(page->doneButton()->accessibleName(), "Done, 1 of 3 learners scanned");

    RollcallScanPage *atSchool = open(Json::object());
    ASSERT_TRUE(atSchool);
    EXPECT_EQ(atSchool->doneButton()->accessibleName(), "Done");
}

// While the class's learners were still being read, a learner found by hand was refused with
// "Failed to load learners", though nothing had failed; the manual look-up waits for the class, as
// Start Scanning does, and a class that did not load can still be tried again from it.
TEST_F(ScanRollCallTest, TheManualLookUpWaitsForTheClassesLearners) {
    backend.hold("getChildrenDetails"); // answered once the look-up has been seen off
    fireAndForget(Navigator::instance().offAllNamed("/rollcallScan", RouteArgs(Json{{"classId", "401"}, {"period", "Register"},
                                                                                   {"day", "Day 1"}})), "open");
    RollcallScanPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (page = qobject_cast<RollcallScanPage *>(Navigator::instance().currentPage())); }));
    auto *manual = page->findChild<QAbstractButton *>("manualLookup");
    ASSERT_TRUE(manual);
    EXPECT_FALSE(page->isReady());
    EXPECT_FALSE(manual->isEnabled());
    backend.release("getChildrenDetails");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isReady(); }));
    EXPECT_TRUE(manual->isEnabled());

    backend.replyRaw("getChildrenDetails", 500, "Internal Server Error", "text/plain");
    RollcallScanPage *failed = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
    ASSERT_TRUE(failed && failed->rosterFailed());
    EXPECT_TRUE(failed->findChild<QAbstractButton *>("manualLookup")->isEnabled());
}


// What a scan comes to is told on a coloured bar, and the page's buttons are filled: each text
// reads at 4.5:1 or better on its colour (a success read at 2.8:1, "Already Scanned" at 2.2:1).
TEST_F(ScanRollCallTest, TheBarsAndButtonsReadOnTheirColours) {
    classes->selectedClass.set(ClassesModel{});
    RollcallScanPage *page = open(Json());
    ASSERT_TRUE(page);
    for (const testutil::FaintText &t : testutil::faintTextList(&host, page))
        EXPECT_FALSE(t.button) << t.text.toStdString() << " at " << t.ratio << ":1";

    backend.reply("getLeerdersSpecific", card("55", "Lerato Nkosi", "5501"));
    UniversalLearnerScanner *s = scanner(page);
    ASSERT_TRUE(s && s->codeField());
    type(s, "5501"); // marked present
    Clock::advance(UniversalLearnerScanner::kRepeatWindowUs / 1000);
    type(s, "5501"); // already scanned
    backend.reply("getLeerdersSpecific", ok(Json::object()));
    type(s, "9999"); // no such learner
    backend.reply("getLeerdersSpecific", ok(Json{{"ID", "56"}, {"FullName", "Sipho Zulu"}, {"Toelatingsnommer", "5601"}, {"_isOnBus", true}}));
    type(s, "5601"); // on the bus
    ASSERT_GE(toaster.shown.size(), 5);
    for (const ToastRequest &t : toaster.shown) {
        SCOPED_TRACE((t.title + ": " + t.message).toStdString());
        EXPECT_GE(KitColors::contrastRatio(QColor::fromRgba(t.textArgb), QColor::fromRgba(t.argb)), 4.5);
    }
}

// A card looked up, or its roll call sent, and answered after a sign-out or a change of school is
// that school's learner: nobody is marked present (nor said not found, nor said to have failed) at
// the school shown then.
TEST_F(ScanRollCallTest, ACardAnsweredAfterTheUserOrSchoolChangedMarksNobody) {
    followSessionAndSchool();
    for (const char *late : {"getLeerdersSpecific", "addLearnersRollCall"}) {
        for (const Leave &leave : leavings()) {
            SCOPED_TRACE(std::string(late) + ", " + leave.name);
            KvStore::instance().setString("TOKEN", kToken);
            Di::find<UserController>().isLoggedIn.set(true);
            chooseSchool(QStringLiteral("77"));
            RollcallScanPage *page = open(Json());
            ASSERT_TRUE(page);
            backend.reply("getLeerdersSpecific", card("55", "Lerato Nkosi", "5501"));
            backend.reply("addLearnersRollCall", refused("Closed"));
            backend.hold(QString::fromLatin1(late)); // answered only once the user or school has changed
            backend.clearRequests();
            toaster.shown.clear();
            fireAndForget(page->handleScannedCode(QStringLiteral("5501")), "scan");
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(late)) == 1; }));
            leave.go();
            backend.release(QString::fromLatin1(late));
            EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands
            if (QString::fromLatin1(late) == "getLeerdersSpecific") {
                EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
            }
            EXPECT_FALSE(toastTexts().join(" | ").contains("Lerato")) << toastTexts().join(" | ").toStdString();
        }
    }
}

// A question of the roll call answered after another school was chosen meanwhile (Done's hand-over
// of the learners left unscanned, a learner picked by hand, a scanned learner marked absent) is
// the last school's class: nobody is recorded or handed over at the school shown then.
TEST_F(ScanRollCallTest, AnAnswerGivenAfterTheSchoolChangedRecordsNobody) {
    QList<LearnersModal> handed;
    MarkAbsentOpener::set([&](const QList<LearnersModal> &l, bool, const std::optional<QString> &, const std::optional<QString> &) {
        handed = l;
    });
    enum Asked { DoneHandOver, ManualPick, AbsentScan };
    for (Asked asked : {DoneHandOver, ManualPick, AbsentScan}) {
        SCOPED_TRACE(int(asked));
        signIn();
        RollcallScanPage *page = open(Json{{"classId", "401"}, {"period", "Register"}, {"day", "Day 1"}});
        ASSERT_TRUE(page);
        backend.clearRequests();
        toaster.shown.clear();
        handed.clear();
        KLearnerSearchPicker *picker = nullptr;
        const char *answer = asked == DoneHandOver ? "continueToAbsent" : "absentDiscipline";
        if (asked == DoneHandOver) {
            fireAndForget(page->handleDonePressed(), "done");
        } else if (asked == AbsentScan) {
            backend.reply("getLeerdersSpecific",
                          ok(Json{{"ID", "13"}, {"FullName", "Anele Mthembu"}, {"Toelatingsnommer", "1103"}, {"_isAbsent", true}}));
            fireAndForget(page->handleScannedCode(QStringLiteral("1103")), "scan");
        } else {
            page->findChild<QAbstractButton *>("manualLookup")->click();
            ASSERT_TRUE(testutil::waitUntil([&] {
                picker = KitModal::top<KLearnerSearchPicker>();
                return picker && picker->bodyState() == "list" && picker->results().size() == 3;
            }));
        }
        if (!picker) {
            ASSERT_TRUE(inOverlay(QString::fromLatin1(answer)));
        }
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        if (picker)
            picker->list()->activateRow(2);
        else
            inOverlay(QString::fromLatin1(answer))->click();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
        EXPECT_TRUE(handed.isEmpty());
        EXPECT_TRUE(page->scanned().isEmpty());
        EXPECT_FALSE(toastTexts().join(" | ").contains("Anele")) << toastTexts().join(" | ").toStdString();
    }
}
