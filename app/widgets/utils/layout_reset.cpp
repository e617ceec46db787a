#include "widgets/utils/layout_reset.h"

#include <QLayout>
#include <QWidget>

#include "widgets/kit_keyboard.h"

namespace layout_reset_detail {
// `host` is the widget of the outermost layout: a layout taken out of its parent layout has none.
void clear(QLayout *layout, QWidget *host, QWidget *&focus) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The control with the keyboard goes: the keyboard waits on the page's part that stays
            // (hidden, the control would hand it to whatever Qt finds next, often the window's top).
            if (focus && (w == focus || w->isAncestorOf(focus))) {
                KitKeyboard::parkOn(host);
                focus = nullptr;
            }
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear(inner, host, focus);
        }
        delete item;
    }
}
} // namespace layout_reset_detail

namespace LayoutReset {
void clear(QLayout *layout) {
    QWidget *host = layout->parentWidget();
    QWidget *focus = host ? host->window()->focusWidget() : nullptr;
    layout_reset_detail::clear(layout, host, focus);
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
