/*
 * One press runs handlePayment as a single coroutine: it posts the purchase, checks the reply step
 * by step, opens the page and waits on the polling dialog. A step that fails throws, and one catch
 * block turns the exception into the text reported after the try block. The widget can be
 * destroyed while the coroutine waits, so each wait is followed by a check of a QPointer before a
 * member is touched again. m_processing, set before the first wait, stops a second press from
 * starting another payment meanwhile.
 */
#include "widgets/payments/direct_payment_button.h"

#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/async.h"
#include "core/console.h"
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

DirectPaymentButton::DirectPaymentButton(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    setObjectName(QStringLiteral("directPaymentButton"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // A tap callback cannot wait for a coroutine, so handlePayment is handed to fireAndForget.
    // Adding the button to the layout below makes it a child of this widget, so it does not
    // outlive the captured this.
    m_button = new KButton(m_in.label, {.onTap = [this] { fireAndForget(handlePayment(), QStringLiteral("direct payment")); }, .height = 48});
    m_button->setObjectName(QStringLiteral("payDirect"));
    m_button->setAccessibleName(m_in.label);
    l->addWidget(m_button);
}

void DirectPaymentButton::setProcessing(bool on) {
    m_processing = on;
    m_button->setText(on ? QStringLiteral("Processing...") : m_in.label);
    // Read back from the button, so a screen reader gets the caption on show, "Processing..."
    // included.
    m_button->setAccessibleName(m_button->text());
    m_button->setDisabledState(on);
}

void DirectPaymentButton::showError(const QString &message) {
    FormPost::log(QStringLiteral("DirectPaymentButton ERROR: "), message);
    PaymentNotices::show(QStringLiteral("Payment Error"), message, PaymentNotices::kRed, 3000);
    const auto onError = m_in.onError;
    if (onError)
        onError(message);
}

QCoro::Task<> DirectPaymentButton::handlePayment() {
    QPointer<DirectPaymentButton> alive(this);
    if (m_processing)
        co_return;
    setProcessing(true);
    QString error;
    // Both results are filled inside the try block and reported after it. When both are set, the
    // unknown outcome wins and the error text is not shown.
    bool unknown = false;
    try {
        Console::line(QStringLiteral("DirectPaymentButton: Starting server-first payment flow"));
        // Form values travel as text: the school id becomes digits and the items become one JSON
        // text inside a single field. learner_id is sent empty.
        FormFields fields = {
            {QStringLiteral("path"), QStringLiteral("payments_initiatePayment")},
            {QStringLiteral("SID"), QString::number(m_in.schoolId)},
            {QStringLiteral("UID"), PaymentSession::user().id},
            {QStringLiteral("purchase_type"), m_in.purchaseType},
            {QStringLiteral("total_amount"), m_in.amount.wireText()},
            {QStringLiteral("items"), dumpJsonText(m_in.items)},
            {QStringLiteral("email"), m_in.email},
            {QStringLiteral("fee_mode"), m_in.feeMode},
            {QStringLiteral("learner_id"), QString()},
            {QStringLiteral("token"), PaymentSession::token()},
        };
        const FormPostReply reply = co_await FormPost::post(std::move(fields));
        if (!alive)
            co_return;
        // Read before the answered() check, because the throw there would otherwise lose it and
        // the payer would be told of a plain error.
        unknown = reply.outcomeUnknown;
        // Qt's own words ("Connection refused") and a page a server or proxy sent are for the
        // console; the payer reads what to do.
        if (!reply.answered()) {
            FormPost::log(QStringLiteral("DirectPaymentButton: "), QStringLiteral("no answer: ") + reply.error);
            throw std::runtime_error(ReplyText::failureText(reply).toStdString());
        }
        const auto parsed = tryParseJson(reply.body);
        if (!parsed || !parsed->is_object()) {
            FormPost::log(QStringLiteral("DirectPaymentButton: "), QStringLiteral("the reply (status ") + QString::number(reply.status) +
                                                                    QStringLiteral(") is not JSON: ") + FormPost::bodyForLog(reply.body));
            throw std::runtime_error(ReplyText::failureText(reply).toStdString());
        }
        // Only the JSON boolean true passes: the text "true" or the number 1 is treated as a
        // refusal.
        if (TypeUtil::field(*parsed, "success") != Json(true)) {
            const QString why = TypeUtil::textOrNull(TypeUtil::field(*parsed, {"message", "desc"}));
            throw FeesException(why.trimmed().isEmpty() ? QStringLiteral("Failed to initiate payment") : why);
        }
        const Json &data = TypeUtil::field(*parsed, "data");
        const Json &url = TypeUtil::field(data, "payment_url");
        const Json &invoice = TypeUtil::field(data, "invoice_number");
        // The order of the tests matters: get_ref needs a value that is a string. An invoice
        // number sent as the number 1234 is refused, not converted, and an empty one would give
        // the polling dialog nothing to ask about.
        if (!url.is_string() || !invoice.is_string() || invoice.get_ref<const std::string &>().empty())
            throw std::runtime_error("the reply has no payment page or invoice number");
        const QString address = TypeUtil::toStr(url);
        const QString invoiceNumber = TypeUtil::toStr(invoice);
        // The address comes from the reply, so it has to pass this check before it is handed to
        // the browser.
        if (!PaymentLinks::isAllowed(address))
            throw std::runtime_error("the payment page address is not allowed");
        Console::line(QStringLiteral("DirectPaymentButton: Got payment URL and invoice ") + invoiceNumber);
        const bool opened = co_await PaymentLinks::open(address);
        if (!alive)
            co_return;
        if (!opened)
            throw std::runtime_error("could not open the payment page");
        const QString result = co_await PaymentPollingDialog::run(invoiceNumber);
        if (!alive)
            co_return;
        // Any result other than success or timeout, such as closing the dialog, ends without a
        // notice or a callback.
        if (result == QLatin1String(PaymentPollingDialog::kSuccess)) {
            const auto onSuccess = m_in.onSuccess;
            if (onSuccess)
                onSuccess();
        } else if (result == QLatin1String(PaymentPollingDialog::kTimeout)) {
            PaymentNotices::processing();
        }
    } catch (const std::exception &e) {
        error = FeesException::shownText(e);
    }
    if (unknown) {
        // The backend may have recorded the payment: not an error inviting a second one.
        const QString text = PaymentService::noReplyText(QStringLiteral("your payments"));
        FormPost::log(QStringLiteral("DirectPaymentButton: "), QStringLiteral("no reply came in time"));
        PaymentNotices::show(QStringLiteral("Payment Not Confirmed"), text, PaymentNotices::kOrange, 10000);
        const auto onError = m_in.onError;
        if (onError)
            onError(text);
    } else if (!error.isEmpty()) {
        showError(QStringLiteral("Payment error: ") + error);
    }
    setProcessing(false);
}
