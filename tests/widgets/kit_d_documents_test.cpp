// CSV, spreadsheet and PDF writing, the PDF page, saving documents, QR codes and colour texts.
#include <QAbstractScrollArea>
#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

#include "core/toaster.h"
#include "plugins/i_document_opener.h"
#include "plugins/i_file_saver.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "utils/documents/csv_codec.h"
#include "utils/documents/document_saver.h"
#include "utils/documents/xlsx_writer.h"
#include "widgets/colors/k_color_picker.h"
#include "widgets/documents/k_pdf_document.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/qr/k_qr_code.h"
#include "pdf_read.h"
#include "test_util.h"

namespace kit_d_documents_test {
// The files of a zip archive by name (stored or deflated), read through its central directory.
QMap<QString, QByteArray> unzip(const QByteArray &zip) {
    // Zip numbers are little-endian: bytes 34 12 read as 0x1234. The quint8 casts keep a byte of
    // 0x80 or more from being sign-extended when char is signed, which would fill the upper bits
    // with ones.
    auto u16 = [&](qsizetype at) { return quint16(quint8(zip[at]) | quint8(zip[at + 1]) << 8); };
    // The high half is widened to quint32 before the shift, so a value with its top bit set does
    // not overflow a signed int.
    auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    QMap<QString, QByteArray> out;
    // The end record is searched for from the back, since it follows the file data and the
    // directory. Without one the map comes back empty, and the callers' lookups then yield empty
    // texts and fail their checks.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return out;
    // The end record holds the directory's start at offset 16 and its entry count at offset 10.
    qsizetype cd = u32(end + 16);
    for (int i = 0, n = u16(end + 10); i < n; ++i) {
        const int method = u16(cd + 10);
        const quint32 csize = u32(cd + 20), usize = u32(cd + 24);
        const int nameLen = u16(cd + 28), extraLen = u16(cd + 30), commentLen = u16(cd + 32);
        const qsizetype local = u32(cd + 42);
        const QString name = QString::fromUtf8(zip.mid(cd + 46, nameLen));
        // The name and extra lengths are read again from the local header, because its extra field
        // may differ in length from the directory's copy. The compressed size comes from the
        // directory, as a local header may leave it zero when the archive was written as a stream.
        const QByteArray data = zip.mid(local + 30 + u16(local + 26) + u16(local + 28), csize);
        if (method == 0) {
            out[name] = data;
        } else {
            // The directory gives the unpacked size, so the buffer holds the whole file and one
            // inflate call with Z_FINISH is enough.
            QByteArray plain(usize, Qt::Uninitialized);
            z_stream s{};
            // Negative window bits select raw deflate data: a zip entry has no zlib header or
            // checksum around it, and inflate would refuse it with the positive value.
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
            s.avail_in = uInt(data.size());
            s.next_out = reinterpret_cast<Bytef *>(plain.data());
            s.avail_out = uInt(plain.size());
            inflate(&s, Z_FINISH);
            inflateEnd(&s);
            out[name] = plain;
        }
        // A directory entry is 46 fixed bytes and then its name, extra field and comment. Leaving
        // out one of the three lengths would put the next read in the middle of an entry.
        cd += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

using testutil::pdfPages;
using testutil::pdfText;

TEST(KitCsv, HostileFieldsSurviveARoundTrip) {
    // The cells cover the separators and quotes CSV gives a meaning to, the three kinds of line
    // break, an empty field, outer spaces and a text that looks like a formula.
    const QList<QStringList> rows = {
        {"No", "Learner Name", "Comment"},
        {"1", "O'Brien, Seán", "said \"hi\"\r\nthen left"},
        {"2", "", "line\nbreak and\rreturn"},
        {"3", " padded ", "=SUM(A1:A2)"},
        {"4", "\"", ",,,"},
    };
    const QByteArray bytes = Csv::encode(rows);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith("\r\n")) << "no line end after the last row";
    // A quote inside a quoted field is doubled, and the line break within it stays as it was; the
    // CRLF after the closing quote is the one that ends the row.
    EXPECT_TRUE(bytes.contains("1,\"O'Brien, Seán\",\"said \"\"hi\"\"\r\nthen left\"\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n3, padded ,=SUM(A1:A2)\r\n")) << "fields are quoted only when they must be";
    const CsvReadResult back = Csv::decode(bytes);
    ASSERT_TRUE(back.ok()) << back.error.toStdString();
    // Equality here also means that decode drops the byte order mark. Left in, it would become
    // part of the first cell, "No".
    EXPECT_EQ(back.rows, rows);
    EXPECT_FALSE(Csv::encode(rows, {.byteOrderMark = false}).startsWith("\xEF"));
    // A last row of one empty cell is kept with or without a final line end.
    for (const bool finalLineEnd : {false, true})
        for (const QList<QStringList> &table : {QList<QStringList>{{"a"}, {""}}, QList<QStringList>{{""}}}) {
            // Written bare, {{"a"}, {""}} without a final line end would be the same text as
            // {{"a"}} with one, and {{""}} would be empty text, which decodes to no rows. The
            // encoder therefore has to write a lone empty cell in a form that decode can tell from
            // nothing.
            const QByteArray text = Csv::encode(table, {.byteOrderMark = false, .finalLineEnd = finalLineEnd});
            EXPECT_EQ(Csv::decode(text).rows, table) << text.toStdString();
        }
}

TEST(KitCsv, ReadingCases) {
    // A final line end adds no row, a lone CR ends a row just as LF does, and a last line of ","
    // is a row of two empty cells. Empty input is a valid table with no rows, not an error.
    struct Case {
        QByteArray in;
        QList<QStringList> rows;
    } cases[] = {
        {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,\"\"\r\n,", {{"a", ""}, {"", ""}}},
        {"\"x\"\"y\",z", {{"x\"y", "z"}}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const auto r = Csv::decode(c.in);
        EXPECT_TRUE(r.ok()) << c.in.toStdString();
        EXPECT_EQ(r.rows, c.rows) << c.in.toStdString();
    }
    // Byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence that the line break
    // after it cannot continue. The whole input is refused, including the valid first row, so a
    // caller never gets a partly read table.
    const auto latin1 = Csv::decode("name\ncaf\xe9\n");
    EXPECT_FALSE(latin1.ok());
    EXPECT_TRUE(latin1.error.contains("not UTF-8"));
    EXPECT_TRUE(latin1.rows.isEmpty());
    // A quote still open at the end of the input is an error; otherwise the rest of the file would
    // pass silently as one field.
    EXPECT_FALSE(Csv::decode("a,\"open\nnever closed").ok());
}

TEST(KitXlsx, TheWorkbookHoldsItsSheetsAndCells) {
    XlsxWriter x;
    const int totals = x.addSheet("TERM TOTALS");
    // Each of the characters / : [ ] is not allowed in a sheet name and becomes one underscore, so
    // "SUB/TASKS:[1]" turns into "SUB_TASKS__1_".
    x.addSheet("SUB/TASKS:[1]");
    // Spreadsheet programs compare sheet names without regard to case, so this collides with "TERM
    // TOTALS" and gets the suffix " (2)" while keeping its own case.
    x.addSheet("term totals"); // a clash, made unique
    x.addSheet("Learners'");   // no apostrophe at either end
    const XlsxCellStyle head{.bold = true, .fill = QColor(0x32, 0x79, 0xB6), .fontColor = Qt::white};
    x.writeRow(totals, 0, {"Learner", "Mark", "Date"}, head);
    x.writeText(totals, 1, 0, "Thandi <Mokoena> & co");
    x.writeNumber(totals, 1, 1, 73.5, {.numberFormat = "0.0"});
    x.writeDate(totals, 1, 2, QDate(2025, 3, 4));
    x.writeText(totals, 2, 0, "=1+1");
    x.setColumnWidth(totals, 0, 30);
    QString error;
    const QByteArray bytes = x.finish(&error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(bytes.startsWith("PK"));
    const auto files = unzip(bytes);
    const QString book = QString::fromUtf8(files.value("xl/workbook.xml"));
    EXPECT_TRUE(book.contains("name=\"TERM TOTALS\""));
    EXPECT_TRUE(book.contains("name=\"SUB_TASKS__1_\""));
    EXPECT_TRUE(book.contains("name=\"term totals (2)\""));
    EXPECT_TRUE(book.contains("name=\"Learners_\""));
    // Sheet files are numbered from 1 in the order they were added, so this is the sheet at index
    // totals. Rows and columns passed to the writer count from 0: row 1, column 1 is cell B2.
    const QString sheet = QString::fromUtf8(files.value("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("<c r=\"B2\"")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<v>73.5</v>"));
    // Serial 45658 is 1 January 2025; 31 days of January, 28 of February and 3 more give 45720.
    EXPECT_TRUE(sheet.contains("<v>45720</v>")) << "2025-03-04 as a date serial";
    // The closing quote is left out of the expected text so that a width with a fraction after the
    // 30 also matches.
    EXPECT_TRUE(sheet.contains("width=\"30"));
    EXPECT_FALSE(sheet.contains("<f>")) << "text starting with = stays text";
    // Cell texts are kept in this shared table and the sheet refers to them by index, so the
    // escaped name and "=1+1" are looked for here and not in sheet1.xml.
    const QString strings = QString::fromUtf8(files.value("xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains("Thandi &lt;Mokoena&gt; &amp; co"));
    EXPECT_TRUE(strings.contains("=1+1"));
    const QString styles = QString::fromUtf8(files.value("xl/styles.xml"));
    EXPECT_TRUE(styles.contains("<b/>"));
    // Colours are written with alpha first: FF for opaque, then 32 79 B6.
    EXPECT_TRUE(styles.contains("FF3279B6"));
}

// A cell the file cannot hold is never left out without a word: the workbook fails and says which.
// Text at the limit (counted in characters, not bytes) is kept whole.
TEST(KitXlsx, ACellTheSheetCannotHoldFailsTheWorkbookAndNamesIt) {
    // The é takes two bytes in UTF-8, so the text is 32768 bytes long; a limit counted in bytes
    // would refuse it.
    const QString atLimit = QString(32766, QChar(u'x')) + QChar(0x00e9); // 32767 characters, more bytes
    {
        XlsxWriter x;
        const int s = x.addSheet("Comments");
        x.writeText(s, 0, 0, atLimit);
        QString error;
        const auto files = unzip(x.finish(&error));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(QString::fromUtf8(files.value("xl/sharedStrings.xml")).contains(atLimit));
    }
    // Positions count from 0 and messages from 1. Row 4, column 27 is the 28th column, after A to
    // Z and AA, hence AB5. Row 1048576 and column 16384 are the first ones past the end, since the
    // last valid indexes are 1048575 and 16383.
    const struct {
        int row, column;
        QString text;
        const char *says;
    } cases[] = {
        {4, 27, atLimit + "y", "The text in cell AB5 of sheet \"Comments\" is longer than a spreadsheet cell holds (32767 characters)."},
        {1048576, 0, "late", "Row 1048577, column 1 is beyond the end of a spreadsheet sheet (1048576 rows, 16384 columns)."},
        {0, 16384, "wide", "Row 1, column 16385 is beyond the end of a spreadsheet sheet (1048576 rows, 16384 columns)."},
    };
    for (const auto &c : cases) {
        XlsxWriter x;
        const int s = x.addSheet("Comments");
        // A valid cell goes in first, so the empty result below shows that the whole workbook is
        // withheld and not just the bad cell dropped.
        x.writeText(s, 0, 0, "Learner");
        x.writeText(s, c.row, c.column, c.text);
        QString error;
        // The bad write is reported at finish, through the error text, so a caller has to check
        // there before using the bytes.
        EXPECT_TRUE(x.finish(&error).isEmpty()) << c.says;
        EXPECT_EQ(error, c.says);
    }
}

// Rows are numbered from 1. Every fifth has the text "A" in place of a mark; the others have 50 +
// i % 40, so row 7 has 57 and the marks stay between 51 and 89.
PdfTable marksTable(int rows) {
    PdfTable t;
    t.header = {"No", "Learner Name", "Term 1 Total %"};
    for (int i = 1; i <= rows; ++i)
        t.rows << QStringList{QString::number(i), QStringLiteral("Learner %1").arg(i), i % 5 ? QString::number(50 + i % 40) : QStringLiteral("A")};
    return t;
}

TEST(KitPdfWriter, TablesBreakAcrossPagesWithTheirHeaderRepeated) {
    KPdfDocument doc({.header = "Sample High School"});
    doc.heading("10A - Mathematics Marks");
    doc.table(marksTable(150));
    // The count is taken before finish and must equal what a reader finds in the finished file, so
    // finish may not add or drop a page.
    const int pages = doc.pageCount();
    const QByteArray pdf = doc.finish();
    ASSERT_GE(pages, 3);
    ASSERT_EQ(pdfPages(pdf), pages);
    // Page indexes start at 0, so this is the second page. The expected texts are written without
    // spaces, to match the form in which pdfText returns them.
    const QString second = pdfText(pdf, 1);
    EXPECT_TRUE(second.contains("LearnerName")) << "the header row is repeated";
    EXPECT_TRUE(second.contains(QStringLiteral("Page2of%1").arg(pages)));
    EXPECT_TRUE(second.contains("SampleHighSchool"));
    QString all;
    for (int p = 0; p < pages; ++p)
        all += pdfText(pdf, p);
    for (int i : {1, 75, 150})
        EXPECT_TRUE(all.contains(QStringLiteral("Learner%1").arg(i))) << i;
}

TEST(KitPdfWriter, ARowTallerThanAPageGoesOnOverThePagesWithNothingLost) {
    KPdfDocument doc;
    PdfTable t;
    t.header = {"Item", "Notes"};
    QStringList lines;
    // Numbers are padded to three digits, note000 to note199. No tag is then the beginning of
    // another, so finding one proves that this very line was drawn.
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("note%1").arg(i, 3, 10, QLatin1Char('0'));
    // The tall row stands between two short ones, so the table must also carry on after it: "done"
    // can appear only if the row that follows was drawn.
    t.rows = {{"short", "one"}, {"long", lines.join('\n')}, {"after", "done"}};
    doc.table(t);
    const int pages = doc.pageCount();
    const QByteArray pdf = doc.finish();
    ASSERT_GE(pages, 3);
    QString all;
    for (int p = 0; p < pages; ++p) {
        const QString text = pdfText(pdf, p);
        EXPECT_TRUE(text.contains("ItemNotes")) << "header on page " << p + 1;
        all += text;
    }
    for (const QString &l : lines)
        EXPECT_TRUE(all.contains(l)) << l.toStdString();
    EXPECT_TRUE(all.contains("done"));
}

// Stands in for the platform's save dialog and writes nothing to disk. A test sets answer to the
// path the user would have chosen, leaves it empty for a cancelled dialog, or sets fail for an
// error.
struct FakeSaver : IFileSaver {
    QString answer;
    bool fail = false;
    FileSaveRequest last;
    QCoro::Task<QString> saveFile(FileSaveRequest request) override {
        // The request is kept before the failure check, so it can be inspected after a failed save
        // too.
        last = request;
        // As saveFile is a coroutine, the exception is held in its task and reaches the code that
        // awaits it, not the code that merely calls it.
        if (fail)
            throw PluginError(PluginError::kFailed, "disk full");
        co_return answer;
    }
};
struct FakeOpener : IDocumentOpener {
    QStringList opened;
    QCoro::Task<bool> openDocument(QString path) override {
        opened << path;
        co_return true;
    }
};

// The fixture shares ownership of both fakes with the plugin registry, so a test can change their
// answers and read what they recorded after they are registered.
struct SaveFixture : ::testing::Test {
    std::shared_ptr<FakeSaver> saver = std::make_shared<FakeSaver>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    RecordingToaster toaster;
    void SetUp() override {
        Plugins::registerPlugin<IFileSaver>(saver);
        Plugins::registerPlugin<IDocumentOpener>(opener);
        Toaster::install(&toaster);
    }
    // The toaster is installed by address and is a member of the fixture, so it must be
    // uninstalled here, before the member is destroyed. The plugins are reset so that the fakes do
    // not reach the next test.
    void TearDown() override {
        Toaster::install(nullptr);
        Plugins::resetForTests();
    }
};

TEST_F(SaveFixture, SaveAsThenOpenCancelAndFailure) {
    saver->answer = "/tmp/marks.xlsx";
    const QStringList xlsx{"xlsx"};
    auto out = testutil::await(DocumentSaver::saveAs("marks.xlsx", "PK..", xlsx, "Save workbook"));
    EXPECT_EQ(out.path, "/tmp/marks.xlsx");
    EXPECT_TRUE(out.opened);
    EXPECT_EQ(opener->opened, QStringList{"/tmp/marks.xlsx"});
    EXPECT_EQ(saver->last.allowedExtensions, QStringList{"xlsx"});

    // An empty path from the saver counts as cancelled. The opener still has just the one path
    // from the first save, so nothing was opened this time.
    saver->answer.clear();
    out = testutil::await(DocumentSaver::saveAs("marks.xlsx", "PK..", xlsx, "Save workbook"));
    EXPECT_TRUE(out.cancelled());
    EXPECT_EQ(opener->opened.size(), 1);

    saver->fail = true;
    out = testutil::await(DocumentSaver::saveAs("marks.xlsx", "PK..", xlsx, "Save workbook"));
    EXPECT_FALSE(out.saved());
    EXPECT_EQ(out.error, "The file could not be saved: disk full") << "the user is told why";
}

TEST_F(SaveFixture, PdfPageNavigatesZoomsAndSaves) {
    KPdfDocument doc;
    doc.table(marksTable(150));
    const int pages = doc.pageCount();
    KPdfPage page;
    page.resize(600, 800);
    page.show();
    ASSERT_TRUE(page.setDocument(doc.finish(), "marks.pdf"));
    EXPECT_EQ(page.pageCount(), pages);
    auto *label = page.findChild<QLabel *>("pdfPageNumber");
    EXPECT_EQ(label->text(), QStringLiteral("1 / %1").arg(pages));
    EXPECT_FALSE(page.findChild<QToolButton *>("pdfPrevious")->isEnabled());
    QTest::mouseClick(page.findChild<QToolButton *>("pdfNext"), Qt::LeftButton);
    // currentPage counts from 0 and the label from 1, so index 1 is shown as "2 / n".
    EXPECT_EQ(page.currentPage(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("2 / %1").arg(pages));
    const qreal before = page.zoomFactor();
    page.zoomIn();
    EXPECT_GT(page.zoomFactor(), before);
    saver->answer = "/tmp/marks.pdf";
    QSignalSpy saved(&page, &KPdfPage::saved);
    QTest::mouseClick(page.findChild<QToolButton *>("pdfSave"), Qt::LeftButton);
    // The save runs as a coroutine and may finish after the click returns, so the test waits for
    // the signal. The spy has to exist before the click or an early signal would be missed.
    ASSERT_TRUE(testutil::waitUntil([&] { return saved.count() == 1; }));
    EXPECT_EQ(saver->last.bytes.left(4), QByteArray("%PDF"));
    EXPECT_TRUE(opener->opened.isEmpty()) << "the page saves only";
    ASSERT_EQ(toaster.shown.size(), 1) << "a save says where the file went";
    EXPECT_EQ(toaster.shown[0].title, "Saved");
    EXPECT_EQ(toaster.shown[0].message, "Saved to /tmp/marks.pdf");

    // A good document was loaded before this. Bad bytes must still show the error and turn Save
    // off, so that the button does not go on offering the earlier document.
    EXPECT_FALSE(page.setDocument("not a pdf"));
    EXPECT_TRUE(page.findChild<QLabel *>("pdfError")->isVisibleTo(&page));
    EXPECT_FALSE(page.findChild<QToolButton *>("pdfSave")->isEnabled());
}

// Zoom steps go from the scale shown: the page opens fitted to the width, larger than its own size in
// a wide viewer and smaller in a narrow one, and "Zoom in" must still enlarge it and "Zoom out" shrink it.
TEST_F(SaveFixture, PdfPageZoomsFromTheFittedWidth) {
    KPdfDocument doc;
    doc.table(marksTable(3)); // one page
    struct Case {
        QSize size;
        bool in;
        qreal ratio; // of the document's height after the step to before it
    };
    // One step multiplies or divides the scale by 1.25, and 1 / 1.25 is 0.8.
    for (const Case &c : {Case{{1400, 900}, true, 1.25}, Case{{400, 300}, false, 0.8}}) {
        SCOPED_TRACE(c.size.width());
        KPdfPage page;
        page.resize(c.size);
        page.show();
        // The fitted scale depends on the width of the view, so the window must have its real size
        // on screen before the document is set and measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // The loop calls finish on the same document once per case, so it relies on a second call
        // also returning a complete PDF.
        ASSERT_TRUE(page.setDocument(doc.finish(), "marks.pdf"));
        QCoreApplication::processEvents();
        auto *view = page.findChild<QAbstractScrollArea *>("pdfView");
        ASSERT_TRUE(view);
        // A scroll bar's maximum plus its page step is the full content height: a maximum of 500
        // with 800 visible means 1300.
        auto height = [&] { return qreal(view->verticalScrollBar()->maximum() + view->verticalScrollBar()->pageStep()); };
        const qreal fitted = height();
        // If the document fitted in the view, the sum above would give the height of the view and
        // a zoom step might not show in it. Both cases must therefore start with something to
        // scroll.
        ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "fitted to the width";
        c.in ? page.zoomIn() : page.zoomOut();
        QCoreApplication::processEvents();
        EXPECT_NEAR(height() / fitted, c.ratio, 0.04);
        EXPECT_EQ(view->horizontalScrollBar()->maximum() > 0, c.in) << "an enlarged page scrolls sideways";
        page.fitWidth();
        QCoreApplication::processEvents();
        EXPECT_NEAR(height(), fitted, 1);
    }
}

// A zoom step or a fit to the width keeps the page being read in view, not the same scroll offset
// of a document that grew or shrank (zooming in on page 3 showed page 2).
TEST_F(SaveFixture, PdfPageZoomKeepsThePageInView) {
    KPdfDocument doc;
    doc.table(marksTable(150));
    KPdfPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(page.setDocument(doc.finish(), "marks.pdf"));
    // Page 3 must not be the last one, or the view could be held there by the end of the scroll
    // range and not by the zoom code.
    ASSERT_GE(page.pageCount(), 4);
    QCoreApplication::processEvents();
    auto *label = page.findChild<QLabel *>("pdfPageNumber");
    const QString third = QStringLiteral("3 / %1").arg(page.pageCount());
    page.goToPage(2);
    QCoreApplication::processEvents();
    ASSERT_EQ(page.currentPage(), 2);
    struct Step {
        const char *name;
        void (KPdfPage::*act)();
    };
    // The steps build on each other. With a factor of 1.25 the scale goes to 1.25, 1.5625 and back
    // to 1.25 of the fitted one, then to the fitted width, so a small drift in each step would add
    // up.
    for (const Step &s : {Step{"zoom in", &KPdfPage::zoomIn}, Step{"zoom in", &KPdfPage::zoomIn}, Step{"zoom out", &KPdfPage::zoomOut},
                          Step{"fit to width", &KPdfPage::fitWidth}}) {
        (page.*s.act)();
        QCoreApplication::processEvents();
        EXPECT_EQ(page.currentPage(), 2) << s.name;
        EXPECT_EQ(label->text(), third) << s.name;
    }
}

// A toolbar button pressed from the keyboard up to its end turns off: the keyboard goes to the
// button that goes back the other way, never on to the next one (Zoom out after the last page,
// Fit to width after the largest scale), which the next Space would press.
TEST_F(SaveFixture, PdfPageButtonAtItsEndLeavesTheKeyboardOnItsCounterpart) {
    KPdfDocument doc;
    doc.table(marksTable(60));
    KPdfPage page;
    page.resize(800, 600);
    page.show();
    // Keyboard focus is given only in an active window, so the test activates the page and waits
    // before it sets focus on a button.
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(page.setDocument(doc.finish(), "marks.pdf"));
    ASSERT_GE(page.pageCount(), 2);
    QCoreApplication::processEvents();
    auto button = [&](const char *name) { return page.findChild<QToolButton *>(name); };
    struct Case {
        const char *pressed, *counterpart;
    };
    // The order matters, as each case sets up the next: Next runs to the last page, which enables
    // Previous, and Zoom in runs to the largest scale, which leaves Zoom out room to step down.
    for (const Case &c : {Case{"pdfNext", "pdfPrevious"}, Case{"pdfPrevious", "pdfNext"}, Case{"pdfZoomIn", "pdfZoomOut"},
                          Case{"pdfZoomOut", "pdfZoomIn"}}) {
        SCOPED_TRACE(c.pressed);
        QToolButton *pressed = button(c.pressed);
        ASSERT_TRUE(pressed->isEnabled());
        pressed->setFocus(Qt::TabFocusReason);
        // Space presses the focused button. The cap of 40 presses makes a button that never turns
        // off fail the assertion below instead of looping forever.
        for (int i = 0; i < 40 && pressed->isEnabled(); ++i) {
            QTest::keyClick(pressed, Qt::Key_Space);
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(pressed->isEnabled()) << "at its end";
        EXPECT_EQ(page.focusWidget(), button(c.counterpart));
    }
}

TEST_F(SaveFixture, PdfPageSaysAFailedSave) {
    KPdfDocument doc;
    doc.table(marksTable(3));
    KPdfPage page;
    ASSERT_TRUE(page.setDocument(doc.finish(), "marks.pdf"));
    saver->fail = true;
    QSignalSpy failed(&page, &KPdfPage::saveFailed);
    QSignalSpy saved(&page, &KPdfPage::saved);
    QTest::mouseClick(page.findChild<QToolButton *>("pdfSave"), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed.count() == 1; }));
    // A failed save must not also report success, and it shows a single message, the error.
    EXPECT_EQ(saved.count(), 0);
    ASSERT_EQ(toaster.shown.size(), 1);
    EXPECT_EQ(toaster.shown[0].title, "Error");
    EXPECT_EQ(toaster.shown[0].message, "The file could not be saved: disk full");
}

TEST(KitQr, QuietZoneFinderPatternAndLogo) {
    QrStyle plain;
    const QImage img = QrCode::image("QV-TICKET-000123", 290, plain);
    ASSERT_FALSE(img.isNull());
    const auto m = QrCode::encode("QV-TICKET-000123");
    ASSERT_TRUE(m);
    // The quiet zone is 4 modules on each side, hence the 8. For a code of 25 modules this gives
    // 33, a unit of 290 / 33 = 8 whole pixels and an origin of (290 - 264) / 2 = 13.
    const int modules = m->size + 8;
    const int unit = 290 / modules;
    const int origin = (290 - unit * modules) / 2;
    // The quiet zone is background all round; the finder pattern's corner module is dark.
    for (int i = 0; i < 290; i += 7) {
        // Both sample lines lie inside the quiet zone: one runs down its left edge, the other runs
        // across it 2 pixels above the first row of modules.
        EXPECT_EQ(img.pixelColor(origin + 1, i), QColor(Qt::white));
        EXPECT_EQ(img.pixelColor(i, origin + 4 * unit - 2), QColor(Qt::white));
    }
    // Skipping the 4 quiet modules and adding half a unit lands in the middle of the top left
    // module: 13 + 32 + 4 = 49 for the 25-module code.
    EXPECT_EQ(img.pixelColor(origin + 4 * unit + unit / 2, origin + 4 * unit + unit / 2), QColor(Qt::black));

    QImage logo(32, 32, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    QrStyle withLogo;
    withLogo.logo = logo;
    const QImage li = QrCode::image("QV-TICKET-000123", 290, withLogo);
    EXPECT_EQ(li.pixelColor(145, 145), QColor(Qt::red));
    // Stronger correction needs more space for the same text, so the code may stay the same size
    // or grow, but not shrink.
    EXPECT_GT(QrCode::encode("QV-TICKET-000123", QrStyle::Correction::High)->size, m->size - 1);

    // The largest QR code holds 2953 bytes, and lower case text has to be stored as bytes, so 9000
    // characters fit in none. The failure is an empty result from encode and a null image from
    // image.
    EXPECT_FALSE(QrCode::encode(QString(9000, 'x')));
    EXPECT_TRUE(QrCode::image(QString(9000, 'x'), 100).isNull());
    KQrCode widget(QString(9000, 'x'));
    widget.resize(100, 100);
    // Grabbing makes the widget paint, which must also work when there is no code to draw.
    widget.grab();
    EXPECT_FALSE(widget.isValid());
}

TEST(KitColours, EightDigitHexKeepsItsLeadingZero) {
    EXPECT_EQ(ColorHex::argb(QColor::fromRgba(0xFF443A49)), "FF443A49");
    // Printed as a plain number this value would lose its first digit and come out as A443A49,
    // which has seven digits and is no longer a valid colour text.
    EXPECT_EQ(ColorHex::argb(QColor::fromRgba(0x0A443A49)), "0A443A49");
    EXPECT_EQ(ColorHex::argb(QColor::fromRgba(0x00000000)), "00000000");
    // Six digits mean an opaque colour, so FF is added as alpha; with eight digits the first two
    // are the alpha. The # may be left out and lower case is accepted.
    EXPECT_EQ(ColorHex::parse("#FF5733")->rgba(), 0xFFFF5733);
    EXPECT_EQ(ColorHex::parse("0a443a49")->rgba(), 0x0A443A49u);
    EXPECT_FALSE(ColorHex::parse("#GG5733"));
    EXPECT_FALSE(ColorHex::parse("12345"));
    // The answer is set before pick is called, so no dialog has to be operated. An answer without
    // a colour must come back as empty, as for a cancelled dialog, and not as the black passed in
    // as the starting colour.
    KColorPicker::setNextAnswerForTests(std::optional<QColor>(QColor(1, 2, 3)));
    EXPECT_EQ(KColorPicker::pick(nullptr, Qt::black), QColor(1, 2, 3));
    KColorPicker::setNextAnswerForTests(std::optional<QColor>());
    EXPECT_FALSE(KColorPicker::pick(nullptr, Qt::black));
}
} // namespace kit_d_documents_test
