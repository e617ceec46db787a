#pragma once
// A table of text cells held in one text buffer: each cell is a span of the buffer and each row
// a run of cells. Readers fill it without a string per cell (a CSV's cells are spans of the
// decoded file; a workbook's shared strings are held once and every cell naming one points at
// it); callers read cells as views, or copy rows out as string lists.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class CellTable {
public:
    // The most cells a table read from a workbook holds, the empty ones between filled ones
    // included: a small file naming a far column in every row would otherwise grow into gigabytes.
    static constexpr qsizetype kMaxCells = 10000000;

    struct Span {
        qsizetype start = 0;
        qsizetype size = 0;
    };

    qsizetype rowCount() const { return m_rowEnds.size(); }
    bool isEmpty() const { return m_rowEnds.isEmpty(); }
    qsizetype cellCount(qsizetype row) const { return m_rowEnds[row] - rowStart(row); }
    // Cells in every row, the row being built included.
    qsizetype totalCells() const { return m_cells.size(); }
    // The cell's text; empty past the end of its row.
    QStringView cell(qsizetype row, qsizetype column) const {
        if (column < 0 || column >= cellCount(row))
            return {};
        const Span s = m_cells[rowStart(row) + column];
        return QStringView(m_text).sliced(s.start, s.size);
    }
    // A copy of a part of the buffer (a cell, or a trimmed view of one). Long texts held by many
    // cells (a workbook's shared strings) are copied once and then shared, so a small file naming
    // one long text in every cell cannot grow into gigabytes of copies.
    QString copy(QStringView part) const;
    QStringList row(qsizetype row) const;
    QList<QStringList> toRows() const;

    // The text every cell is a view of.
    const QString &text() const { return m_text; }

    // Building. The buffer may be filled first and cells added as spans of it, or cells appended
    // with their text; spans stay valid when the buffer grows.
    QString &buffer() { return m_text; }
    void addSpan(Span s) { m_cells.append(s); }
    void addCell(QStringView text) {
        m_cells.append(Span{m_text.size(), text.size()});
        m_text.append(text);
    }
    void addEmptyCell() { m_cells.append(Span{m_text.size(), 0}); }
    // Cells of the row being built (after the last endRow()).
    qsizetype openCells() const { return m_cells.size() - (m_rowEnds.isEmpty() ? 0 : m_rowEnds.last()); }
    // Leaves the empty cells at the end of the row being built out.
    void dropTrailingEmptyCells() {
        const qsizetype start = m_rowEnds.isEmpty() ? 0 : m_rowEnds.last();
        while (m_cells.size() > start && m_cells.last().size == 0)
            m_cells.removeLast();
    }
    void endRow() { m_rowEnds.append(m_cells.size()); }
    // Leaves the rows without cells at the end of the table out.
    void dropTrailingEmptyRows() {
        while (!m_rowEnds.isEmpty() && cellCount(m_rowEnds.size() - 1) == 0)
            m_rowEnds.removeLast();
    }
    // What the table holds now, to go back to when a reader gives up half-way.
    struct Mark {
        qsizetype text = 0, cells = 0, rows = 0;
    };
    Mark mark() const { return Mark{m_text.size(), m_cells.size(), m_rowEnds.size()}; }
    void rollBack(const Mark &m) {
        m_text.truncate(m.text);
        m_cells.resize(m.cells);
        m_rowEnds.resize(m.rows);
        m_copies.clear();
    }
    void reserve(qsizetype rows, qsizetype cells) {
        m_rowEnds.reserve(rows);
        m_cells.reserve(cells);
    }

private:
    qsizetype rowStart(qsizetype row) const { return row == 0 ? 0 : m_rowEnds[row - 1]; }

    QString m_text;
    mutable QHash<qsizetype, QString> m_copies; // long copies by their start in the buffer
    QList<Span> m_cells;
    QList<qsizetype> m_rowEnds; // the cells of row r are [m_rowEnds[r - 1], m_rowEnds[r])
};
