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
} // namespace testutil
