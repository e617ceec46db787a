#pragma once
// The order Tab goes through a screen's controls: the order its layouts show them in. Qt keeps its
// own order, that of creation, and puts a control made later at the end: a page that rebuilds a
// part of itself as records arrive would have that part reached last wherever it stands.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace FocusOrder {
// The controls inside `root` reached with Tab, shown and enabled: those its layouts place, in
// layout order (nested layouts in place, a widget without a layout by its children's order), then
// the others (a floating button) in Qt's order. A control stands for the widget it hands its focus
// to, and what it holds (a card's own buttons, a scroll area's contents) comes right after it; a
// table's headings that take the focus come before its rows.
QList<QWidget *> of(QWidget *root);

// Moves the focus on from `from` (one of root's controls), to the next one or back to the previous
// one; past either end to the next or previous control of the window outside `root`, else round
// to the other end. False, and nothing moves, when `from` is not one of root's controls or root is
// not on screen.
bool move(QWidget *root, QWidget *from, bool next);

// Where a control stood among root's controls, kept while something covers it (a page pushed over
// it, a dialog), to give the keyboard back to it or, when it has gone meanwhile (its row removed,
// its list rebuilt, the control hidden or turned off), to the control nearest its place.
struct Spot {
    QPointer<QWidget> control;
    QList<QPointer<QWidget>> before; // root's controls before it, in order
    QList<QPointer<QWidget>> after;  // and after it
    bool kept = false;               // a control was kept (it may have been deleted since)
};
// `control` and where it stands among root's controls (no neighbours when it is not one of them).
Spot spotOf(QWidget *root, QWidget *control);
// The control of root to give the keyboard back to: the spot's own while root still holds it; else
// the one standing in its place between its nearest neighbours still there (a rebuilt row), else
// the next of those neighbours, else the previous one, else root's first control; null when root
// has no control.
QWidget *backTo(QWidget *root, const Spot &spot);
} // namespace FocusOrder
