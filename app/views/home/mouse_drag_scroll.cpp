#include "views/home/mouse_drag_scroll.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

namespace mouse_drag_scroll_detail {
// Areas whose own mouse handling a drag would take away: text selection, a scene's own dragging,
// rows that are dragged elsewhere, a range of rows or cells selected by a drag.
bool takesDrags(const QAbstractScrollArea *area) {
    if (qobject_cast<const QTextEdit *>(area) || qobject_cast<const QPlainTextEdit *>(area) ||
        qobject_cast<const QGraphicsView *>(area))
        return false;
    // A view whose rows are dragged elsewhere, or that selects a range by a drag (a table's
    // default), keeps its drag.
    if (auto *view = qobject_cast<const QAbstractItemView *>(area))
        return !view->dragEnabled() && (view->selectionMode() == QAbstractItemView::NoSelection ||
                                         view->selectionMode() == QAbstractItemView::SingleSelection);
    return true;
}

// The scroll area whose viewport holds `w` (not `w` itself), when it may be dragged.
QAbstractScrollArea *areaAround(QWidget *w) {
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget());
        if (area && area->viewport() == p)
            return takesDrags(area) ? area : nullptr;
    }
    return nullptr;
}

// Pixels per step of the area's scroll bar: a list that scrolls by rows counts in rows.
int pixelsPerStep(const QAbstractScrollArea *area, bool vertical) {
    auto *view = qobject_cast<const QAbstractItemView *>(area);
    if (!view || (vertical ? view->verticalScrollMode() : view->horizontalScrollMode()) != QAbstractItemView::ScrollPerItem)
        return 1;
    return std::max(1, vertical ? view->sizeHintForRow(0) : view->sizeHintForColumn(0));
}

bool canScroll(const QAbstractScrollArea *area, bool vertical) {
    const QScrollBar *bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    return bar && bar->maximum() > bar->minimum();
}
} // namespace mouse_drag_scroll_detail

MouseDragScroll::MouseDragScroll(QObject *owner) : QObject(owner) {}

MouseDragScroll *MouseDragScroll::install(QObject *owner) {
    auto *filter = new MouseDragScroll(owner);
    qApp->installEventFilter(filter);
    return filter;
}

void MouseDragScroll::reset() {
    m_area = nullptr;
    m_scrolled = nullptr;
    m_button = nullptr;
    m_dragging = false;
    m_pressSeen = false;
}

bool MouseDragScroll::eventFilter(QObject *watched, QEvent *event) {
    // Only what reaches widgets: the window's own copy of an event keeps the press bookkeeping.
    if (m_replaying || !watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        press(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::MouseMove:
        return move(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return release(static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

void MouseDragScroll::press(QWidget *receiver, QMouseEvent *e) {
    using namespace mouse_drag_scroll_detail;
    if (e->button() != Qt::LeftButton) {
        reset();
        return;
    }
    // A press nothing took goes on to the parents: the innermost scroll area it reaches keeps it.
    const bool samePress = m_pressSeen && e->timestamp() == m_pressTime && e->globalPosition() == m_pressAt;
    if (!samePress) {
        reset();
        m_pressSeen = true;
        m_pressTime = e->timestamp();
        m_pressAt = e->globalPosition();
    }
    if (m_area || receiver->window()->windowType() == Qt::Popup)
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(receiver)) {
        if (QAbstractScrollArea *area = areaAround(button)) {
            m_area = area;
            m_button = button;
        }
        return;
    }
    // Reached the viewport: no control under the pointer took the press (or it is a list's row).
    auto *area = qobject_cast<QAbstractScrollArea *>(receiver->parentWidget());
    if (area && area->viewport() == receiver && takesDrags(area))
        m_area = area;
}

bool MouseDragScroll::move(QMouseEvent *e) {
    using namespace mouse_drag_scroll_detail;
    if (!m_area || !(e->buttons() & Qt::LeftButton))
        return false;
    const QPoint at = e->globalPosition().toPoint();
    if (!m_dragging) {
        const QPoint d = at - m_pressAt.toPoint();
        if (d.manhattanLength() < QApplication::startDragDistance())
            return false;
        // Along the drag's main direction: the area pressed, or the nearest outer one that scrolls.
        const bool vertical = qAbs(d.y()) >= qAbs(d.x());
        QAbstractScrollArea *area = m_area;
        while (area && !canScroll(area, vertical))
            area = areaAround(area);
        if (!area) {
            reset();
            return false;
        }
        m_scrolled = area;
        m_dragging = true;
        m_anchor = at;
        m_startH = area->horizontalScrollBar()->value();
        m_startV = area->verticalScrollBar()->value();
        // The press becomes the drag's: the button is let go without a click.
        if (m_button)
            m_button->setDown(false);
    }
    if (!m_scrolled) {
        reset();
        return false;
    }
    const QPoint d = at - m_anchor;
    const int across = pixelsPerStep(m_scrolled, false);
    const int down = pixelsPerStep(m_scrolled, true);
    m_scrolled->horizontalScrollBar()->setValue(m_startH - (d.x() + (d.x() < 0 ? -across : across) / 2) / across);
    m_scrolled->verticalScrollBar()->setValue(m_startV - (d.y() + (d.y() < 0 ? -down : down) / 2) / down);
    return true;
}

bool MouseDragScroll::release(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return false;
    const bool dragged = m_dragging;
    const QPointer<QAbstractScrollArea> area = m_area;
    reset();
    if (!dragged)
        return false;
    // The release ends the drag and nothing else: many cards and tiles open on a release that
    // lands on them, and the pointer still lies on the one pressed.
    if (auto *view = qobject_cast<QAbstractItemView *>(area.data())) {
        // The list hears the button go up far outside its rows, so it ends its press unclicked.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(-100000, -100000), e->globalPosition(), Qt::LeftButton,
                       Qt::NoButton, e->modifiers());
        m_replaying = true;
        QCoreApplication::sendEvent(view->viewport(), &up);
        m_replaying = false;
    }
    return true;
}
