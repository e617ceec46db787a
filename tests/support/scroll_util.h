#pragma once
// Helpers for lists built a batch at a time as they are scrolled.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace testutil {
// The scroll area that holds `w`, or none.
inline QScrollArea *scrollAreaOf(QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w))
            return scroll;
    return nullptr;
}

// Scrolls `scroll` to its end again and again, the events between, until done() holds (at most
// 100 times); returns done().
template <class Done>
bool scrollToEndUntil(QScrollArea *scroll, Done done) {
    for (int i = 0; scroll && i < 100 && !done(); ++i) {
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    return done();
}

// The scroll areas inside `frame` that scroll now (their content taller than they are).
inline QList<QScrollArea *> scrollingAreas(const QWidget *frame) {
    QList<QScrollArea *> scrolling;
    for (QScrollArea *s : frame->findChildren<QScrollArea *>())
        if (s->verticalScrollBar()->maximum() > 0)
            scrolling << s;
    return scrolling;
}

// Whether `w` is shown whole inside `frame` and scrolls with none of `scrolling`: a dialog's title
// or button kept in sight while its content scrolls.
inline bool standsInSight(const QWidget *frame, const QWidget *w, const QList<QScrollArea *> &scrolling) {
    if (!w || !w->isVisible() || !frame->rect().contains(QRect(w->mapTo(frame, QPoint()), w->size())))
        return false;
    for (const QScrollArea *s : scrolling)
        if (s->isAncestorOf(w))
            return false;
    return true;
}
} // namespace testutil
