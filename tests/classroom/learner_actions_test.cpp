// The learner dialog's and class menu's actions without their widgets: what each sends, what it
// marks on the device, and its refused road (rollback, restore, message).
#include <gtest/gtest.h>

#include "answers_util.h"
#include "classroom_world.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/classroom/learner_actions.h"
#include "controllers/classroom/learner_sheet_actions.h"
#include "controllers/classroom/learner_status.h"
#include "core/async.h"
#include "core/clock.h"
#include "recording_offline_queue.h"

class LearnerActionsTest : public ClassroomWorld {
protected:
    // The world is built first and the clock pinned after it, to 9 March 2026 at 10:15:30. The
    // timestamps expected below come from that moment, and a follow-up delayed on the clock runs
    // only when a test advances it.
    void SetUp() override {
        ClassroomWorld::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(10, 15, 30)));
    }
    // The manual clock is set through a static call, so it outlives the fixture object. It is
    // reset here so that a later test does not start with frozen time.
    void TearDown() override {
        Clock::reset();
        ClassroomWorld::TearDown();
    }
    // The row's own ID is fixed at "1" and differs from the ReasonID passed in, so a request that
    // took the wrong one of the two would show.
    static SasamsAbsentReasonsModel reason(const char *id, const char *text) {
        return SasamsAbsentReasonsModel::fromJson(Json{{"ID", "1"}, {"ReasonID", id}, {"Reason", text}});
    }
};

TEST_F(LearnerActionsTest, TimeTexts) {
    // The seconds are cut to 00, not rounded: 08:05:47 becomes 08:05:00, where rounding would give
    // 08:06:00.
    EXPECT_EQ(LearnerActions::getCurretnTimeDateString(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 47))), "2026-03-07 08:05:00");
    // The day comes from the first argument and the time of day from the second, so a date picked
    // in a form gets the current time: 2026-03-11 with a clock at 10:15:30 on the 9th gives
    // 2026-03-11 10:15:30.
    EXPECT_EQ(LearnerActions::getFormattedDateTime("2026-03-11", QDateTime(QDate(2026, 3, 9), QTime(10, 15, 30))),
              "2026-03-11 10:15:30");
    EXPECT_EQ(LearnerActions::periodes().size(), 9);
    EXPECT_EQ(LearnerActions::days().last(), "Day 10");
}

// Both checks return the message to show, or nullopt when the form may be sent. The two forms word
// an incomplete entry differently, so each text is compared in full.
TEST_F(LearnerActionsTest, AbsenceFormsCheckTheirFields) {
    using LearnerActions::checkAbsentWithReason;
    EXPECT_EQ(LearnerActions::checkAbsentWithoutReason("", "Day 1"),
              "Please complete all fields before proceeding and select a valid reason.");
    EXPECT_EQ(LearnerActions::checkAbsentWithoutReason("Register", "Day 1"), std::nullopt);
    EXPECT_EQ(checkAbsentWithReason("Register", "Day 1", "2026-03-09", "", "Ill"), "Please complete all fields");
    // The end date may equal the start date but not precede it: with a start of 2026-03-09, the
    // 8th is refused and the 9th, a one-day absence, passes on the next line.
    EXPECT_EQ(checkAbsentWithReason("Register", "Day 1", "2026-03-09", "2026-03-08", "Ill"), "End date cannot be before start date");
    EXPECT_EQ(checkAbsentWithReason("Register", "Day 1", "2026-03-09", "2026-03-09", "Ill"), std::nullopt);
}

TEST_F(LearnerActionsTest, AbsentWithAReasonSendsTheRecordAndKeepsTheMarkWhenConfirmed) {
    backend.reply("addDailyActivity", ok());
    // Learner 12 is marked for three days with a reason whose id is "x7". The await returns after
    // the backend's confirmation, so the checks below see the final state and not just the mark
    // made at the start.
    EXPECT_TRUE(await(LearnerActions::markAbsentWithReason("12", "Periode 2", "Day 3", "2026-03-09", "2026-03-11",
                                                           reason("x7", "Illness"))));
    const StandInRequest sent = *backend.last("addDailyActivity");
    EXPECT_EQ(sent.field("LIDs"), "12");
    // The teacher, like the class in KID further down, is not passed to the action. It comes from
    // the signed-in teacher's record and the selected class that the world set up.
    EXPECT_EQ(sent.field("TID"), "2001");
    EXPECT_EQ(sent.field("Reason"), "Illness");
    EXPECT_EQ(sent.field("absentReason"), "Illness");
    EXPECT_EQ(sent.field("Where"), "Roll Call");
    EXPECT_EQ(sent.field("absent"), "1");
    // Both ends carry the pinned time of day with its seconds, joined to the start and end dates
    // given by the form.
    EXPECT_EQ(sent.field("startTime"), "2026-03-09 10:15:30");
    EXPECT_EQ(sent.field("endTime"), "2026-03-11 10:15:30");
    EXPECT_EQ(sent.field("periode"), "Periode 2");
    EXPECT_EQ(sent.field("day"), "Day 3");
    EXPECT_EQ(sent.field("KID"), "401");
    EXPECT_EQ(sent.field("absentID"), "0"); // a reason id that is not a number
    EXPECT_EQ(inList("12").isAbsent, true);
    EXPECT_EQ(inList("12").absentReason, "Illness");
    // A confirmed absence leaves the mark as it stands and does not ask the class page to read the
    // class again. The refused case in the next test does ask.
    EXPECT_FALSE(classes->refreshRequested.get());
}

TEST_F(LearnerActionsTest, ARefusedAbsenceRollsTheLearnerBack) {
    // Two ways of failing must end alike: a well-formed refusal sent with status 200, and a status
    // 500 whose body has no "success" field at all.
    struct Case {
        const char *name;
        Json reply;
        int status;
    } cases[] = {{"refused", refused("Term closed"), 200}, {"server error", Json{{"x", 1}}, 500}};
    for (const Case &c : cases) {
        backend.reply("addDailyActivity", c.reply, c.status);
        // Toasts and the reload flag are cleared for each case. Otherwise the second case could
        // pass on what the first one left behind.
        toaster.shown.clear();
        classes->refreshRequested.set(false);
        EXPECT_FALSE(await(LearnerActions::markAbsentWithoutReason("11", "Register", "Day 1"))) << c.name;
        const StandInRequest sent = *backend.last("addDailyActivity");
        EXPECT_EQ(sent.field("Reason"), "Not in class");
        // With no end date to choose, the absence runs to the last second of the clock's day, in a
        // form that carries milliseconds, unlike the absence with a reason.
        EXPECT_EQ(sent.field("endTime"), "2026-03-09 23:59:59.000");
        // The field is an optional, so comparing it with false asks for a stored false. A rollback
        // that merely left it unset would fail here.
        EXPECT_EQ(inList("11").isAbsentWithoutReason, false) << c.name;
        EXPECT_EQ(inList("11").isPresent, true) << c.name;
        EXPECT_TRUE(inList("11").absentReason.isEmpty()) << c.name;
        // Besides restoring the learner on the device, a refusal asks for the class to be read
        // again, so that the page shows what the school holds.
        EXPECT_TRUE(classes->refreshRequested.get()) << c.name;
        EXPECT_TRUE(toastTexts().contains("Error: Failed to mark learner absent - status reverted")) << c.name;
    }
}

TEST_F(LearnerActionsTest, BackToSchoolWaitsAndRollsBackWhenRefused) {
    // Learner 12, at index 1, starts away from class with an ongoing permission slip. These are
    // values that marking back changes, so a rollback that forgot one of the two checked below
    // would be seen.
    classes->gLearnesList.mutate([](QList<LearnersModal> &l) {
        l[1].isPermissionSlipOngoing = true;
        l[1].isNotInClass = true;
        l[1].isPresent = false;
    });
    backend.reply("backAtSchool", refused("No"));
    EXPECT_FALSE(await(LearnerActions::backToSchool("12", LearnerActions::BackToSchoolTexts::backAtSchool())));
    const StandInRequest sent = *backend.last("backAtSchool");
    EXPECT_EQ(sent.field("LIDs"), "12");
    // This request uses the form with the seconds cut to 00, so the pinned 10:15:30 is sent as
    // 10:15:00. The absence requests keep the 30 seconds.
    EXPECT_EQ(sent.field("endTime"), "2026-03-09 10:15:00");
    // The sentence is built from the signed-in teacher's full name and the wording in the
    // BackToSchoolTexts passed in, so another set of texts changes what the school records.
    EXPECT_EQ(sent.field("descriptionEnd"), "Mr Sipho Dube assigned learner back at school");
    EXPECT_EQ(sent.field("TID2"), "2001");
    EXPECT_EQ(inList("12").isPermissionSlipOngoing, true);
    EXPECT_EQ(inList("12").isPresent, false);
    // One refused call gives both toasts: the success text belongs to the mark made before the
    // answer, and the error text follows when the mark is taken back.
    EXPECT_TRUE(toastTexts().contains("Success: Learner marked back at school"));
    EXPECT_TRUE(toastTexts().contains("Error: Failed to mark learner back at school - status reverted"));
    // Both bars at the top, dark text on light green (2 s) and on light red (3 s).
    int bars = 0;
    for (const ToastRequest &t : toaster.shown) {
        // Other toasts may be shown too, so the bars are picked out by how their message starts.
        // The count after the loop makes sure that both were found and that the colour checks did
        // not pass over an empty selection.
        if (!t.message.startsWith("Learner marked") && !t.message.startsWith("Failed to mark"))
            continue;
        ++bars;
        const bool success = t.title == "Success";
        EXPECT_EQ(t.argb, success ? 0xFFC8E6C9u : 0xFFFFCDD2u) << t.title.toStdString();
        EXPECT_EQ(t.textArgb, success ? 0xFF1B5E20u : 0xFFB71C1Cu) << t.title.toStdString();
        EXPECT_EQ(t.position, ToastRequest::Position::Top);
        EXPECT_EQ(t.durationMs, success ? 2000 : 3000);
    }
    EXPECT_EQ(bars, 2);

    // Confirmed: the mark stays and the class page reloads 1.5 s later.
    backend.reply("backAtSchool", ok());
    classes->refreshRequested.set(false);
    // A pick is put in place so that the end of the test can show that the delayed reload clears
    // it.
    classes->selectedLearners.set({inList("11")});
    // This task cannot simply be awaited: after the confirmation it sleeps 1.5 s on the manual
    // clock, which nobody would advance while the test was blocked in the await.
    auto task = LearnerActions::backToSchool("12", LearnerActions::BackToSchoolTexts::backInClass());
    bool done = false;
    // The task and the pointer are passed as parameters, not captured. A coroutine keeps its
    // parameters in its own frame, while the captures of a temporary lambda are gone once the
    // statement ends. The test waits for the flag later, so the local it points to is still alive
    // when it is written.
    fireAndForget([](QCoro::Task<bool> t, bool *d) -> QCoro::Task<> { co_await std::move(t); *d = true; }(std::move(task), &done),
                  "back");
    // The count is 2 because the refused call above was the first. The reload flag is part of the
    // condition because a first reload is asked for upon the confirmation, before the 1.5 s wait.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("backAtSchool") == 2 && classes->refreshRequested.get(); }));
    EXPECT_EQ(inList("12").isPresent, true);
    EXPECT_FALSE(done);
    // The flag is lowered so that the check after the clock has moved proves a second request for
    // a reload, not the one already seen.
    classes->refreshRequested.set(false);
    Clock::advance(1500);
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_TRUE(classes->refreshRequested.get());
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
}

// The class page it was marked on closed, and another opened, while the 1.5 s ran: that other
// class is not read again and keeps its picked learners.
TEST_F(LearnerActionsTest, BackToSchoolReloadsOnlyTheClassItWasMarkedIn) {
    // The confirmation arrives while the first class page is open, and the delayed reload comes
    // due when another one is. Learner 12 belongs to the first page, and learner 31 is picked on
    // the second.
    backend.reply("backAtSchool", ok());
    bool done = false;
    fireAndForget([](QCoro::Task<bool> t, bool *d) -> QCoro::Task<> { co_await std::move(t); *d = true; }(
                      LearnerActions::backToSchool("12", LearnerActions::BackToSchoolTexts::backInClass()), &done),
                  "back");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("backAtSchool") == 1; }));
    ASSERT_TRUE(waitForQuietLoads()); // answered: the reload waits on the clock
    // Removing the controller and registering a new one stands for closing one class page and
    // opening another. The fixture's pointer has to be set again, since it still refers to the
    // controller that was removed.
    Di::remove<ClassController>();
    classes = &Di::putPermanent<ClassController>();
    classes->refreshRequested.set(false);
    classes->selectedLearners.set({learner("31", "Lwazi", "Ndlovu", "3101")});
    Clock::advance(1500);
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_FALSE(classes->refreshRequested.get());
    EXPECT_EQ(classes->selectedLearners.get().size(), 1);
}

// The learner leaves the list before the backend answers and returns on a refusal. The request
// names the learner by admission number and the class by its id.
TEST_F(LearnerActionsTest, RemoveLearnerRestoresWhenTheBackendRefuses) {
    backend.reply("deleteLearnerFromClass", refused("Not your class"));
    EXPECT_FALSE(await(LearnerActions::removeFromClass(inList("11"))));
    const StandInRequest sent = *backend.last("deleteLearnerFromClass");
    EXPECT_EQ(sent.field("Toelatingsnommer"), "1101");
    EXPECT_EQ(sent.field("KlasID"), "401");
    ASSERT_EQ(classes->gLearnesList.get().size(), 3);
    EXPECT_EQ(classes->gLearnesList.get().last().id, "11"); // back, at the end
    // The order matters here: the success toast comes with the removal on the device, and the
    // error toast ends the sequence once the refusal has arrived.
    EXPECT_EQ(toastTexts().first(), "Success: Learner removed from class");
    EXPECT_EQ(toastTexts().last(), "Error: Failed to remove learner - restored");
}

// A refusal that comes back after the list has changed puts the learner back only into the class
// it left, and only once.
TEST_F(LearnerActionsTest, RemoveLearnerRestoresOnlyIntoItsOwnClassAndOnce) {
    // The ids are joined in list order, so one comparison covers who is in the list, in what
    // order, and whether anyone appears twice.
    const auto ids = [this] {
        QStringList out;
        for (const LearnersModal &l : classes->gLearnesList.get())
            out << l.id;
        return out.join(' ').toStdString();
    };
    // The list and the class are copied by value, because the cases below change both and each
    // round has to start from the same state.
    const QList<LearnersModal> class401 = classes->gLearnesList.get();
    const ClassesModel cls401 = classes->selectedClass.get();
    ClassesModel cls402 = cls401;
    cls402.id = QStringLiteral("402");
    // In the first case class 402 is open when the refusal arrives, so learner 11 must not join
    // learner 21. In the second, the reload has already brought 11 back, so restoring must not
    // make it "11 12 13 11".
    struct Case {
        const char *name;
        std::function<void()> meanwhile;
        std::string after;
    } cases[] = {{"another class opened",
                  [&] {
                      classes->selectedClass.set(cls402);
                      classes->gLearnesList.set({learner("21", "Thabo", "Khumalo", "2101")});
                  },
                  "21"},
                 {"the class reloaded", [&] { classes->gLearnesList.set(class401); }, "11 12 13"}};
    for (const Case &c : cases) {
        classes->selectedClass.set(cls401);
        classes->gLearnesList.set(class401);
        toaster.shown.clear();
        backend.reply("deleteLearnerFromClass", refused("Not your class"));
        // A QCoro task runs at once up to its first real wait, so the learner is already gone on
        // the next line. The refusal is handled in the await further down, which leaves room to
        // change the list in between.
        auto task = LearnerActions::removeFromClass(inList("11"));
        EXPECT_EQ(ids(), "12 13") << c.name;
        c.meanwhile(); // before the refusal arrives
        EXPECT_FALSE(await(std::move(task))) << c.name;
        EXPECT_EQ(ids(), c.after) << c.name;
        EXPECT_EQ(toastTexts().last(), "Error: Failed to remove learner - restored") << c.name;
    }
}

// A learner picked on the class page and then removed from the class (from the learner dialog or
// the learner sheet) stays picked no longer: the class menu's actions (a permission slip, merits)
// went on to name a learner who had left the class. A refused removal puts the pick back with the
// learner.
TEST_F(LearnerActionsTest, ALearnerRemovedFromTheClassIsNoLongerPicked) {
    const QList<LearnersModal> class401 = classes->gLearnesList.get();
    const auto picked = [this] {
        QStringList out;
        for (const LearnersModal &l : classes->selectedLearners.get())
            out << l.id;
        return out.join(' ').toStdString();
    };
    struct Case {
        const char *name;
        // The dialog's and the sheet's removals take different arguments. The lambdas below give
        // them one shape, so the same checks run over both.
        std::function<QCoro::Task<bool>(LearnersModal)> remove;
        bool confirmed;
        std::string after;
    } cases[] = {
        {"the dialog's removal", [](LearnersModal l) { return LearnerActions::removeFromClass(l); }, true, "12"},
        {"the dialog's refused removal", [](LearnersModal l) { return LearnerActions::removeFromClass(l); }, false, "12 11"},
        {"the sheet's removal", [](LearnersModal l) { return LearnerSheetActions::removeFromClass(l, "401", "Grade 7A Mathematics"); }, true,
         "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        classes->gLearnesList.set(class401);
        // Both 11 and 12 are picked and 11 is then removed. This shows that just the removed
        // learner is dropped and the rest of the selection stays. After a refusal, 11 returns at
        // the end of the picks, hence "12 11" and not "11 12".
        classes->selectedLearners.set({inList("11"), inList("12")});
        backend.reply("deleteLearnerFromClass", c.confirmed ? ok() : refused("Not your class"));
        // The optional stays empty until the action ends, which tells "still running" apart from
        // "ended with false", a valid outcome for the refused case.
        std::optional<bool> result;
        auto task = [](std::function<QCoro::Task<bool>(LearnersModal)> remove, LearnersModal l, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await remove(std::move(l));
        }(c.remove, inList("11"), &result);
        // This is checked before any answer is handled: the pick goes together with the learner at
        // the start, not upon the confirmation.
        EXPECT_EQ(picked(), "12");
        // The confirmed removal asks for the class again a moment later, on the test clock.
        ASSERT_TRUE(testutil::waitUntil([&] {
            // The clock moves 50 ms with each poll instead of once by a fixed amount. The delay
            // starts only after the answer has arrived, so a single advance made earlier would not
            // count towards it.
            Clock::advance(50);
            return result.has_value();
        }));
        EXPECT_EQ(*result, c.confirmed);
        EXPECT_EQ(picked(), c.after);
    }
}

// Learners are matched by their id and not by admission number: removing 11 must leave 12 in place
// although both have "1101". A number made only of spaces, as for learner 15, counts as missing.
TEST_F(LearnerActionsTest, RemoveLearnerTakesOnlyThatLearnerAndNeedsAnAdmissionNumber) {
    // 12 shares 11's admission number; 14 and 15 have none.
    classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1101"),
                               learner("14", "Lindi", "Nkosi", ""), learner("15", "Musa", "Zulu", "  ")});
    const auto ids = [this] {
        QStringList out;
        for (const LearnersModal &l : classes->gLearnesList.get())
            out << l.id;
        return out.join(' ').toStdString();
    };
    // The refused case has to come first. It puts 11 back, which the confirmed case needs, and it
    // expects the reload flag to be still down, while the confirmed case raises it.
    struct Case {
        const char *name;
        Json reply;
        std::string whileWaiting, after;
    } cases[] = {{"refused", refused("Not your class"), "12 14 15", "12 14 15 11"}, {"confirmed", ok(), "12 14 15", "12 14 15"}};
    for (const Case &c : cases) {
        backend.reply("deleteLearnerFromClass", c.reply);
        auto task = LearnerActions::removeFromClass(inList("11"));
        EXPECT_EQ(ids(), c.whileWaiting) << c.name;
        bool done = false;
        fireAndForget([](QCoro::Task<bool> t, bool *d) -> QCoro::Task<> { co_await std::move(t); *d = true; }(std::move(task), &done),
                      "remove");
        ASSERT_TRUE(testutil::waitUntil([&] {
            Clock::advance(50); // the reload 100 ms after a confirmation
            return done;
        })) << c.name;
        EXPECT_EQ(backend.last("deleteLearnerFromClass")->field("Toelatingsnommer"), "1101") << c.name;
        EXPECT_EQ(ids(), c.after) << c.name;
        EXPECT_EQ(classes->refreshRequested.get(), QString(c.name) == "confirmed") << c.name;
        // The refusal appended 11 as the fourth entry, giving "12 14 15 11". Moving index 3 to 0
        // makes it "11 12 14 15" again.
        if (QString(c.name) == "refused")
            classes->gLearnesList.mutate([](QList<LearnersModal> &l) { l.move(3, 0); }); // back in order for the next case
    }

    // Without an admission number nothing is sent and nobody leaves the list.
    toaster.shown.clear();
    // The count is taken before the attempts, so the comparison afterwards holds whatever the
    // cases above have sent. The backend is still set to confirm, so a request sent by mistake
    // would succeed and take the learner off the list.
    const int sent = backend.count("deleteLearnerFromClass");
    for (const char *id : {"14", "15"}) {
        EXPECT_FALSE(await(LearnerActions::removeFromClass(inList(id)))) << id;
        EXPECT_EQ(ids(), "12 14 15") << id;
    }
    EXPECT_EQ(backend.count("deleteLearnerFromClass"), sent);
    // There is one message for each of the two learners, so neither attempt ends silently.
    EXPECT_EQ(toastTexts().count("Error: This learner has no admission number and cannot be removed from the class"), 2);
    EXPECT_FALSE(toastTexts().contains("Success: Learner removed from class"));
}

TEST_F(LearnerActionsTest, AtSchoolAndBackInClassMarkAtOnceAndSend) {
    backend.reply("addLearnersRollCall", ok());
    backend.reply("getChildrenDetails", ok(Json::array()));
    backend.reply("backAtSchool", ok());
    // Learner 13, at index 2, starts with no roll call and not present, so that the mark checked
    // right after the call is a visible change.
    classes->gLearnesList.mutate([](QList<LearnersModal> &l) {
        l[2].isHasRollCall = false;
        l[2].isPresent = false;
    });
    // This action is started without a task to await. The mark is therefore checked directly and
    // the request is waited for by its count.
    LearnerActions::atSchool("13");
    EXPECT_EQ(inList("13").isPresent, true);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnersRollCall") == 1; }));
    const StandInRequest roll = *backend.last("addLearnersRollCall");
    // The roll call takes a list of ids, each followed by a comma, so a single learner is sent as
    // "13,". The absence request sends its one id without a comma.
    EXPECT_EQ(roll.field("LIDs"), "13,");
    EXPECT_EQ(roll.field("Periode"), "At School");
    EXPECT_EQ(roll.field("Day"), "At School");

    classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101")});
    classes->gLearnesList.mutate([](QList<LearnersModal> &l) { l[0].isSignedOutAtOffice = true; });
    // The second argument chooses between late for class and back in class. With true, both the
    // toast and the description sent to the school speak of being late.
    LearnerActions::backInClassFromSheet("11", true);
    EXPECT_EQ(inList("11").isSignedOutAtOffice, false);
    EXPECT_TRUE(toastTexts().contains("Success: Marked late for class"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("backAtSchool") == 1; }));
    EXPECT_EQ(backend.last("backAtSchool")->field("descriptionEnd"), "Mr Sipho Dube marked learner late for class");
    EXPECT_EQ(backend.last("backAtSchool")->field("Reason"), "");
}

TEST_F(LearnerActionsTest, AtSchoolAndBackInClassRollBackWhenNotConfirmed) {
    // Each case brings its own test for "marked", which must hold right after the start and no
    // longer hold after the failure. That checks the immediate mark and its rollback with the same
    // condition.
    struct Case {
        const char *name;
        const char *action;
        std::function<void()> start;
        std::function<bool(const LearnersModal &)> marked;
        const char *failure;
    } cases[] = {
        {"at school", "addLearnersRollCall", [] { LearnerActions::atSchool("13"); },
         [](const LearnersModal &l) { return l.isPresent == true; }, "Error: Failed to mark as present - status reverted"},
        {"back in class", "backAtSchool", [] { LearnerActions::backInClassFromSheet("13", false); },
         [](const LearnersModal &l) { return l.isSignedOutAtOffice == false; }, "Error: Failed to mark back in class - status reverted"},
        {"late for class", "backAtSchool", [] { LearnerActions::backInClassFromSheet("13", true); },
         [](const LearnersModal &l) { return l.isSignedOutAtOffice == false; }, "Error: Failed to mark late for class - status reverted"},
    };
    for (const Case &c : cases) {
        // Each action is refused twice, once by a proper answer with "success" false and once by a
        // server error, and both must lead to the same rollback and message.
        for (const int status : {200, 500}) {
            backend.reply(c.action, status == 200 ? refused("Term closed") : Json{{"x", 1}}, status);
            // The start state is the opposite of what the actions set: not present, and signed out
            // at the office. If it already matched, neither the mark nor its rollback could be
            // told from no change.
            classes->gLearnesList.mutate([](QList<LearnersModal> &l) {
                l[2].isPresent = false;
                l[2].isSignedOutAtOffice = true;
            });
            toaster.shown.clear();
            const int before = backend.count(c.action);
            c.start();
            EXPECT_TRUE(c.marked(inList("13"))) << c.name << " " << status; // marked at once
            ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.failure); })) << c.name << " " << status;
            // Exactly one more request was made, so a failed write is not repeated by itself, not
            // even after a status 500.
            EXPECT_EQ(backend.count(c.action), before + 1) << c.name;
            EXPECT_FALSE(c.marked(inList("13"))) << c.name << " " << status;
            // Presence is checked in all cases, also for the two whose mark is read from the
            // sign-out flag. The rollback has to leave the learner not present there too.
            EXPECT_EQ(inList("13").isPresent, false) << c.name << " " << status;
        }
    }
}

// A refusal answered after a sign-out or once another school was chosen: the learner of that id in
// the list shown then (the next school's, or the next user's) keeps what it shows, a learner
// removed is not put back into it, and nobody is told that the last one's change was reverted.
TEST_F(LearnerActionsTest, ARefusalAnsweredAfterASignOutOrASchoolSwitchChangesNothingThere) {
    // From here the gateway reads the token and the school id afresh from the store and the
    // selected channel, so leaving the session or the school takes effect while a request is still
    // waiting.
    followSessionAndSchool();
    struct Leave {
        const char *name;
        std::function<void()> go;
    } leaves[] = {
        {"school switch",
         [] { chooseSchool(QStringLiteral("78")); }},
        {"sign-out", [] { Di::find<UserController>().clearLoginData(); }},
    };
    struct Write {
        const char *name;
        const char *action;
        std::function<void()> start;
    } writes[] = {
        {"absent", "addDailyActivity", [] { fireAndForget(LearnerActions::markAbsentWithoutReason("13", "Register", "Day 1"), "absent"); }},
        {"at school", "addLearnersRollCall", [] { LearnerActions::atSchool("13"); }},
        {"back in class", "backAtSchool", [] { LearnerActions::backInClassFromSheet("13", false); }},
        {"back to school", "backAtSchool",
         [] { fireAndForget(LearnerActions::backToSchool("13", LearnerActions::BackToSchoolTexts::backAtSchool()), "back"); }},
        {"remove from class", "deleteLearnerFromClass",
         [this] { fireAndForget(LearnerActions::removeFromClass(inList("11")), "remove"); }},
    };
    auto &users = Di::find<UserController>();
    const TeachersModel teacher = users.teacherRecord.get();
    const ClassesModel cls = classes->selectedClass.get();
    const QList<LearnersModal> list = classes->gLearnesList.get();
    // This learner has the same id, 13, but other values than the one the write was sent for. A
    // rollback that matched by id alone would turn the absence off or empty the reason "Illness",
    // and either change would show below.
    LearnersModal elsewhere = learner("13", "Lerato", "Khumalo", "7803"); // the learner 13 shown then
    elsewhere.isAbsent = true;
    elsewhere.isPresent = false;
    elsewhere.isAbsentWithoutReason = false;
    elsewhere.isSignedOutAtOffice = false;
    elsewhere.absentReason = QStringLiteral("Illness");
    for (const Leave &leave : leaves)
        for (const Write &w : writes) {
            const std::string name = std::string(leave.name) + ", " + w.name;
            // The previous round ended with a sign-out or another school, so the token, teacher,
            // login, school, class and list are all put back before the next write is started.
            KvStore::instance().setString("TOKEN", kToken);
            users.teacherRecord.set(teacher);
            users.isLoggedIn.set(true);
            ChannelsModel first = Di::find<ChannelController>().selectedChannel.get();
            first.ChannelID = QStringLiteral("77");
            Di::find<ChannelController>().selectedChannel.set(first);
            classes->selectedClass.set(cls);
            classes->gLearnesList.set(list);
            // The recorded requests are emptied so that the count of 1 awaited below belongs to
            // this round.
            backend.clearRequests();
            backend.reply(w.action, refused("Term closed"));
            backend.hold(w.action); // refused only once the session or school is left
            w.start();
            // The request must have reached the backend before the user leaves. Otherwise the
            // round would test a write stopped before sending, not one answered late.
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(w.action) == 1; })) << name;
            leave.go();
            // The class shown after leaving has the id 401 again, so comparing class ids cannot
            // tell it from the class the write was sent for.
            classes->selectedClass.set(cls);
            classes->gLearnesList.set({elsewhere});
            // Toasts shown at the start of the write or by leaving are dropped, so what is checked
            // below comes from the late refusal.
            toaster.shown.clear();
            backend.release(w.action);
            EXPECT_TRUE(testutil::waitForAnswers()); // the refusal lands
            EXPECT_FALSE(toastTexts().join("|").contains("reverted") || toastTexts().join("|").contains("restored"))
                << name << ": " << toastTexts().join("|").toStdString();
            EXPECT_EQ(classes->gLearnesList.get().size(), 1) << name; // nobody put back into the list shown then
            const LearnersModal now = inList("13");
            EXPECT_EQ(now.fullName, "Lerato Khumalo") << name;
            EXPECT_TRUE(now.isAbsent.value_or(false)) << name;
            EXPECT_FALSE(now.isAbsentWithoutReason.value_or(false)) << name;
            EXPECT_EQ(now.absentReason, "Illness") << name;
        }
}

// Offline the dialog's changes are kept to be sent later: each says "Saved offline" once it was
// kept (after any toast shown before sending), is not put back, and nothing reaches the school.
TEST_F(LearnerActionsTest, AChangeKeptOfflineSaysItWaitsToBeSent) {
    const char *back = "Saved offline: The learner will be marked back once you are back online.";
    struct Case {
        const char *name;
        const char *action;
        std::function<void()> start;
        const char *offline;
    } cases[] = {
        {"remove", "deleteLearnerFromClass", [this] { fireAndForget(LearnerActions::removeFromClass(inList("11")), "remove"); },
         "Saved offline: The removal from the class will be sent once you are back online."},
        {"at school", "addLearnersRollCall", [] { LearnerActions::atSchool("13"); },
         "Saved offline: The learner will be marked present once you are back online."},
        {"back in class", "backAtSchool", [] { LearnerActions::backInClassFromSheet("13", false); }, back},
        {"absent", "addDailyActivity", [] { fireAndForget(LearnerActions::markAbsentWithoutReason("13", "Register", "Day 1"), "absent"); },
         "Saved offline: The absence will be sent once you are back online."},
        {"absent with a reason", "addDailyActivity",
         [] {
             fireAndForget(LearnerActions::markAbsentWithReason("13", "Register", "Day 1", "2026-03-09", "2026-03-09", reason("14", "Illness")),
                           "absent");
         },
         "Saved offline: The absence will be sent once you are back online."},
        // Last: its reload of the class, offline, leaves no learners to mark.
        {"back at school", "backAtSchool",
         [] { fireAndForget(LearnerActions::backToSchool("13", LearnerActions::BackToSchoolTexts::backAtSchool()), "back"); }, back},
    };
    for (const Case &c : cases) {
        // Each case gets its own recording queue, which ends with the round, so its endpoints are
        // those of one action.
        RecordingOfflineQueue queue;
        setOnline(false);
        toaster.shown.clear();
        backend.clearRequests();
        c.start();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.offline); })) << c.name << ": " << toastTexts().join(" | ").toStdString();
        // Comparing with a list of one entry checks two things: the change was queued under the
        // right action, and it was queued once.
        EXPECT_EQ(queue.endpoints, QStringList{QString::fromLatin1(c.action)}) << c.name;
        EXPECT_EQ(backend.count(c.action), 0) << c.name;
        // An earlier toast may have announced success, so the offline text has to come last: it is
        // what the user is left with.
        EXPECT_EQ(toastTexts().last(), c.offline) << c.name;
        for (const QString &t : toastTexts())
            EXPECT_FALSE(t.contains("Failed") || t.contains("reverted") || t.contains("restored")) << c.name << ": " << t.toStdString();
        Clock::advance(1500); // the reloads after a change that counts as done
        setOnline(true);
    }
}

// A write of the dialog that went out and got no reply may have been recorded: it is not told as
// failed, the mark is not put back, the class is read again and nothing is sent a second time.
TEST_F(LearnerActionsTest, AWriteWithoutAReplyIsNotToldAsFailed) {
    // The outcome is unknown here, so the messages say what may have happened and ask the user to
    // check first. The removal also names the learner, by full name.
    struct Case {
        const char *name;
        const char *action;
        std::function<void()> start;
        const char *told;
    } cases[] = {
        {"at school", "addLearnersRollCall", [] { LearnerActions::atSchool("13"); },
         "Error: No reply came in time: the learner may have been marked present. Please check the learner's status before "
         "marking it again."},
        {"back in class", "backAtSchool", [] { LearnerActions::backInClassFromSheet("13", false); },
         "Error: No reply came in time: the learner may have been marked back. Please check the learner's status before marking "
         "it again."},
        {"back at school", "backAtSchool",
         [] { fireAndForget(LearnerActions::backToSchool("13", LearnerActions::BackToSchoolTexts::backAtSchool()), "back"); },
         "Error: No reply came in time: the learner may have been marked back. Please check the learner's status before marking "
         "it again."},
        {"absent", "addDailyActivity", [] { fireAndForget(LearnerActions::markAbsentWithoutReason("13", "Register", "Day 1"), "absent"); },
         "Error: No reply came in time: the absence may have been recorded. Please check the learner's status before marking it "
         "again."},
        {"remove", "deleteLearnerFromClass", [this] { fireAndForget(LearnerActions::removeFromClass(inList("13")), "remove"); },
         "Error: No reply came in time: Anele Mthembu may have been removed from the class. Please check the class before removing "
         "again."},
    };
    for (const Case &c : cases) {
        // Status 504 decides the outcome even though the body says success. It is handled neither
        // as a confirmation nor as a refusal, unlike the 500 in the tests above, which rolls the
        // mark back.
        backend.reply(c.action, ok(), 504);
        toaster.shown.clear();
        classes->refreshRequested.set(false);
        // The count before the start is kept because two of the cases share the action
        // backAtSchool and the requests are not cleared between rounds.
        const int before = backend.count(c.action);
        c.start();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.told); })) << c.name << ": " << toastTexts().join(" | ").toStdString();
        EXPECT_EQ(backend.count(c.action), before + 1) << c.name;
        EXPECT_TRUE(classes->refreshRequested.get()) << c.name;
        for (const QString &t : toastTexts())
            EXPECT_FALSE(t.contains("Failed") || t.contains("reverted") || t.contains("restored")) << c.name << ": " << t.toStdString();
    }

    // Rename Class, likewise: not "not renamed", and the class page reads the class again.
    toaster.shown.clear();
    classes->refreshRequested.set(false);
    backend.reply("updateClasses", ok(), 504);
    // The result has two flags: ok is false for a refusal as well, and outcomeUnknown is what lets
    // a caller tell a missing reply from a rename that was turned down.
    const ClassService::Sent renamed = await(LearnerActions::renameSelectedClass("7A Maths"));
    EXPECT_FALSE(renamed.ok);
    EXPECT_TRUE(renamed.outcomeUnknown);
    EXPECT_TRUE(toastTexts().contains("Error: No reply came in time: the class may have been renamed. Please check the class before "
                                      "renaming it again."))
        << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().join(" | ").contains("Failed to rename class"));
    EXPECT_TRUE(classes->refreshRequested.get());
    EXPECT_EQ(backend.count("updateClasses"), 1);

    // The admission number prompt's save, likewise.
    backend.reply("updateLearner", ok(), 504);
    const LearnerNoteUpdate saved = await(LearnerActions::saveAdmissionNumber("20", "4567"));
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.outcomeUnknown);
}

TEST_F(LearnerActionsTest, ChatWithLearnerChecksAndOpens) {
    // The learner is copied because the test gives it a user id later. As built by the world it
    // has none, and the action ends with a message before it opens anything.
    LearnersModal l = inList("11");
    EXPECT_EQ(await(LearnerActions::chatWithLearner(l)), std::nullopt);
    EXPECT_TRUE(toastTexts().contains("Error: Missing learner user ID"));
    l.uid = QStringLiteral("5011");
    backend.reply("chat_createDirectChat", Json{{"success", true}, {"data", Json{{"room_id", 88}, {"room_name", "Zoe Steyn"}}}});
    const auto room = await(LearnerActions::chatWithLearner(l));
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->roomId, 88);
    const StandInRequest sent = *backend.last("chat_createDirectChat");
    // Two different ids of the same person are sent: user_id is the learner's uid, 5011, and
    // learner_id is the id in the class list, 11.
    EXPECT_EQ(sent.field("user_id"), "5011");
    EXPECT_EQ(sent.field("teacher_id"), "2001");
    EXPECT_EQ(sent.field("school_id"), "77");
    EXPECT_EQ(sent.field("learner_id"), "11");

    backend.reply("chat_createDirectChat", refused("No"));
    EXPECT_EQ(await(LearnerActions::chatWithLearner(l)), std::nullopt);
    EXPECT_TRUE(toastTexts().contains("Error: Could not open chat room. Please try again."));

    // A school id that is not a number takes another road than a refusal: the message starts with
    // "Failed to open chat" and goes on with a detail, so only its beginning is compared.
    ChannelsModel school = Di::find<ChannelController>().selectedChannel.get();
    school.ChannelID = QStringLiteral("abc");
    Di::find<ChannelController>().selectedChannel.set(school);
    EXPECT_EQ(await(LearnerActions::chatWithLearner(l)), std::nullopt);
    EXPECT_TRUE(toastTexts().last().startsWith("Error: Failed to open chat: "));
}

// The class chat answered after a sign-out or once another school was chosen is no room to open
// there, and its failure is told to nobody (it said "Could not open chat room" to whoever came next).
TEST_F(LearnerActionsTest, AClassChatAnsweredAfterASignOutOrASchoolSwitchOpensNothingThere) {
    followSessionAndSchool();
    // The class chat needs this controller, and the classroom world does not register it.
    Di::putPermanent<ChatController>();
    const ClassesModel cls = classes->selectedClass.get();
    for (const Leave &leave : leavings()) {
        SCOPED_TRACE(leave.name);
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().isLoggedIn.set(true);
        chooseSchool(QStringLiteral("77"));
        classes->selectedClass.set(cls);
        backend.clearRequests();
        // The late answer is a success with an existing room, 55. The action must still return no
        // room, since that room belongs to the session or school that was left.
        backend.reply("chat_getOrCreateClassRoom", Json{{"success", true}, {"room_id", 55}, {"room_existed", true}});
        backend.hold("chat_getOrCreateClassRoom"); // answered only once the session or school is left
        // The outer optional tells whether the action has ended, the inner one whether it gave a
        // room. A finished action without a room is thus different from one still waiting.
        std::optional<std::optional<ChatRoomModel>> room;
        fireAndForget([](std::optional<std::optional<ChatRoomModel>> *out) -> QCoro::Task<> {
            *out = co_await LearnerActions::openClassChat();
        }(&room), "class chat");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getOrCreateClassRoom") == 1; }));
        leave.go();
        toaster.shown.clear();
        backend.release("chat_getOrCreateClassRoom");
        ASSERT_TRUE(testutil::waitUntil([&] { return room.has_value(); }));
        EXPECT_EQ(*room, std::nullopt);
        EXPECT_FALSE(toastTexts().join("|").contains("Error")) << toastTexts().join("|").toStdString();
    }
}

TEST_F(LearnerActionsTest, ClassMenuWritesAndTheirRefusals) {
    // Add learner: only admission numbers, each followed by a comma, in the order chosen.
    LearnersModal none = learner("20", "No", "Number", "");
    // With nobody left to add, the result is nullopt and not an empty text, so a caller can tell
    // that there is nothing to send.
    EXPECT_EQ(LearnerActions::admissionNumbersToAdd({none}), std::nullopt);
    // The learner without a number is skipped and " 1002 " is trimmed, which leaves "1001,1002,".
    EXPECT_EQ(LearnerActions::admissionNumbersToAdd({learner("1", "A", "B", "1001"), none, learner("2", "C", "D", " 1002 ")}),
              QStringLiteral("1001,1002,"));
    // A learner chosen twice is sent once, in the place first chosen.
    EXPECT_EQ(LearnerActions::admissionNumbersToAdd({learner("2", "C", "D", "1002"), learner("1", "A", "B", "1001"),
                                                      learner("2", "C", "D", " 1002")}),
              QStringLiteral("1002,1001,"));

    // Rename: refused, nothing changes; confirmed, the class and its list entry carry the name.
    classes->classesList.set({classes->selectedClass.get()});
    backend.reply("updateClasses", refused("Name taken"));
    // The refusal comes first, while the class still has its old name, so the next line can show
    // that the name is not changed ahead of the confirmation.
    EXPECT_FALSE(await(LearnerActions::renameSelectedClass("7A Maths")).ok);
    EXPECT_EQ(classes->selectedClass.get().vakPrefix, "Grade 7A Mathematics");
    backend.reply("updateClasses", ok());
    // The teacher's class list is answered with the new name as well, so reading the list again
    // after the rename agrees with the change made on the device.
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
    EXPECT_TRUE(await(LearnerActions::renameSelectedClass("7A Maths")).ok);
    const StandInRequest sent = *backend.last("updateClasses");
    EXPECT_EQ(sent.field("ID"), "401");
    EXPECT_EQ(sent.field("Vak"), "7A Maths");
    EXPECT_EQ(sent.field("TID"), "2001");
    EXPECT_EQ(sent.field("TypeID"), "2");
    // The name is held in two places, the selected class and its entry in the class list, and both
    // must follow the rename or the two pages would disagree.
    EXPECT_EQ(classes->selectedClass.get().vakPrefix, "7A Maths");
    EXPECT_EQ(classes->classesList.get().first().vakPrefix, "7A Maths");
    EXPECT_TRUE(classes->refreshRequested.get());

    // The admission number prompt.
    backend.reply("updateLearner", refused("In use"));
    // The learner with id 20 is not in the class list: the save needs just the id and the number
    // typed in, and takes the school from the selected channel.
    EXPECT_FALSE(await(LearnerActions::saveAdmissionNumber("20", "4567")).ok);
    const StandInRequest upd = *backend.last("updateLearner");
    EXPECT_EQ(upd.field("ID"), "20");
    EXPECT_EQ(upd.field("Toelatingsnommer"), "4567");
    EXPECT_EQ(upd.field("SID"), "77");
}

// A rename answered after another class was opened renames only the class it was sent for.
TEST_F(LearnerActionsTest, ARenameAnsweredAfterAnotherClassWasOpenedLeavesThatClassAsItIs) {
    ClassesModel other;
    other.id = QStringLiteral("402");
    other.vakPrefix = QStringLiteral("8B English");
    classes->classesList.set({classes->selectedClass.get(), other});
    backend.reply("updateClasses", ok());
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}, Json{{"ID", "402"}, {"VakPrefix", "8B English"}}})));
    backend.hold("updateClasses"); // answered only once another class is open
    bool done = false;
    fireAndForget([](bool *d) -> QCoro::Task<> {
        co_await LearnerActions::renameSelectedClass(QStringLiteral("7A Maths"));
        *d = true;
    }(&done), "rename");
    // The request has gone out with the id 401 before the other class is opened, so the answer
    // belongs to a class that is no longer the selected one.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateClasses") == 1; }));
    classes->selectedClass.set(other);
    backend.release("updateClasses");
    ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
    EXPECT_EQ(backend.last("updateClasses")->field("ID"), "401");
    // Both the id and the name of class 402 are checked: the late answer must neither bring the
    // renamed class back as the selected one nor write its new name over "8B English".
    EXPECT_EQ(classes->selectedClass.get().id, "402");
    EXPECT_EQ(classes->selectedClass.get().vakPrefix, "8B English");
}

// A rename answered after a sign-out or once another school was chosen: the class of that id shown
// then (another school's, or the next user's) keeps its name, and its page its selection.
TEST_F(LearnerActionsTest, ARenameAnsweredAfterASignOutOrASchoolSwitchLeavesTheClassShownThere) {
    followSessionAndSchool();
    const ClassesModel sent = classes->selectedClass.get();
    // The class shown later is a copy with the same id and another name. Matching by id would
    // therefore rename it, and only a check of the session and school can keep the two apart.
    ClassesModel shown = sent; // the class 401 of whoever is there when the answer comes
    shown.vakPrefix = QStringLiteral("Grade 9 Life Orientation");
    backend.reply("updateClasses", ok());
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
    for (const Leave &leave : leavings()) {
        SCOPED_TRACE(leave.name);
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().isLoggedIn.set(true);
        chooseSchool(QStringLiteral("77"));
        classes->selectedClass.set(sent);
        classes->classesList.set({sent});
        backend.hold("updateClasses"); // answered only once the session or school is left
        bool done = false;
        fireAndForget([](bool *d) -> QCoro::Task<> {
            co_await LearnerActions::renameSelectedClass(QStringLiteral("7A Maths"));
            *d = true;
        }(&done), "rename");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateClasses") > 0 && backend.last("updateClasses")->field("Vak") == "7A Maths"; }));
        leave.go();
        // This state is set after leaving and before the answer is released. The pick and the
        // lowered reload flag are there to show that the late answer neither clears the selection
        // nor asks the page to reload.
        classes->selectedClass.set(shown);
        classes->classesList.set({shown});
        classes->selectedLearners.set({inList("11")});
        classes->refreshRequested.set(false);
        backend.release("updateClasses");
        ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
        EXPECT_EQ(classes->selectedClass.get().vakPrefix, "Grade 9 Life Orientation");
        EXPECT_EQ(classes->classesList.get().first().vakPrefix, "Grade 9 Life Orientation");
        EXPECT_EQ(classes->selectedLearners.get().size(), 1);
        EXPECT_FALSE(classes->refreshRequested.get());
        // The wait above accepts any recorded rename to "7A Maths". Without this clearing, the
        // next round would take this round's request for its own and leave before its request was
        // sent.
        backend.clearRequests();
    }
}
