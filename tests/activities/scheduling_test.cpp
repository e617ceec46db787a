// Activity scheduling on the second API: types and locations with their "All" entries, the
// calendar entries, bookings with conflicts, and creates answered "201 Created".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "activities_world.h"
#include "core/async.h"
#include "core/clock.h"
#include "services/activities/activities_service.h"
#include "views/activities/activity_calendar.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"

class Scheduling : public ActivitiesWorld {
protected:
    // The pointer to member picks the text to collect, so one helper serves locations, types,
    // activities and gym members. The names keep the list's order.
    template <class Record>
    static QStringList namesOf(const QList<Record> &list, QString Record::*name) {
        QStringList out;
        for (const Record &r : list)
            out << r.*name;
        return out;
    }
    // One id serves both the schedule and its activity, and the name carries it too ("Practice
    // 1"), so a calendar entry can be traced back to its schedule. The defaults make a record that
    // reads cleanly; tests that need an unreadable one change a field afterwards.
    static Json schedule(int id, const char *date, const char *from, const char *to, int location, int type,
                         bool conflicting = false) {
        return Json{{"act_sched_id", id},
                    {"activity_date", date},
                    {"start_time", from},
                    {"end_time", to},
                    {"location_id", location},
                    {"location_usage", 50},
                    {"act_valid_untill", "2026-04-01"},
                    {"is_conflicting", conflicting},
                    {"activity", Json{{"act_id", id},
                                      {"act_name", "Practice " + std::to_string(id)},
                                      {"activity_type", Json{{"act_type_id", type}, {"act_type_name", "Rugby"},
                                                             {"act_color", "#1976D2"}}}}}};
    }
};

TEST_F(Scheduling, TypesAndLocationsGetOneAllEntry) {
    backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}})));
    const QList<ActivityType> types = await(scheduling->fetchActivityTypes());
    // One type was sent and two come back: "All" is put in front, with no id.
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0].actTypeName, "All");
    EXPECT_FALSE(types[0].actTypeId);
    EXPECT_EQ(scheduling->selectedActivityType.get().actTypeName, "All");
    EXPECT_EQ(backend.last(rest("/activity-types"))->method, "GET");
    EXPECT_EQ(backend.last(rest("/activity-types"))->field("school_id"), "77");
    // A reply that already has an "All" gets no second one, so the size stays at two.
    backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_name", "All"}}, Json{{"act_type_name", "Hockey"}}})));
    // A blank type without a name is chosen, and the reload must leave it so instead of naming it
    // "All".
    scheduling->selectedActivityType.set(ActivityType{});
    EXPECT_EQ(await(scheduling->fetchActivityTypes()).size(), 2);
    EXPECT_TRUE(scheduling->selectedActivityType.get().actTypeName.isNull());

    backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 3}, {"loc_name", "Field A"}}})));
    EXPECT_EQ(await(scheduling->fetchLocations()).size(), 2);
    EXPECT_EQ(backend.last(rest("/locations"))->field("page"), "1");
    // A failed load keeps the locations.
    backend.reply(rest("/locations"), Json{{"x", 1}}, 500);
    // The failed call itself answers an empty list; what was loaded before stays in the
    // observable, so callers should look there for the list to show.
    EXPECT_TRUE(await(scheduling->fetchLocations()).isEmpty());
    EXPECT_EQ(scheduling->locations.get().size(), 2);
}

TEST_F(Scheduling, TheChosenLocationAndTypeStayOnlyWhileTheirListsStillHaveThem) {
    backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 12}, {"loc_name", "Hall"}}, Json{{"loc_id", 13}, {"loc_name", "Field"}}})));
    backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}})));
    ASSERT_EQ(await(scheduling->fetchLocations()).size(), 3);
    ASSERT_EQ(await(scheduling->fetchActivityTypes()).size(), 2);
    // Index 0 is the added "All", so index 1 is the first entry the backend sent: Hall, and Rugby
    // below.
    scheduling->selectedLocation.set(scheduling->locations.get()[1]);
    scheduling->selectedActivityType.set(scheduling->activityTypes.get()[1]);
    // Loaded again with them: the choices stay, under their own names.
    await(scheduling->fetchLocations());
    await(scheduling->fetchActivityTypes());
    EXPECT_EQ(scheduling->selectedLocation.get().locName, "Hall");
    EXPECT_EQ(scheduling->selectedLocation.get().locId, 12);
    EXPECT_EQ(scheduling->selectedActivityType.get().actTypeName, "Rugby");
    EXPECT_EQ(scheduling->selectedActivityType.get().actTypeId, 1);
    // Loaded without them: "All" is chosen, and "All" filters nothing.
    backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 14}, {"loc_name", "Pool"}}})));
    // Neither reply holds the chosen ids, 12 and 1, any longer.
    backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_id", 2}, {"act_type_name", "Hockey"}}})));
    await(scheduling->fetchLocations());
    await(scheduling->fetchActivityTypes());
    // The whole record is compared, so the choice is the list's own "All" entry and not just
    // something with the same name.
    EXPECT_EQ(scheduling->selectedLocation.get(), scheduling->locations.get().first());
    EXPECT_EQ(scheduling->selectedLocation.get().locName, "All");
    EXPECT_FALSE(scheduling->selectedLocation.get().locId);
    EXPECT_EQ(scheduling->selectedActivityType.get().actTypeName, "All");
    EXPECT_FALSE(scheduling->selectedActivityType.get().actTypeId);
    // Booked at location 14 with type 2: had the old choices 12 and 1 still been filtering, this
    // entry would be hidden.
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array({schedule(1, "2026-03-04", "10:30:00", "11:30:00", 14, 2)})));
    await(scheduling->fetchActivitiesPerLocation(QDate(2026, 3, 2), QDate(2026, 3, 8)));
    EXPECT_EQ(scheduling->checkValidActivityPerLocation(scheduling->meetings.get()).size(), 1);
}

// Runs the same steps for both ways of leaving a school. Lists, choices and entries must be gone
// at once, and replies to requests sent before leaving must not bring them back.
TEST_F(Scheduling, ASchoolSwitchOrSignOutForgetsTheChoicesListsAndLateReplies) {
    struct Case {
        const char *name;
        std::function<void()> leave;
    } cases[] = {
        {"school switch",
         [] {
             auto &channels = Di::find<ChannelController>();
             ChannelsModel next = channels.selectedChannel.get();
             // Picks an id that differs from the present one, since setting the same school again
             // would be no switch.
             next.ChannelID = next.ChannelID == QLatin1String("602") ? QStringLiteral("603") : QStringLiteral("602");
             channels.selectedChannel.set(next);
         }},
        {"sign-out", [] { Di::find<UserController>().clearLoginData(); }},
    };
    for (const Case &c : cases) {
        // The round before left this path delayed; without the reset the first load here would be
        // slow as well.
        backend.delay(rest("/locations"), 0);
        backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 12}, {"loc_name", "Hall"}}})));
        backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}})));
        backend.reply(rest("/activity/valid/schedules"), ok(Json::array({schedule(1, "2026-03-04", "10:30:00", "11:30:00", 12, 1)})));
        await(scheduling->fetchLocations());
        await(scheduling->fetchActivityTypes());
        await(scheduling->fetchActivitiesPerLocation(QDate(2026, 3, 2), QDate(2026, 3, 8)));
        scheduling->selectedLocation.set(scheduling->locations.get()[1]);
        scheduling->selectedActivityType.set(scheduling->activityTypes.get()[1]);
        ASSERT_EQ(scheduling->meetings.get().size(), 1) << c.name;
        // The locations asked for again, answered after leaving.
        backend.clearRequests();
        // The requests were cleared just before, so the counts below see only what is asked from
        // here on. The delay holds the reply back until after the leaving.
        backend.delay(rest("/locations"), 300);
        auto late = scheduling->fetchLocations();
        // And the pickers' searches: the last school's types and activities are not offered at the next.
        backend.reply(rest("/activities"), ok(Json::array({Json{{"act_id", 1}, {"act_name", "Swim squad"}}})));
        for (const char *path : {"/activity-types", "/activities"})
            backend.delay(rest(path), 300);
        auto lateTypes = scheduling->searchActivityTypes(QStringLiteral("r"));
        auto lateActivities = scheduling->searchActivities(QStringLiteral("s"));
        // Leaving has to fall between request and reply. If it came before the requests went out,
        // nothing late would be tested.
        ASSERT_TRUE(testutil::waitUntil([this] {
            return backend.count(rest("/locations")) == 1 && backend.count(rest("/activity-types")) == 1 &&
                   backend.count(rest("/activities")) == 1;
        })) << c.name;
        c.leave();
        // Checked twice: right after leaving, and again when the late replies are in, because
        // either moment could show the old school's entries.
        auto nothingLeft = [this, &c] {
            EXPECT_EQ(scheduling->selectedLocation.get(), LocationModel{}) << c.name;
            EXPECT_FALSE(scheduling->selectedActivityType.get().actTypeId) << c.name;
            EXPECT_EQ(namesOf(scheduling->locations.get(), &LocationModel::locName), QStringList({"All"})) << c.name;
            EXPECT_EQ(namesOf(scheduling->activityTypes.get(), &ActivityType::actTypeName), QStringList({"All"})) << c.name;
            EXPECT_TRUE(scheduling->meetings.get().isEmpty()) << c.name;
        };
        nothingLeft();
        EXPECT_TRUE(await(std::move(late)).isEmpty()) << c.name;
        // An abandoned search answers nullopt, not an empty list, while the abandoned load of
        // locations above answers an empty one.
        EXPECT_EQ(await(std::move(lateTypes)), std::nullopt) << c.name;
        EXPECT_EQ(await(std::move(lateActivities)), std::nullopt) << c.name;
        nothingLeft();
        for (const char *path : {"/activity-types", "/activities"})
            backend.delay(rest(path), 0);
    }
}

TEST_F(Scheduling, SchedulesBecomeFilteredCalendarEntries) {
    backend.reply(rest("/activity/valid/schedules"),
                  ok(Json::array({schedule(1, "2026-03-04", "10:30:00", "11:30:00", 3, 1),
                                  schedule(2, "2026-03-04", "12:00:00", "13:00:00", 4, 2)})));
    EXPECT_TRUE(await(scheduling->fetchActivitiesPerLocation()).isEmpty()); // no range yet: nothing asked
    EXPECT_EQ(backend.count(rest("/activity/valid/schedules")), 0);
    // The range given here is remembered: the calls without arguments further down ask for these
    // same days.
    EXPECT_EQ(await(scheduling->fetchActivitiesPerLocation(QDate(2026, 3, 2), QDate(2026, 3, 8))).size(), 2);
    const auto req = backend.last(rest("/activity/valid/schedules"));
    EXPECT_EQ(req->field("date_from"), "2026-03-02");
    EXPECT_EQ(req->field("date_to"), "2026-03-08");
    ASSERT_EQ(scheduling->meetings.get().size(), 2);
    // The backend's "#1976D2" with FF put in front for full opacity.
    EXPECT_EQ(scheduling->meetings.get()[0].background, 0xFF1976D2u);
    EXPECT_EQ(scheduling->checkValidActivityPerLocation(scheduling->meetings.get()).size(), 2);
    LocationModel fieldA;
    fieldA.locId = 3;
    scheduling->selectedLocation.set(fieldA);
    // Location 3 leaves the first schedule and hides the second, which is at 4.
    EXPECT_EQ(scheduling->checkValidActivityPerLocation(scheduling->meetings.get()).size(), 1);
    ActivityType hockey;
    hockey.actTypeId = 2;
    scheduling->selectedActivityType.set(hockey);
    // Both filters have to match. The first schedule is at location 3 but of type 1, the second is
    // of type 2 but at location 4, so nothing remains.
    EXPECT_TRUE(scheduling->checkValidActivityPerLocation(scheduling->meetings.get()).isEmpty());

    // A schedule without times (or with no colour) keeps the entries the calendar has, and the
    // calendar says the days' bookings could not be read until a read of them succeeds.
    EXPECT_FALSE(scheduling->schedulesReadFailed.get());
    // Two ways to be unreadable: a record with a date and no times, and a complete one whose
    // colour is a word. The second is built by a lambda called on the spot, because a nested field
    // has to be changed.
    for (const Json &unreadable : {Json{{"activity_date", "2026-03-05"}}, [] {
             Json s = schedule(3, "2026-03-05", "09:00:00", "10:00:00", 3, 1);
             s["activity"]["activity_type"]["act_color"] = "blue";
             return s;
         }()}) {
        // A good schedule travels with the bad one, to show that a single unreadable record fails
        // the whole reply and nothing of it is added.
        backend.reply(rest("/activity/valid/schedules"), ok(Json::array({schedule(4, "2026-03-05", "08:00:00", "09:00:00", 3, 1), unreadable})));
        EXPECT_TRUE(await(scheduling->fetchActivitiesPerLocation()).isEmpty());
        EXPECT_EQ(scheduling->meetings.get().size(), 2);
        EXPECT_TRUE(scheduling->schedulesReadFailed.get());
        // An empty list is a successful read: it takes the failure flag away and, unlike a
        // failure, does clear the entries.
        backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
        await(scheduling->fetchActivitiesPerLocation());
        EXPECT_FALSE(scheduling->schedulesReadFailed.get());
        EXPECT_TRUE(scheduling->meetings.get().isEmpty());
        // Puts two entries back, since the next round again expects to find two kept.
        scheduling->meetings.set({Meeting{}, Meeting{}});
    }
}

TEST_F(Scheduling, AnOlderRangeAnsweredLateDoesNotReplaceTheNewerOnesEntries) {
    // The day view's range is asked first and answered last; the week asked next decides.
    StandInReply day = StandInReply::json(ok(Json::array()));
    // Long enough for the week's request to be sent and answered first.
    day.delayMs = 400;
    StandInReply week = StandInReply::json(ok(Json::array({schedule(1, "2026-03-04", "10:30:00", "11:30:00", 3, 1)})));
    // Replies are handed out in the order the requests arrive: the first gets the day, the second
    // the week.
    backend.replySequence(rest("/activity/valid/schedules"), {day, week});
    auto first = scheduling->fetchActivitiesPerLocation(QDate(2026, 3, 7), QDate(2026, 3, 7));
    // The day's request must have arrived before the week's is sent, or the two would get each
    // other's reply.
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count(rest("/activity/valid/schedules")) == 1; }, testutil::scaledWaitMs(5000)));
    EXPECT_EQ(await(scheduling->fetchActivitiesPerLocation(QDate(2026, 3, 2), QDate(2026, 3, 8))).size(), 1);
    EXPECT_TRUE(await(std::move(first)).isEmpty());
    // The day's reply was empty, so had it been stored last there would be no entry here.
    ASSERT_EQ(scheduling->meetings.get().size(), 1);
    EXPECT_EQ(scheduling->validSchedules.get().size(), 1);
    // The remembered range stays the week's too, so a later reload without arguments asks for the
    // days on show.
    EXPECT_EQ(scheduling->rangeFrom, QDate(2026, 3, 2));
}

// The booking calendar says when the bookings could not be read, with Retry: its empty hours are
// then not free hours. A read that succeeds takes the notice away; one that fails keeps the entries.
TEST_F(Scheduling, TheBookingCalendarSaysWhenTheBookingsCouldNotBeRead) {
    // Set before the calendar is built, because the calendar reads its bookings by itself.
    backend.reply(rest("/activity/valid/schedules"), Json(), 500);
    CalendarComponent calendar;
    auto *failed = calendar.findChild<LoadFailedView *>("bookingsLoadFailed");
    ASSERT_TRUE(failed);
    // The calendar is never shown in this test, so isVisible() would be false whatever happens.
    // isVisibleTo() tells whether the notice would show if the calendar did.
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisibleTo(&calendar); }));
    EXPECT_EQ(failed->message(), "The bookings could not be loaded.");
    EXPECT_EQ(failed->retryButton()->accessibleName(), "Retry loading bookings");
    EXPECT_TRUE(calendar.calendar()->entries().isEmpty());

    // Dated today by Clock, the day a newly opened calendar stands on.
    const std::string day = Clock::now().date().toString("yyyy-MM-dd").toStdString();
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array({schedule(1, day.c_str(), "10:30:00", "11:30:00", 14, 2)})));
    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !failed->isVisibleTo(&calendar); }));
    EXPECT_EQ(calendar.calendar()->entries().size(), 1);

    // A refusal this time, where the first failure was a server error; both must bring the notice
    // up.
    backend.reply(rest("/activity/valid/schedules"), refused("No access"));
    await(scheduling->fetchActivitiesPerLocation());
    EXPECT_TRUE(failed->isVisibleTo(&calendar));
    // The entry from the successful read stays under the notice.
    EXPECT_EQ(calendar.calendar()->entries().size(), 1);
}

// The booking calendar's view buttons say which view is shown (checked, as a screen reader reads
// it), whichever way the view was changed; they looked alike whatever the view.
TEST_F(Scheduling, TheBookingCalendarsViewButtonsSayWhichViewIsShown) {
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    CalendarComponent calendar;
    auto *day = calendar.findChild<QAbstractButton *>("bookingViewDay");
    auto *week = calendar.findChild<QAbstractButton *>("bookingViewWeek");
    ASSERT_TRUE(day && week);
    EXPECT_TRUE(day->isCheckable() && week->isCheckable());
    // A new calendar opens in the day view, so that button starts out checked.
    EXPECT_TRUE(day->isChecked());
    EXPECT_FALSE(week->isChecked());
    week->click();
    // The click has to reach the calendar's controller, not just change the look of the button.
    EXPECT_EQ(calendar.calendar()->controller()->view(), CalendarViewMode::Week);
    EXPECT_TRUE(week->isChecked());
    EXPECT_FALSE(day->isChecked());
    week->click(); // pressing the view shown keeps it shown
    EXPECT_TRUE(week->isChecked());
    // Changed past the buttons, through the controller: they must follow the view itself and not
    // merely their own clicks.
    calendar.calendar()->controller()->setView(CalendarViewMode::Day);
    EXPECT_TRUE(day->isChecked());
    EXPECT_FALSE(week->isChecked());
}

// While the school's locations are read the filter panel turns a ring where their list goes, read
// out as "Loading…" (it showed a grey line of text); the list takes its place once they are in.
TEST_F(Scheduling, TheBookingFiltersTurnARingWhileTheLocationsAreRead) {
    // Drops what an earlier load left. Forgetting a school still leaves "All" in the list of
    // locations, which is why that list is emptied separately below.
    scheduling->forgetSchool();
    backend.reply(rest("/activity-types"), ok(Json::array()));
    backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 14}, {"loc_name", "Pool"}}})));
    backend.hold(rest("/locations")); // out until the ring is looked at, however slow the machine
    scheduling->locations.set({}); // no list held yet, not even "All"
    SportCalendar filters;
    filters.resize(400, 600);
    filters.show();
    LoadingIndicator *ring = nullptr;
    // The ring is looked up afresh on each pass, as the panel may build its contents again while
    // the wait runs.
    ASSERT_TRUE(testutil::waitUntil([&] { return (ring = filters.findChild<LoadingIndicator *>("locationsLoading")) && ring->isVisible(); }));
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_EQ(ring->accessibleName(), "Loading…");
    // The ring's centre is mapped into the panel's coordinates; at 400 wide it must lie between
    // 170 and 230.
    EXPECT_NEAR(ring->mapTo(&filters, ring->rect().center()).x(), filters.width() / 2, 30);
    backend.release(rest("/locations"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        // Widgets given up with deleteLater go only once their deferred delete is handled. Without
        // this the replaced ring could still be found and the wait would run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return filters.findChild<QComboBox *>("locationFilter") && !filters.findChild<QWidget *>("locationsLoading");
    }));
}

// The booking filters say when the school's locations or activity types could not be read, with
// Retry: they offered "All" alone, so no booking could be made ("Please select a location first"),
// or the type chosen went back to "All", and nothing said why.
TEST_F(Scheduling, TheBookingFiltersSayWhenTheLocationsOrTypesCouldNotBeRead) {
    struct Case {
        // The path whose read fails, followed by the object names of the notice, its Retry button
        // and the list that should take their place.
        const char *path, *failedName, *retryName, *retryAccessible, *comboName;
        Json one;
    };
    const Case cases[] = {
        {"/locations", "locationsLoadFailed", "locationsRetry", "Retry loading locations", "locationFilter",
         Json::array({Json{{"loc_id", 14}, {"loc_name", "Pool"}}})},
        {"/activity-types", "typesLoadFailed", "typesRetry", "Retry loading activity types", "typeFilter",
         Json::array({Json{{"act_type_id", 2}, {"act_type_name", "Hockey"}}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        scheduling->forgetSchool();
        // Both lists are given a good reply first and then the case's own path is overridden, so
        // just one of the two reads fails. The order matters, as the last reply set for a path is
        // the one used.
        backend.reply(rest("/activity-types"), ok(Json::array()));
        backend.reply(rest("/locations"), ok(Json::array()));
        backend.reply(rest(c.path), refused("No access"));
        SportCalendar filters;
        ASSERT_TRUE(testutil::waitUntil([&] { return filters.findChild<LoadFailedView *>(c.failedName) != nullptr; }));
        // The list must not be there beside the notice: a list with "All" alone would look like a
        // school that has no entries.
        EXPECT_FALSE(filters.findChild<QComboBox *>(c.comboName));
        auto *retry = filters.findChild<QAbstractButton *>(c.retryName);
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), c.retryAccessible);

        backend.reply(rest(c.path), ok(c.one));
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return filters.findChild<QComboBox *>(c.comboName) != nullptr; }));
        // "All" and the one entry the backend sent.
        EXPECT_EQ(filters.findChild<QComboBox *>(c.comboName)->count(), 2);
        // Clears away the panel built before, so that the old notice isn't found below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(filters.findChild<LoadFailedView *>(c.failedName));
        EXPECT_FALSE(scheduling->locationsReadFailed.get());
        EXPECT_FALSE(scheduling->typesReadFailed.get());
    }
    // A failed read of the types keeps the types and the type chosen.
    scheduling->selectedActivityType.set(scheduling->activityTypes.get()[1]);
    // The loop's last case left "All" and Hockey in the list, which is what made index 1 a valid
    // choice just above.
    backend.reply(rest("/activity-types"), Json(), 500);
    // A failed read of the types answers the list already held, two entries, where a failed read
    // of the locations answers an empty one.
    EXPECT_EQ(await(scheduling->fetchActivityTypes()).size(), 2);
    EXPECT_EQ(scheduling->activityTypes.get().size(), 2);
    EXPECT_EQ(scheduling->selectedActivityType.get().actTypeId, 2);
    EXPECT_TRUE(scheduling->typesReadFailed.get());
}

// Left open over a school switch, the booking filters offered "All" alone and the calendar showed
// the days empty, as if the school had no fields, types or bookings; both read the school chosen since.
TEST_F(Scheduling, TheBookingFiltersAndCalendarReadTheSchoolChosenSince) {
    // Both schedules are dated on this day, the one the calendar opens on.
    Clock::setManual(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    // Answers by the school_id in the request and not by order, so a read that still names the old
    // school gets the old school's lists and the test fails.
    const auto bySchool = [](Json last, Json next) {
        return [last, next](const StandInRequest &r) { return StandInReply::json(ok(r.field("school_id") == "77" ? last : next)); };
    };
    backend.replyWith(rest("/activity-types"), bySchool(Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}}),
                                                        Json::array({Json{{"act_type_id", 2}, {"act_type_name", "Hockey"}},
                                                                     Json{{"act_type_id", 4}, {"act_type_name", "Netball"}}})));
    backend.replyWith(rest("/locations"), bySchool(Json::array({Json{{"loc_id", 3}, {"loc_name", "Field A"}}}),
                                                   Json::array({Json{{"loc_id", 8}, {"loc_name", "Pool"}}, Json{{"loc_id", 9}, {"loc_name", "Court"}}})));
    backend.replyWith(rest("/activity/valid/schedules"),
                      bySchool(Json::array({schedule(1, "2026-03-04", "10:00:00", "11:00:00", 3, 1)}),
                               Json::array({schedule(2, "2026-03-04", "14:00:00", "15:00:00", 9, 2)})));
    SportCalendar filters;
    CalendarComponent calendar;
    // Gives 0 while the list isn't built, so the waits can call it at any moment.
    const auto comboCount = [&filters](const char *name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the lists built before
        auto *combo = filters.findChild<QComboBox *>(name);
        return combo ? combo->count() : 0;
    };
    const auto subjects = [&calendar] {
        QStringList out;
        for (const CalendarEntry &e : calendar.calendar()->entries())
            out << e.subject;
        return out;
    };
    // "All" plus one entry for the first school. The next has two of each, so a list left standing
    // can't pass for the new one.
    ASSERT_TRUE(testutil::waitUntil([&] { return comboCount("locationFilter") == 2 && comboCount("typeFilter") == 2; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return subjects() == QStringList{"Practice 1"}; }));

    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    // Done before the channel changes, so that the reads which follow the change carry the new
    // school's id.
    signIn(QString::fromLatin1(kToken), next.ChannelID); // the gateway's school too
    channels.selectedChannel.set(next);
    EXPECT_TRUE(testutil::waitUntil([&] { return comboCount("locationFilter") == 3 && comboCount("typeFilter") == 3; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return subjects() == QStringList{"Practice 2"}; })) << subjects().join('|').toStdString();
    // The calendar asked again for the day it was showing: from and to are the same date, as it is
    // in the day view.
    const auto asked = backend.last(rest("/activity/valid/schedules"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->field("school_id"), "78");
    EXPECT_EQ(asked->field("date_from"), "2026-03-04");
    EXPECT_EQ(asked->field("date_to"), "2026-03-04");
}

// The filter panel is built again once its lists are read: the keyboard went with the control it
// was on, so after Retry under Locations, or while on "View in Calendar", Tab began again at the top.
TEST_F(Scheduling, TheBookingFiltersKeepTheKeyboardWhenBuiltAgain) {
    struct Case {
        // The control that has the keyboard before the rebuild, and the one that should have it
        // afterwards. Retry disappears once the locations are in, so the list in its place takes
        // over; "View in Calendar" passes the keyboard on to its own successor.
        const char *focused, *after;
        bool locationsFail; // the first read of the locations is refused, so Retry is offered
    };
    const Case cases[] = {{"locationsRetry", "locationFilter", true}, {"viewInCalendar", "viewInCalendar", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.focused);
        scheduling->forgetSchool();
        backend.reply(rest("/activity-types"), ok(Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Rugby"}}})));
        if (c.locationsFail)
            backend.reply(rest("/locations"), refused("No access"));
        else
            backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 3}, {"loc_name", "Field A"}}})));
        // Counts run on from one case to the next, so the panel's first read is recognised as one
        // more than the count taken here, before it is built.
        const int first = backend.count(rest("/locations"));
        SportCalendar filters;
        filters.resize(800, 600);
        filters.show();
        filters.activateWindow();
        // A widget gets the keyboard only in an active window, so setFocus() below would have no
        // effect without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&filters));
        QWidget *control = nullptr;
        // Waits until the types are in and the locations have been asked for. A control taken
        // earlier might belong to a panel about to be replaced, and would be gone before the test
        // uses it.
        ASSERT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the panel built before
            control = filters.findChild<QWidget *>(c.focused);
            auto *types = filters.findChild<QComboBox *>("typeFilter");
            return control && control->isVisible() && types && types->count() == 2 && backend.count(rest("/locations")) == first + 1;
        }));
        control->setFocus();
        ASSERT_EQ(filters.focusWidget(), control);
        // A QPointer turns null when its widget is deleted, which is how the wait below knows that
        // the panel was really built again.
        const QPointer<QWidget> before(control);
        // The second read succeeds in both cases, also where the first was refused.
        backend.reply(rest("/locations"), ok(Json::array({Json{{"loc_id", 3}, {"loc_name", "Field A"}}})));
        const int asked = backend.count(rest("/locations"));
        if (c.locationsFail)
            QTest::keyClick(control, Qt::Key_Space); // Retry
        else
            fireAndForget(filters.load(), "filters"); // read again (as at a school switch)
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(rest("/locations")) == asked + 1; }));
        ASSERT_TRUE(testutil::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget *again = filters.findChild<QWidget *>(c.after);
            return !before && again && again->isVisible(); // built again
        }));
        // Lets what the rebuild has queued finish before the focus is looked at.
        testutil::drainEvents();
        QWidget *focus = filters.focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName().toStdString(), c.after);
    }
}

TEST_F(Scheduling, APickersListKeepsTheNewestTextsReply) {
    // Each list is asked for "s" (answered last) and then for "an"; a tapped suggestion is looked
    // up in the kept list, so it must be the one of "an", while each call still answers its own.
    struct Case {
        QString action;
        Json older, newer;
        std::function<QCoro::Task<QStringList>(QString)> search;
        // Reads the names in the list the controller holds, as opposed to those a single search
        // call answers.
        std::function<QStringList()> kept;
    };
    const Case cases[] = {
        {"gymMembers", Json::array({Json{{"ID", "5"}, {"FullName", "Sipho Dlamini"}}}),
         Json::array({Json{{"ID", "6"}, {"FullName", "Anna Smit"}}}), [this](QString t) { return gym->fetchGymMembers(std::move(t)); },
         [this] { return namesOf(gym->members.get(), &UserModel::fullName); }},
        {rest("/activity-types"), Json::array({Json{{"act_type_id", 1}, {"act_type_name", "Swimming"}}}),
         Json::array({Json{{"act_type_id", 2}, {"act_type_name", "Athletics"}}}),
         [this](QString t) { return scheduling->getActivityTypesList(std::move(t)); },
         [this] { return namesOf(scheduling->foundActivityTypes.get(), &ActivityType::actTypeName); }},
        {rest("/activities"), Json::array({Json{{"act_id", 1}, {"act_name", "Swim squad"}}}),
         Json::array({Json{{"act_id", 2}, {"act_name", "Anchor relay"}}}),
         [this](QString t) { return scheduling->getActivitiesList(std::move(t)); },
         [this] { return namesOf(scheduling->activities.get(), &Activity::actName); }},
    };
    for (const Case &c : cases) {
        StandInReply older = StandInReply::json(ok(c.older));
        // Makes the reply to "s" arrive after the one to "an", although it was asked first.
        older.delayMs = 400;
        backend.replySequence(c.action, {older, StandInReply::json(ok(c.newer))});
        auto first = c.search(QStringLiteral("s"));
        // Without this wait the second search could reach the backend first and be given the older
        // reply.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1; }, testutil::scaledWaitMs(5000))) << c.action.toStdString();
        const QStringList newest = await(c.search(QStringLiteral("an")));
        ASSERT_EQ(newest.size(), 1) << c.action.toStdString();
        EXPECT_EQ(await(std::move(first)).size(), 1) << c.action.toStdString();
        // Both calls have finished by now; if the last reply to arrive had been kept, this would
        // be the name found for "s".
        EXPECT_EQ(c.kept(), newest) << c.action.toStdString();
    }
}

TEST_F(Scheduling, ABookingIsAddedOnlyWhenStoredAndConflictsAreShown) {
    LocationModel fieldA;
    fieldA.locId = 3;
    scheduling->selectedLocation.set(fieldA);
    scheduling->locationUsage.set(60);
    // The range is set by hand, since a fetch with no range asks nothing and a booking reads the
    // calendar again once it is stored.
    scheduling->rangeFrom = QDate(2026, 3, 2);
    scheduling->rangeTo = QDate(2026, 3, 8);
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    QSignalSpy conflicts(scheduling, &LaravelActivitiesController::conflictsFound);
    const QDate day(2026, 3, 4);
    // These carry the machine's present day, not the day booked. Only their time of day is used:
    // the request checked at the end has 2026-03-04 with 10:00:00 and 11:00:00.
    const QDateTime start(QDate::currentDate(), QTime(10, 0)), end(QDate::currentDate(), QTime(11, 0));
    // stored and added are separate answers: the backend may take the request and still report
    // clashes, and then no success may be told.
    struct Case {
        StandInReply reply;
        bool stored;
        int conflicts;
        bool added; // "Successfully Added"
    };
    // Success and an empty list of clashes count as booked, with status 201 as well. Of the two
    // schedules in the third reply only 7 is marked, so one conflict is reported and not two.
    const Case cases[] = {
        {StandInReply::json(ok(Json())), true, 0, true},
        {StandInReply::json(Json{{"success", true}, {"conflicting_schedules", Json::array()}}, 201), true, 0, true},
        {StandInReply::json(Json{{"success", true},
                                 {"conflicting_schedules", Json::array({schedule(7, "2026-03-04", "10:00:00", "11:00:00", 3, 1, true),
                                                                        schedule(8, "2026-03-04", "10:00:00", "11:00:00", 3, 1)})}}),
         true, 1, false},
        // Schedules under "conflicting_schedules" none of which is marked: no more booked than with one marked.
        {StandInReply::json(Json{{"success", true},
                                 {"conflicting_schedules", Json::array({schedule(8, "2026-03-04", "10:00:00", "11:00:00", 3, 1)})}}),
         true, 0, false},
        // Clashes whose records do not read (an id sent as text) are clashes all the same.
        {StandInReply::json(Json{{"success", true}, {"conflicting_schedules", Json::array({[] {
                                     // Activity ids are read strictly, so the text "7" makes the
                                     // whole schedule unreadable, even though its clash flag is
                                     // set.
                                     Json s = schedule(7, "2026-03-04", "10:00:00", "11:00:00", 3, 1, true);
                                     s["activity"]["act_id"] = "7";
                                     return s;
                                 }()})}}),
         false, 0, false},
        {StandInReply::json(refused("Location is closed")), false, 0, false},
        {StandInReply::json(Json{{"message", "Server Error"}}, 422), false, 0, false},
    };
    for (const Case &c : cases) {
        // Toasts and signals add up over the rounds, so both are emptied before each booking.
        toaster.shown.clear();
        conflicts.clear();
        backend.replyWith(rest("/activity-schedules"), [r = c.reply](const StandInRequest &) { return r; });
        const auto result = await(scheduling->storeActivitiesPerLocation(day, day.addDays(21), 5, end, day, start));
        EXPECT_EQ(result.stored, c.stored);
        EXPECT_EQ(result.conflicts.size(), c.conflicts);
        // The signal comes once per booking, however many clashes there are, and not at all
        // without one that is marked.
        EXPECT_EQ(conflicts.count(), c.conflicts ? 1 : 0);
        // The toast texts are a list, so contains() wants a toast with exactly this text; the
        // check below joins them first to look for a part.
        EXPECT_EQ(toastTexts().contains("Success: Successfully Added"), c.added) << toastTexts().join('|').toStdString();
        EXPECT_EQ(result.added, c.added);
        if (c.stored && !c.added && !c.conflicts) { // nothing else says it was not booked
            EXPECT_TRUE(toastTexts().join('|').contains("Unable to add the schedule: it clashes with other bookings at this location"))
                << toastTexts().join('|').toStdString();
        }
    }
    const auto sent = backend.last(rest("/activity-schedules"));
    EXPECT_EQ(sent->method, "POST");
    // Compared as a whole list, so a field more, a field less or another order fails. The last
    // valid day is 4 March plus 21 days, 25 March.
    const QList<QPair<QString, QString>> expected{
        {"activity_id", "5"}, {"start_date", "2026-03-04"}, {"start_time", "10:00:00"}, {"end_time", "11:00:00"},
        {"act_valid_untill", "2026-03-25"}, {"act_valid_start", "2026-03-04"}, {"location_id", "3"},
        {"school_id", "77"}, {"location_usage", "60"}, {"token", kToken}};
    EXPECT_EQ(sent->fields, expected);
}

// A type, an activity or a booking answered after a sign-out or a move to another school is told
// to no one there: not the next user's refusal, nor the last school's clashes over the calendar
// shown since.
TEST_F(Scheduling, WritesAnsweredAfterASignOutOrASchoolSwitchAreNotTold) {
    LocationModel fieldA;
    fieldA.locId = 3;
    const QDate day(2026, 3, 4);
    const QDateTime start(QDate::currentDate(), QTime(10, 0)), end(QDate::currentDate(), QTime(11, 0));
    backend.reply(rest("/activity-types"), Json{{"success", false}, {"message", "The name is taken"}});
    backend.reply(rest("/activities"), Json{{"success", false}, {"message", "The name is taken"}});
    backend.reply(rest("/activity-schedules"),
                  Json{{"success", true},
                       {"conflicting_schedules", Json::array({schedule(7, "2026-03-04", "10:00:00", "11:00:00", 3, 1, true)})}});
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    QSignalSpy conflicts(scheduling, &LaravelActivitiesController::conflictsFound);
    // Stays is the control: the same replies must be told when nobody leaves, or silence in the
    // other two rounds would prove nothing.
    enum Then { Stays, SignedOut, OtherSchool };
    for (const Then then : {Stays, SignedOut, OtherSchool}) {
        SCOPED_TRACE(int(then));
        // Runs one write with the leaving placed between its request and its reply. The call comes
        // in as a lambda so that it starts after the session, the location and the delay are set.
        const auto write = [&](const char *path, auto run) {
            signIn();
            // Chosen again for each write, after the sign-in, because leaving a school or signing
            // out forgets the chosen location.
            scheduling->selectedLocation.set(fieldA);
            backend.delay(rest(path), 300);
            const int sent = backend.count(rest(path));
            auto task = run();
            // Once the request is counted, the reply is still 300 ms away, and the session changes
            // in that gap.
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(rest(path)) == sent + 1; }));
            if (then == SignedOut)
                signIn(QStringLiteral("another-session"));
            if (then == OtherSchool)
                signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
            return await(std::move(task));
        };
        toaster.shown.clear();
        conflicts.clear();
        // False in every round, as the reply is a refusal; what differs is whether it is told,
        // checked by the toasts below.
        EXPECT_FALSE(write("/activity-types", [this] { return scheduling->storeActivityType("#FF5733", "Rugby Oefening"); }));
        EXPECT_FALSE(write("/activities", [this] { return scheduling->storeActivity("Rugby 16/o", "1", "Rugby"); }));
        const auto booked = write("/activity-schedules", [&] {
            return scheduling->storeActivitiesPerLocation(day, day.addDays(21), 5, end, day, start);
        });
        EXPECT_FALSE(booked.added);
        // leftBehind is how a caller learns that the result belongs to a school or user no longer
        // present, apart from its not being booked.
        EXPECT_EQ(booked.leftBehind, then != Stays);
        const QString shown = toastTexts().join('|');
        EXPECT_EQ(shown.contains("Unable to add activity type: The name is taken"), then == Stays) << shown.toStdString();
        EXPECT_EQ(shown.contains("Unable to add activity: The name is taken"), then == Stays) << shown.toStdString();
        // The clash in the reply is announced only to the user who stayed.
        EXPECT_EQ(conflicts.count(), then == Stays ? 1 : 0);
    }
}

// A booking stored without clashes is told once the calendar is read again; a sign-out or another
// school chosen during that reload tells it to no one there.
TEST_F(Scheduling, ABookingIsNotToldWhenTheSchoolChangesDuringItsReload) {
    LocationModel fieldA;
    fieldA.locId = 3;
    const QDate day(2026, 3, 4);
    const QDateTime start(QDate::currentDate(), QTime(10, 0)), end(QDate::currentDate(), QTime(11, 0));
    backend.reply(rest("/activity-schedules"), Json{{"success", true}, {"conflicting_schedules", Json::array()}});
    backend.reply(rest("/activity/valid/schedules"), ok(Json::array()));
    enum Then { Stays, SignedOut, OtherSchool };
    for (const Then then : {Stays, SignedOut, OtherSchool}) {
        SCOPED_TRACE(int(then));
        signIn();
        scheduling->selectedLocation.set(fieldA);
        // Gives the controller a range to reload, and is awaited before the delay is set, so only
        // the reload after the booking is slow.
        await(scheduling->fetchActivitiesPerLocation(day, day.addDays(7))); // the calendar's range
        toaster.shown.clear();
        backend.delay(rest("/activity/valid/schedules"), 300);
        const int reloads = backend.count(rest("/activity/valid/schedules"));
        auto task = scheduling->storeActivitiesPerLocation(day, day.addDays(21), 5, end, day, start);
        // The reload starts after the booking has been answered, so seeing its request means that
        // the leaving below falls within the reload.
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(rest("/activity/valid/schedules")) == reloads + 1; }));
        if (then == SignedOut)
            signIn(QStringLiteral("another-session"));
        if (then == OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        const auto booked = await(std::move(task));
        // The booking stands at the backend whoever is signed in afterwards; only added and the
        // toast depend on having stayed.
        EXPECT_TRUE(booked.stored);
        EXPECT_EQ(booked.added, then == Stays);
        EXPECT_EQ(booked.leftBehind, then != Stays);
        const QString shown = toastTexts().join('|');
        EXPECT_EQ(shown.contains("Successfully Added"), then == Stays) << shown.toStdString();
    }
}

// A refusal says the backend's reason after the screen's words, unless the gateway has shown it
// already (a "desc"); a server error's body is not the backend's word and is not shown.
TEST_F(Scheduling, CreatesCountWhenStoredAndSendEightDigitColours) {
    struct Case {
        StandInReply reply;
        bool ok;
        const char *reason; // what follows "Unable to add activity type" when refused
    };
    // The body decides as well as the status: a 201 with success false is a refusal, while a 201
    // with just the created record counts as stored. The 422 message is told, the 500 one isn't.
    const Case cases[] = {
        {StandInReply::json(ok(Json::object())), true, ""},
        {StandInReply::json(Json{{"data", Json{{"act_type_id", 9}}}}, 201), true, ""},
        {StandInReply::json(Json{{"success", false}, {"message", "Duplicate"}}, 201), false, ": Duplicate"},
        {StandInReply::json(Json{{"success", false}, {"message", "The name is taken"}}), false, ": The name is taken"},
        {StandInReply::json(refused("Duplicate")), false, ""},
        {StandInReply::json(Json{{"message", "The act type name field is required."}}, 422), false,
         ": The act type name field is required."},
        {StandInReply::json(Json{{"message", "Server Error"}}, 500), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        toaster.shown.clear();
        // Types and activities get the same reply, so each case checks both creates.
        backend.replyWith(rest("/activity-types"), [r = c.reply](const StandInRequest &) { return r; });
        backend.replyWith(rest("/activities"), [r = c.reply](const StandInRequest &) { return r; });
        EXPECT_EQ(await(scheduling->storeActivityType("#FF5733", "Rugby Oefening")), c.ok);
        EXPECT_EQ(toastTexts().contains("Success: Activity Type addded successfully"), c.ok);
        // A whole toast has to match, so an empty reason means that nothing may follow the
        // screen's words.
        EXPECT_EQ(toastTexts().contains(QStringLiteral("Error: Unable to add activity type") + c.reason), !c.ok)
            << toastTexts().join('|').toStdString();
        EXPECT_EQ(await(scheduling->storeActivity("Rugby 16/o", "1", "Rugby")), c.ok);
        EXPECT_EQ(toastTexts().contains(QStringLiteral("Error: Unable to add activity") + c.reason), !c.ok);
    }
    const auto type = backend.last(rest("/activity-types"));
    // "#FF5733" goes out without "#" and with FF in front for full opacity, eight digits in total.
    EXPECT_EQ(type->field("act_color"), "FFFF5733");
    EXPECT_EQ(type->field("act_type_name"), "Rugby Oefening");
    const auto act = backend.last(rest("/activities"));
    EXPECT_EQ(act->field("TID"), "3001");
    EXPECT_EQ(act->field("activity_types_id"), "1");
    EXPECT_EQ(act->field("act_name"), "Rugby 16/o");

    struct Colour {
        const char *in;
        std::optional<QString> out;
    };
    // Six digits get FF in front. Seven are refused, whatever they begin with, and so is text that
    // isn't hexadecimal. Three digits are filled up with zeros to eight, so "A49" gets no FF.
    for (const Colour &c : {Colour{"443A49", "FF443A49"}, Colour{"#443A49", "FF443A49"}, Colour{"8443A49", std::nullopt},
                            Colour{"F443A49", std::nullopt}, Colour{"A49", "00000A49"}, Colour{"zz", std::nullopt}})
        EXPECT_EQ(LaravelActivitiesController::eightDigitColour(QString::fromLatin1(c.in)), c.out) << c.in;
}
