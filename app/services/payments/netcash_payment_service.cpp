/*
 * Builds a Netcash Pay Now link for an invoice, records the payment with the backend and later
 * asks whether the invoice is paid. createPayment leads: it splits the amount with feeSplit,
 * checks the vendor key and page address from Settings, fetches the school's service key, joins
 * them into a link and hands link and split to savePaymentToBackend. checkPaymentStatus stands
 * apart and needs only the invoice number and the session token. Both answer with a JSON object
 * whose "success" tells the outcome, and both turn a std::exception into such an object instead of
 * letting it out.
 */
#include "services/payments/netcash_payment_service.h"

#include <QRegularExpression>
#include <QUrl>
#include <exception>
#include <stdexcept>

#include "core/settings.h"
#include "services/payments/payment_session.h"
#include "utils/http_service.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace netcash_payment_service_detail {
// Subtracts without rounding by bringing both sides to the larger scale first, where a value is
// units divided by ten to the power of scale. For 100.00 less 2.125, the base goes from 10000 at
// scale 2 to 100000 at scale 3, and 100000 - 2125 gives 97875, which is 97.875.
ExactDecimal minus(Money base, const ExactDecimal &d) {
    qint64 units = base.cents();
    int scale = 2;
    ExactDecimal other = d;
    while (scale < other.scale) {
        units *= 10;
        ++scale;
    }
    // Runs only when the amount taken off has fewer than two decimals: 2.5 (25 at scale 1) becomes
    // 250 at scale 2.
    while (other.scale < scale) {
        other.units *= 10;
        ++other.scale;
    }
    return ExactDecimal{units - other.units, scale};
}

// Goes through the decimal text to a double, for the numbers in createPayment's answer only; the
// form sent to the backend uses wireText itself, so no binary rounding gets into it.
double realOf(const ExactDecimal &d) { return d.wireText().toDouble(); }

// Accepts 36 characters of hex digits and hyphens in groups of 8-4-4-4-12, in either letter case.
// Braces or an empty text fail, which is how createPayment notices a key that is not set.
bool isUuidForm(const QString &key) {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return re.match(key).hasMatch();
}

Json failure(const QString &description) {
    Json out = Json::object();
    out["success"] = false;
    out["message"] = QStringLiteral("Error creating payment: ") + description;
    return out;
}
} // namespace netcash_payment_service_detail

void NetcashPaymentService::log(const QString &message, const Json &data) {
    FormPost::log(QStringLiteral("🔵 NetcashPaymentService: "), message, data);
}

// The payer pays exactly the base; the fee comes off what the school receives and is never added
// to userAmount.
NetcashPaymentService::FeeSplit NetcashPaymentService::feeSplit(Money base) {
    // The limits are inclusive and one rate covers the whole amount, not just the part above a
    // limit. So 500 at 2.5 percent costs 12.50 and leaves the school 487.50, while 600 at 2
    // percent costs 12.00 and leaves 588.00.
    const char *rate = base <= Money::fromRand(500) ? "2.5" : base <= Money::fromRand(2000) ? "2" : "1.5";
    FeeSplit s;
    s.base = base;
    s.fee = *base.percent(Json(rate));
    s.userAmount = base;
    s.schoolAmount = netcash_payment_service_detail::minus(base, s.fee);
    return s;
}

// The question mark is always added, so pageAddress has to come without a query of its own.
QString NetcashPaymentService::payNowAddress(const QString &pageAddress, const FormFields &query) {
    return pageAddress + QLatin1Char('?') + QString::fromLatin1(FormPost::encode(query));
}

// Gives an empty string when the call is not confirmed or the key is missing or not a string. The
// caller tests the form of the key, so these cases all end in the same error there.
QCoro::Task<QString> NetcashPaymentService::schoolServiceKey(qint64 schoolId) {
    // "services/fees/getSettings.php": the school's payment settings, read for this payment only.
    Json params = Json::object();
    params["SID"] = QString::number(schoolId);
    CallOptions options;
    options.shouldShowPopup = false;
    options.showLoadingIndicator = false;
    options.bypassOfflineQueue = true;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("services/fees/getSettings.php"), options);
    if (!r.confirmed())
        co_return QString();
    // The settings may sit under "settings" or be the reply value itself; the nested form wins
    // when it is an object.
    const Json &settings = TypeUtil::field(r.value, {"settings"}).is_object() ? TypeUtil::field(r.value, "settings") : r.value;
    const Json &key = TypeUtil::field(settings, "netcash_service_key");
    co_return key.is_string() ? QString::fromStdString(key.get<std::string>()).trimmed() : QString();
}

// The arguments are taken by value because the coroutine suspends while it waits for replies, and
// references to a caller's temporaries could be gone by the time it resumes.
QCoro::Task<Json> NetcashPaymentService::createPayment(QString email, QString reference, Json items, QString notifyUrl,
                                                       qint64 schoolId, Money baseAmount) {
    using namespace netcash_payment_service_detail;
    try {
        log(QStringLiteral("Starting direct Netcash payment for invoice ") + reference);
        const FeeSplit split = feeSplit(baseAmount);
        // Grouping is off so that an amount in the thousands goes into the link without separators
        // between its digits.
        const QString payerAmount = MoneyFormat{.grouping = false}.number(split.userAmount);

        const QString vendorKey = Settings::get(QStringLiteral("netcash_vendor_key")).trimmed();
        const QString page = Settings::get(QStringLiteral("netcash_paynow_url")).trimmed();
        // Checked before the service key is fetched, so a missing vendor key or page address ends
        // the payment without a network call. An address without a scheme fails too.
        if (!isUuidForm(vendorKey) || !QUrl(page).scheme().startsWith(QLatin1String("http")))
            throw std::runtime_error("the Pay Now gateway is not configured");
        const QString serviceKey = co_await schoolServiceKey(schoolId);
        if (!isUuidForm(serviceKey))
            throw std::runtime_error("the school has no Pay Now service key");

        // Two keys go into the link: m1 is the school's own, m2 the one from Settings. p4 is the
        // full amount the payer owes, with no fee on top.
        const FormFields query = {
            {QStringLiteral("m1"), serviceKey},
            {QStringLiteral("m2"), vendorKey},
            {QStringLiteral("p2"), reference},
            {QStringLiteral("p3"), QStringLiteral("Payment for ") + reference},
            {QStringLiteral("p4"), payerAmount},
            {QStringLiteral("p5"), QStringLiteral("paymentSuccess.php")},
            {QStringLiteral("p6"), QStringLiteral("cancelled")},
            {QStringLiteral("p10"), notifyUrl},
            {QStringLiteral("Budget"), QStringLiteral("Y")},
            {QStringLiteral("m9"), email},
        };
        const QString url = payNowAddress(page, query);
        // The address itself is left out of the log because its query holds both keys and the
        // payer's email.
        log(QStringLiteral("Generated Netcash payment URL"));

        // Waits for the save to end, but savePaymentToBackend returns nothing and keeps its
        // exceptions to itself. The "success" set below therefore says that the link was built,
        // not that the backend stored the payment.
        co_await savePaymentToBackend(email, reference, std::move(items), url, schoolId, split);

        Json out = Json::object();
        out["success"] = true;
        out["transaction_reference"] = reference;
        out["base_amount"] = split.base.toJson();
        out["transaction_fee"] = realOf(split.fee);
        out["user_amount"] = split.userAmount.toJson();
        out["school_amount"] = realOf(split.schoolAmount);
        out["fee_mode"] = kFeeMode;
        out["payment_url"] = url;
        co_return out;
    } catch (const std::exception &e) {
        const QString description = QString::fromUtf8(e.what());
        log(QStringLiteral("Error creating Netcash payment"), Json(description));
        co_return failure(description);
    }
}

// Posts the payment as form fields and reports the result only through the log. Null items are
// sent as an empty JSON array.
QCoro::Task<> NetcashPaymentService::savePaymentToBackend(QString email, QString reference, Json items, QString paymentUrl,
                                                          qint64 schoolId, FeeSplit split) {
    try {
        const QString token = PaymentSession::token();
        // The split is what the client worked out for display; the backend recomputes it.
        FormFields fields = {
            {QStringLiteral("path"), QStringLiteral("savePayment")},
            {QStringLiteral("invoice_number"), reference},
            {QStringLiteral("amount"), split.base.wireText()},
            {QStringLiteral("user_amount"), split.userAmount.wireText()},
            {QStringLiteral("school_amount"), split.schoolAmount.wireText()},
            {QStringLiteral("transaction_fee"), split.fee.wireText()},
            {QStringLiteral("fee_mode"), QString::fromLatin1(kFeeMode)},
            {QStringLiteral("email"), email},
            {QStringLiteral("school_id"), QString::number(schoolId)},
            {QStringLiteral("items"), dumpJsonText(items.is_null() ? Json::array() : items)},
            {QStringLiteral("payment_url"), paymentUrl},
            {QStringLiteral("user_id"), QStringLiteral("0")},
            {QStringLiteral("token"), token},
        };
        // A reduced copy for the log: the token opens the payer's session and payment_url contains
        // the keys. It has to be built before the post below, which moves fields away.
        FormFields shown;
        for (const auto &f : fields)
            if (f.first != QLatin1String("token") && f.first != QLatin1String("payment_url"))
                shown << f;
        log(QStringLiteral("SavePayment request body: "), FormPost::fieldsAsJson(shown));

        const FormPostReply reply = co_await FormPost::post(std::move(fields));
        // Thrown to reach the catch at the end of this method, which logs the reason and lets
        // createPayment carry on.
        if (!reply.answered())
            throw std::runtime_error(reply.error.toStdString());
        log(QStringLiteral("SavePayment response status: ") + QString::number(reply.status));
        log(QStringLiteral("SavePayment response body: ") + FormPost::bodyForLog(reply.body));
        if (!reply.statusOk()) {
            log(QStringLiteral("Error saving payment to backend - HTTP ") + QString::number(reply.status));
            log(QStringLiteral("Response body: ") + FormPost::bodyForLog(reply.body));
            co_return;
        }
        const auto parsed = tryParseJson(reply.body);
        if (!parsed) {
            log(QStringLiteral("Could not parse savePayment response as JSON: ") + QStringLiteral("not JSON"));
            log(QStringLiteral("Payment saved to backend successfully (HTTP 200 but unknown response format)"));
            co_return;
        }
        log(QStringLiteral("SavePayment parsed response: "), *parsed);
        // Only the JSON value true counts as saved here; a reply with 1 or "true" is logged as
        // failed.
        if (TypeUtil::field(*parsed, "success") == Json(true)) {
            log(QStringLiteral("Payment saved to backend successfully"));
        } else {
            const Json &why = TypeUtil::field(*parsed, {"desc", "message"});
            log(QStringLiteral("Payment save failed: ") + (why.is_null() ? QStringLiteral("Unknown error") : TypeUtil::textForm(why)));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Exception saving payment to backend"), Json(QString::fromUtf8(e.what())));
    }
}

// Answers with "is_paid" and "invoice" when the invoice was found, otherwise with a "message".
// Callers have to look at "success" first, because "is_paid" is absent from a failed check and
// that does not mean unpaid.
QCoro::Task<Json> NetcashPaymentService::checkPaymentStatus(QString invoiceNumber) {
    Json out = Json::object();
    try {
        // The number is percent-encoded so that characters such as "&" or "/" stay inside the
        // parameter: "A/1 2" becomes "A%2F1%202".
        const QString url = URLS::apiBase() + QStringLiteral("/services/payments/checkInvoiceStatus.php?invoice_number=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(invoiceNumber));
        log(QStringLiteral("Checking payment status for invoice: ") + invoiceNumber);
        log(QStringLiteral("Status check URL: ") + url);
        // The payer's session goes with the check (never into the logged address): a payment's
        // state is its payer's to read.
        const FormPostReply reply = co_await FormPost::get(
            url + QStringLiteral("&token=") + QString::fromLatin1(QUrl::toPercentEncoding(PaymentSession::token())));
        if (!reply.answered())
            throw std::runtime_error(reply.error.toStdString());
        log(QStringLiteral("Status check response code: ") + QString::number(reply.status));
        log(QStringLiteral("Status check response body: ") + FormPost::bodyForLog(reply.body));
        if (!reply.statusOk()) {
            log(QStringLiteral("HTTP error: ") + QString::number(reply.status));
            out["success"] = false;
            out["message"] = QStringLiteral("Error checking payment status: ") + QString::number(reply.status);
            co_return out;
        }
        const auto parsed = tryParseJson(reply.body);
        if (!parsed)
            throw std::runtime_error("the reply is not JSON");
        log(QStringLiteral("Decoded status result: "), *parsed);
        const Json &data = TypeUtil::field(*parsed, "data");
        // A reply that claims success but has null or no data falls through to "Invoice not found"
        // below, while data of another wrong type, such as a list, is treated as an error.
        if (TypeUtil::toBool(TypeUtil::field(*parsed, "success")) && !data.is_null()) {
            if (!data.is_object())
                throw std::runtime_error("the reply's data is not an object");
            const bool paid = TypeUtil::toBool(TypeUtil::field(data, "is_paid"));
            const Json &invoice = TypeUtil::field(data, "invoice");
            log(QStringLiteral("Found invoice data: "), data);
            log(QStringLiteral("Invoice status: ") + TypeUtil::textForm(TypeUtil::field(data, "status")) +
                QStringLiteral(", isPaid: ") + (paid ? QStringLiteral("true") : QStringLiteral("false")));
            out["success"] = true;
            out["is_paid"] = paid;
            // A missing invoice becomes an empty object, so a successful answer has an object
            // under this key even when the backend sent none.
            out["invoice"] = invoice.is_null() ? Json::object() : invoice;
            co_return out;
        }
        log(QStringLiteral("No invoices found or API returned success=false"));
        out["success"] = false;
        out["message"] = QStringLiteral("Invoice not found");
        co_return out;
    } catch (const std::exception &e) {
        const QString description = QString::fromUtf8(e.what());
        log(QStringLiteral("Exception checking payment status: ") + description);
        // Starts from a fresh object so that nothing set before the exception, such as "is_paid",
        // stays in the error answer.
        out = Json::object();
        out["success"] = false;
        out["message"] = QStringLiteral("Error checking payment status: ") + description;
        co_return out;
    }
}
