#pragma once
// Draws the app's toasts and snack bars over a main window: floating bars, 8 px from the
// window's edges, one at a time in the order posted (a bar that replaces cancels the rest; one
// dragged off towards its edge or to the side goes at once);
// stacked requests (the kit's snack bars) show at once, 16 px from the edges, newest at the bottom.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "core/toaster.h"

class QLabel;
class QPushButton;

class ToastBar : public QFrame {
    Q_OBJECT
public:
    ToastBar(const ToastRequest &toast, QWidget *parent);
    const ToastRequest &toast() const { return m_request; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_action; } // null without an action
    QWidget *progressMark() const { return m_progress; }   // null unless the toast is busy

Q_SIGNALS:
    void actionPressed();
    // Dragged off towards its window edge or to the side: it goes at once.
    void swipedAway();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The drag as far as it counts: towards the bar's own window edge or to the side, not over the page.
    QPoint dragOf(const QPoint &globalPos) const;
    ToastRequest m_request;
    std::optional<QPoint> m_pressedAt; // global, while the bar is held
    QPoint m_restsAt;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_action = nullptr;
    QWidget *m_progress = nullptr;
};

class ToastHost : public QObject, public Toaster {
    Q_OBJECT
public:
    // Installs itself as the app's toaster for as long as it lives.
    // Toasts waiting behind the one shown, at most.
    static constexpr int kMaxWaiting = 3;
    // Stacked bars on screen at once, at most; a newer one takes the oldest one's place.
    static constexpr int kMaxStacked = 3;

    explicit ToastHost(QWidget *window);
    ~ToastHost() override;

    void show(const ToastRequest &toast) override;
    void cancelAll() override;

    ToastBar *current() const { return m_current; }
    int queued() const { return int(m_queue.size()); }
    // The shown bar's time is over (it stays only while its button has the keyboard).
    bool timeIsUp() const { return m_current && m_timeUp; }
    // The stacked bars on screen, oldest first.
    QList<QWidget *> stackedBars() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNext();
    void place();
    void dismissCurrent();
    // The bar's time is over: it goes, unless its button has the keyboard (then once that leaves it).
    void timeUp();
    void keyboardMoved(QWidget *old, QWidget *now);
    // Before a bar holding the keyboard goes: the keyboard goes back to where it came from, as a
    // hidden or deleted bar would hand it on to the window's next control (the page's Back) or to none.
    void giveKeyboardBack(ToastBar *bar);
    void showStacked(const ToastRequest &toast);
    void placeStacked();

    QPointer<QWidget> m_window;
    QPointer<ToastBar> m_current;
    QList<ToastRequest> m_queue;
    QList<QPointer<QWidget>> m_stacked;
    QTimer m_timer;
    QPointer<QWidget> m_keyboardBefore; // where the keyboard was before it went to the shown bar
    bool m_timeUp = false;              // the shown bar stays only while it holds the keyboard
};
