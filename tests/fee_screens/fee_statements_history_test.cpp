// The statement and payment history screens through their widgets: the running balance, filters,
// month groups, the detail sheet, the way to an arrangement, a long history, and the history's
// cards and totals.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "fee_screens_fixture.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fee_transaction_list.h"
#include "views/fees/fees_arrangement_plans.h"
#include "views/fees/fees_dashboard.h"
#include "utils/network/off_thread_release.h"
#include "utils/off_thread_reader.h"
#include "views/fees/fee_transactions.h"
#include "views/fees/fees_history.h"
#include "views/fees/fees_statements.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/card_blocks.h"
#include "scroll_util.h"
#include "turn_watch.h"

namespace fee_statements_history_test {
QStringList labelTexts(QWidget *root, const QString &name = {}) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>(name))
        out << l->text();
    return out;
}
QStringList rows(FeeTransactionList *list) {
    QStringList out;
    for (int i = 0; i < list->transactions()->rowCount(); ++i)
        out << list->transactions()->index(i).data().toString();
    return out;
}
} // namespace fee_statements_history_test

namespace fsh = fee_statements_history_test;

class FeeStatementsTest : public FeeScreensTest {};

TEST_F(FeeStatementsTest, BalanceFiltersMonthsAndDetails) {
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 6; }));
    EXPECT_EQ(page->findChild<QLabel *>("statementsBalance")->text(), "R 5,750.00");
    EXPECT_EQ(page->findChild<QLabel *>("statementsSchool")->text(), "Sample Primary School");
    EXPECT_EQ(page->currentView(), "list");
    EXPECT_TRUE(page->footerShown());
    const QStringList all = fsh::rows(page->list());
    ASSERT_EQ(all.size(), 10);
    EXPECT_EQ(all[0], "MAY 2025, Net -R 2,000");
    EXPECT_EQ(all[3], "APRIL 2025, Net +R 5,500");
    EXPECT_EQ(all[4], "Term 2 tuition, 8 Apr 2025 · INV-3, +R 5,500, Bal R 4,000");
    EXPECT_EQ(all[6], "Late payment penalty, 5 Mar 2025 · INV-2, +R 250, Bal R 250");

    page->findChild<QPushButton *>("statementsFilterPayments")->click();
    EXPECT_EQ(page->filter(), FeeStatementFilter::Payments);
    EXPECT_EQ(fsh::rows(page->list()).first(), "MAY 2025, Net -R 1,500");
    page->findChild<QPushButton *>("statementsFilterInvoices")->click();
    EXPECT_TRUE(fsh::rows(page->list()).contains("MARCH 2025, Net +R 250")); // a late fee is listed under invoices
    page->findChild<QPushButton *>("statementsFilterAdjustments")->click();
    EXPECT_EQ(fsh::rows(page->list()), (QStringList{"MAY 2025, Net -R 500", "Credit note, 2 May 2025 · INV-4, -R 500"}));

    // The detail sheet of an invoice with a payment lists both rows of that invoice.
    page->findChild<QPushButton *>("statementsFilterAll")->click();
    page->list()->activateRow(4);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *sheet = KitModal::openContents().last();
    EXPECT_EQ(sheet->findChild<QLabel *>("statementDetailAmount")->text(), "+R 5,500.00");
    const QStringList tiles = fsh::labelTexts(sheet, "statementTileValue");
    EXPECT_EQ(tiles, (QStringList{"STM-0002", "INV-3", "R 4,000.00", "INV-3", "partially_paid", "2025-04-30", "Term 2 tuition"}));
    EXPECT_EQ(sheet->findChildren<QWidget *>("statementRelatedRow").size(), 2);
    EXPECT_TRUE(fsh::labelTexts(sheet).contains("RELATED ROWS"));
    // A screen reader names the sheet by its entry, not by its drag handle.
    QWidget *frame = sheet->parentWidget();
    while (frame && !frame->inherits("OverlayFrame"))
        frame = frame->parentWidget();
    ASSERT_TRUE(frame);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(frame)->text(QAccessible::Name).toStdString(), "Term 2 tuition");
    KitModal::close(sheet);

    // A load that fails replaces the list by the error view; the filter stays.
    page->setFilter(FeeStatementFilter::Payments);
    backend.replyRaw("fees_getStatements", 500, "down");
    await(page->loadStatements());
    EXPECT_EQ(page->currentView(), "error");
    EXPECT_EQ(page->errorText(), "Could not load statements. Please try again.");
    EXPECT_EQ(page->filter(), FeeStatementFilter::Payments);
}

// The detail sheet opens at 62 % of the window's height; its handle drags it between 38 % and 90 %,
// and it keeps the share it was dragged to when the window is resized.
TEST_F(FeeStatementsTest, TheDetailSheetIsDraggedBetweenItsBounds) {
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 6; }));
    page->list()->activateRow(4);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *sheet = KitModal::openContents().last();
    auto *grip = sheet->findChild<QWidget *>("statementDetailHandle");
    ASSERT_TRUE(grip);
    EXPECT_FALSE(grip->accessibleName().isEmpty());
    QApplication::processEvents();
    const int host = window.height();
    EXPECT_EQ(sheet->height(), int(host * 0.62));
    const auto mouse = [&](QEvent::Type type, double globalY) {
        const QPointF global(grip->mapToGlobal(QPoint(grip->width() / 2, 0)).x(), globalY);
        QMouseEvent e(type, grip->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grip, &e);
    };
    const struct {
        double by;       // share of the window dragged up (down when negative)
        double expected; // the sheet's share after it
    } cases[] = {{0.10, 0.72}, {1.0, 0.90}, {-0.20, 0.70}, {-1.0, 0.38}, {0.05, 0.43}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.by);
        const double from = grip->mapToGlobal(QPoint(0, grip->height() / 2)).y();
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from - c.by * host / 2);
        mouse(QEvent::MouseMove, from - c.by * host);
        mouse(QEvent::MouseButtonRelease, from - c.by * host);
        QApplication::processEvents();
        EXPECT_NEAR(KitModal::heightFraction(sheet), c.expected, 0.005);
        EXPECT_NEAR(sheet->height(), host * c.expected, 2);
        EXPECT_EQ(sheet->geometry().bottom(), sheet->parentWidget()->rect().bottom()) << "it stands on the window's foot";
    }
    window.resize(900, 700);
    QApplication::processEvents();
    EXPECT_NEAR(sheet->height(), 700 * 0.43, 2);
    KitModal::close(sheet);
}

TEST_F(FeeStatementsTest, EmptyStatesAndArrangements) {
    // Statements without rows: "No statements found" and no footer, the balance still shown.
    backend.reply("fees_getStatements", Json{{"success", true},
                                             {"data", Json::array({Json{{"closing_balance", 120}, {"invoices", "x"}}, "junk"})}});
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 1 && !page->isLoading(); }));
    EXPECT_EQ(page->currentView(), "empty");
    EXPECT_EQ(page->emptyTitle(), "No statements found");
    EXPECT_FALSE(page->footerShown());
    EXPECT_EQ(page->findChild<QLabel *>("statementsBalance")->text(), "R 120.00");
    page->setFilter(FeeStatementFilter::Adjustments);
    EXPECT_EQ(page->emptyTitle(), "No matching transactions");
    page->openFirstArrangement();
    EXPECT_TRUE(toastTexts().contains("Info: No outstanding invoice is available for an arrangement."));

    // Three outstanding invoices in the first statement that has any: a choice of those three only.
    const Json inv = Json{{"invoice_number", "A"}, {"balance_due", "1,000"}, {"due_date", "2025-07-01"}};
    Json three = Json::array();
    for (int id : {5, 6, 7}) {
        Json i = inv;
        i["invoice_id"] = id;
        three.push_back(i);
    }
    backend.reply("fees_getStatements", Json{{"success", true},
                                             {"data", Json::array({Json{{"invoices", Json::array({Json{{"balance_due", 0}}})}},
                                                                   Json{{"invoices", three}},
                                                                   Json{{"invoices", Json::array({Json{{"invoice_id", 9}, {"balance_due", 5}}})}}})}});
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    await(page->loadStatements());
    page->setFilter(FeeStatementFilter::All);
    ASSERT_TRUE(page->footerShown());
    page->findChild<KButton *>("statementsArrange")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *sheet = KitModal::openContents().last();
    EXPECT_EQ(sheet->findChild<QLabel *>("statementChooseLine")->text(), "Pick one of the 3 outstanding invoices to arrange.");
    const auto cards = sheet->findChildren<FeeTapCard *>("statementChooseCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[1]->accessibleName(), "Invoice #A, Balance R 1,000.00 · Due 2025-07-01");
    cards[1]->tap();
    auto *plans = waitForPage<FeesArrangementPlans>();
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->target().invoiceId, 6);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// Six outstanding invoices at 800x600: more than the sheet's share of the window holds. Each card
// the keyboard reaches is shown whole, at its own height, inside the sheet, the last one too.
TEST_F(FeeStatementsTest, EveryInvoiceToArrangeCanBeReachedAt800x600) {
    Json six = Json::array();
    for (int id = 1; id <= 6; ++id)
        six.push_back(Json{{"invoice_id", id}, {"invoice_number", QStringLiteral("INV-%1").arg(id).toStdString()}, {"balance_due", 800},
                           {"due_date", "2025-07-01"}});
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", Json::array({Json{{"invoices", six}}})}});
    backend.reply("fee_arrangements_computePlans", Json{{"success", true}, {"data", Json{{"plans", Json::array()}}}});
    window.resize(800, 600);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->footerShown(); }));
    page->findChild<KButton *>("statementsArrange")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *sheet = KitModal::openContents().last();
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->isVisible(); }));
    const auto cards = sheet->findChildren<FeeTapCard *>("statementChooseCard");
    ASSERT_EQ(cards.size(), 6);
    cards.first()->setFocus(Qt::TabFocusReason);
    for (int k = 0; k < cards.size(); ++k) {
        if (k > 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), cards[k]) << k;
        QApplication::processEvents();
        // Whole, not pressed flat to fit the sheet (its number and balance cut through).
        EXPECT_GE(cards[k]->height(), cards[k]->minimumSizeHint().height()) << k;
        const QRect shown(cards[k]->mapTo(sheet, QPoint(0, 0)), cards[k]->size());
        EXPECT_TRUE(sheet->rect().contains(shown)) << k << ": card at y " << shown.y() << "-" << shown.bottom() << ", sheet "
                                                   << sheet->height() << " high";
        EXPECT_EQ(cards[k]->visibleRegion().boundingRect(), cards[k]->rect()) << k;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto *plans = waitForPage<FeesArrangementPlans>();
    ASSERT_TRUE(plans);
    EXPECT_EQ(plans->target().invoiceId, 6);
}

// A refused read is a failed load, never an account with no statements and a zero balance; a
// load overtaken by a newer one (pull, Retry) changes nothing when it ends.
TEST_F(FeeStatementsTest, ARefusedOrOvertakenLoadIsNoEmptyAccount) {
    {
        FeesStatements unread; // before its first read: loading, not an empty account
        EXPECT_EQ(unread.currentView(), "loading");
    }
    backend.reply("fees_getStatements", Json{{"success", false}, {"desc", "No access"}});
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 1 && !page->isLoading(); }));
    EXPECT_EQ(page->currentView(), "error");
    EXPECT_EQ(page->errorText(), "Could not load statements. Please try again.");

    const StandInReply lateRefusal = StandInReply::json(Json{{"success", false}, {"desc", "Busy"}});
    backend.replySequence("fees_getStatements",
                          {lateRefusal, StandInReply::json(testutil::readFixture("fee_screens/statements.json"))});
    backend.holdNth("fees_getStatements"); // the older read's, answered once the newer is in
    auto older = page->loadStatements();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 2; }));
    await(page->loadStatements());
    backend.release("fees_getStatements");
    await(std::move(older));
    EXPECT_EQ(page->currentView(), "list");
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->transactions().size(), 6);
    EXPECT_EQ(page->findChild<QLabel *>("statementsBalance")->text(), "R 5,750.00");
}

// A row's tool tip shows the school's description as written, markup and all.
TEST_F(FeeStatementsTest, RowToolTipShowsTheDescriptionAsWritten) {
    const Json invoice{{"invoice_id", 1}, {"invoice_number", "INV-1"}, {"description", "<b>Term</b><!-- hidden --> fees"},
                       {"issue_date", "2025-01-10"}, {"net_amount", 100}, {"balance_due", 0}};
    backend.reply("fees_getStatements",
                  Json{{"success", true}, {"data", Json::array({Json{{"statement_number", "STM-1"}, {"invoices", Json::array({invoice})}}})}});
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 1; }));
    const QModelIndex row = page->list()->transactions()->index(1);
    const QString shown = row.data().toString();
    EXPECT_EQ(shown, "<b>Term</b><!-- hidden --> fees, 10 Jan 2025 · INV-1, +R 100");
    QTextDocument tip;
    tip.setHtml(row.data(Qt::ToolTipRole).toString());
    EXPECT_EQ(tip.toPlainText(), shown);
}

// The list is as tall as its rows inside the page's scroll: moving through it with the arrow keys
// scrolls the page to the row reached, down and back up (it stayed below the window).
TEST_F(FeeStatementsTest, ArrowKeysScrollThePageToTheRowReached) {
    Json invoices = Json::array();
    for (int k = 0; k < 24; ++k)
        invoices.push_back(Json{{"invoice_id", k + 1}, {"invoice_number", QString("INV-%1").arg(k + 1)}, {"description", "Tuition"},
                                {"issue_date", QDate(2025, 1, 1).addMonths(k % 6).addDays(k).toString(Qt::ISODate)}, {"net_amount", 100}});
    backend.reply("fees_getStatements",
                  Json{{"success", true}, {"data", Json::array({Json{{"statement_number", "STM-1"}, {"invoices", invoices}}})}});
    window.resize(800, 600);
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 24; }));
    FeeTransactionList *list = page->list();
    ASSERT_TRUE(testutil::waitForAnswers()); // the rest of the page's reads, and its layout
    list->setFocus();
    list->setCurrentIndex(list->transactions()->index(1, 0));
    auto *scroll = page->findChild<QScrollArea *>("appBarBody");
    ASSERT_TRUE(scroll);
    const auto rowShown = [&] {
        const QRect row = list->visualRect(list->currentIndex());
        const QPoint top = list->viewport()->mapTo(scroll->viewport(), row.topLeft());
        return top.y() >= 0 && top.y() + row.height() <= scroll->viewport()->height();
    };
    for (int k = 0; k < 25; ++k) {
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_TRUE(rowShown()) << "down " << k;
    }
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    for (int k = 0; k < 25; ++k) {
        QTest::keyClick(list, Qt::Key_Up);
        EXPECT_TRUE(rowShown()) << "up " << k;
    }
}

// A transaction's detail sheet taller than its share of an 800x600 window (an invoice paid in many
// parts): the keyboard scrolls it down to its last related row (the sheet has no control, so the
// keys went nowhere and the rows below were out of reach), and Escape still closes it.
TEST_F(FeeStatementsTest, TheKeyboardScrollsADetailSheetToItsEnd) {
    Json payments = Json::array();
    for (int k = 0; k < 8; ++k)
        payments.push_back(Json{{"payment_id", 100 + k}, {"invoice_id", 1}, {"amount", 500}, {"payment_method", "eft"},
                                {"payment_date", QDate(2025, 2, 1).addDays(k).toString(Qt::ISODate)}});
    backend.reply("fees_getStatements",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"statement_number", "STM-1"},
                                                  {"invoices", Json::array({Json{{"invoice_id", 1}, {"invoice_number", "INV-1"},
                                                                                 {"description", "Term 1 tuition"}, {"issue_date", "2025-01-10"},
                                                                                 {"net_amount", 4000}, {"status", "paid"}}})},
                                                  {"payments", payments}}})}});
    window.resize(800, 600);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 9; }));
    FeeTransactionList *list = page->list();
    list->setFocus(Qt::TabFocusReason);
    for (int row = 0; row < list->transactions()->rowCount(); ++row)
        if (const FeeTransaction *t = list->transactions()->transactionAt(row); t && t->reference == "INV-1")
            list->setCurrentIndex(list->transactions()->index(row));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *sheet = KitModal::openContents().last();
    auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->isVisible() && scroll->verticalScrollBar()->maximum() > 0; }));
    const QList<QWidget *> rows = sheet->findChildren<QWidget *>("statementRelatedRow");
    ASSERT_EQ(rows.size(), 9);
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
    const QPoint lastTop = rows.last()->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_LE(lastTop.y() + rows.last()->height(), scroll->viewport()->height());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == list; }));
}

// A payment reference of one word longer than the window (200 letters): the detail sheet fits an
// 800x600 window without scrolling sideways, the reference broken over lines in its tile, and it
// is copied and read as written.
TEST_F(FeeStatementsTest, ALongReferenceBreaksInsideTheDetailSheet) {
    const QString reference = QStringLiteral("EFT") + QStringLiteral("0123456789").repeated(19) + QStringLiteral("ABCDEFG");
    backend.reply("fees_getStatements",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"statement_number", "STM-1"},
                                                  {"payments", Json::array({Json{{"payment_id", 12}, {"payment_reference", reference},
                                                                                 {"amount", 1500}, {"payment_method", "eft"},
                                                                                 {"payment_date", "2025-05-20"}}})}}})}});
    window.resize(800, 600);
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 1; }));
    page->list()->activateRow(1);
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    QWidget *sheet = KitModal::openContents().last();
    auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->isVisible(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return scroll->horizontalScrollBar()->maximum() == 0; }))
        << "the sheet scrolls sideways by " << scroll->horizontalScrollBar()->maximum();
    EXPECT_LE(sheet->minimumSizeHint().width(), 800);
    QList<QLabel *> long_;
    for (QLabel *l : sheet->findChildren<QLabel *>("statementTileValue"))
        if (KitText::withoutBreaks(l->text()) == reference)
            long_ << l;
    ASSERT_FALSE(long_.isEmpty());
    for (QLabel *l : long_) {
        EXPECT_LE(l->mapTo(scroll->viewport(), QPoint(l->width(), 0)).x(), scroll->viewport()->width());
        EXPECT_GE(l->height(), 2 * l->fontMetrics().lineSpacing());
    }
    EXPECT_EQ(testutil::cutTexts(sheet), QStringList{});
    long_.first()->setSelection(0, int(long_.first()->text().size()));
    QTest::keyClick(long_.first(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reference);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(long_.first())->text(QAccessible::Name).contains(reference));
}

// A reload (F5, or the newest statement coming in) while the keyboard is on a row keeps it on that
// transaction, where it moved to, rather than on no row, from where the next arrow began at the top.
TEST_F(FeeStatementsTest, AReloadKeepsTheKeyboardOnItsRow) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "list"; }));
    FeeTransactionList *list = page->list();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    const FeeTransaction *on = list->transactions()->transactionAt(list->currentIndex().row());
    ASSERT_TRUE(on);
    const QString reached = list->currentIndex().data().toString();

    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 2 && !page->isLoading(); }));
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().data().toString(), reached);

    // A new invoice on top of the list: the keyboard stays on the same transaction, a row further down.
    Json reply = testutil::readFixture("fee_screens/statements.json");
    reply["data"][0]["invoices"].push_back(Json{{"invoice_id", 9}, {"invoice_number", "INV-9"}, {"description", "Camp"},
                                                {"issue_date", "2025-06-10"}, {"net_amount", 300}, {"balance_due", 300}});
    backend.reply("fees_getStatements", reply);
    const int before = list->currentIndex().row();
    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == 3 && !page->isLoading(); }));
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(list->currentIndex().data().toString(), reached);
    EXPECT_GT(list->currentIndex().row(), before);
    EXPECT_EQ(QApplication::focusWidget(), list);
}

// A reload keeps the statement on screen, and only the pull's indicator shows that it runs: on a
// desktop the refresh button shows it (nothing did) until the reply has come, a failed one too.
TEST_F(FeeStatementsTest, AReloadShowsOnTheRefreshButtonThatItRuns) {
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->currentView() == "list"; }));
    auto *refresh = page->findChild<KButton *>("statementsRefresh");
    ASSERT_TRUE(refresh);
    EXPECT_FALSE(refresh->isBusy());
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed reload" : "reload");
        if (fails)
            backend.replyRaw("fees_getStatements", 500, "down");
        const int before = backend.count("fees_getStatements");
        QTest::mouseClick(refresh, Qt::LeftButton);
        EXPECT_TRUE(page->isLoading());
        EXPECT_TRUE(refresh->isBusy());
        EXPECT_EQ(page->currentView(), "list");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getStatements") == before + 1 && !page->isLoading(); }));
        EXPECT_FALSE(refresh->isBusy());
        EXPECT_EQ(page->currentView(), fails ? "error" : "list");
    }
}

TEST_F(FeeStatementsTest, FiveYearsOfMonthlyStatementsStayQuick) {
    // 60 monthly statements of 25 rows each.
    Json statements = Json::array();
    int id = 1;
    for (int m = 0; m < 60; ++m) {
        const QDate month = QDate(2020, 7, 1).addMonths(m);
        Json invoices = Json::array(), payments = Json::array();
        for (int k = 0; k < 13; ++k)
            invoices.push_back(Json{{"invoice_id", id}, {"invoice_number", QString("INV-%1").arg(id)}, {"description", k == 3 ? "Late fee" : "Tuition"},
                                    {"issue_date", month.addDays(k).toString(Qt::ISODate)}, {"net_amount", "1,250.10"}, {"balance_due", k % 2}});
        for (int k = 0; k < 12; ++k)
            payments.push_back(Json{{"payment_id", id * 100 + k}, {"invoice_id", id - k}, {"amount", 1250.1}, {"payment_method", "eft"},
                                    {"payment_date", month.addDays(k + 1).toString(Qt::ISODate) + " 10:00:00"}});
        ++id;
        statements.push_back(Json{{"statement_number", QString("STM-%1").arg(m)}, {"end_date", month.addMonths(1).addDays(-1).toString(Qt::ISODate)},
                                  {"closing_balance", m}, {"invoices", invoices}, {"payments", payments}});
    }
    backend.reply("fees_getStatements", Json{{"success", true}, {"data", statements}});
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->transactions().size() == 1500; }, testutil::scaledWaitMs(20000)));
    EXPECT_EQ(page->list()->transactions()->rowCount(), 1560);
    EXPECT_EQ(page->runningBalance(), Money::fromRand(59));
    testutil::CpuStopwatch timer; // the thread's own work: other programs' turns do not count
    timer.start();
    for (int round = 0; round < 3; ++round)
        for (auto f : {FeeStatementFilter::Invoices, FeeStatementFilter::Payments, FeeStatementFilter::Adjustments, FeeStatementFilter::All}) {
            page->setFilter(f);
            page->list()->viewport()->repaint();
        }
    // Twelve refilters and repaints of a long history: far below a visible stall each.
    EXPECT_LT(timer.elapsedMs(), testutil::stallBudgetMs(6000));
}

class FeeHistoryTest : public FeeScreensTest {};

TEST_F(FeeHistoryTest, CardsAndTotals) {
    backend.reply("fees_getPaymentHistory", parseJson(QByteArray(R"J({"success": true, "data": [
        {"payment_id": 1, "invoice_id": 7, "invoice_number": "INV-7", "amount": 300, "payment_method": "eft", "payment_date": "2025-02-01", "status": "completed", "invoice_balance": 600},
        {"payment_id": 2, "invoice_id": 7, "invoice_number": "INV-7", "amount": 300, "payment_method": "eft", "payment_date": "2025-03-01", "status": "completed", "invoice_balance": 300},
        {"payment_id": 3, "invoice_number": "", "notes": "Cash at office", "amount": "1,500.00", "payment_date": "TBC", "status": "Completed"},
        {"payment_id": 4, "amount": 20, "payment_date": "2024-12-01", "status": "reversed", "payment_method": null},
        "junk"
    ]})J")));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    EXPECT_TRUE(page->summaryShown());
    EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), "R 600.00");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "R 300.00"); // invoice 7 once, its latest balance
    QStringList heads, amounts, methods, statuses;
    for (QLabel *l : page->findChildren<QLabel *>("historyHeadline"))
        heads << l->text();
    for (QLabel *l : page->findChildren<QLabel *>("historyAmount"))
        amounts << l->text();
    for (QLabel *l : page->findChildren<QLabel *>("historyMethod"))
        methods << l->text();
    for (QLabel *l : page->findChildren<QLabel *>("historyStatus"))
        statuses << l->text();
    EXPECT_EQ(heads, (QStringList{"Invoice #INV-7", "Invoice #INV-7", "Cash at office", "Payment"}));
    EXPECT_EQ(amounts, (QStringList{"R 300.00", "R 300.00", "R 1500.00", "R 20.00"}));
    EXPECT_EQ(methods, (QStringList{"eft", "eft", "Unknown", "Unknown"}));
    EXPECT_EQ(statuses, (QStringList{"Completed", "Completed", "Completed", "reversed"}));
    EXPECT_EQ(FeesHistory::statusColor("reversed"), QColor(0x9E, 0x9E, 0x9E));
    EXPECT_EQ(FeesHistory::moneyText(Money::fromCents(-2000)), "R -20.00");

    // A failed reload keeps the earlier summary beside the error view.
    backend.replyRaw("fees_getPaymentHistory", 200, "not json");
    await(page->loadPaymentHistory());
    EXPECT_EQ(page->cardState(), "error");
    EXPECT_TRUE(page->summaryShown());
    // An empty list: the empty card and no summary.
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", Json::array()}});
    await(page->loadPaymentHistory());
    EXPECT_EQ(page->cardState(), "empty");
    EXPECT_FALSE(page->summaryShown());
}

// Amounts and balances sent as texts with thousands commas, as the statements send them, are the
// amounts paid and owed: not R 0.00 on the card, missing from the year's total, and nothing owed.
TEST_F(FeeHistoryTest, AmountsWithThousandsCommasAreReadAsPaidAndOwed) {
    backend.reply("fees_getPaymentHistory", parseJson(QByteArray(R"J({"success": true, "data": [
        {"payment_id": 12, "invoice_id": 3, "invoice_number": "INV-3", "amount": "1,500.00", "payment_method": "card", "payment_date": "2025-05-20", "status": "completed", "invoice_balance": "4,000.00"},
        {"payment_id": 11, "invoice_id": 1, "invoice_number": "INV-1", "amount": 4000, "payment_method": "eft", "payment_date": "2025-01-28", "status": "completed", "invoice_balance": 0},
        {"payment_id": 13, "invoice_id": 5, "invoice_number": "INV-5", "amount": "1500,50", "payment_date": "2025-05-21", "status": "completed", "invoice_balance": "2,50"}
    ]})J")));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    QStringList amounts;
    for (QLabel *l : page->findChildren<QLabel *>("historyAmount"))
        amounts << l->text();
    // A decimal comma is not read as thousands (R 150050.00).
    EXPECT_EQ(amounts, (QStringList{"R 1500.00", "R 4000.00", "R 0.00"}));
    EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), "R 5500.00");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "R 4000.00");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->styleSheet(), "color: #9a5b00;"); // owing, in amber
}

// A payment or balance too large to hold read R 0.00 on its card and was left out of the totals,
// so the tiles said nothing was owed; the card and the totals show a dash and the tiles say why.
TEST_F(FeeHistoryTest, AmountsTooLargeToHoldShowADashNotNothingOwed) {
    backend.reply("fees_getPaymentHistory", parseJson(QByteArray(R"J({"success": true, "data": [
        {"payment_id": 1, "invoice_id": 3, "amount": 100, "payment_date": "2025-05-20", "status": "completed", "invoice_balance": "99999999999999999999"},
        {"payment_id": 2, "invoice_id": 4, "amount": 1e20, "payment_date": "2025-05-21", "status": "completed", "invoice_balance": 0}
    ]})J")));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    QStringList amounts;
    for (QLabel *l : page->findChildren<QLabel *>("historyAmount"))
        amounts << l->text();
    EXPECT_EQ(amounts, (QStringList{"R 100.00", "—"}));
    EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), "—");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "—");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->styleSheet(), "color: #9a5b00;"); // not "paid up" green
    QWidget *tile = page->findChild<QWidget *>("historyOutstandingTile");
    EXPECT_EQ(tile->accessibleName(), "Outstanding Balance: — (The amounts are too large to add up)");
    EXPECT_EQ(tile->toolTip(), "The amounts are too large to add up");
}

// A payment whose badge says "Completed" (its status sent in capitals) is in the year's total.
TEST_F(FeeHistoryTest, APaymentShownCompletedIsCountedWhateverTheCaseOfItsStatus) {
    backend.reply("fees_getPaymentHistory", parseJson(QByteArray(R"J({"success": true, "data": [
        {"payment_id": 1, "invoice_id": 6, "amount": 250, "payment_date": "2025-06-02", "status": "COMPLETED"},
        {"payment_id": 2, "invoice_id": 7, "amount": 100, "payment_date": "2025-05-02", "status": "Completed"},
        {"payment_id": 3, "invoice_id": 8, "amount": 40, "payment_date": "2025-05-03", "status": "completed"},
        {"payment_id": 4, "invoice_id": 9, "amount": 900, "payment_date": "2025-05-04", "status": "Pending"}
    ]})J")));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    QStringList statuses;
    for (QLabel *l : page->findChildren<QLabel *>("historyStatus"))
        statuses << l->text();
    EXPECT_EQ(statuses, (QStringList{"Completed", "Completed", "Completed", "Pending"}));
    EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), "R 390.00");
}

// A refused read is a failed load, never "No payment history found"; a load overtaken by a newer
// one changes neither the list nor the totals when it ends.
// A long history was added up for its summary on the window's thread once it was read. It is
// added up on the worker, the list handed back in the order sent, the one sent twice left out.
TEST_F(FeeHistoryTest, ALongHistoryIsAddedUpOffTheWindowsThread) {
    const int count = int(OffThreadReader::kLargeListItems) + 100;
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"payment_id", i + 1}, {"invoice_id", i + 1}, {"amount", 10}, {"payment_date", "2025-02-01"},
                            {"status", "completed"}, {"invoice_balance", 1}});
    list.push_back(list[41]);
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", list}});
    const quint64 before = FeeTransactions::paymentsAddedUpOnThisThread();
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }, 30000));
    EXPECT_EQ(FeeTransactions::paymentsAddedUpOnThisThread() - before, 0u) << "the history was added up on the window's thread";
    ASSERT_EQ(page->payments().size(), size_t(count));
    EXPECT_EQ(page->payments().front()["payment_id"], 1);
    EXPECT_EQ(page->payments().back()["payment_id"], count);
    ASSERT_TRUE(page->totals().outstanding);
    EXPECT_EQ(*page->totals().outstanding, Money::fromCents(100 * count));
}

// A long history read again freed the one it replaced on the window's thread, thousands of
// payments in one turn. The one replaced goes to the worker to be freed; a short one is freed in
// place. The new history is shown and added up as before.
TEST_F(FeeHistoryTest, AReplacedLongHistoryIsFreedOffTheWindowsThread) {
    const auto history = [](int count, int amount) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"payment_id", i + 1}, {"amount", amount}, {"payment_date", "2025-02-01"}, {"status", "completed"}});
        return Json{{"success", true}, {"data", list}};
    };
    backend.reply("fees_getPaymentHistory", history(5000, 10));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }, testutil::scaledWaitMs(30000)));
    ASSERT_EQ(page->payments().size(), 5000u);
    const struct {
        int count, amount;
        quint64 handedOver; // the history it replaces handed to the worker
        const char *paid;
    } reloads[] = {
        {5000, 20, 1, "R 100000.00"},
        {3, 30, 1, "R 90.00"},
        {4, 40, 0, "R 160.00"},
    };
    for (const auto &r : reloads) {
        SCOPED_TRACE(r.count);
        backend.reply("fees_getPaymentHistory", history(r.count, r.amount));
        const quint64 before = OffThreadRelease::handedOver();
        await(page->loadPaymentHistory());
        EXPECT_EQ(OffThreadRelease::handedOver() - before, r.handedOver);
        ASSERT_EQ(page->cardState(), "list");
        ASSERT_EQ(page->payments().size(), size_t(r.count));
        EXPECT_EQ(page->payments().back()["amount"], r.amount);
        EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), r.paid);
    }
}

TEST_F(FeeHistoryTest, ARefusedOrOvertakenLoadIsNoEmptyHistory) {
    {
        FeesHistory unread; // before its first read: loading, not "No payment history found"
        EXPECT_EQ(unread.cardState(), "loading");
    }
    backend.reply("fees_getPaymentHistory", Json{{"success", false}, {"desc", "No access"}});
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentHistory") == 1 && !page->isLoading(); }));
    EXPECT_EQ(page->cardState(), "error");
    EXPECT_FALSE(page->summaryShown());

    const StandInReply lateEmpty = StandInReply::json(Json{{"success", true}, {"data", Json::array()}});
    const Json onePayment = parseJson(QByteArray(
        R"J({"success": true, "data": [{"payment_id": 1, "amount": 300, "payment_date": "2025-02-01", "status": "completed", "invoice_balance": 200}]})J"));
    backend.replySequence("fees_getPaymentHistory", {lateEmpty, StandInReply::json(onePayment)});
    backend.holdNth("fees_getPaymentHistory"); // the older read's, answered once the newer is in
    auto older = page->loadPaymentHistory();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentHistory") == 2; }));
    await(page->loadPaymentHistory());
    backend.release("fees_getPaymentHistory");
    await(std::move(older));
    EXPECT_EQ(page->cardState(), "list");
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), "R 300.00");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "R 200.00");
}

// Every text of the history reads at 4.5:1 or better where it stands: captions, amounts, the
// owed and settled summary, the empty card, and each status badge on its tint.
// At 800x600 a long history runs below the window, and the page held no control past Refresh: Tab
// stayed there, so a keyboard user saw the first payments only and never the summary. Tab now goes
// through each payment and the summary's figures, the page following, each read with what it shows.
TEST_F(FeeHistoryTest, TheKeyboardReachesEveryPaymentAndTheSummary) {
    Json payments = Json::array();
    for (int k = 0; k < 10; ++k)
        payments.push_back(Json{{"payment_id", 100 + k}, {"invoice_number", QString("INV-%1").arg(k)}, {"amount", 250},
                                {"payment_method", "eft"}, {"status", "completed"}, {"payment_date", "2025-03-01"},
                                {"invoice_balance", k == 9 ? 400 : 0}});
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", payments}});
    window.resize(800, 600);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    auto *scroll = page->findChild<QScrollArea *>("appBarBody");
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    page->findChild<KButton *>("historyRefresh")->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int k = 0; k < 12; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(f && page->isAncestorOf(f)) << k;
        reached << f->accessibleName();
        const auto inSight = [&] {
            const QPoint top = f->mapTo(scroll->viewport(), QPoint(0, 0));
            return top.y() >= 0 && top.y() + f->height() <= scroll->viewport()->height();
        };
        EXPECT_TRUE(testutil::waitUntil(inSight)) << f->accessibleName().toStdString();
    }
    EXPECT_EQ(reached.first(), "Invoice #INV-0, R 250.00, Completed, 2025-03-01, eft");
    EXPECT_EQ(reached[9], "Invoice #INV-9, R 250.00, Completed, 2025-03-01, eft");
    EXPECT_EQ(reached[10], "Total Paid This Year: R 2500.00");
    EXPECT_EQ(reached[11], "Outstanding Balance: R 400.00");
}

// A history of 5,000 payments was built a card each at once once it was read: the window's thread
// worked seconds in one turn. A batch comes at once and the rest as the history is scrolled, in
// the order sent, with the summary of the whole history beside them.
TEST_F(FeeHistoryTest, ALongHistoryComesABatchAtATime) {
    window.resize(800, 600);
    constexpr int count = 5000;
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"payment_id", i + 1}, {"invoice_id", i + 1}, {"invoice_number", QString("INV-%1").arg(i + 1)}, {"amount", 10},
                            {"payment_date", "2025-02-01"}, {"status", "completed"}, {"invoice_balance", 1}});
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", list}});
    testutil::TurnWatch turn;
    turn.start();
    auto *page = open<FeesHistory>("/fees_history");
    const auto cards = [&] { return page->findChildren<QWidget *>("historyPaymentCard"); };
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents();
    turn.stop();
    // The count tells it exactly; the bound (Debug, on a loaded machine) catches the whole history
    // built at once.
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1500)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    EXPECT_TRUE(page->summaryShown());
    EXPECT_EQ(page->findChild<QLabel *>("historyPaidYear")->text(), "R 50000.00");
    EXPECT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "R 5000.00");
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    const int shown = 3 * BatchedCards::kBatch;
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= shown; }));
    QStringList expected;
    for (int i = 0; i < int(cards().size()); ++i)
        expected << QString("Invoice #INV-%1").arg(i + 1);
    EXPECT_EQ(fsh::labelTexts(page, "historyHeadline"), expected);
}

// The cards of a history longer than a batch are reached from the keyboard as the shorter one's:
// Tab goes through every payment in order (the page following) and on to the summary's figures,
// the arrows scroll the page to the last payment; an entry that is no payment has no card.
TEST_F(FeeHistoryTest, TabAndTheArrowsReachEveryPaymentOfALongHistory) {
    constexpr int count = 2 * BatchedCards::kBatch + 20;
    Json payments = Json::array();
    for (int k = 0; k < count; ++k) {
        payments.push_back(Json{{"payment_id", k + 1}, {"invoice_number", QString("INV-%1").arg(k + 1)}, {"amount", 250},
                                {"payment_method", "eft"}, {"status", "completed"}, {"payment_date", "2025-03-01"}, {"invoice_balance", 0}});
        if (k == BatchedCards::kBatch - 2)
            payments.push_back("junk");
    }
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", payments}});
    window.resize(800, 600);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    const auto cards = [&] { return page->findChildren<QWidget *>("historyPaymentCard"); };
    auto *scroll = page->findChild<QScrollArea *>("appBarBody");
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    ASSERT_LT(cards().size(), count) << "the history is not built a batch at a time";
    ASSERT_TRUE(testutil::giveKeyboard(page->findChild<KButton *>("historyRefresh")));
    QStringList reached;
    for (int k = 0; k < count + 2; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(f && page->isAncestorOf(f)) << k;
        const auto inSight = [&] {
            const QPoint top = f->mapTo(scroll->viewport(), QPoint(0, 0));
            return top.y() >= 0 && top.y() + f->height() <= scroll->viewport()->height();
        };
        EXPECT_TRUE(testutil::waitUntil(inSight)) << f->accessibleName().toStdString();
        reached << f->accessibleName();
    }
    QStringList expected;
    for (int k = 0; k < count; ++k)
        expected << QString("Invoice #INV-%1, R 250.00, Completed, 2025-03-01, eft").arg(k + 1);
    expected << QString("Total Paid This Year: R %1.00").arg(250 * count) << "Outstanding Balance: R 0.00";
    EXPECT_EQ(reached, expected);

    // Read again, the arrows on the first payment scroll the page down to the last one.
    await(page->loadPaymentHistory());
    ASSERT_LT(cards().size(), count);
    ASSERT_TRUE(testutil::giveKeyboard(cards().value(0)));
    ASSERT_TRUE(testutil::waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    scroll->verticalScrollBar()->setValue(0);
    for (int k = 0; k < 2000 && scroll->verticalScrollBar()->value() < scroll->verticalScrollBar()->maximum(); ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(cards().size(), count) << "scrolled to " << scroll->verticalScrollBar()->value() << " of " << scroll->verticalScrollBar()->maximum();
    EXPECT_EQ(fsh::labelTexts(page, "historyHeadline").value(count - 1), QString("Invoice #INV-%1").arg(count));
}

// At 800x600 a payment's headline is cut only where its card ends, and whole in its tool tip once
// cut (cut at a set width, a note lost its end with room to spare and could be read nowhere).
TEST_F(FeeHistoryTest, AHeadlineIsCutOnlyWhereItsCardEnds) {
    const QString fits = "Cash paid at the school office by Mrs van der Westhuizen for Lwazi, June";
    const QString tooLong = "Cash paid at the school office by Mrs Annemarie-Christina Johanna van der Westhuizen-Mthembu, "
                            "guardian of Lwazi and Thandeka, for the June and July tuition and the Grade 4 camp";
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", Json::array({
        Json{{"payment_id", 1}, {"notes", fits}, {"amount", 300}, {"payment_date", "2025-02-01"}, {"status", "completed"}},
        Json{{"payment_id", 2}, {"notes", tooLong}, {"amount", 300}, {"payment_date", "2025-02-02"}, {"status", "completed"}}})}});
    window.resize(800, 600);
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    QCoreApplication::processEvents();
    const QList<QLabel *> heads = page->findChildren<QLabel *>("historyHeadline");
    ASSERT_EQ(heads.size(), 2);
    // What the label draws: its text cut to its width when it cuts itself, else its text.
    auto shown = [](QLabel *l) {
        return l->inherits("KElidedLabel") ? l->fontMetrics().elidedText(l->text(), Qt::ElideRight, l->contentsRect().width()) : l->text();
    };
    ASSERT_GT(heads[0]->fontMetrics().horizontalAdvance(fits), 520); // longer than the old set width
    EXPECT_EQ(shown(heads[0]), fits);
    EXPECT_TRUE(heads[0]->toolTip().isEmpty());
    EXPECT_TRUE(shown(heads[1]).endsWith(QChar(0x2026)));
    EXPECT_EQ(heads[1]->toolTip(), tooLong);
    // The card stays within the window.
    for (QLabel *h : heads)
        EXPECT_LE(h->mapTo(&window, QPoint(h->width(), 0)).x(), 800);
}

TEST_F(FeeHistoryTest, TextsReadOnTheirBackgrounds) {
    const Json owing = parseJson(QByteArray(R"J({"success": true, "data": [
        {"payment_id": 1, "invoice_number": "INV-7", "amount": 300, "payment_method": "eft", "payment_date": "2025-02-01", "status": "completed", "invoice_balance": 600},
        {"payment_id": 2, "notes": "Cash at office", "amount": 150, "payment_date": "2025-03-01", "status": "pending"},
        {"payment_id": 3, "amount": 20, "payment_date": "2024-12-01", "status": "refunded"}
    ]})J"));
    const Json settled = parseJson(QByteArray(
        R"J({"success": true, "data": [{"payment_id": 4, "amount": 90, "payment_date": "2025-01-05", "status": "failed", "invoice_balance": 0},
                                       {"payment_id": 5, "amount": 10, "payment_date": "2025-01-06", "status": "reversed", "invoice_balance": 0}]})J"));
    auto faint = [&](FeesHistory *page) {
        QCoreApplication::processEvents();
        return testutil::faintTexts(&window, page).join("\n").toStdString();
    };
    backend.reply("fees_getPaymentHistory", owing);
    auto *page = open<FeesHistory>("/fees_history");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardState() == "list"; }));
    ASSERT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "R 600.00");
    EXPECT_EQ(faint(page), "") << "owing";

    backend.reply("fees_getPaymentHistory", settled);
    await(page->loadPaymentHistory());
    ASSERT_EQ(page->findChild<QLabel *>("historyOutstanding")->text(), "R 0.00");
    EXPECT_EQ(faint(page), "") << "nothing owed";

    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", Json::array()}});
    await(page->loadPaymentHistory());
    ASSERT_EQ(page->cardState(), "empty");
    EXPECT_EQ(faint(page), "") << "empty";
}

// The parent's account pages (fees, statements, payment history) read the school chosen when they
// asked. An answer that came after another school was chosen, or after a sign-out, is the last
// school's: it is said as not read, with Retry, not shown as the account at the school now chosen.
class FeeAccountReadTest : public FeeScreensTest {
protected:
    // Opens `route`, whose first read of `action` is answered late, and leaves while it is out;
    // `state` gives the page's view ("error", or what it shows once read), `load` reads again.
    template <class P>
    void readForTheSchoolLeft(const QString &route, const char *action, const Json &answer, bool signOut,
                              const std::function<QString(P *)> &state, const std::function<QCoro::Task<>(P *)> &load,
                              const QString &shown) {
        backend.reply(action, answer);
        backend.holdNth(action); // the first read's, answered once the school is left
        const int before = backend.count(action);
        P *page = open<P>(route);
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == before + 1; }));
        if (signOut)
            signIn(QString());
        else
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release(action);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        EXPECT_EQ(state(page).toStdString(), "error");
        // Read again at the school now chosen, its account is shown.
        signIn();
        await(load(page));
        EXPECT_EQ(state(page), shown) << state(page).toStdString();
    }
};

TEST_F(FeeAccountReadTest, AnAccountAnsweredForTheSchoolLeftIsSaidAsNotRead) {
    const Json statements = testutil::readFixture("fee_screens/statements.json");
    const Json payments = parseJson(QByteArray(
        R"J({"success": true, "data": [{"payment_id": 1, "amount": 300, "payment_date": "2025-02-01", "status": "completed"}]})J"));
    backend.reply("fees_getFeeDashboardStats", testutil::readFixture("fee_screens/dashboard_stats.json"));
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out meanwhile" : "another school chosen meanwhile");
        readForTheSchoolLeft<FeesDashboard>(
            "/fees_dashboard", "fees_getStatements", statements, signOut, [](FeesDashboard *p) { return p->currentView(); },
            [](FeesDashboard *p) { return p->loadFeesSummary(); }, "data");
        readForTheSchoolLeft<FeesStatements>(
            "/fees_statements", "fees_getStatements", statements, signOut, [](FeesStatements *p) { return p->currentView(); },
            [](FeesStatements *p) { return p->loadStatements(); }, "list");
        readForTheSchoolLeft<FeesHistory>(
            "/fees_history", "fees_getPaymentHistory", payments, signOut, [](FeesHistory *p) { return p->cardState(); },
            [](FeesHistory *p) { return p->loadPaymentHistory(); }, "list");
    }
}

// The keyboard never stops on a month's heading, which draws no mark of it: reached with Tab, moved
// with the arrows, Home and End, it is always on a transaction.
TEST_F(FeeStatementsTest, TheKeyboardStopsOnTransactionsNeverOnAMonthsHeading) {
    replyFixture("fees_getStatements", "statements.json");
    auto *page = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->currentView() == "list"; }));
    FeeTransactionList *list = page->list();
    const auto heading = [list](int row) { return row >= 0 && !list->transactions()->transactionAt(row); };
    int headings = 0;
    for (int row = 0; row < list->transactions()->rowCount(); ++row)
        headings += heading(row);
    ASSERT_GE(headings, 2); // the fixture's transactions fall in more than one month
    ASSERT_TRUE(testutil::giveKeyboard(list));
    EXPECT_FALSE(heading(list->currentIndex().row())) << "Tab";
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up,
                              Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageUp}) {
        QTest::keyClick(list, key);
        EXPECT_TRUE(list->currentIndex().isValid());
        EXPECT_FALSE(heading(list->currentIndex().row())) << QKeySequence(key).toString().toStdString() << " to " << list->currentIndex().row();
    }
}
