// The Instapay, Ozow and direct payment buttons end to end against the stand-in backend: what
// they send, what opens in the browser, what the owner hears, and that the Ozow credentials stay
// in memory for one payment.
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "answers_util.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "payments_fixture.h"
#include "sent_fields.h"
#include "services/payments/ozow_payment_service.h"
#include "services/payments/payment_credentials_service.h"
#include "services/payments/payment_service.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/direct_payment_button.h"
#include "widgets/payments/instapay_payment_button.h"
#include "widgets/payments/ozow_payment_button.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/style/app_style.h"

namespace payment_buttons_test {
using testutil::Fields;
using testutil::ownFields;
// The same names set a reply, hold it and look up what was sent, so a test's counts refer to the
// request it prepared.
const char *kStatus = "/api_web/services/payments/checkInvoiceStatus.php";
const char *kTx = "services/payments/createTransaction.php";
const char *kCreds = "services/payments/getOzowCredentials.php";
// The three credentials differ from one another, so a search of the console or of the stored files
// can tell which one turned up.
const char *kSiteCode = "SITECODE7777ABCDEF12";
const char *kPrivateKey = "0123456789abcdef0123456789abcdef";
const char *kApiKey = "fedcba9876543210fedcba9876543210";
} // namespace payment_buttons_test

namespace pb = payment_buttons_test;

class PaymentButtonsTest : public PaymentsTest {
protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        Di::putPermanent<UserController>();
        // The requests take their user from this stored record: user_id 31 and, where sent, the
        // name and email. The tests don't pass these to the buttons.
        KvStore::instance().setString("USER_MODEL", R"({"ID":"31","Name":"Pat","Email":"pat@ex.test"})");
        // When the backend returns no ready address, the one built by the service starts with this
        // setting.
        Settings::setOverride(QStringLiteral("ozow_pay_url"), QStringLiteral("https://pay.ozow.example.test/"));
        showNavigatorOn(window, 900, 700);
        // A fixed time makes the transaction reference predictable, since it ends in the
        // milliseconds at which the button was pressed.
        Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        backend.reply(pb::kStatus, parseJson(QByteArray(R"({"success":true,"data":{"is_paid":1}})")));
    }
    // The navigator lets go of the window while the window still exists: it is a member of the
    // fixture and is destroyed after TearDown. The real clock is back before the base fixture
    // cleans up.
    void TearDown() override {
        Navigator::instance().resetForTests();
        Clock::reset();
        PaymentsTest::TearDown();
    }
    // Lets the dialog make its first check (the stand-in says paid unless told otherwise).
    void passFirstCheck() {
        // The dialog appears only after the start request has been answered, so the clock must not
        // move before then; an early advance would pass with no dialog there to make its check. A
        // failed ASSERT ends this helper, not the test that called it.
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<PaymentPollingDialog>() != nullptr; }));
        Clock::advance(PaymentPollingDialog::kIntervalMs);
    }
    // Whether any file under the test's home holds the text.
    bool storedAnywhere(const QString &text) const {
        // Hidden files and subdirectories are included, because settings and caches are often kept
        // in them. A file that can't be opened is passed over.
        QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
                return true;
        }
        return false;
    }

    QWidget window;
    // The callbacks append to this list, so comparing it with a one-entry list also shows that the
    // error was reported once.
    QStringList errors;
    int started = 0;
};

// Follows one payment from tap to paid: the start request, the page opened in the browser, the
// dialog's status check, and then the callback. Despite its name, onPaymentStarted fires after the
// status check has said paid.
TEST_F(PaymentButtonsTest, InstapayOpensTheReturnedPageAndReportsStartedOnlyWhenPaid) {
    backend.reply("generate_instapay_url", parseJson(QByteArray(R"({"success":true,"payment_url":"https://pay.example.test/ip?i=INV-1"})")));
    InstapayPaymentButton::Inputs in;
    in.invoiceId = 12;
    in.invoiceNumber = QStringLiteral("INV-1");
    in.amount = Money::fromRand(150);
    in.schoolId = 77;
    in.onPaymentStarted = [this] { ++started; };
    in.onError = [this](QString m) { errors << m; };
    in.merchantUuid = QStringLiteral("11111111-2222-4333-8444-555555555555");
    in.merchantAccountUuid = QStringLiteral("66666666-7777-4888-9999-000000000000");
    in.testMode = true;
    InstapayPaymentButton button(in);
    EXPECT_FALSE(button.button()->isSpinning());
    // The checks that follow run without returning to the event loop, so the button must change
    // its text and lock itself within the tap, before any reply can arrive.
    button.button()->handleTap();
    // While the payment runs: "Processing..." beside a turning ring, and no second press.
    EXPECT_EQ(button.button()->text(), "Processing...");
    EXPECT_TRUE(button.button()->isSpinning());
    EXPECT_FALSE(button.button()->isEnabled());
    passFirstCheck();
    ASSERT_TRUE(testutil::waitUntil([&] { return !button.isProcessing(); }));
    EXPECT_EQ(button.button()->text(), "Pay with Instapay");
    EXPECT_FALSE(button.button()->isSpinning());
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    EXPECT_EQ(launcher->opened, QStringList{"https://pay.example.test/ip?i=INV-1"});
    EXPECT_EQ(backend.last(pb::kStatus)->field("invoice_number"), "INV-1");
    const auto req = backend.last("generate_instapay_url");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->fields.size(), 3);
    EXPECT_EQ(req->field("token"), kToken); // the payer's session: the backend starts the payment for them
    // Compared as text, so the key order counts and so does the type: ids, amount and test mode
    // all travel as strings. The amount is in wire form, 150.0, and testMode true becomes "1".
    EXPECT_EQ(req->field("data").toStdString(),
              R"({"invoice_id":"12","invoice_number":"INV-1","amount":"150.0","school_id":"77","user_id":"31","user_email":"pat@ex.test",)"
              R"("user_name":"Pat","payment_method":"instapay","merchant_uuid":"11111111-2222-4333-8444-555555555555",)"
              R"("merchant_account_uuid":"66666666-7777-4888-9999-000000000000","test_mode":"1"})");
    // The merchant identifiers go to the backend but must not show in the console.
    EXPECT_FALSE(consoleHas("11111111-2222"));
    EXPECT_TRUE(toastTexts().contains("Payment Successful: Your payment has been processed successfully."));
}

TEST_F(PaymentButtonsTest, InstapayWatchClosedBeforeThePaymentIsSeenIsNoCancelledPayment) {
    backend.reply("generate_instapay_url", parseJson(QByteArray(R"({"success":true,"payment_url":"https://pay.example.test/ip?i=INV-2"})")));
    // Replaces the fixture's paid answer, so the first check leaves the dialog open and waiting.
    backend.reply(pb::kStatus, parseJson(QByteArray(R"({"success":true,"data":{"is_paid":0}})")));
    InstapayPaymentButton::Inputs in;
    in.invoiceId = 13;
    in.invoiceNumber = QStringLiteral("INV-2");
    in.amount = Money::fromRand(150);
    in.schoolId = 77;
    in.onPaymentStarted = [this] { ++started; };
    in.onError = [this](QString m) { errors << m; };
    InstapayPaymentButton button(in);
    button.button()->handleTap();
    passFirstCheck();
    // Closing only after a check has been sent makes this a watch that was really under way, not
    // one dropped before it began.
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count(pb::kStatus) == 1; }));
    // The payer closes the watch; the page stays open in the browser and may still be paid there.
    KitModal::top<PaymentPollingDialog>()->cancel();
    ASSERT_TRUE(testutil::waitUntil([&] { return !button.isProcessing(); }));
    // An unknown outcome calls neither callback: the owner isn't told of a payment, and isn't told
    // of a failure that would invite the payer to pay twice.
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
    EXPECT_FALSE(toastTexts().join('|').contains("Payment Cancelled")) << toastTexts().join('|').toStdString();
    EXPECT_TRUE(toastTexts().contains("Payment Status Unknown: We could not confirm your payment status. Please check your account."))
        << toastTexts().join('|').toStdString();
    // Closing the dialog maps to unknown and not to cancelled, because the dialog can't see what
    // happens in the browser.
    EXPECT_EQ(InstapayPaymentButton::outcomeOf(PaymentPollingDialog::kCancel), (Json{{"success", false}, {"status", "unknown"}}));
}

TEST_F(PaymentButtonsTest, InstapayBadRepliesEndInTheMessageWithNothingOpened) {
    struct Case {
        int status;
        const char *body;
        const char *message;
        bool launcherRefuses;
    };
    // The prefix tells the stages apart. A start that was refused or gave no usable page reads
    // "Payment error", while a good address that the launcher turned down reads "Error processing
    // payment". A reason in the body is preferred to the status number, as the 403 row shows.
    const Case cases[] = {
        // The body a server or proxy sent is for the console: the payer reads the backend's reason, else the status.
        {500, "boom", "Payment error: Failed to generate payment URL: 500", false},
        {403, R"({"success":false,"message":"Merchant suspended"})", "Payment error: Failed to generate payment URL: Merchant suspended", false},
        {200, "<html>", "Payment error: Invalid response format", false},
        {200, R"({"success":false,"message":"No merchant"})", "Payment error: Failed to generate payment URL: No merchant", false},
        {200, R"({"success":true})", "Payment error: Invalid payment URL received", false},
        {200, R"j({"success":true,"payment_url":"javascript:alert(1)"})j", "Payment error: Invalid payment URL received", false},
        {200, R"({"success":true,"payment_url":"file:///etc/passwd"})", "Payment error: Invalid payment URL received", false},
        {200, R"({"success":true,"payment_url":"https://pay.example.test/x"})", "Error processing payment: Could not open the payment page", true},
    };
    for (const Case &c : cases) {
        backend.replyRaw("generate_instapay_url", c.status, c.body);
        // Set on each pass, because the launcher is shared by the cases and would otherwise keep
        // the previous answer.
        launcher->accept = !c.launcherRefuses;
        launcher->opened.clear();
        errors.clear();
        InstapayPaymentButton::Inputs in;
        in.invoiceNumber = QStringLiteral("INV-2");
        in.onPaymentStarted = [this] { ++started; };
        in.onError = [this](QString m) { errors << m; };
        InstapayPaymentButton button(in);
        button.button()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty(); })) << c.body;
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(c.message)}) << c.body;
        // Checked without a further wait, so the button has to be free again by the time the error
        // has been seen.
        EXPECT_FALSE(button.isProcessing());
        EXPECT_EQ(started, 0);
        EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
        // The launcher records an address even when it refuses it, hence one entry in that case
        // and none where the address was missing or not allowed.
        EXPECT_EQ(launcher->opened.size(), c.launcherRefuses ? 1 : 0) << c.body;
    }
    // Counted over all the cases: a start that failed is not followed by a status check.
    EXPECT_EQ(backend.count(pb::kStatus), 0);
}

// The reply already holds a signed payment address, so the service uses it as it stands and
// doesn't ask for the school's credentials.
TEST_F(PaymentButtonsTest, OzowWithASignedAddressAsksForNoCredentials) {
    backend.reply(pb::kTx, parseJson(QByteArray(
                           R"({"success":true,"data":{"transaction_id":"42","invoice_number":"INV-15","payment_url":"https://pay.ozow.example.test/signed?s=1"}})")));
    OzowPaymentButton::Inputs in;
    in.bankReference = QStringLiteral("INV15");
    in.invoiceId = 15;
    in.amount = Money::fromRand(10);
    in.schoolId = 77;
    in.customer = QStringLiteral("Pat");
    int paid = 0;
    in.onSuccess = [&] { ++paid; };
    in.onError = [this](QString m) { errors << m; };
    OzowPaymentButton button(in);
    // Read before the tap. The manual clock stays put until passFirstCheck advances it, so this is
    // the very value that ends the reference.
    const qint64 pressedAt = Clock::nowMs();
    button.button()->handleTap();
    passFirstCheck();
    ASSERT_TRUE(testutil::waitUntil([&] { return paid == 1; }));
    EXPECT_EQ(backend.count(pb::kCreds), 0);
    EXPECT_EQ(launcher->opened, QStringList{"https://pay.ozow.example.test/signed?s=1"});
    // The watch asks about the invoice number from the backend's reply, INV-15, not about the
    // button's own bank reference, INV15.
    EXPECT_EQ(backend.last(pb::kStatus)->field("invoice_number"), "INV-15");
    const pb::Fields sent = pb::ownFields(*backend.last(pb::kTx));
    const QString reference = QStringLiteral("INV15-") + QString::number(pressedAt);
    EXPECT_EQ(sent, (pb::Fields{{"invoice_id", "15"}, {"user_id", "31"}, {"school_id", "77"}, {"amount", "10.0"},
                           {"payment_method", "ozow"}, {"transaction_reference", reference}, {"payment_type", "SCHOOL"}}));
    // The console says the amount with its two decimals, as shown to the payer (not "R10.0").
    EXPECT_TRUE(consoleHas("📦 Initiating Ozow payment for INV15 with amount R10.00"));
}

// A button or screen that has gone while the transaction was being recorded has its payment page
// neither opened nor watched.
TEST_F(PaymentButtonsTest, TheOzowPageOfAButtonOrScreenThatHasGoneIsNotOpened) {
    backend.reply(pb::kTx, parseJson(QByteArray(
                           R"({"success":true,"data":{"transaction_id":"42","invoice_number":"INV-15","payment_url":"https://pay.ozow.example.test/signed?s=1"}})")));
    backend.hold(pb::kTx); // answered only once the button has gone
    OzowPaymentButton::Inputs in;
    in.bankReference = QStringLiteral("INV15");
    in.invoiceId = 15;
    in.amount = Money::fromRand(10);
    in.schoolId = 77;
    in.onError = [this](QString m) { errors << m; };
    // Created on the heap so that the test can destroy it while its request is still unanswered.
    auto *button = new OzowPaymentButton(in);
    button->button()->handleTap();
    // The request must have reached the backend before the button is deleted. Otherwise the
    // deletion might simply prevent it, and nothing would be shown about a late reply.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pb::kTx) == 1; }));
    delete button;
    backend.release(pb::kTx);
    EXPECT_TRUE(testutil::waitForAnswers()); // the reply lands
    backend.hold(pb::kTx); // answered only once the screen has gone
    auto *screen = new QWidget;
    // The same situation through the service call, with a plain widget as the screen. The count is
    // cumulative, so this second transaction makes it 2.
    auto redirect = OzowPaymentService::redirectToOzowPayment(screen, Money::fromRand(25));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pb::kTx) == 2; }));
    delete screen;
    backend.release(pb::kTx);
    // The redirect must still run to its end once its screen has gone; if it were left hanging,
    // this wait would not complete.
    await(std::move(redirect));
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
}

TEST_F(PaymentButtonsTest, OzowTappedAgainWhileThePaymentIsOutStartsNoSecondOne) {
    backend.reply(pb::kTx, parseJson(QByteArray(R"({"success":false,"desc":"Closed"})")));
    OzowPaymentButton::Inputs in;
    in.bankReference = QStringLiteral("INV15");
    in.invoiceId = 15;
    in.amount = Money::fromRand(10);
    in.schoolId = 77;
    in.onError = [this](QString m) { errors << m; };
    OzowPaymentButton button(in);
    // The value is the total of transactions expected by the end of the round. In round one the
    // tap makes it 1 and the extra click leaves it there; in round two a new tap makes it 2, which
    // shows that the refusal left the button usable.
    for (const int sent : {1, 2}) {
        errors.clear();
        backend.hold(pb::kTx); // refused only once the button has been tapped again
        button.button()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pb::kTx) == sent; }));
        EXPECT_TRUE(button.button()->isBusy());
        // Emitting the signal directly skips Qt's check for a disabled button, so it is the click
        // handler itself that has to turn the second press away.
        emit button.button()->clicked();
        backend.release(pb::kTx);
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty(); }));
        EXPECT_EQ(backend.count(pb::kTx), sent);
        EXPECT_FALSE(button.button()->isBusy()); // the refusal frees it
    }
    EXPECT_TRUE(launcher->opened.isEmpty());
}

// The reply names a transaction but no address, so the service must fetch the school's credentials
// and build the address itself. The private key goes into neither the address nor the reply.
TEST_F(PaymentButtonsTest, OzowCredentialsServeOnePaymentAndAreNeverKept) {
    backend.reply(pb::kTx, parseJson(QByteArray(R"({"success":true,"data":{"transaction_id":42}})")));
    Json creds = Json::object();
    creds["success"] = true;
    creds["data"] = Json{{"site_code", pb::kSiteCode}, {"private_key", pb::kPrivateKey}, {"api_key", pb::kApiKey}, {"is_test", "1"}};
    backend.reply(pb::kCreds, creds);
    const Json r = await(OzowPaymentService::processPayment(15, 77, 31, Money::fromRand(10)));
    ASSERT_EQ(r.value("success", false), true) << r.dump();
    const QString url = r["data"]["payment_url"].get<QString>();
    // The amount has two decimals here, 10.00, unlike the 10.0 sent to the backend. The order of
    // the fields is part of the check.
    EXPECT_TRUE(url.startsWith("https://pay.ozow.example.test/?SiteCode=SITECODE7777ABCDEF12&CountryCode=ZA&CurrencyCode=ZAR&Amount=10.00&"));
    EXPECT_TRUE(url.contains("&IsTest=true&HashCheck=")) << url.toStdString();
    EXPECT_FALSE(url.contains(QString::fromLatin1(pb::kPrivateKey)));
    EXPECT_EQ(r.dump().find(pb::kPrivateKey), std::string::npos);
    EXPECT_EQ(backend.last(pb::kCreds)->field("school_id"), "77");
    // The site code is visible in the address by necessity, yet it is held to the same rule as the
    // two keys for the console and for files on disk.
    for (const char *secret : {pb::kPrivateKey, pb::kApiKey, pb::kSiteCode}) {
        EXPECT_FALSE(consoleHasSecret(QString::fromLatin1(secret))) << secret;
        EXPECT_FALSE(storedAnywhere(QString::fromLatin1(secret))) << secret;
    }
    // A second payment asks again: nothing was cached.
    await(OzowPaymentService::processPayment(16, 77, 31, Money::fromRand(10)));
    EXPECT_EQ(backend.count(pb::kCreds), 2);
}

// The school's test mode in each form the backend sends it: only a cleared or absent flag is live.
TEST_F(PaymentButtonsTest, OzowTestModeReadsInEveryForm) {
    const std::pair<Json, bool> modes[] = {{Json(true), true},  {Json(1), true},    {Json("1"), true},
                                           {Json("true"), true}, {Json(false), false}, {Json(0), false},
                                           {Json("0"), false},  {Json(), false}};
    for (const auto &[flag, test] : modes) {
        Json creds = Json::object();
        creds["success"] = true;
        creds["data"] = Json{{"site_code", pb::kSiteCode}, {"private_key", pb::kPrivateKey}, {"api_key", pb::kApiKey}};
        // A null flag stands for a missing key: it is left out of the reply, not sent as null.
        if (!flag.is_null())
            creds["data"]["is_test"] = flag;
        backend.reply(pb::kCreds, creds);
        const Json r = await(PaymentCredentialsService::getOzowCredentials(77));
        // The default is null, so a result without is_test fails even where false is expected. The
        // result must also be a real boolean whatever form came in: the text "1" has to give true.
        EXPECT_EQ(r.value("is_test", Json()), Json(test)) << flag.dump();
    }
}

TEST_F(PaymentButtonsTest, RefusedTransactionOrCredentialsFailWithAMessage) {
    struct Case {
        const char *tx;
        int txStatus;
        const char *creds;
        const char *message;
        // Defaulted so that just the row about a failing credentials request has to give a status.
        int credsStatus = 200;
    };
    // The message shows which step stopped the payment. Rows that fail on the transaction pair it
    // with an empty credentials reply, which would fail with different words if the service went
    // on to ask. The last row has a site code but no keys, and partial credentials count as none.
    const Case cases[] = {
        {R"({"success":false,"desc":"Invoice closed"})", 200, "{}", "Failed to create transaction: Invoice closed"},
        // Failed on the way: said in words, not as the gateway's "Exception in request http://… url => …".
        {"down", 500, "{}", "Failed to create transaction: The server had a problem. Please try again later."},
        {R"({"success":true,"data":{"transaction_id":7}})", 200, "down",
         "Error fetching Ozow credentials: The server had a problem. Please try again later.", 500},
        {R"({"success":true,"data":{"transaction_id":"abc"}})", 200, "{}", "Invalid transaction ID received from server"},
        // Not transaction -42: a text that only holds digits is no id.
        {R"({"success":true,"data":{"transaction_id":"TX-42"}})", 200, "{}", "Invalid transaction ID received from server"},
        {R"({"success":true,"data":{"transaction_id":7}})", 200, R"({"success":false,"desc":"No Ozow account"})",
         "Error fetching Ozow credentials: No Ozow account"},
        {R"({"success":true,"data":{"transaction_id":7}})", 200, R"({"success":true,"data":{"site_code":"X"}})",
         "Error fetching Ozow credentials: the school's Ozow credentials are incomplete"},
    };
    for (const Case &c : cases) {
        backend.replyRaw(pb::kTx, c.txStatus, c.tx);
        backend.replyRaw(pb::kCreds, c.credsStatus, c.creds);
        const Json r = await(OzowPaymentService::processPayment(15, 77, 31, Money::fromRand(10)));
        // Comparing whole dumps means that a failure carries just these two fields, with no
        // leftover address or transaction data.
        EXPECT_EQ(r.dump(), Json({{"success", false}, {"message", c.message}}).dump()) << c.tx;
    }
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(PaymentButtonsTest, RedirectToOzowSendsTheSchoolAndUserAndReportsFailures) {
    backend.reply(pb::kTx, parseJson(QByteArray(R"({"success":false,"desc":"Closed"})")));
    // The caller gives a screen and an amount and nothing else. School and user come from the
    // session, and with no invoice to name, invoice_id goes out as 0.
    await(OzowPaymentService::redirectToOzowPayment(&window, Money::fromRand(25)));
    const pb::Fields sent = pb::ownFields(*backend.last(pb::kTx));
    // Guards the indexing below, which would read past the end of a shorter list.
    ASSERT_GE(sent.size(), 3);
    EXPECT_EQ(sent[0], qMakePair(QString("invoice_id"), QString("0")));
    EXPECT_EQ(sent[1], qMakePair(QString("user_id"), QString("31")));
    EXPECT_EQ(sent[2], qMakePair(QString("school_id"), QString("77")));
    EXPECT_TRUE(toastTexts().join("|").contains("Ozow error: Failed to create transaction: Closed")) << toastTexts().join("|").toStdString();
    EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(PaymentButtonsTest, APaymentStartWithoutAReplySaysItMayHaveStarted) {
    // A proxy's time-out and a reply broken off: the backend may have started the payment.
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    // Complete, this reply would satisfy both buttons: one reads the address at the top level, the
    // other reads it under data together with the invoice number. Cutting it short is therefore
    // the sole reason for the failure.
    StandInReply brokenOff = StandInReply::json(Json{{"success", true}, {"payment_url", "https://pay.example.test/x"},
                                                     {"data", Json{{"payment_url", "https://pay.example.test/x"}, {"invoice_number", "MP-9"}}}});
    brokenOff.truncate = true;
    // Both buttons are run against both kinds of lost reply. Neither may call the payment failed,
    // since a payer told so might start a second one.
    for (const StandInReply &lost : {gatewayTimeout, brokenOff}) {
        SCOPED_TRACE(lost.status);
        backend.replySequence("generate_instapay_url", {lost});
        errors.clear();
        InstapayPaymentButton::Inputs instapay;
        instapay.invoiceNumber = QStringLiteral("INV-2");
        instapay.onError = [this](QString m) { errors << m; };
        InstapayPaymentButton first(instapay);
        first.button()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty() && !first.isProcessing(); }));
        // The text stands alone, without the "Payment error" prefix of a real refusal. The
        // argument names where the payer should look, your invoices here and your payments for the
        // direct button.
        EXPECT_EQ(errors, QStringList{PaymentService::noReplyText("your invoices")});

        backend.replySequence("payments_initiatePayment", {lost});
        errors.clear();
        // Drops the notices left by the first button, so the exact comparison below covers the
        // direct button's single toast.
        toaster.shown.clear();
        DirectPaymentButton::Inputs direct;
        direct.amount = Money::fromRand(150);
        direct.schoolId = 77;
        direct.onError = [this](QString m) { errors << m; };
        DirectPaymentButton second(direct);
        second.button()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty() && !second.isProcessing(); }));
        const QString text = PaymentService::noReplyText("your payments");
        EXPECT_EQ(errors, QStringList{text});
        EXPECT_EQ(toastTexts(), QStringList{"Payment Not Confirmed: " + text});
    }
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_EQ(KitModal::top<PaymentPollingDialog>(), nullptr);
}

// An Ozow transaction whose recording got no reply may be recorded: the button's owner and the
// redirect say so once, with no "Failed to generate payment URL" or "Ozow error" to try again.
TEST_F(PaymentButtonsTest, AnOzowStartWithoutAReplySaysItMayHaveStarted) {
    StandInReply gatewayTimeout;
    gatewayTimeout.status = 504;
    gatewayTimeout.body = "<html>Gateway Timeout</html>";
    gatewayTimeout.contentType = "text/html";
    const QString text = PaymentService::noReplyText("your invoices");
    backend.replySequence(pb::kTx, {gatewayTimeout});
    OzowPaymentButton::Inputs in;
    in.bankReference = QStringLiteral("INV15");
    in.invoiceId = 15;
    in.amount = Money::fromRand(10);
    in.schoolId = 77;
    in.onError = [this](QString m) { errors << m; };
    OzowPaymentButton button(in);
    button.button()->handleTap();
    // Waits for the message and for the button to be free, so neither check depends on which of
    // the two happens first.
    ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty() && !button.button()->isBusy(); }));
    EXPECT_EQ(errors, QStringList{text});

    // The lost reply is set up again for the redirect, which reports by toast because it has no
    // owner callback.
    backend.replySequence(pb::kTx, {gatewayTimeout});
    toaster.shown.clear();
    await(OzowPaymentService::redirectToOzowPayment(&window, Money::fromRand(25)));
    EXPECT_EQ(toastTexts(), QStringList{"Payment Not Confirmed: " + text});
    EXPECT_TRUE(launcher->opened.isEmpty());
    // One post from the button and one from the redirect. A start without a reply is not sent
    // again on its own, as that could record a second transaction.
    EXPECT_EQ(backend.count(pb::kTx), 2);
}

// Here the guard lies in the service and not in a button, so it has to hold between separate
// calls.
TEST_F(PaymentButtonsTest, RedirectToOzowWhileOneIsOutStartsNoSecondPayment) {
    backend.reply(pb::kTx, parseJson(QByteArray(R"({"success":false,"desc":"Closed"})")));
    backend.hold(pb::kTx); // refused only once the second call has returned
    auto first = OzowPaymentService::redirectToOzowPayment(&window, Money::fromRand(25));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(pb::kTx) == 1; }));
    // This call must return while the first is still held. If it queued behind the first, the wait
    // would not end, because the release comes afterwards.
    await(OzowPaymentService::redirectToOzowPayment(&window, Money::fromRand(25)));
    backend.release(pb::kTx);
    await(std::move(first));
    EXPECT_EQ(backend.count(pb::kTx), 1);
    // Once the first has ended, the next call starts a payment again.
    await(OzowPaymentService::redirectToOzowPayment(&window, Money::fromRand(25)));
    EXPECT_EQ(backend.count(pb::kTx), 2);
}

// The backend builds the whole payment, so the button sends what is being bought and gets back an
// address and an invoice number. It needs both: one to open, the other to watch.
TEST_F(PaymentButtonsTest, DirectPaymentStartsOnTheServerAndWaitsForPaid) {
    backend.reply("payments_initiatePayment",
                  parseJson(QByteArray(R"({"success":true,"data":{"payment_url":"https://pay.example.test/nc","invoice_number":"MP-9"}})")));
    DirectPaymentButton::Inputs in;
    in.amount = Money::fromRand(150);
    in.email = QStringLiteral("pat@ex.test");
    in.schoolId = 77;
    in.items = parseJson(QByteArray(R"([{"id":1,"qty":2}])"));
    int paid = 0;
    in.onSuccess = [&] { ++paid; };
    in.onError = [this](QString m) { errors << m; };
    DirectPaymentButton button(in);
    button.button()->handleTap();
    passFirstCheck();
    ASSERT_TRUE(testutil::waitUntil([&] { return paid == 1 && !button.isProcessing(); }));
    EXPECT_EQ(launcher->opened, QStringList{"https://pay.example.test/nc"});
    // Compared as a full ordered list. learner_id is sent even though it is empty, and the items
    // go as JSON text inside a form field.
    EXPECT_EQ(backend.last("payments_initiatePayment")->fields,
              (pb::Fields{{"path", "payments_initiatePayment"}, {"SID", "77"}, {"UID", "31"}, {"purchase_type", "marketplace"},
                      {"total_amount", "150.0"}, {"items", R"([{"id":1,"qty":2}])"}, {"email", "pat@ex.test"},
                      {"fee_mode", "SCHOOL_PAYS"}, {"learner_id", ""}, {"token", kToken}}));
    EXPECT_FALSE(consoleHasSecret());

    struct Case {
        const char *body;
        const char *message;
    };
    // The reason may come in desc. A message holding nothing but a space counts as no reason, so
    // the payer reads the general text instead of a blank. The last two rows report success, yet
    // lack an invoice number or carry an address that isn't allowed.
    const Case cases[] = {
        {R"({"success":false,"desc":"Sold out"})", "Payment error: Sold out"},
        {R"({"success":false})", "Payment error: Failed to initiate payment"},
        {R"({"success":false,"message":" "})", "Payment error: Failed to initiate payment"},
        {R"({"success":true,"data":{"payment_url":"https://pay.example.test/nc"}})", "Payment error: the reply has no payment page or invoice number"},
        {R"({"success":true,"data":{"payment_url":"javascript:x","invoice_number":"MP-9"}})", "Payment error: the payment page address is not allowed"},
    };
    // The button that has just completed a payment is reused throughout, so each round also shows
    // that the previous outcome left it ready for another tap.
    for (const Case &c : cases) {
        backend.replyRaw("payments_initiatePayment", 200, c.body);
        errors.clear();
        button.button()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty() && !button.isProcessing(); })) << c.body;
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(c.message)});
    }
    // The one entry is from the successful payment above; the refused starts added nothing.
    EXPECT_EQ(launcher->opened.size(), 1);
    // The error's notice: white on a red that carries it.
    ASSERT_FALSE(toaster.shown.isEmpty());
    // The newest toast belongs to the last failed case.
    const ToastRequest &notice = toaster.shown.last();
    EXPECT_EQ(notice.title, "Payment Error");
    // 4.5:1 is the usual accessibility minimum for text of normal size.
    EXPECT_GE(KitColors::contrastRatio(QColor::fromRgba(notice.textArgb), QColor::fromRgba(notice.argb)), 4.5)
        << QColor::fromRgba(notice.argb).name().toStdString();
}

// A start that never reached the server, or whose answer is a server's page: the payer reads what
// to do, never Qt's "Connection refused" or an internal "the reply is not JSON"; the raw words stay
// in the console.
TEST_F(PaymentButtonsTest, APaymentStartThatFailedOnTheWaySaysWhyInWords) {
    const QString unreachable = "Payment error: Could not reach the server. Please check your connection and try again.";
    DirectPaymentButton::Inputs direct;
    direct.amount = Money::fromRand(150);
    direct.schoolId = 77;
    direct.onError = [this](QString m) { errors << m; };
    DirectPaymentButton directButton(direct);
    // The server did answer in these rows, but with a page and not with JSON. The status picks the
    // words: 500 is a server problem, 401 an expired session, and a 200 that can't be parsed an
    // unreadable reply.
    const struct {
        int status;
        const char *body;
        const char *told;
    } pages[] = {
        {500, "<html><body>Internal Server Error</body></html>", "Payment error: The server had a problem. Please try again later."},
        {200, "Fatal error: out of memory", "Payment error: The server's reply could not be read. Please try again."},
        {401, "<html><body>401 Unauthorized</body></html>", "Payment error: Your session expired. Please sign in again."},
    };
    for (const auto &p : pages) {
        backend.replyRaw("payments_initiatePayment", p.status, p.body, "text/html");
        errors.clear();
        directButton.button()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty() && !directButton.isProcessing(); })) << p.body;
        EXPECT_EQ(errors, QStringList{QString::fromLatin1(p.told)}) << p.body;
    }

    // This has to come after the page cases, which need the backend to answer.
    backend.stop(); // nothing listens: the post is refused
    InstapayPaymentButton::Inputs instapay;
    instapay.invoiceNumber = QStringLiteral("INV-2");
    instapay.onError = [this](QString m) { errors << m; };
    InstapayPaymentButton instapayButton(instapay);
    // The two buttons are different classes, so the loop holds the inner button and a function
    // that reads the state of its owner.
    const struct {
        const char *name;
        KButton *button;
        std::function<bool()> processing;
    } buttons[] = {{"Instapay", instapayButton.button(), [&] { return instapayButton.isProcessing(); }},
                   {"Direct", directButton.button(), [&] { return directButton.isProcessing(); }}};
    for (const auto &b : buttons) {
        errors.clear();
        toaster.shown.clear();
        b.button->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !errors.isEmpty() && !b.processing(); })) << b.name;
        EXPECT_EQ(errors, QStringList{unreachable}) << b.name;
        // The toasts are checked as well as the callback, since the payer sees both and the
        // system's own wording must reach neither.
        for (const QString &t : toastTexts())
            EXPECT_FALSE(t.contains("refused", Qt::CaseInsensitive)) << t.toStdString();
    }
    EXPECT_TRUE(consoleHas("Connection refused"));
    EXPECT_TRUE(launcher->opened.isEmpty());
}

namespace payment_buttons_test {
// Every payment notice puts white text on its bar: each bar carries it at 4.5:1.
TEST(PaymentNoticeColours, EveryBarCarriesItsWhiteText) {
    for (const quint32 bar : {PaymentNotices::kRed, PaymentNotices::kGreen, PaymentNotices::kOrange, PaymentNotices::kBlue, PaymentNotices::kGreyBlue})
        EXPECT_GE(KitColors::contrastRatio(Qt::white, QColor::fromRgba(bar)), 4.5) << QColor::fromRgba(bar).name().toStdString();
}
} // namespace payment_buttons_test
