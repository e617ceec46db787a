#include "services/payments/payment_service.h"

#include <exception>

#include "services/devtools/demo_guard.h"
#include "services/fees/fees_exception.h"
#include "services/payments/ozow_payment_service.h"
#include "services/payments/payment_links.h"
#include "services/payments/payment_session.h"
#include "utils/gateway/form_post.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace payment_service_detail {
PaymentService::OzowDialog &ozowDialog() {
    static PaymentService::OzowDialog dialog;
    return dialog;
}

Json defaultPagination(qint64 records) {
    Json p = Json::object();
    p["current_page"] = 1;
    p["total_pages"] = 1;
    p["total_records"] = records;
    return p;
}

InvoicePageResult failed(const QString &message, bool withEmptyPage) {
    InvoicePageResult r;
    r.message = message;
    if (withEmptyPage)
        r.pagination = defaultPagination(0);
    return r;
}

Json failure(const QString &message) {
    Json out = Json::object();
    out["success"] = false;
    out["error"] = message;
    out["message"] = message;
    return out;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A page of invoices read from the reply's data, or why it could not be read (`error` set).
struct InvoicesRead {
    InvoicePageResult page;
    std::optional<QString> error;
};
InvoicesRead readInvoicePage(const Json &data) {
    try {
        if (!data.is_object())
            throw RecordError("the data is not a map");
        InvoicePageResult out;
        const Json &list = TypeUtil::field(data, "invoices");
        if (!list.is_null())
            out.invoices = readList<PaymentInvoiceModel>(list, QStringLiteral("invoices"), OnBadItem::Fail);
        ServiceHelpers::dropRepeated(out.invoices, [](const PaymentInvoiceModel &i) { return i.invoiceId.value_or(0); });
        const Json &pagination = TypeUtil::field(data, "pagination");
        if (pagination.is_null())
            out.pagination = defaultPagination(out.invoices.size());
        else if (!pagination.is_object())
            throw RecordError("\"pagination\" is not a map");
        else
            out.pagination = pagination;
        out.success = true;
        return {std::move(out), std::nullopt};
    } catch (const std::exception &e) {
        return {InvoicePageResult{}, what(e)};
    }
}

// A long list of invoices is read into records on the worker, not on the window's thread. Not a
// coroutine itself: the reply is moved to the worker, never copied here.
QCoro::Task<InvoicesRead> readInvoices(Json data) {
    const Json &list = data.is_object() ? TypeUtil::field(data, "invoices") : data;
    const size_t items = list.is_array() ? list.size() : 0;
    return OffThreadReader::read(std::move(data), items, &readInvoicePage);
}
} // namespace payment_service_detail

void PaymentService::log(const QString &message, const Json &data) {
    FormPost::log(QStringLiteral("💳 PaymentService: "), message, data);
}

Json PaymentService::noReplyFailure() {
    Json out = Json::object();
    out["success"] = false;
    out["status"] = "unknown";
    out["message"] = noReplyText(QStringLiteral("your invoices"));
    return out;
}

QString PaymentService::noReplyText(const QString &where) {
    return QStringLiteral("No reply came in time: your payment may have been started, but its payment page was not opened and nothing "
                          "was charged. Please check ") +
           where + QStringLiteral(" before paying again.");
}

QString PaymentService::unreadableInvoicesText() { return QStringLiteral("the invoices could not be read. Please try again."); }

void PaymentService::setOzowDialog(OzowDialog dialog) { payment_service_detail::ozowDialog() = std::move(dialog); }
PaymentService::OzowDialog PaymentService::ozowDialog() { return payment_service_detail::ozowDialog(); }

QCoro::Task<InvoicePageResult> PaymentService::getInvoices(qint64 userId, int page, std::optional<qint64> schoolId,
                                                          InvoiceFilters filters) {
    using namespace payment_service_detail;
    try {
        log(QStringLiteral("Starting getInvoices"));
        Json params = Json::object();
        params["user_id"] = QString::number(userId);
        params["page"] = QString::number(page);
        params["limit"] = QString::number(kPageSize);
        if (schoolId)
            params["school_id"] = QString::number(*schoolId);
        if (filters.status)
            params["status"] = *filters.status;
        if (filters.startDate)
            params["start_date"] = *filters.startDate;
        if (filters.endDate)
            params["end_date"] = *filters.endDate;
        log(QStringLiteral("Request parameters"), params);

        CallOptions options;
        options.shouldShowPopup = false;
        GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("services/payments/getInvoices.php"), options);
        if (!reply.delivered()) {
            log(QStringLiteral("Error getting invoices"), Json(reply.error));
            co_return failed(ReplyText::failureText(reply), false);
        }
        if (!reply.confirmed()) {
            // A refusal is not an empty list: the page keeps what it showed and says why.
            const QString why = reply.refusal.isEmpty() ? QStringLiteral("Failed to load invoices") : reply.refusal;
            log(QStringLiteral("Error getting invoices"), Json(why));
            co_return failed(why, false);
        }
        log(QStringLiteral("Received response"));
        InvoicesRead read = co_await readInvoices(std::move(reply.value));
        if (read.error) {
            log(QStringLiteral("Error parsing response"), Json(*read.error));
            co_return failed(QStringLiteral("Error parsing response: ") + unreadableInvoicesText(), true);
        }
        co_return std::move(read.page);
    } catch (const std::exception &e) {
        log(QStringLiteral("Exception in getInvoices"), Json(what(e)));
        co_return failed(QStringLiteral("Error getting invoices: ") + unreadableInvoicesText(), true);
    }
}

QCoro::Task<Json> PaymentService::processPayment(QPointer<QObject> context, qint64 invoiceId, QString paymentMethod, qint64 userId,
                                                 Money amount, bool fallbackAllowed, QString invoiceNumber) {
    using namespace payment_service_detail;
    try {
        log(QStringLiteral("Processing payment for invoice #") + QString::number(invoiceId));
        if (amount <= Money())
            co_return Json{{"success", false}, {"message", "Nothing to pay on this invoice"}};
        if (!DemoGuard::allowPayment()) {
            Json demo = Json::object();
            demo["success"] = true;
            demo["message"] = "Demo mode: Payment simulated successfully";
            demo["demo_mode"] = true;
            co_return demo;
        }
        if (paymentMethod == QLatin1String("ozow"))
            co_return co_await ozowStep(context, invoiceId, userId, amount, fallbackAllowed, invoiceNumber);
        co_return co_await cardGatewayStep(invoiceId, paymentMethod, userId, amount);
    } catch (const std::exception &e) {
        log(QStringLiteral("Error in processPayment"), Json(what(e)));
        // The reason once, without the exception's own "Exception: " under the lead.
        const QString why = FeesException::shownText(e);
        Json out = Json::object();
        out["success"] = false;
        out["error"] = why;
        out["message"] = QStringLiteral("Error processing payment: ") + why;
        co_return out;
    }
}

QCoro::Task<Json> PaymentService::ozowStep(QPointer<QObject> context, qint64 invoiceId, qint64 userId, Money amount,
                                           bool fallbackAllowed, QString invoiceNumber) {
    const bool forScreen = !context.isNull();
    const SentFor sentFor = SentFor::now();
    const qint64 schoolId = TypeUtil::toInt(Json(PaymentSession::schoolIdText()));
    log(QStringLiteral("Using school/channel ID: ") + QString::number(schoolId) + QStringLiteral(" for Ozow payment"));
    if (schoolId < 1) {
        log(QStringLiteral("Warning: Invalid school ID for Ozow payment: ") + QString::number(schoolId));
        if (fallbackAllowed) {
            log(QStringLiteral("Falling back to Netcash payment method due to invalid school ID"));
            co_return co_await processPayment(context, invoiceId, QStringLiteral("netcash"), userId, amount, false);
        }
    }
    OzowPaymentService::Request request;
    request.invoiceId = invoiceId;
    request.schoolId = schoolId;
    request.userId = userId;
    request.amount = amount;
    request.paymentType = QStringLiteral("INVOICE");
    request.paymentReference = QStringLiteral("INV") + QString::number(invoiceId);
    request.signedPageOnly = true;
    const Json started = co_await OzowPaymentService::processPayment(std::move(request));
    if (forScreen && (context.isNull() || !sentFor.stillHere())) {
        // The screen that asked has gone, or the user signed out or chose another school meanwhile:
        // its payment page is not opened, nor watched, over what came after it; nor is a second
        // payment started.
        log(QStringLiteral("The payment's screen has closed: the payment page is not opened"));
        co_return Json{{"success", false}, {"status", "cancelled"}, {"message", "The payment page was not opened"}};
    }
    if (TypeUtil::field(started, "success") == Json(true)) {
        const OzowDialog dialog = payment_service_detail::ozowDialog(); // a copy: the stored one may be replaced meanwhile
        if (!dialog) {
            Json out = Json::object();
            out["success"] = false;
            out["status"] = "error";
            out["message"] = "Could not open the payment page";
            co_return out;
        }
        Json data = TypeUtil::field(started, "data");
        // The status is checked by invoice number: a reply that names none would have it checked
        // under the transaction's reference, which is no invoice, and the payment never confirmed.
        if (!invoiceNumber.isEmpty() && data.is_object() && TypeUtil::field(data, "invoice_number") == TypeUtil::field(data, "transaction_reference"))
            data["invoice_number"] = invoiceNumber;
        co_return co_await dialog(context.data(), data);
    }
    log(QStringLiteral("Failed to create Ozow payment"), TypeUtil::field(started, "message"));
    // A transaction the backend may have recorded is not started a second time on the card gateway.
    if (fallbackAllowed && TypeUtil::field(started, "status") != Json("unknown")) {
        log(QStringLiteral("Falling back to Netcash payment due to Ozow failure"));
        co_return co_await processPayment(context, invoiceId, QStringLiteral("netcash"), userId, amount, false);
    }
    co_return started;
}

QCoro::Task<Json> PaymentService::cardGatewayStep(qint64 invoiceId, QString paymentMethod, qint64 userId, Money amount) {
    using namespace payment_service_detail;
    log(QStringLiteral("Processing payment via standard API with method: ") + paymentMethod);
    Json params = Json::object();
    params["invoice_id"] = QString::number(invoiceId);
    params["user_id"] = QString::number(userId);
    params["amount"] = amount.wireText();
    params["payment_method"] = paymentMethod;
    CallOptions options;
    options.shouldShowPopup = false;
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("services/payments/processPayment.php"), options);
    log(QStringLiteral("Response received"));
    if (!reply.confirmed()) {
        // A refusal, a failure or anything short of the backend's "success" is not a payment.
        QString why = reply.delivered() ? reply.refusal : ReplyText::failureText(reply);
        log(QStringLiteral("Payment API error response"), Json(why));
        if (reply.outcomeUnknown)
            co_return noReplyFailure();
        if (why.isEmpty())
            why = QStringLiteral("Failed to process payment");
        co_return failure(why);
    }
    log(QStringLiteral("Payment API success response"), reply.value);
    Json out = Json::object();
    out["success"] = true;
    if (reply.value.is_object()) {
        for (const char *key : {"payment_url", "netcash_reference"}) {
            const Json &v = TypeUtil::field(reply.value, key);
            if (!v.is_null())
                out[key] = TypeUtil::toStr(v);
        }
    }
    co_return out;
}

QCoro::Task<bool> PaymentService::launchPaymentUrl(QString address) {
    log(QStringLiteral("Launching payment URL"));
    const bool opened = co_await PaymentLinks::open(std::move(address));
    if (!opened)
        log(QStringLiteral("The payment page could not be opened"));
    co_return opened;
}
