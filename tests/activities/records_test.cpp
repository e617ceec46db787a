// Readers and writers of the event, scheduling and gym records.
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

#include "backend_test.h"
#include "core/clock.h"
#include "models/activities/activities_model.h"
#include "models/activities/activity_schedule.h"
#include "models/activities/gym_records.h"
#include "models/record_fields.h"

// Feeds small hand-built JSON objects to the fromJson readers, then checks the fields they give,
// the RecordError they throw, or the JSON that toJson writes back. Reading and writing are checked
// side by side because they follow different rules: a piece kept on reading may be dropped on
// writing, and an absent value may come back as null. Several tests walk a table of cases and name
// the input when one fails. Where a result hangs on the present moment or on a certain time zone,
// the test sets Clock or LocalZone before it reads.
class ActivityRecords : public BackendTest {};

// The same value goes into an id list and a name list, so one case shows both writing rules.
// "7,,9" is read as three pieces in both; the ids go back as "7,9", the names as "7,,9".
TEST_F(ActivityRecords, EventIdListsKeepEveryPieceAndWriteOnlyTheFilledOnes) {
    struct Case {
        Json value;
        QStringList read;
        const char *written;
    };
    // Empty text is read as a list holding one empty piece, as a split on commas gives, while null
    // is read as a list with no pieces. Both are written back as empty text.
    const Case cases[] = {
        {"12,15", {"12", "15"}, "12,15"},
        {"", {""}, ""},
        {"7,,9", {"7", "", "9"}, "7,9"},
        {",", {"", ""}, ""},
        {Json(), {}, ""},
    };
    for (const Case &c : cases) {
        const ActivitiesModel m = ActivitiesModel::fromJson(Json{{"allowedTID", c.value}, {"allowedTDetails", c.value}});
        EXPECT_EQ(m.allowedTID, c.read) << c.value.dump();
        const Json back = m.toJson();
        EXPECT_EQ(back["allowedTID"], c.written) << c.value.dump();
        // The name lists keep their empty entries.
        EXPECT_EQ(back["allowedTDetails"], m.allowedTDetails.join(QLatin1Char(',')).toStdString());
    }
}

TEST_F(ActivityRecords, EventDatesAreReadLenientlyAndZeroDatesAreAbsent) {
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
        const char *logged; // console fragment, or null for none
    };
    const QDate may1(2024, 5, 1);
    // A day past the month's end runs on into the next month: 42 January is 31 days plus 11, so 11
    // February. The text with "+02:00" is 10:30 less two hours, 08:30 UTC. With an "x" in front
    // the zero date is still logged as invalid, not as a failed parse. Empty text is absent and
    // logs nothing.
    const Case cases[] = {
        {"2024-05-01 08:30:00", QDateTime(may1, QTime(8, 30), Qt::LocalTime), nullptr},
        {"2024-05-01T08:30:00Z", QDateTime(may1, QTime(8, 30), Qt::UTC), nullptr},
        {"20240501T0830", QDateTime(may1, QTime(8, 30), Qt::LocalTime), nullptr},
        {"2024-05-01", QDateTime(may1, QTime(0, 0), Qt::LocalTime), nullptr},
        {"2024-05-01T10:30:00+02:00", QDateTime(may1, QTime(8, 30), Qt::UTC), nullptr},
        {"2020-01-42", QDateTime(QDate(2020, 2, 11), QTime(0, 0), Qt::LocalTime), nullptr},
        {"0000-00-00 00:00:00", std::nullopt, "Ignoring invalid date: 0000-00-00 00:00:00"},
        {"x0000-00-00", std::nullopt, "Ignoring invalid date"},
        {"01/05/2024", std::nullopt, "Failed to parse date: 01/05/2024"},
        {"", std::nullopt, nullptr},
    };
    for (const Case &c : cases) {
        // Lines logged by the case before would otherwise satisfy this case's fragment, or break
        // the check that nothing was logged.
        capture->clear();
        const ActivitiesModel m = ActivitiesModel::fromJson(Json{{"date_start", c.text}});
        // QDateTime compares moments, so a time read with an offset equals the same moment given
        // in UTC.
        EXPECT_EQ(m.dateStart, c.expected) << c.text;
        if (c.logged)
            EXPECT_TRUE(consoleHas(QString::fromUtf8(c.logged))) << c.text;
        else
            EXPECT_TRUE(capture->lines().isEmpty()) << c.text;
    }
}

// An event's time is clock time on the day, also on a day the clock moves for summer time (read
// as elapsed time from midnight it moved by an hour, and an edited event was saved so).
TEST_F(ActivityRecords, EventTimesKeepTheClockOnSummerTimeDays) {
    const testutil::LocalZone zone("Europe/Amsterdam");
    // The clock goes forward on the first day and back on the second. Counted as 14.5 hours from
    // midnight, 14:30 would come out as 15:30 in March and 13:30 in October.
    for (const auto &[text, day] : {std::pair{"2025-03-30 14:30:00", QDate(2025, 3, 30)}, std::pair{"2025-10-26 14:30:00", QDate(2025, 10, 26)}}) {
        const ActivitiesModel m = ActivitiesModel::fromJson(Json{{"date_start", text}});
        ASSERT_TRUE(m.dateStart) << text;
        EXPECT_EQ(m.dateStart->toLocalTime().date(), day) << text;
        EXPECT_EQ(m.dateStart->toLocalTime().time(), QTime(14, 30)) << text;
    }
}

TEST_F(ActivityRecords, EventReaderIsStrictAboutDatesAndListsOnly) {
    // Plain fields take a number and keep it as text, so 40 becomes "40".
    const ActivitiesModel m = ActivitiesModel::fromJson(Json{{"total", 40}, {"act_id", 12}, {"name", "Gala"}});
    EXPECT_EQ(m.total, "40");
    EXPECT_EQ(m.actId, "12");
    EXPECT_TRUE(ActivitiesModel::fromJson(Json::object()).actId.isEmpty());
    // An absent id is empty but not null; code that asks isNull() would take it for an id that was
    // given.
    EXPECT_FALSE(ActivitiesModel::fromJson(Json::object()).actId.isNull());
    // A number that looks like a compact date is refused; the same digits as text could be read.
    // The id lists likewise want comma text and refuse a JSON array.
    EXPECT_THROW(ActivitiesModel::fromJson(Json{{"date_start", 20240501}}), RecordError);
    EXPECT_THROW(ActivitiesModel::fromJson(Json{{"allowedRID", Json::array({1, 2})}}), RecordError);
    // Written back: fourteen keys, dates as ISO text, absent texts as null.
    ActivitiesModel e = ActivitiesModel::fromJson(
        Json{{"act_id", "5"}, {"date_start", "2024-05-01T08:30:00Z"}, {"responsibleTID", "3,"}, {"SID", "77"}});
    const Json j = e.toJson();
    // The input had four keys, so the count shows that keys without a value are written too.
    EXPECT_EQ(j.size(), 14u);
    EXPECT_EQ(j["date_start"], "2024-05-01T08:30:00.000Z");
    EXPECT_TRUE(j["date_end"].is_null());
    EXPECT_TRUE(j["name"].is_null());
    EXPECT_EQ(j["responsibleTID"], "3");
    // The written order of keys is part of the result: act_id stays first.
    EXPECT_EQ(j.begin().key(), "act_id");
}

// A task's name pieces lose their empty entries already on reading, unlike an event's name list,
// and its ID has to be text where an event takes a number.
TEST_F(ActivityRecords, TaskTextsAreStrictAndDetailsDropEmptyPieces) {
    const ActivitiesTaskModel t = ActivitiesTaskModel::fromJson(Json{{"ID", "9"}, {"status", "1"}, {"TDetails", "a,,b"}});
    EXPECT_EQ(t.TDetails, (QStringList{"a", "b"}));
    EXPECT_TRUE(t.isDone());
    EXPECT_TRUE(ActivitiesTaskModel::fromJson(Json{{"ID", "1"}}).TDetails.isEmpty());
    EXPECT_THROW(ActivitiesTaskModel::fromJson(Json{{"ID", 9}}), RecordError);
    // The map holds the pieces as an array, while toJson gives finished text with ID at its start.
    EXPECT_TRUE(t.toMap()["TDetails"].is_array());
    EXPECT_TRUE(t.toJson().startsWith(QStringLiteral("{\"ID\":\"9\"")));
}

// A schedule's own numbers may come as text, and one that can't be read ("forty") is simply
// absent. The flag is stricter: a word it doesn't know throws, so an unclear clash isn't taken for
// no clash.
TEST_F(ActivityRecords, SchedulesReadLenientlyActivitiesStrictly) {
    const ValidSchedule s = ValidSchedule::fromJson(Json{{"act_sched_id", "17"}, {"location_usage", "40"}});
    EXPECT_EQ(s.actSchedId, 17);
    EXPECT_EQ(s.locationUsage, 40);
    EXPECT_FALSE(s.isConflicting);
    EXPECT_FALSE(s.activity.actId.has_value());
    EXPECT_EQ(s.activity.activityType, ActivityType{});
    EXPECT_FALSE(ValidSchedule::fromJson(Json{{"location_usage", "forty"}}).locationUsage.has_value());
    EXPECT_THROW(ValidSchedule::fromJson(Json{{"is_conflicting", "yes"}}), RecordError);
    // The clash flag in each form a database sends it.
    for (const auto &[flag, clash] : {std::pair<Json, bool>{Json(1), true}, {Json("1"), true}, {Json("true"), true},
                                      {Json(true), true}, {Json(0), false}, {Json("0"), false}, {Json(false), false}})
        EXPECT_EQ(ValidSchedule::fromJson(Json{{"is_conflicting", flag}}).isConflicting, clash) << flag.dump();
    // The records nested in a schedule refuse the very form the schedule accepts for its own
    // numbers, an id or capacity sent as text.
    EXPECT_THROW(Activity::fromJson(Json{{"act_id", "5"}}), RecordError);
    EXPECT_THROW(ActivityType::fromJson(Json{{"act_type_id", "5"}}), RecordError);
    EXPECT_THROW(LocationModel::fromJson(Json{{"loc_capacity", "30"}}), RecordError);
    // A location id past int's range is refused: cut to int, 4294967297 booked location 1.
    for (const Json &id : {Json(qint64(4294967297)), Json(-qint64(4294967295)), Json(std::numeric_limits<quint64>::max())})
        EXPECT_THROW(LocationModel::fromJson(Json{{"loc_id", id}}), RecordError) << id.dump();
    // The limit itself is still accepted. Of the ids refused above, -4294967295 would also be cut
    // to 1, and the largest unsigned value to -1.
    EXPECT_EQ(LocationModel::fromJson(Json{{"loc_id", std::numeric_limits<int>::max()}}).locId, std::numeric_limits<int>::max());
    const Json typeJson = ActivityType::fromJson(Json{{"act_color", "FF443A49"}, {"only_girls", 1}}).toJson();
    // back() is the entry written last, so this holds only while act_color closes the object;
    // sorted by name it would stand before act_type_id.
    EXPECT_EQ(typeJson.back(), "FF443A49");
    EXPECT_TRUE(typeJson["act_type_id"].is_null());
    // A schedule read without a location leaves the key out, whereas a type without an id writes
    // null.
    EXPECT_FALSE(s.toJson().contains("location"));
}

TEST_F(ActivityRecords, MeetingsTakeTheirColourAndTimesFromTheSchedule) {
    struct Case {
        Json color;
        std::optional<quint32> argb; // none: the schedule makes no meeting
    };
    // An unset, empty or blank colour falls back to 0xFFFF5733. Six digits get FF for full
    // opacity, with or without "#", while eight digits keep their own first pair, so 80443A49
    // stays half transparent. A colour word makes no meeting at all.
    const Case cases[] = {
        {Json(), 0xFFFF5733}, {"", 0xFFFF5733}, {" ", 0xFFFF5733}, {"#4CAF50", 0xFF4CAF50}, {"4CAF50", 0xFF4CAF50},
        {"FF443A49", 0xFF443A49}, {"80443A49", 0x80443A49}, {"green", std::nullopt},
    };
    for (const Case &c : cases) {
        Json type{{"act_type_id", 2}};
        // The null case leaves the key out instead of sending null, so it covers a type that has
        // no colour field.
        if (!c.color.is_null())
            type["act_color"] = c.color;
        const ValidSchedule s = ValidSchedule::fromJson(
            Json{{"activity_date", "2026-03-04"}, {"start_time", "10:30:00"}, {"end_time", "11:30:00"}, {"location_id", 3},
                 {"activity", Json{{"act_id", 1}, {"act_name", "Rugby 16/o"}, {"activity_type", type}}}});
        const std::optional<Meeting> m = Meeting::fromSchedule(s);
        // Stopping here on a mismatch keeps the checks below from reading an empty optional: past
        // the continue, both the meeting and the expected colour exist.
        ASSERT_EQ(m.has_value(), c.argb.has_value()) << c.color.dump();
        if (!m)
            continue;
        EXPECT_EQ(m->background, *c.argb);
        // Date and time arrive in separate fields and are joined as local time.
        EXPECT_EQ(m->from, QDateTime(QDate(2026, 3, 4), QTime(10, 30)));
        EXPECT_EQ(m->to, QDateTime(QDate(2026, 3, 4), QTime(11, 30)));
        EXPECT_EQ(m->locationId, 3);
        EXPECT_EQ(m->activityTypeId, 2);
        EXPECT_EQ(m->eventName, "Rugby 16/o");
    }
    // A date alone isn't enough: without start and end times no meeting is made.
    EXPECT_FALSE(Meeting::fromSchedule(ValidSchedule::fromJson(Json{{"activity_date", "2026-03-04"}})));
    // A schedule that ends before it starts is still drawn where the backend put it.
    EXPECT_TRUE(Meeting::fromSchedule(ValidSchedule::fromJson(
        Json{{"activity_date", "2026-03-04"}, {"start_time", "12:00:00"}, {"end_time", "11:00:00"}})));
}

TEST_F(ActivityRecords, GymMembershipDefaultsAndStrictTexts) {
    // An absent start date is read as the present moment, so the clock has to stand still for the
    // comparison below to hold.
    Clock::setManual(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    const AccessControlModel none = AccessControlModel::fromJson(Json::object());
    EXPECT_TRUE(none.Status.isEmpty());
    EXPECT_EQ(none.totalVisits, "0");
    EXPECT_EQ(none.startDate, Clock::now());
    // Here an absent ID is null, not merely empty as in the event record.
    EXPECT_TRUE(none.ID.isNull());
    EXPECT_FALSE(none.isActive() || none.isPending());
    // total_visits must be text even though ID and Status may be numbers, as the record read
    // further down shows.
    EXPECT_THROW(AccessControlModel::fromJson(Json{{"total_visits", 3}}), RecordError);
    EXPECT_THROW(AccessControlModel::fromJson(Json{{"start_date", "soon"}}), RecordError);
    const AccessControlModel m = AccessControlModel::fromJson(
        Json{{"ID", 17}, {"Status", 1}, {"start_date", "2026-02-01"}, {"end_date", "2026-05-01 00:00:00"}, {"total_visits", "4"}});
    EXPECT_TRUE(m.isActive());
    EXPECT_EQ(m.memberCode(), "GYM_17");
    const Json j = m.toJson();
    // Dates are written as bare days, so the midnight time given with end_date is gone.
    EXPECT_EQ(j["start_date"], "2026-02-01");
    EXPECT_EQ(j["end_date"], "2026-05-01");
    EXPECT_EQ(j.size(), 14u);
}

// A gym date never set comes as the zero date: no date, the record read (a visit whose member has
// not left yet has a zero "date_out", and failing it lost the whole list of visits).
TEST_F(ActivityRecords, GymZeroDatesAreNoDate) {
    for (const char *zero : {"0000-00-00", "0000-00-00 00:00:00"}) {
        SCOPED_TRACE(zero);
        // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of its
        // own, and the record is needed after it.
        GymVisitsModel visit;
        ASSERT_NO_THROW(visit = GymVisitsModel::fromJson(Json{{"ID", 4}, {"date_in", "2027-01-04 07:00:00"}, {"date_out", zero}}));
        EXPECT_EQ(visit.dateIn, QDateTime(QDate(2027, 1, 4), QTime(7, 0)));
        EXPECT_EQ(visit.dateOut, std::nullopt);
        EXPECT_TRUE(visit.toJson()["date_out"].is_null());
        AccessControlModel member;
        ASSERT_NO_THROW(member = AccessControlModel::fromJson(Json{{"ID", 17}, {"start_date", "2027-01-04"}, {"end_date", zero}}));
        EXPECT_EQ(member.endDate, std::nullopt);
        EXPECT_EQ(member.toJson()["start_date"], "2027-01-04");
    }
}

// A membership's days are written as the days here: a time the reply gives in UTC or with an
// offset is a moment, and late in the evening at UTC+2 it is already the next day.
TEST_F(ActivityRecords, GymMembershipDaysAreTheLocalDays) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    // At UTC+2, 21:59:59Z is 23:59:59 the same evening, but 22:30Z is 00:30 the next day. 23:30 at
    // -01:00 is 00:30Z on the 4th, 02:30 here. Text without a zone keeps its own day.
    const std::pair<const char *, const char *> cases[] = {
        {"2027-01-03", "2027-01-03"},
        {"2027-01-03 23:30:00", "2027-01-03"},
        {"2027-01-03T21:59:59Z", "2027-01-03"},
        {"2027-01-03T22:30:00Z", "2027-01-04"},
        {"2027-01-03T23:30:00+02:00", "2027-01-03"},
        {"2027-01-03T23:30:00-01:00", "2027-01-04"},
    };
    for (const auto &[text, day] : cases) {
        const Json j = AccessControlModel::fromJson(Json{{"ID", 17}, {"start_date", text}, {"end_date", text}}).toJson();
        EXPECT_EQ(j["start_date"], day) << text;
        EXPECT_EQ(j["end_date"], day) << text;
    }
}

TEST_F(ActivityRecords, GymPackagesAndEndDates) {
    struct Duration {
        Json value;
        std::optional<int> months;
    };
    // No duration counts as 0 months, while one that can't be read gives no value, so the two can
    // be told apart.
    for (const Duration &d : {Duration{Json(), 0}, Duration{"6", 6}, Duration{6, 6}, Duration{"six", std::nullopt}}) {
        Json j{{"ID", "1"}};
        if (!d.value.is_null())
            j["Duration"] = d.value;
        EXPECT_EQ(GymPackagesModel::fromJson(j).Duration, d.months) << d.value.dump();
    }
    // Empty text gives one empty piece and an absent key gives none; empty pieces in the middle
    // are kept.
    EXPECT_EQ(GymPackagesModel::fromJson(Json{{"pdf_required", ""}}).pdfRequired, QStringList{""});
    EXPECT_TRUE(GymPackagesModel::fromJson(Json::object()).pdfRequired.isEmpty());
    EXPECT_EQ(GymPackagesModel::fromJson(Json{{"pdf_required", "a,,b"}}).pdfRequired, (QStringList{"a", "", "b"}));
    struct End {
        QDate start;
        int months;
        QDate end;
    };
    // When the target month is too short the end falls on its last day: 31 January plus one month
    // is 28 February in 2026 and 29 February in leap year 2028. 30 November plus three months also
    // crosses the year.
    const End ends[] = {
        {QDate(2026, 1, 31), 1, QDate(2026, 2, 28)}, {QDate(2028, 1, 31), 1, QDate(2028, 2, 29)},
        {QDate(2026, 3, 15), 12, QDate(2027, 3, 15)}, {QDate(2026, 8, 31), 1, QDate(2026, 9, 30)},
        {QDate(2026, 11, 30), 3, QDate(2027, 2, 28)},
    };
    for (const End &e : ends)
        EXPECT_EQ(GymDates::endDate(e.start, e.months), e.end) << e.start.toString(Qt::ISODate).toStdString();
}
