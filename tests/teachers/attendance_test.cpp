// The attendance history: the reply shapes the service accepts, the month groups, the summary
// and a failed load, and the page's states through the real widget.
#include "teachers_fixture.h"

#include <QLabel>

#include "models/home/attendance_record.h"
#include "services/home/attendance_service.h"
#include "views/home/panels/attendance_page.h"

class AttendanceTest : public TeachersFixture {
protected:
    static Json rec(const char *date, const char *source = "rollcall", Json status = Json()) {
        Json r{{"Date", date}, {"SourceTable", source}};
        if (!status.is_null())
            r["Status"] = status;
        return r;
    }
};

TEST_F(AttendanceTest, ReplyShapes) {
    const Json list = Json::array({rec("2024-03-02"), rec("2024-03-03")});
    struct Case {
        const char *name;
        Json value;
        int records;
    };
    const Case cases[] = {
        {"list", list, 2},
        {"map with data", Json{{"data", list}}, 2},
        {"confirmed without list", Json{{"success", true}, {"data", Json::object()}}, 0},
        {"single record", rec("2024-03-02"), 1},
        {"text list", Json(dumpJsonText(list)), 2},
        {"text map with data", Json(dumpJsonText(Json{{"data", list}})), 2},
        {"text single map", Json(dumpJsonText(Json{{"success", true}, {"Date", "2024-03-02"}})), 1},
        {"malformed text", Json("[{\"Date\": "), 0},
        {"bare text", Json("nothing here"), 0},
        {"nothing", Json(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttendanceHistory::read(c.value).size(), c.records);
    }
    // A key that must be text holding a number fails the whole load.
    EXPECT_THROW(AttendanceHistory::read(Json::array({rec("2024-03-02"), Json{{"Date", 20240303}}})), std::runtime_error);
}

TEST_F(AttendanceTest, StatusGroupsAndRate) {
    const QList<AttendanceRecord> records = AttendanceHistory::read(Json::array({
        rec("2024-01-15"),
        rec("2024-03-02", "activities", "1"),
        rec("not a date"),
        rec("2024-03-05", "activities", "2"),
        rec("2024-03-09", "activities", "x"),
        rec("2024-01-20", "activities"),
    }));
    QStringList statuses;
    for (const AttendanceRecord &r : records)
        statuses << r.status;
    EXPECT_EQ(statuses, QStringList({"Present", "Absent", "Present", "Present", "Present", "Present"}));
    const auto groups = AttendanceHistory::monthGroups(records);
    QStringList titles;
    for (const auto &g : groups)
        titles << AttendanceHistory::groupTitle(g.first);
    EXPECT_EQ(titles, QStringList({"Unknown Date", "March 2024", "January 2024"}));
    EXPECT_EQ(groups[1].second.size(), 3);
    EXPECT_EQ(groups[1].second[0].date, "2024-03-02"); // received order within a group
    EXPECT_EQ(AttendanceHistory::groupTitle("2024-13"), "2024-13");

    struct Case {
        int present, absent;
        const char *rate;
    };
    const Case rates[] = {{3, 1, "75.0%"}, {4, 0, "100.0%"}, {0, 0, "0.0%"}, {1, 2, "33.3%"}};
    for (const Case &c : rates) {
        QList<AttendanceRecord> list;
        for (int i = 0; i < c.present; ++i)
            list << AttendanceRecord::fromReply(rec("2024-02-01"), Json());
        for (int i = 0; i < c.absent; ++i)
            list << AttendanceRecord::fromReply(rec("2024-02-01", "activities", 1), Json());
        const auto s = AttendanceHistory::summarize(list);
        EXPECT_EQ(s.present, c.present);
        EXPECT_EQ(s.absent, c.absent);
        EXPECT_EQ(s.rate, QString::fromLatin1(c.rate));
    }
}

TEST_F(AttendanceTest, ServiceAndPageStates) {
    backend.reply("getLearnerRollCall",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"Date", "2024-03-02"}, {"Name", "Zoe"}, {"Surname", "Steyn"}, {"SourceTable", "rollcall"}},
                                             Json{{"Date", "2024-03-03"}, {"SourceTable", "activities"}, {"Status", "1"},
                                                  {"Reason", "Sick"}}})}});
    AttendancePage page("7001", "Zoe");
    testutil::waitUntil([&page] { return page.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(page.content()->state(), AttendanceContent::State::Records);
    EXPECT_EQ(backend.last("getLearnerRollCall")->field("LID"), "7001");
    EXPECT_EQ(backend.last("getLearnerRollCall")->field("SID"), "501");
    EXPECT_EQ(page.findChild<QLabel *>("attendanceName")->text(), "Zoe Steyn");
    EXPECT_EQ(page.findChild<QLabel *>("summaryRate")->text(), "50.0%");
    EXPECT_EQ(AttendancePage::title("Zoe"), "Zoe's Attendance");

    backend.reply("getLearnerRollCall", Json{{"success", false}, {"desc", "No access"}});
    const AttendanceService::Load refused = await(AttendanceService::fetchLearnerAttendance(7001, "501"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.startsWith("Failed to load attendance data: ")) << refused.error.toStdString();
    // A call that did not get through names neither the gateway's address nor a proxy's page.
    backend.replyRaw("getLearnerRollCall", 403, "<html><title>403 Forbidden</title></html>", "text/html");
    EXPECT_EQ(await(AttendanceService::fetchLearnerAttendance(7001, "501")).error, "Failed to load attendance data: the request failed");
    backend.replyRaw("getLearnerRollCall", 200, "<html>Sign in to the Wi-Fi</html>", "text/html");
    EXPECT_EQ(await(AttendanceService::fetchLearnerAttendance(7001, "501")).error,
              "Failed to load attendance data: the school refused the request");

    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array()}});
    AttendancePage empty("7001", "Zoe");
    testutil::waitUntil([&empty] { return empty.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(empty.content()->message(), "No attendance records found for this learner.");

    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array({Json{{"Date", 5}}})}});
    AttendancePage broken("7001", "Zoe");
    testutil::waitUntil([&broken] { return broken.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(broken.content()->state(), AttendanceContent::State::Failed);
    EXPECT_TRUE(broken.content()->message().startsWith("Error loading attendance data: Failed to load attendance data: "));
}
