// The marks report screens through their widgets: the export preview and the capture page's
// export, the marks overview, the audit log with undo, the analytics dashboard and the report
// card page with its PDF bar.
#include "marks_test_world.h"
#include "school_switch.h"
#include "answers_util.h"
#include "pdf_read.h"
#include "test_pictures.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "controllers/marks/report_card_controller.h"
#include "accessibility_audit.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "golden.h"
#include "nav/auth_middleware.h"
#include "plugins/i_document_opener.h"
#include "plugins/i_file_saver.h"
#include "plugins/i_share.h"
#include "plugins/plugins.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "models/marks/marks_analytics.h"
#include "models/marks/marks_audit.h"
#include "views/marks/class_marks_pdf.h"
#include "models/marks/report_card_model.h"
#include "stores/kv_store.h"
#include "utils/urls.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "views/classroom/learner_photos.h"
#include "views/marks/marks_analytics_dashboard.h"
#include "views/marks/marks_audit_log_page.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_export_runner.h"
#include "views/marks/marks_export_sheet.h"
#include "views/marks/marks_overview_page.h"
#include "views/marks/marks_v2_page.h"
#include "views/marks/report_card_page.h"
#include "views/marks/report_card_pdf_bar.h"
#include "views/marks/report_card_subject_page.h"
#include "widgets/kit_modal.h"
#include "widgets/text/k_elided_label.h"
#include "zip_entries.h"
#include "page_column.h"
#include "controllers/settings/theme_controller.h"
#include "dark_stage.h"

namespace marks_reports_pages_test_detail {
class FakeSaver : public IFileSaver {
public:
    QList<FileSaveRequest> requests;
    QString answer; // the path chosen; none: cancelled
    QCoro::Task<QString> saveFile(FileSaveRequest request) override {
        requests << request;
        co_return answer;
    }
};
class FakeOpener : public IDocumentOpener {
public:
    bool opens = true;
    QStringList asked;
    QCoro::Task<bool> openDocument(QString path) override {
        asked << path;
        co_return opens;
    }
};
class FakeShare : public IShare {
public:
    QStringList subjects;
    QList<QStringList> files;
    QCoro::Task<ShareStatus> shareText(QString, QString subject) override {
        subjects << subject;
        co_return ShareStatus::Success;
    }
    QCoro::Task<ShareStatus> shareFiles(QStringList paths, QString, QString subject) override {
        files << paths;
        subjects << subject;
        co_return ShareStatus::Success;
    }
};
Json exportReply(int learners) {
    Json reply = testutil::readFixture(QStringLiteral("marks/exportMarksClasslist.json"));
    Json rows = Json::array();
    for (int i = 0; i < learners; ++i)
        rows.push_back(Json{{"learnerKey", QString::number(100 + i)}, {"learnerName", "Learner " + QString::number(i)},
                            {"marks", Json::array({i % 50, "80", 50, "-1", 10})}});
    reply["data"]["rows"] = rows;
    return reply;
}
// Audit entries from..from+n-1: odd ones Anele's, even ones Ben's; entry 0 is an undo.
Json auditEntries(int from, int n) {
    Json list = Json::array();
    for (int i = from; i < from + n; ++i)
        list.push_back(Json{{"id", i}, {"learnerName", i % 2 ? "Anele Dube" : "Ben Botha"}, {"teacherId", "2001"},
                            {"changeType", i == 0 ? "UNDO" : "UPDATE"}, {"oldMark", "30"}, {"newMark", "40"},
                            {"subjectName", "Maths"}, {"criterionDesc", "Test " + std::to_string(i)},
                            {"criterionScore", 50}, {"createdAt", "2026-03-02 10:15:00"}});
    return list;
}
// The checked states a screen reader hears of the buttons of those names, in order; "-" for one
// that is not checkable.
std::string checkedStates(QWidget *page, const QStringList &names) {
    std::string out;
    for (const QString &name : names) {
        QWidget *w = page->findChild<QWidget *>(name);
        QAccessibleInterface *a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        out += !a ? '?' : !a->state().checkable ? '-' : a->state().checked ? 'x' : 'o';
    }
    return out;
}
} // namespace marks_reports_pages_test_detail

using namespace marks_reports_pages_test_detail;

class MarksReportsPagesTest : public MarksTest {
protected:
    QWidget window;
    void SetUp() override {
        MarksTest::SetUp();
        showPagesOn(window);
        backend.reply("getSchoolMarksConfig", ok(Json{{"custom_marks_enabled", 0}, {"marks_terms", 3}}));
    }
    // The sample report card, and its term PDFs made and served by the backend.
    void serveReportCardAndPdf() {
        backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
        const QString pdfPath = QStringLiteral("/files/report.pdf");
        backend.replyRaw(pdfPath, 200, "%PDF-1.4\n% report\n", "application/pdf");
        backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", (backend.origin() + pdfPath).toStdString()}}}});
    }
};

TEST_F(MarksReportsPagesTest, ExportSheetChoosesTermsAndFormatAndHandsOverEveryRow) {
    const auto data = MarksExport::fromReply(exportReply(11), "Maths", std::nullopt);
    ASSERT_TRUE(data);
    MarksExportSheet sheet(*data, {{"Term2", "Second"}});
    EXPECT_EQ(sheet.countsLabel()->text(), "11 learners, 10 columns");
    EXPECT_EQ(sheet.table()->rowCount(), 10);
    EXPECT_TRUE(sheet.showingLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(sheet.showingLabel()->text(), "Showing 10 of 11 rows");
    // The grey captions and the grey "A" cells read at 4.5:1.
    window.resize(800, 600);
    sheet.setParent(&window);
    sheet.resize(800, 600);
    sheet.show();
    EXPECT_TRUE(testutil::faintTexts(&window, &sheet).isEmpty()) << testutil::faintTexts(&window, &sheet).join(" | ").toStdString();
    QTableWidgetItem *absent = sheet.table()->item(0, 5);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->text(), "A");
    EXPECT_GE(KitColors::contrastRatio(absent->foreground().color(), Qt::white), 4.5);
    EXPECT_GE(KitColors::contrastRatio(absent->foreground().color(), QColor(0xFA, 0xFA, 0xFA)), 4.5);
    sheet.tapTerm("Term1"); // Term2 alone
    EXPECT_EQ(sheet.selectedTerms(), QStringList({"Term2"}));
    EXPECT_EQ(sheet.table()->horizontalHeaderItem(4)->text(), "Second Total %");
    sheet.tapTerm("Term2"); // the last selected term stays
    EXPECT_EQ(sheet.selectedTerms(), QStringList({"Term2"}));
    sheet.tapAllTerms();
    EXPECT_EQ(sheet.selectedTerms(), QStringList({"Term1", "Term2"}));
    sheet.tapAllTerms();
    EXPECT_EQ(sheet.selectedTerms(), QStringList({"Term1"}));
    sheet.setFormat("excel");
    EXPECT_EQ(sheet.exportButton()->text(), "Export as EXCEL");
    QList<QStringList> handed;
    QObject::connect(&sheet, &MarksExportSheet::exportRequested, &sheet,
                     [&](const QString &, const QList<QStringList> &rows, const QStringList &) { handed = rows; });
    sheet.pressExport();
    EXPECT_EQ(handed.size(), 12); // header and all 11 learners, not only those previewed
    EXPECT_EQ(handed[0].size(), 7);
}

// The preview is one stop for Tab: from it Tab goes on to the export button and Shift+Tab back to
// the format chips (Tab walked its cells and never reached the button).
// A heading wider than its column (a sub-task's, with its maximum) is shown on two lines within it,
// not cut at both ends on one line ("erm1 - Investigation (Research) /5").
TEST_F(MarksReportsPagesTest, ExportSheetHeadingsAreReadWhole) {
    Json reply = exportReply(3);
    reply["data"]["columns"][0]["description"] = "Investigation";
    reply["data"]["columns"][0]["activityName"] = "Research";
    const auto data = MarksExport::fromReply(reply, "Maths", std::nullopt);
    ASSERT_TRUE(data);
    MarksExportSheet sheet(*data, {});
    sheet.setParent(&window);
    sheet.resize(800, 600);
    sheet.show();
    QApplication::processEvents();
    QHeaderView *head = sheet.table()->horizontalHeader();
    const QFontMetrics fm(head->font());
    bool wider = false;
    QStringList cut;
    for (int c = 0; c < head->count(); ++c) {
        const QString text = sheet.table()->horizontalHeaderItem(c)->text();
        const int room = head->sectionSize(c) - 8; // the sections' padding
        wider = wider || fm.horizontalAdvance(text) > room;
        const bool wraps = head->defaultAlignment() & Qt::TextWordWrap;
        const QRect needs = fm.boundingRect(QRect(0, 0, room, 1000), Qt::AlignCenter | (wraps ? Qt::TextWordWrap : 0), text);
        if (needs.width() > room || needs.height() > head->height() - 8)
            cut << text;
    }
    EXPECT_TRUE(wider); // the case shown: a heading wider than its column
    EXPECT_EQ(cut.join(" | ").toStdString(), "");
}

TEST_F(MarksReportsPagesTest, ExportSheetPreviewIsOneTabStop) {
    const auto data = MarksExport::fromReply(exportReply(3), "Maths", std::nullopt);
    ASSERT_TRUE(data);
    MarksExportSheet sheet(*data, {});
    sheet.setParent(&window);
    sheet.resize(800, 600);
    sheet.show();
    const struct {
        Qt::Key key;
        QWidget *expected;
    } moves[] = {{Qt::Key_Tab, sheet.exportButton()}, {Qt::Key_Backtab, sheet.findChild<QPushButton *>("marksExportFormat_excel")}};
    for (const auto &m : moves) {
        sheet.table()->setFocus(Qt::TabFocusReason);
        sheet.table()->setCurrentCell(1, 1);
        QTest::keyClick(sheet.table(), m.key);
        ASSERT_TRUE(m.expected);
        EXPECT_EQ(sheet.focusWidget(), m.expected) << (sheet.focusWidget() ? sheet.focusWidget()->objectName().toStdString() : "none");
    }
}

TEST_F(MarksReportsPagesTest, CaptureExportFetchesPreviewsAndSavesASafelyNamedFile) {
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Maths/Core"}, {"Selected", 1}, {"SubjectGrade", 10}}})}});
    backend.reply("getSubjectCriteriaV2", ok(Json::array()));
    auto saver = std::make_shared<FakeSaver>();
    Plugins::registerPlugin<IFileSaver>(saver);
    MarksV2Page page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.subjects().isEmpty(); }));

    backend.reply("exportMarksClasslist", Json{{"success", true}, {"data", {{"columns", Json::array()}, {"rows", Json::array()}}}});
    await(page.exportMarks());
    EXPECT_TRUE(toastTexts().join('|').contains("No marks data to export")) << toastTexts().join('|').toStdString();

    backend.reply("exportMarksClasslist", exportReply(3));
    fireAndForget(page.exportMarks(), "export");
    fireAndForget(page.exportMarks(), "pressed again"); // one fetch, one sheet
    auto findSheet = []() -> MarksExportSheet * {
        QWidget *top = Navigator::instance().topWidget();
        if (!top)
            return nullptr;
        if (auto *s = qobject_cast<MarksExportSheet *>(top))
            return s;
        return top->findChild<MarksExportSheet *>();
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return findSheet() != nullptr; }));
    EXPECT_EQ(sent("exportMarksClasslist", "LIDs"), "1,2,3");
    EXPECT_EQ(sent("exportMarksClasslist", "SubjectID"), "7");
    EXPECT_EQ(sent("exportMarksClasslist", "Grade"), "10");
    EXPECT_EQ(backend.count("exportMarksClasslist"), 2); // the empty one before, and this one
    MarksExportSheet *sheet = findSheet();
    sheet->setFormat("excel");
    sheet->tapTerm("Term1");
    sheet->pressExport();
    ASSERT_TRUE(testutil::waitUntil([&] { return !saver->requests.isEmpty(); }, testutil::scaledWaitMs(15000)));
    const FileSaveRequest &r = saver->requests.first();
    EXPECT_EQ(r.suggestedName, "grade_10A_MathsCore_marks.xlsx");
    EXPECT_EQ(r.allowedExtensions, QStringList({"xlsx"}));
    const QMap<QString, QByteArray> files = zipEntries(r.bytes);
    // Only Term2 was kept: its two sections, Exam and Oral.
    EXPECT_FALSE(files.value("xl/sharedStrings.xml").contains("Tests %"));
    EXPECT_TRUE(files.value("xl/sharedStrings.xml").contains("Exam %"));
}

// A saved export that no application opens says where it was saved (it said nothing, as if the
// export had failed).
TEST_F(MarksReportsPagesTest, ASavedExportThatNothingOpensSaysWhereItIs) {
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Maths"}, {"Selected", 1}, {"SubjectGrade", 10}}})}});
    backend.reply("getSubjectCriteriaV2", ok(Json::array()));
    backend.reply("exportMarksClasslist", exportReply(3));
    auto saver = std::make_shared<FakeSaver>();
    saver->answer = "/tmp/exports/grade_10A_Maths_marks.csv";
    Plugins::registerPlugin<IFileSaver>(saver);
    auto opener = std::make_shared<FakeOpener>();
    opener->opens = false;
    Plugins::registerPlugin<IDocumentOpener>(opener);
    MarksV2Page page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.subjects().isEmpty(); }));
    fireAndForget(page.exportMarks(), "export");
    MarksExportSheet *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().topWidget();
        sheet = top ? (qobject_cast<MarksExportSheet *>(top) ? qobject_cast<MarksExportSheet *>(top) : top->findChild<MarksExportSheet *>()) : nullptr;
        return sheet != nullptr;
    }));
    sheet->pressExport();
    ASSERT_TRUE(testutil::waitUntil([&] { return !opener->asked.isEmpty(); }, testutil::scaledWaitMs(15000)));
    EXPECT_EQ(opener->asked, QStringList({"/tmp/exports/grade_10A_Maths_marks.csv"}));
    const QString told = "Export: The marks were saved to /tmp/exports/grade_10A_Maths_marks.csv, but no application could open the file.";
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(told); })) << toastTexts().join('|').toStdString();
}

TEST_F(MarksReportsPagesTest, LargeExportsStayWhole) {
    // 400 learners x 40 marked items over 4 terms: CSV rows, a many-page PDF and a workbook that
    // opens (the benchmark runs the full 160 items).
    Json columns = Json::array();
    for (int t = 1; t <= 4; ++t)
        for (int c = 0; c < 10; ++c)
            columns.push_back(Json{{"term", "Term" + std::to_string(t)}, {"criterionId", c}, {"description", "Task " + std::to_string(c)},
                                   {"weighting", 2.5}, {"maxMark", 50}});
    Json rows = Json::array();
    for (int l = 0; l < 400; ++l) {
        Json marks = Json::array();
        for (int c = 0; c < 40; ++c)
            marks.push_back((l + c) % 51);
        rows.push_back(Json{{"learnerKey", l}, {"learnerName", "Learner, \"" + std::to_string(l) + "\""}, {"marks", marks}});
    }
    const auto data = MarksExport::fromReply(Json{{"success", true}, {"data", {{"columns", columns}, {"rows", rows}}}}, "Maths", std::nullopt);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->csvRows.size(), 401);
    const MarksExportFile csv = MarksExportRunner::make("csv", data->csvRows, "10A", *data, data->terms);
    EXPECT_EQ(csv.bytes.count("\r\n"), 400);
    const MarksExportFile pdf = MarksExportRunner::make("pdf", data->csvRows, "10A", *data, data->terms);
    EXPECT_GT(testutil::pdfPages(pdf.bytes), 5);
    const MarksExportFile book = MarksExportRunner::make("excel", data->csvRows, "10A", *data, data->terms);
    EXPECT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(zipEntries(book.bytes).size() >= 6, true);
}

TEST_F(MarksReportsPagesTest, OverviewGroupsClassesAndOpensSetupOrCapture) {
    auto klas = [](const char *id, const char *name, bool linked, bool setup, double completion, int entered) {
        return Json{{"klasId", id},       {"className", name},           {"teacher", "Mrs T"},
                    {"teacherId", "2001"}, {"grade", 10},                 {"hasSubjectLinked", linked},
                    {"hasMarksSetup", setup}, {"marksCompletion", completion}, {"totalMarksEntered", entered},
                    {"learnerCount", 20}, {"criteriaCount", 3}};
    };
    backend.reply("getClassMarksStatus",
                  ok(Json{{"classes", Json::array({klas("411", "Maths 10A", true, true, 100, 60), klas("412", "Maths 11A", true, false, 0, 0),
                                                   klas("406", "12A", false, false, 0, 0)})}}));
    backend.reply("getChildrenDetails", ok(Json::array()));
    // On the navigator, as the overview always is: a class opens only over it.
    auto *shown = new MarksOverviewPage();
    Navigator::instance().push([shown] { return shown; });
    MarksOverviewPage &page = *shown;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.shownClasses().size() == 3; }));
    EXPECT_EQ(sent("getClassMarksStatus", "TID"), "2001");
    EXPECT_EQ(sent("getClassMarksStatus", "ExcludeRegKlas"), "1");
    EXPECT_EQ(sent("getClassMarksStatus", "Term"), "Term1");
    EXPECT_EQ(page.groupHeadings(), QStringList({"Marks Complete", "No Marks Setup", "No Subject Linked"}));
    EXPECT_EQ(page.summaryTexts(), QStringList({"My Classes: 3", "No Subject: 1", "Setup Done: 1", "No Setup: 1", "Learners: 60", "With Marks: 1"}));
    EXPECT_EQ(page.bodyText(), "Showing 3 of 3 classes");
    // Each card's class name starts where the teacher line under it starts, with a chip or without.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto shown = page.findChildren<QWidget *>("overviewClassCard");
        return shown.size() == 3 && std::all_of(shown.begin(), shown.end(), [](QWidget *w) { return w->isVisible(); });
    }));
    int cards = 0;
    for (QWidget *card : page.findChildren<QWidget *>("overviewClassCard")) {
        QLabel *name = nullptr, *teacher = nullptr;
        for (QLabel *l : card->findChildren<QLabel *>()) {
            if (l->text() == "Mrs T")
                teacher = l;
            else if (l->text().startsWith("Maths") || l->text() == "12A")
                name = l;
        }
        ASSERT_TRUE(name && teacher);
        ++cards;
        EXPECT_NEAR(name->mapTo(card, QPoint(0, 0)).x(), teacher->mapTo(card, QPoint(0, 0)).x(), 1) << name->text().toStdString();
    }
    EXPECT_EQ(cards, 3);
    // A screen reader hears each card's state after its name, not the class name alone.
    QStringList said;
    for (QWidget *card : page.findChildren<QWidget *>("overviewClassCard"))
        said << card->accessibleName() + ": " + card->accessibleDescription();
    EXPECT_EQ(said, QStringList({"Maths 10A: Marks Complete, Mrs T, 60 of 60 marks entered, 100%",
                                 "Maths 11A: No Marks Setup, Mrs T", "12A: No Subject Linked, Mrs T"}));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.termBox()->count() == 3; }));
    page.setFilter("noSetup");
    EXPECT_EQ(page.groupHeadings(), QStringList({"No Marks Setup"}));
    EXPECT_EQ(page.bodyText(), "Showing 1 of 3 classes");
    EXPECT_EQ(page.summaryTexts().first(), "My Classes: 3");

    await(page.openClass(page.shownClasses()[1]));
    EXPECT_EQ(classes->selectedClass.get().id, "412");
    EXPECT_GE(backend.count("getChildrenDetails"), 1);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/MarkSetupPage"; }));

    backend.reply("getClassMarksStatus", Json{{"success", false}, {"desc", "Nope"}});
    await(page.fetchClassesData());
    EXPECT_TRUE(page.shownClasses().isEmpty());
    EXPECT_EQ(page.bodyText(), "The classes for Term 1 " + MarksController::currentYear() + " could not be loaded.");
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array()}}));
    await(page.fetchClassesData());
    EXPECT_EQ(page.bodyText(), "No classes assigned to you for Term 1 " + MarksController::currentYear() + ".");
}

// Every status's words read where they stand: the chips, the group headings and their counts, the
// cards' 'No Subject' chip and the summary figures (the palette's deep orange and orange did not).
TEST_F(MarksReportsPagesTest, OverviewStatusTextsRead) {
    const auto klas = [](const char *id, bool linked, bool setup, double completion, int entered) {
        return Json{{"klasId", id}, {"className", std::string("Class ") + id}, {"teacher", "Mrs T"}, {"hasSubjectLinked", linked},
                    {"hasMarksSetup", setup}, {"marksCompletion", completion}, {"totalMarksEntered", entered},
                    {"learnerCount", 20}, {"criteriaCount", 3}};
    };
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({klas("1", true, true, 100, 60), klas("2", true, true, 50, 30),
                                                                          klas("3", true, true, 0, 0), klas("4", true, false, 0, 0),
                                                                          klas("5", false, false, 0, 0)})}}));
    MarksOverviewPage page;
    page.resize(1280, 2000);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.groupHeadings().size() == 5; }));
    for (const char *filter : {"all", "withMarks", "noSubject"}) {
        SCOPED_TRACE(filter);
        page.setFilter(QString::fromLatin1(filter));
        QApplication::processEvents();
        QStringList faint;
        for (const testutil::FaintText &f : testutil::faintTextList(&page))
            faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 2);
        EXPECT_EQ(faint.join("\n").toStdString(), "");
    }
}

// Each status group is headed by its icon, a card's 'No Subject' or 'No Setup' chip carries its
// own, and a filter that leaves no class shows the filter-off icon.
TEST_F(MarksReportsPagesTest, OverviewGroupsAndStateChipsShowTheirIcons) {
    const auto klas = [](const char *id, bool linked, bool setup, double completion, int entered) {
        return Json{{"klasId", id}, {"className", std::string("Class ") + id}, {"teacher", "Mrs T"}, {"hasSubjectLinked", linked},
                    {"hasMarksSetup", setup}, {"marksCompletion", completion}, {"totalMarksEntered", entered},
                    {"learnerCount", 20}, {"criteriaCount", 3}};
    };
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({klas("1", true, true, 100, 60), klas("2", true, true, 50, 30),
                                                                          klas("3", true, true, 0, 0), klas("4", true, false, 0, 0),
                                                                          klas("5", false, false, 0, 0)})}}));
    MarksOverviewPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.groupHeadings().size() == 5; }));
    const auto glyph = [](const char *name) { return MaterialIcons::glyph(MaterialIcons::byName(QString::fromLatin1(name))); };
    QStringList icons;
    for (QLabel *icon : page.findChildren<QLabel *>("overviewGroupIcon"))
        icons << icon->text();
    EXPECT_EQ(icons, QStringList({glyph("check_circle"), glyph("edit_note"), glyph("assignment_turned_in"), glyph("cancel"), glyph("link_off")}));
    QStringList chips;
    for (QWidget *chip : page.findChildren<QWidget *>("overviewStateChip")) {
        QStringList parts;
        for (QLabel *l : chip->findChildren<QLabel *>())
            parts << l->text();
        chips << parts.join(' ');
    }
    EXPECT_EQ(chips, QStringList({glyph("cancel") + " No Setup", glyph("link_off") + " No Subject"}));

    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({klas("1", true, true, 100, 60)})}}));
    await(page.fetchClassesData());
    page.setFilter("noSubject");
    EXPECT_EQ(page.bodyText(), "No classes match the selected filter.");
    QStringList shown;
    for (QLabel *l : page.findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.contains(glyph("filter_alt_off")));
}

// The class's learners come while something lies over the overview (a dialog, or a page the user
// went on to): neither the capture page nor Mark Setup opens over that entry.
// A status chip chosen from the keyboard keeps the keyboard while the classes are shown again
// (it went to Back, which the next Space pressed), and so does a class card after a reload.
TEST_F(MarksReportsPagesTest, OverviewKeepsTheKeyboardOnTheChipOrClassChosen) {
    const auto klas = [](const char *id, const char *name, bool setup) {
        return Json{{"klasId", id}, {"className", name}, {"hasSubjectLinked", true}, {"hasMarksSetup", setup}, {"learnerCount", 20}};
    };
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({klas("411", "Maths 10A", true), klas("412", "Maths 11A", false)})}}));
    MarksOverviewPage page;
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QPushButton *chip = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        chip = page.findChild<QPushButton *>("overviewChip_noSetup");
        return page.shownClasses().size() == 2 && chip && chip->isVisible();
    }));
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_EQ(page.groupHeadings(), QStringList({"No Marks Setup"}));
    // The keyboard comes back once the rebuilt row is shown, which a loaded machine may leave for
    // a later turn: waited for, and the control it went to otherwise is what fails.
    QWidget *focus = nullptr;
    testutil::waitUntil([&] {
        focus = QApplication::focusWidget();
        return focus && focus->objectName() == "overviewChip_noSetup";
    }, 2000);
    EXPECT_EQ((focus ? focus->objectName() : QString()).toStdString(), "overviewChip_noSetup");

    auto *all = page.findChild<QPushButton *>("overviewChip_all");
    all->click();
    QPushButton *second = nullptr;
    for (QPushButton *card : page.findChildren<QPushButton *>("overviewClassCard"))
        if (card->accessibleName() == "Maths 11A")
            second = card;
    ASSERT_TRUE(second);
    ASSERT_TRUE(testutil::waitUntil([&] { return second->isVisible(); }));
    second->setFocus();
    const int loads = backend.count("getClassMarksStatus");
    await(page.fetchClassesData());
    ASSERT_GT(backend.count("getClassMarksStatus"), loads);
    testutil::waitUntil([&] {
        focus = QApplication::focusWidget();
        return focus && focus->accessibleName() == "Maths 11A";
    }, 2000);
    EXPECT_EQ((focus ? focus->accessibleName() : QString()).toStdString(), "Maths 11A");
}

// A register class's lessons are listed each with the class's own id ("Afrikaans 4A", "Maths 4A"
// beside the register class 4A), and a class may be listed for two teachers: the card the
// keyboard was on keeps it through a reload, whichever of them it was (it went to the first card
// of that class).
TEST_F(MarksReportsPagesTest, OverviewKeepsTheKeyboardOnTheCardOfAClassListedMoreThanOnce) {
    const auto klas = [](const char *name, const char *subject, const char *teacher) {
        return Json{{"klasId", "601"}, {"className", name}, {"subjectIds", subject}, {"teacherId", teacher},
                    {"hasSubjectLinked", true}, {"hasMarksSetup", false}, {"learnerCount", 20}};
    };
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({klas("4A", "", "3001"), klas("Afrikaans 4A", "12", "3001"),
                                                                          klas("Maths 4A", "7", "3001"), klas("Maths 4A", "7", "3007")})}}));
    MarksOverviewPage page;
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.findChildren<QPushButton *>("overviewClassCard").size() == 4; }));
    // The cards a reload replaced are hidden and deleted a few turns later: until then they are
    // listed too, so only the cards shown count (one taken from the list could go while waited on).
    const auto shownCards = [&page] {
        QList<QPushButton *> shown;
        for (QPushButton *c : page.findChildren<QPushButton *>("overviewClassCard"))
            if (c->isVisibleTo(&page))
                shown << c;
        return shown;
    };
    const auto focusedCard = [&shownCards] { return int(shownCards().indexOf(qobject_cast<QPushButton *>(QApplication::focusWidget()))); };
    for (int chosen : {1, 2, 3}) {
        SCOPED_TRACE(chosen);
        ASSERT_TRUE(testutil::waitUntil([&] { return shownCards().size() == 4; }));
        const QPointer<QPushButton> card = shownCards().value(chosen);
        ASSERT_TRUE(card);
        ASSERT_TRUE(testutil::waitUntil([&] { return card && card->isVisible(); }));
        ASSERT_TRUE(card);
        card->setFocus(Qt::TabFocusReason);
        const int loads = backend.count("getClassMarksStatus");
        await(page.fetchClassesData());
        ASSERT_GT(backend.count("getClassMarksStatus"), loads);
        QApplication::processEvents();
        EXPECT_EQ(focusedCard(), chosen);
    }
}

// The status filter in force is told to a screen reader (checked), not only by its fill.
TEST_F(MarksReportsPagesTest, OverviewSaysTheFilterChosenAsChecked) {
    backend.reply("getClassMarksStatus",
                  ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Maths 10A"}, {"hasSubjectLinked", true}, {"learnerCount", 20}}})}}));
    MarksOverviewPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.shownClasses().size() == 1 && page.findChild<QPushButton *>("overviewChip_all"); }));
    const QStringList chips = {"overviewChip_all", "overviewChip_noSubject", "overviewChip_noSetup", "overviewChip_withSetup",
                               "overviewChip_withMarks"};
    EXPECT_EQ(checkedStates(&page, chips), "xoooo");
    QPushButton *noSetup = page.findChild<QPushButton *>("overviewChip_noSetup");
    noSetup->click();
    EXPECT_EQ(checkedStates(&page, chips), "ooxoo");
    page.findChild<QPushButton *>("overviewChip_noSetup")->click(); // the one in force, pressed again
    EXPECT_EQ(checkedStates(&page, chips), "ooxoo");
}

// A class with several subjects: their chips wrap onto lines of the card instead of running past its
// edge, where the last ones were cut off; the card grows to hold them.
TEST_F(MarksReportsPagesTest, OverviewCardShowsEverySubjectOfItsClass) {
    const Json names = Json::array({"Mathematics", "Physical Sciences", "Life Sciences", "English Home Language"});
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Grade 10 Register"},
                                                                                {"grade", 10}, {"hasSubjectLinked", true}, {"subjectNames", names},
                                                                                {"learnerCount", 20}}})}}));
    MarksOverviewPage page;
    page.resize(800, 600);
    page.show();
    QPushButton *card = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (card = page.findChild<QPushButton *>("overviewClassCard")) && card->isVisible(); }));
    QApplication::processEvents();
    QStringList cut;
    for (const char *name : {"Mathematics", "Physical Sciences", "Life Sciences", "English Home Language", "Gr 10"}) {
        QLabel *chip = nullptr;
        for (QLabel *l : card->findChildren<QLabel *>())
            if (l->text().startsWith(QLatin1String(name)))
                chip = l;
        ASSERT_TRUE(chip) << name;
        const QRect at(chip->mapTo(card, QPoint(0, 0)), chip->size());
        if (!card->rect().contains(at) || chip->width() < chip->sizeHint().width())
            cut << QString::fromLatin1(name);
    }
    EXPECT_EQ(cut.join(", ").toStdString(), "");
}

// A class name longer than its card's line is cut with an ellipsis, the whole name its tool tip
// (clipped at the edge, names that differ at their end read alike with no sign of the cut).
TEST_F(MarksReportsPagesTest, OverviewCardCutsALongClassNameWithAnEllipsis) {
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Grade 10 Mathematics Core Group A"},
                                                                                {"hasSubjectLinked", true}, {"learnerCount", 20}}})}}));
    MarksOverviewPage page;
    page.resize(800, 600);
    page.show();
    KElidedLabel *name = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (name = page.findChild<KElidedLabel *>("overviewClassName")) && name->isVisible(); }));
    QApplication::processEvents();
    EXPECT_LE(name->width(), 170);
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
    EXPECT_EQ(name->toolTip(), "Grade 10 Mathematics Core Group A");
    EXPECT_EQ(name->text(), "Grade 10 Mathematics Core Group A");
}

TEST_F(MarksReportsPagesTest, OverviewOpensAClassOnlyOverItself) {
    Navigator &nav = Navigator::instance();
    for (const bool setup : {true, false})
        for (const bool dialog : {true, false}) {
            SCOPED_TRACE(std::string(setup ? "capture" : "mark setup") + (dialog ? ", a dialog over it" : ", a page opened from it"));
            backend.reply("getClassMarksStatus",
                          ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Maths 10A"}, {"teacherId", "2001"},
                                                                {"hasSubjectLinked", true}, {"hasMarksSetup", setup}}})}}));
            backend.reply("getChildrenDetails", ok(Json::array({Json{{"ID", "7001"}, {"Name", "Anna"}}})));
            backend.hold("getChildrenDetails"); // the learners answered only once something covers the page
            const int depth = nav.depth();
            auto *page = new MarksOverviewPage();
            nav.push([page] { return page; });
            ASSERT_TRUE(testutil::waitUntil([&] { return page->shownClasses().size() == 1; }));
            const int asked = backend.count("getChildrenDetails");
            auto opening = page->openClass(page->shownClasses()[0]);
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == asked + 1; }));
            QPointer<QWidget> cover;
            if (dialog)
                fireAndForget(nav.showDialog(cover = new QLabel("over")), "cover");
            else
                fireAndForget(nav.push([&cover] { return cover = new QLabel("next"); }), "cover");
            ASSERT_TRUE(testutil::waitUntil([&] { return cover && nav.topWidget() == cover.data(); }));
            backend.release("getChildrenDetails");
            await(std::move(opening));
            ASSERT_TRUE(testutil::settle());
            EXPECT_EQ(nav.topWidget(), cover.data());
            EXPECT_EQ(nav.depth(), depth + 2);
            while (nav.depth() > depth)
                nav.back();
        }
}

// A double-click on a class card opens its capture page once; when its learners cannot be
// loaded nothing opens (the page would show another class's learners, or none).
TEST_F(MarksReportsPagesTest, OverviewOpensAClassOnceAndNotWithoutItsLearners) {
    backend.reply("getClassMarksStatus",
                  ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Maths 10A"}, {"teacherId", "2001"},
                                                        {"hasSubjectLinked", true}, {"hasMarksSetup", true}}})}}));
    backend.reply("getChildrenDetails", ok(Json::array({Json{{"ID", "7001"}, {"Name", "Anna"}}})));
    backend.delay("getChildrenDetails", 300);
    // On the navigator, as the overview always is: a class opens only over it.
    auto *shown = new MarksOverviewPage();
    Navigator::instance().push([shown] { return shown; });
    MarksOverviewPage &page = *shown;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.shownClasses().size() == 1; }));
    const int depth = Navigator::instance().depth();
    auto first = page.openClass(page.shownClasses()[0]);
    auto second = page.openClass(page.shownClasses()[0]);
    await(std::move(second));
    await(std::move(first));
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() > depth; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(Navigator::instance().depth(), depth + 1);
    EXPECT_EQ(backend.count("getChildrenDetails"), 1);
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth; }));

    backend.delay("getChildrenDetails", 0);
    backend.replyRaw("getChildrenDetails", 500, "down", "text/plain");
    await(page.openClass(page.shownClasses()[0]));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(Navigator::instance().depth(), depth);
    EXPECT_TRUE(toastTexts().join(QLatin1Char('|')).contains("Could not load the learners of Maths 10A. Please try again.")) << toastTexts().join(QLatin1Char('|')).toStdString();
    // Told as the marks screens tell a failure: a titled snack bar at the top.
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_EQ(toaster.shown.last().title, "Error");
    EXPECT_EQ(toaster.shown.last().position, ToastRequest::Position::Top);
}

// Marks captured, or set up, on the page a class card opened change the class's state: back on the
// overview the classes are read again, so the card shows the marks entered rather than the state
// it had before (the overview read them only when it opened, or on Refresh).
TEST_F(MarksReportsPagesTest, OverviewReadsTheClassesAgainWhenTheClassOpenedCloses) {
    const auto status = [](bool setup, int entered) {
        return ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Maths 10A"}, {"teacherId", "2001"},
                                                     {"hasSubjectLinked", true}, {"hasMarksSetup", setup}, {"learnerCount", 20},
                                                     {"totalMarksEntered", entered}}})}});
    };
    backend.reply("getChildrenDetails", ok(Json::array({Json{{"ID", "7001"}, {"Name", "Anna"}}})));
    for (const bool setUp : {true, false}) {
        SCOPED_TRACE(setUp ? "mark capture" : "mark setup");
        backend.reply("getClassMarksStatus", status(setUp, 0));
        auto *shown = new MarksOverviewPage();
        Navigator::instance().push([shown] { return shown; });
        QPointer<MarksOverviewPage> page(shown);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->shownClasses().size() == 1; }));
        ASSERT_TRUE(testutil::settle());
        const int depth = Navigator::instance().depth();
        const int reads = backend.count("getClassMarksStatus");
        await(page->openClass(page->shownClasses()[0]));
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth + 1; }));
        ASSERT_TRUE(testutil::settle());
        // Saved there: the class now has its marks set up and entered.
        backend.reply("getClassMarksStatus", status(true, 20));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth; }));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassMarksStatus") > reads; }));
        ASSERT_TRUE(testutil::waitUntil([&] { return page && page->shownClasses().size() == 1 && page->shownClasses()[0].totalMarksEntered == 20; }));
        EXPECT_EQ(page->groupHeadings().size(), 1);
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth - 1; }));
    }
}

// Classes that could not be read (refused, an error status) are not "no classes assigned to you":
// the page says they could not be loaded, and Retry asks again.
TEST_F(MarksReportsPagesTest, OverviewClassesThatCannotBeReadAreNotNone) {
    const Json classes = ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", "Maths 10A"}, {"hasSubjectLinked", true}}})}});
    for (const StandInReply &failure : {StandInReply::json(Json{{"success", false}, {"desc", "No access"}}), StandInReply::json(Json::object(), 500)}) {
        SCOPED_TRACE(failure.status);
        backend.replySequence("getClassMarksStatus", {failure, StandInReply::json(classes)});
        MarksOverviewPage page;
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassMarksStatus") >= 1 && !page.bodyText().isEmpty(); }));
        EXPECT_TRUE(page.bodyText().contains("could not be loaded")) << page.bodyText().toStdString();
        EXPECT_FALSE(page.bodyText().contains("No classes assigned"));
        auto *retry = page.findChild<QPushButton *>("overviewRetry");
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.shownClasses().size() == 1; }));
        EXPECT_FALSE(page.bodyText().contains("could not be loaded"));
        backend.clearRequests();
    }
}

TEST_F(MarksReportsPagesTest, OverviewOfAnOlderTermAnsweredLateDoesNotReplaceTheNewerTermsClasses) {
    auto classesOf = [](const char *name) {
        return ok(Json{{"classes", Json::array({Json{{"klasId", "411"}, {"className", name}, {"hasSubjectLinked", true}}})}});
    };
    backend.reply("getClassMarksStatus", classesOf("Maths 10A"));
    MarksOverviewPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.shownClasses().size() == 1 && page.termBox()->count() == 3; }));
    // Term 1 asked again and answered last; Term 2, picked meanwhile, decides.
    backend.replySequence("getClassMarksStatus", {StandInReply::json(classesOf("Term 1 class")), StandInReply::json(classesOf("Term 2 class"))});
    backend.hold("getClassMarksStatus", [](const StandInRequest &r) { return r.field("Term") == "Term1"; });
    auto first = page.fetchClassesData();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassMarksStatus") == 2; }));
    page.termBox()->setCurrentIndex(1);
    emit page.termBox()->activated(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.shownClasses().value(0).className == "Term 2 class"; }));
    EXPECT_EQ(sent("getClassMarksStatus", "Term"), "Term2");
    backend.release("getClassMarksStatus");
    await(std::move(first));
    ASSERT_EQ(page.shownClasses().size(), 1);
    EXPECT_EQ(page.shownClasses()[0].className, "Term 2 class");
}

TEST_F(MarksReportsPagesTest, AuditLogSearchesLoadsMoreAndReportsARefusedUndo) {
    const auto entries = auditEntries;
    backend.replySequence("getMarksAuditLog",
                          {StandInReply::json(ok(Json{{"entries", entries(0, 50)}, {"totalCount", "60"}, {"hasMore", true}})),
                           StandInReply::json(ok(Json{{"entries", entries(50, 10)}, {"totalCount", "60"}, {"hasMore", false}}))});
    MarksAuditLogPage page(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    page.show();
    EXPECT_EQ(page.titleText(), "Mark History — Maths");
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 50; }));
    EXPECT_EQ(page.resultsText(), "Showing 50 of 60 entries");
    EXPECT_EQ(page.pagingText(), "Load More  (50 of 60)");
    EXPECT_EQ(page.undoButtons().size(), 49); // the UNDO entry offers none
    EXPECT_TRUE(page.clearButton()->isHidden());
    QPushButton *undo = page.undoButtons().first();
    // Its name says which change it undoes (every one was "Undo"), the marks too: a learner's mark
    // changed twice has two.
    EXPECT_EQ(undo->accessibleName(), "Undo: Anele Dube, Maths — Test 1, from 30 to 40");
    EXPECT_EQ(page.undoButtons().at(1)->accessibleName(), "Undo: Ben Botha, Maths — Test 2, from 30 to 40");
    undo->ensurePolished();
    EXPECT_GE(KitColors::contrastRatio(undo->palette().color(QPalette::ButtonText), Qt::white), 4.5); // its label reads

    await(page.controller().loadMore());
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 60; }));
    EXPECT_EQ(page.pagingText(), "All 60 entries loaded");

    QTest::keyClicks(page.searchField(), "ben");
    EXPECT_FALSE(page.clearButton()->isHidden());
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 30; }));
    EXPECT_EQ(page.resultsText(), "Showing 30 of 60 loaded entries (60 total)");
    EXPECT_EQ(backend.count("getMarksAuditLog"), 2); // the search sends nothing

    backend.reply("undoMark", Json{{"success", false}, {"message", "Only your own changes can be undone"}});
    const Json entry = page.controller().shownEntries.get().at(1);
    fireAndForget(page.undoEntry(entry), "undo");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
    auto *dialog = KitModal::top<MarksDialog>();
    EXPECT_TRUE(dialog->findChildren<QLabel *>().size() > 0);
    dialog->findChild<QPushButton *>("auditUndoConfirm")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains("Only your own changes can be undone"); }));
    EXPECT_EQ(backend.count("getMarksAuditLog"), 2);
    EXPECT_EQ(page.cards().size(), 30);
    EXPECT_EQ(sent("undoMark", "caller_tid"), "2001");
}

// The confirmation's "Undo" is orange, and while an undo runs every Undo is off with a turning ring
// where its icon was, its word kept, still in its orange (the grey of an off button read at 1.9:1).
TEST_F(MarksReportsPagesTest, AuditLogUndoIsOrangeAndTurnsARingWhileItRuns) {
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 3)}, {"totalCount", "3"}, {"hasMore", false}}));
    MarksAuditLogPage page(Json::object());
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.undoButtons().size() == 3; }));
    const auto rings = [&] {
        int turning = 0;
        for (QPushButton *b : page.undoButtons())
            turning += ButtonRing::isTurning(b) ? 1 : 0;
        return turning;
    };
    EXPECT_EQ(rings(), 0);
    backend.reply("undoMark", Json{{"success", false}, {"message", "Only your own changes can be undone"}});
    backend.hold("undoMark"); // refused only once the turning buttons have been looked at
    auto undoing = page.undoEntry(page.controller().shownEntries.get().at(0));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
    QPushButton *confirm = KitModal::top<MarksDialog>()->findChild<QPushButton *>("auditUndoConfirm");
    ASSERT_TRUE(confirm);
    confirm->ensurePolished();
    const QColor fill = confirm->palette().color(QPalette::Button);
    EXPECT_GT(fill.red(), fill.blue() + 80) << fill.name().toStdString(); // orange, not the brand blue
    EXPECT_GE(KitColors::contrastRatio(confirm->palette().color(QPalette::ButtonText), fill), 4.5);
    confirm->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.controller().undoing.get(); }));
    EXPECT_EQ(rings(), 3);
    for (QPushButton *b : page.undoButtons()) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->text(), "Undo");
        const QColor word = b->palette().color(QPalette::Disabled, QPalette::ButtonText);
        EXPECT_GE(KitColors::contrastRatio(word, Qt::white), 4.5) << word.name().toStdString();
    }
    QPushButton *first = page.undoButtons().at(0);
    const QImage shown = first->icon().pixmap(18, QIcon::Disabled).toImage();
    EXPECT_TRUE(testutil::waitUntil([&] { return first->icon().pixmap(18, QIcon::Disabled).toImage() != shown; })); // it turns
    backend.release("undoMark");
    await(std::move(undoing));
    EXPECT_EQ(rings(), 0);
    for (QPushButton *b : page.undoButtons())
        EXPECT_TRUE(b->isEnabled());
}

// A refused undo is said once: the school's reason ("desc") by the gateway alone, other words by
// the page.
TEST_F(MarksReportsPagesTest, AuditLogSaysARefusedUndoOnce) {
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 2)}, {"totalCount", "2"}, {"hasMore", false}}));
    MarksAuditLogPage page(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 2; }));
    const struct {
        const char *name;
        Json reply;
        const char *told;
        int status = 200;
    } cases[] = {
        {"reason", Json{{"success", false}, {"desc", "The mark was changed again since"}}, "Error: The mark was changed again since"},
        {"message", Json{{"success", false}, {"message", "Only your own changes can be undone"}},
         "Error: Only your own changes can be undone"},
        // The gateway's own words for a failed call ("Bad response: status 500") are for the console.
        {"server error", Json{{"success", false}}, "Error: The server had a problem. Please try again later.", 500},
        {"not found", Json{{"success", false}}, "Error: Could not reach the server. Please check your connection and try again.", 404},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("undoMark", c.reply, c.status);
        toaster.shown.clear();
        auto undoing = page.undoEntry(page.controller().shownEntries.get().at(0));
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
        KitModal::top<MarksDialog>()->findChild<QPushButton *>("auditUndoConfirm")->click();
        await(std::move(undoing));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), c.told);
    }
}

// An undo's outcome is a titled bar at the top: green (#5CB75C) when the mark was restored, red when not.
TEST_F(MarksReportsPagesTest, AuditLogUndoOutcomeIsGreenOrRed) {
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 2)}, {"totalCount", "2"}, {"hasMore", false}}));
    MarksAuditLogPage page(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 2; }));
    const struct {
        const char *name;
        Json reply;
        const char *title;
        quint32 argb;
    } cases[] = {
        {"undone", ok(Json::object()), "Success", 0xFF5CB75C},
        {"refused", Json{{"success", false}, {"message", "Only your own changes can be undone"}}, "Error", 0xFFF44336},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("undoMark", c.reply);
        toaster.shown.clear();
        auto undoing = page.undoEntry(page.controller().shownEntries.get().at(0));
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
        KitModal::top<MarksDialog>()->findChild<QPushButton *>("auditUndoConfirm")->click();
        await(std::move(undoing));
        ASSERT_EQ(toaster.shown.size(), 1);
        EXPECT_EQ(toaster.shown[0].title, c.title);
        EXPECT_EQ(toaster.shown[0].argb, c.argb);
        EXPECT_EQ(toaster.shown[0].position, ToastRequest::Position::Top);
    }
}

// Back pressed while an undo was out closes the page and the undo goes on: what became of it is
// still said, else the teacher left taking the mark as restored (or not). Not to the next user,
// nor at another school.
TEST_F(MarksReportsPagesTest, AuditLogUndoAnsweredAfterThePageWasLeftIsStillTold) {
    const struct {
        const char *name;
        Json reply;
        int status;
        bool otherSchool;
        const char *told;
        bool left = true;
    } cases[] = {
        {"refused", Json{{"success", false}, {"message", "Only your own changes can be undone"}}, 200, false,
         "Error: Only your own changes can be undone"},
        {"no reply", Json{{"success", true}}, 504, false,
         "Error: No reply came in time: the mark may have been undone. Please check the log before undoing it again."},
        {"undone", Json{{"success", true}, {"data", Json::object()}}, 200, false, "Success: Mark undone successfully"},
        {"refused at another school", Json{{"success", false}, {"message", "Only your own changes can be undone"}}, 200, true, ""},
        // The page still shown: the answer is the other school's no more than when it was left.
        {"undone at another school, page still shown", Json{{"success", true}, {"data", Json::object()}}, 200, true, "", false},
        {"no reply at another school, page still shown", Json{{"success", true}}, 504, true, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 2)}, {"totalCount", "2"}, {"hasMore", false}}));
        auto *page = new MarksAuditLogPage(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
        Navigator::instance().push([page] { return page; });
        QPointer<MarksAuditLogPage> alive(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 2; }));
        backend.reply("undoMark", c.reply, c.status);
        backend.hold("undoMark"); // answered only once the page is left or the school changed
        auto undoing = page->undoEntry(page->controller().shownEntries.get().at(0));
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
        KitModal::top<MarksDialog>()->findChild<QPushButton *>("auditUndoConfirm")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("undoMark") > 0 && KitModal::top<MarksDialog>() == nullptr; }));
        toaster.shown.clear();
        if (c.left) {
            Navigator::instance().backFrom(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(alive);
        }
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release("undoMark");
        await(std::move(undoing));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), c.told);
        if (alive) {
            Navigator::instance().backFrom(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        backend.clearRequests();
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// The log opened at one school and still shown after another was chosen lists the first school's
// changes: an Undo pressed then went out under the school selected, for a change it does not hold.
// Nothing is sent now; back at the first school the Undo is sent.
TEST_F(MarksReportsPagesTest, AuditLogUndoAfterAnotherSchoolWasChosenIsNotSentThere) {
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 2)}, {"totalCount", "2"}, {"hasMore", false}}));
    auto *page = new MarksAuditLogPage(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    Navigator::instance().push([page] { return page; });
    QPointer<MarksAuditLogPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 2; }));
    backend.reply("undoMark", Json{{"success", true}, {"data", Json::object()}});
    const Json entry = page->controller().shownEntries.get().at(0);
    const auto undo = [&] {
        auto undoing = page->undoEntry(entry);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
        KitModal::top<MarksDialog>()->findChild<QPushButton *>("auditUndoConfirm")->click();
        await(std::move(undoing));
    };
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    toaster.shown.clear();
    undo();
    EXPECT_EQ(backend.count("undoMark"), 0);
    EXPECT_EQ(toastTexts().join(" | ").toStdString(),
              "Error: Nothing was changed: another school is selected now. Choose that school again to make this change.");
    ASSERT_TRUE(alive);
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    undo();
    EXPECT_EQ(backend.count("undoMark"), 1);
    EXPECT_EQ(sent("undoMark", "SID"), "501");
    if (alive)
        Navigator::instance().backFrom(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Load More" on a log left open at another school reads nothing there (that school's next page
// would be added under this school's entries) and says so; back at the first school it reads on.
TEST_F(MarksReportsPagesTest, AuditLogLoadMoreAfterAnotherSchoolWasChosenReadsNothingThere) {
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.replySequence("getMarksAuditLog",
                          {StandInReply::json(ok(Json{{"entries", auditEntries(0, 50)}, {"totalCount", "60"}, {"hasMore", true}})),
                           StandInReply::json(ok(Json{{"entries", auditEntries(50, 10)}, {"totalCount", "60"}, {"hasMore", false}}))});
    auto *page = new MarksAuditLogPage(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    Navigator::instance().push([page] { return page; });
    QPointer<MarksAuditLogPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 50; }));
    const int reads = backend.count("getMarksAuditLog");
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    toaster.shown.clear();
    ASSERT_TRUE(alive);
    QPushButton *more = page->findChild<QPushButton *>("auditLoadMore");
    ASSERT_TRUE(more);
    more->click();
    ASSERT_TRUE(testutil::settle()); // a read, were one sent, is out and answered
    EXPECT_EQ(backend.count("getMarksAuditLog"), reads);
    EXPECT_EQ(page->cards().size(), 50);
    EXPECT_EQ(toastTexts().join(" | ").toStdString(),
              "Error: Nothing was changed: another school is selected now. Choose that school again to make this change.");
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    ASSERT_TRUE(alive);
    page->findChild<QPushButton *>("auditLoadMore")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 60; }));
    EXPECT_EQ(sent("getMarksAuditLog", "SID"), "501");
    if (alive)
        Navigator::instance().backFrom(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A first page answered once another school was chosen is not listed, and the log does not read as
// empty: it says it was not loaded, with Retry, which reads nothing at the other school and reads
// the log again back at the first.
TEST_F(MarksReportsPagesTest, AuditLogFirstPageAnsweredAfterASwitchReadsAsNotLoaded) {
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(0, 3)}, {"totalCount", "3"}, {"hasMore", false}}));
    backend.hold("getMarksAuditLog"); // the first page answered only once another school is chosen
    auto *page = new MarksAuditLogPage(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    Navigator::instance().push([page] { return page; });
    QPointer<MarksAuditLogPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAuditLog") == 1; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.release("getMarksAuditLog");
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && page->findChild<QLabel *>("auditMessage") != nullptr; }));
    EXPECT_EQ(page->findChild<QLabel *>("auditMessage")->text(), "Failed to load audit log.");
    EXPECT_EQ(page->cards().size(), 0);
    toaster.shown.clear();
    page->findChild<QPushButton *>("auditRetry")->click();
    ASSERT_TRUE(testutil::settle()); // a read, were one sent, is out and answered
    EXPECT_EQ(backend.count("getMarksAuditLog"), 1);
    EXPECT_EQ(toastTexts().join(" | ").toStdString(),
              "Error: Nothing was changed: another school is selected now. Choose that school again to make this change.");
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    ASSERT_TRUE(alive);
    page->findChild<QPushButton *>("auditRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 3; }));
    EXPECT_EQ(sent("getMarksAuditLog", "SID"), "501");
    if (alive)
        Navigator::instance().backFrom(page);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A search is over the loaded pages only: when none of them matches while more pages wait, the
// page says none was found among those and still offers "Load More", whose page may hold them.
TEST_F(MarksReportsPagesTest, AuditLogSearchWithoutAMatchYetStillLoadsMore) {
    Json later = auditEntries(50, 2);
    later[0]["learnerName"] = "Zoe Steyn";
    backend.replySequence("getMarksAuditLog",
                          {StandInReply::json(ok(Json{{"entries", auditEntries(0, 50)}, {"totalCount", "52"}, {"hasMore", true}})),
                           StandInReply::json(ok(Json{{"entries", later}, {"totalCount", "52"}, {"hasMore", false}}))});
    MarksAuditLogPage page(Json::object());
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 50; }));
    QTest::keyClicks(page.searchField(), "zoe");
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().isEmpty(); }));
    EXPECT_EQ(page.contentText(), "No audit entries found\nTry adjusting your filters");
    EXPECT_EQ(page.resultsText(), "Showing 0 of 50 loaded entries (52 total)");
    EXPECT_EQ(page.pagingText(), "Load More  (50 of 52)");
    QPushButton *more = page.findChild<QPushButton *>("auditLoadMore");
    ASSERT_TRUE(more);
    more->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 1; }));
    EXPECT_EQ(page.controller().shownEntries.get().at(0)["learnerName"], "Zoe Steyn");
    EXPECT_EQ(page.contentText(), ""); // no more "none found" over the match
    EXPECT_EQ(page.resultsText(), "Showing 1 of 52 loaded entries (52 total)");
    EXPECT_EQ(page.pagingText(), "All 52 entries loaded");
}

// The date buttons are said with the date picked, which the log is limited to (a screen reader
// heard "From date" alike whether a date was set or not).
TEST_F(MarksReportsPagesTest, AuditLogDateButtonsAreSaidWithTheirDate) {
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 2)}, {"totalCount", "2"}, {"hasMore", false}}));
    MarksAuditLogPage::setDatePicker([](QDate, QString) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2026, 3, 2); });
    const auto reset = qScopeGuard([] { MarksAuditLogPage::setDatePicker({}); });
    MarksAuditLogPage page(Json::object());
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 2; }));
    auto *from = page.findChild<QPushButton *>("auditFrom");
    auto *to = page.findChild<QPushButton *>("auditTo");
    ASSERT_TRUE(from && to);
    EXPECT_EQ(from->accessibleName(), "From date");
    from->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.controller().dateFrom.get().has_value(); }));
    EXPECT_EQ(from->text(), "02/03/2026");
    EXPECT_EQ(from->accessibleName(), "From date, 02/03/2026");
    EXPECT_EQ(to->accessibleName(), "To date");
    page.clearButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.controller().dateFrom.get().has_value(); }));
    EXPECT_EQ(from->accessibleName(), "From date");
}

// A change's time sent with its zone is shown as it falls here: one made at 00:30 on 6 March in
// South Africa, sent as 22:30 UTC, read '05 Mar 2026 22:30' under the day before.
TEST_F(MarksReportsPagesTest, AuditLogShowsAChangeAtItsTimeHere) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const struct {
        const char *sent;
        const char *shown;
    } cases[] = {
        {"2026-03-05T22:30:00Z", "06 Mar 2026 00:30"},
        {"2026-03-05T22:30:00.000Z", "06 Mar 2026 00:30"},
        {"2026-02-28T23:59:00+00:00", "01 Mar 2026 01:59"},
        {"2026-12-31T22:15:00Z", "01 Jan 2027 00:15"},
        {"2026-03-06T00:30:00+02:00", "06 Mar 2026 00:30"},
        {"2026-03-05 22:30:00", "05 Mar 2026 22:30"}, // no zone: the school's clock already
        {"2026-03-05T22:30:00", "05 Mar 2026 22:30"},
        {"yesterday", "yesterday"},
    };
    Json entries = auditEntries(1, int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        entries[i]["createdAt"] = cases[i].sent;
    backend.reply("getMarksAuditLog", ok(Json{{"entries", entries}, {"totalCount", std::size(cases)}, {"hasMore", false}}));
    MarksAuditLogPage page(Json::object());
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == int(std::size(cases)); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        QStringList texts;
        for (const QLabel *l : page.cards().at(int(i))->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QString::fromLatin1(cases[i].shown))) << cases[i].sent << ": " << texts.join(" | ").toStdString();
    }
}

// "Clear" pressed from the keyboard goes once nothing is left to clear: the keyboard goes to the
// search field, where the filters start again (it went on to the first card's Undo, which the next
// Space offered to undo).
TEST_F(MarksReportsPagesTest, AuditLogClearFromTheKeyboardLeavesItOnTheSearch) {
    backend.reply("getMarksAuditLog", ok(Json{{"entries", auditEntries(1, 3)}, {"totalCount", "3"}, {"hasMore", false}}));
    auto *page = new MarksAuditLogPage(Json::object());
    fireAndForget(Navigator::instance().push([page] { return page; }), "audit log");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 3; }));
    window.activateWindow();
    QTest::keyClicks(page->searchField(), "ben");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 1; }));
    QPushButton *clear = page->clearButton();
    ASSERT_TRUE(clear->isVisible());
    clear->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == clear; }));
    QTest::keyClick(clear, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 3; }));
    QApplication::processEvents();
    EXPECT_TRUE(clear->isHidden());
    QWidget *now = window.focusWidget();
    EXPECT_EQ(now, page->searchField()) << (now ? std::string(now->metaObject()->className()) + " " + now->objectName().toStdString() + " " + now->accessibleName().toStdString() : "none");
}

// A failed load shows its message with Retry in place of the cards; Retry (by the keyboard) asks again.
TEST_F(MarksReportsPagesTest, AuditLogFailureOffersRetry) {
    backend.replySequence("getMarksAuditLog",
                          {StandInReply::json(Json{{"success", false}}),
                           StandInReply::json(ok(Json{{"entries", auditEntries(0, 3)}, {"totalCount", "3"}, {"hasMore", false}}))});
    MarksAuditLogPage page(Json::object());
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.findChild<QLabel *>("auditMessage") != nullptr; }));
    EXPECT_EQ(page.findChild<QLabel *>("auditMessage")->text(), "Failed to load audit log.");
    auto *retry = page.findChild<QPushButton *>("auditRetry");
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), "Retry");
    EXPECT_EQ(testutil::accessibilityProblems(&page).join("\n").toStdString(), "");
    retry->setFocus();
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 3; }));
    EXPECT_EQ(backend.count("getMarksAuditLog"), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.findChild<QPushButton *>("auditRetry"));
}

// The line under the last card ("All 3 entries loaded") reads on the page, and so do each
// card's new mark, in the change's colour on the white card, and its change badge, white on it.
TEST_F(MarksReportsPagesTest, AuditLogEndOfListReads) {
    Json entries = auditEntries(1, 3);
    entries[0]["changeType"] = "INSERT";
    backend.reply("getMarksAuditLog", ok(Json{{"entries", entries}, {"totalCount", "3"}, {"hasMore", false}}));
    window.resize(800, 1000);
    auto *page = new MarksAuditLogPage(Json::object());
    fireAndForget(Navigator::instance().push([page] { return page; }), "audit log");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pagingText() == "All 3 entries loaded"; }));
    QApplication::processEvents();
    QStringList faint;
    for (const testutil::FaintText &f : testutil::faintTextList(&window, page))
        if (!f.ownBackdrop || f.text == "INSERT" || f.text == "UPDATE")
            faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 2);
    EXPECT_EQ(faint.join("\n").toStdString(), "");
    const QList<QLabel *> marks = page->findChildren<QLabel *>("auditMark");
    ASSERT_EQ(marks.size(), 3);
    static const QRegularExpression ink(QStringLiteral("color:(#[0-9a-fA-F]{6})"));
    for (QLabel *mark : marks) {
        const QRegularExpressionMatch m = ink.match(mark->text());
        ASSERT_TRUE(m.hasMatch()) << mark->text().toStdString();
        EXPECT_GE(KitColors::contrastRatio(QColor(m.captured(1)), Qt::white), 4.5) << mark->text().toStdString();
    }
}

// An absent learner's mark is stored as "-1": the card read "Mark: -1/50 → 40/50", its Undo was
// said "from -1 to 40" and the undo asked to restore the mark "back to -1". It reads "Absent".
TEST_F(MarksReportsPagesTest, AuditLogSaysAnAbsentMarkAsAbsent) {
    struct Case {
        Json oldMark, newMark;
        const char *shown, *spoken, *question;
    } cases[] = {
        {"-1", "40", "Mark: Absent → 40/50", "from Absent to 40", "Restore Anele Dube's mark from 40 back to Absent?"},
        {"40", -1, "Mark: 40/50 → Absent", "from 40 to Absent", "Restore Anele Dube's mark from Absent back to 40?"},
        {"30", "40", "Mark: 30/50 → 40/50", "from 30 to 40", "Restore Anele Dube's mark from 40 back to 30?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        Json entries = auditEntries(1, 1);
        entries[0]["oldMark"] = c.oldMark;
        entries[0]["newMark"] = c.newMark;
        backend.reply("getMarksAuditLog", ok(Json{{"entries", entries}, {"totalCount", "1"}, {"hasMore", false}}));
        MarksAuditLogPage page(Json::object());
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 1; }));
        auto *mark = page.findChild<QLabel *>("auditMark");
        ASSERT_NE(mark, nullptr);
        QTextDocument doc;
        doc.setHtml(mark->text());
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.shown));
        ASSERT_EQ(page.undoButtons().size(), 1);
        EXPECT_TRUE(page.undoButtons().first()->accessibleName().endsWith(QString::fromUtf8(c.spoken)))
            << page.undoButtons().first()->accessibleName().toStdString();
        EXPECT_EQ(MarksAudit::undoQuestion(entries[0]), c.question);
    }
}

// "Load More" adds cards for the new page below the built ones, which stay; meanwhile only the
// line under them says "Loading more...". Pressed from the keyboard, the new "Load More" has it.
TEST_F(MarksReportsPagesTest, AuditLogLoadMoreKeepsTheBuiltCards) {
    const StandInReply second = StandInReply::json(ok(Json{{"entries", auditEntries(50, 50)}, {"totalCount", "150"}, {"hasMore", true}}));
    backend.replySequence("getMarksAuditLog",
                          {StandInReply::json(ok(Json{{"entries", auditEntries(0, 50)}, {"totalCount", "150"}, {"hasMore", true}})), second});
    MarksAuditLogPage page(Json::object());
    page.resize(800, 700);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 50; }));
    const QPointer<QWidget> first = page.cards().first();
    const QPointer<QWidget> last = page.cards().last();
    QPushButton *more = page.findChild<QPushButton *>("auditLoadMore");
    ASSERT_TRUE(more);
    ASSERT_TRUE(testutil::waitUntil([&] { return more->isVisible(); }));
    more->setFocus();
    ASSERT_EQ(page.focusWidget(), more);
    backend.hold("getMarksAuditLog"); // the next page answered only once the page has been looked at
    QTest::keyClick(more, Qt::Key_Space);
    EXPECT_EQ(page.pagingText(), "Loading more...");
    EXPECT_EQ(page.cards().size(), 50);
    EXPECT_EQ(page.cards().first(), first.data());
    backend.release("getMarksAuditLog");

    ASSERT_TRUE(testutil::waitUntil([&] { return page.cards().size() == 100; }));
    QApplication::processEvents();
    ASSERT_TRUE(first);
    ASSERT_TRUE(last);
    EXPECT_EQ(page.cards().first(), first.data());
    EXPECT_EQ(page.cards()[49], last.data());
    EXPECT_EQ(page.pagingText(), "Load More  (100 of 150)");
    EXPECT_EQ(page.resultsText(), "Showing 100 of 150 entries");
    EXPECT_EQ(page.undoButtons().size(), 99);
    // In order: the kept cards, the new ones, then the paging line.
    QPushButton *again = page.findChild<QPushButton *>("auditLoadMore");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), "Load More  (100 of 150)");
    EXPECT_TRUE(testutil::waitUntil([&] { return page.focusWidget() == again; }));
    const auto top = [&](QWidget *w) { return w->mapTo(&page, QPoint(0, 0)).y(); };
    EXPECT_LT(top(page.cards()[49]), top(page.cards()[50]));
    EXPECT_LT(top(page.cards()[50]), top(page.cards()[99]));
    EXPECT_LT(top(page.cards()[99]), top(again));
}

// Undo pressed from the keyboard: while it runs every Undo is off, and once it is answered (refused,
// or done and the log read again with its cards built anew) the keyboard is back on that change's
// Undo, not handed on to "Load More" below the cards nor left on the page behind them.
TEST_F(MarksReportsPagesTest, AuditLogUndoFromTheKeyboardKeepsItOnThatChange) {
    const Json firstPage = ok(Json{{"entries", auditEntries(1, 5)}, {"totalCount", "60"}, {"hasMore", true}});
    backend.reply("getMarksAuditLog", firstPage);
    auto *page = new MarksAuditLogPage(Json::object());
    fireAndForget(Navigator::instance().push([page] { return page; }), "audit log");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 5 && page->undoButtons().at(2)->isVisible(); }));
    const auto undoOf = [&](qint64 id) -> QPushButton * {
        for (QPushButton *b : page->undoButtons())
            if (b->property(KeyboardKeeper::kKey).toLongLong() == id)
                return b;
        return nullptr;
    };
    struct Case {
        const char *what;
        Json reply;
        int reads; // of the log, after it
    };
    const Case cases[] = {{"refused", Json{{"success", false}, {"message", "Only your own changes can be undone"}}, 1},
                          {"done", Json{{"success", true}, {"data", Json::object()}}, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.reply("undoMark", c.reply);
        backend.hold("undoMark"); // answered only once the undo has been seen out
        QPushButton *undo = undoOf(3);
        ASSERT_TRUE(undo);
        undo->setFocus();
        QTest::keyClick(undo, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }));
        QPushButton *confirm = KitModal::top<MarksDialog>()->findChild<QPushButton *>("auditUndoConfirm");
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->controller().undoing.get(); }));
        backend.release("undoMark");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().undoing.get() && !page->controller().loading.get(); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAuditLog") == c.reads; }));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 5; }));
        QApplication::processEvents();
        EXPECT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == undoOf(3); }))
            << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : std::string("nothing"));
    }
}

// In dark mode the analytics hero keeps its deep blue under its white words: inverted with the
// page it turned a gold card with black ones.
TEST_F(MarksReportsPagesTest, TheAnalyticsHeroKeepsItsBlueInDarkMode) {
    auto *theme = Di::tryFind<ThemeController>();
    if (!theme)
        theme = &Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *page = new MarksAnalyticsDashboard;
    stage.column->addWidget(page, 1);
    stage.show(QSize(1000, 900));
    QWidget *hero = nullptr;
    testutil::waitForAnswers();
    ASSERT_TRUE(testutil::waitUntil([&] {
        hero = page->findChild<QWidget *>("analyticsHero");
        return hero && hero->isVisible() && hero->height() > 40;
    }));
    await(theme->setMode(ThemeController::Mode::Dark));
    ASSERT_TRUE(stage.overlay->inverting());
    hero = page->findChild<QWidget *>("analyticsHero"); // built again as the figures came
    ASSERT_TRUE(hero);
    const QImage shot = stage.window.grab().toImage();
    const QColor ground = shot.pixelColor(hero->mapTo(&stage.window, QPoint(hero->width() - 8, 8 + hero->height() / 2)) * shot.devicePixelRatio());
    EXPECT_GT(ground.blue(), ground.red() + 60) << ground.name().toStdString();
    await(theme->setMode(ThemeController::Mode::Light));
}

TEST_F(MarksReportsPagesTest, AnalyticsShowsFiguresWithoutInventedTrends) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}, Json{{"SubjectId", 4}, {"SubjectName", "Physics"}}});
    const Json learners = Json::array({Json{{"name", "Ann"}, {"surname", "A"}, {"overallAverage", 72},
                                            {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}, {"4", {{"hasMarks", true}, {"weightedPercent", 55}}}}}}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}, {"analytics", {{"summary", {{"atRiskCount", 2}, {"missingMarksCount", 5}}}}}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", 4}}})}}));
    MarksAnalyticsDashboard page;
    page.resize(1000, 900);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 2 && page.gradeRows().size() == 1; }));
    EXPECT_EQ(sent("getMarksOverview", "Grade"), "7");
    EXPECT_EQ(sent("getMarksOverview", "TeacherId"), "2001");
    EXPECT_FALSE(sentField("getClassMarksStatus", "TID"));
    EXPECT_EQ(page.rankedNames(), QStringList({"Mathematics", "Physics"}));
    EXPECT_EQ(page.heroTexts()[0], "MARKS ANALYTICS · SAMPLE HIGH");
    EXPECT_EQ(page.heroTexts()[3], "Class Avg: 68% 1 learners"); // (80 + 55) / 2, no school average
    EXPECT_EQ(page.trendCharts(), 0);
    EXPECT_EQ(page.breakdownSubtitle(), "5 missing marks · 2 at risk");
    EXPECT_EQ(page.gradeRows(), QStringList({"Gr 7 40%"}));

    // Wide: ranked subjects and distribution side by side, the filters below them; narrow: one column.
    auto card = [&](const char *name) { return page.findChild<QWidget *>(name); };
    auto placed = [&](const char *name) { return card(name)->mapTo(&page, QPoint(0, 0)); };
    ASSERT_TRUE(page.isWide());
    QApplication::processEvents();
    EXPECT_EQ(placed("analyticsRanked").y(), placed("analyticsDistribution").y());
    EXPECT_GT(placed("analyticsDistribution").x(), placed("analyticsRanked").x());
    EXPECT_GT(placed("analyticsFilters").y(), placed("analyticsRanked").y());
    page.resize(700, 900);
    QApplication::processEvents();
    ASSERT_FALSE(page.isWide());
    EXPECT_LT(placed("analyticsFilters").y(), placed("analyticsRanked").y());
    EXPECT_GT(placed("analyticsDistribution").y(), placed("analyticsRanked").y());
    EXPECT_EQ(page.rankedNames(), QStringList({"Mathematics", "Physics"}));

    // A reply that carries per-term figures gets its trend lines.
    Json withTrend = subjects;
    withTrend[0]["trend"] = {61, 66, 80};
    backend.reply("getMarksOverview", ok(Json{{"subjects", withTrend}, {"learners", learners}}));
    await(page.fetchData());
    EXPECT_EQ(page.trendCharts(), 2); // the "Top" tile and the Mathematics row
    EXPECT_EQ(page.breakdownSubtitle(), "Trend over the last 3 terms · 0 missing marks · 0 at risk");

    backend.reply("getMarksOverview", ok(Json{{"subjects", Json::array()}, {"learners", Json::array()}}));
    page.selectGrade(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.emptyText().isEmpty(); }));
    EXPECT_EQ(page.emptyText(), "No marks data available for Grade R, Term 1 " + MarksController::currentYear() + ".");
    page.resize(1000, 900); // wide without data: the filters stay, so another grade can be chosen
    QApplication::processEvents();
    ASSERT_TRUE(page.isWide());
    EXPECT_NE(card("analyticsFilters"), nullptr);
}

// A learner with marks whose percentage was absent or no number ("n/a") counted as 0%: Maths read
// 40% and a fail beside the one real 80%. A class whose learner count was no number counted as 0
// learners with its 6 marked, so Grade 7 read 100% captured. Both are left out of the figures.
TEST_F(MarksReportsPagesTest, AnalyticsLeaveOutPercentagesAndCountsThatDoNotRead) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}});
    const Json learners = Json::array({
        Json{{"name", "Ann"}, {"surname", "A"}, {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}},
        Json{{"name", "Bo"}, {"surname", "B"}, {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", "n/a"}}}}}},
        Json{{"name", "Cy"}, {"surname", "C"}, {"subjects", {{"7", {{"hasMarks", true}}}}}}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", 4}},
                                                                            Json{{"grade", "7"}, {"learnerCount", "n/a"}, {"learnersWithMarks", 6}}})}}));
    MarksAnalyticsDashboard page;
    page.resize(1000, 900);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 1 && page.gradeRows().size() == 1; }));
    EXPECT_EQ(page.heroTexts()[3], "Class Avg: 80% 3 learners");
    EXPECT_EQ(page.gradeRows(), QStringList({"Gr 7 40%"}));
    const QList<SubjectMetric> m = MarksAnalytics::subjectMetrics(subjects, learners);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].average, 80);
    EXPECT_EQ(m[0].passRate, 100);
}

// Subjects tracked but no learner's marks yet: the class average is no figure and shows as one,
// not as "0%" (a class that scored nothing). The school's average, when the reply has one, is shown.
TEST_F(MarksReportsPagesTest, AnalyticsWithoutLearnersShowNoClassAverage) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}});
    const struct {
        const char *name;
        Json analytics;
        const char *classAvg;
    } cases[] = {
        {"no summary", Json::object(), "Class Avg: — 0 learners"},
        {"school average 0", Json{{"summary", {{"schoolAverage", 0}, {"totalLearners", 25}}}}, "Class Avg: — 25 learners"},
        {"school average", Json{{"summary", {{"schoolAverage", 61.6}}}}, "Class Avg: 62% 0 learners"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", Json::array()}, {"analytics", c.analytics}}));
        MarksAnalyticsDashboard page;
        page.resize(1000, 900);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames() == QStringList({"Mathematics"}) && page.heroTexts().size() == 6; }));
        EXPECT_EQ(page.heroTexts()[3].toStdString(), c.classAvg);
        // No subject has an average: the Top and Focus tiles say so with their dash.
        EXPECT_EQ(page.heroTexts()[4], "Top: 0% -");
        EXPECT_EQ(page.heroTexts()[5], "Focus: 0% -");
        QStringList values;
        for (QLabel *l : page.findChildren<QLabel *>("analyticsTileValue"))
            values << l->text();
        EXPECT_EQ(values.value(0).toStdString(), QString::fromUtf8(c.classAvg).section(' ', 2, 2).toStdString());
    }
}

// At 800x600 a long subject or learner name in the subject breakdown made the page wider than the
// window: the hero's Focus tile, the ranked percentages and the term pill were cut off at the right.
TEST_F(MarksReportsPagesTest, AnalyticsFitAn800WideWindowWithLongNames) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Engineering Graphics and Design (Grade 12)"}},
                                       Json{{"SubjectId", 4}, {"SubjectName", "Physical Sciences"}}});
    const Json learners = Json::array({Json{{"name", "Annemarie-Christina"}, {"surname", "van der Westhuizen"}, {"overallAverage", 72},
                                            {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}, {"4", {{"hasMarks", true}, {"weightedPercent", 55}}}}}}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", 4}}})}}));
    MarksAnalyticsDashboard page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 2; }));
    QApplication::processEvents();
    auto *scroll = page.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    QWidget *breakdown = page.findChild<QWidget *>("analyticsBreakdown");
    ASSERT_NE(breakdown, nullptr);
    EXPECT_LE(breakdown->mapTo(scroll->viewport(), QPoint(breakdown->width(), 0)).x(), scroll->viewport()->width());
}

// Each row of the subject breakdown shows its subject's accent colour as a bar just left of the
// subject's name, as the ranked card does.
TEST_F(MarksReportsPagesTest, AnalyticsBreakdownRowsShowTheSubjectsAccentBar) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}, Json{{"SubjectId", 4}, {"SubjectName", "Physics"}}});
    const Json learners = Json::array({Json{{"name", "Ann"}, {"surname", "A"}, {"overallAverage", 72},
                                            {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}, {"4", {{"hasMarks", true}, {"weightedPercent", 55}}}}}}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array()}}));
    MarksAnalyticsDashboard page;
    page.resize(1000, 1200);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 2; }));
    QApplication::processEvents();
    QWidget *breakdown = page.findChild<QWidget *>("analyticsBreakdown");
    ASSERT_NE(breakdown, nullptr);
    const QImage shown = breakdown->grab().toImage();
    for (const char *subject : {"Mathematics", "Physics"}) {
        SCOPED_TRACE(subject);
        QLabel *name = nullptr;
        for (QLabel *l : breakdown->findChildren<QLabel *>())
            if (l->text() == QLatin1String(subject))
                name = l;
        ASSERT_NE(name, nullptr);
        const QColor accent = MarksAnalytics::subjectAccent(QString::fromLatin1(subject));
        const QPoint at = name->mapTo(breakdown, QPoint(0, name->height() / 2));
        bool found = false;
        for (int x = std::max(0, at.x() - 12); x <= at.x() + 4 && !found; ++x)
            found = QColor(shown.pixel(x, at.y())) == accent;
        EXPECT_TRUE(found) << accent.name().toStdString();
    }
}

// A change undone on the audit log the dashboard opened changes the marks its figures are of: back
// on the dashboard they are read again, rather than showing the marks as they were before the undo.
TEST_F(MarksReportsPagesTest, AnalyticsReadTheirFiguresAgainWhenTheAuditLogCloses) {
    const auto subjectsOf = [](const char *name) { return Json::array({Json{{"SubjectId", 7}, {"SubjectName", name}}}); };
    const Json learners = Json::array({Json{{"name", "Ann"}, {"surname", "A"}, {"overallAverage", 72},
                                            {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjectsOf("Mathematics")}, {"learners", learners}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array()}}));
    backend.reply("getMarksAuditLog", ok(Json{{"entries", Json::array()}, {"totalCount", "0"}, {"hasMore", false}}));
    auto *shown = new MarksAnalyticsDashboard();
    Navigator::instance().push([shown] { return shown; });
    QPointer<MarksAnalyticsDashboard> page(shown);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->rankedNames().size() == 1; }));
    const QStringList before = page->rankedNames();
    const int depth = Navigator::instance().depth();
    auto *audit = page->findChild<QPushButton *>("analyticsAuditLog");
    ASSERT_TRUE(audit);
    audit->click();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/marksAuditLog"; }));
    ASSERT_TRUE(testutil::settle());
    // Undone there: the grade's figures are others now.
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjectsOf("Life Skills")}, {"learners", learners}}));
    const int reads = backend.count("getMarksOverview");
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksOverview") > reads; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->rankedNames() != before && page->rankedNames().size() == 1; }));
    Navigator::instance().back();
}

// The page opens on Grade 7; a school whose classes have no Grade 7 (a high school) opened on
// "No marks data available for Grade 7" and showed its own grades only after a chip was pressed.
// It moves to the school's lowest grade, once: a grade chosen stays chosen.
// A grade, a term or a filter chosen from the keyboard keeps the keyboard on that control while
// the dashboard is drawn again and reloads (it went to Back, which the next Space pressed).
TEST_F(MarksReportsPagesTest, AnalyticsKeepTheKeyboardOnTheFilterChosen) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}});
    const Json learners = Json::array({Json{{"name", "Ann"}, {"surname", "A"}, {"overallAverage", 72},
                                            {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", 4}}})}}));
    MarksAnalyticsDashboard page;
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 1; }));
    for (const char *name : {"analyticsGrade_8", "analyticsTerm_2", "analyticsExcludeRegister"}) {
        SCOPED_TRACE(name);
        const int loads = backend.count("getMarksOverview") + backend.count("getClassMarksStatus");
        QWidget *control = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (control = page.findChild<QWidget *>(name)) && control->isVisible(); }));
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.count("getMarksOverview") + backend.count("getClassMarksStatus") > loads && page.rankedNames().size() == 1;
        }));
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ((focus ? focus->objectName() : QString()).toStdString(), name);
    }
}

// The grade and term chosen are told to a screen reader (checked), not only by their blue fill.
TEST_F(MarksReportsPagesTest, AnalyticsSayTheGradeAndTermChosenAsChecked) {
    backend.reply("getMarksOverview", ok(Json{{"subjects", Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}})},
                                              {"learners", Json::array()}}));
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}}})}}));
    MarksAnalyticsDashboard page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 1; }));
    QStringList grades, terms;
    for (int g = 0; g <= 12; ++g)
        grades << QStringLiteral("analyticsGrade_%1").arg(g);
    for (int t = 1; t <= 3; ++t)
        terms << QStringLiteral("analyticsTerm_%1").arg(t);
    EXPECT_EQ(checkedStates(&page, grades), "oooooooxooooo");
    EXPECT_EQ(checkedStates(&page, terms), "xoo");
    page.selectGrade(0);
    page.selectTerm(3);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 1; }));
    EXPECT_EQ(checkedStates(&page, grades), "xoooooooooooo");
    EXPECT_EQ(checkedStates(&page, terms), "oox");
}

TEST_F(MarksReportsPagesTest, AnalyticsOpenOnTheSchoolsLowestGradeWhenItHasNoGrade7) {
    const Json learner{{"name", "Ann"}, {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}};
    backend.reply("getMarksOverview", ok(Json{{"subjects", Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}})},
                                              {"learners", Json::array({learner})}}));
    const Json highSchool = Json::array({Json{{"grade", "10"}, {"learnerCount", 30}, {"learnersWithMarks", 28}},
                                         Json{{"grade", "R"}, {"learnerCount", 0}},
                                         Json{{"Grade", "8"}, {"learnerCount", 31}, {"learnersWithMarks", 20}},
                                         Json{{"grade", "12"}, {"learnerCount", 25}, {"learnersWithMarks", 0}}});
    backend.reply("getClassMarksStatus", ok(Json{{"classes", highSchool}}));
    MarksAnalyticsDashboard page;
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksOverview") == 2 && !page.rankedNames().isEmpty(); }));
    EXPECT_EQ(backend.requests("getMarksOverview")[0].field("Grade"), "7");
    EXPECT_EQ(sent("getMarksOverview", "Grade"), "8");
    EXPECT_TRUE(page.emptyText().isEmpty());

    // Grade 7 chosen: another term's classes leave it chosen.
    page.selectGrade(7);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksOverview") == 3; }));
    page.selectTerm(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksOverview") == 4 && backend.count("getClassMarksStatus") == 2; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getMarksOverview"), 4);
    EXPECT_EQ(sent("getMarksOverview", "Grade"), "7");

    // A school with classes in Grade 7 opens there and asks once.
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array({Json{{"grade", "6"}, {"learnerCount", 26}}, Json{{"grade", "7"}, {"learnerCount", 27}}})}}));
    MarksAnalyticsDashboard primary;
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksOverview") == 5 && backend.count("getClassMarksStatus") == 3; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getMarksOverview"), 5);
    EXPECT_EQ(sent("getMarksOverview", "Grade"), "7");
}

TEST_F(MarksReportsPagesTest, AnalyticsOfAnOlderTermAnsweredLateAreNotShown) {
    auto overview = [](const char *subject) {
        const Json learner{{"name", "Ann"}, {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}};
        return ok(Json{{"subjects", Json::array({Json{{"SubjectId", 7}, {"SubjectName", subject}}})}, {"learners", Json::array({learner})}});
    };
    auto classesWith = [](int withMarks) {
        return ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", withMarks}}})}});
    };
    backend.reply("getMarksOverview", overview("Mathematics"));
    backend.reply("getClassMarksStatus", classesWith(4));
    MarksAnalyticsDashboard page;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames().size() == 1 && page.gradeRows().size() == 1; }));
    // Term 1 asked again and answered last (both reads); term 2, chosen meanwhile, decides.
    backend.replySequence("getMarksOverview", {StandInReply::json(overview("Term 1 subject")), StandInReply::json(overview("Physics"))});
    backend.replySequence("getClassMarksStatus", {StandInReply::json(classesWith(1)), StandInReply::json(classesWith(8))});
    const auto term1 = [](const StandInRequest &r) { return r.field("Term") == "Term1"; };
    backend.hold("getMarksOverview", term1);
    backend.hold("getClassMarksStatus", term1);
    auto first = page.reloadAll();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksOverview") == 2 && backend.count("getClassMarksStatus") == 2; }));
    page.selectTerm(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames() == QStringList({"Physics"}) && page.gradeRows() == QStringList({"Gr 7 80%"}); }));
    EXPECT_EQ(sent("getMarksOverview", "Term"), "Term2");
    backend.release("getMarksOverview");
    backend.release("getClassMarksStatus");
    await(std::move(first));
    EXPECT_EQ(page.rankedNames(), QStringList({"Physics"}));
    EXPECT_EQ(page.gradeRows(), QStringList({"Gr 7 80%"}));
    EXPECT_EQ(page.findChild<QWidget *>("analyticsLoading"), nullptr);
}

// A learner id past int's range opened the report card of the learner its low bits name
// (4294967297 read as learner 1): it names none.
TEST_F(MarksReportsPagesTest, AReportCardForAnIdPastRangeIsNoOtherLearnersCard) {
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    RouteCtx ctx;
    ctx.name = ctx.builderKey = QStringLiteral("ReportCardPage");
    ctx.arguments = Json{{"learnerId", 4294967297LL}, {"schoolId", "501"}};
    std::unique_ptr<QWidget> page(PageRegistry::build(ctx.builderKey, ctx));
    auto *card = qobject_cast<ReportCardPage *>(page.get());
    ASSERT_TRUE(card);
    card->show();
    testutil::waitUntil([&] { return card->stateName() != "loading"; }, 1000);
    if (backend.count("reportCard_getMarksForLearner") > 0) {
        EXPECT_NE(sent("reportCard_getMarksForLearner", "LID"), "1");
    }
}

TEST_F(MarksReportsPagesTest, ReportCardPageShowsReleasedTermsAndSavesAndSharesTheTermPdf) {
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    const QString pdfPath = QStringLiteral("/files/report.pdf");
    backend.replyRaw(pdfPath, 200, "%PDF-1.4\n% report\n", "application/pdf");
    backend.reply("reportCard_generateReportPDF", Json{{"success", true}, {"data", {{"url", (backend.origin() + pdfPath).toStdString()}}}});
    auto share = std::make_shared<FakeShare>();
    Plugins::registerPlugin<IShare>(share);
    QTemporaryDir folder;
    auto page = std::make_unique<ReportCardPage>(1, "501");
    page->resize(900, 800);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    EXPECT_EQ(sent("reportCard_getMarksForLearner", "LID"), "1");
    EXPECT_EQ(page->termChips(), QStringList({"• Term 2", "Term 3"}));
    EXPECT_EQ(page->overallText(), "76% Symbol 6");
    EXPECT_EQ(page->subjectTexts(), QStringList({"Mathematics: 70% Sym 6", "Physical Sciences: 81% Sym 7", "English: Not yet marked", ": Not yet marked"}));
    // A marked subject's card is said with its mark, which a screen reader does not hear from the pill.
    QStringList spoken;
    for (QWidget *card : page->findChildren<QWidget *>("reportCardSubject"))
        if (card->focusPolicy() != Qt::NoFocus)
            spoken << card->accessibleName();
    EXPECT_EQ(spoken, QStringList({"Mathematics, 70%, Symbol 6", "Physical Sciences, 81%, Symbol 7"}));

    ReportCardPdfBar *bar = page->pdfBar();
    ASSERT_TRUE(bar->isVisibleTo(page.get()));
    bar->setFolder(folder.path());
    EXPECT_EQ(bar->mainButton()->text(), "Download Term 2 report");
    EXPECT_FALSE(bar->moreButton()->isVisibleTo(bar)); // Term 3 has no marks
    EXPECT_FALSE(bar->shareButton()->isVisibleTo(bar));
    await(bar->downloadAndSave(page->controller()->reportCard.get()->terms[1]));
    const QString year = page->controller()->selectedYear.get();
    EXPECT_EQ(bar->savedLabel()->text(), "Saved: ReportCard_Term_2_" + year + ".pdf");
    EXPECT_TRUE(bar->shareButton()->isVisibleTo(bar));
    await(bar->share());
    ASSERT_EQ(share->subjects.size(), 1);
    EXPECT_EQ(share->subjects[0], "Report Card — Term 2 " + year);
    EXPECT_EQ(share->files[0], QStringList({bar->savedPath()}));

    // A year picked while the report is made does not rename the file of the year it was asked for.
    backend.hold("reportCard_generateReportPDF"); // made only once another year is picked
    auto making = bar->downloadAndSave(page->controller()->reportCard.get()->terms[1]);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_generateReportPDF") == 2; }));
    page->controller()->selectedYear.set(QStringLiteral("2019"));
    backend.release("reportCard_generateReportPDF");
    await(std::move(making));
    EXPECT_TRUE(bar->savedLabel()->text().contains("_" + year)) << bar->savedLabel()->text().toStdString();
    page->controller()->selectedYear.set(year);

    backend.replyRaw(pdfPath, 200, "<html>expired</html>", "text/html");
    await(bar->downloadAndSave(page->controller()->reportCard.get()->terms[1]));
    EXPECT_TRUE(toastTexts().join('|').contains("Download failed. Please try again."));
    QFile saved(bar->savedPath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));

    page->tapTerm(2);
    EXPECT_EQ(page->termChips(), QStringList({"Term 2", "• Term 3"}));
    EXPECT_EQ(page->subjectTexts(), QStringList({"Mathematics: Not yet marked"}));

    page.reset();
    EXPECT_EQ(Di::tryFind<ReportCardController>(), nullptr);
}

// Every text of the report card and of a subject's breakdown reads at 4.5:1 or better, whatever
// the symbol's colour: each level from 1 to 7 is on show, and a subject not yet marked.
TEST_F(MarksReportsPagesTest, ReportCardTextsReadAtEveryLevel) {
    Json subjects = Json::array();
    const double percents[] = {92, 74, 65, 55, 45, 35, 20};
    for (int i = 0; i < 7; ++i) {
        const std::string symbol = std::to_string(7 - i);
        subjects.push_back(Json{{"subjectId", i + 1}, {"subjectName", "Subject " + symbol}, {"weightedPercent", percents[i]},
                                {"symbol", symbol}, {"hasMarks", true},
                                {"criteria", Json::array({Json{{"description", "Test"}, {"mark", percents[i] / 2}, {"maxScore", 50},
                                                               {"percent", percents[i]}, {"weighting", 100},
                                                               {"activities", Json::array({Json{{"name", "Part A"}, {"rawMark", 10},
                                                                                                {"maxMark", 20}}})}}})}});
    }
    subjects.push_back(Json{{"subjectId", 9}, {"subjectName", "Life Skills"}, {"hasMarks", false}});
    const Json report = ok(Json{{"learner", {{"id", 1}, {"name", "Anele"}, {"surname", "Dube"}, {"grade", 6}}},
                                {"terms", Json::array({Json{{"name", "Term 1"}, {"term", 1}, {"released", true}, {"subjects", subjects}}})}});
    // The overall badge and the average take the average's colour: all subjects at one level move it.
    for (const double overall : {0.0, 92.0, 74.0, 65.0, 55.0, 45.0, 35.0, 20.0}) {
        SCOPED_TRACE(overall);
        Json one = report;
        for (Json &s : one["data"]["terms"][0]["subjects"])
            if (overall > 0 && s.contains("weightedPercent"))
                s["weightedPercent"] = overall;
        backend.reply("reportCard_getMarksForLearner", one);
        auto page = std::make_unique<ReportCardPage>(1, "501");
        page->resize(800, 2400);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
        EXPECT_EQ(testutil::faintTexts(page.get()).join("\n").toStdString(), "");
    }
    const auto card = ReportCardModel::fromJson(report["data"]);
    for (const SubjectMarkModel &s : card.terms[0].subjects) {
        SCOPED_TRACE(s.subjectName.toStdString());
        ReportCardSubjectPage page(s);
        page.resize(800, 600);
        page.show();
        EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
    }
}

// The subjects' mark pills stand in one column of one width, whatever each mark's text ("100% Sym 7"
// beside "5% Sym 1"): each was as wide as its own text, so the trend lines ended at different places
// and the pills stood ragged. None is narrower than its text.
TEST_F(MarksReportsPagesTest, ReportCardMarkPillsShareOneWidth) {
    Json subjects = Json::array();
    int id = 0;
    for (const double percent : {100.0, 88.0, 5.0, 76.0}) {
        const Json subject{{"subjectId", ++id}, {"subjectName", "Subject " + std::to_string(id)}, {"weightedPercent", percent}, {"hasMarks", true}};
        subjects.push_back(subject);
    }
    const Json report = ok(Json{{"learner", {{"id", 1}, {"name", "Anele"}, {"surname", "Dube"}, {"grade", 6}}},
                                {"terms", Json::array({Json{{"name", "Term 1"}, {"term", 1}, {"released", true}, {"subjects", subjects}},
                                                       Json{{"name", "Term 2"}, {"term", 2}, {"released", true}, {"subjects", subjects}}})}});
    backend.reply("reportCard_getMarksForLearner", report);
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        auto page = std::make_unique<ReportCardPage>(1, "501");
        page->resize(size);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
        QApplication::processEvents();
        QList<QLabel *> pills;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text().contains("% Sym "))
                pills << l;
        ASSERT_EQ(pills.size(), 4);
        QSet<int> widths, rightEdges;
        for (QLabel *p : pills) {
            EXPECT_GE(p->width(), p->sizeHint().width()) << p->text().toStdString();
            widths.insert(p->width());
            rightEdges.insert(p->mapTo(page.get(), QPoint(p->width(), 0)).x());
        }
        EXPECT_EQ(widths.size(), 1);
        EXPECT_EQ(rightEdges.size(), 1);
    }
}

// In a wide window the report stands in a centred page column: across 1920 px a subject's mark
// stood the window's width from its name; a small window keeps the whole width.
TEST_F(MarksReportsPagesTest, ReportCardInAWideWindowStandsInACentredColumn) {
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    auto page = std::make_unique<ReportCardPage>(1, "501");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    for (const int width : {1920, 800}) {
        testutil::showAtWidth(page.get(), width);
        const QList<QWidget *> subjects = page->findChildren<QWidget *>("reportCardSubject");
        ASSERT_FALSE(subjects.isEmpty());
        QWidget *card = subjects.first();
        EXPECT_TRUE(testutil::standsInPageColumn(page.get(), card));
        // The download button stands under the cards, not across the window.
        auto *download = page->findChild<QWidget *>("reportCardDownload");
        ASSERT_NE(download, nullptr);
        EXPECT_TRUE(testutil::standsInPageColumn(page.get(), download));
        EXPECT_LT(std::abs(download->mapTo(page.get(), QPoint(0, 0)).x() - card->mapTo(page.get(), QPoint(0, 0)).x()), 40);
        if (width == 800) {
            EXPECT_GT(card->width(), 700);
        }
    }
}

// A second report card (another learner, opened from a page above) took the first page's
// controller away: back on the first, its term chips and Retry did nothing.
TEST_F(MarksReportsPagesTest, ASecondReportCardLeavesTheFirstItsOwn) {
    serveReportCardAndPdf();
    auto first = std::make_unique<ReportCardPage>(1, "501");
    ASSERT_TRUE(testutil::waitUntil([&] { return first->stateName() == "report"; }));
    auto second = std::make_unique<ReportCardPage>(2, "501");
    ASSERT_TRUE(testutil::waitUntil([&] { return second->stateName() == "report"; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // a controller let go is gone
    EXPECT_NE(first->controller(), second->controller());
    second.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first->controller());
    first->tapTerm(2);
    EXPECT_EQ(first->termChips(), QStringList({"Term 2", "• Term 3"}));
    first.reset();
    EXPECT_EQ(Di::tryFind<ReportCardController>(), nullptr);
}

// The saved report is shared under its own year, not one picked after it was asked for (while
// it was made, or since).
TEST_F(MarksReportsPagesTest, ReportCardSharedUnderTheYearItWasMadeFor) {
    serveReportCardAndPdf();
    auto share = std::make_shared<FakeShare>();
    Plugins::registerPlugin<IShare>(share);
    QTemporaryDir folder;
    auto page = std::make_unique<ReportCardPage>(1, "501");
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    ReportCardPdfBar *bar = page->pdfBar();
    bar->setFolder(folder.path());
    const QString year = page->controller()->selectedYear.get();
    const ReportTermModel term = page->controller()->reportCard.get()->terms[1];
    for (const bool whileMade : {true, false}) {
        SCOPED_TRACE(whileMade ? "picked while it was made" : "picked after it was saved");
        page->controller()->selectedYear.set(year);
        if (whileMade)
            backend.hold("reportCard_generateReportPDF"); // made only once another year is picked
        const int asked = backend.count("reportCard_generateReportPDF");
        auto making = bar->downloadAndSave(term);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_generateReportPDF") == asked + 1; }));
        if (whileMade)
            page->controller()->selectedYear.set(QStringLiteral("2019"));
        backend.release("reportCard_generateReportPDF");
        await(std::move(making));
        ASSERT_TRUE(bar->shareButton()->isVisibleTo(bar));
        page->controller()->selectedYear.set(QStringLiteral("2019"));
        share->subjects.clear();
        await(bar->share());
        ASSERT_EQ(share->subjects.size(), 1);
        EXPECT_EQ(share->subjects[0], "Report Card — Term 2 " + year);
    }
}

// While a term's report is made and fetched the main button reads "Preparing PDF…" over a turning
// ring, in white on its own blue (the pale blue of an off button carried it at 2.5:1), and gives
// its PDF icon and its term back once the file is saved.
TEST_F(MarksReportsPagesTest, ReportCardPdfBarTurnsARingWhilePreparing) {
    serveReportCardAndPdf();
    backend.hold("reportCard_generateReportPDF"); // made only once the busy button has been looked at
    QTemporaryDir folder;
    auto page = std::make_unique<ReportCardPage>(1, "501");
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    ReportCardPdfBar *bar = page->pdfBar();
    bar->setFolder(folder.path());
    QPushButton *main = bar->mainButton();
    const QImage idle = main->icon().pixmap(18).toImage();
    auto saving = bar->downloadAndSave(page->controller()->reportCard.get()->terms[1]);
    ASSERT_TRUE(testutil::waitUntil([&] { return main->text() == "Preparing PDF…"; }));
    EXPECT_FALSE(main->isEnabled());
    const QImage shot = main->grab().toImage();
    const QColor fill = shot.pixelColor(QPoint(12, main->height() / 2) * shot.devicePixelRatio());
    EXPECT_GE(KitColors::contrastRatio(fill, Qt::white), 4.5) << fill.name().toStdString();
    const QImage first = main->icon().pixmap(18).toImage();
    ASSERT_TRUE(testutil::waitUntil([&] { return main->icon().pixmap(18).toImage() != first; })); // it turns
    backend.release("reportCard_generateReportPDF");
    await(std::move(saving));
    EXPECT_EQ(main->text(), "Download Term 2 report");
    EXPECT_EQ(main->icon().pixmap(18).toImage(), idle);
    const QImage after = main->icon().pixmap(18).toImage();
    QTest::qWait(150);
    EXPECT_EQ(main->icon().pixmap(18).toImage(), after); // and stands still again
}

// A term's PDF that cannot be generated is said once: the gateway shows a refusal's reason, the
// bar the rest.
TEST_F(MarksReportsPagesTest, ReportCardPdfThatCannotBeGeneratedIsSaidOnce) {
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    auto page = std::make_unique<ReportCardPage>(1, "501");
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    ReportCardPdfBar *bar = page->pdfBar();
    const ReportTermModel term = page->controller()->reportCard.get()->terms[1];
    const QString failed = "Error: PDF generation failed. Please try again.";
    const struct {
        const char *name;
        StandInReply reply;
        QStringList toasts;
        bool held = false; // answered only after the time limit
    } cases[] = {
        {"no reply in time", StandInReply::json(Json{{"success", true}, {"data", {{"url", "https://host/r.pdf"}}}}), {failed}, true},
        {"server error", StandInReply::json(Json{{"success", true}}, 502), {failed}},
        {"no address", StandInReply::json(Json{{"success", true}, {"data", Json::object()}}), {failed}},
        {"refused without a reason", StandInReply::json(Json{{"success", false}}), {failed}},
        {"refused with a reason", StandInReply::json(Json{{"success", false}, {"desc", "No marks"}}), {"Error: No marks"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("reportCard_generateReportPDF", {c.reply});
        if (c.held) {
            backend.hold("reportCard_generateReportPDF");
        }
        // Only the held reply comes too late; the others are answered however slow the machine.
        HttpService::instance().options().receiveTimeoutMs = c.held ? 300 : 30000;
        toaster.shown.clear();
        await(bar->downloadAndSave(term));
        backend.release("reportCard_generateReportPDF");
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_EQ(bar->mainButton()->text(), "Download Term 2 report");
        EXPECT_TRUE(bar->mainButton()->isEnabled());
    }
}

// While another year's report loads, the bar still shows the last year's terms: a Download then
// would ask for the new year's report of a term only the old year released (and name the file for
// it). Download and the other terms wait until the year's report is shown.
TEST_F(MarksReportsPagesTest, ReportCardPdfWaitsWhileAnotherYearLoads) {
    serveReportCardAndPdf();
    QTemporaryDir folder;
    auto page = std::make_unique<ReportCardPage>(1, "501");
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    ReportCardPdfBar *bar = page->pdfBar();
    bar->setFolder(folder.path());
    const ReportTermModel term = page->controller()->reportCard.get()->terms[1];
    ASSERT_TRUE(bar->mainButton()->isEnabled());

    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    backend.hold("reportCard_getMarksForLearner"); // the year answered only once Download has been tried
    auto loading = page->controller()->loadReportCard(QStringLiteral("2024"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "loading"; }));
    EXPECT_FALSE(bar->mainButton()->isEnabled());
    EXPECT_FALSE(bar->moreButton()->isEnabled());
    await(bar->downloadAndSave(term));
    EXPECT_EQ(backend.count("reportCard_generateReportPDF"), 0);
    EXPECT_TRUE(bar->savedPath().isEmpty());
    backend.release("reportCard_getMarksForLearner");

    await(std::move(loading));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    EXPECT_TRUE(bar->mainButton()->isEnabled());
    await(bar->downloadAndSave(page->controller()->reportCard.get()->terms[1]));
    EXPECT_EQ(sent("reportCard_generateReportPDF", "Datayear"), "2024");
    EXPECT_EQ(bar->savedLabel()->text(), "Saved: ReportCard_Term_2_2024.pdf");
}

// "Download" pressed from the keyboard is off while the report is made and fetched: the keyboard
// waits on the bar (it went on to the page's Back, which the next Space pressed) and is back on
// the button once the report is saved.
TEST_F(MarksReportsPagesTest, ReportCardDownloadFromTheKeyboardKeepsItOnTheButton) {
    serveReportCardAndPdf();
    QTemporaryDir folder;
    auto *page = new ReportCardPage(1, "501");
    fireAndForget(Navigator::instance().push([page] { return page; }), "report card");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    ReportCardPdfBar *bar = page->pdfBar();
    bar->setFolder(folder.path());
    QPushButton *download = bar->mainButton();
    window.activateWindow();
    download->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == download; }));
    backend.hold("reportCard_generateReportPDF"); // made only once the keyboard has been looked at
    QTest::keyClick(download, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return !download->isEnabled(); }));
    QWidget *meanwhile = window.focusWidget();
    EXPECT_TRUE(meanwhile == bar) << (meanwhile ? meanwhile->objectName().toStdString() : "none");
    backend.release("reportCard_generateReportPDF");
    ASSERT_TRUE(testutil::waitUntil([&] { return !bar->savedPath().isEmpty(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == download; }));
    EXPECT_TRUE(download->isEnabled());
}

// The other terms' sheet is headed "Other terms" and said by it: its buttons alone did not say
// what they were a choice of.
TEST_F(MarksReportsPagesTest, ReportCardOtherTermsSheetIsTitled) {
    serveReportCardAndPdf();
    Json report = testutil::readFixture("marks/reportCard_getMarksForLearner.json");
    report["data"]["terms"][2]["subjects"] = report["data"]["terms"][1]["subjects"]; // Term 3 marked too
    backend.reply("reportCard_getMarksForLearner", report);
    auto *page = new ReportCardPage(1, "501");
    fireAndForget(Navigator::instance().push([page] { return page; }), "report card");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    ReportCardPdfBar *bar = page->pdfBar();
    ASSERT_TRUE(bar->moreButton()->isVisibleTo(bar));
    auto choosing = bar->openOtherTerms();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (sheet = window.findChild<QWidget *>("marksOptionsSheet")) != nullptr; }));
    EXPECT_EQ(sheet->accessibleName(), "Other terms");
    auto *title = sheet->findChild<QLabel *>("marksOptionsTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Other terms");
    auto *option = sheet->findChild<QPushButton *>("marksOption0");
    ASSERT_TRUE(option);
    EXPECT_EQ(option->text(), "Download Term 3 report");
    KitModal::close(sheet);
    await(std::move(choosing));
    EXPECT_EQ(backend.count("reportCard_generateReportPDF"), 0);
}

TEST_F(MarksReportsPagesTest, ReportCardWithoutLearnerOrTermsShowsItsStates) {
    auto noIds = std::make_unique<ReportCardPage>(0, "");
    ASSERT_TRUE(testutil::waitUntil([&] { return noIds->stateName() == "empty"; }));
    EXPECT_EQ(backend.count("reportCard_getMarksForLearner"), 0);
    EXPECT_TRUE(noIds->pdfBar()->isHidden());
    noIds.reset();

    backend.reply("reportCard_getMarksForLearner",
                  ok(Json{{"learner", {{"name", "Ann"}}}, {"terms", Json::array({Json{{"name", "Term 1"}, {"term", 1}, {"released", false}}})}}));
    auto notReleased = std::make_unique<ReportCardPage>(5, "501");
    ASSERT_TRUE(testutil::waitUntil([&] { return notReleased->stateName() == "notReleased"; }));
    EXPECT_TRUE(notReleased->pdfBar()->isHidden());
}

// The header's chips carry their icons (a school by the grade, a calendar by the term) and a year
// not yet released shows the clock-and-lock.
TEST_F(MarksReportsPagesTest, ReportCardHeaderChipsAndNotReleasedShowTheirIcons) {
    const auto glyph = [](const char *name) { return MaterialIcons::glyph(MaterialIcons::byName(QString::fromLatin1(name))); };
    const auto chipsOf = [](QWidget *page) {
        QStringList out;
        for (QWidget *chip : page->findChildren<QWidget *>("reportCardMetaChip")) {
            QStringList parts;
            for (QLabel *l : chip->findChildren<QLabel *>())
                parts << l->text();
            out << parts.join(' ');
        }
        return out;
    };
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    auto page = std::make_unique<ReportCardPage>(1, "501");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
    const int grade = page->controller()->reportCard.get()->learner.grade;
    EXPECT_EQ(chipsOf(page.get()), QStringList({glyph("school") + " Grade " + QString::number(grade), glyph("calendar_today") + " Term 2"}));
    page.reset();

    backend.reply("reportCard_getMarksForLearner",
                  ok(Json{{"learner", {{"name", "Ann"}, {"grade", 4}}}, {"terms", Json::array({Json{{"name", "Term 1"}, {"term", 1}, {"released", false}}})}}));
    auto notReleased = std::make_unique<ReportCardPage>(5, "501");
    ASSERT_TRUE(testutil::waitUntil([&] { return notReleased->stateName() == "notReleased"; }));
    EXPECT_EQ(chipsOf(notReleased.get()), QStringList({glyph("school") + " Grade 4"}));
    QStringList shown;
    for (QLabel *l : notReleased->findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.contains(glyph("lock_clock")));
}

// The header's avatar is the learner's photo from the photo proxy, for the school the report is
// read at; the initials stand while it loads, without an admission number or without a session.
TEST_F(MarksReportsPagesTest, ReportCardShowsTheLearnersPhotoInTheRing) {
    struct Case {
        const char *what, *number, *upperToken, *lowerToken;
        QString expected;
    };
    const QString proxy = URLS::apiBase() + "/services/proxy/learnerPhoto.php";
    const QList<Case> cases{
        {"a session", "T 1&x", "tok/1", "", proxy + "?sid=501&id=T%201%26x&token=tok%2F1"},
        {"the token's older key", "T1", nullptr, "old", proxy + "?sid=501&id=T1&token=old"},
        {"no admission number", "", "tok", "", QString()},
        {"no session", "T1", nullptr, nullptr, QString()},
    };
    KvStore &store = KvStore::instance();
    for (const Case &c : cases) {
        store.remove("TOKEN");
        store.remove("token");
        if (c.upperToken)
            store.setString("TOKEN", c.upperToken);
        if (c.lowerToken)
            store.setString("token", c.lowerToken);
        EXPECT_EQ(ReportCardRules::photoUrl(c.number, "501"), c.expected) << c.what;
    }
    store.setString("TOKEN", kToken);

    DefaultCacheManager::instance().emptyCache();
    LearnerPhotos::instance().clear();
    const QByteArray png = testutil::pictureBytes(Qt::red, QSize(80, 80), "PNG");
    const char *photoPath = "/api_web/services/proxy/learnerPhoto.php";
    backend.replyWith(photoPath, [png](const StandInRequest &) { return StandInReply{.status = 200, .body = png, .contentType = "image/png"}; });
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    ReportCardPage page(1, "501");
    page.resize(900, 800);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.stateName() == "report"; }));
    QLabel *photo = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        photo = page.findChild<QLabel *>("reportCardPhoto");
        return photo && photo->isVisible();
    }));
    const std::optional<StandInRequest> asked = backend.last(photoPath);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->field("sid"), "501");
    EXPECT_EQ(asked->field("id"), "T1");
    EXPECT_EQ(asked->field("token"), kToken);
    const QImage shown = photo->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    EXPECT_EQ(photo->accessibleName(), "Anele Dube");
    LearnerPhotos::instance().clear();
}

// A term chip or another year chosen from the keyboard keeps the keyboard on it while the report
// is drawn again (it went to Back, which the next Space or Enter pressed), and Tab walks the page
// top to bottom: the year, the terms, the subjects, then the PDF bar's Download at the foot.
// The term shown is told to a screen reader (checked), not only by its fill and bullet; pressed
// again it stays so.
TEST_F(MarksReportsPagesTest, ReportCardSaysTheTermShownAsChecked) {
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    ReportCardPage page(1, "501");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.stateName() == "report" && page.findChild<QPushButton *>("reportCardTerm_2"); }));
    const QStringList chips = {"reportCardTerm_1", "reportCardTerm_2"}; // Term 2 and Term 3, the released ones
    EXPECT_EQ(checkedStates(&page, chips), "xo");
    for (int press = 0; press < 2; ++press) {
        page.findChild<QPushButton *>("reportCardTerm_2")->click();
        ASSERT_EQ(page.termChips(), QStringList({"Term 2", "• Term 3"}));
        EXPECT_EQ(checkedStates(&page, chips), "ox") << press;
    }
}

TEST_F(MarksReportsPagesTest, ReportCardKeepsTheKeyboardOnTheTermOrYearChosen) {
    backend.reply("reportCard_getMarksForLearner", testutil::readFixture("marks/reportCard_getMarksForLearner.json"));
    ReportCardPage page(1, "501");
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    const auto shown = [&] { // the report's controls are shown by a queued call
        auto *chip = page.findChild<QWidget *>("reportCardTerm_2");
        return page.stateName() == "report" && chip && chip->isVisible();
    };
    ASSERT_TRUE(testutil::waitUntil(shown));
    const auto focusName = [] {
        QWidget *f = QApplication::focusWidget();
        return (f ? f->objectName() : QString()).toStdString();
    };
    auto *year = page.findChild<QWidget *>("reportCardYear");
    ASSERT_TRUE(year);
    year->setFocus();
    QStringList walk;
    for (int i = 0; i < 6; ++i) {
        walk << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(walk.join(' ').toStdString(),
              "reportCardYear reportCardTerm_1 reportCardTerm_2 reportCardSubject reportCardSubject reportCardDownload");

    auto *term3 = page.findChild<QPushButton *>("reportCardTerm_2");
    ASSERT_TRUE(term3);
    term3->setFocus();
    QTest::keyClick(term3, Qt::Key_Space);
    ASSERT_EQ(page.termChips(), QStringList({"Term 2", "• Term 3"}));
    QApplication::processEvents();
    EXPECT_EQ(focusName(), "reportCardTerm_2");

    const int loads = backend.count("reportCard_getMarksForLearner");
    year = page.findChild<QWidget *>("reportCardYear");
    year->setFocus();
    QTest::keyClick(year, Qt::Key_Down);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_getMarksForLearner") > loads && shown(); }));
    QApplication::processEvents();
    EXPECT_EQ(focusName(), "reportCardYear");
}

// A report card that could not be read (no answer, an error status, a reply that cannot be read)
// is not "no data" for the year: the page says it could not be loaded, with Try Again. A refusal
// stays the backend's own "no report".
TEST_F(MarksReportsPagesTest, ReportCardThatCannotBeReadIsNotNoData) {
    const Json report = testutil::readFixture("marks/reportCard_getMarksForLearner.json");
    struct Case {
        const char *name;
        StandInReply reply;
        const char *state;
        bool failed;
    };
    StandInReply cut = StandInReply::json(report);
    cut.truncate = true;
    for (const Case &c : {Case{"error status", StandInReply::json(Json::object(), 500), "empty", true},
                          Case{"cut off", cut, "empty", true},
                          Case{"unreadable", StandInReply::json(ok(Json::array())), "empty", true},
                          Case{"refused", StandInReply::json(Json{{"success", false}}), "empty", false}}) {
        SCOPED_TRACE(c.name);
        backend.reset();
        backend.replySequence("reportCard_getMarksForLearner", {c.reply});
        auto page = std::make_unique<ReportCardPage>(1, "501");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("reportCard_getMarksForLearner") >= 1 && !page->controller()->isLoading.get(); }));
        EXPECT_EQ(page->stateName(), c.state);
        EXPECT_EQ(page->controller()->loadFailed.get(), c.failed);
        auto *text = page->findChild<QLabel *>(QStringLiteral("reportCardEmpty"));
        ASSERT_TRUE(text);
        const QString year = page->controller()->selectedYear.get();
        EXPECT_EQ(text->text(), c.failed ? "The report card for " + year + " could not be loaded. Please try again."
                                         : QStringLiteral("No report card data found."));

        // Once a report is known, another year that cannot be read is not "No report card data for <year>".
        backend.reset();
        backend.reply("reportCard_getMarksForLearner", report);
        page->findChild<QPushButton *>(QStringLiteral("reportCardTryAgain"))->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->stateName() == "report"; }));
        backend.replySequence("reportCard_getMarksForLearner", {c.reply});
        await(page->controller()->loadReportCard(QStringLiteral("2024")));
        EXPECT_EQ(page->stateName(), "noData");
        auto *noData = page->findChild<QLabel *>(QStringLiteral("reportCardNoData"));
        ASSERT_TRUE(noData);
        EXPECT_EQ(noData->text(), c.failed ? QStringLiteral("The report card for 2024 could not be loaded. Please try again.")
                                           : QStringLiteral("No report card data for 2024."));
    }
}


namespace marks_reports_pages_test_detail {
// A read of marks that is refused, answered with an error status, or answered with no readable data.
QList<StandInReply> unreadMarks() {
    return {StandInReply::json(Json{{"success", false}, {"desc", "No access"}}), StandInReply::json(Json::object(), 500),
            StandInReply::json(Json{{"success", true}, {"data", Json::array()}})};
}
} // namespace marks_reports_pages_test_detail

// Marks that cannot be read are not "no marks": the analytics say they could not be loaded
// (Refresh asks again), and say nothing before the first read has answered.
TEST_F(MarksReportsPagesTest, AnalyticsThatCannotBeReadAreNotNoMarks) {
    const QList<StandInReply> failures = marks_reports_pages_test_detail::unreadMarks();
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}});
    const Json learners = Json::array({Json{{"name", "Ann"}, {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}}});
    backend.reply("getClassMarksStatus", ok(Json{{"classes", Json::array()}}));
    for (const StandInReply &failure : failures) {
        SCOPED_TRACE(failure.body.toStdString() + " " + std::to_string(failure.status));
        backend.replySequence("getMarksOverview", {failure});
        MarksAnalyticsDashboard page;
        page.resize(1000, 900);
        page.show();
        EXPECT_EQ(page.emptyText(), QString()); // not "No marks data" while the school's settings load
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.emptyText().isEmpty(); }, testutil::scaledWaitMs(15000)));
        EXPECT_EQ(page.emptyText(), "The marks data for Grade 7, Term 1 " + MarksController::currentYear() + " could not be loaded.");
        backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}}));
        auto *refresh = page.findChild<QPushButton *>("analyticsEmptyRefresh");
        ASSERT_TRUE(refresh);
        refresh->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames() == QStringList{"Mathematics"}; }));
    }
}

// The grades' figures that cannot be read are said so under "BY GRADE LEVEL", not left as no grades.
TEST_F(MarksReportsPagesTest, AnalyticsGradeFiguresThatCannotBeReadAreSaidSo) {
    const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", "Mathematics"}}});
    const Json learners = Json::array({Json{{"name", "Ann"}, {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}}});
    const Json grades = ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", 4}}})}});
    backend.reply("getMarksOverview", ok(Json{{"subjects", subjects}, {"learners", learners}}));
    for (const StandInReply &failure : marks_reports_pages_test_detail::unreadMarks()) {
        SCOPED_TRACE(failure.body.toStdString() + " " + std::to_string(failure.status));
        backend.replySequence("getClassMarksStatus", {failure, StandInReply::json(grades)});
        MarksAnalyticsDashboard page;
        page.resize(1000, 900);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames() == QStringList{"Mathematics"} && !page.gradeRows().isEmpty(); }, testutil::scaledWaitMs(15000)));
        EXPECT_TRUE(page.gradeRows().contains("The grade figures could not be loaded.")) << page.gradeRows().join('|').toStdString();
        page.selectTerm(1); // reloads both
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassMarksStatus") >= 2 && !page.gradeRows().isEmpty() &&
                                                     !page.gradeRows().contains("The grade figures could not be loaded."); }));
        backend.clearRequests();
    }
}

// An export whose marks cannot be read says it failed, not "No marks data to export".
TEST_F(MarksReportsPagesTest, AnExportWhoseMarksCannotBeReadFails) {
    const QList<StandInReply> failures = marks_reports_pages_test_detail::unreadMarks();
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Maths"}, {"Selected", 1}, {"SubjectGrade", 10}}})}});
    backend.reply("getSubjectCriteriaV2", ok(Json::array()));
    MarksV2Page capture;
    capture.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !capture.isLoading() && !capture.subjects().isEmpty(); }));
    for (const StandInReply &failure : failures) {
        SCOPED_TRACE(failure.body.toStdString() + " " + std::to_string(failure.status));
        backend.replySequence("exportMarksClasslist", {failure});
        toaster.shown.clear();
        await(capture.exportMarks());
        const QString shown = toastTexts().join('|');
        EXPECT_TRUE(shown.contains("Export failed: ")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("No marks data to export")) << shown.toStdString();
        // Said in words: a reply the export cannot read is not shown as the reader's own text
        // ('Export failed: "data" is not a map'), which goes to the console.
        EXPECT_TRUE(shown.contains("Export failed: the marks could not be loaded. Please try again.") ||
                    shown.contains("Export failed: the server's reply could not be read. Please try again."))
            << shown.toStdString();
    }
    EXPECT_TRUE(consoleHas("Marks export failed: \"data\" is not a map"));
}

// While its mark list is fetched the export shows a wait that neither a click beside it nor Escape
// closes (the page could be changed under the list being fetched), and the wait closes with the
// reply, whatever the reply: before the preview sheet, "No marks data to export" or a failure.
TEST_F(MarksReportsPagesTest, CaptureExportWaitsForItsMarkListInAFixedDialog) {
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Maths"}, {"Selected", 1}, {"SubjectGrade", 10}}})}});
    backend.reply("getSubjectCriteriaV2", ok(Json::array()));
    MarksV2Page page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.subjects().isEmpty(); }));
    const auto wait = []() -> QWidget * {
        for (QWidget *w : KitModal::openContents())
            if (w && w->objectName() == QLatin1String("marksExportBusy"))
                return w;
        return nullptr;
    };
    const auto sheetShown = [] {
        QWidget *top = Navigator::instance().topWidget();
        return top && (qobject_cast<MarksExportSheet *>(top) || top->findChild<MarksExportSheet *>());
    };
    struct Case {
        const char *name;
        Json reply;
        bool sheet;
        const char *told;
    };
    const QList<Case> cases{
        {"marks", exportReply(2), true, nullptr},
        {"none", Json{{"success", true}, {"data", {{"columns", Json::array()}, {"rows", Json::array()}}}}, false, "No marks data to export"},
        {"refused", Json{{"success", false}, {"desc", "No access"}}, false, "Export failed: the marks could not be loaded"},
        {"unreadable", Json{{"success", true}, {"data", Json::array()}}, false, "Export failed: the server's reply could not be read"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        backend.reply("exportMarksClasslist", c.reply);
        backend.hold("exportMarksClasslist");
        auto exporting = page.exportMarks();
        ASSERT_TRUE(testutil::waitUntil([&] { return wait() != nullptr; }));
        QWidget *frame = Navigator::instance().topWidget()->parentWidget();
        ASSERT_TRUE(frame);
        if (frame->width() < 400 || frame->height() < 300)
            frame->resize(400, 300); // room beside the wait to click on
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(frame, Qt::Key_Escape);
        testutil::waitUntil([] { return false; }, 100);
        EXPECT_TRUE(wait() != nullptr);
        EXPECT_FALSE(sheetShown());
        backend.release("exportMarksClasslist");
        ASSERT_TRUE(testutil::waitUntil([&] { return exporting.isReady() || sheetShown(); }));
        EXPECT_EQ(wait(), nullptr);
        EXPECT_EQ(sheetShown(), c.sheet);
        if (c.told) {
            EXPECT_TRUE(toastTexts().join('|').contains(c.told)) << toastTexts().join('|').toStdString();
        }
        if (sheetShown())
            Navigator::instance().back();
        await(std::move(exporting));
    }
}

// The export of mark capture answered after another school was chosen offered the last school's
// marks for saving there; nothing is offered, nor said.
TEST_F(MarksReportsPagesTest, CaptureExportOffersNoMarksOfTheLastSchool) {
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Maths"}, {"Selected", 1}, {"SubjectGrade", 10}}})}});
    backend.reply("getSubjectCriteriaV2", ok(Json::array()));
    backend.replySequence("exportMarksClasslist", {StandInReply::json(exportReply(3))});
    backend.hold("exportMarksClasslist"); // answered only once another school is chosen
    MarksV2Page page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.subjects().isEmpty(); }));
    toaster.shown.clear();
    auto exporting = page.exportMarks();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("exportMarksClasslist") == 1; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    backend.release("exportMarksClasslist");
    const auto sheetShown = [] {
        QWidget *top = Navigator::instance().topWidget();
        return top && (qobject_cast<MarksExportSheet *>(top) || top->findChild<MarksExportSheet *>());
    };
    // The late reply is taken in: the export ends, or (the fault) offers its sheet.
    EXPECT_TRUE(testutil::waitUntil([&] { return exporting.isReady() || sheetShown(); }));
    const bool offered = sheetShown();
    EXPECT_FALSE(offered);
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
    if (offered)
        Navigator::instance().back();
    await(std::move(exporting));
}

// A term chosen on the analytics and answered after another school was chosen (or another user
// signed in) showed the last school's subjects and grades under the school shown then; the page
// keeps what it showed, and the terms held then are not copied either.
TEST_F(MarksReportsPagesTest, AnalyticsShowNothingOfTheLastSchoolOrUser) {
    const auto marksOf = [](const char *subject) {
        const Json subjects = Json::array({Json{{"SubjectId", 7}, {"SubjectName", subject}}});
        const Json learners = Json::array({Json{{"name", "Ann"}, {"surname", "A"}, {"overallAverage", 72},
                                                {"subjects", {{"7", {{"hasMarks", true}, {"weightedPercent", 80}}}}}}});
        return ok(Json{{"subjects", subjects}, {"learners", learners}});
    };
    const auto gradesOf = [](int withMarks) {
        return ok(Json{{"classes", Json::array({Json{{"grade", "7"}, {"learnerCount", 10}, {"learnersWithMarks", withMarks}}})}});
    };
    const struct Case {
        const char *name, *token, *sid;
    } cases[] = {{"another school", kToken, "502"}, {"another user", "another-session", "501"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.reply("getSchoolMarksConfig", ok(Json{{"custom_marks_enabled", 0}, {"marks_terms", 3}}));
        backend.reply("getMarksOverview", marksOf("Mathematics"));
        backend.reply("getClassMarksStatus", gradesOf(4));
        MarksAnalyticsDashboard page;
        page.resize(1000, 900);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.rankedNames() == QStringList{"Mathematics"} && page.gradeRows().size() == 1; }));
        backend.reply("getMarksOverview", marksOf("History"));
        backend.reply("getClassMarksStatus", gradesOf(9));
        backend.hold("getMarksOverview"); // the term answered only once the change is made
        backend.hold("getClassMarksStatus");
        const int marksAsked = backend.count("getMarksOverview"), gradesAsked = backend.count("getClassMarksStatus");
        page.selectTerm(2);
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.count("getMarksOverview") > marksAsked && backend.count("getClassMarksStatus") > gradesAsked;
        }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        backend.release("getMarksOverview");
        backend.release("getClassMarksStatus");
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(page.rankedNames().contains("History")) << page.rankedNames().join(", ").toStdString();
        EXPECT_FALSE(page.gradeRows().join(", ").contains("90%")) << page.gradeRows().join(", ").toStdString();
    }
}

// A class card pressed on the overview and its learners answered after another school was chosen
// (or another user signed in) opened the last school's class there, or told its failure; the
// classes read again and answered then replaced the cards with the last school's.
TEST_F(MarksReportsPagesTest, OverviewOpensNoClassOfTheLastSchoolOrUser) {
    const auto classesOf = [](const char *id, const char *name, bool setup) {
        return ok(Json{{"classes", Json::array({Json{{"klasId", id}, {"className", name}, {"teacherId", "2001"},
                                                     {"hasSubjectLinked", true}, {"hasMarksSetup", setup}}})}});
    };
    const struct Case {
        const char *name, *token, *sid;
        bool setup, learnersLoad;
    } cases[] = {{"capture, another school", kToken, "502", true, true},
                 {"setup, another school", kToken, "502", false, true},
                 {"learners failed, another school", kToken, "502", true, false},
                 {"capture, another user", "another-session", "501", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        toaster.shown.clear();
        backend.reply("getClassMarksStatus", classesOf("411", "Maths 10A", c.setup));
        const StandInReply learners = c.learnersLoad ? StandInReply::json(ok(Json::array({Json{{"ID", "7001"}, {"Name", "Anna"}}})))
                                                     : StandInReply::json(Json::object(), 500);
        backend.replySequence("getChildrenDetails", {learners});
        backend.hold("getChildrenDetails"); // the learners and the classes answered only once the change is made
        auto *shown = new MarksOverviewPage();
        Navigator::instance().push([shown] { return shown; });
        QPointer<MarksOverviewPage> page(shown);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->shownClasses().size() == 1; }));
        const int depth = Navigator::instance().depth();
        const int asked = backend.count("getChildrenDetails");
        auto opening = page->openClass(page->shownClasses()[0]);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") > asked; }));
        backend.reply("getClassMarksStatus", classesOf("999", "Last School 9Z", true));
        backend.hold("getClassMarksStatus");
        auto reading = page->fetchClassesData();
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        backend.release("getChildrenDetails");
        backend.release("getClassMarksStatus");
        await(std::move(opening));
        await(std::move(reading));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(Navigator::instance().depth(), depth) << Navigator::instance().currentRoute().toStdString();
        EXPECT_FALSE(toastTexts().join('|').contains("Maths 10A")) << toastTexts().join('|').toStdString();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->shownClasses().size(), 1);
        EXPECT_EQ(page->shownClasses()[0].klasId, "411");
    }
}

// A learner's name, a subject's name or an assessment criterion of one word longer than the window
// (a double-barrelled surname written without spaces, a subject code pasted for a name) held the
// report card, the subject's page and the mark history that wide: an 800x600 window scrolled
// sideways. The word is broken where the line ends and shown whole.
TEST_F(MarksReportsPagesTest, OneLongWordInAReportCardOrMarkHistoryKeepsThePagesInTheWindow) {
    const std::string word = "Dube" + std::string(200, 'w');
    Json report = testutil::readFixture("marks/reportCard_getMarksForLearner.json");
    report["data"]["learner"]["surname"] = word;
    Json &subject = report["data"]["terms"][1]["subjects"][0];
    subject["subjectName"] = word;
    subject["criteria"][0]["description"] = word;
    backend.reply("reportCard_getMarksForLearner", report);
    auto card = std::make_unique<ReportCardPage>(1, "501");
    card->resize(800, 600);
    card->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return card->stateName() == "report"; }));
    auto subjectPage = std::make_unique<ReportCardSubjectPage>(ReportCardModel::fromJson(report["data"]).terms[1].subjects[0]);
    subjectPage->resize(800, 600);
    subjectPage->show();
    Json entries = auditEntries(1, 1);
    entries[0]["learnerName"] = word;
    entries[0]["criterionDesc"] = word;
    backend.reply("getMarksAuditLog", ok(Json{{"entries", entries}, {"totalCount", "1"}, {"hasMore", false}}));
    auto history = std::make_unique<MarksAuditLogPage>(Json{{"subjectId", "7"}, {"subjectName", "Maths"}});
    history->resize(800, 600);
    history->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return history->cards().size() == 1; }));
    for (QWidget *page : {static_cast<QWidget *>(card.get()), static_cast<QWidget *>(subjectPage.get()), static_cast<QWidget *>(history.get())}) {
        const std::string which = page->metaObject()->className();
        testutil::drainEvents();
        EXPECT_LE(page->minimumSizeHint().width(), 800) << which;
        for (auto *scroll : page->findChildren<QScrollArea *>())
            EXPECT_FALSE(scroll->isVisible() && scroll->horizontalScrollBar()->isVisible()) << which;
        QStringList shown;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->isVisible())
                shown << l->text();
        EXPECT_TRUE(shown.join("\n").contains(QString::fromStdString(word))) << which;
        // The bar's title is cut with an ellipsis, the whole name its tool tip.
        QStringList cut = testutil::cutTexts(page);
        for (KElidedLabel *title : page->findChildren<KElidedLabel *>())
            if (title->toolTip() == title->text())
                cut.removeAll(title->text());
        EXPECT_EQ(cut.join("\n").toStdString(), "") << which;
    }
}

// The marks overview still open once another school has been entered (a full switch, its steps
// run): it kept the last school's classes, and with their read still out then (dropped as the last
// school's) it went on loading for good, never reading the new school's. It reads them: school
// 501 has one class, school 502 two.
TEST_F(MarksReportsPagesTest, TheOverviewOpenOverASchoolSwitchShowsTheNextSchoolsClasses) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "getClassMarksStatus", [](int n) {
        return Json{{"classes", SchoolAnswers::rows([](int i) {
                         return Json{{"klasId", std::to_string(410 + i)}, {"className", "Maths 1" + std::to_string(i) + "A"},
                                     {"teacher", "Mrs T"}, {"teacherId", "2001"}, {"grade", 10}, {"hasSubjectLinked", true},
                                     {"hasMarksSetup", true}, {"marksCompletion", 100}, {"totalMarksEntered", 20},
                                     {"learnerCount", 20}, {"criteriaCount", 3}};
                     })(n)}};
    });
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"marks overview", "getClassMarksStatus", [] { return new MarksOverviewPage; },
         [](QWidget *p) { return static_cast<MarksOverviewPage *>(p)->bodyText(); }, "Showing 1 of 1 classes", "Showing 2 of 2 classes"},
    });
}
