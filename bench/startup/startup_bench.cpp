// Start-up benchmark: time from starting a process to its first drawn frame, for the Quorvale host
// and for a bare Qt window, several runs each (alternating, after one warm-up run each).
// Usage: bench_startup [runs] [host-executable] [bare-window-executable]
// The host runs twice over: with the default hosts (which do not answer here) and against the
// sample backend on loopback.
// Both programs print "first-frame-ms N" when their first frame is drawn; the host does so when
// QUORVALE_BENCH_FIRST_FRAME=1, for the splash its executable draws before loading its modules, and
// quits after the application module's own first frame (a run counts only when it ends with code 0).
// Prints both medians and their ratio (goal: under 1.5).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace startup_bench_detail {
constexpr int kTimeoutMs = 30000;

// Milliseconds from start to the marker line, or nothing when the program failed.
std::optional<double> timeToFirstFrame(const QString &program, const QString &backendOrigin = {}) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVALE_BENCH_FIRST_FRAME"), QStringLiteral("1"));
    if (!backendOrigin.isEmpty())
        for (const char *k : {"QUORVALE_PRIMARY_HOST", "QUORVALE_FALLBACK_HOST", "QUORVALE_LARAVEL_HOST", "QUORVALE_SPORTS_HOST"})
            env.insert(QString::fromLatin1(k), backendOrigin);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    std::optional<double> ms;
    while (!ms && t.elapsed() < kTimeoutMs) {
        if (!p.waitForReadyRead(int(kTimeoutMs - t.elapsed())))
            break;
        out += p.readAllStandardOutput();
        if (out.contains("first-frame-ms "))
            ms = double(t.nsecsElapsed()) / 1e6;
    }
    if (!p.waitForFinished(kTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", qPrintable(program), p.exitCode(),
                     p.readAllStandardError().constData());
        return std::nullopt;
    }
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A free loopback port for the sample backend.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Alternating runs of the host (against `origin`, or the default hosts when empty) and the bare
// window; prints both medians and their ratio. False when a program did not reach its frame.
bool compare(const char *label, const QString &host, const QString &bare, const QString &origin, int runs) {
    if (!timeToFirstFrame(host, origin) || !timeToFirstFrame(bare)) {
        std::fprintf(stderr, "startup: a program did not reach its first frame\n");
        return false;
    }
    std::vector<double> hostMs, bareMs;
    for (int i = 0; i < runs; ++i) {
        auto h = timeToFirstFrame(host, origin);
        auto b = timeToFirstFrame(bare);
        if (!h || !b) {
            std::fprintf(stderr, "startup: run %d did not reach its first frame\n", i + 1);
            return false;
        }
        hostMs.push_back(*h);
        bareMs.push_back(*b);
    }
    const double hm = median(hostMs), bm = median(bareMs);
    const double ratio = hm / bm;
    std::printf("startup (%s, %s): Quorvale first frame median %.1f ms, bare Qt window %.1f ms, ratio %.2f "
                "(goal < 1.50: %s), %d runs each\n",
                qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default platform"))), label, hm, bm,
                ratio, ratio < 1.5 ? "met" : "NOT met", runs);
    return true;
}
} // namespace startup_bench_detail

int main(int argc, char **argv) {
    using namespace startup_bench_detail;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 15;
    const QString host = args.size() > 2 ? args[2] : QStringLiteral(QUORVALE_HOST_EXE);
    const QString bare = args.size() > 3 ? args[3] : QStringLiteral(BARE_WINDOW_EXE);

    // The default hosts, which do not answer here.
    if (!compare("default hosts", host, bare, {}, runs))
        return 1;
    // The sample backend on loopback.
    const quint16 port = freePort();
    QProcess backend;
    backend.start(QStringLiteral(SAMPLE_BACKEND_EXE), {QStringLiteral("--port"), QString::number(port)});
    if (!backend.waitForStarted(10000)) {
        std::fprintf(stderr, "startup: the sample backend did not start\n");
        return 1;
    }
    QThread::msleep(300);
    const bool ok = compare("sample backend", host, bare, QStringLiteral("http://127.0.0.1:%1").arg(port), runs);
    backend.terminate();
    backend.waitForFinished(5000);
    return ok ? 0 : 1;
}
