// The learner sheet's actions without their widgets: each action's request, its mark on the
// class list and its refused road; sign-out at the office in each language; the permission
// slip's refusals; removal from a class; face enrolment with a fake enrolment service.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <functional>
#include <map>

#include "answers_util.h"
#include "classroom_world.h"
#include "recording_offline_queue.h"
#include "controllers/classroom/learner_sheet_actions.h"
#include "controllers/classroom/learner_sheet_rules.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/settings/localization_controller.h"
#include "core/clock.h"
#include "core/settings.h"

namespace learner_sheet_actions_test_detail {
using Fields = std::map<std::string, std::string>;

// Writes each call into a list the test owns, so one comparison checks both the order and the
// arguments of init, enrolment and dispose. A test installs it through setPhotoFaceEnrollerFactory
// and never calls it directly.
struct FakeEnroller : LearnerSheetActions::PhotoFaceEnroller {
    // What enrollFromPhoto gives back: true stands for a face enrolled, false for none found. Each
    // new enroller starts at true unless the factory copies another value in.
    bool answer = true;
    // Borrowed from the test and null until the factory sets it. Each method writes through it
    // unchecked, so a factory has to set it before handing the enroller over, and the list has to
    // outlive the enroller.
    QStringList *calls = nullptr;
    QCoro::Task<> init() override {
        *calls << QStringLiteral("init");
        // Nothing is awaited here; this statement alone makes the function a coroutine. Without it
        // the body would run off the end of a function that has to return a task.
        co_return;
    }
    // The address is noted only as "photo", or "-" when empty, so the expected text does not hang
    // on the host or the session in it. Learner 12 of school 77 with a photo gives "enroll 12 77
    // photo"; learner 13 without one gives "enroll 13 77 -".
    QCoro::Task<bool> enrollFromPhoto(qint64 learnerId, qint64 schoolId, QString photoUrl) override {
        *calls << QStringLiteral("enroll %1 %2 %3").arg(learnerId).arg(schoolId).arg(photoUrl.isEmpty() ? "-" : "photo");
        const bool a = answer;
        co_return a;
    }
    QCoro::Task<> dispose() override {
        *calls << QStringLiteral("dispose");
        co_return;
    }
};
} // namespace learner_sheet_actions_test_detail

using learner_sheet_actions_test_detail::Fields;
namespace Sheet = LearnerSheetActions;

// Adds a fixed clock, a reason builder and a request check to the shared classroom. The tests lean
// on what that classroom holds: learners 11, 12 and 13 in that order, teacher 2001, class 401 open
// and school 77. Changing any of these there breaks the literals here.
class LearnerSheetActionsTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        // Times in the expected requests come from this moment. "Now" is sent as "2026-03-11
        // 10:15:30.000", while a form's chosen date takes only the time of day: 2026-03-09 becomes
        // "2026-03-09 10:15:30". Another time here means changing those strings too.
        Clock::setManual(QDateTime(QDate(2026, 3, 11), QTime(10, 15, 30)));
    }
    void TearDown() override {
        // The factories set by the enrolment tests capture local variables by reference, so one
        // left installed would point at dead variables in the next test. The test without a model
        // also needs no fake left behind. Factory and clock are shared by the whole process, which
        // is why both are put back after each test.
        Sheet::setPhotoFaceEnrollerFactory(nullptr);
        Clock::reset();
        ClassroomWorld::TearDown();
    }
    // The row's own ID is held at "1" while ReasonID varies, so a request with absentID "14" shows
    // that the ReasonID was sent and not the ID of the row.
    static SasamsAbsentReasonsModel reason(const char *id, const char *text) {
        return SasamsAbsentReasonsModel::fromJson(Json{{"ID", "1"}, {"ReasonID", id}, {"Reason", text}});
    }
    // Compares only the fields listed, in the last request to that action; a field left out of the
    // list is not looked at. With no request at all the ASSERT ends this helper, not the test that
    // called it. The name goes into each message, since many cases share these lines.
    void expectFields(const QString &action, const Fields &fields, const char *name) {
        const auto sent = backend.last(action);
        ASSERT_TRUE(sent.has_value()) << name;
        for (const auto &[k, v] : fields)
            EXPECT_EQ(sent->field(QString::fromStdString(k)), QString::fromStdString(v)) << name << " " << k;
    }
};

// Every status action: what it sends, the mark it leaves when confirmed, and the rollback with
// its message when the backend refuses.
TEST_F(LearnerSheetActionsTest, EachStatusActionSendsItsRequestAndRollsBackWhenRefused) {
    // One action with its expected traces. The success text is the first toast in both rounds, the
    // failure text is looked for only when refused, and statusAfter only when confirmed.
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>(LearnersModal)> run;
        const char *action;
        // A subset of the request. The first row for an endpoint spells out the common fields, and
        // later rows list mainly what sets them apart, such as descriptionEnd for the kinds of
        // marking back.
        Fields fields;
        const char *success;
        const char *failure;
        const char *statusAfter;
    };
    // An absence without reason sends absentID "0" and an empty absentReason, with the clock's
    // moment as both start and end. One with a reason sends that reason's id and text and the
    // chosen dates. The marking-back rows share one endpoint and differ in descriptionEnd, which
    // in all but the first names the teacher.
    const Case cases[] = {
        {"absent without reason", [](LearnersModal l) { return Sheet::absentWithoutReason(l, "Periode 3", "Day 5"); },
         "addDailyActivity",
         {{"LIDs", "12"}, {"TID", "2001"}, {"Reason", "Not in class"}, {"absentReason", ""}, {"Where", "Roll Call"},
          {"startTime", "2026-03-11 10:15:30.000"}, {"endTime", "2026-03-11 10:15:30.000"}, {"periode", "Periode 3"},
          {"day", "Day 5"}, {"notifyParents", "false"}, {"absent", "1"}, {"absentID", "0"}, {"KID", "401"}, {"RegKlas", "1"}},
         "Success: Marked as absent without reason", "Error: Failed to mark as absent without reason - status reverted",
         "Absent Without Reason"},
        {"absent with reason",
         [](LearnersModal l) {
             // Start and end differ on purpose of the check: 2026-03-09 and 2026-03-10 have to
             // come back as startTime and endTime in that order, each with the clock's 10:15:30
             // added, so swapped arguments would show.
             return Sheet::absentWithReason(l, "Register", "Day 2", "2026-03-09", "2026-03-10", reason("14", "Illness"));
         },
         "addDailyActivity",
         {{"Reason", "Illness"}, {"absentReason", "Illness"}, {"Where", "Roll Call"}, {"startTime", "2026-03-09 10:15:30"},
          {"endTime", "2026-03-10 10:15:30"}, {"periode", "Register"}, {"day", "Day 2"}, {"absent", "1"}, {"absentID", "14"}},
         "Success: Marked as absent with reason: Illness", "Error: Failed to mark as absent - status reverted", "Absent"},
        {"back in class", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::BackInClass); }, "backAtSchool",
         {{"LIDs", "12"}, {"Reason", ""}, {"endTime", "2026-03-11 10:15:30.000"},
          {"descriptionEnd", "Marked back in class from learner management"}, {"TID2", "2001"}},
         "Success: Marked back in class", "Error: Failed to mark back in class - status reverted", "Present"},
        {"late for class", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::LateForClass); }, "backAtSchool",
         {{"descriptionEnd", "Mr Sipho Dube marked learner late for class"}}, "Success: Marked late for class",
         "Error: Failed to mark late for class - status reverted", "Present"},
        {"after slip", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::AfterPermissionSlip); }, "backAtSchool",
         {{"descriptionEnd", "Mr Sipho Dube assigned learner back at school"}}, "Success: Learner is back at school",
         "Error: Failed to mark back at school - status reverted", "Present"},
        {"no discipline", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::NoDiscipline); }, "backAtSchool",
         {{"descriptionEnd", "Mr Sipho Dube marked learner back at school"}}, "Success: Learner is back at school",
         "Error: Failed to mark back at school - status reverted", "Present"},
        {"with discipline", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::WithDiscipline); }, "backAtSchool",
         {{"descriptionEnd", "Mr Sipho Dube marked learner back at school with discipline"}},
         "Success: Learner is back at school", "Error: Failed to mark back at school - status reverted", "Present"},
    };
    for (const Case &c : cases) {
        // Confirmed first, then refused. Both rounds begin from the same prepared learner, because
        // the confirmed round leaves its mark in the list.
        for (const bool refuse : {false, true}) {
            // The learner starts signed out at the office with a reason.
            classes->gLearnesList.mutate([](QList<LearnersModal> &list) {
                // Index 1 is learner 12. Several flags and a reason are set so that a rollback has
                // something to restore: an action that merely cleared the flags on refusal would
                // lose "Dentist" and fail the comparison with the copy taken below.
                list[1].isSignedOutAtOffice = true;
                list[1].isNotInClass = true;
                list[1].isPresent = false;
                list[1].absentReason = QStringLiteral("Dentist");
            });
            const LearnersModal before = inList("12");
            toaster.shown.clear();
            // The answer is set before the action runs, since the action sends its request as soon
            // as it is awaited. The same endpoint gets a new answer in each round.
            backend.reply(QString::fromLatin1(c.action), refuse ? refused("Term closed") : ok());
            EXPECT_EQ(await(c.run(before)), !refuse) << c.name;
            expectFields(QString::fromLatin1(c.action), c.fields, c.name);
            // The success toast comes first even in the refused round: these actions mark the list
            // and say so before the answer is in, and a refusal adds its own toast afterwards.
            EXPECT_EQ(toastTexts().first(), c.success) << c.name;
            LearnersModal after = inList("12");
            if (refuse) {
                // The whole learner is compared, not only the status text, so a flag or reason
                // that the rollback forgot is caught even where the text would read the same.
                EXPECT_EQ(after, before) << c.name;
                EXPECT_TRUE(toastTexts().contains(c.failure)) << c.name;
            } else {
                EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(after), c.statusAfter) << c.name;
                EXPECT_EQ(toastTexts().size(), 1) << c.name;
            }
        }
    }
}

// Offline each change is kept to be sent later: its success toast (shown before sending) is
// followed by "Saved offline", the mark stays, and nothing reaches the school twice or at all.
TEST_F(LearnerSheetActionsTest, AChangeKeptOfflineSaysItWaitsToBeSent) {
    // Like the table above, but with the message for a change kept in the queue in place of the
    // failure. A null statusAfter skips the status check, which the sign-out row uses.
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>(LearnersModal)> run;
        const char *action;
        const char *success;
        const char *offline;
        const char *statusAfter;
    };
    const char *absence = "Saved offline: The absence will be sent once you are back online.";
    const char *back = "Saved offline: The learner will be marked back once you are back online.";
    const Case cases[] = {
        {"absent without reason", [](LearnersModal l) { return Sheet::absentWithoutReason(l, "Register", "Day 1"); },
         "addDailyActivity", "Success: Marked as absent without reason", absence, "Absent Without Reason"},
        {"absent with reason",
         [](LearnersModal l) { return Sheet::absentWithReason(l, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("14", "Illness")); },
         "addDailyActivity", "Success: Marked as absent with reason: Illness", absence, "Absent"},
        {"back in class", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::BackInClass); }, "backAtSchool",
         "Success: Marked back in class", back, "Present"},
        {"with discipline", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::WithDiscipline); }, "backAtSchool",
         "Success: Learner is back at school", back, "Present"},
        {"sign-out at the office",
         [](LearnersModal l) {
             return Sheet::signOutAtOffice(l, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("7", "Dentist"),
                                           Sheet::SignOutTexts::forLanguage(QStringLiteral("en")));
         },
         "addDailyActivity", "Success: Kagiso Radebe signed out at office: Dentist",
         "Saved offline: The sign-out at the office will be sent once you are back online.", nullptr},
    };
    for (const Case &c : cases) {
        classes->gLearnesList.mutate([](QList<LearnersModal> &list) {
            list[1].isSignedOutAtOffice = true;
            list[1].isNotInClass = true;
            list[1].isPresent = false;
            list[1].absentReason = QStringLiteral("Dentist");
        });
        // A new queue for each case starts with an empty list, so equality with a single endpoint
        // means the change was kept exactly once. It is made before the connection goes down, so
        // it is in place when the action needs it.
        RecordingOfflineQueue queue;
        setOnline(false);
        toaster.shown.clear();
        backend.clearRequests();
        // A kept change answers true, just as a confirmed one does. The caller cannot tell the two
        // apart from the result; only the second toast does.
        EXPECT_TRUE(await(c.run(inList("12")))) << c.name;
        EXPECT_EQ(queue.endpoints, QStringList{QString::fromLatin1(c.action)}) << c.name;
        EXPECT_EQ(backend.count(QString::fromLatin1(c.action)), 0) << c.name;
        // Compared as a whole and in order: the success text, then the saved-offline text, and
        // nothing else such as a rollback message.
        EXPECT_EQ(toastTexts(), (QStringList{c.success, c.offline})) << c.name;
        if (c.statusAfter) {
            EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(inList("12")), c.statusAfter) << c.name;
        }
        setOnline(true);
    }
    // Present is sent without being waited for; its "Saved offline" follows once it was kept.
    RecordingOfflineQueue queue;
    // markPresent gives back a plain bool and no task, so there is nothing to await. The test
    // looks for the later toast first and only then reads the queue and the rest of the toasts.
    setOnline(false);
    toaster.shown.clear();
    EXPECT_TRUE(Sheet::markPresent(inList("13")));
    EXPECT_TRUE(toasted("Saved offline: The learner will be marked present once you are back online."));
    EXPECT_EQ(toastTexts().first(), "Success: Marked as present");
    EXPECT_EQ(queue.endpoints, QStringList{"addLearnersRollCall"});
    EXPECT_FALSE(toastTexts().join("|").contains("reverted"));
    setOnline(true);

    // A removal from the class is said only after it went: kept offline it is no "Success".
    RecordingOfflineQueue removals;
    setOnline(false);
    toaster.shown.clear();
    // The list of toasts has to equal the one saved-offline line, so a "Success" shown early, as
    // the absences do, would fail here. The result is still true, because a kept removal is no
    // failure.
    EXPECT_TRUE(await(Sheet::removeFromClass(learner("11", "Zoe", "Steyn", "1101"), "401", "Grade 7A Mathematics")));
    EXPECT_EQ(removals.endpoints, QStringList{"deleteLearnerFromClass"});
    EXPECT_EQ(toastTexts(), QStringList{"Saved offline: Zoe Steyn's removal from Grade 7A Mathematics will be sent once you are back "
                                        "online."});
    setOnline(true);
}

// The bool of markPresent says only that the request was started. Here it is true although the
// backend goes on to refuse, and the refusal shows itself through the toast and the list.
TEST_F(LearnerSheetActionsTest, MarkPresentIsStartedNotAwaitedAndARefusalRollsBack) {
    // Index 0 is learner 11. With both flags false the learner has had no roll call yet, which
    // leads rollCallRoad to MarkPresent.
    classes->gLearnesList.mutate([](QList<LearnersModal> &list) {
        list[0].isHasRollCall = false;
        list[0].isPresent = false;
    });
    LearnersModal zoe = inList("11");
    EXPECT_EQ(Sheet::rollCallRoad(zoe), Sheet::RollCallRoad::MarkPresent);
    backend.reply("addLearnersRollCall", refused("Closed"));
    EXPECT_TRUE(Sheet::markPresent(zoe));
    // Read straight after the call, the list already holds the mark while the answer is still out.
    // Once the rollback toast has been seen, the same flag has to be false again. Moving this
    // check below the toast would make it fail.
    EXPECT_EQ(inList("11").isPresent, true);
    EXPECT_TRUE(toasted("Error: Failed to mark as present - status reverted"));
    // This endpoint gets its learner ids with a comma after each, "11,", where addDailyActivity
    // gets a bare "12". The period and the day are both "At School" and are not chosen by the
    // caller.
    expectFields("addLearnersRollCall", {{"LIDs", "11,"}, {"Periode", "At School"}, {"Day", "At School"}, {"TID", "2001"}},
                 "present");
    EXPECT_EQ(inList("11").isPresent, false);
    // The console names the learner by id, never by name.
    ASSERT_FALSE(zoe.fullName.trimmed().isEmpty());
    EXPECT_TRUE(consoleHas("Marking learner present: learner 11")) << capture->lines().join("\n").toStdString();
    // The name was asserted to be non-empty first because contains() is true of every line for an
    // empty string, which would make this loop fail for the wrong reason.
    for (const QString &line : capture->lines())
        EXPECT_FALSE(line.contains(zoe.fullName.trimmed())) << line.toStdString();
    // Without an id nothing is sent.
    backend.clearRequests();
    // A default learner has an empty id. It is turned away before the request is made, so the
    // result is false at once and the count stays at zero after the requests were cleared.
    EXPECT_FALSE(Sheet::markPresent(LearnersModal{}));
    EXPECT_TRUE(toasted("Error: Invalid learner information"));
    EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
}

TEST_F(LearnerSheetActionsTest, RollCallRoadFollowsTheStatus) {
    struct Case {
        // Each flag has three states, and {} leaves it unset. Unset flags behave as false here:
        // the second and third rows differ only in that and take the same road.
        std::optional<bool> roll, present, slip, notInClass, absent;
        Sheet::RollCallRoad road;
    } cases[] = {
        {false, false, {}, {}, {}, Sheet::RollCallRoad::MarkPresent},
        {true, true, false, false, false, Sheet::RollCallRoad::MarkPresent},
        {true, true, {}, {}, {}, Sheet::RollCallRoad::MarkPresent},
        {true, false, true, true, false, Sheet::RollCallRoad::BackInClass},
        {true, true, false, true, false, Sheet::RollCallRoad::BackInClass},
        {true, false, false, false, true, Sheet::RollCallRoad::BackInClass},
    };
    // Present alone does not decide: the row with present and notInClass both true still goes to
    // BackInClass. No roll call leads to MarkPresent, as does a learner who is present with none
    // of the other flags raised.
    for (const Case &c : cases) {
        LearnersModal l;
        l.id = QStringLiteral("5");
        l.isHasRollCall = c.roll;
        l.isPresent = c.present;
        l.isPermissionSlipOngoing = c.slip;
        l.isNotInClass = c.notInClass;
        l.isAbsent = c.absent;
        // The learner is passed by reference and changed: unset flags are given values on the way.
        // The next line shows it with isOnBus, which the test never sets.
        EXPECT_EQ(Sheet::rollCallRoad(l), c.road);
        EXPECT_TRUE(l.isOnBus.has_value()); // unset flags were filled
    }
}

TEST_F(LearnerSheetActionsTest, FormsCheckTheirFields) {
    // The checks give back the message to show, or nullopt when the form may go on, so an empty
    // result is the good one. Here the period is filled and the day is empty, which is enough to
    // refuse.
    EXPECT_EQ(Sheet::checkAbsentWithoutReason("Register", ""), "Please complete all fields before proceeding and select a valid reason.");
    EXPECT_EQ(Sheet::checkAbsentWithoutReason("Register", "Day 1"), std::nullopt);
    EXPECT_EQ(Sheet::checkDatedForm("Register", "Day 1", "2026-03-11", "", "Ill"), "Please complete all fields before proceeding.");
    EXPECT_EQ(Sheet::checkDatedForm("Register", "Day 1", "2026-03-11", "2026-03-11", "Ill"), std::nullopt);
    // Three spaces count as no reason: the text is judged without its surrounding blanks, so a
    // slip cannot be made with a reason that only looks filled in.
    EXPECT_EQ(Sheet::checkPermissionSlip("   ", "Office"), "Please add a reason and where.");
    EXPECT_EQ(Sheet::checkPermissionSlip("Ill", "Office"), std::nullopt);
    EXPECT_EQ(Sheet::days(), (QStringList{"Day 1", "Day 2", "Day 3", "Day 4", "Day 5"}));
    EXPECT_EQ(Sheet::periodes().size(), 9);
    // Today comes from the fixed clock of the fixture and not from the machine's date, so this
    // holds on any day the test runs.
    EXPECT_EQ(Sheet::todayText(), "2026-03-11");
}

// The language changes what is sent as Where and what is kept as the absent reason, but not the
// toast, which is the same English line for each row.
TEST_F(LearnerSheetActionsTest, SignOutAtTheOfficeSendsTheWhereOfEachLanguage) {
    struct Case {
        // nullopt means no language is known. It is a case of its own and not the same as "en":
        // its texts differ in their capitals, "Sign out at office" against "Sign out at Office",
        // and its confirm text is "Sign Out at Office".
        std::optional<QString> language;
        const char *where, *prefix, *confirm;
    } cases[] = {
        {QStringLiteral("en"), "Sign out at Office", "Signed out at office", "Sign out at Office"},
        {QStringLiteral("af"), "Teken uit by Kantoor", "Uitgeteken by kantoor", "Teken uit by Kantoor"},
        {QStringLiteral("zu"), "Phuma Ehhovisi", "Kuphumile ehhovisi", "Phuma Ehhovisi"},
        {std::nullopt, "Sign out at office", "Signed out at office", "Sign Out at Office"},
    };
    for (const Case &c : cases) {
        const Sheet::SignOutTexts texts = Sheet::SignOutTexts::forLanguage(c.language);
        EXPECT_EQ(texts.confirm, c.confirm);
        // A new list for each language, so learner 11 starts without the sign-out of the round
        // before. From here on only learners 11 and 12 are in it, which the refused part below
        // relies on.
        classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102")});
        backend.reply("addDailyActivity", ok());
        toaster.shown.clear();
        EXPECT_TRUE(await(Sheet::signOutAtOffice(inList("11"), "Periode 1", "Day 4", "2026-03-11", "2026-03-12",
                                                 reason("7", "Dentist"), texts)));
        // A sign-out goes to the same endpoint as an absence and is told apart by absent "3",
        // where an absence sends "1" and a permission slip "0".
        expectFields("addDailyActivity",
                     {{"LIDs", "11"}, {"Where", c.where}, {"absent", "3"}, {"absentID", "7"}, {"Reason", "Dentist"},
                      {"startTime", "2026-03-11 10:15:30"}, {"endTime", "2026-03-12 10:15:30"}, {"day", "Day 4"},
                      {"periode", "Periode 1"}, {"notifyParents", "false"}},
                     c.where);
        // The list keeps the reason with the prefix of the language, for example "Uitgeteken by
        // kantoor: Dentist", while the request carries the bare "Dentist" as its Reason.
        EXPECT_EQ(inList("11").absentReason, QString::fromUtf8(c.prefix) + ": Dentist");
        EXPECT_EQ(inList("11").isSignedOutAtOffice, true);
        EXPECT_EQ(toastTexts(), QStringList{"Success: Zoe Steyn signed out at office: Dentist"});
    }
    // The language in force decides once a language controller runs.
    auto &loc = Di::putPermanent<LocalizationController>();
    // Waits for the controller to finish starting before a locale is set by hand, so that its own
    // start cannot still be at work on the language when the next line sets Afrikaans.
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    EXPECT_EQ(Sheet::SignOutTexts::current().where, "Teken uit by Kantoor");

    // Refused: every flag comes back, the signed-out one included.
    const LearnersModal before = inList("12");
    // The reason's id "x" is no number. It goes out as absentID "0", checked at the end of the
    // test, and the refused request still counts as sent.
    backend.reply("addDailyActivity", refused("No"));
    EXPECT_FALSE(await(Sheet::signOutAtOffice(before, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("x", "Sick"),
                                              Sheet::SignOutTexts::forLanguage(QStringLiteral("en")))));
    EXPECT_EQ(inList("12"), before);
    EXPECT_TRUE(toastTexts().contains("Error: Failed to sign out at office - status reverted"));
    EXPECT_EQ(backend.last("addDailyActivity")->field("absentID"), "0");
}

TEST_F(LearnerSheetActionsTest, PermissionSlipRefusalsSendNothing) {
    // These are copies, changed here only. permissionSlipRefusal judges the learner it is handed,
    // so the shown list needs no change and stays as the fixture made it.
    LearnersModal absent = inList("11");
    absent.isAbsent = true;
    LearnersModal noRollCall = inList("12");
    noRollCall.isHasRollCall = false;
    LearnersModal unset = inList("13");
    // Unset is not the same as false here: a learner whose roll call is known not to be done is
    // refused, while one with the flag missing is let through, as the last row expects.
    unset.isHasRollCall.reset();
    struct Case {
        LearnersModal learner;
        std::optional<QString> refusal;
    } cases[] = {
        {absent, "Cannot Create Permission Slip: Zoe Steyn is marked as absent and cannot be given a permission slip. Please "
                 "mark them as present first."},
        {noRollCall, "Cannot Create Permission Slip: Kagiso Radebe has not been marked present at school today. Please "
                     "complete roll call first."},
        {LearnersModal{}, "Error: Invalid learner information"},
        {unset, std::nullopt},
    };
    for (const Case &c : cases) {
        // Title and message are joined in the form the toasts have, "title: message", so that one
        // string covers both. No refusal stays nullopt and cannot be mistaken for an empty
        // message.
        const auto r = Sheet::permissionSlipRefusal(c.learner);
        EXPECT_EQ(r ? std::optional<QString>(r->title + ": " + r->message) : std::nullopt, c.refusal);
    }
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
}

TEST_F(LearnerSheetActionsTest, PermissionSlipSaysSuccessOnlyOnceConfirmed) {
    // The last argument is the teacher's name. Left empty, the text falls back to "Granted by:
    // Teacher"; the time is written on a twelve-hour clock, so 9:30 reads "9:30 AM".
    EXPECT_EQ(Sheet::permissionSlipAlert("Zoe Steyn", "Office", "Need To Go", QTime(9, 30), ""),
              "Permission Slip Alert: Zoe Steyn has been granted permission to go to Office for the following reason: Need To Go. "
              "Time: 9:30 AM. Granted by: Teacher. Please contact the school if you have any concerns.");
    backend.reply("addDailyActivity", ok());
    // The 41 seconds are there to be dropped: the request has to say "2026-03-11T09:30:00.000",
    // today's date with the chosen hour and minute. The slip uses a T between date and time, where
    // the absences use a space, and leaves endTime empty.
    EXPECT_TRUE(await(Sheet::processPermissionSlip(inList("11"), "Need To Go", QTime(9, 30, 41), "Office")));
    expectFields("addDailyActivity",
                 {{"LIDs", "11"}, {"TID", "2001"}, {"Reason", "Need To Go"}, {"Where", "Office"},
                  {"startTime", "2026-03-11T09:30:00.000"}, {"endTime", ""}, {"periode", ""}, {"notifyParents", "true"},
                  {"absent", "0"}, {"absentID", "0"}},
                 "slip");
    // The message for the parents travels in absentReason, here with the signed-in teacher's name
    // in place of the fallback "Teacher". This request also sets notifyParents to "true", which
    // the absences and the sign-out send as "false".
    EXPECT_TRUE(backend.last("addDailyActivity")->field("absentReason").endsWith("Granted by: Mr Sipho Dube. Please contact the school if you have any concerns."));
    EXPECT_EQ(toastTexts(), QStringList{"Success: Permission slip processed for Zoe Steyn"});
    EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(inList("11")), "Permission Slip On Going");
    EXPECT_EQ(inList("11").isNotInClass, true);

    toaster.shown.clear();
    const LearnersModal before = inList("12");
    backend.reply("addDailyActivity", refused("Closed"));
    EXPECT_FALSE(await(Sheet::processPermissionSlip(before, "Need To Go", QTime(9, 30), "Bathroom")));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to create permission slip - status reverted"));
    // Here is the difference from the absences: a slip shows no success toast until the school has
    // confirmed, so a refusal must leave no "Success" behind at all.
    EXPECT_FALSE(toastTexts().join("|").contains("Success"));
    EXPECT_EQ(inList("12"), before);
}

// No reply in time (a proxy's 504): the school may hold the record, so it is not called failed nor
// put back as if it were; the class is read again and the teacher checks before doing it again.
TEST_F(LearnerSheetActionsTest, AChangeWithoutAReplyIsNotCalledFailed) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>(LearnersModal)> run;
        const char *told;
        // Most rows share this endpoint, so it is given as a default and only the rows for other
        // endpoints name theirs at the end.
        const char *action = "addDailyActivity";
    };
    const Case cases[] = {
        {"absent without reason", [](LearnersModal l) { return Sheet::absentWithoutReason(l, "Register", "Day 1"); },
         "Error: No reply came in time: the absence may have been recorded. Please check the learner's status before marking it again."},
        {"absent with reason",
         [](LearnersModal l) { return Sheet::absentWithReason(l, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("14", "Illness")); },
         "Error: No reply came in time: the absence may have been recorded. Please check the learner's status before marking it again."},
        {"sign-out at the office",
         [](LearnersModal l) {
             return Sheet::signOutAtOffice(l, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("7", "Dentist"),
                                           Sheet::SignOutTexts::forLanguage(QStringLiteral("en")));
         },
         "Error: No reply came in time: the sign-out at the office may have been recorded. Please check the learner's status before "
         "signing out again."},
        {"permission slip", [](LearnersModal l) { return Sheet::processPermissionSlip(l, "Need To Go", QTime(9, 30), "Office"); },
         "Error: No reply came in time: the permission slip may have been created. Please check the learner's status before creating "
         "it again."},
        {"back in class", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::BackInClass); },
         "Error: No reply came in time: the learner may have been marked back. Please check the learner's status before marking it "
         "again.", "backAtSchool"},
        {"removal", [](LearnersModal l) { return Sheet::removeFromClass(l, "401", "Grade 7A Mathematics"); },
         "Error: No reply came in time: Kagiso Radebe may have been removed from Grade 7A Mathematics. Please check the class before "
         "removing again.", "deleteLearnerFromClass"},
    };
    // The answer is an HTML page with status 504, not the JSON of a refusal. That separates "the
    // school said no" from "nobody knows", and the actions have to treat the two differently.
    for (const char *action : {"addDailyActivity", "backAtSchool", "deleteLearnerFromClass"})
        backend.replyRaw(action, 504, "<html>Gateway Timeout</html>", "text/html");
    for (const Case &c : cases) {
        // Cleared before each case, since the case before has just set it; otherwise the last
        // check of the loop would pass without the action doing anything.
        classes->refreshRequested.set(false);
        toaster.shown.clear();
        // A count taken beforehand, because four of the rows use addDailyActivity and the total
        // keeps growing. Exactly one more afterwards shows there was no silent second try.
        const int sent = backend.count(c.action);
        // The result is false, as for a refusal, so the caller learns from it only that the change
        // is not confirmed. The toast carries the difference.
        EXPECT_FALSE(await(c.run(learner("12", "Kagiso", "Radebe", "1102")))) << c.name;
        EXPECT_EQ(backend.count(c.action), sent + 1) << c.name; // not sent again
        // Looked for among the toasts and not compared with all of them: some actions show their
        // success line before the answer, and that line is still there.
        EXPECT_TRUE(toastTexts().contains(c.told)) << c.name << "\n" << toastTexts().join("\n").toStdString();
        EXPECT_FALSE(toastTexts().join("|").contains("status reverted")) << c.name;
        EXPECT_FALSE(toastTexts().join("|").contains("restored")) << c.name;
        EXPECT_TRUE(classes->refreshRequested.get()) << c.name; // the class is read again
    }
    // Present is sent without being waited for; its lost reply says so the same way.
    backend.replyRaw("addLearnersRollCall", 504, "<html>Gateway Timeout</html>", "text/html");
    classes->refreshRequested.set(false);
    toaster.shown.clear();
    // True again means only started. With no task to await, the toast is the sign that the lost
    // reply has been dealt with, and the count below is read after it.
    EXPECT_TRUE(Sheet::markPresent(inList("13")));
    EXPECT_TRUE(toasted("Error: No reply came in time: the learner may have been marked present. Please check the learner's status "
                        "before marking it again."));
    EXPECT_FALSE(toastTexts().join("|").contains("status reverted"));
    EXPECT_EQ(backend.count("addLearnersRollCall"), 1);
}

// An outcome answered once another school was chosen (or another user signed in) is the last
// school's: the learner with that id there is another, so nothing is put back, read again or said.
TEST_F(LearnerSheetActionsTest, AnOutcomeAnsweredAfterASwitchIsNeitherToldNorUndoneThere) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<bool>(LearnersModal)> run;
        const char *action = "addDailyActivity";
    };
    const Case cases[] = {
        {"absent without reason", [](LearnersModal l) { return Sheet::absentWithoutReason(l, "Register", "Day 1"); }},
        {"absent with reason",
         [](LearnersModal l) { return Sheet::absentWithReason(l, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("14", "Illness")); }},
        {"sign-out at the office",
         [](LearnersModal l) {
             return Sheet::signOutAtOffice(l, "Register", "Day 1", "2026-03-11", "2026-03-11", reason("7", "Dentist"),
                                           Sheet::SignOutTexts::forLanguage(QStringLiteral("en")));
         }},
        {"permission slip", [](LearnersModal l) { return Sheet::processPermissionSlip(l, "Need To Go", QTime(9, 30), "Office"); }},
        {"back in class", [](LearnersModal l) { return Sheet::markBack(l, Sheet::BackKind::BackInClass); }, "backAtSchool"},
        {"removal", [](LearnersModal l) { return Sheet::removeFromClass(l, "401", "Grade 7A Mathematics"); }, "deleteLearnerFromClass"},
    };
    const struct {
        const char *name;
        // The three ways an answer can end: refused, lost and confirmed. All have to be ignored
        // after the switch, the good one included, since its success would be told at the wrong
        // school.
        StandInReply reply;
    } replies[] = {
        {"refused", StandInReply::json(refused("Closed"))},
        {"no reply", [] {
             StandInReply r;
             r.status = 504;
             r.body = "<html>Gateway Timeout</html>";
             r.contentType = "text/html";
             return r;
         }()},
        {"confirmed", StandInReply::json(ok())},
    };
    // Starts an action, waits until its request has reached the backend, then signs in at school
    // 78. The wait matters: a switch before the request went out would test another case. The
    // toasts are cleared last, so a success line shown at the start is gone and anything seen
    // later came from the late answer.
    const auto switchWhileOut = [this](const char *action, const std::function<void()> &start) {
        const int sent = backend.count(QString::fromLatin1(action));
        start();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) == sent + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        toaster.shown.clear();
    };
    for (const auto &r : replies) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            // Back to the first school, as the round before ended at school 78.
            signIn();
            StandInReply slow = r.reply;
            // The delay keeps the answer out long enough for the switch to happen first. Without
            // it the answer could arrive while the first school is still the current one, and the
            // toasts would then be right to appear.
            slow.delayMs = 150;
            backend.replySequence(QString::fromLatin1(c.action), {slow});
            classes->refreshRequested.set(false);
            // The task is started inside the lambda but awaited after it, so it needs a place that
            // outlives the call. The optional is filled by emplace and emptied by moving the task
            // into await.
            std::optional<QCoro::Task<bool>> running;
            switchWhileOut(c.action, [&] { running.emplace(c.run(learner("12", "Kagiso", "Radebe", "1102"))); });
            // The result is not checked, since it may differ between the three replies. What
            // counts is that the action has run to its end before the silence is tested.
            await(std::move(*running));
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
            if (std::string(r.name) == "no reply") {
                EXPECT_FALSE(classes->refreshRequested.get()); // the class of this school is not read again for it
            }
        }
        // Present is sent without being waited for.
        SCOPED_TRACE(std::string(r.name) + ", present");
        signIn();
        StandInReply slow = r.reply;
        slow.delayMs = 150;
        backend.replySequence("addLearnersRollCall", {slow});
        classes->refreshRequested.set(false);
        switchWhileOut("addLearnersRollCall", [] { EXPECT_TRUE(Sheet::markPresent(learner("13", "Anele", "Mthembu", "1103"))); });
        // There is no task to await for this one, and an empty toast list read too early would
        // prove nothing.
        EXPECT_TRUE(testutil::waitForAnswers()); // the answer lands after the switch
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        if (std::string(r.name) == "no reply") {
            EXPECT_FALSE(classes->refreshRequested.get());
        }
    }
}

// Merit or Demerit pressed at one school and its options answered once another was chosen opens no
// award for the last school's learner there, and says nothing of the options.
TEST_F(LearnerSheetActionsTest, DisciplineOptionsAnsweredAfterASwitchOpenNothing) {
    // Each round would do something different at the same school: options would open the award,
    // and an empty list would be told to the user. Both have to come to nothing after the switch.
    for (const bool none : {false, true}) {
        SCOPED_TRACE(none ? "no options" : "options");
        signIn();
        StandInReply slow = StandInReply::json(ok(none ? Json::array() : Json::array({Json{{"ID", "5"}, {"Beskrywing", "Helpful"}}})));
        slow.delayMs = 300;
        backend.replySequence("getAllDiscipline", {slow});
        // The count before the call lets the wait below see this round's request, as the requests
        // of the first round are still counted in the second.
        const int asked = backend.count("getAllDiscipline");
        auto loading = Sheet::loadDisciplineTypes(learner("12", "Kagiso", "Radebe", "1102"), true);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllDiscipline") == asked + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        toaster.shown.clear();
        // False tells the caller not to open anything, even in the round where the answer did hold
        // an option.
        EXPECT_FALSE(await(std::move(loading)));
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
    }
}

// The request names the admission number and the class, not the learner's id, so the list is
// cleared by the number too. Undoing it is narrower: only the learner the removal was asked for
// returns.
TEST_F(LearnerSheetActionsTest, RemovalTakesEveryEntryOfTheNumberAndRestoresOnlyTheLearner) {
    // Shares the admission number 1101 with learner 11 but has an id of its own, which makes it
    // possible to see which of the two is taken out and which comes back.
    LearnersModal twin = learner("14", "Zoe", "Twin", "1101");
    classes->gLearnesList.mutate([&](QList<LearnersModal> &list) { list.append(twin); });
    const LearnersModal zoe = inList("11");
    backend.reply("deleteLearnerFromClass", refused("Locked"));
    EXPECT_FALSE(await(Sheet::removeFromClass(zoe, "401", "Grade 7A Mathematics")));
    expectFields("deleteLearnerFromClass", {{"Toelatingsnommer", "1101"}, {"KlasID", "401"}}, "remove");
    QStringList ids;
    for (const LearnersModal &l : classes->gLearnesList.get())
        ids << l.id;
    // The list began as 11, 12, 13, 14. Both entries with number 1101 went, leaving 12 and 13, and
    // the refusal put 11 back at the end. So the place in the list is not restored, and 14 stays
    // out.
    EXPECT_EQ(ids, (QStringList{"12", "13", "11"}));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to remove learner — restored"));

    backend.reply("deleteLearnerFromClass", ok());
    EXPECT_TRUE(await(Sheet::removeFromClass(zoe, "401", "Grade 7A Mathematics")));
    EXPECT_TRUE(toastTexts().contains("Success: Zoe Steyn removed from Grade 7A Mathematics"));
    // A confirmed removal asks for the class to be read again, so the list shown comes to match
    // what the school holds.
    EXPECT_TRUE(classes->refreshRequested.get());
    EXPECT_EQ(Sheet::removalQuestion(zoe, "7A"),
              "Remove Zoe Steyn from 7A?\n\nThe learner will be unenrolled from this class but will remain at the school.");

    LearnersModal noNumber = zoe;
    noNumber.toelatingsnommer = QStringLiteral("");
    // The number is what the request is built on, so an empty one is stopped before any question
    // is put to the user. The check shows its own toast.
    EXPECT_FALSE(Sheet::checkRemoval(noNumber));
    EXPECT_TRUE(toastTexts().contains("Error: Learner has no admission number — cannot remove from class"));
    EXPECT_EQ(Sheet::heldClass()->id, "401");
}

// Without a class held, the learner's classes are asked for: a learner in none is told so, a
// list that could not be loaded is not taken for none.
// A refusal that arrives after another class was opened, or after a reload brought the learner
// back, leaves the list shown as it is.
TEST_F(LearnerSheetActionsTest, ARefusedRemovalAnsweredLateRestoresOnlyIntoItsOwnList) {
    backend.reply("deleteLearnerFromClass", refused("Locked"));
    // With the refusal held back for 200 ms, the test can change the class or the list while the
    // removal is still out.
    backend.delay("deleteLearnerFromClass", 200);
    auto ids = [this] {
        QStringList out;
        for (const LearnersModal &l : classes->gLearnesList.get())
            out << l.id;
        return out;
    };
    // Copied before anything is removed, so that the same learner can be put back into the list by
    // hand further down.
    const LearnersModal zoe = inList("11");
    const ClassesModel held = classes->selectedClass.get();

    // Another class opened meanwhile: its list does not get the learner.
    auto removal = Sheet::removeFromClass(zoe, "401", "Grade 7A Mathematics");
    ClassesModel other;
    other.id = QStringLiteral("402");
    // The class and its list change together, as they would when another class is opened. The
    // removal was asked for class 401, so its refusal no longer belongs to the list on show.
    classes->selectedClass.set(other);
    classes->gLearnesList.set({learner("21", "Lebo", "Khumalo", "2101")});
    EXPECT_FALSE(await(std::move(removal)));
    EXPECT_EQ(ids(), QStringList{"21"});

    // A reload meanwhile brought the learner back: once only.
    classes->selectedClass.set(held);
    classes->gLearnesList.set({zoe, learner("12", "Kagiso", "Radebe", "1102")});
    removal = Sheet::removeFromClass(zoe, "401", "Grade 7A Mathematics");
    // The learner leaves the list at once, before the school has answered; this is the state a
    // refusal normally undoes.
    EXPECT_EQ(ids(), QStringList{"12"});
    // Stands in for a reload that brings the learner back while the removal is out. The rollback
    // has to notice that id 11 is there already; adding it blindly would give 11, 12, 11.
    classes->gLearnesList.set({zoe, learner("12", "Kagiso", "Radebe", "1102")});
    EXPECT_FALSE(await(std::move(removal)));
    EXPECT_EQ(ids(), (QStringList{"11", "12"}));
    // Although the list needed no change, the user is still told that the removal failed.
    EXPECT_TRUE(toastTexts().contains("Error: Failed to remove learner — restored"));
}

// A removal from another class than the one open (chosen from the learner's classes, as with no
// class open over the school's learners) leaves the list shown as it is, while it is out and
// after, whatever the school answers.
TEST_F(LearnerSheetActionsTest, ARemovalFromAnotherClassLeavesTheOpenListAlone) {
    const struct {
        const char *name;
        // The removal below is always from class 402, so neither value matches it: "401" is
        // another class and "" is no class at all.
        const char *openClass; // the class whose list is shown ("" for the school's learners)
        Json reply;
        bool ok;
        const char *message;
    } cases[] = {{"done, class 401 open", "401", ok(), true, "Success: Zoe Steyn removed from Grade 8B English"},
                 {"refused, class 401 open", "401", refused("Locked"), false, "Error: Failed to remove learner — restored"},
                 {"done, the school's learners", "", ok(), true, "Success: Zoe Steyn removed from Grade 8B English"},
                 {"refused, the school's learners", "", refused("Locked"), false, "Error: Failed to remove learner — restored"}};
    auto ids = [this] {
        QStringList out;
        for (const LearnersModal &l : classes->gLearnesList.get())
            out << l.id;
        return out;
    };
    const QStringList open{"11", "12", "13"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClassesModel shown = classes->selectedClass.get();
        // Only the id is changed in a copy of the held class, which is then set again. The list
        // itself is left alone, and since no case may alter it, it needs no reset between them.
        shown.id = QString::fromLatin1(c.openClass);
        classes->selectedClass.set(shown);
        toaster.shown.clear();
        backend.reply("deleteLearnerFromClass", c.reply);
        // Holds the answer back for 100 ms so that the first look at the list falls while the
        // removal is still out, and the second after it has been answered.
        backend.delay("deleteLearnerFromClass", 100);
        auto removal = Sheet::removeFromClass(inList("11"), "402", "Grade 8B English");
        EXPECT_EQ(ids(), open); // still in the list shown
        EXPECT_EQ(await(std::move(removal)), c.ok);
        // The request has to carry class 402, the one chosen, and not the class that happens to be
        // open.
        expectFields("deleteLearnerFromClass", {{"Toelatingsnommer", "1101"}, {"KlasID", "402"}}, c.name);
        EXPECT_EQ(ids(), open);
        EXPECT_TRUE(toastTexts().contains(c.message));
    }
}

TEST_F(LearnerSheetActionsTest, ClassesToRemoveFromTellAFailedLoadFromNone) {
    const struct {
        const char *name;
        Json reply;
        // The HTTP status is kept apart from the body because a load can fail in two ways: a
        // refusal arrives with status 200, the other failure with 500. Both have to give the same
        // message, and neither may be read as "no classes".
        int status;
        int classes;
        const char *message;
    } cases[] = {
        {"enrolled", Json{{"success", true}, {"classes", Json::array({Json{{"class_id", 401}, {"class_name", "7A"}}})}}, 200, 1, nullptr},
        {"in none", Json{{"success", true}, {"classes", Json::array()}}, 200, 0, "No Classes: Zoe Steyn is not enrolled in any classes."},
        {"refused", refused("No access"), 200, 0, "Error: Could not load the learner's classes. Please try again."},
        {"failed", Json{{"success", false}}, 500, 0, "Error: Could not load the learner's classes. Please try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        backend.reply("getLearnerClasses", c.reply, c.status);
        EXPECT_EQ(await(Sheet::classesToRemoveFrom(inList("11"))).size(), c.classes);
        const QStringList shown = toastTexts();
        // Both messages are looked for in each case, so a case fails when it shows the wrong one
        // as well as when it lacks the right one. For the enrolled learner neither may appear.
        for (const char *message : {"No Classes: Zoe Steyn is not enrolled in any classes.",
                                    "Error: Could not load the learner's classes. Please try again."}) {
            // The null test comes first and cuts the comparison short for the enrolled case, which
            // has no message.
            const bool expected = c.message && QString::fromUtf8(message) == QString::fromUtf8(c.message);
            EXPECT_EQ(shown.contains(message), expected) << message;
        }
    }
    EXPECT_EQ(backend.last("getLearnerClasses")->field("sid"), "77");
}

TEST_F(LearnerSheetActionsTest, FaceEnrolmentFromThePhotoUsesTheServiceOnceAndSaysTheOutcome) {
    using learner_sheet_actions_test_detail::FakeEnroller;
    QStringList calls;
    bool answer = true;
    // The factory runs anew for each enrolment and copies the value of answer at that moment. That
    // is why setting answer to false between two calls changes the second without installing
    // another factory.
    Sheet::setPhotoFaceEnrollerFactory([&] {
        auto f = std::make_shared<FakeEnroller>();
        f->calls = &calls;
        f->answer = answer;
        return f;
    });
    EXPECT_TRUE(await(Sheet::enrollFaceFromPhoto(inList("12"))));
    // One init, one enrolment, one dispose, in that order. The same three are expected when no
    // face is found, so dispose does not depend on success.
    EXPECT_EQ(calls, (QStringList{"init", "enroll 12 77 photo", "dispose"}));
    EXPECT_EQ(toastTexts().last(), "Face Enrolled: Kagiso Radebe enrolled from photo");

    answer = false;
    calls.clear();
    LearnersModal noNumber = inList("13");
    // Without an admission number there is no photo address to build. The enroller is still asked,
    // with an empty address, and its false gives the usual message.
    noNumber.toelatingsnommer = QStringLiteral("");
    EXPECT_FALSE(await(Sheet::enrollFaceFromPhoto(noNumber)));
    EXPECT_EQ(calls, (QStringList{"init", "enroll 13 77 -", "dispose"}));
    EXPECT_EQ(toastTexts().last(), "Enrollment Failed: Could not detect a face in the photo");

    calls.clear();
    LearnersModal letters = inList("13");
    // The enroller takes the learner as a number, and "L13" is none. The enrolment ends before the
    // enroller is set up, so not even init is noted.
    letters.id = QStringLiteral("L13");
    EXPECT_FALSE(await(Sheet::enrollFaceFromPhoto(letters)));
    EXPECT_TRUE(calls.isEmpty());
}

// The photo's address carries the session: on a host in the clear it is not fetched, and the
// user is told why rather than that no face was found.
TEST_F(LearnerSheetActionsTest, FaceEnrolmentFromAPhotoAddressNotAllowedFetchesNothingAndSaysWhy) {
    using learner_sheet_actions_test_detail::FakeEnroller;
    QStringList calls;
    Sheet::setPhotoFaceEnrollerFactory([&] {
        auto f = std::make_shared<FakeEnroller>();
        f->calls = &calls;
        return f;
    });
    Settings::setOverride("primary_host", "http://school.example");
    EXPECT_FALSE(await(Sheet::enrollFaceFromPhoto(inList("12"))));
    // Not even init may appear here: the address is judged before the enroller is started.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
    EXPECT_EQ(toastTexts().last(), "Enrollment Failed: The photo was not fetched: its address is not a secure web address.");
}

// No factory is set here, so the enroller used outside the tests runs and fetches the photo from
// the backend. A missing model has to end in the same message as a photo without a face.
TEST_F(LearnerSheetActionsTest, FaceEnrolmentWithoutAModelSaysNoFaceWasFound) {
    // A real picture arrives; no embedding model is installed here.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray png;
    // The buffer writes into png and has to be open before the picture is saved to it; png then
    // holds the finished file that the backend serves.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    backend.replyRaw("/api_web/services/proxy/learnerPhoto.php", 200, png, "image/png");
    EXPECT_FALSE(await(Sheet::enrollFaceFromPhoto(inList("12"))));
    EXPECT_EQ(toastTexts().last(), "Enrollment Failed: Could not detect a face in the photo");
    // The count shows that the photo was really fetched, and only once. Without it the message
    // alone could also come from an enrolment that gave up before asking for the picture.
    EXPECT_EQ(backend.count("/api_web/services/proxy/learnerPhoto.php"), 1);
}

// Needs no fixture: these rules work on values passed in, with no backend, list or signed-in user.
// The fixed clock is not set here either, so each date is spelled out.
TEST(LearnerSheetRules, WhatTheSheetShows) {
    namespace R = LearnerSheetRules;
    // Builds a learner whose roll call is done, plus the flags named. Flags left out are not in
    // the JSON at all, so the rules also meet unset values.
    auto l = [](std::initializer_list<std::pair<const char *, bool>> flags) {
        Json j{{"ID", "1"}, {"_isHasRollCall", true}};
        for (const auto &[k, v] : flags)
            j[k] = v;
        return LearnersModal::fromJson(j);
    };
    struct Case {
        LearnersModal learner;
        quint32 colour;
        R::StatusIcon icon;
        bool backAtSchool;
    } cases[] = {
        {l({{"_isOnBus", true}}), R::kGreen, R::StatusIcon::Check, false},
        {l({{"_isAbsent", true}}), R::kRed, R::StatusIcon::Cross, true},
        {l({{"_isPermissionSlipOngoing", true}}), R::kAmber, R::StatusIcon::Clock, true},
        {l({{"_isSignedOutAtOffice", true}}), R::kAmber, R::StatusIcon::Clock, true},
        {l({{"_isNotInClass", true}}), R::kAmber, R::StatusIcon::Check, false},
        {l({{"_isPresent", true}}), R::kGreen, R::StatusIcon::Check, false},
        {l({{"_isOnBus", true}, {"_isAbsent", true}}), R::kRed, R::StatusIcon::Check, true},
    };
    // Colour is judged from the learner and the text, the icon from the text alone. The last row
    // shows it: on the bus and absent at once gives the red of the absence with the check mark of
    // the bus, and the absence still offers "back at school".
    for (const Case &c : cases) {
        const QString text = LearnerStatusOps::getLearnerStatusText(c.learner);
        EXPECT_EQ(R::statusColor(c.learner, text), c.colour) << text.toStdString();
        EXPECT_EQ(R::statusIcon(text), c.icon) << text.toStdString();
        EXPECT_EQ(R::offersBackAtSchool(c.learner), c.backAtSchool) << text.toStdString();
    }
    // A class of "None" counts as no class, so the grade is used instead: "Grade 10". With neither
    // known a dash takes its place.
    LearnersModal g = LearnersModal::fromJson(Json{{"RegKlas", "None"}, {"Graad", "10"}});
    EXPECT_EQ(R::gradeLabel(g), "Grade 10");
    EXPECT_EQ(R::gradeLabel(LearnersModal::fromJson(Json::object())), "Grade -");
    EXPECT_EQ(R::initials("Unknown Learner"), "UL");
    // The first two words count, not the first and the last: "thandi van der Merwe" gives T and V.
    // Extra blanks make no empty words, and small letters are raised.
    EXPECT_EQ(R::initials("  thandi   van der  Merwe"), "TV");
    EXPECT_EQ(R::initials(" "), "?");
    const QList<LearnersModal> list{LearnersModal::fromJson(Json{{"ID", "1"}}), LearnersModal::fromJson(Json{{"ID", "2"}})};
    EXPECT_EQ(R::positionValue(list[1], {}), "-");
    // Positions count from one, so index 1 of two learners reads "2 / 2". A learner not in the
    // list keeps the total, "- / 2", while an empty list gives a bare dash.
    EXPECT_EQ(R::positionValue(list[1], list), "2 / 2");
    EXPECT_EQ(R::positionValue(LearnersModal::fromJson(Json{{"ID", "9"}}), list), "- / 2");
    EXPECT_EQ(R::weekOf(QDate(2026, 3, 9)).start, "2026-03-09"); // a Monday: that day only
    // 2026-03-15 is a Sunday. It belongs to the week that began on Monday the 9th and closes it,
    // so a week runs from Monday to Sunday.
    EXPECT_EQ(R::weekOf(QDate(2026, 3, 15)).start, "2026-03-09");
    EXPECT_EQ(R::weekOf(QDate(2026, 3, 15)).end, "2026-03-15");
    auto act = [](const char *absent, const char *description) {
        return DailyActivitiesModel::fromJson(Json{{"absent", absent}, {"description", description}});
    };
    // The absent code is judged before the description: "3" gives amber even though the text
    // speaks of a roll call, and "1" gives red. Only with "0" does the description choose between
    // green, blue and grey.
    EXPECT_EQ(R::activityDotColor(act("3", "Roll call")), R::kAmber);
    EXPECT_EQ(R::activityDotColor(act("1", "Ill")), R::kRed);
    EXPECT_EQ(R::activityDotColor(act("0", "Back at school")), R::kGreen);
    EXPECT_EQ(R::activityDotColor(act("0", "Roll Call")), R::kBlue);
    EXPECT_EQ(R::activityDotColor(act("0", "Sport")), R::kGrey);
    const auto a = DailyActivitiesModel::fromJson(
        Json{{"description", "Absent"}, {"Title", ""}, {"TeacherName", "Sipho"}, {"TeacherSurname", "Dube"}, {"startTime", "2026-03-09 10:05:00"}});
    EXPECT_EQ(R::activityText(a), "Absent by Sipho Dube");
    EXPECT_EQ(R::activityTimeLabel(a), "Mon 9 Mar, 10:05");
    // An activity without a start time has nothing to show as a date, so it reads "Recent".
    EXPECT_EQ(R::activityTimeLabel(act("0", "x")), "Recent");
    // A time sent in UTC or with an offset is shown on this desktop's clock, its day too.
    const std::tuple<const char *, const char *, const char *> zoned[] = {
        {"Pacific/Kiritimati", "2026-03-09T21:30:00Z", "Tue 10 Mar, 11:30"},
        {"America/Adak", "2026-03-09T08:05:00Z", "Sun 8 Mar, 23:05"}, // the day daylight saving starts there
        {"Europe/London", "2026-03-09T12:05:00+02:00", "Mon 9 Mar, 10:05"},
        {"America/Adak", "2026-03-09 10:05:00", "Mon 9 Mar, 10:05"},
    };
    // At Kiritimati, 14 hours ahead, 21:30 UTC is 11:30 the next day. At Adak, 9 hours behind once
    // summer time has begun, 08:05 UTC is 23:05 the day before. 12:05 at +02:00 is 10:05 in
    // London. A time without a zone is taken as local already and stays 10:05.
    for (const auto &[zone, sent, shown] : zoned) {
        // Named so that it lives to the end of the loop body; an unnamed one would be gone before
        // the label on the next line is made.
        const testutil::LocalZone here(zone);
        EXPECT_EQ(R::activityTimeLabel(DailyActivitiesModel::fromJson(Json{{"startTime", sent}})), shown) << zone << " " << sent;
    }
}

// The learner's classes asked for by "Remove from class" and answered after another school was
// chosen were offered for removal there (or their absence told); nothing is offered or said then.
TEST_F(LearnerSheetActionsTest, ClassesToRemoveFromAnsweredAtAnotherSchoolAreNotOffered) {
    // With a class in the reply the empty result is the check that matters; with none in it, the
    // missing "No Classes" toast is. Each reply would pass one of the two checks even without the
    // guard.
    for (const Json &reply : {Json{{"success", true}, {"classes", Json::array({Json{{"class_id", 401}, {"class_name", "7A"}}})}},
                              Json{{"success", true}, {"classes", Json::array()}}}) {
        SCOPED_TRACE(dumpJsonText(reply).toStdString());
        signIn();
        toaster.shown.clear();
        StandInReply late = StandInReply::json(reply);
        late.delayMs = 300;
        backend.replySequence("getLearnerClasses", {late});
        const int before = backend.count("getLearnerClasses");
        auto asked = Sheet::classesToRemoveFrom(inList("11"));
        // Waits until the question has reached the backend, so that it was asked at the first
        // school; the delay of 300 ms leaves room for the switch before the answer.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerClasses") > before; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        EXPECT_TRUE(await(std::move(asked)).isEmpty());
        EXPECT_FALSE(toastTexts().join('|').contains("No Classes")) << toastTexts().join('|').toStdString();
    }
}
