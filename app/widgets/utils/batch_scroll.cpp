/*
 * Weighs the scrolling left below against the view's height.
 */
#include "widgets/utils/batch_scroll.h"

#include <QScrollArea>
#include <QScrollBar>

namespace BatchScroll {
bool nearEnd(const QScrollArea *area) {
    const QScrollBar *bar = area->verticalScrollBar();
    // With a 600 px view, true from 1200 px left, or with nothing to scroll.
    return bar->maximum() - bar->value() <= 2 * area->viewport()->height();
}
} // namespace BatchScroll
