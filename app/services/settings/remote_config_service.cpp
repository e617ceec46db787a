#include "services/settings/remote_config_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/reply_limit.h"
#include "services/settings/version_manager.h"
#include "stores/kv_store.h"
#include "utils/feature_flags.h"
#include "utils/urls.h"
#include "utils/network/exit_safe_client.h"

namespace remote_config_service_detail {
QNetworkAccessManager &client() {
    static QPointer<QNetworkAccessManager> nam;
    return exitSafeClient(nam);
}
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }
} // namespace remote_config_service_detail


QString RemoteConfigService::configUrl() {
    return URLS::activeDomain() + QStringLiteral("/api_web") + QStringLiteral("/services/app_config/getAppConfig.php");
}

void RemoteConfigService::onInit() {
    // The gateway, connectivity and polling ask their flags through FeatureFlags.
    FeatureFlags::setReader([](const QString &name) { return RemoteConfigService::getFeatureFlag(name); });
}

void RemoteConfigService::onClose() { FeatureFlags::setReader({}); }

QCoro::Task<> RemoteConfigService::initialize() {
    auto &service = Di::putPermanent<RemoteConfigService>();
    co_await service.loadConfig();
}

bool RemoteConfigService::getFeatureFlag(const QString &name) {
    auto *s = Di::tryFind<RemoteConfigService>();
    if (!s || !s->config.get())
        return true;
    return s->config.get()->features.value(name, true);
}

bool RemoteConfigService::isVersionLower(const QString &current, const QString &required) {
    auto parts = [](const QString &text, bool &ok) {
        QList<qint64> out;
        for (const QString &p : text.split(QLatin1Char('.'))) {
            bool n = false;
            const qint64 v = p.toLongLong(&n);
            if (!n || p.trimmed() != p) {
                ok = false;
                return out;
            }
            out << v;
        }
        return out;
    };
    bool ok = true;
    const auto a = parts(current, ok);
    const auto b = parts(required, ok);
    if (!ok)
        return false;
    for (int i = 0; i < 3; ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x < y)
            return true;
        if (x > y)
            return false;
    }
    return false;
}

QCoro::Task<> RemoteConfigService::loadConfig() {
    QPointer alive(this);
    try {
        currentVersion.reset();
        currentVersion = co_await VersionManager::getVersion();
        if (!alive)
            co_return;
        KvStore &store = KvStore::instance();
        const qint64 last = store.getInt(QString::fromLatin1(kLastCheckKey), 0);
        const auto cached = store.string(QString::fromLatin1(kConfigKey));
        if (Clock::nowMs() - last < kCacheMs && cached) {
            config.set(RemoteConfig::fromJson(parseJson(cached->toUtf8())));
            Console::line(QStringLiteral("[RemoteConfig] Using cached config"));
            checkVersionAndShowDialogs();
            co_return;
        }
        co_await fetchFromServer();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("[RemoteConfig] Error loading config: ") + remote_config_service_detail::what(e));
        if (alive)
            loadCachedConfigFallback();
    }
}

QCoro::Task<bool> RemoteConfigService::fetchFromServer() {
    QPointer alive(this);
    Console::line(QStringLiteral("[RemoteConfig] Fetching from server..."));
    QNetworkRequest request{QUrl(configUrl())};
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(kFetchTimeoutMs);
    QPointer<QNetworkReply> reply = remote_config_service_detail::client().get(request);
    const auto oversize = ReplyLimit::cap(reply.data(), kMaxConfigBytes);
    co_await reply.data();
    if (!alive || !reply)
        co_return false;
    reply->deleteLater();
    if (*oversize) {
        Console::line(QStringLiteral("[RemoteConfig] Fetch error: reply larger than %1 bytes").arg(kMaxConfigBytes));
        loadCachedConfigFallback();
        co_return false;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        Console::line(QStringLiteral("[RemoteConfig] Fetch error: ") + reply->errorString());
        loadCachedConfigFallback();
        co_return false;
    }
    if (status != 200) {
        Console::line(QStringLiteral("[RemoteConfig] Server returned %1").arg(status));
        loadCachedConfigFallback();
        co_return false;
    }
    Json body;
    try {
        body = parseJson(reply->readAll());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("[RemoteConfig] Fetch error: ") + remote_config_service_detail::what(e));
        loadCachedConfigFallback();
        co_return false;
    }
    // The document is an object: any other "data" (a list, a text) is a reply without a document
    // and changes nothing, so it cannot replace a good cached copy with defaults.
    if (!body.is_object() || !body.contains("success") || body["success"] != Json(true) || !body.contains("data") ||
        !body["data"].is_object())
        co_return false;
    const Json &data = body["data"];
    RemoteConfig parsed;
    try {
        parsed = RemoteConfig::fromJson(data);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("[RemoteConfig] Fetch error: ") + remote_config_service_detail::what(e));
        loadCachedConfigFallback();
        co_return false;
    }
    config.set(parsed);
    KvStore::instance().setString(QString::fromLatin1(kConfigKey), dumpJsonText(data));
    KvStore::instance().setInt(QString::fromLatin1(kLastCheckKey), Clock::nowMs());
    Console::line(QStringLiteral("[RemoteConfig] Config fetched and cached"));
    checkVersionAndShowDialogs();
    co_return true;
}

void RemoteConfigService::loadCachedConfigFallback() {
    const auto cached = KvStore::instance().string(QString::fromLatin1(kConfigKey));
    if (!cached)
        return;
    config.set(RemoteConfig::fromJson(parseJson(cached->toUtf8())));
    Console::line(QStringLiteral("[RemoteConfig] Using cached fallback"));
}

void RemoteConfigService::checkVersionAndShowDialogs() {
    const auto &c = config.get();
    if (!c || !currentVersion)
        return;
    std::optional<Notice> notice;
    if (c->maintenanceEnabled)
        notice = Notice::Maintenance;
    else if (isVersionLower(*currentVersion, c->minVersion))
        notice = Notice::ForceUpdate;
    const quint64 check = ++m_checks;
    if (!notice) {
        blockingNotice.set(std::nullopt); // a Retry that finds the application usable again
        return;
    }
    Clock::singleShot(kNoticeDelayMs, this, [this, check, n = *notice] {
        if (check == m_checks)
            blockingNotice.set(n);
    });
}

QCoro::Task<> RemoteConfigService::retry() {
    QPointer alive(this);
    if (retrying.get())
        co_return;
    retrying.set(true);
    try {
        const bool checked = co_await fetchFromServer();
        if (!alive)
            co_return;
        // A failed fetch or an empty answer leaves the check to run on what is held now.
        if (!checked)
            checkVersionAndShowDialogs();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("[RemoteConfig] Error loading config: ") + remote_config_service_detail::what(e));
    }
    if (alive)
        retrying.set(false);
}
