#pragma once
// Chat quiet hours per user and school ("chat_getDNDSettings", "chat_updateDNDSettings").
#include <QList>
#include <QString>
#include <QTime>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/chat/dnd_settings.h"

// A read of the stored quiet hours: a record, no record, or a failed read (which must never be
// mistaken for "no record", so that defaults do not overwrite what is stored).
struct DNDLoad {
    bool failed = false;
    std::optional<DNDSettings> settings;
};

class ChatDNDService {
public:
    // "HH:mm", both parts two digits wide.
    static QString timeOfDayToString(const QTime &time);
    // The stored record; no record when the backend confirms without one; failed otherwise.
    static QCoro::Task<DNDLoad> getDNDSettings(int userId, int schoolId);
    // False at once for an enabled window that starts when it ends; else true when confirmed.
    // Days travel as "[1, 2, 3]" and only when there are some.
    static QCoro::Task<bool> updateDNDSettings(int userId, int schoolId, QString startTime, QString endTime, bool enabled,
                                               std::optional<QList<int>> days);
    // The same, telling a save that was not taken from one that went out and got no reply in time
    // (`outcomeUnknown`: the backend may have stored it), and one kept offline to be sent later
    // (`queued`: ok, though the backend does not have it yet).
    struct Saved {
        bool ok = false;
        bool outcomeUnknown = false;
        bool queued = false;
    };
    static QCoro::Task<Saved> saveDNDSettings(int userId, int schoolId, QString startTime, QString endTime, bool enabled,
                                              std::optional<QList<int>> days);
    // "[6, 0]"
    static QString daysText(const QList<int> &days);
};
