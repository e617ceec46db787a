#pragma once
// The rows of a drill-down list as a table model: one row per row object, one column per
// DrillDownColumn. A cell's texts are worked out the first time something reads them (the view
// painting it, a sort by its column, a search) and kept, so opening a list of thousands of rows
// costs no more than the rows on screen. The sort/filter proxy below searches the raw values of
// the columns and sorts by them.
#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <vector>

#include "core/json.h"
#include "models/dashboard/drill_down_column.h"

class DrillDownTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DrillDownTableModel(QList<Json> rows, QList<DrillDownColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<DrillDownColumn> &columns() const { return m_columns; }
    const QList<Json> &rows() const { return m_rows; }

    // The shown text of a value: the formatter's text, else the value's text, "-" when absent.
    static QString shownText(const DrillDownColumn &column, const Json &row);
    QString shown(int row, int column) const;
    // Whether some column's raw value of the row contains the lower-case needle (case-insensitive).
    bool matches(int row, const QString &lowerNeedle) const;
    // Ascending order of two rows by a column: absent values last, numbers and texts that are
    // numbers ("10", " 9.5") by value, anything else by the code units of its text. Negative, 0
    // or positive.
    int compare(int rowA, int rowB, int column) const;

private:
    // Each part is worked out on its first use: the kind and number (sorting), the raw text
    // (sorting texts, showing), the lower-case text (searching) and the shown text.
    struct Cell {
        enum Kind : quint8 { Absent, Number, Text };
        Kind kind = Absent;
        bool read = false;
        bool hasText = false;
        bool hasLower = false;
        bool hasShown = false;
        double number = 0;
        QString text;
        QString lower;
        QString shown;
    };
    Cell &slot(int row, int column) const { return m_cells[size_t(row) * m_keys.size() + size_t(column)]; }
    // The cell with its kind and number read.
    const Cell &cell(int row, int column) const;
    const QString &text(int row, int column) const;
    const QString &lower(int row, int column) const;
    const Json &value(int row, int column) const;

    QList<Json> m_rows;
    QList<DrillDownColumn> m_columns;
    std::vector<std::string> m_keys;
    mutable std::vector<Cell> m_cells;
};

// Search and sort of a drill-down table: rows whose column values contain the search text, in the
// order of the sort column (none: the order given). Tapping the sort column again flips the
// direction; another column sorts ascending.
class DrillDownFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit DrillDownFilterProxy(DrillDownTableModel *source, QObject *parent = nullptr);

    void setSearch(const QString &text); // kept in lower case
    QString searchText() const { return m_search; }
    void toggleSort(int column);
    int sortColumnIndex() const { return m_sortColumn; } // -1: none
    bool ascending() const { return m_ascending; }
    // Headings carry the sort mark: an up or down arrow on the sort column (in blue), a neutral
    // up-and-down mark on the others.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    DrillDownTableModel *m_model;
    QString m_search;
    int m_sortColumn = -1;
    bool m_ascending = true;
};
