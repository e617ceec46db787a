#pragma once
// The program's clock and timers. App code asks Clock for the time and makes timers through it,
// so tests can fix the time and fire timers by moving the clock forward.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;
    void setSingleShot(bool s) { m_singleShot = s; }
    bool isSingleShot() const { return m_singleShot; }
    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void start(int ms);
    void start() { start(m_interval); }
    void stop();
    bool isActive() const;

Q_SIGNALS:
    void timeout();

private:
    friend class Clock;
    void fire();
    QTimer m_timer;
    bool m_singleShot = false;
    int m_interval = 0;
    bool m_manualActive = false;
    qint64 m_dueMs = 0;
};

class Clock {
public:
    static QDateTime now();
    static qint64 nowMs(); // milliseconds since the epoch

    // Test control: a manual clock stands still until advanced; timers then fire in due order.
    static void setManual(const QDateTime &start);
    static bool isManual();
    static void advance(qint64 ms);
    // Back to the system clock. A delay() still pending on the manual clock ends here (its
    // coroutine resumes before reset returns); other timers of the manual clock stop.
    static void reset();

    // A timer of this clock (owned by parent).
    static ClockTimer *createTimer(QObject *parent, int intervalMs, bool singleShot);
    // Calls f once after ms unless ctx is gone by then.
    static void singleShot(int ms, QObject *ctx, std::function<void()> f);
    // Completes after ms (on the manual clock, when the clock has been advanced that far, or
    // early when reset() goes back to the system clock first).
    static QCoro::Task<> delay(int ms);

private:
    friend class ClockTimer;
    static void track(ClockTimer *t);
    static void untrack(ClockTimer *t);
};
