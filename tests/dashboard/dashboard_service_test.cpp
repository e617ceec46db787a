// The dashboard's reads on the wire: the fields each sends on the test clock, and that every
// failure (no school, refusal, a body that is not JSON, a reply of another shape) is an empty
// result; the drill-down rows only under "data"."data", and no list for a drill-down that failed.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <functional>

#include "backend_test.h"
#include "sent_fields.h"
#include "core/clock.h"
#include "services/dashboard/dashboard_drill_down_service.h"
#include "services/dashboard/dashboard_service.h"

namespace dashboard_service_test_detail {
using testutil::Fields;
using testutil::ownFields;
using testutil::show;
// Parsed by the application's own parser, so a scripted reply and the value expected from it are
// built the same way.
Json j(const char *text) { return parseJson(QByteArray(text)); }
// Puts data in the envelope of a granted reply: ok of {"total_learners":5} is
// {"success":true,"data":{"total_learners":5}}. Where a test needs a refusal or an odd envelope it
// writes out the whole reply with j instead.
Json ok(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }


// Each test starts signed in for school 77 at nine on 15 March 2023. Both are fixed because the
// expected field strings spell out the SID and dates worked back from that day.
class DashboardServiceTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        // The default ranges follow from this day: 2023-02-13 is 30 days back and 2023-01-01 is
        // the first of its year. Moving the clock means rewriting the expected dates in the tests
        // below.
        Clock::setManual(QDateTime(QDate(2023, 3, 15), QTime(9, 0)));
    }
};

TEST_F(DashboardServiceTest, EachReadSendsItsFieldsInOrder) {
    // The action both scripts the reply and finds the request again. The call is a function rather
    // than a running task, so nothing is sent until the loop has scripted its reply.
    struct Case {
        const char *action;
        std::function<QCoro::Task<Json>()> call;
        const char *fields;
    };
    // Besides the default dates, the table fixes when a filter is left out: an empty term, a term
    // of nullopt and the choice "all" send no field, while "Term 2", grade "8" and "absent" go out
    // as given.
    const Case cases[] = {
        {"getStudentStats", [] { return DashboardService::getStudentStats(); }, "SID=77"},
        {"getAttendanceStats", [] { return DashboardService::getAttendanceStats(); },
         "SID=77, date_from=2023-01-01, date_to=2023-03-15"},
        {"getTeacherStats", [] { return DashboardService::getTeacherStats(QStringLiteral("2023-03-08"), QStringLiteral("2023-03-15")); },
         "SID=77, date_from=2023-03-08, date_to=2023-03-15"},
        {"getAppEngagementStats", [] { return DashboardService::getAppEngagementStats(); },
         "SID=77, date_from=2023-01-01, date_to=2023-03-15"},
        {"getDisciplineStats", [] { return DashboardService::getDisciplineStats(); },
         "SID=77, date_from=2023-02-13, date_to=2023-03-15"},
        {"getCommunicationStats", [] { return DashboardService::getCommunicationStats(); },
         "SID=77, date_from=2023-02-13, date_to=2023-03-15"},
        {"getStaffPerformance", [] { return DashboardService::getStaffPerformance(); },
         "SID=77, date_from=2023-02-13, date_to=2023-03-15"},
        {"getAcademicStats", [] { return DashboardService::getAcademicStats(QStringLiteral(""), QStringLiteral("2023")); },
         "SID=77, year=2023"},
        {"getAcademicStats", [] { return DashboardService::getAcademicStats(QStringLiteral("Term 2"), QStringLiteral("2023")); },
         "SID=77, year=2023, term=Term 2"},
        {"getWhereaboutsStatus",
         [] { return DashboardService::getWhereaboutsStatus(QStringLiteral("all"), QStringLiteral("all")); },
         "SID=77, date=2023-03-15"},
        {"getWhereaboutsStatus",
         [] { return DashboardService::getWhereaboutsStatus(QStringLiteral("8"), QStringLiteral("absent")); },
         "SID=77, date=2023-03-15, grade=8, status=absent"},
        {"getTermCompletionStatus", [] { return DashboardService::getTermCompletionStatus(QStringLiteral("2022")); },
         "SID=77, year=2022"},
        {"getMissingAssignments",
         [] { return DashboardService::getMissingAssignments(QStringLiteral("501"), std::nullopt, QStringLiteral("2023")); },
         "SID=77, learner_id=501, year=2023"},
        {"getDashboardLearnerDetails",
         [] { return DashboardService::getLearnerDetails(QStringLiteral("501"), QStringLiteral("Term 1"), QStringLiteral("2023")); },
         "SID=77, learner_id=501, year=2023, term=Term 1"},
    };
    for (const Case &c : cases) {
        // Two actions stand in the table twice, so the record is emptied: last() could otherwise
        // hand back the request of the case before.
        backend.clearRequests();
        backend.reply(QString::fromLatin1(c.action), ok(j(R"({"total_learners":5})")));
        // The result is the inner map alone, without the envelope. Awaiting it here also means the
        // request has been recorded when the next line looks for it.
        EXPECT_EQ(await(c.call()), j(R"({"total_learners":5})")) << c.action;
        const auto sent = backend.last(QString::fromLatin1(c.action));
        // An assertion rather than an expectation, since the next line dereferences the request.
        ASSERT_TRUE(sent) << c.action;
        // The fields are compared as one string, so one too many, one missing or one out of order
        // fails alike.
        EXPECT_EQ(show(ownFields(*sent)), QString::fromLatin1(c.fields)) << c.action;
    }
}

TEST_F(DashboardServiceTest, EveryFailureIsAnEmptyMap) {
    struct Case {
        const char *name;
        std::function<void()> script;
    };
    // Every script answers the same action and replaces the reply before it. The replies fail at
    // different depths: a refusal in good JSON, a page under status 200, status 500, and JSON cut
    // off in the middle.
    const Case cases[] = {
        {"refused", [&] { backend.reply("getStudentStats", j(R"({"success":false,"desc":"No access"})")); }},
        {"not JSON", [&] { backend.replyRaw("getStudentStats", 200, "Warning: division by zero", "text/html"); }},
        {"HTTP error", [&] { backend.replyRaw("getStudentStats", 500, "oops", "text/plain"); }},
        {"malformed JSON", [&] { backend.replyRaw("getStudentStats", 200, "{\"success\":tru", "application/json"); }},
    };
    for (const Case &c : cases) {
        c.script();
        EXPECT_EQ(await(DashboardService::getStudentStats()), Json::object()) << c.name;
    }
    // The learners have to be a list. With a text in their place the caller gets the empty map,
    // not the map as received.
    backend.reply("getWhereaboutsStatus", ok(j(R"({"summary":{},"learners":"none"})")));
    EXPECT_EQ(await(DashboardService::getWhereaboutsStatus()), Json::object());
    // Data of another shape than a map of figures (with or without "success"; the gateway hands a
    // text or a list to a map reader as {"value": ...}) raises, as a list of another shape does,
    // so the section says it could not be loaded. Empty data is still no figures.
    for (const char *reply : {R"({"success":true,"data":[1,2]})", R"({"success":true,"data":"Query failed"})",
                              R"({"success":true,"data":5})", R"({"data":"Query failed"})", R"({"data":[{"total_learners":5}]})"}) {
        // One reply is given to both readers, so the plain figures and the whereabouts are held to
        // the same rule. The exception leaves through await, and its exact type is left open.
        backend.reply("getStudentStats", j(reply));
        EXPECT_THROW(await(DashboardService::getStudentStats()), std::exception) << reply;
        backend.reply("getWhereaboutsStatus", j(reply));
        EXPECT_THROW(await(DashboardService::getWhereaboutsStatus()), std::exception) << reply;
    }
    // Under a success flag an empty list, an empty text and 0 all count as no data, and give the
    // same empty map as a failure would.
    for (const char *reply : {R"({"success":true,"data":[]})", R"({"success":true,"data":""})", R"({"success":true,"data":0})"}) {
        backend.reply("getStudentStats", j(reply));
        EXPECT_EQ(await(DashboardService::getStudentStats()), Json::object()) << reply;
    }
    // Without the success flag the same empty list is not taken for empty data: it comes back
    // wrapped under "value", so this result is not equal to an empty map.
    backend.reply("getStudentStats", j(R"({"data":[]})"));
    EXPECT_EQ(await(DashboardService::getStudentStats()), j(R"({"value":[]})"));
}

// An empty school id stops the read before the network: the result is the usual empty map and the
// backend has seen no request. Two reads are tried, one without dates and one with default dates.
TEST_F(DashboardServiceTest, NoSchoolSendsNothing) {
    // Signs in again over the school 77 given by the set-up; the token stays, so only the school
    // is lacking.
    signIn(QString::fromLatin1(kToken), QString());
    EXPECT_EQ(await(DashboardService::getStudentStats()), Json::object());
    EXPECT_EQ(await(DashboardService::getDisciplineStats()), Json::object());
    EXPECT_EQ(backend.requests().size(), 0);
}

TEST_F(DashboardServiceTest, MissingAssignmentsTakeTheInnerMapWhenThereIsOne) {
    // ok() adds one "data" and the literal holds a second, so the assignments lie two levels down
    // and the reader has to take off both.
    backend.reply("getMissingAssignments", ok(j(R"({"data":{"missing_assignments":[1]}})")));
    EXPECT_EQ(await(DashboardService::getMissingAssignments("1", std::nullopt, "2023")), j(R"({"missing_assignments":[1]})"));
    // With no inner "data" the outer map is the answer as it stands, its own "success" key
    // included.
    backend.reply("getMissingAssignments", ok(j(R"({"success":true,"missing_assignments":[2]})")));
    EXPECT_EQ(await(DashboardService::getMissingAssignments("1", std::nullopt, "2023")),
              j(R"({"success":true,"missing_assignments":[2]})"));
}

// Rows of another shape (a list in place of the data map, a map or a text in place of the rows)
// are no list: an empty one would read "No outstanding Tuition fees". No rows at all are none.
TEST_F(DashboardServiceTest, DrillDownRowsOnlyUnderDataData) {
    struct Case {
        const char *reply;
        // No value means that no list may be shown; 0 means a list that was read and has no rows.
        // The two must not be mixed, as only the second lets the page say that nothing is
        // outstanding.
        std::optional<int> rows;
    };
    // What decides is whether something of the wrong shape stands where the map or the rows
    // belong. A missing "data" key or a null at either level gives 0 rows; a list, map or text in
    // the wrong place gives no value.
    const Case cases[] = {
        {R"({"success":true,"data":{"data":[{"full_name":"A"},{"full_name":"B"}]}})", 2},
        {R"({"success":true,"data":[{"full_name":"A"}]})", std::nullopt},
        {R"({"success":true,"data":{"rows":[{"full_name":"A"}]}})", 0},
        {R"({"success":true,"data":{"data":{"full_name":"A"}}})", std::nullopt},
        {R"({"success":true,"data":{"data":"Query failed"}})", std::nullopt},
        {R"({"success":true,"data":{"data":[]}})", 0},
        {R"({"success":true,"data":{"data":null}})", 0},
        {R"({"success":true,"data":null})", 0},
    };
    for (const Case &c : cases) {
        backend.reply("getFeeDetails", j(c.reply));
        const std::optional<QList<Json>> rows = await(DashboardDrillDownService::getFeeDetails(QStringLiteral("Tuition")));
        // Presence is asserted first, so that *c.rows below is read only where the case has a
        // number.
        ASSERT_EQ(rows.has_value(), c.rows.has_value()) << c.reply;
        if (rows) {
            EXPECT_EQ(rows->size(), *c.rows) << c.reply;
        }
    }
    // Z is sent before A, so a list sorted by name on the way would show.
    backend.reply("getFeeDetails", j(R"({"success":true,"data":{"data":[{"full_name":"Z"},{"full_name":"A"}]}})"));
    const QList<Json> rows = await(DashboardDrillDownService::getFeeDetails(QStringLiteral("Tuition"))).value();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["full_name"], "Z"); // the backend's order
    EXPECT_EQ(show(ownFields(*backend.last("getFeeDetails"))), QStringLiteral("SID=77, category=Tuition"));
}

TEST_F(DashboardServiceTest, DrillDownWithoutAnAnswerIsNoListNotAnEmptyOne) {
    // The body is a complete list with one row; the status 500 alone makes it no answer. The
    // dropped connection below gives no status or body at all.
    backend.reply("getFeeDetails", j(R"({"success":true,"data":{"data":[{"full_name":"A"}]}})"), 500);
    // This tests whether the optional holds a list, not whether the list has rows: an empty list
    // would fail here.
    EXPECT_FALSE(await(DashboardDrillDownService::getFeeDetails(QStringLiteral("Tuition"))));
    backend.dropConnection("getWhereaboutsDetails");
    EXPECT_FALSE(await(DashboardDrillDownService::getWhereaboutsDetails(QStringLiteral("late"))));
}

// A refusal, or rows that cannot be read, is no list either: an empty one would read "No
// outstanding Tuition fees".
TEST_F(DashboardServiceTest, DrillDownRefusedOrUnreadableIsNoList) {
    // In the second reply one row is a record and the other is the number 3. The good row is not
    // handed over by itself, since a shortened list would pass for the full one.
    for (const char *reply : {R"({"success":false,"desc":"No access"})", R"({"success":true,"data":{"data":[{"full_name":"A"},3]}})"}) {
        backend.reply("getFeeDetails", j(reply));
        EXPECT_FALSE(await(DashboardDrillDownService::getFeeDetails(QStringLiteral("Tuition")))) << reply;
        backend.reply("getAttendanceDetails", j(reply));
        EXPECT_FALSE(await(DashboardDrillDownService::getAttendanceDetails(QStringLiteral("late"), QStringLiteral("2023-03-15"),
                                                                           QStringLiteral("2023-03-15"))))
            << reply;
    }
}

TEST_F(DashboardServiceTest, DrillDownDatesAsGivenOrDefaulted) {
    backend.reply("getDisciplineDetails", ok(j(R"({"data":[]})")));
    backend.reply("getAttendanceDetails", ok(j(R"({"data":[]})")));
    // Called without dates, so the range is the 30 days up to the test clock's day.
    await(DashboardDrillDownService::getDisciplineDetails(QStringLiteral("minor")));
    EXPECT_EQ(show(ownFields(*backend.last("getDisciplineDetails"))),
              QStringLiteral("SID=77, category=minor, date_from=2023-02-13, date_to=2023-03-15"));
    // Dates that are given go out untouched, although this range ended well before the clock's
    // day.
    await(DashboardDrillDownService::getAttendanceDetails(QStringLiteral("truancy"), QStringLiteral("2023-01-01"),
                                                          QStringLiteral("2023-01-31")));
    EXPECT_EQ(show(ownFields(*backend.last("getAttendanceDetails"))),
              QStringLiteral("SID=77, category=truancy, date_from=2023-01-01, date_to=2023-01-31"));
    // The whereabouts list sends a status where the others send a category, and no dates. Only the
    // request is looked at here, not the result.
    await(DashboardDrillDownService::getWhereaboutsDetails(QStringLiteral("late")));
    EXPECT_EQ(show(ownFields(*backend.last("getWhereaboutsDetails"))), QStringLiteral("SID=77, status=late"));
}
} // namespace dashboard_service_test_detail
