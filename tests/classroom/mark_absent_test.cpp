// The mark absent page: one record per learner sent together, the counted texts, the dates, and
// the runs in which some or all records fail (the page keeps those learners to send again).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "answers_util.h"
#include "accessibility_audit.h"
#include "classroom_world.h"
#include "recording_offline_queue.h"
#include "controllers/classroom/mark_absent.h"
#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "utils/image_cache/default_cache_manager.h"
#include "views/classroom/class_management_page.h"
#include "views/classroom/learner_photos.h"
#include "views/classroom/mark_absent_page.h"
#include "widgets/static/load_failed_view.h"

class MarkAbsentTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(10, 15, 30)));
        showAppOn(host, 900, 800);
        backend.reply("getChildrenDetails", ok(Json::array()));
        backend.reply("getClassesTypes", ok(Json::array()));
        sasams->absentReasons.set({reason("1", "R01", "Illness"), reason("2", "R-2", "Family"), reason("3", "R01", "Duplicate")});
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        Clock::reset();
        ClassroomWorld::TearDown();
    }
    static SasamsAbsentReasonsModel reason(const QString &id, const QString &reasonId, const QString &text) {
        return SasamsAbsentReasonsModel::fromJson(Json{{"ID", id}, {"ReasonID", reasonId}, {"Reason", text}});
    }
    // Built here, not read from the class list: a class page in the stack may reload that list.
    static QList<LearnersModal> three() {
        return {learner("11", "Zoe", "Steyn", "1101"), learner("", "Sam", "Blank", ""), learner("12", "Kagiso", "Radebe", "1102")};
    }
    MarkAbsentPage *openPage(const QList<LearnersModal> &learners, bool signOut) {
        std::function<QWidget *()> build = [learners, signOut] { return new MarkAbsentPage(learners, signOut); };
        fireAndForget(Navigator::instance().push(build), "open");
        MarkAbsentPage *page = nullptr;
        testutil::waitOrEnd([&] { return (page = qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage())); }, "the Mark Absent page");
        return page;
    }
    QWidget host;
    bool raised = false; // the class page was asked to reload (it may already have done so)
};

TEST_F(MarkAbsentTest, CountedTextsTakeTheirPlural) {
    struct Case {
        int n;
        const char *selected, *button, *absent, *signedOut;
    } cases[] = {{0, "0 learner selected", "Mark 0 Learner Absent", "Marked 0 learner as absent", "Signed out 0 learner"},
                 {1, "1 learner selected", "Mark 1 Learner Absent", "Marked 1 learner as absent", "Signed out 1 learner"},
                 {2, "2 learners selected", "Mark 2 Learners Absent", "Marked 2 learners as absent", "Signed out 2 learners"}};
    for (const Case &c : cases) {
        EXPECT_EQ(MarkAbsentForm::selectedText(c.n), c.selected);
        EXPECT_EQ(MarkAbsentForm::buttonText(c.n), c.button);
        EXPECT_EQ(MarkAbsentForm::successText(false, c.n), c.absent);
        EXPECT_EQ(MarkAbsentForm::successText(true, c.n), c.signedOut);
    }
    EXPECT_EQ(MarkAbsentForm::failureText(false, 0, 1), "1 learner could not be recorded. They are still listed: send them again.");
    EXPECT_EQ(MarkAbsentForm::failureText(true, 2, 3),
              "Signed out 2 learners. 3 learners could not be recorded. They are still listed: send them again.");
}

TEST_F(MarkAbsentTest, ReasonsAndDatesFollowThePicks) {
    MarkAbsentForm form(three(), false);
    form.assign("11", "R01");
    EXPECT_EQ(form.reasonFor("11")->reason, "Illness"); // the first reason with that code
    form.applyToAll("R-2");
    EXPECT_EQ(form.assignedCount(), 3); // an empty id is still an entry (only a missing one is not)
    form.clearAll();
    EXPECT_EQ(form.assignedCount(), 0);

    EXPECT_EQ(form.firstPickable(), QDate(2026, 2, 7));
    EXPECT_EQ(form.lastPickable(), QDate(2026, 4, 8));
    form.pickStart(QDate(2026, 3, 12)); // after the end date: the end date moves with it
    EXPECT_EQ(form.endDate().date(), QDate(2026, 3, 12));
    form.pickEnd(QDate(2026, 3, 10)); // before the start date: kept as picked
    EXPECT_EQ(form.endDate().date(), QDate(2026, 3, 10));
}

// The date buttons write their dates in the language of their captions (a screen reader says both).
TEST_F(MarkAbsentTest, TheDateButtonsWriteTheirDatesInTheChosenLanguage) {
    auto &loc = Di::putPermanent<LocalizationController>();
    const auto restore = qScopeGuard([&loc] {
        loc.appliedLocale.set(QLocale(QLocale::English));
        QLocale::setDefault(QLocale(QLocale::English));
    });
    struct Case {
        QLocale::Language language;
        const char *start, *end;
    } cases[] = {
        {QLocale::English, "Start Date\n📅 09 Mar 2026", "End Date\n📅 31 Mar 2026"},
        {QLocale::Afrikaans, "Begin Datum\n📅 09 Mrt. 2026", "Eind Datum\n📅 31 Mrt. 2026"},
        {QLocale::Zulu, "Usuku Lokuqala\n📅 09 Mas 2026", "Usuku Lokugcina\n📅 31 Mas 2026"},
    };
    MarkAbsentPage *page = openPage(three(), false);
    ASSERT_TRUE(page);
    auto *start = page->findChild<QPushButton *>("startDateButton");
    auto *end = page->findChild<QPushButton *>("endDateButton");
    ASSERT_TRUE(start && end);
    for (const Case &c : cases) {
        loc.appliedLocale.set(QLocale(c.language));
        QLocale::setDefault(QLocale(c.language));
        page->form()->pickEnd(QDate(2026, 3, 30)); // a pick shows the dates again
        page->form()->pickEnd(QDate(2026, 3, 31));
        EXPECT_EQ(start->text(), QString::fromUtf8(c.start));
        EXPECT_EQ(end->text(), QString::fromUtf8(c.end));
        EXPECT_EQ(start->accessibleName(), QString::fromUtf8(c.start).remove(QStringLiteral("\n📅")));
    }
}

// A screen reader hears what the bar's count counts, and it follows the picks.
TEST_F(MarkAbsentTest, TheReasonCountIsSaidWithWhatItCounts) {
    MarkAbsentPage *page = openPage({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102")}, false);
    ASSERT_TRUE(page);
    auto *badge = page->findChild<QLabel *>("markAbsentBadge");
    ASSERT_TRUE(badge);
    page->form()->assign("11", "R01");
    EXPECT_EQ(badge->text(), "1 / 2");
    EXPECT_EQ(badge->accessibleName(), "Reasons picked: 1 of 2");
    page->form()->applyToAll("R-2");
    EXPECT_EQ(badge->accessibleName(), "Reasons picked: 2 of 2");
}

TEST_F(MarkAbsentTest, AnEndBeforeTheStartIsRefusedAndNothingIsSent) {
    backend.reply("addDailyActivity", ok());
    struct Case {
        bool signOut;
        QDate start, end;
        bool sent;
    } cases[] = {{false, QDate(2026, 3, 12), QDate(2026, 3, 10), false},
                 {true, QDate(2026, 3, 12), QDate(2026, 3, 11), false},
                 {false, QDate(2026, 3, 12), QDate(2026, 3, 12), true}}; // one day is a whole absence
    for (const Case &c : cases) {
        SCOPED_TRACE(c.end.toString(Qt::ISODate).toStdString());
        backend.clearRequests();
        toaster.shown.clear();
        MarkAbsentPage *page = openPage(three(), c.signOut);
        ASSERT_TRUE(page);
        page->form()->applyToAll("R01");
        page->form()->pickStart(c.start);
        page->form()->pickEnd(c.end);
        page->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        if (c.sent) {
            ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
            EXPECT_EQ(backend.count("addDailyActivity"), 2);
            EXPECT_EQ(backend.last("addDailyActivity")->field("endTime"), "2026-03-12");
            continue;
        }
        ASSERT_TRUE(toasted("Error: End date cannot be before start date"));
        // The end date takes the keyboard (it stayed on the submit button) and says why.
        auto *end = page->findChild<QAbstractButton *>("endDateButton");
        ASSERT_TRUE(end);
        EXPECT_EQ(end->window()->focusWidget(), end);
        EXPECT_EQ(end->accessibleDescription(), "End date cannot be before start date");
        EXPECT_EQ(backend.count("addDailyActivity"), 0);
        EXPECT_FALSE(toastTexts().join('\n').contains("Success"));
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        EXPECT_EQ(page->form()->learnerList().size(), 3); // the form keeps what was chosen
        EXPECT_EQ(page->form()->reasonFor("11")->reason, "Illness");
        EXPECT_FALSE(page->form()->submitting());
    }
}

TEST_F(MarkAbsentTest, EveryLearnerWithAnIdGetsItsOwnRecordAndTheClassPageFollows) {
    backend.reply("addDailyActivity", ok());
    QObject::connect(&classes->refreshRequested, &Notifier::changed, &host, [this] { raised = true; });
    MarkAbsentPage *page = openPage(three(), false);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QAbstractButton *>("markAbsentSubmit")->text(), "Mark 3 Learners Absent");
    auto *box = page->findChild<QComboBox *>("absentReason0");
    ASSERT_TRUE(box);
    box->activated(box->findText("Family")); // as a user's pick
    page->form()->pickStart(QDate(2026, 3, 10));
    page->form()->pickEnd(QDate(2026, 3, 11));
    page->findChild<QAbstractButton *>("markAbsentSubmit")->click();

    ASSERT_TRUE(toasted("Success: Marked 2 learners as absent"));
    // The success bar is in the app's primary colour, white on the blue, at the top.
    for (const ToastRequest &t : toaster.shown)
        if (t.title == "Success") {
            EXPECT_EQ(t.argb, 0xFF3279B6u);
            EXPECT_EQ(t.textArgb, 0xFFFFFFFFu);
            EXPECT_EQ(t.position, ToastRequest::Position::Top);
        }
    const QList<StandInRequest> sent = backend.requests("addDailyActivity");
    ASSERT_EQ(sent.size(), 2); // the learner without an id is left out
    const QList<QPair<QString, QString>> first = {
        {"LIDs", "11"}, {"TID", "2001"}, {"Reason", "Family"}, {"absentReason", "Family"}, {"Where", "Roll Call"},
        {"absent", "1"}, {"startTime", "2026-03-10"}, {"endTime", "2026-03-11"}, {"periode", ""}, {"day", ""},
        {"notifyParents", "false"}, {"KID", "401"}, {"RegKlas", "1"}, {"absentID", "0"}};
    for (const auto &[key, value] : first)
        EXPECT_EQ(sent[0].field(key), value) << key.toStdString();
    EXPECT_EQ(sent[1].field("LIDs"), "12");
    EXPECT_EQ(sent[1].field("Reason"), "");
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    EXPECT_TRUE(raised);
}

// Offline the records are kept to be sent later: the page says so, not that they were recorded.
TEST_F(MarkAbsentTest, RecordsKeptOfflineAreNotReportedAsRecorded) {
    struct Case {
        bool signOut;
        const char *shown, *notShown;
    } cases[] = {{false, "Saved offline: 2 learners will be marked absent once you are back online.", "Success: Marked 2 learners as absent"},
                 {true, "Saved offline: 2 learners will be signed out once you are back online.", "Success: Signed out 2 learners"}};
    for (const Case &c : cases) {
        RecordingOfflineQueue queue;
        MarkAbsentPage *page = openPage(three(), c.signOut);
        ASSERT_TRUE(page);
        toaster.shown.clear();
        setOnline(false);
        page->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        EXPECT_TRUE(toasted(c.shown)) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().contains(c.notShown));
        EXPECT_EQ(queue.endpoints, QStringList({"addDailyActivity", "addDailyActivity"}));
        setOnline(true);
        Navigator::instance().resetForTests();
        showAppOn(host, 900, 800);
    }
    EXPECT_EQ(MarkAbsentForm::savedOfflineText(false, 3, 1), "Marked 2 learners as absent. 1 learner will be marked absent once you are back online.");
}

TEST_F(MarkAbsentTest, FailedRecordsKeepTheirLearnersOnThePageToSendAgain) {
    struct Case {
        const char *name;
        QStringList refusedIds;
        QString message;
        QStringList left;
        bool reload;
        QStringList lostIds = {}; // no reply in time (a proxy's 504): the record may be with the school
    } cases[] = {{"all fail", {"11", "12"}, "Error: 2 learners could not be recorded. They are still listed: send them again.", {"11", "12"}, false},
                 {"one fails", {"12"}, "Error: Signed out 1 learner. 1 learner could not be recorded. They are still listed: send them again.",
                  {"12"}, true},
                 {"one unanswered", {}, "Error: Signed out 1 learner. No reply came in time: 1 learner may have been recorded. They are still "
                  "listed: please check the class before sending them again.", {"12"}, true, {"12"}},
                 {"one refused, one unanswered", {"11"}, "Error: 1 learner could not be recorded. No reply came in time: 1 learner may have "
                  "been recorded. They are still listed: please check the class before sending them again.", {"11", "12"}, true, {"12"}}};
    for (const Case &c : cases) {
        const QStringList refusedIds = c.refusedIds;
        const QStringList lostIds = c.lostIds;
        backend.replyWith("addDailyActivity", [refusedIds, lostIds](const StandInRequest &r) {
            if (lostIds.contains(r.field("LIDs"))) {
                StandInReply lost;
                lost.status = 504;
                lost.body = "<html>Gateway Timeout</html>";
                lost.contentType = "text/html";
                return lost;
            }
            return StandInReply::json(refusedIds.contains(r.field("LIDs")) ? refused("Closed") : ok());
        });
        classes->refreshRequested.set(false);
        raised = false;
        QObject::connect(&classes->refreshRequested, &Notifier::changed, &host, [this] {
            raised = true; // the class page may lower the flag before this runs
        });
        toaster.shown.clear();
        MarkAbsentPage *page = openPage(three(), true);
        ASSERT_TRUE(page) << c.name;
        page->form()->applyToAll("R01");
        page->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        ASSERT_TRUE(toasted(c.message)) << c.name;
        EXPECT_FALSE(toastTexts().join('\n').contains("Success")) << c.name;
        EXPECT_EQ(Navigator::instance().currentPage(), page) << c.name;
        QStringList left;
        for (const LearnersModal &l : page->form()->learnerList())
            left << l.id;
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(page->form()->reasonFor(c.left.first())->reason, "Illness") << c.name; // reasons kept
        EXPECT_EQ(raised, c.reload) << c.name;

        // Sent again once the backend takes them: only those learners go.
        backend.clearRequests();
        backend.reply("addDailyActivity", ok());
        page->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); })) << c.name;
        EXPECT_EQ(backend.count("addDailyActivity"), c.left.size()) << c.name;
        EXPECT_EQ(backend.last("addDailyActivity")->field("absent"), "3") << c.name;
    }
}

// Reasons that could not be read (a server error) are not a school without reasons: the page
// says so and Retry reads them again.
TEST_F(MarkAbsentTest, ReasonsThatCouldNotBeLoadedSaySoAndCanBeAskedForAgain) {
    sasams->absentReasons.set({});
    backend.replyRaw("SAMS_getAbsentReasonsDropdown", 500, "<html>Server Error</html>", "text/html");
    MarkAbsentPage *page = openPage(three(), false);
    ASSERT_TRUE(page);
    auto *failed = page->findChild<LoadFailedView *>("absentReasonsFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); }));
    EXPECT_EQ(failed->message(), "Absence reasons could not be loaded");

    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "R01"}, {"Reason", "Illness"}}})));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !failed->isVisible(); }));
    EXPECT_EQ(page->findChild<QComboBox *>("absentReason0")->findText("Illness"), 1);

    // A school that answers with no reasons of its own has none: nothing failed.
    sasams->absentReasons.set({});
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array()));
    await(sasams->fetchSasamsAbsentReasonsDropdown());
    EXPECT_FALSE(sasams->reasonsFailed.get());
    EXPECT_FALSE(failed->isVisible());
}

// The records confirmed while the user has a dialog open over the page: the dialog and the page
// stay (they were closed, with the class page's other entries, or the top page was replaced).
TEST_F(MarkAbsentTest, RecordsConfirmedUnderADialogLeaveTheDialogAndThePage) {
    backend.reply("addDailyActivity", ok());
    struct Case {
        const char *name;
        bool classPageBelow;
    } cases[] = {{"class page below", true}, {"no class page", false}};
    Navigator &nav = Navigator::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        fireAndForget(nav.offAllNamed(c.classPageBelow ? "/ClassManagementPage" : "/permissionSlipPage"), "beneath");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() && nav.depth() == 1; }));
        backend.hold("addDailyActivity"); // confirmed only once another dialog is on top
        MarkAbsentPage *page = openPage(three(), false);
        ASSERT_TRUE(page);
        page->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") > 0; }));
        backend.clearRequests();
        auto *help = new QLabel("Opened while the records are out");
        fireAndForget(nav.showDialog(help), "meanwhile");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.topWidget() == help; }));
        backend.release("addDailyActivity");
        ASSERT_TRUE(toasted("Success: Marked 2 learners as absent"));
        QCoreApplication::processEvents();
        EXPECT_EQ(nav.topWidget(), help);
        EXPECT_EQ(nav.currentPage(), page);
        EXPECT_EQ(nav.depth(), 3);
    }
}

// "Apply reason to all" gives every learner the reason picked from its list, over the reasons
// picked one by one: an arrow key, a typed letter or the wheel on it opens the list or scrolls the
// page, and changes no learner's reason.
TEST_F(MarkAbsentTest, ApplyToAllTakesOnlyAReasonPickedFromItsList) {
    MarkAbsentPage *page = openPage(three(), false);
    ASSERT_TRUE(page);
    auto *own = page->findChild<QComboBox *>("absentReason2");
    ASSERT_TRUE(own);
    auto *all = page->findChild<QComboBox *>("applyReasonToAll");
    ASSERT_TRUE(all);
    all->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return all->hasFocus(); }));
    struct Case {
        const char *name;
        std::function<void()> press;
        bool opensList;
    } cases[] = {
        {"Down", [all] { QTest::keyClick(all, Qt::Key_Down); }, true},
        {"Up after End", [all] { all->setCurrentIndex(all->count() - 1); QTest::keyClick(all, Qt::Key_Up); }, true},
        {"Page Down", [all] { QTest::keyClick(all, Qt::Key_PageDown); }, true},
        {"End", [all] { QTest::keyClick(all, Qt::Key_End); }, true},
        {"a letter", [all] { QTest::keyClick(all, 'f'); }, true},
        {"the wheel", [all] {
             QWheelEvent wheel(QPointF(10, 10), all->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(all, &wheel);
         }, false},
    };
    for (const Case &c : cases) {
        page->form()->clearAll();
        own->activated(own->findText("Family")); // Kagiso's own reason
        c.press();
        EXPECT_EQ(page->form()->assignedCount(), 1) << c.name;
        ASSERT_TRUE(page->form()->reasonFor("12")) << c.name;
        EXPECT_EQ(page->form()->reasonFor("12")->reason.toStdString(), "Family") << c.name;
        if (c.opensList) {
            EXPECT_TRUE(all->view()->isVisible()) << c.name;
        }
        all->hidePopup();
        all->setCurrentIndex(0);
    }
    all->activated(all->findText("Illness")); // picked from the list
    EXPECT_EQ(page->form()->assignedCount(), 3);
    EXPECT_EQ(page->form()->reasonFor("12")->reason.toStdString(), "Illness");
}

// "Clear all" hides once the reasons are gone: pressed from the keyboard, it leaves the keyboard on
// the quick-apply box beside it, not on the submit button, where the next Space would send them all.
TEST_F(MarkAbsentTest, ClearAllPressedFromTheKeyboardLeavesTheKeyboardInTheApplyBar) {
    MarkAbsentPage *page = openPage(three(), false);
    ASSERT_TRUE(page);
    page->form()->applyToAll("R01");
    auto *clear = page->findChild<QAbstractButton *>("clearAllReasons");
    ASSERT_TRUE(clear && clear->isVisible());
    clear->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return clear->hasFocus(); }));
    QTest::keyClick(clear, Qt::Key_Space);
    EXPECT_EQ(page->form()->assignedCount(), 0);
    EXPECT_FALSE(clear->isVisible());
    QWidget *now = QApplication::focusWidget();
    EXPECT_EQ(now, page->findChild<QComboBox *>("applyReasonToAll")) << (now ? now->objectName().toStdString() : "none");
}

// Left with Back while its records went, the page still tells their outcome, but not to the next
// user after a sign-out, nor over another school chosen meanwhile.
TEST_F(MarkAbsentTest, AnOutcomeAfterASignOutOrASchoolSwitchIsNotToldToTheNextOne) {
    backend.reply("addDailyActivity", ok());
    struct Case {
        const char *name;
        std::function<void()> leave;
        bool told;
    } cases[] = {
        {"same user, same school", [] {}, true},
        {"school switch",
         [] { chooseSchool(QStringLiteral("78")); },
         false},
        {"sign-out", [] { Di::find<UserController>().clearLoginData(); }, false},
    };
    followSessionAndSchool();
    const TeachersModel teacher = Di::find<UserController>().teacherRecord.get();
    const ClassesModel cls = classes->selectedClass.get();
    for (const Case &c : cases) {
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().teacherRecord.set(teacher);
        ChannelsModel first = Di::find<ChannelController>().selectedChannel.get();
        first.ChannelID = QStringLiteral("77");
        Di::find<ChannelController>().selectedChannel.set(first);
        classes->selectedClass.set(cls);
        backend.clearRequests();
        backend.hold("addDailyActivity"); // answered only after Back and the leaving
        MarkAbsentPage *page = openPage(three(), false);
        ASSERT_TRUE(page) << c.name;
        page->findChild<QAbstractButton *>("markAbsentSubmit")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 2; })) << c.name;
        toaster.shown.clear();
        Navigator::instance().back(); // Back while the records are out
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        c.leave();
        backend.release("addDailyActivity");
        EXPECT_TRUE(testutil::waitForAnswers()); // the answers land
        EXPECT_EQ(toastTexts().contains("Success: Marked 2 learners as absent"), c.told)
            << c.name << ": " << toastTexts().join("|").toStdString();
    }
}

// The reason list is the school's and the pick the user's: neither is offered to the next school
// or the next user, and a list still out when they leave is not taken in.
TEST_F(MarkAbsentTest, ASchoolSwitchOrASignOutForgetsTheReasonsAndThePick) {
    struct Case {
        const char *name;
        std::function<void()> leave;
    } cases[] = {
        {"school switch",
         [] { chooseSchool(QStringLiteral("78")); }},
        {"sign-out", [] { Di::find<UserController>().clearLoginData(); }},
    };
    const Json list = ok(Json::array({Json{{"ID", "9"}, {"ReasonID", "R09"}, {"Reason", "Weather"}}}));
    for (const Case &c : cases) {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel first = channels.selectedChannel.get();
        first.ChannelID = QStringLiteral("77");
        channels.selectedChannel.set(first);
        sasams->absentReasons.set({reason("1", "R01", "Illness")});
        sasams->setSelectedReason(reason("1", "R01", "Illness"));
        backend.reply("SAMS_getAbsentReasonsDropdown", list);
        backend.hold("SAMS_getAbsentReasonsDropdown"); // answered only once the school or user is left
        backend.clearRequests();
        auto late = sasams->fetchSasamsAbsentReasonsDropdown(); // the last school's list, still out
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("SAMS_getAbsentReasonsDropdown") == 1; })) << c.name;

        c.leave();
        EXPECT_FALSE(sasams->selectedReason.get().has_value()) << c.name;
        EXPECT_TRUE(sasams->absentReasons.get().isEmpty()) << c.name;
        backend.release("SAMS_getAbsentReasonsDropdown");
        await(std::move(late));
        EXPECT_TRUE(sasams->absentReasons.get().isEmpty()) << c.name;

        // The next absence form loads the list again.
        MarkAbsentForm form(three(), false);
        await(form.loadReasons());
        EXPECT_EQ(backend.count("SAMS_getAbsentReasonsDropdown"), 2) << c.name;
        ASSERT_EQ(sasams->absentReasons.get().size(), 1) << c.name;
        EXPECT_EQ(sasams->absentReasons.get()[0].reason, "Weather") << c.name;
    }
}

// A learner whose record names no register class showed 'None' under the name, as if that were
// the class; the line is left out then, and a register class that is there still shows.
TEST_F(MarkAbsentTest, ALearnerWithoutARegisterClassShowsNoneOfIt) {
    const QList<LearnersModal> learners = {
        LearnersModal::fromJson(Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}}),
        LearnersModal::fromJson(Json{{"ID", "12"}, {"FullName", "Kagiso Radebe"}, {"RegKlas", ""}}),
        LearnersModal::fromJson(Json{{"ID", "13"}, {"FullName", "Anele Mthembu"}, {"RegKlas", "7B"}}),
    };
    MarkAbsentPage *page = openPage(learners, false);
    ASSERT_TRUE(page);
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        QWidget *card = page->findChild<QWidget *>(QStringLiteral("absentCard%1").arg(i));
        ASSERT_TRUE(card);
        for (QLabel *l : card->findChildren<QLabel *>())
            if (l->objectName().isEmpty() && !l->text().isEmpty() && l->text() != "✔" && l->text().size() > 1)
                shown << l->text();
    }
    EXPECT_EQ(shown, QStringList({"7B"}));
}

// Every card showed the learner's initial only, though the photo on the server is what a teacher
// knows the learner by. The photo is asked for by the admission number (by the id without one);
// a learner the server has no photo of keeps the initial.
TEST_F(MarkAbsentTest, EachCardShowsTheLearnersPhotoOrItsInitial) {
    static constexpr const char *kPhotoPath = "/api_web/services/proxy/learnerPhoto.php";
    DefaultCacheManager::instance().emptyCache();
    LearnerPhotos::instance().clear();
    auto cleanUp = qScopeGuard([] { LearnerPhotos::instance().clear(); });
    QByteArray png;
    QImage red(60, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    backend.replyWith(kPhotoPath, [png](const StandInRequest &r) {
        if (r.field("id") == "1101" || r.field("id") == "12")
            return StandInReply{.status = 200, .body = png, .contentType = "image/png"};
        return StandInReply{.status = 404, .body = "no photo", .contentType = "text/plain"};
    });
    const QList<LearnersModal> learners = {learner("11", "Zoe", "Steyn", "1101"), learner("12", "Sam", "Blank", ""),
                                           learner("13", "Kagiso", "Radebe", "1103")};
    MarkAbsentPage *page = openPage(learners, false);
    ASSERT_TRUE(page);
    auto avatar = [page](int i) { return page->findChild<QLabel *>(QStringLiteral("absentAvatar%1").arg(i)); };
    ASSERT_TRUE(avatar(0) && avatar(1) && avatar(2));
    ASSERT_TRUE(testutil::waitUntil([&] { return !avatar(0)->pixmap().isNull() && !avatar(1)->pixmap().isNull(); }));
    ASSERT_TRUE(testutil::waitUntil(
        [] { return LearnerPhotos::instance().state(LearnerPhotos::addressFor("1103")) == LearnerPhotos::State::Missing; }));
    QStringList asked;
    for (const StandInRequest &r : backend.requests(kPhotoPath))
        asked << r.field("id");
    asked.sort();
    EXPECT_EQ(asked, QStringList({"1101", "1103", "12"}));
    const QImage photo = avatar(0)->pixmap().toImage();
    EXPECT_EQ(photo.pixelColor(photo.width() / 2, photo.height() / 2), QColor(Qt::red));
    EXPECT_TRUE(avatar(1)->text().isEmpty());
    EXPECT_TRUE(avatar(2)->pixmap().isNull());
    EXPECT_EQ(avatar(2)->text(), "K");
}

// A record without a full name stood on the page as a card without a name, its reason box said as
// 'Reason for ' alone.
TEST_F(MarkAbsentTest, ALearnerWithoutAFullNameIsStillNamed) {
    const struct {
        Json record;
        const char *name;
    } cases[] = {{Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}}, "Zoe Steyn"},
                 {Json{{"ID", "12"}, {"Name", "Kagiso"}, {"Surname", "Radebe"}}, "Kagiso Radebe"},
                 {Json{{"ID", "13"}, {"FullName", ""}, {"Name", "Anele"}}, "Anele"},
                 {Json{{"ID", "14"}, {"Toelatingsnommer", "1104"}}, "1104"}};
    QList<LearnersModal> learners;
    for (const auto &c : cases)
        learners << LearnersModal::fromJson(c.record);
    MarkAbsentPage *page = openPage(learners, false);
    ASSERT_TRUE(page);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        auto *name = page->findChild<QLabel *>(QStringLiteral("absentName%1").arg(i));
        auto *box = page->findChild<QComboBox *>(QStringLiteral("absentReason%1").arg(i));
        ASSERT_TRUE(name && box);
        EXPECT_EQ(name->text(), cases[i].name);
        EXPECT_EQ(box->accessibleName(), QStringLiteral("Reason for ") + cases[i].name);
    }
}

// The submit button pressed from the keyboard is off while the records go: the keyboard waits on
// the page rather than passing on to another control (which the next key would press), and is
// back on the button when the records come back unrecorded.
TEST_F(MarkAbsentTest, TheKeyboardStaysOnSubmitThroughARunThatFails) {
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        backend.reply("addDailyActivity", refused("Closed"));
        backend.hold("addDailyActivity"); // refused once the keyboard has been seen while it is out
        toaster.shown.clear();
        MarkAbsentPage *page = openPage(three(), false);
        ASSERT_TRUE(page);
        page->form()->applyToAll("R01");
        auto *submit = page->findChild<QAbstractButton *>("markAbsentSubmit");
        auto *back = page->findChild<QAbstractButton *>("markAbsentBack");
        ASSERT_TRUE(submit && back);
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        submit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(submit->hasFocus());
        QTest::keyClick(submit, key);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->form()->submitting(); })) << key;
        EXPECT_FALSE(back->hasFocus()) << key;
        EXPECT_TRUE(page->isAncestorOf(host.focusWidget())) << key;
        backend.release("addDailyActivity");
        ASSERT_TRUE(toasted("Error: 2 learners could not be recorded. They are still listed: send them again.")) << key;
        EXPECT_TRUE(submit->isEnabled()) << key;
        EXPECT_TRUE(submit->hasFocus()) << key;
    }
}

// The bar and the submit button of either mode read at 4.5:1 or better: in sign-out mode the
// white title and "Mark 1 Learner Absent" were on a light deep orange, at 3.2:1.
TEST_F(MarkAbsentTest, BothModesReadOnTheirColours) {
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "sign-out" : "absent");
        MarkAbsentPage *page = openPage({learner("11", "Zoe", "Steyn", "1101")}, signOut);
        ASSERT_TRUE(page);
        QApplication::processEvents();
        QStringList faint;
        for (const testutil::FaintText &t : testutil::faintTextList(&host, page))
            if (t.text == MarkAbsentForm::buttonText(1) || t.text == page->findChild<QLabel *>("markAbsentTitle")->text())
                faint << QStringLiteral("%1 at %2:1").arg(t.text).arg(t.ratio);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(", ").toStdString();
        Navigator::instance().back();
        QApplication::processEvents();
    }
}
