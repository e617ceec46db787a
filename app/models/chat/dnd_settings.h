#pragma once
// One user's chat quiet hours at one school: a daily window ("HH:mm"; an end before the start
// runs overnight) and the weekdays it applies on (0 Sunday .. 6 Saturday; none means every day).
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct DNDSettings {
    std::optional<int> id;
    int userId = 0;
    int schoolId = 0;
    QString dndStartTime = QStringLiteral("22:00");
    QString dndEndTime = QStringLiteral("07:00");
    bool enabled = false;
    std::optional<QList<int>> dndDays;

    static const RecordFields<DNDSettings> &fields();
    // Throws RecordError when the value is not a map, "id" is not a whole number or "dnd_days"
    // is not a list of whole numbers.
    static DNDSettings fromJson(const Json &j);
    Json toJson() const; // "id" and "dnd_days" only when present
    static DNDSettings defaults(int userId, int schoolId);

    // The start and end split at ":" (hour, minute, and seconds when given); none when a part is
    // not a whole number or out of range.
    std::optional<QTime> startTimeOfDay() const { return timeOfDay(dndStartTime); }
    std::optional<QTime> endTimeOfDay() const { return timeOfDay(dndEndTime); }
    static std::optional<QTime> timeOfDay(const QString &text);
    QString toString() const;

    bool operator==(const DNDSettings &o) const = default;
};

// A day row of the quiet-hours screen.
struct DayOfWeek {
    int dayNumber;
    const char *dayName;
    const char *shortName;
    static const QList<DayOfWeek> &all(); // Sunday to Saturday
};
