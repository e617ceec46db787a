/*
 * Finds the header row of a statement table and turns the rows below it into dated lines with
 * signed amounts. readFile loads the table and passes it to read, which asks findHeader for the
 * column positions and then has readLine fill one line per row from them. A table that cannot be
 * used ends in the statement's error; a row that cannot be used is named in its problems and
 * dropped. The lines hold views of the text kept in the same statement, so they must not be used
 * after it and its copies are gone. visible only picks line indexes and changes nothing.
 */
#include "utils/fee_imports/bank_statement.h"

#include <QFileInfo>

#include "utils/formatters.h"
#include "utils/tables/table_values.h"

namespace bank_statement_detail {
// Lower case, letters and digits only, single blanks ("Amount (ZAR)" -> "amount zar").
QString heading(const QString &cell) {
    QString out;
    bool blank = false;
    for (const QChar c : cell.trimmed().toLower()) {
        if (c.isLetterOrNumber()) {
            // A separator is only remembered until the next letter or digit arrives, so runs
            // shrink to one blank and none is left at either end: "Dr / Cr:" becomes "dr cr". The
            // names in columnsOf have to be written in this form.
            if (blank && !out.isEmpty())
                out.append(QLatin1Char(' '));
            out.append(c);
            blank = false;
        } else {
            blank = true;
        }
    }
    return out;
}

bool oneOf(const QString &h, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (h == QLatin1String(n))
            return true;
    return false;
}

StatementColumns columnsOf(const QStringList &row) {
    StatementColumns c;
    for (int i = 0; i < row.size(); ++i) {
        const QString h = heading(row[i]);
        // The leftmost column with a fitting heading keeps the slot; a later one for the same slot
        // is ignored. With "Date" followed by "Value Date", the dates come from "Date".
        auto take = [&](int &slot) {
            if (slot < 0)
                slot = i;
        };
        if (oneOf(h, {"date", "transaction date", "trans date", "posting date", "posted date", "txn date", "datum", "value date"}))
            take(c.date);
        else if (oneOf(h, {"description", "narrative", "details", "transaction description", "transaction details", "particulars",
                           "memo", "beskrywing", "description 1"}))
            take(c.description);
        else if (oneOf(h, {"reference", "ref", "payment reference", "your reference", "reference number", "ref no", "verwysing",
                           "description 2"}))
            take(c.reference);
        else if (oneOf(h, {"amount", "amount zar", "amount r", "transaction amount", "bedrag", "value"}))
            take(c.amount);
        else if (oneOf(h, {"debit", "debits", "debit amount", "money out", "withdrawal", "withdrawals", "debit zar"}))
            take(c.debit);
        else if (oneOf(h, {"credit", "credits", "credit amount", "money in", "deposit", "deposits", "credit zar"}))
            take(c.credit);
        else if (oneOf(h, {"bank", "bank name"}))
            take(c.bank);
        else if (oneOf(h, {"dr cr", "cr dr", "debit credit", "credit debit", "c d", "d c", "dc", "cd", "type", "transaction type",
                           "direction"}))
            take(c.direction);
    }
    return c;
}

// A row of the table, its cells read in place.
struct TableRow {
    // Held by reference, so a TableRow must not outlive the table. read makes one for each row and
    // drops it again.
    const CellTable &table;
    qsizetype row;
    QStringView cell(int column) const { return table.cell(row, column).trimmed(); }
    bool blank() const {
        for (qsizetype c = 0; c < table.cellCount(row); ++c)
            if (!table.cell(row, c).trimmed().isEmpty())
                return false;
        return true;
    }
};

QString quoted(QStringView s) { return QStringLiteral("\"%1\"").arg(Formatters::leftWhole(s.toString(), 40)); }

// One row below the header as a line; false, with the reason added to `problems`, when it is left out.
bool readLine(const TableRow &row, int r, const StatementColumns &c, StatementLine &line, QStringList &problems) {
    // Made only for a row that is left out.
    const auto number = [r] { return QStringLiteral("Row %1: ").arg(r + 1); };
    line.row = r + 1;
    const QStringView dateText = row.cell(c.date);
    line.date = TableValues::date(dateText);
    // The date is tested first, so a row with both a bad date and a bad amount is reported once,
    // for its date.
    if (!line.date.isValid()) {
        problems << number() + QStringLiteral("the date %1 could not be read.").arg(quoted(dateText));
        return false;
    }
    // A single amount column takes precedence: when the file has one, its debit and credit columns
    // are not read.
    if (c.amount >= 0) {
        const QStringView text = row.cell(c.amount);
        const CellAmount a = TableValues::amount(text);
        if (!a.ok()) {
            problems << number() + (a.kind == CellAmount::Kind::Empty ? QStringLiteral("it has no amount.")
                                                                      : QStringLiteral("the amount %1 could not be read.").arg(quoted(text)));
            return false;
        }
        // A zero amount passes here and counts as a credit, whereas the debit and credit branch
        // below leaves such a row out.
        line.amount = a.amount;
        // Exports that write every amount as positive give the direction apart: a refund paid out
        // must not read as a payment in. Other words in a "Type" column ("EFT") leave the sign.
        if (c.direction >= 0) {
            const QString dir = row.cell(c.direction).toString().toLower();
            // The word sets the sign rather than flipping it, so an amount that already carries a
            // minus is not turned round: 150.00 and -150.00 with "DR" both become -150.00, and
            // both become 150.00 with "CR".
            if (dir == QLatin1String("d") || dir == QLatin1String("dr") || dir == QLatin1String("db") || dir == QLatin1String("debit"))
                line.amount = line.amount.isNegative() ? line.amount : -line.amount;
            else if (dir == QLatin1String("c") || dir == QLatin1String("cr") || dir == QLatin1String("credit"))
                line.amount = line.amount.isNegative() ? -line.amount : line.amount;
        }
    } else {
        const QStringView creditText = row.cell(c.credit);
        const QStringView debitText = row.cell(c.debit);
        const CellAmount credit = TableValues::amount(creditText);
        const CellAmount debit = TableValues::amount(debitText);
        // Both cells are checked before either is used, so an unreadable debit rejects the row
        // even when the credit is fine. If neither can be read, the message quotes the credit.
        if (credit.kind == CellAmount::Kind::Unreadable || debit.kind == CellAmount::Kind::Unreadable) {
            problems << number() + QStringLiteral("the amount %1 could not be read.")
                                       .arg(quoted(credit.kind == CellAmount::Kind::Unreadable ? creditText : debitText));
            return false;
        }
        // Zero is treated like an empty cell, because the unused column may be filled with "0.00".
        // A credit of 0.00 beside a debit of 75.00 falls through to the debit and gives -75.00.
        if (credit.ok() && !credit.amount.isZero()) {
            line.amount = credit.amount; // a negative credit is money out
        } else if (debit.ok() && !debit.amount.isZero()) {
            // Money out is stored as negative whichever way the debit is written: 75.00 and -75.00
            // both give -75.00.
            line.amount = debit.amount.isNegative() ? debit.amount : -debit.amount;
        } else {
            problems << number() + QStringLiteral("it has no amount.");
            return false;
        }
    }
    line.description = row.cell(c.description);
    line.reference = row.cell(c.reference);
    line.bank = row.cell(c.bank);
    return true;
}
} // namespace bank_statement_detail

QString StatementLine::type() const { return isCredit() ? QStringLiteral("credit") : QStringLiteral("debit"); }

// toString copies the viewed texts, so the transaction stays valid after the statement is gone.
BankTransaction StatementLine::transaction() const {
    BankTransaction t(amount);
    t.transactionDate = TableValues::isoText(date);
    t.description = description.toString();
    t.reference = reference.toString();
    t.transactionType = type();
    return t;
}

namespace BankStatements {
StatementColumns findHeader(const CellTable &table) {
    using namespace bank_statement_detail;
    // The search stops after ten rows, so a header further down is not recognised, and a shorter
    // table is read only to its end.
    for (int r = 0; r < std::min<qsizetype>(table.rowCount(), 10); ++r) {
        StatementColumns c = columnsOf(table.row(r));
        if (c.date >= 0 && (c.amount >= 0 || c.credit >= 0)) {
            // found() tests this index, so it is set only for a row that qualified. Otherwise a
            // default result with -1 throughout is returned.
            c.headerRow = r;
            return c;
        }
    }
    return {};
}

BankStatement read(const TableReadResult &table, const QString &fileName, bool strictWidth) {
    using namespace bank_statement_detail;
    BankStatement s;
    s.fileName = fileName;
    if (!table.ok()) {
        s.error = table.error;
        return s;
    }
    const CellTable &cells = table.cells;
    s.text = cells.text(); // shared, not copied: the lines are views of it
    s.columns = findHeader(cells);
    const StatementColumns &c = s.columns;
    if (!c.found()) {
        s.error = fileName + QStringLiteral(" has no header row with a date and an amount column. The first row needs headings such as "
                                            "\"Date\", \"Description\", \"Reference\" and \"Amount\" (or \"Debit\" and \"Credit\").");
        return s;
    }
    const int width = int(cells.cellCount(c.headerRow));
    // Room for every row below the header; the list ends up shorter when rows are blank or
    // rejected.
    s.lines.reserve(cells.rowCount() - c.headerRow - 1);
    for (int r = c.headerRow + 1; r < cells.rowCount(); ++r) {
        const TableRow row{cells, r};
        // Tested before the width, so an empty row is passed over silently and not reported as
        // having too few columns.
        if (row.blank())
            continue;
        if (strictWidth && cells.cellCount(r) < width) {
            s.problems << QStringLiteral("Row %1: ").arg(r + 1) + QStringLiteral("it has %1 of the %2 columns of the header row.").arg(cells.cellCount(r)).arg(width);
            continue;
        }
        // The line is built in place at the end of the list. readLine may fail with the row number
        // and date already filled in, so a rejected line has to be removed again.
        StatementLine &line = s.lines.emplaceBack();
        if (!readLine(row, r, c, line, s.problems))
            s.lines.removeLast();
    }
    // The error is set only when no line was kept. As soon as one row could be read, ok() stays
    // true and the rejected rows appear in the problems alone.
    if (s.lines.isEmpty() && s.problems.isEmpty())
        s.error = fileName + QStringLiteral(" has a header row but no transactions.");
    else if (s.lines.isEmpty())
        // Every row was left out: say why here, where the file is chosen (the list of rows left
        // out is shown only with the rows).
        s.error = fileName + QStringLiteral(" has no transaction that could be read. ") + s.problems.first() +
                  (s.problems.size() > 1 ? QStringLiteral(" (and %1 more row(s))").arg(s.problems.size() - 1) : QString());
    return s;
}

BankStatement readFile(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const TableReadResult table = TableReader::readFile(path);
    return read(table, name, table.fromText);
}

QList<int> visible(const BankStatement &statement, bool creditsOnly, const QDate &from, const QDate &to, const QString &bank) {
    QList<int> out;
    // Without a bank column no line names a bank, so filtering by the chosen one would hide them
    // all; the choice is ignored instead.
    const bool byBank = statement.columns.bank >= 0 && !bank.isEmpty() && bank != QLatin1String("Other");
    for (int i = 0; i < statement.lines.size(); ++i) {
        const StatementLine &l = statement.lines[i];
        if (creditsOnly && !l.isCredit())
            continue;
        // An invalid date leaves its end of the period open, and two invalid dates show every
        // date.
        if ((from.isValid() && l.date < from) || (to.isValid() && l.date > to))
            continue;
        // The whole text must be equal apart from case, so a line with an empty bank cell is
        // hidden once a bank is chosen.
        if (byBank && l.bank.compare(bank, Qt::CaseInsensitive) != 0)
            continue;
        out << i;
    }
    return out;
}
} // namespace BankStatements
