// Imported tables: CSV in its encodings and separators, workbooks with shared strings, gaps and
// date cells, legacy workbooks, and the files that cannot be read (each refused with a sentence
// that names the file); then amounts and dates as bank statements write them.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <random>

#include "utils/documents/xlsx_writer.h"
#include "utils/fee_imports/bank_statement.h"
#include "utils/tables/sheet_scanner.h"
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

void le(QByteArray &out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// A workbook of the given parts, stored without compression (the reader does not check sums).
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &parts) {
    QByteArray out, central;
    for (const auto &[name, data] : parts) {
        const quint32 offset = quint32(out.size());
        for (QByteArray *h : {&out, &central}) {
            le(*h, h == &out ? 0x04034b50 : 0x02014b50, 4);
            if (h == &central)
                le(*h, 20, 2); // made by
            le(*h, 20, 2);     // needed
            le(*h, 0, 2);      // flags
            le(*h, 0, 2);      // stored
            le(*h, 0, 4);      // time and date
            le(*h, 0, 4);      // sum
            le(*h, quint32(data.size()), 4);
            le(*h, quint32(data.size()), 4);
            le(*h, quint32(name.size()), 2);
            le(*h, 0, 2); // extra
            if (h == &central) {
                le(*h, 0, 2); // comment
                le(*h, 0, 2); // disk
                le(*h, 0, 2); // internal attributes
                le(*h, 0, 4); // external attributes
                le(*h, offset, 4);
            }
            h->append(name);
        }
        out.append(data);
    }
    const quint32 at = quint32(out.size());
    out.append(central);
    le(out, 0x06054b50, 4);
    le(out, 0, 4);
    le(out, quint32(parts.size()), 2);
    le(out, quint32(parts.size()), 2);
    le(out, quint32(central.size()), 4);
    le(out, at, 4);
    le(out, 0, 2);
    return out;
}

const QByteArray kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const QByteArray kNs = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// A workbook whose first sheet holds `rowsXml` (inside sheetData), with those shared strings and
// style 1 a date.
QByteArray workbookOf(const QByteArray &rowsXml, const QByteArray &stringsXml) {
    const QByteArray styles = kHead + "<styleSheet" + kNs + R"(><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
    QList<std::pair<QByteArray, QByteArray>> parts{{"xl/styles.xml", styles}};
    if (!stringsXml.isNull())
        parts.append({"xl/sharedStrings.xml", stringsXml});
    parts.append({"xl/worksheets/sheet1.xml", rowsXml.startsWith("<?xml") || rowsXml.startsWith("\xEF") ? rowsXml
                                                   : kHead + "<worksheet" + kNs + "><sheetData>" + rowsXml + "</sheetData></worksheet>"});
    return zipOf(parts);
}

QByteArray sst(const QByteArray &items) { return kHead + "<sst" + kNs + ">" + items + "</sst>"; }

QByteArray partOf(const QByteArray &workbook, const char *name) {
    // The stored part lies between its local header (30 bytes and the name) and the next header.
    const qsizetype at = workbook.indexOf(QByteArray(name));
    const qsizetype start = at + qsizetype(qstrlen(name));
    const auto *p = reinterpret_cast<const uchar *>(workbook.constData() + at - 30);
    const quint32 size = quint32(p[18]) | quint32(p[19]) << 8 | quint32(p[20]) << 16 | quint32(p[21]) << 24;
    return workbook.mid(start, size);
}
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
        // Text that is not UTF-8 is read as the Western code page Windows writes, where 0x80-0x9F
        // are signs (’ – €) rather than control characters.
        {"windows1252.csv",
         {{"Name", "Description", "Amount"}, {QStringLiteral("O\u2019Brien"), QStringLiteral("Fees \u2013 Term 1"), QStringLiteral("\u20ac 20")}}},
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
        EXPECT_EQ(r.rows(), c.rows);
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
        EXPECT_TRUE(r.cells.isEmpty());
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
    EXPECT_EQ(TableReader::readFile(textXls).rows(), tabbed);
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
        EXPECT_EQ(r.rows(), c.rows);
    }
    EXPECT_EQ(TableReader::readCsv(QByteArray("a\0b", 3), QStringLiteral("bin.csv")).error, QStringLiteral("bin.csv is not a text file."));
}

// The workbook scanner reads what the general XML reader reads, cell for cell and error for
// error; what it does not read it leaves to that reader. Each case says whether the scanner
// reads the sheet itself, so a fall-back cannot hide a scanner that reads nothing, and how many
// rows its tight loop read and left to the tag-by-tag reading, so neither can hide the other.
TEST(TableReader, WorkbookScannerGivesTheXmlReadersCells) {
    using namespace table_reader_test_detail;
    const QByteArray strings = sst(R"(<si><t>Date</t></si><si><t xml:space="preserve"> Fish &amp; Chips </t></si>)"
                                   R"(<si><r><t>Rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>)"
                                   R"(<si><t>&#x41;&#66;&lt;&gt;&quot;&apos; &#x1F600; caf)" "\xC3\xA9" R"(</t></si><si/><si><t/></si>)");
    struct Case {
        const char *name;
        QByteArray sheet;        // rows, or a whole sheet part
        QByteArray strings;      // shared strings part; null for none
        bool scannerReadsSheet;  // false: left to the XML reader
        SheetScanner::Counts rows; // read by the tight loop, and tag by tag (up to any give-up)
        const char *errorPart;   // nullptr when the workbook is read
    };
    const Case cases[] = {
        {"shared strings, gaps, self-closed cells and rows",
         R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row><row r="3"/>)"
         R"(<row r="4" spans="1:4"><c r="B4" t="s"><v>2</v></c><c r="D4" s="1"/><c r="E4" t="s"><v>3</v></c><c r="F4" t="s"><v>4</v></c></row>)"
         R"(<row r="5"><c r="A5" t="s"><v>5</v></c><c r="B5"/></row>)",
         strings, true, {1, 3}, nullptr},
        {"numbers, dates and huge values",
         R"(<row r="1"><c r="A1" s="1"><v>46027</v></c><c r="B1" s="1"><v>46027.75</v></c><c r="C1" s="1"><v>46027.99999999999</v></c>)"
         R"(<c r="D1" s="1"><v>0.5</v></c><c r="E1" s="1"><v>99999999</v></c><c r="F1" s="1"><v>-3</v></c><c r="G1" s="1"><v>4.6027E4</v></c></row>)"
         R"(<row r="2"><c r="A2"><v>1.7976931348623157E308</v></c><c r="B2"><v>123456789012345678901234567890</v></c>)"
         R"(<c r="C2"><v>-1E-7</v></c><c r="D2"><v>2.5e3</v></c><c r="E2"><v>1500.50</v></c><c r="F2" s="1"><v></v></c><c r="G2"><v/></c></row>)",
         {}, true, {1, 1}, nullptr},
        {"inline, formula, truth and error cells; references and entities",
         R"(<row><c t="inlineStr"><is><t>a&amp;b &#13;c</t></is></c><c t="inlineStr"><is><r><t>x</t></r><r><t>y</t></r><rPh><t>z</t></rPh></is></c>)"
         R"(<c t="str"><f>A1&amp;"!"</f><v>a&amp;b!</v></c><c t="b"><v>1</v></c><c t="b"><v>0</v></c><c t="e"><v>#DIV/0!</v></c>)"
         R"(<c r="h1" t="inlineStr"><is><t>lower-case reference</t></is></c><c   r = 'I1'   t = "inlineStr" ><is><t>spaced</t></is></c></row>)",
         {}, true, {0, 1}, nullptr},
        {"prefixed elements and attributes",
         kHead + R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:y="urn:y"><x:sheetData>)"
                 R"(<x:row r="1" y:height="2"><x:c r="A1" t="inlineStr"><x:is><x:t>prefixed</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>)",
         {}, true, {0, 1}, nullptr},
        {"a shared-string index out of range", R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>99</v></c></row>)", strings,
         false, {0, 1}, "damaged text cell in row 1"},
        {"a shared-string index that is no number", R"(<row r="1"><c r="A1" t="s"><v>x</v></c></row>)", strings, false, {0, 1},
         "damaged text cell in row 1"},
        {"no shared strings at all", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", {}, false, {0, 1}, "damaged text cell in row 1"},
        {"cells out of order", R"(<row r="1"><c r="C1"><v>3</v></c><c r="A1"><v>1</v></c></row>)", {}, false, {0, 1}, nullptr},
        {"a cell written twice", R"(<row r="1"><c r="A1"><v>1</v></c><c r="A1"><v>2</v></c></row>)", {}, false, {0, 1}, nullptr},
        {"rows out of order", R"(<row r="2"><c><v>2</v></c></row><row r="1"><c><v>1</v></c></row>)", {}, false, {0, 1}, "damaged worksheet (row 1)"},
        {"row zero", R"(<row r="0"><c><v>1</v></c></row>)", {}, false, {0, 0}, "damaged worksheet (row 0)"},
        {"a reference without letters", R"(<row r="1"><c r="12"><v>1</v></c></row>)", {}, false, {0, 1}, "damaged cell reference in row 1"},
        {"a column past XFD", R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)", {}, false, {0, 1}, "damaged cell reference in row 1"},
        {"a reference written with an entity", R"(<row r="1"><c r="A&#66;1"><v>1</v></c></row>)", {}, false, {0, 1}, nullptr},
        {"CDATA", R"(<row r="1"><c t="inlineStr"><is><t><![CDATA[x<y]]></t></is></c></row>)", {}, false, {0, 1}, nullptr},
        {"a comment", R"(<row r="1"><!-- note --><c><v>1</v></c></row>)", {}, false, {0, 1}, nullptr},
        {"a line end XML rewrites", "<row r=\"1\"><c t=\"inlineStr\"><is><t>two\r\nlines</t></is></c></row>", {}, false, {0, 1}, nullptr},
        {"an unknown entity", R"(<row r="1"><c t="inlineStr"><is><t>&nbsp;</t></is></c></row>)", {}, false, {0, 1}, "damaged worksheet"},
        {"a character reference to nothing", R"(<row r="1"><c t="inlineStr"><is><t>&#0;</t></is></c></row>)", {}, false, {0, 1}, "damaged worksheet"},
        {"an element inside a value", R"(<row r="1"><c><v>1<b/></v></c></row>)", {}, false, {0, 1}, "damaged worksheet"},
        {"a repeated attribute", R"(<row r="1"><c r="A1" r="B1"><v>1</v></c></row>)", {}, false, {0, 1}, "damaged worksheet"},
        {"an undeclared prefix", R"(<row r="1"><q:c r="A1"><v>1</v></q:c></row>)", {}, false, {0, 1}, "damaged worksheet"},
        {"mismatched tags", R"(<row r="1"><c r="A1"><v>1</v></row></c>)", {}, false, {0, 1}, "damaged worksheet"},
        {"a cut-off sheet", kHead + "<worksheet" + kNs + R"(><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)", {}, false, {1, 0},
         "damaged worksheet"},
        {"bytes that are not UTF-8", "<row r=\"1\"><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>", {}, false, {0, 0}, "damaged worksheet"},
        {"another encoding declared", R"(<?xml version="1.0" encoding="ISO-8859-1"?><worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)",
         {}, false, {0, 0}, nullptr},
        // The XML reader keeps the strings read before the damage.
        {"damaged shared strings", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", sst("<si><t>a</t></si><si><t>b"), false, {0, 1}, nullptr},
        {"an empty sheet", "", {}, true, {0, 0}, "has an empty first worksheet"},
        // The tight loop's own shapes, and the ones it leaves to the tag-by-tag reading.
        {"every value the tight loop reads",
         R"(<row r="1" spans="1:9"><c r="A1" s="1"><v>46027</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="inlineStr"><is><t xml:space="preserve"> caf)"
         "\xC3\xA9" R"( </t></is></c><c r="E1" t="b"><v>1</v></c><c r="F1" t="str"><v>x+y</v></c><c r="G1"></c><c r="H1"><v>1.5E3</v></c>)"
         R"(<c r="I1" t="e"><v>#N/A</v></c><c r="J1" s="0"><v>-0.25</v></c><c r="K1" t="inlineStr"><is><t></t></is></c><c r="L1"><v></v></c></row>)"
         R"(<row r="4"><c r="B4" s="1" t="n"><v>46028.5</v></c><c r="AA4" t="s"><v>0</v></c></row>)",
         strings, true, {2, 0}, nullptr},
        {"attributes in another order", R"(<row r="1"><c r="A1" t="s" s="1"><v>0</v></c></row><row spans="1:1" r="2"><c r="A2"><v>2</v></c></row>)",
         strings, true, {0, 2}, nullptr},
        {"blanks inside and between tags",
         "<row r=\"1\">\n  <c r=\"A1\"><v>1</v></c>\n</row><row r=\"2\" ><c r=\"A2\"><v>2</v></c></row><row r=\"3\"><c r=\"A3\" ><v>3</v></c></row>"
         "<row r=\"4\"><c r=\"A4\"><v>4</v></c ></row>",
         {}, true, {0, 4}, nullptr},
        {"self-closed cells and values", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" s="1"/></row><row r="2"><c r="A2"><v/></c></row>)", {}, true,
         {0, 2}, nullptr},
        {"entities in inline strings and values",
         R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Fish &amp; Chips</t></is></c></row><row r="2"><c r="A2" t="str"><v>&lt;b&gt;</v></c></row>)", {},
         true, {0, 2}, nullptr},
        {"a value longer than the tight loop holds",
         R"(<row r="1"><c r="A1" t="str"><v>)" + QByteArray(64, 'x') + R"(</v></c></row><row r="2"><c r="A2" t="str"><v>)" + QByteArray(65, 'y') +
             R"(</v></c></row>)",
         {}, true, {1, 1}, nullptr},
        {"missing references", R"(<row r="1"><c><v>1</v></c><c r="B1"><v>2</v></c></row><row><c r="A2"><v>3</v></c></row>)", {}, true, {0, 2},
         nullptr},
        {"lower-case references and other children",
         R"(<row r="1"><c r="a1"><v>1</v></c></row><row r="2"><c r="A2"><f>1+1</f><v>2</v></c></row><row r="3"><c r="A3" t="inlineStr"><is><r><t>rich</t></r></is></c></row>)",
         {}, true, {0, 3}, nullptr},
        // Rows 2 to 4 are added, then taken back with the cells before the formula when the
        // tight loop steps aside.
        {"a row left half-way", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="5"><c r="A5" t="inlineStr"><is><t>kept</t></is></c><c r="C5"><v>2</v></c>)"
         R"(<c r="D5"><v>3</v><f>1+2</f></c></row><row r="6"><c r="B6"><v>4</v></c></row>)",
         {}, true, {2, 1}, nullptr},
        {"a shared-string index past the table in a plain row", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="s"><v>6</v></c></row>)",
         strings, false, {1, 1}, "damaged text cell in row 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray book = workbookOf(c.sheet, c.strings);
        const TableReadResult scanned = TableReader::readXlsx(book, QStringLiteral("t.xlsx"));
        const TableReadResult general = TableReader::readXlsx(book, QStringLiteral("t.xlsx"), TableReader::XmlReading::XmlReaderOnly);
        EXPECT_EQ(scanned.error, general.error);
        EXPECT_EQ(scanned.rows(), general.rows());
        if (c.errorPart)
            EXPECT_TRUE(general.error.contains(QString::fromLatin1(c.errorPart))) << general.error.toStdString();
        else
            EXPECT_TRUE(general.ok()) << general.error.toStdString();
        // The scanner on its own, over the same parts.
        CellTable table;
        QList<CellTable::Span> spans;
        if (!c.strings.isNull())
            SheetScanner::sharedStrings(partOf(book, "xl/sharedStrings.xml"), table, spans); // damaged ones add nothing
        SheetScanner::Counts rows{-1, -1};
        const bool read = SheetScanner::sheet(partOf(book, "xl/worksheets/sheet1.xml"), spans, {1}, false, table, &rows);
        EXPECT_EQ(read, c.scannerReadsSheet);
        EXPECT_EQ(rows.fast, c.rows.fast);
        EXPECT_EQ(rows.general, c.rows.general);
    }
    // The string items: plain and entity-bearing ones by the tight loop; rich, self-closed and
    // empty-element ones tag by tag.
    {
        CellTable table;
        QList<CellTable::Span> spans;
        SheetScanner::Counts items;
        ASSERT_TRUE(SheetScanner::sharedStrings(partOf(workbookOf("", strings), "xl/sharedStrings.xml"), table, spans, &items));
        EXPECT_EQ(items.fast, 3);
        EXPECT_EQ(items.general, 3);
    }
    // The first case spelled out: shared strings with entities, rich runs without phonetic text,
    // empty items, gaps kept, empty cells and rows at the ends left out.
    const TableReadResult r = TableReader::readXlsx(workbookOf(cases[0].sheet, strings), QStringLiteral("t.xlsx"));
    const QList<QStringList> expected{{"Date", "", " Fish & Chips "}, {}, {}, {"", "Rich text", "", "", QStringLiteral("AB<>\"' \U0001F600 caf\u00e9")}};
    EXPECT_EQ(r.rows(), expected);
}

// Sheets made at random from the shapes the tight loop reads and the ones it leaves, mixed within
// rows and sheets (gaps, cells out of order, missing references, other attribute orders, blanks,
// entities, formulas, damaged string indexes): the scanner gives the XML reader's cells and errors for every one.
TEST(TableReader, WorkbookScannerMatchesTheXmlReaderOnMixedShapes) {
    using namespace table_reader_test_detail;
    const QByteArray strings = sst(R"(<si><t>a</t></si><si><t>b &amp; c</t></si><si><t/></si><si><t>d</t></si>)");
    std::mt19937 random(46);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const char *const values[] = {"<v>12</v>", "<v>46027.5</v>", "<v>1.5E3</v>", "<v>-0.25</v>", "<v></v>", "<v/>", "<v>1</v>", "<v>3</v>", "<v>7</v>",
                                  "<f>1+1</f><v>2</v>", "<v>x &lt; y</v>"};
    const char *const inlines[] = {"<is><t>plain</t></is>", "<is><t>a &amp; b</t></is>", "<is><t xml:space=\"preserve\"> x </t></is>",
                                   "<is><r><t>ri</t></r><r><t>ch</t></r></is>", "<is><t></t></is>"};
    const char *const types[] = {"", " t=\"s\"", " t=\"n\"", " t=\"str\"", " t=\"b\"", " t=\"e\"", " t=\"inlineStr\""};
    SheetScanner::Counts total;
    for (int sheet = 0; sheet < 400; ++sheet) {
        QByteArray rows;
        int row = 0;
        for (int r = pick(6); r > 0; --r) {
            row += 1 + (pick(4) == 0 ? pick(3) : 0);
            rows += pick(12) == 0 ? QByteArray("<row>") : "<row r=\"" + QByteArray::number(row) + (pick(3) == 0 ? "\" spans=\"1:5\">" : "\">");
            int col = 0;
            for (int c = pick(6); c > 0; --c) {
                col = pick(25) == 0 ? std::max(1, col - pick(3)) : col + 1 + (pick(4) == 0 ? pick(30) : 0); // now and then out of order
                QByteArray letters;
                for (int n = col; n > 0; n = (n - 1) / 26)
                    letters.prepend(char('A' + (n - 1) % 26));
                const QByteArray ref = pick(15) == 0 ? QByteArray() : " r=\"" + (pick(20) == 0 ? letters.toLower() : letters) + QByteArray::number(row) + "\"";
                const int type = pick(7);
                const QByteArray style = pick(3) == 0 ? QByteArray(" s=\"1\"") : pick(5) == 0 ? QByteArray(" s=\"0\"") : QByteArray();
                rows += "<c" + ref + (pick(8) == 0 ? types[type] + style : style + types[type]);
                if (pick(12) == 0) {
                    rows += "/>";
                } else {
                    rows += pick(15) == 0 ? " >" : ">";
                    rows += type == 6 && pick(6) != 0 ? inlines[pick(5)] : values[pick(11)];
                    rows += "</c>";
                }
                if (pick(15) == 0)
                    rows += "\n ";
            }
            rows += "</row>";
        }
        SCOPED_TRACE(rows.toStdString());
        const QByteArray book = workbookOf(rows, strings);
        const TableReadResult scanned = TableReader::readXlsx(book, QStringLiteral("t.xlsx"));
        const TableReadResult general = TableReader::readXlsx(book, QStringLiteral("t.xlsx"), TableReader::XmlReading::XmlReaderOnly);
        ASSERT_EQ(scanned.error, general.error);
        ASSERT_EQ(scanned.rows(), general.rows());
        CellTable table;
        QList<CellTable::Span> spans;
        SheetScanner::sharedStrings(partOf(book, "xl/sharedStrings.xml"), table, spans);
        SheetScanner::Counts counts;
        SheetScanner::sheet(partOf(book, "xl/worksheets/sheet1.xml"), spans, {1}, false, table, &counts);
        total.fast += counts.fast;
        total.general += counts.general;
    }
    // Both ways of reading had their share.
    EXPECT_GT(total.fast, 100);
    EXPECT_GT(total.general, 100);
}

// A small workbook naming a cell far to the right in every row would have the table hold every
// empty cell before it (a 5 MB file, millions of cells per thousand rows): such a sheet is
// refused with a sentence, both ways of reading, while the same width over fewer rows is read.
TEST(TableReader, RefusesAWorkbookWhoseCellsWouldNotFitAndReadsWideSheetsThatDo) {
    using namespace table_reader_test_detail;
    const auto rowsAtXfd = [](int rows) {
        QByteArray xml;
        for (int r = 1; r <= rows; ++r)
            xml += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\" t=\"b\"><v>1</v></c><c r=\"XFD" +
                   QByteArray::number(r) + "\" t=\"b\"><v>0</v></c></row>";
        return xml;
    };
    // The scanner gives up on it and the XML reader words the refusal: both ways are taken.
    const int tooMany = int(CellTable::kMaxCells / SheetScanner::kMaxColumns) + 1;
    const TableReadResult refused = TableReader::readXlsx(workbookOf(rowsAtXfd(tooMany), {}), QStringLiteral("wide.xlsx"));
    EXPECT_EQ(refused.error.toStdString(), "wide.xlsx has more cells than can be imported: over 10000000 in its first worksheet, "
                                           "counting the empty cells between filled ones.");
    EXPECT_TRUE(refused.cells.isEmpty());
    for (const TableReader::XmlReading reading : {TableReader::XmlReading::Scanner, TableReader::XmlReading::XmlReaderOnly}) {
        SCOPED_TRACE(int(reading));
        const TableReadResult read = TableReader::readXlsx(workbookOf(rowsAtXfd(3), {}), QStringLiteral("wide.xlsx"), reading);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        ASSERT_EQ(read.cells.rowCount(), 3);
        EXPECT_EQ(read.cells.cellCount(2), SheetScanner::kMaxColumns);
        EXPECT_EQ(read.cells.cell(2, SheetScanner::kMaxColumns - 1), QStringLiteral("FALSE"));
    }
}

// Workbooks from a spreadsheet writer and the fixture workbooks read the same both ways.
TEST(TableReader, WorkbookScannerReadsWrittenAndFixtureWorkbooksLikeTheXmlReader) {
    using namespace table_reader_test_detail;
    XlsxWriter w;
    const int s = w.addSheet(QStringLiteral("Statement"));
    w.writeRow(s, 0, {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Amount")});
    for (int i = 1; i <= 300; ++i) {
        w.writeDate(s, i, 0, QDate(2026, 1, 1).addDays(i));
        if (i % 7)
            w.writeText(s, i, 1, QStringLiteral("EFT <%1> & \"SON\" \u00e9\u4e2d").arg(i % 13));
        w.writeNumber(s, i, 2, i % 5 ? i * 10.25 : -1e-3 * i);
    }
    const QByteArray written = w.finish();
    ASSERT_FALSE(written.isEmpty());
    QFile gaps(fixture("shared_strings_gaps.xlsx")), bad(fixture("bad_string_index.xlsx"));
    ASSERT_TRUE(gaps.open(QIODevice::ReadOnly) && bad.open(QIODevice::ReadOnly));
    for (const QByteArray &book : {written, gaps.readAll(), bad.readAll()}) {
        const TableReadResult scanned = TableReader::readXlsx(book, QStringLiteral("t.xlsx"));
        const TableReadResult general = TableReader::readXlsx(book, QStringLiteral("t.xlsx"), TableReader::XmlReading::XmlReaderOnly);
        EXPECT_EQ(scanned.error, general.error);
        EXPECT_EQ(scanned.rows(), general.rows());
    }
    const TableReadResult r = TableReader::readXlsx(written, QStringLiteral("t.xlsx"));
    ASSERT_EQ(r.cells.rowCount(), 301);
    EXPECT_EQ(r.rows()[7], (QStringList{"2026-01-08", "", "71.75"}));
}

// A workbook's number has no thousands separators: 37.575 is R 37.58, not R 37 575.00, both ways
// of reading the sheet. Text cells keep the typed rules ("12.345" is twelve thousand).
TEST(TableReader, WorkbookNumbersWithThreeDecimalsReadAsThoseNumbers) {
    XlsxWriter w;
    const int s = w.addSheet(QStringLiteral("Statement"));
    w.writeRow(s, 0, {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Amount")});
    const struct {
        QVariant cell;
        qint64 cents;
    } cases[] = {{37.575, 3758},   {-37.575, -3758}, {12345.678, 1234568}, {-0.125, -13},
                 {1.25, 125},      {1500.0, 150000}, {QStringLiteral("12.345"), 1234500}};
    int row = 1;
    for (const auto &c : cases)
        w.writeRow(s, row++, {QDate(2026, 1, 5), QStringLiteral("EFT"), c.cell});
    const QByteArray book = w.finish();
    ASSERT_FALSE(book.isEmpty());
    for (const TableReader::XmlReading reading : {TableReader::XmlReading::Scanner, TableReader::XmlReading::XmlReaderOnly}) {
        SCOPED_TRACE(int(reading));
        const TableReadResult table = TableReader::readXlsx(book, QStringLiteral("statement.xlsx"), reading);
        ASSERT_TRUE(table.ok()) << table.error.toStdString();
        EXPECT_EQ(table.rows()[1].value(2), QStringLiteral("37.5750"));
        const BankStatement statement = BankStatements::read(table, QStringLiteral("statement.xlsx"), table.fromText);
        ASSERT_EQ(statement.lines.size(), qsizetype(std::size(cases))) << statement.problems.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < statement.lines.size(); ++i) {
            SCOPED_TRACE(cases[i].cell.toString().toStdString());
            EXPECT_EQ(statement.lines[i].amount.cents(), cases[i].cents);
        }
    }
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
        // Plain amounts (read without building strings) and their neighbours.
        {"1500.5", K::Amount, 150050},      {"-0.01", K::Amount, -1},         {"007.10", K::Amount, 710},
        {"1.250", K::Amount, 125000},       {"12.345", K::Amount, 1234500},   {"1250.", K::Amount, 125000},
        // Three decimals where no thousands group can stand before the mark.
        {"0.125", K::Amount, 13},           {"-0,005", K::Amount, -1},        {"1234.567", K::Amount, 123457},
        {"1'234.567", K::Amount, 123457},   {"R 1 500.125", K::Amount, 150013}, {"(012,500)", K::Amount, -1250},
        {"9999999999999.99", K::Amount, 999999999999999}, {"99999999999999", K::Unreadable, 0},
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
    for (const char *cell : {"", "yesterday", "2026-13-05", "2026-02-29", "31/02/2026", "0", "-3", "5 Foo 2026", "05 Jan 26", "5 Jan 026"}) {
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
