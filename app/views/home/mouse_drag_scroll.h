#pragma once
// Scrolling by dragging with the mouse, as with a finger: a press on a scrollable page's content
// (or on a button in it) followed by a drag beyond the platform's drag distance moves the content
// with the pointer, and the press then neither clicks the button nor opens the list row under it.
// Widgets that take the mouse for themselves keep it: text fields and text areas, sliders, the
// signature pad and the other drawing widgets, lists whose rows can be dragged or that select a
// range by a drag, pop-up menus.
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractButton;
class QAbstractScrollArea;
class QMouseEvent;
class QWidget;

class MouseDragScroll : public QObject {
    Q_OBJECT
public:
    // Watches every mouse press of the application until `owner` goes.
    static MouseDragScroll *install(QObject *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MouseDragScroll(QObject *owner);
    void press(QWidget *receiver, QMouseEvent *e);
    bool move(QMouseEvent *e);
    bool release(QMouseEvent *e);
    void reset();

    QPointer<QAbstractScrollArea> m_area; // where the press landed
    QPointer<QAbstractScrollArea> m_scrolled; // the one the drag moves (it or an outer one)
    QPointer<QAbstractButton> m_button; // the button pressed, when the press landed on one
    QPointF m_pressAt;
    quint64 m_pressTime = 0;
    bool m_pressSeen = false;
    bool m_dragging = false;
    bool m_replaying = false;
    QPoint m_anchor;
    int m_startH = 0;
    int m_startV = 0;
};
