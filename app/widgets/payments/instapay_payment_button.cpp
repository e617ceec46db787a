/*
 * One press runs handlePayment, which asks for the payment page, opens it and lets the polling
 * dialog watch the invoice; outcomeOf then turns the dialog's answer into the JSON that picks the
 * closing notice. Failures are collected as text inside the try block and reported after it, the
 * unknown outcome first. Those reports go through showError, which also releases the button, so
 * the coroutine returns right after each. The widget may be destroyed during a wait, so a QPointer
 * is checked after each one.
 */
#include "widgets/payments/instapay_payment_button.h"

#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/async.h"
#include "core/clock.h"
#include "services/fees/fees_exception.h"
#include "services/payments/payment_links.h"
#include "services/payments/payment_service.h"
#include "services/payments/payment_session.h"
#include "utils/gateway/form_post.h"
#include "utils/gateway/reply_text.h"
#include "utils/type_util.h"
#include "widgets/buttons/k_button.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/style/material_icons.h"
#include "widgets/toasts/snackbar_utils.h"

namespace instapay_payment_button_detail {
// The prefix is empty because each message in this code brings its own marker at the start.
void log(const QString &message, const Json &data = Json()) { FormPost::log(QString(), message, data); }

// A failure of the request steps, shown as "Payment error: <text>".
struct RequestFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace instapay_payment_button_detail

InstapayPaymentButton::InstapayPaymentButton(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    setObjectName(QStringLiteral("instapayPaymentButton"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_button = new KButton(QStringLiteral("Pay with Instapay"),
                           {.onTap = [this] { fireAndForget(handlePayment(), QStringLiteral("Instapay payment")); },
                            .color = QColor(0x0D, 0x47, 0xA1),
                            .height = 48,
                            .icon = 0xe8a1 /* payment */});
    m_button->setObjectName(QStringLiteral("payWithInstapay"));
    m_button->setAccessibleName(QStringLiteral("Pay with Instapay"));
    l->addWidget(m_button);
}

void InstapayPaymentButton::setProcessing(bool on) {
    m_processing = on;
    // The idle caption is written both here and in the constructor. The two must agree, or the
    // button would change its text after the first payment.
    m_button->setText(on ? QStringLiteral("Processing...") : QStringLiteral("Pay with Instapay"));
    m_button->setAccessibleName(m_button->text());
    m_button->setDisabledState(on);
    // The small ring turns in the payment icon's place while the payment runs.
    m_button->setSpinning(on);
}

Json InstapayPaymentButton::outcomeOf(const QString &pollingResult) {
    Json out = Json::object();
    // Only the exact success value gives true, and then no "status" is added. A string that
    // matches none of the three constants ends as "error", so a result added to the dialog later
    // is not taken for paid.
    out["success"] = pollingResult == QLatin1String(PaymentPollingDialog::kSuccess);
    // Closing the watch is not cancelling: the payment page is the browser's and may still be
    // paid there, so the payment is unconfirmed, as after six checks without an answer.
    if (pollingResult == QLatin1String(PaymentPollingDialog::kCancel) || pollingResult == QLatin1String(PaymentPollingDialog::kTimeout))
        out["status"] = "unknown";
    else if (pollingResult != QLatin1String(PaymentPollingDialog::kSuccess))
        out["status"] = "error";
    return out;
}

// Unlike a plain report, this also ends the processing state, so a caller has to return afterwards
// and leave setProcessing(false) to it. The owner hears the same text the snackbar shows.
void InstapayPaymentButton::showError(const QString &message) {
    SnackbarUtils::showErrorSnackbar(this, message);
    const auto onError = m_in.onError;
    if (onError)
        onError(message);
    setProcessing(false);
}

QCoro::Task<> InstapayPaymentButton::handlePayment() {
    using namespace instapay_payment_button_detail;
    QPointer<InstapayPaymentButton> alive(this);
    if (m_processing)
        co_return;
    // Set before the first wait, so that a press arriving while the request is out stops at the
    // check above.
    setProcessing(true);
    QString pageError;
    // The two texts keep apart where the payment stopped: requestError takes whatever was thrown,
    // pageError only a browser that did not open. They are reported with different openings,
    // "Payment error: " and "Error processing payment: ".
    QString requestError;
    bool unknown = false;
    Json outcome;
    try {
        // This reference appears in the log line only; the request and the polling use the plain
        // invoice number. Invoice "A7" at clock value 5000 gives "A7-5000", so two tries for one
        // invoice can be told apart in the console.
        const QString reference = m_in.invoiceNumber + QLatin1Char('-') + QString::number(Clock::nowMs());
        log(QStringLiteral("📦 Initiating Instapay payment for ") + reference + QStringLiteral(" with amount R") + m_in.amount.wireText());
        const UserModel user = PaymentSession::user();
        Json data = Json::object();
        data["invoice_id"] = QString::number(m_in.invoiceId);
        data["invoice_number"] = m_in.invoiceNumber;
        data["amount"] = m_in.amount.wireText();
        data["school_id"] = QString::number(m_in.schoolId);
        data["user_id"] = user.id;
        data["user_email"] = user.email;
        data["user_name"] = user.name;
        data["payment_method"] = "instapay";
        data["merchant_uuid"] = m_in.merchantUuid;
        data["merchant_account_uuid"] = m_in.merchantAccountUuid;
        data["test_mode"] = m_in.testMode ? "1" : "0";
        // A separate copy for the console: erasing the two merchant ids here leaves data, which is
        // what gets posted, complete. A further field that must stay out of the log has to be
        // erased here too.
        Json shown = data;
        shown.erase("merchant_uuid");
        shown.erase("merchant_account_uuid");
        log(QStringLiteral("📦 Sending request to generate_instapay_url with data: ") + dumpJsonText(shown));
        // The whole request is one JSON text inside the "data" field. The token is a form field of
        // its own, so the line logged above does not contain it.
        FormFields fields = {{QStringLiteral("path"), QStringLiteral("generate_instapay_url")},
                             {QStringLiteral("data"), dumpJsonText(data)},
                             {QStringLiteral("token"), PaymentSession::token()}};
        const FormPostReply reply = co_await FormPost::post(std::move(fields));
        if (!alive)
            co_return;
        // Taken before the throw below, since the report after the try block depends on it.
        unknown = reply.outcomeUnknown;
        if (!reply.answered()) {
            // Qt's own words ("Connection refused") are for the console; the payer reads what to do.
            log(QStringLiteral("📦 No answer: ") + reply.error);
            throw RequestFailure(ReplyText::failureText(reply).toStdString());
        }
        // The reply carries the payment page's signed address: it is shown and logged masked.
        const QString body = FormPost::bodyForLog(reply.body);
        log(QStringLiteral("📦 Response status code: ") + QString::number(reply.status));
        log(QStringLiteral("📦 Response body: ") + body);
        // The body is for the console (logged above): the payer reads the backend's reason, else
        // the status, never the page a server or proxy sent.
        const auto parsed = tryParseJson(reply.body);
        // Parsing comes before this check because an error status can still carry a JSON reason.
        // Status 500 with the message "Closed" reads "Failed to generate payment URL: Closed";
        // with an HTML page as its body it reads "Failed to generate payment URL: 500".
        if (reply.status != 200) {
            const QString why = parsed && parsed->is_object() ? TypeUtil::textOrNull(TypeUtil::field(*parsed, {"message", "desc"})).trimmed()
                                                              : QString();
            throw RequestFailure((QStringLiteral("Failed to generate payment URL: ") + (why.isEmpty() ? QString::number(reply.status) : why))
                                     .toStdString());
        }
        if (!parsed || !parsed->is_object()) {
            log(QStringLiteral("📦 JSON decode error: not a JSON object"));
            throw RequestFailure("Invalid response format");
        }
        if (TypeUtil::field(*parsed, "success") != Json(true))
            throw RequestFailure((QStringLiteral("Failed to generate payment URL: ") + TypeUtil::toStr(TypeUtil::field(*parsed, "message"))).toStdString());
        const Json &url = TypeUtil::field(*parsed, "payment_url");
        // A missing address, one that is not text and one that is not allowed all end in the same
        // message. The type is tested first, so a number is never turned into text and tried as an
        // address.
        if (!url.is_string() || !PaymentLinks::isAllowed(TypeUtil::toStr(url)))
            throw RequestFailure("Invalid payment URL received");
        const QString address = TypeUtil::toStr(url);
        // Only the fact is logged, since the address itself is signed.
        log(QStringLiteral("📦 Instapay payment URL generated"));
        log(QStringLiteral("📦 Opening payment URL in browser"));
        const bool opened = co_await PaymentLinks::open(address);
        if (!alive)
            co_return;
        if (!opened) {
            // Stored rather than thrown, so it is not reported with the opening used for request
            // failures.
            pageError = QStringLiteral("Could not open the payment page");
        } else {
            // The dialog gets the owner's invoice number, the same one the request carried, not
            // the time-stamped reference.
            const QString result = co_await PaymentPollingDialog::run(m_in.invoiceNumber);
            if (!alive)
                co_return;
            outcome = outcomeOf(result);
        }
    } catch (const std::exception &e) {
        requestError = FeesException::shownText(e);
    }
    // Tested first because a request without a reply also throws, which leaves requestError set as
    // well. In the other order the payer would read an ordinary error and might pay twice.
    if (unknown) {
        // The backend may have started the payment: say so rather than report an error to retry.
        log(QStringLiteral("🔴 Instapay payment: no reply came in time"));
        showError(PaymentService::noReplyText(QStringLiteral("your invoices")));
        co_return;
    }
    if (!requestError.isEmpty()) {
        log(QStringLiteral("🔴 Instapay payment error: ") + requestError);
        showError(QStringLiteral("Payment error: ") + requestError);
        co_return;
    }
    if (!pageError.isEmpty()) {
        log(QStringLiteral("📦 WebView error: ") + pageError);
        showError(QStringLiteral("Error processing payment: ") + pageError);
        co_return;
    }
    // From here on outcome holds what outcomeOf made of the dialog's result; the paths that
    // stopped earlier have returned.
    if (TypeUtil::field(outcome, "success") == Json(true)) {
        log(QStringLiteral("📦 Payment completed successfully"));
        PaymentNotices::show(QStringLiteral("Payment Successful"), QStringLiteral("Your payment has been processed successfully."),
                             PaymentNotices::kGreen, 5000);
        const auto started = m_in.onPaymentStarted;
        if (started)
            started();
    } else {
        // "unknown" and "error" share one notice for the payer; only this log line tells them
        // apart.
        const QString status = TypeUtil::toStr(TypeUtil::field(outcome, "status"));
        log(QStringLiteral("📦 Payment cancelled or failed: ") + status);
        PaymentNotices::show(QStringLiteral("Payment Status Unknown"),
                             QStringLiteral("We could not confirm your payment status. Please check your account."),
                             PaymentNotices::kGreyBlue, 5000);
    }
    setProcessing(false);
}
