#pragma once
// Activity scheduling on the second API: activity types (with their calendar colour), locations,
// activities and the schedules booked for them.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ActivityType {
    std::optional<int> actTypeId;  // "act_type_id" (strict whole number)
    QString actTypeName;           // "act_type_name" (strict text); "All" on the entry the client adds
    Json onlyClassId;              // the audience values, carried as they come
    Json onlyGirls;
    Json onlyBoys;
    Json onlyTeachers;
    Json onlyGrade;
    std::optional<int> actTypeIsExternal;
    std::optional<int> schoolId;
    QString actColor; // "RRGGBB", "#RRGGBB" or "AARRGGBB"

    static const RecordFields<ActivityType> &fields();
    static ActivityType fromJson(const Json &j); // throws RecordError on a value of the wrong kind
    Json toJson() const;
    bool operator==(const ActivityType &o) const = default;
};

struct LocationModel {
    std::optional<int> locId; // "loc_id"
    QString locName;          // "loc_name"; "All" on the entry the client adds

    // Also checks (and drops) "loc_address", "loc_description", "loc_capacity" and "school_id".
    static LocationModel fromJson(const Json &j);
    bool operator==(const LocationModel &o) const = default;
};

struct Activity {
    std::optional<int> actId;
    std::optional<int> activityClassId;
    QString actName;
    std::optional<int> activityTypesId;
    std::optional<int> schoolId;
    ActivityType activityType; // an empty type when the reply has none

    static const RecordFields<Activity> &fields();
    static Activity fromJson(const Json &j); // strict: throws RecordError
    Json toJson() const;
    bool operator==(const Activity &o) const = default;
};

struct ValidSchedule {
    std::optional<int> actSchedId;
    std::optional<int> activityId;
    QString dayOfWeek;
    QString startTime; // "HH:mm:ss"
    QString endTime;
    QString actValidUntill; // "yyyy-MM-dd"
    QString activityDate;
    std::optional<int> locationId;
    std::optional<int> locationUsage; // percent
    std::optional<int> schoolId;
    std::optional<int> remainingOccurrences;
    bool isConflicting = false;
    Activity activity;
    LocationModel location;
    QString activityPart;
    Json activityType; // never read; written back as it is

    static const RecordFields<ValidSchedule> &fields();
    static ValidSchedule fromJson(const Json &j); // lenient; only "is_conflicting" must be a truth value
    Json toJson() const;
    bool operator==(const ValidSchedule &o) const = default;
};

// One entry of the activity calendar, made from a schedule.
struct Meeting {
    QString eventName;
    int locationId = 0;
    int activityTypeId = 0;
    QDateTime from;
    QDateTime to;
    quint32 background = 0xFFFF5733; // ARGB
    bool isAllDay = false;
    ValidSchedule schedule;

    // The schedule's entry; none when its date or times cannot be read or its colour is not hexadecimal.
    static std::optional<Meeting> fromSchedule(const ValidSchedule &s);
    bool operator==(const Meeting &o) const = default;
};
