// The events controller over the main backend: the fields of each action, the refresh marker,
// and refusals counted as failures.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "activities_world.h"
#include "controllers/activities/school_calendar_sources.h"
#include "services/activities/activities_service.h"
#include "utils/http_service.h"

class EventsService : public ActivitiesWorld {};

TEST_F(EventsService, ActionsSendTheirFields) {
    backend.reply("addActivities", ok(Json::array()));
    backend.reply("updateActivities", ok(Json::array()));
    backend.reply("actAddAttendance", ok(Json::array()));
    backend.reply("completeActivitiesTasks", ok(Json::array()));
    backend.reply("addActivitiesTasks", ok(Json::array()));
    backend.reply("getActivitiesTasks", ok(Json::array()));
    EXPECT_TRUE(await(events->addActivity("Gala", "2026-03-05 14:30:00", "2026-03-05 16:30:00", "", "GYM", "", "")));
    EXPECT_TRUE(await(events->updateActivity("12", "Gala", "2026-03-05 14:30:00", "2026-03-05 16:30:00", "3001", "HALL",
                                             "3001,3002", "2")));
    EXPECT_TRUE(await(events->addAttendance("88", "12")));
    await(events->fetchActivitiesTask("12")); // the task panel of event 12 is open
    EXPECT_TRUE(await(events->completeActivityTask("12", "9", "1")));
    EXPECT_TRUE(await(events->addActivityTask("Chairs", "a", "b", "Fifty", "3001", "12")));
    struct Case {
        const char *action;
        QList<QPair<QString, QString>> fields;
    };
    const Case cases[] = {
        {"addActivities",
         {{"eventName", "Gala"}, {"date_start", "2026-03-05 14:30:00"}, {"date_end", "2026-03-05 16:30:00"},
          {"responsibleTID", ""}, {"place", "GYM"}, {"allowedTID", ""}, {"allowedRID", ""}, {"SID", "77"}}},
        {"updateActivities",
         {{"aID", "12"}, {"eventName", "Gala"}, {"responsibleTID", "3001"}, {"place", "HALL"},
          {"allowedTID", "3001,3002"}, {"allowedRID", "2"}}},
        {"actAddAttendance", {{"uniqueID", "88"}, {"aID", "12"}}},
        {"completeActivitiesTasks", {{"taskID", "9"}, {"Status", "1"}}},
        {"addActivitiesTasks", {{"title", "Chairs"}, {"description", "Fifty"}, {"tID", "3001"}, {"aID", "12"}}},
        {"getActivitiesTasks", {{"aID", "12"}}},
    };
    for (const Case &c : cases) {
        const auto r = backend.last(QString::fromUtf8(c.action));
        ASSERT_TRUE(r) << c.action;
        for (const auto &f : c.fields)
            EXPECT_EQ(r->field(f.first), f.second) << c.action << " " << f.first.toStdString();
    }
    EXPECT_FALSE(backend.last("addActivities")->hasField("aID"));
}

TEST_F(EventsService, OnlyATakenEventWriteMarksTheListForReloading) {
    auto &misc = Di::find<MiscellaneousController>();
    struct Case {
        StandInReply reply;
        bool ok;
    };
    const Case cases[] = {
        {StandInReply::json(ok(Json::array())), true},
        {StandInReply::json(refused("Not allowed")), false},
        {StandInReply::json(Json{{"desc", "odd"}}, 500), false},
        {StandInReply::json(Json{{"data", Json::array()}}), false}, // neither confirmed nor refused
    };
    for (const Case &c : cases) {
        misc.pagesToRefresh.set({});
        backend.replyWith("addActivities", [r = c.reply](const StandInRequest &) { return r; });
        backend.replyWith("updateActivities", [r = c.reply](const StandInRequest &) { return r; });
        EXPECT_EQ(await(events->addActivity("Gala", "a", "b", "", "GYM", "", "")), c.ok);
        EXPECT_EQ(await(events->updateActivity("1", "Gala", "a", "b", "", "GYM", "", "")), c.ok);
        EXPECT_EQ(misc.pagesToRefresh.get(), c.ok ? QStringList({"All Events", "All Events"}) : QStringList{});
    }
}

TEST_F(EventsService, EventsAndTasksLoad) {
    backend.reply("getActivities",
                  ok(Json::array({Json{{"act_id", "1"}, {"name", "Gala"}}, Json{{"act_id", "2"}}})));
    EXPECT_EQ(await(events->fetchActivities()), (QStringList{"Gala", "null"}));
    EXPECT_EQ(events->activityList.get().size(), 2);
    EXPECT_EQ(backend.last("getActivities")->field("pageIndex"), "0");
    // A failed load keeps the list.
    backend.reply("getActivities", Json{{"x", 1}}, 500);
    EXPECT_EQ(await(events->fetchActivities()), QStringList{QString()});
    EXPECT_EQ(events->activityList.get().size(), 2);
    // One record of the wrong kind leaves the reply unread, and the list kept, as a failed load does.
    // So do items that are no record (numbers, texts), which read as blank events.
    for (const Json &wrong : {Json::array({Json{{"act_id", "1"}}, Json{{"date_end", 5}}}), Json::array({1, 2}), Json::array({"Gala"})}) {
        SCOPED_TRACE(dumpJsonText(wrong).toStdString());
        backend.reply("getActivities", ok(wrong));
        EXPECT_EQ(await(ActivitiesService::fetchActivities(Json{{"SID", "77"}})), std::nullopt);
        EXPECT_EQ(await(events->fetchActivities()), QStringList{QString()});
        EXPECT_EQ(events->activityList.get().size(), 2);
    }

    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"status", "1"}}, Json{{"ID", "2"}, {"status", "0"}},
                                                        Json{{"ID", "3"}}})));
    EXPECT_EQ(await(events->fetchActivitiesTask("12")).size(), 3);
    EXPECT_EQ(events->completedTaskCount, 1);
}

TEST_F(EventsService, TasksOfAnEventOpenedBeforeAndAnsweredLateAreNotShown) {
    // Event 12's tasks are asked first and answered last; event 13's, asked next, decide.
    StandInReply first = StandInReply::json(ok(Json::array({Json{{"ID", "1"}, {"status", "1"}}, Json{{"ID", "2"}, {"status", "1"}}})));
    first.delayMs = 400;
    backend.replySequence("getActivitiesTasks", {first, StandInReply::json(ok(Json::array({Json{{"ID", "7"}, {"status", "0"}}})))});
    auto older = events->fetchActivitiesTask("12");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getActivitiesTasks") == 1; }, testutil::scaledWaitMs(5000)));
    EXPECT_EQ(await(events->fetchActivitiesTask("13")).size(), 1);
    EXPECT_EQ(await(std::move(older)).size(), 2); // its caller still gets what it asked for
    ASSERT_EQ(events->activityTasks.get().size(), 1);
    EXPECT_EQ(events->activityTasks.get().first().ID, "7");
    EXPECT_EQ(events->completedTaskCount, 0);
}

TEST_F(EventsService, ARefusedTaskToggleDoesNotReloadTheTasks) {
    backend.reply("completeActivitiesTasks", refused("No"));
    backend.reply("getActivitiesTasks", ok(Json::array()));
    QSignalSpy notified(events, &Notifier::changed);
    EXPECT_FALSE(await(events->completeActivityTask("12", "9", "0")));
    EXPECT_EQ(backend.count("getActivitiesTasks"), 0);
    EXPECT_EQ(notified.count(), 1);
    // The toggle asks the gateway not to show the backend's text.
    EXPECT_TRUE(toastTexts().isEmpty());
}

// Event 13's tasks are opened after event 12's: 12's are not shown under 13 while 13's load, nor
// after 13's load failed. An event opened again keeps its own list while it reloads.
TEST_F(EventsService, AnotherEventsTasksAreNeverShownAsThisOnes) {
    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "1"}, {"aID", "12"}, {"status", "1"}}})));
    await(events->fetchActivitiesTask("12"));
    ASSERT_EQ(events->activityTasks.get().size(), 1);
    StandInReply failed = StandInReply::json(Json{{"x", 1}}, 500);
    failed.delayMs = 300;
    backend.replyWith("getActivitiesTasks", [failed](const StandInRequest &) { return failed; });
    auto other = events->fetchActivitiesTask("13");
    EXPECT_TRUE(events->activityTasks.get().isEmpty());
    EXPECT_EQ(events->completedTaskCount, 0);
    EXPECT_TRUE(await(std::move(other)).isEmpty());
    EXPECT_TRUE(events->activityTasks.get().isEmpty());
    EXPECT_EQ(events->completedTaskCount, 0);

    backend.reply("getActivitiesTasks", ok(Json::array({Json{{"ID", "7"}, {"aID", "13"}, {"status", "1"}}})));
    await(events->fetchActivitiesTask("13"));
    backend.delay("getActivitiesTasks", 300);
    auto again = events->fetchActivitiesTask("13");
    EXPECT_EQ(events->activityTasks.get().size(), 1);
    EXPECT_EQ(events->completedTaskCount, 1);
    await(std::move(again));
}

// A toggle or a task added for event 12 is answered after event 13's tasks were opened: 12's
// tasks are not read back into 13's list (its toggles would change 12's tasks).
TEST_F(EventsService, ATaskWriteAnsweredAfterAnotherEventOpenedLeavesThatEventsTasks) {
    // Each event's own tasks, by the "aID" asked for.
    backend.replyWith("getActivitiesTasks", [this](const StandInRequest &r) {
        if (r.field("aID") == QLatin1String("12"))
            return StandInReply::json(ok(Json::array({Json{{"ID", "1"}, {"aID", "12"}, {"status", "0"}}})));
        return StandInReply::json(ok(Json::array({Json{{"ID", "7"}, {"aID", "13"}, {"status", "1"}}})));
    });
    backend.reply("completeActivitiesTasks", ok(Json::array()));
    backend.reply("addActivitiesTasks", ok(Json::array()));
    for (const char *write : {"completeActivitiesTasks", "addActivitiesTasks"}) {
        SCOPED_TRACE(write);
        await(events->fetchActivitiesTask("12"));
        backend.delay(write, 300);
        const auto start = [this, write]() -> QCoro::Task<bool> {
            if (QString::fromLatin1(write) == QLatin1String("completeActivitiesTasks"))
                return events->completeActivityTask("12", "1", "1");
            return events->addActivityTask("T", "a", "b", "d", "3001", "12");
        };
        QCoro::Task<bool> written = start();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(write) >= 1; }));
        await(events->fetchActivitiesTask("13"));
        EXPECT_TRUE(await(std::move(written)));
        ASSERT_EQ(events->activityTasks.get().size(), 1);
        EXPECT_EQ(events->activityTasks.get().first().ID, "7");
        EXPECT_EQ(events->completedTaskCount, 1);
        backend.delay(write, 0);
        backend.clearRequests();
    }
}

// The calendar's plain reads (sport events, fixtures) stop at the gateway's size limit: a host
// that keeps sending is no calendar and does not fill the memory. Within the limit it is read.
TEST_F(EventsService, ACalendarReplyPastTheSizeLimitIsNotRead) {
    const qint64 before = HttpService::instance().options().maxReplyBytes;
    HttpService::instance().options().maxReplyBytes = 4096;
    const QByteArray small = R"({"success":true,"events":[]})";
    backend.replyRaw("/cal/small.json", 200, small, "application/json");
    backend.replyRaw("/cal/huge.json", 200, QByteArray(8192, ' ') + small, "application/json");
    const SchoolCalendarSources::PlainReply read = await(SchoolCalendarSources::plainGet(backend.origin() + "/cal/small.json"));
    const SchoolCalendarSources::PlainReply cut = await(SchoolCalendarSources::plainGet(backend.origin() + "/cal/huge.json"));
    HttpService::instance().options().maxReplyBytes = before;
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body, small);
    EXPECT_NE(cut.status, 200);
    EXPECT_TRUE(cut.body.isEmpty());
}

// A sport read carries the session's token, so it is never sent over http to another machine.
TEST_F(EventsService, ACalendarReadOverHttpToAnotherHostIsNotSent) {
    const SchoolCalendarSources::PlainReply r = await(SchoolCalendarSources::plainGet(QStringLiteral("http://sport.example.org/x.json?token=t")));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.isEmpty());
}

// The calendar's sport reads go to the backend's own scripts: each carries the session's token, as
// the gateway's calls do, so the backend answers the school's sport to its members only.
TEST_F(EventsService, TheSportReadsCarryTheSession) {
    signIn(QStringLiteral("sport-session"), QStringLiteral("77"));
    backend.reply("sports_getEvents", Json{{"success", true}, {"events", Json::array()}});
    backend.reply("/api_web/services/scoreboard/fixtures/list_fixtures.php", Json{{"success", true}, {"fixtures", Json::array()}});
    backend.reply("/api_web/services/scoreboard/games.php", Json{{"success", true}, {"games", Json::array()}});
    await(SchoolCalendarSources::sportEntries(QStringLiteral("77")));
    for (const char *read : {"sports_getEvents", "/api_web/services/scoreboard/fixtures/list_fixtures.php", "/api_web/services/scoreboard/games.php"}) {
        SCOPED_TRACE(read);
        const auto r = backend.last(QString::fromLatin1(read));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->field("token"), "sport-session");
        EXPECT_EQ(r->field("school_id"), "77");
    }
    EXPECT_EQ(backend.last("/api_web/services/scoreboard/games.php")->field("limit"), "0");
    EXPECT_FALSE(consoleHasSecret(QStringLiteral("sport-session")));
}

// A news article's days in its calendar subject are the days here: a reply's UTC time late in the
// evening at UTC+2 is already the next day.
TEST_F(EventsService, NewsSubjectNamesTheLocalDays) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const struct {
        const char *published, *expires, *subject;
    } cases[] = {
        {"2027-01-03 08:00:00", "2027-01-10 08:00:00", "📰 Concert (Jan 03 - Jan 10)"},
        {"2027-01-03T22:30:00Z", "2027-01-10T21:59:00Z", "📰 Concert (Jan 04 - Jan 10)"},
        {"2027-01-03T21:30:00Z", "2027-01-10T22:00:00Z", "📰 Concert (Jan 03 - Jan 11)"},
    };
    for (const auto &c : cases) {
        const NewsModel article =
            NewsModel::fromJson(Json{{"id", "9"}, {"title", "Concert"}, {"publishingDate", c.published}, {"expire_date", c.expires}});
        const QList<SchoolCalendarEntry> entries = SchoolCalendarSources::cultureEntries({article}, {});
        ASSERT_EQ(entries.size(), 1) << c.published;
        EXPECT_EQ(entries[0].subject, QString::fromUtf8(c.subject)) << c.published;
    }
}
