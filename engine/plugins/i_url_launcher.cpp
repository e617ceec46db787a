#include "i_url_launcher.h"

#include <QUrlQuery>

namespace i_url_launcher_detail {
// A mail address may carry the message's fields, never more: some mail programs attach the file a
// field such as "attach" names, which would let a link send a file of this computer.
bool onlyMessageFields(const QUrl &url) {
    static const QStringList allowed = {QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"), QStringLiteral("subject"),
                                        QStringLiteral("body")};
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        if (!allowed.contains(key.trimmed().toLower()))
            return false;
    return true;
}
} // namespace i_url_launcher_detail

bool isLaunchableUrl(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return (!url.path().isEmpty() || url.hasQuery()) && i_url_launcher_detail::onlyMessageFields(url);
    if (scheme == QLatin1String("tel"))
        return !url.path().isEmpty() || url.hasQuery();
    return false;
}
