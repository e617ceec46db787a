#include "launcher.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <unistd.h>

#include "guarded_application.h"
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

// Two copies would share the stores and the offline write queue and send each other's queued
// writes again. The lock is held for the whole run; one left behind by a copy that ended without
// releasing it names a process that is gone and is taken over, and so is one that names no one
// (empty or cut short by a power cut before it reached the disk): a running copy also holds the
// file with a lock of the system's, which the take-over respects. A copy starting this instant
// holds an empty file for a moment before that lock and its name are in, so a file made just now
// is looked at again first. A lock that cannot be made at all (a folder that cannot be written)
// does not stop the program: the caller then takes one elsewhere (standInLockPath).
bool takeInstanceLockIn(QLockFile &lock, int settleMs) {
    const QString folder = QFileInfo(lock.fileName()).absolutePath();
    // A file where the data folder belongs (a zero-byte file a crash left) is kept aside as the
    // stores keep a file they cannot read, so that this run holds its lock too.
    if (const QFileInfo found(folder); found.exists() && !found.isDir())
        for (int n = 1; n < 10000; ++n)
            if (const QString aside = folder + QStringLiteral(".corrupt-%1").arg(n); !QFile::exists(aside)) {
                if (QFile::rename(folder, aside))
                    fail(QStringLiteral("%1 was a file, not a folder; kept it as %2").arg(folder, QFileInfo(aside).fileName()));
                break;
            }
    QDir().mkpath(folder);
    lock.setStaleLockTime(0);
    auto cannotMake = [&lock] {
        fail(QStringLiteral("the lock file %1 could not be made").arg(lock.fileName()));
        return true;
    };
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError)
        return cannotMake();
    auto namesSomeone = [&lock] {
        qint64 pid = 0;
        QString host, appName;
        return lock.getLockInfo(&pid, &host, &appName);
    };
    if (namesSomeone())
        return false;
    const QDateTime made = QFileInfo(lock.fileName()).lastModified();
    if (made.isValid() && std::abs(made.msecsTo(QDateTime::currentDateTime())) < 2000) {
        QThread::msleep(unsigned(settleMs));
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return cannotMake();
        if (namesSomeone())
            return false;
    }
    return lock.removeStaleLockFile() && lock.tryLock(0);
}

// The desktop session ending, Ctrl+C in the terminal the program was started from, or `kill` end
// the run as closing the window does: the event loop ends, the stores' last writes reach the disk
// and the lock is let go (the signal's default would end the process on the spot). The handler only
// writes the signal's number to a pipe the event loop watches. Once one has come, the signals take
// their default again, so a second one ends a run whose ending hangs. A signal the program was
// started ignoring (nohup) stays ignored.
int endSignalPipe[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
bool endSignalCaught[std::size(kEndSignals)] = {};

void onEndSignal(int signal) {
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(endSignalPipe[1], &number, 1);
}

void endRunOnSignals(QObject *context) {
    if (::pipe2(endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(endSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier] {
        char number = 0;
        while (::read(endSignalPipe[0], &number, 1) == 1) {
        }
        notifier->setEnabled(false);
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
            if (endSignalCaught[i])
                std::signal(kEndSignals[i], SIG_DFL);
        fail(QStringLiteral("ending on signal %1").arg(int(number)));
        QCoreApplication::exit(0);
    });
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        struct sigaction previous {};
        if (::sigaction(kEndSignals[i], nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        endSignalCaught[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
}

// Qt ends the process with abort() (a crash, a core file) when the application object finds no
// window system to open the window on: no display, a display that does not answer, a platform
// that is not installed. While the application object is made, such an end is said on the console
// and the program ends with code 1, as for any window that cannot be opened.
QtMessageHandler messagesBeforeStart = nullptr;

void onStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        if (messagesBeforeStart)
            messagesBeforeStart(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    fail(QStringLiteral("the window could not be opened: no window system could be reached"));
    std::_Exit(1);
}

// Console lines written where no one reads any more (the terminal closed, a `| head` that has
// ended, the desktop's log restarted) are lost, as without a console: the write fails instead of
// the signal ending the run. A handler, not SIG_IGN, so the programs started from here (the
// desktop's opener, a restarted copy) get the usual disposition.
void noteBrokenPipe(int) {}

void keepRunningWhenOutputGoes() {
    struct sigaction action {};
    action.sa_handler = noteBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// A copy started by the restart of the one running (kRestartOfVariable names that one's process)
// finds the lock still held while that copy ends: it waits for it, up to kRestartWaitMs, rather
// than saying that Quorvale is already running. The variable is not handed on to later programs.
bool takeLockAfterRestart(QLockFile &lock) {
    bool named = false;
    const qint64 restartOf = qEnvironmentVariable(kRestartOfVariable).toLongLong(&named);
    qunsetenv(kRestartOfVariable);
    if (!named || restartOf <= 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kRestartWaitMs) {
        qint64 holder = 0;
        QString host, appName;
        if (lock.getLockInfo(&holder, &host, &appName) && holder != restartOf)
            return false; // another copy holds it
        QThread::msleep(50);
        if (takeInstanceLockIn(lock, 0))
            return true;
    }
    return false;
}

// Said on the console, and in a message box where there is a screen to show it on.
void sayAlreadyRunning() {
    fail(QStringLiteral("already running for this user; use the window that is open, or close it first"));
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quorvale"), QStringLiteral("Quorvale is already running."),
                    QMessageBox::Ok);
    box.setInformativeText(QStringLiteral("Use the Quorvale window that is open, or close it before starting Quorvale again."));
    box.exec();
}
} // namespace launcher_detail

bool takeInstanceLock(QLockFile &lock, int settleMs) { return launcher_detail::takeInstanceLockIn(lock, settleMs); }

QString standInLockPath(const QString &dataFolder) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()));
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/quorvale-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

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
    launcher_detail::keepRunningWhenOutputGoes();
    HostLaunch launch;
    // Taken from the raw bytes before the application object strips the options it knows.
    launch.arguments = hostArguments(argc, argv);
    launch.bench = qEnvironmentVariable("QUORVALE_BENCH_FIRST_FRAME") == QLatin1String("1");
    launch.msSinceStart = [&sinceStart] { return sinceStart.elapsed(); };

    pinLocalTimeZone();
    QApplication::setApplicationName(QStringLiteral("Quorvale"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVALE_VERSION "+%1").arg(QUORVALE_BUILD_NUMBER));
    QApplication::setDesktopFileName(QStringLiteral("quorvale"));
    // Made before the application object so that it is let go after it: the stores finish their
    // last writes as the application ends, and a copy started meanwhile must not open them yet.
    std::optional<QLockFile> instanceLock;
    launcher_detail::messagesBeforeStart = qInstallMessageHandler(launcher_detail::onStartMessage);
    GuardedApplication app(argc, argv);
    qInstallMessageHandler(launcher_detail::messagesBeforeStart);
    launcher_detail::endRunOnSignals(&app);

    // Before any module is loaded: the modules open the stores.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    instanceLock.emplace(dataFolder + QStringLiteral("/instance.lock"));
    if (!takeInstanceLock(*instanceLock) && !launcher_detail::takeLockAfterRestart(*instanceLock)) {
        launcher_detail::sayAlreadyRunning();
        return kAlreadyRunningExitCode;
    }
    // A data folder that cannot be written holds no lock: one named after it in the user's runtime
    // folder stands in, so that a second copy on it still finds the first.
    std::optional<QLockFile> standInLock;
    if (!instanceLock->isLocked()) {
        standInLock.emplace(standInLockPath(dataFolder));
        if (!takeInstanceLock(*standInLock) && !launcher_detail::takeLockAfterRestart(*standInLock)) {
            launcher_detail::sayAlreadyRunning();
            return kAlreadyRunningExitCode;
        }
        launcher_detail::fail(standInLock->isLocked()
                                  ? QStringLiteral("holding the lock %1 for the data folder instead").arg(standInLock->fileName())
                                  : QStringLiteral("starting without a lock"));
    }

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
