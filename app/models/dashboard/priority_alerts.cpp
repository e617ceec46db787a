/*
 * Gathers alert counts from three sources into one map and grades them by group. `compute` builds
 * the map, `withoutSources` then blanks the rows of sources that did not arrive, and `countOf`,
 * `groupSum` and `levelOf` turn a group's rows into a level. Null in that map means no data, as
 * distinct from a count of 0, and the two `WithoutData` tests tell them apart. The functions share
 * the key names, so a key changed in one place must change in the others.
 */
#include "priority_alerts.h"

#include <cmath>

#include "models/dashboard/whereabouts_summary.h"

namespace PriorityAlerts {

// Each row's first text is the key under which `compute` stores its count. The last text is a
// separate code and may differ from it, as with "absent_without_reason" and "absent_no_reason".
const QList<Group> &groups() {
    static const QList<Group> list{
        {"Attendance Alerts",
         {{"late_arrivals", "Late Arrivals", "", false, "attendance", "late_arrivals"},
          {"absent_without_reason", "Absent (No Reason)", "", false, "attendance", "absent_no_reason"},
          {"truancy_patterns", "Truancy Patterns", "3+ consecutive days", false, "attendance", "truancy"}}},
        {"Discipline Alerts",
         {{"pending_incidents", "Pending Review", "Awaiting action", false, "discipline", "pending"},
          {"active_suspensions", "Active Suspensions", "Today", false, "discipline", "suspensions"},
          {"repeat_offenders", "Repeat Offenders", "This week", false, "discipline", "repeat"}}},
        {"Whereabouts Alerts",
         {{"signed_out", "Signed Out", "Current", true, "whereabouts", "signed_out"},
          {"not_marked", "Not Marked", "Urgent", false, "whereabouts", "not_marked"},
          {"late_needing_followup", "Late (Follow-up)", "Needs attention", false, "whereabouts", "late_followup"}}},
    };
    return list;
}

qint64 countOf(const Json &data, const char *key) {
    if (!data.is_object())
        return 0;
    const auto it = data.find(key);
    if (it == data.end())
        return 0;
    const Json &v = *it;
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Converting a double outside the 64-bit range is undefined, so huge values read 0 before
        // the cast; 12.9 becomes 12.
        return std::isfinite(d) && std::abs(d) < 9e15 ? qint64(std::trunc(d)) : 0;
    }
    if (v.is_string()) {
        bool ok = false;
        // The whole text must be an integer: " 12 " gives 12, while "12.5" gives 0.
        const qint64 n = v.get<QString>().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

qint64 groupSum(const Group &group, const Json &data) {
    qint64 sum = 0;
    for (const Row &r : group.rows)
        if (!r.information)
            sum += countOf(data, r.key);
    return sum;
}

// A missing key answers false here although `countOf` reads it as 0; an explicit null is what
// marks a row as uncounted.
bool rowWithoutData(const Json &data, const char *key) {
    if (!data.is_object())
        return false;
    const auto it = data.find(key);
    return it != data.end() && it->is_null();
}

// Information rows are tested too, unlike in `groupSum`. One row that is not null, even a 0, is
// enough for the group to have a level.
bool groupWithoutData(const Group &group, const Json &data) {
    for (const Row &r : group.rows)
        if (!rowWithoutData(data, r.key))
            return false;
    return true;
}

Level levelOf(qint64 sum) {
    if (sum == 0)
        return {QStringLiteral("ALL CLEAR"), QColor(0x9E9E9E)};
    // Sums of 1 to 4 are low, 5 to 10 moderate and 11 upwards high; a negative sum also lands here
    // since it is not 0.
    if (sum <= 4)
        return {QStringLiteral("LOW"), QColor(0x4CAF50)};
    if (sum <= 10)
        return {QStringLiteral("MODERATE"), QColor(0xFF9800)};
    return {QStringLiteral("HIGH"), QColor(0xF44336)};
}

Json compute(const Json &attendanceStats, const Json &disciplineStats, const WhereaboutsSummary *summary) {
    // Missing and null statistics both become 0, so null stays free to mean no data. Other values
    // are passed on unconverted, and `countOf` interprets them when they are read.
    const auto pass = [](const Json &stats, const char *key) -> Json {
        if (stats.is_object()) {
            const auto it = stats.find(key);
            if (it != stats.end() && !it->is_null())
                return *it;
        }
        return 0;
    };
    Json out = Json::object();
    out["late_arrivals"] = pass(attendanceStats, "late_arrivals");
    out["absent_without_reason"] = pass(attendanceStats, "absent_no_reason");
    out["truancy_patterns"] = pass(attendanceStats, "truancy_count");
    // Nothing the dashboard reads counts the incidents awaiting review.
    out["pending_incidents"] = nullptr;
    out["active_suspensions"] = pass(disciplineStats, "active_suspensions");
    out["repeat_offenders"] = pass(disciplineStats, "repeat_offenders");
    // A null `summary` gives zeros here; `withoutSources` is the step that turns them into null.
    out["signed_out"] = summary ? summary->signedOut : 0;
    out["not_marked"] = summary ? summary->notMarked : 0;
    out["late_needing_followup"] = summary ? summary->lateArrivals : 0;
    return out;
}

// `counts` is taken by value, so the caller's map keeps its figures unless the result is assigned
// back to it.
Json withoutSources(Json counts, bool noAttendance, bool noDiscipline, bool noWhereabouts) {
    if (noDiscipline)
        for (const char *k : {"pending_incidents", "active_suspensions", "repeat_offenders"})
            counts[k] = nullptr;
    if (noAttendance)
        for (const char *k : {"late_arrivals", "absent_without_reason", "truancy_patterns"})
            counts[k] = nullptr;
    if (noWhereabouts)
        for (const char *k : {"signed_out", "not_marked", "late_needing_followup"})
            counts[k] = nullptr;
    return counts;
}
} // namespace PriorityAlerts
