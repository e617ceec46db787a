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

// Deletes the groups from the event loop in their order, one a turn: each group once the one
// before it has gone. The first goes with the turn's deferred deletions, so a widget whose own
// signal started the emptying lives until its handler has returned.
void deleteByTurns(QList<QList<QPointer<QWidget>>> groups) {
    while (!groups.isEmpty()) {
        QList<QPointer<QWidget>> group = groups.takeFirst();
        group.removeAll(nullptr);
        if (group.isEmpty())
            continue;
        for (const QPointer<QWidget> &w : std::as_const(group))
            w->deleteLater();
        if (groups.isEmpty())
            return;
        // The last of a group is deleted after the others of its turn.
        QObject::connect(group.last(), &QObject::destroyed, [rest = std::move(groups)] {
            QTimer::singleShot(0, [rest] { deleteByTurns(rest); });
        });
        return;
    }
}

// Parks the keyboard on `host` when it is on `focus` inside one of `gone`.
void parkIfInside(QWidget *host, QWidget *focus, const QList<QWidget *> &gone) {
    if (!host || !focus)
        return;
    // The control with the keyboard goes: the keyboard waits on the page's part that stays
    // (hidden, the control would hand it to whatever Qt finds next, often the window's top).
    for (QWidget *w : gone)
        if (w == focus || w->isAncestorOf(focus)) {
            KitKeyboard::parkOn(host);
            return;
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
    layout_reset_detail::parkIfInside(host, focus, gone);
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
        QList<QList<QPointer<QWidget>>> groups;
        for (QWidget *part : l.parts)
            groups.append(QList<QPointer<QWidget>>{part});
        groups.append(QList<QPointer<QWidget>>{l.holder});
        layout_reset_detail::deleteByTurns(std::move(groups));
    }
}

void discard(QWidget *widget) {
    if (!widget)
        return;
    QWidget *host = widget->parentWidget();
    layout_reset_detail::parkIfInside(host, host ? host->window()->focusWidget() : nullptr, {widget});
    // One widget leaving its window: its descendants are hidden and leave the Tab chain with it,
    // in one walk each, where moving them one by one walked them once per move. Hidden on purpose
    // first: a show the layout still has queued for it would open it as a window of its own.
    widget->hide();
    widget->setParent(nullptr);
    // Its own widgets go about kDeleteBatch at a time, the widget itself last.
    QList<QList<QPointer<QWidget>>> groups;
    int filled = layout_reset_detail::kDeleteBatch;
    for (QWidget *w : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (filled >= layout_reset_detail::kDeleteBatch) {
            groups.append(QList<QPointer<QWidget>>());
            filled = 0;
        }
        groups.last().append(w);
        filled += 1 + int(w->findChildren<QWidget *>().size());
    }
    groups.append(QList<QPointer<QWidget>>{widget});
    layout_reset_detail::deleteByTurns(std::move(groups));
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
