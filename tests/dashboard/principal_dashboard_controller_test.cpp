// The dashboard state against the stand-in backend: all sections loading together with their own
// load states (a failing and a non-JSON section among them), the stored periods, a period change
// reloading one section, the alert counts of the same round, and the drill-down plans.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "answers_util.h"
#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/dashboard/principal_dashboard_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "core/clock.h"
#include "models/dashboard/dashboard_periods.h"
#include "stores/kv_store.h"

namespace principal_dashboard_controller_test_detail {
Json j(const char *text) { return parseJson(QByteArray(text)); }
Json ok(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }
// The eleven requests of a full load; the waits for 11 requests below depend on this count. The
// priority alerts have no action of their own: they are worked out from the attendance,
// whereabouts and discipline replies.
const char *kStatsActions[] = {"getStudentStats",    "getAttendanceStats",  "getAcademicStats",
                               "getTeacherStats",    "getAppEngagementStats", "getTermCompletionStatus",
                               "getWhereaboutsStatus", "getDisciplineStats", "fees_getFeeDashboardStats",
                               "getStaffPerformance", "getCommunicationStats"};


// Holds one controller, signed in for school 77 at nine on 15 March 2023, with a good reply
// scripted for every action. A test then spoils or delays only the replies it is about.
class PrincipalDashboardControllerTest : public BackendTest {
protected:
    // Held by pointer so that a test can start over with a new controller or destroy it while its
    // loads are still running.
    std::unique_ptr<PrincipalDashboardController> ctrl;

    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Clock::setManual(QDateTime(QDate(2023, 3, 15), QTime(9, 0)));
        // The general reply is set for all actions first, and the two below then replace it for
        // attendance and whereabouts. In the other order their figures would be lost.
        for (const char *a : kStatsActions)
            backend.reply(QString::fromLatin1(a), ok(j(R"({"total_learners":850})")));
        // The truancy count is a text on purpose: the alerts are expected to carry it on as "2",
        // not as a number.
        backend.reply("getAttendanceStats", ok(j(R"({"overall_rate":92.3,"late_arrivals":4,"truancy_count":"2"})")));
        backend.reply("getWhereaboutsStatus",
                      ok(j(R"({"summary":{"signed_out":3,"not_marked":6,"late_arrivals":1},"learners":[{"name":"Ann"}]})")));
        // Building the controller sends nothing; a test starts the loads itself, which is why
        // exact request counts can be checked.
        ctrl = std::make_unique<PrincipalDashboardController>();
    }
    void TearDown() override {
        // The controller goes first, so none of its loads outlives the backend they were sent to.
        ctrl.reset();
        BackendTest::TearDown();
    }
    // Waits up to ten seconds for the last running load and gives false when the time is up, so
    // callers assert on it. With nothing loading it returns at once, so it has to follow the call
    // that starts a load.
    bool settle() {
        return testutil::waitUntil([&] { return !ctrl->isLoading(); }, 10000);
    }
    LoadStatus status(const char *key) { return ctrl->sectionState(QString::fromLatin1(key)).status; }
};

TEST_F(PrincipalDashboardControllerTest, AllSectionsLoadTogetherEachWithItsOwnState) {
    // Three sections fail in three ways: a page instead of JSON, a refusal, and fees that come as
    // a list instead of a map. The rest must load as if nothing had happened.
    backend.replyRaw("getTeacherStats", 200, "<b>Fatal error</b>", "text/html");
    backend.reply("getAppEngagementStats", j(R"({"success":false,"desc":"Not allowed"})"));
    backend.reply("fees_getFeeDashboardStats", j(R"({"success":true,"data":[1]})"));
    // Five replies held: the client keeps at most six connections to a host, so the sixth serves
    // the other requests while these are out. Loaded one after another, the requests stop at the
    // first held.
    const char *held[] = {"getAttendanceStats", "getWhereaboutsStatus", "getStudentStats", "getAcademicStats", "getTeacherStats"};
    for (const char *a : held)
        backend.hold(QString::fromLatin1(a));

    ctrl->loadAllStatistics();
    // Checked before any event is processed, so every section has to be marked as loading before
    // loadAllStatistics returns, the alerts among them.
    for (const QString &key : DashboardPeriods::sectionKeys())
        EXPECT_EQ(ctrl->sectionState(key).status, LoadStatus::loading) << key.toStdString();
    // Every request goes out while the held ones are still out.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests().size() >= 11; }));
    // At least the five held replies are still out, so the dashboard as a whole counts as loading
    // even if the others have come in.
    EXPECT_TRUE(ctrl->isLoading());
    for (const char *a : held)
        backend.release(QString::fromLatin1(a));
    ASSERT_TRUE(settle());

    EXPECT_EQ(status("students"), LoadStatus::loaded);
    EXPECT_EQ(status("attendance"), LoadStatus::loaded);
    // The alerts load although three sections failed, because none of those three is a source of
    // theirs.
    EXPECT_EQ(status("priorityAlerts"), LoadStatus::loaded);
    // A body that is not JSON is an error, not figures of zero.
    EXPECT_EQ(status("teacher"), LoadStatus::error);
    // The page is read as an empty map, which gives the plain message for no data. The fees list
    // below raises instead, and gets the message that names the section.
    EXPECT_EQ(ctrl->sectionState("teacher").errorMessage, QStringLiteral("No data available"));
    EXPECT_EQ(ctrl->teacherStats, Json::object());
    EXPECT_EQ(status("engagement"), LoadStatus::error);
    EXPECT_EQ(status("fees"), LoadStatus::error);
    EXPECT_EQ(ctrl->sectionState("fees").errorMessage, QStringLiteral("The fees could not be loaded. Please try again."));
    EXPECT_EQ(ctrl->stats()["overall_rate"], 92.3);
    // Asserted because a summary is there only once a whereabouts reply has been read.
    ASSERT_TRUE(ctrl->whereaboutsSummary);
    EXPECT_EQ(ctrl->whereaboutsLearners.size(), 1);
    // One request for each action: the alerts use the replies their source sections fetched and do
    // not ask again.
    for (const char *a : kStatsActions)
        EXPECT_EQ(backend.count(QString::fromLatin1(a)), 1) << a;
}

// A load that raised tells the user what failed and what to do, never the raised text.
TEST_F(PrincipalDashboardControllerTest, ARaisedLoadIsSaidInPlainWords) {
    // Each case spoils one action and names the section that must show it. Two very different fees
    // failures, a wrong shape and a server error, lead to the same sentence.
    const struct {
        const char *name, *action, *section;
        StandInReply reply;
        const char *message;
    } cases[] = {
        {"fees as a list", "fees_getFeeDashboardStats", "fees", {200, R"({"success":true,"data":[1]})"},
         "The fees could not be loaded. Please try again."},
        {"fees answered with a server error", "fees_getFeeDashboardStats", "fees", {500, "oops"},
         "The fees could not be loaded. Please try again."},
        {"whereabouts learners not records", "getWhereaboutsStatus", "whereabouts",
         {200, R"({"success":true,"data":{"summary":{},"learners":[1,"x"]}})"},
         "The learners' whereabouts could not be loaded. Please try again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is copied into the handler and given for every request to the action. It stays
        // in place for later cases, so the fees still fail while the whereabouts are tested; only
        // the section named by the case is looked at.
        backend.replyWith(QString::fromLatin1(c.action), [r = c.reply](const StandInRequest &) { return r; });
        // A new controller for each case, so an error left by the case before cannot pass for this
        // one's.
        ctrl = std::make_unique<PrincipalDashboardController>();
        ctrl->loadAllStatistics();
        ASSERT_TRUE(settle());
        const SectionLoadState state = ctrl->sectionState(QString::fromLatin1(c.section));
        EXPECT_EQ(state.status, LoadStatus::error);
        EXPECT_EQ(state.errorMessage, QString::fromUtf8(c.message));
    }
}

TEST_F(PrincipalDashboardControllerTest, AlertCountsComeFromTheSameRoundsData) {
    // The two sources are held back well behind the other replies. Alerts worked out before both
    // had come in would lack the counts checked below.
    backend.delay("getAttendanceStats", 300);
    backend.delay("getWhereaboutsStatus", 400);
    ctrl->loadAllStatistics();
    ASSERT_TRUE(settle());
    EXPECT_EQ(ctrl->priorityAlerts["late_arrivals"], 4);
    // Taken from the attendance reply's truancy_count, under another name and still as text.
    EXPECT_EQ(ctrl->priorityAlerts["truancy_patterns"], "2");
    EXPECT_EQ(ctrl->priorityAlerts["not_marked"], 6);
    // This is the late_arrivals of the whereabouts summary, 1, and not the attendance figure of
    // the same name, which is 4 and feeds the alert above.
    EXPECT_EQ(ctrl->priorityAlerts["late_needing_followup"], 1);

    // A failed section keeps its previous data; the refresh of the pull waits for every load.
    backend.reply("getAttendanceStats", j(R"({"success":false})"));
    // Awaited without a settle() after it: the task itself may finish only when all sections have,
    // as the last line of the test checks.
    await(ctrl->refreshAllSections());
    EXPECT_EQ(status("attendance"), LoadStatus::error);
    // The 4 is from the first round. The period is unchanged, so the old figure still answers the
    // question on the screen, while the status tells of the failure.
    EXPECT_EQ(ctrl->attendanceStats["late_arrivals"], 4);
    EXPECT_FALSE(ctrl->isLoading());
}

TEST_F(PrincipalDashboardControllerTest, AlertsNeverShowAnAllClearTheirDataDidNotGive) {
    // None of their sources came: the alerts have no data, not zeros.
    backend.reply("getAttendanceStats", j(R"({"success":false})"));
    backend.reply("getWhereaboutsStatus", j(R"({"success":false})"));
    backend.reply("getDisciplineStats", j(R"({"success":false})"));
    ctrl->loadAllStatistics();
    ASSERT_TRUE(settle());
    EXPECT_EQ(status("priorityAlerts"), LoadStatus::error);

    // The attendance period changed while the full load's reply was out: that reply gives way, and
    // the alerts follow the newer one once it comes.
    backend.reply("getWhereaboutsStatus",
                  ok(j(R"({"summary":{"signed_out":3,"not_marked":6,"late_arrivals":1},"learners":[]})")));
    // The older reply takes 200 ms and the newer 500 ms, so the outdated 4 arrives first, while
    // the 11 is still out. Taking whatever comes in first would show the 4.
    StandInReply older = StandInReply::json(ok(j(R"({"late_arrivals":4})")));
    older.delayMs = 200;
    StandInReply newer = StandInReply::json(ok(j(R"({"late_arrivals":11})")));
    newer.delayMs = 500;
    // The replies are handed out in the order of the requests: the full load gets the older one,
    // the period change the newer.
    backend.replySequence("getAttendanceStats", {older, newer});
    ctrl->loadAllStatistics();
    // The first round above already made one attendance request, so a count of 2 means that the
    // full load's request has taken the older reply. Changing the period sooner could swap the
    // two.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAttendanceStats") == 2; }));
    ctrl->onSectionTimePeriodChanged(QStringLiteral("attendance"), QStringLiteral("month"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(ctrl->attendanceStats["late_arrivals"], 11);
    // The discipline reply is still a refusal at this point; attendance and whereabouts are enough
    // for the alerts to load.
    EXPECT_EQ(status("priorityAlerts"), LoadStatus::loaded);
    EXPECT_EQ(ctrl->priorityAlerts["late_arrivals"], 11);
}

TEST_F(PrincipalDashboardControllerTest, AnAlertGroupWhoseSourceFailedHasNoCountsRatherThanZeros) {
    // The keys in missing come from the failing source and must be null; those in counted come
    // from the other sources and must be there. Null stands for a count not known, which 0 would
    // hide.
    const struct {
        const char *failing;
        std::vector<const char *> missing, counted;
    } cases[] = {{"getAttendanceStats", {"late_arrivals", "absent_without_reason", "truancy_patterns"}, {"not_marked", "signed_out"}},
                 {"getWhereaboutsStatus", {"signed_out", "not_marked", "late_needing_followup"}, {"late_arrivals", "truancy_patterns"}},
                 {"getDisciplineStats", {"pending_incidents", "active_suspensions", "repeat_offenders"}, {"late_arrivals", "not_marked"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        // A controller that has loaded before could keep its earlier counts when a source fails,
        // and the missing keys would then not be null.
        ctrl = std::make_unique<PrincipalDashboardController>();
        // Puts back the good replies that an earlier case replaced, before the failing one is
        // scripted; the other way round the failure would be overwritten. Discipline needs no such
        // step, as it fails only in the last case.
        backend.reply("getAttendanceStats", ok(j(R"({"overall_rate":92.3,"late_arrivals":4,"truancy_count":"2"})")));
        backend.reply("getWhereaboutsStatus",
                      ok(j(R"({"summary":{"signed_out":3,"not_marked":6,"late_arrivals":1},"learners":[{"name":"Ann"}]})")));
        backend.reply(QString::fromLatin1(c.failing), j(R"({"success":false})"));
        ctrl->loadAllStatistics();
        ASSERT_TRUE(settle());
        // One lost source does not put the alerts in error: they load, with gaps.
        EXPECT_EQ(status("priorityAlerts"), LoadStatus::loaded);
        for (const char *k : c.missing)
            EXPECT_TRUE(ctrl->priorityAlerts[k].is_null()) << k;
        for (const char *k : c.counted)
            EXPECT_FALSE(ctrl->priorityAlerts[k].is_null()) << k;
    }
}

TEST_F(PrincipalDashboardControllerTest, AnotherPeriodsFailedAttendanceLoadKeepsNoneOfTheLastPeriodsFigures) {
    // A good round comes first, so that there are figures to keep or to lose: a rate of 92.3 and 4
    // late arrivals.
    ctrl->loadAllStatistics();
    ASSERT_TRUE(settle());
    ASSERT_EQ(ctrl->priorityAlerts["late_arrivals"], 4);

    // The same period failing again keeps what it showed.
    backend.reply("getAttendanceStats", j(R"({"success":false})"));
    // Loads attendance alone, with the period as it was. The settle() after it waits for whatever
    // else that load may have set going.
    await(ctrl->loadSection(QStringLiteral("attendance")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(ctrl->stats()["overall_rate"], 92.3);
    EXPECT_EQ(ctrl->priorityAlerts["late_arrivals"], 4);

    // Another period failing: neither the key figure nor the alerts keep today's figures.
    ctrl->onSectionTimePeriodChanged(QStringLiteral("attendance"), QStringLiteral("week"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(status("attendance"), LoadStatus::error);
    // The key has to be gone from the merged figures too, not only from the section, since the
    // rate of one day under the heading of a week would be false.
    EXPECT_FALSE(ctrl->stats().contains("overall_rate"));
    EXPECT_TRUE(ctrl->priorityAlerts["late_arrivals"].is_null());
    // Only the counts taken from attendance go; the whereabouts reply is still good and its 6
    // stays.
    EXPECT_EQ(ctrl->priorityAlerts["not_marked"], 6);
}

TEST_F(PrincipalDashboardControllerTest, AnotherYearsFailedLoadShowsNoneOfTheLastYearsFigures) {
    backend.reply("getAcademicStats", ok(j(R"({"average_mark":67,"subject_performance":[{"subject":"Maths"}]})")));
    ctrl->loadAllStatistics();
    ASSERT_TRUE(settle());
    ASSERT_EQ(ctrl->academicStats["average_mark"], 67);
    backend.reply("getAcademicStats", j(R"({"success":false})"));
    // One round changes the year and the next the term. Either choice makes the marks on the
    // screen answer another question, so a failed load must clear them.
    for (const bool year : {true, false}) {
        SCOPED_TRACE(year);
        if (year)
            ctrl->setSelectedYear(QStringLiteral("2021"));
        else
            ctrl->setSelectedTerm(QStringLiteral("Term 3"));
        ASSERT_TRUE(settle());
        EXPECT_EQ(status("academic"), LoadStatus::error);
        // Empty, where a failed reload of the same choice would have kept the 67.
        EXPECT_EQ(ctrl->academicStats, Json::object());
        // The merged figures have to drop the academic keys as well, or the subjects of the last
        // choice would still be shown from there.
        EXPECT_FALSE(ctrl->stats().contains("subject_performance"));
        // Loads good figures again for the next round. Without them the term change would start
        // from an empty map and pass without clearing anything. The year stays at 2021 meanwhile.
        backend.reply("getAcademicStats", ok(j(R"({"average_mark":67})")));
        ctrl->loadAllStatistics();
        ASSERT_TRUE(settle());
        backend.reply("getAcademicStats", j(R"({"success":false})"));
    }
}

TEST_F(PrincipalDashboardControllerTest, StoredPeriodsReplaceTheDefaultsAndChangesAreSaved) {
    // The stored map has one period that is used and one key no section knows. It has to be there
    // before start(), which reads it ahead of the first load.
    KvStore::instance().setValue(QString::fromLatin1(DashboardPeriods::kStoreKey), j(R"({"attendance":"week","foo":"bar"})"));
    ctrl->start();
    ASSERT_TRUE(settle());
    // A week is seven days back from the clock: 15 March gives 8 March. Under the default, today,
    // it would be 15 March.
    EXPECT_EQ(backend.last("getAttendanceStats")->field("date_from"), QStringLiteral("2023-03-08"));
    // No entry for teacher: its default "week"; discipline: "month".
    EXPECT_EQ(backend.last("getTeacherStats")->field("date_from"), QStringLiteral("2023-03-08"));
    EXPECT_EQ(backend.last("getDisciplineStats")->field("date_from"), QStringLiteral("2023-02-13"));

    // From here on only what the period change sends is counted.
    backend.clearRequests();
    ctrl->onSectionTimePeriodChanged(QStringLiteral("teacher"), QStringLiteral("last_week"));
    // Checked before any event runs: the section is marked as loading within the call itself.
    EXPECT_EQ(status("teacher"), LoadStatus::loading);
    ASSERT_TRUE(settle());
    // One request in all: the teacher section is reloaded by itself, and nothing else depends on
    // it.
    EXPECT_EQ(backend.requests().size(), 1);
    // The last week ends on 8 March, the day on which the current week begins, so here the end of
    // the range moves and not only its start.
    EXPECT_EQ(backend.last("getTeacherStats")->field("date_to"), QStringLiteral("2023-03-08"));
    // The choice is added to the stored map and the rest is left alone, the unknown "foo"
    // included. Defaults are not written out: discipline ran with "month" and has no entry.
    EXPECT_EQ(KvStore::instance().value(QString::fromLatin1(DashboardPeriods::kStoreKey)),
              j(R"({"attendance":"week","foo":"bar","teacher":"last_week"})"));

    // A new dashboard reads the saved map back.
    PrincipalDashboardController again;
    // This controller shares only the store with the first, so "last_week" can have come from
    // nowhere else; the default would be "week".
    again.loadSavedTimePeriods();
    EXPECT_EQ(again.periodOf(QStringLiteral("teacher")), QStringLiteral("last_week"));
}

TEST_F(PrincipalDashboardControllerTest, AStoredValueOfAnotherShapeIsIgnored) {
    // A map whose value is a number, a list, and a bare text. In each case the periods must equal
    // the full set of defaults, with no bad value carried over and nothing raised.
    for (const char *bad : {R"({"attendance":7})", R"(["week"])", R"("week")"}) {
        KvStore::instance().setValue(QString::fromLatin1(DashboardPeriods::kStoreKey), j(bad));
        PrincipalDashboardController fresh;
        fresh.loadSavedTimePeriods();
        EXPECT_EQ(fresh.sectionTimePeriods, DashboardPeriods::defaultPeriods()) << bad;
    }
}

TEST_F(PrincipalDashboardControllerTest, WhereaboutsWithABadLearnerKeepsTheSummaryAndFails) {
    // The second learner is the number 5, which cannot be read as a record, while the summary
    // beside it is sound.
    backend.reply("getWhereaboutsStatus", ok(j(R"({"summary":{"not_marked":2},"learners":[{"name":"A"},5]})")));
    await(ctrl->loadSection(QStringLiteral("whereabouts")));
    EXPECT_EQ(status("whereabouts"), LoadStatus::error);
    // The summary is kept although the section is in error, since its counts do not depend on the
    // list. The assertion guards the dereference on the next line.
    ASSERT_TRUE(ctrl->whereaboutsSummary);
    EXPECT_EQ(ctrl->whereaboutsSummary->notMarked, 2);
    // The readable learner A is dropped with the other: a list of one would look complete.
    EXPECT_TRUE(ctrl->whereaboutsLearners.isEmpty());
}

TEST_F(PrincipalDashboardControllerTest, ClosingWhileLoadsRunChangesNothing) {
    // The delay keeps replies out long enough for the controller to be destroyed before they come
    // in.
    for (const char *a : kStatsActions)
        backend.delay(QString::fromLatin1(a), 200);
    ctrl->loadAllStatistics();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests().size() >= 11; }));
    // Destroys the controller with its loads under way; what they do on resuming must no longer
    // touch it.
    ctrl.reset();
    QElapsedTimer t;
    t.start();
    // Runs the event loop for half a second, longer than the 200 ms delay, so that late replies
    // are delivered while the controller is gone. Ending the test at once would leave that path
    // untried.
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // There is no value left to compare: coming this far without a crash is the result.
    SUCCEED();
}

TEST_F(PrincipalDashboardControllerTest, AcademicAndYearChoicesReachTheirRequests) {
    // Setting the term starts the load by itself, so settle() can follow directly.
    ctrl->setSelectedTerm(QStringLiteral("Term 2"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(backend.last("getAcademicStats")->field("term"), QStringLiteral("Term 2"));
    ctrl->setSelectedTerm(QString());
    ASSERT_TRUE(settle());
    // An empty term means the whole year, and is sent as no field at all rather than as an empty
    // one.
    EXPECT_FALSE(backend.last("getAcademicStats")->hasField("term"));
    ctrl->setSelectedYear(QStringLiteral("2021"));
    ASSERT_TRUE(settle());
    // The year is shared: choosing it also reloads the term completion, not only the marks.
    EXPECT_EQ(backend.last("getTermCompletionStatus")->field("year"), QStringLiteral("2021"));
    // Five years, newest first, counted back from the year of the test clock, so this list too
    // depends on the date set at the start.
    EXPECT_EQ(PrincipalDashboardController::yearChoices(), QStringList({"2023", "2022", "2021", "2020", "2019"}));
}

TEST_F(PrincipalDashboardControllerTest, AnOlderLoadOfASectionAnsweredLateChangesNeitherItsFiguresNorItsState) {
    // Term 1 asked first and answered last; the full load for Term 2 decides.
    StandInReply term1 = StandInReply::json(ok(j(R"({"average":51})")));
    term1.delayMs = 400;
    // The first request gets the 51 after 400 ms and the second gets the 74 at once, so the
    // answers come in the reverse order of the questions.
    backend.replySequence("getAcademicStats", {term1, StandInReply::json(ok(j(R"({"average":74})")))});
    // The field is set directly, since setSelectedTerm would start a load of its own and use up a
    // reply.
    ctrl->selectedTerm = QStringLiteral("Term 1");
    // The task is kept, so that the test can later wait for exactly this load to end.
    auto first = ctrl->loadSection(QStringLiteral("academic"));
    // The request for Term 1 has to be in before the next one is made, or Term 2 could be given
    // the slow reply.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAcademicStats") == 1; }));
    ctrl->setSelectedTerm(QStringLiteral("Term 2"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(backend.last("getAcademicStats")->field("term"), QStringLiteral("Term 2"));
    // Waits until the outdated load has run to its end. Only then do the next two lines prove that
    // it left the 74 and the loaded state alone.
    await(std::move(first));
    EXPECT_EQ(ctrl->academicStats["average"], 74);
    EXPECT_EQ(status("academic"), LoadStatus::loaded);

    // The week answered while the month picked after it is still out: the section stays loading.
    StandInReply week = StandInReply::json(ok(j(R"({"active_teachers":3})")));
    week.delayMs = 100;
    StandInReply month = StandInReply::json(ok(j(R"({"active_teachers":9})")));
    month.delayMs = 600;
    backend.replySequence("getTeacherStats", {week, month});
    // No period is chosen first, so this load runs with the teacher section's default, "week".
    auto weekLoad = ctrl->loadSection(QStringLiteral("teacher"));
    ctrl->onSectionTimePeriodChanged(QStringLiteral("teacher"), QStringLiteral("month"));
    // Returns once the week's load is over, about half a second before the month's reply is due,
    // which leaves time to look at the state in between.
    await(std::move(weekLoad));
    // The outdated load must not report the section as loaded: that would end the waiting sign
    // while the chosen month is still on its way.
    EXPECT_EQ(status("teacher"), LoadStatus::loading);
    ASSERT_TRUE(settle());
    EXPECT_EQ(ctrl->teacherStats["active_teachers"], 9);
}

TEST_F(PrincipalDashboardControllerTest, DrillDownPlans) {
    // A plan carries the texts, the columns and the fetch for one list. The key "grade_8" becomes
    // "Grade 8" in both the title and the empty message.
    const DrillDownPlan fee = ctrl->feePlan(QStringLiteral("grade_8"));
    EXPECT_EQ(fee.title, QStringLiteral("Grade 8 Fees"));
    // The subtitle is a function of the number of rows: 1 takes the singular, 0 the plural.
    EXPECT_EQ(fee.subtitle(1), QStringLiteral("1 learner with outstanding fees"));
    EXPECT_EQ(fee.subtitle(0), QStringLiteral("0 learners with outstanding fees"));
    EXPECT_EQ(fee.emptyMessage, QStringLiteral("No outstanding Grade 8 fees"));
    // Asserted because the next line reads the sixth column by its index.
    ASSERT_EQ(fee.columns.size(), 6);
    EXPECT_TRUE(fee.columns[5].formatter);

    backend.reply("getDisciplineDetails", ok(j(R"({"data":[]})")));
    const DrillDownPlan discipline = ctrl->disciplinePlan(QStringLiteral("Minor"));
    EXPECT_EQ(discipline.title, QStringLiteral("Minor Incidents"));
    EXPECT_EQ(discipline.emptyMessage, QStringLiteral("No Minor incidents found"));
    // The fetch is copied into a variable of the test, so the function lives on while its task is
    // awaited. Further down it is taken from a plan that is only a temporary.
    auto fetch = discipline.fetch;
    await(fetch());
    // The title keeps "Minor" as given, but the backend is asked in small letters.
    EXPECT_EQ(backend.last("getDisciplineDetails")->field("category"), QStringLiteral("minor"));
    EXPECT_EQ(backend.last("getDisciplineDetails")->field("date_from"), QStringLiteral("2023-02-13"));

    // A figure's key is said in words in the title and the empty message ("suspension_active
    // Incidents" was shown); the backend is still asked for the key.
    const struct {
        const char *key;
        const char *title;
        const char *empty;
    } keys[] = {{"suspension_active", "Suspension Active Incidents", "No Suspension Active incidents found"},
                {"grade_R", "Grade R Incidents", "No Grade R incidents found"},
                {"high_risk", "High Risk Incidents", "No High Risk incidents found"}};
    for (const auto &k : keys) {
        const DrillDownPlan plan = ctrl->disciplinePlan(QString::fromLatin1(k.key));
        EXPECT_EQ(plan.title, QString::fromLatin1(k.title));
        EXPECT_EQ(plan.emptyMessage, QString::fromLatin1(k.empty));
        fetch = plan.fetch;
        await(fetch());
        // What is sent is the key itself in small letters, not the words of the title: "grade_R"
        // goes out as grade_r, with its underscore.
        EXPECT_EQ(backend.last("getDisciplineDetails")->field("category"), QString::fromLatin1(k.key).toLower());
    }
    EXPECT_EQ(ctrl->feePlan(QStringLiteral("outstanding_students")).title, QStringLiteral("Outstanding Students Fees"));

    // The late-arrivals list covers the last 7 days unless attendance reports on today.
    backend.reply("getAttendanceDetails", ok(j(R"({"data":[]})")));
    // Written straight into the map, which changes the period without starting a load. The plan
    // reads it when it is made.
    ctrl->sectionTimePeriods["attendance"] = "month";
    auto late = ctrl->alertPlan(QStringLiteral("attendance"), QStringLiteral("late_arrivals"));
    // alertPlan may have no list to offer, so its result is checked before it is used.
    ASSERT_TRUE(late);
    EXPECT_EQ(late->title, QStringLiteral("Late Arrivals"));
    fetch = late->fetch;
    await(fetch());
    // Seven days back from 15 March, although attendance is set to the month: the list does not
    // follow the longer period.
    EXPECT_EQ(backend.last("getAttendanceDetails")->field("date_from"), QStringLiteral("2023-03-08"));
    ctrl->sectionTimePeriods["attendance"] = "today";
    fetch = ctrl->alertPlan(QStringLiteral("attendance"), QStringLiteral("absent_no_reason"))->fetch;
    await(fetch());
    // With attendance on today the list begins on the day itself, so it covers the same day as the
    // count it explains.
    EXPECT_EQ(backend.last("getAttendanceDetails")->field("date_from"), QStringLiteral("2023-03-15"));
    fetch = ctrl->alertPlan(QStringLiteral("attendance"), QStringLiteral("truancy"))->fetch;
    await(fetch());
    // Truancy goes 30 days back even while attendance is on today.
    EXPECT_EQ(backend.last("getAttendanceDetails")->field("date_from"), QStringLiteral("2023-02-13"));

    backend.reply("getWhereaboutsDetails", ok(j(R"({"data":[]})")));
    auto followUp = ctrl->alertPlan(QStringLiteral("whereabouts"), QStringLiteral("late_followup"));
    ASSERT_TRUE(followUp);
    // The alert's key is late_followup, yet its title is a fixed wording and the backend is asked
    // for the status "late", as checked below. Neither can be derived from the key by changing
    // letters.
    EXPECT_EQ(followUp->title, QStringLiteral("Late Needing Follow-up"));
    EXPECT_EQ(followUp->emptyMessage, QStringLiteral("No Late Needing Follow-up found"));
    EXPECT_EQ(followUp->subtitle(2), QStringLiteral("2 records found"));
    fetch = followUp->fetch;
    await(fetch());
    EXPECT_EQ(backend.last("getWhereaboutsDetails")->field("status"), QStringLiteral("late"));
    // Not every alert has a list behind it: for this pair there is no plan, and a caller has to
    // allow for that.
    EXPECT_FALSE(ctrl->alertPlan(QStringLiteral("discipline"), QStringLiteral("pending")));
}
// Replies asked for the school left must not show as the figures of the school chosen now: they
// are dropped, and every section is read again for the new school.
TEST_F(PrincipalDashboardControllerTest, ASchoolSwitchDropsTheLastSchoolsFiguresAndReadsTheNewOnes) {
    Di::putPermanent<MiscellaneousController>();
    Di::putPermanent<UserController>();
    auto &channels = Di::putPermanent<ChannelController>();
    // Makes a channel from the two fields the test needs; the id is what becomes the school of a
    // request.
    const auto school = [](const char *sid) { return ChannelsModel::fromJson(Json{{"ChannelID", sid}, {"roleId", "1"}}); };
    channels.selectedChannel.set(school("501"));
    // Replaces the fixed school 77 by the channel selected at the moment a request is made, so a
    // switch changes the SID without signing in again.
    HttpService::instance().hooks().schoolId = [&channels] { return channels.selectedChannel.get().ChannelID; };
    for (const char *a : kStatsActions)
        backend.replyWith(QString::fromLatin1(a), [](const StandInRequest &r) {
            // The reply depends on the school in the request, so each figure tells which school it
            // belongs to: 850 and 91 for school 501, 300 and 77 for the other.
            const bool left = r.field(QStringLiteral("SID")) == QLatin1String("501");
            StandInReply out;
            out.body = dumpJson(ok(Json{{"total_learners", left ? 850 : 300}, {"attendance", {{"overall_rate", left ? 91 : 77}}}}));
            // The school left answers 400 ms late and the new one at once, so the old figures
            // arrive last and would win if they were not dropped.
            out.delayMs = left ? 400 : 0;
            return out;
        });
    // Built again, now that the channel controller is registered and a school is selected; the one
    // from the set-up was made before either.
    ctrl = std::make_unique<PrincipalDashboardController>();
    ctrl->loadAllStatistics();
    // Switching has to wait until the first school's requests have reached the backend; otherwise
    // there would be no outdated reply to drop.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getStudentStats") == 1 && backend.count("getAttendanceStats") == 1; }));

    // Selecting the channel is all the test does: the dashboard has to notice the change by
    // itself.
    channels.selectedChannel.set(school("502"));
    // Cleared within the same call, before any reply can have come, so the old school's figures
    // are not shown under the new name even for a moment.
    EXPECT_EQ(ctrl->studentStats, Json::object());
    // A count of 2 shows that the section was asked again; waiting for the loading to end alone
    // could be met too early.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getStudentStats") == 2 && !ctrl->isLoading(); }));
    EXPECT_EQ(backend.last("getStudentStats")->field("SID"), QStringLiteral("502"));
    EXPECT_TRUE(testutil::waitForAnswers()); // the first school's replies come in meanwhile
    // Still 300 after the late 850 has come in.
    EXPECT_EQ(ctrl->studentStats["total_learners"], 300);
    EXPECT_EQ(ctrl->attendanceStats["attendance"]["overall_rate"], 77);
    EXPECT_EQ(status("students"), LoadStatus::loaded);
}
// The merged figures are held between calls and a reply merges in only its own section's keys: a
// key it no longer gives falls back to the earlier section's value, one no section gives goes.
TEST_F(PrincipalDashboardControllerTest, TheMergedFiguresTakeInOnlyTheSectionThatChanged) {
    // Students and academic both give average_mark, 60 and 67. The later section wins, so 67 is
    // shown while the 60 is kept in reserve.
    backend.reply("getStudentStats", ok(j(R"({"total_learners":850,"average_mark":60,"generated_at":"08:00"})")));
    backend.reply("getAcademicStats", ok(j(R"({"average_mark":67,"marks_by_term":[{"term":"Term 1"}]})")));
    ctrl->loadAllStatistics();
    ASSERT_TRUE(settle());
    // stats() returns a reference to the map the controller holds. Its address is kept to show
    // that repeated calls give that same map, not a new one each time.
    const Json *held = &ctrl->stats();
    const int merges = ctrl->statsMerges();
    EXPECT_EQ(merges, 5); // one for each of the five sections merged
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(&ctrl->stats(), held);
    EXPECT_EQ(ctrl->statsMerges(), merges); // asking again merges nothing
    EXPECT_EQ((*held)["average_mark"], 67);
    EXPECT_EQ((*held)["total_learners"], 850);

    // Each step is the whole academic reply. The first lacks the mark, so 850 learners and the
    // students' 60 remain; the second gives 71 but no terms, and since no other section has terms
    // the key disappears.
    const struct {
        const char *academic;
        Json averageMark;
        bool termsShown;
    } steps[] = {
        {R"({"marks_by_term":[]})", 60, true},  // the students' value comes back
        {R"({"average_mark":71})", 71, false}, // the terms, given by no one now, go
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.academic);
        backend.reply("getAcademicStats", ok(j(step.academic)));
        // Read before the reload, so that exactly one more merge can be asked for afterwards: only
        // the section that changed is worked in.
        const int before = ctrl->statsMerges();
        await(ctrl->loadSection(QStringLiteral("academic")));
        EXPECT_EQ(ctrl->stats()["average_mark"], step.averageMark);
        EXPECT_EQ(ctrl->stats().contains("marks_by_term"), step.termsShown);
        EXPECT_EQ(ctrl->stats()["total_learners"], 850);
        EXPECT_EQ(ctrl->statsMerges(), before + 1);
    }
    // The revision is the section's own counter. One finished load raises it by one, even when the
    // reply holds the same figures as before.
    const quint64 fees = ctrl->revision(QStringLiteral("fees"));
    await(ctrl->loadSection(QStringLiteral("fees")));
    EXPECT_EQ(ctrl->revision(QStringLiteral("fees")), fees + 1);
    const int now = ctrl->statsMerges();
    // Called for its effect alone. Had the fees load marked the merged figures as out of date,
    // this call would merge again and the count below would rise.
    static_cast<void>(ctrl->stats());
    EXPECT_EQ(ctrl->statsMerges(), now); // the fees are no part of the merged figures
}
} // namespace principal_dashboard_controller_test_detail
