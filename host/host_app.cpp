#include "host_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "app_entry.h"
#include "core/console.h"
#include "device_module.h"
#include "host_arguments.h"
#include "host_window.h"
#include "module_loader.h"
#include "platform_plugins.h"
#include "plugins/plugins.h"
#include "theme_watcher.h"
#include "core/platform_brightness.h"

namespace host_app_detail {
void fail(const QString &message) { Console::line(QStringLiteral("Quorvale: ") + message); }

// With QUORVALE_BENCH_FIRST_FRAME=1 the host reports when its first frame is drawn and quits
// (used by the start-up benchmark).
void reportFirstFrame(const QElapsedTimer &sinceStart) {
    std::printf("first-frame-ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}
} // namespace host_app_detail

int runHost(int argc, char **argv) {
    using namespace host_app_detail;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Taken from the raw bytes before the application object strips the options it knows.
    const QStringList arguments = hostArguments(argc, argv);

    QApplication::setApplicationName(QStringLiteral("Quorvale"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVALE_VERSION "+%1").arg(QUORVALE_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("quorvale"));
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(host_assets);

    ModuleLoader module;
    if (!module.load(ModuleLoader::defaultModulePath())) {
        fail(module.errorText());
        return 1;
    }

    HostWindow window;
    ThemeWatcher theme;
    QObject::connect(&theme, &ThemeWatcher::schemeChanged, &window, &HostWindow::applyColorScheme);
    QObject::connect(&theme, &ThemeWatcher::schemeChanged, &app,
                     [](ColorScheme scheme) { PlatformBrightness::dark().set(scheme == ColorScheme::Dark); });
    // The first frame (the splash) looks the same in either scheme; connecting to the session bus
    // for the preference would cost it several milliseconds, so the watcher starts right after it.
    QObject::connect(&window, &HostWindow::firstFrameDrawn, &theme, &ThemeWatcher::start);

    // The device plug-ins come from a module of their own, loaded once the first frame is drawn (or
    // as soon as a feature asks for one of them).
    const auto devices = std::make_shared<DeviceModule>(DeviceModule::defaultPath());
    const auto deviceSupplier = DeviceModule::supplier(devices);
    registerPlatformPlugins(arguments, deviceSupplier);
    registerDeviceFacilities(deviceSupplier);
    QObject::connect(&window, &HostWindow::firstFrameDrawn, &app, [devices, supplier = std::weak_ptr(deviceSupplier)] {
        devices->preload(qApp, [supplier] {
            if (const auto s = supplier.lock())
                s->run();
        });
    });

    const bool bench = qEnvironmentVariable("QUORVALE_BENCH_FIRST_FRAME") == QLatin1String("1");
    if (bench)
        QObject::connect(&window, &HostWindow::firstFrameDrawn, &app, [&sinceStart] { reportFirstFrame(sinceStart); });

    int holds = 0;
    bool entryReturned = false;
    AppHostContext context;
    context.window = &window;
    context.arguments = arguments;
    context.holdFirstFrame = [&holds] { ++holds; };
    context.releaseFirstFrame = [&holds, &entryReturned, &window] {
        if (holds > 0 && --holds == 0 && entryReturned)
            window.revealAfterFirstFrame();
    };

    int started = 1;
    try {
        started = module.entry()(&context);
        if (started != 0)
            fail(QStringLiteral("the application module could not start (code %1)").arg(started));
    } catch (const std::exception &e) {
        fail(QStringLiteral("the application module failed to start: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        fail(QStringLiteral("the application module failed to start"));
    }
    if (started != 0) {
        Plugins::clear();
        return 1;
    }
    entryReturned = true;
    if (holds == 0)
        window.revealAfterFirstFrame();

    const int code = app.exec();
    // Plug-ins hold Qt objects: they go while the application object still exists.
    Plugins::clear();
    return code;
}
