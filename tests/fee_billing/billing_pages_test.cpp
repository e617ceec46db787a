// The billing pages through their widgets against the stand-in backend: the wizard's learner
// list and steps, the uninvoiced learners' single invoice and hand-over, the statement
// generator's runs and links, the invoice templates with their form, and family accounts.
#include "billing_world.h"
#include "answers_util.h"
#include "turn_watch.h"

#include <QAbstractButton>
#include <tuple>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "accessibility_audit.h"
#include "school_switch.h"
#include "scroll_util.h"
#include "controllers/learners/learner_controller.h"
#include "core/di.h"
#include "ui/navigator.h"
#include "views/fee_billing/billing_ui.h"
#include "views/fee_billing/fees_bulk_invoice_wizard.h"
#include "views/fee_billing/fees_family_accounts_page.h"
#include "views/fee_billing/fees_invoice_templates_page.h"
#include "views/fee_billing/fees_statement_generator.h"
#include "views/fee_billing/fees_uninvoiced_learners_page.h"
#include "views/fee_billing/invoice_template_form.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/style/app_style.h"

namespace billing_pages_test_detail {
Json structure(int id, const char *name, Json amount, Json period = Json()) {
    Json s{{"fee_structure_id", id}, {"name", name}, {"description", "d"}, {"amount", amount}};
    if (!period.is_null())
        s["recurrence_period"] = period;
    return s;
}
// Learners 1000, 1001, ... of class 8A named "Learner0", "Learner1", ..., in the grade given for each.
QList<LearnersModal> numberedLearners(int count, const std::function<QString(int)> &gradeOf) {
    QList<LearnersModal> learners;
    for (int i = 0; i < count; ++i) {
        LearnersModal l;
        l.id = QString::number(1000 + i);
        l.name = QStringLiteral("Learner%1").arg(i);
        l.surname = QStringLiteral("S");
        l.graad = gradeOf(i);
        l.regKlas = QStringLiteral("8A");
        learners << l;
    }
    return learners;
}
QString labelText(QWidget *root, const char *name) {
    auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}
// Counts the widgets of one name polished (once each, as first shown) while it is installed.
class PolishCounter : public QObject {
public:
    explicit PolishCounter(QString name) : m_name(std::move(name)) { QCoreApplication::instance()->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Polish && watched->objectName() == m_name)
            ++m_count;
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_name;
    int m_count = 0;
};
} // namespace billing_pages_test_detail

using billing_pages_test_detail::labelText;
using billing_pages_test_detail::numberedLearners;
using billing_pages_test_detail::structure;

class BillingPagesTest : public BillingTest {
protected:
    template <class Page>
    std::unique_ptr<Page> open() {
        auto page = std::make_unique<Page>();
        page->resize(1100, 900);
        page->show();
        testutil::drainEvents(); // the first load starts after the first frame
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        return page;
    }
};

TEST_F(BillingPagesTest, WizardListsAndTicksLearnersThroughOneModelAndWalksToTheResults) {
    Di::put<LearnerController>().channelLearners.set(
        numberedLearners(600, [](int i) { return i % 50 == 0 ? QString() : QString::number(8 + i % 5); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500), structure(3, "Pack", "350.00")})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 2}, {"total_amount", 1234567.5}, {"total_vat", "n/a"}}));
    backend.reply("fees_generateBulkInvoices",
                  ok(Json{{"generated_count", 1}, {"failed_count", 1},
                          {"failed_learners", Json::array({Json{{"learner_id", 1001}, {"learner_name", "Learner1 S"}, {"reason", "No parent linked"}}})},
                          {"invoices", Json::array({Json{{"amount", 1500}}})}}));
    backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 5}}));
    auto page = open<FeesBulkInvoiceWizard>();
    auto *w = page->wizard();
    EXPECT_EQ(page->shownStep(), 0);
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    page->findChild<QAbstractButton *>("wizardNext0")->click();
    ASSERT_EQ(page->shownStep(), 1);
    page->findChild<QAbstractButton *>("wizardTarget_individual")->click();
    EXPECT_EQ(page->learnerModel()->rowCount(), 600);
    auto *model = page->learnerList()->model();
    model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model->data(model->index(3, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(1, 0), Qt::DisplayRole).toString(), "Learner1 S\n9 - 8A");
    EXPECT_EQ(w->selectedLearnerIds(), (QList<qint64>{1001, 1003}));
    page->findChild<QAbstractButton *>("wizardNext1")->click();
    page->findChild<QAbstractButton *>("wizardNext2")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !w->isLoading(); }));
    EXPECT_EQ(page->shownStep(), 3);
    EXPECT_EQ(labelText(page.get(), "previewAmount"), "R 1,234,567.50");
    EXPECT_EQ(labelText(page.get(), "previewVat"), "—"); // "n/a" is no amount
    EXPECT_EQ(labelText(page.get(), "previewTarget"), "Individual selection (2 learners)");
    backend.hold("fees_generateBulkInvoices"); // answered only once BACK has been looked at
    page->findChild<KButton *>("wizardGenerate")->click();
    // BACK is off while the run is out.
    auto *back = page->findChild<QPushButton *>("wizardBack3");
    EXPECT_TRUE(testutil::waitUntil([&] { return !back->isEnabled(); }));
    backend.release("fees_generateBulkInvoices");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 4; }));
    EXPECT_EQ(labelText(page.get(), "resultTitle"), "Generation Completed with Some Failures");
    EXPECT_EQ(labelText(page.get(), "resultTotal"), "R 1,500.00");
    EXPECT_TRUE(page->findChild<QLabel *>("resultParentNote")->isVisible());
    // Tab goes from a failed learner's Add Parent on to the results' buttons (it went back up the page).
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto *addParent = page->findChild<QPushButton *>("failedAddParent");
    ASSERT_TRUE(testutil::waitUntil([&] { return addParent->isVisible(); }));
    addParent->setFocus(Qt::TabFocusReason);
    QTest::keyClick(addParent, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), "resultViewInvoices");

    page->findChild<QPushButton *>("failedAddParent")->click();
    ASSERT_TRUE(press("addParentSave"));
    EXPECT_TRUE(testutil::waitUntil([&] { return lastToast() == "Error: Name and surname are required"; }));
    QWidget *dialog = KitModal::openContents().last();
    dialog->findChild<QLineEdit *>("addParentName")->setText("Anna");
    dialog->findChild<QLineEdit *>("addParentSurname")->setText("Steyn");
    // Enter in the last field saves the parent, as the button does.
    auto *cell = dialog->findChild<QLineEdit *>("addParentCell");
    cell->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cell, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(sent("fees_addParentToLearner", "learner_id"), "1001");
    EXPECT_TRUE(testutil::accessibilityProblems(page.get()).isEmpty()) << testutil::accessibilityProblems(page.get()).join("\n").toStdString();
}

// Totals past what an amount holds, or that are no amount at all: the preview's figure read R 0.00
// and the results' total left out such an amount (or the one whose sum went past), so less was
// shown than was billed. Those figures show a dash with a line that says why.
TEST_F(BillingPagesTest, WizardTotalsTooLargeToHoldShowADashNotLess) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(3, [](int) { return QStringLiteral("8"); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
    const struct {
        const char *preview;  // total_amount, total_vat
        const char *invoices; // the amounts generated
        const char *amount, *vat, *total;
        const char *previewNote = "⚠ A total is too large to show", *resultNote = "⚠ The amounts are too large to add up";
    } cases[] = {
        {R"([3001.5, null])", R"([1500, "1500.50", null])", "R 3,001.50", "R 0.00", "R 3,000.50"},
        {R"([3001.5, "n/a"])", R"([1500, "1500.50", "n/a"])", "R 3,001.50", "—", "—", "⚠ A total could not be read",
         "⚠ An invoice amount could not be read"},
        {R"([100000000000000000, 450])", R"([1500, 100000000000000000])", "—", "R 450.00", "—"},
        {R"([1500, "100000000000000000.00"])", R"([50000000000000, "50000000000000"])", "R 1,500.00", "—", "—"},
        {R"([0, 0])", R"([-50000000000000, -50000000000000, 1])", "R 0.00", "R 0.00", "—"},
        {R"([0, 0])", R"([50000000000000, -50000000000000, 50000000000000])", "R 0.00", "R 0.00", "R 50,000,000,000,000.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.preview) + " " + c.invoices);
        const Json preview = parseJson(QByteArray(c.preview));
        backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}, {"total_amount", preview[0]}, {"total_vat", preview[1]}}));
        Json invoices = Json::array();
        for (const Json &amount : parseJson(QByteArray(c.invoices)))
            invoices.push_back(Json{{"amount", amount}});
        backend.reply("fees_generateBulkInvoices", ok(Json{{"generated_count", 3}, {"failed_count", 0}, {"invoices", invoices}}));
        auto page = open<FeesBulkInvoiceWizard>();
        page->findChild<QCheckBox *>("wizardStructure_7")->click();
        for (const char *next : {"wizardNext0", "wizardNext1", "wizardNext2"})
            page->findChild<QAbstractButton *>(next)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->wizard()->isLoading() && page->shownStep() == 3; }));
        EXPECT_EQ(labelText(page.get(), "previewAmount"), QString::fromUtf8(c.amount));
        EXPECT_EQ(labelText(page.get(), "previewVat"), QString::fromUtf8(c.vat));
        auto *previewNote = page->findChild<QLabel *>("previewTooLarge");
        EXPECT_EQ(previewNote && previewNote->isVisible(), QString::fromUtf8(c.amount) == "—" || QString::fromUtf8(c.vat) == "—");
        if (previewNote && previewNote->isVisible()) {
            EXPECT_EQ(previewNote->text(), QString::fromUtf8(c.previewNote));
        }
        page->findChild<KButton *>("wizardGenerate")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 4; }));
        EXPECT_EQ(labelText(page.get(), "resultTotal"), QString::fromUtf8(c.total));
        auto *resultNote = page->findChild<QLabel *>("resultTooLarge");
        EXPECT_EQ(resultNote && resultNote->isVisible(), QString::fromUtf8(c.total) == "—");
        if (resultNote && resultNote->isVisible()) {
            EXPECT_EQ(resultNote->text(), QString::fromUtf8(c.resultNote));
        }
    }
}

// A fee structure whose amount is no amount ("TBC") was listed as R 0.00 and could be invoiced to
// the whole school, and one too large to hold failed the whole list; both are listed with a dash
// and refused with the reason, while the others are invoiced as before.
TEST_F(BillingPagesTest, WizardRefusesAFeeStructureWhoseAmountDoesNotRead) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(2, [](int) { return QStringLiteral("8"); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500), structure(8, "Tour", "TBC"),
                                                           structure(9, "Levy", 1e20), structure(10, "Sport", "-12.005")})));
    auto page = open<FeesBulkInvoiceWizard>();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->wizard()->isLoading() && page->findChild<QCheckBox *>("wizardStructure_9"); }));
    QStringList lines;
    for (QLabel *l : page->findChildren<QLabel *>())
        if (l->text().contains("Amount: "))
            lines << l->text();
    EXPECT_EQ(lines, (QStringList{"d\nAmount: R 1500.00 | One-time", "d\nAmount: — (could not be read) | One-time",
                                  "d\nAmount: — (could not be read) | One-time", "d\nAmount: R -12.01 | One-time"}));
    for (const char *box : {"wizardStructure_8", "wizardStructure_9"}) {
        SCOPED_TRACE(box);
        toaster.shown.clear();
        page->findChild<QCheckBox *>(box)->click();
        EXPECT_FALSE(page->findChild<QCheckBox *>(box)->isChecked());
        ASSERT_FALSE(toastTexts().isEmpty());
        EXPECT_TRUE(lastToast().contains("cannot be invoiced: its amount could not be read")) << lastToast().toStdString();
    }
    EXPECT_TRUE(page->wizard()->selectedStructureIds().isEmpty());
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    EXPECT_EQ(page->wizard()->selectedStructureIds(), QList<qint64>{7});
    EXPECT_EQ(page->wizard()->previewFields()["fee_structure_ids"], Json::array({7}));
}

// A run where a whole school failed (no parents linked yet) showed its results only once a row
// and an Add Parent button were built for every learner: seconds with the window stopped. The
// rows come a batch at a time as the list is scrolled, Tab still goes from the last Add Parent
// on to the results' buttons, and a parent added changes only its own row.
TEST_F(BillingPagesTest, WizardResultsOfAWholeSchoolFailingComeABatchAtATime) {
    const int count = 300;
    Di::put<LearnerController>().channelLearners.set(numberedLearners(count, [](int) { return QStringLiteral("8"); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", count}, {"total_amount", 1500}, {"total_vat", 0}}));
    Json failed = Json::array();
    for (int i = 0; i < count; ++i)
        failed.push_back(Json{{"learner_id", 1000 + i}, {"learner_name", QStringLiteral("Learner%1 S").arg(i)}, {"reason", "No parent linked"}});
    backend.reply("fees_generateBulkInvoices",
                  ok(Json{{"generated_count", 0}, {"failed_count", count}, {"failed_learners", failed}, {"invoices", Json::array()}}));
    auto page = open<FeesBulkInvoiceWizard>();
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    for (const char *next : {"wizardNext0", "wizardNext1", "wizardNext2"})
        page->findChild<QAbstractButton *>(next)->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->wizard()->isLoading() && page->shownStep() == 3; }));
    page->findChild<KButton *>("wizardGenerate")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 4; }, testutil::scaledWaitMs(20000)));
    const auto rows = [&] { return page->findChildren<QWidget *>("failedLearnerRow").size(); };
    EXPECT_GT(rows(), 0);
    EXPECT_LT(rows(), 100);
    QScrollArea *list = nullptr;
    for (QWidget *w = page->findChild<QWidget *>("failedLearnerRow"); w && !list; w = w->parentWidget())
        list = qobject_cast<QScrollArea *>(w);
    ASSERT_TRUE(list);
    for (int i = 0; i < 200 && rows() < count; ++i) {
        QApplication::processEvents();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    }
    EXPECT_EQ(rows(), count);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QPushButton *last = page->findChildren<QPushButton *>("failedAddParent").last();
    EXPECT_EQ(last->accessibleName(), QStringLiteral("Add Parent for Learner%1 S").arg(count - 1));
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), "resultViewInvoices");

    // A parent added half way down changes that learner's row alone: every row was built again
    // (thousands after a long scroll, the window stopped each time).
    backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 5}}));
    QList<QPointer<QWidget>> before;
    for (QWidget *row : page->findChildren<QWidget *>("failedLearnerRow"))
        before << row;
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->verticalScrollBar()->value();
    QPushButton *middle = page->findChildren<QPushButton *>("failedAddParent")[count / 2];
    QPointer<QWidget> changed = middle->parentWidget();
    middle->click();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    dialog->findChild<QLineEdit *>("addParentName")->setText("Anna");
    dialog->findChild<QLineEdit *>("addParentSurname")->setText("Steyn");
    ASSERT_TRUE(press("addParentSave"));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(sent("fees_addParentToLearner", "learner_id"), QString::number(1000 + count / 2));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(changed);
    EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const QPointer<QWidget> &row) { return !row.isNull(); }), count - 1);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(rows(), count);
    EXPECT_EQ(page->findChildren<QPushButton *>("failedAddParent").size(), count - 1);
    QWidget *added = nullptr;
    for (QLabel *l : page->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Parent added: use \"Retry Failed\" to generate the invoice"))
            added = l->parentWidget();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->parentWidget()->layout()->indexOf(added), count / 2); // where the learner's row was
    // A row put into a shown list is shown by a queued call of its layout.
    EXPECT_TRUE(testutil::waitUntil([&] { return added->isVisible(); }));
}

// Retry Failed over a long list that was scrolled through keeps the rows of learners whose outcome
// is unchanged, drops those now invoiced and builds no more than a batch at once: every row shown
// was built again (thousands after a long scroll), holding the window.
TEST_F(BillingPagesTest, WizardRetryFailedBuildsOnlyTheRowsWhoseOutcomeChanged) {
    const int count = 400;
    Di::put<LearnerController>().channelLearners.set(numberedLearners(count, [](int) { return QStringLiteral("8"); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", count}, {"total_amount", 1500}, {"total_vat", 0}}));
    const auto failedReply = [](const QList<int> &learners, const std::function<QString(int)> &reasonOf, int generated) {
        Json failed = Json::array();
        for (int i : learners)
            failed.push_back(Json{{"learner_id", 1000 + i}, {"learner_name", QStringLiteral("Learner%1 S").arg(i)}, {"reason", reasonOf(i)}});
        return ok(Json{{"generated_count", generated}, {"failed_count", learners.size()}, {"failed_learners", failed}, {"invoices", Json::array()}});
    };
    QList<int> all, odd;
    for (int i = 0; i < count; ++i) {
        all << i;
        if (i % 2)
            odd << i;
    }
    backend.reply("fees_generateBulkInvoices", failedReply(all, [](int) { return QStringLiteral("No parent linked"); }, 0));
    auto page = open<FeesBulkInvoiceWizard>();
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    for (const char *next : {"wizardNext0", "wizardNext1", "wizardNext2"})
        page->findChild<QAbstractButton *>(next)->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->wizard()->isLoading() && page->shownStep() == 3; }));
    page->findChild<KButton *>("wizardGenerate")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 4; }, testutil::scaledWaitMs(20000)));
    QScrollArea *list = nullptr;
    for (QWidget *w = page->findChild<QWidget *>("failedLearnerRow"); w && !list; w = w->parentWidget())
        list = qobject_cast<QScrollArea *>(w);
    ASSERT_TRUE(list);
    const auto rows = [&] { return page->findChildren<QWidget *>("failedLearnerRow"); };
    const auto scrollToEnd = [&](qsizetype want) {
        for (int i = 0; i < 200 && rows().size() < want; ++i) {
            QApplication::processEvents();
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        }
    };
    scrollToEnd(count);
    ASSERT_EQ(rows().size(), count);
    // The names of the rows in the order the list shows them.
    const auto shownNames = [&] {
        QStringList names;
        QLayout *layout = rows().first()->parentWidget()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *row = layout->itemAt(i)->widget())
                names << row->findChildren<QLabel *>().value(1)->text();
        return names;
    };
    const auto namesOf = [](const QList<int> &learners, qsizetype n) {
        QStringList names;
        for (qsizetype i = 0; i < std::min(n, learners.size()); ++i)
            names << QStringLiteral("Learner%1 S").arg(learners[i]);
        return names;
    };

    struct Case {
        const char *what;
        std::function<QString(int)> reasonOf;
        int builtAtMost;
    };
    const QList<Case> cases{
        {"half invoiced, one with a new reason", [](int i) { return i == 201 ? QStringLiteral("Fee structure closed") : QStringLiteral("No parent linked"); }, 1},
        {"every outcome changed", [](int) { return QStringLiteral("Try again later"); }, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<QPointer<QWidget>> before; // a deleted row clears: a new row at its address is not taken for it
        for (QWidget *row : rows())
            before << row;
        backend.reply("fees_generateBulkInvoices", failedReply(odd, c.reasonOf, count - int(odd.size())));
        list->verticalScrollBar()->setValue(0); // rows asked for by a scroll to the end come a batch later
        page->findChild<KButton *>("resultRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->wizard()->isGenerating(); }));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QWidget *> now = rows();
        const auto built = std::count_if(now.begin(), now.end(), [&](QWidget *row) { return !before.contains(QPointer<QWidget>(row)); });
        EXPECT_LE(built, c.builtAtMost);
        EXPECT_EQ(shownNames(), namesOf(odd, now.size()));
        scrollToEnd(odd.size());
        EXPECT_EQ(shownNames(), namesOf(odd, odd.size()));
        EXPECT_EQ(labelText(page.get(), "resultFailed"), QString::number(odd.size()));
    }
}

// The fee structures and the grade chips are built after their step's buttons; Tab still reaches
// them in the order shown and before BACK and NEXT (it went to NEXT first, then the rows).
TEST_F(BillingPagesTest, WizardTabReachesAStepsRowsBeforeItsButtons) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(4, [](int i) { return QString::number(8 + i % 2); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500), structure(3, "Pack", "350.00")})));
    auto page = open<FeesBulkInvoiceWizard>();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const auto tabs = [&](const char *from, int presses, bool back = false) {
        QStringList reached;
        auto *start = page->findChild<QWidget *>(QString::fromLatin1(from));
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>"));
        }
        return reached;
    };
    EXPECT_EQ(tabs("wizardStructure_7", 2), (QStringList{"wizardStructure_3", "wizardNext0"}));
    EXPECT_EQ(tabs("wizardNext0", 2, true), (QStringList{"wizardStructure_3", "wizardStructure_7"}));
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    page->findChild<QAbstractButton *>("wizardNext0")->click();
    page->findChild<QAbstractButton *>("wizardTarget_grade")->click();
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *last = page->findChild<QWidget *>("wizardGrade_9");
        return last && last->isVisible();
    }));
    EXPECT_EQ(tabs("wizardGrade_8", 3), (QStringList{"wizardGrade_9", "wizardBack1", "wizardNext1"}));
}

// The invoice template form opens as wide as it may be (700, within the window's room) and as
// tall as its content, up to the pop-up's maximum: it scrolls only once that is reached. It
// opened some 390 wide in an 800-wide window, its fields narrow and its structures' lines wrapped.
// Its buttons stand at the right of the column.
TEST_F(BillingPagesTest, InvoiceTemplateFormTakesTheWidthItMayAndTheHeightItNeeds) {
    QList<FeeStructure> many;
    for (int i = 1; i <= 12; ++i) {
        Json j = structure(i, "Tuition and extra-mural activities", 1500 + i);
        j["description"] = "Monthly tuition, sport and cultural activities for the senior phase";
        many << FeeStructure::fromJson(j);
    }
    const QList<FeeStructure> one{FeeStructure::fromJson(structure(1, "Tuition", 1500))};
    const struct {
        QSize window;
        int width;
        const QList<FeeStructure> *structures;
    } cases[] = {{{800, 600}, 700, &many}, {{1920, 1080}, 700, &many}, {{1920, 1080}, 700, &one}, {{640, 600}, 576, &many}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height() << ", " << c.structures->size()
                                        << " structures");
        window.resize(c.window);
        testutil::drainEvents();
        InvoiceTemplateForm *form = InvoiceTemplateForm::show(std::nullopt, *c.structures, {});
        ASSERT_TRUE(testutil::waitUntil([&] { return form->isVisible(); }));
        testutil::drainEvents();
        auto *popup = form->findChild<QWidget *>("customPopup");
        auto *scroll = form->findChild<QScrollArea *>();
        ASSERT_TRUE(popup && scroll);
        EXPECT_EQ(form->width(), c.width);
        EXPECT_EQ(popup->geometry(), form->rect());
        // The fields span the column (inset 24 a side, a scroll bar's width at most).
        EXPECT_GE(form->nameField()->width(), c.width - 48 - scroll->verticalScrollBar()->sizeHint().width() - 4);
        if (scroll->verticalScrollBar()->isVisible()) {
            EXPECT_EQ(popup->height(), popup->maximumHeight());
        }
        // CANCEL and Save Template stand at the column's right.
        const auto rightOf = [&](QWidget *w) { return w->mapTo(form, QPoint(w->width(), 0)).x(); };
        EXPECT_GE(rightOf(form->saveButton()), rightOf(form->nameField()) - 16);
        EXPECT_LT(rightOf(form->cancelButton()), form->saveButton()->mapTo(form, QPoint(0, 0)).x() + 1);
        EXPECT_LE(form->height(), int(c.window.height() * 0.9));
        KitModal::close(form);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// A step or template refused for a choice not made (no fee structure, no learner, no grade) was said
// in the notice only, with the keyboard left on NEXT or Save: the control that makes the choice
// takes it (the first structure's tick, the learner list, the first grade) and says why, until used.
TEST_F(BillingPagesTest, AChoiceNotMadeSendsTheKeyboardToWhereItIsMade) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(4, [](int i) { return QString::number(8 + i % 2); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500), structure(3, "Pack", "350.00")})));
    backend.reply("fees_getInvoiceTemplates", ok(Json::array()));
    auto page = open<FeesBulkInvoiceWizard>();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    std::unique_ptr<FeesInvoiceTemplatesPage> templates;
    InvoiceTemplateForm *form = nullptr;
    const auto next = [&](const char *name) {
        auto *b = page->findChild<QAbstractButton *>(QString::fromLatin1(name));
        b->setFocus(Qt::TabFocusReason);
        b->click();
    };
    const struct {
        const char *name;
        std::function<void()> refuse;
        std::function<QWidget *()> chooser;
        const char *reason;
    } cases[] = {
        {"wizard, no fee structure", [&] { next("wizardNext0"); },
         [&] { return page->findChild<QWidget *>("wizardStructure_7"); }, "Please select at least one fee structure"},
        {"wizard, no learner",
         [&] {
             page->findChild<QCheckBox *>("wizardStructure_7")->click();
             next("wizardNext0");
             page->findChild<QAbstractButton *>("wizardTarget_individual")->click();
             next("wizardNext1");
         },
         [&] { return static_cast<QWidget *>(page->learnerList()); }, "Please select at least one learner"},
        {"wizard, no grade",
         [&] {
             page->findChild<QAbstractButton *>("wizardTarget_grade")->click();
             ASSERT_TRUE(testutil::waitUntil([&] {
                 auto *grade = page->findChild<QWidget *>("wizardGrade_8");
                 return grade && grade->isVisible();
             }));
             next("wizardNext1");
         },
         [&] { return page->findChild<QWidget *>("wizardGrade_8"); }, "Please select at least one grade"},
        {"template, no fee structure",
         [&] {
             templates = open<FeesInvoiceTemplatesPage>();
             templates->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(templates.get()));
             form = templates->showTemplateFormDialog();
             testutil::drainEvents();
             form->nameField()->controller()->setText("Term fees");
             form->saveButton()->setFocus(Qt::TabFocusReason);
             await(form->saveTemplate());
         },
         [&] { return form ? form->findChild<QWidget *>("templateStructure_7") : nullptr; }, "Please select at least one fee structure"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        QWidget *chooser = c.chooser();
        ASSERT_TRUE(chooser);
        EXPECT_EQ(chooser->window()->focusWidget(), chooser)
            << (chooser->window()->focusWidget() ? chooser->window()->focusWidget()->objectName().toStdString() : std::string("nothing"));
        EXPECT_EQ(chooser->accessibleDescription(), c.reason);
    }
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
}

// Walked with the keyboard alone, each step change (NEXT, BACK, a refused preview) puts the keyboard
// on the new step's first control, at 800x600 as at 1920x1080. It stayed on the hidden card's
// button, so the next Space pressed that hidden NEXT again and skipped a step unseen.
TEST_F(BillingPagesTest, WizardStepsTakeTheKeyboardAsTheyChange) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(4, [](int i) { return QString::number(8 + i % 2); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500), structure(3, "Pack", "350.00")})));
    backend.reply("fees_previewBulkInvoices", refusal("Preview unavailable"));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        auto page = open<FeesBulkInvoiceWizard>();
        page->resize(size);
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        const auto keyboardOn = [] {
            QWidget *f = QApplication::focusWidget();
            if (!f)
                return QStringLiteral("<none>");
            while (!f->objectName().startsWith(QLatin1String("wizard")) && f->parentWidget())
                f = f->parentWidget();
            return f->objectName() + (f->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        };
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget(), key);
            testutil::drainEvents();
        };
        page->findChild<QWidget *>("wizardStructure_7")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        ASSERT_EQ(keyboardOn(), "wizardNext0");
        press(Qt::Key_Space);
        ASSERT_EQ(page->shownStep(), 1);
        EXPECT_EQ(keyboardOn(), "wizardTarget_all");
        press(Qt::Key_Space); // no hidden NEXT pressed again
        EXPECT_EQ(page->shownStep(), 1);
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        ASSERT_EQ(keyboardOn(), "wizardNext1");
        press(Qt::Key_Space);
        ASSERT_EQ(page->shownStep(), 2);
        EXPECT_EQ(keyboardOn(), "wizardDueDate");
        page->findChild<QWidget *>("wizardBack2")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        ASSERT_EQ(page->shownStep(), 1);
        EXPECT_EQ(keyboardOn(), "wizardTarget_all");
        EXPECT_TRUE(page->findChild<QAbstractButton *>("wizardTarget_all")->isChecked());
        page->findChild<QWidget *>("wizardNext1")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        page->findChild<QWidget *>("wizardNext2")->setFocus(Qt::TabFocusReason);
        backend.hold("fees_previewBulkInvoices"); // refused only once the preview step has been looked at
        press(Qt::Key_Space);
        ASSERT_EQ(page->shownStep(), 3);
        EXPECT_EQ(keyboardOn(), "wizardBack3");
        backend.release("fees_previewBulkInvoices");
        // The refused preview goes back to the details, and so does the keyboard.
        ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 2; }));
        EXPECT_EQ(keyboardOn(), "wizardDueDate");
        EXPECT_EQ(lastToast(), "Error: Preview unavailable"); // the reason the gateway has shown, said once
    }
}

// Generate Invoices and Retry Failed pressed from the keyboard turn off while the run is out; the
// keyboard was left on no control, and after a refusal Space reached nothing. It now waits on the
// step and is back on the button once the run is refused.
TEST_F(BillingPagesTest, WizardRunsRefusedGiveTheKeyboardBackToTheirButton) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(3, [](int) { return QStringLiteral("8"); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}}));
    auto page = open<FeesBulkInvoiceWizard>();
    page->resize(800, 600);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    page->findChild<QAbstractButton *>("wizardNext0")->click();
    page->findChild<QAbstractButton *>("wizardNext1")->click();
    page->findChild<QAbstractButton *>("wizardNext2")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 3 && !page->wizard()->isLoading(); }));
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>"); };
    const Json partly = Json{{"generated_count", 1}, {"failed_count", 1},
                             {"failed_learners", Json::array({Json{{"learner_id", 1001}, {"reason", "Account locked"}}})}};
    for (const char *name : {"wizardGenerate", "resultRetry"}) {
        SCOPED_TRACE(name);
        backend.reply("fees_generateBulkInvoices", refusal("Billing is closed"));
        backend.hold("fees_generateBulkInvoices"); // refused only once the keyboard has been looked at
        auto *button = page->findChild<KButton *>(QString::fromLatin1(name));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->wizard()->isGenerating(); }));
        EXPECT_NE(focusName(), "<none>");
        backend.release("fees_generateBulkInvoices");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->wizard()->isGenerating(); }));
        EXPECT_EQ(focusName(), QString::fromLatin1(name));
        // Then a run that goes through in part, for the results' Retry Failed.
        backend.reply("fees_generateBulkInvoices", ok(partly));
        if (page->shownStep() == 3) {
            QTest::keyClick(button, Qt::Key_Space);
            ASSERT_TRUE(testutil::waitUntil([&] { return page->shownStep() == 4; }));
        }
    }
}


// BACK from a preview still being calculated shows the invoice details at once (the whole page
// stood behind a spinner until the preview answered), and that late answer is not taken.
TEST_F(BillingPagesTest, WizardBackFromAPreviewStillCalculatedShowsTheDetails) {
    Di::put<LearnerController>().channelLearners.set(numberedLearners(3, [](int) { return QStringLiteral("8"); }));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 3}}));
    backend.hold("fees_previewBulkInvoices"); // answered only once BACK has been pressed
    auto page = open<FeesBulkInvoiceWizard>();
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    page->findChild<QAbstractButton *>("wizardNext0")->click();
    page->findChild<QAbstractButton *>("wizardNext1")->click();
    page->findChild<QAbstractButton *>("wizardNext2")->click();
    ASSERT_EQ(page->shownStep(), 3);
    ASSERT_TRUE(page->wizard()->isLoading());
    page->findChild<QAbstractButton *>("wizardBack3")->click();
    EXPECT_EQ(page->shownStep(), 2);
    EXPECT_TRUE(page->findChild<QWidget *>("wizardDueDate")->isVisible());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_previewBulkInvoices") == 1; }));
    backend.release("fees_previewBulkInvoices");
    ASSERT_TRUE(testutil::waitForAnswers()); // the preview's answer, come after the step was left
    EXPECT_EQ(page->shownStep(), 2);
    EXPECT_TRUE(page->wizard()->previewData().empty());
}
// Fee structures that could not be read, refused or unanswered, are no "No fee structures
// available" (which would send the office off to create them again): step 1 says so, with Retry.
TEST_F(BillingPagesTest, WizardStructuresThatCouldNotBeReadSaySoWithRetry) {
    LearnersModal l;
    l.id = QStringLiteral("1000");
    Di::put<LearnerController>().channelLearners.set({l});
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "server error");
        if (refused)
            backend.reply("fees_getFeeStructures", Json{{"success", false}, {"desc", "No access"}});
        else
            backend.replyRaw("fees_getFeeStructures", 500, "down", "text/plain");
        auto page = open<FeesBulkInvoiceWizard>();
        auto *failed = page->findChild<QWidget *>("wizardStructuresFailed");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->isVisible());
        for (QLabel *label : page->findChildren<QLabel *>())
            EXPECT_FALSE(label->isVisible() && label->text() == "No fee structures available");
        // A reason the gateway has shown is said once.
        EXPECT_EQ(toastTexts().filter(refused ? "No access" : "server"),
                  QStringList{refused ? "Error: No access" : "Error: Error loading data: The server had a problem. Please try again later."});
        backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
        page->findChild<QAbstractButton *>("wizardStructuresRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QCheckBox *>("wizardStructure_7"); }));
        EXPECT_FALSE(failed->isVisible());
    }
    // A school that confirmed it has none still reads "No fee structures available".
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesBulkInvoiceWizard>();
    EXPECT_FALSE(page->findChild<QWidget *>("wizardStructuresFailed")->isVisible());
    bool none = false;
    for (QLabel *label : page->findChildren<QLabel *>())
        none = none || (label->isVisible() && label->text() == "No fee structures available");
    EXPECT_TRUE(none);
}

// Learners that could not be read (refused, or no answer and no offline copy) are no "all 0
// learners": the learner step says so with Retry and goes no further, so no run is sent for an
// empty list; a school that confirmed it has none is not reported as a failure.
TEST_F(BillingPagesTest, WizardLearnersThatCouldNotBeReadSaySoAndAreNotBilled) {
    setOnline(true);
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
    backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 1}}));
    std::unique_ptr<FeesBulkInvoiceWizard> page;
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "server error");
        Di::put<LearnerController>().channelLearners.set({}); // the same controller each round, its list emptied
        if (refused)
            backend.reply("getChannelLearners", Json{{"success", false}, {"desc", "No access"}});
        else
            backend.replyRaw("getChannelLearners", 500, "down", "text/plain");
        page = open<FeesBulkInvoiceWizard>();
        EXPECT_EQ(lastToast(), "Error: Error loading data: Could not load the learners");
        page->findChild<QCheckBox *>("wizardStructure_7")->click();
        page->findChild<QAbstractButton *>("wizardNext0")->click();
        ASSERT_EQ(page->shownStep(), 1);
        auto *failed = page->findChild<QWidget *>("wizardLearnersFailed");
        EXPECT_TRUE(failed && failed->isVisible());
        EXPECT_FALSE(page->findChild<QLabel *>("wizardAllLine")->isVisible());
        page->findChild<QAbstractButton *>("wizardNext1")->click();
        EXPECT_EQ(lastToast(), "Error: The learners could not be loaded. Please try again.");
        EXPECT_EQ(page->shownStep(), 1);
    }
    EXPECT_EQ(backend.count("fees_previewBulkInvoices"), 0);
    backend.reply("getChannelLearners", Json{{"success", true}, {"data", Json::array({Json{{"ID", "11"}, {"Graad", "8"}}})}});
    auto *retry = page->findChild<QAbstractButton *>("wizardLearnersRetry");
    ASSERT_TRUE(retry);
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->wizard()->loadedLearners().size() == 1 && !page->wizard()->isLoading(); }));
    EXPECT_FALSE(page->findChild<QWidget *>("wizardLearnersFailed")->isVisible());
    EXPECT_EQ(labelText(page.get(), "wizardAllLine"), "Invoices will be generated for all 1 learners");
    page.reset();

    // None confirmed: the step reads none, as before.
    Di::put<LearnerController>().channelLearners.set({});
    backend.reply("getChannelLearners", Json{{"success", true}, {"data", Json::array()}});
    const QString before = lastToast();
    page = open<FeesBulkInvoiceWizard>();
    EXPECT_EQ(lastToast(), before);
    page->findChild<QCheckBox *>("wizardStructure_7")->click();
    page->findChild<QAbstractButton *>("wizardNext0")->click();
    auto *failed = page->findChild<QWidget *>("wizardLearnersFailed");
    EXPECT_FALSE(failed && failed->isVisible());
    EXPECT_EQ(labelText(page.get(), "wizardAllLine"), "Invoices will be generated for all 0 learners");
}

TEST_F(BillingPagesTest, WizardTakesTheUninvoicedLearnersHandedOver) {
    QList<LearnersModal> learners;
    for (const char *id : {"11", "12", "13"}) {
        LearnersModal l;
        l.id = QString::fromLatin1(id);
        l.graad = QStringLiteral("8");
        learners << l;
    }
    Di::put<LearnerController>().channelLearners.set(learners);
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    FeesBulkInvoiceWizard page(Json::array({13, "11", 99}));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && !page.wizard()->loadedLearners().isEmpty(); }));
    EXPECT_EQ(page.wizard()->targetType(), "individual");
    EXPECT_EQ(page.wizard()->selectedLearnerIds(), (QList<qint64>{13, 11}));
    EXPECT_EQ(lastToast(), "Error: 1 of the learners chosen are not in the learner list");

    // None of them in the list: still Individual Selection, with nobody ticked, never everyone.
    FeesBulkInvoiceWizard none(Json::array({99}));
    none.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !none.isLoading() && !none.wizard()->loadedLearners().isEmpty(); }));
    EXPECT_EQ(none.wizard()->targetType(), "individual");
    EXPECT_TRUE(none.wizard()->selectedLearnerIds().isEmpty());
    EXPECT_EQ(lastToast(), "Error: 1 of the learners chosen are not in the learner list");
}

// The page left (Back) while a learner's invoice is out lets it go on: what became of it is still
// said, and nothing once the session that sent it has ended.
TEST_F(BillingPagesTest, AnInvoiceOutWhenUninvoicedLearnersIsLeftStillSaysWhatBecameOfIt) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe Steyn"}, {"parent_ids", "12"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    StandInReply refused = StandInReply::json(ok(Json{{"success", false}, {"message", "The learner left the school"}}));
    StandInReply done = StandInReply::json(ok(Json{{"success", true}, {"message", "Invoice created"}}));
    struct Case {
        StandInReply reply;
        bool sessionEnds;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {refused, false, ": The learner left the school"},
        {done, false, ": Invoice created successfully!"},
        {refused, true, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        signIn();
        backend.replySequence("fees_createInvoice", {c.reply});
        backend.hold("fees_createInvoice"); // answered only once the page has gone
        auto page = open<FeesUninvoicedLearnersPage>();
        const int sent = backend.count("fees_createInvoice");
        fireAndForget(page->createInvoice(5003, 12, "2027-02-01", true, BillingRules::lineItems({}), QString()), "invoice");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createInvoice") == sent + 1; }));
        toaster.shown.clear();
        page.reset(); // Back: the page goes while the invoice is out
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        backend.release("fees_createInvoice");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the session ended
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
        }
    }
}

TEST_F(BillingPagesTest, UninvoicedInvoiceDialogPreviewsVatInCentsAndSendsTheItems) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1},
                          {"learners", Json::array({Json{{"learner_id", "5003"}, {"full_name", "Zoe Steyn"}, {"parent_ids", "12, 15"}},
                                                    Json{{"learner_id", 5004}, {"full_name", "Ethan"}, {"parent_ids", ""}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000), structure(2, "Trip", "0.10")})));
    backend.reply("fees_createInvoice", ok(Json{{"success", true}, {"message", "Invoice created"}}));
    auto page = open<FeesUninvoicedLearnersPage>();
    EXPECT_EQ(page->bannerText(), "1 Uninvoiced Learner");
    EXPECT_EQ(page->table()->item(0, 2)->text(), "N/A");
    EXPECT_EQ(page->table()->item(1, 3)->text(), "No parent");

    EXPECT_EQ(page->openInvoiceDialog(1), nullptr);
    EXPECT_EQ(lastToast(), ": No parent linked to this learner");

    auto *dialog = page->openInvoiceDialog(0);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->createButton()->isEnabled() && !dialog->chosen().isEmpty());
    EXPECT_TRUE(dialog->previewLines().isEmpty());
    dialog->findChild<QCheckBox *>("invoiceStructure_2")->click();
    dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
    EXPECT_EQ(dialog->previewLines(), (QStringList{"Subtotal: R 1000.10", "VAT (15%): R 150.02", "Total: R 1150.12"}));
    dialog->findChild<QCheckBox *>("invoiceIncludeVat")->click();
    EXPECT_EQ(dialog->previewLines(), (QStringList{"Subtotal: R 1000.10", "Total: R 1000.10"}));
    // Typed text that is no date is not sent as the invoice's due date.
    auto *due = dialog->findChild<QLineEdit *>("invoiceDueDate");
    const QString offered = due->text();
    for (const char *notADate : {"next Friday", "31/01/2026", "2026-02-30", ""}) {
        due->setText(QString::fromLatin1(notADate));
        dialog->createButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(lastToast(), ": Please enter the due date as YYYY-MM-DD") << notADate;
    }
    EXPECT_EQ(backend.count("fees_createInvoice"), 0);
    due->setText(offered);
    dialog->createButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createInvoice") == 1; }));
    EXPECT_EQ(sent("fees_createInvoice", "due_date"), offered);
    const QString a = "fees_createInvoice";
    EXPECT_EQ(sent(a, "learner_id"), "5003");
    EXPECT_EQ(sent(a, "parent_id"), "12");
    EXPECT_EQ(sent(a, "include_vat"), "0");
    EXPECT_EQ(sent(a, "items[0][fee_structure_id]"), "2");
    EXPECT_EQ(sent(a, "items[0][unit_price]"), "0.1");
    EXPECT_EQ(sent(a, "items[1][unit_price]"), "1000.0");
    EXPECT_EQ(sent(a, "items[1][quantity]"), "1");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(": Invoice created successfully!"); }));
}

// The uninvoiced learners page tells its outcomes as the message alone at the bottom, red or
// green, for 3 seconds: no "Error" or "Success" title over it, unlike the other billing pages.
TEST_F(BillingPagesTest, UninvoicedLearnersNoticesAreTheMessageAloneInRedOrGreen) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 2},
                          {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe Steyn"}, {"parent_ids", "12"}},
                                                    Json{{"learner_id", 5004}, {"full_name", "Ethan"}, {"parent_ids", ""}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    auto page = open<FeesUninvoicedLearnersPage>();
    const struct {
        const char *name;
        Json reply; // of fees_createInvoice; null: the learner has no parent and nothing is sent
        const char *said;
        bool isError;
    } cases[] = {
        {"no parent", Json(), "No parent linked to this learner", true},
        {"created", ok(Json{{"success", true}}), "Invoice created successfully!", false},
        {"not created", ok(Json{{"success", false}, {"message", "Learner has left"}}), "Learner has left", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        if (c.reply.is_null()) {
            EXPECT_EQ(page->openInvoiceDialog(1), nullptr);
        } else {
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
            backend.reply("fees_createInvoice", c.reply);
            auto *dialog = page->openInvoiceDialog(0);
            ASSERT_TRUE(dialog);
            dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
            dialog->createButton()->click();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !toaster.shown.isEmpty(); }));
        const ToastRequest &t = toaster.shown.first();
        EXPECT_EQ(t.message, c.said);
        EXPECT_EQ(t.title, QString());
        EXPECT_EQ(t.argb, c.isError ? SnackbarUtils::kRed : SnackbarUtils::kGreen);
        EXPECT_EQ(t.position, ToastRequest::Position::Bottom);
        EXPECT_EQ(t.durationMs, 3000);
        if (QPointer<UninvoicedInvoiceDialog> kept = KitModal::top<UninvoicedInvoiceDialog>()) { // kept when not created
            ASSERT_TRUE(testutil::waitUntil([&] { return !kept || !kept->createButton()->isBusy(); }));
            if (kept)
                KitModal::close(kept);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && KitModal::top<UninvoicedInvoiceDialog>() == nullptr; }));
    }
}

// A learner's or parent's name is text: its tool tip shows "<b>" as written, not as bold markup.
TEST_F(BillingPagesTest, UninvoicedNamesToolTipsShowMarkupAsWritten) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1},
                          {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "<b>Zoe</b> Steyn"},
                                                         {"parent_name", "<img src=\"x.png\">Mr Steyn"}, {"parent_ids", "12"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = std::make_unique<FeesUninvoicedLearnersPage>();
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
    for (const int column : {1, 3}) {
        const QTableWidgetItem *cell = page->table()->item(0, column);
        ASSERT_TRUE(cell) << column;
        QTextDocument tip;
        tip.setHtml(cell->toolTip());
        EXPECT_EQ(tip.toPlainText(), cell->text()) << column;
    }
}

// Fee structures that each can be held but together (or with their VAT) add up past what an amount
// holds: ticking the second threw out of the click and closed the window. The figures that cannot
// be held show a dash, the preview says why, and the invoice cannot be sent without its total.
TEST_F(BillingPagesTest, UninvoicedInvoiceAmountsTooLargeToAddUpCannotBeSent) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe"}, {"parent_ids", "12"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 50000000000000), structure(2, "Boarding", "50000000000000"),
                                                           structure(3, "Trip", 1000), structure(4, "Building", 80000000000000)})));
    backend.reply("fees_createInvoice", ok(Json{{"success", true}}));
    const QString tooLarge = "⚠ The amounts are too large to add up";
    const struct {
        QList<int> ticked;
        bool vat;
        QStringList lines;
    } cases[] = {
        {{1, 2}, true, {"Subtotal: —", "VAT (15%): —", "Total: —", tooLarge}},
        {{1, 2}, false, {"Subtotal: —", "Total: —", tooLarge}},
        {{4}, true, {"Subtotal: R 80000000000000.00", "VAT (15%): R 12000000000000.00", "Total: —", tooLarge}},
        {{4}, false, {"Subtotal: R 80000000000000.00", "Total: R 80000000000000.00"}},
        {{1, 3}, true, {"Subtotal: R 50000000001000.00", "VAT (15%): R 7500000000150.00", "Total: R 57500000001150.00"}},
    };
    auto page = open<FeesUninvoicedLearnersPage>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines.join(" | ").toStdString());
        QPointer<UninvoicedInvoiceDialog> dialog = page->openInvoiceDialog(0);
        ASSERT_TRUE(dialog);
        if (!c.vat)
            dialog->findChild<QCheckBox *>("invoiceIncludeVat")->click();
        for (int id : c.ticked)
            dialog->findChild<QCheckBox *>(QStringLiteral("invoiceStructure_%1").arg(id))->click();
        EXPECT_EQ(dialog->previewLines(), c.lines);
        const bool held = !c.lines.contains(tooLarge);
        EXPECT_EQ(!dialog->createButton()->options().disabled, held);
        const int sent = backend.count("fees_createInvoice");
        dialog->createButton()->click();
        QCoreApplication::processEvents();
        if (held) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createInvoice") == sent + 1; }));
        } else {
            EXPECT_EQ(backend.count("fees_createInvoice"), sent);
            KitModal::close(dialog);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && KitModal::top<UninvoicedInvoiceDialog>() == nullptr; }));
    }
}

// An invoice made from the keyboard: the list is read again while the dialog is still open, so as
// it closed the list was off behind its spinner and the keyboard went to the bar's Back, where
// the next Enter left the page. It is back on the list.
TEST_F(BillingPagesTest, AfterAnInvoiceIsMadeFromTheKeyboardTheKeyboardIsBackOnTheList) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 2},
                          {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe"}, {"parent_ids", "12"}},
                                                    Json{{"learner_id", 5004}, {"full_name", "Ethan"}, {"parent_ids", "15"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    backend.reply("fees_createInvoice", ok(Json{{"success", true}, {"message", "Invoice created"}}));
    QWidget window;
    showNavigatorOn(window, 1100, 900);
    FeesUninvoicedLearnersPage *page = nullptr;
    Navigator::instance().push([&page] { return page = new FeesUninvoicedLearnersPage; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && page->table()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTableWidget *table = page->table();
    table->setCurrentCell(1, 4);
    ASSERT_TRUE(testutil::giveKeyboard(table));
    QTest::keyClick(table, Qt::Key_Return);
    UninvoicedInvoiceDialog *dialog = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (dialog = KitModal::top<UninvoicedInvoiceDialog>()) != nullptr; }));
    dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
    backend.delay("fees_getUninvoicedLearners", 100);
    const int reads = backend.count("fees_getUninvoicedLearners");
    ASSERT_TRUE(testutil::giveKeyboard(dialog->createButton()));
    QTest::keyClick(dialog->createButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<UninvoicedInvoiceDialog>() == nullptr; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") > reads && !page->isLoading() && table->isVisible(); }));
    ASSERT_TRUE(testutil::settle());
    QWidget *focus = window.focusWidget();
    EXPECT_EQ(focus, table) << (focus ? focus->objectName().toStdString() : "none");
    EXPECT_TRUE(table->hasFocus());
}

TEST_F(BillingPagesTest, AnInvoiceNotCreatedKeepsTheDialogAndItsChoices) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe"}, {"parent_ids", "12"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    auto page = open<FeesUninvoicedLearnersPage>();
    auto *dialog = page->openInvoiceDialog(0);
    ASSERT_TRUE(dialog);
    QPointer<UninvoicedInvoiceDialog> shown(dialog);
    dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
    struct Case {
        const char *name;
        Json reply;
        int status;
    } cases[] = {{"refused", Json{{"success", false}, {"message", "Learner has no account"}}, 200},
                 {"server error", Json{{"x", 1}}, 500}};
    for (const Case &c : cases) {
        backend.reply("fees_createInvoice", c.reply, c.status);
        const int before = backend.count("fees_createInvoice");
        toaster.shown.clear();
        dialog->createButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && !dialog->createButton()->isBusy(); })) << c.name;
        EXPECT_TRUE(lastToast().startsWith(": Error creating invoice: ")) << c.name << ": " << lastToast().toStdString();
        EXPECT_EQ(backend.count("fees_createInvoice"), before + 1) << c.name;
        ASSERT_TRUE(shown) << c.name;
        ASSERT_TRUE(KitModal::openContents().contains(dialog)) << c.name;
        EXPECT_EQ(dialog->chosen(), QList<qint64>{1}) << c.name;
    }
    // No reply in time: the invoice may exist, so the words say to check before pressing again.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_createInvoice", ok(Json{{"success", true}}));
    backend.delay("fees_createInvoice", 900);
    toaster.shown.clear();
    const int listReads = backend.count("fees_getUninvoicedLearners");
    dialog->createButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && !dialog->createButton()->isBusy(); }));
    EXPECT_EQ(lastToast(), ": No reply came in time: the invoice may still be running. Please check whether it finished "
                           "before running it again.");
    ASSERT_TRUE(KitModal::openContents().contains(dialog));
    // The list is read again to show whether the learner was invoiced.
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") == listReads + 1; }));
    HttpService::instance().options().receiveTimeoutMs = 30000;
    backend.delay("fees_createInvoice", 0);

    backend.reply("fees_createInvoice", ok(Json{{"success", true}, {"message", "Invoice created"}}));
    dialog->createButton()->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(": Invoice created successfully!"); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(shown.data()); }));
}

// Closed with Escape, Cancel or a click beside it while its write was out, the dialog left the
// learner listed with its Invoice (or its Add Parent) live, and a second press wrote it twice.
// Both dialogs now stay open until the answer and close once it is done.
TEST_F(BillingPagesTest, BillingDialogsStayOpenWhileTheirWriteIsOut) {
    struct Case {
        const char *name, *action, *cancelName;
        std::function<QWidget *()> openAndSend;
    };
    std::unique_ptr<FeesUninvoicedLearnersPage> uninvoiced;
    std::unique_ptr<FeesBulkInvoiceWizard> wizard;
    const Case cases[] = {
        {"Create Invoice", "fees_createInvoice", "invoiceCancel",
         [&]() -> QWidget * {
             backend.reply("fees_getUninvoicedLearners",
                           ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe"}, {"parent_ids", "12"}}})}}));
             backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
             backend.reply("fees_createInvoice", ok(Json{{"success", true}, {"message", "Invoice created"}}));
             uninvoiced = open<FeesUninvoicedLearnersPage>();
             auto *dialog = uninvoiced->openInvoiceDialog(0);
             dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
             dialog->createButton()->click();
             return dialog;
         }},
        {"Add Parent", "fees_addParentToLearner", "addParentCancel",
         [&]() -> QWidget * {
             Di::put<LearnerController>().channelLearners.set(numberedLearners(2, [](int) { return QStringLiteral("8"); }));
             backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500)})));
             backend.reply("fees_previewBulkInvoices", ok(Json{{"invoice_count", 2}}));
             backend.reply("fees_generateBulkInvoices",
                           ok(Json{{"generated_count", 1}, {"failed_count", 1},
                                   {"failed_learners", Json::array({Json{{"learner_id", 1001}, {"reason", "No parent linked"}}})}}));
             backend.reply("fees_addParentToLearner", ok(Json{{"parent_id", 5}}));
             wizard = open<FeesBulkInvoiceWizard>();
             wizard->findChild<QCheckBox *>("wizardStructure_7")->click();
             for (const char *next : {"wizardNext0", "wizardNext1", "wizardNext2"})
                 wizard->findChild<QAbstractButton *>(next)->click();
             EXPECT_TRUE(testutil::waitUntil([&] { return !wizard->wizard()->isLoading(); }));
             wizard->findChild<KButton *>("wizardGenerate")->click();
             EXPECT_TRUE(testutil::waitUntil([&] { return wizard->shownStep() == 4; }));
             wizard->findChild<QPushButton *>("failedAddParent")->click();
             EXPECT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
             QWidget *dialog = KitModal::openContents().last();
             dialog->findChild<QLineEdit *>("addParentName")->setText("Anna");
             dialog->findChild<QLineEdit *>("addParentSurname")->setText("Steyn");
             dialog->findChild<QPushButton *>("addParentSave")->click();
             return dialog;
         }},
    };
    for (const Case &c : cases) {
        backend.hold(c.action); // out while Escape, Cancel and a click beside it are tried
        QPointer<QWidget> dialog(c.openAndSend());
        ASSERT_TRUE(dialog) << c.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1; })) << c.name;
        QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Escape);
        auto *cancel = dialog->findChild<QPushButton *>(c.cancelName);
        EXPECT_FALSE(cancel->isEnabled()) << c.name;
        cancel->click();
        testutil::drainEvents();
        EXPECT_TRUE(KitModal::openContents().contains(dialog.data())) << c.name << " closed while its write was out";
        backend.release(c.action);
        EXPECT_TRUE(testutil::waitUntil([&] { return !dialog || !KitModal::openContents().contains(dialog.data()); })) << c.name;
        EXPECT_EQ(backend.count(c.action), 1) << c.name;
    }
}

TEST_F(BillingPagesTest, UninvoicedSelectAllHandsTheLearnersToTheWizard) {
    Json rows = Json::array();
    for (int i = 1; i <= 3; ++i)
        rows.push_back(Json{{"learner_id", QString::number(100 + i)}, {"full_name", "L"}, {"parent_ids", "9"}});
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"learners", rows}}));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesUninvoicedLearnersPage>();
    EXPECT_EQ(page->bannerText(), "0 Uninvoiced Learners");
    page->setPeriod("term");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(sent("fees_getUninvoicedLearners", "period"), "term");
    EXPECT_EQ(sent("fees_getUninvoicedLearners", "count_only"), "0");
    EXPECT_EQ(page->bannerLine(), "All learners have been invoiced this term");
    page->selectAllBox()->click();
    EXPECT_EQ(page->bulkButton()->text(), "Create Bulk Invoice (3)");
    page->table()->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(page->selectAllBox()->isChecked());
    EXPECT_EQ(page->selection(), (QList<qint64>{101, 103}));
    page->openBulkWizard();
    EXPECT_TRUE(testutil::waitUntil([&] { return routes.join(" ").contains("/fees_bulk_invoice_wizard"); })) << routes.join(", ").toStdString();
}

// A learner id that is none (a text, 0, a number past 64 bits) was ticked and sent as learner 0 or
// as 9223372036854775807, and such rows were ticked together: they are neither ticked nor invoiced.
TEST_F(BillingPagesTest, UninvoicedLearnersWithoutAnIdAreNeitherTickedNorInvoiced) {
    Json rows = Json::array();
    for (const Json &id : {Json(1e300), Json("x"), Json(0), Json(7)})
        rows.push_back(Json{{"learner_id", id}, {"full_name", "L"}, {"parent_ids", "9"}});
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 4}, {"learners", rows}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    backend.reply("fees_createInvoice", ok(Json{{"success", true}}));
    auto page = open<FeesUninvoicedLearnersPage>();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 4; }));
    for (int row : {0, 1, 2})
        page->setSelected(row, true);
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_EQ(page->table()->item(0, 0)->checkState(), Qt::Unchecked);
    page->selectAllBox()->click();
    EXPECT_EQ(page->selection(), (QList<qint64>{7}));
    EXPECT_TRUE(page->selectAllBox()->isChecked());

    auto *dialog = page->openInvoiceDialog(0);
    ASSERT_TRUE(dialog);
    dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
    dialog->createButton()->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(": Failed to create invoice"); }));
    EXPECT_EQ(backend.count("fees_createInvoice"), 0);
}

// Back from the wizard, the learners it invoiced were still listed and ticked as uninvoiced, so
// "Create Bulk Invoice" or a row's Invoice billed them a second time: the list is read again.
TEST_F(BillingPagesTest, UninvoicedLearnersAreReadAgainOnceTheWizardIsClosed) {
    auto row = [](int id) { return Json{{"learner_id", id}, {"full_name", "L"}, {"parent_ids", "9"}}; };
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 3}, {"learners", Json::array({row(101), row(102), row(103)})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesUninvoicedLearnersPage>();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 3; }));
    page->setSelected(0, true);
    page->setSelected(2, true);
    ASSERT_EQ(page->selection(), (QList<qint64>{101, 103}));
    // The wizard invoiced 101 and 103; the recorder closes it at once.
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 1}, {"learners", Json::array({row(102)})}}));
    page->openBulkWizard();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") == 2 && !page->isLoading(); }));
    EXPECT_EQ(page->rows().size(), 1u);
    EXPECT_TRUE(page->selection().isEmpty());
    EXPECT_FALSE(page->bulkButton()->isVisible());
    EXPECT_EQ(page->bannerText(), "1 Uninvoiced Learner");
}

TEST_F(BillingPagesTest, UninvoicedLearnersThatCouldNotBeReadAreNotAllInvoiced) {
    // A failed read said "0 Uninvoiced Learners" and "All learners have been invoiced".
    backend.replyRaw("fees_getUninvoicedLearners", 500, "down", "text/plain");
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesUninvoicedLearnersPage>();
    auto *failed = page->findChild<QWidget *>("uninvoicedLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page->findChild<QLabel *>("uninvoicedCount")->isVisible()); // no count, no "all invoiced"
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

    // Retry reads them; a later period that fails shows neither this month's learners nor "none".
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 7}, {"full_name", "L"}, {"parent_ids", "9"}}})}}));
    page->findChild<QAbstractButton *>("uninvoicedRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page->bannerText(), "1 Uninvoiced Learner");
    backend.replyRaw("fees_getUninvoicedLearners", 500, "down", "text/plain");
    page->setPeriod("term");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") == 3 && !page->isLoading(); }));
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page->findChild<QLabel *>("uninvoicedCount")->isVisible());
    EXPECT_TRUE(page->rows().empty());
    EXPECT_FALSE(page->bulkButton()->isVisible());
}

// Uninvoiced learners or fee structures turned down with the school's reason as a "desc": the
// gateway showed it and the page said it again after "Error loading data: ". Each failure is said
// once, and the page shows its failed state with Retry either way.
TEST_F(BillingPagesTest, UninvoicedLearnersThatCouldNotBeReadSayWhyOnce) {
    const Json learners = ok(Json{{"count", 0}, {"learners", Json::array()}});
    const struct {
        const char *what;
        std::function<void()> script;
        QStringList told;
    } cases[] = {
        {"learners refused",
         [&] {
             backend.reply("fees_getUninvoicedLearners", Json{{"success", false}, {"desc", "No access"}});
             backend.reply("fees_getFeeStructures", ok(Json::array()));
         },
         {"Error: No access"}},
        {"structures refused",
         [&] {
             backend.reply("fees_getUninvoicedLearners", learners);
             backend.reply("fees_getFeeStructures", Json{{"success", false}, {"desc", "No access"}});
         },
         {"Error: No access"}},
        {"learners refused by message",
         [&] {
             backend.reply("fees_getUninvoicedLearners", Json{{"success", false}, {"message", "No access"}});
             backend.reply("fees_getFeeStructures", ok(Json::array()));
         },
         {": Error loading data: No access"}},
        {"server error",
         [&] {
             backend.replyRaw("fees_getUninvoicedLearners", 500, "down", "text/plain");
             backend.reply("fees_getFeeStructures", ok(Json::array()));
         },
         {": Error loading data: The server had a problem. Please try again later."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        toaster.shown.clear();
        auto page = open<FeesUninvoicedLearnersPage>();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), c.told);
        auto *failed = page->findChild<QWidget *>("uninvoicedLoadFailed");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->isVisible());
        EXPECT_TRUE(page->findChild<QAbstractButton *>("uninvoicedRetry")->isVisible());
    }
}

// At 800x600 the empty tick column took a fifth of the table and the names were cut with no way
// to read them whole; the names now have the room the other columns leave, and a tool tip.
TEST_F(BillingPagesTest, UninvoicedNamesKeepTheTableRoomAt800AndSayThemselvesWhole) {
    const QString learner = QStringLiteral("Nomvula Precious Mahlangu-Dlamini"), parent = QStringLiteral("Mrs Thandeka Mahlangu-Dlamini");
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 7}, {"full_name", learner}, {"grade", "12"},
                                                                       {"parent_name", parent}, {"parent_ids", "9"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = std::make_unique<FeesUninvoicedLearnersPage>();
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
    auto *table = page->findChild<QTableWidget *>("uninvoicedTable");
    QApplication::processEvents();
    for (int column : {1, 3}) {
        const QTableWidgetItem *cell = table->item(0, column);
        const int room = table->visualItemRect(cell).width() - 2 * table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 2;
        EXPECT_GE(room, table->fontMetrics().horizontalAdvance(cell->text())) << cell->text().toStdString();
        EXPECT_EQ(cell->toolTip(), cell->text());
    }
}

// Before the first list came, and while another period's was read, the banner said "0 Uninvoiced
// Learners" and "All learners have been invoiced this term" over the spinner.
TEST_F(BillingPagesTest, UninvoicedCountIsShownOnlyOnceItsPeriodIsRead) {
    const Json one = ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 7}, {"full_name", "L"}, {"parent_ids", "9"}}})}});
    backend.reply("fees_getUninvoicedLearners", one);
    backend.delay("fees_getUninvoicedLearners", 300);
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = std::make_unique<FeesUninvoicedLearnersPage>();
    page->resize(1100, 900);
    page->show();
    auto *count = page->findChild<QLabel *>("uninvoicedCount");
    struct Moment {
        const char *name;
        bool countShown;
    };
    const auto check = [&](const Moment &m) {
        EXPECT_EQ(count->isVisible(), m.countShown) << m.name << ": " << count->text().toStdString();
        EXPECT_EQ(page->isLoading(), !m.countShown) << m.name;
    };
    check({"first frame", false});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") == 1; }));
    check({"first read out", false});
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    check({"month read", true});
    EXPECT_EQ(page->bannerText(), "1 Uninvoiced Learner");
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}, {"learners", Json::array()}}));
    page->setPeriod("term");
    check({"term asked", false});
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    check({"term read", true});
    EXPECT_EQ(page->bannerLine(), "All learners have been invoiced this term");
}

TEST_F(BillingPagesTest, UninvoicedLearnersOfAnOlderPeriodAnsweredLateAreNotShownUnderTheNewerOne) {
    auto learners = [](int id) {
        return ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", id}, {"full_name", "L"}, {"parent_ids", "9"}}})}});
    };
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"count", 0}, {"learners", Json::array()}}));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesUninvoicedLearnersPage>();

    // This month's learners are asked first and answered last; the term, asked next, decides.
    backend.replySequence("fees_getUninvoicedLearners", {StandInReply::json(learners(201)), StandInReply::json(learners(301))});
    backend.hold("fees_getUninvoicedLearners", [](const StandInRequest &r) { return r.field("period") != "term"; });
    auto first = page->loadData();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") == 2; }));
    page->setPeriod("term");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getUninvoicedLearners") == 3 && !page->isLoading(); }));
    page->selectAllBox()->click();
    backend.release("fees_getUninvoicedLearners");
    await(std::move(first));
    EXPECT_EQ(page->bannerLine(), "Select learners below to create invoices");
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(page->rows()[0]["learner_id"], 301);
    EXPECT_EQ(page->selection(), QList<qint64>{301}); // what the bulk wizard is handed
    EXPECT_FALSE(page->isLoading());
}

TEST_F(BillingPagesTest, StatementRunsSendThePeriodAndOpenOnlyWebLinks) {
    setNow(2024, 3, 31, 15);
    backend.reply("fees_generateStatementPdf",
                  ok(Json{{"pdf_url", "https://files.example.com/s/42.pdf"}, {"opening_balance", "100"}, {"total_debits", 4500},
                          {"total_credits", "x"}, {"closing_balance", -80}, {"cached", "true"}}));
    FeesStatementGenerator page;
    page.show();
    EXPECT_EQ(page.periodStart().date(), QDate(2024, 1, 1));
    page.findChild<QPushButton *>("preset_previous_month")->click();
    EXPECT_EQ(page.periodStart().date(), QDate(2024, 2, 1));
    EXPECT_EQ(page.periodEnd().date(), QDate(2024, 2, 29));

    for (const char *bad : {"abc", "0", "-5", "4.2"}) {
        page.parentIdField()->setText(QString::fromLatin1(bad));
        await(page.generateSingleStatement());
        EXPECT_EQ(page.statusMessage(), "Please enter a valid Parent ID") << bad;
    }
    page.parentIdField()->setText("   ");
    await(page.generateSingleStatement());
    EXPECT_EQ(page.statusMessage(), "Please enter a Parent ID");
    EXPECT_EQ(backend.count("fees_generateStatementPdf"), 0);

    page.parentIdField()->setText(" 42 ");
    await(page.generateSingleStatement());
    const QString a = "fees_generateStatementPdf";
    EXPECT_EQ(keysSent(a), (QStringList{"SID", "parent_id", "date_from", "date_to", "force_regenerate"}));
    EXPECT_EQ(sent(a, "parent_id"), "42");
    EXPECT_EQ(sent(a, "date_from"), "2024-02-01");
    EXPECT_EQ(sent(a, "date_to"), "2024-02-29");
    EXPECT_EQ(page.statusMessage(), "Statement PDF generated successfully!");
    EXPECT_EQ(labelText(&page, "statementSingleTitle"), "Statement PDF generated");
    EXPECT_EQ(labelText(&page, "figureBalance"), "R -80.00");
    EXPECT_EQ(labelText(&page, "figurePayments"), "—"); // "x" is no amount: not R 0.00 paid
    page.findChild<KButton *>("statementDownload")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !launcher->opened.isEmpty(); }));
    EXPECT_EQ(launcher->opened, QStringList{"https://files.example.com/s/42.pdf"});

    for (const char *link : {"javascript:alert(1)", "file:///etc/passwd", "", "ftp://files.example.com/a.pdf"}) {
        await(page.openPdfUrl(QString::fromLatin1(link)));
        EXPECT_EQ(page.statusMessage(), "Could not open PDF URL") << link;
        EXPECT_TRUE(page.statusIsError());
    }
    EXPECT_EQ(launcher->opened.size(), 1);
}

// A balance too large to hold, or one that does not read, was shown as R 0.00: a statement said a
// family owed nothing. It shows a dash and the card says why; a missing amount is still R 0.00.
TEST_F(BillingPagesTest, StatementAmountsThatCannotBeHeldShowADashNotNothingOwed) {
    backend.reply("fees_generateStatementPdf",
                  ok(Json{{"pdf_url", "https://files.example.com/s/42.pdf"}, {"total_debits", "1500.00"}, {"total_credits", 250},
                          {"closing_balance", 1e20}}));
    FeesStatementGenerator page;
    page.show();
    page.parentIdField()->setText("42");
    await(page.generateSingleStatement());
    EXPECT_EQ(labelText(&page, "figureOpening"), "R 0.00");
    EXPECT_EQ(labelText(&page, "figureCharges"), "R 1500.00");
    EXPECT_EQ(labelText(&page, "figurePayments"), "R 250.00");
    EXPECT_EQ(labelText(&page, "figureBalance"), "—");
    ASSERT_TRUE(page.findChild<QLabel *>("statementAmountUnreadable"));
    EXPECT_TRUE(labelText(&page, "statementAmountUnreadable").contains("too large"));

    // The bulk card: only the row whose balance cannot be held has the dash.
    const Json results = Json::array({Json{{"parent_id", 7}, {"closing_balance", "99999999999999999999"}},
                                      Json{{"parent_id", 8}, {"closing_balance", "-20"}}});
    backend.reply("fees_bulkGenerateStatementPdfs", ok(Json{{"generated_count", 2}, {"failed_count", 0}, {"results", results}}));
    auto run = page.generateBulkStatements();
    ASSERT_TRUE(press("billingConfirmOk"));
    await(std::move(run));
    const auto rows = page.findChildren<QLabel *>("bulkResultRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), "Parent #7 - Balance: —");
    EXPECT_EQ(rows[1]->text(), "Parent #8 - Balance: R -20.00");
    QWidget *bulk = page.findChild<QWidget *>("statementBulkResult");
    ASSERT_TRUE(bulk);
    EXPECT_TRUE(bulk->findChild<QLabel *>("statementAmountUnreadable"));
}

// A picked date that would end the period before it starts is refused: such a period has no
// transactions, so its statements (every parent's in a bulk run) would be regenerated empty.
TEST_F(BillingPagesTest, APickedDateThatWouldEndThePeriodBeforeItStartsIsRefused) {
    setNow(2024, 3, 31, 15);
    FeesStatementGenerator page;
    page.show();
    page.findChild<QPushButton *>("preset_previous_month")->click(); // 01 Feb to 29 Feb
    QDate next;
    KTextField::setDatePicker([&next](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return next; });
    const struct {
        bool start;
        QDate picked;
        bool taken;
    } cases[] = {{true, QDate(2024, 3, 10), false}, {false, QDate(2024, 1, 15), false},
                 {true, QDate(2024, 2, 29), true},  {false, QDate(2024, 2, 28), false}, {false, QDate(2024, 3, 5), true}};
    QDate from(2024, 2, 1), to(2024, 2, 29);
    for (const auto &c : cases) {
        next = c.picked;
        await(page.selectDate(c.start));
        if (c.taken)
            (c.start ? from : to) = c.picked;
        EXPECT_EQ(page.periodStart().date(), from) << c.picked.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(page.periodEnd().date(), to) << c.picked.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(page.statusMessage(), c.taken ? "" : "The From date must be on or before the To date.")
            << c.picked.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(page.selectedPreset(), "custom");
    page.parentIdField()->setText("42");
    backend.reply("fees_generateStatementPdf", ok(Json{{"closing_balance", 80}}));
    await(page.generateSingleStatement());
    EXPECT_EQ(sent("fees_generateStatementPdf", "date_from"), "2024-02-29");
    EXPECT_EQ(sent("fees_generateStatementPdf", "date_to"), "2024-03-05");
}

// The single statement's card belongs to the parent and period it was made for: typed over while it
// ran, or afterwards, its "Download PDF" would hand one parent's statement out under another's id.
TEST_F(BillingPagesTest, TheStatementCardShowsOnlyForTheParentAndPeriodItWasMadeFor) {
    setNow(2024, 3, 31, 15);
    backend.reply("fees_generateStatementPdf", ok(Json{{"pdf_url", "https://files.example.com/s/42.pdf"}, {"closing_balance", 80}}));
    backend.hold("fees_generateStatementPdf"); // answered only once the parent has been typed over
    FeesStatementGenerator page;
    page.show();
    page.parentIdField()->setText("42");
    auto run = page.generateSingleStatement();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_generateStatementPdf") == 1; }));
    page.parentIdField()->setText("43");
    backend.release("fees_generateStatementPdf");
    await(std::move(run));
    EXPECT_EQ(sent("fees_generateStatementPdf", "parent_id"), "42");
    EXPECT_TRUE(page.singleResult().has_value());
    EXPECT_FALSE(page.singleResultShown());
    EXPECT_FALSE(page.findChild<QWidget *>("statementSingleResult"));
    page.parentIdField()->setText(" 42");
    EXPECT_TRUE(page.singleResultShown());
    ASSERT_TRUE(page.findChild<QWidget *>("statementSingleResult"));
    // Another period: not this statement either.
    page.findChild<QPushButton *>("preset_previous_month")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.singleResultShown());
    EXPECT_FALSE(page.findChild<KButton *>("statementDownload") && page.findChild<KButton *>("statementDownload")->isVisible());
}

TEST_F(BillingPagesTest, BulkStatementsAskFirstAndListTenResultsAndFiveFailures) {
    Json results = Json::array(), failed = Json::array();
    for (int i = 0; i < 13; ++i)
        results.push_back(Json{{"parent_id", 100 + i}, {"closing_balance", "12.5"}, {"pdf_url", i == 0 ? Json() : Json("https://x.example/p.pdf")}});
    results[1] = Json("garbage");
    for (int i = 0; i < 7; ++i)
        failed.push_back(Json{{"parent_id", 200 + i}, {"error", "No e-mail"}});
    results[3]["parent_id"] = 1e300; // no id: not shown as parent 9223372036854775807
    failed[1]["parent_id"] = "99999999999999999999";
    backend.reply("fees_bulkGenerateStatementPdfs",
                  ok(Json{{"generated_count", 13}, {"failed_count", "7"}, {"total_requested", 20}, {"results", results}, {"failed_parents", failed}}));
    FeesStatementGenerator page;
    page.show();
    auto run = page.generateBulkStatements();
    ASSERT_TRUE(press("billingConfirmCancel"));
    await(std::move(run));
    EXPECT_EQ(backend.count("fees_bulkGenerateStatementPdfs"), 0);
    EXPECT_TRUE(page.statusMessage().isEmpty());

    run = page.generateBulkStatements();
    ASSERT_TRUE(press("billingConfirmOk"));
    await(std::move(run));
    EXPECT_EQ(page.statusMessage(), "Bulk generation complete: 13 generated, 7 failed");
    EXPECT_TRUE(page.statusIsError());
    const auto rows = page.findChildren<QLabel *>("bulkResultRow");
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows[1]->text(), "Parent #0 - Balance: R 0.00");
    EXPECT_EQ(rows[2]->text(), "Parent #102 - Balance: R 12.50");
    EXPECT_EQ(rows[3]->text(), "Parent #0 - Balance: R 12.50");
    EXPECT_EQ(labelText(&page, "bulkResultMore"), "... and 3 more");
    ASSERT_EQ(page.findChildren<QLabel *>("bulkFailedRow").size(), 5);
    EXPECT_EQ(page.findChildren<QLabel *>("bulkFailedRow")[1]->text(), "Parent #0: No e-mail");
    EXPECT_EQ(page.findChildren<QPushButton *>("bulkResultDownload").size(), 8);
}

// A statement's Download PDF and a bulk run's Download links come into the page after it was
// built, so they came last in the focus chain: Tab went from Generate PDF to Generate All
// Statements and only then back up to Download PDF. Tab now goes from Generate PDF to Download
// PDF, and from Generate All Statements through the links in the order shown; Shift+Tab goes back
// the same way.
TEST_F(BillingPagesTest, StatementResultsDownloadsAreReachedWithTabWhereTheyStand) {
    backend.reply("fees_generateStatementPdf", ok(Json{{"pdf_url", "https://files.example.com/s/42.pdf"}, {"closing_balance", 10}}));
    Json results = Json::array();
    for (int i = 0; i < 3; ++i)
        results.push_back(Json{{"parent_id", 100 + i}, {"closing_balance", 5}, {"pdf_url", "https://files.example.com/s/" + std::to_string(i)}});
    backend.reply("fees_bulkGenerateStatementPdfs",
                  ok(Json{{"generated_count", 3}, {"failed_count", 0}, {"total_requested", 3}, {"results", results}}));
    auto page = std::make_unique<FeesStatementGenerator>();
    page->resize(1100, 900);
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    page->parentIdField()->setText("42");
    await(page->generateSingleStatement());
    auto run = page->generateBulkStatements();
    ASSERT_TRUE(press("billingConfirmOk"));
    await(std::move(run));
    testutil::drainEvents(); // the cards built last are shown
    const auto links = page->findChildren<QPushButton *>("bulkResultDownload");
    ASSERT_EQ(links.size(), 3);
    const auto tabs = [&](QWidget *from, int presses, bool back = false) {
        QStringList reached;
        if (!from)
            return QStringList{"<no start>"};
        from->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget *f = QApplication::focusWidget();
            reached << (f ? f->objectName() + (f->objectName() == "bulkResultDownload" ? QString::number(links.indexOf(f)) : QString())
                          : QStringLiteral("<none>"));
        }
        return reached;
    };
    const auto named = [&](const char *name) { return page->findChild<QWidget *>(QString::fromLatin1(name)); };
    EXPECT_EQ(tabs(named("statementGenerateSingle"), 2), (QStringList{"statementDownload", "statementGenerateAll"}));
    EXPECT_EQ(tabs(named("statementGenerateAll"), 3), (QStringList{"bulkResultDownload0", "bulkResultDownload1", "bulkResultDownload2"}));
    EXPECT_EQ(tabs(links[0], 2, true), (QStringList{"statementGenerateAll", "statementDownload"}));
}

// The notes beside the content stand in italics, apart from the content itself: the family
// details' two notes and the form's, and the bulk run's count of statements not listed.
TEST_F(BillingPagesTest, NotesBesideTheContentAreItalic) {
    auto italic = [](QWidget *root, const QString &text) -> std::string {
        for (QLabel *l : root->findChildren<QLabel *>())
            if (l->text() == text) {
                l->ensurePolished();
                return l->font().italic() ? "italic" : "upright";
            }
        return "not shown";
    };
    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "FAM001"}, {"account_name", "Dlamini"}}})}}));
    auto page = open<FeesFamilyAccountsPage>();
    page->showFamilyDetails(page->accounts()[0]);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *details = KitModal::openContents().last();
    EXPECT_EQ(italic(details, "Learner list to be loaded from API"), "italic");
    EXPECT_EQ(italic(details, "Invoice list to be loaded from API"), "italic");
    EXPECT_EQ(italic(details, "Family Information"), "upright");
    KitModal::close(details);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    page->openCreateForm();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->form() != nullptr; }));
    EXPECT_EQ(italic(page->form(), "Primary Parent: To be implemented"), "italic");
    KitModal::close(page->form());
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));

    Json results = Json::array();
    for (int i = 0; i < 11; ++i)
        results.push_back(Json{{"parent_id", 100 + i}, {"closing_balance", 10}});
    backend.reply("fees_bulkGenerateStatementPdfs", ok(Json{{"generated_count", 11}, {"failed_count", 0}, {"results", results}}));
    FeesStatementGenerator statements;
    statements.show();
    auto run = statements.generateBulkStatements();
    ASSERT_TRUE(press("billingConfirmOk"));
    await(std::move(run));
    EXPECT_EQ(italic(&statements, "... and 1 more"), "italic");
    EXPECT_EQ(italic(&statements, "Parent #100 - Balance: R 10.00"), "upright");
}

// While a statement run was out its button showed loading dots over its words, so "Generating..."
// was never read; it now reads so, off, with a small ring in its icon's place, and is back with its
// words after the run, confirmed or refused. It keeps its place and size meanwhile: "Generate PDF"
// shrank to "Generating..." and the Parent ID field beside it grew.
TEST_F(BillingPagesTest, AStatementButtonReadsGeneratingWithARingWhileItsRunIsOut) {
    setNow(2024, 3, 31, 15);
    FeesStatementGenerator page;
    page.show();
    page.parentIdField()->setText("42");
    const struct {
        const char *action;
        const char *button;
        const char *label;
        const char *busy;
        Json answer;
    } cases[] = {
        {"fees_generateStatementPdf", "statementGenerateSingle", "Generate PDF", "Generating...", ok(Json{{"closing_balance", 80}})},
        {"fees_generateStatementPdf", "statementGenerateSingle", "Generate PDF", "Generating...", refusal("Locked")},
        {"fees_bulkGenerateStatementPdfs", "statementGenerateAll", "Generate All Statements", "Generating... Please wait",
         ok(Json{{"generated_count", 0}, {"failed_count", 0}, {"results", Json::array()}})},
        {"fees_bulkGenerateStatementPdfs", "statementGenerateAll", "Generate All Statements", "Generating... Please wait", refusal("Locked")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + c.answer.dump());
        backend.reply(c.action, c.answer);
        backend.hold(c.action); // answered only once the busy button has been looked at and pressed again
        const int sent = backend.count(c.action);
        auto *button = page.findChild<KButton *>(c.button);
        ASSERT_TRUE(button);
        QCoreApplication::processEvents();
        const QRect place = button->geometry();
        button->handleTap();
        if (std::string(c.action) == "fees_bulkGenerateStatementPdfs") {
            ASSERT_TRUE(press("billingConfirmOk"));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent + 1; }));
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->isSpinning());
        EXPECT_FALSE(button->showsBusy());
        EXPECT_EQ(button->text(), c.busy);
        // Its words read on its fill ("Generating... Please wait" was white on amber at 2:1).
        EXPECT_GE(KitColors::contrastRatio(button->fillColor(), button->labelColor()), 4.5) << button->fillColor().name().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(button->geometry(), place); // the button neither grows, shrinks nor moves
        button->handleTap(); // a second press sends nothing
        backend.release(c.action);
        ASSERT_TRUE(testutil::waitUntil([&] { return button->isEnabled(); }, testutil::scaledWaitMs(5000)));
        EXPECT_FALSE(button->isSpinning());
        EXPECT_EQ(button->text(), c.label);
        EXPECT_EQ(backend.count(c.action), sent + 1);
    }
}

// The bulk run's card belongs to the period it was run for: another period chosen while it ran, or
// afterwards, showed its "Download" links under that period, handing out the earlier statements.
TEST_F(BillingPagesTest, TheBulkStatementCardShowsOnlyForThePeriodItWasRunFor) {
    setNow(2024, 3, 31, 15);
    Json results = Json::array({Json{{"parent_id", 101}, {"closing_balance", "12.5"}, {"pdf_url", "https://x.example/p.pdf"}}});
    backend.reply("fees_bulkGenerateStatementPdfs", ok(Json{{"generated_count", 1}, {"failed_count", 0}, {"results", results}}));
    backend.hold("fees_bulkGenerateStatementPdfs"); // answered only once another period is chosen
    FeesStatementGenerator page;
    page.show();
    auto shown = [&] { return page.findChildren<QPushButton *>("bulkResultDownload").size() == 1 && page.bulkResultShown(); };
    auto run = page.generateBulkStatements();
    ASSERT_TRUE(press("billingConfirmOk"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_bulkGenerateStatementPdfs") == 1; }));
    page.findChild<QPushButton *>("preset_previous_month")->click();
    backend.release("fees_bulkGenerateStatementPdfs");
    await(std::move(run));
    EXPECT_EQ(sent("fees_bulkGenerateStatementPdfs", "date_from"), "2024-01-01");
    EXPECT_TRUE(page.bulkResult().has_value());
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.findChild<QWidget *>("statementBulkResult"));
    EXPECT_FALSE(shown());
    page.findChild<QPushButton *>("preset_year_to_date")->click();
    EXPECT_TRUE(shown());
    page.findChild<QPushButton *>("preset_current_month")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.findChild<QWidget *>("statementBulkResult"));
    EXPECT_FALSE(shown());
}

// "This may take a few minutes": past the usual reply limit the run still completes; with no reply
// in time it may still be running, and a plain failure keeps its words.
TEST_F(BillingPagesTest, BulkStatementsOutlastTheUsualReplyLimitAndNoReplyIsNoFailure) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_bulkGenerateStatementPdfs", ok(Json{{"generated_count", 1200}, {"failed_count", 0}}));
    backend.delay("fees_bulkGenerateStatementPdfs", 900);
    FeesStatementGenerator page;
    page.show();
    const struct {
        int longJobMs;
        bool broken;
        const char *status;
    } cases[] = {{600000, false, "Bulk generation complete: 1200 generated"},
                 {300, false, "No reply came in time: bulk statement generation may still be running. Please check whether "
                              "it finished before running it again."},
                 {600000, true, "Bulk generation failed: The server had a problem. Please try again later."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        HttpService::instance().options().longJobReceiveTimeoutMs = c.longJobMs;
        if (c.broken)
            backend.replyRaw("fees_bulkGenerateStatementPdfs", 500, "down", "text/plain");
        auto run = page.generateBulkStatements();
        ASSERT_TRUE(press("billingConfirmOk"));
        await(std::move(run));
        EXPECT_EQ(page.statusMessage(), c.status);
        EXPECT_EQ(page.statusIsError(), c.longJobMs == 300 || c.broken);
    }
}

TEST_F(BillingPagesTest, TemplateCardsShowTheirSettingsAndStatistics) {
    setNow(2025, 4, 15, 9);
    backend.reply("fees_getInvoiceTemplates",
                  ok(Json::array({Json{{"template_id", 1}, {"fee_structure_ids", "[3,7]"}, {"is_recurring", 1}, {"recurrence_frequency", "term"},
                                       {"next_generation_date", "2025-04-15"}, {"last_generated_at", "2025-03-05 10:00:00"},
                                       {"total_invoices_generated", 12}, {"total_amount_generated", 1234567.5}, {"is_active", 1}},
                                  Json{{"template_id", 2}, {"name", "Levy"}, {"fee_structure_ids", "garbage"}, {"target_grades", Json::array({"8", "9"})},
                                       {"is_recurring", 0}, {"next_generation_date", "2020-01-01"}, {"is_active", 0}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesInvoiceTemplatesPage>();
    const auto cards = page->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(labelText(cards[0], "templateTitle"), "Unnamed Template");
    EXPECT_EQ(labelText(cards[0], "templateFrequencyChip"), "Per Term");
    EXPECT_TRUE(cards[0]->findChild<QLabel *>("templateDueChip"));
    EXPECT_EQ(labelText(cards[0], "templateStructures"), "2 selected");
    EXPECT_EQ(labelText(cards[0], "templateLastGenerated"), "05 Mar 2025");
    EXPECT_EQ(labelText(cards[0], "templateTotalAmount"), "R 1,234,567.50");
    EXPECT_EQ(labelText(cards[0], "templateNextGeneration"), "15 Apr 2025");
    EXPECT_FALSE(cards[1]->findChild<QLabel *>("templateDueChip"));
    EXPECT_TRUE(cards[1]->findChild<QLabel *>("templateInactiveChip"));
    EXPECT_EQ(labelText(cards[1], "templateStructures"), "0 selected"); // "garbage" names no fee structure (not id 0)
    EXPECT_EQ(labelText(cards[1], "templateTarget"), "Grades: 8, 9");
    EXPECT_FALSE(cards[1]->findChild<QLabel *>("templateLastGenerated"));
    // Beside a title without a description the chips keep their own height (the card's action
    // buttons stood taller and stretched "Inactive" into a grey block).
    for (QLabel *chip : {cards[0]->findChild<QLabel *>("templateFrequencyChip"), cards[1]->findChild<QLabel *>("templateInactiveChip")})
        EXPECT_LE(chip->height(), chip->sizeHint().height()) << chip->text().toStdString();

    backend.reply("fees_generateFromTemplate", ok(Json::object()));
    auto gen = page->generateFromTemplate(1);
    ASSERT_TRUE(press("billingConfirmOk"));
    await(std::move(gen));
    EXPECT_EQ(lastToast(), "Success: Successfully generated 0 invoices");
    EXPECT_EQ(sent("fees_generateFromTemplate", "template_id"), "1");
}

// A template the bulk invoice wizard saved ("Save as Template") was missing from the list once the
// wizard was closed, as if it had not been saved, inviting the same template again.
TEST_F(BillingPagesTest, TemplatesAreReadAgainOnceTheWizardIsClosed) {
    const Json before = Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}});
    backend.reply("fees_getInvoiceTemplates", ok(before));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesInvoiceTemplatesPage>();
    ASSERT_EQ(page->templates().size(), 1);
    // The wizard saved "Monthly fees"; the recorder closes it at once.
    Json after = before;
    after.push_back(Json{{"template_id", 5}, {"name", "Monthly fees"}});
    backend.reply("fees_getInvoiceTemplates", ok(after));
    page->findChild<KButton *>("templatesWizard")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return routes.join(" ").contains("/fees_bulk_invoice_wizard"); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->templates().size() == 2; }));
    EXPECT_EQ(page->templates().last().name, "Monthly fees");
    EXPECT_EQ(page->cards().size(), 2);
}

// Loads after a delete and after a generation can overlap: the older one answered last does not
// bring back the list from before (with its "due" mark inviting a second run).
TEST_F(BillingPagesTest, AnOlderTemplateLoadAnsweredLateDoesNotReplaceTheNewerList) {
    const Json due = Json::array({Json{{"template_id", 4}, {"name", "Term fees"}, {"is_recurring", 1},
                                       {"next_generation_date", "2020-01-01"}}});
    const Json done = Json::array({Json{{"template_id", 4}, {"name", "Term fees"}, {"is_recurring", 1},
                                        {"next_generation_date", "2999-01-01"}}});
    backend.reply("fees_getInvoiceTemplates", ok(due));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesInvoiceTemplatesPage>();
    ASSERT_EQ(page->templates().size(), 1);
    ASSERT_TRUE(page->templates().first().isDueForGeneration());
    backend.replySequence("fees_getInvoiceTemplates", {StandInReply::json(ok(due)), StandInReply::json(ok(done))});
    backend.holdNth("fees_getInvoiceTemplates"); // the older load's, answered once the newer is in
    const int before = backend.count("fees_getInvoiceTemplates");
    auto first = page->loadTemplates();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoiceTemplates") == before + 1; }));
    await(page->loadTemplates());
    backend.release("fees_getInvoiceTemplates");
    await(std::move(first));
    ASSERT_EQ(page->templates().size(), 1);
    EXPECT_FALSE(page->templates().first().isDueForGeneration());
    EXPECT_FALSE(page->cards().first()->findChild<QWidget *>("templateDueChip"));
}

// Before their first read was out, the templates page said "No templates created yet" and the
// wizard "No fee structures available"; both start on their spinner.
TEST_F(BillingPagesTest, TemplatesAndWizardStartOnTheirSpinnerNotOnNone) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array()));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    Di::put<LearnerController>().channelLearners.set(numberedLearners(1, [](int) { return QStringLiteral("8"); }));
    FeesInvoiceTemplatesPage templates;
    EXPECT_FALSE(templates.isShowingEmpty());
    FeesBulkInvoiceWizard wizard;
    EXPECT_EQ(wizard.shownStep(), -1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !templates.isLoading() && wizard.shownStep() == 0; }));
    EXPECT_TRUE(templates.isShowingEmpty());
}

// Generating from a template invoices every learner it targets, which can outlast the usual reply
// limit; no reply at all is not reported as a failure to be pressed again.
TEST_F(BillingPagesTest, TemplatesThatCouldNotBeReadAreNotNoneCreatedYet) {
    // "No templates created yet" over a failed read invited creating the school's templates again.
    backend.reply("fees_getInvoiceTemplates", refusal("Session expired for this school"));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesInvoiceTemplatesPage>();
    auto *failed = page->findChild<QWidget *>("templatesLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page->isShowingEmpty());
    // The reason the gateway has shown is said once, not again after "Error loading data: ".
    EXPECT_EQ(toastTexts(), QStringList{"Error: Session expired for this school"});
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    page->findChild<QAbstractButton *>("templatesRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->cards().size() == 1; }));
    EXPECT_FALSE(failed->isVisible());

    // A failed reload keeps the cards shown.
    backend.replyRaw("fees_getInvoiceTemplates", 500, "down", "text/plain");
    const QString failure = await(page->loadTemplates());
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page->cards().size(), 1);
}

// Fee structures that could not be read left the template form's list blank, so a template could
// not be made and the office was sent off to create its structures again: the form says so, with
// Retry, and keeps the structures an edited template already bills.
TEST_F(BillingPagesTest, TemplateFormStructuresThatCouldNotBeReadSaySoWithRetry) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}, {"fee_structure_ids", "[7]"}}})));
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "server error");
        if (refused)
            backend.reply("fees_getFeeStructures", refusal("No access"));
        else
            backend.replyRaw("fees_getFeeStructures", 500, "down", "text/plain");
        auto page = open<FeesInvoiceTemplatesPage>();
        ASSERT_EQ(page->templates().size(), 1);
        auto *form = page->showTemplateFormDialog(page->templates().first());
        auto *failed = form->findChild<QWidget *>("templateStructuresFailed");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->isVisible());
        EXPECT_EQ(testutil::accessibilityProblems(form).join("\n").toStdString(), "");

        // Retry failing again keeps the message; the stored structure stays chosen.
        const int reads = backend.count("fees_getFeeStructures");
        form->findChild<QAbstractButton *>("templateStructuresRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeStructures") == reads + 1 && !form->isReadingStructures(); }));
        EXPECT_TRUE(failed->isVisible());
        EXPECT_EQ(form->fields()["fee_structure_ids"], "[7]");

        backend.reply("fees_getFeeStructures", ok(Json::array({structure(3, "A", 100), structure(7, "B", 200)})));
        form->findChild<QAbstractButton *>("templateStructuresRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return form->findChild<QCheckBox *>("templateStructure_7"); }));
        EXPECT_FALSE(failed->isVisible());
        EXPECT_TRUE(form->findChild<QCheckBox *>("templateStructure_7")->isChecked());
        EXPECT_FALSE(form->findChild<QCheckBox *>("templateStructure_3")->isChecked());
        // The page keeps what the form read: the next form lists them at once.
        EXPECT_EQ(page->feeStructures().size(), 2);
        KitModal::close(form);
        auto *next = page->showTemplateFormDialog();
        EXPECT_TRUE(next->findChild<QCheckBox *>("templateStructure_3"));
        EXPECT_FALSE(next->findChild<QWidget *>("templateStructuresFailed")->isVisible());
        KitModal::close(next);
    }
}

// The cards are built again when a run starts and ends and when the list is read again, and the
// button the keyboard was on went with them (the window had no focus left): it now comes back to
// that template's button, or to the same button of the card taking a deleted one's place.
TEST_F(BillingPagesTest, TemplateCardButtonsKeepTheKeyboardAsTheCardsAreBuiltAgain) {
    const Json both = Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}, Json{{"template_id", 5}, {"name", "Trips"}}});
    backend.reply("fees_getInvoiceTemplates", ok(both));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_generateFromTemplate", ok(Json{{"invoices_created", 3}}));
    backend.hold("fees_generateFromTemplate"); // answered only once the run has been seen out
    backend.reply("fees_deleteInvoiceTemplate", ok(Json{{"deleted", true}}));
    auto page = open<FeesInvoiceTemplatesPage>();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const auto button = [&](int card, const char *name) { return page->cards().at(card)->findChild<QWidget *>(QString::fromLatin1(name)); };
    const auto focusedPlace = [&]() -> std::string {
        QWidget *f = page->focusWidget();
        if (!f || !f->hasFocus())
            return "<none>";
        return f->objectName().toStdString() + " of " + f->property("templateId").toString().toStdString();
    };
    ASSERT_EQ(page->cards().size(), 2);
    button(1, "templateGenerate")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(press("billingConfirmOk"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isGenerating(); }));
    const int loads = backend.count("fees_getInvoiceTemplates");
    backend.release("fees_generateFromTemplate");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isGenerating() && backend.count("fees_getInvoiceTemplates") == loads + 1; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && focusedPlace() == "templateGenerate of 5"; })) << focusedPlace();
    ASSERT_TRUE(testutil::settle()); // the list read again is built: the keyboard stays
    EXPECT_EQ(focusedPlace(), "templateGenerate of 5");

    backend.reply("fees_getInvoiceTemplates", ok(Json::array({both[1]})));
    button(0, "templateDelete")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(press("billingConfirmOk"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 1; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(focusedPlace(), "templateDelete of 5");
}

// The templates page left (Back) while a Generate Now is out lets it go on: what became of it is
// still said, and nothing once the session that sent it has ended.
TEST_F(BillingPagesTest, TemplateGenerationOutWhenThePageIsLeftStillSaysWhatBecameOfIt) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    StandInReply broken = StandInReply::json(Json{{"message", "down"}});
    broken.status = 500;
    StandInReply done = StandInReply::json(ok(Json{{"invoices_created", 12}}));
    struct Case {
        StandInReply reply;
        bool sessionEnds;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {broken, false, "Error: Error generating invoices: "},
        {done, false, "Success: Successfully generated 12 invoices"},
        {done, true, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended");
        signIn();
        backend.replySequence("fees_generateFromTemplate", {c.reply});
        backend.hold("fees_generateFromTemplate"); // answered only once the page has gone
        auto page = open<FeesInvoiceTemplatesPage>();
        const int runs = backend.count("fees_generateFromTemplate");
        fireAndForget(page->generateFromTemplate(4), "generate");
        ASSERT_TRUE(press("billingConfirmOk"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_generateFromTemplate") == runs + 1; }));
        toaster.shown.clear();
        page.reset(); // Back: the page goes while the run is out
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        backend.release("fees_generateFromTemplate");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the session ended
            EXPECT_FALSE(toastTexts().join('|').contains("nvoice")) << toastTexts().join('|').toStdString();
        }
    }
}

// The templates page left (Back) while a template's Delete is out: what became of it is still said,
// and nothing once the session that sent it has ended or another school is chosen.
TEST_F(BillingPagesTest, TemplateDeleteOutWhenThePageIsLeftStillSaysWhatBecameOfIt) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    StandInReply broken = StandInReply::json(Json{{"message", "down"}});
    broken.status = 500;
    // Refused in the page's words (a "message"): a "desc" is said by the gateway, not the page.
    StandInReply refused = StandInReply::json(Json{{"success", false}, {"message", "Template has invoices"}});
    StandInReply done = StandInReply::json(ok(Json{{"deleted", true}}));
    struct Case {
        StandInReply reply;
        bool sessionEnds, otherSchool;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {broken, false, false, "Error: Error deleting template: "},
        {refused, false, false, "Error: Error deleting template: "},
        {done, false, false, "Success: Template deleted successfully"},
        {done, true, false, nullptr},
        {refused, false, true, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.said ? c.said : "session ended or school changed");
        signIn();
        backend.replySequence("fees_deleteInvoiceTemplate", {c.reply});
        backend.hold("fees_deleteInvoiceTemplate"); // answered only once the page has gone
        auto page = open<FeesInvoiceTemplatesPage>();
        const int sent = backend.count("fees_deleteInvoiceTemplate");
        fireAndForget(page->deleteTemplate(4), "delete");
        ASSERT_TRUE(press("billingConfirmOk"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_deleteInvoiceTemplate") == sent + 1; }));
        toaster.shown.clear();
        const int loads = backend.count("fees_getInvoiceTemplates");
        page.reset(); // Back: the page goes while the delete is out
        if (c.sessionEnds)
            signIn(QStringLiteral("another-session"));
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_deleteInvoiceTemplate");
        if (c.said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains(c.said); })) << toastTexts().join('|').toStdString();
        } else {
            ASSERT_TRUE(testutil::waitForAnswers()); // the answer, come after the page went
            // The page's own words; the gateway's toast of a refusal's "desc" is not the page's.
            EXPECT_FALSE(toastTexts().join('|').contains("Error deleting template") || toastTexts().join('|').contains("Template deleted"))
                << toastTexts().join('|').toStdString();
        }
        ASSERT_TRUE(testutil::waitForAnswers()); // a list read would have gone out with the answer
        EXPECT_EQ(backend.count("fees_getInvoiceTemplates"), loads); // no list read for a page gone
    }
}

TEST_F(BillingPagesTest, TemplateGenerationOutlastsTheUsualReplyLimitAndNoReplyIsNoFailure) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_generateFromTemplate", ok(Json{{"invoices_created", 1200}}));
    backend.delay("fees_generateFromTemplate", 900);
    auto page = open<FeesInvoiceTemplatesPage>();
    const struct {
        int longJobMs;
        bool broken;
        const char *toast;
    } cases[] = {{600000, false, "Success: Successfully generated 1200 invoices"},
                 {300, false, "Error: No reply came in time: invoice generation may still be running. Please check whether it "
                              "finished before running it again."},
                 {600000, true, "Error: Error generating invoices: The server had a problem. Please try again later."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.toast);
        HttpService::instance().options().longJobReceiveTimeoutMs = c.longJobMs;
        if (c.broken)
            backend.replyRaw("fees_generateFromTemplate", 500, "down", "text/plain");
        const int loads = backend.count("fees_getInvoiceTemplates");
        auto gen = page->generateFromTemplate(4);
        ASSERT_TRUE(press("billingConfirmOk"));
        await(std::move(gen));
        EXPECT_TRUE(toastTexts().contains(c.toast)) << toastTexts().join(" | ").toStdString();
        EXPECT_FALSE(page->isGenerating());
        // A run that went through, or may have, is shown by the cards read again; a refused one is not.
        if (!c.broken)
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoiceTemplates") == loads + 1; }));
        else
            EXPECT_EQ(backend.count("fees_getInvoiceTemplates"), loads);
    }
}

// A template delete or family account save that got no reply in time may have been done: the words
// say to check (not "Error deleting template" / "Error saving family account"), the list is read
// again to show it, the family form keeps what was typed, and nothing is sent twice (a template's
// delete pressed again while it is out asks nothing).
TEST_F(BillingPagesTest, TemplateDeleteAndFamilySaveWithoutAReplyInTimeSayToCheckAndReadTheListAgain) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    const QString check = " may still be running. Please check whether it finished before running it again.";
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_deleteInvoiceTemplate", ok(Json::object()));
    backend.delay("fees_deleteInvoiceTemplate", 900);
    auto templates = open<FeesInvoiceTemplatesPage>();
    const int templateLoads = backend.count("fees_getInvoiceTemplates");
    auto del = templates->deleteTemplate(4);
    ASSERT_TRUE(press("billingConfirmOk"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_deleteInvoiceTemplate") == 1; }));
    // Pressed again while it is out: nothing is asked or sent.
    await(templates->deleteTemplate(4));
    EXPECT_TRUE(KitModal::openContents().isEmpty());
    await(std::move(del));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: deleting the template" + check);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoiceTemplates") == templateLoads + 1; }));
    EXPECT_EQ(backend.count("fees_deleteInvoiceTemplate"), 1);

    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
    backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 9}}));
    backend.delay("fees_createFamilyAccount", 900);
    auto families = open<FeesFamilyAccountsPage>();
    const int familyLoads = backend.count("fees_getFamilyAccounts");
    families->openCreateForm();
    ASSERT_TRUE(families->form());
    families->form()->findChild<QLineEdit *>("familyFormCode")->setText("FAM003");
    families->form()->findChild<QLineEdit *>("familyFormName")->setText("Naidoo Family");
    families->form()->findChild<KButton *>("familyFormSave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().contains("saving the family account"); }));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: saving the family account" + check);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFamilyAccounts") == familyLoads + 1; }));
    ASSERT_TRUE(families->form());
    EXPECT_EQ(families->form()->findChild<QLineEdit *>("familyFormCode")->text(), "FAM003");
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 1);
    EXPECT_FALSE(toastTexts().join('|').contains("Error deleting template"));
    EXPECT_FALSE(toastTexts().join('|').contains("Error saving family account"));
}

TEST_F(BillingPagesTest, TemplateFormSendsItsFieldsAndKeepsThemWhenTheSaveFails) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array()));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(3, "A", 100), structure(7, "B", 200)})));
    backend.reply("fees_createInvoiceTemplate", refusal("Duplicate name"));
    auto page = open<FeesInvoiceTemplatesPage>();
    EXPECT_TRUE(page->isShowingEmpty());
    auto *form = page->showTemplateFormDialog();
    form->saveButton()->click();
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
    // Blanks alone are no name: the template would be listed without one.
    form->setStructureSelected(7, true);
    form->nameField()->controller()->setText("   ");
    await(form->saveTemplate());
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
    EXPECT_EQ(form->nameField()->validate(), "Name is required");
    form->setStructureSelected(7, false);
    form->nameField()->controller()->setText("Term fees");
    form->termsField()->controller()->setText("30.5");
    await(form->saveTemplate());
    EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0);
    form->termsField()->controller()->setText(" 30 ");
    await(form->saveTemplate());
    EXPECT_EQ(lastToast(), "Error: Please select at least one fee structure");
    form->setStructureSelected(7, true);
    form->setStructureSelected(3, true);
    form->setGradeSelected("Grade 9", true);
    form->setGradeSelected("Grade 8", true);
    // A recurring template needs a day that periods have.
    form->setRecurring(true);
    for (const char *day : {"45", "0", "", "1.5", "x"}) {
        form->dayField()->controller()->setText(QString::fromLatin1(day));
        await(form->saveTemplate());
        EXPECT_EQ(backend.count("fees_createInvoiceTemplate"), 0) << day;
        EXPECT_EQ(form->dayField()->validate(), "Must be a day from 1 to 31") << day;
    }
    for (const char *day : {"1", "31", " 15 "}) {
        form->dayField()->controller()->setText(QString::fromLatin1(day));
        EXPECT_EQ(form->dayField()->validate(), "") << day;
    }
    form->dayField()->controller()->setText("45");
    form->setRecurring(false);
    await(form->saveTemplate());
    const QString a = "fees_createInvoiceTemplate";
    EXPECT_EQ(sent(a, "template_id"), "");
    EXPECT_EQ(sent(a, "fee_structure_ids"), "[7,3]");
    EXPECT_EQ(sent(a, "target_grades"), "[\"Grade 9\",\"Grade 8\"]");
    EXPECT_EQ(sent(a, "payment_terms_days"), " 30 ");
    EXPECT_EQ(sent(a, "recurrence_day"), "");
    EXPECT_EQ(sent(a, "auto_email"), "1");
    EXPECT_EQ(toastTexts().filter("Duplicate name"), QStringList{"Error: Duplicate name"}); // said once, by the gateway
    EXPECT_TRUE(KitModal::openContents().contains(form));
    EXPECT_FALSE(form->isSaving());

    // No reply in time: the template may exist, so the words say to check before saving again (not
    // "Error saving template"), and the list behind is read again to show it.
    replyLimitUntilSent("fees_createInvoiceTemplate"); // the list read back is answered however slow the machine
    backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 9}}));
    backend.delay("fees_createInvoiceTemplate", 900);
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 9}, {"name", "Term fees"}}})));
    const int loads = backend.count("fees_getInvoiceTemplates");
    await(form->saveTemplate());
    EXPECT_EQ(lastToast(), "Error: No reply came in time: saving the template may still be running. Please check whether it "
                           "finished before running it again.");
    EXPECT_TRUE(KitModal::openContents().contains(form));
    EXPECT_EQ(form->nameField()->controller()->text(), "Term fees");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoiceTemplates") == loads + 1; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cards().size() == 1; }));
}

TEST_F(BillingPagesTest, FamilyEditKeepsTheBillingEmailAndTheStoredAddress) {
    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families",
                           Json::array({Json{{"family_id", 17}, {"account_code", "FAM001"}, {"account_name", "Dlamini"}, {"email", "home@example.com"},
                                             {"billing_email", "accounts@example.com"},
                                             {"address", Json{{"line1", "12 Acacia St"}, {"line2", ""}, {"city", "Pretoria"}, {"postal_code", "0181"}}},
                                             {"current_balance", "3625.00"}},
                                        Json{{"family_id", 18}, {"account_code", "FAM002"}, {"account_name", ""}, {"contact_person", "Anna Botha"},
                                             {"email", "anna@example.com"}, {"current_balance", -5}, {"sage_account_code", "BOT1"}}})}}));
    backend.reply("fees_updateFamilyAccount", ok(Json::object(), "Saved"));
    backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 19}}, "Saved"));
    auto page = open<FeesFamilyAccountsPage>();
    EXPECT_EQ(page->counts(), (QList<int>{2, 1, 1}));
    page->setSearch("fam");
    EXPECT_EQ(page->shownIndexes(), (QList<int>{0, 1}));
    page->setFilter("has_balance");
    EXPECT_EQ(page->shownIndexes(), (QList<int>{0}));
    page->setSearch("zzz");
    EXPECT_EQ(page->emptyText(), "No families match your search");
    page->setSearch("");
    page->setFilter("all");

    page->editFamilyAccount(0);
    ASSERT_TRUE(page->form());
    EXPECT_EQ(page->form()->findChild<QLineEdit *>("familyFormEmail")->text(), "accounts@example.com");
    page->form()->findChild<QLineEdit *>("familyFormPhone")->setText("082 555 0101");
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateFamilyAccount") == 1; }));
    const QString u = "fees_updateFamilyAccount";
    EXPECT_EQ(sent(u, "email"), "accounts@example.com");
    EXPECT_EQ(sent(u, "family_id"), "17");
    EXPECT_EQ(sent(u, "address_line1"), "12 Acacia St");
    EXPECT_EQ(sent(u, "city"), "Pretoria");
    EXPECT_EQ(sent(u, "postal_code"), "0181");
    EXPECT_EQ(sent(u, "phone"), "082 555 0101");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Success: Family account updated successfully"); }));

    // An edited address goes as the typed line; the second account falls back to its e-mail.
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    page->editFamilyAccount(1);
    EXPECT_EQ(page->form()->findChild<QLineEdit *>("familyFormEmail")->text(), "anna@example.com");
    page->form()->findChild<QLineEdit *>("familyFormName")->setText("Botha");
    page->form()->findChild<QLineEdit *>("familyFormAddress")->setText("1 New Road, Durban");
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateFamilyAccount") == 2; }));
    EXPECT_EQ(sent(u, "address_line1"), "1 New Road, Durban");
    EXPECT_FALSE(wasSent(u, "city"));

    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    page->openCreateForm();
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    EXPECT_EQ(lastToast(), "Error: Please fill in required fields");
    // Blanks alone are no code or name.
    // The first of them left blank takes the keyboard (it stayed on CREATE) and says why.
    for (const auto &[code, name, refused] : {std::tuple{"   ", "Naidoo", "familyFormCode"}, std::tuple{"FAM003", " ", "familyFormName"}}) {
        page->form()->findChild<QLineEdit *>("familyFormCode")->setText(code);
        page->form()->findChild<QLineEdit *>("familyFormName")->setText(name);
        auto *save = page->form()->findChild<QAbstractButton *>("familyFormSave");
        save->setFocus(Qt::TabFocusReason);
        save->click();
        EXPECT_EQ(lastToast(), "Error: Please fill in required fields") << code << "|" << name;
        EXPECT_FALSE(page->isLoading()) << code << "|" << name; // nothing on its way
        auto *field = page->form()->findChild<QLineEdit *>(refused);
        EXPECT_EQ(field->window()->focusWidget(), field) << refused;
        EXPECT_EQ(field->accessibleDescription(), "Please fill in required fields") << refused;
    }
    page->form()->findChild<QLineEdit *>("familyFormCode")->setText("FAM003");
    page->form()->findChild<QLineEdit *>("familyFormName")->setText("Naidoo");
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFamilyAccount") == 1; }));
    EXPECT_FALSE(wasSent("fees_createFamilyAccount", "family_id"));
    EXPECT_EQ(sent("fees_createFamilyAccount", "address_line1"), "");
}

// A reload that lands while the form is open may reorder the list: "UPDATE" still sends the
// family the form was opened for.
TEST_F(BillingPagesTest, FamilyEditUpdatesTheFamilyItOpenedAfterAReload) {
    auto family = [](int id, const char *code, const char *name) {
        return Json{{"family_id", id}, {"account_code", code}, {"account_name", name}, {"current_balance", 0}};
    };
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array({family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}));
    backend.reply("fees_updateFamilyAccount", ok(Json::object(), "Saved"));
    auto page = open<FeesFamilyAccountsPage>();
    page->editFamilyAccount(1);
    ASSERT_TRUE(page->form());

    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({family(20, "FAM000", "Abrahams"), family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}));
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->accounts().size() == 3; }));
    ASSERT_EQ(page->accounts()[1].familyId, 17);

    page->form()->findChild<QLineEdit *>("familyFormPhone")->setText("082 555 0101");
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateFamilyAccount") == 1; }));
    EXPECT_EQ(sent("fees_updateFamilyAccount", "family_id"), "18");
    EXPECT_EQ(sent("fees_updateFamilyAccount", "account_code"), "FAM002");
}

// The refresh pressed twice (or a reload after a save) while the first load is slow: the older
// list, answered last, does not replace the newer one.
TEST_F(BillingPagesTest, AnOlderFamilyLoadAnsweredLateDoesNotReplaceTheNewerList) {
    auto family = [](int id, const char *code, const char *name) {
        return Json{{"family_id", id}, {"account_code", code}, {"account_name", name}, {"current_balance", 0}};
    };
    const Json older = ok(Json{{"families", Json::array({family(17, "FAM001", "Dlamini")})}});
    backend.reply("fees_getFamilyAccounts", older);
    auto page = open<FeesFamilyAccountsPage>();
    ASSERT_EQ(page->accounts().size(), 1);
    backend.replySequence("fees_getFamilyAccounts",
                          {StandInReply::json(older),
                           StandInReply::json(ok(Json{{"families", Json::array({family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}))});
    backend.holdNth("fees_getFamilyAccounts"); // the older load's, answered once the newer is shown
    const int before = backend.count("fees_getFamilyAccounts");
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFamilyAccounts") == before + 1; }));
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->accounts().size() == 2; }));
    backend.release("fees_getFamilyAccounts");
    EXPECT_TRUE(testutil::waitForAnswers()); // the older load's late answer has come
    EXPECT_EQ(page->accounts().size(), 2);
    EXPECT_EQ(page->counts().first(), 2);
    EXPECT_FALSE(page->isLoading());
}

TEST_F(BillingPagesTest, FamilyAccountsThatCouldNotBeReadAreNotNoneFound) {
    // "No family accounts found", counts of 0 and "Add First Family" over a failed read invited
    // creating the school's families a second time.
    backend.reply("fees_getFamilyAccounts", refusal("Session expired for this school"));
    auto page = open<FeesFamilyAccountsPage>();
    auto *failed = page->findChild<QWidget *>("familyLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(page->emptyText(), "");
    EXPECT_FALSE(page->findChild<QWidget *>("familyAddFirst")->isVisible());
    EXPECT_EQ(labelText(page.get(), "familyCountTotal"), "-");
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "FAM001"}, {"account_name", "Dlamini"}}})}}));
    page->findChild<QAbstractButton *>("familyRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->accounts().size() == 1; }));
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page->counts().first(), 1);

    // A failed reload keeps the families shown.
    backend.replyRaw("fees_getFamilyAccounts", 500, "down", "text/plain");
    const int asked = backend.count("fees_getFamilyAccounts");
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFamilyAccounts") == asked + 1 && !page->isLoading(); }));
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page->accounts().size(), 1);
    EXPECT_EQ(page->counts().first(), 1);
}

// A refused read or save of family accounts was said twice: the school's reason in the gateway's
// notice, then again after the page's own lead. It is said once, in the school's words; a refusal
// that gave none is still worded by the page.
TEST_F(BillingPagesTest, AFamilyRefusalIsSaidOnceInItsOwnWords) {
    const struct {
        Json reply;
        QString said;
    } loads[] = {
        {refusal("No access to fees"), "Error: No access to fees"},
        {Json{{"success", false}}, "Error: Error loading family accounts: the request was refused"},
    };
    for (const auto &c : loads) {
        SCOPED_TRACE(c.said.toStdString());
        backend.reply("fees_getFamilyAccounts", c.reply);
        toaster.shown.clear();
        auto page = open<FeesFamilyAccountsPage>();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QWidget *>("familyLoadFailed")->isVisible(); }));
        ASSERT_TRUE(testutil::waitForAnswers()); // every notice the read brought
        EXPECT_EQ(toastTexts(), QStringList{c.said});
    }

    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
    auto page = open<FeesFamilyAccountsPage>();
    page->openCreateForm();
    ASSERT_TRUE(page->form());
    page->form()->findChild<QLineEdit *>("familyFormCode")->setText("FAM003");
    page->form()->findChild<QLineEdit *>("familyFormName")->setText("Naidoo Family");
    const struct {
        Json reply;
        QString said;
    } saves[] = {
        {refusal("Code in use"), "Error: Code in use"},
        {Json{{"success", false}}, ""},
    };
    for (const auto &c : saves) {
        SCOPED_TRACE(c.reply.dump());
        backend.reply("fees_createFamilyAccount", c.reply);
        toaster.shown.clear();
        const int asked = backend.count("fees_createFamilyAccount");
        KitEnv::busyFlag().set(false);
        page->form()->findChild<KButton *>("familyFormSave")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFamilyAccount") == asked + 1 && !page->isLoading(); }));
        ASSERT_TRUE(testutil::waitForAnswers()); // every notice the write brought
        ASSERT_EQ(toastTexts().size(), 1) << toastTexts().join(" | ").toStdString();
        if (c.said.isEmpty())
            EXPECT_TRUE(toastTexts().first().startsWith("Error: Error saving family account: "));
        else
            EXPECT_EQ(toastTexts().first(), c.said);
        ASSERT_TRUE(page->form()); // the form keeps what was typed
        EXPECT_EQ(page->form()->findChild<QLineEdit *>("familyFormCode")->text(), "FAM003");
    }
}

// The details stay open across a reload that moves the family: "Edit Account" still edits it.
// A family saved from the keyboard: the cards are built anew with the list read again, and the
// keyboard was left on the list itself, so Tab began again at the first family. It is back on the
// family's own Edit, wherever the new list places it.
TEST_F(BillingPagesTest, AFamilySavedFromTheKeyboardKeepsTheKeyboardOnItsEdit) {
    auto family = [](int id, const char *code, const char *name) {
        return Json{{"family_id", id}, {"account_code", code}, {"account_name", name}, {"current_balance", 0}};
    };
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array({family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}));
    backend.reply("fees_updateFamilyAccount", ok(Json{{"family_id", 18}}));
    QWidget window;
    showNavigatorOn(window, 1100, 900);
    FeesFamilyAccountsPage *page = nullptr;
    Navigator::instance().push([&page] { return page = new FeesFamilyAccountsPage; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && page->findChildren<QWidget *>("familyEdit").size() == 2; }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget *edit = page->findChildren<QWidget *>("familyEdit")[1];
    ASSERT_TRUE(testutil::giveKeyboard(edit));
    QTest::keyClick(edit, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->form() != nullptr; }));
    auto *save = page->form()->findChild<QAbstractButton *>("familyFormSave");
    ASSERT_TRUE(testutil::giveKeyboard(save));
    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({family(20, "FAM000", "Abrahams"), family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}));
    backend.delay("fees_getFamilyAccounts", 100);
    const int reads = backend.count("fees_getFamilyAccounts");
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFamilyAccounts") > reads && !page->isLoading() && page->accounts().size() == 3; }));
    ASSERT_TRUE(testutil::settle());
    QWidget *focus = window.focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->accessibleName().toStdString(), "Edit Botha");
    EXPECT_TRUE(focus->hasFocus());
}

TEST_F(BillingPagesTest, FamilyDetailsEditOpensTheFamilyShownAfterAReload) {
    auto family = [](int id, const char *code, const char *name) {
        return Json{{"family_id", id}, {"account_code", code}, {"account_name", name}, {"current_balance", 0}};
    };
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array({family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}));
    auto page = open<FeesFamilyAccountsPage>();
    page->showFamilyDetails(page->accounts()[1]);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));

    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({family(20, "FAM000", "Abrahams"), family(17, "FAM001", "Dlamini"), family(18, "FAM002", "Botha")})}}));
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->accounts().size() == 3; }));
    ASSERT_EQ(page->accounts()[1].familyCode, "FAM001"); // Botha's old place

    ASSERT_TRUE(press("familyEditAccount"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->form() != nullptr; }));
    EXPECT_EQ(page->form()->findChild<QLineEdit *>("familyFormCode")->text(), "FAM002");
    EXPECT_EQ(page->form()->findChild<QLineEdit *>("familyFormName")->text(), "Botha");
}

// Typing in the search rebuilds nothing per key: the cards stay until the typing pauses, then the
// list is filtered once.
TEST_F(BillingPagesTest, FamilySearchFiltersOnceAfterTheTypingPauses) {
    Json families = Json::array();
    for (int i = 0; i < 12; ++i)
        families.push_back(Json{{"family_id", 100 + i},
                                {"account_code", QStringLiteral("FAM%1").arg(100 + i).toStdString()},
                                {"account_name", i % 4 == 0 ? "Van der Merwe" : "Naidoo"},
                                {"current_balance", 0}});
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", families}}));
    auto page = open<FeesFamilyAccountsPage>();
    ASSERT_EQ(page->shownIndexes().size(), 12);
    Clock::setManual(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
    auto cards = [&] {
        QList<QPointer<QWidget>> out;
        for (QWidget *c : page->findChildren<QWidget *>("familyCard"))
            out << c;
        return out;
    };
    auto allAlive = [](const QList<QPointer<QWidget>> &l) { return std::all_of(l.begin(), l.end(), [](const auto &p) { return !p.isNull(); }); };
    const auto before = cards();
    ASSERT_EQ(before.size(), 12);

    QTest::keyClicks(page->findChild<QLineEdit *>("familySearch"), "van d");
    Clock::advance(FeesFamilyAccountsPage::kSearchDelayMs - 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->shownIndexes().size(), 12);
    EXPECT_TRUE(allAlive(before));

    Clock::advance(1);
    EXPECT_EQ(page->shownIndexes(), (QList<int>{0, 4, 8}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto after = cards();
    EXPECT_EQ(after.size(), 3);
    Clock::advance(5 * FeesFamilyAccountsPage::kSearchDelayMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(allAlive(after));
    EXPECT_EQ(cards().size(), 3);
}

// A school of many families: the cards are built a batch at a time as the list is scrolled, not
// all at once, and every family can still be reached.
TEST_F(BillingPagesTest, FamilyCardsAreBuiltAsTheListIsScrolled) {
    Json families = Json::array();
    for (int i = 0; i < 100; ++i)
        families.push_back(Json{{"family_id", 100 + i},
                                {"account_code", QStringLiteral("FAM%1").arg(100 + i).toStdString()},
                                {"account_name", QStringLiteral("Family %1").arg(i).toStdString()},
                                {"current_balance", i % 3 == 0 ? 150 : 0}});
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", families}}));
    auto page = open<FeesFamilyAccountsPage>();
    page->resize(800, 600);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownIndexes().size() == 100; }));
    EXPECT_EQ(page->counts(), (QList<int>{100, 34, 0})); // the figures count every family
    EXPECT_EQ(page->builtCards(), FeesFamilyAccountsPage::kCardBatch);
    auto *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
    for (int i = 0; i < 10 && page->builtCards() < 100; ++i) {
        QCoreApplication::processEvents(); // the new cards are laid out
        bar->setValue(bar->maximum());
    }
    EXPECT_EQ(page->builtCards(), 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QWidget *> built = page->findChildren<QWidget *>("familyCard");
    EXPECT_EQ(built.size(), 100);
    // Tab goes from the last card of a batch to the first of the next.
    const QList<QPushButton *> edits = page->findChildren<QPushButton *>("familyEdit");
    const QList<QPushButton *> views = page->findChildren<QPushButton *>("familyView");
    ASSERT_EQ(edits.size(), 100);
    QWidget *next = edits[FeesFamilyAccountsPage::kCardBatch - 1]->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, views[FeesFamilyAccountsPage::kCardBatch]);
    page->setFilter("has_balance"); // a new filter starts again from the top
    EXPECT_EQ(page->shownIndexes().size(), 34);
    EXPECT_EQ(page->builtCards(), 34);
}

// While a load is out the page shows the families it shows, or the spinner. A reload kept them but
// built their cards again as it started, only to empty and build them once more when the reply
// came; the page opened on "No family accounts found" before anything was read.
TEST_F(BillingPagesTest, WhileFamiliesAreReadTheCardsShownStayOrTheSpinnerWaits) {
    Json families = Json::array();
    for (int i = 0; i < 100; ++i)
        families.push_back(Json{{"family_id", 100 + i},
                                {"account_code", QStringLiteral("FAM%1").arg(100 + i).toStdString()},
                                {"account_name", QStringLiteral("Family %1").arg(i).toStdString()},
                                {"current_balance", 0}});
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", families}}));
    auto page = open<FeesFamilyAccountsPage>();
    ASSERT_EQ(page->builtCards(), FeesFamilyAccountsPage::kCardBatch);
    QList<QPointer<QWidget>> shown;
    for (QWidget *card : page->findChildren<QWidget *>("familyCard"))
        shown << card;
    billing_pages_test_detail::PolishCounter built(QStringLiteral("familyCard"));
    backend.hold("fees_getFamilyAccounts");
    page->findChild<QAbstractButton *>("familyRefresh")->click();
    testutil::drainEvents();
    ASSERT_TRUE(page->isLoading());
    EXPECT_EQ(built.count(), 0) << "the cards were built again before the reply";
    EXPECT_TRUE(std::all_of(shown.cbegin(), shown.cend(), [](const QPointer<QWidget> &w) { return w && w->isVisible(); }))
        << "the families shown stay while the reply is out";
    backend.release("fees_getFamilyAccounts");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    testutil::drainEvents();
    EXPECT_EQ(built.count(), FeesFamilyAccountsPage::kCardBatch);
    EXPECT_EQ(page->findChildren<QWidget *>("familyCard").size(), FeesFamilyAccountsPage::kCardBatch);

    // No family shown: the spinner waits, on a reload as before the first load (whose first frame
    // said "No family accounts found").
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->emptyText(), "No family accounts found");
    backend.hold("fees_getFamilyAccounts");
    page->loadFamilyAccounts();
    EXPECT_TRUE(page->findChild<LoadingIndicator *>()->isVisible()) << "on a reload";
    EXPECT_EQ(page->emptyText(), QString());
    FeesFamilyAccountsPage opened;
    opened.resize(1100, 900);
    opened.show();
    EXPECT_TRUE(opened.findChild<LoadingIndicator *>()->isVisible()) << "as the page opens";
    EXPECT_EQ(opened.emptyText(), QString());
    backend.release("fees_getFamilyAccounts");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !opened.isLoading(); }));
}

// Whatever takes the list's place, its cards go with it: behind the failed read and the spinner of
// another school chosen meanwhile, the last school's families stayed in the window (and in its
// searches). A failed reload keeps the families shown, as it keeps the list.
TEST_F(BillingPagesTest, FamilyCardsGoWithTheListTheyShowed) {
    const auto families = [](int n) {
        Json rows = Json::array();
        for (int i = 0; i < n; ++i)
            rows.push_back(Json{{"family_id", 17 + i}, {"account_code", "FAM00" + std::to_string(i)}, {"account_name", "Dlamini"},
                                {"current_balance", 0}});
        return ok(Json{{"families", rows}});
    };
    const auto reload = [&](FeesFamilyAccountsPage *page) {
        const int asked = backend.count("fees_getFamilyAccounts");
        page->loadFamilyAccounts();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFamilyAccounts") == asked + 1 && !page->isLoading(); }));
    };
    struct Case {
        const char *what;
        std::function<void(FeesFamilyAccountsPage *)> act;
        int cards;
        const char *shown; // the part of the page in sight; none: the spinner
    };
    const Case cases[] = {
        {"no family answered", [&](FeesFamilyAccountsPage *page) { backend.reply("fees_getFamilyAccounts", families(0)); reload(page); }, 0,
         "familyEmpty"},
        {"a filter leaving none", [](FeesFamilyAccountsPage *page) { page->setFilter("has_balance"); }, 0, "familyEmpty"},
        {"a failed reload", [&](FeesFamilyAccountsPage *page) { backend.replyRaw("fees_getFamilyAccounts", 500, "down", "text/plain"); reload(page); },
         3, "familyCard"},
        {"another school chosen",
         [&](FeesFamilyAccountsPage *page) {
             signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
             page->editFamilyAccount(0); // finds the families to be the last school's
         },
         0, "familyLoadFailed"},
        {"another school's families being read",
         [&](FeesFamilyAccountsPage *page) {
             signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
             page->editFamilyAccount(0);
             backend.hold("fees_getFamilyAccounts"); // still out while the page is looked at
             page->loadFamilyAccounts();
         },
         0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn();
        backend.reply("fees_getFamilyAccounts", families(3));
        auto page = open<FeesFamilyAccountsPage>();
        ASSERT_EQ(page->builtCards(), 3);
        c.act(page.get());
        // The cards leave the page at once and are deleted from the event loop.
        EXPECT_EQ(page->builtCards(), c.cards);
        EXPECT_EQ(page->findChildren<QWidget *>("familyCard").size(), c.cards);
        if (!c.shown)
            EXPECT_TRUE(page->isLoading() && page->accounts().isEmpty());
        else
            EXPECT_TRUE(page->findChild<QWidget *>(QString::fromLatin1(c.shown))->isVisible());
        backend.release("fees_getFamilyAccounts");
    }
}

// Enter in the family form goes on from field to field in their order and, in the last one,
// creates the account; nothing is sent on the way.
TEST_F(BillingPagesTest, EnterGoesThroughTheFamilyFormAndCreatesFromItsLastField) {
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
    backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 9}}));
    auto page = open<FeesFamilyAccountsPage>();
    page->openCreateForm();
    ASSERT_TRUE(page->form());
    QWidget *window = page->form()->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto *code = page->form()->findChild<QLineEdit *>("familyFormCode");
    code->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(code, "FAM003");
    const QStringList order{"familyFormCode", "familyFormName", "familyFormEmail", "familyFormPhone",
                            "familyFormAddress", "familyFormSage", "familyFormNotes"};
    QStringList reached{"familyFormCode"};
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget *f = QApplication::focusWidget();
        reached << (f ? f->objectName() : QString());
        if (i == 1 && f)
            QTest::keyClicks(f, "Naidoo Family");
    }
    EXPECT_EQ(reached, order);
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFamilyAccount") == 1; }));
    EXPECT_EQ(sent("fees_createFamilyAccount", "account_code"), "FAM003");
    EXPECT_EQ(sent("fees_createFamilyAccount", "account_name"), "Naidoo Family");
}

// A refresh with the keyboard on family 1,901 of 2,000 built every card above it at once, each
// laying the list out again: the window stood still for seconds. Its batch and those in sight are
// built, the window keeps turning, and the keyboard and the view stay on that family.
TEST_F(BillingPagesTest, ARefreshDeepInALongFamilyListKeepsTheWindowTurning) {
    const int count = 2000, row = 1900;
    Json families = Json::array();
    for (int i = 0; i < count; ++i)
        families.push_back(Json{{"family_id", 100 + i},
                                {"account_code", QStringLiteral("FAM%1").arg(100 + i).toStdString()},
                                {"account_name", QStringLiteral("Family %1").arg(i).toStdString()},
                                {"current_balance", i % 3 == 0 ? 150 : 0}});
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", families}}));
    auto page = open<FeesFamilyAccountsPage>();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->shownIndexes().size() == count; }));
    const auto viewOf = [&](int at) -> QWidget * {
        for (QWidget *b : page->findChildren<QWidget *>("familyView"))
            if (b->property(KeyboardKeeper::kKey).toString() == QString::number(100 + at))
                return b;
        return nullptr;
    };
    const auto cardOf = [&](int at) {
        QWidget *w = viewOf(at);
        while (w && w->objectName() != "familyCard")
            w = w->parentWidget();
        return w;
    };
    QScrollArea *scroll = testutil::scrollAreaOf(viewOf(0));
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return viewOf(row + 1) != nullptr; }));
    ASSERT_TRUE(testutil::giveKeyboard(viewOf(row)));
    ASSERT_TRUE(testutil::waitUntil([&] {
        scroll->ensureWidgetVisible(cardOf(row));
        const int y = cardOf(row)->mapTo(scroll->viewport(), QPoint()).y();
        return y >= 0 && y < scroll->viewport()->height();
    }));
    const int place = cardOf(row)->mapTo(scroll->viewport(), QPoint()).y();
    const QPointer<QWidget> old(viewOf(row));
    // The batch built last was laid out into the page's old height: as the page took its new one
    // every card above grew a few pixels, and the family went a batch's height below the view.
    testutil::drainEvents();
    ASSERT_EQ(cardOf(row)->mapTo(scroll->viewport(), QPoint()).y(), place) << "the family stays where it was as the list settles";

    const int loads = backend.count("fees_getFamilyAccounts");
    page->findChild<QAbstractButton *>("familyRefresh")->click();
    testutil::TurnWatch turn;
    turn.start();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return backend.count("fees_getFamilyAccounts") > loads && !page->isLoading() && viewOf(row) != old.data() && QApplication::focusWidget() == viewOf(row); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents(); // the old cards go from the event loop
    turn.stop();
    // The bound, on the thread's own time (Debug, 2,000 records), is for a build of the whole
    // list; the count of built cards below tells it exactly.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1000)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    EXPECT_EQ(cardOf(row)->mapTo(scroll->viewport(), QPoint()).y(), place) << "the family is where it was on the screen";
    EXPECT_LT(page->findChildren<QWidget *>("familyCard").size(), 400) << "not every card above it was built";
}

// The form stays open while its save is out: pressed again then (also once some other request has
// lowered the app-wide busy flag) it sends nothing; after a refusal it sends again.
TEST_F(BillingPagesTest, FamilyCreatePressedAgainWhileItIsOutIsSentOnce) {
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
    backend.reply("fees_createFamilyAccount", Json{{"success", false}, {"desc", "Code in use"}});
    backend.hold("fees_createFamilyAccount");
    auto page = open<FeesFamilyAccountsPage>();
    page->openCreateForm();
    ASSERT_TRUE(page->form());
    page->form()->findChild<QLineEdit *>("familyFormCode")->setText("FAM003");
    page->form()->findChild<QLineEdit *>("familyFormName")->setText("Naidoo Family");
    auto *save = page->form()->findChild<KButton *>("familyFormSave");
    save->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFamilyAccount") == 1; }));
    EXPECT_TRUE(save->isBusy());
    QTest::keyClick(page->form()->findChild<QLineEdit *>("familyFormCode"), Qt::Key_Escape); // waits for the answer
    KitEnv::busyFlag().set(false);
    save->click();
    page->saveFamilyAccount();
    backend.release("fees_createFamilyAccount");
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast() == "Error: Code in use" && !save->isBusy(); }));
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 1);
    ASSERT_TRUE(page->form());
    EXPECT_FALSE(save->isBusy());
    KitEnv::busyFlag().set(false);
    save->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFamilyAccount") == 2; }));
    EXPECT_EQ(sent("fees_createFamilyAccount", "account_code"), "FAM003");
    ASSERT_TRUE(testutil::waitUntil([&] { return !save->isBusy(); }));
    // As "CANCEL", once the typed account may go.
    QTest::keyClick(page->form()->findChild<QLineEdit *>("familyFormCode"), Qt::Key_Escape);
    auto *question = Navigator::instance().topWidget()->findChild<KButtonRows *>("discardChangesButtons");
    ASSERT_TRUE(question);
    question->rightButton()->handleTap();
    EXPECT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }));
}

// The family account and invoice template forms ask before Escape throws away what was typed:
// "Keep Editing" goes back to the form as it was, "Discard Changes" closes it. An untouched form,
// or an edit put back as it was, goes at once.
TEST_F(BillingPagesTest, TypedFormsAskBeforeEscapeDropsThem) {
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
    backend.reply("fees_getInvoiceTemplates", ok(Json::array()));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(3, "A", 100)})));
    auto families = open<FeesFamilyAccountsPage>();
    std::unique_ptr<FeesInvoiceTemplatesPage> templates;
    struct Case {
        const char *what;
        std::function<QWidget *()> open;
        std::function<QLineEdit *(QWidget *)> field;
    };
    const std::vector<Case> cases{
        {"family account",
         [&] {
             families->openCreateForm();
             return families->form();
         },
         [](QWidget *form) { return form->findChild<QLineEdit *>("familyFormName"); }},
        {"invoice template",
         [&] {
             if (!templates)
                 templates = open<FeesInvoiceTemplatesPage>();
             return static_cast<QWidget *>(templates->showTemplateFormDialog());
         },
         [](QWidget *form) { return static_cast<InvoiceTemplateForm *>(form)->nameField()->findChild<QLineEdit *>(); }},
    };
    const auto question = []() -> KButtonRows * {
        QWidget *top = Navigator::instance().topWidget();
        return top ? top->findChild<KButtonRows *>("discardChangesButtons") : nullptr;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> form = c.open();
        ASSERT_TRUE(form);
        testutil::drainEvents();
        QLineEdit *field = c.field(form);
        ASSERT_TRUE(field);
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(form.data()); })) << "untouched, it goes at once";
        form = c.open();
        field = c.field(form);
        QTest::keyClicks(field, "Naidoo");
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([&] { return question(); }));
        ASSERT_TRUE(question()) << "the typed text went unasked";
        question()->leftButton()->handleTap(); // Keep Editing
        testutil::drainEvents();
        ASSERT_TRUE(form && KitModal::openContents().contains(form.data()));
        EXPECT_EQ(field->text(), "Naidoo");
        field->clear(); // put back as it opened: nothing to lose
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(form.data()); }));
        form = c.open();
        field = c.field(form);
        QTest::keyClicks(field, "Naidoo");
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([&] { return question(); }));
        ASSERT_TRUE(question());
        question()->rightButton()->handleTap(); // Discard Changes
        EXPECT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(form.data()); }));
        EXPECT_FALSE(question());
    }
}

// The learners' table reached with Tab kept the keyboard for good: Tab and Shift+Tab walked its
// cells and came round to the first again, so learners ticked from the keyboard could not be taken
// to "Create Bulk Invoice", nor the period changed, without a mouse. The arrows move over the
// cells; Tab goes on past the table and Shift+Tab back to "Select all".
TEST_F(BillingPagesTest, TabLeavesTheUninvoicedLearnersTableBothWays) {
    Json rows = Json::array();
    for (int i = 1; i <= 3; ++i)
        rows.push_back(Json{{"learner_id", QString::number(100 + i)}, {"full_name", "L"}, {"parent_ids", "9"}});
    backend.reply("fees_getUninvoicedLearners", ok(Json{{"learners", rows}}));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesUninvoicedLearnersPage>();
    page->resize(800, 600);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QTableWidget *table = page->table();
    ASSERT_TRUE(testutil::waitUntil([&] { return table->isVisible() && table->rowCount() == 3; }));
    const auto from = [&](int row, int column, Qt::KeyboardModifiers way) {
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentCell(row, column);
        QTest::keyClick(table, Qt::Key_Tab, way);
        return QApplication::focusWidget();
    };
    QWidget *after = from(1, 1, Qt::NoModifier);
    EXPECT_TRUE(after && after != table && after->isVisible()) << (after ? after->objectName().toStdString() : "no focus");
    EXPECT_EQ(from(1, 1, Qt::ShiftModifier), page->selectAllBox());
    // The last cell too: Tab does not come round to the first cell.
    after = from(2, 4, Qt::NoModifier);
    EXPECT_TRUE(after && after != table) << (after ? after->objectName().toStdString() : "no focus");
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(0, 1);
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(table->currentColumn(), 2);
}

// Signed out, or another school chosen, while the learners were read or an invoice was out: the
// last school's learners were listed under the next session or school, where Invoice sent their
// learner and parent ids with the new school's id, and 'Invoice created successfully!' was told
// under the school chosen since.
TEST_F(BillingPagesTest, UninvoicedLearnersOfAnotherSessionOrSchoolAreNeitherListedNorInvoiced) {
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe Steyn"}, {"parent_ids", "12"}}})}}));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    backend.reply("fees_createInvoice", ok(Json{{"success", true}, {"message", "Invoice created"}}));
    auto page = open<FeesUninvoicedLearnersPage>();
    ASSERT_EQ(page->rows().size(), 1u);
    const auto switched = [&](const char *token, const char *sid) {
        signIn(QString::fromLatin1(token), QString::fromLatin1(sid));
        toaster.shown.clear();
    };

    // The dialog's invoice is answered once another school is chosen.
    backend.hold("fees_createInvoice");
    UninvoicedInvoiceDialog *dialog = page->openInvoiceDialog(0);
    ASSERT_TRUE(dialog);
    dialog->findChild<QCheckBox *>("invoiceStructure_1")->click();
    dialog->createButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createInvoice") == 1; }));
    switched(kToken, "88");
    backend.release("fees_createInvoice");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    ASSERT_TRUE(testutil::waitForAnswers()); // the invoice's answer, come after the switch
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(page->rows().empty());
    EXPECT_EQ(page->openInvoiceDialog(0), nullptr);
    EXPECT_EQ(backend.count("fees_createInvoice"), 1);

    // Learners read at school 88, answered once another session has signed in.
    backend.delay("fees_getUninvoicedLearners", 200);
    auto load = page->loadData();
    switched("another-session", "88");
    await(std::move(load));
    EXPECT_TRUE(page->rows().empty());
    auto *failed = page->findChild<QWidget *>("uninvoicedLoadFailed");
    EXPECT_TRUE(failed && failed->isVisible()); // not "All learners have been invoiced!"

    // Read for the session and school now selected, they are listed and invoiced there.
    backend.delay("fees_getUninvoicedLearners", 0);
    await(page->loadData());
    ASSERT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(backend.last("fees_getUninvoicedLearners")->field("SID"), "88");
    EXPECT_NE(page->openInvoiceDialog(0), nullptr);
}

// Another school chosen (or another session signed in) with the templates page still shown: the
// last school's templates stayed listed, where Generate Now, Delete, Edit and the template form
// sent their ids under the new school, and a run or delete answered after the change was told
// there ('Successfully generated 12 invoices'). Nothing is sent or told now, and the page says the
// templates could not be read, so Retry reads the school selected now.
TEST_F(BillingPagesTest, TemplatesOfAnotherSessionOrSchoolAreNeitherListedSentNorTold) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(1, "Tuition", 1000)})));
    backend.reply("fees_generateFromTemplate", ok(Json{{"invoices_created", 12}}));
    backend.reply("fees_deleteInvoiceTemplate", ok(Json{{"deleted", true}}));
    backend.reply("fees_createInvoiceTemplate", ok(Json{{"template_id", 9}}));
    const auto failedShown = [](QWidget *page) {
        auto *failed = page->findChild<QWidget *>("templatesLoadFailed");
        return failed && failed->isVisible();
    };
    const auto writes = [&] {
        return backend.count("fees_generateFromTemplate") + backend.count("fees_deleteInvoiceTemplate") +
               backend.count("fees_createInvoiceTemplate");
    };
    const auto quiet = [&] {
        EXPECT_TRUE(testutil::settle());
        const QString all = toastTexts().join('|');
        return !all.contains("nvoice") && !all.contains("emplate");
    };

    // A run or a delete answered once another school is chosen.
    for (const char *write : {"fees_generateFromTemplate", "fees_deleteInvoiceTemplate"}) {
        SCOPED_TRACE(write);
        signIn();
        auto page = open<FeesInvoiceTemplatesPage>();
        ASSERT_EQ(page->cards().size(), 1);
        backend.hold(write);
        const int sent = backend.count(write);
        const bool generating = QString::fromLatin1(write).contains("generate");
        fireAndForget(generating ? page->generateFromTemplate(4) : page->deleteTemplate(4), "write");
        ASSERT_TRUE(press("billingConfirmOk"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(write) == sent + 1; }));
        toaster.shown.clear();
        signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
        backend.release(write);
        ASSERT_TRUE(testutil::waitUntil([&] { return failedShown(page.get()); }));
        EXPECT_TRUE(quiet()) << toastTexts().join('|').toStdString();
        EXPECT_TRUE(page->templates().isEmpty());
    }

    // Read at school 77, pressed at 88: nothing is asked or sent, and the form left open sends nothing.
    signIn();
    auto page = open<FeesInvoiceTemplatesPage>();
    ASSERT_EQ(page->cards().size(), 1);
    InvoiceTemplateForm *form = page->showTemplateFormDialog();
    ASSERT_TRUE(form);
    form->nameField()->controller()->setText("Term fees");
    form->setStructureSelected(1, true);
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    toaster.shown.clear();
    const int before = writes();
    await(form->saveTemplate());
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    await(page->generateFromTemplate(4));
    await(page->deleteTemplate(4));
    EXPECT_TRUE(KitModal::openContents().isEmpty()); // no confirmation asked
    EXPECT_EQ(page->showTemplateFormDialog(InvoiceTemplate{}), nullptr);
    EXPECT_EQ(writes(), before);
    EXPECT_TRUE(failedShown(page.get()));
    EXPECT_TRUE(quiet()) << toastTexts().join('|').toStdString();

    // A list answered once another session has signed in is not listed either.
    backend.holdNth("fees_getInvoiceTemplates"); // answered only once the other session has signed in
    auto load = page->loadData();
    signIn(QStringLiteral("another-session"), QStringLiteral("88"));
    backend.release("fees_getInvoiceTemplates");
    await(std::move(load));
    EXPECT_TRUE(page->templates().isEmpty());
    EXPECT_TRUE(failedShown(page.get()));

    // Read for the session and school now selected, they are listed and sent there.
    await(page->loadData());
    ASSERT_EQ(page->cards().size(), 1);
    EXPECT_EQ(backend.last("fees_getInvoiceTemplates")->field("SID"), "88");
    fireAndForget(page->generateFromTemplate(4), "generate");
    ASSERT_TRUE(press("billingConfirmOk"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Success: Successfully generated 12 invoices"); }))
        << toastTexts().join('|').toStdString();
    EXPECT_EQ(backend.last("fees_generateFromTemplate")->field("SID"), "88");
}

// Another school chosen (or another session signed in) with the statement generator still shown:
// a statement or a bulk run answered after the change was told there as generated, with the last
// school's statements to download, and a card made before the change kept its Download links.
// Neither is shown, told nor opened now at a school or session it was not made for.
TEST_F(BillingPagesTest, StatementsOfAnotherSessionOrSchoolAreNeitherShownToldNorOpened) {
    setNow(2024, 3, 31, 15);
    const Json pdf{{"parent_id", 42}, {"pdf_url", "https://files.example.com/s/42.pdf"}, {"closing_balance", 80}};
    backend.reply("fees_generateStatementPdf", ok(pdf));
    backend.reply("fees_bulkGenerateStatementPdfs", ok(Json{{"generated_count", 1}, {"total_requested", 1}, {"results", Json::array({pdf})}}));
    FeesStatementGenerator page;
    page.show();
    page.parentIdField()->setText("42");
    const char *changes[][2] = {{kToken, "88"}, {"another-session", "77"}};
    for (const bool bulk : {false, true})
        for (const auto &change : changes) {
            SCOPED_TRACE(testing::Message() << (bulk ? "bulk " : "single ") << change[0] << " at " << change[1]);
            const QString action = bulk ? "fees_bulkGenerateStatementPdfs" : "fees_generateStatementPdf";
            const auto run = [&] {
                auto task = bulk ? page.generateBulkStatements() : page.generateSingleStatement();
                if (bulk) {
                    EXPECT_TRUE(press("billingConfirmOk"));
                }
                return task;
            };
            const auto shown = [&] { return bulk ? page.bulkResultShown() : page.singleResultShown(); };
            signIn();
            launcher->opened.clear();

            // Answered after the change.
            backend.hold(action);
            const int sent = backend.count(action);
            auto late = run();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
            signIn(QString::fromLatin1(change[0]), QString::fromLatin1(change[1]));
            backend.release(action);
            await(std::move(late));
            EXPECT_FALSE(shown());
            EXPECT_EQ(page.statusMessage(), "");

            // Made before the change: its Download opens nothing after it.
            signIn();
            await(run());
            ASSERT_TRUE(shown());
            signIn(QString::fromLatin1(change[0]), QString::fromLatin1(change[1]));
            EXPECT_FALSE(shown());
            if (bulk)
                page.findChild<QPushButton *>("bulkResultDownload")->click();
            else
                page.findChild<KButton *>("statementDownload")->click();
            ASSERT_TRUE(testutil::waitForAnswers()); // what a download would have asked
            EXPECT_TRUE(launcher->opened.isEmpty()) << launcher->opened.join('|').toStdString();
        }

    // Every parent's statements agreed to at one school are not generated at the next.
    signIn();
    const int runs = backend.count("fees_bulkGenerateStatementPdfs");
    auto asked = page.generateBulkStatements();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    ASSERT_TRUE(press("billingConfirmOk"));
    await(std::move(asked));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("fees_bulkGenerateStatementPdfs"), runs);
}

// Another school chosen (or another session signed in) with the family accounts still shown: the
// last school's families stayed listed, where the details, Edit and a form left open saved their
// ids under the new school, and a list or a save answered after the change was listed or told there
// ('Family account updated successfully'). Nothing is listed, sent or told now, and the page says
// the families could not be read, so Retry reads the school selected now.
TEST_F(BillingPagesTest, FamiliesOfAnotherSessionOrSchoolAreNeitherListedSavedNorTold) {
    const Json families{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "FAM001"}, {"account_name", "Dlamini"},
                                                       {"current_balance", 0}}})}};
    backend.reply("fees_getFamilyAccounts", ok(families));
    backend.reply("fees_updateFamilyAccount", ok(Json::object(), "Saved"));
    const auto failedShown = [](FeesFamilyAccountsPage *page) {
        return page->accounts().isEmpty() && page->counts() == QList<int>{0, 0, 0} && page->emptyText().isEmpty() && !page->isLoading();
    };
    const auto switched = [&] {
        signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
        toaster.shown.clear();
    };
    auto page = open<FeesFamilyAccountsPage>();
    ASSERT_EQ(page->accounts().size(), 1);

    // A save answered once another school is chosen.
    backend.hold("fees_updateFamilyAccount");
    page->editFamilyAccount(0);
    ASSERT_TRUE(page->form());
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateFamilyAccount") == 1; }));
    switched();
    backend.release("fees_updateFamilyAccount");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->form(); }));
    ASSERT_TRUE(testutil::waitForAnswers()); // the update's answer, come after the switch
    EXPECT_FALSE(toastTexts().join('|').contains("amily account")) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(failedShown(page.get()));

    // Read at school 77, edited at 88: the form left open sends nothing, and nothing opens.
    signIn();
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->accounts().size() == 1 && !page->isLoading(); }));
    page->editFamilyAccount(0);
    ASSERT_TRUE(page->form());
    switched();
    page->form()->findChild<QAbstractButton *>("familyFormSave")->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return !page->form(); }));
    EXPECT_EQ(backend.count("fees_updateFamilyAccount"), 1);
    signIn();
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->accounts().size() == 1 && !page->isLoading(); }));
    const FamilyAccount dlamini = page->accounts().first();
    switched();
    page->editFamilyAccount(0);
    EXPECT_FALSE(page->form());
    page->showFamilyDetails(dlamini);
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(KitModal::openContents().isEmpty());
    EXPECT_TRUE(failedShown(page.get()));

    // A list answered once another session has signed in is not listed either.
    backend.holdNth("fees_getFamilyAccounts"); // answered only once the other session has signed in
    page->loadFamilyAccounts();
    signIn(QStringLiteral("another-session"), QStringLiteral("88"));
    backend.release("fees_getFamilyAccounts");
    ASSERT_TRUE(testutil::waitForAnswers()); // the list's answer, come after the sign-in
    EXPECT_TRUE(failedShown(page.get()));
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();

    // Read for the session and school now selected, they are listed there.
    page->loadFamilyAccounts();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->accounts().size() == 1 && !page->isLoading(); }));
    EXPECT_EQ(backend.last("fees_getFamilyAccounts")->field("SID"), "88");
}

// A refused billing write said "Exception: Invalid response format" (the service reads the
// refusal's empty result as a bad reply); it says the backend's reason now, or the write's own
// failure when the backend gave none, inside the screen's own words. A reason the gateway has shown
// in its notice ("desc") was then said a second time in the screen's notice; it is said once.
TEST_F(BillingPagesTest, ARefusedBillingWriteSaysTheBackendsReason) {
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 4}, {"name", "Term fees"}}})));
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1000)})));
    backend.reply("fees_getUninvoicedLearners",
                  ok(Json{{"count", 1}, {"learners", Json::array({Json{{"learner_id", 5003}, {"full_name", "Zoe"}, {"parent_ids", "12"}}})}}));
    auto templates = open<FeesInvoiceTemplatesPage>();
    auto uninvoiced = open<FeesUninvoicedLearnersPage>();
    FeesStatementGenerator statements;
    statements.show();
    statements.parentIdField()->setText("42");
    // Every notice the write brought, the gateway's included.
    auto toastSaid = [&](const QString &) {
        EXPECT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
        EXPECT_TRUE(testutil::waitForAnswers());
        return toastTexts().join(" | ");
    };
    const struct {
        const char *action;
        std::function<QString()> write; // makes the write and returns what the screen said of it
        const char *prefix, *fixed;     // the screen's words and the write's own failure
    } writes[] = {
        {"fees_deleteInvoiceTemplate",
         [&] {
             fireAndForget(templates->deleteTemplate(4), "delete");
             EXPECT_TRUE(press("billingConfirmOk"));
             return toastSaid("Error: Error deleting template: ");
         },
         "Error: Error deleting template: ", "Failed to delete invoice template"},
        {"fees_generateFromTemplate",
         [&] {
             auto run = templates->generateFromTemplate(4);
             EXPECT_TRUE(press("billingConfirmOk"));
             await(std::move(run));
             return toastSaid("Error: Error generating invoices: ");
         },
         "Error: Error generating invoices: ", "Failed to generate invoices from template"},
        {"fees_createInvoiceTemplate",
         [&] {
             auto *form = templates->showTemplateFormDialog();
             form->setStructureSelected(7, true);
             form->nameField()->controller()->setText("Term fees");
             await(form->saveTemplate());
             KitModal::close(form);
             return toastSaid("Error: Error saving template: ");
         },
         "Error: Error saving template: ", "Failed to create invoice template"},
        {"fees_createInvoice",
         [&] {
             auto *dialog = uninvoiced->openInvoiceDialog(0);
             dialog->findChild<QCheckBox *>("invoiceStructure_7")->click();
             dialog->createButton()->click();
             const QString said = toastSaid(": Error creating invoice: ");
             KitModal::close(dialog);
             return said;
         },
         ": Error creating invoice: ", "Failed to create invoice"},
        {"fees_generateStatementPdf",
         [&] {
             await(statements.generateSingleStatement());
             return statements.statusMessage();
         },
         "Failed to generate statement: ", "Failed to generate statement PDF"},
        {"fees_bulkGenerateStatementPdfs",
         [&] {
             auto run = statements.generateBulkStatements();
             EXPECT_TRUE(press("billingConfirmOk"));
             await(std::move(run));
             return statements.statusMessage();
         },
         "Bulk generation failed: ", "Failed to bulk generate statement PDFs"},
    };
    for (const auto &w : writes) {
        const struct {
            Json reply;
            QString reason;
        } refusals[] = {
            {refusal("Locked by the auditor"), "Locked by the auditor"},
            {Json{{"success", false}, {"message", "Period is closed"}}, "Period is closed"},
            {Json{{"success", false}}, QString::fromLatin1(w.fixed)},
        };
        for (const auto &r : refusals) {
            SCOPED_TRACE(std::string(w.action) + ": " + r.reason.toStdString());
            backend.reply(w.action, r.reply);
            toaster.shown.clear();
            // A notice's reason shown by the gateway stands alone; a status line keeps its lead.
            // (A notice's prefix holds its title: "Error" or, on uninvoiced learners, none.)
            const QString prefix = QString::fromLatin1(w.prefix);
            const bool byGateway = r.reply.contains("desc") && (prefix.startsWith("Error: ") || prefix.startsWith(": "));
            EXPECT_EQ(w.write(), (byGateway ? QStringLiteral("Error: ") : prefix) + r.reason);
            EXPECT_FALSE(toastTexts().join(" | ").contains("Invalid response format"));
        }
    }
}

// A template, or a fee structure offered by the bulk invoice wizard, named or described with one
// word longer than the window (a reference without spaces, a web address) held the page that wide:
// an 800x600 window scrolled sideways, the card's buttons and the wizard's NEXT out of sight. The
// word is broken where the line ends and shown whole.
TEST_F(BillingPagesTest, OneLongWordInATemplateOrStructureKeepsThePageInTheWindow) {
    const std::string word = "LEVY" + std::string(200, '7');
    const std::string link = "https://fees.school.example.org/" + std::string(160, 'x') + "/terms.pdf";
    backend.reply("fees_getInvoiceTemplates", ok(Json::array({Json{{"template_id", 1}, {"name", word}, {"description", link}, {"is_active", 1}}})));
    Json levy = structure(7, word.c_str(), 1500);
    levy["description"] = link;
    backend.reply("fees_getFeeStructures", ok(Json::array({levy})));
    Di::put<LearnerController>().channelLearners.set(numberedLearners(2, [](int) { return QStringLiteral("8"); }));
    const struct {
        std::function<std::unique_ptr<QWidget>()> open;
        const char *shown, *right;
    } pages[] = {{[this] { return std::unique_ptr<QWidget>(open<FeesInvoiceTemplatesPage>()); }, "templateTitle", "templateDelete"},
                 {[this] { return std::unique_ptr<QWidget>(open<FeesBulkInvoiceWizard>()); }, "wizardStructure_7", "wizardNext0"}};
    for (const auto &p : pages) {
        std::unique_ptr<QWidget> page = p.open();
        page->resize(800, 600);
        QWidget *shown = page->findChild<QWidget *>(QString::fromLatin1(p.shown));
        QWidget *right = page->findChild<QWidget *>(QString::fromLatin1(p.right));
        ASSERT_TRUE(shown && right) << p.shown;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->width() == 800 && right->isVisible(); })) << p.shown;
        testutil::drainEvents();
        EXPECT_LE(page->minimumSizeHint().width(), 800) << p.shown;
        EXPECT_LE(right->mapTo(page.get(), QPoint(right->width(), 0)).x(), 800) << p.shown;
        for (auto *scroll : page->findChildren<QScrollArea *>())
            EXPECT_FALSE(scroll->isVisible() && scroll->horizontalScrollBar()->isVisible()) << p.shown;
        EXPECT_EQ(testutil::cutTexts(page.get()).join("\n").toStdString(), "") << p.shown;
    }
}

// A billing page still open once another school has been entered (a full switch, its steps run)
// kept the last school's families, learners or templates when they were read before it, and with
// its read still out then (dropped as the last school's) it said they could not be loaded, and read
// nothing again. Each page reads the school entered: school 501 has one row, school 502 two.
TEST_F(BillingPagesTest, PagesOpenOverASchoolSwitchShowTheNextSchools) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "fees_getFamilyAccounts", [](int n) {
        return Json{{"families", SchoolAnswers::rows([](int i) {
                         return Json{{"family_id", 16 + i}, {"account_code", "FAM00" + std::to_string(i)}, {"account_name", "Dlamini"},
                                     {"current_balance", "0.00"}};
                     })(n)}};
    });
    answers.serve(backend, "fees_getUninvoicedLearners", [](int n) {
        return Json{{"count", n}, {"learners", SchoolAnswers::rows([](int i) {
                         return Json{{"learner_id", 5000 + i}, {"full_name", "Zoe Steyn"}, {"parent_ids", "12"}};
                     })(n)}};
    });
    answers.serve(backend, "fees_getInvoiceTemplates", SchoolAnswers::rows([](int i) {
        return Json{{"template_id", i}, {"name", "Levy"}, {"is_recurring", 0}, {"is_active", 1}};
    }));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"family accounts", "fees_getFamilyAccounts", [] { return new FeesFamilyAccountsPage(); },
         [](QWidget *p) { return QString::number(static_cast<FeesFamilyAccountsPage *>(p)->shownIndexes().size()) + " rows"; }, "1 rows",
         "2 rows"},
        {"uninvoiced learners", "fees_getUninvoicedLearners", [] { return new FeesUninvoicedLearnersPage(); },
         [](QWidget *p) { return QString::number(static_cast<FeesUninvoicedLearnersPage *>(p)->table()->rowCount()) + " rows"; }, "1 rows",
         "2 rows"},
        {"invoice templates", "fees_getInvoiceTemplates", [] { return new FeesInvoiceTemplatesPage(); },
         [](QWidget *p) { return QString::number(static_cast<FeesInvoiceTemplatesPage *>(p)->cards().size()) + " rows"; }, "1 rows",
         "2 rows"},
    });
}

// The family form (seven fields and their captions) and a family's details stood taller than an
// 800x600 window's dialog room: laid out below their height, their rows were squeezed together and
// a family's address of two lines was cut to its first. Their rows scroll between the title and the
// buttons instead, in a window made small or large while they are open.
TEST_F(BillingPagesTest, TheFamilyFormAndDetailsKeepTheirButtonsInAWindowMadeSmall) {
    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "FAM001"}, {"account_name", "Dlamini"},
                                                         {"email", "home@example.com"}, {"billing_email", "accounts@example.com"},
                                                         {"current_balance", "3625.00"}, {"member_count", 3},
                                                         {"address", Json{{"line1", "Unit 14, The Willows Retirement and Family Estate, 221 Jacaranda Avenue"},
                                                                          {"line2", "corner of Church Street and Voortrekker Road, Garsfontein Extension 10"},
                                                                          {"city", "Pretoria East"}, {"postal_code", "0081"}}}}})}}));
    auto page = open<FeesFamilyAccountsPage>();
    ASSERT_EQ(page->counts().value(0), 1);
    const auto inside = [](QWidget *dialog, QWidget *w) {
        return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()).intersected(dialog->rect()) == QRect(w->mapTo(dialog, QPoint(0, 0)), w->size());
    };
    // Every text as tall as its lines, every field as tall as it needs.
    const auto cutShort = [](QWidget *dialog) {
        QStringList cut;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->isVisible() && !l->text().isEmpty() &&
                l->height() < (l->wordWrap() ? l->heightForWidth(l->width()) : l->minimumSizeHint().height()))
                cut << l->text();
        for (QLineEdit *f : dialog->findChildren<QLineEdit *>())
            if (f->height() < f->minimumSizeHint().height())
                cut << f->objectName();
        return cut.join(QStringLiteral(" | ")).toStdString();
    };
    const struct {
        const char *dialog, *button;
    } dialogs[] = {{"familyForm", "familyFormSave"}, {"familyDetails", "familyEditAccount"}};
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.dialog);
        window.resize(1920, 1080);
        testutil::drainEvents();
        if (QLatin1String(d.dialog) == QLatin1String("familyForm"))
            page->openCreateForm();
        else
            page->showFamilyDetails(page->accounts().first());
        QWidget *dialog = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            dialog = window.findChild<QWidget *>(QString::fromLatin1(d.dialog));
            return dialog && dialog->isVisible();
        }));
        for (const QSize size : {QSize(1920, 1080), QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            window.resize(size);
            testutil::drainEvents();
            EXPECT_LE(dialog->height(), int(size.height() * 0.9));
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(QRect(dialog->mapTo(&window, QPoint(0, 0)), dialog->size())));
            auto *button = dialog->findChild<QWidget *>(QString::fromLatin1(d.button));
            ASSERT_TRUE(button);
            EXPECT_TRUE(inside(dialog, button));
            EXPECT_EQ(cutShort(dialog), "");
        }
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// The billing forms' one-line fields (Add Parent's name and surname, the family accounts' fields):
// a name pasted with its line break was sent with it; the lines join with a blank.
TEST(BillingFields, APastedLineBreakJoinsTheLines) {
    const std::unique_ptr<QLineEdit> name(BillingUi::lineField(QStringLiteral("Parent Name *"), QStringLiteral("addParentName")));
    for (const auto &[pasted, shown] : {std::pair{"Anna\nMarie", "Anna Marie"}, {"Steyn\r\n", "Steyn"}, {"O'Brien <b>x</b>", "O'Brien <b>x</b>"}}) {
        name->clear();
        name->insert(QString::fromUtf8(pasted));
        EXPECT_EQ(name->text(), QString::fromUtf8(shown)) << pasted;
    }
}
