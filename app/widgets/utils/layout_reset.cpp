#include "widgets/utils/layout_reset.h"

#include <QLayout>
#include <QWidget>

namespace LayoutReset {
void clear(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clear(inner);
        }
        delete item;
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
