#include "utils/gateway/form_post.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

#include "core/console.h"
#include "core/reply_limit.h"
#include "core/secret_mask.h"
#include "utils/http_service.h"
#include "utils/network/once_body.h"
#include "utils/urls.h"

namespace form_post_detail {
// Keys whose values are payment page addresses: they hold merchant keys or signed requests.
bool isPaymentAddressKey(const std::string &key) {
    return key == "payment_url" || key == "paymentUrl" || key == "redirect_url" || key == "url";
}

Json maskAddresses(const Json &value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = isPaymentAddressKey(it.key()) && !it.value().is_null() ? Json(SecretMask::kMask)
                                                                                    : maskAddresses(it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &v : value)
            out.push_back(maskAddresses(v));
        return out;
    }
    return value;
}

QCoro::Task<FormPostReply> finish(QNetworkReply *raw) {
    QPointer<QNetworkReply> reply(raw);
    // Whether the whole request body went out, so a missing reply may hide a write that was done.
    auto sentInFull = std::make_shared<bool>(false);
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [sentInFull](qint64 sent, qint64 total) {
        if (total > 0 && sent >= total)
            *sentInFull = true;
    });
    // A body over the gateway's size limit (announced, or one that does not end) ends the request
    // instead of filling the memory.
    const qint64 maxBody = HttpService::instance().options().maxReplyBytes;
    const auto tooLarge = maxBody > 0 ? ReplyLimit::cap(raw, maxBody) : std::make_shared<bool>(false);
    co_await raw;
    FormPostReply out;
    if (!reply) {
        out.error = QStringLiteral("request abandoned");
        co_return out;
    }
    if (*tooLarge) {
        // Answered, but what the backend did cannot be read.
        out.error = QStringLiteral("Reply too large: more than %1 MB").arg(double(maxBody) / (1024 * 1024), 0, 'g', 4);
        out.outcomeUnknown = true;
        reply->deleteLater();
        co_return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    out.body = reply->readAll();
    const QNetworkReply::NetworkError error = reply->error();
    if (status.isValid() && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied)) {
        out.status = status.toInt();
        out.outcomeUnknown = out.status == 502 || out.status == 504;
    } else {
        // No status, or a connection broken mid-reply (a truncated body is no answer).
        out.error = error == QNetworkReply::OperationCanceledError ? QStringLiteral("no answer within 30 seconds") : reply->errorString();
        if (out.error.isEmpty())
            out.error = QStringLiteral("no answer");
        out.outcomeUnknown = status.isValid() || *sentInFull;
    }
    reply->deleteLater();
    co_return out;
}
} // namespace form_post_detail

QByteArray FormPost::encode(const FormFields &fields) {
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QCoro::Task<FormPostReply> FormPost::post(FormFields fields) {
    QNetworkRequest req{QUrl(URLS::keyControllerUrl())};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    req.setTransferTimeout(kTimeoutMs);
    // The form carries the session token: redirected only on the same host (see HttpService::transfer).
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Every form posted here is a write (a payment started or recorded): it goes out once, and
    // closing the window while it is out asks first.
    const HttpService::WriteOut counted;
    QNetworkReply *raw = OnceBody::post(HttpService::instance().client(), req, encode(fields));
    co_return co_await form_post_detail::finish(raw);
}

QCoro::Task<FormPostReply> FormPost::get(QString url) {
    QNetworkRequest req{QUrl(url)};
    req.setTransferTimeout(kTimeoutMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *raw = HttpService::instance().client().get(req);
    co_return co_await form_post_detail::finish(raw);
}

Json FormPost::maskedForLog(const Json &data) { return form_post_detail::maskAddresses(SecretMask::maskForLog(data)); }

QString FormPost::bodyForLog(const QByteArray &body) {
    if (const auto parsed = tryParseJson(body); parsed && (parsed->is_object() || parsed->is_array()))
        return HttpService::maskSecrets(dumpJsonText(maskedForLog(*parsed)));
    // Text (an error page, a warning before the JSON): any address in it may be a signed page.
    static const QRegularExpression address(QStringLiteral(R"(https?://[^\s"'<>]+)"), QRegularExpression::CaseInsensitiveOption);
    return HttpService::maskSecrets(QString::fromUtf8(body).replace(address, QString::fromLatin1(SecretMask::kMask)));
}

Json FormPost::fieldsAsJson(const FormFields &fields) {
    Json out = Json::object();
    for (const auto &[k, v] : fields)
        out[k.toStdString()] = v;
    return out;
}

void FormPost::log(const QString &prefix, const QString &message, const Json &data) {
    Console::line(HttpService::maskSecrets(prefix + message));
    if (!data.is_null())
        Console::line(HttpService::maskSecrets(QStringLiteral("📦 Data: ") + dumpJsonText(maskedForLog(data))));
}
