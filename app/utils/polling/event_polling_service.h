#pragma once
// Asks the backend every 5 s (stretched by the activity multiplier) for the events since its
// last poll ("getEvents") and hands them, grouped by type, to the listeners of each type. After a
// failed poll it waits longer before the next, up to a minute. Quiet while no school is selected
// or nobody is signed in.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/offline/realtime_event.h"

class ClockTimer;

class EventPollingService : public Controller {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;
    static constexpr int kMaxBackoffTicks = 11; // at most 60 s between polls while they fail
    static constexpr int kMaxBackoffDoublings = 4;
    using Listener = std::function<void(const QList<RealtimeEvent> &)>;

    Rx<bool> isPolling{false};     // a poll is running (also keeps polls from overlapping)
    Rx<int> eventsReceived{0};

    void on(const QString &type, Listener listener);
    qint64 lastServerTime() const { return m_lastServerTime; }
    // One tick of the timer (the multiplier may skip it).
    void tick();
    QCoro::Task<> poll();

    void onInit() override;
    void onClose() override;

private:
    void dispatch(const QList<RealtimeEvent> &events);
    qint64 m_lastServerTime = 0;
    bool m_serverTimeKnown = false; // m_lastServerTime is the backend's, not this computer's clock
    QHash<QString, QList<Listener>> m_listeners;
    ClockTimer *m_timer = nullptr;
    int m_tick = 0;
    int m_failures = 0;     // polls failed in a row
    int m_backoffTicks = 0; // ticks still to let pass before the next poll
};
