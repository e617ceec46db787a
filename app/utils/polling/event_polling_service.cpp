#include "utils/polling/event_polling_service.h"

#include <QPointer>
#include <algorithm>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "utils/http_service.h"
#include "utils/polling/app_activity_service.h"
#include "utils/type_util.h"

void EventPollingService::onInit() {
    // This computer's clock until the backend gives its own time.
    m_lastServerTime = Clock::nowMs();
    m_serverTimeKnown = false;
    if (m_timer)
        m_timer->stop();
    m_tick = 0;
    m_timer = Clock::createTimer(this, kIntervalMs, false);
    connect(m_timer, &ClockTimer::timeout, this, &EventPollingService::tick);
    m_timer->start(kIntervalMs);
}

void EventPollingService::onClose() {
    if (m_timer)
        m_timer->stop();
    m_listeners.clear();
}

void EventPollingService::on(const QString &type, Listener listener) { m_listeners[type].append(std::move(listener)); }

void EventPollingService::tick() {
    if (m_backoffTicks > 0) {
        --m_backoffTicks;
        return;
    }
    if (auto *activity = Di::tryFind<AppActivityService>()) {
        const int m = activity->pollingMultiplier();
        if (m > 1) {
            m_tick = (m_tick + 1) % m;
            if (m_tick != 0)
                return;
        }
    }
    fireAndForget(poll(), QStringLiteral("EventPolling"));
}

QCoro::Task<> EventPollingService::poll() {
    if (isPolling.get())
        co_return;
    const auto &hooks = HttpService::instance().hooks();
    const QString sid = hooks.schoolId ? hooks.schoolId() : QString();
    // Signed out, the last school stays selected: its events are no longer anyone's to ask for.
    const QString token = HttpService::instance().sessionToken();
    if (sid.isEmpty() || token.isEmpty())
        co_return;
    QPointer<EventPollingService> alive(this);
    isPolling.set(true);
    try {
        Json params{{"SID", sid}, {"since", QString::number(m_lastServerTime)}};
        // A poll in the background: it neither raises the app-wide busy flag (every button would
        // ignore taps while it waits, for as long as a silent backend keeps it waiting, and its end
        // would lower the flag of the user's own save) nor shows the reply's message every 5 s.
        CallOptions o;
        o.showLoadingIndicator = false;
        o.shouldShowPopup = false;
        const GatewayReply r = co_await HttpService::instance().send(
            std::move(params), QStringLiteral("getEvents"), o, {},
            [](const QString &message) { Console::line(QStringLiteral("EventPolling error: ") + message); });
        if (!alive)
            co_return;
        // Asked for another school or session than the one now current (a school switch, a
        // sign-out or another sign-in while it was out): its events are not this one's.
        const auto &now = HttpService::instance().hooks();
        if ((now.schoolId ? now.schoolId() : QString()) != sid || HttpService::instance().sessionToken() != token) {
            isPolling.set(false);
            co_return;
        }
        // A backend out of reach is asked less and less often (10 s, 20 s, 40 s, then every
        // minute) instead of every 5 s; the first answer brings the normal pace back.
        if (r.delivered()) {
            m_failures = 0;
        } else {
            m_failures = std::min(m_failures + 1, kMaxBackoffDoublings);
            m_backoffTicks = std::min((1 << m_failures) - 1, kMaxBackoffTicks);
        }
        const Json &v = r.value;
        if (r.delivered() && v.is_object() && TypeUtil::field(v, "success") == Json(true)) {
            const Json &st = TypeUtil::field(v, "server_time");
            // The first server time replaces this computer's guess even when it is earlier: a clock
            // running fast would otherwise ask for the events after a time the backend has not
            // reached, and get none until it has.
            if (st.is_number_integer() && (!m_serverTimeKnown || st.get<qint64>() > m_lastServerTime)) {
                m_lastServerTime = st.get<qint64>();
                m_serverTimeKnown = true;
            }
            const Json &list = TypeUtil::field(v, "events");
            QList<RealtimeEvent> events;
            if (list.is_array())
                for (const auto &item : list)
                    if (item.is_object())
                        events.append(RealtimeEvent::fromJson(item));
            if (!events.isEmpty()) {
                eventsReceived.set(eventsReceived.get() + int(events.size()));
                dispatch(events);
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("EventPolling exception: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        isPolling.set(false);
}

void EventPollingService::dispatch(const QList<RealtimeEvent> &events) {
    QStringList order;
    QHash<QString, QList<RealtimeEvent>> groups;
    for (const auto &e : events) {
        if (!groups.contains(e.type))
            order << e.type;
        groups[e.type].append(e);
    }
    for (const QString &type : order) {
        const QList<Listener> listeners = m_listeners.value(type); // a copy: listeners may register more
        for (const auto &l : listeners) {
            try {
                l(groups[type]);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("EventPolling listener error [") + type + QStringLiteral("]: ") +
                              QString::fromUtf8(e.what()));
            }
        }
    }
}
