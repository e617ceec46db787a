/*
 * Sends two gateway calls about manual payments and turns each GatewayReply into a small result
 * the caller can act on. Listing gives a page or nothing, while confirming gives an Outcome that
 * keeps confirmed, refused and unknown apart. Both count as successful only when the gateway
 * confirms the reply and its value holds a true "success". No state is kept between calls: the
 * school id is read from PaymentSession each time.
 */
#include "services/payments/manual_payment_service.h"

#include "services/payments/payment_session.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

QCoro::Task<std::optional<ManualPaymentService::Page>> ManualPaymentService::getPendingManualPayments(QString status) {
    Json params = Json::object();
    params["SID"] = PaymentSession::schoolIdText().isNull() ? QStringLiteral("") : PaymentSession::schoolIdText();
    params["status"] = status;
    CallOptions options;
    options.shouldShowPopup = false;
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("payments_getPendingManualPayments"), options);
    // The comparison is with the JSON value true, so a "success" of 1 or "true" gives nothing as
    // well.
    if (!reply.confirmed() || TypeUtil::field(reply.value, "success") != Json(true))
        co_return std::nullopt;
    const Json &data = TypeUtil::field(reply.value, "data");
    Page page;
    const Json &list = TypeUtil::field(data, "payments");
    if (list.is_array())
        for (const Json &item : list)
            if (item.is_object())
                page.payments << item;
    const Json &total = TypeUtil::field(data, "total");
    // Without a "total" the count is of the entries kept above: a list of three with one that is
    // not an object gives 2.
    page.total = total.is_null() ? page.payments.size() : TypeUtil::toInt(total);
    co_return page;
}

QCoro::Task<ManualPaymentService::Outcome> ManualPaymentService::confirmManualPayment(QString invoiceId, QString paymentReference,
                                                                                     QString notes) {
    Json params = Json::object();
    params["SID"] = PaymentSession::schoolIdText().isNull() ? QStringLiteral("") : PaymentSession::schoolIdText();
    params["invoice_id"] = invoiceId;
    params["payment_reference"] = paymentReference;
    params["notes"] = notes;
    CallOptions options;
    options.shouldShowPopup = false;
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("payments_confirmManualPayment"), options);
    Outcome out;
    // The backend's words; a call that failed on the way is said in words (no server reached, a
    // server problem, the gateway's own offline refusal of a money write), never the gateway's text.
    const Json &message = TypeUtil::field(ReplyText::backendValue(reply), "message");
    out.message = message.is_null() ? reply.refusal : TypeUtil::textForm(message);
    if (!reply.delivered())
        out.message = ReplyText::failureText(reply);
    // A delivered reply settles the matter, even when it is a refusal, so the flag needs an
    // undelivered one.
    out.outcomeUnknown = !reply.delivered() && reply.outcomeUnknown;
    // A refusal, a queued write or data without "success" true is not a confirmation.
    out.confirmed = reply.confirmed() && TypeUtil::field(reply.value, "success") == Json(true);
    // Has to come after the message was picked above, since a confirming reply may carry a
    // "message" too.
    if (out.confirmed)
        out.message.clear();
    co_return out;
}
