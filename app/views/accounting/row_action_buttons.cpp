/*
 * Puts buttons into table cells and carries the keyboard across a remake of the rows. The order is
 * clear(), add() for each button, then finish(): the first notes the focused button's row key, the
 * last links the new buttons for Tab and focuses the one with that key.
 */
#include "views/accounting/row_action_buttons.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <utility>

#include "views/accounting/accounting_ui.h"
#include "widgets/text/kit_text.h"

// The table is the parent, so this object is deleted with it.
RowActionButtons::RowActionButtons(QTableView *table) : QObject(table), m_table(table) {}

// Must run while the old buttons still exist, as a deleted one can no longer report focus.
void RowActionButtons::clear() {
    for (const QPointer<QPushButton> &b : std::as_const(m_buttons))
        if (b && b->hasFocus())
            m_focused = b->property(kRowKey).toString();
    m_buttons.clear();
}

QPushButton *RowActionButtons::add(int row, int column, const QString &label, const QString &name, const QString &key,
                                   const QString &objectName, std::function<void()> onPress) {
    if (!m_table || !m_table->model())
        return nullptr;
    const QModelIndex index = m_table->model()->index(row, column);
    auto *cell = new QWidget();
    // A cell that keeps its text in the model has it covered by the button's ground; an empty one
    // lets the row's selection show around the button.
    if (!index.data(Qt::DisplayRole).toString().isEmpty()) {
        cell->setAutoFillBackground(true);
        QPalette pal = cell->palette();
        pal.setColor(QPalette::Window, m_table->palette().color(QPalette::Base));
        cell->setPalette(pal);
    }
    auto *cellRow = new QHBoxLayout(cell);
    cellRow->setContentsMargins(6, 4, 6, 4);
    QPushButton *button = AccountingUi::textButton(label, 0, std::move(onPress), objectName);
    button->setAccessibleName(name);
    button->setToolTip(KitText::plainToolTip(name));
    // Without a key the position stands in, so the keyboard returns to the same row number, not
    // the same record.
    button->setProperty(kRowKey, key.isEmpty() ? QStringLiteral("row ") + QString::number(row) : key);
    cellRow->addWidget(button, 0, Qt::AlignCenter);
    // The view takes ownership of the cell.
    m_table->setIndexWidget(index, cell);
    m_buttons.append(button);
    return button;
}

void RowActionButtons::finish() {
    if (!m_table)
        return;
    // Tab follows the order of the add() calls, starting from the table.
    QWidget *before = m_table;
    for (const QPointer<QPushButton> &b : std::as_const(m_buttons)) {
        QWidget::setTabOrder(before, b);
        before = b;
    }
    // Taken and emptied at once, so a later finish() does not pull the keyboard back again.
    const QString focused = std::exchange(m_focused, QString());
    if (focused.isEmpty())
        return;
    for (const QPointer<QPushButton> &b : std::as_const(m_buttons))
        if (b->property(kRowKey).toString() == focused) {
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
}
