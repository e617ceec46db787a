// The marks screens through their widgets against the stand-in backend: the capture page's
// loading, limits, totals, term chips and saves; its dialogs; the first marks page's collection
// and closing; mark setup's ticks and "Done"; task management; and the class marks PDF.
#include "answers_util.h"
#include "marks_test_world.h"

#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QPdfDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "accessibility_audit.h"
#include "pdf_read.h"
#include "recording_offline_queue.h"
#include "nav/auth_middleware.h"
#include "routes/app_pages.h"
#include "core/async.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button_rows.h"
#include "views/marks/class_marks_pdf.h"
#include "views/marks/mark_setup_page.h"
#include "views/marks/marks_class.h"
#include "views/marks/marks_criteria_bar.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_grid.h"
#include "views/marks/marks_page.h"
#include "views/marks/marks_texts.h"
#include "utils/bounded_calls.h"
#include "views/marks/marks_v2_page.h"
#include "views/marks/task_management_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/kit_accessibility.h"
#include "widgets/input/k_switch.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/unsaved_input.h"
#include "turn_watch.h"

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
using testutil::pdfPages;
using testutil::pdfText;
// The pieces of every page's text that match `pattern`, those `boxed` picks with their box on the
// page (points from the top left; finding a box is slow). White space is ignored: the text read
// back may break a line's characters apart.
struct PdfWord {
    QString text;
    QRectF box;
};
QList<QList<PdfWord>> pdfWords(const QByteArray &bytes, const QRegularExpression &pattern,
                               const std::function<bool(const QString &)> &boxed) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buf);
    QList<QList<PdfWord>> pages;
    for (int page = 0; page < doc.pageCount(); ++page) {
        const QString raw = doc.getAllText(page).text();
        QString text;
        QList<int> at; // the raw index of each character kept
        for (int i = 0; i < raw.size(); ++i)
            if (!raw[i].isSpace()) {
                text += raw[i];
                at << i;
            }
        QList<PdfWord> &words = pages.emplaceBack();
        for (auto it = pattern.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int from = at[m.capturedStart()], to = at[m.capturedEnd() - 1] + 1;
            words << PdfWord{m.captured(), boxed(m.captured()) ? doc.getSelectionAtIndex(page, from, to - from).boundingRectangle() : QRectF()};
        }
    }
    return pages;
}
// A class table whose texts read back unambiguously: the titles "No", "Name", "Col2", "Col3",
// ...; learner l numbered "n<l>", named "Ann<l>", with the cells "r<l>c<column>".
QList<QStringList> classTable(int learners, int columns) {
    QList<QStringList> rows{{"No", "Name"}};
    for (int c = 2; c < columns; ++c)
        rows[0] << QStringLiteral("Col%1").arg(c);
    for (int l = 1; l <= learners; ++l) {
        QStringList r{QStringLiteral("n%1").arg(l), QStringLiteral("Ann%1").arg(l)};
        for (int c = 2; c < columns; ++c)
            r << QStringLiteral("r%1c%2").arg(l).arg(c);
        rows << r;
    }
    return rows;
}
const QRegularExpression &classTableWords() {
    static const QRegularExpression words(QStringLiteral("No|Name|Col\\d+|Ann\\d+|(?<!n)n\\d+|r\\d+c\\d+"));
    return words;
}
} // namespace marks_pages_test_detail

using namespace marks_pages_test_detail;

class MarksPagesTest : public MarksTest {
protected:
    QWidget window;
    void SetUp() override {
        MarksTest::SetUp();
        showPagesOn(window);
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
    // A delete confirmed (`confirm` asks, Delete answers), then started again while it is out: the
    // page asks nothing more and `action` goes out once.
    void deleteConfirmedTwice(const char *action, const std::function<QCoro::Task<>()> &confirm) {
        backend.reply(action, Json{{"success", true}});
        backend.delay(action, 400);
        QCoro::Task<> first = confirm();
        ASSERT_TRUE(press("marksDialogDelete"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == 1; }));
        QCoro::Task<> second = confirm();
        QCoreApplication::processEvents();
        if (KitModal::top<MarksDialog>()) { // asked again: confirm, as a teacher would
            ADD_FAILURE() << "the delete was asked for again while the first was out";
            press("marksDialogDelete");
        }
        await(std::move(second));
        await(std::move(first));
        EXPECT_EQ(backend.count(action), 1);
    }
    // A record's deletion pressed from the keyboard, and where the keyboard is to land then: the
    // control `then` of record `at` (the page's own `then` when `at` is 0), `left` read again after it.
    struct KeyboardDelete {
        int deleted;
        Json left;
        const char *then;
        int at;
    };
    // Each of `cases` in turn on `page`, pushed in the window: Space on the record's `deleteName`
    // control, then the dialog's Delete, `readAction` answering `left`; `shown` says how many
    // records the page lists. The keyboard lands where the case says.
    template <class Page, class Shown>
    void deleteFromTheKeyboard(Page *page, Shown shown, const char *deleteName, const char *readAction,
                               std::initializer_list<KeyboardDelete> cases) {
        fireAndForget(Navigator::instance().push([page] { return page; }), "delete from the keyboard");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const auto control = [&](const char *name, int id) -> QWidget * {
            for (QWidget *w : page->template findChildren<QWidget *>(QString::fromLatin1(name)))
                if (w->property(KeyboardKeeper::kKey) == QVariant(id) && w->isVisibleTo(page))
                    return w;
            return nullptr;
        };
        for (const KeyboardDelete &c : cases) {
            SCOPED_TRACE(c.deleted);
            QWidget *del = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && (del = control(deleteName, c.deleted)) && del->isVisible(); }));
            del->setFocus();
            backend.reply(readAction, ok(c.left));
            QTest::keyClick(del, Qt::Key_Space);
            ASSERT_TRUE(press("marksDialogDelete"));
            ASSERT_TRUE(testutil::waitUntil([&] { return shown(*page) == qsizetype(c.left.size()) && !page->isLoading(); }));
            // A rebuilt list's controls are shown by a queued call of their layout.
            QWidget *expected = nullptr;
            ASSERT_TRUE(testutil::waitUntil(
                [&] { return (expected = c.at ? control(c.then, c.at) : page->template findChild<QWidget *>(c.then)); }));
            EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == expected; }))
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"));
        }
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
    // Every read the page has sent is answered. openCapture() returns once the selected sub-task's
    // marks were asked for, which the page does without waiting for them: their answer lands at
    // whatever point the test next runs the event loop (on a busy machine a move or two later, or
    // never) and builds the rows anew there.
    bool readsAnswered() {
        return testutil::waitUntil([&] { return !loadingEvents.isEmpty() && !loadingEvents.last(); });
    }
};

// Opened from the main menu with no class selected, a marks screen takes the teacher's first
// subject class (academic and not a register class), else the first academic class, else the first.
TEST_F(MarksPagesTest, WithNoClassSelectedTheTeachersFirstSubjectClassIsTaken) {
    const auto klas = [](const char *id, const char *name, const char *type, const char *reg) {
        return Json{{"ID", id}, {"VakPrefix", name}, {"TID", "2001"}, {"TypeID", type}, {"RegKlas", reg}};
    };
    const struct {
        const char *name;
        Json classes;
        const char *taken;
    } cases[] = {
        {"register class first", Json::array({klas("406", "12A", "2", "1"), klas("411", "Maths 10A", "2", "0")}), "411"},
        {"sport team first", Json::array({klas("417", "First Rugby XV", "1", "0"), klas("412", "Maths 11A", "2", "0")}), "412"},
        {"no subject class", Json::array({klas("417", "First Rugby XV", "1", "0"), klas("406", "12A", "2", "1")}), "406"},
        {"no academic class", Json::array({klas("417", "First Rugby XV", "1", "0"), klas("418", "Hostel A", "3", "0")}), "417"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        classes->selectedClass.set(ClassesModel());
        backend.reply("getClassesTeacher", ok(c.classes));
        backend.reply("getChildrenDetails", ok(Json::array()));
        EXPECT_TRUE(await(MarksClass::ensureSelected()));
        EXPECT_EQ(classes->selectedClass.get().id.toStdString(), c.taken);
        EXPECT_EQ(sent("getChildrenDetails", "KlasID").toStdString(), c.taken);
    }
}

TEST_F(MarksPagesTest, CapturePageLoadsGroupedFirstWithTotalsAndWeighting) {
    const Json absent = ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                             {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}}));
    backend.replySequence("getMarksAssignments", {StandInReply::json(absent), StandInReply::json(ok(Json::array())), StandInReply::json(absent)});
    auto page = openCapture();
    EXPECT_EQ(page->titleText(), "Marks");
    EXPECT_TRUE(page->findChild<QWidget *>("marksHistory")->isVisibleTo(page.get()));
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
        {2, MarksGridModel::LearnerColumn, "Cara Nel", ""}, // no admission number: the name alone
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
    const QStringList faint = testutil::faintTexts(page.get());
    EXPECT_TRUE(faint.isEmpty()) << faint.join("\n").toStdString();
}

// A criterion chosen from the keyboard (Enter on its card) draws the bar again: the keyboard stays
// on that card, so Right goes on to the next one and Enter chooses it (it began again at the first).
TEST_F(MarksPagesTest, TheKeyboardKeepsItsCardInTheCriteriaBar) {
    auto page = openCapture();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    MarksCriteriaBar *bar = page->criteriaBar();
    bar->setFocus();
    bar->setCurrentIndex(bar->model()->index(1, 0));
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->state().selectedCriterion == 1 && !page->isLoading(); }));
    EXPECT_EQ(bar->currentIndex().row(), 1);
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->state().selectedCriterion != 1; }));
    EXPECT_EQ(page->state().selectedCriterion, 2);
    EXPECT_EQ(bar->currentIndex().row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), bar);
}

// The breadcrumb's sub-task chip is markup around the sub-task's name; the name shows as written.
// A task without a description (the task list's edit dialog saves one) is still named for a
// screen reader, on the capture page's criteria bar and on the first marks page's tile.
TEST_F(MarksPagesTest, ATaskWithoutADescriptionIsStillNamed) {
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "", 30, 50), criterion(4, 9, "Exam", 70, 100)})));
    MarksV2Page capture;
    capture.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !capture.isLoading() && capture.state().entries().size() == 2; }));
    const QAbstractItemModel *bar = capture.criteriaBar()->model();
    EXPECT_EQ(bar->index(0, 0).data(Qt::AccessibleTextRole).toString(), "Untitled task");
    EXPECT_EQ(bar->index(0, 0).data(Qt::DisplayRole).toString(), ""); // shown as it is
    EXPECT_EQ(bar->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Exam");
    MarksPage first;
    first.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return first.tileTitles().size() == 2; }));
    auto *tile = first.findChild<QPushButton *>("marksPageTile0");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->accessibleName(), "Untitled task");
}

// The sub-task cards are drawn anew on every render (a read landing, a card chosen), and the card
// with the keyboard went with them, leaving the keyboard nowhere: it stays on the same card, and
// once a card is chosen it goes on to the first learner's mark of that sub-task.
TEST_F(MarksPagesTest, TheKeyboardStaysOnTheSubTaskCardsAndGoesOnToTheMarksChosen) {
    auto page = openCapture(); // "Project": "Research" and "Report"
    QList<QPushButton *> cards = page->subTaskCards();
    ASSERT_EQ(cards.size(), 2);
    cards[1]->setFocus(Qt::TabFocusReason);
    page->setDrillDown(false); // drawn anew, as when a sub-task's marks land
    QCoreApplication::processEvents();
    cards = page->subTaskCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(page->focusWidget(), cards[1]);

    QTest::keyClick(cards[1], Qt::Key_Space); // "Report" chosen: the drill-down header takes the cards' place
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->state().drillDown);
    EXPECT_EQ(page->state().selectedSubTask->activityName(), "Report");
    ASSERT_TRUE(page->focusWidget());
    EXPECT_TRUE(page->markGrid()->isAncestorOf(page->focusWidget())) << "the first learner's field of \"Report\"";
    EXPECT_EQ(page->markGrid()->currentIndex().row(), 0);
}

// Every set of marks shown (a sub-task's, a criterion's) gave the mark column the header's default
// width, narrower than the field drawn in it, so the field and what was typed in it ran past the
// list's right edge and were cut there; the field lies whole within the list.
TEST_F(MarksPagesTest, TheMarkFieldLiesWholeWithinTheList) {
    auto page = openCapture();
    MarksGridView *grid = page->markGrid();
    for (int entry : {0, 2}) { // "Project"'s sub-task, with totals; the single "Exam"
        SCOPED_TRACE(entry);
        await(page->selectEntry(entry));
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->columnWidth(MarksGridModel::MarkColumn), MarksGridDelegate::kMarkColumnWidth);
        QLineEdit *field = page->markEditor(0);
        ASSERT_TRUE(field);
        EXPECT_LE(field->geometry().right(), grid->viewport()->width() - 1);
        EXPECT_GE(field->width(), MarksGridDelegate::kFieldWidth);
    }
}

// A criterion's options sheet ("Edit Task", "Add Subtask") was an unnamed sheet, so a screen reader
// never said which task its entries would change; it is said by the task's name.
TEST_F(MarksPagesTest, ACriterionsOptionsSayWhichTaskTheyAreFor) {
    auto page = openCapture();
    const struct {
        SubjectCriterionModel row;
        const char *said;
    } cases[] = {{page->state().entries()[2].row, "Exam"}, {page->state().entries()[0].head(), "Project"},
                 {SubjectCriterionModel::fromJson(Json{{"id", 7}, {"CriterionId", 13}}), "Untitled task"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        auto options = page->showCriterionOptions(c.row);
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
        QWidget *sheet = KitModal::openContents().last();
        EXPECT_EQ(sheet->objectName(), "marksOptionsSheet");
        EXPECT_EQ(KitAccessibility::dialogTitle(sheet), c.said);
        KitModal::close(sheet);
        await(std::move(options));
    }
}

TEST_F(MarksPagesTest, TheBreadcrumbShowsTheSubTaskNameAsWritten) {
    const char *names[] = {"Oral <5 min", "Essay <draft> v2", "<b>Research</b><!-- x -->"};
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(2, 8, "Project", 30, 100, names[0], "50", "50", 31),
                                                          criterion(3, 8, "Project", 30, 100, names[1], "50", "50", 32),
                                                          criterion(5, 8, "Project", 30, 100, names[2], "50", "50", 33)})));
    auto page = openCapture();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        await(page->selectSubTask(i));
        QCoreApplication::processEvents(); // the new breadcrumb is shown by a queued call
        QLabel *chip = nullptr;
        for (QLabel *l : page->findChildren<QLabel *>("marksBreadcrumbActivity"))
            if (l->isVisibleTo(page.get()))
                chip = l;
        ASSERT_TRUE(chip);
        QTextDocument shown;
        shown.setHtml(chip->text());
        EXPECT_EQ(shown.toPlainText(), QString::fromUtf8(names[i]) + QStringLiteral(" /50"));
    }
}

// A sub-task card is as wide as its name ("Research and fieldwork report" was cut at the card's
// 110 points, "Research and fi", at any window size); a name too long for a card ends in "…",
// whole in its tool tip.
TEST_F(MarksPagesTest, ASubTaskCardShowsItsName) {
    const QString longName = "Research and fieldwork report on the water quality of the river, with photographs";
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(2, 8, "Project", 30, 100, "Research and fieldwork report", "50", "50", 31),
                                                          criterion(3, 8, "Project", 30, 100, longName.toUtf8().constData(), "50", "50", 32)})));
    auto page = openCapture();
    page->resize(800, 600);
    QCoreApplication::processEvents();
    const QList<QPushButton *> cards = page->subTaskCards();
    ASSERT_EQ(cards.size(), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return cards[0]->isVisible() && cards[1]->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(testutil::cutTexts(cards[0]).contains("Research and fieldwork report")) << testutil::cutTexts(cards[0]).join(" | ").toStdString();
    QLabel *name = nullptr;
    for (QLabel *l : cards[1]->findChildren<QLabel *>())
        if (l->text() == longName)
            name = l;
    ASSERT_TRUE(name);
    auto *elided = qobject_cast<KElidedLabel *>(name);
    ASSERT_TRUE(elided) << "a name too long for its card is cut without a sign";
    EXPECT_TRUE(elided->shownText().endsWith(QChar(0x2026))) << elided->shownText().toStdString();
    EXPECT_EQ(elided->toolTip(), longName);
    EXPECT_LE(cards[1]->width(), page->width() / 2);
    EXPECT_EQ(cards[1]->accessibleName(), longName);
}

// A task's name too long for its card in the criteria bar ends in "…" there: the whole name is the
// card's tool tip (two tasks alike up to the cut could not be told apart), written as it stands.
TEST_F(MarksPagesTest, ATaskCutInTheCriteriaBarIsWholeInItsToolTip) {
    const char *name = "<b>Investigation</b> into the water quality of the local river and its effect on the wetlands downstream";
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, name, 30, 50),
                                                          criterion(2, 8, "Project", 70, 100, "Research", "20", "50", 31),
                                                          criterion(3, 8, "Project", 70, 100, "Report", "20", "50", 32)})));
    auto page = openCapture();
    const QModelIndex task = page->criteriaBar()->criteriaModel()->index(1); // after the grouped one
    const QString tip = task.data(Qt::ToolTipRole).toString();
    QTextDocument shown; // as a tool tip shows it: rich text when it looks like it, else as it stands
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    EXPECT_EQ(shown.toPlainText().toStdString(), name);
}

// The drill-down header's texts on the page's grey read at 4.5:1 or better (the chips' own
// colours aside), the "complete" weighting badge among them.
TEST_F(MarksPagesTest, TheDrillDownHeaderReadsOnThePage) {
    auto page = openCapture();
    await(page->selectSubTask(1));
    QCoreApplication::processEvents(); // the new breadcrumb is shown by a queued call
    QStringList faint;
    for (const testutil::FaintText &f : testutil::faintTextList(page.get()))
        if (!f.ownBackdrop)
            faint << QStringLiteral("\"%1\" at %2:1").arg(f.text).arg(f.ratio, 0, 'f', 2);
    EXPECT_TRUE(faint.isEmpty()) << faint.join("\n").toStdString();
}

// The term, sub-task and criterion chosen, and a learner's total chip, are written on fills of
// their own: each reads at 4.5:1 or better (white on the light blue read at 1.8:1, on the chips'
// orange, grey and green at 2.2 to 3.3:1, on the chosen criterion's blue at 3.7:1).
TEST_F(MarksPagesTest, TheChosenTermSubTaskAndTotalsReadOnTheirFills) {
    auto page = openCapture();
    const auto faint = [&page] {
        QCoreApplication::processEvents(); // a new strip is shown by a queued call
        QStringList out;
        for (const testutil::FaintText &f : testutil::faintTextList(page.get()))
            out << QStringLiteral("\"%1\" at %2:1").arg(f.text).arg(f.ratio, 0, 'f', 2);
        return out.join("\n").toStdString();
    };
    EXPECT_EQ(faint(), ""); // the chosen term chip and sub-task card
    await(page->selectSubTask(1));
    EXPECT_EQ(faint(), ""); // the drill-down's sub-task chip
    using State = MarkRules::GroupedTotal::State;
    for (const State state : {State::None, State::Partial, State::Complete})
        EXPECT_GE(KitColors::contrastRatio(Qt::white, MarksGridDelegate::chipFill(state)), 4.5) << int(state);
    EXPECT_GE(KitColors::contrastRatio(Qt::white, MarksCriteriaDelegate::selectedFill()), 4.5);
}

// The term chips of both marks pages and the breadcrumb's chips are pills: rounded by more than
// half their height, which the style drops, they were drawn as square buttons (the breadcrumb's
// sub-task chip as a box as tall as the bar).
TEST_F(MarksPagesTest, TheTermAndBreadcrumbChipsArePills) {
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    // Seen on `page`: the chip's top left corner shows what lies above the chip, its middle its own fill.
    const auto pill = [&](QWidget *page, const QString &name) {
        SCOPED_TRACE(name.toStdString());
        QWidget *chip = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>(name))
            if (w->isVisibleTo(page))
                chip = w;
        ASSERT_TRUE(chip);
        QCoreApplication::processEvents();
        const QImage shot = page->grab().toImage();
        const QPoint at = chip->mapTo(page, QPoint(0, 0));
        const QColor above = shot.pixelColor(at + QPoint(chip->width() / 2, -2));
        EXPECT_FALSE(near(shot.pixelColor(at + QPoint(chip->width() / 2, chip->height() / 2 - 6)), above)) << "the chip stands out";
        EXPECT_TRUE(near(shot.pixelColor(at + QPoint(2, 2)), above)) << "a square corner";
        EXPECT_LE(chip->height(), 32);
    };
    backend.reply("getSchoolMarksConfig", ok(Json{{"custom_marks_enabled", 1}, {"marks_terms", 3}}));
    auto page = openCapture();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->termLabels().size() == 3; }));
    for (const char *name : {"marksTerm0", "marksTerm1", "marksTerm2"})
        pill(page.get(), QString::fromLatin1(name));
    await(page->selectSubTask(0));
    QCoreApplication::processEvents(); // the new breadcrumb is shown by a queued call
    for (const char *name : {"marksBreadcrumbTerm", "marksBreadcrumbTask", "marksBreadcrumbActivity"})
        pill(page.get(), QString::fromLatin1(name));
    page.reset();

    MarksPage first;
    first.resize(800, 600);
    first.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !first.isLoading() && !first.tileTitles().isEmpty(); }));
    for (const char *name : {"marksPageTerm0", "marksPageTerm1", "marksPageTerm3"})
        pill(&first, QString::fromLatin1(name));
}

// The chosen term chip stands on a soft blue shadow (the others lie flat), and the drill-down's
// total weighting is a badge, green when the term's tasks make 100 and orange otherwise: both were
// drawn flat on the page.
TEST_F(MarksPagesTest, TheChosenTermHasAShadowAndTheTotalIsABadge) {
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    const struct {
        const char *name;
        Json tasks;
        QColor badge;
    } cases[] = {{"complete", Json(), QColor(0xE8, 0xF5, 0xE9)},
                 {"short of 100", Json::array({criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31)}), QColor(0xFF, 0xF3, 0xE0)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.tasks.is_null())
            backend.reply("getSubjectCriteriaV2", ok(c.tasks));
        auto page = openCapture();
        // Under each chip's middle: the chosen one's shadow, the page (as above it) under the others.
        const auto below = [&](const char *name) {
            auto *chip = page->findChild<QWidget *>(QString::fromLatin1(name));
            EXPECT_TRUE(chip) << name;
            if (!chip)
                return std::pair<QColor, QColor>();
            QCoreApplication::processEvents();
            const QImage shot = page->grab().toImage();
            const QPoint at = chip->mapTo(page.get(), QPoint(chip->width() / 2, 0));
            return std::pair(shot.pixelColor(at + QPoint(0, chip->height() + 1)), shot.pixelColor(at - QPoint(0, 3)));
        };
        const auto [chosen, aboveChosen] = below("marksTerm0");
        EXPECT_FALSE(near(chosen, aboveChosen)) << chosen.name().toStdString();
        EXPECT_GT(chosen.blue(), chosen.red());
        const auto [other, aboveOther] = below("marksTerm1");
        EXPECT_TRUE(near(other, aboveOther)) << other.name().toStdString();

        await(page->selectSubTask(0));
        QCoreApplication::processEvents(); // the new breadcrumb is shown by a queued call
        QWidget *badge = nullptr;
        for (QWidget *w : page->findChildren<QWidget *>(QStringLiteral("marksWeightingBadgeBox")))
            if (w->isVisibleTo(page.get()))
                badge = w;
        ASSERT_TRUE(badge);
        QCoreApplication::processEvents();
        const QImage shot = page->grab().toImage();
        const QPoint inside = badge->mapTo(page.get(), QPoint(badge->width() / 2, 2));
        EXPECT_TRUE(near(shot.pixelColor(inside), c.badge)) << shot.pixelColor(inside).name().toStdString();
    }
}

// A learner missing many sub-tasks: the names go on as many lines as they take in an 800-wide
// window, within the learner's column and its row, rather than being cut at its end.
TEST_F(MarksPagesTest, TheMissingSubTasksAreShownWholeAt800) {
    Json rows = Json::array();
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "Investigation " + std::to_string(i);
        rows.push_back(criterion(10 + i, 8, "Project", 100, 100, name.c_str(), "20", "10", 40 + i));
    }
    backend.reply("getSubjectCriteriaV2", ok(rows));
    backend.reply("getMarksAssignments", ok(Json::array()));
    MarksV2Page page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.markRowCount() == 3; }));
    QCoreApplication::processEvents();
    MarksGridView *grid = page.markGrid();
    const QModelIndex anele = page.markModel()->index(0, MarksGridModel::LearnerColumn);
    const QString missing = page.missingText(0);
    ASSERT_TRUE(missing.startsWith("Missing: Investigation 1, ") && missing.endsWith("Investigation 8"));
    const int width = grid->learnerTextWidth();
    ASSERT_GT(width, 100);
    QFont small = grid->font();
    small.setPixelSize(11);
    const QFontMetrics fm(small);
    ASSERT_GT(fm.horizontalAdvance(missing), width); // longer than the column: it must break
    const QStringList lines = MarksGridDelegate::learnerTexts(grid->font(), anele, width);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(1).join(' '), missing);
    for (const QString &line : lines.mid(1))
        EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_GE(grid->rowHeight(0), QFontMetrics(grid->font()).height() + int(lines.size() - 1) * fm.height());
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
        const char *reason; // said once: by the gateway, not again by the page
    } cases[] = {
        {StandInReply::json(Json{{"success", false}, {"desc", "Marks are locked"}}), false, "Warning: Some marks may not have saved",
         "Marks are locked"},
        {StandInReply::json(Json{{"success", false}, {"message", "Term closed"}}), false,
         "Warning: Some marks may not have saved: Term closed", "Term closed"},
        {StandInReply::json(Json{{"success", true}}, 500), false, "Warning: Some marks may not have saved", nullptr},
        {StandInReply::json(Json{{"success", true}, {"desc", "Saved"}}), true, "Success: Marks saved successfully", nullptr},
    };
    for (const Case &c : cases) {
        backend.replySequence("addMarks", {c.reply});
        toaster.shown.clear();
        await(page->submitAllMarks());
        if (c.reason) {
            EXPECT_EQ(toastTexts().filter(QString::fromLatin1(c.reason)).size(), 1) << toastTexts().join(" | ").toStdString();
        }
        EXPECT_EQ(sent("addMarks", "dataString"), expected);
        EXPECT_EQ(sent("addMarks", "TeacherId"), "2001");
        EXPECT_TRUE(toastTexts().last().startsWith(c.toast)) << toastTexts().last().toStdString();
        EXPECT_EQ(page->state().hasPending(), !c.saved);
        EXPECT_EQ(UnsavedInput::any(), !c.saved) << "closing the window asks while marks wait";
        EXPECT_EQ(page->markText(1), "33");
    }
    const int calls = backend.count("addMarks");
    await(page->submitAllMarks());
    EXPECT_EQ(toastTexts().last(), "Warning: No marks to save");
    EXPECT_EQ(backend.count("addMarks"), calls);
}

// Offline, marks saved on either capture page are kept on this computer to be sent later: the
// school does not have them yet, so they are not told as saved (the first marks page closed
// without a word).
TEST_F(MarksPagesTest, MarksSavedOfflineAreNotToldAsSaved) {
    auto page = openCapture();
    await(page->selectEntry(1));
    type(page->markEditor(1), "33");
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    await(page->submitAllMarks());
    EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");
    EXPECT_EQ(queue.endpoints, QStringList{"addMarks"});
    EXPECT_FALSE(page->state().hasPending()); // in the offline queue now, not sent twice
    setOnline(true);

    auto *first = new MarksPage();
    Navigator::instance().push([first] { return first; });
    QPointer<MarksPage> alive(first);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !first->isLoading() && !first->tileTitles().isEmpty(); }));
    first->toggleTile(1);
    type(first->fieldsOfTile(1)[1], "40");
    setOnline(false);
    toaster.shown.clear();
    await(first->save());
    EXPECT_TRUE(testutil::waitUntil([&] { return !alive || Navigator::instance().currentPage() != first; })); // it closes, as once saved
    EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");
    EXPECT_EQ(queue.endpoints, (QStringList{"addMarks", "addMarks"}));
    setOnline(true);
}

// Save is two writes: when the school takes the tasks' marks and refuses the sub-tasks', the
// tasks' marks are saved and leave the queue; the next Save sends the sub-task marks alone (sent
// again, the tasks' marks would be put back over whatever was changed meanwhile).
TEST_F(MarksPagesTest, ASaveHalfRefusedSendsOnlyTheRefusedHalfAgain) {
    auto page = openCapture();
    await(page->selectEntry(0)); // "Project": a sub-task mark
    type(page->markEditor(0), "12");
    await(page->selectEntry(1)); // "Test": a criterion mark
    type(page->markEditor(1), "33");
    backend.clearRequests();
    backend.reply("addMarks", Json{{"success", true}, {"desc", "Marks saved"}});
    backend.reply("addMarksAssignment", refusal("Sub-task marks are locked"));
    await(page->submitAllMarks());
    EXPECT_EQ(backend.count("addMarks"), 1);
    EXPECT_EQ(backend.count("addMarksAssignment"), 1);
    EXPECT_FALSE(toastTexts().join(" | ").contains("Marks saved successfully")) << toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(page->state().hasPendingSubTaskMarks());
    EXPECT_EQ(page->state().criterionDataString(), QString());
    backend.reply("addMarksAssignment", Json{{"success", true}});
    await(page->submitAllMarks());
    EXPECT_EQ(backend.count("addMarks"), 1);
    ASSERT_EQ(backend.count("addMarksAssignment"), 2);
    EXPECT_EQ(sent("addMarksAssignment", "dataString"), R"({"0":{"31":{"S100":"12","T2":"A"}}})");
    EXPECT_FALSE(page->state().hasPending());
    EXPECT_EQ(page->markText(1), "33");
}

// A save that went out and got no reply in time may have stored the marks: it is not told as
// failed, the marks stay typed and pending, the subject is read again and nothing is sent twice.
// The page stays on the criterion and sub-task the teacher was on.
TEST_F(MarksPagesTest, ASaveWithoutAReplyIsNotToldAsFailedAndKeepsTheTypedMarks) {
    const QString noReply = "Error: No reply came in time: the marks may have been saved. Please check them before saving them again.";
    auto page = openCapture();
    await(page->selectEntry(0)); // "Project": a sub-task mark
    type(page->markEditor(0), "12");
    await(page->selectEntry(1)); // "Test": a criterion mark
    type(page->markEditor(1), "33");
    backend.clearRequests();
    backend.reply("addMarks", Json{{"success", true}}, 504);
    backend.reply("addMarksAssignment", Json{{"success", true}}, 504);
    await(page->submitAllMarks());
    EXPECT_EQ(toastTexts().last(), noReply) << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().join(" | ").contains("not have saved"));
    EXPECT_EQ(backend.count("addMarks"), 1);
    EXPECT_EQ(backend.count("addMarksAssignment"), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") == 1 && !page->isLoading(); }));
    EXPECT_TRUE(page->state().hasPending());
    EXPECT_EQ(page->state().selectedCriterion, 1);
    EXPECT_EQ(page->markText(1), "33");
    await(page->selectEntry(0));
    EXPECT_EQ(page->markText(0), "12");
    // A later sub-task of the first criterion, opened in drill-down, is kept too.
    await(page->selectSubTask(1));
    type(page->markEditor(0), "15");
    await(page->submitAllMarks());
    EXPECT_EQ(backend.count("getSubjectCriteriaV2"), 2);
    EXPECT_EQ(page->state().selectedCriterion, 0);
    ASSERT_TRUE(page->state().selectedSubTask);
    EXPECT_EQ(page->state().selectedSubTask->activityName(), "Report");
    EXPECT_TRUE(page->state().drillDown);
    EXPECT_EQ(page->markText(0), "15");

    // The first marks page, likewise: it stays open with the marks.
    auto *first = new MarksPage();
    Navigator::instance().push([first] { return first; });
    QPointer<MarksPage> alive(first);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !first->isLoading() && !first->tileTitles().isEmpty(); }));
    first->toggleTile(1);
    type(first->fieldsOfTile(1)[0], "40");
    backend.reply("addMarks", Json{{"success", true}}, 504);
    await(first->save());
    QCoreApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_EQ(toastTexts().last(), noReply);
    EXPECT_EQ(first->fieldsOfTile(1)[0]->text(), "40");
    Navigator::instance().backFrom(first);
}

// Marks that could not be read are not marks not yet given: the capture page says so with Retry
// in place of the fields, for a criterion's marks and a sub-task's alike, and Retry shows them.
TEST_F(MarksPagesTest, MarksThatCannotBeReadAreNotShownAsEmptyFields) {
    const StandInReply refused = StandInReply::json(refusal("Server busy"));
    const StandInReply failed = StandInReply::json(ok(Json::array()), 500);
    // A row that cannot be read (a mark sent as a number): the marks are not known either.
    const StandInReply unreadableMark = StandInReply::json(ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", 45}}})));
    const StandInReply unreadableSubTaskMark = StandInReply::json(
        ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"}, {"RawMark", -1},
                             {"Datayear", "2026"}, {"SID", "501"}}})));
    struct Case {
        const char *action;
        StandInReply failure;
        int entry; // 0: the grouped "Project", 1: "Test"
    } cases[] = {{"getMarks", refused, 1},           {"getMarks", failed, 1},
                 {"getMarks", unreadableMark, 1},    {"getMarksAssignments", refused, 0},
                 {"getMarksAssignments", failed, 0}, {"getMarksAssignments", unreadableSubTaskMark, 0}};
    const Json marks = ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "45"}}}));
    const Json subTaskMarks = ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                                   {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.failure.status));
        backend.reply("getMarks", marks);
        backend.reply("getMarksAssignments", subTaskMarks);
        backend.replySequence(c.action, {c.failure});
        MarksV2Page page;
        page.resize(1000, 760);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.subjects().isEmpty(); }));
        QCoreApplication::processEvents();
        await(page.selectEntry(c.entry));
        ASSERT_TRUE(testutil::waitUntil([&] { return page.marksFailedView()->isVisible(); }));
        EXPECT_FALSE(page.markGrid()->isVisible());
        EXPECT_EQ(page.marksFailedView()->message(), "The marks could not be loaded.");
        EXPECT_TRUE(testutil::accessibilityProblems(&page).isEmpty()) << testutil::accessibilityProblems(&page).join(" | ").toStdString();

        backend.reply("getMarks", marks);
        backend.reply("getMarksAssignments", subTaskMarks);
        page.marksFailedView()->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.markGrid()->isVisible(); }));
        EXPECT_FALSE(page.marksFailedView()->isVisible());
        await(page.selectEntry(c.entry));
        EXPECT_EQ(page.markText(c.entry == 1 ? 0 : 1), c.entry == 1 ? "45" : "A");
    }
}

// A grade's marks are read a few tasks at a time, not one task after another, and each task shows
// its own marks however the replies come back (here the first asked comes back last).
TEST_F(MarksPagesTest, TheMarksOfManyTasksAreReadAFewAtATime) {
    constexpr int tasks = 9;
    Json criteria = Json::array();
    for (int i = 0; i < tasks; ++i)
        criteria.push_back(criterion(i + 1, 100 + i, "Task", 10, 50));
    backend.reply("getSubjectCriteriaV2", ok(criteria));
    backend.replyWith("getMarks", [](const StandInRequest &r) {
        const int task = r.field("criteriaID").toInt() - 100;
        StandInReply reply = StandInReply::json(
            ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", r.field("criteriaID")}, {"Mark", QString::number(10 + task)}}})));
        reply.delayMs = (tasks - task) * 20;
        return reply;
    });
    backend.hold("getMarks");
    MarksV2Page page;
    page.resize(1000, 760);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarks") >= BoundedCalls::kAtOnce; }))
        << backend.count("getMarks") << " read(s) out at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("getMarks"), BoundedCalls::kAtOnce); // the rest wait for a reply
    backend.release("getMarks");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count("getMarks") == tasks; }));
    EXPECT_FALSE(page.marksFailedView()->isVisible());
    for (int i = 0; i < tasks; ++i) {
        await(page.selectEntry(i));
        EXPECT_EQ(page.markText(0), QString::number(10 + i)) << "task " << i;
    }
}

// The marks of a grouped task's sub-tasks are read a few at a time too.
TEST_F(MarksPagesTest, TheMarksOfManySubTasksAreReadAFewAtATime) {
    constexpr int subTasks = 6;
    Json criteria = Json::array();
    for (int i = 0; i < subTasks; ++i)
        criteria.push_back(criterion(i + 2, 8, "Project", 100.0 / subTasks, 100, "Part", "20", "10", 31 + i));
    backend.reply("getSubjectCriteriaV2", ok(criteria));
    backend.replyWith("getMarksAssignments", [](const StandInRequest &r) {
        const int part = r.field("activityID").toInt() - 31;
        StandInReply reply = StandInReply::json(ok(Json::array({Json{{"id", "1"}, {"ActivityID", r.field("activityID")}, {"LearnerID", "T2"},
                                                                    {"CriterionID", "8"}, {"RawMark", QString::number(part + 1)},
                                                                    {"Datayear", "2026"}, {"SID", "501"}}})));
        reply.delayMs = (subTasks - part) * 20;
        return reply;
    });
    backend.hold("getMarksAssignments");
    MarksV2Page page;
    page.resize(1000, 760);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAssignments") >= BoundedCalls::kAtOnce; }))
        << backend.count("getMarksAssignments") << " read(s) out at once";
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("getMarksAssignments"), BoundedCalls::kAtOnce);
    backend.release("getMarksAssignments");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && backend.count("getMarksAssignments") > subTasks; }));
    EXPECT_FALSE(page.marksFailedView()->isVisible());
    for (int i = 0; i < subTasks; ++i) {
        await(page.selectSubTask(i));
        EXPECT_EQ(page.markText(1), QString::number(i + 1)) << "sub-task " << i;
    }
}

// A weighting short of 100 is said in orange that reads, on its strip and in the drill-down's badge.
TEST_F(MarksPagesTest, AWeightingShortOf100ReadsAsWellAsAComplete) {
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test", 30, 50),
                                                          criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31),
                                                          criterion(3, 8, "Project", 30, 100, "Report", "20", "50", 32)})));
    auto page = openCapture();
    const auto faintWeighting = [&] {
        QStringList faint;
        for (const testutil::FaintText &t : testutil::faintTextList(page.get()))
            if (t.text.contains(QLatin1Char('%')))
                faint << t.text;
        return faint;
    };
    EXPECT_EQ(page->weightingText(), "Total weighting: 60.0% (should be 100%)");
    EXPECT_EQ(faintWeighting(), QStringList());
    await(page->selectEntry(0));
    ASSERT_TRUE(page->state().drillDown);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->weightingText(), "60%");
    EXPECT_EQ(faintWeighting(), QStringList());
}

// The fields stay editable while a save runs: a mark typed or changed meanwhile was not sent, so
// the confirmed save leaves it queued and the next Save sends it.
TEST_F(MarksPagesTest, AMarkTypedWhileASaveRunsStaysQueuedForTheNextSave) {
    auto page = openCapture();
    await(page->selectEntry(1)); // "Test", out of 50
    type(page->markEditor(1), "33");
    backend.reply("addMarks", Json{{"success", true}, {"desc", "Saved"}});
    backend.delay("addMarks", 400);
    QCoro::Task<> save = page->submitAllMarks();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addMarks") == 1; }));
    type(page->markEditor(0), "40"); // was 45, sent as 45
    type(page->markEditor(2), "12"); // not sent at all
    await(std::move(save));
    EXPECT_EQ(sent("addMarks", "dataString").toStdString(), R"({"0":{"7":{"S100":"45","T2":"33"}}})");
    EXPECT_EQ(toastTexts().last(), "Success: Marks saved successfully");
    EXPECT_EQ(page->state().criterionDataString().toStdString(), R"({"0":{"7":{"S100":"40","3":"12"}}})");

    backend.delay("addMarks", 0);
    await(page->submitAllMarks());
    EXPECT_EQ(backend.count("addMarks"), 2);
    EXPECT_EQ(sent("addMarks", "dataString").toStdString(), R"({"0":{"7":{"S100":"40","3":"12"}}})");
    EXPECT_FALSE(page->state().hasPending());
    EXPECT_EQ(page->markText(0), "40");
    EXPECT_EQ(page->markText(1), "33");
}

// Two sub-tasks of one criterion with the same name keep their own fields: each shows its own
// marks, and a mark typed under one is queued under that one's id only.
TEST_F(MarksPagesTest, SubTasksSharingANameKeepTheirOwnMarks) {
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(2, 8, "Project", 50, 100, "Test", "20", "50", 31),
                                                          criterion(3, 8, "Project", 50, 100, "Test", "20", "50", 32)})));
    backend.replyWith("getMarksAssignments", [](const StandInRequest &r) {
        const char *mark = r.field("activityID") == "31" ? "15" : "9";
        return StandInReply::json(ok(Json::array({Json{{"id", "1"}, {"ActivityID", r.field("activityID")}, {"LearnerID", "T2"},
                                                       {"CriterionID", "8"}, {"RawMark", mark}, {"Datayear", "2026"}, {"SID", "501"}}})));
    });
    auto page = openCapture();
    ASSERT_EQ(page->state().entries().size(), 1);
    EXPECT_EQ(page->markText(1), "15");
    type(page->markEditor(0), "12");
    await(page->selectSubTask(1));
    EXPECT_EQ(page->markText(1), "9");
    EXPECT_EQ(page->markText(0), "");
    type(page->markEditor(0), "7");
    EXPECT_EQ(page->state().subTaskDataString().toStdString(), R"({"0":{"31":{"S100":"12","T2":"15"},"32":{"S100":"7","T2":"9"}}})");
    EXPECT_EQ(page->totalText(0), "47.5/100");
}

// Tasks that could not be loaded say so on the capture page and on task management, instead of
// "no tasks" (which invites adding them again); a confirmed empty list still reads as none, and
// tapping the term again loads them. On the capture page the failure has a Retry of its own.
TEST_F(MarksPagesTest, TasksThatDidNotLoadAreNotShownAsNoTasks) {
    const QString failed = "The tasks could not be loaded.";
    Json unreadable = criterion(1, 7, "Test", 30, 50);
    unreadable["CriterionScore"] = "50"; // a row that cannot be read: the tasks are not known
    const StandInReply failures[] = {StandInReply::json(refusal("Server busy")), StandInReply::json(ok(Json::array()), 500),
                                     StandInReply::json(ok(Json::array({criterion(4, 9, "Exam", 40, 100), unreadable})))};
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    const auto taskText = [](TaskManagementPage &p) {
        // The last render's label waits hidden for its deletion; a new one is not shown until
        // the layout's queued show has run, so only an explicit hide rules a label out.
        for (QLabel *l : p.findChildren<QLabel *>("taskEmpty"))
            if (!l->isHidden() || !l->testAttribute(Qt::WA_WState_ExplicitShowHide))
                return l->text();
        return QString();
    };
    for (const StandInReply &failure : failures) {
        SCOPED_TRACE(failure.status);
        backend.replySequence("getSubjectCriteriaV2", {failure, failure, StandInReply::json(ok(Json::array()))});
        MarksV2Page capture;
        capture.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !capture.isLoading() && !capture.subjects().isEmpty(); }));
        LoadFailedView *tasksFailed = capture.tasksFailedView();
        EXPECT_TRUE(tasksFailed->isVisible());
        EXPECT_EQ(tasksFailed->message(), "The tasks could not be loaded.");
        EXPECT_EQ(capture.emptyText(), "");
        EXPECT_TRUE(capture.findChild<QWidget *>("marksWeightingStrip")->isHidden()); // no total to tell
        capture.tapTerm(0);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") >= 2 && !capture.isLoading(); }));
        EXPECT_TRUE(tasksFailed->isVisible());
        auto *retry = capture.findChild<QAbstractButton *>("marksTasksRetry");
        ASSERT_TRUE(retry && retry->isVisible());
        EXPECT_EQ(retry->accessibleName(), "Retry loading the tasks");
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") >= 3 && !capture.isLoading(); }));
        EXPECT_FALSE(tasksFailed->isVisible());
        EXPECT_EQ(capture.emptyText(), MarksTexts::noData());
        EXPECT_EQ(capture.weightingText(), "Total weighting: 0.0% (should be 100%)");
        EXPECT_FALSE(capture.findChild<QWidget *>("marksWeightingStrip")->isHidden());

        backend.clearRequests();
        backend.replySequence("getSubjectCriteriaV2", {failure, failure, StandInReply::json(ok(Json::array()))});
        TaskManagementPage tasks(maths, "Grade 10");
        tasks.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading(); }));
        const auto taskFailure = [&tasks] {
            for (LoadFailedView *v : tasks.findChildren<LoadFailedView *>("taskLoadFailed"))
                if (!v->isHidden() || !v->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    return v->message();
            return QString();
        };
        EXPECT_EQ(taskFailure(), failed);
        EXPECT_EQ(taskText(tasks), "");
        tasks.selectTerm(0);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") >= 2 && !tasks.isLoading(); }));
        EXPECT_EQ(taskFailure(), failed);
        QAbstractButton *taskRetry = nullptr;
        for (LoadFailedView *v : tasks.findChildren<LoadFailedView *>("taskLoadFailed"))
            if (!v->isHidden() || !v->testAttribute(Qt::WA_WState_ExplicitShowHide))
                taskRetry = v->retryButton();
        ASSERT_TRUE(taskRetry);
        EXPECT_EQ(taskRetry->accessibleName(), "Retry loading the tasks");
        taskRetry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") >= 3 && !tasks.isLoading(); }));
        EXPECT_EQ(taskText(tasks), "No tasks for Term 1");
        backend.clearRequests();
    }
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

// The term shown and the sub-task listed are said as checked, not told by their fill alone; a
// press the question turns down ("No") leaves the check where the term is, and a sub-task card
// says its maximum and weight. The first marks page's term chips keep their check the same way.
TEST_F(MarksPagesTest, TheTermAndSubTaskShownAreSaidAsChecked) {
    const auto said = [](QWidget *page, const QStringList &names) {
        std::string out;
        for (const QString &name : names) {
            QWidget *w = page->findChild<QWidget *>(name);
            QAccessibleInterface *a = w && w->isVisible() ? QAccessible::queryAccessibleInterface(w) : nullptr;
            out += !a ? '?' : !a->state().checkable ? '-' : a->state().checked ? 'x' : 'o';
        }
        return out;
    };
    const QStringList terms{"marksTerm0", "marksTerm1", "marksTerm2", "marksTerm3"};
    auto page = openCapture();
    const auto cards = [&page] { // the strip of this render (the last one's waits for its deletion)
        std::string out;
        for (QPushButton *card : page->subTaskCards()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card);
            out += !a->state().checkable ? '-' : a->state().checked ? 'x' : 'o';
        }
        return out;
    };
    EXPECT_EQ(said(page.get(), terms), "xooo");
    EXPECT_EQ(cards(), "xo");
    ASSERT_EQ(page->subTaskCards().size(), 2);
    EXPECT_EQ(page->subTaskCards()[1]->accessibleDescription(), "Total: 20, Weight: 50");

    for (const char *pass : {"chosen", "pressed again"}) {
        SCOPED_TRACE(pass);
        page->subTaskCards()[1]->click(); // the list drills down to its marks
        page->setDrillDown(false);
        EXPECT_EQ(cards(), "ox");
    }

    // A sub-task mark pending: Term 2 asks first, and "No" keeps Term 1 the one checked.
    type(page->markEditor(0), "12");
    page->findChild<QPushButton *>("marksTerm1")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(said(page.get(), terms), "xooo");
    KitModal::close(KitModal::openContents().last());
    QCoreApplication::processEvents();
    EXPECT_EQ(said(page.get(), terms), "xooo");
    page->findChild<QPushButton *>("marksTerm0")->click(); // the term shown, pressed again
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(said(page.get(), terms), "xooo");

    MarksPage first;
    first.show();
    // Chips made on a render are shown by a queued call of their layout: wait until they are.
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *chip = first.findChild<QPushButton *>("marksPageTerm0");
        return first.tileTitles().size() == 3 && chip && chip->isVisible();
    }));
    const QStringList firstTerms{"marksPageTerm0", "marksPageTerm1", "marksPageTerm2", "marksPageTerm3"};
    EXPECT_EQ(said(&first, firstTerms), "xooo");
    first.findChild<QPushButton *>("marksPageTerm0")->click(); // the term shown, pressed again
    EXPECT_EQ(said(&first, firstTerms), "xooo");
    first.toggleTile(0);
    type(first.fieldsOfTile(0).value(0), "12");
    first.findChild<QPushButton *>("marksPageTerm2")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    KitModal::close(KitModal::openContents().last());
    QCoreApplication::processEvents();
    EXPECT_EQ(said(&first, firstTerms), "xooo");
}

// A subject or term chosen from the keyboard keeps the keyboard on the tab bar or the chip while
// the subject loads (it went on to Save, which the next Space or Enter pressed), on the capture
// page and on the first marks page.
TEST_F(MarksPagesTest, TheKeyboardStaysOnTheSubjectTabsAndTermChipsWhileASubjectLoads) {
    struct Case {
        const char *name, *control;
        Qt::Key key;
    } cases[] = {
        {"subject tabs, Right", "marksSubjectTabs", Qt::Key_Right},
        {"second term chip, Space", "marksTerm1", Qt::Key_Space},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto page = openCapture();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        QWidget *control = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (control = page->findChild<QWidget *>(c.control)) && control->isVisible(); }));
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control);
        const int loads = backend.count("getSubjectCriteriaV2");
        QTest::keyClick(control, c.key);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads && !page->isLoading(); }));
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        EXPECT_EQ((focus ? focus->objectName() : QString()).toStdString(), c.control);
    }
    // The first marks page builds its term chips again for the term chosen.
    MarksPage first;
    first.show();
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    ASSERT_TRUE(testutil::waitUntil([&] { return first.tileTitles().size() == 3; }));
    QPushButton *chip = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (chip = first.findChild<QPushButton *>("marksPageTerm1")) && chip->isVisible(); }));
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getSubjectCriteriaV2", "Term") == "Term2" && !first.isLoading(); }));
    QApplication::processEvents();
    QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ((focus ? focus->objectName() : QString()).toStdString(), "marksPageTerm1");
}

// While a subject's tasks load the page shows its title and a spinner alone: Save and Mark History
// come back with the tasks, and the keyboard that was on Save is on it again.
TEST_F(MarksPagesTest, WhileTheTasksLoadOnlyTheSpinnerShows) {
    auto page = openCapture();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto *save = page->findChild<QWidget *>("marksSave");
    auto *history = page->findChild<QWidget *>("marksHistory");
    ASSERT_TRUE(save && history);
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(history->isVisible());
    save->setFocus();
    backend.delay("getSubjectCriteriaV2", 400);
    page->tapTerm(1);
    ASSERT_TRUE(page->isLoading());
    EXPECT_EQ(page->titleText(), "Loading");
    EXPECT_FALSE(save->isVisible());
    EXPECT_FALSE(history->isVisible());
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    backend.delay("getSubjectCriteriaV2", 0);
    QApplication::processEvents();
    EXPECT_EQ(page->titleText(), "Marks");
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(history->isVisible());
    QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ((focus ? focus->objectName() : QString()).toStdString(), "marksSave");
}

// A mark typed and still pending stays on screen when its subject or term is left and shown
// again, so what Save sends is what the grid shows; a later edit keeps it in the queue.
TEST_F(MarksPagesTest, PendingCriterionMarksStayShownAfterLeavingTheSubjectOrTermAndComingBack) {
    const Json physics = ok(Json::array({criterion(5, 70, "Practical", 100, 50)}));
    const Json maths = ok(Json::array({criterion(1, 7, "Test", 30, 50), criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31),
                                       criterion(3, 8, "Project", 30, 100, "Report", "20", "50", 32), criterion(4, 9, "Exam", 39.5, 100)}));
    backend.replyWith("getSubjectCriteriaV2", [=](const StandInRequest &r) {
        return StandInReply::json(r.field("SubjectID") == "4" ? physics : maths);
    });
    struct Case {
        const char *name;
        std::function<void(MarksV2Page *)> leave, back;
    };
    const auto clickTab = [](MarksV2Page *page, int i) {
        QTest::mouseClick(page->subjectTabs(), Qt::LeftButton, {}, page->subjectTabs()->tabRect(i).center());
    };
    const Case cases[] = {
        {"subject", [&](MarksV2Page *p) { clickTab(p, 1); }, [&](MarksV2Page *p) { clickTab(p, 0); }},
        {"term", [](MarksV2Page *p) { p->tapTerm(1); }, [](MarksV2Page *p) { p->tapTerm(0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto page = openCapture();
        await(page->selectEntry(1)); // "Test"
        type(page->markEditor(1), "30");
        const int loads = backend.count("getSubjectCriteriaV2");
        c.leave(page.get());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads && !page->isLoading(); }));
        c.back(page.get());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads + 1 && !page->isLoading(); }));
        ASSERT_EQ(page->selectedSubject(), 0);
        ASSERT_EQ(page->state().selectedTerm, 0);
        await(page->selectEntry(1));
        EXPECT_EQ(page->markText(0), "45");
        EXPECT_EQ(page->markText(1), "30");
        EXPECT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"45","T2":"30"}}})");
        type(page->markEditor(0), "40");
        EXPECT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"40","T2":"30"}}})");
        EXPECT_EQ(page->markText(1), "30");
    }
}

// An undo in the mark history changes what the page shows: back on the page, the server's marks
// replace the ones shown, so the next save cannot send the undone mark again. A task is queued
// whole, so with a mark of it typed before the history was opened only that typed mark keeps its
// text over the server's.
TEST_F(MarksPagesTest, BackFromTheMarkHistoryTheServersMarksAreShown) {
    for (const bool typedBefore : {false, true}) {
        SCOPED_TRACE(typedBefore ? "a mark of the task typed before" : "nothing typed");
        auto page = openCapture();
        await(page->selectEntry(1)); // "Test"
        ASSERT_EQ(page->markText(0), "45");
        if (typedBefore) {
            type(page->markEditor(1), "30");
            ASSERT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"45","T2":"30"}}})");
        }
        const int loads = backend.count("getMarks");
        page->findChild<QToolButton *>("marksHistory")->click();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/marksAuditLog"; }));
        backend.reply("getMarks", ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "40"}}})));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMarks") > loads && !page->isLoading(); }));
        await(page->selectEntry(1));
        EXPECT_EQ(page->markText(0), "40");
        if (!typedBefore)
            type(page->markEditor(1), "30");
        EXPECT_EQ(page->markText(1), "30");
        EXPECT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"40","T2":"30"}}})");
        backend.reply("getMarks", ok(Json::array({Json{{"LearnerId", "S100"}, {"CriterionId", "7"}, {"Mark", "45"}}})));
    }
}

// A subject's name is shown as written: its "&" is no Alt shortcut that switches the tab.
TEST_F(MarksPagesTest, SubjectNamesShowAsWritten) {
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({subject(1, 7, "Mathematics"), subject(2, 4, "Arts & Culture")})}});
    auto page = openCapture();
    ASSERT_EQ(page->subjectTabs()->count(), 2);
    EXPECT_EQ(page->subjectTabs()->tabText(1), "Arts && Culture");
    QTest::keyClick(page.get(), Qt::Key_C, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->subjectTabs()->currentIndex(), 0);
}

// Back from the capture page asks before typed marks that are not saved go; with nothing
// pending it goes at once.
TEST_F(MarksPagesTest, BackAsksBeforeMarksNotSavedAreDropped) {
    Navigator &nav = Navigator::instance();
    const int depth = nav.depth();
    fireAndForget(nav.push([] { return new MarksV2Page(); }), "capture");
    MarksV2Page *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<MarksV2Page *>(nav.currentPage());
        return page && !page->isLoading() && !page->subjects().isEmpty() && backend.count("getMarksAssignments") >= 3;
    }));
    await(page->selectEntry(1));
    type(page->markEditor(1), "30");
    const auto answer = [&](bool yes) {
        if (!testutil::waitUntil([&] { return nav.isOverlayOpen(); }))
            return false;
        auto *rows = nav.topWidget()->findChild<KButtonRows *>();
        if (!rows)
            return false;
        (yes ? rows->rightButton() : rows->leftButton())->handleTap();
        return testutil::waitUntil([&] { return !nav.isOverlayOpen(); });
    };
    page->findChild<QToolButton *>("plainAppBarBack")->click();
    ASSERT_TRUE(answer(false));
    EXPECT_EQ(nav.currentPage(), page);
    EXPECT_TRUE(page->state().hasPending());
    page->findChild<QToolButton *>("plainAppBarBack")->click();
    ASSERT_TRUE(answer(true));
    EXPECT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth; }));

    fireAndForget(nav.push([] { return new MarksV2Page(); }), "capture again");
    ASSERT_TRUE(testutil::waitUntil([&] { return qobject_cast<MarksV2Page *>(nav.currentPage()); }));
    nav.currentPage()->findChild<QToolButton *>("plainAppBarBack")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth; }));
    EXPECT_FALSE(nav.isOverlayOpen());
}

// A mark typed and cleared again is no longer queued: Save does not send it and a reload does
// not bring it back; the criteria that still hold marks, and other terms, keep theirs.
TEST_F(MarksPagesTest, ClearingTheOnlyTypedMarkOfACriterionTakesItOutOfTheQueue) {
    struct Case {
        const char *name;
        bool stored;         // "Test" holds a stored mark of the first learner
        bool earlierTerm;    // a mark typed under the first term, the clear under the second
        const char *pending; // what Save sends afterwards; empty: nothing
    } cases[] = {
        {"beside a stored mark", true, false, R"({"0":{"7":{"S100":"45"}}})"},
        {"the only mark", false, false, ""},
        {"the only mark of its term", false, true, R"({"0":{"9":{"T2":"70"}}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stored)
            backend.reply("getMarks", ok(Json::array()));
        auto page = openCapture();
        const auto switchTerm = [&](int term) {
            const int loads = backend.count("getSubjectCriteriaV2");
            page->tapTerm(term);
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads && !page->isLoading(); }));
        };
        const int term = c.earlierTerm ? 1 : 0;
        if (c.earlierTerm) {
            await(page->selectEntry(2)); // "Exam"
            type(page->markEditor(1), "70");
            switchTerm(1);
        }
        await(page->selectEntry(2));
        type(page->markEditor(1), "60");
        EXPECT_TRUE(page->state().criterionDataString().contains(R"("9":{"T2":"60"})"));
        type(page->markEditor(1), "");
        EXPECT_EQ(page->state().criterionDataString(), c.pending);
        switchTerm(1 - term);
        switchTerm(term);
        await(page->selectEntry(2));
        EXPECT_EQ(page->markText(1), "");
        const int saves = backend.count("addMarks");
        await(page->submitAllMarks());
        if (*c.pending) {
            EXPECT_EQ(sent("addMarks", "dataString"), c.pending);
        } else {
            EXPECT_EQ(toastTexts().last(), "Warning: No marks to save");
            EXPECT_EQ(backend.count("addMarks"), saves);
        }
    }
}

// The same for a sub-task's marks; the question on a term change comes only while a sub-task
// mark would still be saved.
TEST_F(MarksPagesTest, ClearingTheOnlyTypedMarkOfASubTaskTakesItOutOfTheQueue) {
    struct Case {
        const char *name;
        bool stored;         // Ben is absent from "Research" (and "Report")
        bool otherSubTask;   // a mark typed into "Research", the clear in "Report"
        const char *pending; // what Save sends afterwards; empty: nothing, and no question
    } cases[] = {
        {"beside a stored mark", true, false, R"({"0":{"31":{"T2":"A"}}})"},
        {"beside another sub-task's mark", false, true, R"({"0":{"31":{"S100":"15"}}})"},
        {"the only mark", false, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stored)
            backend.reply("getMarksAssignments", ok(Json::array()));
        auto page = openCapture(); // "Project", its sub-task "Research"
        if (c.otherSubTask) {
            type(page->markEditor(0), "15");
            await(page->selectSubTask(1)); // "Report"
        }
        type(page->markEditor(0), "12");
        EXPECT_TRUE(page->state().subTaskDataString().contains(R"("S100":"12")"));
        type(page->markEditor(0), "");
        EXPECT_EQ(page->state().subTaskDataString(), c.pending);
        page->tapTerm(1);
        if (*c.pending) {
            ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
            KitModal::close(KitModal::openContents().last()); // "No"
            QCoreApplication::processEvents();
            EXPECT_EQ(page->state().selectedTerm, 0);
            backend.reply("addMarksAssignment", Json{{"success", true}});
            await(page->submitAllMarks());
            EXPECT_EQ(sent("addMarksAssignment", "dataString"), c.pending);
        } else {
            ASSERT_TRUE(testutil::waitUntil([&] { return page->state().selectedTerm == 1 && !page->isLoading(); }));
            EXPECT_TRUE(KitModal::openContents().isEmpty());
            const int saves = backend.count("addMarksAssignment");
            await(page->submitAllMarks());
            EXPECT_EQ(toastTexts().last(), "Warning: No marks to save");
            EXPECT_EQ(backend.count("addMarksAssignment"), saves);
        }
    }
}

// A sub-task mark left half typed ("12..5", ".") went out as that text, stored as a mark that no
// total or report could read; the row says so and Save sends nothing until it is a number.
TEST_F(MarksPagesTest, ASubTaskMarkThatIsNoNumberIsNotSaved) {
    for (const char *typed : {"12..5", "."}) {
        SCOPED_TRACE(typed);
        auto page = openCapture(); // "Project", its sub-task "Research" out of 20
        type(page->markEditor(0), QString::fromLatin1(typed));
        ASSERT_EQ(page->markText(0), typed);
        EXPECT_TRUE(page->noteShown(0));
        EXPECT_FALSE(page->noteShown(1)) << "Ben's 'A' is a mark";
        const int saves = backend.count("addMarksAssignment");
        await(page->submitAllMarks());
        EXPECT_EQ(toastTexts().last(), QStringLiteral("Error: Not a number: the mark \"") + typed +
                                           QStringLiteral("\" of Anele Dube. Please correct it before saving."));
        EXPECT_EQ(backend.count("addMarksAssignment"), saves);
        EXPECT_TRUE(page->state().hasPending());

        type(page->markEditor(0), "12.5");
        EXPECT_FALSE(page->noteShown(0));
        backend.reply("addMarksAssignment", Json{{"success", true}});
        await(page->submitAllMarks());
        ASSERT_EQ(backend.count("addMarksAssignment"), saves + 1);
        EXPECT_EQ(sent("addMarksAssignment", "dataString"), R"({"0":{"31":{"S100":"12.5","T2":"A"}}})");
    }
}

// Save refusing a sub-task mark that is no number left the keyboard on Save: the learner's field
// takes it and a screen reader there hears why, the text typed kept for correcting.
TEST_F(MarksPagesTest, ASubTaskMarkThatIsNoNumberTakesTheKeyboardOnSave) {
    auto page = openCapture(); // "Project", its sub-task "Research"
    type(page->markEditor(0), "12..5");
    QWidget *save = page->findChild<QWidget *>("marksSave");
    ASSERT_TRUE(save);
    save->setFocus();
    await(page->submitAllMarks());
    QWidget *focus = QApplication::focusWidget();
    auto *field = qobject_cast<QLineEdit *>(focus);
    ASSERT_TRUE(field) << (focus ? focus->objectName().toStdString() : std::string("nothing"));
    EXPECT_EQ(field, page->markEditor(0));
    EXPECT_EQ(field->text(), "12..5");
    EXPECT_EQ(field->accessibleDescription(), "Not a number: the mark \"12..5\" of Anele Dube. Please correct it before saving.");
}

// A sub-task mark that is no number, typed in a sub-task no longer shown (another sub-task or
// task chosen since), was said in the message bar only, with nothing taking the keyboard. Save
// opens that sub-task, its marks read again as a press on it reads them, the text typed there kept
// over the school's, and the learner's field takes the keyboard and says why. Under another
// subject, which cannot be opened here, the message says where the mark is.
TEST_F(MarksPagesTest, ASubTaskMarkThatIsNoNumberNotShownIsOpenedOrSaidWhere) {
    const struct {
        const char *name;
        std::function<void(MarksV2Page &)> away; // from "Project", its sub-task "Research"
        bool opened;
    } cases[] = {
        {"another sub-task", [this](MarksV2Page &p) { await(p.selectSubTask(1)); }, true},
        {"another task", [this](MarksV2Page &p) { await(p.selectEntry(1)); }, true},
        {"another subject", [this](MarksV2Page &p) {
             backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(5, 12, "Practical", 100, 100, "Setup", "10", "100", 41)})));
             await(p.getSubjectCriteria(1));
         }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto page = openCapture(); // "Project", its sub-task "Research"
        ASSERT_TRUE(readsAnswered());
        type(page->markEditor(0), "12..5");
        c.away(*page);
        ASSERT_TRUE(readsAnswered());
        // The school holds a mark for Anele under every sub-task now: read again, it must not
        // replace the one typed.
        backend.reply("getMarksAssignments", ok(Json::array({Json{{"id", "2"}, {"ActivityID", "31"}, {"LearnerID", "S100"}, {"CriterionID", "8"},
                                                                  {"RawMark", "18"}, {"Datayear", "2026"}, {"SID", "501"}}})));
        QWidget *save = page->findChild<QWidget *>("marksSave");
        ASSERT_TRUE(save);
        save->setFocus();
        await(page->submitAllMarks());
        EXPECT_EQ(backend.count("addMarksAssignment"), 0);
        if (!c.opened) {
            EXPECT_EQ(toastTexts().last(), "Error: Not a number: the mark \"12..5\" of Anele Dube in Mathematics, Project: Research. "
                                           "Please correct it before saving.");
            EXPECT_EQ(QApplication::focusWidget(), save);
            backend.reply("getSubjectCriteriaV2",
                          ok(Json::array({criterion(1, 7, "Test", 30, 50), criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31),
                                          criterion(3, 8, "Project", 30, 100, "Report", "20", "50", 32), criterion(4, 9, "Exam", 39.5, 100)})));
            continue;
        }
        EXPECT_EQ(toastTexts().last(), "Error: Not a number: the mark \"12..5\" of Anele Dube. Please correct it before saving.");
        EXPECT_EQ(page->state().selectedCriterion, 0);
        EXPECT_EQ(page->state().selectedSubTaskKey, MarksCaptureState::subTaskKey(page->state().entries()[0].rows[0]));
        QWidget *focus = QApplication::focusWidget();
        auto *field = qobject_cast<QLineEdit *>(focus);
        ASSERT_TRUE(field) << (focus ? focus->objectName().toStdString() : std::string("nothing"));
        EXPECT_EQ(field, page->markEditor(0));
        EXPECT_EQ(field->text(), "12..5");
        EXPECT_EQ(page->markText(0), "12..5");
        EXPECT_EQ(field->accessibleDescription(), "Not a number: the mark \"12..5\" of Anele Dube. Please correct it before saving.");
        backend.reply("getMarksAssignments",
                      ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                           {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}})));
    }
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
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Subtask exists"); }));
    EXPECT_FALSE(sentField("addSubjectCriteriaActivity", "Weight"));
    EXPECT_EQ(sent("addSubjectCriteriaActivity", "CriterionId"), "9");
    ASSERT_TRUE(press("marksDialogCancel")); // the refused dialog stays open
    await(std::move(adding));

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

// A maximum of 0 or below (or a task's with a fraction, which the task list cannot read back)
// made a task whose every mark became that maximum, or a list that no longer loaded; each
// dialog that sets one asks again under its fields and sends nothing until it is a number above 0.
TEST_F(MarksPagesTest, AMaxScoreThatIsNoNumberAbove0IsAskedAgain) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row, research = page->state().entries()[0].rows[0];
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading(); }));
    const SubjectCriterionModel firstTask = tasks.tasks().value(0);
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        int field;
        const char *action, *key;
        QStringList refused;
        const char *kept;
    } cases[] = {
        {"add criterion", [&] { return page->showAddCriterionDialog(); }, 2, "addSubjectCriterion", "CriterionScore",
         {"0", "-5", "12.5", ".", "1.2.3"}, "50"},
        {"edit criterion", [&] { return page->showEditCriterionDialog(exam); }, 2, "updateSubjectCriterion", "CriterionScore",
         {"0", "-5", "12.5"}, "80"},
        {"add sub-task", [&] { return page->showAddActivityDialog(exam); }, 1, "addSubjectCriteriaActivity", "RawMark",
         {"0", "-5", ".", "1.2.3"}, "12.5"},
        {"edit sub-task", [&] { return page->showEditActivityDialog(research); }, 1, "updateSubjectCriteriaActivity", "RawMark",
         {"0", "-2"}, "30"},
        {"add task", [&] { return tasks.showAddTaskDialog(); }, 2, "addSubjectCriterion", "CriterionScore", {"0", "-5", "7.5"}, "60"},
        {"edit task", [&] { return tasks.showEditTaskDialog(firstTask); }, 2, "updateSubjectCriterion", "CriterionScore",
         {"0", "1,5"}, "40"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(QString::fromLatin1(c.action), Json{{"success", true}});
        const int before = backend.count(QString::fromLatin1(c.action));
        auto open = c.open();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        d->fieldEdit(0)->setText("Task");
        if (c.field == 2)
            d->fieldEdit(1)->setText("40");
        for (const QString &bad : c.refused) {
            SCOPED_TRACE(bad.toStdString());
            d->fieldEdit(c.field)->setText(bad);
            ASSERT_TRUE(press("marksDialogConfirm"));
            EXPECT_EQ(KitModal::top<MarksDialog>(), d);
            EXPECT_TRUE(d->errorText().contains("Max Score")) << d->errorText().toStdString();
            EXPECT_EQ(backend.count(QString::fromLatin1(c.action)), before);
        }
        d->fieldEdit(c.field)->setText(c.kept);
        ASSERT_TRUE(press("marksDialogConfirm"));
        await(std::move(open));
        EXPECT_EQ(sent(QString::fromLatin1(c.action), c.key), c.kept);
    }
}

// Enter in a field of the task and sub-task dialogs did nothing, so a teacher at the keyboard had
// to Tab to Add or Save; it presses them, and after a refusal the keyboard is still in the field.
TEST_F(MarksPagesTest, EnterInADialogFieldPressesItsAction) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row;
    backend.reply("addSubjectCriteriaActivity", Json{{"success", true}});
    auto open = page->showAddActivityDialog(exam);
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->setText("Test 2");
    d->fieldEdit(2)->setText("-5");
    d->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->window()));
    d->fieldEdit(2)->setFocus();
    QTest::keyClick(d->fieldEdit(2), Qt::Key_Return);
    EXPECT_EQ(KitModal::top<MarksDialog>(), d);
    EXPECT_EQ(d->errorText(), "Weight must be a number, e.g. 50 or 12.5");
    EXPECT_EQ(QApplication::focusWidget(), d->fieldEdit(2));
    EXPECT_EQ(backend.count("addSubjectCriteriaActivity"), 0);
    d->fieldEdit(2)->setText("50");
    QTest::keyClick(d->fieldEdit(2), Qt::Key_Enter);
    await(std::move(open));
    EXPECT_EQ(backend.count("addSubjectCriteriaActivity"), 1);
    EXPECT_EQ(sent("addSubjectCriteriaActivity", "Activity"), "Test 2");
}

// A task saved without a maximum limited none of its marks (any mark typed was kept), and a
// sub-task saved without one counted for nothing in the learner's total; a sub-task saved without
// a name no longer read as a sub-task, nor one added with a name of blanks alone (sent trimmed),
// and a task added so was listed without a name. Every dialog that sets them sends nothing until
// they are in.
TEST_F(MarksPagesTest, ATaskOrSubTaskIsNotSavedWithoutItsMaximumOrName) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row, research = page->state().entries()[0].rows[0];
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading(); }));
    const SubjectCriterionModel firstTask = tasks.tasks().value(0);
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        QStringList typed; // an empty text clears the field
        const char *action;
    } cases[] = {
        {"add criterion", [&] { return page->showAddCriterionDialog(); }, {"Oral", "20", " "}, "addSubjectCriterion"},
        {"edit criterion", [&] { return page->showEditCriterionDialog(exam); }, {"Exam", "40", ""}, "updateSubjectCriterion"},
        {"add task", [&] { return tasks.showAddTaskDialog(); }, {"Project", "20", ""}, "addSubjectCriterion"},
        {"edit task", [&] { return tasks.showEditTaskDialog(firstTask); }, {"Test 1", "35", ""}, "updateSubjectCriterion"},
        {"edit sub-task, no maximum", [&] { return page->showEditActivityDialog(research); }, {"Research", " ", "50"},
         "updateSubjectCriteriaActivity"},
        {"edit sub-task, no name", [&] { return page->showEditActivityDialog(research); }, {" ", "20", "50"},
         "updateSubjectCriteriaActivity"},
        // Blanks alone are no name: they went out trimmed, as a task or sub-task without one.
        {"add criterion, blank description", [&] { return page->showAddCriterionDialog(); }, {"   ", "20", "50"},
         "addSubjectCriterion"},
        {"add sub-task, blank name", [&] { return page->showAddActivityDialog(exam); }, {"  ", "20", ""},
         "addSubjectCriteriaActivity"},
        // An edit that clears the description would leave the task without its name.
        {"edit criterion, blank description", [&] { return page->showEditCriterionDialog(exam); }, {"  ", "40", "100"},
         "updateSubjectCriterion"},
        {"edit task, no description", [&] { return tasks.showEditTaskDialog(firstTask); }, {"", "35", "100"},
         "updateSubjectCriterion"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(QString::fromLatin1(c.action), Json{{"success", true}});
        const int before = backend.count(QString::fromLatin1(c.action));
        auto open = c.open();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        for (int i = 0; i < c.typed.size(); ++i)
            d->fieldEdit(i)->setText(c.typed[i]);
        ASSERT_TRUE(press("marksDialogConfirm"));
        EXPECT_EQ(KitModal::top<MarksDialog>(), d);
        EXPECT_EQ(backend.count(QString::fromLatin1(c.action)), before);
        ASSERT_TRUE(press("marksDialogCancel"));
        await(std::move(open));
        EXPECT_EQ(backend.count(QString::fromLatin1(c.action)), before);
    }
}

// Add or Save with a required field empty did nothing, without a word; the dialog names the fields
// left empty, and a screen reader is told that and every other refusal under the fields. The first
// field left empty (or a dialog's only field) takes the keyboard and says the refusal with its name,
// where the keyboard stayed on Add or Save and a reader there heard nothing of the field. A value
// out of range (a weighting over 100, a maximum of 0) sends the keyboard to the field it is about.
TEST_F(MarksPagesTest, ADialogSaysWhatItWaitsForAndAScreenReaderHearsIt) {
    QStringList said;
    KitAccessibility::setAnnouncementObserver([&said](QWidget *, const QString &text) { said << text; });
    const auto stopListening = qScopeGuard([] { KitAccessibility::setAnnouncementObserver({}); });
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row, research = page->state().entries()[0].rows[0];
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading(); }));
    MarkSetupPage setup(Json{{"grade", "10"}});
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        QStringList typed; // an empty text clears the field
        const char *error;
        int refused; // the field that takes the keyboard; -1: it stays on the button
    } cases[] = {
        {"add criterion", [&] { return page->showAddCriterionDialog(); }, {"", "", "100"}, "Please fill in: Description, Weighting %", 0},
        {"add sub-task", [&] { return page->showAddActivityDialog(exam); }, {"Quiz", "", ""}, "Please fill in: Max Score", 1},
        {"edit sub-task", [&] { return page->showEditActivityDialog(research); }, {" ", "", "50"},
         "Please fill in: Subtask Name, Max Score", 0},
        {"edit criterion", [&] { return page->showEditCriterionDialog(exam); }, {"Exam", "40", ""}, "Please fill in: Max Score", 2},
        {"add task", [&] { return tasks.showAddTaskDialog(); }, {"", "20", ""}, "Please fill in: Description, Max Score", 0},
        {"add custom subject", [&] { return setup.showAddCustomSubjectDialog(); }, {"  "}, "Please fill in: Subject Name", 0},
        // A value out of range: the field it is about takes the keyboard, not Add or Save.
        {"a weight that is no number", [&] { return page->showAddActivityDialog(exam); }, {"Quiz", "20", "-5"},
         "Weight must be a number, e.g. 50 or 12.5", 2},
        {"a sub-task's maximum of 0", [&] { return page->showEditActivityDialog(research); }, {"Quiz", "0", "50"},
         "Max Score must be a number above 0, e.g. 100 or 12.5", 1},
        {"a weighting over 100", [&] { return page->showAddCriterionDialog(); }, {"Exam", "150", "100"},
         "Weighting must be from 0 to 100, e.g. 40 or 12.5", 1},
        {"a criterion's maximum not whole", [&] { return page->showEditCriterionDialog(exam); }, {"Exam", "40", "12.5"},
         "Max Score must be a whole number above 0, e.g. 100", 2},
        {"a task's weighting below 0", [&] { return tasks.showAddTaskDialog(); }, {"Test", "-5", "50"},
         "Weighting must be from 0 to 100, e.g. 40 or 12.5", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto open = c.open();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        for (int i = 0; i < c.typed.size(); ++i)
            d->fieldEdit(i)->setText(c.typed[i]);
        said.clear();
        QPushButton *confirm = d->findChild<QPushButton *>("marksDialogConfirm");
        ASSERT_TRUE(confirm);
        d->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->window()));
        confirm->setFocus(Qt::TabFocusReason);
        QTest::keyClick(confirm, Qt::Key_Space);
        EXPECT_EQ(KitModal::top<MarksDialog>(), d);
        EXPECT_EQ(d->errorText(), c.error);
        EXPECT_TRUE(said.join("|").contains(c.error)) << said.join("|").toStdString();
        QWidget *refused = c.refused < 0 ? static_cast<QWidget *>(confirm) : d->fieldEdit(c.refused);
        EXPECT_EQ(QApplication::focusWidget(), refused) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        if (c.refused >= 0) {
            EXPECT_EQ(refused->accessibleDescription(), c.error);
        }
        ASSERT_TRUE(press("marksDialogCancel"));
        await(std::move(open));
    }
}

// A sub-task's weight the learner's total cannot read as a number ("12,5", "-5") left the sub-task
// out of the total once stored: both sub-task dialogs ask again for it, and a decimal comma goes
// out as a point; an empty weight still goes out as none.
TEST_F(MarksPagesTest, ASubTaskWeightThatIsNoNumberIsAskedAgain) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row, research = page->state().entries()[0].rows[0];
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        const char *action;
    } dialogs[] = {
        {"add sub-task", [&] { return page->showAddActivityDialog(exam); }, "addSubjectCriteriaActivity"},
        {"edit sub-task", [&] { return page->showEditActivityDialog(research); }, "updateSubjectCriteriaActivity"},
    };
    const struct {
        const char *typed;
        const char *sent; // none: asked again, nothing sent
        bool weightSent = true;
    } weights[] = {
        {"-5", nullptr}, {"1.2.3", nullptr}, {"-", nullptr}, {",", nullptr},
        {"12,5", "12.5"}, {" 50 ", "50"}, {"0", "0"}, {"", "", false},
    };
    for (const auto &dialog : dialogs) {
        for (const auto &w : weights) {
            SCOPED_TRACE(std::string(dialog.name) + " '" + w.typed + "'");
            backend.reply(QString::fromLatin1(dialog.action), Json{{"success", true}});
            const int before = backend.count(QString::fromLatin1(dialog.action));
            auto open = dialog.open();
            MarksDialog *d = openDialog();
            ASSERT_TRUE(d);
            d->fieldEdit(0)->setText("Test 2");
            d->fieldEdit(1)->setText("40");
            d->fieldEdit(2)->setText(QString::fromLatin1(w.typed));
            ASSERT_TRUE(press("marksDialogConfirm"));
            if (!w.sent) {
                EXPECT_EQ(KitModal::top<MarksDialog>(), d);
                EXPECT_EQ(d->errorText(), "Weight must be a number, e.g. 50 or 12.5");
                EXPECT_EQ(backend.count(QString::fromLatin1(dialog.action)), before);
                ASSERT_TRUE(press("marksDialogCancel"));
                await(std::move(open));
                continue;
            }
            await(std::move(open));
            ASSERT_EQ(backend.count(QString::fromLatin1(dialog.action)), before + 1);
            EXPECT_EQ(sentField(QString::fromLatin1(dialog.action), "Weight"), w.weightSent);
            if (w.weightSent) {
                EXPECT_EQ(sent(QString::fromLatin1(dialog.action), "Weight"), w.sent);
            }
        }
    }
}

// A task's weighting is its share of the term: one below 0 or above 100 went out as typed, so the
// term's total weighting (and every learner's term mark built on it) was no total. The four task
// dialogs ask again under their fields and send nothing until it lies from 0 to 100.
TEST_F(MarksPagesTest, AWeightingBelow0OrAbove100IsAskedAgain) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row;
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading(); }));
    const SubjectCriterionModel firstTask = tasks.tasks().value(0);
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        const char *action;
    } dialogs[] = {
        {"add criterion", [&] { return page->showAddCriterionDialog(); }, "addSubjectCriterion"},
        {"edit criterion", [&] { return page->showEditCriterionDialog(exam); }, "updateSubjectCriterion"},
        {"add task", [&] { return tasks.showAddTaskDialog(); }, "addSubjectCriterion"},
        {"edit task", [&] { return tasks.showEditTaskDialog(firstTask); }, "updateSubjectCriterion"},
    };
    const QStringList refused{"-5", "-0,5", "100.5", "250"};
    for (const auto &c : dialogs) {
        SCOPED_TRACE(c.name);
        backend.reply(QString::fromLatin1(c.action), Json{{"success", true}});
        const int before = backend.count(QString::fromLatin1(c.action));
        auto open = c.open();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        d->fieldEdit(0)->setText("Task");
        d->fieldEdit(2)->setText("50");
        for (const QString &bad : refused) {
            SCOPED_TRACE(bad.toStdString());
            d->fieldEdit(1)->setText(bad);
            ASSERT_TRUE(press("marksDialogConfirm"));
            EXPECT_EQ(KitModal::top<MarksDialog>(), d);
            EXPECT_EQ(d->errorText(), "Weighting must be from 0 to 100, e.g. 40 or 12.5");
            EXPECT_EQ(backend.count(QString::fromLatin1(c.action)), before);
        }
        d->fieldEdit(1)->setText("100");
        ASSERT_TRUE(press("marksDialogConfirm"));
        await(std::move(open));
        ASSERT_EQ(backend.count(QString::fromLatin1(c.action)), before + 1);
        EXPECT_EQ(sent(QString::fromLatin1(c.action), "Weighting"), "100.0");
    }
}

// Marks typed for a task or a sub-task that is then deleted go with it: they are not sent with
// later saves under an id that no longer exists; a refused delete keeps them.
TEST_F(MarksPagesTest, DeletingATaskDropsItsMarksNotSaved) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row;
    await(page->selectEntry(2));
    type(page->markEditor(0), "40");
    await(page->selectEntry(0));
    const SubjectCriterionModel subTask = page->state().entries()[0].rows[0];
    type(page->markEditor(1), "20");
    ASSERT_FALSE(page->state().criterionDataString().isEmpty());
    ASSERT_FALSE(page->state().subTaskDataString().isEmpty());
    const auto deleteThrough = [&](QCoro::Task<> dialog, bool confirmed) {
        if (!press("marksDialogDelete"))
            return false;
        MarksDialog *first = KitModal::top<MarksDialog>();
        if (!testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != first; }))
            return false;
        const int loads = backend.count("getSubjectCriteriaV2");
        if (!press("marksDialogDelete"))
            return false;
        await(std::move(dialog));
        return !confirmed || testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads && !page->isLoading(); });
    };

    backend.reply("deleteSubjectCriterion", Json{{"success", false}, {"desc", "Marks exist"}});
    ASSERT_TRUE(deleteThrough(page->showEditCriterionDialog(exam), false));
    EXPECT_EQ(toastTexts().last(), "Error: Marks exist");
    EXPECT_TRUE(page->state().criterionDataString().contains(R"("9":{"S100":"40"})"));

    backend.reply("deleteSubjectCriterion", Json{{"success", true}});
    ASSERT_TRUE(deleteThrough(page->showEditCriterionDialog(exam), true));
    // Gone with its task; "Test" stays queued whole with the server's marks, as typing queued it.
    EXPECT_EQ(page->state().criterionDataString(), R"({"0":{"7":{"S100":"45"}}})");
    EXPECT_TRUE(page->state().subTaskDataString().contains(R"("T2":"20")")); // another task's mark stays

    backend.reply("deleteSubjectCriteriaActivity", Json{{"success", true}});
    ASSERT_TRUE(deleteThrough(page->showEditActivityDialog(subTask), true));
    EXPECT_EQ(page->state().subTaskDataString(), "");
}

// A task, sub-task or custom subject written with no reply in time may have been changed: the
// pages say so (not "Failed ..."), read their lists again and send nothing twice; a dialog stays
// open with what was typed.
TEST_F(MarksPagesTest, EditsWithoutAReplyAreNotToldAsFailedAndTheListIsReadAgain) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row;
    const SubjectCriterionModel research = page->state().entries()[0].rows[0];
    const auto readAgain = [&](const char *action, int loads) {
        return testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads && !page->isLoading(); }) &&
               backend.count(action) == 1;
    };

    backend.clearRequests();
    backend.reply("deleteSubjectCriterion", Json{{"success", true}}, 504);
    auto deleting = page->showEditCriterionDialog(exam);
    ASSERT_TRUE(press("marksDialogDelete"));
    MarksDialog *edit = KitModal::top<MarksDialog>();
    ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != edit; }));
    ASSERT_TRUE(press("marksDialogDelete"));
    await(std::move(deleting));
    EXPECT_TRUE(readAgain("deleteSubjectCriterion", 0));
    EXPECT_EQ(toastTexts().last(), "Error: No reply came in time: the task may have been deleted. Please check the tasks before "
                                   "deleting it again.");

    backend.clearRequests();
    backend.reply("updateSubjectCriteriaActivity", Json{{"success", true}}, 504);
    auto editing = page->showEditActivityDialog(research);
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->setText("Research essay");
    ASSERT_TRUE(press("marksDialogConfirm"));
    EXPECT_TRUE(readAgain("updateSubjectCriteriaActivity", 0));
    EXPECT_EQ(toastTexts().last(), "Error: No reply came in time: the subtask may have been saved. Please check the subtask before "
                                   "saving it again.");
    EXPECT_EQ(KitModal::top<MarksDialog>(), d);
    EXPECT_EQ(d->fieldEdit(0)->text(), "Research essay");
    ASSERT_TRUE(press("marksDialogCancel"));
    await(std::move(editing));

    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage tasks(maths, "Grade 10");
    tasks.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading() && !tasks.tasks().isEmpty(); }));
    backend.clearRequests();
    backend.reply("deleteSubjectCriterion", Json{{"success", true}}, 504);
    auto removing = tasks.confirmDeleteTask(tasks.tasks()[0]);
    ASSERT_TRUE(press("marksDialogDelete"));
    await(std::move(removing));
    EXPECT_EQ(backend.count("deleteSubjectCriterion"), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") == 1 && !tasks.isLoading(); }));
    EXPECT_EQ(toastTexts().last(), "Error: No reply came in time: the task may have been deleted. Please check the tasks before "
                                   "deleting it again.");

    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Robotics", 10, 1)})));
    MarkSetupPage setup(Json{{"grade", "10"}, {"className", "10A"}});
    setup.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !setup.isLoading() && setup.subjects().size() == 1; }));
    backend.clearRequests();
    backend.reply("deleteCustomSubject", Json{{"success", true}}, 504);
    auto dropping = setup.confirmDeleteCustomSubject(setup.subjects()[0]);
    ASSERT_TRUE(press("marksDialogDelete"));
    await(std::move(dropping));
    EXPECT_EQ(backend.count("deleteCustomSubject"), 1);
    EXPECT_EQ(backend.count("getSubjectsPerSchool"), 1);
    EXPECT_EQ(toastTexts().last(), "Error: No reply came in time: the subject may have been deleted. Please check the subjects "
                                   "before deleting it again.");
    EXPECT_FALSE(toastTexts().join(" | ").contains("Failed"));
}

// On the capture page too, Delete of a task or sub-task whose delete is still out sends nothing
// more, nor asks again.
TEST_F(MarksPagesTest, CapturePageSendsOneDeleteForATaskOrSubTaskPressedTwice) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row;
    const SubjectCriterionModel research = page->state().entries()[0].rows[0];
    struct Case {
        const char *what;
        std::function<QCoro::Task<>()> open;
        const char *action;
    } cases[] = {
        {"task", [&] { return page->showEditCriterionDialog(exam); }, "deleteSubjectCriterion"},
        {"sub-task", [&] { return page->showEditActivityDialog(research); }, "deleteSubjectCriteriaActivity"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.reply(c.action, Json{{"success", true}});
        backend.hold(c.action); // answered only after the second press
        auto first = c.open();
        MarksDialog *edit = openDialog();
        ASSERT_TRUE(press("marksDialogDelete"));
        ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != edit; }));
        ASSERT_TRUE(press("marksDialogDelete"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1; }));
        auto second = c.open();
        edit = openDialog();
        ASSERT_TRUE(press("marksDialogDelete"));
        if (testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != edit; }, testutil::scaledWaitMs(150))) {
            // asked again: confirm, as a teacher would
            ADD_FAILURE() << "the delete was asked for again while the first was out";
            press("marksDialogDelete");
        }
        backend.release(c.action);
        await(std::move(second));
        await(std::move(first));
        EXPECT_EQ(backend.count(c.action), 1);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    }
}

// A subject's tasks that cannot be read are not a subject without tasks: the first marks page
// says so, and Retry asks again.
TEST_F(MarksPagesTest, FirstMarksPageTasksThatCannotBeReadAreNotNone) {
    const Json tasks = ok(Json::array({criterion(1, 7, "Test", 30, 50)}));
    for (const StandInReply &failure : {StandInReply::json(Json{{"success", false}, {"desc", "No access"}}),
                                        StandInReply::json(Json::object(), 500)}) {
        SCOPED_TRACE(failure.status);
        backend.replySequence("getSubjectCriteriaV2", {failure});
        auto *page = new MarksPage();
        Navigator::instance().push([page] { return page; });
        QPointer<MarksPage> alive(page);
        auto failedText = [&] { return alive ? page->findChild<QLabel *>(QStringLiteral("marksPageTasksFailedText")) : nullptr; };
        ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && failedText(); }, testutil::scaledWaitMs(15000)));
        EXPECT_EQ(failedText()->text(), "The tasks of this subject could not be loaded.");
        EXPECT_TRUE(page->tileTitles().isEmpty());

        backend.reply("getSubjectCriteriaV2", tasks);
        auto *retry = page->findChild<QAbstractButton *>(QStringLiteral("marksPageTasksRetry"));
        ASSERT_TRUE(retry);
        EXPECT_FALSE(retry->accessibleName().isEmpty());
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && page->tileTitles() == QStringList{"Test"}; }));
        EXPECT_FALSE(failedText());
        Navigator::instance().backFrom(page);
    }
}

// A task's tile says what its header shows besides the name: its maximum, and whether its
// learners' fields are open below it.
TEST_F(MarksPagesTest, FirstMarksPageTileSaysItsMaximumAndWhetherItIsOpen) {
    MarksPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    const auto said = [&page](int tile) {
        auto *header = page.findChild<QPushButton *>(QStringLiteral("marksPageTile%1").arg(tile));
        return header ? header->accessibleDescription().toStdString() : std::string("?");
    };
    EXPECT_EQ(said(0), "Out of 100, collapsed");
    EXPECT_EQ(said(1), "Out of 50, collapsed");
    page.toggleTile(1);
    EXPECT_EQ(said(1), "Out of 50, expanded");
    page.setSearch("Ben"); // drawn again, still open
    EXPECT_EQ(said(1), "Out of 50, expanded");
    page.toggleTile(1);
    EXPECT_EQ(said(1), "Out of 50, collapsed");
}

// A search on the first marks page built every learner's line of each open task again at each
// key: a class of 1,500 held the window about 130 ms a key. The lines are built once, as the task
// opens; a search shows those it finds, in the class's order, and the marks typed stay.
TEST_F(MarksPagesTest, FirstMarksPageSearchShowsTheLinesItFindsWithoutBuildingThemAgain) {
    MarksPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    page.toggleTile(1);
    const QList<QLineEdit *> built = page.fieldsOfTile(1);
    ASSERT_EQ(built.size(), 3);
    type(built[2], "30");
    const QList<QPointer<QLineEdit>> kept(built.begin(), built.end());
    struct Case {
        const char *search;
        QList<int> shown; // of Anele Dube (T1), Ben Botha (T2), Cara Nel
    };
    for (const Case &c : {Case{"Ben", {1}}, Case{"T", {0, 1}}, Case{"Nel", {2}}, Case{"Zz", {}}, Case{"", {0, 1, 2}}}) {
        SCOPED_TRACE(c.search);
        page.setSearch(QString::fromLatin1(c.search));
        QList<QLineEdit *> expected;
        for (int i : c.shown)
            expected << kept[i].data();
        EXPECT_EQ(page.fieldsOfTile(1), expected);
        EXPECT_EQ(page.shownLearners().size(), c.shown.size());
    }
    for (const QPointer<QLineEdit> &field : kept)
        EXPECT_TRUE(field) << "a search built a line again";
    EXPECT_EQ(page.findChildren<QLineEdit *>(QStringLiteral("marksPageField")).size(), 3);
    ASSERT_TRUE(kept[2]);
    EXPECT_EQ(kept[2]->text(), "30");
}

// A class of n learners, "Learner 0" (admission number "T0", id "1") onwards, in that order.
static QList<LearnersModal> numberedClass(int n) {
    QList<LearnersModal> list;
    for (int l = 0; l < n; ++l) {
        LearnersModal m;
        m.id = QString::number(l + 1);
        m.toelatingsnommer = QStringLiteral("T%1").arg(l);
        m.fullName = QStringLiteral("Learner %1").arg(l);
        list << m;
    }
    return list;
}

// A search cleared on the first marks page showed an open task's lines one at a time, and each line
// shown laid out every line of the task again: a class of 1,500 held the window for seconds. The
// lines are laid out once, each placed about once, in the class's order.
TEST_F(MarksPagesTest, FirstMarksPageClearedSearchLaysTheLinesOutOnce) {
    classes->gLearnesList.set(numberedClass(300));
    MarksPage page;
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    page.toggleTile(1);
    QCoreApplication::processEvents();
    const QList<QLineEdit *> fields = page.fieldsOfTile(1);
    ASSERT_EQ(fields.size(), 300);
    struct MoveCount : QObject {
        int moves = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            moves += e->type() == QEvent::Move ? 1 : 0;
            return false;
        }
    } count;
    for (QLineEdit *f : fields)
        f->parentWidget()->installEventFilter(&count);
    page.setSearch(QStringLiteral("Learner 29")); // 29 and 290 to 299: the last lines
    QCoreApplication::processEvents();
    ASSERT_EQ(page.fieldsOfTile(1).size(), 11);
    count.moves = 0;
    page.setSearch(QString());
    QCoreApplication::processEvents();
    EXPECT_LE(count.moves, 2 * 300) << "the lines were laid out again for each line shown";
    EXPECT_EQ(page.fieldsOfTile(1), fields);
    for (int i = 1; i < fields.size(); ++i)
        ASSERT_LT(fields[i - 1]->parentWidget()->y(), fields[i]->parentWidget()->y()) << i;
}

// Opening a task on the first marks page made a line (a label and a mark field) for every learner
// of the class at once: 70 ms a task for 1,500. It now makes the lines near the view, the next
// ones as the page is scrolled or as Tab or Enter leaves the last line made, in the class's order.
TEST_F(MarksPagesTest, FirstMarksPageTaskMakesTheLinesNearTheViewFirst) {
    classes->gLearnesList.set(numberedClass(1500));
    MarksPage page;
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    page.toggleTile(1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const auto made = [&] { return page.findChildren<QLineEdit *>(QStringLiteral("marksPageField")); };
    const qsizetype first = made().size();
    EXPECT_GE(first, 20); // the view's worth at least
    EXPECT_LE(first, 300) << "every learner's line was made as the task opened";
    // Tab from the last line made goes on to the next learner's.
    QLineEdit *last = made().last();
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Tab);
    ASSERT_TRUE(page.focusWidget());
    EXPECT_EQ(page.focusWidget()->accessibleName(), QStringLiteral("Marks Learner %1").arg(first));
    // Scrolled to the end again and again, the page makes the rest, in the class's order.
    auto *scroll = page.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    for (int i = 0; i < 200 && made().size() < 1500; ++i) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    const QList<QLineEdit *> all = made();
    ASSERT_EQ(all.size(), 1500);
    for (int i = 0; i < all.size(); i += 149)
        EXPECT_EQ(all[i]->accessibleName(), QStringLiteral("Marks Learner %1").arg(i));
    EXPECT_EQ(page.fieldsOfTile(1), all);
}

// Tabbing down a task of the first marks page, the field reached went out of sight twice a batch
// of lines: the lines just made were squeezed into the task's old height until the next turn, so the
// page scrolled to where the field stood squeezed. Each field Tab reaches is in the view.
TEST_F(MarksPagesTest, FirstMarksPageTabKeepsTheFieldReachedInSight) {
    classes->gLearnesList.set(numberedClass(200));
    MarksPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    page.toggleTile(1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    auto *scroll = page.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    page.findChildren<QLineEdit *>(QStringLiteral("marksPageField")).first()->setFocus(Qt::TabFocusReason);
    for (int l = 0; l < 200; ++l) {
        QWidget *field = QApplication::focusWidget();
        ASSERT_TRUE(field);
        ASSERT_EQ(field->accessibleName(), QStringLiteral("Marks Learner %1").arg(l));
        const QRect shown(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "learner " << l << " at " << shown.y();
        QTest::keyClick(field, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
}

// An open task of the first marks page grew a batch of lines at a time as it was scrolled, so the
// scroll bar's range grew and its thumb jumped up and shrank under the pointer as lines arrived.
// The task holds the height of its learners from the start: the range stays as it was while the
// lines are made, with the search too (the lines it finds).
TEST_F(MarksPagesTest, FirstMarksPageScrollRangeStaysAsTheLinesArrive) {
    classes->gLearnesList.set(numberedClass(300));
    MarksPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    auto *scroll = page.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    const auto made = [&] { return page.findChildren<QLineEdit *>(QStringLiteral("marksPageField")).size(); };
    const struct {
        const char *search;
        int tile; // a task not opened before
    } cases[] = {{"", 1}, {"Learner 2", 2}}; // the second finds 111: 2, 20 to 29 and 200 to 299
    for (const auto &k : cases) {
        SCOPED_TRACE(k.search);
        bar->setValue(0);
        page.setSearch(QString::fromLatin1(k.search));
        page.toggleTile(k.tile);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const qsizetype all = 300 * (&k - cases + 1); // the lines of this task and those before it
        ASSERT_LT(made(), all);
        const int range = bar->maximum();
        ASSERT_GT(range, 0);
        for (int i = 0; i < 30 && made() < all; ++i) {
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            ASSERT_EQ(bar->maximum(), range) << made() << " lines made";
        }
        EXPECT_EQ(made(), all);
    }
}

// Scrolled far down an open task at once (the thumb dragged), the view showed the blank height kept
// for the lines to come for a few turns, a batch of 60 made at each. The lines the view shows are
// there at the first turn now: the view's middle holds a learner's line, at a quarter, at three
// quarters and at the end of the task.
TEST_F(MarksPagesTest, FirstMarksPageScrolledFarShowsLinesAtOnce) {
    classes->gLearnesList.set(numberedClass(300));
    for (const int part : {1, 3, 4}) {
        SCOPED_TRACE(part);
        MarksPage page;
        page.resize(800, 600);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
        page.toggleTile(1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        auto *scroll = page.findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(bar->maximum() * part / 4);
        QCoreApplication::processEvents();
        const QPoint middle = scroll->viewport()->rect().center();
        QWidget *under = scroll->viewport()->childAt(middle);
        ASSERT_TRUE(under);
        EXPECT_NE(under->objectName(), QStringLiteral("marksPageLinesToCome"));
        bool line = false;
        for (QLineEdit *field : page.findChildren<QLineEdit *>(QStringLiteral("marksPageField")))
            if (const QRect at(field->mapTo(scroll->viewport(), QPoint()), field->size()); at.top() <= middle.y() + 40 && at.bottom() >= middle.y() - 40)
                line = true;
        EXPECT_TRUE(line) << "nothing but the kept height in the view's middle";
    }
}

// Shift+Tab from the task after an open one came to the last line made so far (learner 59 of 300),
// and on up from there: the learners after it were never reached going back. It now comes to the
// class's last learner, in sight, and goes up the class from there.
TEST_F(MarksPagesTest, FirstMarksPageShiftTabFromTheNextTaskComesToTheLastLearner) {
    classes->gLearnesList.set(numberedClass(300));
    MarksPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    page.toggleTile(1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_LT(page.findChildren<QLineEdit *>(QStringLiteral("marksPageField")).size(), 300);
    QWidget *exam = nullptr;
    for (QWidget *w : page.findChildren<QWidget *>())
        if (w->accessibleName().startsWith(QLatin1String("Exam")) && (w->focusPolicy() & Qt::TabFocus))
            exam = w;
    ASSERT_TRUE(exam);
    exam->setFocus(Qt::TabFocusReason);
    auto *scroll = page.findChild<QScrollArea *>();
    for (int l = 299; l >= 296; --l) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QWidget *field = QApplication::focusWidget();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->accessibleName(), QStringLiteral("Marks Learner %1").arg(l));
        const QRect shown(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "learner " << l << " at " << shown.y();
    }
}

// Each task opened on the first marks page put every open task's fields in the Tab order again,
// one field at a time, and each move walked the page's whole order: for a class of 1,500 the first
// task opened in 85 ms, the second in 230 and the third in 350. A task now costs what its own
// fields cost, however many are open, and Tab still goes from each header through its fields.
TEST_F(MarksPagesTest, FirstMarksPageTasksOpenAtTheSameCostHoweverManyAreOpen) {
    classes->gLearnesList.set(numberedClass(1500));
    MarksPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    QList<qint64> costs;
    for (int tile = 0; tile < 3; ++tile) {
        testutil::CpuStopwatch cpu;
        page.toggleTile(tile);
        costs << std::max<qint64>(cpu.elapsedMs(), 1);
    }
    EXPECT_LT(costs[2], 2 * costs[0]) << costs[0] << " ms, then " << costs[1] << " and " << costs[2];
    // Tab from the second task's header: its first fields, and from its last field the third header.
    QCoreApplication::processEvents(); // the layout shows the fields
    auto *header = page.findChild<QWidget *>(QStringLiteral("marksPageTile1"));
    ASSERT_TRUE(header);
    const QList<QLineEdit *> fields = page.fieldsOfTile(1);
    ASSERT_EQ(fields.size(), 1500);
    const auto nextTab = [](QWidget *from) {
        QWidget *w = from->nextInFocusChain();
        while (w != from && (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(w->window())))
            w = w->nextInFocusChain();
        return w;
    };
    EXPECT_EQ(nextTab(header), fields[0]);
    EXPECT_EQ(nextTab(fields[0]), fields[1]);
    EXPECT_EQ(nextTab(fields.last()), page.findChild<QWidget *>(QStringLiteral("marksPageTile2")));
}

// Tab on the first marks page went from the subject tabs to Save, then over the term chips and
// every tile's header, and a tile opened had its learners' fields after all of them; it now goes
// as the page reads: tabs, term chips, each header followed by its open fields, Save last.
TEST_F(MarksPagesTest, FirstMarksPageTabGoesAsThePageReads) {
    MarksPage page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.tileTitles() == QStringList{"Project", "Test", "Exam"}; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the loading render's controls go
    page.toggleTile(1); // "Test", its fields made now
    QCoreApplication::processEvents(); // the layout shows them
    auto *tabs = page.findChild<QTabBar *>("marksPageTabs");
    ASSERT_TRUE(tabs);
    tabs->setFocus(Qt::TabFocusReason);
    QStringList walk;
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(page.focusWidget(), Qt::Key_Tab);
        walk << (page.focusWidget() ? page.focusWidget()->accessibleName() : QString());
    }
    EXPECT_EQ(walk, (QStringList{"Term 1", "Term 2", "Term 3", "Term 4", "Project", "Test", "Marks Anele Dube", "Marks Ben Botha",
                                 "Marks Cara Nel", "Exam", "Save Marks"}));
}

// The first marks page's subject tabs answered a click only: Right or Left moved the tab while the
// tasks below stayed the last subject's, so marks typed there went to a subject other than the one
// its tab named. The arrows now choose the subject as a click does, asking first about typed marks.
TEST_F(MarksPagesTest, FirstMarksPageSubjectChosenWithTheArrowsIsLoaded) {
    auto *page = new MarksPage();
    Navigator::instance().push([page] { return page; });
    QPointer<MarksPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
    auto *tabs = page->findChild<QTabBar *>("marksPageTabs");
    ASSERT_TRUE(tabs);
    tabs->setFocus(Qt::TabFocusReason);
    const int loads = backend.count("getSubjectCriteriaV2");
    QTest::keyClick(tabs, Qt::Key_Right);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > loads && !page->isLoading(); }));
    EXPECT_EQ(sent("getSubjectCriteriaV2", "SubjectID"), "4");
    EXPECT_EQ(page->selectedSubject(), 1);
    EXPECT_EQ(tabs->currentIndex(), 1);

    // A mark typed: Left asks first, and "No" keeps the subject and its tab.
    page->toggleTile(1); // "Test", out of 50
    type(page->fieldsOfTile(1)[0], "60");
    const int before = backend.count("getSubjectCriteriaV2");
    QTest::keyClick(tabs, Qt::Key_Left);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(tabs->currentIndex(), 1);
    KitModal::close(KitModal::openContents().last()); // "No"
    QCoreApplication::processEvents();
    EXPECT_EQ(page->selectedSubject(), 1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(backend.count("getSubjectCriteriaV2"), before);
    EXPECT_TRUE(dumpJsonText(page->pendingMarks()).contains(R"("7":{"1":"50"})")) << dumpJsonText(page->pendingMarks()).toStdString();
    // A click on the other tab asks once, and "No" leaves the tab on the subject shown.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(KitModal::openContents().size(), 1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    KitModal::close(KitModal::openContents().last()); // "No"
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(backend.count("getSubjectCriteriaV2"), before);
    Navigator::instance().backFrom(page);
}

// Enter in a learner's mark on the first marks page did nothing; it goes on to the next learner's
// field, and from the last one shown it saves the marks, once for a quick second Enter.
TEST_F(MarksPagesTest, FirstMarksPageEnterGoesOnAndSavesFromTheLastMark) {
    backend.reply("addMarks", Json{{"success", false}, {"desc", "Closed"}});
    backend.delay("addMarks", 200);
    auto *page = new MarksPage();
    fireAndForget(Navigator::instance().push([page] { return page; }), "marks page");
    QPointer<MarksPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
    page->window()->activateWindow();
    page->toggleTile(1);
    QCoreApplication::processEvents();
    const QList<QLineEdit *> marks = page->fieldsOfTile(1);
    ASSERT_EQ(marks.size(), 3);
    const struct {
        int field;
        const char *typed;
        int enters;
        QWidget *focusAfter;
        int sent;
    } cases[] = {{0, "41", 1, marks[1], 0}, {1, "42", 1, marks[2], 0}, {2, "43", 2, marks[2], 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        marks[c.field]->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(marks[c.field], c.typed);
        for (int i = 0; i < c.enters; ++i)
            QTest::keyClick(marks[c.field], Qt::Key_Return);
        if (c.sent) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addMarks") == c.sent && !toastTexts().isEmpty(); }));
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addMarks"), c.sent);
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter);
    }
    EXPECT_EQ(sent("addMarks", "dataString"), R"({"0":{"7":{"1":"41","2":"42","3":"43"}}})");
    ASSERT_TRUE(alive);
    Navigator::instance().backFrom(page);
}

TEST_F(MarksPagesTest, FirstMarksPageCollectsEveryFieldAndClosesOnlyWhenConfirmed) {
    backend.delay("getSubjectsFromKlas", 200);
    auto *page = new MarksPage();
    Navigator::instance().push([page] { return page; });
    QPointer<MarksPage> alive(page);
    // The subject tabs stay out of sight (and out of a screen reader's reach: an empty tab bar has
    // no name) until the subjects arrive.
    auto *tabs = page->findChild<QTabBar *>("marksPageTabs");
    ASSERT_TRUE(tabs);
    EXPECT_FALSE(tabs->isVisibleTo(page));
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
    EXPECT_TRUE(tabs->isVisibleTo(page));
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
    toaster.shown.clear();
    await(page->save());
    ASSERT_TRUE(alive);
    EXPECT_EQ(sent("addMarks", "dataString"), R"({"0":{"8":{"1":"60"},"7":{"2":"50"}}})");
    EXPECT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Closed"}); // said once, by the gateway

    // A save that did not get through says so in the page's words, never in the gateway's (its
    // address, a time-out, a proxy's page).
    StandInReply slow = StandInReply::json(Json{{"success", true}});
    slow.delayMs = 3000;
    StandInReply forbidden{403, "<!DOCTYPE html><html><title>403 Forbidden</title></html>", "text/html"};
    StandInReply portal{200, "<html>Sign in to the Wi-Fi</html>", "text/html"};
    for (const StandInReply &reply : {slow, forbidden, portal}) {
        SCOPED_TRACE(reply.body.toStdString());
        backend.replySequence("addMarks", {reply});
        if (reply.delayMs) { // the others are answered however slow the machine
            replyLimitUntilSent("addMarks");
        }
        toaster.shown.clear();
        await(page->save());
        ASSERT_TRUE(alive);
        // No reply in time: the marks may be stored, which is not "not saved".
        EXPECT_EQ(toastTexts(), QStringList{reply.delayMs ? "Error: No reply came in time: the marks may have been saved. Please "
                                                            "check them before saving them again."
                                                          : "Error: Marks were not saved"});
    }

    backend.reply("addMarks", Json{{"success", true}});
    await(page->save());
    EXPECT_TRUE(testutil::waitUntil([&] { return !alive; }));
}

// The first marks page's console lines say how many marks wait and go, never whose or which.
TEST_F(MarksPagesTest, FirstMarksPageConsoleLinesCountTheMarksOnly) {
    auto *page = new MarksPage();
    Navigator::instance().push([page] { return page; });
    QPointer<MarksPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
    page->toggleTile(0);
    page->toggleTile(1);
    capture->clear();
    type(page->fieldsOfTile(0)[0], "61");
    type(page->fieldsOfTile(1)[1], "43");
    backend.reply("addMarks", Json{{"success", true}});
    await(page->save());
    EXPECT_TRUE(consoleHas("Pending marks: 2 marks in 2 tasks")) << capture->lines().join("\n").toStdString();
    EXPECT_TRUE(consoleHas("Saving marks: 2 marks in 2 tasks")) << capture->lines().join("\n").toStdString();
    for (const QString &line : capture->lines()) {
        if (!line.startsWith("Pending marks") && !line.startsWith("Saving marks"))
            continue;
        for (const char *detail : {"61", "43", "{"})
            EXPECT_FALSE(line.contains(QString::fromLatin1(detail))) << line.toStdString();
    }
}

// A save confirmed after the teacher opened something over the first marks page closes only
// that page, and only while it is on top: a dialog or a page opened meanwhile stays, and so does
// the marks page under it.
TEST_F(MarksPagesTest, FirstMarksPageSavedLateClosesNothingOpenedOverIt) {
    Navigator &nav = Navigator::instance();
    struct Case {
        const char *name;
        std::function<void()> openOver; // what the teacher opens while the save runs
    } cases[] = {
        {"a dialog over the page", [] { fireAndForget(Navigator::instance().showDialog(new QLabel("over")), "dialog over"); }},
        {"a page over the page", [] { fireAndForget(Navigator::instance().push([] { return new QLabel("other"); }), "page over"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int depth = nav.depth();
        auto *page = new MarksPage();
        fireAndForget(nav.push([page] { return page; }), "marks page");
        QPointer<MarksPage> alive(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
        page->toggleTile(0);
        type(page->fieldsOfTile(0)[0], "60");
        EXPECT_TRUE(UnsavedInput::any()) << "closing the window asks";
        // Saved, then something opened over the page while the reply was on its way.
        c.openOver();
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth + 2; }));
        QWidget *over = nav.topWidget();
        backend.reply("addMarks", Json{{"success", true}});
        backend.delay("addMarks", 200);
        const int saves = backend.count("addMarks");
        await(page->save());
        EXPECT_EQ(backend.count("addMarks"), saves + 1);
        EXPECT_FALSE(UnsavedInput::any());
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(nav.topWidget(), over);
        EXPECT_EQ(nav.depth(), depth + 2);
        ASSERT_TRUE(alive);
        nav.back();
        EXPECT_EQ(nav.currentPage(), page);
        // What was saved is not "unsaved": Back closes the page without the discard question.
        await(page->leave());
        EXPECT_EQ(nav.depth(), depth);
    }
}

// On the first marks page too, a mark gathered and then cleared is not sent, and with nothing
// left a term change has nothing to discard and does not ask.
TEST_F(MarksPagesTest, FirstMarksPageDropsAClearedMarkFromWhatItSends) {
    struct Case {
        const char *name;
        bool otherMark;      // Ben's 50 for "Test" stays
        const char *pending; // what Save sends; empty: nothing is pending and no question
    } cases[] = {
        {"beside another criterion's mark", true, R"({"0":{"7":{"2":"50"}}})"},
        {"the only mark", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *page = new MarksPage();
        Navigator::instance().push([page] { return page; });
        QPointer<MarksPage> alive(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
        page->toggleTile(0); // "Project"
        type(page->fieldsOfTile(0)[0], "60");
        if (c.otherMark) {
            page->toggleTile(1); // "Test"
            type(page->fieldsOfTile(1)[1], "50");
        }
        // The term change gathers the marks and asks; "No" stays.
        const auto tapTermAnswerNo = [&] {
            page->tapTerm(1);
            ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
            KitModal::close(KitModal::openContents().last());
            QCoreApplication::processEvents();
            EXPECT_EQ(page->selectedTerm(), 0);
        };
        tapTermAnswerNo();
        EXPECT_TRUE(dumpJsonText(page->pendingMarks()).contains(R"("8":{"1":"60"})"));
        type(page->fieldsOfTile(0)[0], "");
        if (*c.pending) {
            tapTermAnswerNo();
            EXPECT_EQ(dumpJsonText(page->pendingMarks()), c.pending);
            backend.reply("addMarks", Json{{"success", true}});
            await(page->save());
            EXPECT_EQ(sent("addMarks", "dataString"), c.pending);
            EXPECT_TRUE(testutil::waitUntil([&] { return !alive; }));
        } else {
            page->tapTerm(1);
            ASSERT_TRUE(testutil::waitUntil([&] { return page->selectedTerm() == 1 && !page->isLoading(); }));
            EXPECT_TRUE(KitModal::openContents().isEmpty());
            EXPECT_TRUE(page->pendingMarks().empty());
            Navigator::instance().back();
        }
    }
}

// Back from the first marks page asks before typed marks go, also when no term or subject
// change gathered them yet; with nothing typed it goes at once.
TEST_F(MarksPagesTest, FirstMarksPageBackAsksBeforeTypedMarksAreDropped) {
    Navigator &nav = Navigator::instance();
    const int depth = nav.depth();
    const auto answer = [&](bool yes) {
        if (!testutil::waitUntil([&] { return nav.isOverlayOpen(); }))
            return false;
        auto *rows = nav.topWidget()->findChild<KButtonRows *>();
        if (!rows)
            return false;
        (yes ? rows->rightButton() : rows->leftButton())->handleTap();
        return testutil::waitUntil([&] { return !nav.isOverlayOpen(); });
    };
    auto *page = new MarksPage();
    fireAndForget(nav.push([page] { return page; }), "marks page");
    QPointer<MarksPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); }));
    page->toggleTile(1);
    type(page->fieldsOfTile(1)[0], "40");
    ASSERT_TRUE(page->pendingMarks().empty()); // typed, not gathered yet
    page->findChild<QToolButton *>("plainAppBarBack")->click();
    ASSERT_TRUE(answer(false));
    ASSERT_TRUE(alive);
    EXPECT_EQ(nav.currentPage(), page);
    EXPECT_EQ(page->fieldsOfTile(1)[0]->text(), "40");
    page->findChild<QToolButton *>("plainAppBarBack")->click();
    ASSERT_TRUE(answer(true));
    EXPECT_TRUE(testutil::waitUntil([&] { return !alive && nav.depth() == depth; }));

    fireAndForget(nav.push([] { return new MarksPage(); }), "marks page again");
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *again = qobject_cast<MarksPage *>(nav.currentPage());
        return again && !again->isLoading();
    }));
    nav.currentPage()->findChild<QToolButton *>("plainAppBarBack")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth; }));
    EXPECT_FALSE(nav.isOverlayOpen());
}

// Marks typed for one school's class and saved after another school was chosen, the page still
// shown, went out under the school selected then, filed for learners it does not have. Nothing
// is sent now and the marks stay; back at the first school they are saved.
TEST_F(MarksPagesTest, MarksTypedBeforeAnotherSchoolWasChosenAreNotSavedThere) {
    const QString told = "Error: Marks were not saved: another school is selected now. Choose that school again to save them.";
    struct Case {
        const char *page;
        std::function<QWidget *()> open;   // the page, shown, a mark typed on it
        std::function<void(QWidget *)> save;
    } cases[] = {
        {"first marks page",
         [this]() -> QWidget * {
             auto *page = new MarksPage();
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->tileTitles().isEmpty(); }));
             page->toggleTile(1);
             type(page->fieldsOfTile(1)[0], "40");
             return page;
         },
         [this](QWidget *w) { await(static_cast<MarksPage *>(w)->save()); }},
        {"capture page",
         [this]() -> QWidget * {
             auto *page = new MarksV2Page();
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->subjects().isEmpty(); }));
             EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getMarksAssignments") >= 3; }));
             await(page->selectEntry(1));
             type(page->markEditor(1), "33");
             return page;
         },
         [this](QWidget *w) { await(static_cast<MarksV2Page *>(w)->submitAllMarks()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        QPointer<QWidget> page(c.open());
        ASSERT_TRUE(page);
        backend.reply("addMarks", Json{{"success", true}});
        const int saves = backend.count("addMarks");
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        c.save(page);
        ASSERT_TRUE(page);
        EXPECT_EQ(backend.count("addMarks"), saves);
        EXPECT_EQ(toastTexts().last(), told);
        EXPECT_TRUE(UnsavedInput::any()) << "the typed marks stay";
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        c.save(page);
        EXPECT_EQ(backend.count("addMarks"), saves + 1);
        EXPECT_EQ(sent("addMarks", "SID"), "501");
        if (page)
            Navigator::instance().back();
        QCoreApplication::processEvents();
    }
}

// A task, sub-task or subject changed (or a class's subjects saved) after another school was
// chosen, the page still shown, went out under the school selected then: a task added to its
// subject, a task deleted, the first school's class given the ticked subjects there. Nothing is sent
// now, a dialog keeps what was typed, and back at the first school the change is made.
TEST_F(MarksPagesTest, AChangeAskedForAfterAnotherSchoolWasChosenIsNotMadeThere) {
    const QString told = "Error: Nothing was changed: another school is selected now. Choose that school again to make this change.";
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    const auto fill = [](const QStringList &typed) {
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        for (int i = 0; i < typed.size(); ++i)
            if (!typed[i].isNull())
                d->fieldEdit(i)->setText(typed[i]);
        ASSERT_TRUE(press("marksDialogConfirm"));
    };
    struct Case {
        const char *name;
        const char *action;
        std::function<QWidget *()> open; // the page, shown and loaded
        std::function<QCoro::Task<>(QWidget *)> start;
        std::function<void()> answer; // the dialogs' answers
        bool dialog;                  // the write is the dialog's: it stays open when refused
    } cases[] = {
        {"task list, add", "addSubjectCriterion",
         [&]() -> QWidget * {
             auto *page = new TaskManagementPage(maths, "Grade 10");
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
             return page;
         },
         [](QWidget *w) { return static_cast<TaskManagementPage *>(w)->showAddTaskDialog(); },
         [&] { fill({"Test 2", "20", QString()}); }, true},
        {"task list, delete", "deleteSubjectCriterion",
         [&]() -> QWidget * {
             backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 30, 50)})));
             auto *page = new TaskManagementPage(maths, "Grade 10");
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->tasks().size() == 1; }));
             return page;
         },
         [](QWidget *w) {
             auto *page = static_cast<TaskManagementPage *>(w);
             return page->confirmDeleteTask(page->tasks()[0]);
         },
         [] { ASSERT_TRUE(press("marksDialogDelete")); }, false},
        {"mark setup, Done", "addSubjectToVak",
         [&]() -> QWidget * {
             backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(3, 1, "English")})));
             auto *page = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->subjects().size() == 2 && !page->selectedSubjectIds().isEmpty(); }));
             return page;
         },
         [](QWidget *w) { return static_cast<MarkSetupPage *>(w)->done(); }, [] {}, false},
        {"mark setup, add custom", "addCustomSubject",
         [&]() -> QWidget * {
             backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
             auto *page = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->subjects().size() == 1; }));
             return page;
         },
         [](QWidget *w) { return static_cast<MarkSetupPage *>(w)->showAddCustomSubjectDialog(); }, [&] { fill({"Robotics"}); },
         true},
        {"capture page, add criterion", "addSubjectCriterion",
         [&]() -> QWidget * {
             backend.reply("getSubjectCriteriaV2",
                           ok(Json::array({criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31), criterion(4, 9, "Exam", 70, 100)})));
             auto *page = new MarksV2Page();
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->subjects().isEmpty(); }));
             return page;
         },
         [](QWidget *w) { return static_cast<MarksV2Page *>(w)->showAddCriterionDialog(); },
         [&] { fill({"Oral", "10", QString()}); }, true},
        {"capture page, edit sub-task", "updateSubjectCriteriaActivity",
         [&]() -> QWidget * {
             backend.reply("getSubjectCriteriaV2",
                           ok(Json::array({criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31), criterion(4, 9, "Exam", 70, 100)})));
             auto *page = new MarksV2Page();
             Navigator::instance().push([page] { return page; });
             EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->state().entries().isEmpty(); }));
             return page;
         },
         [](QWidget *w) {
             auto *page = static_cast<MarksV2Page *>(w);
             return page->showEditActivityDialog(page->state().entries()[0].rows[0]);
         },
         [&] { fill({"Research project"}); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        QPointer<QWidget> page(c.open());
        ASSERT_TRUE(page);
        backend.reply(c.action, Json{{"success", true}});
        const int sends = backend.count(c.action);
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        toaster.shown.clear();
        QCoro::Task<> asked = c.start(page);
        c.answer();
        if (c.dialog) {
            QCoreApplication::processEvents();
            EXPECT_NE(KitModal::top<MarksDialog>(), nullptr) << "the dialog stays, with what was typed";
            EXPECT_EQ(toastTexts().value(toastTexts().size() - 1), told);
            ASSERT_TRUE(press("marksDialogCancel"));
        }
        await(std::move(asked));
        EXPECT_EQ(backend.count(c.action), sends);
        EXPECT_EQ(toastTexts().value(toastTexts().size() - 1), told);
        ASSERT_TRUE(page);

        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        asked = c.start(page);
        c.answer();
        await(std::move(asked));
        EXPECT_EQ(backend.count(c.action), sends + 1);
        EXPECT_EQ(sent(c.action, "SID"), "501");
        if (page)
            Navigator::instance().backFrom(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.clearRequests();
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// A term or subject chosen on a marks page left open after another school was chosen read that
// school's tasks and marks into the first school's page (its class, its learners). Nothing is read
// now, the page stays on what it shows and says why; back at the first school the change is made.
TEST_F(MarksPagesTest, ATermOrSubjectChosenAfterAnotherSchoolWasChosenReadsNothingThere) {
    const QString told = "Error: Nothing was changed: another school is selected now. Choose that school again to make this change.";
    struct Case {
        const char *name;
        bool capture; // the capture page, else the first marks page
        bool term;    // a term chosen, else a subject
    } cases[] = {{"first page, term", false, true}, {"first page, subject", false, false},
                 {"capture page, term", true, true}, {"capture page, subject", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        MarksPage *first = nullptr;
        MarksV2Page *capture = nullptr;
        QWidget *page = nullptr;
        if (c.capture)
            page = capture = new MarksV2Page();
        else
            page = first = new MarksPage();
        Navigator::instance().push([page] { return page; });
        QPointer<QWidget> alive(page);
        const auto loading = [&] { return capture ? capture->isLoading() : first->isLoading(); };
        const auto term = [&] { return capture ? capture->state().selectedTerm : first->selectedTerm(); };
        const auto subject = [&] { return capture ? capture->selectedSubject() : first->selectedSubject(); };
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") > 0 && !loading(); }));
        ASSERT_TRUE(testutil::settle());
        const auto choose = [&] {
            if (c.term)
                capture ? capture->tapTerm(1) : first->tapTerm(1);
            else if (capture)
                fireAndForget(capture->getSubjectCriteria(1), "subject");
            else
                first->tapSubject(1);
        };
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.clearRequests();
        toaster.shown.clear();
        choose();
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("getSubjectCriteriaV2"), 0);
        EXPECT_EQ(term(), 0);
        EXPECT_EQ(subject(), 0);
        EXPECT_EQ(toastTexts().join(" | "), told);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        choose();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectCriteriaV2") == 1 && !loading(); }));
        EXPECT_EQ(c.term ? term() : subject(), 1);
        if (alive)
            Navigator::instance().backFrom(alive);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        backend.clearRequests();
    }
}

// The task list opened from a Mark Setup page of the first school after another school was chosen
// lists the first school's subject: a task added there is not sent either.
TEST_F(MarksPagesTest, TheTaskListOfAnotherSchoolsMarkSetupAddsNothingThere) {
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
    auto *setup = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
    Navigator::instance().push([setup] { return setup; });
    QPointer<MarkSetupPage> alive(setup);
    ASSERT_TRUE(testutil::waitUntil([&] { return !setup->isLoading() && setup->subjects().size() == 1; }));
    backend.reply("addSubjectCriterion", Json{{"success", true}});
    signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
    setup->showTaskManagement(setup->subjects()[0]);
    TaskManagementPage *tasks = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        tasks = qobject_cast<TaskManagementPage *>(Navigator::instance().currentPage());
        return tasks && !tasks->isLoading();
    }));
    toaster.shown.clear();
    auto adding = tasks->showAddTaskDialog();
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->setText("Test 2");
    d->fieldEdit(1)->setText("20");
    ASSERT_TRUE(press("marksDialogConfirm"));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("addSubjectCriterion"), 0);
    EXPECT_EQ(toastTexts().join(" | "), "Error: Nothing was changed: another school is selected now. Choose that school again to make this change.");
    ASSERT_TRUE(press("marksDialogCancel"));
    await(std::move(adding));
    EXPECT_EQ(backend.count("addSubjectCriterion"), 0);
    Navigator::instance().backFrom(tasks);
    if (alive)
        Navigator::instance().backFrom(alive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// A class's subjects that did not load are not a class without subjects: the capture page says
// the read failed instead of sending the teacher to Mark Setup, and the first marks page stays
// instead of opening it.
TEST_F(MarksPagesTest, SubjectsThatDidNotLoadAreNotShownAsNoSubjects) {
    const QString failed = "The subjects of this class could not be loaded. Please go back and try again.";
    const QString none = "This class has no subjects yet. Choose them under Mark Setup.";
    struct Case {
        const char *name;
        StandInReply reply;
        bool loaded; // the backend confirmed the class has none
    } cases[] = {
        {"refused", StandInReply::json(refusal("Server busy")), false},
        {"server error", StandInReply::json(ok(Json::array()), 500), false},
        {"a row that cannot be read", StandInReply::json(ok(Json::array({subject(1, 7, "Mathematics"), Json{{"Id", "x"}}}))), false},
        {"confirmed none", StandInReply::json(ok(Json::array())), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("getSubjectsFromKlas", {c.reply});
        MarksV2Page capture;
        capture.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return !capture.isLoading(); }));
        EXPECT_EQ(capture.emptyText(), c.loaded ? none : failed);
        // No subject's history to open: no Mark History button that would do nothing.
        EXPECT_FALSE(capture.findChild<QWidget *>("marksHistory")->isVisibleTo(&capture));
        QApplication::processEvents();
        EXPECT_EQ(testutil::faintTexts(&capture).join("\n").toStdString(), ""); // the message reads on the page
        if (c.loaded)
            continue; // the first marks page's way to Mark Setup has its own test
        backend.replySequence("getSubjectsFromKlas", {c.reply});
        const int depth = Navigator::instance().depth();
        auto *page = new MarksPage();
        fireAndForget(Navigator::instance().push([page] { return page; }), "marks page");
        QPointer<MarksPage> alive(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !alive || page->findChild<QLabel *>("marksPageFailed"); }));
        ASSERT_TRUE(alive);
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        EXPECT_EQ(page->findChild<QLabel *>("marksPageFailed")->text(), failed);
        page->findChild<QToolButton *>("plainAppBarBack")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == depth; }));
    }
}

TEST_F(MarksPagesTest, FirstMarksPageWithoutSubjectsOpensMarkSetup) {
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array()}});
    Navigator::instance().push([] { return new MarksPage(); });
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MarkSetupPage *>(Navigator::instance().currentPage()) != nullptr; }));
}

// Mark Setup's orange texts (a grade without subjects, a subject not enabled) read at 4.5:1.
TEST_F(MarksPagesTest, MarkSetupOrangeTextsRead) {
    MarkSetupPage page(Json{{"grade", "10"}, {"className", "10A"}});
    page.resize(800, 600);
    page.show();
    backend.reply("getSubjectsPerSchool", ok(Json::array()));
    page.chooseGrade("Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.statusText().startsWith("No subjects found"); }));
    EXPECT_TRUE(testutil::faintTexts(&page).isEmpty()) << testutil::faintTexts(&page).join(" | ").toStdString();
    Json maths = subject(1, 7, "Mathematics");
    maths["Selected"] = 0;
    backend.reply("getSubjectsPerSchool", ok(Json::array({maths})));
    page.setShowAll(true);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.findChild<QLabel *>("markSetupNotEnabled"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(testutil::faintTexts(&page).isEmpty()) << testutil::faintTexts(&page).join(" | ").toStdString();
}

// A subject's "Custom" badge and its "Not enabled for your school" line are said with its box,
// the one control of the row a screen reader user reaches before ticking it.
TEST_F(MarksPagesTest, MarkSetupSaysASubjectsBadgeAndStateWithItsBox) {
    Json drama = subject(4, 91, "Drama", 10, 1);
    drama["Selected"] = 0;
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(9, 90, "Robotics", 10, 1), drama})));
    MarkSetupPage page(Json{{"grade", "10"}, {"className", "10A"}});
    page.show();
    struct Case {
        bool showAll;
        QStringList said; // Mathematics, Robotics, Drama
    };
    const Case cases[] = {{false, {"", "Custom", "Custom"}}, {true, {"", "Custom", "Custom, Not enabled for your school"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.showAll);
        page.setShowAll(c.showAll);
        QList<QCheckBox *> ticks;
        ASSERT_TRUE(testutil::waitUntil([&] {
            ticks = page.findChildren<QCheckBox *>(QStringLiteral("markSetupTick"));
            return !page.isLoading() && ticks.size() == 3;
        }));
        QStringList said;
        for (QCheckBox *t : ticks)
            said << t->accessibleDescription();
        EXPECT_EQ(said.join(" | ").toStdString(), c.said.join(" | ").toStdString());
    }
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

    // No reply in time: maybe saved, not "failed"; the page stays with the ticks as they are.
    const QList<int> ticked = page->selectedSubjectIds();
    backend.clearRequests();
    backend.reply("addSubjectToVak", Json{{"success", true}}, 504);
    await(page->done());
    ASSERT_TRUE(alive);
    EXPECT_EQ(toastTexts().last(), "Error: No reply came in time: the class's subjects may have been saved. Please check them "
                                   "before saving them again.");
    EXPECT_EQ(backend.count("addSubjectToVak"), 1);
    EXPECT_EQ(page->selectedSubjectIds(), ticked);
    EXPECT_EQ(Navigator::instance().currentPage(), page);

    backend.reply("addSubjectToVak", Json{{"success", true}});
    await(page->done());
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<MarksPage *>(Navigator::instance().currentPage()) != nullptr; }));
}

// Back pressed while "Done" was out closed Mark Setup, but the save went on, and once the page had
// gone a missing reply was never said: the teacher left taking the class's subjects as saved. It is
// still said, though not once another school is chosen; the school's own refusal the gateway shows.
TEST_F(MarksPagesTest, MarkSetupDoneAnsweredAfterThePageWasLeftIsStillTold) {
    const struct {
        const char *name;
        Json reply;
        int status;
        bool otherSchool;
        QStringList told;
    } cases[] = {
        {"refused", Json{{"success", false}, {"desc", "Class is locked"}}, 200, false, {"Error: Class is locked"}},
        {"refused without a reason the gateway shows", Json{{"success", false}, {"error", "Subject in use"}}, 200, false,
         {"Error: Subject in use"}},
        {"no reply", Json{{"success", true}}, 504, false,
         {"Error: No reply came in time: the class's subjects may have been saved. Please check them before saving them again."}},
        {"saved", Json{{"success", true}}, 200, false, {}},
        {"no reply at another school", Json{{"success", true}}, 504, true, {}},
    };
    for (const auto &c : cases) {
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
        auto *page = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
        Navigator::instance().push([page] { return page; });
        QPointer<MarkSetupPage> alive(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->subjects().size() == 1; })) << c.name;
        backend.reply("addSubjectToVak", c.reply, c.status);
        backend.hold("addSubjectToVak"); // answered only once the page has gone (and the school, where it changes)
        backend.clearRequests();
        auto saving = page->done();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addSubjectToVak") == 1; })) << c.name;
        toaster.shown.clear();
        Navigator::instance().backFrom(page);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(alive) << c.name;
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release("addSubjectToVak");
        await(std::move(saving));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), c.told.join(" | ").toStdString()) << c.name;
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// Back pressed while marks were being saved closes the page and the save goes on: what became of
// it is still said on either capture page, else the teacher left taking the marks as saved. Not to
// the next user, nor at another school.
TEST_F(MarksPagesTest, MarksSavedAfterThePageWasLeftAreStillTold) {
    const QString noReply = "Error: No reply came in time: the marks may have been saved. Please check them before saving them again.";
    const struct {
        const char *name;
        bool first; // the first marks page, else the capture page
        Json reply;
        int status;
        bool otherSchool;
        QString told; // the page's own words, after what the app says of its own
        bool left = true;
    } cases[] = {
        {"capture: refused", false, Json{{"success", false}, {"error", "Marks are locked"}}, 200, false,
         "Warning: Some marks may not have saved: Marks are locked"},
        {"capture: no reply", false, Json{{"success", true}}, 504, false, noReply},
        {"capture: saved", false, Json{{"success", true}}, 200, false, "Success: Marks saved successfully"},
        {"capture: no reply at another school", false, Json{{"success", true}}, 504, true, ""},
        {"capture: saved at another school, page still shown", false, Json{{"success", true}}, 200, true, "", false},
        {"capture: no reply at another school, page still shown", false, Json{{"success", true}}, 504, true, "", false},
        {"first page: refused", true, Json{{"success", false}, {"error", "Marks are locked"}}, 200, false, "Error: Marks are locked"},
        {"first page: no reply", true, Json{{"success", true}}, 504, false, noReply},
        {"first page: refused at another school", true, Json{{"success", false}, {"error", "Marks are locked"}}, 200, true, ""},
        {"first page: refused at another school, page still shown", true, Json{{"success", false}, {"error", "Marks are locked"}}, 200, true, "", false},
        {"first page: no reply at another school, page still shown", true, Json{{"success", true}}, 504, true, "", false},
    };
    for (const auto &c : cases) {
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        QPointer<QWidget> alive;
        QCoro::Task<> saving;
        if (c.first) {
            auto *page = new MarksPage();
            Navigator::instance().push([page] { return page; });
            alive = page;
            ASSERT_TRUE(testutil::waitUntil([&] { return alive && !page->isLoading() && !page->tileTitles().isEmpty(); })) << c.name;
            page->toggleTile(1);
            type(page->fieldsOfTile(1)[0], "40");
            backend.reply("addMarks", c.reply, c.status);
            backend.hold("addMarks"); // answered only once the page has gone or the school changed
            backend.clearRequests();
            saving = page->save();
        } else {
            auto *page = new MarksV2Page();
            Navigator::instance().push([page] { return page; });
            alive = page;
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->subjects().isEmpty(); })) << c.name;
            await(page->selectEntry(1));
            type(page->markEditor(1), "33");
            backend.reply("addMarks", c.reply, c.status);
            backend.hold("addMarks"); // answered only once the page has gone or the school changed
            backend.clearRequests();
            saving = page->submitAllMarks();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addMarks") == 1; })) << c.name;
        toaster.shown.clear();
        if (c.left) {
            Navigator::instance().backFrom(alive);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_FALSE(alive) << c.name;
        }
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release("addMarks");
        await(std::move(saving));
        QCoreApplication::processEvents();
        const QStringList told = toastTexts();
        if (QString(c.told).isEmpty())
            EXPECT_TRUE(told.isEmpty()) << c.name << ": " << told.join(" | ").toStdString();
        else
            EXPECT_EQ(told.value(told.size() - 1).toStdString(), c.told.toStdString()) << c.name << ": " << told.join(" | ").toStdString();
        if (!c.left) {
            EXPECT_EQ(backend.count("getSubjectCriteriaV2"), 0) << c.name; // nothing read again through the other school
        }
        if (alive) {
            Navigator::instance().backFrom(alive);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        backend.delay("addMarks", 0);
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// Back pressed while a delete was out (a task on the task list or the capture page, a custom
// subject on Mark Setup) closes the page and the delete goes on: a refusal is still said, else the
// teacher left taking it as deleted. Not to the next user, nor at another school.
TEST_F(MarksPagesTest, ADeleteRefusedAfterThePageWasLeftIsStillTold) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    const Json refused{{"success", false}, {"error", "It still has marks"}};
    struct Case {
        const char *name;
        const char *action;
        bool otherSchool;
        const char *told;
    } cases[] = {
        {"task list", "deleteSubjectCriterion", false, "Error: It still has marks"},
        {"task list at another school", "deleteSubjectCriterion", true, ""},
        {"mark setup", "deleteCustomSubject", false, "Error: It still has marks"},
        {"capture page", "deleteSubjectCriterion", false, "Error: It still has marks"},
        {"capture page, sub-task", "deleteSubjectCriteriaActivity", false, "Error: It still has marks"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        const std::string name = c.name;
        QPointer<QWidget> alive;
        QCoro::Task<> deleting;
        backend.reply(c.action, refused);
        backend.hold(c.action); // refused only once the page has gone (and the school, where it changes)
        if (name.starts_with("task list")) {
            backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 30, 50)})));
            auto *page = new TaskManagementPage(maths, "Grade 10");
            Navigator::instance().push([page] { return page; });
            alive = page;
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->tasks().size() == 1; }));
            deleting = page->confirmDeleteTask(page->tasks()[0]);
        } else if (name == "mark setup") {
            backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Robotics", 10, 1)})));
            auto *page = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
            Navigator::instance().push([page] { return page; });
            alive = page;
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->subjects().size() == 1; }));
            deleting = page->confirmDeleteCustomSubject(page->subjects()[0]);
        } else {
            backend.reply("getSubjectCriteriaV2",
                          ok(Json::array({criterion(2, 8, "Project", 30, 100, "Research", "20", "50", 31),
                                          criterion(3, 8, "Project", 30, 100, "Report", "20", "50", 32), criterion(4, 9, "Exam", 70, 100)})));
            auto *page = new MarksV2Page();
            Navigator::instance().push([page] { return page; });
            alive = page;
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->state().entries().size() == 2; }));
            deleting = name.ends_with("sub-task") ? page->showEditActivityDialog(page->state().entries()[0].rows[0])
                                                  : page->showEditCriterionDialog(page->state().entries()[1].row);
            MarksDialog *edit = openDialog();
            ASSERT_TRUE(press("marksDialogDelete"));
            ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != edit; }));
        }
        ASSERT_TRUE(press("marksDialogDelete"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1 && KitModal::top<MarksDialog>() == nullptr; }));
        toaster.shown.clear();
        Navigator::instance().backFrom(alive);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(alive);
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release(c.action);
        await(std::move(deleting));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), c.told);
        backend.clearRequests();
    }
    signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
}

// The class's subjects could not be read (a row of the reply cannot be): "Done" does not replace
// them with the ticks alone, which would unlink every subject nobody ticked again.
TEST_F(MarksPagesTest, MarkSetupDoneWaitsForTheClassSubjects) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(3, 1, "English")})));
    backend.reply("getSubjectsFromKlas", ok(Json::array({subject(1, 7, "Mathematics"), Json{{"Id", "x"}}})));
    MarkSetupPage page(Json{{"grade", "10"}});
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectsFromKlas") >= 1 && !page.isLoading() && page.subjects().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.selectedSubjectIds().isEmpty());
    page.toggle(page.subjects()[1]);
    await(page.done());
    EXPECT_EQ(backend.count("addSubjectToVak"), 0);
    EXPECT_EQ(toastTexts().last(), "Error: The class's subjects could not be loaded. Please try again.");
}

// The grade the marks overview hands over chooses that grade only when it names one: a class sent
// without a grade ("") or with one of another form chose "Grade " and asked for its subjects.
TEST_F(MarksPagesTest, MarkSetupChoosesOnlyAGradeItOffers) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
    const struct {
        Json grade;
        const char *label; // "" for none chosen
    } cases[] = {{"0", "Grade R"}, {0, "Grade R"}, {"10", "Grade 10"}, {10.0, "Grade 10"}, {" 12 ", "Grade 12"},
                 {"", ""}, {"13", ""}, {"Gr 8", ""}, {10.5, ""}, {Json::array(), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.grade.dump());
        backend.clearRequests();
        MarkSetupPage page(Json{{"grade", c.grade}, {"className", "10A"}});
        EXPECT_EQ(page.grade(), c.label);
        if (*c.label) {
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectsPerSchool") == 1; }));
            EXPECT_EQ(sent("getSubjectsPerSchool", "Grade"), c.label);
        } else {
            EXPECT_EQ(page.statusText(), "Please select a grade to display subjects.");
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(backend.count("getSubjectsPerSchool"), 0);
        }
    }
}

// "Show all subjects" is a switch, said with its subtitle; each turn asks for the grade's
// subjects again with the flag it now shows.
TEST_F(MarksPagesTest, MarkSetupShowAllIsASwitchThatReloads) {
    Json drama = subject(4, 91, "Drama");
    drama["Selected"] = 0;
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), drama})));
    MarkSetupPage page(Json{{"grade", "10"}});
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.subjects().size() == 2; }));
    auto *sw = page.findChild<KSwitch *>("markSetupShowAll");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->knob()->accessibleName(), "Show all subjects");
    EXPECT_EQ(sw->knob()->accessibleDescription(), "Include subjects not yet enabled for your school");
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        backend.clearRequests();
        QTest::mouseClick(sw->knob(), Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectsPerSchool") == 1 && !page.isLoading(); }));
        EXPECT_EQ(sent("getSubjectsPerSchool", "ShowAll"), on ? "1" : "0");
        EXPECT_EQ(sw->shown(), on);
        EXPECT_EQ(sw->knob()->isChecked(), on);
        EXPECT_TRUE(testutil::waitUntil([&] {
            int shown = 0;
            for (QLabel *l : page.findChildren<QLabel *>("markSetupNotEnabled"))
                shown += l->isVisibleTo(&page) ? 1 : 0;
            return shown == (on ? 1 : 0);
        }));
    }
}

// A press on a subject's row away from its box (its "Custom" badge, its "Not enabled for your
// school" line) ticks the subject and a second one unticks it, as the box does.
TEST_F(MarksPagesTest, MarkSetupTicksASubjectFromAnywhereOnItsRow) {
    Json drama = subject(4, 91, "Drama", 10, 1);
    drama["Selected"] = 0;
    backend.reply("getSubjectsPerSchool", ok(Json::array({drama})));
    MarkSetupPage page(Json{{"grade", "10"}});
    page.resize(800, 600);
    page.show();
    page.setShowAll(true);
    const auto shownLabel = [&](const QString &text) -> QLabel * {
        for (QLabel *l : page.findChildren<QLabel *>())
            if (l->text() == text && l->isVisibleTo(&page))
                return l;
        return nullptr;
    };
    // The class's own subjects (ticked when they come) are in before the presses.
    ASSERT_TRUE(testutil::waitUntil([&] { return page.selectedSubjectIds().size() == 2; }));
    for (const char *where : {"Not enabled for your school", "Custom"}) {
        SCOPED_TRACE(where);
        for (const bool ticked : {true, false}) {
            QLabel *target = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && (target = shownLabel(where)) != nullptr; }));
            QTest::mouseClick(target, Qt::LeftButton);
            EXPECT_EQ(page.selectedSubjectIds().contains(4), ticked);
            QCheckBox *box = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] {
                for (QCheckBox *b : page.findChildren<QCheckBox *>("markSetupTick"))
                    if (b->isVisibleTo(&page))
                        box = b;
                return box != nullptr && box->isChecked() == ticked;
            }));
        }
    }
}

// The first marks page shows a spinner, not a line of text, while the class's subjects load.
TEST_F(MarksPagesTest, FirstMarksPageShowsASpinnerWhileLoading) {
    backend.hold("getSubjectsFromKlas");
    MarksPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectsFromKlas") >= 1; }));
    int spinning = 0;
    for (LoadingIndicator *l : page.findChildren<LoadingIndicator *>())
        spinning += l->isVisibleTo(&page) ? 1 : 0;
    EXPECT_EQ(spinning, 1);
    for (QLabel *l : page.findChildren<QLabel *>())
        EXPECT_FALSE(l->isVisibleTo(&page) && l->text() == "Loading...");
    backend.release("getSubjectsFromKlas");
    EXPECT_TRUE(testutil::waitForAnswers());
}

// The task list's terms form one segmented row: each segment touches the next, one per term.
TEST_F(MarksPagesTest, TaskListTermsAreOneSegmentedRow) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage page(maths, "Grade 10");
    page.resize(800, 500);
    page.show();
    EXPECT_TRUE(testutil::waitForAnswers());
    QList<QPushButton *> segments;
    ASSERT_TRUE(testutil::waitUntil([&] {
        segments.clear();
        for (int i = 0; i < 4; ++i)
            if (auto *b = page.findChild<QPushButton *>(QStringLiteral("taskTerm%1").arg(i)); b && b->isVisible())
                segments << b;
        return segments.size() == 4;
    }));
    for (int i = 0; i + 1 < segments.size(); ++i)
        EXPECT_EQ(segments[i]->geometry().right() + 1, segments[i + 1]->geometry().left()) << i;
}

// While the grade's subjects or the term's tasks are out, a spinner stands where the list will be,
// and goes once they are shown.
TEST_F(MarksPagesTest, MarkSetupAndTaskListShowASpinnerWhileLoading) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 40, 50)})));
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    const auto spinning = [](QWidget *page) {
        int shown = 0;
        for (LoadingIndicator *l : page->findChildren<LoadingIndicator *>())
            shown += l->isVisibleTo(page) ? 1 : 0;
        return shown;
    };
    const struct Case {
        const char *action;
        std::function<QWidget *()> open;
        const char *item; // an object shown once the list is in
    } cases[] = {{"getSubjectsPerSchool", [] { return new MarkSetupPage(Json{{"grade", "10"}}); }, "markSetupSubject"},
                 {"getSubjectCriteriaV2", [&] { return new TaskManagementPage(maths, "Grade 10"); }, "taskCard"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        backend.hold(c.action);
        std::unique_ptr<QWidget> page(c.open());
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) >= 1; }));
        EXPECT_EQ(spinning(page.get()), 1);
        backend.release(c.action);
        ASSERT_TRUE(testutil::waitUntil([&] {
            for (QWidget *w : page->findChildren<QWidget *>(QString::fromLatin1(c.item)))
                if (w->isVisibleTo(page.get()))
                    return true;
            return false;
        }));
        EXPECT_EQ(spinning(page.get()), 0);
        EXPECT_TRUE(testutil::waitForAnswers());
        backend.clearRequests();
    }
}

// Mark Setup's SASAMS note and the task list's note each open with an information icon; the
// SASAMS note is left out for a school that runs its own marks set-up.
TEST_F(MarksPagesTest, MarkSetupAndTaskNotesShowTheirInformationIcon) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    const auto iconOf = [](QWidget *banner) {
        for (QLabel *l : banner->findChildren<QLabel *>())
            if (l->text() == QString(QChar(MaterialIcons::info)))
                return true;
        return false;
    };
    const struct Case {
        const char *name;
        std::optional<bool> custom;
        const char *banner, *text; // banner "" when none is shown
    } cases[] = {{"mark setup, marks set-up never loaded", std::nullopt, "markSetupSasams",
                  "SASAMS subjects are auto-detected based on class grade. You can modify them here if needed."},
                 {"mark setup, own marks set-up", true, "", ""},
                 {"task list", std::nullopt, "taskInfo", "You can add, edit, and delete assessment tasks."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        classes->customMarksEnabled = c.custom;
        std::unique_ptr<QWidget> page(QByteArray(c.name).startsWith("task")
                                          ? static_cast<QWidget *>(new TaskManagementPage(maths, "Grade 10"))
                                          : new MarkSetupPage(Json{{"grade", "10"}}));
        if (!*c.banner) {
            EXPECT_EQ(page->findChild<QWidget *>("markSetupSasams"), nullptr);
            continue;
        }
        auto *banner = page->findChild<QWidget *>(QString::fromLatin1(c.banner));
        ASSERT_NE(banner, nullptr);
        EXPECT_TRUE(iconOf(banner));
        auto *text = banner->findChild<QLabel *>(QString::fromLatin1(c.banner) + "Text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), c.text);
        EXPECT_TRUE(testutil::waitForAnswers());
    }
    classes->customMarksEnabled = std::nullopt;
}

// A subject ticked from the keyboard keeps the keyboard on its box (it went to Back, which the
// next Space pressed, leaving the page and its ticks), and Tab goes on to the next subject.
TEST_F(MarksPagesTest, MarkSetupTicksFromTheKeyboardOneAfterAnother) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(3, 1, "English"),
                                                          subject(9, 90, "Robotics", 10, 1)})));
    MarkSetupPage page(Json{{"grade", "10"}});
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    const auto tick = [&](const char *name) -> QCheckBox * {
        for (QCheckBox *t : page.findChildren<QCheckBox *>(QStringLiteral("markSetupTick")))
            if (t->accessibleName() == QLatin1String(name) && t->isVisibleTo(&page))
                return t;
        return nullptr;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.selectedSubjectIds().size() == 2 && tick("English"); }));
    QCheckBox *english = tick("English");
    ASSERT_FALSE(english->isChecked());
    english->setFocus();
    QTest::keyClick(english, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return tick("English") && tick("English")->isChecked(); }));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), tick("English"));
    EXPECT_EQ(page.selectedSubjectIds(), (QList<int>{1, 2, 3}));
    // On to English's "Manage Tasks", then Robotics' box: Space ticks it, the keyboard stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tick("Robotics"));
    QTest::keyClick(tick("Robotics"), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return tick("Robotics") && tick("Robotics")->isChecked(); }));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), tick("Robotics"));
    EXPECT_EQ(page.selectedSubjectIds(), (QList<int>{1, 2, 3, 9}));
}

// A grade's subjects that cannot be read (refused, an error status, no answer) are not "none": the
// page says they could not be loaded, keeps the school's list held before, and Retry asks again.
TEST_F(MarksPagesTest, MarkSetupSubjectsThatCannotBeReadAreNotNone) {
    struct Case {
        const char *name;
        Json body;
        int status;
        bool drop;
    };
    for (const Case &c : {Case{"refused", Json{{"success", false}, {"desc", "No access"}}, 200, false},
                          Case{"error status", Json::object(), 500, false}, Case{"no answer", Json::object(), 200, true},
                          Case{"a row that cannot be read", ok(Json::array({subject(1, 7, "Mathematics"), Json{{"Id", "x"}}})), 200, false}}) {
        SCOPED_TRACE(c.name);
        backend.reset();
        auto *classes = Di::tryFind<ClassController>();
        ASSERT_TRUE(classes);
        SubjectModal held;
        held.id = 5;
        held.name = QStringLiteral("History");
        classes->schoolSubjects.set({held});
        backend.reply("getSubjectsPerSchool", c.body, c.status);
        if (c.drop)
            backend.dropConnection("getSubjectsPerSchool");
        MarkSetupPage page(Json{{"grade", "10"}, {"className", "10A"}});
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSubjectsPerSchool") >= 1 && !page.isLoading(); }, testutil::scaledWaitMs(15000)));
        EXPECT_EQ(page.statusText(), QString()); // neither "No subjects found" line
        auto *failed = page.findChild<QLabel *>(QStringLiteral("markSetupLoadFailedText"));
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->text(), "The subjects of this grade could not be loaded.");
        EXPECT_EQ(classes->schoolSubjects.get().size(), 1);

        backend.reset();
        backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
        auto *retry = page.findChild<QAbstractButton *>(QStringLiteral("markSetupRetry"));
        ASSERT_TRUE(retry);
        EXPECT_FALSE(retry->accessibleName().isEmpty());
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.subjects().size() == 1; }));
        EXPECT_EQ(sent("getSubjectsPerSchool", "Grade"), "Grade 10");
        EXPECT_FALSE(page.findChild<QLabel *>(QStringLiteral("markSetupLoadFailedText")) &&
                     page.findChild<QLabel *>(QStringLiteral("markSetupLoadFailedText"))->isVisibleTo(&page));
    }
}

// A reply that sends a page on (no subjects: Mark Setup; subjects saved: the marks page) comes
// while a dialog lies over it, or after the user opened another page from it: that entry stays,
// and the page makes way only once it is the top entry again.
TEST_F(MarksPagesTest, AReplyReplacesOnlyThePageThatWaitedForIt) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
    struct Case {
        const char *name;
        bool setup;  // Mark Setup's Done, else the marks page's subject read
        bool dialog; // a dialog over the page, else a page opened from it
    };
    for (const Case c : {Case{"marks page, dialog", false, true}, Case{"marks page, page", false, false},
                         Case{"mark setup, dialog", true, true}, Case{"mark setup, page", true, false}}) {
        SCOPED_TRACE(c.name);
        Navigator &nav = Navigator::instance();
        const char *action = c.setup ? "addSubjectToVak" : "getSubjectsFromKlas";
        // The marks page Mark Setup opens finds its subjects (and stays); the one tested finds none.
        backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", c.setup ? Json::array({subject(1, 7, "Mathematics")}) : Json::array()}});
        backend.delay("getSubjectsFromKlas", 0);
        QPointer<QWidget> page;
        if (c.setup) {
            auto *setup = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
            page = setup;
            fireAndForget(nav.push([setup] { return setup; }), "setup");
            ASSERT_TRUE(testutil::waitUntil([&] { return !setup->isLoading() && !setup->subjects().isEmpty(); }));
            backend.reply("addSubjectToVak", Json{{"success", true}});
            backend.delay("addSubjectToVak", 300);
            fireAndForget(setup->done(), "done");
        } else {
            backend.delay("getSubjectsFromKlas", 300);
            auto *marks = new MarksPage();
            page = marks;
            fireAndForget(nav.push([marks] { return marks; }), "marks");
        }
        ASSERT_EQ(nav.currentPage(), page.data());
        const int requests = backend.count(action);
        QPointer<QWidget> cover;
        if (c.dialog)
            fireAndForget(nav.showDialog(cover = new QLabel("over")), "cover");
        else
            fireAndForget(nav.push([&cover] { return cover = new QLabel("next"); }), "cover");
        ASSERT_EQ(nav.topWidget(), cover.data());
        EXPECT_TRUE(testutil::waitForAnswers()); // the reply has come
        EXPECT_GE(backend.count(action), requests);
        EXPECT_EQ(nav.topWidget(), cover.data()) << (nav.topWidget() ? nav.topWidget()->metaObject()->className() : "none") << " "
                                                 << (nav.topWidget() ? nav.topWidget()->objectName().toStdString() : "") << " depth " << nav.depth();
        ASSERT_TRUE(page);
        nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] {
            return c.setup ? qobject_cast<MarksPage *>(nav.currentPage()) != nullptr
                           : qobject_cast<MarkSetupPage *>(nav.currentPage()) != nullptr;
        }));
        EXPECT_FALSE(nav.hasPage(QStringLiteral("/next")));
        nav.backUntil(QString());
    }
}

// In a wide window the controls keep to the page column, centred, instead of spanning the window.
TEST_F(MarksPagesTest, CaptureAndSetupKeepToThePageColumnInAWideWindow) {
    const auto inColumn = [](QWidget *page, const char *name) {
        page->resize(1920, 1080);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        auto *w = page->findChild<QWidget *>(QString::fromLatin1(name));
        if (!w || !w->isVisible())
            return testing::AssertionFailure() << name << " not shown";
        const int left = w->mapTo(page, QPoint(0, 0)).x(), right = page->width() - left - w->width();
        if (w->width() > KitLayout::maxPageWidth || std::abs(left - right) > 1)
            return testing::AssertionFailure() << name << " spans x " << left << "+" << w->width();
        return testing::AssertionSuccess();
    };
    auto capture = openCapture();
    EXPECT_TRUE(inColumn(capture.get(), "marksSave"));
    EXPECT_TRUE(inColumn(capture.get(), "marksList"));
    MarkSetupPage setup(Json{{"className", "10A"}});
    setup.show();
    EXPECT_TRUE(inColumn(&setup, "markSetupDone"));
    EXPECT_TRUE(inColumn(&setup, "markSetupGrade"));
}

// Delete pressed again on a task whose delete is still out sends nothing more (nor asks again).
TEST_F(MarksPagesTest, TaskManagementSendsOneDeleteForATaskPressedTwice) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 30, 50)})));
    TaskManagementPage page(maths, "Grade 10");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.tasks().size() == 1; }));
    const SubjectCriterionModel task = page.tasks()[0];
    deleteConfirmedTwice("deleteSubjectCriterion", [&] { return page.confirmDeleteTask(task); });
    EXPECT_EQ(toastTexts().count("Success: Task deleted"), 1);
}

// The same for a custom subject on Mark Setup: one delete, however often it is pressed while out.
TEST_F(MarksPagesTest, MarkSetupSendsOneDeleteForACustomSubjectPressedTwice) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Robotics", 10, 1)})));
    MarkSetupPage page(Json{{"grade", "10"}, {"className", "10A"}});
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.subjects().size() == 1; }));
    const SubjectModal robotics = page.subjects()[0];
    deleteConfirmedTwice("deleteCustomSubject", [&] { return page.confirmDeleteCustomSubject(robotics); });
}

// A refusal with the school's reason ("desc") is shown by the gateway: Mark Setup does not show it
// a second time. One the gateway does not show (only an "error") Mark Setup shows, once.
TEST_F(MarksPagesTest, MarkSetupTellsARefusalOnce) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(9, 90, "Robotics", 10, 1)})));
    MarkSetupPage page(Json{{"grade", "10"}, {"className", "10A"}});
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.subjects().size() == 2 && page.selectedSubjectIds().size() == 2; }));
    const SubjectModal robotics = page.subjects()[1];
    const struct {
        const char *name;
        Json reply;
        const char *told;
    } replies[] = {
        {"reason shown by the gateway", Json{{"success", false}, {"desc", "Class is locked"}}, "Error: Class is locked"},
        {"error only", Json{{"success", false}, {"error", "Subject in use"}}, "Error: Subject in use"},
    };
    for (const auto &r : replies) {
        SCOPED_TRACE(r.name);
        backend.reply("addSubjectToVak", r.reply);
        backend.reply("deleteCustomSubject", r.reply);
        backend.reply("addCustomSubject", r.reply);

        toaster.shown.clear();
        await(page.done());
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), r.told) << "done";

        toaster.shown.clear();
        auto deleting = page.confirmDeleteCustomSubject(robotics);
        ASSERT_TRUE(press("marksDialogDelete"));
        await(std::move(deleting));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), r.told) << "delete";

        toaster.shown.clear();
        auto adding = page.showAddCustomSubjectDialog();
        QPointer<MarksDialog> d = openDialog();
        ASSERT_TRUE(d);
        d->fieldEdit(0)->setText("drama");
        const int sentBefore = backend.count("addCustomSubject");
        ASSERT_TRUE(press("marksDialogConfirm"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addCustomSubject") > sentBefore && !toastTexts().isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), r.told) << "add";
        ASSERT_TRUE(press("marksDialogCancel"));
        await(std::move(adding));
    }
}

// Offline, Mark Setup's writes are kept on this computer to be sent later: the school has none of
// them yet, so none is told as done, the ticks stay as the teacher left them and the lists (which
// cannot be read offline) stay as they are.
TEST_F(MarksPagesTest, MarkSetupWritesKeptOfflineAreNotToldAsDone) {
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics"), subject(9, 90, "Robotics", 10, 1)})));
    auto *page = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
    Navigator::instance().push([page] { return page; });
    QPointer<MarkSetupPage> alive(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->subjects().size() == 2 && page->selectedSubjectIds().size() == 2; }));
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.clearRequests();
    toaster.shown.clear();

    auto adding = page->showAddCustomSubjectDialog();
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->setText("drama");
    ASSERT_TRUE(press("marksDialogConfirm"));
    await(std::move(adding));
    EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");

    toaster.shown.clear();
    const SubjectModal robotics = page->subjects()[1];
    page->toggle(robotics);
    ASSERT_EQ(page->selectedSubjectIds(), (QList<int>{1, 2, 9}));
    auto deleting = page->confirmDeleteCustomSubject(robotics);
    ASSERT_TRUE(press("marksDialogDelete"));
    await(std::move(deleting));
    EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");
    EXPECT_EQ(page->subjects().size(), 2); // the school still has it
    EXPECT_EQ(page->selectedSubjectIds(), (QList<int>{1, 2})); // not linked to the class once it goes

    toaster.shown.clear();
    await(page->done());
    EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");
    EXPECT_EQ(queue.endpoints, (QStringList{"addCustomSubject", "deleteCustomSubject", "addSubjectToVak"}));
    EXPECT_EQ(backend.count("getSubjectsPerSchool"), 0);
    setOnline(true);
}

// Offline, a task added, edited or deleted is kept on this computer to be sent later: it is not told
// as added, updated or deleted, and the term's tasks (which cannot be read offline) stay shown.
TEST_F(MarksPagesTest, TaskManagementWritesKeptOfflineAreNotToldAsDone) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 40, 50)})));
    TaskManagementPage page(maths, "Grade 10");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.tasks().size() == 1; }));
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.clearRequests();
    const std::function<QCoro::Task<>()> steps[] = {
        [&] { return page.showAddTaskDialog(); }, [&] { return page.showEditTaskDialog(page.tasks()[0]); },
        [&] { return page.confirmDeleteTask(page.tasks()[0]); }};
    const char *buttons[] = {"marksDialogConfirm", "marksDialogConfirm", "marksDialogDelete"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(buttons[i]);
        toaster.shown.clear();
        QCoro::Task<> step = steps[i]();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        if (i == 0) {
            d->fieldEdit(0)->setText("Test 2");
            d->fieldEdit(1)->setText("30");
        }
        ASSERT_TRUE(press(buttons[i]));
        await(std::move(step));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");
        EXPECT_EQ(page.cardTexts(), (QStringList{"Test 1 | Weight: 40.0%  |  Max: 50"}));
    }
    EXPECT_EQ(queue.endpoints, (QStringList{"addSubjectCriterion", "updateSubjectCriterion", "deleteSubjectCriterion"}));
    EXPECT_EQ(backend.count("getSubjectCriteriaV2"), 0);
    setOnline(true);
}

// Offline, a criterion or sub-task added, edited or deleted from the capture page is kept on this
// computer to be sent later, yet the page said nothing and read the subject again, which offline
// showed its tasks as not loadable in place of the marks; it now says so and stays as it was.
TEST_F(MarksPagesTest, CaptureEditsKeptOfflineAreNotToldAsDone) {
    auto page = openCapture();
    const SubjectCriterionModel exam = page->state().entries()[2].row, research = page->state().entries()[0].rows[0];
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.clearRequests();
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        QStringList presses;
    } steps[] = {
        {"add criterion", [&] { return page->showAddCriterionDialog(); }, {"marksDialogConfirm"}},
        {"add sub-task", [&] { return page->showAddActivityDialog(exam); }, {"marksDialogConfirm"}},
        {"edit sub-task", [&] { return page->showEditActivityDialog(research); }, {"marksDialogConfirm"}},
        {"edit criterion", [&] { return page->showEditCriterionDialog(exam); }, {"marksDialogConfirm"}},
        {"delete sub-task", [&] { return page->showEditActivityDialog(research); }, {"marksDialogDelete", "marksDialogDelete"}},
        {"delete criterion", [&] { return page->showEditCriterionDialog(exam); }, {"marksDialogDelete", "marksDialogDelete"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        toaster.shown.clear();
        QCoro::Task<> open = step.open();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        d->fieldEdit(0)->setText("Task");
        if (QLineEdit *weighting = d->fieldEdit(1); weighting && weighting->text().isEmpty())
            weighting->setText("30");
        MarksDialog *pressed = nullptr;
        for (const QString &button : step.presses) { // a delete asks first, in a dialog of its own
            ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<MarksDialog>() && KitModal::top<MarksDialog>() != pressed; }));
            pressed = KitModal::top<MarksDialog>();
            ASSERT_TRUE(press(button.toLatin1().constData()));
        }
        await(std::move(open));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Saved offline: Saved locally. Will sync when online.");
        EXPECT_EQ(page->state().entries().size(), 3);
        EXPECT_TRUE(page->tasksFailedView()->isHidden());
        EXPECT_FALSE(page->markGrid()->isHidden());
    }
    EXPECT_EQ(queue.endpoints, (QStringList{"addSubjectCriterion", "addSubjectCriteriaActivity", "updateSubjectCriteriaActivity",
                                            "updateSubjectCriterion", "deleteSubjectCriteriaActivity", "deleteSubjectCriterion"}));
    EXPECT_EQ(backend.count("getSubjectCriteriaV2"), 0);
    setOnline(true);
}

// A custom subject deleted from the keyboard: the keyboard goes to the box of the subject taking its
// place (the one before it when it was the last, "Add Custom" when none is left), not to another
// custom subject's Delete, where the next Space asked to delete that one.
TEST_F(MarksPagesTest, MarkSetupDeleteFromTheKeyboardLeavesItOnTheNextSubjectsBox) {
    const Json robotics = subject(11, 90, "Robotics", 10, 1), drama = subject(2, 91, "Drama", 10, 1), coding = subject(13, 92, "Coding", 10, 1);
    backend.reply("getSubjectsPerSchool", ok(Json::array({robotics, drama, coding})));
    backend.reply("deleteCustomSubject", Json{{"success", true}});
    ASSERT_NO_FATAL_FAILURE(deleteFromTheKeyboard(new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}}),
                                                  [](const MarkSetupPage &p) { return p.subjects().size(); }, "markSetupDeleteSubject",
                                                  "getSubjectsPerSchool",
                                                  {{2, Json::array({robotics, coding}), "markSetupTick", 13},
                                                   {13, Json::array({robotics}), "markSetupTick", 11},
                                                   {11, Json::array(), "markSetupAddCustom", 0}}));
    EXPECT_EQ(backend.count("deleteCustomSubject"), 3);
}

// A task deleted from the keyboard: the keyboard goes to the card of the task taking its place (the
// one before it when it was the last, the add button when none is left), not to another task's
// Delete, where the next Space asked to delete that one.
TEST_F(MarksPagesTest, TaskManagementDeleteFromTheKeyboardLeavesItOnTheNextTasksCard) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    const Json test = criterion(1, 7, "Test 1", 30, 50), exam = criterion(2, 9, "Exam", 40, 100), project = criterion(3, 11, "Project", 30, 100);
    backend.reply("getSubjectCriteriaV2", ok(Json::array({test, exam, project})));
    backend.reply("deleteSubjectCriterion", Json{{"success", true}});
    ASSERT_NO_FATAL_FAILURE(deleteFromTheKeyboard(new TaskManagementPage(maths, "Grade 10"),
                                                  [](const TaskManagementPage &p) { return p.tasks().size(); }, "taskDelete",
                                                  "getSubjectCriteriaV2",
                                                  {{9, Json::array({test, project}), "taskCard", 11}, {11, Json::array({test}), "taskCard", 7},
                                                   {7, Json::array(), "taskAdd", 0}}));
    EXPECT_EQ(backend.count("deleteSubjectCriterion"), 3);
}

// The task list's add button is a round button floating over the list's bottom right corner (it
// was a small "+" in the title bar), and the list scrolled to its end leaves the last task's card
// clear of it.
TEST_F(MarksPagesTest, TaskManagementAddFloatsOverTheListsCorner) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    Json tasks = Json::array();
    for (int i = 1; i <= 12; ++i)
        tasks.push_back(criterion(i, 100 + i, "Task", 8, 50));
    backend.reply("getSubjectCriteriaV2", ok(tasks));
    TaskManagementPage page(maths, "Grade 10");
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.tasks().size() == 12; }));
    QCoreApplication::processEvents(); // the cards are shown by a queued call of their layout
    auto *add = page.findChild<QToolButton *>("taskAdd");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->parentWidget(), &page);
    auto *scroll = page.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // In the list's bottom right corner, clear of its scroll bar.
    const QRect list(scroll->viewport()->mapTo(&page, QPoint(0, 0)), scroll->viewport()->size());
    const int margin = 16;
    EXPECT_EQ(add->geometry().bottomRight(), list.bottomRight() - QPoint(margin, margin));
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(QRect(scroll->verticalScrollBar()->mapTo(&page, QPoint(0, 0)), scroll->verticalScrollBar()->size())
                     .intersects(add->geometry()));
    EXPECT_EQ(add->accessibleName(), "Add Assessment Task");
    // Round: its corner shows the page, its middle its own blue.
    const QImage shot = page.grab().toImage();
    const QColor middle = shot.pixelColor(add->geometry().center() + QPoint(0, 12));
    EXPECT_EQ(middle, QColor(0x32, 0x79, 0xB6)) << middle.name().toStdString();
    EXPECT_NE(shot.pixelColor(add->geometry().topLeft() + QPoint(3, 3)), QColor(0x32, 0x79, 0xB6));

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QWidget *last = page.findChildren<QPushButton *>("taskCard").last();
    const QRect lastCard(last->mapTo(&page, QPoint(0, 0)), last->size());
    EXPECT_FALSE(lastCard.intersects(add->geometry())) << "the last card lies under the add button";
    add->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    KitModal::close(KitModal::openContents().last());
}

// Tab goes through the task list in reading order, each card followed by its own Edit and Delete,
// whose names say which task they act on (each was named only "Edit" or "Delete").
TEST_F(MarksPagesTest, TaskManagementTabsThroughEachCardWithItsOwnButtons) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 40, 50), criterion(2, 9, "Exam", 60, 100)})));
    TaskManagementPage page(maths, "Grade 10");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the loading render's controls go
    const QStringList order{"Term 1", "Term 2", "Term 3", "Term 4", "Test 1", "Edit Test 1", "Delete Test 1", "Exam", "Edit Exam", "Delete Exam"};
    // The chips and cards are shown by a queued call of their layout; Tab passes over them till then.
    ASSERT_TRUE(testutil::waitUntil([&] {
        QStringList shown;
        for (const QWidget *w : page.findChildren<QWidget *>())
            if (w->isVisible())
                shown << w->accessibleName();
        return std::all_of(order.begin(), order.end(), [&](const QString &name) { return shown.contains(name); });
    }));
    auto *add = page.findChild<QToolButton *>("taskAdd");
    ASSERT_TRUE(add);
    add->setFocus(Qt::TabFocusReason);
    QStringList walk;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(page.focusWidget(), Qt::Key_Tab);
        walk << (page.focusWidget() ? page.focusWidget()->accessibleName() : QString());
    }
    EXPECT_EQ(walk, order);
}

// A term chosen from the keyboard keeps the keyboard on its chip while the tasks load (it was
// left nowhere: Tab began again at the page's top).
TEST_F(MarksPagesTest, TaskManagementKeepsTheKeyboardOnTheTermChosen) {
    SubjectModal maths;
    maths.id = 1;
    maths.subjectId = 7;
    maths.name = QStringLiteral("Mathematics");
    TaskManagementPage page(maths, QStringLiteral("Grade 10"));
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.cardTexts().isEmpty(); }));
    QPushButton *chip = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (chip = page.findChild<QPushButton *>("taskTerm2")) && chip->isVisible(); }));
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("getSubjectCriteriaV2", "Term") == "Term3" && !page.isLoading(); }));
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the chips built before are gone
    QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ((focus ? focus->objectName() : QString()).toStdString(), "taskTerm2");
}

TEST_F(MarksPagesTest, TaskManagementAddsEditsAndDeletesWithRefusals) {
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    // A task with two sub-tasks comes as two rows: one card.
    backend.reply("getSubjectCriteriaV2", ok(Json::array({criterion(1, 7, "Test 1", 33.333, 50), Json{{"id", 2}, {"CriterionId", 2}},
                                                          criterion(3, 8, "Project", 30, 100, "Research", "20", "50", 31),
                                                          criterion(4, 8, "Project", 30, 100, "Report", "20", "50", 32)})));
    TaskManagementPage page(maths, "Grade R");
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(sent("getSubjectCriteriaV2", "Grade"), "0");
    EXPECT_EQ(page.cardTexts(), (QStringList{"Test 1 | Weight: 33.3%  |  Max: 50", "Untitled | Weight: -%  |  Max: -",
                                             "Project | Weight: 30.0%  |  Max: 100"}));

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
    ASSERT_TRUE(press("marksDialogConfirm")); // a weighting that is no number is not sent
    EXPECT_EQ(d->errorText(), "Weighting must be a number, e.g. 40 or 12.5");
    EXPECT_EQ(backend.count("addSubjectCriterion"), 0);
    d->fieldEdit(1)->setText("40,5");
    ASSERT_TRUE(press("marksDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Weighting over 100"); }));
    EXPECT_EQ(sent("addSubjectCriterion", "Term"), "Term3");
    EXPECT_EQ(sent("addSubjectCriterion", "Weighting"), "40.5");
    ASSERT_TRUE(press("marksDialogCancel")); // the refused dialog stays open
    await(std::move(adding));

    auto deleting = page.confirmDeleteTask(page.tasks()[0]);
    backend.reply("deleteSubjectCriterion", Json{{"success", true}});
    ASSERT_TRUE(press("marksDialogDelete"));
    await(std::move(deleting));
    EXPECT_EQ(sent("deleteSubjectCriterion", "id"), "1");
    EXPECT_EQ(toastTexts().last(), "Success: Task deleted");

    // A task without weighting and score edits from an empty weighting and 100; a bare refusal
    // names the action.
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.tasks().size() == 3; }));
    auto editing = page.showEditTaskDialog(page.tasks()[1]);
    d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->fieldEdit(1)->text(), "");
    EXPECT_EQ(d->fieldEdit(2)->text(), "100");
    d->fieldEdit(0)->setText("Oral"); // a task is not saved without its name
    d->fieldEdit(1)->setText("40%");
    ASSERT_TRUE(press("marksDialogConfirm"));
    EXPECT_EQ(d->errorText(), "Weighting must be a number, e.g. 40 or 12.5");
    EXPECT_EQ(backend.count("updateSubjectCriterion"), 0);
    d->fieldEdit(1)->setText("");
    backend.reply("updateSubjectCriterion", Json{{"success", false}});
    ASSERT_TRUE(press("marksDialogConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Failed to update task"); }));
    EXPECT_EQ(sent("updateSubjectCriterion", "id"), "2");
    ASSERT_TRUE(press("marksDialogCancel")); // the refused dialog stays open
    await(std::move(editing));
}

// A refused edit of a task is said once: the school's reason the gateway has shown is not said
// again by the page; an "error" in other words than the reason still is.
TEST_F(MarksPagesTest, ARefusedTaskEditSaysTheSchoolsReasonOnce) {
    auto capture = openCapture();
    SubjectModal maths;
    maths.subjectId = 7;
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading() && !tasks.tasks().isEmpty(); }));
    const SubjectCriterionModel task = SubjectCriterionModel::fromJson(criterion(6, 12, "Quiz", 40, 50));
    const struct {
        const char *name;
        std::function<QCoro::Task<>()> open;
        Json reply;
        QStringList told;
    } cases[] = {
        {"task list", [&] { return tasks.showEditTaskDialog(task); },
         Json{{"success", false}, {"desc", "Term 2 is closed"}, {"error", "Term 2 is closed"}}, {"Error: Term 2 is closed"}},
        {"capture page", [&] { return capture->showEditCriterionDialog(task); },
         Json{{"success", false}, {"desc", "Term 2 is closed"}, {"error", "Term 2 is closed"}}, {"Error: Term 2 is closed"}},
        {"task list, other words", [&] { return tasks.showEditTaskDialog(task); },
         Json{{"success", false}, {"desc", "Not saved"}, {"error", "Term 2 is closed"}}, {"Error: Not saved", "Error: Term 2 is closed"}},
        {"capture page, other words", [&] { return capture->showEditCriterionDialog(task); },
         Json{{"success", false}, {"desc", "Not saved"}, {"error", "Term 2 is closed"}}, {"Error: Not saved", "Error: Term 2 is closed"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("updateSubjectCriterion", c.reply);
        toaster.shown.clear();
        auto shown = c.open();
        ASSERT_TRUE(openDialog());
        ASSERT_TRUE(press("marksDialogConfirm"));
        // The page's own message follows the gateway's at once, when the reply is read.
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().size() >= c.told.size(); }));
        EXPECT_EQ(toastTexts(), c.told);
        ASSERT_TRUE(press("marksDialogCancel")); // the refused dialog stays open
        await(std::move(shown));
    }
}

// The edit dialogs offer a task's stored weighting as it is, so an edit of something else sends
// it back unchanged; a task without one stays without one.
TEST_F(MarksPagesTest, EditingATaskSendsItsWeightingBackUnchanged) {
    auto capture = openCapture();
    SubjectModal maths;
    maths.subjectId = 7;
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading() && !tasks.tasks().isEmpty(); }));
    const SubjectCriterionModel third = SubjectCriterionModel::fromJson(criterion(6, 12, "Quiz", 33.333, 50));
    const SubjectCriterionModel unweighted = SubjectCriterionModel::fromJson(Json{{"id", 7}, {"CriterionId", 13}, {"Description", "Oral"}});
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> open;
        const char *shown; // the pre-filled weighting, and what an unchanged save sends
    };
    const Case cases[] = {
        {"task list", [&] { return tasks.showEditTaskDialog(third); }, "33.333"},
        {"capture page", [&] { return capture->showEditCriterionDialog(third); }, "33.333"},
        {"task list, no weighting", [&] { return tasks.showEditTaskDialog(unweighted); }, ""},
        {"capture page, no weighting", [&] { return capture->showEditCriterionDialog(unweighted); }, ""},
    };
    backend.reply("updateSubjectCriterion", Json{{"success", true}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        auto shown = c.open();
        MarksDialog *d = openDialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->fieldEdit(1)->text(), c.shown);
        d->fieldEdit(0)->setText("Renamed");
        ASSERT_TRUE(press("marksDialogConfirm"));
        await(std::move(shown));
        ASSERT_EQ(backend.count("updateSubjectCriterion"), 1);
        EXPECT_EQ(sent("updateSubjectCriterion", "Description"), "Renamed");
        EXPECT_EQ(sent("updateSubjectCriterion", "Weighting"), c.shown);
    }
}

TEST_F(MarksPagesTest, DialogsKeepWhatWasTypedUntilTheirWriteIsConfirmed) {
    auto capture = openCapture();
    const SubjectCriterionModel research = capture->state().entries()[0].rows[0];
    const SubjectCriterionModel exam = capture->state().entries()[2].row;
    SubjectModal maths;
    maths.subjectId = 7;
    maths.name = "Mathematics";
    TaskManagementPage tasks(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !tasks.isLoading() && !tasks.tasks().isEmpty(); }));
    backend.reply("getSubjectsPerSchool", ok(Json::array({subject(1, 7, "Mathematics")})));
    auto *setup = new MarkSetupPage(Json{{"grade", "10"}, {"className", "10A"}});
    Navigator::instance().push([setup] { return setup; });
    ASSERT_TRUE(testutil::waitUntil([&] { return !setup->isLoading() && !setup->subjects().isEmpty(); }));

    struct Dialog {
        const char *name;
        std::function<QCoro::Task<>()> open;
        const char *write;
        QStringList typed;
        const char *reload;  // what a confirmed write reloads
        const char *success; // its toast, if any
    };
    const Dialog dialogs[] = {
        {"add criterion", [&] { return capture->showAddCriterionDialog(); }, "addSubjectCriterion", {"Oral", "12.5", "20"},
         "getSubjectCriteriaV2", nullptr},
        {"add subtask", [&] { return capture->showAddActivityDialog(exam); }, "addSubjectCriteriaActivity", {"Test 2", "40", "25"},
         "getSubjectCriteriaV2", nullptr},
        {"edit subtask", [&] { return capture->showEditActivityDialog(research); }, "updateSubjectCriteriaActivity",
         {"Research 2", "30", "60"}, "getSubjectCriteriaV2", nullptr},
        {"edit criterion", [&] { return capture->showEditCriterionDialog(exam); }, "updateSubjectCriterion", {"Final", "45", "120"},
         "getSubjectCriteriaV2", nullptr},
        {"add task", [&] { return tasks.showAddTaskDialog(); }, "addSubjectCriterion", {"Project", "20", "50"}, "getSubjectCriteriaV2",
         "Success: Task added"},
        {"edit task", [&] { return tasks.showEditTaskDialog(tasks.tasks()[0]); }, "updateSubjectCriterion", {"Test 1b", "35", "60"},
         "getSubjectCriteriaV2", "Success: Task updated"},
        {"add custom subject", [&] { return setup->showAddCustomSubjectDialog(); }, "addCustomSubject", {"robotics club"},
         "getSubjectsPerSchool", "Success: Custom subject \"Robotics Club\" added"},
    };
    // Each reply in turn to the same open dialog: a refusal and a server error keep it open with
    // the texts and show the error; the confirmed write closes it.
    struct Reply {
        StandInReply reply;
        const char *error; // the toast's start; none: confirmed
    };
    const Reply replies[] = {
        {StandInReply::json(Json{{"success", false}, {"desc", "No"}}), "Error: No"},
        {StandInReply::json(Json{{"success", true}}, 500), "Error: "},
        {StandInReply::json(Json{{"success", true}}), nullptr},
    };
    for (const Dialog &dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        auto shown = dialog.open();
        QPointer<MarksDialog> d = openDialog();
        ASSERT_TRUE(d);
        for (int i = 0; i < dialog.typed.size(); ++i)
            d->fieldEdit(i)->setText(dialog.typed[i]);
        QPointer<QPushButton> confirm = d->findChild<QPushButton *>("marksDialogConfirm");
        for (const Reply &r : replies) {
            SCOPED_TRACE(r.error ? r.error : "confirmed");
            backend.replySequence(dialog.write, {r.reply});
            toaster.shown.clear();
            const int writes = backend.count(dialog.write), reloads = backend.count(dialog.reload);
            ASSERT_TRUE(confirm);
            confirm->click();
            if (confirm)
                confirm->click(); // a second press while the write runs sends nothing
            if (!r.error) {
                await(std::move(shown));
                EXPECT_FALSE(KitModal::top<MarksDialog>());
                EXPECT_EQ(backend.count(dialog.write), writes + 1);
                EXPECT_GT(backend.count(dialog.reload), reloads);
                if (dialog.success) {
                    EXPECT_TRUE(toastTexts().contains(dialog.success)) << toastTexts().join('|').toStdString();
                }
                break;
            }
            ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && backend.count(dialog.write) > writes; }));
            EXPECT_TRUE(toastTexts().last().startsWith(r.error)) << toastTexts().join('|').toStdString();
            ASSERT_EQ(KitModal::top<MarksDialog>(), d.data());
            EXPECT_EQ(d->values(), dialog.typed);
            EXPECT_TRUE(testutil::waitUntil([&] { return confirm && confirm->isEnabled(); }));
            EXPECT_EQ(backend.count(dialog.write), writes + 1);
        }
    }
}

TEST_F(MarksPagesTest, ADialogDismissedWhileItsWriteRunsStillReloadsWhenItIsConfirmed) {
    SubjectModal maths;
    maths.subjectId = 7;
    TaskManagementPage page(maths, "Grade 10");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    auto adding = page.showAddTaskDialog();
    MarksDialog *d = openDialog();
    ASSERT_TRUE(d);
    d->fieldEdit(0)->setText("Project");
    backend.reply("addSubjectCriterion", Json{{"success", true}});
    backend.delay("addSubjectCriterion", 200);
    const int loads = backend.count("getSubjectCriteriaV2");
    ASSERT_TRUE(press("marksDialogConfirm"));
    KitModal::close(d); // Escape or a tap outside
    await(std::move(adding));
    EXPECT_EQ(backend.count("addSubjectCriterion"), 1);
    EXPECT_TRUE(toastTexts().contains("Success: Task added"));
    EXPECT_GT(backend.count("getSubjectCriteriaV2"), loads);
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

TEST_F(MarksPagesTest, ClassMarksPdfOfAClassThatFitsHasOneColumnPerTitleAcrossThePage) {
    // Equal columns across the 802 points between the margins: every title on every page, each
    // title and cell at its column's left edge (padding 2), the class over two pages.
    for (int columns : {3, 22}) {
        SCOPED_TRACE(columns);
        const QList<QStringList> rows = classTable(60, columns);
        const QByteArray pdf = ClassMarksPdf::generate(rows, "10A - Mathematics Marks");
        // Boxes of the titles and the first and last learners' cells.
        const QStringList boxed = rows[0] + rows[1] + rows.last();
        const QList<QList<PdfWord>> pages = pdfWords(pdf, classTableWords(), [&](const QString &w) { return boxed.contains(w); });
        ASSERT_EQ(pages.size(), 2);
        EXPECT_TRUE(pdfText(pdf, 0).startsWith("10A-MathematicsMarksNoName"));
        const double width = 802.0 / columns;
        QHash<QString, QRectF> seen;
        for (const QList<PdfWord> &page : pages) {
            QStringList titles;
            for (const PdfWord &w : page) {
                if (rows[0].contains(w.text)) {
                    titles << w.text;
                    const int c = int(rows[0].indexOf(w.text));
                    EXPECT_NEAR(w.box.left(), 20 + c * width + 2, 1.0) << w.text.toStdString();
                }
                seen.insert(w.text, w.box);
            }
            EXPECT_EQ(titles, rows[0]);
        }
        for (const QStringList &row : rows.mid(1))
            for (int c = 0; c < columns; ++c) {
                ASSERT_TRUE(seen.contains(row[c])) << row[c].toStdString();
                if (row == rows[1] || row == rows.last()) {
                    EXPECT_NEAR(seen[row[c]].left(), 20 + c * width + 2, 1.0) << row[c].toStdString();
                }
            }
    }
}

TEST_F(MarksPagesTest, ClassMarksPdfColumnGroups) {
    // {columns, groups}: one group while every column keeps the minimum width across 802 points
    // (22 columns), then the number and name lead every group of the rest, in order.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {3, 1}, {22, 1}, {23, 2}, {42, 2}, {43, 3}, {167, 9}};
    for (const auto &[columns, count] : cases) {
        SCOPED_TRACE(columns);
        const QList<QList<int>> groups = ClassMarksPdf::columnGroups(columns, 802);
        ASSERT_EQ(groups.size(), count);
        QList<int> order;
        for (const QList<int> &g : groups) {
            EXPECT_GE(802.0 / g.size(), ClassMarksPdf::kMinColumnWidth);
            if (count > 1) {
                ASSERT_GT(g.size(), 2);
                EXPECT_EQ(g.mid(0, 2), (QList<int>{0, 1}));
                order << g.mid(2);
            } else {
                order << g;
            }
        }
        if (count > 1)
            order = QList<int>{0, 1} + order;
        for (int c = 0; c < order.size(); ++c)
            EXPECT_EQ(order[c], c);
        EXPECT_EQ(order.size(), columns);
    }
}

TEST_F(MarksPagesTest, ClassMarksPdfSplitsAWideTableIntoGroupsLedByTheLearner) {
    // 100 columns would be 8 points wide: groups of the number, the name and the next run of
    // columns, each group over its own pages with its titles repeated, the groups in order.
    const QList<QStringList> rows = classTable(60, 100);
    const QByteArray pdf = ClassMarksPdf::generate(rows, "10A - Mathematics Marks");
    const QList<QList<PdfWord>> pages = pdfWords(pdf, classTableWords(), [&](const QString &w) { return rows[0].contains(w); });
    ASSERT_GT(pages.size(), 5);
    EXPECT_TRUE(pdfText(pdf, 0).startsWith("10A-MathematicsMarksNoName"));
    auto column = [](const QString &title) { return title.mid(3).toInt(); };
    QSet<QString> seen;
    QStringList last;
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        QStringList titles;
        QList<double> lefts;
        int learner = -1;
        for (const PdfWord &w : pages[p]) {
            seen << w.text;
            if (rows[0].contains(w.text)) {
                titles << w.text;
                lefts << w.box.left();
            } else if (w.text.startsWith(QLatin1String("Ann"))) {
                learner = w.text.mid(3).toInt();
            } else if (w.text.startsWith(QLatin1Char('r'))) {
                // Every row's cells follow its learner's name.
                EXPECT_EQ(w.text.mid(1).section(QLatin1Char('c'), 0, 0).toInt(), learner) << w.text.toStdString();
            }
        }
        // Equal columns, none narrower than the minimum, led by the number and the name.
        ASSERT_GT(titles.size(), 2);
        EXPECT_EQ(titles.mid(0, 2), (QStringList{"No", "Name"}));
        const double width = 802.0 / titles.size();
        EXPECT_GE(width, ClassMarksPdf::kMinColumnWidth);
        for (int c = 0; c < titles.size(); ++c) {
            EXPECT_NEAR(lefts[c], 20 + c * width + 2, 1.0) << titles[c].toStdString();
            if (c > 2) {
                EXPECT_EQ(column(titles[c]), column(titles[c - 1]) + 1);
            }
        }
        // A group's later pages repeat its titles; the next group takes up where it ended.
        if (p == 0) {
            EXPECT_EQ(column(titles[2]), 2);
        } else if (titles != last) {
            EXPECT_EQ(column(titles[2]), column(last.last()) + 1);
        }
        last = titles;
    }
    EXPECT_EQ(column(last.last()), 99);
    for (const QStringList &row : rows)
        for (const QString &cell : row)
            EXPECT_TRUE(seen.contains(cell)) << cell.toStdString();
}

TEST_F(MarksPagesTest, EnterTakesTheMarkAndGoesOnToTheNextLearner) {
    auto page = openCapture();
    MarksCriteriaBar *bar = page->criteriaBar();
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualRect(bar->model()->index(1, 0)).center());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->state().selectedCriterion == 1; }));
    ASSERT_EQ(page->markRowCount(), 3);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    // Tab from the first learner's field opens the second's, its text selected.
    QLineEdit *first = page->markEditor(0);
    ASSERT_TRUE(first);
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    QCoreApplication::processEvents();
    // Keys one at a time with the window's events between them, as from a keyboard.
    const auto press = [](int key) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, Qt::Key(key));
        QCoreApplication::processEvents();
    };
    for (int key : {Qt::Key_3, Qt::Key_0, Qt::Key_Return, Qt::Key_4, Qt::Key_Return})
        press(key);
    EXPECT_EQ(page->markText(1), "30");
    EXPECT_EQ(page->markText(2), "4");
    // On the last learner Enter takes the mark and stays there.
    auto *last = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    EXPECT_TRUE(last == nullptr || last->accessibleName() == "Marks Cara Nel");
    // The grid takes its current row back once the last field's commit has run (a queued turn a
    // loaded machine may not have reached yet).
    EXPECT_TRUE(testutil::waitUntil([&] { return page->markGrid()->currentIndex().row() == 2; }))
        << page->markGrid()->currentIndex().row();
}

// Escape in a mark field gives up what was typed there: the field holds what it held when it
// opened (the stored mark, or nothing), and the keyboard stays on that learner.
TEST_F(MarksPagesTest, EscapeInAMarkFieldPutsBackWhatItHeld) {
    auto page = openCapture();
    MarksCriteriaBar *bar = page->criteriaBar();
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualRect(bar->model()->index(1, 0)).center());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->state().selectedCriterion == 1; }));
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    EXPECT_TRUE(testutil::waitForAnswers()); // the page's reads land
    const struct {
        int learner;
        const char *typed, *held;
    } cases[] = {{0, "3", "45"}, {1, "12", ""}, {0, "", "45"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit *field = page->markEditor(c.learner);
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        ASSERT_EQ(page->markText(c.learner), c.typed);
        ASSERT_EQ(page->markGrid()->currentIndex().row(), c.learner);
        QTest::keyClick(field, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->markText(c.learner), c.held);
        EXPECT_EQ(page->markGrid()->currentIndex().row(), c.learner);
        EXPECT_TRUE(page->markGrid()->hasFocus() || page->markGrid()->isAncestorOf(QApplication::focusWidget()));
    }
}

// A read of the page's landing while a mark is typed shows the rows anew: the field stays open on
// its learner with what was typed, and the next keys go on into it.
TEST_F(MarksPagesTest, AReadLandingWhileAMarkIsTypedKeepsTheFieldOpen) {
    auto page = openCapture();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    MarksCriteriaBar *bar = page->criteriaBar();
    const QModelIndex test = bar->model()->index(1, 0);
    ASSERT_TRUE(testutil::waitUntil([&] { return bar->indexAt(bar->visualRect(test).center()) == test; })); // laid out
    QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, bar->visualRect(test).center());
    ASSERT_EQ(page->state().selectedCriterion, 1);
    QLineEdit *field = page->markEditor(1);
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_3);
    ASSERT_TRUE(readsAnswered()); // the page's reads land
    auto *now = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(now);
    EXPECT_EQ(now->accessibleName(), "Marks Ben Botha");
    QTest::keyClick(now, Qt::Key_0);
    EXPECT_EQ(page->markText(1), "30");
}

// Going from a task with sub-tasks to one without and back (the totals column hidden and shown
// again) leaves the list's columns as wide as they are drawn: a click on a learner's mark field
// lands on it (the columns' length came out wrong, at times below zero, and a click then fell in
// no column).
TEST_F(MarksPagesTest, MarkFieldsStayClickableAcrossGroupedAndSingleTasks) {
    auto page = openCapture();
    ASSERT_TRUE(readsAnswered());
    MarksGridView *grid = page->markGrid();
    QHeaderView *columns = grid->horizontalHeader();
    for (const int entry : {1, 0, 1, 0}) {
        SCOPED_TRACE(entry);
        fireAndForget(page->selectEntry(entry), QStringLiteral("select entry"));
        int drawn = 0;
        for (int c = 0; c < columns->count(); ++c)
            drawn += columns->isSectionHidden(c) ? 0 : columns->sectionSize(c);
        EXPECT_EQ(columns->length(), drawn);
    }
    ASSERT_TRUE(readsAnswered());
    const QModelIndex second = grid->model()->index(1, MarksGridModel::MarkColumn);
    ASSERT_TRUE(testutil::waitUntil([&] { return grid->indexAt(grid->visualRect(second).center()) == second; }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(second).center());
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

// Moving to another learner while a mark is typed (a click, an arrow key, a field opened on that
// learner) takes the mark and lands on that learner, not on the one after it.
TEST_F(MarksPagesTest, MovingToAnotherLearnerWhileTypingLandsOnThatLearner) {
    // The moves begin once the page shows the selected sub-task's own marks (only its read has Ben
    // absent). The busy flag is no such point: it goes down when the last transfer ends, and the
    // reply can reach the page a few turns of the event loop later on a busy machine, building
    // the rows anew in the middle of a move.
    const Json none = ok(Json::array());
    backend.replySequence("getMarksAssignments",
                          {StandInReply::json(none), StandInReply::json(none),
                           StandInReply::json(ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                                                   {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}})))});
    auto page = openCapture();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->markText(1) == "A"; }));
    ASSERT_TRUE(readsAnswered());
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    MarksGridView *grid = page->markGrid();
    const std::vector<std::pair<const char *, std::function<void()>>> moves = {
        {"click", [&] {
             // Where the field is seen: rows built anew are laid out from the event loop (the
             // learners' column takes its width there), and a point taken before that can fall
             // outside every cell.
             const QModelIndex second = grid->model()->index(1, MarksGridModel::MarkColumn);
             ASSERT_TRUE(testutil::waitUntil([&] { return grid->indexAt(grid->visualRect(second).center()) == second; }));
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(second).center());
         }},
        {"arrow down", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); }},
        {"field opened", [&] { page->markEditor(1); }},
    };
    for (const auto &[how, move] : moves) {
        SCOPED_TRACE(how);
        QLineEdit *first = page->markEditor(0);
        ASSERT_TRUE(first);
        first->setFocus();
        first->selectAll();
        QTest::keyClick(first, Qt::Key_7);
        move();
        QCoreApplication::processEvents();
        EXPECT_EQ(page->markText(0), "7");
        EXPECT_EQ(grid->currentIndex().row(), 1);
    }
}

// The selected sub-task's marks, read without waiting, can answer at any point of the typing on a
// busy machine: the rows built anew keep the mark typed and the learner moved to.
TEST_F(MarksPagesTest, SubTaskMarksAnsweringWhileTypingKeepTheMarkAndTheMove) {
    const Json absent = ok(Json::array({Json{{"id", "1"}, {"ActivityID", "31"}, {"LearnerID", "T2"}, {"CriterionID", "8"},
                                             {"RawMark", "-1"}, {"Datayear", "2026"}, {"SID", "501"}}}));
    StandInReply late = StandInReply::json(absent);
    late.delayMs = 150;
    for (const bool afterMove : {false, true})
        for (const bool byArrow : {false, true}) {
            SCOPED_TRACE(std::string(afterMove ? "after the move, " : "before the move, ") + (byArrow ? "arrow down" : "field opened"));
            backend.replySequence("getMarksAssignments", {StandInReply::json(absent), StandInReply::json(absent), late});
            backend.clearRequests();
            auto page = openCapture();
            page->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
            QLineEdit *first = page->markEditor(0);
            ASSERT_TRUE(first);
            first->setFocus();
            QTest::keyClick(first, Qt::Key_7);
            if (!afterMove) {
                ASSERT_TRUE(readsAnswered());
            }
            if (byArrow)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            else
                page->markEditor(1);
            if (afterMove) {
                ASSERT_TRUE(readsAnswered());
            }
            EXPECT_EQ(page->markText(0), "7");
            EXPECT_EQ(page->markText(1), "A");
            EXPECT_EQ(page->markGrid()->currentIndex().row(), 1);
            auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            ASSERT_TRUE(field);
            EXPECT_EQ(field->accessibleName(), "Marks Ben Botha");
        }
}

// The school's terms asked for by mark capture and answered after another school was chosen (or
// another user signed in): the page did not keep that answer, yet copied the terms the class
// controller still held, the last school's; it keeps its own until it is opened again.
TEST_F(MarksPagesTest, CaptureShowsNoTermsOfTheLastSchoolOrUser) {
    const struct Case {
        const char *name, *token, *sid;
    } cases[] = {{"another school", kToken, "502"}, {"another user", "another-session", "501"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        classes->customMarksEnabled = true;
        classes->marksTerms = 3;
        classes->marksTermNames = QStringList{"Semester 1", "Semester 2", "Semester 3"};
        StandInReply late = StandInReply::json(ok(Json{{"custom_marks_enabled", 1}, {"marks_terms", 3},
                                                       {"marks_term_names", "[\"Semester 1\",\"Semester 2\",\"Semester 3\"]"}}));
        late.delayMs = 300;
        backend.replySequence("getSchoolMarksConfig", {late});
        const int before = backend.count("getSchoolMarksConfig");
        MarksV2Page page;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getSchoolMarksConfig") > before; }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(page.termLabels().size(), 4) << page.termLabels().join(", ").toStdString();
        EXPECT_FALSE(page.termLabels().join(", ").contains("Semester")) << page.termLabels().join(", ").toStdString();
    }
}

// A class of 120 learners with 80 tasks: the load (the tasks, each task's marks, the grid and the
// cards shown) keeps the window turning, and a keystroke gathers its own task's marks again, not
// every task's (20 ms at each keystroke before, 1 ms now; the first keystroke gathers them all).
TEST_F(MarksPagesTest, CaptureOfALargeClassKeepsTheWindowTurning) {
    const int learners = 120, tasks = 80;
    QList<LearnersModal> list;
    for (int l = 0; l < learners; ++l) {
        LearnersModal m;
        m.id = QString::number(l + 1);
        m.samsNr = QStringLiteral("S%1").arg(500 + l);
        m.toelatingsnommer = QStringLiteral("T%1").arg(l);
        m.fullName = QStringLiteral("Learner %1").arg(l);
        list << m;
    }
    classes->gLearnesList.set(list);
    Json rows = Json::array();
    for (int c = 0; c < tasks; ++c)
        rows.push_back(criterion(c + 1, 100 + c, "Task", 100.0 / tasks, 50));
    backend.reply("getSubjectCriteriaV2", ok(rows));
    backend.replyWith("getMarks", [learners](const StandInRequest &r) {
        Json marks = Json::array();
        const int criterion = r.field("criteriaID").toInt();
        for (int l = 0; l < learners; ++l)
            if ((l + criterion) % 5) // a few learners without a mark yet
                marks.push_back(Json{{"LearnerId", QStringLiteral("S%1").arg(500 + l)},
                                     {"CriterionId", QString::number(criterion)},
                                     {"Mark", QString::number((l * 7 + criterion) % 51)}});
        return StandInReply::json(ok(marks));
    });
    auto page = std::make_unique<MarksV2Page>();
    page->resize(1000, 760);
    page->show();
    QCoreApplication::processEvents(); // the page built and shown, before its replies
    testutil::TurnWatch turn;
    turn.start();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && backend.count("getMarks") == tasks; }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents();
    turn.stop();
    ASSERT_EQ(page->markRowCount(), learners);
    EXPECT_EQ(page->markText(1), QString::number((7 + 100) % 51));
    EXPECT_EQ(page->completionText(0), "80%");
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(50)) << "the load held the window " << turn.longestCpuMs() << " ms";

    QLineEdit *field = page->markEditor(2);
    ASSERT_TRUE(field);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    testutil::drainEvents();
    qint64 worst = 0;
    for (int k = 0; k < 12; ++k) {
        testutil::CpuStopwatch cpu;
        QTest::keyClick(field, k % 3 == 2 ? Qt::Key_Backspace : Qt::Key(Qt::Key_1 + k % 4));
        QCoreApplication::processEvents();
        worst = std::max(worst, cpu.elapsedMs());
    }
    EXPECT_LT(worst, testutil::stallBudgetMs(8)) << "a keystroke held the window " << worst << " ms";
    EXPECT_EQ(page->markText(2), field->text());
    // Every task is pending, as a save sends them, the typed mark with them.
    const Json &pending = page->state().pendingCriterionMarks();
    ASSERT_TRUE(pending.contains("0"));
    EXPECT_EQ(pending["0"].size(), size_t(tasks));
    EXPECT_EQ(pending["0"]["100"].value("S502", std::string()), field->text().toStdString());
}

// A task's name or description is one line: pasted with a line break it was saved with it, and
// the task's column showed two lines. The lines are joined with a blank; a number field still
// takes digits alone.
TEST_F(MarksPagesTest, TaskDialogJoinsAPastedNameIntoOneLine) {
    MarksDialog d(QStringLiteral("Add Task"), QString(),
                  {MarksDialogField{QStringLiteral("Description"), QString(), QString(), false, QStringLiteral("taskDescription"), true},
                   MarksDialogField{QStringLiteral("Max score"), QString(), QString(), true, QStringLiteral("taskMax"), true}},
                  {MarksDialogButton{QStringLiteral("Add"), QStringLiteral("taskAdd")}});
    const std::pair<QString, QString> pasted[] = {
        {"Test 1\nAlgebra", "Test 1 Algebra"}, {"Test 1\r\n", "Test 1"}, {"O'Brien <b>x</b>", "O'Brien <b>x</b>"},
        {QString::fromUtf8("\xd8\xa7\xd8\xae\xd8\xaa\xd8\xa8\xd8\xa7\xd8\xb1\n\xf0\x9f\x93\x90"),
         QString::fromUtf8("\xd8\xa7\xd8\xae\xd8\xaa\xd8\xa8\xd8\xa7\xd8\xb1 \xf0\x9f\x93\x90")}};
    for (const auto &[typed, shown] : pasted) {
        d.fieldEdit(0)->clear();
        d.fieldEdit(0)->insert(typed);
        EXPECT_EQ(d.values().value(0), shown) << typed.toStdString();
    }
    d.fieldEdit(1)->insert(QStringLiteral("50\n"));
    d.fieldEdit(1)->insert(QStringLiteral("50"));
    EXPECT_EQ(d.values().value(1), "50");
}
