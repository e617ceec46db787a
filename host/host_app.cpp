#include "host_app.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>

#include "core/console.h"
#include "core/platform_brightness.h"
#include "device_module.h"
#include "module_loader.h"
#include "platform_plugins.h"
#include "plugins/plugins.h"

namespace host_app_detail {
void fail(const QString &message) { Console::line(QStringLiteral("Quorvale: ") + message); }

// Should the window never be painted once the module's frame is let through (minimised, say), what
// waits for that frame starts after this long regardless.
constexpr int kFrameWaitMs = 3000;
} // namespace host_app_detail

HostSession::HostSession(HostLaunch &launch)
    : m_launch(launch), m_window(launch.window), m_splash(launch.splash), m_frame(launch.window) {}

HostSession::~HostSession() {
    if (m_window)
        m_window->removeEventFilter(this);
}

bool HostSession::start(AppEntry entry) {
    using namespace host_app_detail;
    QWidget *window = m_window;
    connect(&m_theme, &ThemeWatcher::schemeChanged, this, [this](ColorScheme scheme) { m_frame.applyColorScheme(scheme); });
    connect(&m_theme, &ThemeWatcher::schemeChanged, this,
            [](ColorScheme scheme) { PlatformBrightness::dark().set(scheme == ColorScheme::Dark); });
    // The module's first frame looks the same in either scheme; connecting to the session bus for
    // the preference would cost it several milliseconds, so the watcher starts right after it.
    connect(this, &HostSession::moduleFrameDrawn, &m_theme, &ThemeWatcher::start);

    // The device plug-ins come from a module of their own, loaded once the module's first frame is
    // drawn (or as soon as a feature asks for one of them).
    m_devices = std::make_shared<DeviceModule>(DeviceModule::defaultPath());
    const auto deviceSupplier = DeviceModule::supplier(m_devices);
    registerPlatformPlugins(m_launch.arguments, deviceSupplier);
    registerDeviceFacilities(deviceSupplier);
    connect(this, &HostSession::moduleFrameDrawn, qApp, [devices = m_devices, supplier = std::weak_ptr(deviceSupplier)] {
        devices->preload(qApp, [supplier] {
            if (const auto s = supplier.lock())
                s->run();
        });
    });

    if (m_launch.bench) {
        connect(this, &HostSession::moduleFrameDrawn, qApp, [this] {
            std::printf("module-frame-ms %lld\n", static_cast<long long>(m_launch.msSinceStart ? m_launch.msSinceStart() : 0));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        });
    }

    if (window)
        window->installEventFilter(this);
    m_context.window = window;
    m_context.splash = m_splash;
    m_context.arguments = m_launch.arguments;
    m_context.holdFirstFrame = [this] { ++m_holds; };
    m_context.releaseFirstFrame = [this] {
        if (m_holds > 0 && --m_holds == 0 && m_entryReturned)
            reveal();
    };

    int started = 1;
    try {
        started = entry(&m_context);
        if (started != 0)
            fail(QStringLiteral("the application module could not start (code %1)").arg(started));
    } catch (const std::exception &e) {
        fail(QStringLiteral("the application module failed to start: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        fail(QStringLiteral("the application module failed to start"));
    }
    if (started != 0) {
        Plugins::clear();
        return false;
    }
    m_entryReturned = true;
    if (m_holds == 0)
        reveal();
    else if (m_splash)
        m_splash->raise();
    return true;
}

bool HostSession::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window) {
        // Until the first frame is let through, what the module puts into the window stays behind
        // the splash.
        if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) && !m_revealed && m_splash)
            m_splash->raise();
        // The window paints its children inside this event's handling; the frame is done after it.
        if (event->type() == QEvent::Paint && m_revealed && !m_paintSeen) {
            m_paintSeen = true;
            QTimer::singleShot(0, this, &HostSession::markModuleFrame);
        }
    }
    return QObject::eventFilter(watched, event);
}

void HostSession::reveal() {
    if (m_revealed)
        return;
    m_revealed = true;
    if (m_splash) {
        if (m_context.splash)
            delete m_splash.data(); // the module has not taken it: its time is over
        else
            m_splash->lower(); // the module's own start-up picture now, beneath what it builds
    }
    if (m_window)
        m_window->update();
    QTimer::singleShot(host_app_detail::kFrameWaitMs, this, &HostSession::markModuleFrame);
}

void HostSession::markModuleFrame() {
    if (m_frameDrawn)
        return;
    m_frameDrawn = true;
    if (m_window)
        m_window->removeEventFilter(this);
    Q_EMIT moduleFrameDrawn();
}

int startHost(HostLaunch &launch, const QString &appModulePath) {
    ModuleLoader module(QStringLiteral("application module"));
    if (!module.load(appModulePath, "quorvale_app_main")) {
        host_app_detail::fail(module.errorText());
        return 1;
    }
    auto session = std::make_shared<HostSession>(launch);
    if (!session->start(reinterpret_cast<AppEntry>(module.entry())))
        return 1;
    // Plug-ins hold Qt objects: they go while the application object still exists, before the
    // session (whose device module waits for a load still under way).
    launch.finish = [session]() mutable {
        Plugins::clear();
        session.reset();
    };
    return 0;
}

extern "C" int quorvale_host_main(HostLaunch *launch) {
    if (!launch || !launch->window)
        return 1;
    return startHost(*launch, ModuleLoader::pathInDataFolder(QStringLiteral("libapp.so")));
}
