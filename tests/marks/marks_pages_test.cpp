// The marks screens through their widgets against the stand-in backend: the capture page's
// loading, limits, totals, term chips and saves; its dialogs; the first marks page's collection
// and closing; mark setup's ticks and "Done"; task management; and the class marks PDF.
#include "marks_test_world.h"

#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "accessibility_audit.h"
#include "nav/auth_middleware.h"
#include "routes/app_pages.h"
#include "ui/navigator.h"
#include "views/marks/class_marks_pdf.h"
#include "views/marks/mark_setup_page.h"
#include "views/marks/marks_criteria_bar.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_grid.h"
#include "views/marks/marks_page.h"
#include "views/marks/marks_v2_page.h"
#include "views/marks/task_management_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"

namespace marks_pages_test_detail {
Json subject(int id, int subjectId, const char *name, int grade = 10, int custom = 0) {
    return Json{{"Id", id}, {"Subject_ID", subjectId}, {"Name", name}, {"Selected", 1}, {"SubjectGrade", grade}, {"IsCustom", custom}};
}
Json criterion(int id, int criterionId, const char *desc, double weighting, int score, const char *activity = nullptr,
               const char *raw = nullptr, const char *weight = nullptr, int activityId = 0) {
    Json r{{"id", id}, {"CriterionId", criterionId}, {"Description", desc}, {"Weighting", weighting}, {"CriterionScore", score}};
    if (activity) {
        r["Activity"] = activity;
        r["RawMark"] = raw;
        r["Weight"] = weight;
        r["ActivityID"] = activityId;
    }
    return r;
}
MarksDialog *openDialog() {
    if (!testutil::waitUntil([] { return KitModal::top<MarksDialog>() != nullptr; }))
        return nullptr;
    return KitModal::top<MarksDialog>();
}
bool press(const char *name) {
    MarksDialog *d = openDialog();
    if (!d)
        return false;
    auto *b = d->findChild<QPushButton *>(QString::fromLatin1(name));
    if (!b)
        return false;
    b->click();
    return true;
}
void type(QLineEdit *edit, const QString &text) {
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}
QString pdfText(const QByteArray &bytes, int page) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buf);
    return doc.getAllText(page).text().remove(QRegularExpression(QStringLiteral("\\s")));
}
int pdfPages(const QByteArray &bytes) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buf);
    return doc.status() == QPdfDocument::Status::Ready ? doc.pageCount() : -1;
}
} // namespace marks_pages_test_detail

using namespace marks_pages_test_detail;

class MarksPagesTest : public MarksTest {
protected:
    QWidget window;
    void SetUp() override {
        MarksTest::SetUp();
        Navigator::setAnimationsEnabled(false);
        window.resize(1100, 800);
        Navigator::instance().setHost(&window);
        installAppRoutes();
        AuthMiddleware::redirect(QString());
        Navigator::instance().push([] { return new QLabel("home"); });
        window.show();
        backend.reply("getSchoolMarksConfig", ok(Json{{"custom_marks_enabled", 0}}));
        backend.reply("getSubjectsFromKlas",
                      Json{{"success", true}, {"data", Json::array({subject(1, 7, "Mathematics"), subject(2, 4, "Physical Sciences")})}});
        backend.reply("getSubjectCriteriaV2",
                      ok(Json::array({criterion(1, 7, "Test", 30, 50), criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31),
                                      criterion(3, 8, "Project", 30, 100, "Report", "20", "50", 32), criterion(4, 9, "Exam", 39.5, 100)})));
        backend.reply("getMarks", ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "45"}}})));
        backend.reply("getMarksAssignments",
                      ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                           {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}})));
    }
    std::unique_ptr<MarksV2Page> openCapture() {
        auto page = std::make_unique<MarksV2Page>();
        page->resize(1000, 760);
        page->show();
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->subjects().isEmpty(); }));
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAssignments") >= 3; }));
        QCoreApplication::processEvents();
        return page;
    }
};

TEST_F(MarksPagesTest, CapturePageLoadsGroupedFirstWithTotalsAndWeighting) {
    const Json absent = ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                             {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}}));
    backend.replySequence("getMarksAssignments", {StandInReply::json(absent), StandInReply::json(ok(Json::array())), StandInReply::json(absent)});
    auto page = openCapture();
    EXPECT_EQ(page->titleText(), "Marks");
    EXPECT_EQ(page->termLabels(), (QStringList{"Term 1", "Term 2", "Term 3", "Term 4"}));
    EXPECT_EQ(sent("getSubjectCriteriaV2", "Term"), "Term1");
    ASSERT_EQ(page->state().entries().size(), 3);
    EXPECT_EQ(page->state().entries()[0].criterionId, 8);
    EXPECT_TRUE(page->state().drillDown == false);
    EXPECT_EQ(page->weightingText(), "Total weighting: 99.5%");
    EXPECT_EQ(page->subTaskCards().size(), 2);
    // The grouped entry's first sub-task: absent "A" from "-1" for Ben (mark key T2).
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markRowCount() == 3 && page->markText(1) == "A"; }));
    EXPECT_EQ(page->totalText(1), "1/2");
    EXPECT_EQ(page->missingText(1), "Missing: Report");
    EXPECT_EQ(page->markModel()->index(1, MarksGridModel::MarkColumn).data(MarksGridModel::PlaceholderRole).toString(), "A");

    // Typing updates that learner's total and the entry's completion.
    type(page->markEditor(0), "25");
    EXPECT_EQ(page->markEditor(0)->text(), "20");
    EXPECT_EQ(page->markText(0), "20");
    EXPECT_EQ(page->totalText(0), "100/100");
    EXPECT_TRUE(page->state().hasPendingSubTaskMarks());
    EXPECT_EQ(page->completionText(0), "0%");

    // A single criterion: the stored mark, then a clamp to its score.
    await(page->selectEntry(1));
    ASSERT_EQ(page->markRowCount(), 3);
    EXPECT_EQ(page->markText(0), "45");
    EXPECT_TRUE(page->totalText(0).isEmpty());
    type(page->markEditor(1), "75");
    EXPECT_EQ(page->markEditor(1)->text(), "50");
    EXPECT_EQ(page->markText(1), "50");
    EXPECT_EQ(page->completionText(1), "66%");
    // Text that is not a mark stays as typed, with a note under the learner; blanks are no mark.
    type(page->markEditor(2), "abc");
    EXPECT_EQ(page->markText(2), "abc");
    EXPECT_TRUE(page->noteShown(2));
    EXPECT_FALSE(page->noteShown(1));
    type(page->markEditor(2), "  ");
    EXPECT_EQ(page->markText(2), "");
    EXPECT_FALSE(page->noteShown(2));
    EXPECT_EQ(page->completionText(1), "66%");
}

TEST_F(MarksPagesTest, CaptureGridMovesFieldToFieldAndNamesEveryCell) {
    auto page = openCapture();
    // The criteria bar: a card names its criterion, weighting and completion; a click selects it.
    MarksCriteriaBar *bar = page->criteriaBar();
    const QModelIndex test = bar->model()->index(1, 0);
    EXPECT_EQ(test.data(Qt::AccessibleTextRole).toString(), "Test");
    EXPECT_EQ(test.data(Qt::AccessibleDescriptionRole).toString(), "Weighting 30%, 33% complete");
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualRect(test).center());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->state().selectedCriterion == 1; }));
    ASSERT_EQ(page->markRowCount(), 3);
    MarksGridView *grid = page->markGrid();
    // What a screen reader reads: each cell's name and description, and the open field's name.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
    ASSERT_TRUE(table && table->tableInterface());
    EXPECT_EQ(table->text(QAccessible::Name), "Learner marks");
    struct Cell {
        int row, column;
        const char *name, *description;
    } cells[] = {
        {0, MarksGridModel::LearnerColumn, "T1 - Anele Dube", ""},
        {0, MarksGridModel::MarkColumn, "Marks Anele Dube", "45"},
        {1, MarksGridModel::MarkColumn, "Marks Ben Botha", "No mark"},
    };
    for (const Cell &c : cells) {
        QAccessibleInterface *cell = table->tableInterface()->cellAt(c.row, c.column);
        ASSERT_TRUE(cell) << c.name;
        EXPECT_EQ(cell->text(QAccessible::Name), c.name);
        EXPECT_EQ(cell->text(QAccessible::Description), c.description);
    }
    // Tab goes from one learner's field to the next, its rules applied; past the last it leaves the grid.
    QLineEdit *first = page->markEditor(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessibleName(), "Marks Anele Dube");
    QTest::keyClick(first, Qt::Key_Tab);
    auto *second = qobject_cast<QLineEdit *>(grid->indexWidget(page->markModel()->index(1, MarksGridModel::MarkColumn)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->accessibleName(), "Marks Ben Botha");
    QTest::keyClicks(second, "60");
    EXPECT_EQ(second->text(), "50");
    QTest::keyClick(second, Qt::Key_Tab);
    QLineEdit *third = qobject_cast<QLineEdit *>(grid->indexWidget(page->markModel()->index(2, MarksGridModel::MarkColumn)));
    ASSERT_TRUE(third);
    QTest::keyClick(third, Qt::Key_Tab);
    QWidget *focus = page->focusWidget();
    EXPECT_EQ(focus ? focus->objectName() : QString(), "marksSave");
    EXPECT_EQ(page->markText(1), "50");
    EXPECT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"45","T2":"50"}}})");
    const QStringList problems = testutil::accessibilityProblems(page.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

TEST_F(MarksPagesTest, SaveKeepsPendingMarksUntilEveryCallIsConfirmed) {
    auto page = openCapture();
    await(page->selectEntry(1));
    type(page->markEditor(1), "33");
    const QString expected = R"({"0":{"7":{"S100":"45","T2":"33"}}})";
    EXPECT_EQ(page->state().criterionDataString(), expected);

    struct Case {
        StandInReply reply;
        bool saved;
        const char *toast;
    } cases[] = {
        {StandInReply::json(Json{{"success", false}, {"desc", "Marks are locked"}}), false, "Error: Some marks may not have saved: Marks are locked"},
        {StandInReply::json(Json{{"success", true}}, 500), false, "Error: Some marks may not have saved"},
        {StandInReply::json(Json{{"success", true}, {"desc", "Saved"}}), true, "Success: Marks saved successfully"},
    };
    for (const Case &c : cases) {
        backend.replySequence("addMarks", {c.reply});
        await(page->submitAllMarks());
        EXPECT_EQ(sent("addMarks", "dataString"), expected);
        EXPECT_EQ(sent("addMarks", "TeacherId"), "2001");
        EXPECT_TRUE(toastTexts().last().startsWith(c.toast)) << toastTexts().last().toStdString();
        EXPECT_EQ(page->state().hasPending(), !c.saved);
        EXPECT_EQ(page->markText(1), "33");
    }
    const int calls = backend.count("addMarks");
    await(page->submitAllMarks());
    EXPECT_EQ(toastTexts().last(), "Warning: No marks to save");
    EXPECT_EQ(backend.count("addMarks"), calls);
}

TEST_F(MarksPagesTest, TermChangeAsksOnlyForPendingSubTaskMarksAndKeepsCriterionMarks) {
    auto page = openCapture();
    await(page->selectEntry(1));
    type(page->markEditor(1), "30");
    page->tapTerm(1); // criterion marks only: no question
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getSubjectCriteriaV2", "Term") == "Term2" && !page->isLoading(); }));
    EXPECT_EQ(page->state().selectedTerm, 1);
    EXPECT_EQ(page->selectedSubject(), 0) << "the subject on screen reloads";
    EXPECT_TRUE(page->state().hasPending());

    // A sub-task mark under term 2, then term 3: the question; "No" keeps everything.
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markRowCount() == 3; }));
    type(page->markEditor(2), "a");
    EXPECT_EQ(page->markText(2), "A");
    page->tapTerm(2);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    KitModal::close(KitModal::openContents().last());
    QCoreApplication::processEvents();
    EXPECT_EQ(page->state().selectedTerm, 1);
    EXPECT_TRUE(page->state().hasPendingSubTaskMarks());
    EXPECT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"45","T2":"30"}}})");
}

TEST_F(MarksPagesTest, DialogsCheckTheirFieldsAndReportRefusals) {
    auto page = openCapture();
    const SubjectCriterionModel row = page->state().entries()[2].row;
    // "Add" without a name keeps the dialog open and sends nothing.
    auto adding = page->showAddActivityDialog(row);
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->clear();
    ASSERT_TRUE(press("marksDialogConfirm"));
    EXPECT_EQ(KitModal::top<MarksDialog>(), d);
    d->fieldEdit(0)->setText("Test 1");
    d->fieldEdit(2)->setText("");
    backend.reply("addSubjectCriteriaActivity", Json{{"success", false}, {"desc", "Subtask exists"}});
    ASSERT_TRUE(press("marksDialogConfirm"));
    await(std::move(adding));
    EXPECT_FALSE(sentField("addSubjectCriteriaActivity", "Weight"));
    EXPECT_EQ(sent("addSubjectCriteriaActivity", "CriterionId"), "9");
    EXPECT_EQ(toastTexts().last(), "Error: Subtask exists");

    // Edit Criterion: letters in the weighting ask for a number; 40 goes as 40.0; confirmed reloads.
    auto editing = page->showEditCriterionDialog(row);
    d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->fieldEdit(1)->text(), "39.5");
    d->fieldEdit(1)->setText("abc");
    ASSERT_TRUE(press("marksDialogConfirm"));
    EXPECT_FALSE(d->errorText().isEmpty());
    d->fieldEdit(1)->setText("40");
    backend.reply("updateSubjectCriterion", Json{{"success", true}});
    const int loads = backend.count("getSubjectCriteriaV2");
    ASSERT_TRUE(press("marksDialogConfirm"));
    await(std::move(editing));
    EXPECT_EQ(sent("updateSubjectCriterion", "Weighting"), "40.0");
    EXPECT_EQ(sent("updateSubjectCriterion", "id"), "4");
    EXPECT_GT(backend.count("getSubjectCriteriaV2"), loads);

    // Deleting asks first; "Cancel" deletes nothing.
    auto deleting = page->showEditCriterionDialog(row);
    MarksDialog *edit = openDialog();
    ASSERT_TRUE(press("marksDialogDelete"));
    ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != edit; }));
    EXPECT_TRUE(KitModal::top<MarksDialog>()->findChild<QLabel *>("marksDialogText")->text().startsWith("Delete \"Exam\"?"));
    ASSERT_TRUE(press("marksDialogCancel"));
    await(std::move(deleting));
    EXPECT_EQ(backend.count("deleteSubjectCriterion"), 0);
}

TEST_F(MarksPagesTest, FirstMarksPageCollectsEveryFieldAndClosesOnlyWhenConfirmed) {
    auto *page = new MarksPage();
    Navigator::instance().push([page] { return page; });
    QPointer<MarksPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
    // The two-row criterion is one grouped tile, first.
    EXPECT_EQ(page->tileTitles(), (QStringList{"Project", "Test", "Exam"}));
    page->toggleTile(0);
    ASSERT_EQ(page->fieldsOfTile(0).size(), 3);
    type(page->fieldsOfTile(0)[0], "60");
    page->toggleTile(1);
    type(page->fieldsOfTile(1)[1], "70");
    EXPECT_EQ(page->fieldsOfTile(1)[1]->text(), "50");
    page->toggleTile(0); // collapsing and expanding keep the typed values
    page->toggleTile(0);
    EXPECT_EQ(page->fieldsOfTile(0)[0]->text(), "60");

    backend.reply("addMarks", Json{{"success", false}, {"desc", "Closed"}});
    await(page->save());
    ASSERT_TRUE(alive);
    EXPECT_EQ(sent("addMarks", "dataString"), R"({"0":{"8":{"1":"60"},"7":{"2":"50"}}})");
    EXPECT_EQ(toastTexts().last(), "Error: Closed");

    backend.reply("addMarks", Json{{"success", true}});
    await(page->save());
    EXPECT_TRUE(testutil::waitUntil([&] { return !alive; }));
}

TEST_F(MarksPagesTest, FirstMarksPageWithoutSubjectsOpensMarkSetup) {
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array()}});
    Navigator::instance().push([] { return new MarksPage(); });
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MarkSetupPage *>(Navigator::instance().currentPage()) != nullptr; }));
}

TEST_F(MarksPagesTest, MarkSetupTicksTheClassSubjectsAndDoneKeepsThem) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(3, 1, "English"),
                                                          subject(9, 90, "Robotics", 10, 1)})));
    auto *page = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
    Navigator::instance().push([page] { return page; });
    QPointer<MarkSetupPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->subjects().size() == 3 && page->selectedSubjectIds().size() == 2; }));
    EXPECT_EQ(sent("getSubjectsPerSchool", "Grade"), "Grade 10");
    EXPECT_EQ(sent("getSubjectsPerSchool", "ShowAll"), "0");
    EXPECT_TRUE(page->sasamsBannerShown());
    QList<QCheckBox *> ticks;
    auto shownTicks = [&] {
        ticks.clear();
        for (QCheckBox *t : page->findChildren<QCheckBox *>(QStringLiteral("markSetupTick")))
            if (t->isVisibleTo(page))
                ticks << t;
        return ticks.size() == 3;
    };
    ASSERT_TRUE(testutil::waitUntil(shownTicks)); // new tiles are shown by a queued call
    EXPECT_TRUE(ticks[0]->isChecked());
    EXPECT_FALSE(ticks[1]->isChecked());
    page->toggle(page->subjects()[1]);

    backend.reply("addSubjectToVak", Json{{"success", false}, {"desc", "Class is locked"}});
    await(page->done());
    EXPECT_EQ(sent("addSubjectToVak", "SubjectIDs"), "1,2,3");
    EXPECT_EQ(sent("addSubjectToVak", "VakID"), "411");
    EXPECT_EQ(toastTexts().last(), "Error: Class is locked");
    ASSERT_TRUE(alive);
    EXPECT_EQ(Navigator::instance().currentPage(), page);

    backend.reply("addSubjectToVak", Json{{"success", true}});
    await(page->done());
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MarksPage *>(Navigator::instance().currentPage()) != nullptr; }));
}

TEST_F(MarksPagesTest, TaskManagementAddsEditsAndDeletesWithRefusals) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 33.333, 50), Json{{"id", 2}, {"CriterionId", 2}}})));
    TaskManagementPage page(maths, "Grade R");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(sent("getSubjectCriteriaV2", "Grade"), "0");
    EXPECT_EQ(page.cardTexts(), (QStringList{"Test 1 | Weight: 33.3%  |  Max: 50", "Untitled | Weight: -%  |  Max: -"}));

    page.selectTerm(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getSubjectCriteriaV2", "Term") == "Term3" && !page.isLoading(); }));
    auto adding = page.showAddTaskDialog();
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->setText("   ");
    ASSERT_TRUE(press("marksDialogConfirm"));
    EXPECT_EQ(KitModal::top<MarksDialog>(), d);
    d->fieldEdit(0)->setText("Project");
    d->fieldEdit(1)->setText("forty");
    backend.reply("addSubjectCriterion", Json{{"success", false}, {"desc", "Weighting over 100"}});
    ASSERT_TRUE(press("marksDialogConfirm"));
    await(std::move(adding));
    EXPECT_EQ(sent("addSubjectCriterion", "Term"), "Term3");
    EXPECT_EQ(sent("addSubjectCriterion", "Weighting"), "forty");
    EXPECT_EQ(toastTexts().last(), "Error: Weighting over 100");

    auto deleting = page.confirmDeleteTask(page.tasks()[0]);
    backend.reply("deleteSubjectCriterion", Json{{"success", true}});
    ASSERT_TRUE(press("marksDialogDelete"));
    await(std::move(deleting));
    EXPECT_EQ(sent("deleteSubjectCriterion", "id"), "1");
    EXPECT_EQ(toastTexts().last(), "Success: Task deleted");

    // A task without weighting and score edits from an empty weighting and 100; a bare refusal
    // names the action.
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.tasks().size() == 2; }));
    auto editing = page.showEditTaskDialog(page.tasks()[1]);
    d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->fieldEdit(1)->text(), "");
    EXPECT_EQ(d->fieldEdit(2)->text(), "100");
    backend.reply("updateSubjectCriterion", Json{{"success", false}});
    ASSERT_TRUE(press("marksDialogConfirm"));
    await(std::move(editing));
    EXPECT_EQ(sent("updateSubjectCriterion", "id"), "2");
    EXPECT_EQ(toastTexts().last(), "Error: Failed to update task");
}

TEST_F(MarksPagesTest, ClassMarksPdfRepeatsItsHeaderOnLaterPages) {
    QList<QStringList> small{{"No", "Learner Name", "Test (/50)"}, {"1", "Anele Dube", "45"}, {"2", "Ben Botha", "A"}};
    const QByteArray one = ClassMarksPdf::generate(small, "10A - Mathematics Marks");
    EXPECT_EQ(pdfPages(one), 1);
    EXPECT_TRUE(pdfText(one, 0).contains("10A-MathematicsMarks"));
    EXPECT_TRUE(pdfText(one, 0).contains("BenBotha"));

    QList<QStringList> big{small.first()};
    for (int i = 1; i <= 120; ++i)
        big << QStringList{QString::number(i), QStringLiteral("Learner %1").arg(i), QString::number(i % 50)};
    const QByteArray many = ClassMarksPdf::generate(big, "10A - Mathematics Marks");
    ASSERT_GE(pdfPages(many), 2);
    EXPECT_TRUE(pdfText(many, 1).contains("LearnerName"));
    EXPECT_TRUE(pdfText(many, pdfPages(many) - 1).contains("Learner120"));
}
