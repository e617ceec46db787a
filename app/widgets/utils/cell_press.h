#pragma once
// A press on a table cell or list row, by the mouse (a click) or the keyboard (Enter on the current cell):
// `f` runs once per press, even where a style also reports the click as an activation or a
// double click reports both.
#include <QModelIndex>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace CellPress {
void connect(QAbstractItemView *view, std::function<void(const QModelIndex &)> f);
// A list fed by a search box is driven from the box: while the list is shown, Up and Down there
// move its current row and Enter presses that row (as Enter on the list would, `activated`). With
// no current row Enter is left to the box. The typing focus stays in the box throughout.
void steerFrom(QWidget *box, QAbstractItemView *view);
}
