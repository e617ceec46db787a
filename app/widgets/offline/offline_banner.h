#pragma once
// A bar a screen puts at its top: whether the backend can be reached and what waits (queued
// writes, failed reads), with "Retry", a "Clear Cache" menu and, on a tap, the queue's details.
// Takes no space while online with nothing waiting. Refreshes itself every 5 seconds.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ClockTimer;
class QueueDetailsSheet;
class QLabel;
class QProgressBar;
class QToolButton;

class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 5000;
    explicit OfflineBanner(QWidget *parent = nullptr);

    QCoro::Task<> checkStatus();
    QCoro::Task<> manualSync();
    QCoro::Task<> clearCache();
    void showQueueDetails();

    bool isOnline() const { return m_online; }
    int queuedCount() const { return m_queued; }
    int failedCallCount() const { return m_failedCalls; }
    bool isSyncing() const { return m_syncing; }
    QDateTime lastSync() const { return m_lastSync; }
    QString title() const;
    QString subtitle() const;
    QToolButton *retryButton() const { return m_retry; }

    // "just now", "5m ago", "3h ago", "2d ago".
    static QString formatRelativeTime(const QDateTime &then, const QDateTime &now);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void render();
    void refreshSheet();
    bool m_online = true;
    int m_queued = 0;
    int m_failedCalls = 0;
    bool m_syncing = false;
    bool m_manualSync = false; // this bar's own sync is running (the queue's flag is set only for its part)
    QDateTime m_lastSync;
    QString m_lastSchool;
    ClockTimer *m_timer = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QProgressBar *m_spinner = nullptr;
    QToolButton *m_retry = nullptr;
    QToolButton *m_menu = nullptr;
    QPointer<QWidget> m_focusBack; // the button the bar holds the keyboard for while it is hidden
    QPointer<QueueDetailsSheet> m_sheet; // the queue's details while they are open
};
