#include "grid_arrows.h"

#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace grid_arrows_detail {
// The index of the tile to go to from `at` with `key` among `count` tiles in rows of `columns`,
// or -1 when the key leads out of the grid.
int target(int at, int key, int count, int columns) {
    const int row = at / columns, lastRow = (count - 1) / columns;
    switch (key) {
    case Qt::Key_Left:
        return at % columns > 0 ? at - 1 : -1;
    case Qt::Key_Right:
        return at % columns < columns - 1 && at + 1 < count ? at + 1 : -1;
    case Qt::Key_Up:
        return row > 0 ? at - columns : -1;
    case Qt::Key_Down:
        return row < lastRow ? std::min(at + columns, count - 1) : -1;
    default:
        return -1;
    }
}

// The tiles a keyboard can be on.
QList<QWidget *> shownOf(const QList<QWidget *> &tiles) {
    QList<QWidget *> shown;
    for (QWidget *t : tiles)
        if (t && t->isVisible() && t->isEnabled())
            shown << t;
    return shown;
}

// Sees the arrow keys on the grid's tiles before they do (a button would take Up and Down as Tab
// and Shift+Tab), and those a part of a tile leaves unused on their way up through the grid. Tiles
// are the grid's children, watched as they are added.
class Filter : public QObject {
public:
    Filter(QWidget *grid, std::function<QList<QWidget *>()> tiles, std::function<int()> columns, GridArrows::Beyond beyond)
        : QObject(grid), m_grid(grid), m_tiles(std::move(tiles)), m_columns(std::move(columns)), m_beyond(std::move(beyond)) {
        grid->installEventFilter(this);
        for (QObject *child : grid->children())
            if (child->isWidgetType())
                child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_grid && event->type() == QEvent::ChildAdded) {
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const QWidget *focused = m_grid->window()->focusWidget();
        if (!focused)
            return false;
        const QList<QWidget *> shown = shownOf(m_tiles());
        qsizetype at = -1;
        for (qsizetype i = 0; i < shown.size() && at < 0; ++i)
            if (shown[i] == focused || shown[i]->isAncestorOf(focused))
                at = i;
        const int columns = std::max(1, m_columns());
        if (at < 0)
            return false;
        const int to = target(int(at), key->key(), int(shown.size()), columns);
        if (to < 0) {
            if (!m_beyond || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down))
                return false;
            const GridArrows::Beyond beyond = m_beyond;
            return beyond(key->key(), int(at) % columns);
        }
        // Reached as with Tab: the focus ring shows and a scrolling page brings the tile into sight.
        shown[to]->setFocus(key->key() == Qt::Key_Left || key->key() == Qt::Key_Up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }

private:
    QWidget *m_grid;
    std::function<QList<QWidget *>()> m_tiles;
    std::function<int()> m_columns;
    GridArrows::Beyond m_beyond;
};
} // namespace grid_arrows_detail

namespace GridArrows {
void install(QWidget *grid, std::function<QList<QWidget *>()> tiles, std::function<int()> columns, Beyond beyond) {
    new grid_arrows_detail::Filter(grid, std::move(tiles), std::move(columns), std::move(beyond));
}

bool focusRow(const QList<QWidget *> &tiles, int columns, bool first, int column) {
    const QList<QWidget *> shown = grid_arrows_detail::shownOf(tiles);
    if (shown.isEmpty())
        return false;
    columns = std::max(1, columns);
    const int rowStart = first ? 0 : int(shown.size() - 1) / columns * columns;
    const int at = std::min(rowStart + std::clamp(column, 0, columns - 1), int(shown.size()) - 1);
    // As with Tab: the focus ring shows and a scrolling page brings the tile into sight.
    shown[at]->setFocus(first ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
} // namespace GridArrows
