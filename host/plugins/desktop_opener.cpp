#include "desktop_opener.h"

#include <QDesktopServices>
#include <QProcess>
#include <memory>

#include "core/async.h"

DesktopOpener systemDesktopOpener() {
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<std::optional<QString>> xdgDefaultHandler(QString mimeType) {
    auto query = std::make_unique<QProcess>();
    auto ended = std::make_unique<async_detail::Latch>();
    QObject::connect(query.get(), &QProcess::finished, ended.get(), [l = ended.get()] { l->fire(); });
    QObject::connect(query.get(), &QProcess::errorOccurred, ended.get(), [l = ended.get()](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            l->fire();
    });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!ended->done)
        co_await async_detail::waitLatch(ended.get(), 1500);
    if (query->state() != QProcess::NotRunning) {
        query->kill();
        query->waitForFinished(200);
        co_return std::nullopt;
    }
    if (query->error() == QProcess::FailedToStart || query->exitStatus() != QProcess::NormalExit || query->exitCode() != 0)
        co_return std::nullopt;
    co_return QString::fromUtf8(query->readAllStandardOutput()).trimmed();
}

QCoro::Task<bool> desktopHasApplicationFor(QUrl url, HandlerLookup lookup) {
    const QString scheme = url.scheme().toLower();
    if (!lookup || (scheme != QLatin1String("mailto") && scheme != QLatin1String("tel") && scheme != QLatin1String("sms")))
        co_return true;
    const std::optional<QString> handler = co_await lookup(QStringLiteral("x-scheme-handler/") + scheme);
    co_return !handler || !handler->isEmpty();
}
