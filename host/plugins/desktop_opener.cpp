#include "desktop_opener.h"

#include <QDesktopServices>
#include <QProcess>

std::optional<QString> xdgDefaultHandler(const QString &mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForStarted(500))
        return std::nullopt;
    if (!query.waitForFinished(1500)) {
        query.kill();
        query.waitForFinished(200);
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

DesktopOpener systemDesktopOpener(HandlerLookup lookup, DesktopOpener open) {
    if (!open)
        open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return [lookup = std::move(lookup), open = std::move(open)](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        if (lookup && (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))) {
            const std::optional<QString> handler = lookup(QStringLiteral("x-scheme-handler/") + scheme);
            if (handler && handler->isEmpty())
                return false;
        }
        return open(url);
    };
}
