#include "i_url_launcher.h"

#include <QUrlQuery>

namespace i_url_launcher_detail {
// A mail or text-message address may carry the message's fields, never more: some mail programs
// attach the file a field such as "attach" names, which would let a link send a file of this computer.
bool onlyFields(const QUrl &url, const QStringList &allowed) {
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
        return (!url.path().isEmpty() || url.hasQuery()) &&
               i_url_launcher_detail::onlyFields(url, {QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                                                       QStringLiteral("subject"), QStringLiteral("body")});
    if (scheme == QLatin1String("tel"))
        return !url.path().isEmpty() || url.hasQuery();
    // A text message to a number, with at most the message's text.
    if (scheme == QLatin1String("sms"))
        return !url.path().isEmpty() && i_url_launcher_detail::onlyFields(url, {QStringLiteral("body")});
    return false;
}
