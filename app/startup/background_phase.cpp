#include "background_phase.h"

#include <stdexcept>

#include "bindings/init_controllers.h"
#include "core/async.h"
#include "core/console.h"
#include "controllers/identity/universal_permission_manager.h"
#include "core/di.h"
#include "image_memory_cache.h"
#include "services/settings/app_update_services.h"
#include "services/settings/rating_service.h"
#include "services/settings/remote_config_service.h"
#include "utils/feature_flags.h"
#include "utils/offline/cache_service.h"
#include "utils/offline/offline_queue_manager.h"
#include "utils/polling/data_version_service.h"
#include "views/home/debug_overlay.h"
#include "views/home/my_app.h"
#include "views/settings/remote_config_notice.h"
#include "widgets/offline/queue_details_sheet.h"
#include "widgets/settings/dark_mode.h"

namespace background_phase_detail {
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A service of a subsystem this version does not have yet.
[[noreturn]] void notInThisVersion(const char *name) {
    throw std::runtime_error(std::string(name) + " is not available in this version");
}
} // namespace background_phase_detail

void PerformanceOptimizer::optimizeControllers() {
    // The container writes no log of its own, so there is nothing to silence.
}

void PerformanceOptimizer::optimizeElectionsSystem() {
    Console::line(QStringLiteral("🗳️ Optimizing elections system..."));
    AppRegistrations::registerElectionControllers();
}

void PerformanceOptimizer::optimizeNetwork() { Console::line(QStringLiteral("🌐 Network optimization enabled")); }

void PerformanceOptimizer::optimizeImages() { Console::line(QStringLiteral("🖼️ Image optimization enabled")); }

QCoro::Task<> BackgroundPhase::run() {
    using namespace background_phase_detail;
    // 1. Caches.
    try {
        co_await Di::putPermanent<CacheService>().init();
        Di::putPermanent<CacheRefreshService>();
        Console::line(QStringLiteral("✅ CacheService + CacheRefreshService initialised"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ CacheService init error: ") + what(e));
    }

    // 2. Offline queue. The flag reads as on until the remote configuration has been loaded. The
    // gateway gets the queue either way; without the flag it initialises on first use.
    try {
        auto &queue = Di::putPermanent<OfflineQueueManager>();
        IOfflineWriteQueue::setInstance(&queue);
        QObject::connect(&queue, &OfflineQueueManager::failedOperationsDialogRequested, &queue,
                         [] { fireAndForget(FailedOperationsDialog::show(), QStringLiteral("Failed operations")); });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ OfflineQueueManager error: ") + what(e));
    }
    if (FeatureFlags::isOn(QStringLiteral("offline_queue_enabled"))) {
        try {
            if (auto *queue = Di::tryFind<OfflineQueueManager>())
                co_await queue->initialize();
            Console::line(QStringLiteral("✅ OfflineQueueManager initialized (feature flag ON)"));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ OfflineQueueManager error: ") + what(e));
        }
    } else {
        Console::line(QStringLiteral("OfflineQueueManager: feature flag OFF, skipping init"));
    }

    // 3.
    try {
        PerformanceOptimizer::optimizeControllers();
        PerformanceOptimizer::optimizeElectionsSystem();
        PerformanceOptimizer::optimizeNetwork();
        PerformanceOptimizer::optimizeImages();
        Console::line(QStringLiteral("✅ Performance optimizations applied"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Performance optimization error: ") + what(e));
    }

    // 4. Controllers.
    try {
        co_await AppRegistrations::registerEssentialControllers();
        Console::line(QStringLiteral("✅ Essential controllers initialized"));
        AppRegistrations::registerDeferredControllers();
        Di::putPermanent<RatingService>();
        Console::line(QStringLiteral("✅ Non-critical controllers registered for lazy loading"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Controller initialization error: ") + what(e));
    }

    // 5. Advertisements.
    try {
        // AdService (advertising)
        notInThisVersion("AdService");
        Console::line(QStringLiteral("✅ AdService ready"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ AdService error: ") + what(e));
    }

    // 6. Remote configuration. Its blocking notices lie over the pages once it is registered.
    try {
        Di::putPermanent<RemoteConfigService>();
        if (MyApp *root = MyApp::root())
            RemoteConfigNotice::attach(root->darkModeOverlay(), root->debugOverlay());
        co_await RemoteConfigService::initialize();
        Console::line(QStringLiteral("✅ Remote config initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Remote config skipped: ") + what(e));
    }

    // 7. Data-version polling.
    try {
        Di::putPermanent<DataVersionService>().startPolling();
        Console::line(QStringLiteral("✅ DataVersionService initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ DataVersionService skipped: ") + what(e));
    }

    // 8. Store update check, not awaited.
    try {
        fireAndForget(InAppUpdateService::checkForUpdate(), QStringLiteral("In-app update check"));
        Console::line(QStringLiteral("✅ In-app update check initiated (Android)"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ In-app update check skipped: ") + what(e));
    }

    // 9. Patch check, not awaited; then the desktop update feed, now and once a day.
    try {
        fireAndForget(PatchUpdateService::checkForUpdate(), QStringLiteral("Patch update check"));
        Console::line(QStringLiteral("✅ Patch update check initiated"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Patch update check skipped: ") + what(e));
    }
    DesktopUpdateService::instance().start();

    // 10.
    fireAndForget(clearCache(), QStringLiteral("clearCache"));

    // 11. Local notifications: the desktop facility has no settings, initialising only reports
    // success. A tapped notification's payload goes to selectNotification.
    try {
        Console::line(QStringLiteral("✅ Local notifications initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Local notifications init failed: ") + what(e));
    }

    // 12. Push messaging.
    try {
        // FirebaseMessagingService: created, init awaited, then registered permanently
        notInThisVersion("FirebaseMessagingService");
        Console::line(QStringLiteral("✅ Firebase Messaging initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Firebase Messaging init failed: ") + what(e));
    }

    // 13. Permission managers.
    try {
        // The notification state is the permission plug-in's; the manager asks with explanations first.
        Di::putPermanent<UniversalPermissionManager>();
        Di::putPermanent<CameraPermissionRequester>([] { return new PermissionManagerCameraRequester(); });
        Console::line(QStringLiteral("✅ Permission managers initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Permission managers init failed: ") + what(e));
    }

    Console::line(QStringLiteral("✅ Background initialization complete!"));
}
