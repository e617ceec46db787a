#pragma once
// One entry of a timetable: a class placed in one slot of the school's cycle (day 1..N, period
// 1..M), optionally with a room, or a break marker for a period. A record made without data (the
// "nothing found" record of the editors) has every field unset.
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct TimeTableModel {
    QString id;
    QString sid;
    QString year;                 // the current year when the reply has none
    std::optional<int> dae;       // day of the cycle from 1: 1 when missing, -1 when not a whole number
    std::optional<int> periode;   // period of the day from 1: likewise
    QString klasId;
    QString vakPrefix;            // "None" when missing
    QString periodeStart;         // "-1" when missing
    QString periodeEnd;           // "-1" when missing
    QString klasLokaalId;         // "" means no room
    QString teacherFullName;
    QString teacherId;
    std::optional<int> breakTime; // 1 marks a break; -1 when missing

    static const RecordFields<TimeTableModel> &fields();
    // Throws RecordError when "breakTime" is present but not a JSON whole number, or the value is not a map.
    static TimeTableModel fromJson(const Json &j);
    // The 13 keys in order: "ID", "SID", "Year", "Dae", "Periode", "KlasID", "VakPrefix", "PeriodeStart",
    // "PeriodeEnd", "KlasLokaalID", "TeacherFullName", "TeacherID", "breakTime" (numbers as numbers).
    Json toJson() const;

    bool isBreak() const { return breakTime == 1; }
    bool operator==(const TimeTableModel &o) const = default;
};

Q_DECLARE_METATYPE(TimeTableModel)

// What the timetable grids share.
namespace TimeTableGrid {
// The most days and periods a timetable holds. A count a reply gives (the school's settings, the
// timetable's own counts, an entry's day or period) is cut to them, and one under 0 is 0: a
// count of two thousand million built that many slots and ran the editor out of memory.
inline constexpr int kMaxDays = 31;
inline constexpr int kMaxPeriods = 31;
inline int boundedCount(int n, int max) { return n < 0 ? 0 : n > max ? max : n; }
// Period numbers marked as breaks by break entries, each once, in the order met.
QList<int> breakPeriods(const QList<TimeTableModel> &entries);
// Row labels of periods 1..periods: "Break" for a break period, else "P" + the count of teaching
// periods so far ("P1", "P2", "Break", "P3").
QStringList periodLabels(int periods, const QList<int> &breaks);
// The label of a day (1-based): "Mon".."Sun" for days 1 to 7 in the weekday format (nothing
// beyond), "Day N" for days 1..days in the "numbers" format; empty when it has none.
QString dayLabel(int day, bool weekdayFormat, int days);
// What the editors read of a teacher's whole timetable reply: the day format ("numbers", else
// weekday names; "weekdays" when missing), the cycle's days and periods ("timeTableDays" 5 and
// "timeTablePeriods" 8 when missing or not whole numbers) and every entry map of "data". Throws
// RecordError when an entry cannot be read.
struct Meta {
    bool weekdayFormat = true;
    int days = 5;
    int periods = 8;
    QList<TimeTableModel> entries;
};
Meta readMeta(const Json &reply);
// The slot record the timetable writes send, as the text under "params" (a JSON list of one map).
// `id` is included first when not null (the remove form).
struct Slot {
    QString id;
    QString klasId;
    int dae = 1;
    int periode = 1;
    QString klasLokaalId;
    QString channelId;
    QString vakPrefix;
    QString teacherFullName;
};
Json slotParams(const Slot &slot, bool force = false);
} // namespace TimeTableGrid
