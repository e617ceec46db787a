#pragma once
// The order Tab goes through a screen's controls: the order its layouts show them in. Qt keeps its
// own order, that of creation, and puts a control made later at the end: a page that rebuilds a
// part of itself as records arrive would have that part reached last wherever it stands.
#include <QList>

class QWidget;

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
} // namespace FocusOrder
