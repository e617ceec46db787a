#pragma once
// An entry of the activity calendars: a span, a name and place, a colour and the all-day flag.
#include <QDateTime>
#include <QString>
#include <optional>

struct CalendarMeetings {
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    QString eventName;
    QString place;
    quint32 background = 0xFF4CAF50; // ARGB
    bool isAllDay = false;

    bool operator==(const CalendarMeetings &o) const = default;
};
