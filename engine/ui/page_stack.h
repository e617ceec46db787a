#pragma once
// The widget the navigator's entries live in: pages fill it, dialogs and bottom sheets cover it
// with a barrier. It only shows and animates; the navigator decides what is on the stack.
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "nav/route.h"

// A dialog or bottom sheet: the barrier over the whole stack with the content centred (dialog)
// or along the bottom edge (sheet).
class OverlayFrame : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Dialog, Sheet };
    OverlayFrame(Kind kind, QWidget *content, QColor barrier, bool dismissible, bool fullHeight, QWidget *parent);
    QWidget *content() const { return m_content; }
    Kind kind() const { return m_kind; }
    bool dismissible() const { return m_dismissible; }
    void setEscapeCloses(bool on) { m_escapeCloses = on; }
    bool escapeCloses() const { return m_escapeCloses; }
    // While held open, neither a barrier click nor Escape dismisses the frame (its content is
    // busy with something whose end it must see); closing it through the navigator still works.
    void setHeldOpen(bool on) { m_heldOpen = on; }
    bool heldOpen() const { return m_heldOpen; }
    // For a window that inverts every colour it shows (a dark mode made by inversion): the barrier
    // is painted in the inverse of its colour, alpha kept, so that it still dims what lies behind.
    void setBarrierInverted(bool on);
    void place(); // lays the content out in the current geometry; again whenever the content asks for another size
    // Moves the focus into the content: the control it asked for, else its first text field, else
    // its first control not passed over at opening, else the frame itself (so that Escape reaches it).
    void takeFocus();
    // Marks a control Tab reaches that the frame does not open on while the content has another
    // one: a dialog's close icon in its title row, which would take the keyboard from the
    // dialog's own buttons (a question's answers, an error's Okay).
    static void passOverAtOpening(QWidget *control);
    // The control that had the focus when the frame opened.
    QWidget *returnFocus() const { return m_returnFocus; }
    // A mouse press: when and where on the screen.
    struct Press {
        bool seen = false;
        quint64 timestamp = 0;
        QPointF global;
    };

Q_SIGNALS:
    void dismissRequested(); // barrier clicked when dismissible, or Escape pressed when escapeCloses (not while held open)

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // Tab and Shift+Tab go round the controls of the content and never into the page behind.
    bool focusNextPrevChild(bool next) override;

private:
    QList<QWidget *> focusables() const;

    Kind m_kind;
    QPointer<QWidget> m_content;
    QColor m_barrier;
    bool m_barrierInverted = false;
    bool m_dismissible;
    bool m_escapeCloses = true;
    bool m_heldOpen = false;
    bool m_fullHeight;
    QPointer<QWidget> m_returnFocus;
    QPointer<QWidget> m_firstFocus;
    Press m_opening; // the press whose click opened the frame, until the next press or release on it
};

class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);
    // Deletes the entries while the stack is still whole (see the definition).
    ~PageStack() override;

    // Adds w over everything and plays the transition; done (optional) runs when it has finished.
    void enter(QWidget *w, Transition t, int durationMs, std::function<void()> done = {});
    // Plays the transition backwards on w (usually a snapshot of a page that left), then deletes it.
    void leave(QWidget *w, Transition t, int durationMs);
    // A still picture of w, standing in for it while it animates out (settle leaves it alone).
    QWidget *snapshot(QWidget *w);
    // Shows the given widgets (bottom to top) and hides the other entries; animating widgets stay.
    void settle(const QList<QWidget *> &visible);

protected:
    void resizeEvent(QResizeEvent *e) override;
    // Tab and Shift+Tab go through the page's controls in the order the page shows them.
    bool focusNextPrevChild(bool next) override;

private:
    void animate(QWidget *w, Transition t, int durationMs, bool forward, std::function<void()> done);
    QList<QPointer<QWidget>> m_animating;
    QList<QPointer<QWidget>> m_stills;
};
