/*
 * Copies cells out of the shared text buffer: a table through its rows, a row through its cells.
 */
#include "utils/tables/cell_table.h"

QString CellTable::copy(QStringView part) const {
    // Short texts are cheaper to copy than to look up.
    constexpr qsizetype kShareFrom = 32;
    if (part.size() < kShareFrom)
        return part.toString();
    const qsizetype start = part.constData() - m_text.constData();
    Q_ASSERT(start >= 0 && start + part.size() <= m_text.size());
    // Keyed by start alone, so a view of another length from the same start replaces the held
    // copy; strings handed out earlier keep their text.
    QString &held = m_copies[start];
    if (held.size() != part.size())
        held = part.toString();
    return held;
}

QStringList CellTable::row(qsizetype row) const {
    QStringList out;
    const qsizetype n = cellCount(row);
    out.reserve(n);
    for (qsizetype c = 0; c < n; ++c)
        out.append(copy(cell(row, c)));
    return out;
}

QList<QStringList> CellTable::toRows() const {
    QList<QStringList> out;
    out.reserve(rowCount());
    for (qsizetype r = 0; r < rowCount(); ++r)
        out.append(row(r));
    return out;
}
