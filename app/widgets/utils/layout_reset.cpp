#include "widgets/utils/layout_reset.h"

#include <QHash>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QTimer>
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
// About the widgets deleted in one turn of the event loop (a few milliseconds' work).
constexpr int kDeleteBatch = 400;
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
    // with it at once: out of the page, its searches and its Tab chain all the same. Deleted in one
    // turn of the event loop, a long list held the window (2,000 cards, a tenth of a second and
    // more): inside the holder they lie in parts of about kDeleteBatch widgets, each deleted a
    // turn after the one before it, the holder last.
    struct Leaving {
        QWidget *holder = nullptr;
        QList<QWidget *> parts;
        int filled = 0; // widgets on the last part
    };
    QHash<QWidget *, Leaving> leaving; // by window
    for (QWidget *w : std::as_const(gone)) {
        w->hide();
        if (w->isWindow()) {
            w->deleteLater();
            continue;
        }
        Leaving &l = leaving[w->window()];
        if (!l.holder) {
            l.holder = new QWidget(w->window());
            l.holder->hide();
        }
        if (l.parts.isEmpty() || l.filled >= layout_reset_detail::kDeleteBatch) {
            l.parts << new QWidget(l.holder);
            l.filled = 0;
        }
        w->setParent(l.parts.last());
        l.filled += 1 + int(w->findChildren<QWidget *>().size());
    }
    for (const Leaving &l : std::as_const(leaving)) {
        l.holder->setParent(nullptr);
        const QList<QWidget *> order = l.parts + QList<QWidget *>{l.holder};
        for (qsizetype i = 1; i < order.size(); ++i) {
            const QPointer<QWidget> next(order.at(i));
            QObject::connect(order.at(i - 1), &QObject::destroyed, next, [next] {
                QTimer::singleShot(0, next, [next] {
                    if (next)
                        next->deleteLater();
                });
            });
        }
        order.first()->deleteLater();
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
