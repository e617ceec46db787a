// Imported tables: CSV in its encodings and separators, workbooks with shared strings, gaps and
// date cells, legacy workbooks, and the files that cannot be read (each refused with a sentence
// that names the file); then amounts and dates as bank statements write them.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "utils/tables/table_reader.h"
#include "utils/tables/table_values.h"

namespace table_reader_test_detail {
QString fixture(const char *name) { return QStringLiteral(QUORVALE_FIXTURES_DIR "/tables/") + QString::fromLatin1(name); }

struct ReadCase {
    const char *file;
    QList<QStringList> rows;
};

struct FailCase {
    const char *file;
    const char *errorPart; // a part of the message besides the file's name
};
} // namespace table_reader_test_detail

using table_reader_test_detail::fixture;

TEST(TableReader, ReadsEveryFormatIntoTextCellsKeepingColumnPositions) {
    using table_reader_test_detail::ReadCase;
    const ReadCase cases[] = {
        {"semicolon_bom_crlf.csv",
         {{"Date", "Description", "Reference", "Amount"},
          {"2026-01-05", "FEE PAYMENT \"OAK\"; ALPHA", "INV2026001", "1 500,00"},
          {"05/01/2026", "TWO\r\nLINES", "", "-"}}},
        {"utf16le.csv", {{"Date", "Amount"}, {"2026-01-05", "R 1 250,00"}}},
        {"utf16le_nobom.csv", {{"Date", "Amount"}, {"2026-01-05", "R 1 250,00"}}},
        {"latin1.csv", {{"Date", "Description"}, {"2026-01-05", QStringLiteral("CAF\u00c9 DU PARC")}}},
        // The first sheet by the workbook's order (stored as sheet2.xml), shared strings with rich
        // runs (phonetic text left out), a missing row 3 and missing cells kept in place, date
        // cells as dates, 2.5E3 as a plain number, inline, formula and truth-value cells.
        {"shared_strings_gaps.xlsx",
         {{"Date", "Description", "Reference", "Amount"},
          {"2026-01-05", "FEE PAYMENT OAK", "INV2026001 ", "1500.5"},
          {},
          {"2026-01-06", "", "", "2500"},
          {"2026-01-07", "FORMULA", "TRUE"}}},
        {"legacy.xls",
         {{"Date", "Description", "Debit", "Credit"},
          {"2026-01-05", "FEE PAYMENT OAK", "", "1500.25"},
          {"05/01/2026", "BANK CHARGES", "35"}}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.file);
        const TableReadResult r = TableReader::readFile(fixture(c.file));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.rows, c.rows);
    }
}

TEST(TableReader, RefusesWhatItCannotReadNamingTheFile) {
    using table_reader_test_detail::FailCase;
    const FailCase cases[] = {
        {"empty.csv", "is empty"},
        {"open_quote.csv", "quote opened on line 2"},
        {"not_a_workbook.xlsx", "not an Excel workbook"},
        {"bad_string_index.xlsx", "damaged text cell in row 2"},
        {"corrupt.xls", "damaged or password-protected"},
        {"no_such_file.csv", "could not be found"},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.file);
        const TableReadResult r = TableReader::readFile(fixture(c.file));
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.rows.isEmpty());
        EXPECT_TRUE(r.error.startsWith(QString::fromLatin1(c.file))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromLatin1(c.errorPart))) << r.error.toStdString();
    }
}

TEST(TableReader, RefusesOversizedFilesBeforeReadingThemAndTextThatIsNotAWorkbook) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("statement.csv"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(50 * 1024 * 1024)); // sparse: 50 MB on paper
    f.close();
    const TableReadResult r = TableReader::readFile(big);
    EXPECT_EQ(r.error, QStringLiteral("statement.csv is 50.0 MB; files up to 20 MB can be imported. Split the statement into shorter periods."));

    // A text file named .xlsx is refused as a workbook; a text export named .xls is read as text.
    const QString fakeXlsx = dir.filePath(QStringLiteral("fake.xlsx"));
    const QString textXls = dir.filePath(QStringLiteral("export.xls"));
    for (const QString &path : {fakeXlsx, textXls}) {
        QFile t(path);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("Date\tAmount\n2026-01-05\t10.00\n");
    }
    EXPECT_TRUE(TableReader::readFile(fakeXlsx).error.startsWith(QStringLiteral("fake.xlsx could not be opened as an Excel workbook")));
    const QList<QStringList> tabbed{{"Date", "Amount"}, {"2026-01-05", "10.00"}};
    EXPECT_EQ(TableReader::readFile(textXls).rows, tabbed);
}

TEST(TableReader, SplitsCsvEdgeCases) {
    struct Case {
        QByteArray bytes;
        QList<QStringList> rows;
    };
    const Case cases[] = {
        {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},             // no final line end
        {"a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},             // CR alone
        {"a,b,\n,,\n", {{"a", "b", ""}, {"", "", ""}}},       // empty cells at the ends
        {"\"a\"\"\"\"\",b\n", {{"a\"\"", "b"}}},               // doubled quotes inside quotes
        {"a;b,c;d\n", {{"a", "b,c", "d"}}},                   // semicolons win over fewer commas
        {"\"x;y\",z\n", {{"x;y", "z"}}},                      // a quoted separator is not counted
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const TableReadResult r = TableReader::readCsv(c.bytes, QStringLiteral("t.csv"));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.rows, c.rows);
    }
    EXPECT_EQ(TableReader::readCsv(QByteArray("a\0b", 3), QStringLiteral("bin.csv")).error, QStringLiteral("bin.csv is not a text file."));
}

TEST(TableValues, ReadsStatementAmounts) {
    struct Case {
        const char *cell;
        CellAmount::Kind kind;
        qint64 cents;
    };
    using K = CellAmount::Kind;
    const Case cases[] = {
        {"1250.00", K::Amount, 125000},     {"1,250.00", K::Amount, 125000},  {"R 1 250,00", K::Amount, 125000},
        {"1.250,00", K::Amount, 125000},    {"(150.00)", K::Amount, -15000},  {"-150", K::Amount, -15000},
        {"150.00-", K::Amount, -15000},     {"R-99.5", K::Amount, -9950},     {"ZAR 10", K::Amount, 1000},
        {"1,250", K::Amount, 125000},       {"1,5", K::Amount, 150},          {"1 250 000", K::Amount, 125000000},
        {"\u00a01\u00a0250,00", K::Amount, 125000},
        {"", K::Empty, 0},                  {"  -  ", K::Empty, 0},
        {"12abc", K::Unreadable, 0},        {"R", K::Unreadable, 0},          {"1.2.3,4,5", K::Unreadable, 0},
        {"99999999999999999999", K::Unreadable, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        const CellAmount a = TableValues::amount(QString::fromUtf8(c.cell));
        EXPECT_EQ(a.kind, c.kind);
        if (c.kind == K::Amount) {
            EXPECT_EQ(a.amount.cents(), c.cents);
        }
    }
}

TEST(TableValues, ReadsStatementDates) {
    const QDate jan5(2026, 1, 5);
    for (const char *cell : {"2026-01-05", "2026/01/05", "05/01/2026", "5/1/2026", "05-01-2026", "05.01.2026", "20260105",
                             "5 Jan 2026", "05 January 2026", "46027", "46027.75", "2026-01-05 14:30:00", "2026-01-05T14:30:00Z",
                             "05/01/2026 08:00"}) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(TableValues::date(QString::fromLatin1(cell)), jan5);
    }
    for (const char *cell : {"", "yesterday", "2026-13-05", "2026-02-29", "31/02/2026", "0", "-3", "5 Foo 2026"}) {
        SCOPED_TRACE(cell);
        EXPECT_FALSE(TableValues::date(QString::fromLatin1(cell)).isValid());
    }
    // The text of a date is what the "yyyy-MM-dd" format gives, years below 1000 and above 9999 included.
    for (const QDate &d : {jan5, QDate(12, 3, 4), QDate(9999, 12, 31), QDate(12026, 1, 5), QDate()}) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(TableValues::isoText(d), d.toString(QStringLiteral("yyyy-MM-dd")));
    }
    EXPECT_EQ(TableValues::isoText(jan5), QStringLiteral("2026-01-05"));
}
