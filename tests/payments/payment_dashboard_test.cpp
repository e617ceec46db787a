// The parent payment dashboard through its real widgets against the stand-in backend: opening on
// page 1, the account summary, cards and paging, the filters, paying end to end (card gateway,
// browser, status check, reload), offline refusal, the invoice PDF, the e-mail dialog, the history
// tab, the plans tab, and the three-language texts.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "controllers/identity/user_controller.h"
#include "controllers/payments/payment_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "language_switch.h"
#include "payments_fixture.h"
#include "services/payments/payment_service.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "utils/network/off_thread_release.h"
#include "views/payments/invoice_email_dialog.h"
#include "views/payments/parent_payment_dashboard.h"
#include "views/payments/payment_confirmation_dialog.h"
#include "views/payments/payment_plans_tab.h"
#include "views/payments/payment_texts.h"
#include "views/payments/payment_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/kit_accessibility.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/utils/card_blocks.h"
#include "school_switch.h"
#include "scroll_util.h"
#include "turn_watch.h"

namespace payment_dashboard_test {
const char *kInvoices = "services/payments/getInvoices.php";
const char *kProcess = "services/payments/processPayment.php";
const char *kTx = "services/payments/createTransaction.php";
const char *kStatus = "/api_web/services/payments/checkInvoiceStatus.php";

Json parse(const char *text) { return parseJson(QByteArray(text)); }

Json invoice(int id, const char *status, const char *amount, const QString &due) {
    Json j = parse(R"({"school_id":77,"user_id":31,"issue_date":"2026-01-01","created_at":"2026-01-01","updated_at":"2026-01-01"})");
    j["invoice_id"] = id;
    j["invoice_number"] = QStringLiteral("INV-%1").arg(id);
    j["status"] = status;
    j["total_amount"] = amount;
    j["due_date"] = due;
    return j;
}

Json pageReply(const Json &invoices, int current, int pages, int records) {
    Json data = Json::object();
    data["invoices"] = invoices;
    data["pagination"] = Json{{"current_page", current}, {"total_pages", pages}, {"total_records", records}};
    return Json{{"success", true}, {"data", data}};
}

// What a one-line label draws: its text, or the part of it its width holds.
QString shown(const QLabel *l) {
    const auto *cut = qobject_cast<const KElidedLabel *>(l);
    return cut ? cut->shownText() : l->text();
}

QStringList texts(QWidget *root, const QString &name) {
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>(name))
        out << l->text();
    return out;
}
} // namespace payment_dashboard_test

namespace pd = payment_dashboard_test;

class PaymentDashboardTest : public PaymentsTest {
protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        Di::putPermanent<UserController>();
        KvStore::instance().setString("USER_MODEL", R"({"ID":"31","Name":"Pat","Email":"pat@ex.test"})");
        Clock::setManual(QDateTime(QDate(2026, 6, 1), QTime(9, 0)));
        Navigator::setAnimationsEnabled(false);
        window.resize(1000, 800);
        Navigator::instance().setHost(&window);
        window.show();
        const QString today = QStringLiteral("2026-06-01");
        Json list = Json::array({pd::invoice(1, "PENDING", "100.00", today), pd::invoice(2, "OVERDUE", "50.00", "2026-04-17"),
                                 pd::invoice(3, "paid", "200.00", "2026-01-01"), pd::invoice(4, "CANCELLED", "75.00", "2026-01-01")});
        backend.reply(pd::kInvoices, pd::pageReply(list, 1, 3, 24));
    }
    void TearDown() override {
        PaymentUi::setDatePicker(nullptr);
        KitEnv::setLanguageProvider(nullptr);
        Navigator::instance().resetForTests();
        Clock::reset();
        PaymentsTest::TearDown();
    }
    ParentPaymentDashboard *open() {
        ParentPaymentDashboard *made = nullptr;
        Navigator::instance().push([&made] { return made = new ParentPaymentDashboard; });
        testutil::waitOrEnd([&] { return made && !pd::texts(made, "invoiceTitle").isEmpty(); }, "the payment dashboard's invoice");
        return made;
    }
    KButton *button(QWidget *root, const char *name, int index = 0) {
        const auto all = root->findChildren<KButton *>(QString::fromLatin1(name));
        return index < all.size() ? all[index] : nullptr;
    }
    // The test ends here when the requests are not sent (an assertion would end only this helper).
    void waitForRequests(const char *action, int n) {
        testutil::waitOrEnd([&] { return backend.count(action) >= n; }, std::to_string(n) + " " + action + " request(s)");
    }

    QWidget window;
};

TEST_F(PaymentDashboardTest, OpensOnPageOneWithSummaryCardsAndPaging) {
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    const auto first = backend.last(pd::kInvoices);
    EXPECT_EQ(first->field("page"), "1");
    EXPECT_FALSE(first->hasField("status"));
    EXPECT_EQ(page->totalDueLabel()->text(), "R150.00");
    EXPECT_EQ(page->totalPaidLabel()->text(), "R200.00");
    EXPECT_EQ(pd::texts(page, "invoiceTitle"),
              (QStringList{"Invoice #INV-1 - Due: 01 Jun 2026", "Invoice #INV-2 - Due: 17 Apr 2026", "Invoice #INV-3 - Due: 01 Jan 2026",
                           "Invoice #INV-4 - Due: 01 Jan 2026"}));
    // Ageing only where overdue: 45 days in orange; the paid one has no pay button.
    EXPECT_EQ(pd::texts(page, "agingBadge"), QStringList{"45 days overdue"});
    // In a shade of that orange the white words read on.
    EXPECT_TRUE(page->findChild<QLabel *>("agingBadge")->styleSheet().contains(
        KitColors::darkenedToRead(QColor(0xFF, 0x98, 0x00), Qt::white).name(QColor::HexArgb)));
    EXPECT_EQ(page->findChildren<KButton *>("payNow").size(), 2); // not on the paid or the cancelled one
    EXPECT_EQ(page->findChildren<KButton *>("downloadPdf").size(), 4);
    EXPECT_EQ(pd::texts(page, "pagingText"), QStringList{"Page 1 of 3"});
    EXPECT_FALSE(button(page, "previousPage")->isEnabled());
    // Pressed from the keyboard: the list is built again with the next page, and the new "Next
    // page" has the keyboard (it went with the old one, and Tab began again at the page's top).
    QPointer<KButton> next = button(page, "nextPage");
    next->setFocus();
    ASSERT_EQ(window.focusWidget(), next.data());
    QTest::keyClick(next, Qt::Key_Space);
    waitForRequests(pd::kInvoices, 2);
    EXPECT_EQ(backend.last(pd::kInvoices)->field("page"), "2");
    EXPECT_TRUE(testutil::waitUntil([&] {
        return (!next || !page->isAncestorOf(next)) && button(page, "nextPage") && window.focusWidget() == button(page, "nextPage");
    }));
}

// Every invoice card's buttons name the invoice they act on: a screen reader going from button to
// button heard "Pay Now", "Download PDF" and "Email Invoice" for every invoice alike.
TEST_F(PaymentDashboardTest, EachInvoiceButtonNamesItsInvoice) {
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    const auto names = [&](const char *objectName) {
        QStringList out;
        for (KButton *b : page->findChildren<KButton *>(QString::fromLatin1(objectName)))
            out << b->accessibleName();
        return out;
    };
    EXPECT_EQ(names("payNow"), (QStringList{"Pay Now: Invoice #INV-1", "Pay Now: Invoice #INV-2"}));
    EXPECT_EQ(names("downloadPdf"), (QStringList{"Download PDF: Invoice #INV-1", "Download PDF: Invoice #INV-2", "Download PDF: Invoice #INV-3",
                                                 "Download PDF: Invoice #INV-4"}));
    EXPECT_EQ(names("emailInvoice").first(), "Email Invoice: Invoice #INV-1");
    EXPECT_EQ(button(page, "payNow")->text(), "Pay Now");
}

// Nothing to pay on an invoice of R 0.00 or less, nor on one the school cancelled, and sums too
// large to hold show a dash rather than ending the program.
TEST_F(PaymentDashboardTest, NoPayNowWithoutAnAmountAndHugeSumsShowADash) {
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({pd::invoice(1, "PENDING", "0.00", "2026-06-01"),
                                                            pd::invoice(2, "OVERDUE", "-150.00", "2026-04-17"),
                                                            pd::invoice(3, "PAID", "50000000000000", "2026-01-01"),
                                                            pd::invoice(4, "PAID", "50000000000000", "2026-01-01"),
                                                            pd::invoice(5, "CANCELLED", "75.00", "2026-05-01"),
                                                            pd::invoice(6, "cancelled", "75.00", "2026-05-01")}),
                                               1, 1, 6));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->findChildren<KButton *>("payNow").isEmpty());
    EXPECT_EQ(page->totalDueLabel()->text(), "R-150.00");
    EXPECT_EQ(page->totalPaidLabel()->text(), "—");
    const Json refused = await(Di::find<PaymentController>().processPayment(page, 1, Money()));
    EXPECT_EQ(refused["message"], "Nothing to pay on this invoice");
    EXPECT_FALSE(backend.last(pd::kTx));
    EXPECT_FALSE(backend.last(pd::kProcess));
}

// An invoice's notes are written by the school; the card and its tool tip show them as written.
TEST_F(PaymentDashboardTest, InvoiceNotesShowAsWritten) {
    Json marked = pd::invoice(1, "PENDING", "100.00", "2026-06-01");
    marked["notes"] = "<b>Pay</b> by Friday<!-- x -->";
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({marked}), 1, 1, 1));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    auto *notes = page->findChild<QLabel *>("invoiceNotes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);
    EXPECT_EQ(notes->text(), "Notes: <b>Pay</b> by Friday<!-- x -->");
    EXPECT_EQ(pd::shown(notes), "Notes: <b>Pay</b> by Friday<!-- x -->");
    // Cut in a narrow window, the tool tip holds them whole, as written.
    window.resize(240, 800);
    ASSERT_TRUE(testutil::waitUntil([&] { return pd::shown(notes) != notes->text(); }));
    QTextDocument tip;
    tip.setHtml(notes->toolTip());
    EXPECT_EQ(tip.toPlainText(), "Notes: <b>Pay</b> by Friday<!-- x -->");
}

// An invoice's notes are one line cut where its card ends: cut at a set width, they lost their
// end with half the card empty, and held the card wider than a narrow window.
TEST_F(PaymentDashboardTest, InvoiceNotesAreCutWhereTheCardEnds) {
    Json noted = pd::invoice(1, "PENDING", "100.00", "2026-06-01");
    const QString said = QStringLiteral("Second term fees, with the Grade 8 camp, the uniform order and the\nyearbook, as agreed at the office");
    noted["notes"] = said;
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({noted}), 1, 1, 1));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    auto *notes = page->findChild<QLabel *>("invoiceNotes");
    ASSERT_TRUE(notes);
    const QString whole = QStringLiteral("Notes: ") + QString(said).replace(QLatin1Char('\n'), QLatin1Char(' '));
    ASSERT_GT(notes->fontMetrics().horizontalAdvance(whole), 560); // past the old cut, within a 1000-wide card
    testutil::drainEvents();
    EXPECT_EQ(pd::shown(notes), whole);
    EXPECT_EQ(notes->accessibleName().isEmpty() ? notes->text() : notes->accessibleName(), whole);
    window.resize(420, 800);
    QWidget *card = notes->parentWidget();
    ASSERT_TRUE(testutil::waitUntil([&] { return pd::shown(notes).endsWith(QChar(0x2026)); }));
    testutil::drainEvents();
    EXPECT_LE(card->mapTo(&window, QPoint(card->width(), 0)).x(), window.width());
    QTextDocument tip;
    tip.setHtml(notes->toolTip());
    EXPECT_EQ(tip.toPlainText(), whole);
}

// The status drop-down, shorter than the date fields beside it, sat a few pixels lower than they
// did in an 800-wide window: the three fields now share their top and height.
TEST_F(PaymentDashboardTest, TheFilterFieldsLineUp) {
    window.resize(800, 600);
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    testutil::drainEvents();
    const auto box = [&](const char *name) {
        auto *w = page->findChild<QWidget *>(QString::fromLatin1(name));
        return w ? QRect(w->mapTo(page, QPoint(0, 0)), w->size()) : QRect();
    };
    // The kit's drop-down, as elsewhere (it had the system's plain look), whose "All" needs no
    // "Please select" before it.
    auto *drop = page->findChild<KDropDown *>("statusFilter");
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->combo(), page->statusBox());
    EXPECT_EQ(drop->items(), QStringList({"All", "Pending", "Paid", "Overdue"}));
    EXPECT_EQ(drop->shownValue(), "All");
    const QRect status = box("statusFilter");
    for (const char *date : {"startDateField", "endDateField"}) {
        EXPECT_EQ(status.top(), box(date).top()) << date;
        EXPECT_EQ(status.height(), box(date).height()) << date;
    }
}

// An invoice card's buttons are a wrapping row: held on one, in a narrow window they were
// squeezed below their labels' width and then held the card wider than the window.
TEST_F(PaymentDashboardTest, InvoiceButtonsWrapInANarrowWindow) {
    for (const int width : {1000, 420, 340}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        const int opened = backend.count(pd::kInvoices);
        ParentPaymentDashboard *page = open();
        ASSERT_TRUE(page);
        // From the second width on the page opens on the invoices the controller still holds, then
        // reads them again and shows its spinner meanwhile: the buttons are those of this read's cards.
        QList<KButton *> row;
        ASSERT_TRUE(testutil::waitUntil([&] {
            row = {button(page, "payNow"), button(page, "downloadPdf"), button(page, "emailInvoice")};
            return backend.count(pd::kInvoices) > opened && !Di::find<PaymentController>().isLoading.get() && !row.contains(nullptr);
        }));
        ASSERT_TRUE(testutil::settle()); // laid out at this width
        row = {button(page, "payNow"), button(page, "downloadPdf"), button(page, "emailInvoice")};
        for (KButton *b : row)
            ASSERT_TRUE(b);
        QWidget *card = row.first()->parentWidget()->parentWidget();
        const QRect cardBox(card->mapTo(&window, QPoint(0, 0)), card->size());
        EXPECT_LE(cardBox.right(), window.width());
        for (KButton *b : row) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString(); // the label whole
            EXPECT_TRUE(cardBox.contains(QRect(b->mapTo(&window, QPoint(0, 0)), b->size()))) << b->text().toStdString();
        }
        const int firstRow = row.first()->mapTo(&window, QPoint(0, 0)).y();
        const int lastRow = row.last()->mapTo(&window, QPoint(0, 0)).y();
        if (width == 1000)
            EXPECT_EQ(lastRow, firstRow); // one row where they fit
        else
            EXPECT_GT(lastRow, firstRow);
        Navigator::instance().back();
        testutil::drainEvents();
    }
}

TEST_F(PaymentDashboardTest, FiltersSendTheStatusAndDatesShown) {
    ParentPaymentDashboard *page = open();
    PaymentUi::setDatePicker([](QDate, QDate initial, QDate) -> QCoro::Task<std::optional<QDate>> { co_return initial.addDays(-10); });
    page->findChild<QPushButton *>("startDateField")->click();
    waitForRequests(pd::kInvoices, 2);
    EXPECT_EQ(backend.last(pd::kInvoices)->field("start_date"), "2026-05-22");
    EXPECT_EQ(page->findChild<QPushButton *>("startDateField")->text(), "2026-05-22");
    // A screen reader hears the date chosen with the field's name, not the name alone.
    EXPECT_EQ(page->findChild<QPushButton *>("startDateField")->accessibleName(), "Start Date: 2026-05-22");
    EXPECT_EQ(page->findChild<QPushButton *>("endDateField")->accessibleName(), "End Date");
    page->findChild<QPushButton *>("endDateField")->click();
    waitForRequests(pd::kInvoices, 3);
    EXPECT_EQ(backend.last(pd::kInvoices)->field("end_date"), "2026-05-22");
    // A status chosen after dates is read with the dates the fields still show: the list was
    // otherwise of every date while the fields said otherwise, and its next page of the dates.
    QComboBox *status = page->statusBox();
    status->setCurrentIndex(2);
    Q_EMIT status->activated(2);
    waitForRequests(pd::kInvoices, 4);
    auto r = backend.last(pd::kInvoices);
    EXPECT_EQ(r->field("status"), "PAID");
    EXPECT_EQ(r->field("start_date"), "2026-05-22");
    EXPECT_EQ(r->field("end_date"), "2026-05-22");
    EXPECT_EQ(r->field("page"), "1");
    page->findChild<QPushButton *>("endDateField")->click();
    waitForRequests(pd::kInvoices, 5);
    r = backend.last(pd::kInvoices);
    EXPECT_EQ(r->field("status"), "PAID");
    EXPECT_TRUE(r->hasField("start_date"));
    EXPECT_TRUE(r->hasField("end_date"));
    button(page, "clearFilters")->handleTap();
    waitForRequests(pd::kInvoices, 6);
    r = backend.last(pd::kInvoices);
    EXPECT_FALSE(r->hasField("status") || r->hasField("start_date") || r->hasField("end_date"));
    EXPECT_EQ(status->currentIndex(), 0);
}

// A language switch made while the page is open rewords its title, tabs, headings and filters at
// once; the status and date chosen stay in force (a status picked afterwards is still understood)
// and nothing is read again for it.
TEST_F(PaymentDashboardTest, AnOpenPageFollowsALanguageSwitchKeepingTheFilters) {
    LocalizationController &loc = testutil::switchableLanguage();
    ParentPaymentDashboard *page = open();
    PaymentUi::setDatePicker([](QDate, QDate initial, QDate) -> QCoro::Task<std::optional<QDate>> { co_return initial.addDays(-10); });
    page->findChild<QPushButton *>("startDateField")->click();
    waitForRequests(pd::kInvoices, 2);
    QComboBox *status = page->statusBox();
    status->setCurrentIndex(2);
    Q_EMIT status->activated(2);
    waitForRequests(pd::kInvoices, 3);
    const auto labels = [page] {
        QStringList out;
        for (QLabel *l : page->findChildren<QLabel *>())
            out << l->text();
        return out;
    };
    const struct {
        QLocale::Language language;
        const char *title, *tab, *summary, *clear, *paid, *start;
    } cases[] = {
        {QLocale::Afrikaans, "Betalings", "Fakture", "Rekening Opsomming", "Maak Filters Skoon", "Betaal", "Begin Datum: 2026-05-22"},
        {QLocale::Zulu, "Izinkokhelo", "Ama-invoice", "Isifinyezo Se-akhawunti", "Sula Izihlugi", "Kukhokhiwe", "Usuku Lokuqala: 2026-05-22"},
        {QLocale::English, "Payments", "Invoices", "Account Summary", "Clear Filters", "Paid", "Start Date: 2026-05-22"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        loc.appliedLocale.set(QLocale(c.language));
        EXPECT_EQ(page->frame()->titleLabel()->text(), c.title);
        EXPECT_EQ(page->frame()->tabStrip()->tabText(0), c.tab);
        EXPECT_TRUE(labels().contains(c.summary)) << labels().join(" | ").toStdString();
        EXPECT_EQ(button(page, "clearFilters")->text(), c.clear);
        EXPECT_EQ(status->currentText(), c.paid);
        EXPECT_EQ(page->findChild<QPushButton *>("startDateField")->accessibleName(), c.start);
    }
    EXPECT_EQ(backend.count(pd::kInvoices), 3);
    // Picked in the new words, a status is still the one sent.
    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    status->setCurrentIndex(3);
    Q_EMIT status->activated(3);
    waitForRequests(pd::kInvoices, 4);
    EXPECT_EQ(backend.last(pd::kInvoices)->field("status"), "OVERDUE");
    EXPECT_EQ(status->currentText(), "Oorverskuldig");
}

TEST_F(PaymentDashboardTest, AFailedLoadShowsItsTextAndRetryKeepingTheFilters) {
    backend.replyRaw(pd::kInvoices, 200, R"({"success":true,"data":{"invoices":[{"invoice_id":"x"}]}})");
    ParentPaymentDashboard *made = nullptr;
    Navigator::instance().push([&made] { return made = new ParentPaymentDashboard; });
    ASSERT_TRUE(testutil::waitUntil([&] { return made && made->findChild<QLabel *>("invoicesErrorText"); }));
    EXPECT_TRUE(made->findChild<QLabel *>("invoicesErrorText")->text().startsWith("Error parsing response: "));
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({pd::invoice(9, "PENDING", "10", "2026-06-01")}), 1, 1, 1));
    button(made, "invoicesRetry")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return pd::texts(made, "invoiceTitle").size() == 1; }));
    EXPECT_TRUE(made->findChildren<QWidget *>("pagingRow").isEmpty());
}

// The account summary sums the page listed: a read that failed shows no sums (not R0.00 due, nor
// the previous page's sums under a filter it was not read with).
TEST_F(PaymentDashboardTest, TheSummaryShowsNoSumsForAPageThatWasNotRead) {
    backend.replyRaw(pd::kInvoices, 500, "down");
    ParentPaymentDashboard *made = nullptr;
    Navigator::instance().push([&made] { return made = new ParentPaymentDashboard; });
    ASSERT_TRUE(testutil::waitUntil([&] { return made && made->findChild<KButton *>("invoicesRetry"); }));
    EXPECT_EQ(made->totalDueLabel()->text(), "—");
    EXPECT_EQ(made->totalPaidLabel()->text(), "—");

    backend.reply(pd::kInvoices, pd::pageReply(Json::array({pd::invoice(1, "PENDING", "100.00", "2026-06-01"),
                                                            pd::invoice(3, "PAID", "200.00", "2026-01-01")}),
                                               1, 1, 2));
    button(made, "invoicesRetry")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return pd::texts(made, "invoiceTitle").size() == 2; }));
    EXPECT_EQ(made->totalDueLabel()->text(), "R100.00");
    EXPECT_EQ(made->totalPaidLabel()->text(), "R200.00");

    backend.replyRaw(pd::kInvoices, 500, "down");
    QComboBox *status = made->statusBox();
    status->setCurrentIndex(3);
    Q_EMIT status->activated(3);
    ASSERT_TRUE(testutil::waitUntil([&] { return made->findChild<KButton *>("invoicesRetry") != nullptr; }));
    EXPECT_EQ(made->totalDueLabel()->text(), "—");
    EXPECT_EQ(made->totalPaidLabel()->text(), "—");
}

TEST_F(PaymentDashboardTest, RetryReadsTheInvoicesOfTheFiltersShown) {
    ParentPaymentDashboard *page = open();
    PaymentUi::setDatePicker([](QDate, QDate initial, QDate) -> QCoro::Task<std::optional<QDate>> { co_return initial.addDays(-10); });
    page->findChild<QPushButton *>("startDateField")->click();
    waitForRequests(pd::kInvoices, 2);
    backend.replyRaw(pd::kInvoices, 500, "down");
    QComboBox *status = page->statusBox();
    status->setCurrentIndex(2);
    Q_EMIT status->activated(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<KButton *>("invoicesRetry") != nullptr; }));
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({pd::invoice(3, "PAID", "200.00", "2026-01-01")}), 1, 1, 1));
    button(page, "invoicesRetry")->handleTap();
    waitForRequests(pd::kInvoices, 4);
    const auto r = backend.last(pd::kInvoices);
    EXPECT_EQ(r->field("status"), "PAID");
    EXPECT_EQ(r->field("start_date"), "2026-05-22");
    EXPECT_EQ(r->field("page"), "1");
    EXPECT_EQ(status->currentIndex(), 2);
}

// An invoice listed without its id cannot be paid: the parent was asked to confirm the payment,
// and after "Confirm Payment" nothing happened and nothing was said.
TEST_F(PaymentDashboardTest, AnInvoiceWithoutItsIdIsRefusedBeforeTheConfirmation) {
    Json noId = pd::invoice(5, "PENDING", "80.00", "2026-06-20");
    noId.erase("invoice_id");
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({noId}), 1, 1, 1));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(button(page, "payNow"));
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Invoice ID is missing"); }))
        << toastTexts().join("|").toStdString();
    EXPECT_EQ(KitModal::top<PaymentConfirmationDialog>(), nullptr);
    EXPECT_EQ(backend.count(pd::kTx), 0);
    EXPECT_EQ(backend.count(pd::kProcess), 0);
    // Pay Now is free again for the next try.
    ASSERT_TRUE(testutil::waitUntil([&] { return button(page, "payNow") && !button(page, "payNow")->isBusy(); }));
}

// Nor is an address asked for an invoice without its id: the dialog's Send could only fail, after
// the parent had typed the address for nothing.
TEST_F(PaymentDashboardTest, AnInvoiceWithoutItsIdIsNotEmailedAndNoAddressIsAsked) {
    Json noId = pd::invoice(5, "PENDING", "80.00", "2026-06-20");
    noId.erase("invoice_id");
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({noId}), 1, 1, 1));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    button(page, "emailInvoice")->handleTap();
    const QString notice = "Error: Failed to email invoice: Invoice ID is missing";
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(notice); })) << toastTexts().join("|").toStdString();
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(KitModal::top<InvoiceEmailDialog>(), nullptr);
    EXPECT_EQ(backend.count("fees_emailInvoicePdf"), 0);
    // Said whole in the parent's language.
    KitEnv::setLanguageProvider([] { return KitEnv::Language::Afrikaans; });
    button(page, "emailInvoice")->handleTap();
    const QString inAfrikaans = "Fout: Kon nie faktuur e-pos nie: Die faktuur se ID ontbreek";
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(inAfrikaans); })) << toastTexts().join("|").toStdString();
}

TEST_F(PaymentDashboardTest, PayingOpensTheCardGatewayPageAndReloadsWhenPaid) {
    ParentPaymentDashboard *page = open();
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?m1=KEY-77&p2=INV-1"}})"));
    backend.reply(pd::kStatus, pd::parse(R"({"success":true,"data":{"is_paid":1}})"));
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    auto *confirm = KitModal::top<PaymentConfirmationDialog>();
    EXPECT_EQ(confirm->totalLine()->text(), "Total: R100.00"); // what is charged
    EXPECT_EQ(confirm->feeLine()->text(), "Transaction Fee: R2.50");
    confirm->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    EXPECT_EQ(launcher->opened, QStringList{"https://paynow.example.test/site/paynow.aspx?m1=KEY-77&p2=INV-1"});
    EXPECT_EQ(backend.last(pd::kProcess)->field("amount"), "100.0");
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    waitForRequests(pd::kInvoices, 2);
    EXPECT_EQ(backend.last(pd::kStatus)->field("invoice_number"), "INV-1");
    EXPECT_EQ(backend.last(pd::kInvoices)->field("page"), "1");
    EXPECT_FALSE(consoleHas("KEY-77"));
    expectNoSecretsLogged();
}

// An invoice paid from the keyboard is listed again without Pay Now: the keyboard goes on to its
// own Download PDF. It went to the first Pay Now listed, another invoice's, so the next Space
// started paying an invoice the parent had not chosen.
TEST_F(PaymentDashboardTest, AfterPayingFromTheKeyboardTheKeyboardStaysOnThatInvoice) {
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?p2=INV-2"}})"));
    backend.reply(pd::kStatus, pd::parse(R"({"success":true,"data":{"is_paid":1}})"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KButton *pay = button(page, "payNow", 1);
    ASSERT_EQ(pay->property(KeyboardKeeper::kKey).toString(), "INV-2");
    pay->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == pay; }));
    Json paid = Json::array({pd::invoice(1, "PENDING", "100.00", "2026-06-01"), pd::invoice(2, "PAID", "50.00", "2026-04-17"),
                             pd::invoice(3, "paid", "200.00", "2026-01-01")});
    backend.reply(pd::kInvoices, pd::pageReply(paid, 1, 3, 24));
    QTest::keyClick(pay, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    waitForRequests(pd::kInvoices, 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChildren<KButton *>("payNow").size() == 1; }));
    ASSERT_TRUE(testutil::settle());
    QWidget *focus = window.focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName().toStdString(), "downloadPdf");
    EXPECT_EQ(focus->property(KeyboardKeeper::kKey).toString().toStdString(), "INV-2");
    EXPECT_TRUE(focus->isVisible());
}

// The list read again while the confirmation or the watch is open (a read started before, a
// payment elsewhere) takes away the Pay Now the dialog would give the keyboard back to: it landed
// on the first invoice's Pay Now (or the page's tabs), so the next Space began paying an invoice
// the parent had not chosen. It goes back to that invoice: its Download PDF once paid, its new
// Pay Now when the watch is closed unpaid.
TEST_F(PaymentDashboardTest, TheKeyboardGoesBackToTheInvoiceWhenTheListIsReadAgainUnderADialog) {
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?p2=INV-2"}})"));
    backend.reply(pd::kStatus, pd::parse(R"({"success":true,"data":{"is_paid":1}})"));
    const Json unpaid = Json::array({pd::invoice(1, "PENDING", "100.00", "2026-06-01"), pd::invoice(2, "OVERDUE", "50.00", "2026-04-17")});
    const Json paid = Json::array({pd::invoice(1, "PENDING", "100.00", "2026-06-01"), pd::invoice(2, "PAID", "50.00", "2026-04-17")});
    struct Case {
        bool underWatch; // read again under the watch, else under the confirmation
        bool paid;       // the watch ends paid, else it is closed unpaid
        const char *lands;
    };
    for (const Case &k : {Case{false, true, "downloadPdf"}, Case{true, true, "downloadPdf"}, Case{true, false, "payNow"}}) {
        SCOPED_TRACE(testing::Message() << "under watch " << k.underWatch << ", paid " << k.paid);
        backend.reply(pd::kInvoices, pd::pageReply(unpaid, 1, 1, 2));
        const int opened = backend.count(pd::kInvoices);
        ParentPaymentDashboard *page = open(); // a page for each case, over the last one
        ASSERT_TRUE(page);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.count(pd::kInvoices) > opened && !Di::find<PaymentController>().isLoading.get() && button(page, "payNow", 1);
        }));
        KButton *pay = button(page, "payNow", 1);
        ASSERT_TRUE(testutil::giveKeyboard(pay));
        const auto readAgain = [&] {
            QPointer<KButton> old(button(page, "payNow", 1));
            const int loads = backend.count(pd::kInvoices);
            page->goToPage(1);
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pd::kInvoices) > loads && !old && button(page, "payNow", 1); }));
        };
        QTest::keyClick(pay, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
        if (!k.underWatch)
            readAgain();
        KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
        PaymentPollingDialog *watch = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (watch = KitModal::top<PaymentPollingDialog>()) != nullptr; }));
        if (k.underWatch)
            readAgain();
        backend.reply(pd::kInvoices, pd::pageReply(k.paid ? paid : unpaid, 1, 1, 2));
        const int loads = backend.count(pd::kInvoices);
        if (k.paid)
            Clock::advance(PaymentPollingDialog::kIntervalMs);
        else
            watch->cancelButton()->handleTap();
        waitForRequests(pd::kInvoices, loads + 1);
        const int payButtons = k.paid ? 1 : 2;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->findChildren<KButton *>("payNow").size() == payButtons; }));
        ASSERT_TRUE(testutil::settle());
        QWidget *focus = window.focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName().toStdString(), k.lands);
        EXPECT_EQ(focus->property(KeyboardKeeper::kKey).toString().toStdString(), "INV-2");
        EXPECT_TRUE(focus->hasFocus());
    }
    // So too from "Email Invoice", whose dialog stays open until the address is sent or dropped.
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !Di::find<PaymentController>().isLoading.get() && button(page, "emailInvoice", 1); }));
    ASSERT_TRUE(testutil::giveKeyboard(button(page, "emailInvoice", 1)));
    QTest::keyClick(button(page, "emailInvoice", 1), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    QPointer<KButton> old(button(page, "emailInvoice", 1));
    page->goToPage(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !old && !Di::find<PaymentController>().isLoading.get() && button(page, "emailInvoice", 1); }));
    KitModal::top<InvoiceEmailDialog>()->cancelButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() == nullptr; }));
    ASSERT_TRUE(testutil::settle());
    QWidget *focus = window.focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName().toStdString(), "emailInvoice");
    EXPECT_EQ(focus->property(KeyboardKeeper::kKey).toString().toStdString(), "INV-2");
    EXPECT_TRUE(focus->hasFocus());
}

// The invoice a payment is for is read whole in the confirmation: held on one line, a long invoice
// number was cut at the dialog's edge ("Invoice: INV-2026-000007301-GR12-TUITION-BAL").
TEST_F(PaymentDashboardTest, TheConfirmationShowsTheWholeInvoiceNumber) {
    window.resize(800, 600);
    Json long_ = pd::invoice(7301, "PENDING", "2450.00", "2026-06-07");
    long_["invoice_number"] = "INV-2026-000007301-GR12-TUITION-BALANCE-JUNE";
    backend.reply(pd::kInvoices, pd::pageReply(Json::array({long_}), 1, 1, 1));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    auto *dialog = KitModal::top<PaymentConfirmationDialog>();
    testutil::drainEvents();
    EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
    EXPECT_LE(dialog->mapTo(&window, QPoint(dialog->width(), 0)).x(), window.width());
    dialog->cancelButton()->handleTap();
}

// The payment page is the browser's: closing "Verifying Payment" (Cancel, Escape) leaves the
// payment unconfirmed, as six checks without an answer do, and the invoices are read again to show
// whether it went through; it said nothing and kept the invoice's Pay Now as it was.
TEST_F(PaymentDashboardTest, AWatchClosedOrEndedWithoutAnAnswerSaysTheOutcomeIsUnknownAndReloads) {
    ParentPaymentDashboard *page = open();
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?p2=INV-1"}})"));
    backend.reply(pd::kStatus, pd::parse(R"({"success":true,"data":{"is_paid":0}})"));
    const QString processing = "Payment Processing: Your payment may still be processing. It will be confirmed automatically once complete.";
    for (const bool cancelled : {true, false}) {
        const int loads = backend.count(pd::kInvoices);
        const int notices = int(toastTexts().count(processing));
        button(page, "payNow")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
        KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
        PaymentPollingDialog *watch = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (watch = KitModal::top<PaymentPollingDialog>()) != nullptr; }));
        if (cancelled) {
            watch->cancelButton()->handleTap();
        } else {
            // A tick while a check is still out is skipped, so the clock is moved on until the
            // last check has been answered.
            const int checks = backend.count(pd::kStatus);
            EXPECT_TRUE(testutil::waitUntil([] {
                Clock::advance(PaymentPollingDialog::kIntervalMs);
                return KitModal::top<PaymentPollingDialog>() == nullptr;
            }));
            EXPECT_EQ(backend.count(pd::kStatus), checks + PaymentPollingDialog::kMaxChecks);
        }
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() == nullptr; })) << cancelled;
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().count(processing) == notices + 1; }))
            << cancelled << " " << toastTexts().join("|").toStdString();
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(pd::kInvoices) == loads + 1; })) << cancelled;
        EXPECT_EQ(backend.last(pd::kInvoices)->field("page"), "1");
        ASSERT_TRUE(testutil::waitUntil([&] { return button(page, "payNow") != nullptr && !button(page, "payNow")->isBusy(); }));
    }
}

TEST_F(PaymentDashboardTest, APaymentStartWithoutAReplySaysSoAndReloadsTheInvoices) {
    ParentPaymentDashboard *page = open();
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    backend.replySequence(pd::kTx, {gatewayTimeout});
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?p2=INV-1"}})"));
    const int loads = backend.count(pd::kInvoices);
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    const QString notice = "Payment Not Confirmed: " + PaymentService::noReplyFailure()["message"].get<QString>();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(notice); })) << toastTexts().join("|").toStdString();
    // No second payment on the card gateway, the cards are read again rather than an error shown.
    waitForRequests(pd::kInvoices, loads + 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return button(page, "payNow") != nullptr && !button(page, "payNow")->isBusy(); }));
    EXPECT_EQ(backend.count(pd::kTx), 1);
    EXPECT_EQ(backend.count(pd::kProcess), 0);
    EXPECT_EQ(page->findChild<QWidget *>("invoicesError"), nullptr);
    EXPECT_TRUE(launcher->opened.isEmpty());
}

// A payment the card gateway took without a payment page to open: the invoices are read again to
// show what the backend did. They stayed as they were, the invoice still offering Pay Now.
TEST_F(PaymentDashboardTest, APaymentTakenWithoutAPageReloadsTheInvoices) {
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"netcash_reference":"NC-REF-1001"}})"));
    const int loads = backend.count(pd::kInvoices);
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    waitForRequests(pd::kProcess, 1);
    waitForRequests(pd::kInvoices, loads + 1);
    EXPECT_EQ(backend.last(pd::kInvoices)->field("page"), "1");
    EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
    EXPECT_TRUE(launcher->opened.isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return button(page, "payNow") != nullptr && !button(page, "payNow")->isBusy(); }));
}

TEST_F(PaymentDashboardTest, OfflinePaymentShowsTheRefusalAndQueuesNothing) {
    ParentPaymentDashboard *page = open();
    setOnline(false);
    backend.clearRequests();
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    const QString refusal = QStringLiteral("Error: ") + QString::fromLatin1(HttpService::kOfflineFinancialText);
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(refusal); })) << toastTexts().join("|").toStdString();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(PaymentDashboardTest, PayNowWhileAPaymentIsOutStartsNoSecondOneAndARefusalFreesIt) {
    ParentPaymentDashboard *page = open();
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.hold(pd::kTx); // being set up while Pay Now is pressed again
    backend.reply(pd::kProcess, pd::parse(R"({"success":false,"desc":"Declined"})"));
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    waitForRequests(pd::kTx, 1);
    // Pressed again, on this invoice or another, while the first is being set up: nothing opens.
    EXPECT_TRUE(button(page, "payNow")->isBusy());
    emit button(page, "payNow")->clicked();
    auto other = page->handlePayment(PaymentInvoiceModel::fromJson(pd::invoice(2, "OVERDUE", "50.00", "2026-04-17")));
    testutil::drainEvents();
    EXPECT_EQ(KitModal::top<PaymentConfirmationDialog>(), nullptr);
    backend.release(pd::kTx);
    // The refusal is told in a notice and the invoices stay listed; Pay Now starts a payment again.
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Declined"); })) << toastTexts().join("|").toStdString();
    EXPECT_EQ(backend.count(pd::kTx), 1);
    EXPECT_EQ(backend.count(pd::kProcess), 1);
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_EQ(page->findChild<QWidget *>("invoicesError"), nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return button(page, "payNow") && !button(page, "payNow")->isBusy(); }));
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    waitForRequests(pd::kProcess, 2);
    EXPECT_EQ(backend.count(pd::kTx), 2);
}

// An invoice PDF whose address comes after the page has gone (closed, signed out) is not opened.
TEST_F(PaymentDashboardTest, AnInvoicePdfIsNotOpenedAfterThePageHasGone) {
    ParentPaymentDashboard *page = open();
    backend.reply("fees_getInvoicePdfUrl", pd::parse(R"({"success":true,"data":{"pdf_url":"https://files.example.test/inv-1.pdf"}})"));
    backend.hold("fees_getInvoicePdfUrl"); // answered once the page has gone
    auto download = page->handleDownloadPdf(PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01")));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoicePdfUrl") == 1; }));
    QPointer<ParentPaymentDashboard> alive(page);
    Navigator::instance().resetForTests(); // as a sign-out's closing every page
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive);
    backend.release("fees_getInvoicePdfUrl");
    await(std::move(download));
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(PaymentDashboardTest, InvoicePdfOpensOnlyAWebAddress) {
    ParentPaymentDashboard *page = open();
    struct Case {
        const char *reply;
        const char *notice;
        bool opens;
    };
    const Case cases[] = {
        {R"({"success":true,"data":{"pdf_url":"https://files.example.test/inv-1.pdf"}})", "Success: PDF download started", true},
        {R"({"success":true,"data":{}})", "Error: Failed to download PDF: PDF URL not found in response", false},
        {R"({"success":true,"data":{"pdf_url":"file:///etc/passwd"}})", "Error: Failed to download PDF: Could not launch PDF URL", false},
        {R"j({"success":true,"data":{"pdf_url":"javascript:alert(1)"}})j", "Error: Failed to download PDF: Could not launch PDF URL", false},
        // Refused with a reason the gateway has shown: said once, not again after the page's lead.
        {R"({"success":false,"desc":"Invoice is archived"})", "Error: Invoice is archived", false},
    };
    for (const Case &c : cases) {
        backend.reply("fees_getInvoicePdfUrl", pd::parse(c.reply));
        launcher->opened.clear();
        toaster.shown.clear();
        await(page->handleDownloadPdf(PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"))));
        EXPECT_EQ(toastTexts(), QStringList{c.notice}) << c.reply;
        EXPECT_EQ(launcher->opened.size(), c.opens ? 1 : 0) << c.reply;
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); })); // the progress dialog is closed
    }
    EXPECT_EQ(backend.last("fees_getInvoicePdfUrl")->field("invoice_id"), "1");
}

// The invoice's notices are the payment notices' bars: their white words on a green or red that
// carries them (the light shades they had read at 2.8 and 3.7:1).
TEST_F(PaymentDashboardTest, InvoiceNoticesAreWhiteOnAColourThatCarriesIt) {
    ParentPaymentDashboard *page = open();
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    struct Case {
        const char *reply;
        quint32 argb;
    };
    const Case cases[] = {
        {R"({"success":true,"data":{"pdf_url":"https://files.example.test/inv-1.pdf"}})", PaymentNotices::kGreen},
        {R"({"success":true,"data":{}})", PaymentNotices::kRed},
    };
    for (const Case &c : cases) {
        backend.reply("fees_getInvoicePdfUrl", pd::parse(c.reply));
        toaster.shown.clear();
        await(page->handleDownloadPdf(inv));
        ASSERT_EQ(toaster.shown.size(), 1) << c.reply;
        const ToastRequest &notice = toaster.shown.last();
        EXPECT_EQ(notice.argb, c.argb) << c.reply;
        EXPECT_GE(KitColors::contrastRatio(QColor::fromRgba(notice.textArgb), QColor::fromRgba(notice.argb)), 4.5) << c.reply;
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

TEST_F(PaymentDashboardTest, EmailDialogKeepsBlanksOutAndReportsTheReply) {
    ParentPaymentDashboard *page = open();
    backend.reply("fees_emailInvoicePdf", pd::parse(R"({"success":true,"data":{"message":"Queued"}})"));
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    auto task = page->handleEmailInvoice(inv);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    auto *dialog = KitModal::top<InvoiceEmailDialog>();
    dialog->field()->setText("   ");
    dialog->sendButton()->handleTap();
    EXPECT_TRUE(toastTexts().contains("Error: Please enter an email address"));
    EXPECT_EQ(KitModal::top<InvoiceEmailDialog>(), dialog);
    dialog->field()->setText("  pat@ex.test ");
    dialog->sendButton()->handleTap();
    await(std::move(task));
    EXPECT_EQ(backend.last("fees_emailInvoicePdf")->field("email"), "pat@ex.test");
    EXPECT_TRUE(toastTexts().contains("Success: Queued"));
}

// The spinner over a slow invoice read took no Escape, so it held the window until the answer
// came. Escape now gives up the PDF's address (a read): the PDF is not opened after it and nothing
// is said. The e-mail being sent (a write) is not given up: its wait says what it waits for and
// stays, and the reply is told.
TEST_F(PaymentDashboardTest, EscapeGivesUpTheInvoiceReadButNotTheSending) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ParentPaymentDashboard *page = open();
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    // The wait shown (its title: what it waits for), Escape pressed on it.
    const auto escapeTheWait = [] {
        const auto wait = [] {
            QWidget *top = KitModal::openContents().isEmpty() ? nullptr : KitModal::openContents().last();
            return top && top->objectName() == QLatin1String("paymentProgress") ? top : nullptr;
        };
        if (!testutil::waitUntil([&] { return wait() != nullptr; }))
            return QString();
        const QString title = KitAccessibility::dialogTitle(wait());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : wait(), Qt::Key_Escape);
        return title;
    };

    backend.reply("fees_getInvoicePdfUrl", pd::parse(R"({"success":true,"data":{"pdf_url":"https://files.example.test/inv-1.pdf"}})"));
    backend.hold("fees_getInvoicePdfUrl"); // answered only once Escape has been pressed
    auto download = page->handleDownloadPdf(inv);
    EXPECT_EQ(escapeTheWait(), "Please wait");
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    backend.release("fees_getInvoicePdfUrl");
    await(std::move(download));
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();

    backend.reply("fees_emailInvoicePdf", pd::parse(R"({"success":true,"data":{"message":"Queued"}})"));
    backend.hold("fees_emailInvoicePdf"); // out until the wait has been seen to stay
    auto email = page->handleEmailInvoice(inv);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    KitModal::top<InvoiceEmailDialog>()->field()->setText("pat@ex.test");
    KitModal::top<InvoiceEmailDialog>()->sendButton()->handleTap();
    ASSERT_EQ(escapeTheWait(), "Sending the invoice to pat@ex.test...");
    testutil::waitUntil([] { return false; }, 100);
    ASSERT_FALSE(KitModal::openContents().isEmpty());
    EXPECT_EQ(KitModal::openContents().last()->objectName(), "paymentProgress");
    backend.release("fees_emailInvoicePdf");
    await(std::move(email));
    EXPECT_EQ(backend.count("fees_emailInvoicePdf"), 1);
    EXPECT_TRUE(toastTexts().contains("Success: Queued")) << toastTexts().join("|").toStdString();
}

// Enter in the address sends it, as Send does, once for a held Enter.
TEST_F(PaymentDashboardTest, EnterInTheEmailFieldSendsTheInvoice) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ParentPaymentDashboard *page = open();
    backend.reply("fees_emailInvoicePdf", pd::parse(R"({"success":true,"data":{"message":"Queued"}})"));
    backend.hold("fees_emailInvoicePdf"); // answered only once Enter has been pressed again
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    auto task = page->handleEmailInvoice(inv);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    QLineEdit *field = KitModal::top<InvoiceEmailDialog>()->field();
    ASSERT_TRUE(testutil::giveKeyboard(field));
    QTest::keyClicks(field, "pat@ex.test");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return); // again while it is on its way: nothing more is sent
    backend.release("fees_emailInvoicePdf");
    await(std::move(task));
    EXPECT_EQ(backend.count("fees_emailInvoicePdf"), 1);
    EXPECT_EQ(backend.last("fees_emailInvoicePdf")->field("email"), "pat@ex.test");
    EXPECT_TRUE(toastTexts().contains("Success: Queued"));
}

TEST_F(PaymentDashboardTest, EmailDialogKeepsTheAddressUntilTheInvoiceIsSent) {
    ParentPaymentDashboard *page = open();
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    auto task = page->handleEmailInvoice(inv);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    QPointer<InvoiceEmailDialog> dialog = KitModal::top<InvoiceEmailDialog>();
    dialog->field()->setText("pat@ex.test");
    // Each reply in turn to the same dialog: a refusal and a server error keep it open with the
    // address and show the error; a lost reply (a proxy's time-out, a reply broken off) says the
    // e-mail may be on its way; the confirmed send closes it.
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    StandInReply brokenOff = StandInReply::json(pd::parse(R"({"success":true,"data":{"message":"Queued"}})"));
    brokenOff.truncate = true;
    const char *lost = "Error: No reply came in time: the invoice may have been sent. Please check your inbox before sending it again.";
    struct Case {
        StandInReply reply;
        const char *notice;
        bool sent;
    };
    const Case cases[] = {
        {StandInReply::json(Json{{"success", false}, {"message", "Mailbox full"}}), "Error: Failed to email invoice: ", false},
        {StandInReply::json(Json{{"success", true}}, 500), "Error: Failed to email invoice: ", false},
        {gatewayTimeout, lost, false},
        {brokenOff, lost, false},
        {StandInReply::json(pd::parse(R"({"success":true,"data":{"message":"Queued"}})")), "Success: Queued", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notice);
        backend.replySequence("fees_emailInvoicePdf", {c.reply});
        toaster.shown.clear();
        const int calls = backend.count("fees_emailInvoicePdf");
        ASSERT_TRUE(dialog);
        dialog->sendButton()->handleTap();
        if (dialog)
            dialog->sendButton()->handleTap(); // a second press while it is sent sends nothing
        if (c.sent) {
            await(std::move(task));
            EXPECT_TRUE(toastTexts().contains(c.notice)) << toastTexts().join("|").toStdString();
            EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
            EXPECT_EQ(backend.count("fees_emailInvoicePdf"), calls + 1);
            break;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
        EXPECT_TRUE(toastTexts().last().startsWith(c.notice)) << toastTexts().join("|").toStdString();
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().size() == 1; })); // the progress is closed
        ASSERT_EQ(KitModal::top<InvoiceEmailDialog>(), dialog.data());
        EXPECT_EQ(dialog->field()->text(), "pat@ex.test");
        EXPECT_FALSE(dialog->sendButton()->isBusy());
        EXPECT_EQ(backend.count("fees_emailInvoicePdf"), calls + 1);
    }
}

TEST_F(PaymentDashboardTest, HistoryLoadsOnceByTabAndShowsItsCards) {
    ParentPaymentDashboard *page = open();
    backend.reply("fees_getPaymentHistory", pd::parse(R"({"success":true,"data":[
        {"amount":"150","payment_method":"card","payment_date":"2024-11-02 14:30:00","payment_reference":"REF-1","status":"refunded"},
        {"amount":20,"status":"reversed","notes":"Wrong account"},
        {"amount":5.5,"status":"COMPLETED","payment_date":"soon"}]})"));
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("historyCount"); }));
    EXPECT_EQ(page->findChild<QLabel *>("historyCount")->text(), "3 Payments");
    EXPECT_EQ(pd::texts(page->historyArea(), "paymentAmount"), (QStringList{"R 150.00", "R 20.00", "R 5.50"}));
    // A status in capitals is said as its colour shows it: "COMPLETED" is Completed, not Unknown.
    EXPECT_EQ(pd::texts(page->historyArea(), "paymentStatus"), (QStringList{"Refunded", "Reversed", "Completed"}));
    EXPECT_EQ(pd::texts(page->historyArea(), "paymentDate"), (QStringList{"02 Nov 2024", "", "soon"}));
    EXPECT_EQ(pd::texts(page->historyArea(), "paymentMethod"), (QStringList{"card", "N/A", "N/A"}));
    EXPECT_EQ(pd::texts(page->historyArea(), "paymentReference"), QStringList{"Ref: REF-1"});
    EXPECT_EQ(ParentPaymentDashboard::getPaymentStatusColor("COMPLETED"), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(ParentPaymentDashboard::getPaymentStatusColor("reversed"), QColor(0x9E, 0x9E, 0x9E));
    page->tabs()->setIndex(0);
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("fees_getPaymentHistory"), 1);
    // A failure keeps the cards in memory but shows its text with Retry.
    backend.replyRaw("fees_getPaymentHistory", 500, "down");
    await(page->fetchPaymentHistory());
    ASSERT_TRUE(page->findChild<QLabel *>("historyErrorText"));
    // The cause once under the tab's lead, not "Failed to load payment history: Exception: …".
    EXPECT_EQ(page->findChild<QLabel *>("historyErrorText")->text(),
              "Failed to load payment history: The server had a problem. Please try again later.");
    EXPECT_EQ(page->history().size(), 3);
    // A payment that does not read (a reference sent as a number) is said in words; which field
    // failed is for the console.
    backend.reply("fees_getPaymentHistory", pd::parse(R"({"success":true,"data":[{"amount":20,"payment_reference":12345}]})"));
    await(page->fetchPaymentHistory());
    ASSERT_TRUE(page->findChild<QLabel *>("historyErrorText"));
    EXPECT_EQ(page->findChild<QLabel *>("historyErrorText")->text(),
              "Failed to load payment history: the payments could not be read. Please try again.");
    EXPECT_TRUE(consoleHas("payment_reference"));
    EXPECT_EQ(page->history().size(), 3);
}

// A parent's two thousand payments were built a card each at once, holding the window's thread;
// a batch comes at once and the rest as the history is scrolled, in its order.
TEST_F(PaymentDashboardTest, ALongPaymentHistoryComesABatchAtATime) {
    window.resize(800, 600);
    const int count = 2000;
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"amount", i + 1}, {"payment_method", "card"}, {"payment_date", "2024-11-02 14:30:00"},
                            {"payment_reference", "REF-" + std::to_string(i + 1)}, {"status", "completed"}});
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", list}});
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    const auto cards = [&] { return page->historyArea()->findChildren<QWidget *>("paymentCard"); };
    testutil::TurnWatch turn;
    turn.start();
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("historyCount") && !cards().isEmpty(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents();
    turn.stop();
    EXPECT_EQ(page->findChild<QLabel *>("historyCount")->text(), "2000 Payments");
    // The count tells it exactly; the bound (Debug, on a loaded machine) catches the whole history
    // built at once.
    EXPECT_EQ(cards().size(), BatchedCards::kBatch);
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(1500)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_EQ(cards().size(), count);
    const QStringList refs = pd::texts(page->historyArea(), "paymentReference");
    ASSERT_EQ(refs.size(), count);
    EXPECT_EQ(refs.first(), "Ref: REF-1");
    EXPECT_EQ(refs.last(), "Ref: REF-2000");
}

// A history of 5,000 payments was built into records on the window's thread once it was read,
// holding the window for as long as that takes. They are built on the worker, in the order sent,
// the one sent twice left out; one that cannot be read still fails the load with its reason.
TEST_F(PaymentDashboardTest, ALongPaymentHistoryIsBuiltOffTheWindowsThread) {
    constexpr int count = 5000;
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"payment_id", count - i}, {"amount", i + 1}, {"payment_reference", "REF-" + std::to_string(i + 1)},
                            {"status", "completed"}});
    list.push_back(list[41]);
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", list}});
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    const quint64 builtBefore = record_rules::builtOnThisThread();
    await(page->fetchPaymentHistory());
    EXPECT_EQ(record_rules::builtOnThisThread() - builtBefore, 0u) << "records were built on the window's thread";
    ASSERT_EQ(page->history().size(), count);
    EXPECT_EQ(page->history().at(0).paymentReference, "REF-1");
    EXPECT_EQ(page->history().at(41).paymentReference, "REF-42");
    EXPECT_EQ(page->history().at(count - 1).paymentReference, "REF-5000");

    list[3210]["payment_reference"] = 12345;
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", list}});
    await(page->fetchPaymentHistory());
    ASSERT_TRUE(page->findChild<QLabel *>("historyErrorText"));
    EXPECT_EQ(page->findChild<QLabel *>("historyErrorText")->text(),
              "Failed to load payment history: the payments could not be read. Please try again.");
    EXPECT_TRUE(consoleHas("payment_reference"));
    EXPECT_EQ(page->history().size(), count);
}

// A long history read again freed the one it replaced on the window's thread, thousands of
// payments in one turn. The one replaced goes to the worker to be freed; a short one is freed in
// place. The new history is shown as before.
TEST_F(PaymentDashboardTest, AReplacedLongHistoryIsFreedOffTheWindowsThread) {
    const auto history = [](int count, const std::string &ref) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"payment_id", i + 1}, {"amount", 10}, {"payment_reference", ref + std::to_string(i + 1)}, {"status", "completed"}});
        return Json{{"success", true}, {"data", list}};
    };
    backend.reply("fees_getPaymentHistory", history(5000, "A-"));
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->history().size() == 5000 && page->findChild<QLabel *>("historyCount"); },
                                    testutil::scaledWaitMs(30000)));
    const struct {
        int count;
        const char *ref;
        quint64 handedOver; // the history it replaces handed to the worker
    } reloads[] = {
        {5000, "B-", 1},
        {3, "C-", 1},
        {4, "D-", 0},
    };
    for (const auto &r : reloads) {
        SCOPED_TRACE(r.ref);
        backend.reply("fees_getPaymentHistory", history(r.count, r.ref));
        const quint64 before = OffThreadRelease::handedOver();
        await(page->fetchPaymentHistory());
        EXPECT_EQ(OffThreadRelease::handedOver() - before, r.handedOver);
        ASSERT_EQ(page->history().size(), r.count);
        EXPECT_EQ(page->history().last().paymentReference, QString::fromStdString(r.ref + std::to_string(r.count)));
        EXPECT_EQ(page->findChild<QLabel *>("historyCount")->text(), QString::number(r.count) + " Payments");
    }
}

// A load that was overtaken by a newer one (Refresh, Retry) changes nothing when it ends, also
// when it ends in a failure after the newer one has shown its list.
// A payment's reference is cut only where its card ends, and is whole in its tool tip once cut:
// cut at a set width with no tool tip, the end of a reference the parent may have to quote to the
// school could not be read at all.
TEST_F(PaymentDashboardTest, APaymentReferenceIsCutOnlyWhereItsCardEnds) {
    window.resize(800, 600);
    const QString fits = QStringLiteral("NC-2026-000123-ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789-TUITION-JUNE");
    const QString tooLong = fits + QStringLiteral("-STEYN-FAMILY-GRADE-4-AND-GRADE-6-SCHOOL-TOUR-AND-CAMP-MARCH-2026-BALANCE");
    Json list = Json::array();
    for (const QString &ref : {fits, tooLong}) {
        Json payment = Json::object();
        payment["amount"] = 650;
        payment["status"] = "completed";
        payment["payment_reference"] = ref;
        list.push_back(payment);
    }
    backend.reply("fees_getPaymentHistory", Json{{"success", true}, {"data", list}});
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->historyArea()->findChildren<QLabel *>("paymentReference").size() == 2; }));
    testutil::drainEvents();
    const auto refs = page->historyArea()->findChildren<QLabel *>("paymentReference");
    EXPECT_EQ(pd::shown(refs[0]).toStdString(), ("Ref: " + fits).toStdString());
    EXPECT_EQ(refs[0]->toolTip(), "");
    EXPECT_TRUE(pd::shown(refs[1]).endsWith(QChar(0x2026))) << pd::shown(refs[1]).toStdString();
    QTextDocument tip;
    tip.setHtml(refs[1]->toolTip());
    EXPECT_EQ(tip.toPlainText().toStdString(), ("Ref: " + tooLong).toStdString());
    for (QLabel *ref : refs)
        EXPECT_LE(ref->mapTo(&window, QPoint(ref->width(), 0)).x(), window.width());
}

TEST_F(PaymentDashboardTest, AnOvertakenHistoryOrPlansLoadChangesNothing) {
    ParentPaymentDashboard *page = open();
    const StandInReply lateFailure = StandInReply::json(Json{{"success", false}}, 500); // held until the newer load is in
    const Json onePayment = pd::parse(R"({"success":true,"data":[{"amount":150,"status":"completed"}]})");
    backend.replySequence("fees_getPaymentHistory", {lateFailure, StandInReply::json(onePayment)});
    backend.holdNth("fees_getPaymentHistory");
    auto older = page->fetchPaymentHistory();
    waitForRequests("fees_getPaymentHistory", 1);
    await(page->fetchPaymentHistory());
    backend.release("fees_getPaymentHistory");
    await(std::move(older));
    EXPECT_EQ(page->history().size(), 1);
    EXPECT_FALSE(page->findChild<QLabel *>("historyErrorText"));
    ASSERT_TRUE(page->findChild<QLabel *>("historyCount"));
    EXPECT_EQ(page->findChild<QLabel *>("historyCount")->text(), "1 Payment");

    const Json twoPlans = pd::parse(R"({"success":true,"data":[{"plan_name":"Tuition"},{"plan_name":"Bus"}]})");
    backend.replySequence("fees_getPaymentPlans", {StandInReply::json(twoPlans), lateFailure, StandInReply::json(twoPlans)});
    backend.holdNth("fees_getPaymentPlans", 2); // the overtaken load's
    PaymentPlansTab tab;
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoading(); }));
    auto overtaken = tab.fetchPaymentPlans();
    waitForRequests("fees_getPaymentPlans", 2);
    await(tab.fetchPaymentPlans());
    backend.release("fees_getPaymentPlans");
    await(std::move(overtaken));
    EXPECT_EQ(tab.error(), "");
    EXPECT_FALSE(tab.isLoading());
    EXPECT_EQ(pd::texts(&tab, "planName"), (QStringList{"Tuition", "Bus"}));
}

// A user without an id asked for the plans with an empty "parent_id", which names no parent:
// the answer is the school's register of every family's plans, shown as the user's own.
TEST_F(PaymentDashboardTest, PlansTabOfAUserWithoutAnIdAsksForNoPlans) {
    backend.reply("fees_getPaymentPlans", pd::parse(R"({"success":true,"data":[{"plan_name":"Another family's tuition"}]})"));
    for (const char *user : {"", R"({"ID":"","Name":"Pat"})", R"({"ID":"  ","Name":"Pat"})"}) {
        if (*user)
            KvStore::instance().setString("USER_MODEL", user);
        else
            KvStore::instance().remove("USER_MODEL");
        PaymentPlansTab tab;
        ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoading(); })) << user;
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("fees_getPaymentPlans"), 0) << user;
        EXPECT_EQ(tab.error(), "Failed to load payment plans: User ID not found") << user;
        EXPECT_TRUE(pd::texts(&tab, "planName").isEmpty()) << user;
    }
}

// A plans load that failed says the cause once under the tab's lead: it read "Failed to load
// payment plans: Exception: Failed to load payment plans".
TEST_F(PaymentDashboardTest, APlansLoadThatFailsSaysItsCauseOnce) {
    const struct {
        int status;
        const char *body;
        const char *shown;
    } cases[] = {{500, "down", "Failed to load payment plans: The server had a problem. Please try again later."},
                 {200, R"({"success":false,"desc":"Plans are closed for the holidays"})", "Failed to load payment plans: Plans are closed for the holidays"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        backend.replyRaw("fees_getPaymentPlans", c.status, c.body, "application/json");
        PaymentPlansTab tab;
        ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoading() && !tab.error().isEmpty(); }));
        EXPECT_EQ(tab.error(), c.shown) << tab.error().toStdString();
    }
}

// A plan's total or paid amount that did not read, or was too large to hold, counted as 0: the
// card said "Total R0.00" and "Remaining R0.00", or showed the whole total as still to pay.
// Such figures, and what is left, show a dash.
TEST_F(PaymentDashboardTest, PlanFiguresThatDoNotReadShowADash) {
    ParentPaymentDashboard *page = open();
    backend.reply("fees_getPaymentPlans", pd::parse(R"({"success":true,"data":[
        {"plan_name":"A","total_amount":"TBC","paid_amount":500},
        {"plan_name":"B","total_amount":3000,"paid_amount":1e20,
         "installments":[{"amount":"soon","status":"pending","due_date":"2025-01-05"},{"amount":"1000.005","status":"pending","due_date":"2025-02-05"}]},
        {"plan_name":"C","total_amount":"3000","paid_amount":null}]})"));
    page->tabs()->setIndex(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("plansCount"); }));
    auto *tab = page->findChild<PaymentPlansTab *>();
    EXPECT_EQ(pd::texts(tab, "planTotal"), (QStringList{"—", "R3000.00", "R3000.00"}));
    EXPECT_EQ(pd::texts(tab, "planRemaining"), (QStringList{"—", "—", "R3000.00"}));
    const auto bars = tab->findChildren<QProgressBar *>("planProgress");
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0]->accessibleName(), "Paid —");
    EXPECT_EQ(bars[1]->value(), 0);
    EXPECT_EQ(bars[2]->accessibleName(), "Paid 0%");
    tab->toggle(1);
    EXPECT_EQ(pd::texts(tab, "installmentAmount"), (QStringList{"—", "R1000.01"}));
}

TEST_F(PaymentDashboardTest, PlansTabIsMadeAfreshAndShowsProgressAndSchedule) {
    ParentPaymentDashboard *page = open();
    backend.reply("fees_getPaymentPlans", pd::parse(R"({"success":true,"data":[
        {"plan_name":"Tuition","status":"active","total_amount":3000,"paid_amount":1000,"next_due_date":"2025-03-05",
         "installments":[{"amount":1000,"status":"PAID","due_date":"2025-01-05","paid_date":"2025-01-04"},
                         {"amount":"1000","status":"paid","due_date":"2025-02-05"}, 7]},
        {"name":"Bus","status":"Cancelled","total_amount":1000,"paid_amount":1100,"installment_count":"6"},
        {"total_amount":0}]})"));
    page->tabs()->setIndex(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("plansCount"); }));
    auto *tab = page->findChild<PaymentPlansTab *>();
    EXPECT_EQ(backend.last("fees_getPaymentPlans")->field("parent_id"), "31");
    EXPECT_EQ(tab->findChild<QLabel *>("plansCount")->text(), "3 Payment Plans");
    EXPECT_EQ(pd::texts(tab, "planName"), (QStringList{"Tuition", "Bus", "Payment Plan"}));
    EXPECT_EQ(pd::texts(tab, "planStatus"), (QStringList{"ACTIVE", "CANCELLED", "ACTIVE"}));
    EXPECT_EQ(pd::texts(tab, "planRemaining"), (QStringList{"R2000.00", "R-100.00", "R0.00"}));
    // Owed in red, settled in green, each readable on the white card.
    const auto remaining = tab->findChildren<QLabel *>("planRemaining");
    const QColor owed = remaining[0]->palette().color(QPalette::WindowText);
    const QColor settled = remaining[1]->palette().color(QPalette::WindowText);
    EXPECT_GT(owed.red(), owed.green());
    EXPECT_GT(settled.green(), settled.red());
    for (const QColor &ink : {owed, settled})
        EXPECT_GE(KitColors::contrastRatio(ink, Qt::white), 4.5) << ink.name().toStdString();
    EXPECT_EQ(pd::texts(tab, "planInstallmentCount"), (QStringList{"3 installments", "6 installments", "0 installments"}));
    const auto bars = tab->findChildren<QProgressBar *>("planProgress");
    EXPECT_EQ(bars[0]->value(), 333);
    EXPECT_EQ(bars[1]->value(), 1000);
    EXPECT_EQ(bars[2]->value(), 0);
    // A screen reader hears what each card shows, not the plan's name alone.
    EXPECT_EQ(tab->findChildren<QWidget *>("planCard")[0]->accessibleName(),
              "Tuition, ACTIVE, Total R3000.00, Remaining R2000.00, Paid 33%, 3 installments, Next due: 05 Mar 2025, schedule hidden");
    tab->toggle(0);
    EXPECT_EQ(pd::texts(tab, "installmentWhen"), (QStringList{"Paid on 04 Jan 2025", "Due: 05 Feb 2025", "Due: N/A"}));
    EXPECT_EQ(pd::texts(tab, "installmentAmount"), (QStringList{"R1000.00", "R1000.00", "R0.00"}));
    tab->toggle(1);
    EXPECT_EQ(tab->expanded(), 1);
    EXPECT_EQ(pd::texts(tab, "planNoInstallments"), QStringList{"Installment details not available"});
    tab->toggle(1);
    EXPECT_FALSE(tab->expanded().has_value());
    // Leaving the tab drops it; coming back makes a new one that loads again.
    page->tabs()->setIndex(0);
    testutil::drainEvents();
    page->tabs()->setIndex(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentPlans") == 2; }));
}

// A plan with money still owed never reads as paid in full: R 2995 of R 3000 (99.8%) was
// 'Paid 100%' under a full bar beside 'Remaining R5.00'.
TEST_F(PaymentDashboardTest, APlanStillOwingIsNeverShownPaidInFull) {
    const struct {
        const char *total;
        const char *paid;
        int bar;
        const char *said;
    } cases[] = {
        {"3000", "2995", 998, "Paid 99%"},
        {"1000", "999.99", 999, "Paid 99%"},
        {"3000", "3000", 1000, "Paid 100%"},
        {"3000", "3100", 1000, "Paid 100%"}, // overpaid: the bar stays full
        {"3000", "1000", 333, "Paid 33%"},
        {"3000", "0.01", 0, "Paid 0%"},
    };
    Json plans = Json::array();
    for (const auto &c : cases)
        plans.push_back(Json{{"plan_name", "Tuition"}, {"status", "active"}, {"total_amount", c.total}, {"paid_amount", c.paid}});
    backend.reply("fees_getPaymentPlans", Json{{"success", true}, {"data", plans}});
    PaymentPlansTab tab;
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoading() && tab.findChildren<QWidget *>("planCard").size() == int(std::size(cases)); }));
    const auto bars = tab.findChildren<QProgressBar *>("planProgress");
    const auto cards = tab.findChildren<QWidget *>("planCard");
    ASSERT_EQ(bars.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].paid) + " of " + cases[i].total);
        EXPECT_EQ(bars[int(i)]->value(), cases[i].bar);
        EXPECT_EQ(bars[int(i)]->accessibleName().toStdString(), cases[i].said);
        EXPECT_TRUE(cards[int(i)]->accessibleName().contains(QString::fromLatin1(cases[i].said) + ", ")) << cards[int(i)]->accessibleName().toStdString();
    }
}

// A plan card opened or closed from the keyboard keeps the keyboard: the cards are built again
// at each toggle, and the keyboard went with the old card (Tab began again at the window's top).
TEST_F(PaymentDashboardTest, APlanToggledFromTheKeyboardKeepsTheKeyboard) {
    backend.reply("fees_getPaymentPlans", pd::parse(R"({"success":true,"data":[
        {"plan_id":1,"plan_name":"Tuition","installments":[{"amount":1000,"status":"paid"}]},
        {"plan_id":2,"plan_name":"Bus","installments":[{"amount":300,"status":"pending","due_date":"2025-04-01"}]}]})"));
    PaymentPlansTab tab;
    tab.resize(700, 500);
    tab.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoading() && tab.findChildren<QWidget *>("planCard").size() == 2; }));
    tab.activateWindow();
    // New cards are shown from the event loop, and a window made active gives the keyboard to its
    // first control when the one set is not shown yet: the card is focused once it and the window are.
    QWidget *bus = tab.findChildren<QWidget *>("planCard")[1];
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    ASSERT_TRUE(testutil::waitUntil([&] { return bus->isVisible(); }));
    bus->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == bus; }));
    for (const bool open : {true, false}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(tab.expanded().has_value(), open);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << open;
        EXPECT_EQ(focused->objectName(), "planCard") << open;
        EXPECT_TRUE(focused->accessibleName().startsWith("Bus, ACTIVE, Total R0.00")) << open;
        EXPECT_TRUE(focused->accessibleName().endsWith(open ? "schedule shown" : "schedule hidden")) << open;
    }
}

// A plan's name is cut only where its card ends, and is whole in its tool tip once cut: cut at a
// set width, "Tuition 2026 - ten monthly instalments for the Steyn family" lost its end in an
// 800-wide window with a third of the card to spare.
TEST_F(PaymentDashboardTest, APlanNameIsCutOnlyWhereItsCardEnds) {
    window.resize(800, 600);
    const QString fits = QStringLiteral("Tuition 2026 - ten monthly instalments for the Steyn family");
    const QString tooLong = fits + QStringLiteral(" (two learners, Grade 4 and Grade 6), with the school tour and camp added in March");
    Json plans = Json::array();
    for (const QString &name : {fits, tooLong}) {
        Json plan = Json::object();
        plan["plan_name"] = name;
        plans.push_back(plan);
    }
    backend.reply("fees_getPaymentPlans", Json{{"success", true}, {"data", plans}});
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    page->tabs()->setIndex(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChildren<QLabel *>("planName").size() == 2; }));
    testutil::drainEvents();
    const auto names = page->findChildren<QLabel *>("planName");
    EXPECT_EQ(pd::shown(names[0]).toStdString(), fits.toStdString());
    EXPECT_EQ(names[0]->toolTip(), "");
    EXPECT_TRUE(pd::shown(names[1]).endsWith(QChar(0x2026))) << pd::shown(names[1]).toStdString();
    EXPECT_GT(pd::shown(names[1]).size(), fits.size() / 2);
    QTextDocument tip;
    tip.setHtml(names[1]->toolTip());
    EXPECT_EQ(tip.toPlainText().toStdString(), tooLong.toStdString());
    // Neither name widens its card past the window.
    for (QLabel *name : names) {
        const QWidget *card = name->parentWidget();
        EXPECT_LE(name->mapTo(&window, QPoint(name->width(), 0)).x(), card->mapTo(&window, QPoint(card->width(), 0)).x());
        EXPECT_LE(card->mapTo(&window, QPoint(card->width(), 0)).x(), window.width());
    }
}

// The open card follows its plan across reloads: a plan added before it or removed from the list
// opened another parent's plan by position. A plan gone, or without an id, leaves none open.
TEST_F(PaymentDashboardTest, TheOpenPlanStaysOpenByItsIdAcrossReloads) {
    const char *bus = R"({"plan_id":2,"plan_name":"Bus","installments":[{"amount":300,"status":"pending","due_date":"2025-04-01"}]})";
    const char *tuition = R"({"plan_id":1,"plan_name":"Tuition","installments":[{"amount":1000,"status":"paid"}]})";
    const char *sport = R"({"plan_id":"3","plan_name":"Sport"})";
    auto plans = [](std::initializer_list<const char *> items) {
        QByteArray list;
        for (const char *item : items)
            list += (list.isEmpty() ? "" : ",") + QByteArray(item);
        return pd::parse(("{\"success\":true,\"data\":[" + list + "]}").constData());
    };
    backend.reply("fees_getPaymentPlans", plans({tuition, bus}));
    PaymentPlansTab tab;
    ASSERT_TRUE(testutil::waitUntil([&] { return !tab.isLoading(); }));
    tab.toggle(1);
    EXPECT_EQ(pd::texts(&tab, "installmentAmount"), QStringList{"R300.00"});
    struct Step {
        const char *name;
        Json reply;
        std::optional<int> open;
        QStringList rows;
    };
    const Step steps[] = {
        {"a plan added before it", plans({sport, tuition, bus}), 2, {"R300.00"}},
        {"a plan before it removed", plans({bus, sport}), 0, {"R300.00"}},
        {"the plan gone", plans({tuition, sport}), std::nullopt, {}},
        {"and back again", plans({tuition, bus}), std::nullopt, {}},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        backend.reply("fees_getPaymentPlans", st.reply);
        await(tab.fetchPaymentPlans());
        EXPECT_EQ(tab.expanded(), st.open);
        EXPECT_EQ(pd::texts(&tab, "installmentAmount"), st.rows);
    }
    // A plan without an id cannot be told apart after a reload: none stays open.
    backend.reply("fees_getPaymentPlans", pd::parse(R"({"success":true,"data":[{"plan_name":"A"},{"plan_name":"B"}]})"));
    await(tab.fetchPaymentPlans());
    tab.toggle(0);
    EXPECT_EQ(tab.expanded(), 0);
    await(tab.fetchPaymentPlans());
    EXPECT_FALSE(tab.expanded().has_value());
}

TEST_F(PaymentDashboardTest, TextsFollowTheActiveLanguage) {
    struct Case {
        KitEnv::Language language;
        const char *title, *settings, *paging, *empty, *noReply, *sending, *noId, *onePayment, *threePayments;
    };
    const Case cases[] = {
        {KitEnv::Language::English, "Payments", "Settings", "Page 2 of 5", "Please enter the email", "No reply came in time:",
         "Sending the invoice to pat@ex.test...", "Invoice ID is missing", "1 Payment", "3 Payments"},
        {KitEnv::Language::Afrikaans, "Betalings", "Instellings", "Bladsy 2 van 5", "Voer asseblief die e-pos in", "Geen antwoord het betyds",
         "Stuur tans die faktuur na pat@ex.test...", "Die faktuur se ID ontbreek", "1 Betaling", "3 Betalings"},
        {KitEnv::Language::Zulu, "Izinkokhelo", "Izilungiselelo", "Ikhasi 2 kwe- 5", "Sicela ufake i-imeyili", "Ayikho impendulo",
         "Kuthunyelwa i-invoice ku-pat@ex.test...", "I-ID ye-invoice ayikho", "1 Inkokhelo", "3 Izinkokhelo"},
        {KitEnv::Language::None, "Payments", "Settings", "Page 2 of 5", "Please enter an email address", "No reply came in time:",
         "Sending the invoice to pat@ex.test...", "Invoice ID is missing", "1 Payment", "3 Payments"},
    };
    for (const Case &c : cases) {
        KitEnv::setLanguageProvider([l = c.language] { return l; });
        EXPECT_EQ(PaymentTexts::text(PayText::PageTitle), c.title);
        EXPECT_EQ(PaymentTexts::text(PayText::SettingsTab), c.settings);
        EXPECT_EQ(PaymentTexts::paging(2, 5), c.paging);
        EXPECT_EQ(PaymentTexts::text(PayText::EmptyAddress), c.empty);
        EXPECT_TRUE(PaymentTexts::text(PayText::EmailNoReply).startsWith(c.noReply)) << PaymentTexts::text(PayText::EmailNoReply).toStdString();
        EXPECT_EQ(PaymentTexts::sendingTo("pat@ex.test"), c.sending);
        EXPECT_EQ(PaymentTexts::text(PayText::InvoiceIdMissing), c.noId);
        EXPECT_EQ(PaymentTexts::paymentCount(1), c.onePayment);
        EXPECT_EQ(PaymentTexts::paymentCount(3), c.threePayments);
    }
}

// The dashboard's captions, field labels, dates and empty lines read at 4.5:1 or better on its
// light grey page as on its cards; the amounts, badges and error lines keep their colours.
TEST_F(PaymentDashboardTest, CaptionsAndLabelsAreReadable) {
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();
    const auto faint = [&](const QStringList &kept) {
        QStringList found = testutil::faintTexts(&window, page);
        for (const QString &k : kept)
            found.removeIf([&](const QString &f) { return f.startsWith(QLatin1Char('"') + k + QLatin1Char('"')); });
        return found.join("\n").toStdString();
    };
    EXPECT_EQ(faint(QStringList{page->totalDueLabel()->text(), page->totalPaidLabel()->text()} + pd::texts(page, "agingBadge") +
                    pd::texts(page, "statusBadge")),
              "");

    backend.reply("fees_getPaymentHistory", pd::parse(R"({"success":true,"data":[
        {"amount":"150","payment_method":"card","payment_date":"2024-11-02 14:30:00","payment_reference":"REF-1","status":"completed",
         "notes":"March tuition"}]})"));
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("historyCount"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(faint(pd::texts(page, "paymentAmount") + pd::texts(page, "paymentStatus")), "");

    backend.reply("fees_getPaymentPlans", pd::parse(R"({"success":true,"data":[
        {"plan_name":"Tuition","status":"active","total_amount":3000,"paid_amount":1000,"next_due_date":"2025-03-05",
         "installments":[{"amount":1000,"status":"PAID","due_date":"2025-01-05","paid_date":"2025-01-04"}]}]})"));
    page->tabs()->setIndex(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("plansCount"); }));
    auto *tab = page->findChild<PaymentPlansTab *>();
    tab->toggle(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(faint(pd::texts(tab, "planStatus") + pd::texts(tab, "planRemaining") + pd::texts(tab, "installmentAmount") +
                    pd::texts(tab, "planPaid") + pd::texts(tab, "installmentStatus")),
              "");
}

// What the dashboard writes reads at 4.5:1 where it stands: the summary's red and green figures on
// their white card (which is drawn: a card named by its caller lost its box), the status and ageing
// badges' white words on their fills, and the buttons' white labels.
TEST_F(PaymentDashboardTest, WordsReadOnWhatTheyStandOn) {
    ParentPaymentDashboard *page = open();
    ASSERT_TRUE(page);
    QStringList faint;
    auto check = [&](const QString &what, const QColor &ink, const QColor &fill) {
        const double ratio = KitColors::contrastRatio(ink, fill);
        if (ratio < 4.5)
            faint << QStringLiteral("%1 at %2:1").arg(what).arg(ratio, 0, 'f', 2);
    };
    for (QLabel *figure : {page->totalDueLabel(), page->totalPaidLabel()})
        check(figure->objectName(), figure->palette().color(QPalette::WindowText), Qt::white);
    static const QRegularExpression fillOf(QStringLiteral("background: (#[0-9a-f]{8})"));
    for (const char *name : {"statusBadge", "agingBadge"})
        for (QLabel *badge : page->findChildren<QLabel *>(QString::fromLatin1(name)))
            check(badge->text(), Qt::white, QColor(fillOf.match(badge->styleSheet()).captured(1)));
    for (KButton *b : page->findChildren<KButton *>())
        if (b->isVisible() && b->labelColor() == QColor(Qt::white))
            check(b->objectName(), Qt::white, b->options().color);
    EXPECT_EQ(faint.join(QStringLiteral("; ")).toStdString(), "");

    // The summary sits on its white card, apart from the page's grey.
    QWidget *summary = page->findChild<QWidget *>("accountSummary");
    ASSERT_TRUE(summary);
    const QImage shot = summary->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 4), QColor(Qt::white));
}

namespace payment_dashboard_test {
struct PickerCall {
    QDate first, initial, last;
};
QList<PickerCall> pickerCalls;
QDate pickerAnswer;
QCoro::Task<std::optional<QDate>> recordingPicker(QDate first, QDate initial, QDate last) {
    pickerCalls.append({first, initial, last});
    co_return pickerAnswer;
}
} // namespace payment_dashboard_test

// The end date cannot be picked before the start date nor the start after the end: a range turned
// over read no invoice and said "No invoices found" as if the parent had none in those days.
TEST_F(PaymentDashboardTest, TheDateRangeCannotBePickedTurnedOver) {
    ParentPaymentDashboard *page = open();
    pd::pickerCalls.clear();
    PaymentUi::setDatePicker(pd::recordingPicker);
    pd::pickerAnswer = QDate(2026, 5, 22);
    page->findChild<QPushButton *>("startDateField")->click();
    waitForRequests(pd::kInvoices, 2);
    pd::pickerAnswer = QDate(2026, 7, 3);
    page->findChild<QPushButton *>("endDateField")->click();
    waitForRequests(pd::kInvoices, 3);
    page->findChild<QPushButton *>("startDateField")->click();
    waitForRequests(pd::kInvoices, 4);
    ASSERT_EQ(pd::pickerCalls.size(), 3);
    const QDate first(2020, 1, 1), last(2030, 1, 1);
    // Start with no end yet: the whole span, today first.
    EXPECT_EQ(pd::pickerCalls[0].first, first);
    EXPECT_EQ(pd::pickerCalls[0].initial, QDate(2026, 6, 1));
    EXPECT_EQ(pd::pickerCalls[0].last, last);
    // End after a start: from the start on.
    EXPECT_EQ(pd::pickerCalls[1].first, QDate(2026, 5, 22));
    EXPECT_EQ(pd::pickerCalls[1].initial, QDate(2026, 6, 1));
    EXPECT_EQ(pd::pickerCalls[1].last, last);
    // Start with an end: up to the end.
    EXPECT_EQ(pd::pickerCalls[2].first, first);
    EXPECT_EQ(pd::pickerCalls[2].initial, QDate(2026, 5, 22));
    EXPECT_EQ(pd::pickerCalls[2].last, QDate(2026, 7, 3));
}

// A payment made is in the history read before it: the history is read once per opening, so the
// parent saw the invoice paid and the payment missing from Payment History until Refresh.
TEST_F(PaymentDashboardTest, APaymentMadeIsInTheHistoryReadBeforeIt) {
    ParentPaymentDashboard *page = open();
    backend.reply("fees_getPaymentHistory", pd::parse(R"({"success":true,"data":[{"amount":150,"status":"completed"}]})"));
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->findChild<QLabel *>("historyCount"); }));
    page->tabs()->setIndex(0);
    backend.reply("fees_getPaymentHistory",
                  pd::parse(R"({"success":true,"data":[{"amount":100,"status":"completed"},{"amount":150,"status":"completed"}]})"));
    backend.reply(pd::kTx, pd::parse(R"({"success":false,"desc":"No Ozow"})"));
    backend.reply(pd::kProcess, pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?p2=INV-1"}})"));
    backend.reply(pd::kStatus, pd::parse(R"({"success":true,"data":{"is_paid":1}})"));
    button(page, "payNow")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
    KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    waitForRequests(pd::kInvoices, 2);
    waitForRequests("fees_getPaymentHistory", 2);
    page->tabs()->setIndex(1);
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *count = page->findChild<QLabel *>("historyCount");
        return count && count->text() == "2 Payments";
    }));
    EXPECT_EQ(pd::texts(page->historyArea(), "paymentAmount"), (QStringList{"R 100.00", "R 150.00"}));
}

// A date sent with its time zone is shown on the day it is here: "23:30Z" on 1 June is 2 June in
// South Africa, and "00:30+02:00" on 1 June was shown as 31 May.
TEST_F(PaymentDashboardTest, DatesWithATimeZoneShowTheirDayHere) {
    const LocalZone southAfrica("Africa/Johannesburg"); // UTC+2 all year
    struct Case {
        const char *sent;
        const char *shown;
    };
    const Case cases[] = {
        {"2026-06-01T23:30:00Z", "02 Jun 2026"},
        {"2026-06-01T21:59:59Z", "01 Jun 2026"},
        {"2026-06-01T00:30:00+02:00", "01 Jun 2026"},
        {"2026-05-31T23:30:00-01:00", "01 Jun 2026"},
        {"2026-06-01 23:30:00", "01 Jun 2026"},
        {"2026-06-01", "01 Jun 2026"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParentPaymentDashboard::formatDate(QString::fromLatin1(c.sent)), QString::fromLatin1(c.shown)) << c.sent;
    EXPECT_EQ(PaymentPlansTab::formatDate(QStringLiteral("2026-12-31T22:00:00.000000Z")), "01 Jan 2027");
}

// An arrow pressed from the keyboard up to the last or first page is off there: the keyboard
// waited on the list, so the next Space did nothing. It goes to the arrow going back.
TEST_F(PaymentDashboardTest, AnArrowPressedToTheEndHandsTheKeyboardToTheOtherOne) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ParentPaymentDashboard *page = open();
    const Json list = Json::array({pd::invoice(1, "PENDING", "100.00", "2026-06-01")});
    struct Case {
        const char *pressed;
        int landsOn;
        const char *keyboardOn;
    };
    const Case cases[] = {
        {"nextPage", 2, "nextPage"},         // a page between: the new arrow itself
        {"nextPage", 3, "previousPage"},     // the last page
        {"previousPage", 2, "previousPage"}, // back between
        {"previousPage", 1, "nextPage"},     // the first page
    };
    int loads = backend.count(pd::kInvoices);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pressed) + " to page " + std::to_string(c.landsOn));
        backend.reply(pd::kInvoices, pd::pageReply(list, c.landsOn, 3, 21));
        QPointer<KButton> arrow = button(page, c.pressed);
        ASSERT_TRUE(arrow && arrow->isEnabled());
        ASSERT_TRUE(testutil::waitUntil([&] { return arrow->isVisible(); }));
        arrow->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == arrow; }));
        QTest::keyClick(arrow, Qt::Key_Space);
        waitForRequests(pd::kInvoices, ++loads);
        ASSERT_TRUE(testutil::waitUntil([&] {
            KButton *now = button(page, c.keyboardOn);
            return (!arrow || !page->isAncestorOf(arrow)) && now && QApplication::focusWidget() == now;
        })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
        EXPECT_EQ(pd::texts(page, "pagingText"), QStringList{PaymentTexts::paging(c.landsOn, 3)});
    }
}

// Signed out and another parent signed in while the payment history or the plans were read: the
// last parent's payments and plans were shown to the next one. Such an answer is dropped and
// they are read again for whoever is signed in now.
TEST_F(PaymentDashboardTest, HistoryAndPlansAnsweredForTheLastUserAreNotShownToTheNext) {
    ParentPaymentDashboard *page = open();
    const StandInReply lastParents = StandInReply::json(pd::parse(R"({"success":true,"data":[{"amount":150,"status":"completed"}]})"));
    const StandInReply none = StandInReply::json(pd::parse(R"({"success":true,"data":[]})"));
    backend.replySequence("fees_getPaymentHistory", {lastParents, none});
    backend.hold("fees_getPaymentHistory"); // answered only once the next parent has signed in
    auto history = page->fetchPaymentHistory();
    waitForRequests("fees_getPaymentHistory", 1);
    signIn(QStringLiteral("next-parents-session"));
    backend.release("fees_getPaymentHistory");
    await(std::move(history));
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(page->history().isEmpty());
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentHistory") == 2; })); // read again for the next parent
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(page->history().isEmpty());

    const StandInReply lastPlans = StandInReply::json(pd::parse(R"({"success":true,"data":[{"plan_name":"Tuition"}]})"));
    backend.replySequence("fees_getPaymentPlans", {lastPlans, none});
    backend.hold("fees_getPaymentPlans"); // answered only once another parent has signed in
    PaymentPlansTab tab;
    waitForRequests("fees_getPaymentPlans", 1);
    signIn(QStringLiteral("another-parents-session"));
    backend.release("fees_getPaymentPlans");
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(tab.plans().isEmpty());
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getPaymentPlans") == 2 && !tab.isLoading(); }));
    EXPECT_TRUE(tab.plans().isEmpty());
}

// Another school chosen, or another parent signed in, while an invoice's PDF address or its
// e-mail was out, with the page still shown: the PDF was opened and the e-mail told as sent
// there. Neither is opened nor told at the school or session it was not asked for.
TEST_F(PaymentDashboardTest, APdfOrEmailAnsweredAfterTheSchoolOrSessionChangedIsNeitherOpenedNorTold) {
    ParentPaymentDashboard *page = open();
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    const QString sessions[] = {QString::fromLatin1(kToken), QStringLiteral("next-parents-session")};
    const QString schools[] = {QStringLiteral("88"), QStringLiteral("77")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        signIn(); // back at the first school, first session
        launcher->opened.clear();
        toaster.shown.clear();
        backend.reply("fees_getInvoicePdfUrl", pd::parse(R"({"success":true,"data":{"pdf_url":"https://files.example.test/inv-1.pdf"}})"));
        backend.hold("fees_getInvoicePdfUrl"); // answered only once the change is made
        auto download = page->handleDownloadPdf(inv);
        waitForRequests("fees_getInvoicePdfUrl", i + 1);
        signIn(sessions[i], schools[i]);
        backend.release("fees_getInvoicePdfUrl");
        await(std::move(download));
        EXPECT_TRUE(launcher->opened.isEmpty());
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();

        signIn();
        backend.reply("fees_emailInvoicePdf", pd::parse(R"({"success":true,"data":{"message":"Queued"}})"));
        backend.hold("fees_emailInvoicePdf"); // answered only once the change is made
        auto task = page->handleEmailInvoice(inv);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
        KitModal::top<InvoiceEmailDialog>()->field()->setText("pat@ex.test");
        KitModal::top<InvoiceEmailDialog>()->sendButton()->handleTap();
        waitForRequests("fees_emailInvoicePdf", i + 1);
        signIn(sessions[i], schools[i]);
        backend.release("fees_emailInvoicePdf");
        await(std::move(task));
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); })); // nothing left open over the next school
    }
}

// An Email Invoice dialog left open while another school was chosen: its Send mailed the last
// school's invoice through the next. It now sends nothing and the dialog goes.
TEST_F(PaymentDashboardTest, AnEmailDialogOpenedAtTheLastSchoolSendsNothingAtTheNext) {
    ParentPaymentDashboard *page = open();
    auto task = page->handleEmailInvoice(PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01")));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    KitModal::top<InvoiceEmailDialog>()->field()->setText("pat@ex.test");
    KitModal::top<InvoiceEmailDialog>()->sendButton()->handleTap();
    await(std::move(task));
    EXPECT_EQ(backend.count("fees_emailInvoicePdf"), 0);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// Pay Now while another school was chosen or another parent signed in, the page still shown: a
// confirmation left open paid the last school's invoice under the next one, and a payment answered
// late had its payment page opened and watched there. Nothing is sent, opened or told now.
TEST_F(PaymentDashboardTest, APaymentOutWhenTheSchoolOrSessionChangedIsNeitherSentOpenedNorTold) {
    ParentPaymentDashboard *page = open();
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "100.00", "2026-06-01"));
    const Json noOzow = pd::parse(R"({"success":false,"desc":"No Ozow"})");
    const Json ozow = pd::parse(R"({"success":true,"data":{"transaction_id":42,"invoice_number":"INV-1","payment_url":"https://pay.ozow.example.test/s?x=1"}})");
    const Json card = pd::parse(R"({"success":true,"data":{"payment_url":"https://paynow.example.test/site/paynow.aspx?p2=INV-1"}})");
    enum Stage { Confirming, OzowOut, CardOut };
    const QString sessions[] = {QString::fromLatin1(kToken), QStringLiteral("next-parents-session")};
    const QString schools[] = {QStringLiteral("88"), QStringLiteral("77")};
    for (const Stage stage : {Confirming, OzowOut, CardOut})
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(testing::Message() << "stage " << stage << " change " << i);
            signIn(); // back at the first school, first session
            launcher->opened.clear();
            toaster.shown.clear();
            backend.reply(pd::kTx, stage == OzowOut ? ozow : noOzow);
            backend.reply(pd::kProcess, card);
            const char *late = stage == OzowOut ? pd::kTx : pd::kProcess;
            backend.hold(late); // the payment answered only once the change is made
            const int txs = backend.count(pd::kTx), processed = backend.count(pd::kProcess);
            auto paying = page->handlePayment(inv);
            ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentConfirmationDialog>() != nullptr; }));
            if (stage == Confirming)
                signIn(sessions[i], schools[i]);
            KitModal::top<PaymentConfirmationDialog>()->confirmButton()->handleTap();
            if (stage == OzowOut)
                waitForRequests(pd::kTx, txs + 1);
            if (stage == CardOut)
                waitForRequests(pd::kProcess, processed + 1);
            if (stage != Confirming)
                signIn(sessions[i], schools[i]);
            backend.release(late);
            ASSERT_TRUE(testutil::settle());
            EXPECT_TRUE(launcher->opened.isEmpty()) << launcher->opened.join("|").toStdString();
            EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
            if (auto *watch = KitModal::top<PaymentPollingDialog>())
                watch->cancelButton()->handleTap();
            await(std::move(paying));
            EXPECT_EQ(backend.count(pd::kTx), txs + (stage == Confirming ? 0 : 1));
            EXPECT_EQ(backend.count(pd::kProcess), processed + (stage == CardOut ? 1 : 0));
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        }
}

// A refused invoice e-mail said "Failed to email invoice: Exception: Invalid response format" (the
// service reads the refusal's empty result as a bad reply); it says the backend's reason now, or
// the write's own failure when the backend gave none, and the dialog keeps the address. A reason
// the gateway has shown ("desc") is said once, not again after the page's lead.
TEST_F(PaymentDashboardTest, ARefusedInvoiceEmailSaysTheBackendsReason) {
    ParentPaymentDashboard *page = open();
    const PaymentInvoiceModel inv = PaymentInvoiceModel::fromJson(pd::invoice(1, "PENDING", "1", "2026-06-01"));
    auto task = page->handleEmailInvoice(inv);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<InvoiceEmailDialog>() != nullptr; }));
    QPointer<InvoiceEmailDialog> dialog = KitModal::top<InvoiceEmailDialog>();
    dialog->field()->setText("pat@ex.test");
    const struct {
        Json reply;
        const char *said;
    } cases[] = {
        {Json{{"success", false}, {"desc", "Mailbox full"}}, "Error: Mailbox full"},
        {Json{{"success", false}, {"message", "No such address"}}, "Error: Failed to email invoice: No such address"},
        {Json{{"success", false}}, "Error: Failed to email invoice: Failed to email invoice PDF"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        backend.reply("fees_emailInvoicePdf", c.reply);
        toaster.shown.clear();
        ASSERT_TRUE(dialog);
        dialog->sendButton()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && KitModal::openContents().size() == 1; }))
            << toastTexts().join("|").toStdString();
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(toastTexts(), QStringList{c.said});
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().size() == 1; }));
        ASSERT_EQ(KitModal::top<InvoiceEmailDialog>(), dialog.data());
        EXPECT_EQ(dialog->field()->text(), "pat@ex.test");
    }
    backend.reply("fees_emailInvoicePdf", pd::parse(R"({"success":true,"data":{"message":"Queued"}})"));
    dialog->sendButton()->handleTap();
    await(std::move(task));
}

// The dashboard still open once another school has been entered (a full switch, its steps run):
// the switch empties the invoices, and the page then said the school had none ('No invoices') and
// never read the new school's, also when its first read was still out then (dropped as the last
// school's). It reads them: school 501 has one invoice, school 502 two.
TEST_F(PaymentDashboardTest, TheDashboardOpenOverASchoolSwitchShowsTheNextSchoolsInvoices) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, pd::kInvoices, [](int n) {
        Json list = Json::array();
        for (int i = 1; i <= n; ++i)
            list.push_back(pd::invoice(100 * n + i, "PENDING", "100.00", QStringLiteral("2026-06-01")));
        return Json{{"invoices", list}, {"pagination", Json{{"current_page", 1}, {"total_pages", 1}, {"total_records", n}}}};
    });
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"parent payments", pd::kInvoices, [] { return new ParentPaymentDashboard; },
         [](QWidget *p) { return QString::number(pd::texts(p, "invoiceTitle").size()) + " invoices"; }, "1 invoices", "2 invoices"},
    });
}
