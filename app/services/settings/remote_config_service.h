#pragma once
// The backend's application configuration, loaded once per run in the background start-up phase
// and kept for an hour ("remote_app_config", "remote_config_last_check"). While maintenance is on
// the application is blocked by the maintenance notice; below the minimum version by the
// forced-update notice. Feature flags read true until a configuration says false.
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/settings/remote_config.h"

class RemoteConfigService : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kConfigKey = "remote_app_config";
    static constexpr const char *kLastCheckKey = "remote_config_last_check";
    static constexpr qint64 kCacheMs = 3600000;
    static constexpr int kFetchTimeoutMs = 10000;
    // The document is a few kilobytes; a larger reply is a failed fetch.
    static constexpr qint64 kMaxConfigBytes = 1024 * 1024;
    static constexpr int kNoticeDelayMs = 500;

    enum class Notice { Maintenance, ForceUpdate };

    Rx<std::optional<RemoteConfig>> config;
    std::optional<QString> currentVersion;

    // Registers the service permanently when missing, then loads the configuration.
    static QCoro::Task<> initialize();
    // True when no service is registered, nothing is loaded or the flag is not named.
    static bool getFeatureFlag(const QString &name);
    // running < required, by the first three dotted whole numbers; false when a part is not a number.
    static bool isVersionLower(const QString &current, const QString &required);
    // The configuration document's address on the active backend host.
    static QString configUrl();

    // The maintenance notice's "Retry": fetch again whatever the cache's age, then check. The
    // notice stays while the fetch is out, so a slow or silent server does not open the
    // application meanwhile; a second Retry then does nothing.
    QCoro::Task<> retry();
    // The notice blocking the application (500 ms after the check decides it); none while the
    // application is usable. The UI layer shows it over every page.
    Rx<std::optional<Notice>> blockingNotice;
    // A Retry's fetch is out.
    Rx<bool> retrying{false};

    void onInit() override;
    void onClose() override;

private:
    QCoro::Task<> loadConfig();
    QCoro::Task<bool> fetchFromServer(); // true when it ran the notice check
    void loadCachedConfigFallback();
    void checkVersionAndShowDialogs();
    quint64 m_checks = 0; // notice checks so far: a delayed notice of an older check is not shown
};
