/*
 * Shows a flat list of painted rows whose content, heights and behaviour all come from callbacks
 * the owner sets. The model asks its callbacks afresh on each query and stores no rows, so the
 * owner changes its own data first and then calls reload() or refreshAll(). The delegate hands
 * each visible row to paintRow, while layout takes heights from rowHeightAt(). Mouse and keyboard
 * both end in pressAction() or pressRow(), chosen by whether actionRect yields a usable area for
 * the row.
 */
#include "views/fee_collections/card_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "widgets/text/kit_text.h"

namespace card_list_view_detail {
class Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(CardListView *view) : QStyledItemDelegate(view), m_view(view) {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        if (!m_view->paintRow)
            return;
        // The painter is shared by the rows, so whatever paintRow changes (pen, clip, transform)
        // is undone before the next one.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool current = (option.state & QStyle::State_HasFocus) || m_view->currentIndex() == index;
        // The row is passed as current only while the list has the keyboard, so the mark goes when
        // focus moves elsewhere.
        m_view->paintRow(p, option.rect, index.row(), current && m_view->hasFocus());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return QSize(option.rect.width(), m_view->rowHeightAt(index.row()));
    }

private:
    CardListView *m_view;
};
} // namespace card_list_view_detail

int CardListModel::rowCount(const QModelIndex &parent) const {
    // A valid parent means a row is being asked for children; a flat list has none.
    if (parent.isValid() || !count)
        return 0;
    return count();
}

QVariant CardListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !text)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    if (role == Qt::ToolTipRole)
        return KitText::plainToolTip(text(index.row()));
    return {};
}

Qt::ItemFlags CardListModel::flags(const QModelIndex &index) const {
    // Without flags the row is not enabled, which is what moveCursor() tests to pass over it.
    if (index.isValid() && pickable && !pickable(index.row()))
        return Qt::NoItemFlags;
    return QAbstractListModel::flags(index);
}

// A reset makes the view drop its current row and selection; refreshAll() keeps both.
void CardListModel::reload() {
    beginResetModel();
    endResetModel();
}

void CardListModel::refreshAll() {
    const int n = rowCount();
    if (n > 0)
        emit dataChanged(index(0), index(n - 1));
}

CardListView::CardListView(const QString &accessibleName, QWidget *parent) : QListView(parent) {
    m_model = new CardListModel(this);
    setModel(m_model);
    setItemDelegate(new card_list_view_detail::Delegate(this));
    setAccessibleName(accessibleName);
    // Uniform sizes let the view measure one row for all of them, which holds only until
    // setRowHeights() supplies differing heights.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the list's width: laid out again whenever it changes (a narrower window, a tab
    // shown at another width than it was read at), so no card runs on behind a sideways scroll bar.
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setMinimumHeight(320);
}

void CardListView::setRowHeights(std::function<int(int row, int width)> heightOf) {
    m_heightOf = std::move(heightOf);
    setUniformItemSizes(!m_heightOf);
    // A wrapping list lays its rows out again whenever its width changes (a scroll bar coming or
    // going too), so heights that depend on the width stay right.
    setWordWrap(bool(m_heightOf));
    scheduleDelayedItemsLayout();
}

// Lays out at once instead of on a later event, so rowRect() is right as soon as this returns.
void CardListView::rowsResized() { doItemsLayout(); }

int CardListView::rowHeightAt(int row) const { return m_heightOf ? m_heightOf(row, viewport()->width()) : rowHeight; }

// In viewport coordinates, so it moves with scrolling and compares directly with mouse positions.
QRect CardListView::rowRect(int row) const { return visualRect(m_model->index(row)); }

void CardListView::pressAction(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (onAction) {
        // Runs a copy, so a handler that replaces onAction or deletes the list does not destroy
        // the function being executed.
        auto f = onAction;
        f(row);
    }
}

void CardListView::pressRow(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (onRowPressed) {
        auto f = onRowPressed;
        f(row);
    }
}

void CardListView::keyPressEvent(QKeyEvent *e) {
    const int k = e->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && currentIndex().isValid()) {
        const int row = currentIndex().row();
        const bool hasAction = actionRect && !actionRect(rowRect(row), row).isEmpty();
        if (hasAction)
            pressAction(row);
        else
            pressRow(row);
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

QModelIndex CardListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex to = QListView::moveCursor(action, modifiers);
    // Example: with titles at rows 0 and 4, Home landing on 0 tries 1 next, while Up landing on 4
    // tries 3. The opposite direction is searched only when the first runs out of rows.
    if (!to.isValid() || (m_model->flags(to) & Qt::ItemIsEnabled))
        return to;
    // A row the keyboard passes (Home onto a title, a page down ending on one): the nearest row it
    // stops on, onwards in the key's direction first.
    const bool onwards = action == MoveHome || action == MoveDown || action == MoveRight || action == MoveNext || action == MovePageDown;
    const int n = m_model->rowCount();
    for (const int step : {onwards ? 1 : -1, onwards ? -1 : 1})
        for (int row = to.row() + step; row >= 0 && row < n; row += step)
            if (m_model->flags(m_model->index(row)) & Qt::ItemIsEnabled)
                return m_model->index(row);
    // No row can be stopped on, so the keyboard stays where it was.
    return currentIndex();
}

void CardListView::mouseReleaseEvent(QMouseEvent *e) {
    // The base class finishes its own release handling first, since the handlers called below may
    // change the rows.
    QListView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid())
        return;
    const int row = idx.row();
    const QRect action = actionRect ? actionRect(rowRect(row), row) : QRect();
    if (!action.isEmpty() && action.contains(e->position().toPoint()))
        pressAction(row);
    else
        pressRow(row);
}
