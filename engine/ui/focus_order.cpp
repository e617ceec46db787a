#include "ui/focus_order.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLayout>
#include <QSet>
#include <QWidget>
#include <algorithm>

namespace focus_order_detail {
bool reachable(const QWidget *w, const QWidget *root) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root);
}

QWidget *focusTarget(QWidget *w) {
    while (QWidget *proxy = w->focusProxy())
        w = proxy;
    return w;
}

void collect(QWidget *w, QList<QWidget *> &out);
void collect(QLayout *layout, QList<QWidget *> &out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            collect(w, out);
        else if (QLayout *inner = item->layout())
            collect(inner, out);
    }
}
void collect(QWidget *w, QList<QWidget *> &out) {
    if (w->isWindow())
        return;
    const bool control = w->focusPolicy() & Qt::TabFocus;
    // A table's headings that take the focus (they sort from the keyboard) stand above its rows
    // and come before them: the column headings first, then the row headings.
    if (control && qobject_cast<QAbstractItemView *>(w)) {
        QList<QHeaderView *> headers;
        for (QObject *child : w->children())
            if (auto *h = qobject_cast<QHeaderView *>(child); h && (h->focusPolicy() & Qt::TabFocus))
                headers << h;
        std::stable_sort(headers.begin(), headers.end(),
                         [](const QHeaderView *a, const QHeaderView *b) { return a->orientation() < b->orientation(); });
        for (QHeaderView *h : headers)
            collect(h, out);
    }
    if (control)
        out << w;
    // What a control holds comes right after it: a scroll area's viewport, a card's own buttons
    // (taken as placed by hand, they were reached after every other control of the page). Parts
    // that hand their focus to the control are dropped as it is taken.
    if (QLayout *layout = w->layout()) {
        collect(layout, out);
        return;
    }
    for (QObject *child : w->children())
        if (auto *cw = qobject_cast<QWidget *>(child))
            collect(cw, out);
}
} // namespace focus_order_detail

namespace FocusOrder {
QList<QWidget *> of(QWidget *root) {
    using namespace focus_order_detail;
    QList<QWidget *> found;
    if (QLayout *layout = root->layout())
        collect(layout, found);
    QSet<QWidget *> seen(found.cbegin(), found.cend());
    // Controls outside the layouts (placed by hand over the page) come after, in Qt's order.
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
        if (!seen.contains(w) && root->isAncestorOf(w)) {
            seen.insert(w);
            found << w;
        }
    QList<QWidget *> out;
    QSet<QWidget *> taken;
    for (QWidget *w : found) {
        if (!reachable(w, root))
            continue;
        QWidget *target = focusTarget(w);
        if ((target == w || root->isAncestorOf(target)) && !taken.contains(target)) {
            taken.insert(target);
            out << target;
        }
    }
    return out;
}

bool move(QWidget *root, QWidget *from, bool next) {
    if (!root->isVisible())
        return false;
    const QList<QWidget *> order = of(root);
    const qsizetype at = order.indexOf(from);
    if (at < 0)
        return false;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype to = at + (next ? 1 : -1);
    if (to >= 0 && to < order.size()) {
        order[to]->setFocus(reason);
        return true;
    }
    // Past the end: the window's controls outside root, in Qt's order from here round.
    QWidget *window = root->window();
    QList<QWidget *> outside;
    QSet<QWidget *> seen;
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w != root && !root->isAncestorOf(w) && w->window() == window && focus_order_detail::reachable(w, window) &&
            !w->focusProxy() && !seen.contains(w)) {
            seen.insert(w);
            outside << w;
        }
    if (!outside.isEmpty())
        (next ? outside.first() : outside.last())->setFocus(reason);
    else
        (next ? order.first() : order.last())->setFocus(reason);
    return true;
}

Spot spotOf(QWidget *root, QWidget *control) {
    Spot spot;
    spot.control = control;
    spot.kept = control != nullptr;
    if (!root || !control)
        return spot;
    const QList<QWidget *> order = of(root);
    const qsizetype at = order.indexOf(control);
    if (at < 0)
        return spot;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (i != at)
            (i < at ? spot.before : spot.after).append(order[i]);
    return spot;
}

QWidget *backTo(QWidget *root, const Spot &spot) {
    if (!root)
        return nullptr;
    const QList<QWidget *> order = of(root);
    if (spot.control && order.contains(spot.control))
        return spot.control;
    // The nearest neighbour before it still there, and how many places on from it the control stood.
    qsizetype prev = -1;
    qsizetype steps = spot.before.size() + 1;
    for (qsizetype k = spot.before.size(); k-- > 0;)
        if (const qsizetype at = order.indexOf(spot.before[k].data()); spot.before[k] && at >= 0) {
            prev = at;
            steps = spot.before.size() - k;
            break;
        }
    qsizetype next = order.size();
    for (const QPointer<QWidget> &w : spot.after)
        if (const qsizetype at = order.indexOf(w.data()); w && at > prev) {
            next = at;
            break;
        }
    if (next > prev + 1)
        return order[std::min(prev + steps, next - 1)];
    if (next < order.size())
        return order[next];
    if (prev >= 0)
        return order[prev];
    return order.value(0);
}
} // namespace FocusOrder
