#pragma once
// Tiles laid out in rows and columns (a menu's tiles, a panel's items), moved over with the arrow
// keys as well as with Tab: Left and Right go to the tile before and after, Up and Down to the tile
// above and below (Down onto the short last row's empty place goes to its last tile). At the
// grid's edge the key is left to the page (which scrolls), unless `beyond` takes it. Each tile
// keeps Enter and Space.
#include <QList>
#include <functional>

class QWidget;

namespace GridArrows {
// Up from the grid's first row or Down from its last, in `column`: true when it moved the keyboard
// on (to the grid above or below), false to leave the key to the page.
using Beyond = std::function<bool(int key, int column)>;
// For as long as `grid` lives: `tiles` gives its tiles in reading order, `columns` how many stand
// in a row now.
void install(QWidget *grid, std::function<QList<QWidget *>()> tiles, std::function<int()> columns, Beyond beyond = {});
// The tile of `tiles` (in rows of `columns`) in `column` of the first or last row (the row's last
// tile when the row is shorter), given the keyboard as with Tab or Shift+Tab; false when there is
// no tile shown.
bool focusRow(const QList<QWidget *> &tiles, int columns, bool first, int column);
} // namespace GridArrows
