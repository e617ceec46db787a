#pragma once
// How long the window's thread went without a turn of its event loop: a zero timer notes the time
// of each turn, and the longest gap between two is the longest stall since start().
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace testutil {
// How many times longer the window's thread takes over the same work in this build. The sanitizers'
// build (make sanitize) checks every memory access and arithmetic step, and its suite runs beside
// other instrumented test programs: the same list takes a few times as long to build and draw.
#if defined(__SANITIZE_ADDRESS__) // gcc; clang names it through __has_feature
inline constexpr int kBuildSlowdown = 4;
#elif defined(__has_feature)
inline constexpr int kBuildSlowdown = __has_feature(address_sanitizer) ? 4 : 1;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// A budget for how long the window's thread may stand still, given for the normal build and held
// by this one: the same in the normal build, scaled in an instrumented one.
constexpr qint64 stallBudgetMs(qint64 normalMs) { return normalMs * kBuildSlowdown; }

// A wall-clock wait given for the normal build (for timers of the program to run, or for something
// not to happen), as long in this build's terms.
constexpr int scaledWaitMs(int normalMs) { return normalMs * kBuildSlowdown; }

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
