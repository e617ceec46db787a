#include "utils/media/video_links.h"

#include <QRegularExpression>

#include "core/settings.h"

namespace video_links_detail {
const QString kId = QStringLiteral("([A-Za-z0-9_-]{11})");

QString prefix(const QString &domain, bool webHost) {
    return QStringLiteral("(?:https?://)?") + (webHost ? QStringLiteral("(?:www\\.)?") : QString()) +
           QRegularExpression::escape(domain);
}

std::optional<QString> firstMatch(const QString &text, const QStringList &patterns) {
    for (const QString &p : patterns) {
        const QRegularExpression re(p);
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            return m.captured(1);
    }
    return std::nullopt;
}
} // namespace video_links_detail

namespace VideoLinks {

QString mainDomain() { return Settings::get(QStringLiteral("video_main_domain"), QStringLiteral("youtube.com")); }
QString shortDomain() { return Settings::get(QStringLiteral("video_short_domain"), QStringLiteral("youtu.be")); }
QString imageHost() { return Settings::get(QStringLiteral("video_image_host"), QStringLiteral("img.youtube.com")); }

std::optional<QString> extractVideoId(const QString &link, Shapes shapes) {
    using video_links_detail::kId;
    const QString main = video_links_detail::prefix(mainDomain(), true);
    const QString shortLink = video_links_detail::prefix(shortDomain(), false);
    const QString watch = main + QStringLiteral("/watch\\?v=") + kId;
    const QString embed = main + QStringLiteral("/embed/") + kId;
    const QString shortShape = shortLink + QStringLiteral("/") + kId;
    QStringList patterns;
    if (shapes == Shapes::Input)
        // Greedy ".*" takes the last "v=" followed by 11 id characters.
        patterns = {watch, embed, main + QStringLiteral("/v/") + kId, shortShape,
                    main + QStringLiteral("/watch\\?.*v=") + kId};
    else
        patterns = {watch, embed, shortShape};
    return video_links_detail::firstMatch(link.trimmed(), patterns);
}

QString watchUrl(const QString &id) {
    return QStringLiteral("https://www.") + mainDomain() + QStringLiteral("/watch?v=") + id;
}

QString thumbnailUrl(const QString &id) {
    if (id.isEmpty())
        return QString();
    return QStringLiteral("https://") + imageHost() + QStringLiteral("/vi/") + id + QStringLiteral("/hqdefault.jpg");
}

QString oembedBase() {
    QString base = Settings::get(QStringLiteral("video_oembed_base"), QStringLiteral("https://www.") + mainDomain());
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString oembedUrl(const QString &id) {
    return oembedBase() + QStringLiteral("/oembed?url=") + watchUrl(id) + QStringLiteral("&format=json");
}

} // namespace VideoLinks
