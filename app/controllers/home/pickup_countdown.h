#pragma once
// The ten minutes a parent has to reach the pickup point after a confirmed call. The time left is
// read from the engine's clock on every tick, so a window that was hidden (and missed ticks) shows
// the right time again; the one-second tick only redraws. One tick after the display reached
// 00:00 the countdown stops and reports that it expired.
#include <QObject>
#include <QString>

class ClockTimer;

class PickupCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeconds = 600;
    static constexpr int kLastMinute = 60;

    explicit PickupCountdown(QObject *parent = nullptr);
    // Starts from 600 seconds now.
    void startCountdown();
    void stop();
    bool isRunning() const;
    bool hasExpired() const { return m_expired; }

    int remainingSeconds() const;
    double progress() const { return double(remainingSeconds()) / kSeconds; }
    bool isLastMinute() const { return remainingSeconds() <= kLastMinute; }
    // "MM:SS" (600 shows 10:00, 59 shows 00:59).
    QString timeText() const { return timeText(remainingSeconds()); }
    static QString timeText(int seconds);
    // The hint under the time box.
    QString hint() const;

Q_SIGNALS:
    void ticked();
    void expired();

private:
    void tick();
    ClockTimer *m_timer = nullptr;
    qint64 m_startMs = 0;
    bool m_started = false;
    bool m_expired = false;
};
