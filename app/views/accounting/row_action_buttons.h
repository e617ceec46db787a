#pragma once
// A table's row actions (a row's Edit, its Unmatch) as buttons of their own in their cells: the
// arrows move over the rows, and Tab goes from the table through the rows' buttons in the rows'
// order, then on past the table; Enter or Space presses the one with the keyboard. A cell reached
// with the arrows still presses on Enter (the page's own cell press). The keyboard on a row's
// button stays on that row's button when the rows are made again. For the short tables of a
// page (accounts, a page of bank lines): each button is a widget.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QPushButton;
class QTableView;

class RowActionButtons : public QObject {
public:
    static constexpr const char *kRowKey = "rowKey"; // which row a button acts on, kept across rebuilds
    explicit RowActionButtons(QTableView *table);

    // Before the rows are emptied and made again: notes the row whose button has the keyboard.
    void clear();
    // The button in cell (row, column), labelled `label`, read out and tipped as `name` ("Edit
    // Main"); `key` tells the row apart across rebuilds (its record's id).
    QPushButton *add(int row, int column, const QString &label, const QString &name, const QString &key,
                     const QString &objectName, std::function<void()> onPress);
    // After the rows are made: the Tab order, and the keyboard back on the noted row's button.
    void finish();

private:
    QPointer<QTableView> m_table;
    QList<QPointer<QPushButton>> m_buttons; // in the rows' order
    QString m_focused;                      // the row key of the button that had the keyboard
};
