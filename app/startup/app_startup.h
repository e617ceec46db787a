#pragma once
// The module's start-up sequence: screen values, error handler, picture cache limits, the shared
// HTTP clients, the three stores in parallel, the theme, the host choice, the permanent
// registrations, the background phase after the first frame, the desktop update feed and the
// application root. Every step guards itself: a failing step writes its line and the start goes on.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "plugins/i_cloud_core.h"

struct StartupContext {
    QPointer<QWidget> window;                 // the main window the root goes into (may be null in tests)
    std::function<void()> holdFirstFrame;     // keeps the module's first frame back while held
    std::function<void()> releaseFirstFrame;
    QPointer<QWidget> splash;                 // a start-up picture already in the window, kept as the splash (owned)
    bool startRoot = true;                    // false: stops before the application root (tests)
};

// The cloud service's options for the running platform. None are configured for the desktop:
// reading them fails with an "unsupported" error.
struct DefaultFirebaseOptions {
    static CloudOptions currentPlatform();
};

namespace AppStartup {
// Completes once the application root has been started.
QCoro::Task<> main(StartupContext ctx);

// Warm-up steps, run together; none cuts the others short.
QCoro::Task<> preWarmComponents();
QCoro::Task<> preloadCriticalAssets();
QCoro::Task<> optimizeRendering();

// The single storage steps (each writes its own line and never throws).
QCoro::Task<bool> initializeCloudService();
QCoro::Task<> initializeKeyValueStore();
QCoro::Task<> initializeBoxDatabase();

// Said once when the stored settings could not be read at start (the user is signed out).
inline const QString kStoredSettingsLostText =
    QStringLiteral("Your stored settings could not be read, so you have been signed out. Please sign in again.");
// Said once when the stored settings cannot be saved this run (the folder cannot be written).
inline const QString kStoredSettingsUnsavableText =
    QStringLiteral("Your settings cannot be saved on this computer, so you will need to sign in again next time.");

// Where the desktop update feed lives: "/updates/appcast.xml" on the "update_feed_host" setting.
QString updateFeedUrl();
} // namespace AppStartup
