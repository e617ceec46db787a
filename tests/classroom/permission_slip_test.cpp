// Permission slips: who is refused (absent, no roll call, nobody), the request and the parents'
// text, the states shown at once and put back when the backend refuses, the slip page and the
// class form, and the extra destination preset of school "6".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QPushButton>
#include <QScopeGuard>
#include <QApplication>
#include <QTest>

#include <functional>

#include "answers_util.h"
#include "classroom_world.h"
#include "recording_offline_queue.h"
#include "controllers/classroom/learner_management.h"
#include "controllers/classroom/learner_sheet_actions.h"
#include "controllers/classroom/permission_slip.h"
#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "core/async.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "ui/navigator.h"
#include "views/classroom/class_permission_slip_form.h"
#include "views/classroom/learner_sheet.h"
#include "views/classroom/permission_slip_page.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/style/app_style.h"

namespace permission_slip_test_detail {
std::optional<QTime> nextTime; // what the time picker answers
QCoro::Task<std::optional<QTime>> pickNext(QTime) { co_return nextTime; }
} // namespace permission_slip_test_detail

class PermissionSlipTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        showAppOn(host, 1000, 800);
        Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(10, 30, 40)));
        // The class page's reload comes after the slip's outcome.
        backend.reply("getChildrenDetails", ok(Json::array()));
        backend.delay("getChildrenDetails", 4000);
        QObject::connect(&classes->refreshRequested, &Notifier::changed, &host, [this] {
            if (classes->refreshRequested.get()) {
                ++reloadsAsked;
                sentAtReload = backend.count("addDailyActivity");
            }
        });
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        ClassroomWorld::TearDown();
    }
    static LearnersModal with(LearnersModal l, bool absent, bool absentNoReason, std::optional<bool> rollCall) {
        l.isAbsent = absent;
        l.isAbsentWithoutReason = absentNoReason;
        l.isHasRollCall = rollCall;
        return l;
    }
    PermissionSlipPage *openPage(const QString &schoolId = QStringLiteral("77")) {
        ChannelsModel school = Di::find<ChannelController>().selectedChannel.get();
        school.ChannelID = schoolId;
        Di::find<ChannelController>().selectedChannel.set(school);
        fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/permissionSlipPage")), "open");
        PermissionSlipPage *page = nullptr;
        testutil::waitOrEnd([&] { return (page = qobject_cast<PermissionSlipPage *>(Navigator::instance().currentPage())); }, "the permission slip page");
        return page;
    }
    // The class form for `learners`, once it shows; null when it does not.
    static ClassPermissionSlipForm *openForm(const QList<LearnersModal> &learners) {
        ClassPermissionSlipForm *form = nullptr;
        if (!ClassPermissionSlipForm::open(learners))
            return nullptr;
        testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return top && (form = top->findChild<ClassPermissionSlipForm *>());
        });
        return form;
    }
    void flagsOn(const QString &id, bool slip, bool present, bool notInClass) {
        const LearnersModal &l = inList(id);
        EXPECT_EQ(l.isPermissionSlipOngoing.value_or(false), slip) << id.toStdString();
        EXPECT_EQ(l.isPresent.value_or(false), present) << id.toStdString();
        EXPECT_EQ(l.isNotInClass.value_or(false), notInClass) << id.toStdString();
    }
    QWidget host;
    int reloadsAsked = 0;
    int sentAtReload = -1; // records sent when the class page was last asked to reload
};

TEST_F(PermissionSlipTest, RefusalsNameTheLearnersAsEachScreenDoes) {
    const LearnersModal zoe = inList("11"), kagiso = inList("12"), anele = inList("13");
    LearnersModal noId = zoe;
    noId.id = QString();
    struct Case {
        const char *what;
        QList<LearnersModal> learners;
        std::optional<QString> page, form;
    } cases[] = {
        {"all present", {zoe, kagiso}, std::nullopt, std::nullopt},
        {"one absent", {with(zoe, true, false, true), kagiso},
         "The following are absent and cannot be given permission slips: Zoe Steyn. Please mark them as present first.",
         "The following learners are absent and cannot be given permission slips: Zoe Steyn. Please mark them as present first."},
        {"absent first, then no roll call", {with(zoe, false, true, true), with(kagiso, true, false, true), with(anele, false, false, false)},
         "The following are absent and cannot be given permission slips: 2 learners. Please mark them as present first.",
         "The following learners are absent and cannot be given permission slips: Zoe Steyn, Kagiso Radebe. Please mark them as present first."},
        {"no roll call (unset counts)", {zoe, with(anele, false, false, std::nullopt)},
         "The following have not been marked present at school today: Anele Mthembu. Please complete roll call first.",
         "The following learners have not been marked present at school today: Anele Mthembu. Please complete roll call first."},
        {"nobody", {}, PermissionSlip::kNobodySelected, PermissionSlip::kNobodySelected},
        {"nobody with an id", {noId}, PermissionSlip::kNobodySelected, PermissionSlip::kNobodySelected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PermissionSlip::refusal(c.learners, true), c.page);
        EXPECT_EQ(PermissionSlip::refusal(c.learners, false), c.form);
    }
}

TEST_F(PermissionSlipTest, PageSendsOneRecordAfterGoingBackToTheClass) {
    backend.reply("addDailyActivity", ok());
    LearnersModal noId = inList("13");
    noId.id = QString();
    classes->selectedLearners.set({inList("11"), inList("12"), noId});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    Clock::advance(5 * 60 * 1000); // the slip keeps the minute the page was opened
    page->reasonField()->setText("  Sick  ");
    page->findChild<QCheckBox *>("preset Office")->click();
    EXPECT_EQ(page->whereField()->text(), "Office");
    page->add();
    flagsOn("11", true, false, true);
    flagsOn("12", true, false, true);
    EXPECT_FALSE(toastTexts().contains("Success: Permission slip processed")); // not before the school has it
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    EXPECT_TRUE(toasted("Success: Permission slip processed"));
    const auto sent = backend.last("addDailyActivity");
    EXPECT_EQ(sent->field("LIDs"), "11,12,");
    EXPECT_EQ(sent->field("TID"), "2001");
    EXPECT_EQ(sent->field("Reason"), "Sick");
    EXPECT_EQ(sent->field("Where"), "Office");
    EXPECT_EQ(sent->field("absent"), "0");
    EXPECT_EQ(sent->field("startTime"), "2026-03-05T10:30:00.000");
    EXPECT_EQ(sent->field("endTime"), "");
    EXPECT_EQ(sent->field("periode"), "");
    EXPECT_EQ(sent->field("KID"), "401");
    EXPECT_EQ(sent->field("RegKlas"), "1");
    EXPECT_EQ(sent->field("absentReason"),
              "Permission Slip Alert: 2 learners has been granted permission to go to Office for the following reason: Sick. "
              "Time: 2026-03-05T10:30:00.000. Granted by: Mr Sipho Dube. Please contact the school if you have any concerns.");
    EXPECT_TRUE(testutil::waitUntil([&] { return reloadsAsked > 0; }));
}

// The learners picked keep the records of when they were picked: one marked absent since, or one
// whose class was read again without a roll call, is refused by what the class holds now.
TEST_F(PermissionSlipTest, ALearnerMarkedAbsentAfterBeingPickedIsRefused) {
    backend.reply("addDailyActivity", ok());
    const QList<LearnersModal> picked{inList("11"), inList("12")};
    classes->selectedLearners.set(picked);
    LearnerStatusOps::optimisticallyUpdateLearnerStatus("12", StatusChange::absentWithReason("Illness"));

    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    page->reasonField()->setText("Sick");
    page->whereField()->setText("Office");
    page->add();
    EXPECT_TRUE(toasted(PermissionSlip::kRefusalTitle + ": The following are absent and cannot be given permission slips: "
                                                        "Kagiso Radebe. Please mark them as present first."));
    flagsOn("11", false, true, false);

    // The class form, opened for the learners as picked, after a reload without Zoe's roll call.
    LearnersModal noRollCall = inList("11");
    noRollCall.isHasRollCall = false;
    classes->gLearnesList.mutate([&](QList<LearnersModal> &l) { l[0] = noRollCall; });
    EXPECT_FALSE(await(ClassPermissionSlipForm::process({picked[0]}, "Sick", QTime(10, 30), "Office")));
    EXPECT_TRUE(toasted(PermissionSlip::kRefusalTitle + ": The following learners have not been marked present at school today: "
                                                        "Zoe Steyn. Please complete roll call first."));
    flagsOn("11", false, true, false);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

TEST_F(PermissionSlipTest, RefusedRecordPutsTheLearnersBack) {
    backend.reply("addDailyActivity", refused("Not allowed"));
    classes->selectedLearners.set({inList("12")});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    page->reasonField()->setText("Need To Go");
    page->whereField()->setText("Bathroom");
    page->add();
    flagsOn("12", true, false, true);
    ASSERT_TRUE(toasted("Error: Failed to process permission slip - status reverted"));
    flagsOn("12", false, true, false);
    EXPECT_EQ(inList("12").absentReason, QString());
    // Opened again for the same learner, the page has what was typed; only for them.
    classes->selectedLearners.set({inList("11")});
    page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->whereField()->text(), "");
    classes->selectedLearners.set({inList("12")});
    page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->reasonField()->text(), "Need To Go");
    EXPECT_EQ(page->whereField()->text(), "Bathroom");
    EXPECT_TRUE(page->findChild<QCheckBox *>("preset Bathroom")->isChecked());
    // Cleared by the teacher: nothing is kept.
    page->reasonField()->clear();
    page->whereField()->clear();
    page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->whereField()->text(), "");

    // The class form: the same rollback, its own wording.
    const bool ok = await(ClassPermissionSlipForm::process({inList("11")}, "Sick", QTime(9, 5), "Office"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(toastTexts().contains("Success: Permission slip processed for 1 learner")); // never before the backend holds it
    EXPECT_TRUE(toastTexts().contains("Error: Failed to create permission slip - status reverted"));
    flagsOn("11", false, true, false);
    EXPECT_TRUE(backend.last("addDailyActivity")->field("absentReason").contains("Zoe Steyn has been granted permission to go to Office"));
    EXPECT_TRUE(backend.last("addDailyActivity")->field("absentReason").contains("Time: 9:05 AM."));
    EXPECT_EQ(backend.last("addDailyActivity")->field("startTime"), "2026-03-05T09:05:00.000");
}

// No reply in time (a proxy's 504): the slip may be recorded, so the learners are not put back as
// refused; the class is read again, the slip's text is kept, and the teacher checks first.
TEST_F(PermissionSlipTest, ASlipWithoutAReplyIsNotCalledFailedAndTheClassIsReadAgain) {
    backend.replyRaw("addDailyActivity", 504, "<html>Gateway Timeout</html>", "text/html");
    const QString told = "Error: No reply came in time: the permission slip may have been created. Please check the learners' status "
                         "before creating it again.";
    EXPECT_FALSE(await(ClassPermissionSlipForm::process({inList("11")}, "Sick", QTime(9, 5), "Office")));
    EXPECT_TRUE(toastTexts().contains(told)) << toastTexts().join("\n").toStdString();
    EXPECT_FALSE(toastTexts().join("|").contains("status reverted"));
    EXPECT_EQ(reloadsAsked, 1);
    EXPECT_EQ(backend.count("addDailyActivity"), 1);

    toaster.shown.clear();
    classes->selectedLearners.set({inList("12")});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    page->reasonField()->setText("Need To Go");
    page->whereField()->setText("Bathroom");
    page->add();
    ASSERT_TRUE(toasted(told));
    EXPECT_FALSE(toastTexts().join("|").contains("status reverted"));
    EXPECT_EQ(reloadsAsked, 2);
    EXPECT_EQ(backend.count("addDailyActivity"), 2);
}

// The page and the form have gone when a slip's outcome comes: after a sign-out (the next user
// signed in) or at another school meanwhile, nothing of it is said, the class is not read again
// for it, and the learners listed there with the same ids keep the status they have there.
TEST_F(PermissionSlipTest, ASlipAnsweredAfterASignOutOrASchoolSwitchIsNeitherToldNorPutBack) {
    struct Case {
        const char *name;
        bool page; // else the class form
        bool anotherSchool; // else another session
        Json reply;
    } cases[] = {{"page, next user, refused", true, false, refused("Not allowed")},
                 {"page, another school, refused", true, true, refused("Not allowed")},
                 {"page, next user, done", true, false, ok()},
                 {"form, next user, refused", false, false, refused("Not allowed")},
                 {"form, another school, refused", false, true, refused("Not allowed")},
                 {"form, another school, done", false, true, ok()}};
    const auto sessionOfTheTest = HttpService::instance().hooks().token;
    const auto schoolOfTheTest = HttpService::instance().hooks().schoolId;
    const ClassesModel classOfTheTest = classes->selectedClass.get();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpService::instance().hooks().token = sessionOfTheTest;
        HttpService::instance().hooks().schoolId = schoolOfTheTest;
        backend.reply("addDailyActivity", c.reply);
        // The slip and the class page's reads are answered only after the change below.
        backend.hold("addDailyActivity");
        backend.hold("getChildrenDetails");
        toaster.shown.clear();
        const int before = backend.count("addDailyActivity");
        std::optional<QCoro::Task<bool>> form;
        if (c.page) {
            classes->selectedLearners.set({inList("12")});
            PermissionSlipPage *page = openPage();
            ASSERT_TRUE(page);
            page->reasonField()->setText("Need To Go");
            page->whereField()->setText("Bathroom");
            page->add();
        } else {
            form.emplace(ClassPermissionSlipForm::process({inList("12")}, "Sick", QTime(9, 5), "Office"));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == before + 1; }));
        // Meanwhile: another user signs in, or another school is chosen (the class controller lets
        // the last one's class go, as sign-out and the switch have it do), and its list is read
        // (learner 12 there is out of class).
        if (c.anotherSchool) {
            HttpService::instance().hooks().schoolId = [] { return QStringLiteral("502"); };
            classes->forgetSchool();
        } else {
            HttpService::instance().hooks().token = [] { return QStringLiteral("next-users-token"); };
            classes->clearForSignOut();
        }
        const int reloadsBefore = reloadsAsked;
        LearnersModal there = learner("12", "Kagiso", "Radebe", "1102");
        there.isPresent = false;
        there.isNotInClass = true;
        classes->gLearnesList.set({there});
        backend.release("addDailyActivity");
        backend.release("getChildrenDetails");
        if (form) {
            EXPECT_EQ(await(std::move(*form)), c.reply["success"].get<bool>());
        }
        // Every answer in, the slip's and the class page's own read begun before the change.
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(toastTexts().join("|").contains("ermission slip")) << toastTexts().join("|").toStdString();
        EXPECT_EQ(reloadsAsked, reloadsBefore);
        EXPECT_EQ(classes->gLearnesList.get().size(), 1);
        flagsOn("12", false, false, true);
        classes->selectedClass.set(classOfTheTest);
        classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102"),
                                   learner("13", "Anele", "Mthembu", "1103")});
    }
    HttpService::instance().hooks().token = sessionOfTheTest;
    HttpService::instance().hooks().schoolId = schoolOfTheTest;
}

TEST_F(PermissionSlipTest, ClassFormReloadsTheClassOnlyOnceTheSlipIsRecorded) {
    backend.reply("addDailyActivity", ok());
    EXPECT_TRUE(await(ClassPermissionSlipForm::process({inList("11"), inList("12")}, "Sick", QTime(9, 5), "Office")));
    EXPECT_EQ(reloadsAsked, 1);
    EXPECT_EQ(sentAtReload, 1);
    EXPECT_EQ(backend.last("addDailyActivity")->field("LIDs"), "11,12,");
    EXPECT_TRUE(toastTexts().contains("Success: Permission slip processed for 2 learners"));
}

// Offline the slip is kept to be sent later: the class form and the learner sheet say so, not that
// it was processed (the parents have not been told yet).
TEST_F(PermissionSlipTest, ASlipKeptOfflineIsNotReportedAsProcessed) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>()> run;
        const char *notShown;
    } cases[] = {
        {"class form", [this] { return ClassPermissionSlipForm::process({inList("11"), inList("12")}, "Sick", QTime(9, 5), "Office"); },
         "Success: Permission slip processed for 2 learners"},
        {"learner sheet", [this] { return LearnerSheetActions::processPermissionSlip(inList("11"), "Sick", QTime(9, 5), "Office"); },
         "Success: Permission slip processed for Zoe Steyn"},
    };
    for (const Case &c : cases) {
        RecordingOfflineQueue queue;
        setOnline(false);
        toaster.shown.clear();
        EXPECT_TRUE(await(c.run())) << c.name;
        EXPECT_EQ(queue.endpoints, QStringList{"addDailyActivity"}) << c.name;
        EXPECT_TRUE(toastTexts().contains("Saved offline: The permission slip will be sent once you are back online."))
            << c.name << ": " << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().contains(c.notShown)) << c.name;
        setOnline(true);
    }
    // The slip page goes back to the class before sending: the same words reach the class page.
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    classes->selectedLearners.set({inList("12")});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    page->reasonField()->setText("Sick");
    page->whereField()->setText("Office");
    page->add();
    ASSERT_TRUE(toasted("Saved offline: The permission slip will be sent once you are back online."))
        << toastTexts().join("|").toStdString();
    EXPECT_EQ(queue.endpoints, QStringList{"addDailyActivity"});
    EXPECT_FALSE(toastTexts().contains("Success: Permission slip processed"));
    setOnline(true);
}

// The page left without Add (for another page) keeps what was typed for its next opening for the
// same learners; nothing is sent.
TEST_F(PermissionSlipTest, PageLeftWithoutAddKeepsWhatWasTyped) {
    const auto leave = [] {
        fireAndForget(Navigator::instance().offAllNamed(QStringLiteral("/ClassManagementPage")), "leave");
        const bool left = testutil::waitUntil([] { return !qobject_cast<PermissionSlipPage *>(Navigator::instance().currentPage()); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the window's loop does once the page has gone
        return left;
    };
    classes->selectedLearners.set({inList("11"), inList("12")});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    page->reasonField()->setText("Dentist");
    page->whereField()->setText("Main gate");
    ASSERT_TRUE(leave());
    classes->selectedLearners.set({inList("11")});
    page = openPage(); // other learners: an empty page
    ASSERT_TRUE(page);
    EXPECT_EQ(page->reasonField()->text(), "");
    ASSERT_TRUE(leave());
    classes->selectedLearners.set({inList("11"), inList("12")});
    page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->reasonField()->text(), "Dentist");
    EXPECT_EQ(page->whereField()->text(), "Main gate");
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    page->reasonField()->clear();
    page->whereField()->clear();
    ASSERT_TRUE(leave());
}

// The class form's reason or place left empty was said only in the message bar, the keyboard left
// on Add: the first of them takes the keyboard and a screen reader hears why there, until it is
// filled (typed or ticked). Nothing is sent.
TEST_F(PermissionSlipTest, ClassFormLeftIncompleteSendsTheKeyboardToTheFieldLeftEmpty) {
    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11"), inList("12")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    const QString why = "Please add a reason and where.";
    for (const bool reasonGiven : {false, true}) {
        SCOPED_TRACE(reasonGiven ? "the place" : "the reason");
        if (reasonGiven) {
            form->findChild<QCheckBox *>("formNeedToGo")->click();
            EXPECT_EQ(form->reasonField()->accessibleDescription(), QString());
        }
        form->findChild<QAbstractButton *>("formAdd")->setFocus();
        toaster.shown.clear();
        form->add();
        EXPECT_TRUE(toasted("Error: " + why));
        QLineEdit *refused = reasonGiven ? form->whereField() : form->reasonField();
        EXPECT_EQ(form->window()->focusWidget(), refused);
        EXPECT_EQ(refused->accessibleDescription(), why);
    }
    form->findChild<QCheckBox *>("form Office")->click();
    EXPECT_EQ(form->whereField()->accessibleDescription(), QString());
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    KPopup::closeTop();
}

// The class form had gone when its slip was refused: opened again by the same teacher for the same
// learners at the same school it has the reason and place (once), and "Success" was never shown.
TEST_F(PermissionSlipTest, ClassFormKeepsARefusedSlipForTheNextOpening) {
    backend.reply("addDailyActivity", refused("Not allowed"));
    const auto closeForm = [] {
        KPopup::closeTop();
        return testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); });
    };
    ClassPermissionSlipForm *form = openForm({inList("11"), inList("12")});
    ASSERT_TRUE(form);
    form->reasonField()->setText("Dentist");
    form->whereField()->setText("Main gate");
    form->add();
    ASSERT_TRUE(toasted("Error: Failed to create permission slip - status reverted"));
    EXPECT_FALSE(toastTexts().join("|").contains("Success"));
    flagsOn("11", false, true, false);
    flagsOn("12", false, true, false);
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    form = openForm({inList("11")}); // other learners: an empty form
    ASSERT_TRUE(form);
    EXPECT_EQ(form->reasonField()->text(), "");
    ASSERT_TRUE(closeForm());
    // The same learner ids at another school are other learners: an empty form there.
    const auto schoolOfTheTest = HttpService::instance().hooks().schoolId;
    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("502"); };
    form = openForm({inList("11"), inList("12")});
    HttpService::instance().hooks().schoolId = schoolOfTheTest;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->reasonField()->text(), "");
    EXPECT_EQ(form->whereField()->text(), "");
    ASSERT_TRUE(closeForm());
    form = openForm({inList("11"), inList("12")});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->reasonField()->text(), "Dentist");
    EXPECT_EQ(form->whereField()->text(), "Main gate");
    // Cleared by the teacher: nothing is kept.
    form->reasonField()->clear();
    form->whereField()->clear();
    ASSERT_TRUE(closeForm());
    form = openForm({inList("11"), inList("12")});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->whereField()->text(), "");
    ASSERT_TRUE(closeForm());
}

// The class form closed without Add (Cancel, Escape, a click outside) keeps what was typed for the
// next opening for the same learners, and never in place of a refused slip still kept.
TEST_F(PermissionSlipTest, ClassFormClosedWithoutAddKeepsWhatWasTyped) {
    // The window goes on with its events before the teacher's next press.
    const auto closed = [] {
        const bool gone = testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); });
        QCoreApplication::processEvents();
        return gone;
    };
    const std::pair<const char *, std::function<void(ClassPermissionSlipForm *)>> ways[] = {
        {"Cancel", [](ClassPermissionSlipForm *f) { f->findChild<QPushButton *>("formCancel")->click(); }},
        {"Escape", [](ClassPermissionSlipForm *f) { QTest::keyClick(f->reasonField(), Qt::Key_Escape); }},
        {"closed", [](ClassPermissionSlipForm *) { KPopup::closeTop(); }}};
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        ClassPermissionSlipForm *form = openForm({inList("11"), inList("12")});
        ASSERT_TRUE(form);
        form->reasonField()->setText("Dentist");
        form->whereField()->setText("Main gate");
        close(form);
        ASSERT_TRUE(closed());
        form = openForm({inList("11")}); // other learners: an empty form
        ASSERT_TRUE(form);
        EXPECT_EQ(form->reasonField()->text(), "");
        KPopup::closeTop();
        ASSERT_TRUE(closed());
        form = openForm({inList("11"), inList("12")});
        ASSERT_TRUE(form);
        EXPECT_EQ(form->reasonField()->text(), "Dentist");
        EXPECT_EQ(form->whereField()->text(), "Main gate");
        form->reasonField()->clear();
        form->whereField()->clear();
        KPopup::closeTop();
        ASSERT_TRUE(closed());
    }
    EXPECT_EQ(backend.count("addDailyActivity"), 0);

    // A refused slip is kept; a form for other learners closed with typing does not replace it.
    backend.reply("addDailyActivity", refused("Not allowed"));
    EXPECT_FALSE(await(ClassPermissionSlipForm::process({inList("11"), inList("12")}, "Sick", QTime(9, 5), "Office")));
    ClassPermissionSlipForm *form = openForm({inList("11")});
    ASSERT_TRUE(form);
    form->reasonField()->setText("Bathroom");
    KPopup::closeTop();
    ASSERT_TRUE(closed());
    form = openForm({inList("11"), inList("12")});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->reasonField()->text(), "Sick");
    EXPECT_EQ(form->whereField()->text(), "Office");
    form->reasonField()->clear();
    form->whereField()->clear();
    KPopup::closeTop();
    ASSERT_TRUE(closed());
}

// A language chosen while the class form was open left its Cancel and Add in the old language; they
// follow the switch, and what the teacher typed stays.
TEST_F(PermissionSlipTest, ClassFormButtonsFollowALanguageSwitchAndTheTypingStays) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    form->reasonField()->setText("Dentist");
    form->whereField()->setText("Main gate");
    auto *cancel = form->findChild<QPushButton *>("formCancel");
    auto *add = form->findChild<QPushButton *>("formAdd");
    ASSERT_TRUE(cancel && add);
    EXPECT_EQ(add->text(), "Add");

    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    EXPECT_EQ(cancel->text(), "Kanselleer");
    EXPECT_EQ(add->text(), "Voeg By");
    EXPECT_EQ(add->accessibleName(), "Voeg By");
    EXPECT_EQ(form->reasonField()->text(), "Dentist");
    EXPECT_EQ(form->whereField()->text(), "Main gate");
    loc.appliedLocale.set(QLocale(QLocale::English));
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// Cancel and Add take their texts from the catalogue, which a downloaded language file refines:
// an '&' there is shown and said, not taken for a shortcut letter.
TEST_F(PermissionSlipTest, ClassFormButtonsShowAnAmpersandOfADownloadedText) {
    ASSERT_EQ(AppLocalizations::mergeLanguageData("en", Json{{"cancel", "Stop & Go Back"}, {"add", "Add&Send"}}), 2);
    const auto builtIn = qScopeGuard([] { AppLocalizations::clearMerged("en"); });
    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    const QList<std::pair<const char *, QString>> cases{{"formCancel", QStringLiteral("Stop & Go Back")},
                                                        {"formAdd", QStringLiteral("Add&Send")}};
    for (const auto &[name, written] : cases) {
        auto *button = form->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << name; // no shortcut letter
        EXPECT_EQ(button->text().toStdString(), QString(written).replace("&", "&&").toStdString()) << name; // drawn with its '&'
        EXPECT_EQ(button->accessibleName().toStdString(), written.toStdString()) << name;
    }
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

TEST_F(PermissionSlipTest, NobodySelectedIsRefusedAndNothingIsSent) {
    classes->selectedLearners.set({});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    page->reasonField()->setText("Sick");
    page->whereField()->setText("Office");
    page->add();
    EXPECT_TRUE(toastTexts().contains(PermissionSlip::kRefusalTitle + ": " + PermissionSlip::kNobodySelected));
    EXPECT_FALSE(ClassPermissionSlipForm::open({}));
    EXPECT_FALSE(await(ClassPermissionSlipForm::process({}, "Sick", QTime(9, 0), "Office")));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    EXPECT_EQ(qobject_cast<PermissionSlipPage *>(Navigator::instance().currentPage()), page);
}

TEST_F(PermissionSlipTest, SchoolSixOffersTheDisciplinePreset) {
    EXPECT_STREQ(PermissionSlip::kDisciplinePresetSchoolId, "6");
    EXPECT_EQ(PermissionSlip::pagePresets("6"), (QStringList{"Bathroom", "Office", "To Teacher", "Dissipline Hoof"}));
    EXPECT_EQ(PermissionSlip::pagePresets("66"), (QStringList{"Bathroom", "Office", "To Teacher"}));
    PermissionSlipPage *page = openPage("6");
    ASSERT_TRUE(page);
    auto *preset = page->findChild<QCheckBox *>("preset Dissipline Hoof");
    ASSERT_TRUE(preset);
    preset->click();
    EXPECT_TRUE(preset->isChecked());
    page->whereField()->setText("Dissipline Hoof office");
    EXPECT_FALSE(preset->isChecked());
    EXPECT_FALSE(openPage("77")->findChild<QCheckBox *>("preset Dissipline Hoof"));
}

TEST_F(PermissionSlipTest, ClassFormChecksItsFieldsAndCountsLearners) {
    classes->selectedLearners.set({});
    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11"), inList("12")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    EXPECT_EQ(form->titleText(), "Permission Slip - 2 learners");
    form->whereField()->setText("Hall");
    form->add();
    EXPECT_TRUE(toastTexts().contains("Error: Please add a reason and where."));
    form->findChild<QCheckBox *>("form Office")->click();
    EXPECT_EQ(form->whereField()->text(), "Office");
    EXPECT_EQ(backend.count("addDailyActivity"), 0);

    // Times read the clock; an end before the start is refused and the end stays.
    EXPECT_EQ(form->startTime(), QTime(10, 30));
    permission_slip_test_detail::nextTime = QTime(9, 0);
    KDatePickers::setTimePicker(&permission_slip_test_detail::pickNext);
    await(form->pickEnd());
    EXPECT_EQ(form->endTime(), QTime(10, 30));
    EXPECT_TRUE(toastTexts().contains("Error: The end time cannot be before the start time."));
    permission_slip_test_detail::nextTime = QTime(11, 15);
    await(form->pickEnd());
    EXPECT_EQ(form->endTime(), QTime(11, 15));
    EXPECT_EQ(form->endField()->text(), "11:15 AM");
}

// The time fields were said as 'Start Time' and 'End Time' alone, so a blind teacher never heard
// the times the slip would carry; they are said with them, also after a time is picked.
TEST_F(PermissionSlipTest, ClassFormTimeFieldsAreSaidWithTheirTimes) {
    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    EXPECT_EQ(form->startField()->accessibleName(), "Start Time, 10:30 AM");
    EXPECT_EQ(form->endField()->accessibleName(), "End Time, 10:30 AM");
    KDatePickers::setTimePicker(&permission_slip_test_detail::pickNext);
    permission_slip_test_detail::nextTime = QTime(13, 5);
    await(form->pickEnd());
    EXPECT_EQ(form->endField()->accessibleName(), "End Time, 1:05 PM");
    permission_slip_test_detail::nextTime = QTime(14, 0);
    await(form->pickStart()); // the end follows a start moved past it
    EXPECT_EQ(form->startField()->accessibleName(), "Start Time, 2:00 PM");
    EXPECT_EQ(form->endField()->accessibleName(), "End Time, 2:00 PM");
    KDatePickers::setTimePicker(nullptr);
}

// Enter in a slip form's Reason goes on to Where, and Enter in Where adds the slip as Add does
// (Enter did nothing in either field), on the slip page and in the class form.
TEST_F(PermissionSlipTest, EnterGoesOnToWhereThenAddsTheSlip) {
    backend.reply("addDailyActivity", ok());
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto typeAndEnter = [](QLineEdit *reason, QLineEdit *where) {
        reason->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(reason, "Sick");
        QTest::keyClick(reason, Qt::Key_Return);
        EXPECT_TRUE(where->hasFocus());
        QTest::keyClicks(where, "Office");
        QTest::keyClick(where, Qt::Key_Return);
    };
    classes->selectedLearners.set({inList("11")});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    typeAndEnter(page->reasonField(), page->whereField());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    EXPECT_EQ(backend.last("addDailyActivity")->field("Where"), "Office");

    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("12")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    typeAndEnter(form->reasonField(), form->whereField());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 2; }));
    EXPECT_EQ(backend.last("addDailyActivity")->field("LIDs"), "12,");
    // Its outcome is told here, not in the next test.
    EXPECT_TRUE(toasted("Success: Permission slip processed for 1 learner"));
}

// The refusals that name the learners who cannot have a slip, the slip form's errors, the learner
// sheet's outcome of a removal and the learner look-up's: white text on a colour, each reading at
// 4.5:1 or better (the refusal read at 2.2:1 on its light orange, 3.2:1 from the learner sheet).
TEST_F(PermissionSlipTest, ItsBarsReadOnTheirColours) {
    PermissionSlip::showRefusal(*PermissionSlip::refusal({with(inList("11"), true, false, true)}, true));
    LearnerSheetActions::showRefusal(*LearnerSheetActions::permissionSlipRefusal(with(inList("11"), true, false, true)));
    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    form->add(); // neither reason nor where
    backend.reply("deleteLearnerFromClass", ok());
    EXPECT_TRUE(await(LearnerSheetActions::removeFromClass(inList("12"), "401", "Grade 7A Mathematics")));
    backend.reply("getLeerdersSpecific", ok(Json::object()));
    EXPECT_EQ(await(LearnerManagement::lookupCode("9999")), std::nullopt);
    QStringList said;
    for (const ToastRequest &t : toaster.shown) {
        if (t.textArgb == 0) // the toaster picks the text colour that reads
            continue;
        said << t.title;
        EXPECT_GE(KitColors::contrastRatio(QColor::fromRgba(t.textArgb), QColor::fromRgba(t.argb)), 4.5)
            << (t.title + ": " + t.message).toStdString();
    }
    // Each of them was shown (a slip of an earlier test answered meanwhile may add its own).
    EXPECT_EQ(said.count("Cannot Create Permission Slip"), 2) << said.join(", ").toStdString();
    for (const char *title : {"Error", "Success", "Not Found"})
        EXPECT_TRUE(said.contains(title)) << title << " in " << said.join(", ").toStdString();
}

// The class form and the slip page each tell a slip's outcome in bars of their own: the form's at
// the top with its red, the page's at the bottom with a darker red, both blue once confirmed; the
// page also notes the confirmation on the console.
TEST_F(PermissionSlipTest, EachScreenTellsTheOutcomeInItsOwnBars) {
    const auto byPage = [this] {
        PermissionSlipPage *page = openPage();
        ASSERT_TRUE(page);
        page->reasonField()->setText("Sick");
        page->whereField()->setText("Office");
        classes->selectedLearners.set({inList("11")});
        const int before = backend.count("addDailyActivity");
        page->add();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == before + 1; })) << toastTexts().join("|").toStdString();
    };
    const auto byForm = [this] { fireAndForget(ClassPermissionSlipForm::process({inList("11")}, "Sick", QTime(9, 5), "Office"), "slip"); };
    const struct {
        const char *name;
        std::function<void()> make;
        Json reply;
        const char *said;
        quint32 argb;
        ToastRequest::Position at;
    } cases[] = {
        {"form, confirmed", byForm, ok(), "Success: Permission slip processed for 1 learner", 0xFF3279B6, ToastRequest::Position::Top},
        {"form, refused", byForm, refused("Not allowed"), "Error: Failed to create permission slip - status reverted", 0xFFC62828,
         ToastRequest::Position::Top},
        {"page, refused", byPage, refused("Not allowed"), "Error: Failed to process permission slip - status reverted", 0xFFB00020,
         ToastRequest::Position::Bottom},
        {"page, confirmed", byPage, ok(), "Success: Permission slip processed", 0xFF3279B6, ToastRequest::Position::Bottom},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The class as at the start: the class page the slip page went back to read it again.
        classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101")});
        backend.reply("addDailyActivity", c.reply);
        toaster.shown.clear();
        capture->clear();
        c.make();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromUtf8(c.said)); }))
            << toastTexts().join("|").toStdString();
        const ToastRequest &t = toaster.shown[toastTexts().indexOf(QString::fromUtf8(c.said))];
        EXPECT_EQ(t.argb, c.argb);
        EXPECT_EQ(t.textArgb, 0xFFFFFFFFu);
        EXPECT_EQ(t.position, c.at);
        EXPECT_EQ(t.durationMs, 3000);
        EXPECT_EQ(consoleHas("✅ Permission slip API completed successfully"), QByteArray(c.name) == "page, confirmed");
    }
}

// Reason and Where are one line each: a reason pasted from a note with its line breaks went on
// into the parents' message with them. Both screens join the lines with a blank.
TEST_F(PermissionSlipTest, APastedLineBreakJoinsTheLinesInBothScreens) {
    const std::pair<QString, QString> pasted[] = {
        {"Sick\nleave", "Sick leave"}, {"Sick\r\n", "Sick"}, {"O'Brien\n<b>x</b>", "O'Brien <b>x</b>"},
        {"\xd8\xb2\xd9\x8a\xd9\x86\xd8\xa8\n\xf0\x9f\x98\x80", "\xd8\xb2\xd9\x8a\xd9\x86\xd8\xa8 \xf0\x9f\x98\x80"}};
    classes->selectedLearners.set({inList("11")});
    PermissionSlipPage *page = openPage();
    ASSERT_TRUE(page);
    for (const auto &[typed, shown] : pasted) {
        page->reasonField()->clear();
        page->reasonField()->insert(typed);
        EXPECT_EQ(page->reasonField()->text(), shown) << typed.toStdString();
    }
    backend.reply("addDailyActivity", ok());
    page->reasonField()->clear();
    page->reasonField()->insert("Sick\nleave");
    page->whereField()->insert("Sick\nbay");
    page->add();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    EXPECT_EQ(backend.last("addDailyActivity")->field("Reason"), "Sick leave");
    EXPECT_EQ(backend.last("addDailyActivity")->field("Where"), "Sick bay");

    ASSERT_TRUE(ClassPermissionSlipForm::open({inList("11")}));
    ClassPermissionSlipForm *form = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (form = top->findChild<ClassPermissionSlipForm *>());
    }));
    for (const auto &[typed, shown] : pasted) {
        for (QLineEdit *f : {form->reasonField(), form->whereField()}) {
            f->clear();
            f->insert(typed);
            EXPECT_EQ(f->text(), shown) << typed.toStdString();
        }
    }
}

// The learner sheet's slip has the same one-line Reason and Where.
TEST_F(PermissionSlipTest, TheLearnerSheetsSlipJoinsAPastedLineBreak) {
    PermissionSlipForm slip(inList("12"));
    for (QLineEdit *f : {slip.reasonField(), slip.whereField()}) {
        f->insert("Sick\nbay\r\n");
        EXPECT_EQ(f->text(), "Sick bay") << f->objectName().toStdString();
    }
}
