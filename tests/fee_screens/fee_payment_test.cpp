// The fee payment screen against the stand-in backend: the open invoices and the card tap, the
// amount checks, the exact fields of its three form posts, the online payment confirmed by the
// backend, and paying at school only with the backend's own reference.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "answers_util.h"
#include "accessibility_audit.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/settings/localization_controller.h"
#include "fee_screens_fixture.h"
#include "utils/http_service.h"
#include "views/fees/fee_tap_card.h"
#include "views/fees/fees_dashboard.h"
#include "views/fees/fees_history.h"
#include "views/fees/fees_payment.h"
#include "views/fees/fees_statements.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/manual_payment_instructions.h"
#include "widgets/payments/payment_method_selector.h"
#include "widgets/payments/payment_polling_dialog.h"

namespace fee_payment_test {
using Fields = QList<QPair<QString, QString>>;
const char *kSettings = "services/fees/getSettings.php";
const char *kStatus = "/api_web/services/payments/checkInvoiceStatus.php";
Json items() {
    return parseJson(QByteArray(R"J({"success": true, "data": [
        {"id": 102, "name": "Term 2 tuition (INV-0102)", "amount": "R 2,775.00", "due_date": "2025-04-30"},
        {"id": 103, "name": "Grade 4 camp (INV-0103)", "amount": "R1,500.00", "due_date": "2025-05-31"}]})J"));
}
Json gateway(const char *type) { return Json{{"success", true}, {"data", Json{{"payment_gateway_type", type}}}}; }
} // namespace fee_payment_test

namespace fpt = fee_payment_test;

class FeePaymentTest : public FeeScreensTest {
protected:
    FeesPayment *openPayment(const char *gatewayType = "both") {
        backend.reply(fpt::kSettings, fpt::gateway(gatewayType));
        backend.reply("fees_getInvoices", fpt::items());
        auto *page = open<FeesPayment>("/fees_payment");
        if (page) {
            testutil::waitOrEnd([&] { return !page->isBusy() && !page->methodSelector()->isLoading() && page->feeCards().size() == 2; }, "the payment page to load");
        }
        return page;
    }
    bool waitIdle(FeesPayment *page) {
        return testutil::waitUntil([&] { return !page->isBusy(); });
    }
};

TEST_F(FeePaymentTest, LoadsOpenInvoicesAndACardFillsTheForm) {
    {
        FeesPayment unread; // before its first read: the spinner, not "All fees are up to date!"
        EXPECT_TRUE(unread.isBusy());
        EXPECT_EQ(unread.findChild<QLabel *>("paymentNoFees"), nullptr);
    }
    auto *page = openPayment();
    ASSERT_TRUE(page);
    EXPECT_EQ(backend.last("fees_getInvoices")->fields,
              (fpt::Fields{{"path", "fees_getInvoices"}, {"SID", "77"}, {"UID", "31"}, {"status", "pending,partially_paid,overdue"}, {"token", kToken}}));
    page->feeCards()[1]->tap();
    EXPECT_EQ(page->amountController()->text(), "1500.00"); // "R1,500.00" without the R and the comma
    EXPECT_EQ(page->referenceController()->text(), "Grade 4 camp (INV-0103)");
    EXPECT_EQ(page->selectedInvoiceId(), "103");
    EXPECT_EQ(page->feeCards()[1]->borderWidth(), 2);
    EXPECT_EQ(page->feeCards()[0]->borderWidth(), 0);
    EXPECT_TRUE(toastTexts().contains("Success: Payment details filled automatically"));
    page->feeCards()[0]->tap();
    EXPECT_EQ(page->amountController()->text(), "2775.00");
    EXPECT_EQ(page->feeCards()[0]->borderWidth(), 2);
    EXPECT_EQ(page->payButton()->text(), "Proceed to Payment");
    EXPECT_TRUE(page->netcashChip()->isVisibleTo(page));

    struct Case {
        const char *shown, *field;
    };
    for (const Case c : {Case{"R 1,500.00", "1500.00"}, Case{"R1,500.00", "1500.00"}, Case{"1500", "1500"}, Case{"", ""}})
        EXPECT_EQ(FeesPayment::amountForField(c.shown), c.field) << c.shown;

    // Load replies that are not a clean list leave no cards, and say the fees could not be read:
    // never "All fees are up to date!".
    for (const char *body : {R"J({"success":"true","data":[{"id":1}]})J", R"J({"success":false})J", "not json", R"J({"success":true,"data":{"id":1}})J",
                             R"J({"success":true,"data":[{"id":1},"x"]})J"}) {
        backend.replyRaw("fees_getInvoices", 200, body);
        await(page->loadFeeStructures());
        EXPECT_TRUE(page->openItems().empty()) << body;
        EXPECT_TRUE(page->loadFailed()) << body;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(page->findChild<QLabel *>("paymentLoadError")) << body;
        EXPECT_FALSE(page->findChild<QLabel *>("paymentNoFees")) << body;
    }
    backend.dropConnection("fees_getInvoices");
    await(page->loadFeeStructures());
    EXPECT_TRUE(page->findChild<QLabel *>("paymentLoadError"));
    // Retry reads again; a confirmed empty list is the only "No outstanding fees found".
    backend.reset();
    backend.reply("fees_getInvoices", Json{{"success", true}, {"data", Json::array()}});
    page->findChild<KButton *>("paymentLoadRetry")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoices") == 1 && !page->isBusy(); }));
    EXPECT_FALSE(page->loadFailed());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the cards box's last contents
    EXPECT_TRUE(page->findChild<QLabel *>("paymentNoFees"));
    EXPECT_FALSE(page->findChild<QLabel *>("paymentLoadError"));
}

// Enter on a card fills the form and leaves the keyboard on that card (made anew with the blue
// border): the focus went with the old card, and the next Tab started at the top of the window.
// The list read again (its cards made anew, in the reply's order) keeps it on that invoice's card.
TEST_F(FeePaymentTest, EnterOnACardKeepsTheKeyboardThere) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->feeCards()[1]->isVisible(); })); // the layout shows new cards from the event loop
    page->feeCards()[1]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), page->feeCards()[1]);
    QTest::keyClick(page->feeCards()[1], Qt::Key_Return);
    EXPECT_EQ(page->selectedInvoiceId(), "103");
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == page->feeCards()[1]; }));
    EXPECT_EQ(page->feeCards()[1]->borderWidth(), 2);

    Json reversed = fpt::items();
    std::reverse(reversed["data"].begin(), reversed["data"].end());
    backend.reply("fees_getInvoices", reversed);
    const QPointer<FeeTapCard> before = page->feeCards()[1];
    await(page->loadFeeStructures());
    ASSERT_EQ(page->feeCards().size(), 2);
    EXPECT_TRUE(!before || !before->parent()); // made anew: the old card was taken out
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == page->feeCards()[0]; }));
    EXPECT_EQ(page->feeCards()[0]->borderWidth(), 2); // invoice 103, first now
}

// The pay button goes off while a payment is out: pressed from the keyboard, the keyboard waits
// beside it (on no other control: not on a payment method, where the next Space or arrow would
// choose another) and is on the button again when the payment is told, for a second try.
TEST_F(FeePaymentTest, APaymentPressedFromTheKeyboardKeepsTheKeyboardOnTheButton) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char *method, *action;
    };
    for (const Case c : {Case{"netcash", "fees_processNetcashPayment"}, Case{"manual", "payments_initiatePayment"}}) {
        page->methodSelector()->selectMethod(c.method);
        page->amountController()->setText("250");
        StandInReply refusal = StandInReply::json(Json{{"success", false}, {"desc", "Closed for the holidays"}});
        refusal.delayMs = 300;
        backend.replySequence(c.action, {refusal});
        page->payButton()->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), page->payButton()) << c.method;
        QTest::keyClick(page->payButton(), Qt::Key_Space);
        ASSERT_TRUE(page->isBusy()) << c.method;
        QWidget *meanwhile = QApplication::focusWidget();
        EXPECT_TRUE(meanwhile && !qobject_cast<PaymentMethodOption *>(meanwhile) && !qobject_cast<QLineEdit *>(meanwhile) &&
                    page->isAncestorOf(meanwhile))
            << c.method << " " << (meanwhile ? meanwhile->metaObject()->className() : "none");
        ASSERT_TRUE(waitIdle(page)) << c.method;
        EXPECT_TRUE(toastTexts().contains("Error: Error processing payment: Closed for the holidays")) << c.method;
        EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == page->payButton(); })) << c.method;
    }
}

// The card the form was filled from is told apart by its blue border, and to a screen reader by
// its checked state; the others are not checked.
TEST_F(FeePaymentTest, AScreenReaderHearsWhichInvoiceTheFormIsFor) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    auto checkedStates = [&] {
        QList<bool> out;
        for (FeeTapCard *card : page->feeCards()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card);
            EXPECT_TRUE(a && a->state().checkable);
            out << (a && a->state().checked);
        }
        return out;
    };
    EXPECT_EQ(checkedStates(), (QList<bool>{false, false}));
    page->feeCards()[1]->tap();
    EXPECT_EQ(checkedStates(), (QList<bool>{false, true}));
    page->feeCards()[0]->tap();
    EXPECT_EQ(checkedStates(), (QList<bool>{true, false}));
}

// Two reads of the open invoices out at once (a reload after a payment while another is out):
// only the newer one's reply is shown, whichever comes last.
TEST_F(FeePaymentTest, AnOlderReadAnsweredLastDoesNotReplaceTheNewerList) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    backend.replySequence("fees_getInvoices", {StandInReply::json(fpt::items()),
                                               StandInReply::json(Json{{"success", true}, {"data", Json::array({fpt::items()["data"][0]})}})});
    backend.holdNth("fees_getInvoices"); // the older read's, answered once the newer is in
    const int before = backend.count("fees_getInvoices");
    fireAndForget(page->loadFeeStructures(), "older read");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isBusy() && backend.count("fees_getInvoices") == before + 1; }));
    await(page->loadFeeStructures());
    EXPECT_EQ(page->openItems().size(), 1u);
    backend.release("fees_getInvoices");
    EXPECT_TRUE(testutil::waitForAnswers()); // the older reply lands
    EXPECT_EQ(page->openItems().size(), 1u);
    EXPECT_FALSE(page->isBusy());
}

// Open invoices answered after another school was chosen are the last school's: they are not
// offered there, where a tap and Proceed would pay one of them under the new school, but said as
// not read.
TEST_F(FeePaymentTest, InvoicesAnsweredForTheSchoolLeftAreNotOffered) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    backend.replySequence("fees_getInvoices", {StandInReply::json(fpt::items())});
    backend.holdNth("fees_getInvoices"); // answered once another school is chosen
    auto reading = page->loadFeeStructures();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoices") == 2; }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
    backend.release("fees_getInvoices");
    await(std::move(reading));
    EXPECT_TRUE(page->loadFailed());
    EXPECT_TRUE(page->openItems().empty());
    EXPECT_TRUE(page->feeCards().isEmpty());
}

TEST_F(FeePaymentTest, AmountsAreCheckedBeforeAnythingIsSent) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    struct Case {
        const char *amount, *message;
    };
    for (const Case c : {Case{"", "Error: Please enter an amount"}, Case{"0", "Error: Please enter a valid amount"},
                         Case{"-5", "Error: Please enter a valid amount"}, Case{"abc", "Error: Please enter a valid amount"},
                         Case{"1,500", "Error: Please enter a valid amount"}, Case{"1e3", "Error: Please enter a valid amount"},
                         Case{"12.345", "Error: Please enter a valid amount"}}) {
        toaster.shown.clear();
        page->amountController()->setText(c.amount);
        auto *pay = page->findChild<QAbstractButton *>("paymentProceed");
        ASSERT_TRUE(pay);
        pay->setFocus(Qt::TabFocusReason);
        await(page->proceedToPayment());
        EXPECT_EQ(toastTexts(), QStringList{c.message}) << c.amount;
        // The amount takes the keyboard (it stayed on Proceed) and says why; what was typed stays.
        QWidget *amount = page->findChild<KTextField *>("paymentAmount")->editor();
        EXPECT_EQ(amount->window()->focusWidget(), amount) << c.amount;
        EXPECT_EQ(amount->accessibleDescription(), QString::fromUtf8(c.message).mid(7)) << c.amount;
        EXPECT_EQ(page->amountController()->text(), c.amount);
    }
    EXPECT_EQ(backend.count("fees_processNetcashPayment"), 0);
    EXPECT_EQ(backend.count("payments_initiatePayment"), 0);
    EXPECT_EQ(FeesPayment::parseAmount(" 99.5 "), Money::fromCents(9950));
}

// The school's accepted methods come after its open invoices (a slow settings read): until they
// are read no payment starts, so a school taking office payments only is never sent an online one.
TEST_F(FeePaymentTest, NoPaymentStartsBeforeTheSchoolsMethodsAreRead) {
    backend.reply(fpt::kSettings, fpt::gateway("manual"));
    backend.hold(fpt::kSettings); // the methods, read only once a payment has been tried
    backend.reply("fees_getInvoices", fpt::items());
    backend.reply("payments_initiatePayment", parseJson(QByteArray(R"J({"success":true,"data":{"invoice_number":"SCH-1"}})J")));
    auto *page = open<FeesPayment>("/fees_payment");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isBusy() && page->feeCards().size() == 2; }));
    ASSERT_TRUE(page->methodSelector()->isLoading());
    page->feeCards()[0]->tap();
    EXPECT_TRUE(page->payButton()->options().disabled);
    page->payButton()->handleTap();
    await(page->proceedToPayment());
    EXPECT_EQ(backend.count("fees_processNetcashPayment"), 0);
    EXPECT_EQ(backend.count("payments_initiatePayment"), 0);
    backend.release(fpt::kSettings);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->methodSelector()->isLoading(); }));
    EXPECT_EQ(page->paymentMethod(), "manual");
    EXPECT_EQ(page->payButton()->text(), "Submit - Pay at School");
    EXPECT_FALSE(page->payButton()->options().disabled);
    await(page->proceedToPayment());
    EXPECT_EQ(backend.count("payments_initiatePayment"), 1);
    EXPECT_EQ(backend.count("fees_processNetcashPayment"), 0);
}

// A school whose accepted methods are none the screen knows offers no option: no payment goes out
// by the default online method the school did not offer, and the page says why.
TEST_F(FeePaymentTest, NoPaymentGoesOutByAMethodTheSchoolDoesNotOffer) {
    auto *page = openPayment("cash_only");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->methodSelector()->option("netcash"));
    EXPECT_FALSE(page->methodSelector()->option("manual"));
    auto *none = page->findChild<QLabel *>("paymentMethodNone");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isVisibleTo(page));
    EXPECT_EQ(none->text(), "No payment method is available for this school. Please contact the school office.");
    page->feeCards()[0]->tap();
    EXPECT_TRUE(page->payButton()->options().disabled);
    await(page->proceedToPayment());
    EXPECT_EQ(backend.count("fees_processNetcashPayment"), 0);
    EXPECT_EQ(backend.count("payments_initiatePayment"), 0);
    // The methods the school does offer are not held back.
    for (const char *type : {"netcash", "both", "manual"}) {
        auto *offered = openPayment(type);
        ASSERT_TRUE(offered);
        EXPECT_FALSE(offered->payButton()->options().disabled) << type;
        EXPECT_FALSE(offered->findChild<QLabel *>("paymentMethodNone")->isVisibleTo(offered)) << type;
    }
}

// Editing a filled-in amount keeps its decimal point, so the amount sent is the one shown.
TEST_F(FeePaymentTest, EditingTheFilledAmountKeepsItsCents) {
    auto *page = openPayment("manual");
    ASSERT_TRUE(page);
    page->feeCards()[0]->tap();
    auto *line = qobject_cast<QLineEdit *>(page->findChild<KTextField *>("paymentAmount")->editor());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "2775.00");
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(line->text(), "2775.0");
    EXPECT_EQ(page->amountController()->text(), "2775.0");
    QTest::keyClicks(line, "5");
    EXPECT_EQ(page->amountController()->text(), "2775.05");
    backend.reply("payments_initiatePayment", Json{{"success", false}, {"desc", "Office closed"}});
    await(page->proceedToPayment());
    EXPECT_EQ(backend.last("payments_initiatePayment")->field("total_amount"), "2775.05");
}

// A language chosen while the payment screen is open underneath the payment history: both kept
// "Amount" and "Due Date" in the old language until reopened. The amount typed, the invoice chosen
// and the keyboard's place stay.
TEST_F(FeePaymentTest, CaptionsFollowALanguageSwitchAndTheFormStays) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    auto *page = openPayment("manual");
    ASSERT_TRUE(page);
    page->feeCards()[1]->tap();
    auto *line = qobject_cast<QLineEdit *>(page->findChild<KTextField *>("paymentAmount")->editor());
    ASSERT_TRUE(line);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, "5");
    backend.reply("fees_getPaymentHistory", parseJson(QByteArray(R"J({"success": true, "data": [
        {"payment_id": 1, "invoice_number": "INV-7", "amount": 300, "payment_method": "eft", "payment_date": "2025-02-01", "status": "completed"}]})J")));
    // Opened over the form, which stays on the stack (replacing every page would delete it).
    fireAndForget(Navigator::instance().toNamed(QStringLiteral("/fees_history")), "history");
    auto *history = waitForPage<FeesHistory>();
    ASSERT_TRUE(history);
    ASSERT_TRUE(testutil::waitUntil([&] { return history->cardState() == "list"; }));
    auto texts = [](QWidget *w, const char *name) {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>(name))
            out << l->text();
        return out;
    };
    EXPECT_EQ(texts(page, "paymentAmountCaption"), (QStringList{"Amount", "Amount"}));
    EXPECT_EQ(texts(history, "historyAmountCaption"), QStringList{"Amount"});
    QWidget *focused = QApplication::focusWidget();

    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    EXPECT_EQ(texts(page, "paymentAmountCaption"), (QStringList{"Bedrag", "Bedrag"}));
    EXPECT_EQ(texts(page, "paymentDueCaption"), (QStringList{"Vervaldatum", "Vervaldatum"}));
    EXPECT_EQ(texts(history, "historyAmountCaption"), QStringList{"Bedrag"});
    EXPECT_EQ(page->amountController()->text(), "1500.05");
    EXPECT_EQ(page->selectedInvoiceId(), "103");
    EXPECT_EQ(page->feeCards()[1]->borderWidth(), 2);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    loc.appliedLocale.set(QLocale(QLocale::English));
}

TEST_F(FeePaymentTest, OnlinePaymentOpensThePageAndWaitsForTheBackend) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    page->feeCards()[1]->tap();
    backend.reply("fees_processNetcashPayment",
                  parseJson(QByteArray(R"J({"success":true,"data":{"payment_url":"https://pay.example.test/nc?x=1","invoice_number":"NC-9"}})J")));
    backend.reply(fpt::kStatus, parseJson(QByteArray(R"J({"success":true,"data":{"is_paid":true}})J")));
    page->payButton()->handleTap();
    EXPECT_EQ(page->payButton()->text(), "Processing...");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    EXPECT_EQ(backend.last("fees_processNetcashPayment")->fields,
              (fpt::Fields{{"path", "fees_processNetcashPayment"}, {"invoice_id", "103"}, {"amount", "1500.0"}, {"SID", "77"},
                           {"parent_id", "31"}, {"notes", "Grade 4 camp (INV-0103)"}, {"token", kToken}}));
    EXPECT_EQ(launcher->opened, QStringList{"https://pay.example.test/nc?x=1"});
    EXPECT_EQ(launcher->modes.value(0), LaunchMode::ExternalApplication);
    EXPECT_TRUE(toastTexts().contains("Success: Complete payment in your browser. Your fees will be updated automatically."));
    const int loads = backend.count("fees_getInvoices");
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(waitIdle(page));
    EXPECT_EQ(backend.last(fpt::kStatus)->field("invoice_number"), "NC-9");
    EXPECT_EQ(backend.count("fees_getInvoices"), loads + 1);
    EXPECT_EQ(page->amountController()->text(), "");
    EXPECT_EQ(page->referenceController()->text(), "");
    EXPECT_EQ(page->selectedInvoiceId(), "");
    EXPECT_FALSE(consoleHasSecret());

    // Without an invoice number in the reply, the paid invoice leaving the open list confirms it.
    page->feeCards()[0]->tap();
    backend.reply("fees_processNetcashPayment", parseJson(QByteArray(R"J({"success":true,"data":{"payment_url":"https://pay.example.test/nc2"}})J")));
    page->payButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    backend.reply("fees_getInvoices", parseJson(QByteArray(R"J({"success":true,"data":[{"id":103,"name":"x","amount":"R 1","due_date":""}]})J")));
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(waitIdle(page));
    EXPECT_EQ(page->openItems().size(), 1u);
    EXPECT_EQ(backend.last("fees_processNetcashPayment")->field("notes"), "Term 2 tuition (INV-0102)");
}

// A part payment leaves its invoice open, owing less: that confirms it, as the invoice leaving the
// list does; the invoice listed owing as much as before is not yet paid.
TEST_F(FeePaymentTest, APartPaymentIsConfirmedByItsInvoiceOwingLess) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    page->feeCards()[0]->tap(); // R 2,775.00 owed
    page->amountController()->setText("775");
    backend.reply("fees_processNetcashPayment", parseJson(QByteArray(R"J({"success":true,"data":{"payment_url":"https://pay.example.test/nc3"}})J")));
    page->payButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    auto *watch = KitModal::top<PaymentPollingDialog>();
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return watch->checks() == 1 && !watch->isChecking(); }));
    EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), watch); // still R 2,775.00: not paid yet
    backend.reply("fees_getInvoices", parseJson(QByteArray(R"J({"success": true, "data": [
        {"id": 102, "name": "Term 2 tuition (INV-0102)", "amount": "R 2,000.00", "due_date": "2025-04-30"},
        {"id": 103, "name": "Grade 4 camp (INV-0103)", "amount": "R1,500.00", "due_date": "2025-05-31"}]})J")));
    Clock::advance(PaymentPollingDialog::kIntervalMs);
    ASSERT_TRUE(waitIdle(page));
    EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
    for (const QString &t : toastTexts())
        EXPECT_FALSE(t.startsWith("Payment Processing")) << t.toStdString();
    EXPECT_EQ(page->feeCards().size(), 2);
    EXPECT_EQ(page->amountController()->text(), "");
}

// Verifying Payment closed with Cancel before the backend confirmed the payment says, as when its
// checks run out, that it may still be processing: the browser's payment page may still be paid
// there, and the invoice read again is still listed until it is.
TEST_F(FeePaymentTest, AWatchCancelledUnconfirmedSaysThePaymentMayStillBeProcessing) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    page->feeCards()[1]->tap();
    backend.reply("fees_processNetcashPayment",
                  parseJson(QByteArray(R"J({"success":true,"data":{"payment_url":"https://pay.example.test/nc?x=1","invoice_number":"NC-9"}})J")));
    const int loads = backend.count("fees_getInvoices");
    page->payButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
    KitModal::top<PaymentPollingDialog>()->cancelButton()->handleTap();
    ASSERT_TRUE(waitIdle(page));
    EXPECT_TRUE(toastTexts().contains(
        "Payment Processing: Your payment may still be processing. It will be confirmed automatically once complete."));
    EXPECT_EQ(backend.count("fees_getInvoices"), loads + 1);
    EXPECT_EQ(page->feeCards().size(), 2);
}

// A payment page whose address came back after the page had gone (closed, signed out) is not opened.
TEST_F(FeePaymentTest, APaymentPageIsNotOpenedAfterThePageHasGone) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    page->feeCards()[1]->tap();
    backend.reply("fees_processNetcashPayment",
                  parseJson(QByteArray(R"J({"success":true,"data":{"payment_url":"https://pay.example.test/nc?x=1","invoice_number":"NC-9"}})J")));
    backend.delay("fees_processNetcashPayment", 300);
    auto paying = page->proceedToPayment();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_processNetcashPayment") == 1; }));
    QPointer<FeesPayment> alive(page);
    Navigator::instance().resetForTests(); // as a sign-out's closing every page
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(alive);
    await(std::move(paying));
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
}

TEST_F(FeePaymentTest, TheReferenceGoesOutAsTypedAndBlanksAloneAreNone) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    page->amountController()->setText("250");
    const QPair<QString, QString> cases[] = {
        {"", "School fee payment"},
        {"   ", "School fee payment"},
        {"\t \u3000", "School fee payment"},
        {"<b>Term 2</b> & camp", "<b>Term 2</b> & camp"},
        {QString::fromUtf8("Sipho's fees 🎒"), QString::fromUtf8("Sipho's fees 🎒")},
        {QString::fromUtf8("رسوم المدرسة"), QString::fromUtf8("رسوم المدرسة")},
        {" INV-0102 ", " INV-0102 "},
    };
    for (const auto &[typed, sent] : cases) {
        backend.reply("fees_processNetcashPayment", Json{{"success", false}, {"desc", "Card declined"}});
        page->referenceController()->setText(typed);
        await(page->proceedToPayment());
        ASSERT_TRUE(backend.last("fees_processNetcashPayment")) << typed.toStdString();
        EXPECT_EQ(backend.last("fees_processNetcashPayment")->field("notes"), sent) << typed.toStdString();
        EXPECT_EQ(page->referenceController()->text(), typed);
    }
}

TEST_F(FeePaymentTest, OnlineFailuresKeepTheForm) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    page->amountController()->setText("250");
    struct Case {
        const char *body, *message;
        int status = 200;
    };
    const Case cases[] = {
        {R"J({"success":false,"desc":"Card declined"})J", "Error: Error processing payment: Card declined"},
        {R"J({"success":false,"message":"Closed"})J", "Error: Error processing payment: Closed"},
        {R"J({"success":false,"desc":""})J", "Error: Error processing payment: Failed to initiate payment"},
        {R"J({"success":"true","data":{"payment_url":"https://pay.example.test/a"}})J", "Error: Error processing payment: Failed to initiate payment"},
        {R"J({"success":true,"data":{}})J", "Error: Error processing payment: The reply has no payment page address"},
        {R"J({"success":true,"data":{"payment_url":"javascript:alert(1)"}})J", "Error: Error processing payment: The payment page address is not allowed"},
        {R"J({"success":true,"data":{"payment_url":"ftp://pay.example.test/x"}})J", "Error: Error processing payment: The payment page address is not allowed"},
        // A page of the server's instead of the reply: said in words, not as the parser's text, and
        // in the words every screen uses for it.
        {"<html><body>Service Unavailable</body></html>",
         "Error: Error processing payment: The server's reply could not be read. Please try again."},
        {"<html><body>Internal Server Error</body></html>",
         "Error: Error processing payment: The server had a problem. Please try again later.", 500},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        backend.replyRaw("fees_processNetcashPayment", c.status, c.body, c.body[0] == '<' ? "text/html" : "application/json");
        await(page->proceedToPayment());
        EXPECT_EQ(toastTexts(), QStringList{c.message}) << c.body;
        EXPECT_EQ(page->amountController()->text(), "250");
        EXPECT_FALSE(page->isBusy());
    }
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_EQ(backend.last("fees_processNetcashPayment")->field("notes"), "School fee payment");
    EXPECT_EQ(backend.last("fees_processNetcashPayment")->field("invoice_id"), "");

    // Nothing listens: said as every screen says a server that could not be reached.
    backend.stop();
    toaster.shown.clear();
    await(page->proceedToPayment());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Error processing payment: Could not reach the server. Please check your connection and try again."});
    EXPECT_EQ(page->amountController()->text(), "250");
    EXPECT_FALSE(page->isBusy());
}

TEST_F(FeePaymentTest, OnlinePaymentWhoseReplyWasLostIsNotOfferedAgain) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    // A proxy's time-out and a reply broken off after its status: the payment may be recorded.
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    StandInReply brokenOff = StandInReply::json(Json{{"success", true}, {"data", Json{{"payment_url", "https://pay.example.test/nc"}}}});
    brokenOff.truncate = true;
    for (const StandInReply &lost : {gatewayTimeout, brokenOff}) {
        toaster.shown.clear();
        page->feeCards()[1]->tap();
        toaster.shown.clear();
        backend.replySequence("fees_processNetcashPayment", {lost});
        const int sent = backend.count("fees_processNetcashPayment");
        const int loads = backend.count("fees_getInvoices");
        await(page->proceedToPayment());
        EXPECT_EQ(backend.count("fees_processNetcashPayment"), sent + 1) << lost.status;
        EXPECT_EQ(toastTexts(), QStringList{"Info: No reply came in time: your payment may have been started, but its payment page was not "
                                            "opened and nothing was charged. Please check your outstanding fees before starting another payment."})
            << lost.status;
        // No form is kept to record it a second time, and the open invoices are read again.
        EXPECT_EQ(page->amountController()->text(), "") << lost.status;
        EXPECT_EQ(page->selectedInvoiceId(), "") << lost.status;
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoices") == loads + 1; })) << lost.status;
        ASSERT_TRUE(waitIdle(page));
    }
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(FeePaymentTest, PayAtSchoolNeedsTheBackendsReference) {
    auto *page = openPayment("manual");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->paymentMethod(), "manual");
    EXPECT_EQ(page->payButton()->text(), "Submit - Pay at School");
    EXPECT_FALSE(page->netcashChip()->isVisibleTo(page));
    page->amountController()->setText("1500");
    struct Case {
        const char *body, *message;
    };
    const Case refused[] = {
        {R"J({"success":false,"desc":"Office closed"})J", "Error: Error processing payment: Office closed"},
        {R"J({"data":{"invoice_number":"FEE-1"}})J", "Error: Error processing payment: Failed to initiate payment"},
    };
    for (const Case &c : refused) {
        toaster.shown.clear();
        backend.replyRaw("payments_initiatePayment", 200, c.body);
        await(page->proceedToPayment());
        EXPECT_EQ(toastTexts(), QStringList{c.message}) << c.body;
        EXPECT_EQ(Navigator::instance().currentRoute(), "/fees_payment");
        EXPECT_EQ(page->amountController()->text(), "1500");
    }
    EXPECT_EQ(backend.last("payments_initiatePayment")->fields,
              (fpt::Fields{{"path", "payments_initiatePayment"}, {"SID", "77"}, {"UID", "31"}, {"purchase_type", "school_fees"},
                           {"total_amount", "1500.0"}, {"invoice_id", ""}, {"payment_method", "manual"}, {"notes", "School fee payment"},
                           {"token", kToken}}));
    // Taken without a reference: recorded, so no error and no kept form to send again.
    for (const char *body : {R"J({"success":true,"message":"Recorded"})J", R"J({"success":true,"data":{"invoice_number":""}})J"}) {
        toaster.shown.clear();
        page->amountController()->setText("1500");
        backend.replyRaw("payments_initiatePayment", 200, body);
        await(page->proceedToPayment());
        EXPECT_EQ(toastTexts(), QStringList{"Success: Your payment was recorded. The school office will give you its payment reference."}) << body;
        EXPECT_EQ(Navigator::instance().currentRoute(), "/fees_payment");
        EXPECT_EQ(page->amountController()->text(), "");
        ASSERT_TRUE(waitIdle(page)); // the open invoices are read again before another payment
    }
    page->amountController()->setText("1500");

    backend.reply("payments_initiatePayment", parseJson(QByteArray(R"J({"success":true,"data":{"invoice_number":"SCH-4411"}})J")));
    await(page->proceedToPayment());
    auto *instructions = testutil::waitUntil([] { return Navigator::instance().currentPage()->findChild<ManualPaymentInstructions *>() != nullptr; })
                             ? Navigator::instance().currentPage()->findChild<ManualPaymentInstructions *>()
                             : nullptr;
    ASSERT_TRUE(instructions);
    EXPECT_EQ(instructions->referenceLabel()->text(), "SCH-4411");
    // The page scrolls the whole of them: no inner scroll of a few lines' height over an empty
    // page, with the steps and "Done" below it.
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        window.resize(size);
        EXPECT_TRUE(testutil::waitUntil([&] { return instructions->findChild<QScrollArea *>()->verticalScrollBar()->maximum() == 0; }))
            << size.width();
    }
    window.resize(900, 900);
    QStringList texts;
    for (QLabel *l : instructions->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("R 1500.00"));
    EXPECT_TRUE(texts.contains("School fee payment"));
    instructions->doneButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == page; }));
    EXPECT_EQ(page->amountController()->text(), "");
    EXPECT_FALSE(consoleHasSecret());
}

// The pay-at-school order is numbered while something lies over the payment page (a dialog, or a
// page the user went on to): the instructions never open over that entry, only over the payment
// page once it is on top again.
TEST_F(FeePaymentTest, PayAtSchoolInstructionsOpenOverThePaymentPageOnly) {
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "a dialog over it" : "a page opened from it");
        auto *page = openPayment("manual");
        ASSERT_TRUE(page);
        Navigator &nav = Navigator::instance();
        page->amountController()->setText("1500");
        backend.reply("payments_initiatePayment", parseJson(QByteArray(R"J({"success":true,"data":{"invoice_number":"SCH-4411"}})J")));
        backend.delay("payments_initiatePayment", 300);
        fireAndForget(page->proceedToPayment(), "pay");
        QPointer<QWidget> cover;
        if (dialog)
            fireAndForget(nav.showDialog(cover = new QLabel("over")), "cover");
        else
            fireAndForget(nav.push([&cover] { return cover = new QLabel("next"); }), "cover");
        EXPECT_TRUE(testutil::waitForAnswers()); // the reply has come
        EXPECT_EQ(nav.topWidget(), cover.data());
        nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() && nav.currentPage()->findChild<ManualPaymentInstructions *>(); }));
        EXPECT_EQ(nav.currentPage()->findChild<ManualPaymentInstructions *>()->referenceLabel()->text(), "SCH-4411");
        nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page; }));
        backend.delay("payments_initiatePayment", 0);
    }
}

// A numbered pay-at-school order is made: the form is cleared and the open invoices read again
// however the instructions are left (Done, or the back arrow and Escape), so the payment page
// never comes back with the paid invoice chosen and its amount filled, ready to be sent again.
TEST_F(FeePaymentTest, APayAtSchoolOrderIsNotOfferedAgainAfterItsInstructions) {
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "Done" : "back");
        auto *page = openPayment("manual");
        ASSERT_TRUE(page);
        Navigator &nav = Navigator::instance();
        page->feeCards()[1]->tap();
        backend.reply("payments_initiatePayment", parseJson(QByteArray(R"J({"success":true,"data":{"invoice_number":"SCH-4411"}})J")));
        const int loads = backend.count("fees_getInvoices");
        await(page->proceedToPayment());
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() && nav.currentPage()->findChild<ManualPaymentInstructions *>(); }));
        if (done)
            nav.currentPage()->findChild<ManualPaymentInstructions *>()->doneButton()->handleTap();
        else
            nav.back();
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page && !page->isBusy(); }));
        EXPECT_EQ(page->amountController()->text(), "");
        EXPECT_EQ(page->referenceController()->text(), "");
        EXPECT_EQ(page->selectedInvoiceId(), "");
        EXPECT_EQ(backend.count("fees_getInvoices"), loads + 1);
        await(page->proceedToPayment());
        EXPECT_EQ(backend.count("payments_initiatePayment"), 1);
        backend.clearRequests();
    }
}

// The two taps of a double click on the instructions' Done close the instructions only, not the
// payment page under them as well.
TEST_F(FeePaymentTest, ADoubleClickOnDoneClosesTheInstructionsOnly) {
    backend.reply(fpt::kSettings, fpt::gateway("manual"));
    backend.reply("fees_getInvoices", fpt::items());
    Navigator &nav = Navigator::instance();
    ASSERT_TRUE(open<FeesDashboard>("/fees_dashboard"));
    fireAndForget(nav.toNamed("/fees_payment"), "pay");
    auto *page = waitForPage<FeesPayment>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isBusy() && !page->methodSelector()->isLoading(); }));
    const int depth = nav.depth();
    page->amountController()->setText("1500");
    backend.reply("payments_initiatePayment", parseJson(QByteArray(R"J({"success":true,"data":{"invoice_number":"SCH-4411"}})J")));
    await(page->proceedToPayment());
    ManualPaymentInstructions *body = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        body = nav.currentPage() ? nav.currentPage()->findChild<ManualPaymentInstructions *>() : nullptr;
        return body != nullptr;
    }));
    body->doneButton()->handleTap();
    body->doneButton()->handleTap();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(nav.currentPage(), page);
    EXPECT_EQ(nav.depth(), depth);
}

// The payment page left (Back) while a pay-at-school order was out: an order the office took is
// still told with its reference, since the instructions can no longer open, and an order refused
// is told as on the page (unsaid, it passed for made); nothing is said of it once the session has
// ended or another school is chosen.
TEST_F(FeePaymentTest, APayAtSchoolOrderAnsweredAfterThePageWasLeftIsStillTold) {
    Navigator &nav = Navigator::instance();
    enum class Then { StaySignedIn, SignOut, OtherSchool };
    struct Case {
        const char *name;
        const char *reply;
        Then then;
        QStringList said;
    };
    const char *taken = R"J({"success":true,"data":{"invoice_number":"SCH-4411"}})J";
    const Case cases[] = {
        {"taken", taken, Then::StaySignedIn, {"Success: Your pay-at-school payment of R 1,500.00 was recorded. Payment reference: SCH-4411"}},
        {"refused", R"J({"success":false,"desc":"Office payments are closed for the holidays"})J", Then::StaySignedIn,
         {"Error: Error processing payment: Office payments are closed for the holidays"}},
        {"taken after a sign-out", taken, Then::SignOut, {}},
        {"taken after another school was chosen", taken, Then::OtherSchool, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(fpt::kSettings, fpt::gateway("manual"));
        backend.reply("fees_getInvoices", fpt::items());
        auto *dashboard = open<FeesDashboard>("/fees_dashboard");
        ASSERT_TRUE(dashboard);
        fireAndForget(nav.toNamed("/fees_payment"), "pay");
        auto *page = waitForPage<FeesPayment>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isBusy() && !page->methodSelector()->isLoading(); }));
        page->amountController()->setText("1500");
        backend.reply("payments_initiatePayment", parseJson(QByteArray(c.reply)));
        backend.delay("payments_initiatePayment", 300);
        auto paying = page->proceedToPayment();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("payments_initiatePayment") == 1; }));
        QPointer<FeesPayment> alive(page);
        nav.back();
        if (c.then == Then::SignOut)
            signIn(QString()); // the session gone, as after a sign-out
        if (c.then == Then::OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(alive);
        const qsizetype before = toastTexts().size();
        await(std::move(paying));
        EXPECT_EQ(toastTexts().mid(before), c.said);
        EXPECT_EQ(nav.currentPage(), dashboard);
        backend.delay("payments_initiatePayment", 0);
        backend.clearRequests();
        signIn();
    }
}

TEST_F(FeePaymentTest, APaymentStaysBusyUntilTheListAfterItIsRead) {
    auto *page = openPayment("manual");
    ASSERT_TRUE(page);
    // Taken without a reference, and lost on the way back: each reloads the open invoices.
    StandInReply lost;
    lost.status = 504;
    lost.body = "<html>Gateway Timeout</html>";
    lost.contentType = "text/html";
    for (const StandInReply &reply : {StandInReply::json(Json{{"success", true}, {"message", "Recorded"}}), lost}) {
        page->feeCards()[0]->tap();
        backend.replySequence("payments_initiatePayment", {reply});
        backend.hold("fees_getInvoices"); // the list after the payment is read while it is tried again
        const int loads = backend.count("fees_getInvoices");
        await(page->proceedToPayment());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getInvoices") == loads + 1; })) << reply.status;
        // The cards from before the payment cannot be paid again while the list is read.
        EXPECT_TRUE(page->isBusy()) << reply.status;
        EXPECT_TRUE(page->feeCards().isEmpty()) << reply.status;
        page->amountController()->setText("2775.00");
        await(page->proceedToPayment());
        EXPECT_EQ(backend.count("payments_initiatePayment"), 1) << reply.status;
        backend.release("fees_getInvoices");
        ASSERT_TRUE(waitIdle(page));
        EXPECT_EQ(page->feeCards().size(), 2);
        backend.clearRequests();
    }
}

TEST_F(FeePaymentTest, PayAtSchoolWhoseReplyWasLostIsNotOfferedAgain) {
    auto *page = openPayment("manual");
    ASSERT_TRUE(page);
    // A proxy's time-out and a reply broken off after its status: the office may have the payment.
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    StandInReply brokenOff = StandInReply::json(Json{{"success", true}, {"data", Json{{"invoice_number", "SCH-1"}}}});
    brokenOff.truncate = true;
    for (const StandInReply &lost : {gatewayTimeout, brokenOff}) {
        toaster.shown.clear();
        page->amountController()->setText("1500");
        backend.replySequence("payments_initiatePayment", {lost});
        const int sent = backend.count("payments_initiatePayment");
        await(page->proceedToPayment());
        EXPECT_EQ(backend.count("payments_initiatePayment"), sent + 1) << lost.status;
        EXPECT_EQ(toastTexts(), QStringList{"Info: " + GatewayReply::stillRunningText("your pay-at-school payment")}) << lost.status;
        EXPECT_EQ(Navigator::instance().currentRoute(), "/fees_payment");
        EXPECT_EQ(page->amountController()->text(), "") << lost.status;
        ASSERT_TRUE(waitIdle(page));
    }
    // A refusal the backend gave still keeps the form.
    toaster.shown.clear();
    page->amountController()->setText("1500");
    backend.replyRaw("payments_initiatePayment", 500, R"J({"success":false,"desc":"Office closed"})J");
    await(page->proceedToPayment());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Error processing payment: Office closed"});
    EXPECT_EQ(page->amountController()->text(), "1500");
}

// The open invoices' amounts, the "Tap to auto-fill" chips and the payment methods' lines read at
// 4.5:1 or better on their cards, chips and the selected method's tint.
TEST_F(FeePaymentTest, TextsReadOnTheirBackgrounds) {
    auto *page = openPayment();
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&window, page).join("\n").toStdString(), "");
}

// The statement's filter chips and a fee card's "Tap to auto-fill" are chips, rounded at their
// ends: rounded by more than half their height, they were drawn as square buttons.
TEST_F(FeePaymentTest, ChipsAreDrawnRound) {
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
    };
    // Seen in `around`: the chip's top left corner shows what lies above the chip, its top middle its own fill.
    const auto roundAt = [&](QWidget *chip, QWidget *around) {
        QCoreApplication::processEvents();
        const QImage shot = around->grab().toImage();
        const QPoint at = chip->mapTo(around, QPoint(0, 0));
        const QColor above = shot.pixelColor(at + QPoint(chip->width() / 2, -2));
        const QColor corner = shot.pixelColor(at + QPoint(1, 1));
        const QColor fill = shot.pixelColor(at + QPoint(chip->width() / 2, 3));
        EXPECT_FALSE(near(fill, above)) << chip->objectName().toStdString() << ": the chip stands out";
        EXPECT_TRUE(near(corner, above)) << chip->objectName().toStdString() << " " << corner.name().toStdString() << " "
                                         << above.name().toStdString();
    };
    replyFixture("fees_getStatements", "statements.json");
    auto *statements = open<FeesStatements>("/fees_statements");
    ASSERT_TRUE(testutil::waitUntil([&] { return statements->currentView() == "list"; }));
    for (const char *name : {"statementsFilterAll", "statementsFilterInvoices", "statementsFilterPayments", "statementsFilterAdjustments"}) {
        auto *chip = statements->findChild<QWidget *>(name);
        ASSERT_TRUE(chip) << name;
        roundAt(chip, chip->parentWidget()->parentWidget());
    }
    auto *payment = openPayment();
    ASSERT_TRUE(payment);
    auto *tap = payment->feeCards()[1]->findChild<QWidget *>("paymentTapChip");
    ASSERT_TRUE(tap);
    roundAt(tap, payment->feeCards()[1]);
}

TEST_F(FeePaymentTest, ScreenshotsOfTheDashboardAndThePaymentScreen) {
    replyFixture("fees_getFeeDashboardStats", "dashboard_stats.json");
    replyFixture("fees_getStatements", "statements.json");
    auto *dashboard = open<FeesDashboard>("/fees_dashboard");
    ASSERT_TRUE(testutil::waitUntil([&] { return dashboard->transactions().size() == 6; }));
    auto check = [&](QWidget *page, const QString &name, QPoint blueAt) {
        QCoreApplication::processEvents();
        const QImage shot = page->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        shot.save(QStringLiteral(QUORVALE_BUILD_DIR "/fee_screens_%1.png").arg(name));
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 40) << name.toStdString(); // drawn, not blank
        const QColor c(shot.pixel(blueAt));
        EXPECT_GT(c.blue(), c.red() + 40) << name.toStdString() << " " << c.name().toStdString();
    };
    // The floating pay button is blue across the bottom.
    check(dashboard, "dashboard", QPoint(dashboard->width() / 2, dashboard->height() - 20));
    auto *payment = openPayment();
    ASSERT_TRUE(payment);
    auto *card = payment->feeCards()[0];
    card->setBorder(QColor(0x32, 0x79, 0xB6), 2);
    check(payment, "payment", card->mapTo(payment, QPoint(card->width() / 2, 2)));
}
