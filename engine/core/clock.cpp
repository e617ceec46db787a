#include "clock.h"

#include <QCoreApplication>
#include <QThread>
#include <qcoro/qcorosignal.h>
#include <algorithm>
#include <vector>

namespace clock_detail {
struct ManualState {
    bool manual = false;
    qint64 nowMs = 0;
    std::vector<ClockTimer *> timers;
    std::vector<ClockTimer *> waits; // the timers of delay() calls not ended yet
};
ManualState &state() {
    static ManualState s;
    return s;
}
} // namespace clock_detail

ClockTimer::ClockTimer(QObject *parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ClockTimer::fire);
}

ClockTimer::~ClockTimer() { Clock::untrack(this); }

void ClockTimer::start(int ms) {
    m_interval = ms;
    if (Clock::isManual()) {
        m_manualActive = true;
        m_dueMs = clock_detail::state().nowMs + ms;
        Clock::track(this);
        return;
    }
    m_timer.setSingleShot(m_singleShot);
    m_timer.start(ms);
}

void ClockTimer::stop() {
    m_manualActive = false;
    Clock::untrack(this);
    m_timer.stop();
}

bool ClockTimer::isActive() const { return m_manualActive || m_timer.isActive(); }

void ClockTimer::fire() {
    if (m_manualActive) {
        if (m_singleShot) {
            m_manualActive = false;
            Clock::untrack(this);
        } else {
            // Ticks the clock has already passed (it was set forward, as after a stall) are not
            // made up: the timer fires once, late, and goes on from now, as a real timer does.
            const qint64 step = std::max(1, m_interval);
            m_dueMs += step;
            if (m_dueMs <= clock_detail::state().nowMs)
                m_dueMs = clock_detail::state().nowMs + step;
        }
    }
    Q_EMIT timeout();
}

QDateTime Clock::now() {
    if (clock_detail::state().manual)
        return QDateTime::fromMSecsSinceEpoch(clock_detail::state().nowMs);
    return QDateTime::currentDateTime();
}

qint64 Clock::nowMs() { return clock_detail::state().manual ? clock_detail::state().nowMs : QDateTime::currentMSecsSinceEpoch(); }

// Called again on a manual clock, it sets the time forward without firing timers meanwhile: a
// stalled window or a computer that slept. The timers that came due fire once at the next advance.
void Clock::setManual(const QDateTime &start) {
    clock_detail::state().manual = true;
    clock_detail::state().nowMs = start.toMSecsSinceEpoch();
}

bool Clock::isManual() { return clock_detail::state().manual; }

void Clock::advance(qint64 ms) {
    auto &s = clock_detail::state();
    const qint64 target = s.nowMs + ms;
    // Fire due timers one by one in due order; a fired timer may start or stop others.
    for (;;) {
        ClockTimer *next = nullptr;
        for (ClockTimer *t : s.timers)
            if (t->m_manualActive && t->m_dueMs <= target && (!next || t->m_dueMs < next->m_dueMs))
                next = t;
        if (!next)
            break;
        s.nowMs = std::max(s.nowMs, next->m_dueMs);
        next->fire();
    }
    s.nowMs = target;
}

// A delay() pending on the manual clock would wait for good, its coroutine and timer kept for the
// rest of the process: it ends now, and its timer goes with it. The wait is resumed here rather
// than at the next turn of the event loop (where a signal's wait resumes), so that what follows it
// runs while the clock is reset, not in whatever the loop runs next. Any other timer stops and
// goes with the object that owns it.
void Clock::reset() {
    auto &s = clock_detail::state();
    s.manual = false;
    std::vector<QPointer<ClockTimer>> pending;
    for (ClockTimer *t : s.timers) {
        t->m_manualActive = false;
        if (std::find(s.waits.begin(), s.waits.end(), t) != s.waits.end())
            pending.emplace_back(t);
    }
    s.timers.clear();
    for (const QPointer<ClockTimer> &t : pending) {
        if (t)
            t->fire();
        if (t)
            QCoreApplication::sendPostedEvents(t, QEvent::MetaCall);
    }
}

void Clock::track(ClockTimer *t) {
    auto &v = clock_detail::state().timers;
    if (std::find(v.begin(), v.end(), t) == v.end())
        v.push_back(t);
}

void Clock::untrack(ClockTimer *t) {
    auto &v = clock_detail::state().timers;
    v.erase(std::remove(v.begin(), v.end(), t), v.end());
}

ClockTimer *Clock::createTimer(QObject *parent, int intervalMs, bool singleShot) {
    auto *t = new ClockTimer(parent);
    t->setInterval(intervalMs);
    t->setSingleShot(singleShot);
    return t;
}

void Clock::singleShot(int ms, QObject *ctx, std::function<void()> f) {
    // The timer is the context's child where it can be: the call and what it holds go with the
    // context at once, instead of waiting for a timer that a stopped manual clock never fires.
    const bool sameThread = ctx && ctx->thread() == QThread::currentThread();
    auto *t = createTimer(sameThread ? ctx : nullptr, ms, true);
    QPointer<QObject> guard(ctx);
    const bool hadCtx = ctx != nullptr;
    QObject::connect(t, &ClockTimer::timeout, t, [t, guard, hadCtx, f = std::move(f)] {
        t->deleteLater();
        if (hadCtx && !guard)
            return;
        f();
    });
    t->start();
}

QCoro::Task<> Clock::delay(int ms) {
    auto *t = createTimer(nullptr, ms, true);
    clock_detail::state().waits.push_back(t);
    t->start();
    co_await qCoro(t, &ClockTimer::timeout);
    std::erase(clock_detail::state().waits, t);
    t->deleteLater();
}
