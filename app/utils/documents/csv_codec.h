#pragma once
// CSV text as RFC 4180 writes it: fields quoted only when they hold the separator, a double quote,
// a carriage return or a line feed, inner quotes doubled. Reading accepts CRLF, LF or CR line ends
// and an optional UTF-8 byte-order mark, and refuses text that is not UTF-8.
//
// Files of record text that people open in a spreadsheet program use the formula guard: a cell
// the program would run as a formula is written with a leading apostrophe, so it shows as text.
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

struct CsvOptions {
    QChar separator = QLatin1Char(',');
    QString lineEnd = QStringLiteral("\r\n");
    bool byteOrderMark = true;  // spreadsheet programs read the file as UTF-8 only with it
    bool finalLineEnd = false;  // a line end after the last row
    bool formulaGuard = false;  // every field through Csv::guardFormula before quoting
};

struct CsvReadResult {
    QList<QStringList> rows;
    QString error; // empty when the text was read
    bool ok() const { return error.isEmpty(); }
};

namespace Csv {
// The value with a leading apostrophe when a spreadsheet would read it as a formula: it starts
// with "=", "+", "@", a tab or a carriage return, or with "-" followed by more than a plain number
// ("-150" and "-0.5" stay numbers, a lone "-" stays), after any blanks ("  =1+1", " -150" stays).
// Anything else unchanged.
QString guardFormula(const QString &value);
QString field(const QString &value, QChar separator = QLatin1Char(','));
QByteArray encode(const QList<QStringList> &rows, const CsvOptions &options = {});
CsvReadResult decode(const QByteArray &bytes, QChar separator = QLatin1Char(','));
} // namespace Csv
