#include "services/payments/ozow_payment_service.h"

#include <QCryptographicHash>
#include <exception>

#include "core/clock.h"
#include "core/settings.h"
#include "services/payments/payment_credentials_service.h"
#include "services/payments/payment_service.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace ozow_payment_service_detail {
Json failure(const QString &message) {
    Json out = Json::object();
    out["success"] = false;
    out["message"] = message;
    return out;
}

QString text(const Json &config, const char *key) { return TypeUtil::toStr(TypeUtil::field(config, key)); }
} // namespace ozow_payment_service_detail

void OzowPaymentService::log(const QString &message, const Json &data) {
    FormPost::log(QStringLiteral("💰 OzowPaymentService: "), message, data);
}

QCoro::Task<Json> OzowPaymentService::getMerchantCredentials(qint64 schoolId) {
    log(QStringLiteral("Fetching Ozow merchant credentials for school ") + QString::number(schoolId));
    try {
        co_return co_await PaymentCredentialsService::getOzowCredentials(schoolId);
    } catch (const std::exception &e) {
        co_return ozow_payment_service_detail::failure(QStringLiteral("Error fetching Ozow credentials: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<Json> OzowPaymentService::processPayment(qint64 invoiceId, qint64 schoolId, qint64 userId, Money amount,
                                                     std::optional<QString> paymentReference, QString paymentType) {
    Request r;
    r.invoiceId = invoiceId;
    r.schoolId = schoolId;
    r.userId = userId;
    r.amount = amount;
    r.paymentReference = std::move(paymentReference);
    r.paymentType = std::move(paymentType);
    co_return co_await processPayment(std::move(r));
}

QCoro::Task<Json> OzowPaymentService::processPayment(Request request) {
    using namespace ozow_payment_service_detail;
    try {
        log(QStringLiteral("Processing Ozow payment for invoice #") + QString::number(request.invoiceId));
        const QString bankRef = request.paymentReference.value_or(QStringLiteral("INV") + QString::number(request.invoiceId));
        const QString reference = bankRef + QLatin1Char('-') + QString::number(Clock::nowMs());

        // "services/payments/createTransaction.php"
        Json params = Json::object();
        params["invoice_id"] = QString::number(request.invoiceId);
        params["user_id"] = QString::number(request.userId);
        params["school_id"] = QString::number(request.schoolId);
        params["amount"] = request.amount.wireText();
        params["payment_method"] = "ozow";
        params["transaction_reference"] = reference;
        params["payment_type"] = request.paymentType;
        CallOptions options;
        options.shouldShowPopup = false;
        const GatewayReply tx = co_await HttpService::instance().send(std::move(params), QStringLiteral("services/payments/createTransaction.php"), options);
        if (!tx.confirmed()) {
            const QString why = tx.delivered() ? (tx.refusal.isEmpty() ? QStringLiteral("refused by the server") : tx.refusal) : tx.error;
            log(QStringLiteral("Error creating transaction"), Json(why));
            if (tx.outcomeUnknown)
                co_return PaymentService::noReplyFailure();
            // A call that failed on the way is said in words; the gateway's own text (the API
            // address, "Exception in request") stays in the console.
            co_return failure(QStringLiteral("Failed to create transaction: ") + (tx.delivered() ? why : ReplyText::failureText(tx)));
        }
        log(QStringLiteral("Transaction created successfully"), tx.value);
        const auto transactionId = TypeUtil::parseInt(TypeUtil::field(tx.value, "transaction_id"));
        if (!transactionId)
            co_return failure(QStringLiteral("Invalid transaction ID received from server"));

        Json data = Json::object();
        data["transaction_id"] = *transactionId;
        data["transaction_reference"] = reference;
        const Json &invoiceNumber = TypeUtil::field(tx.value, "invoice_number");
        data["invoice_number"] = invoiceNumber.is_string() ? TypeUtil::toStr(invoiceNumber) : reference;

        const Json &signedUrl = TypeUtil::field(tx.value, "payment_url");
        if (signedUrl.is_string() && !signedUrl.get_ref<const std::string &>().empty()) {
            // The backend signed the request: nothing is computed here.
            data["payment_url"] = signedUrl;
        } else if (request.signedPageOnly) {
            log(QStringLiteral("No signed Ozow payment page in the transaction reply"));
            co_return failure(QStringLiteral("The Ozow payment page is not available"));
        } else {
            const Json creds = co_await getMerchantCredentials(request.schoolId);
            if (TypeUtil::field(creds, "success") != Json(true))
                co_return failure(TypeUtil::toStr(TypeUtil::field(creds, "message"), QStringLiteral("Could not obtain Ozow credentials")));
            Json optional5 = Json::object();
            optional5["invoice_id"] = QString::number(request.invoiceId);
            optional5["transaction_id"] = QString::number(*transactionId);
            optional5["school_id"] = QString::number(request.schoolId);
            optional5["payment_type"] = request.paymentType;
            const QString site = URLS::activeDomain();
            const QString invoice = QString::number(request.invoiceId);
            Json config = Json::object();
            config["siteCode"] = creds["site_code"];
            config["privateKey"] = creds["private_key"];
            config["transactionId"] = reference;
            config["amount"] = request.amount.toJson();
            config["isTest"] = creds.value("is_test", true);
            config["bankRef"] = bankRef;
            config["notifyUrl"] = URLS::keyControllerUrl() + QStringLiteral("?path=ozow_notify");
            config["successUrl"] = site + QStringLiteral("/payment/success?invoice=") + invoice;
            config["cancelUrl"] = site + QStringLiteral("/payment/cancel?invoice=") + invoice;
            config["errorUrl"] = site + QStringLiteral("/payment/error?invoice=") + invoice;
            config["customer"] = request.customer;
            config["optional1"] = request.optional1;
            config["optional5"] = dumpJsonText(optional5);
            const QString url = requestAddress(config);
            if (url.isEmpty())
                co_return failure(QStringLiteral("The Ozow payment page is not configured"));
            data["payment_url"] = url;
        }
        Json out = Json::object();
        out["success"] = true;
        out["payment_method"] = "ozow";
        out["data"] = data;
        co_return out;
    } catch (const std::exception &e) {
        log(QStringLiteral("Exception in processPayment"), Json(QString::fromUtf8(e.what())));
        co_return failure(QStringLiteral("Error processing Ozow payment: ") + QString::fromUtf8(e.what()));
    }
}

FormFields OzowPaymentService::requestFields(const Json &config) {
    using ozow_payment_service_detail::text;
    const QString amount = MoneyFormat{.grouping = false}.number(Money::read(TypeUtil::field(config, "amount")));
    const bool test = TypeUtil::field(config, "isTest") != Json(false);
    FormFields f = {
        {QStringLiteral("SiteCode"), text(config, "siteCode")},
        {QStringLiteral("CountryCode"), QStringLiteral("ZA")},
        {QStringLiteral("CurrencyCode"), QStringLiteral("ZAR")},
        {QStringLiteral("Amount"), amount},
        {QStringLiteral("TransactionReference"), text(config, "transactionId")},
        {QStringLiteral("BankReference"), text(config, "bankRef")},
    };
    for (int i = 1; i <= 5; ++i) {
        const std::string key = "optional" + std::to_string(i);
        const QString v = text(config, key.c_str());
        if (!v.isEmpty())
            f << qMakePair(QStringLiteral("Optional") + QString::number(i), v);
    }
    f << qMakePair(QStringLiteral("Customer"), text(config, "customer"));
    f << qMakePair(QStringLiteral("CancelUrl"), text(config, "cancelUrl"));
    f << qMakePair(QStringLiteral("ErrorUrl"), text(config, "errorUrl"));
    f << qMakePair(QStringLiteral("SuccessUrl"), text(config, "successUrl"));
    f << qMakePair(QStringLiteral("NotifyUrl"), text(config, "notifyUrl"));
    f << qMakePair(QStringLiteral("IsTest"), test ? QStringLiteral("true") : QStringLiteral("false"));
    // The published check: SHA-512 of the lower-cased values (Customer aside) and the private key.
    QString joined;
    for (const auto &[k, v] : f)
        if (k != QLatin1String("Customer"))
            joined += v;
    joined += text(config, "privateKey");
    const QByteArray hash = QCryptographicHash::hash(joined.toLower().toUtf8(), QCryptographicHash::Sha512).toHex();
    f << qMakePair(QStringLiteral("HashCheck"), QString::fromLatin1(hash));
    return f;
}

QString OzowPaymentService::requestAddress(const Json &config) {
    const QString page = Settings::get(QStringLiteral("ozow_pay_url")).trimmed();
    if (page.isEmpty())
        return QString();
    return page + QLatin1Char('?') + QString::fromLatin1(FormPost::encode(requestFields(config)));
}
