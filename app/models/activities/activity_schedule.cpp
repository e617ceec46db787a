/*
 * Maps activity types, locations, activities and schedules to and from JSON, and turns a schedule
 * into a calendar entry. A schedule is read leniently at its own level, but the activity and
 * location nested in it go through their own strict readers, which throw RecordError on a value of
 * the wrong kind. Meeting::fromSchedule works on the schedule already read and answers with no
 * entry, rather than an exception, when the date, times or colour cannot be used.
 */
#include "models/activities/activity_schedule.h"

#include <limits>

#include "models/record_fields.h"
#include "utils/formatters.h"
#include "utils/type_util.h"

namespace activity_schedule_detail {
// A null value passes, so the check covers the kind of a value and not its presence. The predicate
// is a plain function pointer, which isText and isWhole fit.
void checkKind(const Json &j, const char *key, bool (*ok)(const Json &), const char *what) {
    const Json &v = TypeUtil::field(j, key);
    if (!v.is_null() && !ok(v))
        throw RecordError(std::string("LocationModel: ") + key + " is not " + what);
}
bool isText(const Json &v) { return v.is_string(); }
bool isWhole(const Json &v) { return v.is_number_integer(); }
// A whole number past int's range is refused: cut to int it would name another location.
int intOf(const Json &v, const char *key) {
    // Unsigned values are compared as unsigned first. Read as signed, 18446744073709551615 would
    // become -1 and pass the range test. The lower bound matters only for signed values.
    const bool inRange = v.is_number_unsigned() ? v.get<quint64>() <= quint64(std::numeric_limits<int>::max())
                                                : v.get<qint64>() >= std::numeric_limits<int>::min() &&
                                                      v.get<qint64>() <= std::numeric_limits<int>::max();
    if (!inRange)
        throw RecordError(std::string("LocationModel: ") + key + " is not a whole number within range");
    return int(v.get<qint64>());
}
} // namespace activity_schedule_detail

const RecordFields<ActivityType> &ActivityType::fields() {
    using T = ActivityType;
    // The audience values are taken raw, so whatever kind they arrive in is written back, while
    // ids and texts must have their exact kind.
    static const RecordFields<T> table("ActivityType", NotAMap::Throw, {
        {"act_type_id", &T::actTypeId, As::StrictInt},
        {"act_type_name", &T::actTypeName, As::StrictText},
        {"only_class_id", &T::onlyClassId, As::Raw},
        {"only_girls", &T::onlyGirls, As::Raw},
        {"only_boys", &T::onlyBoys, As::Raw},
        {"only_teachers", &T::onlyTeachers, As::Raw},
        {"only_grade", &T::onlyGrade, As::Raw},
        {"act_type_is_external", &T::actTypeIsExternal, As::StrictInt},
        {"school_id", &T::schoolId, As::StrictInt},
        {"act_color", &T::actColor, As::StrictText},
    });
    return table;
}
ActivityType ActivityType::fromJson(const Json &j) { return fields().read(j); }
Json ActivityType::toJson() const { return fields().write(*this); }

LocationModel LocationModel::fromJson(const Json &j) {
    using namespace activity_schedule_detail;
    if (!j.is_object())
        throw RecordError("LocationModel: not a map");
    // All six kinds are checked before any value is taken, so a wrong kind in a key that is not
    // stored still refuses the location. The range test in intOf applies to "loc_id" alone, the
    // one number kept.
    checkKind(j, "loc_id", isWhole, "a whole number");
    checkKind(j, "loc_name", isText, "a text");
    checkKind(j, "loc_address", isText, "a text");
    checkKind(j, "loc_description", isText, "a text");
    checkKind(j, "loc_capacity", isWhole, "a whole number");
    checkKind(j, "school_id", isWhole, "a whole number");
    LocationModel l;
    // A null id leaves locId unset instead of 0, so a location without an id can be told from one
    // numbered 0.
    if (const Json &v = TypeUtil::field(j, "loc_id"); !v.is_null())
        l.locId = intOf(v, "loc_id");
    if (const Json &v = TypeUtil::field(j, "loc_name"); !v.is_null())
        l.locName = QString::fromStdString(v.get<std::string>());
    return l;
}

const RecordFields<Activity> &Activity::fields() {
    using A = Activity;
    // An activity type equal to a default one is written as null, not as a map of empty values;
    // setting any one of its members is enough to have the map written.
    static const RecordFields<A> table("Activity", NotAMap::Throw, {
        {"act_id", &A::actId, As::StrictInt},
        {"activity_class_id", &A::activityClassId, As::StrictInt},
        {"act_name", &A::actName, As::StrictText},
        {"activity_types_id", &A::activityTypesId, As::StrictInt},
        {"school_id", &A::schoolId, As::StrictInt},
        {"activity_type", [](const Json &v, A &a) { a.activityType = ActivityType::fromJson(v); },
         [](const A &a) { return a.activityType == ActivityType{} ? Json() : a.activityType.toJson(); }},
    });
    return table;
}
Activity Activity::fromJson(const Json &j) { return fields().read(j); }
Json Activity::toJson() const { return fields().write(*this); }

const RecordFields<ValidSchedule> &ValidSchedule::fields() {
    using S = ValidSchedule;
    // For "activity" and "location" a value that is no map is replaced by an empty map, which
    // keeps it from reaching the strict readers; a real map with a wrong kind inside still throws
    // there. "activity_type" is ignored on reading, and "location" is read but left out on
    // writing.
    static const RecordFields<S> table("ValidSchedule", NotAMap::ReadAsEmpty, {
        {"act_sched_id", &S::actSchedId, As::Int},
        {"activity_id", &S::activityId, As::Int},
        {"day_of_week", &S::dayOfWeek, As::Text},
        {"start_time", &S::startTime, As::Text},
        {"end_time", &S::endTime, As::Text},
        {"act_valid_untill", &S::actValidUntill, As::Text},
        {"location_id", &S::locationId, As::Int},
        {"school_id", &S::schoolId, As::Int},
        {"remaining_occurrences", &S::remainingOccurrences, As::Int},
        {"activity", [](const Json &v, S &s) { s.activity = Activity::fromJson(v.is_object() ? v : Json::object()); },
         [](const S &s) { return s.activity.toJson(); }},
        {"activity_part", &S::activityPart, As::Text},
        {"activity_type", [](const Json &, S &) {}, [](const S &s) { return s.activityType; }},
        {"location_usage", &S::locationUsage, As::Int},
        {"is_conflicting", &S::isConflicting, As::Bool},
        {"activity_date", &S::activityDate, As::Text},
        {"location", [](const Json &v, S &s) { s.location = LocationModel::fromJson(v.is_object() ? v : Json::object()); },
         nullptr, {.written = false}},
    });
    return table;
}
ValidSchedule ValidSchedule::fromJson(const Json &j) { return fields().read(j); }
Json ValidSchedule::toJson() const { return fields().write(*this); }

std::optional<Meeting> Meeting::fromSchedule(const ValidSchedule &s) {
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Only null texts stop here. An empty one goes on and fails in the validity test below, as
    // does a time without seconds, because the format wants "HH:mm:ss" in full.
    if (s.activityDate.isNull() || s.startTime.isNull() || s.endTime.isNull())
        return std::nullopt;
    const QDateTime from = QDateTime::fromString(s.activityDate + QLatin1Char(' ') + s.startTime, fmt);
    QDateTime to = QDateTime::fromString(s.activityDate + QLatin1Char(' ') + s.endTime, fmt);
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    // The times are of one occurrence, start to end: an end before the start is on the next
    // day (an evening practice until 00:00), not a moment at the start that leaves its hours free.
    if (to < from)
        to = to.addDays(1);
    // The comparison above is strict, so equal start and end times stay an entry of no length.
    // 18:00:00 to 00:00:00 on 3 May, by contrast, ends at midnight on 4 May.
    Meeting m;
    // A blank colour text is no colour, as the filter panel reads it.
    if (!s.activity.activityType.actColor.trimmed().isEmpty()) {
        // A blank colour keeps the default background of Meeting, but a filled one that does not
        // read drops the whole entry.
        const std::optional<quint32> c = Formatters::hexToColor(s.activity.activityType.actColor);
        if (!c)
            return std::nullopt;
        m.background = *c;
    }
    m.eventName = s.activity.actName.isNull() ? QStringLiteral("") : s.activity.actName;
    // Missing ids become 0 in the entry; the schedule stored in it below still tells a missing id
    // from a real 0.
    m.locationId = s.locationId.value_or(0);
    m.activityTypeId = s.activity.activityType.actTypeId.value_or(0);
    m.from = from;
    m.to = to;
    m.schedule = s;
    return m;
}
