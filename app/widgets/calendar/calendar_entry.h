#pragma once
// What the kit's calendar shows: entries with a time span, subject, colour, notes and id.
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <utility>

enum class CalendarViewMode { Day, Week, Month, Schedule };

struct CalendarEntry {
    QString id;
    QDateTime start;
    QDateTime end;     // an end before the start is read as the start (a moment)
    QString subject;
    QColor color = QColor(0x32, 0x79, 0xB6);
    QString notes;
    bool allDay = false;
};

// Where a tap landed: on entries (the first is the one on top), on an empty slot or day, or on
// nothing with a date (headers), in which case dateTime is invalid. Otherwise dateTime is the hour
// tapped in day and week views (midnight in the all-day strip) or the day tapped, on entries too.
struct CalendarTap {
    enum class Target { Entry, Slot, AllDaySlot, MonthCell, Header };
    Target target = Target::Header;
    QDateTime dateTime;
    QList<CalendarEntry> entries;
};

Q_DECLARE_METATYPE(CalendarTap)

// Pure layout used by the calendar view: columns for overlapping entries and day buckets.
namespace CalendarLayout {
// The entry's end, never before its start.
QDateTime endOf(const CalendarEntry &e);
// Whether the entry is drawn in the all-day strip of day and week views (all-day, or 24 h or more).
bool isAllDayLike(const CalendarEntry &e);
// The first and last day the entry touches (an entry ending exactly at midnight does not touch the
// next day); invalid dates for an entry without a start.
std::pair<QDate, QDate> dayRange(const CalendarEntry &e);
// Whether the entry touches the day.
bool touches(const CalendarEntry &e, const QDate &day);
// When the entry is, as the schedule writes it: the days it touches for one lasting a day or more
// ("Mar 13 - Mar 14", or "Mar 13" alone), else its day and hours, the end's day named when it falls
// on a later one ("Mar 14, 2025 22:00 - Mar 15 02:00").
QString spanText(const CalendarEntry &e);
// The entry's hours as the day and week views write them ("09:00 - 10:30"); one lasting a day or
// more gives its days as spanText does.
QString hoursText(const CalendarEntry &e);
struct Placed {
    int index;   // into the list given
    int column;  // 0-based column within its cluster of overlapping entries
    int columns; // columns of that cluster
};
// Side-by-side placement of timed entries (start, end) in one day: entries that overlap get
// separate columns, each cluster as wide as it needs.
QList<Placed> sideBySide(const QList<std::pair<QDateTime, QDateTime>> &spans);
} // namespace CalendarLayout
