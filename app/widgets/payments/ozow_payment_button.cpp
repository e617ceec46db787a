/*
 * A press runs two waits in a row: the service first prepares the transaction, then shows its
 * payment dialog with the data it prepared. The owner hears the end through onSuccess or onError,
 * and this code shows no notice of its own. An object taken from m_paying marks the payment as
 * under way for as long as the coroutine lives, so no branch has to end it by hand.
 */
#include "widgets/payments/ozow_payment_button.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/async.h"
#include "services/payments/ozow_payment_service.h"
#include "services/payments/payment_session.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "widgets/buttons/k_button.h"

OzowPaymentButton::OzowPaymentButton(Inputs inputs, QWidget *parent) : QWidget(parent), m_in(std::move(inputs)) {
    setObjectName(QStringLiteral("ozowPaymentButton"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_button = new KButton(m_in.label, {.onTap = [this] { fireAndForget(initiatePayment(), QStringLiteral("Ozow payment")); },
                                        .color = m_in.backgroundColor,
                                        .textColor = m_in.textColor,
                                        .height = 48});
    m_button->setObjectName(QStringLiteral("payWithOzow"));
    m_button->setAccessibleName(m_in.label);
    m_paying.showOn(m_button);
    l->addWidget(m_button);
}

QCoro::Task<> OzowPaymentButton::initiatePayment() {
    QPointer<OzowPaymentButton> alive(this);
    // A second tap while the payment is out would record and open a second one.
    const std::optional<WriteInFlight::Run> run = m_paying.start();
    if (!run)
        co_return;
    // Both callbacks are copied into the coroutine before the first wait. After the payment dialog
    // they are called without another look at alive, so m_in must not be read there.
    const auto onError = m_in.onError;
    const auto onSuccess = m_in.onSuccess;
    OzowPaymentService::log(QStringLiteral("📦 Initiating Ozow payment for ") + m_in.bankReference + QStringLiteral(" with amount R") +
                            MoneyFormat{.grouping = false}.number(m_in.amount));
    // Filled completely from the inputs before the wait, then moved into the call; it must not be
    // read after that.
    OzowPaymentService::Request request;
    request.invoiceId = m_in.invoiceId;
    request.schoolId = m_in.schoolId;
    request.userId = PaymentSession::userId();
    request.amount = m_in.amount;
    request.paymentReference = m_in.bankReference;
    request.customer = m_in.customer;
    request.optional1 = m_in.optional1;
    const Json prepared = co_await OzowPaymentService::processPayment(std::move(request));
    if (!alive)
        co_return; // gone meanwhile: no payment page opens over what came after it
    if (TypeUtil::field(prepared, "success") != Json(true)) {
        const QString message = TypeUtil::toStr(TypeUtil::field(prepared, "message"));
        // Tested before the general failure below, whose "Failed to generate" wording would invite
        // a second payment.
        if (TypeUtil::field(prepared, "status") == Json("unknown")) {
            // The transaction may be recorded: the owner hears that, not a failure to try again.
            OzowPaymentService::log(QStringLiteral("📦 Ozow payment: no reply came in time"));
            if (onError)
                onError(message);
            co_return;
        }
        OzowPaymentService::log(QStringLiteral("📦 Error generating Ozow payment URL: ") + message);
        if (onError) {
            onError(QStringLiteral("Failed to generate payment URL: ") + message);
            onError(QStringLiteral("Failed to generate payment URL"));
        }
        co_return;
    }
    QWidget *context = alive ? static_cast<QWidget *>(alive.data()) : nullptr;
    const Json shown = co_await OzowPaymentService::showOzowPaymentDialog(context, TypeUtil::field(prepared, "data"));
    // Anything but a JSON true counts as not completed, whatever the reason, and the owner gets
    // one fixed text for it.
    if (TypeUtil::field(shown, "success") == Json(true)) {
        if (onSuccess)
            onSuccess();
    } else if (onError) {
        onError(QStringLiteral("Payment was not completed"));
    }
}
