#pragma once
// A bank statement read from a table: the header row is recognised by its headings (a date; a
// description; a reference; one amount column, or debit and credit columns; optionally the
// bank), every row below it becomes a StatementLine, and rows that cannot be read are named
// by their row number and left out.
//
// One amount column: a positive amount is a credit (money in), a negative one a debit. Debit and
// credit columns: a credit cell with an amount is a credit, otherwise a debit cell makes a debit.
// Debits keep a negative amount.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/fees/bank_transaction.h"
#include "utils/tables/table_reader.h"

struct StatementColumns {
    int headerRow = -1; // index of the header row in the table
    int date = -1;
    int description = -1;
    int reference = -1;
    int amount = -1;
    int debit = -1;
    int credit = -1;
    int bank = -1;
    int direction = -1; // "Dr/Cr", "Type": beside one amount column, "D"/"DR"/"Debit" is money out
    bool found() const { return headerRow >= 0; }
};

// A row of the statement as read: only what the file gives. Its texts are views of the
// statement's text (BankStatement::text), valid while that statement or a copy of it lives. The
// full transaction record is made from a line when it is matched (a statement has thousands).
struct StatementLine {
    int row = 0; // the row's number in the file, from 1
    QDate date;
    Money amount; // negative for money out
    QStringView description;
    QStringView reference;
    QStringView bank; // the bank column's text; empty without that column

    // Money in: a positive (or zero) amount; debits keep a negative one.
    bool isCredit() const { return !amount.isNegative(); }
    // "credit" or "debit".
    QString type() const;
    // The line as a transaction: its date as "yyyy-MM-dd", type, description, reference and amount.
    BankTransaction transaction() const;
};

struct BankStatement {
    QString fileName;
    QString text; // the table's text, which the lines' texts are views of
    StatementColumns columns;
    QList<StatementLine> lines;
    QStringList problems; // "Row 7: the amount "abc" could not be read.", in row order
    QString error;        // the whole file could not be used; empty otherwise
    bool ok() const { return error.isEmpty(); }
};

namespace BankStatements {
// The header row among the first ten rows: the first with a date heading and an amount, or a
// credit heading.
StatementColumns findHeader(const CellTable &table);
// Reads the table of a file; `strictWidth` reports rows with fewer cells than the header (for
// text files: workbooks leave trailing empty cells out).
BankStatement read(const TableReadResult &table, const QString &fileName, bool strictWidth);
// The file read from disk and recognised (for a worker thread).
BankStatement readFile(const QString &path);
// The lines shown for these choices, by index: credits only when asked, dates within the
// period (inclusive), and the chosen bank when the file names banks ("Other" shows every bank).
QList<int> visible(const BankStatement &statement, bool creditsOnly, const QDate &from, const QDate &to, const QString &bank);
} // namespace BankStatements
