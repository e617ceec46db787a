#include "core/checked_redirect_client.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

#include "core/console.h"
#include "core/web_address.h"

CheckedRedirectClient::CheckedRedirectClient(QObject *parent) : QNetworkAccessManager(parent) {
    setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

bool CheckedRedirectClient::allowed(const QUrl &from, const QUrl &to) {
    if (!WebAddress::isFetchable(to))
        return false;
    const bool fromSecure = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const bool toSecure = to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return toSecure || !fromSecure;
}

QNetworkReply *CheckedRedirectClient::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) {
    using Policy = QNetworkRequest::RedirectPolicy;
    const QVariant asked = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const Policy policy = asked.isValid() ? Policy(asked.toInt()) : redirectPolicy();
    if (policy != QNetworkRequest::NoLessSafeRedirectPolicy)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QNetworkRequest checked(request);
    checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, checked, outgoingData);
    // Each hop is judged from the address it leaves.
    auto at = std::make_shared<QUrl>(request.url());
    connect(reply, &QNetworkReply::redirected, reply, [reply, at](const QUrl &target) {
        const QUrl to = at->resolved(target);
        if (allowed(*at, to)) {
            *at = to;
            emit reply->redirectAllowed();
            return;
        }
        // The address may carry a document's key: not written out.
        Console::line(QStringLiteral("Network: a redirect to an address that is not fetched (plain http elsewhere, or down from https) was refused"));
        // Ended from the event loop: whoever waits on the reply may delete it when it finishes,
        // which must not happen inside this signal.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    return reply;
}
