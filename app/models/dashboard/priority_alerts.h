#pragma once
// The priority alert counts: the nine counts the dashboard computes from its attendance,
// discipline and whereabouts data, how each is read, the three alert groups with their rows, and a group's
// level by the sum of its counts.
#include <QColor>
#include <QList>
#include <QString>

#include "core/json.h"

struct WhereaboutsSummary;

namespace PriorityAlerts {
struct Row {
    const char *key;      // count key of the alert data
    const char *label;
    const char *subtitle; // empty: none
    bool information;     // information rather than an alert (not counted in the level)
    const char *category; // what a tap hands back
    const char *code;
};
struct Group {
    const char *title;
    QList<Row> rows;
};
// Attendance, discipline and whereabouts, in that order.
const QList<Group> &groups();

// A count of the data: an integer as is, an integer text parsed, a real truncated; 0 otherwise.
qint64 countOf(const Json &data, const char *key);
// The sum of a group's alert rows (information rows left out).
qint64 groupSum(const Group &group, const Json &data);
// The row given as null: nothing counted it, so it shows no count (and adds none to the level).
bool rowWithoutData(const Json &data, const char *key);
// Every row of the group given as null: its source never came, so it has no level to show.
bool groupWithoutData(const Group &group, const Json &data);

struct Level {
    QString text;
    QColor color;
};
// 0 "ALL CLEAR", up to 4 (and below 0) "LOW", up to 10 "MODERATE", above "HIGH".
Level levelOf(qint64 sum);

// The nine counts: attendance's and discipline's from their statistics as they arrived (0 when a
// key is absent), whereabouts' from the summary (0 without one). The incidents pending review,
// which nothing counts, are null.
Json compute(const Json &attendanceStats, const Json &disciplineStats, const WhereaboutsSummary *summary);
// The counts with the rows of a source that did not come given as null: no data, never zeros.
Json withoutSources(Json counts, bool noAttendance, bool noDiscipline, bool noWhereabouts);
} // namespace PriorityAlerts
