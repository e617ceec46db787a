#pragma once
// Small helpers for tests: run a task to completion on a nested event loop.
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <QElapsedTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>

#include "slow_build.h"

namespace testutil {
// Runs the event loop until the task finishes (or the time limit passes, which throws). The
// default limits of these waits are given in the normal build's terms (scaledWaitMs): an
// instrumented build, a few times slower, gets as long in its own terms before a wait gives up.
// The task's outcome lives in shared state: a task that times out and finishes later writes
// into that state, never into the stack of a test that has already returned.
template <class T>
T await(QCoro::Task<T> task, int timeoutMs = scaledWaitMs(10000)) {
    struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr error;
        bool done = false;
        QEventLoop *loop = nullptr;
    };
    auto state = std::make_shared<State>();
    auto runner = [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                s->result = true;
            } else {
                s->result.emplace(co_await std::move(t));
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop)
            s->loop->quit();
    };
    auto running = runner(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.quit(); });
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("testutil::await: task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->result);
}

// One turn of the event loop as the program's own loop takes it: events, due timers and the
// deletions asked for. processEvents() alone leaves a deleteLater() made outside any event handler
// (in a key press a test sends straight to a widget, say) until an event loop is entered.
inline void serveEvents(int maxMs = 20) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Serves events, a turn at a time as the program's loop does (serveEvents), until pred() holds or
// the time runs out; returns pred(). Each turn first sleeps until an event comes (a reply, a
// timer), as the program's loop does, instead of spinning: a spinning wait took the processor the
// backend or the page under test needed on a small machine. The tick wakes it for a condition no
// event announces.
template <class Pred>
bool waitUntil(Pred pred, int timeoutMs = scaledWaitMs(5000)) {
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(2);
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        serveEvents();
    }
    return pred();
}

// The failure of a wait that a test cannot go on without: thrown, so the test runner ends the test
// with `what` instead of the test reading the null or stale thing it waited for.
class WaitFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// waitUntil for a helper that hands back what it waited for (a page, a dialog): when the time runs
// out the test ends there (WaitFailed, naming `what`), whichever helper or loop it was in.
template <class Pred>
void waitOrEnd(Pred pred, const std::string &what, int timeoutMs = scaledWaitMs(5000)) {
    if (!waitUntil(pred, timeoutMs))
        throw WaitFailed("gave up after " + std::to_string(timeoutMs) + " ms waiting for " + what);
}

// Counts the events delivered to any object of the thread while it lives.
class EventCount : public QObject {
public:
    EventCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    int seen = 0;
    bool eventFilter(QObject *, QEvent *) override {
        ++seen;
        return false;
    }
};

// The least time drainEvents() serves: a frame's, for what the platform does on a short timer.
constexpr int kIdleMs = 20;

// Serves events until the window is idle: posted events, layouts, repaints, due timers and deferred
// deletions, and whatever they post in turn, until two turns in a row find nothing to serve (and at
// least a frame's time has passed). Timers due later are left: an animation that runs on (a busy
// spinner) does not hold it. False when events still came at the end of the time.
inline bool drainEvents(int timeoutMs = scaledWaitMs(1000)) {
    EventCount count;
    QElapsedTimer total;
    total.start();
    int idleTurns = 0;
    while (total.elapsed() < timeoutMs) {
        count.seen = 0;
        serveEvents(5);
        if (count.seen) {
            idleTurns = 0;
            continue;
        }
        if (++idleTurns >= 2 && total.elapsed() >= kIdleMs)
            return true;
        QThread::usleep(500);
    }
    return false;
}

// Gives `w` the keyboard until it stays: a control just built is shown by a queued call of its
// layout, and a window may become active only later on a busy machine.
inline bool giveKeyboard(QWidget *w, Qt::FocusReason reason = Qt::TabFocusReason) {
    return w && waitUntil([&] {
               w->setFocus(reason);
               return w->hasFocus();
           });
}

// The local time zone (TZ) set for one test; the one before is put back at its end, also when
// the test stops early on a failed assertion.
class LocalZone {
public:
    explicit LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_before(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool m_had;
    QByteArray m_before;
};
} // namespace testutil
