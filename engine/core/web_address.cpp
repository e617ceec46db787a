/*
 * Judges an address from its parsed form alone, with no name lookup: isFetchable starts from
 * isWeb, then narrows plain http to this machine.
 */
#include "core/web_address.h"

#include <QHostAddress>
#include <QUrl>

namespace WebAddress {
bool isWeb(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool isFetchable(const QUrl &url) {
    if (!isWeb(url))
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host();
    // A name that is no IP literal gives a null QHostAddress, which is not loopback.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}
} // namespace WebAddress
