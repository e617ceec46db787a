/*
 * Imports learners' opening balances from a CSV file and merges entries into an existing list.
 * read checks the file, decodes its bytes, splits the text into rows and finds the columns by
 * header aliases, first with commas and then, if that names no usable columns, with semicolons.
 * Each data row then becomes an entry or is counted under the reason it was left out. addEntries
 * is a separate step that replaces entries by learner number, so importing a learner again does
 * not add a second entry.
 */
#include "models/accounting/opening_balance_csv.h"

#include <algorithm>

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include "models/accounting/accounting_values.h"
#include "utils/type_util.h"

namespace OpeningBalanceCsv {
// The aliases are in lower case because columnsOf lower-cases the headers before comparing. Their
// order is a preference, so put the more specific names first.
const QStringList kLearnerNumberAliases = {QStringLiteral("learner_number"), QStringLiteral("learner number"),
                                           QStringLiteral("learner #"),      QStringLiteral("learner_no"),
                                           QStringLiteral("number"),         QStringLiteral("learner no"),
                                           QStringLiteral("leerdernommer")};
const QStringList kLearnerNameAliases = {QStringLiteral("learner_name"), QStringLiteral("learner name"),
                                         QStringLiteral("name"),         QStringLiteral("naam"),
                                         QStringLiteral("learner"),      QStringLiteral("student_name"),
                                         QStringLiteral("student name")};
const QStringList kBalanceAliases = {QStringLiteral("balance"),         QStringLiteral("opening_balance"),
                                     QStringLiteral("opening balance"), QStringLiteral("amount"),
                                     QStringLiteral("balans"),          QStringLiteral("opening balans")};

std::optional<Money> readAmount(const QString &text) {
    QString t = text.trimmed();
    bool bracketed = false;
    // Accounting brackets mean a negative amount: "(1,500.00)" reads as -1500.00. With a minus
    // inside, the brackets stay in the text and the character check below refuses it, so "(-50)"
    // is not negated twice.
    if (t.contains(QLatin1Char('(')) && t.endsWith(QLatin1Char(')')) && !t.contains(QLatin1Char('-'))) {
        bracketed = true;
        t.remove(QLatin1Char('('));
        t.remove(QLatin1Char(')'));
    }
    // A currency mark only before the digits ("R 2,500", "-R150"), never among or after them.
    static const QRegularExpression mark(QStringLiteral("^(-?)\\s*R\\s*"));
    // Keeps the captured minus while dropping the mark: "-R150" becomes "-150". An "R" anywhere
    // else remains and fails the next check.
    t.replace(mark, QStringLiteral("\\1"));
    // Only blanks and thousands separators may surround the digits.
    for (QChar c : t)
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(',') || c.isSpace()))
            return std::nullopt;
    // "," and blanks only between thousands: "1234,50" is refused, never read as 123450.
    const std::optional<QString> digits = AccountingValues::withoutThousandsSeparators(t);
    if (!digits)
        return std::nullopt;
    try {
        const auto m = Money::parseText(*digits);
        if (!m)
            return std::nullopt;
        return bracketed ? -*m : *m;
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

std::optional<Money> readTypedAmount(const QString &text) {
    const qsizetype point = text.lastIndexOf(QLatin1Char('.'));
    int decimals = 0;
    // Counts digits after the last point and stops at the first other character, so "(100.50)"
    // counts 2 despite its bracket. Without a point the condition fails at once and the count
    // stays 0.
    for (qsizetype i = point + 1; point >= 0 && i < text.size() && text[i].isDigit(); ++i)
        ++decimals;
    if (decimals > 2)
        return std::nullopt;
    return readAmount(text);
}

int findColumnIndex(const QStringList &headers, const QStringList &aliases) {
    // Aliases are the outer loop, so their order outranks the order of columns: a file with
    // "number" before "learner number" still uses "learner number".
    for (const QString &alias : aliases) {
        const int at = headers.indexOf(alias);
        if (at >= 0)
            return at;
    }
    return -1;
}

QList<QStringList> split(const QString &text, int *unclosedLine, QChar separator) {
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    // The loop is a small state machine: inside quotes, separators and line ends are plain
    // content; outside, they end a cell or a row.
    bool quoted = false;
    bool fieldStarted = false; // the field has a character already
    int line = 1, quoteLine = 0;
    // Tells a blank line, which yields no row, from a row whose cells are empty, such as a lone
    // separator or a pair of quotes.
    bool any = false; // the row has a field (a comma or a character seen)
    const auto endRow = [&] {
        if (any) {
            row << cell;
            rows << row;
        }
        row.clear();
        cell.clear();
        any = false;
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside a quoted cell stands for one quote; skipping the second
                // keeps it from closing the cell.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                cell += c;
            }
            continue;
        }
        // A quote opens a quoted cell only as its first character. Later on it is ordinary text,
        // so 5" stays as written instead of swallowing the cells after it.
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            quoteLine = line;
            any = true;
            fieldStarted = true;
        } else if (c == separator) {
            row << cell;
            cell.clear();
            any = true;
            fieldStarted = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // Takes a carriage return and line feed as one line end. Without the skip, line would
            // advance twice and the reported quote position would be wrong.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++line;
            endRow();
        } else {
            cell += c;
            any = true;
            fieldStarted = true;
        }
    }
    // Still being inside quotes at the end means the last opened quote was not closed. 0 stands
    // for none, which works because lines count from 1.
    if (unclosedLine)
        *unclosedLine = quoted ? quoteLine : 0;
    // The last row may have no line end after it; if it had one, any is false and this adds
    // nothing.
    endRow();
    return rows;
}
} // namespace OpeningBalanceCsv

namespace opening_balance_csv_detail {
// The text of the file: UTF-16 by its byte-order mark, otherwise strict UTF-8.
std::optional<QString> decode(const QByteArray &bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        // Decoding runs when the result is converted to QString, so hasError has to be asked after
        // this assignment. Storing the result with auto would put the question too early.
        QString t = d.decode(bytes.mid(2));
        if (d.hasError())
            return std::nullopt;
        return t;
    }
    QStringDecoder d(QStringDecoder::Utf8);
    QString t = d.decode(bytes);
    if (d.hasError())
        return std::nullopt;
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    return t;
}

OpeningBalanceImport failed(const QString &message) {
    OpeningBalanceImport out;
    out.outcome = OpeningBalanceImport::Outcome::Failed;
    out.message = message;
    return out;
}

// Rows may be shorter than the header, and the column may be -1 when the header lacks it; both
// give an empty text.
QString cell(const QStringList &row, int column) {
    return column >= 0 && column < row.size() ? row[column].trimmed() : QString();
}

struct Columns {
    int number = -1, name = -1, balance = -1;
    // The name column is optional: without it the entries carry an empty name.
    bool found() const { return number >= 0 && balance >= 0; }
};

// The columns the header row names: its cells trimmed (a byte-order mark with them) and lower-cased.
Columns columnsOf(const QStringList &headerRow) {
    QStringList headers;
    for (const QString &h : headerRow) {
        QString t = h;
        t.remove(QChar(0xFEFF));
        headers << t.trimmed().toLower();
    }
    return {OpeningBalanceCsv::findColumnIndex(headers, OpeningBalanceCsv::kLearnerNumberAliases),
            OpeningBalanceCsv::findColumnIndex(headers, OpeningBalanceCsv::kLearnerNameAliases),
            OpeningBalanceCsv::findColumnIndex(headers, OpeningBalanceCsv::kBalanceAliases)};
}

// An amount of a semicolon-separated file, whose comma is the decimal mark, in the comma file's
// form: "1.234,50" reads as "1,234.50"; one holding no comma stays as it is ("2500.00").
QString withDecimalPoint(const QString &amount) {
    if (!amount.contains(QLatin1Char(',')))
        return amount;
    // Swaps both marks in one pass. Two whole-text replacements, one after the other, would turn
    // the marks just written back again.
    QString out = amount;
    for (QChar &c : out)
        if (c == QLatin1Char(','))
            c = QLatin1Char('.');
        else if (c == QLatin1Char('.'))
            c = QLatin1Char(',');
    return out;
}

// Compares learner numbers as trimmed text, so a number and a text that read alike are the same
// learner. Anything but an object gives an empty text, which matches nothing.
QString learnerOf(const Json &entry) {
    const Json &v = entry.is_object() ? entry.value("learner_number", Json()) : Json();
    return v.is_null() ? QString() : TypeUtil::textForm(v).trimmed();
}
} // namespace opening_balance_csv_detail

int OpeningBalanceCsv::addEntries(Json &list, Json entries) {
    using opening_balance_csv_detail::learnerOf;
    if (!list.is_array())
        list = Json::array();
    QHash<QString, size_t> at; // learner number -> place in the list
    for (size_t i = 0; i < list.size(); ++i) {
        const QString learner = learnerOf(list[i]);
        // If the list already holds a learner twice, the first place is the one that gets
        // replaced; the other stays untouched.
        if (!learner.isEmpty() && !at.contains(learner))
            at.insert(learner, i);
    }
    int replaced = 0;
    for (Json &e : entries) {
        const QString learner = learnerOf(e);
        const auto found = learner.isEmpty() ? at.cend() : at.constFind(learner);
        if (found != at.cend()) {
            list[*found] = std::move(e);
            ++replaced;
            continue;
        }
        // The place is noted before the push, when the size equals the index the entry will get. A
        // learner repeated within entries therefore replaces the earlier one: adding B, C, C to A,
        // B leaves A, B, C and returns 2.
        if (!learner.isEmpty())
            at.insert(learner, list.size());
        list.push_back(std::move(e));
    }
    return replaced;
}

OpeningBalanceImport OpeningBalanceCsv::read(const QString &fileName, const QByteArray &bytes) {
    using namespace opening_balance_csv_detail;
    if (bytes.isEmpty())
        return failed(QStringLiteral("Could not read file data"));
    if (QFileInfo(fileName).suffix().toLower() != QLatin1String("csv")) {
        OpeningBalanceImport out;
        out.outcome = OpeningBalanceImport::Outcome::NotCsv;
        return out;
    }
    const std::optional<QString> text = decode(bytes);
    if (!text)
        return failed(QStringLiteral("The file is not UTF-8 or UTF-16 text. Save it as CSV (UTF-8) and try again."));
    int unclosed = 0;
    QList<QStringList> rows = split(*text, &unclosed);
    Columns columns = rows.isEmpty() ? Columns() : columnsOf(rows.first());
    // Saved with semicolons between its cells, the file's header is one cell naming no column;
    // its quotes are judged by where its own cells begin.
    bool decimalComma = false;
    if (!columns.found()) {
        int unclosedBySemicolon = 0;
        QList<QStringList> bySemicolon = split(*text, &unclosedBySemicolon, QLatin1Char(';'));
        // The semicolon reading is adopted whole, rows, quote position and columns together, and
        // only when it finds the required columns. Otherwise the comma reading stays, and the
        // messages below speak of that one.
        if (const Columns c = bySemicolon.isEmpty() ? Columns() : columnsOf(bySemicolon.first()); c.found()) {
            rows = std::move(bySemicolon);
            unclosed = unclosedBySemicolon;
            columns = c;
            decimalComma = true;
        }
    }
    // Everything after such a quote would be one cell: its rows would vanish unreported.
    if (unclosed > 0)
        return failed(QStringLiteral("The file has a quote opened on line %1 that is never closed").arg(unclosed));
    if (rows.size() < 2)
        return failed(QStringLiteral("File is empty or has no data rows"));
    if (!columns.found())
        return failed(QStringLiteral("Could not find required columns. The file must contain \"Learner Number\" "
                                     "and \"Opening Balance\" columns."));
    const int number = columns.number, name = columns.name, balance = columns.balance;
    OpeningBalanceImport out;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList &row = rows[i];
        const QString learner = cell(row, number);
        if (learner.isEmpty()) {
            // Rows of blank cells are passed over silently; a row with other content but no
            // learner is reported. The number counts the header as row 1, and blank lines dropped
            // by split are not counted.
            if (std::any_of(row.begin(), row.end(), [](const QString &c) { return !c.trimmed().isEmpty(); }))
                out.withoutLearner << int(i + 1);
            continue;
        }
        // In a semicolon file "1.234,50" becomes "1,234.50". "2.500" has no comma, so it stays as
        // it is and is turned down below for its three decimals.
        const QString balanceText = decimalComma ? withDecimalPoint(cell(row, balance)) : cell(row, balance);
        const auto amount = readAmount(balanceText);
        if (!amount) {
            ++out.skipped;
            continue;
        }
        // Reading a second time separates the two reasons: "abc" has already been counted as
        // skipped, while "100.005" is a readable amount with too many decimals.
        if (!readTypedAmount(balanceText)) {
            ++out.tooManyDecimals;
            continue;
        }
        out.rows.push_back(Json{{"learner_number", learner}, {"learner_name", cell(row, name)}, {"balance", amount->toJson()}});
    }
    if (out.rows.empty()) {
        // failed() returns a fresh result, so the counts are saved first and put back; otherwise
        // the user would learn that nothing loaded but not why.
        const int skipped = out.skipped;
        const int tooManyDecimals = out.tooManyDecimals;
        const QList<int> withoutLearner = out.withoutLearner;
        out = failed(QStringLiteral("No valid data rows found in the file"));
        out.skipped = skipped;
        out.tooManyDecimals = tooManyDecimals;
        out.withoutLearner = withoutLearner;
        return out;
    }
    out.outcome = OpeningBalanceImport::Outcome::Loaded;
    return out;
}
