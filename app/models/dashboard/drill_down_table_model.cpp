#include "drill_down_table_model.h"

#include <QColor>
#include <QFont>
#include <algorithm>
#include <cmath>

#include "utils/formatters.h"
#include "utils/type_util.h"

namespace drill_down_table_model_detail {
const Json &member(const Json &row, const QString &key) {
    static const Json null;
    if (!row.is_object())
        return null;
    const auto it = row.find(key.toStdString());
    return it == row.end() ? null : *it;
}
// A value's text: texts and whole numbers directly, anything else in its shared text form.
QString textOf(const Json &value) {
    if (value.is_string()) {
        const std::string &t = value.get_ref<const std::string &>();
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    if (value.is_number_integer())
        return value.is_number_unsigned() ? QString::number(value.get<quint64>()) : QString::number(value.get<qint64>());
    return TypeUtil::textForm(value);
}
} // namespace drill_down_table_model_detail

DrillDownTableModel::DrillDownTableModel(QList<Json> rows, QList<DrillDownColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_rows(std::move(rows)), m_columns(std::move(columns)) {
    for (const DrillDownColumn &c : m_columns)
        m_keys.push_back(c.key.toStdString());
    m_cells.resize(size_t(m_rows.size()) * m_keys.size());
}

const Json &DrillDownTableModel::value(int row, int column) const {
    static const Json null;
    const Json &r = m_rows[row];
    if (!r.is_object())
        return null;
    const auto it = r.find(m_keys[size_t(column)]);
    return it == r.end() ? null : *it;
}

const DrillDownTableModel::Cell &DrillDownTableModel::cell(int row, int column) const {
    Cell &x = slot(row, column);
    if (x.read)
        return x;
    x.read = true;
    const Json &v = value(row, column);
    if (v.is_number()) {
        x.kind = Cell::Number;
        x.number = v.get<double>();
    } else if (v.is_string()) {
        // Schools send many figures as texts ("10", "900.50"): those sort by value too, or "10"
        // points came before "9" and R1,801 before R900.50.
        bool ok = false;
        const double d = text(row, column).trimmed().toDouble(&ok);
        x.kind = ok && std::isfinite(d) ? Cell::Number : Cell::Text;
        x.number = x.kind == Cell::Number ? d : 0;
    } else if (!v.is_null()) {
        x.kind = Cell::Text;
    }
    return x;
}

const QString &DrillDownTableModel::text(int row, int column) const {
    Cell &x = slot(row, column);
    if (!x.hasText) {
        x.hasText = true;
        const Json &v = value(row, column);
        if (!v.is_null())
            x.text = drill_down_table_model_detail::textOf(v);
    }
    return x.text;
}

const QString &DrillDownTableModel::lower(int row, int column) const {
    Cell &x = slot(row, column);
    if (!x.hasLower) {
        x.hasLower = true;
        x.lower = text(row, column).toLower();
    }
    return x.lower;
}

int DrillDownTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int DrillDownTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DrillDownTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return shown(index.row(), index.column());
    if (role == Qt::ToolTipRole)
        return Formatters::plainToolTip(shown(index.row(), index.column()));
    return {};
}

QVariant DrillDownTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].label;
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString DrillDownTableModel::shownText(const DrillDownColumn &column, const Json &row) {
    const Json &v = drill_down_table_model_detail::member(row, column.key);
    if (column.formatter)
        return column.formatter(v);
    return v.is_null() ? QStringLiteral("-") : TypeUtil::textForm(v);
}

QString DrillDownTableModel::shown(int row, int column) const {
    Cell &x = slot(row, column);
    if (!x.hasShown) {
        const DrillDownColumn &c = m_columns[column];
        if (c.formatter)
            x.shown = c.formatter(value(row, column));
        else
            x.shown = cell(row, column).kind == Cell::Absent ? QStringLiteral("-") : text(row, column);
        x.hasShown = true;
    }
    return x.shown;
}

bool DrillDownTableModel::matches(int row, const QString &lowerNeedle) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (cell(row, c).kind != Cell::Absent && lower(row, c).contains(lowerNeedle))
            return true;
    return false;
}

int DrillDownTableModel::compare(int rowA, int rowB, int column) const {
    const Cell &a = cell(rowA, column);
    const Cell &b = cell(rowB, column);
    if (a.kind == Cell::Absent || b.kind == Cell::Absent) {
        if (a.kind == b.kind)
            return 0;
        return a.kind == Cell::Absent ? 1 : -1;
    }
    if (a.kind == Cell::Number && b.kind == Cell::Number) {
        // NaN compares equal to everything, which keeps the sort's order well defined.
        if (a.number < b.number)
            return -1;
        return b.number < a.number ? 1 : 0;
    }
    return text(rowA, column).compare(text(rowB, column), Qt::CaseSensitive);
}

DrillDownFilterProxy::DrillDownFilterProxy(DrillDownTableModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_model(source) {
    setSourceModel(source);
    setDynamicSortFilter(true);
}

void DrillDownFilterProxy::setSearch(const QString &text) {
    const QString lower = text.toLower();
    if (lower == m_search)
        return;
    m_search = lower;
    invalidateFilter();
}

void DrillDownFilterProxy::toggleSort(int column) {
    if (column < 0 || column >= m_model->columnCount())
        return;
    if (column == m_sortColumn) {
        m_ascending = !m_ascending;
    } else {
        m_sortColumn = column;
        m_ascending = true;
    }
    sort(m_sortColumn, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QVariant DrillDownFilterProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_model->columnCount())
        return QSortFilterProxyModel::headerData(section, orientation, role);
    const bool sorted = section == m_sortColumn;
    if (role == Qt::DisplayRole) {
        const QString mark = sorted ? (m_ascending ? QStringLiteral("↑") : QStringLiteral("↓")) : QStringLiteral("↕");
        return m_model->columns()[section].label + QLatin1Char(' ') + mark;
    }
    if (role == Qt::ForegroundRole)
        return sorted ? QColor(0x1976D2) : QColor(0x424242);
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool DrillDownFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    return m_search.isEmpty() || m_model->matches(sourceRow, m_search);
}

bool DrillDownFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const {
    return m_model->compare(left.row(), right.row(), left.column()) < 0;
}
