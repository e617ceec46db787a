// Runs the real Quorvale executable as a separate process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

HostRun runHostProgram(const QString &program, const QStringList &args = {}, bool benchMode = false) {
    QProcess p;
    QTemporaryDir home;
    auto env = hermeticEnvironment(home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A copied executable still finds libengine.so in the build's bin folder.
    env.insert("LD_LIBRARY_PATH", QStringLiteral(QUORVALE_BIN_DIR));
    if (benchMode)
        env.insert("QUORVALE_BENCH_FIRST_FRAME", "1");
    p.setProcessEnvironment(env);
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

// A copy of the executable in a fresh folder, with data/libapp.so made from `module` (none when empty).
QString stageHost(const QTemporaryDir &dir, const QByteArray &moduleBytes, bool withModule) {
    const QString exe = dir.filePath("Quorvale");
    QFile::copy(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), exe);
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (withModule) {
        QDir(dir.path()).mkpath("data");
        QFile f(dir.filePath("data/libapp.so"));
        f.open(QIODevice::WriteOnly);
        f.write(moduleBytes);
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
    ASSERT_FALSE(noEntry.isEmpty());
    const struct {
        const char *label;
        bool withModule;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"no data folder", false, {}, "is missing"},
        {"not a library", true, "this is not an ELF file", "cannot load the application module"},
        {"no entry", true, noEntry, "has no entry quorvale_app_main"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const HostRun r = runHostProgram(stageHost(dir, c.bytes, c.withModule));
        EXPECT_FALSE(r.crashed) << c.label;
        EXPECT_EQ(r.exitCode, 1) << c.label << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.label << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Quorvale: ")) << c.label;
    }
}

TEST(HostProcess, StartsTheModuleDrawsAFrameAndEndsWithCodeZero) {
    using namespace host_process_test;
    const HostRun r = runHostProgram(QStringLiteral(QUORVALE_BIN_DIR "/Quorvale"), {"--any", "arguments"}, true);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("first-frame-ms ")) << r.out.toStdString();
}
