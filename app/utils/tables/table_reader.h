#pragma once
// Reads the first table of a spreadsheet-like file into rows of text cells: CSV (UTF-8 with or
// without byte-order mark, UTF-16 with or without one, comma, semicolon or tab separated, quoted
// fields with doubled quotes, CRLF/LF/CR line ends), XLSX (the first worksheet; empty cells keep
// their column positions, date-formatted numbers become "yyyy-MM-dd"; unzipped with zlib; a sheet
// that would hold more than CellTable::kMaxCells cells is refused) and legacy XLS (FreeXL).
//
// Cells stay text; callers convert a column when they need a number or a date (table_values.h).
// A workbook's number with exactly three decimals gets a fourth ("12.3450"), so that it does not
// read as thousands.
// Every error is a sentence for the user that names the file. Reading is plain work on bytes and
// may run on any thread.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "utils/tables/cell_table.h"

struct TableReadResult {
    CellTable cells;       // in file order; a row may be shorter than others
    QString error;         // empty when the file was read
    bool fromText = false; // read as text: every row has its cells; workbooks leave trailing empty cells out
    bool ok() const { return error.isEmpty(); }
    QList<QStringList> rows() const { return cells.toRows(); }
};

namespace TableReader {
// Files above this size are refused before they are read.
constexpr qint64 kMaxFileBytes = qint64(20) * 1024 * 1024;

enum class Format { Csv, Xlsx, Xls };
// How a workbook's XML is read: by the fast scanner, falling back on the general XML reader for
// any part the scanner does not read; or by the general reader alone (to compare the two).
enum class XmlReading { Scanner, XmlReaderOnly };

// The format by content (ZIP and OLE signatures); a ".xlsx" name without the ZIP signature is
// still read as a workbook (and refused as one); anything else is read as text.
Format formatOf(const QByteArray &head, const QString &fileName);

// Reads the file at `path` (any of the three formats).
TableReadResult readFile(const QString &path);
// Text tables; `fileName` only names the file in messages.
TableReadResult readCsv(const QByteArray &bytes, const QString &fileName);
// A workbook held in memory.
TableReadResult readXlsx(const QByteArray &bytes, const QString &fileName, XmlReading reading = XmlReading::Scanner);
// A legacy workbook (needs a path: the reader opens the file itself).
TableReadResult readXls(const QString &path, const QString &fileName);
} // namespace TableReader
