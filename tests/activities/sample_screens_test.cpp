// The activities screens against the sample school (the sample backend program): each shows real
// entries. With QUORVALE_SCREENSHOT_DIR set, each screen is also saved there as a picture.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "activities_world.h"
#include "controllers/activities/school_calendar_sources.h"
#include "controllers/news/news_controller.h"
#include "core/clock.h"
#include "core/settings.h"
#include "utils/urls.h"
#include "views/activities/access_control_page.h"
#include "views/activities/act_events.h"
#include "views/activities/activity_calendar.h"
#include "views/activities/activity_qr_scanner_pages.h"
#include "views/activities/tabbed_calendar_view.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"

class SampleScreens : public ActivitiesWorld {
protected:
    void SetUp() override {
        ActivitiesWorld::SetUp();
        startBackend({});
        signInAtTheHighSchool();
    }
    // The sample backend, on `today` when given (its own today otherwise), behind every host.
    void startBackend(const QDate &today) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        const QString exe = QStringLiteral(QUORVALE_BIN_DIR "/sample_backend");
        ASSERT_TRUE(QFileInfo(exe).isExecutable()) << "not built: " << exe.toStdString();
        QStringList args{"--port", "0"};
        if (today.isValid())
            args << "--today" << today.toString(Qt::ISODate);
        process.start(exe, args);
        ASSERT_TRUE(process.waitForStarted(5000));
        QByteArray out;
        ASSERT_TRUE(testutil::waitUntil([&] {
            out += process.readAllStandardOutput();
            return out.contains('\n');
        }, testutil::scaledWaitMs(10000)));
        const QString origin = QString::fromUtf8(out.left(out.indexOf('\n')).mid(QByteArray("Sample backend on ").size()));
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
            Settings::setOverride(QString::fromLatin1(k), origin);
        URLS::resetForTests();
    }
    void signInAtTheHighSchool() {
        // The sample backend answers the events to the school's staff: the principal's session.
        signIn(QStringLiteral("sample-session-principal-1001"), QStringLiteral("501"));
        auto &channels = Di::find<ChannelController>();
        ChannelsModel school = channels.selectedChannel.get();
        school.ChannelID = QStringLiteral("501");
        channels.selectedChannel.set(school);
    }
    void TearDown() override {
        process.kill();
        process.waitForFinished(5000);
        ActivitiesWorld::TearDown();
    }
    void shoot(QWidget &w, const char *name) {
        const QString dir = qEnvironmentVariable("QUORVALE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w.resize(1100, 760);
        w.show();
        testutil::drainEvents();
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }
    QProcess process;
};

TEST_F(SampleScreens, EventsCalendarsAndGymShowTheSampleSchool) {
    // On a school day: the weekly bookings of the calendar's week run on school days only.
    const QDate schoolDay(2027, 5, 5); // a Wednesday of the second term
    startBackend(schoolDay);
    signInAtTheHighSchool();
    ActEvents events;
    ASSERT_TRUE(testutil::waitUntil([&events] { return events.list()->records().size() >= 3; }, testutil::scaledWaitMs(15000)));
    shoot(events, "events");

    Di::find<UserController>().isLoggedIn.set(false); // the feed stays as the test sets it
    Di::putPermanent<NewsController>();
    TabbedCalendarView calendar([] {});
    SchoolCalendarLoad *all = calendar.tabs()->loadFor(SchoolCalendarSources::Tab::All);
    ASSERT_TRUE(testutil::waitUntil([all] { return all->done; }, testutil::scaledWaitMs(15000)));
    QStringList kinds;
    for (const SchoolCalendarEntry &e : all->entries)
        kinds << e.id.section(QLatin1Char('_'), 0, 1);
    EXPECT_TRUE(kinds.contains("sport_event"));
    EXPECT_TRUE(kinds.contains("sport_fixture"));
    EXPECT_TRUE(kinds.contains("sport_game"));
    shoot(calendar, "school_calendar");

    LocationModel field;
    field.locId = 1;
    field.locName = "A Field";
    scheduling->selectedLocation.set(field);
    Clock::setManual(QDateTime(schoolDay, QTime(10, 0))); // the calendar opens on the week of that day
    CalendarComponent booking;
    booking.calendar()->controller()->setView(CalendarViewMode::Week);
    ASSERT_TRUE(testutil::waitUntil([this] { return !scheduling->meetings.get().isEmpty(); }, testutil::scaledWaitMs(15000)));
    shoot(booking, "activity_calendar");

    // The gym answers the session's user: the new teacher, who holds an active membership.
    signIn(QStringLiteral("sample-session-newteacher-1002"), QStringLiteral("501"));
    Di::find<UserController>().sessionUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}}));
    AccessControlPage gymPage;
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->member.get().isActive(); }, testutil::scaledWaitMs(15000)));
    ASSERT_TRUE(testutil::waitUntil([&gymPage] { return gymPage.findChild<QWidget *>("gymActiveView") != nullptr; }, testutil::scaledWaitMs(5000)));
    shoot(gymPage, "gym");
}

// The learner of the sample school (at the primary school) opens "Activity Scan" on a school day:
// it offers today's activity to check in to, not "No Activities Today" every day. (On a day the
// schools are closed the sample school has no event, so the day is a school day of its own.)
TEST_F(SampleScreens, TheLearnersCheckInOffersTodaysActivity) {
    const QDate schoolDay(2027, 5, 5); // a Wednesday of the second term
    startBackend(schoolDay);
    Clock::setManual(QDateTime(schoolDay, QTime(10, 0)));
    signIn(QStringLiteral("sample-session-learner-1004"), QStringLiteral("502"));
    auto &channels = Di::find<ChannelController>();
    ChannelsModel school = channels.selectedChannel.get();
    school.ChannelID = QStringLiteral("502");
    school.roleId = QStringLiteral("4");
    school.roleDesc = QStringLiteral("Learner");
    channels.selectedChannel.set(school);
    Di::find<UserController>().sessionUser.set(UserModel::fromJson(Json{{"ID", "1004"}, {"Name", "Zoe"}, {"Surname", "Steyn"}}));
    ActivityQRScannerPageV2 page;
    ASSERT_TRUE(testutil::waitUntil([&page] { return !page.isLoading(); }, testutil::scaledWaitMs(15000)));
    ASSERT_FALSE(page.todayActivities().isEmpty());
    for (const ActivitiesModel &a : page.todayActivities())
        EXPECT_EQ(a.SID, "502") << a.name.toStdString();
    shoot(page, "check_in");
}
