// The Ozow payment's screen side: the payment page in the system browser and the "Verifying
// Payment" dialog in place of an embedded gateway view.
#include <QPointer>
#include <QWidget>

#include "services/payments/ozow_payment_service.h"
#include "services/payments/payment_links.h"
#include "services/payments/payment_session.h"
#include "utils/type_util.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/payments/payment_polling_dialog.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/utils/write_in_flight.h"

namespace ozow_payment_flow_detail {
Json outcome(bool success, const char *status, const QString &message = QString()) {
    Json out = Json::object();
    out["success"] = success;
    out["status"] = status;
    if (!message.isEmpty())
        out["message"] = message;
    return out;
}

// One redirect at a time: a second call while one is out would record and open a second payment.
WriteInFlight &redirecting() {
    static WriteInFlight guard;
    return guard;
}
} // namespace ozow_payment_flow_detail

QCoro::Task<Json> OzowPaymentService::showOzowPaymentDialog(QWidget *context, Json paymentData) {
    using ozow_payment_flow_detail::outcome;
    QPointer<QWidget> ctx(context);
    log(QStringLiteral("Showing Ozow payment dialog"));
    const QString url = TypeUtil::toStr(TypeUtil::field(paymentData, "payment_url"));
    const QString invoice = TypeUtil::toStr(TypeUtil::field(paymentData, "invoice_number"));
    if (invoice.isEmpty() || !PaymentLinks::isAllowed(url))
        co_return outcome(false, "error", QStringLiteral("Invalid payment page address"));
    const bool opened = co_await PaymentLinks::open(url);
    if (!opened) {
        log(QStringLiteral("Payment error: could not open the payment page"));
        co_return outcome(false, "error", QStringLiteral("Could not open the payment page"));
    }
    const QString result = co_await PaymentPollingDialog::run(invoice);
    if (result == QLatin1String(PaymentPollingDialog::kSuccess))
        co_return outcome(true, "paid");
    // Closing the watch is not cancelling: the payment page is the browser's, and may still be
    // completed there. Either way the payment is unconfirmed, not cancelled.
    co_return outcome(false, "pending", QStringLiteral("Payment not yet confirmed"));
}

QCoro::Task<> OzowPaymentService::redirectToOzowPayment(QWidget *context, Money amount) {
    QPointer<QWidget> ctx(context);
    const bool forScreen = context != nullptr;
    const std::optional<WriteInFlight::Run> run = ozow_payment_flow_detail::redirecting().start();
    if (!run) {
        log(QStringLiteral("redirectToOzowPayment: a payment is already being started"));
        co_return;
    }
    const qint64 schoolId = PaymentSession::schoolId();
    const qint64 userId = PaymentSession::userId();
    Json logged = Json::object();
    logged["amount"] = amount.toJson();
    logged["invoiceId"] = 0;
    logged["schoolId"] = schoolId;
    log(QStringLiteral("redirectToOzowPayment called"), logged);
    const Json r = co_await processPayment(0, schoolId, userId, amount);
    if (forScreen && !ctx)
        co_return; // the screen that asked has gone: no payment page opens over what came after it
    if (TypeUtil::field(r, "status") == Json("unknown")) {
        // The transaction may be recorded: no "Ozow error" inviting a second payment.
        PaymentNotices::show(QStringLiteral("Payment Not Confirmed"), TypeUtil::toStr(TypeUtil::field(r, "message")), PaymentNotices::kOrange, 10000);
        co_return;
    }
    if (TypeUtil::field(r, "success") != Json(true)) {
        if (ctx)
            SnackbarUtils::showErrorSnackbar(ctx, QStringLiteral("Ozow error: ") + TypeUtil::toStr(TypeUtil::field(r, "message")));
        co_return;
    }
    const Json &data = TypeUtil::field(r, "data");
    if (TypeUtil::toStr(TypeUtil::field(data, "payment_url")).isEmpty()) {
        if (ctx)
            SnackbarUtils::showErrorSnackbar(ctx, QStringLiteral("Invalid Ozow config."));
        co_return;
    }
    const Json shown = co_await showOzowPaymentDialog(ctx, data);
    const QString status = TypeUtil::toStr(TypeUtil::field(shown, "status"));
    if (status == QLatin1String("error") && ctx)
        SnackbarUtils::showErrorSnackbar(ctx, QStringLiteral("Ozow error: ") + TypeUtil::toStr(TypeUtil::field(shown, "message")));
    else if (status == QLatin1String("pending"))
        PaymentNotices::processing();
}
