// Reading opening balances from CSV: column aliases in their order, quoting, byte-order marks,
// line ends and encodings, amounts in their written forms, skipped rows and the refusals.
#include <QStringEncoder>
#include <gtest/gtest.h>

#include "models/accounting/opening_balance_csv.h"

namespace opening_balance_csv_test {
using Outcome = OpeningBalanceImport::Outcome;

// Joins the rows as number;name;balance with "|" between them, so one string checks content and
// order. The balance is dumped as JSON, which shows it is held as a real (2500.0), and a missing
// name must be empty text, as in "L1;;2500.0".
std::string rowsOf(const OpeningBalanceImport &r) {
    std::string out;
    for (const Json &e : r.rows)
        out += (out.empty() ? "" : "|") + e["learner_number"].get<std::string>() + ";" + e["learner_name"].get<std::string>() +
               ";" + e["balance"].dump();
    return out;
}

// The alias list sets the priority, not the place in the file. In the first row "number" and
// "amount" stand further left, yet "learner number" (1) and "balance" (3) win because their
// aliases rank higher. A lone "learner" is the name column, never the number, and -1 means no
// column matched.
TEST(OpeningBalanceCsvTest, ColumnsByAliasOrderNotColumnOrder) {
    using namespace OpeningBalanceCsv;
    struct Case {
        QStringList headers;
        int number, name, balance;
    } cases[] = {
        {{"number", "learner number", "amount", "balance"}, 1, -1, 3},
        {{"learner", "balance"}, -1, 0, 1},
        {{"leerdernommer", "naam", "balans"}, 0, 1, 2},
        {{"student name", "learner_no", "opening balans"}, 1, 0, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.headers.join(",").toStdString());
        EXPECT_EQ(findColumnIndex(k.headers, kLearnerNumberAliases), k.number);
        EXPECT_EQ(findColumnIndex(k.headers, kLearnerNameAliases), k.name);
        EXPECT_EQ(findColumnIndex(k.headers, kBalanceAliases), k.balance);
    }
}

// Brackets or a leading minus make an amount negative, but "--150" is refused. One R may stand in
// front, also after the minus ("-R150") or before the bracket, but not behind the digits or twice.
// Exponents are refused too, so "1e5" does not become 100000.
TEST(OpeningBalanceCsvTest, AmountsInTheirWrittenForms) {
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"2500", 250000}, {"R 2,500.00", 250000}, {"2,500", 250000}, {"(150.00)", -15000}, {"R (150.00)", -15000},
        {"-150", -15000},  {" 99.5 ", 9950},       {"abc", std::nullopt}, {"--150", std::nullopt}, {"", std::nullopt},
        {"12abc", std::nullopt}, {"1e5", std::nullopt}, {"-R150", -15000}, {"12R34", std::nullopt}, {"2500R", std::nullopt},
        {"R R 5", std::nullopt},
        // "," and blanks only between thousands; a decimal comma is refused, never read as one.
        {"1 500", 150000}, {"1,234,567.50", 123456750}, {"(1 500)", -150000}, {"1234,50", std::nullopt},
        {"1 234,50", std::nullopt}, {"1.234,50", std::nullopt}, {"1,5", std::nullopt}, {"1500,50", std::nullopt},
        {"1,500 000", std::nullopt}, {",500", std::nullopt},
    };
    for (const auto &[text, cents] : cases) {
        SCOPED_TRACE(text);
        const auto m = OpeningBalanceCsv::readAmount(QString::fromUtf8(text));
        // Refused text has to be empty here rather than zero, since a zero would be imported as a
        // real balance.
        EXPECT_EQ(m ? std::optional<qint64>(m->cents()) : std::nullopt, cents);
    }
}

// Runs the whole reader over the bytes of a file. The extension is judged without regard to case
// ("bom.CSV" loads), and a spreadsheet is told by its name: "sheet.xls" holds a single letter and
// is still NotCsv, an outcome of its own with no message. A file with columns but no usable row is
// Failed.
TEST(OpeningBalanceCsvTest, ReadsFilesAsWritten) {
    struct Case {
        const char *name;
        QByteArray bytes;
        Outcome outcome;
        std::string rows;
        int skipped;
        const char *message;
        QList<int> withoutLearner = {}; // rows left out for want of a learner number (the header is row 1)
        int tooManyDecimals = 0;
    } cases[] = {
        {"plain.csv", "Learner Number,Name,Balance\n001,Ann,2500\n\n002,Ben,-150\n", Outcome::Loaded,
         "001;Ann;2500.0|002;Ben;-150.0", 0, ""},
        {"bom.CSV", "\xEF\xBB\xBFLearner_Number,Opening Balance\r\nL1,\"R 2,500.00\"\r\nL2,(150.00)\r\n", Outcome::Loaded,
         "L1;;2500.0|L2;;-150.0", 0, ""},
        {"quotes.csv", "learner #,learner name,amount\n\"007\",\"Smith, \"\"JJ\"\"\",10\n", Outcome::Loaded,
         "007;Smith, \"JJ\";10.0", 0, ""},
        {"skips.csv", "number,balance\nA,abc\nB,\nC\n,5\nD,7\n", Outcome::Loaded, "D;;7.0", 3, "", {5}},
        // Rows of blank cells only are not rows of data; blank lines are no rows at all.
        {"blanks.csv", "number,name,balance\n,Ann,5\n\n , ,\n,,\nA,,1\n  ,Ben,\n", Outcome::Loaded, "A;;1.0", 0, "", {2, 6}},
        {"comma.csv", "number,balance\nA,\"1 234,50\"\nB,\"1 500\"\nC,\"1500,50\"\n", Outcome::Loaded, "B;;1500.0", 2, ""},
        // A third decimal is refused, never rounded to the cent; counted apart from the unreadable.
        {"cents.csv", "number,balance\nA,100.005\nB,\"R 1,500.50\"\nC,(2.999)\nD,x\n", Outcome::Loaded, "B;;1500.5", 1, "",
         {}, 2},
        {"allcents.csv", "number,balance\nA,100.005\n", Outcome::Failed, "", 0, "No valid data rows found in the file",
         {}, 1},
        {"header.csv", "Learner Number,Balance\n", Outcome::Failed, "", 0, "File is empty or has no data rows"},
        {"noheader.csv", "L001,2500\nL002,100\n", Outcome::Failed, "", 0,
         "Could not find required columns. The file must contain \"Learner Number\" and \"Opening Balance\" columns."},
        {"none.csv", "number,balance\n,5\nA,x\n", Outcome::Failed, "", 1, "No valid data rows found in the file", {2}},
        {"empty.csv", "", Outcome::Failed, "", 0, "Could not read file data"},
        {"sheet.xlsx", "PK\x03\x04", Outcome::NotCsv, "", 0, ""},
        {"sheet.xls", "x", Outcome::NotCsv, "", 0, ""},
        // A quote inside a field is the name's own; one that opens a field and never closes
        // would swallow the rest of the file.
        {"quote.csv", "number,name,balance\n001,O\"Neill,200\n002,\"Jones, A\",300\n", Outcome::Loaded,
         "001;O\"Neill;200.0|002;Jones, A;300.0", 0, ""},
        {"open.csv", "number,name,balance\n001,Smith,100\n002,\"Neill,200\n003,Jones,300\n", Outcome::Failed, "", 0,
         "The file has a quote opened on line 3 that is never closed"},
        // Semicolons between the cells: the comma there is the amounts' decimal mark.
        {"semicolons.csv",
         "\xEF\xBB\xBFLearner Number;Name;Opening Balance\r\nL1;\"Smith, J\";\"R 2 500,00\"\r\n\r\nL2;Ben;1.234,50\r\n"
         "L3;Cy;-150\r\nL4;Di;99.5\r\nL5;Ed;(1,5)\r\nL6;Flo;\"1,234.50\"\r\nL7;Gus;1,234\r\n",
         Outcome::Loaded, "L1;Smith, J;2500.0|L2;Ben;1234.5|L3;Cy;-150.0|L4;Di;99.5|L5;Ed;-1.5", 1, "", {}, 1},
        // Its quotes open only at the start of its own cells.
        {"semiquote.csv", "number;name;balance\nA;x,\"y;5\n", Outcome::Loaded, "A;x,\"y;5.0", 0, ""},
        {"semiopen.csv", "number;name;balance\nA;\"x;5\n", Outcome::Failed, "", 0,
         "The file has a quote opened on line 2 that is never closed"},
        // A comma file keeps its commas even with a semicolon in a cell.
        {"commas.csv", "number,name,balance\nA,\"x;y\",\"1,500\"\nB,p;q,2\n", Outcome::Loaded, "A;x;y;1500.0|B;p;q;2.0", 0, ""},
        {"neither.csv", "learner;amount\nA;5\n", Outcome::Failed, "", 0,
         "Could not find required columns. The file must contain \"Learner Number\" and \"Opening Balance\" columns."},
        {"latin1.csv", "number,balance\n\xE9\xE9,5\n", Outcome::Failed, "", 0,
         "The file is not UTF-8 or UTF-16 text. Save it as CSV (UTF-8) and try again."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const OpeningBalanceImport r = OpeningBalanceCsv::read(QString::fromLatin1(k.name), k.bytes);
        EXPECT_EQ(r.outcome, k.outcome);
        EXPECT_EQ(rowsOf(r), k.rows);
        // Counts rows that name a learner but have no readable balance. In skips.csv these are A
        // with "abc", B with an empty cell and C with no cell at all, so 3.
        EXPECT_EQ(r.skipped, k.skipped);
        EXPECT_EQ(r.message.toStdString(), k.message);
        // The learner number is looked at before the balance, so "  ,Ben," in blanks.csv lands
        // here and is not counted as skipped. It is row 6: the header is 1, the empty line is not
        // numbered, but the two rows of blank cells take 3 and 4.
        EXPECT_EQ(r.withoutLearner, k.withoutLearner);
        // What the comma means decides this count. In semicolons.csv it is the decimal mark, so
        // 1,234 has three decimals and is counted here, while "1,234.50" fits neither form and is
        // skipped. The count is kept on failure too, as allcents.csv shows.
        EXPECT_EQ(r.tooManyDecimals, k.tooManyDecimals);
    }
}

TEST(OpeningBalanceCsvTest, Utf16AndLargeFiles) {
    // The encoder writes no byte-order mark unless asked, so FF FE is put in front by hand; the
    // reader can then tell the encoding from it.
    QStringEncoder le(QStringEncoder::Utf16LE);
    const QByteArray utf16 = QByteArray("\xFF\xFE") + QByteArray(le.encode(QStringLiteral("Naam,Leerdernommer,Balans\nZoë,L9,12.5\n")));
    const auto r = OpeningBalanceCsv::read(QStringLiteral("u16.csv"), utf16);
    EXPECT_EQ(r.outcome, Outcome::Loaded);
    EXPECT_EQ(rowsOf(r), "L9;Zoë;12.5");
    QByteArray big = "learner_number,balance\n";
    for (int i = 0; i < 5000; ++i)
        big += QByteArray::number(i) + ",1.01\n";
    const auto many = OpeningBalanceCsv::read(QStringLiteral("big.csv"), big);
    // Stops the test before the first row is indexed if the rows are missing. The 5000 rows show
    // that nothing is cut off, and the number "0" must stay text.
    ASSERT_EQ(many.rows.size(), 5000u);
    EXPECT_EQ(many.rows[0]["learner_number"], "0");
}
// Entries are matched on the learner number as text without outer blanks: "L1" and " L1 " are one
// learner, "001" and "0001" are two. A match takes the old entry's place with the whole new entry,
// its blanks included, so the order of the list stays.
TEST(OpeningBalanceCsvTest, OneBalancePerLearnerNumber) {
    const auto entry = [](const char *learner, double balance) {
        return Json{{"learner_number", learner}, {"learner_name", "x"}, {"balance", balance}};
    };
    struct Case {
        const char *what;
        Json list, entries;
        std::string learnersAfter; // learner number=balance, in list order
        int replaced;
    } cases[] = {
        {"new learners are added in order", Json::array({entry("001", 100)}), Json::array({entry("002", 200), entry("003", 300)}),
         "001=100.0|002=200.0|003=300.0", 0},
        {"the same file again replaces, never doubles", Json::array({entry("001", 100), entry("002", 200)}),
         Json::array({entry("001", 150), entry("002", 200)}), "001=150.0|002=200.0", 2},
        {"blanks around the number are the same learner", Json::array({entry("L1", 10)}), Json::array({entry(" L1 ", 20)}),
         " L1 =20.0", 1},
        {"a learner twice in one file keeps the last", Json::array(), Json::array({entry("001", 1), entry("001", 2)}), "001=2.0",
         1},
        {"another number is another learner", Json::array({entry("001", 1)}), Json::array({entry("0001", 2)}),
         "001=1.0|0001=2.0", 0},
    };
    // The row is not const because addEntries changes the list it is given.
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The result counts replacements, also those within one batch: into an empty list, "001"
        // with 1 and then "001" with 2 leaves 2.0 and counts 1.
        const int replaced = OpeningBalanceCsv::addEntries(k.list, k.entries);
        std::string learners;
        for (const Json &e : k.list)
            learners += (learners.empty() ? "" : "|") + e["learner_number"].get<std::string>() + "=" + e["balance"].dump();
        EXPECT_EQ(learners, k.learnersAfter);
        EXPECT_EQ(replaced, k.replaced);
    }
}
} // namespace opening_balance_csv_test
