#pragma once
// Reading learners' opening balances from a CSV file, on the client: the header row names the
// columns (several spellings each, English and Afrikaans), every later row with a learner number
// and a readable balance becomes an entry {"learner_number", "learner_name", "balance"}; a row
// without a learner number is left out and named.
//
// Cells stay text ("001" stays "001"); a balance is read as an amount ("R 2,500.00" is 2500.00,
// "(150.00)" is -150.00; a decimal comma such as "1 234,50" does not read) and a row whose
// balance does not read is skipped and counted, never imported as 0; so is one with more than two
// decimals ("100.005"), never rounded. UTF-8 (with or without a
// byte-order mark) and UTF-16 with a byte-order mark are read; rows may end in CRLF; quoted
// cells may hold commas, line breaks and doubled quotes.
//
// Cells are separated by commas, or by semicolons when only that finds the columns (a spreadsheet
// saved where the comma is the decimal mark): there an amount's comma is its decimal mark
// ("2 500,00", "1.234,50"), and one with both a comma and a point after it ("1,234.50") is skipped.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"
#include "utils/money/money.h"

struct OpeningBalanceImport {
    enum class Outcome { Loaded, NotCsv, Failed };
    Outcome outcome = Outcome::Failed;
    // Failed: the failure's text, shown after "Error loading file: ".
    QString message;
    Json rows = Json::array();
    int skipped = 0; // rows with a learner number whose balance did not read
    // Rows with a learner number whose balance has more than two decimals: refused, never
    // rounded to the cent (counted apart from `skipped`, so the page can say why).
    int tooManyDecimals = 0;
    // Rows left out for having no learner number, by their place among the file's rows (the header
    // is row 1, blank lines are no rows); a row of blank cells only is not counted.
    QList<int> withoutLearner;
};

namespace OpeningBalanceCsv {
// An amount typed or read from a cell: an "R" and blanks around it are ignored, "," and blanks
// only between thousands ("2,500", "1 500"), brackets make it negative. None when nothing
// readable is left, a separator stands elsewhere ("1234,50", "1 234,50") or it is out of range.
std::optional<Money> readAmount(const QString &text);
// readAmount() of an amount typed into a field, which may carry at most two decimals: "2500.555"
// is refused rather than stored as 2500.56.
std::optional<Money> readTypedAmount(const QString &text);
// The position of the first header equal to the first alias found (aliases in their order); -1.
int findColumnIndex(const QStringList &headers, const QStringList &aliases);
// The rows of a CSV text; empty lines are dropped.
// A quote opens a quoted field only at the start of a field ("O\"Neill" keeps its quote).
// `unclosedLine` gets the line (from 1) of a quote that is never closed, else 0.
QList<QStringList> split(const QString &text, int *unclosedLine = nullptr, QChar separator = QLatin1Char(','));
// The whole reading of a chosen file.
OpeningBalanceImport read(const QString &fileName, const QByteArray &bytes);
// Adds entries to a list of opening balances, one balance per learner: an entry whose learner
// number (without surrounding blanks) is listed already replaces that entry in its place, since
// a second entry would give the learner both balances. Returns how many entries were replaced.
int addEntries(Json &list, Json entries);

extern const QStringList kLearnerNumberAliases;
extern const QStringList kLearnerNameAliases;
extern const QStringList kBalanceAliases;
} // namespace OpeningBalanceCsv
