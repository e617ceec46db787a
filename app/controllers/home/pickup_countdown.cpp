#include "pickup_countdown.h"

#include <algorithm>

#include "core/clock.h"

PickupCountdown::PickupCountdown(QObject *parent) : QObject(parent) {
    m_timer = Clock::createTimer(this, 1000, false);
    connect(m_timer, &ClockTimer::timeout, this, &PickupCountdown::tick);
}

void PickupCountdown::startCountdown() {
    m_startMs = Clock::nowMs();
    m_started = true;
    m_expired = false;
    m_timer->start(1000);
}

void PickupCountdown::stop() { m_timer->stop(); }

bool PickupCountdown::isRunning() const { return m_timer->isActive(); }

int PickupCountdown::remainingSeconds() const {
    if (!m_started)
        return kSeconds;
    const qint64 elapsed = std::max<qint64>(0, Clock::nowMs() - m_startMs) / 1000;
    return int(std::max<qint64>(0, kSeconds - elapsed));
}

QString PickupCountdown::timeText(int seconds) {
    seconds = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PickupCountdown::hint() const {
    return isLastMinute() ? QStringLiteral("Hurry! Less than 1 minute remaining")
                          : QStringLiteral("The teacher will be notified. Please proceed to the pickup area.");
}

void PickupCountdown::tick() {
    // The tick after the display reached 00:00 ends the countdown (601 s after it started).
    const qint64 elapsedMs = Clock::nowMs() - m_startMs;
    if (elapsedMs >= qint64(kSeconds + 1) * 1000) {
        m_timer->stop();
        m_expired = true;
        emit ticked();
        emit expired();
        return;
    }
    emit ticked();
}
