#include "services/payments/payment_links.h"

#include "utils/platform_utils.h"
#include "utils/urls.h"

bool PaymentLinks::isAllowed(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && URLS::activeDomain().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QCoro::Task<bool> PaymentLinks::open(QString address) {
    if (!isAllowed(address))
        co_return false;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    co_return co_await PlatformUtils::openExternally(url);
}
