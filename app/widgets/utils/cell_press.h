#pragma once
// A press on a table cell or list row, by the mouse (a click) or the keyboard (Enter on the current cell):
// `f` runs once per press, even where a style also reports the click as an activation or a
// double click reports both.
#include <QModelIndex>
#include <functional>

class QAbstractItemView;

namespace CellPress {
void connect(QAbstractItemView *view, std::function<void(const QModelIndex &)> f);
}
