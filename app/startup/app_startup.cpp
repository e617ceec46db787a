#include "app_startup.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QPixmapCache>
#include <QTimer>
#include <QUrl>

#include "app_errors.h"
#include "background_phase.h"
#include "bindings/init_controllers.h"
#include "core/async.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "first_frame.h"
#include "nav/auth_middleware.h"
#include "startup/close_guard.h"
#include "startup_splash.h"
#include "utils/k_toasties.h"
#include "image_memory_cache.h"
#include "plugins/i_updater.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "screen_values.h"
#include "services/media/face_embedding_store.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/image_cache/app_image_cache.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/safe_image.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/urls.h"
#include "views/home/my_app.h"

namespace app_startup_detail {
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// How long the start-up waits for the splash picture's frame before going on regardless.
constexpr int kFirstFrameWaitMs = 1000;

// Set once the event loop has been left: the window was closed (or a benchmark quit) while the
// sequence still ran. The steps still to come are left out, so nothing starts requests, opens
// stores or builds pages while the program's objects are being taken down.
bool g_quitting = false;
void watchForQuit() {
    static bool watching = false;
    if (watching || !QCoreApplication::instance())
        return;
    watching = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { g_quitting = true; });
}
bool quitting() { return g_quitting || QCoreApplication::closingDown() || !QCoreApplication::instance(); }

// The stored settings could not be read, so the stored sign-in is gone too, or cannot be saved,
// so this run's will be: said once, on the first page after the splash screen (usually the
// sign-in page), long enough to read.
void tellWhenStoredSettingsWereLost() {
    QStringList said;
    if (KvStore::instance().takeUnreadableNotice())
        said << AppStartup::kStoredSettingsLostText;
    if (KvStore::instance().takeUnsavableNotice())
        said << AppStartup::kStoredSettingsUnsavableText;
    if (said.isEmpty())
        return;
    auto *once = new QObject(&Navigator::instance());
    QObject::connect(&Navigator::instance(), &Navigator::routeChanged, once, [once, said](const QString &route) {
        if (route.isEmpty() || route == QLatin1String("/") || route == AuthMiddleware::splashRoute)
            return;
        // Routes can change twice before the deferred delete runs: stop listening first.
        QObject::disconnect(&Navigator::instance(), nullptr, once, nullptr);
        once->deleteLater();
        Toaster::post({.title = QStringLiteral("Warning"), .message = said.join(QLatin1Char(' ')),
                       .argb = KToasties::kOrange, .durationMs = 8000});
    });
}

// Runs a task to its end and keeps its exception for the caller, so tasks started together can
// be awaited together without one cutting the others short.
QCoro::Task<> settle(QCoro::Task<> task, std::exception_ptr *error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
} // namespace app_startup_detail

CloudOptions DefaultFirebaseOptions::currentPlatform() {
    throw PluginError(PluginError::kUnsupported,
                      QStringLiteral("DefaultFirebaseOptions have not been configured for this platform"));
}

QString AppStartup::updateFeedUrl() {
    QString host = Settings::get(QStringLiteral("update_feed_host"), QStringLiteral("https://quorvale.app")).trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/updates/appcast.xml");
}

QCoro::Task<bool> AppStartup::initializeCloudService() {
    try {
        const CloudOptions options = DefaultFirebaseOptions::currentPlatform();
        auto core = Plugins::get<ICloudCore>();
        if (!core)
            throw PluginError::unavailable(QStringLiteral("The cloud service"));
        co_await core->initializeApp(options);
        co_return true;
    } catch (const std::exception &e) {
        const QString error = app_startup_detail::what(e);
        if (error.contains(QLatin1String("duplicate-app")) || error.contains(QLatin1String("already exists")) ||
            error.contains(QLatin1String("already initialized"))) {
            Console::line(QStringLiteral("✅ Firebase already initialized (duplicate): ") + error);
            co_return true;
        }
        if (error.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
            error.contains(QLatin1String("timeout"), Qt::CaseInsensitive)) {
            Console::line(QStringLiteral("⚠️ Firebase initialization timed out - app will continue without Firebase features"));
            co_return false;
        }
        Console::line(QStringLiteral("❌ Error initializing Firebase: ") + error);
    }
    co_return false;
}

QCoro::Task<> AppStartup::initializeKeyValueStore() {
    try {
        KvStore &store = KvStore::instance();
        // Read on the store's own thread since the start; the window goes on until it is.
        co_await store.loaded();
        // The session token and the stored user are sealed at rest; unlocked before anything reads them.
        store.setSecretKeys({QStringLiteral("TOKEN"), QStringLiteral("USER_MODEL")});
        const bool unlocked = co_await store.unlockSecrets();
        if (unlocked)
            Console::line(QStringLiteral("✅ Key-value store initialized"));
        else
            Console::line(QStringLiteral("⚠️ Key-value store initialized, secret values not available"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Key-value store error: ") + app_startup_detail::what(e));
    }
}

QCoro::Task<> AppStartup::initializeBoxDatabase() {
    try {
        BoxDb::init();
        // The face-data adapter (type id 101) and its encrypted box "faceEmbeddings".
        co_await FaceEmbeddingStore::open();
        Console::line(QStringLiteral("✅ Box database initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Box database error: ") + app_startup_detail::what(e));
    }
}

QCoro::Task<> AppStartup::preloadCriticalAssets() {
    try {
        // Only once the navigator shows pages; during main it does not yet.
        if (Navigator::instance().host()) {
            const QString path = QStringLiteral(":/assets/images/only_logo_foreground.png");
            QPixmap logo;
            if (!QPixmapCache::find(path, &logo) && logo.load(path))
                QPixmapCache::insert(path, logo);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error preloading assets: ") + app_startup_detail::what(e));
    }
    co_return;
}

QCoro::Task<> AppStartup::optimizeRendering() {
    try {
        // Exercises the painting path once.
        QPicture picture;
        QPainter painter(&picture);
        painter.fillRect(QRectF(0, 0, 1, 1), Qt::transparent);
        painter.end();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error optimizing rendering: ") + app_startup_detail::what(e));
    }
    co_return;
}

QCoro::Task<> AppStartup::preWarmComponents() {
    using app_startup_detail::settle;
    std::exception_ptr errors[3];
    auto clearMemory = []() -> QCoro::Task<> {
        ImageMemoryCache::clear();
        co_return;
    };
    auto a = settle(clearMemory(), &errors[0]);
    auto b = settle(preloadCriticalAssets(), &errors[1]);
    auto c = settle(optimizeRendering(), &errors[2]);
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
    for (auto &e : errors) {
        if (!e)
            continue;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            Console::line(QStringLiteral("Error during pre-warming: ") + app_startup_detail::what(ex));
        } catch (...) {
            Console::line(QStringLiteral("Error during pre-warming: unknown error"));
        }
    }
}

QCoro::Task<> AppStartup::main(StartupContext ctx) {
    using app_startup_detail::quitting;
    using app_startup_detail::what;
    app_startup_detail::watchForQuit();
    // 1. The toolkit is up: the host made the application object before calling the module.
    // 2. Screen values from the window's logical size.
    if (ctx.window) {
        const QSize size = ctx.window->size();
        ScreenValues::update(QSizeF(size));
        Console::line(QStringLiteral("📐 Early screen init: %1x%2 -> app_width=%3")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(QString::number(appWidth)));
    }
    // The window's first frame is the splash picture; the steps below run behind it. Without the
    // root (tests) the first frame waits for the whole sequence, as it has nothing to show.
    const bool splashFirst = ctx.startRoot && ctx.window;
    // The stored settings are read on the store's own thread from here on, behind the splash.
    KvStore::instance();
    if (splashFirst) {
        StartupSplash::show(ctx.window, ctx.splash);
        if (ctx.holdFirstFrame && ctx.releaseFirstFrame) {
            ctx.holdFirstFrame();
            ctx.releaseFirstFrame();
        }
        co_await FirstFrame::drawn(ctx.window, app_startup_detail::kFirstFrameWaitMs);
        if (quitting())
            co_return;
    } else if (ctx.splash) {
        delete ctx.splash.data();
    }
    // 3. Global error handler.
    AppErrors::installStartupHandler();
    // 4. Picture cache limits.
    ImageMemoryCache::setMaximumSize(1000);
    bool held = false;
    if (ctx.holdFirstFrame && !splashFirst) {
        ctx.holdFirstFrame();
        held = true;
    }
    auto release = [&] {
        if (held && ctx.releaseFirstFrame)
            ctx.releaseFirstFrame();
        held = false;
    };
    ImageMemoryCache::setMaximumSizeBytes(104857600);
    // 5. The accessibility tree is on in Qt whenever an assistive client asks for it.

    // 6. Shared picture cache and HTTP clients, one after the other.
    try {
        CustomCacheManager::instance();
        AppImageCache::initialize();
        // Every stored picture reference goes through the image address cache.
        KNetworkFadeImage::setResolver(&AppImageCache::getImageUrl);
        SafeImage::setAddressResolver(&AppImageCache::getImageUrl);
        HttpService::initializeHttp();
        // initializeSportsHttp (sports request layer)
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ HTTP client initialization error: ") + what(e));
    }

    // 7. The three stores together.
    bool cloudStarted = false;
    {
        auto cloud = [](bool *flag) -> QCoro::Task<> { *flag = co_await AppStartup::initializeCloudService(); };
        auto a = cloud(&cloudStarted);
        auto b = initializeKeyValueStore();
        auto c = initializeBoxDatabase();
        co_await std::move(a);
        co_await std::move(b);
        co_await std::move(c);
    }
    if (quitting()) {
        release();
        co_return;
    }
    // 8.
    if (!cloudStarted)
        Console::line(QStringLiteral("⚠️ Firebase not initialized - some features may not work"));

    // 9. Theme.
    try {
        AppRegistrations::registerThemeController();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ ThemeController error: ") + what(e));
    }

    // 10. The backend host is chosen before any service exists.
    try {
        co_await HostChoice::checkDomainHealth();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Host check error: ") + what(e));
    }
    if (quitting()) {
        release();
        co_return;
    }

    // 11.
    co_await preWarmComponents();

    // 12. Permanent services and controllers.
    try {
        AppRegistrations::registerCriticalControllers();
        Console::line(QStringLiteral("✅ Critical controllers initialized"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Controller initialization error: ") + what(e));
    }

    // 13. The background phase, once after the first frame.
    FirstFrame::after(ctx.window, [] {
        if (app_startup_detail::quitting())
            return;
        Console::line(QStringLiteral("🔄 Starting background initialization..."));
        QTimer::singleShot(0, [] {
            if (!app_startup_detail::quitting())
                fireAndForget(BackgroundPhase::run(), QStringLiteral("Background initialization"));
        });
    });

    // 15. Desktop update feed.
    try {
        auto updater = Plugins::get<IUpdater>();
        if (!updater)
            throw PluginError::unavailable(QStringLiteral("The application updater"));
        const QUrl feed(updateFeedUrl());
        QCoro::Task<> setFeed = updater->setFeedURL(feed);
        co_await std::move(setFeed);
        QCoro::Task<> setInterval = updater->setScheduledCheckInterval(86400);
        co_await std::move(setInterval);
        Console::line(QStringLiteral("✅ Auto-updater initialized (desktop)"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Auto-updater init failed: ") + what(e));
    }
    if (quitting()) {
        release();
        co_return;
    }

    // 16. The application root on route "/". 14. The first frame is allowed once the root is in the
    // window, so the window never shows empty.
    if (ctx.startRoot && ctx.window) {
        try {
            MyApp::start(ctx.window);
            CloseGuard::install(ctx.window);
            StartupSplash::handOver(ctx.window);
            app_startup_detail::tellWhenStoredSettingsWereLost();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("❌ Application root error: ") + what(e));
        }
    }
    release();
}
