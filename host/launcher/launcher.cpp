#include "launcher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "host_arguments.h"
#include "host_launch.h"
#include "host_window.h"
#include "launch_splash.h"
#include "module_loader.h"
#include "startup/local_time_zone.h"

namespace launcher_detail {
// The engine's console is in the host module; the launcher's few lines take the same form.
void fail(const QString &message) {
    std::fprintf(stderr, "Quorvale: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace launcher_detail

bool startHostModule(const QString &path, HostLaunch &launch) {
    ModuleLoader module(QStringLiteral("host module"));
    if (!module.load(path, "quorvale_host_main")) {
        launcher_detail::fail(module.errorText());
        return false;
    }
    using HostEntry = int (*)(HostLaunch *);
    return reinterpret_cast<HostEntry>(module.entry())(&launch) == 0;
}

int runLauncher(int argc, char **argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    HostLaunch launch;
    // Taken from the raw bytes before the application object strips the options it knows.
    launch.arguments = hostArguments(argc, argv);
    launch.bench = qEnvironmentVariable("QUORVALE_BENCH_FIRST_FRAME") == QLatin1String("1");
    launch.msSinceStart = [&sinceStart] { return sinceStart.elapsed(); };

    pinLocalTimeZone();
    QApplication::setApplicationName(QStringLiteral("Quorvale"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVALE_VERSION "+%1").arg(QUORVALE_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("quorvale"));
    QApplication app(argc, argv);

    HostWindow window;
    launch.window = &window;
    launch.splash = new LaunchSplash(&window);
    // Once the splash is on screen, the rest is loaded: the host module and, through it, the engine
    // and the application module. A module that cannot start ends the program with code 1.
    QObject::connect(&window, &HostWindow::firstFrameDrawn, &app, [&launch] {
        // With QUORVALE_BENCH_FIRST_FRAME=1 the first frame is reported (for the start-up benchmark);
        // the host module quits once the application module's own frame is drawn.
        if (launch.bench) {
            std::printf("first-frame-ms %lld\n", static_cast<long long>(launch.msSinceStart()));
            std::fflush(stdout);
        }
        // Here, not on a later turn: the window icon, set after this signal, can wait for it.
        if (!startHostModule(ModuleLoader::pathInDataFolder(QStringLiteral("libhost.so")), launch))
            QCoreApplication::exit(1);
    });
    window.revealAfterFirstFrame();

    const int code = app.exec();
    if (launch.finish)
        launch.finish();
    return code;
}
