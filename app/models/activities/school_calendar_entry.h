#pragma once
// One entry of the tabbed school calendar. The id's prefix tells its kind: "sport_event_",
// "sport_fixture_", "sport_game_", "note_" (with "_lid_" and the learner id); anything else is a
// news article's id.
#include <QDateTime>
#include <QString>

struct SchoolCalendarEntry {
    QString id;
    QDateTime start;
    QDateTime end;
    QString subject;
    quint32 argb = 0xFF3279B6;
    QString notes;

    bool operator==(const SchoolCalendarEntry &o) const = default;
};
