#pragma once
// How long the window's thread went without a turn of its event loop: a zero timer notes the time
// of each turn, and the longest gap between two is the longest stall since start().
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace testutil {
class TurnWatch {
public:
    TurnWatch() {
        m_turn.setInterval(0);
        QObject::connect(&m_turn, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.elapsed() - m_last);
            m_last = m_clock.elapsed();
        });
    }
    TurnWatch(const TurnWatch &) = delete;
    TurnWatch &operator=(const TurnWatch &) = delete;
    void start() {
        m_clock.start();
        m_last = m_longest = 0;
        m_turn.start();
    }
    void stop() { m_turn.stop(); }
    qint64 longestMs() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_turn;
    qint64 m_last = 0, m_longest = 0;
};
} // namespace testutil
