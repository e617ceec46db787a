#pragma once
// How long the window's thread went without a turn of its event loop: a zero timer notes the time
// of each turn, and the longest gap between two is the longest stall since start().
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>

#include "slow_build.h"

namespace testutil {
// The calling thread's own time so far, in microseconds: what it did, not the turns other
// programs took from it.
inline qint64 threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Times the calling thread's own work from start(), for a bound on how much a call does that holds
// on a loaded machine as it does on an idle one.
class CpuStopwatch {
public:
    void start() { m_start = threadCpuUs(); }
    qint64 elapsedMs() const { return (threadCpuUs() - m_start) / 1000; }

private:
    qint64 m_start = threadCpuUs();
};

class TurnWatch {
public:
    TurnWatch() {
        m_turn.setInterval(0);
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.elapsed() - m_last);
            m_last = m_clock.elapsed();
            const qint64 cpu = threadCpuUs();
            m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            m_lastCpu = cpu;
        });
    }
    TurnWatch(const TurnWatch &) = delete;
    TurnWatch &operator=(const TurnWatch &) = delete;
    void start() {
        m_clock.start();
        m_last = m_longest = 0;
        m_lastCpu = threadCpuUs();
        m_longestCpu = 0;
        m_turn.start();
    }
    void stop() { m_turn.stop(); }
    qint64 longestMs() const { return m_longest; }
    // The same in the window thread's own time: what it did itself in its longest turn, whatever
    // other programs took from it on a loaded machine.
    qint64 longestCpuMs() const { return m_longestCpu / 1000; }

private:
    QElapsedTimer m_clock;
    QTimer m_turn;
    qint64 m_last = 0, m_longest = 0;
    qint64 m_lastCpu = 0, m_longestCpu = 0; // microseconds
};
} // namespace testutil
