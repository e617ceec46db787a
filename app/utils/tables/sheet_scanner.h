#pragma once
// A forward scanner over a workbook's shared-string table and worksheet, for the XML that
// spreadsheet programs write: UTF-8, elements and attributes (namespace prefixes included), the
// named entities and character references. It reads what the table reader needs (texts, rows,
// cells and their values) several times faster than a general XML reader and gives up on
// anything else: comments, CDATA sections, document types, processing instructions, other
// encodings, line ends that XML would rewrite, cells out of order, references or indexes it
// cannot place, any damage. The caller then reads that part with QXmlStreamReader, which also
// words the errors; for every part the scanner reads, both give the same cells.
//
// The shapes spreadsheet writers use for nearly every row and string item (`<row r="2">` with
// `<c r="A2" s="1" t="s"><v>7</v></c>` cells, `<si><t>text</t></si>`) are read by a tight loop
// straight from the bytes; a row or item in any other shape is read tag by tag.
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>

#include "utils/tables/cell_table.h"

namespace SheetScanner {
constexpr int kMaxColumns = 16384; // XFD, the widest worksheet
constexpr int kMaxRows = 1048576;

// What the tight loop read of a part, and what was left to the tag-by-tag reading.
struct Counts {
    qsizetype fast = 0;    // rows (or string items) read by the tight loop
    qsizetype general = 0; // read tag by tag
};

// Appends the text of every string item to the table's buffer and its span to `strings`;
// false (nothing added) when the part holds something the scanner does not read.
bool sharedStrings(QByteArrayView xml, CellTable &table, QList<CellTable::Span> &strings, Counts *counts = nullptr);

// The worksheet's rows into the table: missing rows and cells keep their places as empty ones,
// empty cells at the end of a row are left out, text cells point at the shared strings (spans
// of the same table), date-styled numbers become "yyyy-MM-dd". False (nothing added) when the
// part holds something the scanner does not read.
bool sheet(QByteArrayView xml, const QList<CellTable::Span> &strings, const QSet<int> &dateStyles, bool date1904, CellTable &table,
           Counts *counts = nullptr);

// "B12" -> column 1 (from 0); -1 when the reference has no letters or is out of range.
int columnOf(QStringView ref);
// A serial day number as a date text ("yyyy-MM-dd"); the number itself when it is no date.
QString serialDate(const QString &number, bool date1904);
// A number as a plain decimal ("1.25E3" -> "1250").
QString plainNumber(const QString &number);
// Appends a workbook's number, in its plain decimal text ("-12.345"), so that it reads as that
// number: with a fourth decimal ("-12.3450") when exactly three digits follow its one point,
// which typed amounts use for a thousands separator (TableValues::amount). Workbook numbers
// carry no thousands separators.
void appendWorkbookNumber(QString &out, QStringView number);
} // namespace SheetScanner
