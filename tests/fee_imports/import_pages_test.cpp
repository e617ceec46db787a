// The two import pages over real files: the bank statement's four steps (credit filter, matching
// against the outstanding invoices, manual match, the plain step 4 and no write sent), and the
// accounting import's mapping, create and update requests, refusals and the offline stop.
#include "answers_util.h"
#include "fee_admin/fee_admin_world.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QKeySequence>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "accessibility_audit.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugins.h"
#include "school_switch.h"
#include "views/fee_imports/fees_bank_import_page.h"
#include "views/fee_imports/fees_sage_import_page.h"
#include "views/fee_imports/import_wizard_frame.h"
#include "views/fee_reports/fee_card_list.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"

namespace import_pages_test_detail {
struct FakePicker : IFilePicker {
    QString path;
    bool fail = false;
    FilePickRequest last;
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override {
        last = request;
        if (fail)
            throw std::runtime_error("no dialog");
        QList<PickedFile> out;
        if (!path.isEmpty())
            out << PickedFile{QFileInfo(path).fileName(), path, QFileInfo(path).size(), {}};
        co_return out;
    }
};

const char *const kStatement = "Date,Description,Reference,Amount\n"
                               "2026-01-05,FEE PAYMENT OAK ALPHA,INV-2026-001,1500.00\n"
                               "2026-01-04,SCHOOL FEES BIRCH BRAVO,PAYMENT,2000.00\n"
                               "2026-01-04,BANK CHARGES,,-35.00\n"
                               "2026-01-03,TRANSFER CEDAR,REF123456,1750.00\n"
                               "2026-01-02,DEPOSIT MAPLE FAMILY,,1250.00\n"
                               "2026-01-02,BROKEN,,12abc\n";

Json outstanding() {
    return Json::array({
        Json{{"invoice_id", 11}, {"invoice_number", "INV-2026-001"}, {"learner_name", "Alpha Oak"}, {"balance_due", 1500}},
        Json{{"invoice_id", 12}, {"invoice_number", "INV-2026-002"}, {"learner_name", "Bravo Birch"}, {"balance_due", 900}},
        Json{{"invoice_id", 13}, {"invoice_number", "INV-2026-003"}, {"learner_name", "Delta Cedar"}, {"balance_due", 1750}},
        Json{{"invoice_id", 14}, {"invoice_number", "INV-2026-004"}, {"learner_name", "Echo Maple"}, {"balance_due", 1250}},
        Json{{"invoice_id", 15}, {"invoice_number", "INV-2026-005"}, {"learner_name", "Fox Pine"}, {"balance_due", 1250}},
    });
}
} // namespace import_pages_test_detail

class ImportPagesTest : public FeeAdminTest {
protected:
    std::shared_ptr<import_pages_test_detail::FakePicker> picker = std::make_shared<import_pages_test_detail::FakePicker>();
    QTemporaryDir dir;
    void SetUp() override {
        FeeAdminTest::SetUp();
        Plugins::registerPlugin<IFilePicker>(picker);
    }
    void TearDown() override {
        Plugins::resetForTests();
        FeeAdminTest::TearDown();
    }
    QString file(const char *name, const QByteArray &bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    template <class Page>
    void waitIdle(Page &page) {
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isBusy(); }));
    }
    // A statement chosen, read and reviewed for January 2026: the page at step 2.
    void toReview(FeesBankImportPage &page, const QByteArray &csv = import_pages_test_detail::kStatement) {
        picker->path = file("fnb.csv", csv);
        await(page.pickFile());
        waitIdle(page);
        ASSERT_TRUE(page.statement().ok()) << page.statement().error.toStdString();
        page.setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
        page.next();
        ASSERT_EQ(page.step(), 2);
    }
    // An accounting file read, mapped as guessed and matched against a school with no family
    // accounts: the page at step 4, Start Import offered.
    void toStart(FeesSageImportPage &page, const char *csv, const char *name = "sage.csv") {
        await(page.readFile(file(name, csv), qint64(qstrlen(csv))));
        page.next();
        backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
        page.next();
        waitIdle(page);
        page.next();
        ASSERT_EQ(page.step(), 4);
    }
};

TEST_F(ImportPagesTest, BankStatementFromFileToMatchesWithoutRecordingAnything) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.show();
    EXPECT_FALSE(page.canProceed());
    picker->path = file("fnb.csv", kStatement);
    await(page.pickFile());
    EXPECT_EQ(picker->last.allowedExtensions, (QStringList{"csv", "xlsx", "xls"}));
    waitIdle(page);
    ASSERT_TRUE(page.statement().ok()) << page.statement().error.toStdString();
    EXPECT_EQ(page.statement().problems, QStringList{"Row 7: the amount \"12abc\" could not be read."});
    page.setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
    page.next();
    ASSERT_EQ(page.step(), 2);
    // Credits only: the bank charge is not shown; every shown row starts ticked.
    EXPECT_EQ(page.shownLines(), (QList<int>{0, 1, 3, 4}));
    EXPECT_EQ(page.selectionCents(), 650000);
    page.setCreditsOnly(false);
    EXPECT_EQ(page.shownLines(), (QList<int>{0, 1, 2, 3, 4}));
    page.setCreditsOnly(true);
    page.setPeriod(QDate(2026, 1, 3), QDate(2026, 1, 31)); // the 2nd falls out
    EXPECT_EQ(page.shownLines(), (QList<int>{0, 1, 3}));
    page.setAllTicked(false);
    EXPECT_FALSE(page.canProceed());
    page.setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
    page.setAllTicked(true);

    backend.reply("fees_getFeeReport", ok(outstanding()));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    EXPECT_EQ(ownFields("fees_getFeeReport"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"report_type", "outstanding"}}));
    ASSERT_EQ(page.matched().size(), 2);
    EXPECT_EQ(page.matched()[0].transaction.invoiceNumber, "INV-2026-001");
    EXPECT_EQ(page.matched()[0].transaction.matchConfidence, "exact");
    EXPECT_EQ(page.matched()[1].transaction.invoiceNumber, "INV-2026-003");
    EXPECT_EQ(page.matched()[1].transaction.matchConfidence, "medium");
    ASSERT_EQ(page.unmatched().size(), 2); // Birch's amount differs; R 1250.00 is owed twice
    EXPECT_EQ(page.matchRate(), 50);
    EXPECT_EQ(page.matchedList()->texts()[1], "TRANSFER CEDAR, INV-2026-003, R 1750.00 • 2026-01-03, Medium Confidence, Delta Cedar");

    // The manual match searches the invoices and really matches the row.
    page.showManualMatchDialog(false, 1); // DEPOSIT MAPLE FAMILY
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    dialog->findChild<QLineEdit *>("bankManualSearch")->setText("maple");
    // The field's label still stands over it once something is typed.
    auto *searchLabel = dialog->findChild<QLabel *>("bankManualSearchLabel");
    ASSERT_TRUE(searchLabel);
    EXPECT_EQ(searchLabel->text(), "Search Invoice or Learner");
    EXPECT_TRUE(searchLabel->isVisibleTo(dialog));
    auto *results = dialog->findChild<QListWidget *>("bankManualResults");
    ASSERT_EQ(results->count(), 1);
    results->setCurrentRow(0);
    ASSERT_TRUE(press("bankManualMatchButton"));
    ASSERT_EQ(page.matched().size(), 3);
    EXPECT_EQ(page.matched()[2].transaction.invoiceNumber, "INV-2026-004");
    EXPECT_EQ(page.matched()[2].transaction.matchMethod, "manual");
    EXPECT_EQ(page.unmatched().size(), 1);
    EXPECT_EQ(page.matchRate(), 75);

    page.next();
    ASSERT_EQ(page.step(), 4);
    EXPECT_EQ(page.stepFourNote()->text(), "Nothing was recorded. Record these payments in the payments register or your accounting package.");
    EXPECT_EQ(page.confirmList()->count(), 3);
    // The note and the cards' captions read at 4.5:1 (they were 4.2 and 4.0); the figures keep their colours.
    QStringList faint = testutil::faintTexts(&page);
    faint.removeIf([](const QString &f) { return f.startsWith("\"3\"") || f.startsWith("\"R "); });
    EXPECT_EQ(faint.join("\n").toStdString(), "");
    EXPECT_TRUE(page.doneButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.nextButton()->isVisibleTo(&page));
    // Only the invoice report was asked for; nothing was written.
    for (const StandInRequest &r : backend.requests())
        EXPECT_EQ(r.action, "fees_getFeeReport");
}

// Step 2's figures stand in a green-tinted box, each its caption over its value: the rows shown,
// those ticked and their amount, following the ticks; each value reads on the tint.
TEST_F(ImportPagesTest, BankStatementReviewFiguresAreCaptionsOverValues) {
    FeesBankImportPage page;
    page.resize(1000, 800);
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page));
    const QWidget *box = page.findChild<QWidget *>("bankImportFigures");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisibleTo(&page));
    const struct {
        const char *name;
        const char *caption;
    } figures[] = {{"bankImportTotalCount", "Total Transactions"}, {"bankImportSelectedCount", "Selected"}, {"bankImportSelectedTotal", "Total Amount"}};
    QStringList shown;
    for (const auto &f : figures) {
        SCOPED_TRACE(f.name);
        const QLabel *value = box->findChild<QLabel *>(f.name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->font().pixelSize(), 24);
        EXPECT_TRUE(value->font().bold());
        const auto *column = qobject_cast<QVBoxLayout *>(box->layout()->itemAt(int(&f - figures))->layout());
        ASSERT_TRUE(column);
        EXPECT_EQ(qobject_cast<QLabel *>(column->itemAt(0)->widget())->text(), f.caption);
        EXPECT_EQ(column->itemAt(1)->widget(), value);
        shown << value->text();
    }
    EXPECT_EQ(shown, (QStringList{"4", "4", "R 6500.00"}));
    page.setTicked(3, false); // DEPOSIT MAPLE FAMILY, R 1250.00
    EXPECT_EQ(box->findChild<QLabel *>("bankImportSelectedCount")->text(), "3");
    EXPECT_EQ(box->findChild<QLabel *>("bankImportSelectedTotal")->text(), "R 5250.00");
    EXPECT_EQ(testutil::faintTexts(&page, const_cast<QWidget *>(box)).join("\n").toStdString(), "");

    // "Show Credits Only (Incoming Payments)" stands at the end of the heading's line, over the hint.
    testutil::drainEvents();
    QLabel *heading = nullptr;
    QLabel *hint = nullptr;
    for (QLabel *l : page.findChildren<QLabel *>()) {
        if (l->text() == "Step 2: Review Transactions")
            heading = l;
        if (l->text() == "Review and select the transactions to process")
            hint = l;
    }
    ASSERT_TRUE(heading && hint);
    const QRect headingAt(heading->mapTo(&page, QPoint()), heading->size());
    const QRect creditsAt(page.creditsOnlyBox()->mapTo(&page, QPoint()), page.creditsOnlyBox()->size());
    EXPECT_GE(creditsAt.left(), headingAt.left() + heading->fontMetrics().horizontalAdvance(heading->text()));
    EXPECT_TRUE(headingAt.top() <= creditsAt.center().y() && creditsAt.center().y() <= headingAt.bottom())
        << creditsAt.center().y() << " outside " << headingAt.top() << ".." << headingAt.bottom();
    EXPECT_LT(creditsAt.bottom(), hint->mapTo(&page, QPoint()).y());
}

// The mark before a matched payment is a green check, before an unmatched one an amber question,
// and before a family of the accounting file a green check (existing) or an amber add (new): each
// drawn in its colour (a shade reading at 3:1 on the white card), not in the text's dark grey.
TEST_F(ImportPagesTest, ImportListMarksAreDrawnInTheirColours) {
    using namespace import_pages_test_detail;
    using ImportWizard::iconShade;
    const QColor green = iconShade(ImportWizard::Colours::kGreen), amber = iconShade(ImportWizard::Colours::kAmber);
    EXPECT_GE(KitColors::contrastRatio(green, Qt::white), 3.0);
    EXPECT_GE(KitColors::contrastRatio(amber, Qt::white), 3.0);
    // Pixels of about the shade in a card of the list, left of its text, and nearer the shade than
    // the colour itself (the card's accent bar, a little lighter).
    const auto inked = [](FeeCardList *list, int card, const QColor &shade, const QColor &raw) {
        const QRect r = list->visualRect(list->model()->index(card, 0));
        const QImage img = list->viewport()->grab(r).toImage();
        const auto far = [](const QColor &a, const QColor &b) {
            const int dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
            return dr * dr + dg * dg + db * db;
        };
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < std::min(img.width(), 48); ++x) {
                const QColor px(img.pixel(x, y));
                n += far(px, shade) < 40 * 40 && far(px, shade) < far(px, raw); // the glyph's strokes, edges blended a little
            }
        return n;
    };
    {
        FeesBankImportPage page;
        page.resize(900, 900);
        page.show();
        ASSERT_NO_FATAL_FAILURE(toReview(page));
        backend.reply("fees_getFeeReport", ok(outstanding()));
        page.next();
        waitIdle(page);
        ASSERT_EQ(page.step(), 3);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.matchedList()->cards()[0].lines[0].left.iconColor, green);
        EXPECT_EQ(page.unmatchedList()->cards()[0].lines[0].left.iconColor, amber);
        EXPECT_GT(inked(page.matchedList(), 0, green, ImportWizard::Colours::kGreen), 4);
        EXPECT_GT(inked(page.unmatchedList(), 0, amber, ImportWizard::Colours::kAmber), 4);
    }
    FeesSageImportPage page;
    page.resize(900, 900);
    page.show();
    await(page.readFile(file("sage.csv", "Account,Name\nF-017,Dlamini Family\nF-020,Oak Family\n"), 40));
    page.next();
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "F-017"}}})}}));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    QCoreApplication::processEvents();
    ASSERT_EQ(page.familyList()->count(), 2);
    EXPECT_GT(inked(page.familyList(), 0, green, ImportWizard::Colours::kGreen), 4); // F-017, existing
    EXPECT_GT(inked(page.familyList(), 1, amber, ImportWizard::Colours::kAmber), 4); // F-020, new
}

// An outstanding invoice whose balance did not read (too large, not a number) was offered for a
// manual match as "R 0.00 due", as if it owed nothing; it now says the balance could not be read.
TEST_F(ImportPagesTest, ManualMatchSaysWhenABalanceDueCouldNotBeRead) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page));
    backend.reply("fees_getFeeReport", ok(Json::array({
        Json{{"invoice_id", 21}, {"invoice_number", "INV-2026-021"}, {"learner_name", "Echo Maple"}, {"balance_due", 1e20}},
        Json{{"invoice_id", 22}, {"invoice_number", "INV-2026-022"}, {"learner_name", "Fox Maple"}, {"balance_due", "TBC"}},
        Json{{"invoice_id", 23}, {"invoice_number", "INV-2026-023"}, {"learner_name", "Golf Maple"}, {"balance_due", 1250}},
    })));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    page.showManualMatchDialog(false, 0);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    dialog->findChild<QLineEdit *>("bankManualSearch")->setText("maple");
    auto *results = dialog->findChild<QListWidget *>("bankManualResults");
    QStringList shown;
    for (int i = 0; i < results->count(); ++i)
        shown << results->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"INV-2026-021 — Echo Maple — balance due could not be read",
                                  "INV-2026-022 — Fox Maple — balance due could not be read", "INV-2026-023 — Golf Maple — R 1250.00 due"}));
}

// Each matched payment has its edit button and each unmatched one its "Match Manually": a click
// opens the manual match for that row (a matched row could only be changed by a double click or
// Enter, and one button under the list matched the current row, else the first). Step 4 lists the
// matches without buttons.
TEST_F(ImportPagesTest, EachMatchRowHasItsOwnManualMatchButton) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.resize(1000, 900);
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page));
    backend.reply("fees_getFeeReport", ok(outstanding()));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    testutil::drainEvents();
    EXPECT_FALSE(page.findChild<KButton *>("bankImportMatchManually"));
    const auto dialogText = [] {
        if (KitModal::openContents().isEmpty())
            return QStringList();
        QStringList texts;
        for (QLabel *l : KitModal::openContents().last()->findChildren<QLabel *>())
            if (l->text().startsWith("Description: "))
                texts << l->text();
        return texts;
    };
    struct Case {
        FeeCardList *list;
        int row;
        const char *description;
    };
    for (const Case &c : {Case{page.matchedList(), 1, "Description: TRANSFER CEDAR"}, Case{page.unmatchedList(), 1, "Description: DEPOSIT MAPLE FAMILY"}}) {
        SCOPED_TRACE(c.description);
        const QRect button = c.list->actionRect(c.row);
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(c.list->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
        EXPECT_EQ(dialogText(), QStringList{c.description});
        EXPECT_EQ(KitModal::openContents().size(), 1);
        ASSERT_TRUE(press("bankManualCancel"));
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    // A click on the card beside its button opens nothing.
    const QRect beside = page.unmatchedList()->visualRect(page.unmatchedList()->model()->index(0, 0));
    QTest::mouseClick(page.unmatchedList()->viewport(), Qt::LeftButton, Qt::NoModifier, beside.topLeft() + QPoint(40, 20));
    testutil::drainEvents();
    EXPECT_TRUE(KitModal::openContents().isEmpty());

    page.next();
    ASSERT_EQ(page.step(), 4);
    testutil::drainEvents();
    ASSERT_EQ(page.confirmList()->count(), 2);
    EXPECT_TRUE(page.confirmList()->actionRect(0).isEmpty());
}

// The page scrolled down to Next under a long step stayed scrolled on the next step, whose heading
// and summary cards were then above the window's top; another step opens at the page's top.
TEST_F(ImportPagesTest, AnotherStepOpensAtThePagesTop) {
    using namespace import_pages_test_detail;
    const auto pageScroll = [](QWidget *page) -> QScrollBar * {
        auto *steps = page->findChild<QStackedWidget *>();
        for (QScrollArea *area : page->findChildren<QScrollArea *>())
            if (steps && area->isAncestorOf(steps))
                return area->verticalScrollBar();
        return nullptr;
    };
    const auto scrolledDown = [&](QWidget *page) {
        testutil::drainEvents();
        QScrollBar *bar = pageScroll(page);
        EXPECT_TRUE(bar && bar->maximum() > 0);
        if (bar)
            bar->setValue(bar->maximum());
    };
    {
        FeesSageImportPage page;
        page.resize(800, 600);
        page.show();
        await(page.readFile(file("sage.csv", "Account,Name,Description,Exclusive,Tax,Total,Date,Reference\n"
                                             "F001,Oak Family,Alpha Oak,1000.00,150.00,1150.00,2026-01-31,INV-001\n"),
                            120));
        page.next();
        ASSERT_EQ(page.step(), 2);
        scrolledDown(&page);
        backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
        page.next();
        waitIdle(page);
        ASSERT_EQ(page.step(), 3);
        testutil::drainEvents();
        EXPECT_EQ(pageScroll(&page)->value(), 0);
    }
    {
        FeesBankImportPage page;
        page.resize(800, 600);
        page.show();
        ASSERT_NO_FATAL_FAILURE(toReview(page));
        scrolledDown(&page);
        backend.reply("fees_getFeeReport", ok(outstanding()));
        page.next();
        waitIdle(page);
        ASSERT_EQ(page.step(), 3);
        testutil::drainEvents();
        EXPECT_EQ(pageScroll(&page)->value(), 0);
    }
}

// Rows the user unticked stay unticked on coming back to step 2 with the same file, whether from
// step 1 (after changing the period) or from step 3; rows shown for the first time start ticked,
// and another file starts with every row ticked.
TEST_F(ImportPagesTest, BankStatementKeepsTheUsersTicksForTheSameFile) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.show();
    await(page.readFile(file("fnb.csv", kStatement), 400));
    waitIdle(page);
    page.setPeriod(QDate(2026, 1, 3), QDate(2026, 1, 31)); // the 2nd falls out
    page.next();
    ASSERT_EQ(page.step(), 2);
    ASSERT_EQ(page.shownLines(), (QList<int>{0, 1, 3}));
    EXPECT_EQ(page.selection(), (QList<int>{0, 1, 3}));
    page.setTicked(1, false); // SCHOOL FEES BIRCH BRAVO
    ASSERT_EQ(page.selection(), (QList<int>{0, 3}));

    // Back to step 1 and on again, the period unchanged.
    page.back();
    ASSERT_EQ(page.step(), 1);
    page.next();
    ASSERT_EQ(page.step(), 2);
    EXPECT_EQ(page.selection(), (QList<int>{0, 3}));
    EXPECT_FALSE(page.isTicked(1));
    EXPECT_FALSE(page.findChild<QCheckBox *>("bankImportAll")->isChecked());

    // A wider period: the row that comes into view is ticked, the untick stands.
    page.back();
    page.setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
    page.next();
    ASSERT_EQ(page.step(), 2);
    EXPECT_EQ(page.shownLines(), (QList<int>{0, 1, 3, 4}));
    EXPECT_EQ(page.selection(), (QList<int>{0, 3, 4}));

    // From step 3 and back through step 1.
    backend.reply("fees_getFeeReport", ok(outstanding()));
    page.setTicked(0, false);
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    page.back();
    page.back();
    ASSERT_EQ(page.step(), 1);
    page.next();
    EXPECT_EQ(page.selection(), (QList<int>{3, 4}));

    // Another file starts with every shown row ticked.
    page.back();
    await(page.readFile(file("other.csv", kStatement), 400));
    waitIdle(page);
    page.next();
    ASSERT_EQ(page.step(), 2);
    EXPECT_EQ(page.selection(), (QList<int>{0, 1, 3, 4}));
}

TEST_F(ImportPagesTest, MoneyGoingOutIsNeverMatchedToAnInvoice) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page));
    page.setCreditsOnly(false); // the bank charge is listed and ticked too
    page.setAllTicked(true);
    backend.reply("fees_getFeeReport", ok(outstanding()));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    int debit = -1;
    for (int i = 0; i < page.unmatched().size(); ++i)
        if (page.unmatched()[i].transaction.amount.cents() < 0)
            debit = i;
    ASSERT_GE(debit, 0);
    const int matched = page.matched().size();
    page.showManualMatchDialog(false, debit);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    EXPECT_TRUE(dialog->findChild<QWidget *>("bankManualOnlyIncoming"));
    dialog->findChild<QListWidget *>("bankManualResults")->setCurrentRow(0);
    EXPECT_FALSE(dialog->findChild<QPushButton *>("bankManualMatchButton")->isEnabled());
    KitModal::close(dialog);
    page.matchManually(false, debit, 0);
    EXPECT_EQ(page.matched().size(), matched);
}

TEST_F(ImportPagesTest, BankStatementMatchedAgainstARefusedInvoiceListIsNotAllUnmatched) {
    // A refused list of outstanding invoices read as none owed: every payment came out unmatched.
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page));
    backend.reply("fees_getFeeReport", refusal("Session expired for this school"));
    page.next();
    waitIdle(page);
    ASSERT_EQ(backend.count("fees_getFeeReport"), 1);
    EXPECT_TRUE(page.unmatched().isEmpty());
    EXPECT_TRUE(page.matched().isEmpty());
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_TRUE(toaster.shown.last().message.startsWith("The outstanding invoices could not be loaded")) << toaster.shown.last().message.toStdString();
    // Nothing was matched: step 4 would say 0 payments and R 0.00, as if the statement held none.
    EXPECT_FALSE(page.canProceed());
    page.next();
    EXPECT_EQ(page.step(), 3);

    // Retry reads them again on this step (before, only going back a step did) and matches.
    auto *retry = page.findChild<QPushButton *>(QStringLiteral("bankImportMatchRetry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisibleTo(&page));
    backend.reply("fees_getFeeReport", ok(outstanding()));
    retry->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return !page.matched().isEmpty(); }));
    EXPECT_EQ(backend.count("fees_getFeeReport"), 2);
    EXPECT_EQ(page.step(), 3);
    EXPECT_FALSE(retry->isVisibleTo(&page));
    EXPECT_TRUE(page.canProceed());
}

// The outstanding invoices asked at one school and answered once another was chosen: the statement
// was matched to the last school's invoices and learners. Nothing is matched or said; Retry reads
// the school's own.
TEST_F(ImportPagesTest, BankStatementIsNotMatchedToTheLastSchoolsInvoices) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page));
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "read");
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reply("fees_getFeeReport", refused ? refusal("Session expired for this school") : ok(outstanding()));
        backend.hold("fees_getFeeReport"); // answered only once another school is chosen
        const int asked = backend.count("fees_getFeeReport");
        toaster.shown.clear();
        if (refused)
            page.findChild<QPushButton *>(QStringLiteral("bankImportMatchRetry"))->click();
        else
            page.next();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == asked + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_getFeeReport");
        waitIdle(page);
        EXPECT_TRUE(page.matched().isEmpty());
        EXPECT_TRUE(page.unmatched().isEmpty());
        EXPECT_FALSE(page.canProceed());
        EXPECT_TRUE(page.findChild<QPushButton *>(QStringLiteral("bankImportMatchRetry"))->isVisibleTo(&page));
        EXPECT_TRUE(toaster.shown.isEmpty()) << toastTexts().join('|').toStdString();
    }
}

// A statement matched (or being matched) when another school was entered: the matches stayed the
// last school's invoices and learners, or, with the invoices still out then (dropped as the last
// school's), the step said they could not be loaded. The statement is matched again to the school
// entered, in step 3. School 501 owes INV-2026-001 (the first line), school 502 INV-2026-003.
TEST_F(ImportPagesTest, BankStatementOpenOverASchoolSwitchIsMatchedToTheNextSchoolsInvoices) {
    using namespace import_pages_test_detail;
    using testutil::SchoolAnswers;
    auto &channels = testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "fees_getFeeReport", [](int n) { return Json::array({outstanding()[n == 1 ? 0 : 2]}); });
    const auto invoices = [](const FeesBankImportPage &page) {
        QStringList out;
        for (const BankMatchRow &r : page.matched())
            out << r.transaction.invoiceNumber;
        return out.join(',');
    };
    struct Case {
        const char *name;
        bool held; // school 501's invoices answered after the switch
        int step;  // where the page stands when the switch comes
    };
    for (const Case &c : {Case{"answered after the switch", true, 3}, Case{"matched before it", false, 3},
                          Case{"matched before it, at step 4", false, 4}}) {
        SCOPED_TRACE(c.name);
        answers.hold(QString());
        await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "1"}})));
        FeesBankImportPage page;
        page.show();
        ASSERT_NO_FATAL_FAILURE(toReview(page));
        if (c.held)
            answers.hold(QStringLiteral("fees_getFeeReport"));
        const int asked = backend.count("fees_getFeeReport");
        page.next();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == asked + 1; }));
        if (!c.held) {
            waitIdle(page);
            ASSERT_EQ(invoices(page), "INV-2026-001");
            if (c.step == 4)
                page.next();
            ASSERT_EQ(page.step(), c.step);
        }
        toaster.shown.clear();
        await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "502"}, {"roleId", "1"}})));
        answers.releaseAfterTheSwitch();
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isBusy() && invoices(page) == "INV-2026-003"; })) << invoices(page).toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(invoices(page), "INV-2026-003");
        EXPECT_EQ(page.step(), 3);
        EXPECT_TRUE(page.canProceed());
        EXPECT_FALSE(page.findChild<QPushButton *>(QStringLiteral("bankImportMatchRetry"))->isVisibleTo(&page));
        EXPECT_EQ(backend.last("fees_getFeeReport")->field("SID"), "502");
        EXPECT_TRUE(toaster.shown.isEmpty()) << toastTexts().join('|').toStdString();
    }
    answers.hold(QString());
}

TEST_F(ImportPagesTest, BankStatementLeftWhileTheInvoicesLoadTakesTheirLateFailureQuietly) {
    using namespace import_pages_test_detail;
    auto *page = new FeesBankImportPage();
    Navigator::instance().push([page] { return page; });
    QPointer<FeesBankImportPage> alive(page);
    ASSERT_NO_FATAL_FAILURE(toReview(*page));
    backend.reply("fees_getFeeReport", Json{{"message", "Server Error"}}, 500);
    backend.hold("fees_getFeeReport"); // answered once the page has gone
    page->next();
    ASSERT_TRUE(page->isBusy());
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("fees_getFeeReport") == 1; }));
    const int depth = Navigator::instance().depth();
    Navigator::instance().back(); // the app bar's arrow; the wizard's own Back waits for the match
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page goes as the event loop would let it
    ASSERT_FALSE(alive);
    backend.release("fees_getFeeReport");
    // The failure reaches a page that is gone: nothing is written into it and nothing is shown.
    ASSERT_TRUE(testutil::waitUntil([this] { return consoleHas("Error generating report: "); })) << capture->lines().join("\n").toStdString();
    EXPECT_EQ(Navigator::instance().depth(), depth - 1);
    EXPECT_TRUE(toaster.shown.isEmpty());
}

TEST_F(ImportPagesTest, BankStatementFileProblemsAreNamed) {
    FeesBankImportPage page;
    await(page.readFile(file("empty.csv", ""), 0));
    EXPECT_EQ(page.fileError()->text(), "empty.csv is empty.");
    EXPECT_FALSE(page.canProceed());
    await(page.readFile(file("header.csv", "Date,Description,Amount\n"), 24));
    EXPECT_EQ(page.fileError()->text(), "header.csv has a header row but no transactions.");
    await(page.readFile(file("balance.csv", "Date,Description,Balance\n2026-01-01,X,1\n"), 40));
    EXPECT_TRUE(page.fileError()->text().startsWith("balance.csv has no header row with a date and an amount column."));
    EXPECT_EQ(toaster.shown.last().argb, 0xFFA51A10u);
    // No row readable: "Next" stays off and the page says why, under the file and in red.
    await(page.readFile(file("undated.csv", "Date,Description,Amount\n05 Jan,FEES OAK,1500\n"), 40));
    EXPECT_FALSE(page.canProceed());
    EXPECT_EQ(page.fileError()->text(), "undated.csv has no transaction that could be read. Row 2: the date \"05 Jan\" could not be read.");
    EXPECT_TRUE(page.fileError()->isVisibleTo(&page));
    EXPECT_EQ(toaster.shown.last().message, page.fileError()->text());
    picker->fail = true;
    await(page.pickFile());
    EXPECT_EQ(toaster.shown.last().message, "Error selecting file");
}

// A file name is shown as it is: "&" in it was read as the mark of a shortcut key, so the name
// lost it ("Jan  Feb fees.csv") and Alt+F chose a file again.
TEST_F(ImportPagesTest, AChosenFileNameWithAnAmpersandIsShownWhole) {
    using namespace import_pages_test_detail;
    const QString path = file("Jan & Feb fees.csv", kStatement);
    FeesBankImportPage bank;
    FeesSageImportPage sage;
    await(bank.readFile(path, 400));
    await(sage.readFile(path, 400));
    for (QWidget *page : {static_cast<QWidget *>(&bank), static_cast<QWidget *>(&sage)}) {
        auto *zone = page->findChild<QPushButton *>(QStringLiteral("importDropZone"));
        ASSERT_TRUE(zone);
        EXPECT_TRUE(QKeySequence::mnemonic(zone->text()).isEmpty()) << zone->text().toStdString();
        EXPECT_EQ(zone->text().replace(QStringLiteral("&&"), QStringLiteral("&")).section(QLatin1Char('\n'), 0, 0), "Jan & Feb fees.csv");
        EXPECT_EQ(zone->accessibleName(), "Chosen file Jan & Feb fees.csv, press to choose another");
    }
}

// Every amount reads, but their sum is beyond what an amount holds: the total says so instead of
// wrapping round to a wrong (here negative) figure.
TEST_F(ImportPagesTest, BankStatementTotalsTooLargeToAddUpSaySo) {
    QByteArray csv = "Date,Description,Amount\n";
    for (int i = 0; i < 1100; ++i)
        csv += "2026-01-05,EFT,90000000000000.00\n";
    FeesBankImportPage page;
    page.show();
    await(page.readFile(file("huge.csv", csv), csv.size()));
    waitIdle(page);
    ASSERT_TRUE(page.statement().ok()) << page.statement().error.toStdString();
    ASSERT_EQ(page.statement().lines.size(), 1100);
    page.setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
    page.next();
    ASSERT_EQ(page.step(), 2);
    ASSERT_EQ(page.selection().size(), 1100);
    EXPECT_EQ(page.selectionCents(), std::nullopt);
    const QLabel *total = page.findChild<QLabel *>("bankImportSelectedTotal");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->text(), "too large to add up");
    // One line is summed as before.
    page.setAllTicked(false);
    page.setTicked(0, true);
    EXPECT_EQ(page.selectionCents(), std::optional<qint64>(9000000000000000));
}

TEST_F(ImportPagesTest, AccountingImportCreatesAndUpdatesFamiliesAndLogsRefusals) {
    FeesSageImportPage page;
    page.show();
    await(page.readFile(file("sage.csv", "Account,Name,Description,Total,Date,Email,Telephone\n"
                                         "F-017,Dlamini Family,Thabo Dlamini,1150.00,2026-01-31,new@example.org,\n"
                                         "F-020,Oak Family,Alpha Oak,1150.00,2026-01-31,oak@example.org,021 555 0199\n"
                                         "F-021,Birch Family,Bravo Birch,\"1,150.00\",2026-01-31,,\n"),
                        200));
    page.next();
    ASSERT_EQ(page.step(), 2);
    ASSERT_EQ(page.mappingBoxes().size(), 7);
    EXPECT_EQ(page.mappingBoxes()[0]->currentText(), "Account Code (Sage)");
    EXPECT_EQ(page.mappingBoxes()[6]->currentText(), "Billing Phone");
    // The preview: the file's headings in bold over its rows.
    auto *preview = page.findChild<QTableWidget *>("sagePreviewTable");
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->columnCount(), 7);
    EXPECT_EQ(preview->rowCount(), 3);
    for (int c = 0; c < preview->columnCount(); ++c) {
        EXPECT_TRUE(preview->horizontalHeaderItem(c)->font().bold()) << c;
        EXPECT_EQ(preview->horizontalHeaderItem(c)->text(), page.file().columns[c]);
    }
    EXPECT_EQ(preview->item(1, 1)->text(), "Oak Family");
    // Clearing every mapping stops "Next"; one mapping again allows it.
    for (int c = 0; c < 7; ++c)
        page.setMapping(c, AccountImport::noField());
    EXPECT_FALSE(page.canProceed());
    page.setMapping(0, "family_code");
    page.setMapping(1, "family_name");
    page.setMapping(3, "invoice_amount");
    page.setMapping(5, "billing_email");
    page.setMapping(6, "billing_phone");
    EXPECT_TRUE(page.canProceed());

    backend.reply("fees_getFamilyAccounts",
                  ok(Json{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "F-017"}, {"account_name", "Dlamini"},
                                                         {"email", "parent@sample.school"}, {"phone", "082 555 0101"},
                                                         {"address", Json{{"line1", "12 Acacia Street"}, {"city", "Pretoria"}}},
                                                         {"sage_account_code", "DLA001"}, {"notes", "Two learners"}}})}}));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    EXPECT_EQ(page.preview().matched, 1);
    EXPECT_EQ(page.preview().unmatched, 2);
    EXPECT_EQ(page.preview().invoiceTotal, Money::fromCents(345000));
    EXPECT_EQ(page.familyList()->texts(), (QStringList{"Dlamini Family, Existing, F-017", "Oak Family, New, F-020", "Birch Family, New, F-021"}));

    backend.reply("fees_updateFamilyAccount", ok(Json{{"family_id", 17}}));
    backend.replySequence("fees_createFamilyAccount",
                          {StandInReply::json(ok(Json{{"family_id", 30}})), StandInReply::json(refusal("Account code F-021 is already used"))});
    page.next();
    ASSERT_EQ(page.step(), 4);
    page.startImport();
    page.startImport(); // one press only
    EXPECT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
    EXPECT_EQ(backend.count("fees_updateFamilyAccount"), 1);
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 2);
    EXPECT_EQ(ownFields("fees_updateFamilyAccount"),
              (Fields{{"account_code", "F-017"}, {"account_name", "Dlamini Family"}, {"email", "new@example.org"}, {"phone", "082 555 0101"},
                      {"address_line1", "12 Acacia Street"}, {"city", "Pretoria"}, {"sage_account_code", "DLA001"}, {"notes", "Two learners"},
                      {"family_id", "17"}, {"SID", "77"}}));
    const QList<StandInRequest> creates = backend.requests("fees_createFamilyAccount");
    EXPECT_EQ(creates[0].field("account_name"), "Oak Family");
    EXPECT_EQ(creates[0].field("phone"), "021 555 0199");
    EXPECT_FALSE(creates[0].hasField("family_id"));
    EXPECT_EQ(page.processed(), 3);
    EXPECT_EQ(page.succeeded(), 2);
    EXPECT_EQ(page.failed(), 1);
    EXPECT_EQ(page.errorLog(), QStringList{"Row 4: Birch Family - Account code F-021 is already used"});
    EXPECT_EQ(toaster.shown.last().message, "Import completed with 1 error(s)");
    EXPECT_EQ(page.notRecordedNote()->text(),
              "The 3 invoice row(s) (R 3450.00) in the file were not recorded: record them in the fees pages or your accounting package.");
    EXPECT_FALSE(page.startButton()->isVisibleTo(&page));
    EXPECT_TRUE(page.doneButton()->isVisibleTo(&page));
}

// The mapping decides which field each column fills: going back to step 1 (to change the import
// type) and on again keeps the user's mapping; only another file is mapped from its headings again.
TEST_F(ImportPagesTest, AccountingImportKeepsAnEditedMappingWhenSteppingBackToTheType) {
    FeesSageImportPage page;
    page.show();
    await(page.readFile(file("sage.csv", "Account,Name,Email,Contact\nA1,One,old@example.org,new@example.org\n"), 60));
    page.next();
    ASSERT_EQ(page.step(), 2);
    const QMap<int, QString> guessed{{0, "family_code"}, {1, "family_name"}, {2, "billing_email"}};
    EXPECT_EQ(page.mapping(), guessed);
    page.setMapping(2, AccountImport::noField());
    page.setMapping(3, "billing_email");
    const QMap<int, QString> edited{{0, "family_code"}, {1, "family_name"}, {3, "billing_email"}};
    page.back();
    ASSERT_EQ(page.step(), 1);
    page.setImportType("full");
    page.next();
    ASSERT_EQ(page.step(), 2);
    EXPECT_EQ(page.mapping(), edited);
    ASSERT_EQ(page.mappingBoxes().size(), 4);
    EXPECT_EQ(page.mappingBoxes()[2]->currentText(), AccountImport::noField());
    EXPECT_EQ(page.mappingBoxes()[3]->currentText(), "Billing Email");

    // Another file is mapped from its own headings.
    page.back();
    await(page.readFile(file("other.csv", "Code,Customer\nB1,Two\n"), 20));
    page.next();
    ASSERT_EQ(page.step(), 2);
    EXPECT_EQ(page.mapping(), (QMap<int, QString>{{0, "family_code"}, {1, "family_name"}}));
}

// After a pass, another file read on the same page is not shown as imported: step 4 offers
// "Start Import" for it, and its families are sent when it is pressed.
TEST_F(ImportPagesTest, AccountingImportOfAnotherFileAfterAPassIsNotShownAsDone) {
    FeesSageImportPage page;
    page.show();
    backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 30}}));
    ASSERT_NO_FATAL_FAILURE(toStart(page, "Account,Name\nA1,One\n", "first.csv"));
    page.startImport();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
    ASSERT_EQ(page.statusLine()->text(), "Import completed!");
    ASSERT_EQ(backend.count("fees_createFamilyAccount"), 1);

    for (int i = 0; i < 3; ++i)
        page.back();
    ASSERT_EQ(page.step(), 1);
    ASSERT_NO_FATAL_FAILURE(toStart(page, "Account,Name\nB1,Two\nB2,Three\n", "second.csv"));
    EXPECT_EQ(page.statusLine()->text(), "Ready to start import");
    EXPECT_TRUE(page.startButton()->isVisibleTo(&page));
    EXPECT_FALSE(page.findChild<QWidget *>("sageSuccess")->isVisibleTo(&page));
    EXPECT_EQ(page.processed(), 0);
    page.startImport();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 3);
    EXPECT_EQ(backend.last("fees_createFamilyAccount")->field("account_code"), "B2");
    EXPECT_EQ(page.processed(), 2);
    EXPECT_EQ(page.statusLine()->text(), "Import completed!");
}

// The success box says "all records" only when nothing in the file was left unrecorded: a full
// import's invoice rows are not sent, and the page says so beside it.
TEST_F(ImportPagesTest, AccountingImportSuccessBoxDoesNotClaimUnrecordedRows) {
    struct Case {
        const char *type;
        const char *line;
        bool note;
    };
    for (const Case c : {Case{"full", "All family accounts have been saved.", true},
                         Case{"accounts", "All records have been imported successfully.", false}}) {
        SCOPED_TRACE(c.type);
        FeesSageImportPage page;
        page.show();
        backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 30}}));
        page.setImportType(c.type);
        ASSERT_NO_FATAL_FAILURE(toStart(page, "Account,Name,Total\nA1,One,1150.00\n"));
        page.startImport();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
        QWidget *box = page.findChild<QWidget *>("sageSuccess");
        ASSERT_TRUE(box->isVisibleTo(&page));
        QStringList lines;
        for (QLabel *l : box->findChildren<QLabel *>())
            lines << l->text();
        EXPECT_TRUE(lines.contains(c.line)) << lines.join('|').toStdString();
        EXPECT_EQ(lines.contains("All records have been imported successfully."), !c.note);
        EXPECT_EQ(page.notRecordedNote()->isVisibleTo(&page), c.note);
    }
}

TEST_F(ImportPagesTest, AccountingImportStopsAtTheFirstOfflineFailure) {
    FeesSageImportPage page;
    page.show();
    ASSERT_NO_FATAL_FAILURE(toStart(page, "Account,Name\nA1,One\nA2,Two\n"));
    setOnline(false);
    page.startImport();
    EXPECT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
    EXPECT_EQ(page.processed(), 1);
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 0);
    EXPECT_TRUE(page.statusLine()->text().startsWith("Import stopped: "));
    EXPECT_TRUE(page.statusLine()->text().contains("requires an internet connection"));
    EXPECT_TRUE(toaster.shown.last().message.startsWith("Import stopped after 1 of 2 families: "));
}

// A family save that got no reply in time may have been saved: it is no error, and nothing more
// is sent to a backend that did not answer (it was counted as an error and the pass went on).
TEST_F(ImportPagesTest, AccountingImportStopsAtAFamilyWithNoReplyAndCallsItNoError) {
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last family" : "the first of two");
        backend.reset();
        FeesSageImportPage page;
        page.show();
        ASSERT_NO_FATAL_FAILURE(toStart(page, last ? "Account,Name\nA1,One\n" : "Account,Name\nA1,One\nA2,Two\n"));
        HttpService::instance().options().receiveTimeoutMs = 300;
        backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 30}}));
        backend.delay("fees_createFamilyAccount", 900);
        page.startImport();
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(backend.count("fees_createFamilyAccount"), 1);
        EXPECT_EQ(page.failed(), 0);
        EXPECT_EQ(page.succeeded(), 0);
        const QString said = "No reply came in time: saving One may still be running. Please check whether it finished before running "
                             "it again.";
        EXPECT_TRUE(page.errorLog().isEmpty()); // not under "Errors": the status line says it
        EXPECT_EQ(page.statusLine()->text(), "Import stopped: " + said);
        EXPECT_EQ(toaster.shown.last().message, QString("Import stopped after 1 of %1 families: ").arg(last ? 1 : 2) + said);
        const QWidget *success = page.findChild<QWidget *>("sageSuccess");
        ASSERT_TRUE(success);
        EXPECT_FALSE(success->isVisibleTo(&page));
        EXPECT_FALSE(page.startButton()->isVisibleTo(&page));
    }
}

TEST_F(ImportPagesTest, AccountingImportDoesNotTakeARefusedFamilyListForNoFamilies) {
    FeesSageImportPage page;
    page.show();
    await(page.readFile(file("sage.csv", "Account,Name\nF-017,Dlamini Family\n"), 30));
    page.next();
    backend.reply("fees_getFamilyAccounts", refusal("Session expired for this school"));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.step(), 3);
    // Nothing may be created as new from a list that was never read: the step stays closed.
    EXPECT_FALSE(page.canProceed());
    EXPECT_TRUE(page.preview().families.isEmpty());
    const QLabel *state = page.findChild<QLabel *>(QStringLiteral("sageFamiliesState"));
    ASSERT_NE(state, nullptr);
    // The school's reason is said once, by the gateway's toast; the line says what it means here.
    EXPECT_EQ(state->text(), "The school's family accounts could not be loaded, so families cannot be matched.");
    EXPECT_EQ(toastTexts().filter("Session expired for this school").size(), 1) << toastTexts().join("|").toStdString();
    page.next();
    EXPECT_EQ(page.step(), 3);
    EXPECT_EQ(backend.count("fees_createFamilyAccount"), 0);

    // Retry reads them again on this step: the family is matched and updated, not created.
    backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array({Json{{"family_id", 17}, {"account_code", "F-017"}}})}}));
    auto *retry = page.findChild<QPushButton *>(QStringLiteral("sageFamiliesRetry"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisibleTo(&page));
    retry->click();
    waitIdle(page);
    EXPECT_EQ(page.step(), 3);
    EXPECT_EQ(page.preview().matched, 1);
    EXPECT_TRUE(page.canProceed());
    EXPECT_FALSE(retry->isVisibleTo(&page));
    EXPECT_FALSE(state->isVisibleTo(&page));

    // A reason the gateway has not shown, or a failure on the way, is said in the line itself,
    // without an "Error:" in the middle of the sentence.
    const struct {
        StandInReply reply;
        const char *said;
    } failures[] = {
        {StandInReply::json(Json{{"success", false}, {"message", "Session expired for this school"}}),
         "The school's family accounts could not be loaded, so families cannot be matched: Session expired for this school"},
        {StandInReply::json(Json::object(), 500),
         "The school's family accounts could not be loaded, so families cannot be matched: The server had a problem. Please try "
         "again later."},
    };
    for (const auto &k : failures) {
        SCOPED_TRACE(k.said);
        backend.replySequence("fees_getFamilyAccounts", {k.reply});
        retry->click();
        waitIdle(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return retry->isVisibleTo(&page); }));
        EXPECT_EQ(state->text(), k.said);
        backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
        retry->click();
        waitIdle(page);
    }
}

// The first step of both imports reads at 4.5:1 or better, the "Supported Formats" box too; the
// step numbers are white in their coloured circles (the check reads the corner beside the circle).
TEST_F(ImportPagesTest, FirstStepsAreReadable) {
    const auto faint = [](QWidget *page) {
        QStringList found = testutil::faintTexts(page);
        found.removeIf([](const QString &f) { return QRegularExpression(QStringLiteral("^\"[1-4]\" ")).match(f).hasMatch(); });
        return found.join("\n").toStdString();
    };
    FeesBankImportPage bank;
    bank.resize(1000, 900);
    bank.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(faint(&bank), "");
    FeesSageImportPage sage;
    sage.resize(1000, 900);
    sage.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(faint(&sage), "");
}

// A step shorter than the tallest one keeps its captions on their fields at 800x600: "Bank" sits
// as close above its drop-down as the date captions above theirs, and the drop-down is as tall.
TEST_F(ImportPagesTest, FirstStepCaptionsSitOnTheirFields) {
    FeesBankImportPage bank;
    bank.resize(800, 600);
    bank.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return bank.isVisible(); }));
    QCoreApplication::processEvents();
    QWidget *box = bank.findChild<QWidget *>("bankImportBank");
    QWidget *from = bank.findChild<QWidget *>("bankImportFrom");
    ASSERT_TRUE(box && from);
    const auto captionGap = [&bank](QWidget *field, const QString &caption) {
        for (QLabel *l : bank.findChildren<QLabel *>())
            if (l->text() == caption)
                return field->mapTo(&bank, QPoint(0, 0)).y() - l->mapTo(&bank, QPoint(0, 0)).y();
        return -1000;
    };
    const int bankGap = captionGap(box, "Bank");
    const int dateGap = captionGap(from, "Statement Start Date");
    EXPECT_GT(bankGap, 0);
    EXPECT_LE(std::abs(bankGap - dateGap), 4) << bankGap << " against " << dateGap;
    EXPECT_EQ(box->height(), from->height());
}

// Enter or Space in a statement date opens its calendar, as in the kit's date fields (Qt's field
// opened it only for a press on its arrow): the arrows there move the day, Enter takes it, Escape
// leaves the date as it was.
TEST_F(ImportPagesTest, StatementDatesOpenTheirCalendarOnEnterOrSpace) {
    FeesBankImportPage page;
    page.resize(1000, 800);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto *from = page.findChild<QDateEdit *>("bankImportFrom");
    ASSERT_TRUE(from);
    QCalendarWidget *calendar = from->calendarWidget();
    ASSERT_TRUE(calendar);
    const QDate start = from->date();
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
    for (const auto &[key, modifiers] : keys) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        from->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return from->hasFocus(); }));
        QTest::keyClick(from, key, modifiers);
        ASSERT_TRUE(testutil::waitUntil([&] { return calendar->isVisible(); }));
        EXPECT_EQ(calendar->selectedDate(), start);
        QTest::keyClick(calendar->findChild<QAbstractItemView *>(), Qt::Key_Escape);
        ASSERT_TRUE(testutil::waitUntil([&] { return !calendar->isVisible(); }));
        EXPECT_EQ(from->date(), start);
    }
    from->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return from->hasFocus(); }));
    QTest::keyClick(from, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return calendar->isVisible(); }));
    QTest::keyClick(calendar->findChild<QAbstractItemView *>(), Qt::Key_Right);
    QTest::keyClick(calendar->findChild<QAbstractItemView *>(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return !calendar->isVisible(); }));
    EXPECT_EQ(from->date(), start.addDays(1));
    // A key that is no date's part still does nothing: a letter leaves the date and the calendar.
    QTest::keyClick(from, Qt::Key_A);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(from->date(), start.addDays(1));
}

// The statement's rows and the accounting file's preview are one stop each for Tab: the arrows
// move within them, Tab goes on to the next control instead of through every cell (a statement
// of hundreds of rows held the keyboard for a thousand presses).
TEST_F(ImportPagesTest, TabLeavesTheRowTables) {
    using namespace import_pages_test_detail;
    FeesBankImportPage bank;
    bank.show();
    ASSERT_NO_FATAL_FAILURE(toReview(bank));
    FeesSageImportPage sage;
    sage.show();
    await(sage.readFile(file("sage.csv", "Account,Name,Email\nA1,One,a@example.org\nA2,Two,b@example.org\n"), 60));
    sage.next();
    ASSERT_EQ(sage.step(), 2);
    for (QAbstractItemView *table : {static_cast<QAbstractItemView *>(bank.table()), sage.findChild<QAbstractItemView *>("sagePreviewTable")}) {
        ASSERT_TRUE(table);
        SCOPED_TRACE(table->objectName().toStdString());
        table->window()->activateWindow();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(0, 0));
        ASSERT_TRUE(testutil::waitUntil([&] { return table->hasFocus(); }));
        QTest::keyClick(table, Qt::Key_Tab);
        EXPECT_FALSE(table->hasFocus());
    }
}

// The mapping drop-downs are built once a file is read, after the page's buttons: Tab reaches them
// in the order shown and then the preview and the buttons (it went from Next back up to them).
TEST_F(ImportPagesTest, AccountingImportTabGoesDownTheMappingThenToTheButtons) {
    FeesSageImportPage sage;
    sage.show();
    sage.activateWindow();
    await(sage.readFile(file("sage.csv", "Account,Name,Email\nA1,One,a@example.org\n"), 40));
    sage.next();
    ASSERT_EQ(sage.step(), 2);
    const QList<QComboBox *> boxes = sage.mappingBoxes();
    ASSERT_EQ(boxes.size(), 3);
    ASSERT_TRUE(testutil::waitUntil([&] { return boxes.last()->isVisible(); }));
    boxes.first()->setFocus(Qt::TabFocusReason);
    // The window's own focus: on a loaded machine the window may not be the active one yet, and
    // the application's focus is then none.
    QStringList reached;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(sage.focusWidget());
        QTest::keyClick(sage.focusWidget(), Qt::Key_Tab);
        QWidget *at = sage.focusWidget();
        reached << (!at ? QStringLiteral("<none>") : at == boxes[1] ? QStringLiteral("box 2") : at == boxes[2] ? QStringLiteral("box 3") : at->objectName());
    }
    EXPECT_EQ(reached, (QStringList{"box 2", "box 3", "sagePreviewTable", "sageImportBack", "sageImportNext"}));
}

// Walked with the keyboard alone, the buttons that go forward keep it: Next turned off while the
// families or invoices were read, or gave way to Start Import or Done, and the keyboard went on
// to Back, which the next Space pressed (a step back instead of the import).
TEST_F(ImportPagesTest, TheKeyboardStaysOnTheButtonsThatGoForward) {
    using namespace import_pages_test_detail;
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>"); };
    const auto pressOn = [&](const QString &name, QWidget *page) {
        auto *b = page->findChild<QWidget *>(name);
        EXPECT_EQ(focusName().toStdString(), name.toStdString());
        if (b && focusName() == name)
            QTest::keyClick(b, Qt::Key_Space);
    };
    {
        FeesSageImportPage page;
        page.resize(800, 600);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        await(page.readFile(file("sage.csv", "Account,Name\nA1,One\nA2,Two\n"), 30));
        backend.reply("fees_getFamilyAccounts", ok(Json{{"families", Json::array()}}));
        backend.delay("fees_getFamilyAccounts", 100);
        backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 30}}));
        page.findChild<QWidget *>("sageImportNext")->setFocus(Qt::TabFocusReason);
        pressOn("sageImportNext", &page);
        ASSERT_EQ(page.step(), 2);
        pressOn("sageImportNext", &page);
        ASSERT_EQ(page.step(), 3);
        waitIdle(page);
        pressOn("sageImportNext", &page);
        ASSERT_EQ(page.step(), 4);
        pressOn("sageImportStart", &page);
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isImporting() && page.processed() == 2; }));
        EXPECT_EQ(focusName().toStdString(), "sageImportDone");
    }
    {
        FeesBankImportPage page;
        page.resize(800, 600);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
        await(page.readFile(file("fnb.csv", kStatement), qint64(qstrlen(kStatement))));
        waitIdle(page);
        page.setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 31));
        backend.reply("fees_getFeeReport", ok(outstanding()));
        backend.delay("fees_getFeeReport", 100);
        page.findChild<QWidget *>("bankImportNext")->setFocus(Qt::TabFocusReason);
        pressOn("bankImportNext", &page);
        ASSERT_EQ(page.step(), 2);
        pressOn("bankImportNext", &page);
        ASSERT_EQ(page.step(), 3);
        waitIdle(page);
        pressOn("bankImportNext", &page);
        ASSERT_EQ(page.step(), 4);
        EXPECT_EQ(focusName().toStdString(), "bankImportDone");
    }
}

// Another school chosen (or a sign-out) while the families were being saved sent the rest of the
// file's families to the school chosen since; the pass now stops there, and says nothing there.
TEST_F(ImportPagesTest, AccountingImportSendsNothingMoreAfterTheSchoolOrUserChanges) {
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out" : "another school");
        backend.reset();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        FeesSageImportPage page;
        page.show();
        ASSERT_NO_FATAL_FAILURE(toStart(page, "Account,Name\nA1,One\nA2,Two\nA3,Three\n"));
        backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 30}}));
        backend.hold("fees_createFamilyAccount"); // answered only once the school or user has changed
        page.startImport();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFamilyAccount") == 1; }));
        toaster.shown.clear();
        if (signOut)
            signIn(QString());
        else
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_createFamilyAccount");
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("fees_createFamilyAccount"), 1);
        EXPECT_EQ(backend.last("fees_createFamilyAccount")->field("SID"), "77");
        EXPECT_FALSE(toastTexts().join(" | ").contains("Import")) << toastTexts().join(" | ").toStdString();
    }
}

// The family accounts read (or being read) when another school was entered: the file's families
// stayed matched to the last school's, and Start Import sent that school's family ids to the
// school entered as updates; with them still out then, the step said they could not be loaded.
// They are read again at the school entered and the pass sends its own ids: school 501 holds
// F-017 (family 17), school 502 F-020 (family 20).
TEST_F(ImportPagesTest, AccountingImportOpenOverASchoolSwitchMatchesTheNextSchoolsFamilies) {
    using testutil::SchoolAnswers;
    auto &channels = testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "fees_getFamilyAccounts", [](int n) {
        const bool first = n == 1;
        return Json{{"families", Json::array({Json{{"family_id", first ? 17 : 20}, {"account_code", first ? "F-017" : "F-020"}}})}};
    });
    backend.reply("fees_updateFamilyAccount", ok(Json{{"family_id", 20}}));
    backend.reply("fees_createFamilyAccount", ok(Json{{"family_id", 31}}));
    struct Case {
        const char *name;
        bool held; // school 501's families answered after the switch
        int step;  // where the page stands when the switch comes
    };
    for (const Case &c : {Case{"answered after the switch", true, 3}, Case{"read before it", false, 3}, Case{"read before it, at step 4", false, 4}}) {
        SCOPED_TRACE(c.name);
        answers.hold(QString());
        await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "1"}})));
        FeesSageImportPage page;
        page.show();
        await(page.readFile(file("sage.csv", "Account,Name\nF-017,Dlamini Family\nF-020,Oak Family\n"), 50));
        page.next();
        ASSERT_EQ(page.step(), 2);
        if (c.held)
            answers.hold(QStringLiteral("fees_getFamilyAccounts"));
        const int asked = backend.count("fees_getFamilyAccounts");
        page.next();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFamilyAccounts") == asked + 1; }));
        if (!c.held) {
            waitIdle(page);
            ASSERT_EQ(page.familyList()->texts(), (QStringList{"Dlamini Family, Existing, F-017", "Oak Family, New, F-020"}));
            if (c.step == 4)
                page.next();
            ASSERT_EQ(page.step(), c.step);
        }
        await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "502"}, {"roleId", "1"}})));
        answers.releaseAfterTheSwitch();
        const QStringList next{"Dlamini Family, New, F-017", "Oak Family, Existing, F-020"};
        EXPECT_TRUE(testutil::waitUntil([&] { return !page.isBusy() && page.familyList()->texts() == next; }))
            << page.familyList()->texts().join('|').toStdString();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(page.familyList()->texts(), next);
        EXPECT_EQ(page.step(), 3);
        EXPECT_EQ(backend.last("fees_getFamilyAccounts")->field("SID"), "502");
        page.next();
        ASSERT_EQ(page.step(), 4);
        const int updates = backend.count("fees_updateFamilyAccount");
        page.startImport();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isImporting(); }));
        ASSERT_EQ(backend.count("fees_updateFamilyAccount"), updates + 1);
        EXPECT_EQ(backend.last("fees_updateFamilyAccount")->field("family_id"), "20");
        EXPECT_EQ(backend.last("fees_updateFamilyAccount")->field("SID"), "502");
        EXPECT_EQ(backend.last("fees_createFamilyAccount")->field("account_code"), "F-017");
    }
    answers.hold(QString());
}

// Rows outside the statement dates or bank of step 1 (by default the last 30 days, so any older
// statement) were left off the review without a word, and with all of them off it said "No
// transactions detected. Please go back and select a file." of a file that holds them: choosing
// it again showed the same. The review now says how many rows the dates or bank leave out, and
// what to change when none is left.
TEST_F(ImportPagesTest, BankStatementRowsLeftOutByTheDatesOrCreditsOnlyAreSaidSo) {
    using namespace import_pages_test_detail;
    FeesBankImportPage page;
    page.resize(800, 600);
    page.show();
    await(page.readFile(file("fnb.csv", kStatement), 400));
    ASSERT_TRUE(page.statement().ok());
    page.setPeriod(QDate(2026, 1, 3), QDate(2026, 1, 31));
    page.next();
    ASSERT_EQ(page.step(), 2);
    const struct {
        QDate from, to;
        const char *csv; // another statement, or none
        const char *hidden, *noRows; // expected texts, or none shown
    } cases[] = {
        {QDate(2026, 1, 1), QDate(2026, 1, 31), nullptr, nullptr, nullptr},
        {QDate(2026, 1, 3), QDate(2026, 1, 31), nullptr,
         "1 of the 5 transactions in fnb.csv fall outside the statement dates or the bank chosen in step 1 and are not shown.", nullptr},
        {QDate(2026, 2, 1), QDate(2026, 2, 28), nullptr,
         "5 of the 5 transactions in fnb.csv fall outside the statement dates or the bank chosen in step 1 and are not shown.",
         "No transactions fall within the statement dates or the bank chosen. Please go back and change them."},
        {QDate(2026, 1, 1), QDate(2026, 1, 31), "Date,Description,Amount\n2026-01-04,BANK CHARGES,-35.00\n", nullptr,
         "The statement holds no incoming payments. Clear \"Show Credits Only (Incoming Payments)\" to see its other rows."},
    };
    auto *leftOut = page.findChild<QLabel *>("bankImportLeftOut");
    auto *noRows = page.findChild<QLabel *>("bankImportNoRows");
    ASSERT_TRUE(leftOut && noRows);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + (c.csv ? " debits only" : ""));
        if (c.csv) {
            page.back();
            await(page.readFile(file("debits.csv", c.csv), 40));
            page.next();
            ASSERT_EQ(page.step(), 2);
        }
        page.setPeriod(c.from, c.to);
        EXPECT_EQ(leftOut->isVisibleTo(&page), c.hidden != nullptr);
        if (c.hidden) {
            EXPECT_EQ(leftOut->text().toStdString(), c.hidden);
        }
        EXPECT_EQ(noRows->isVisibleTo(&page), c.noRows != nullptr);
        if (c.noRows) {
            EXPECT_EQ(noRows->text().toStdString(), c.noRows);
        }
        testutil::drainEvents(); // laid out anew
        EXPECT_TRUE(testutil::cutTexts(&page).isEmpty()) << testutil::cutTexts(&page).join("\n").toStdString();
    }
}

// View All of an import whose every family failed built a row of widgets per error: seconds with
// the window stopped for a school's worth of families. The log is one list, every line in it
// (a long one wrapped, not cut), read from the keyboard and by a screen reader.
TEST_F(ImportPagesTest, ViewAllShowsALongErrorLogAsOneList) {
    QStringList log;
    log << QStringLiteral("Row 2: The Mokoena Family - ") + QString(40, QChar(u'x')).replace(QLatin1String("x"), QLatin1String("account not found "));
    for (int i = 1; i < 3000; ++i)
        log << QStringLiteral("Row %1: Family %1 - Learner not found").arg(i + 2);
    ImportWizard::showErrorLog(log);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    ASSERT_EQ(dialog->objectName(), "importErrorsDialog");
    auto *list = dialog->findChild<QListView *>("importErrorList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), log.size());
    EXPECT_EQ(list->model()->index(log.size() - 1, 0).data().toString(), log.last());
    EXPECT_LT(dialog->findChildren<QWidget *>().size(), 40);
    ASSERT_TRUE(testutil::waitUntil([&] { return list->isVisible() && list->viewport()->width() > 100; }));
    const QRect longLine = list->visualRect(list->model()->index(0, 0)), shortLine = list->visualRect(list->model()->index(1, 0));
    EXPECT_GT(longLine.height(), 2 * shortLine.height());
    EXPECT_LE(longLine.right(), list->viewport()->width());
    EXPECT_TRUE(testutil::accessibilityProblems(dialog).isEmpty()) << testutil::accessibilityProblems(dialog).join("\n").toStdString();
    dialog->findChild<QPushButton *>("importErrorsClose")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// A bank line whose description or reference is one word longer than the window (a payment
// reference run together with the payer's name, as banks export them) held the manual match dialog
// that wide: at 800x600 its search, its invoices and Match went past the window's edge. The word
// is broken where the line ends and shown whole.
TEST_F(ImportPagesTest, ALongBankReferenceKeepsTheManualMatchInTheWindow) {
    using namespace import_pages_test_detail;
    const std::string word = "PAYMENTFROM" + std::string(200, 'Q');
    const std::string statement = "Date,Description,Reference,Amount\n2026-01-05," + word + "," + word + ",1500.00\n";
    FeesBankImportPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_NO_FATAL_FAILURE(toReview(page, QByteArray::fromStdString(statement)));
    backend.reply("fees_getFeeReport", ok(outstanding()));
    page.next();
    waitIdle(page);
    ASSERT_EQ(page.unmatched().size(), 1);
    page.showManualMatchDialog(false, 0);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *dialog = KitModal::openContents().last();
    testutil::drainEvents();
    EXPECT_LE(dialog->minimumSizeHint().width(), 800);
    QWidget *match = dialog->findChild<QPushButton *>("bankManualMatchButton");
    ASSERT_TRUE(match);
    EXPECT_LE(match->mapTo(dialog, QPoint(match->width(), 0)).x(), dialog->width());
    QStringList shown;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.contains(QString::fromStdString("Reference: " + word)));
    EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
    KitModal::close(dialog);
}

// A chosen file whose name is longer than the window (an export named with its account, period and
// run, without spaces) held both import pages that wide: at 800x600 the page scrolled sideways,
// the name's end and the step's buttons out of sight. The name is shortened in its middle to the
// window, the whole name in its tool tip and said whole.
TEST_F(ImportPagesTest, ALongFileNameKeepsTheImportPagesInTheWindow) {
    using namespace import_pages_test_detail;
    const std::string longName = "Statement_" + std::string(150, '7') + "_2026-01-01_to_2026-01-31.csv";
    const QString path = file(longName.c_str(), kStatement);
    FeesBankImportPage bank;
    FeesSageImportPage sage;
    for (QWidget *page : {static_cast<QWidget *>(&bank), static_cast<QWidget *>(&sage)}) {
        page->resize(800, 600);
        page->show();
    }
    await(bank.readFile(path, 400));
    await(sage.readFile(path, 400));
    for (QWidget *page : {static_cast<QWidget *>(&bank), static_cast<QWidget *>(&sage)}) {
        const std::string which = page->metaObject()->className();
        testutil::drainEvents();
        EXPECT_LE(page->minimumSizeHint().width(), 800) << which;
        auto *zone = page->findChild<QPushButton *>(QStringLiteral("importDropZone"));
        ASSERT_TRUE(zone) << which;
        EXPECT_LE(zone->mapTo(page, QPoint(zone->width(), 0)).x(), 800) << which;
        EXPECT_EQ(zone->accessibleName().toStdString(), "Chosen file " + longName + ", press to choose another") << which;
        const QString shown = zone->text().section(QLatin1Char('\n'), 0, 0);
        EXPECT_LE(zone->fontMetrics().horizontalAdvance(shown), zone->width()) << which;
        EXPECT_TRUE(shown == QString::fromStdString(longName) || zone->toolTip() == QString::fromStdString(longName)) << which;
    }
}

// The import pages' amounts keep their own form through the shared money formatter: two decimals,
// no thousands separators, the sign after the R.
TEST(ImportWizardAmounts, TwoDecimalsWithoutGroupingAndTheSignAfterTheR) {
    const std::pair<qint64, const char *> cases[] = {
        {650000, "R 6500.00"}, {0, "R 0.00"}, {-1250, "R -12.50"}, {5, "R 0.05"}, {-5, "R -0.05"}, {123456789, "R 1234567.89"},
    };
    for (const auto &[cents, shown] : cases)
        EXPECT_EQ(ImportWizard::rand(Money::fromCents(cents)), QString::fromLatin1(shown)) << cents;
}
