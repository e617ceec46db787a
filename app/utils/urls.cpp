#include "utils/urls.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/web_address.h"
#include "stores/kv_store.h"
#include "utils/network/exit_safe_client.h"
#include "utils/network/reply_finished.h"

namespace urls_detail {
URLS::Host g_active = URLS::Host::Primary;

QString origin(const QString &key, const QString &fallback) {
    QString v = Settings::get(key, fallback).trimmed();
    while (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    if (!v.contains(QStringLiteral("://")))
        v.prepend(QStringLiteral("https://"));
    return v;
}

// The probes' client goes when the application's event loop ends (or, where no loop ran, before the
// application object goes): a probe still running then is dropped, no new one starts, and the
// client's network thread stops while the application object still exists (a host lookup started
// by that thread during the application's teardown crashed the program).
bool g_probesStopped = false;

QNetworkAccessManager &probeClient() {
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        QCoreApplication *app = QCoreApplication::instance();
        exitSafeClient(nam);
        if (app)
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
                g_probesStopped = true;
                delete nam.data();
            });
    }
    return *nam;
}

bool g_backgroundRunning = false;

void saveCachedDomain(const QString &origin) {
    if (!KvStore::instance().setString(QString::fromLatin1(HostChoice::kCachedDomainKey), origin))
        Console::line(QStringLiteral("⚠️ Could not save the active host choice"));
}

// A probe dropped at quit answers nothing about the hosts: the choice is left as it was.
QCoro::Task<> checkAndCacheDomain() {
    const bool primaryUp = co_await HostChoice::probeHost(URLS::primaryHost());
    if (g_probesStopped)
        co_return;
    if (primaryUp) {
        URLS::switchToPrimary();
        saveCachedDomain(URLS::primaryHost());
        co_return;
    }
    const bool fallbackUp = co_await HostChoice::probeHost(URLS::fallbackHost());
    if (g_probesStopped)
        co_return;
    if (fallbackUp) {
        URLS::switchToFallback();
        saveCachedDomain(URLS::fallbackHost());
        co_return;
    }
    Console::line(QStringLiteral("⚠️ Neither backend host answered; using the fallback host"));
    URLS::switchToFallback();
    saveCachedDomain(URLS::fallbackHost());
}

QCoro::Task<> backgroundDomainCheck() {
    g_backgroundRunning = true;
    co_await Clock::delay(2000);
    const bool primaryUp = co_await HostChoice::probeHost(URLS::primaryHost());
    if (primaryUp && !g_probesStopped)
        saveCachedDomain(URLS::primaryHost());
    g_backgroundRunning = false;
}
} // namespace urls_detail

QString URLS::primaryHost() { return urls_detail::origin(QStringLiteral("primary_host"), QStringLiteral("https://api.quorvale.app")); }
QString URLS::fallbackHost() { return urls_detail::origin(QStringLiteral("fallback_host"), QStringLiteral("https://api2.quorvale.app")); }
QString URLS::laravelHost() { return urls_detail::origin(QStringLiteral("laravel_host"), QStringLiteral("https://rest.quorvale.app")); }
QString URLS::sportsHost() { return urls_detail::origin(QStringLiteral("sports_host"), QStringLiteral("https://sports.quorvale.app")); }

URLS::Host URLS::active() { return urls_detail::g_active; }
QString URLS::activeDomain() { return urls_detail::g_active == Host::Primary ? primaryHost() : fallbackHost(); }

void URLS::switchToPrimary() {
    if (urls_detail::g_active == Host::Primary)
        return;
    urls_detail::g_active = Host::Primary;
    Console::line(QStringLiteral("🔄 Switched to primary host: ") + primaryHost());
}

void URLS::switchToFallback() {
    if (urls_detail::g_active == Host::Fallback)
        return;
    urls_detail::g_active = Host::Fallback;
    Console::line(QStringLiteral("🔄 Switched to fallback host: ") + fallbackHost());
}

QString URLS::keySiteUrl() { return activeDomain(); }
QString URLS::apiBase() { return activeDomain() + QStringLiteral("/api_web"); }
QString URLS::controllerUrlOf(const QString &origin) { return origin + QStringLiteral("/api_web/middleware/controller.php"); }
QString URLS::keyControllerUrl() { return controllerUrlOf(activeDomain()); }
QString URLS::keyAssets() { return apiBase() + QStringLiteral("/assets"); }
QString URLS::keyMedia() { return activeDomain() + QStringLiteral("/media"); }
QString URLS::encodePart(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
QString URLS::encodeSegment(const QString &name) {
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : encodePart(name);
}
bool URLS::isWebAddress(const QString &text) { return WebAddress::isWeb(QUrl(text)); }
bool URLS::isFetchableAddress(const QString &text) { return WebAddress::isFetchable(QUrl(text)); }
QString URLS::laravelBase() { return laravelHost() + QStringLiteral("/public/api"); }

QString URLS::rewriteUrl(const QString &text) { return currentRewrite().apply(text); }

URLS::Rewrite URLS::currentRewrite() {
    if (urls_detail::g_active == Host::Primary)
        return {};
    QStringList prefixes = {primaryHost(), fallbackHost()};
    // Longest first so one host name that starts with the other is not cut in two; a prefix
    // followed by more host-name characters is another host and stays.
    std::sort(prefixes.begin(), prefixes.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString pattern;
    for (const auto &p : prefixes) {
        if (!pattern.isEmpty())
            pattern += QLatin1Char('|');
        pattern += QRegularExpression::escape(p);
    }
    return {QStringLiteral("(?:") + pattern + QStringLiteral(")(?![A-Za-z0-9.-])"), activeDomain()};
}

QString URLS::Rewrite::apply(const QString &text) const {
    if (pattern.isEmpty() || text.isEmpty())
        return text;
    QString out = text;
    out.replace(QRegularExpression(pattern), to);
    return out;
}

void URLS::resetForTests() { urls_detail::g_active = Host::Primary; }

QCoro::Task<bool> HostChoice::probeUrl(QString url, int timeoutMs) {
    if (urls_detail::g_probesStopped || !QCoreApplication::instance() || QCoreApplication::closingDown())
        co_return false;
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Accept", "application/json");
    req.setTransferTimeout(timeoutMs);
    QPointer<QNetworkReply> reply = urls_detail::probeClient().get(req);
    QTimer::singleShot(timeoutMs, reply, [reply] {
        if (reply && reply->isRunning())
            reply->abort();
    });
    bool finished = false;
    finished = co_await replyFinished(reply.data());
    if (!finished) {
        // The client went with the application: this probe is dropped and no other starts.
        urls_detail::g_probesStopped = true;
        co_return false;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();
    if (!status.isValid())
        co_return false;
    const int code = status.toInt();
    co_return code >= 200 && code < 500;
}

QCoro::Task<bool> HostChoice::probeHost(QString origin, int timeoutMs) {
    return probeUrl(URLS::controllerUrlOf(origin), timeoutMs);
}

QCoro::Task<> HostChoice::checkDomainHealth() {
    QString remembered;
    try {
        const Json v = KvStore::instance().value(QString::fromLatin1(kCachedDomainKey));
        if (v.is_string())
            remembered = jsonString(v);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Could not read the remembered host: ") + QString::fromUtf8(e.what()));
    }
    if (remembered.isEmpty()) {
        co_await urls_detail::checkAndCacheDomain();
        co_return;
    }
    if (remembered == URLS::fallbackHost())
        URLS::switchToFallback();
    else
        URLS::switchToPrimary();
    // A remembered host that is down would leave the whole run on a dead host: check it
    // briefly and make the full choice when it does not answer.
    const int quickMs = Settings::get(QStringLiteral("remembered_host_probe_ms"), QStringLiteral("1500")).toInt();
    const bool rememberedUp = co_await probeHost(URLS::activeDomain(), quickMs > 0 ? quickMs : 1500);
    if (urls_detail::g_probesStopped)
        co_return;
    if (!rememberedUp) {
        Console::line(QStringLiteral("⚠️ Remembered host did not answer; probing both hosts"));
        co_await urls_detail::checkAndCacheDomain();
        co_return;
    }
    // The run keeps its host; a primary host that answers again is remembered for the next start.
    fireAndForget(urls_detail::backgroundDomainCheck(), QStringLiteral("background host check"));
}

bool HostChoice::backgroundCheckRunning() { return urls_detail::g_backgroundRunning; }
