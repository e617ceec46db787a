#pragma once
// Tiles laid out in rows and columns (a menu's tiles, a panel's items), moved over with the arrow
// keys as well as with Tab: Left and Right go to the tile before and after, Up and Down to the tile
// above and below (Down onto the short last row's empty place goes to its last tile). At the
// grid's edge the key is left to the page (which scrolls). Each tile keeps Enter and Space.
#include <QList>
#include <functional>

class QWidget;

namespace GridArrows {
// For as long as `grid` lives: `tiles` gives its tiles in reading order, `columns` how many stand
// in a row now.
void install(QWidget *grid, std::function<QList<QWidget *>()> tiles, std::function<int()> columns);
} // namespace GridArrows
