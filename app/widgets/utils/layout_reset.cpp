#include "widgets/utils/layout_reset.h"

#include <QHash>
#include <QLayout>
#include <QList>
#include <QWidget>

#include "widgets/kit_keyboard.h"

namespace layout_reset_detail {
// Takes every widget out of `layout` and the layouts inside it, in their order.
void take(QLayout *layout, QList<QWidget *> &out) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            out << w;
        else if (QLayout *inner = item->layout())
            take(inner, out);
        delete item;
    }
}
} // namespace layout_reset_detail

namespace LayoutReset {
void clear(QLayout *layout) {
    // `host` is the widget of the outermost layout: a layout taken out of its parent layout has none.
    QWidget *host = layout->parentWidget();
    QWidget *focus = host ? host->window()->focusWidget() : nullptr;
    QList<QWidget *> gone;
    layout_reset_detail::take(layout, gone);
    // The control with the keyboard goes: the keyboard waits on the page's part that stays
    // (hidden, the control would hand it to whatever Qt finds next, often the window's top).
    if (focus) {
        for (QWidget *w : gone) {
            if (w == focus || w->isAncestorOf(focus)) {
                KitKeyboard::parkOn(host);
                break;
            }
        }
    }
    // A widget leaving its window walks the window's whole Tab chain, so leaving one by one costs
    // the rows times the chain. They move onto one holder in the same window (no walk) and leave
    // with it at once: out of the page, its searches and its Tab chain all the same.
    QHash<QWidget *, QWidget *> holders; // by window
    for (QWidget *w : std::as_const(gone)) {
        w->hide();
        if (!w->isWindow()) {
            QWidget *&holder = holders[w->window()];
            if (!holder) {
                holder = new QWidget(w->window());
                holder->hide();
            }
            w->setParent(holder);
        }
        w->deleteLater();
    }
    for (QWidget *holder : std::as_const(holders)) {
        holder->setParent(nullptr);
        holder->deleteLater();
    }
}

void tabBefore(const QList<QWidget *> &widgets, QWidget *before) {
    if (widgets.isEmpty() || !before)
        return;
    // Qt orders only widgets that take the focus: the anchor is the nearest such widget before
    // `before` (not a row or card holding it).
    QWidget *previous = before->previousInFocusChain();
    while (previous != before && (previous->focusPolicy() == Qt::NoFocus || previous->isAncestorOf(before)))
        previous = previous->previousInFocusChain();
    if (previous == before)
        return;
    for (QWidget *w : widgets) {
        if (w == before)
            continue;
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    QWidget::setTabOrder(previous, before);
}
} // namespace LayoutReset
