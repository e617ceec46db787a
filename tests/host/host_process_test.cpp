// Runs the real Quorvale executable as a separate process.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

#include "launcher.h"
#include "read_only_path.h"
#include "test_util.h"

namespace host_process_test {
struct HostRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// The program's environment: a temporary home of its own (XDG folders inside it) and every backend
// host on a closed loopback port, so that a run neither touches the user's files nor the real hosts.
QProcessEnvironment hermeticEnvironment(const QString &home) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    for (const char *key : {"PRIMARY_HOST", "FALLBACK_HOST", "LARAVEL_HOST", "SPORTS_HOST", "UPDATE_FEED_HOST",
                            "ADDRESS_SEARCH_HOST"})
        env.insert(QStringLiteral("QUORVALE_") + QLatin1String(key), "http://127.0.0.1:9");
    env.insert("QUORVALE_SECRET_BACKEND", "file");
    return env;
}

QProcessEnvironment programEnvironment(const QString &home, bool benchMode) {
    auto env = hermeticEnvironment(home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A copied executable still finds libengine.so in the build's bin folder.
    env.insert("LD_LIBRARY_PATH", QStringLiteral(QUORVALE_BIN_DIR));
    if (benchMode)
        env.insert("QUORVALE_BENCH_FIRST_FRAME", "1");
    return env;
}

// Runs the program to its end, in `home` (a temporary one of its own when empty).
HostRun runHostProgram(const QString &program, const QStringList &args = {}, bool benchMode = false,
                       const QString &home = {}) {
    QProcess p;
    QTemporaryDir ownHome;
    p.setProcessEnvironment(programEnvironment(home.isEmpty() ? ownHome.path() : home, benchMode));
    p.start(program, args);
    HostRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A copy of the executable in a fresh folder, with data/libhost.so made from `hostBytes` and
// data/libapp.so from `moduleBytes` (each left out when null).
QString stageHost(const QTemporaryDir &dir, const QByteArray &hostBytes, const QByteArray &moduleBytes) {
    const QString exe = dir.filePath("Quorvale");
    QFile::copy(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(dir.path()).mkpath("data");
    for (const auto &[name, bytes] : {std::pair{"data/libhost.so", hostBytes}, std::pair{"data/libapp.so", moduleBytes}}) {
        if (bytes.isNull())
            continue;
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    return exe;
}

QByteArray fileBytes(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace host_process_test

TEST(HostProcess, MissingOrBrokenModuleEndsWithCodeOneAndAMessage) {
    using namespace host_process_test;
    // A library built for this test: it loads fine but has no module entry.
    const QByteArray noEntry = fileBytes(QStringLiteral(QUORVALE_NO_ENTRY_MODULE));
    const QByteArray host = fileBytes(QStringLiteral(QUORVALE_BIN_DIR "/data/libhost.so"));
    ASSERT_FALSE(noEntry.isEmpty());
    ASSERT_FALSE(host.isEmpty());
    const QByteArray notElf("this is not an ELF file");
    const struct {
        const char *label;
        QByteArray host, module;
        const char *message;
    } cases[] = {
        {"no host module", {}, {}, "the host module "},
        {"host module not a library", notElf, {}, "cannot load the host module"},
        {"host module without entry", noEntry, {}, "has no entry quorvale_host_main"},
        {"no application module", host, {}, "the application module "},
        {"application module not a library", host, notElf, "cannot load the application module"},
        {"application module without entry", host, noEntry, "has no entry quorvale_app_main"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const HostRun r = runHostProgram(stageHost(dir, c.host, c.module), {}, true);
        EXPECT_FALSE(r.crashed) << c.label;
        EXPECT_EQ(r.exitCode, 1) << c.label << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.label << ": " << r.err.toStdString();
        // One line saying so, on standard error.
        EXPECT_EQ(r.err.count("Quorvale: "), 1) << c.label << ": " << r.err.toStdString();
        if (QString(c.label).startsWith("no ")) {
            EXPECT_TRUE(r.err.contains("is missing")) << c.label;
        }
        // The splash was drawn first; the module's frame never came.
        EXPECT_TRUE(r.out.contains("first-frame-ms ")) << c.label;
        EXPECT_FALSE(r.out.contains("module-frame-ms ")) << c.label;
    }
}

TEST(HostProcess, StartsTheModuleDrawsAFrameAndEndsWithCodeZero) {
    using namespace host_process_test;
    const HostRun r = runHostProgram(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), {"--any", "arguments"}, true);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The splash first, then the application module's own frame.
    const int first = r.out.indexOf("first-frame-ms ");
    EXPECT_GE(first, 0) << r.out.toStdString();
    EXPECT_GT(r.out.indexOf("module-frame-ms "), first) << r.out.toStdString();
}

TEST(HostProcess, ASecondCopyOnTheSameDataFolderSaysSoAndEnds) {
    using namespace host_process_test;
    const QString program = QStringLiteral(QUORVALE_BIN_DIR "/Quorvale");
    QTemporaryDir home;
    const QString lockFile = home.filePath(".local/share/Quorvale/instance.lock");
    QProcess first;
    first.setProcessEnvironment(programEnvironment(home.path(), false));
    first.start(program, {});
    // Its state is Running only once the start has been taken in (a loaded machine may lag).
    ASSERT_TRUE(first.waitForStarted(20000)) << first.errorString().toStdString();
    ASSERT_TRUE(testutil::waitUntil([&] { return QFileInfo(lockFile).size() > 0; }, testutil::scaledWaitMs(20000)))
        << first.readAllStandardError().toStdString();

    // While the first runs: a line on the console, no window, no module, and a code of its own.
    const HostRun second = runHostProgram(program, {}, true, home.path());
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exitCode, kAlreadyRunningExitCode) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("Quorvale: already running for this user")) << second.err.toStdString();
    EXPECT_FALSE(second.out.contains("first-frame-ms ")) << second.out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    // Another user data folder is another user: it starts.
    const HostRun elsewhere = runHostProgram(program, {}, true);
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err.toStdString();

    // A copy that was killed leaves its lock behind; the next start takes it over.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    const HostRun next = runHostProgram(program, {}, true, home.path());
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains("module-frame-ms ")) << next.out.toStdString();
    EXPECT_FALSE(next.err.contains("already running")) << next.err.toStdString();

    // So is a lock that names no one (the power went before it reached the disk).
    for (const QByteArray &left : {QByteArray(), QByteArray("12")}) {
        QFile cut(lockFile);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(left);
        cut.close();
        const HostRun after = runHostProgram(program, {}, true, home.path());
        EXPECT_EQ(after.exitCode, 0) << left.toStdString() << after.err.toStdString();
        EXPECT_FALSE(after.err.contains("already running")) << after.err.toStdString();
    }
}

// No window system to open the window on (no display, one that does not answer, a platform that
// is not installed): said on the console and ended with code 1, not by Qt's abort().
TEST(HostProcess, NoWindowSystemEndsWithCodeOneAndAMessage) {
    using namespace host_process_test;
    const struct {
        const char *label, *platform, *display;
    } cases[] = {
        {"a display that does not answer", "xcb", ":97531"},
        {"a platform that is not installed", "no-such-platform", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir home;
        QProcessEnvironment env = programEnvironment(home.path(), true);
        env.insert("QT_QPA_PLATFORM", c.platform);
        env.remove("WAYLAND_DISPLAY");
        if (c.display)
            env.insert("DISPLAY", c.display);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), {});
        ASSERT_TRUE(p.waitForFinished(testutil::scaledWaitMs(30000)));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains("Quorvale: the window could not be opened")) << err.toStdString();
        EXPECT_FALSE(QString::fromLocal8Bit(p.readAllStandardOutput()).contains("first-frame-ms "));
    }
}

// The session ending, Ctrl+C in the terminal or `kill` end the run as a close does: a normal exit,
// the stores written out and the lock let go (not left behind by a process ended on the spot).
TEST(HostProcess, AnEndingSignalEndsTheRunAsACloseDoes) {
    using namespace host_process_test;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QTemporaryDir home;
        const QString lockFile = home.filePath(".local/share/Quorvale/instance.lock");
        QProcess run;
        run.setProcessEnvironment(programEnvironment(home.path(), false));
        run.start(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), {});
        ASSERT_TRUE(run.waitForStarted(20000)) << run.errorString().toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return QFileInfo(lockFile).size() > 0; }, testutil::scaledWaitMs(20000)))
            << run.readAllStandardError().toStdString();
        ::kill(pid_t(run.processId()), signal);
        ASSERT_TRUE(run.waitForFinished(testutil::scaledWaitMs(20000)));
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Quorvale: ending on signal %1").arg(signal))) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(lockFile));
    }
}

// Output nobody reads any more (a closed terminal, a `| head` that ended) is lost, not the run. The
// program's output goes into a pipe whose reader has ended, with SIGPIPE as a desktop's program
// gets it (this test's own process may ignore it, and its children would inherit that).
TEST(HostProcess, OutputThatNoOneReadsDoesNotEndTheRun) {
    using namespace host_process_test;
    QTemporaryDir home;
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home.path(), true));
    p.setChildProcessModifier([] { ::signal(SIGPIPE, SIG_DFL); });
    p.start("bash", {"-c", R"("$0" 2>&1 | true; exit "${PIPESTATUS[0]}")", QStringLiteral(QUORVALE_BIN_DIR "/Quorvale")});
    ASSERT_TRUE(p.waitForStarted(20000)) << p.errorString().toStdString();
    ASSERT_TRUE(p.waitForFinished(testutil::scaledWaitMs(30000)));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << "128 + " << p.exitCode() - 128 << " is the signal that ended it";
}

// A restart starts the new copy while the old one still holds the lock: the new one waits for the
// copy it was started by to end, and only for that one.
TEST(HostProcess, ARestartedCopyWaitsForTheCopyThatStartedIt) {
    using namespace host_process_test;
    const QString program = QStringLiteral(QUORVALE_BIN_DIR "/Quorvale");
    QTemporaryDir home;
    const QString lockFile = home.filePath(".local/share/Quorvale/instance.lock");
    QProcess first;
    first.setProcessEnvironment(programEnvironment(home.path(), false));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(20000)) << first.errorString().toStdString();
    ASSERT_TRUE(testutil::waitUntil([&] { return QFileInfo(lockFile).size() > 0; }, testutil::scaledWaitMs(20000)));

    // Named as the restart of another copy: this one is running, so it says so and ends.
    QProcessEnvironment otherEnv = programEnvironment(home.path(), true);
    otherEnv.insert(kRestartOfVariable, QString::number(first.processId() + 100000));
    QProcess other;
    other.setProcessEnvironment(otherEnv);
    other.start(program, {});
    ASSERT_TRUE(other.waitForFinished(testutil::scaledWaitMs(20000)));
    EXPECT_EQ(other.exitCode(), kAlreadyRunningExitCode);

    QProcessEnvironment env = programEnvironment(home.path(), true);
    env.insert(kRestartOfVariable, QString::number(first.processId()));
    QProcess restarted;
    restarted.setProcessEnvironment(env);
    restarted.start(program, {});
    ASSERT_TRUE(restarted.waitForStarted(20000));
    EXPECT_FALSE(restarted.waitForFinished(500)) << restarted.readAllStandardError().toStdString();
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(testutil::scaledWaitMs(20000)));
    ASSERT_TRUE(restarted.waitForFinished(testutil::scaledWaitMs(30000)));
    const QString err = QString::fromLocal8Bit(restarted.readAllStandardError());
    EXPECT_EQ(restarted.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("already running")) << err.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(restarted.readAllStandardOutput()).contains("module-frame-ms "));
}

// A lock file that names no one is a copy's that died, unless it was made a moment ago: another
// copy may be between making it and putting its lock and name in. That one is looked at again.
// A zero-byte file where the data folder belongs (a crash while it was made): kept aside, and the
// run holds its lock in the folder made in its place.
TEST(HostProcess, AFileWhereTheDataFolderBelongsIsKeptAsideAndTheLockTaken) {
    using namespace host_process_test;
    QTemporaryDir home;
    const QString data = home.filePath(".local/share/Quorvale");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(data).path()));
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const HostRun r = runHostProgram(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), {}, true, home.path());
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("could not be made")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("was a file, not a folder; kept it as Quorvale.corrupt-1")) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_EQ(QFileInfo(data + ".corrupt-1").size(), 0);
    EXPECT_TRUE(QFileInfo::exists(data + "/storage.db"));
}

// A data folder that cannot be written holds no lock file: the first copy holds one named after
// the folder in the runtime folder instead, and a second copy on the same folder still finds it.
TEST(HostProcess, ADataFolderThatCannotBeWrittenStillKeepsASecondCopyOut) {
    using namespace host_process_test;
    const QString program = QStringLiteral(QUORVALE_BIN_DIR "/Quorvale");
    QTemporaryDir home;
    const QString data = home.filePath(".local/share/Quorvale");
    const QString runtime = home.filePath("run");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const testutil::ReadOnlyPath unwritable(data);
    if (!unwritable.held())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    QProcessEnvironment env = programEnvironment(home.path(), false);
    env.insert("XDG_RUNTIME_DIR", runtime);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(20000)) << first.errorString().toStdString();
    const auto standIn = [&] { return QDir(runtime).entryList({"quorvale-*.lock"}, QDir::Files); };
    ASSERT_TRUE(testutil::waitUntil([&] { return standIn().size() == 1 && QFileInfo(runtime + "/" + standIn().first()).size() > 0; },
                                    testutil::scaledWaitMs(20000)))
        << first.readAllStandardError().toStdString();

    QProcessEnvironment secondEnv = programEnvironment(home.path(), true);
    secondEnv.insert("XDG_RUNTIME_DIR", runtime);
    QProcess second;
    second.setProcessEnvironment(secondEnv);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(testutil::scaledWaitMs(30000)));
    const QString secondErr = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), kAlreadyRunningExitCode) << secondErr.toStdString();
    EXPECT_TRUE(secondErr.contains("Quorvale: already running for this user")) << secondErr.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(testutil::scaledWaitMs(20000)));
    const QString firstErr = QString::fromLocal8Bit(first.readAllStandardError());
    EXPECT_EQ(first.exitCode(), 0) << firstErr.toStdString();
    EXPECT_TRUE(firstErr.contains("Quorvale: holding the lock " + runtime + "/quorvale-")) << firstErr.toStdString();
    EXPECT_FALSE(firstErr.contains("starting without a lock")) << firstErr.toStdString();
    EXPECT_TRUE(standIn().isEmpty());
}

TEST(HostProcess, AnEmptyLockMadeJustNowIsLookedAtAgainBeforeItIsTakenOver) {
    struct Case {
        const char *what;
        bool anotherCopyLocks; // the copy that made the file puts its lock in meanwhile
        bool taken;
    };
    for (const Case &c : {Case{"a copy starting meanwhile", true, false}, Case{"no one after all", false, true}}) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quorvale.lock"));
        QFile made(path);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        QLockFile theirs(path);
        std::thread other([&] {
            if (!c.anotherCopyLocks)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QFile::remove(path);
            theirs.setStaleLockTime(0);
            theirs.tryLock(0);
        });
        QLockFile ours(path);
        EXPECT_EQ(takeInstanceLock(ours, 1500), c.taken);
        other.join();
        EXPECT_EQ(ours.isLocked(), c.taken);
        EXPECT_EQ(theirs.isLocked(), c.anotherCopyLocks);
    }
}

// The executable is what the first frame waits for: it needs Qt Widgets and nothing more (no
// network, storage or secret store libraries, which the host module brings after that frame).
TEST(HostProcess, TheExecutableNeedsOnlyQtWidgets) {
    QProcess p;
    p.start("objdump", {"-p", QStringLiteral(QUORVALE_BIN_DIR "/Quorvale")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        GTEST_SKIP() << "objdump is not available";
    QStringList needed;
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QStringList parts = line.simplified().split(' ');
        if (parts.size() == 2 && parts[0] == "NEEDED")
            needed << parts[1];
    }
    EXPECT_TRUE(needed.contains("libQt6Widgets.so.6")) << needed.join(' ').toStdString();
    const QStringList allowed = {"libQt6Widgets.so.6", "libQt6Gui.so.6", "libQt6Core.so.6", "libstdc++.so.6",
                                 "libm.so.6", "libgcc_s.so.1", "libc.so.6"};
    // Sanitizer builds (make sanitize) link their run-time libraries into every program.
    const QRegularExpression sanitizerRuntime(QStringLiteral("^lib(asan|ubsan|lsan|tsan)\\.so"));
    for (const QString &lib : needed)
        EXPECT_TRUE(allowed.contains(lib) || sanitizerRuntime.match(lib).hasMatch()) << lib.toStdString();
}
