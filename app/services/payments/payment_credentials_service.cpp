#include "services/payments/payment_credentials_service.h"

#include "utils/gateway/form_post.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

void PaymentCredentialsService::log(const QString &message, const Json &data) {
    FormPost::log(QStringLiteral("💳 PaymentCredentialsService: "), message, data);
}

QCoro::Task<Json> PaymentCredentialsService::getOzowCredentials(qint64 schoolId) {
    // "services/payments/getOzowCredentials.php"
    Json params = Json::object();
    params["school_id"] = QString::number(schoolId);
    CallOptions options;
    options.shouldShowPopup = false;
    options.showLoadingIndicator = false;
    options.bypassOfflineQueue = true; // never kept for a replay
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("services/payments/getOzowCredentials.php"), options);
    Json out = Json::object();
    if (!r.confirmed()) {
        const QString why = r.delivered() ? (r.refusal.isEmpty() ? QStringLiteral("refused by the server") : r.refusal) : r.error;
        log(QStringLiteral("Error fetching Ozow credentials"), Json(why));
        out["success"] = false;
        // In words when it failed on the way: the gateway's own text is for the console.
        out["message"] = QStringLiteral("Error fetching Ozow credentials: ") + (r.delivered() ? why : ReplyText::failureText(r));
        co_return out;
    }
    const Json &d = r.value;
    const QString siteCode = TypeUtil::toStr(TypeUtil::field(d, "site_code")).trimmed();
    const QString privateKey = TypeUtil::toStr(TypeUtil::field(d, "private_key")).trimmed();
    const QString apiKey = TypeUtil::toStr(TypeUtil::field(d, "api_key")).trimmed();
    if (siteCode.isEmpty() || privateKey.isEmpty() || apiKey.isEmpty()) {
        log(QStringLiteral("Error fetching Ozow credentials"), Json("incomplete credentials"));
        out["success"] = false;
        out["message"] = QStringLiteral("Error fetching Ozow credentials: the school's Ozow credentials are incomplete");
        co_return out;
    }
    log(QStringLiteral("Ozow credentials fetched successfully"));
    const Json &test = TypeUtil::field(d, "is_test");
    out["success"] = true;
    out["site_code"] = siteCode;
    out["private_key"] = privateKey;
    out["api_key"] = apiKey;
    // Test mode as true, 1, "1" or "true": a school still testing is never sent to live payments.
    out["is_test"] = TypeUtil::toBool(test);
    co_return out;
}
