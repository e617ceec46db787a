// Gateway overhead: N sequential calls through HttpService beside the same multipart forms
// sent by a bare QNetworkAccessManager to the same loopback server, in one run.
// Usage: bench_gateway [calls=1000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "core/console.h"
#include "bare_client.h"
#include "bench_support.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"
#include "utils/urls.h"

namespace gateway_bench {
using bench_support::runSync;
// Sends the calls strictly one after another: a local event loop blocks each turn until its reply
// finishes, so the sum covers n full round trips. Returns nanoseconds.
qint64 bareRun(QNetworkAccessManager &nam, const QString &url, const QList<QPair<QString, QString>> &fields, int n) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        QNetworkRequest req{QUrl(url)};
        req.setRawHeader("Connection", "keep-alive");
        QNetworkReply *reply = bench_support::barePost(nam, req, fields);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        // Parsing is part of the timed work, so the baseline pays for turning the bytes into JSON
        // and not just for moving them.
        auto parsed = tryParseJson(body);
        if (!parsed)
            std::fprintf(stderr, "bare reply not JSON\n");
        reply->deleteLater();
    }
    return t.nsecsElapsed();
}

// Counterpart of bareRun: runSync waits for each send before the next starts, so calls never
// overlap here either. An unconfirmed call is reported on stderr but its time still counts.
qint64 gatewayRun(int n) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        CallOptions o;
        o.kind = ValueKind::MapList;
        auto r = runSync(HttpService::instance().send(Json{{"page", i}, {"search", "a"}}, "getAllBooks", o));
        if (!r.confirmed())
            std::fprintf(stderr, "gateway call %d not confirmed: %s\n", i, qPrintable(r.error));
    }
    return t.nsecsElapsed();
}
} // namespace gateway_bench

int main(int argc, char **argv) {
    using namespace gateway_bench;
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    // The store points at a temporary folder before the first gateway call, so the run works on an
    // empty folder that goes away with dir.
    KvStore::setFolder(dir.path());
    StandInBackend backend;
    backend.setRecording(false);
    if (!backend.start())
        return 1;
    bench_support::pointHostsAt(backend.origin());
    Json data = Json::array();
    for (int i = 0; i < 20; ++i)
        data.push_back(Json{{"id", i}, {"title", "Book " + std::to_string(i)}, {"media", false}});
    backend.reply("getAllBooks", Json{{"success", true}, {"data", data}});
    Console::setSink([](const QString &) {}); // the per-call form lines would dominate otherwise

    // Fields as the gateway sends them, so both sides move the same bytes.
    Json params = {{"page", 0}, {"search", "a"}, {"path", "getAllBooks"}, {"fromWeb", "0"}, {"platform", "android"},
                   {"token", ""}, {"school_logo", ""}, {"SID", ""}, {"school_id", ""}};
    // Flattened once, ahead of every timer, so the bare figure holds no cost for building the
    // field list.
    const auto fields = HttpService::flattenFields(params);
    QNetworkAccessManager nam;

    // Warm up both paths, then alternate halves so neither side gets the warmer machine.
    bareRun(nam, URLS::keyControllerUrl(), fields, 20);
    // The results of both 20-call warm-up runs are dropped; only the loop below adds to the
    // totals.
    gatewayRun(20);
    qint64 bare = 0, gateway = 0;
    for (int half = 0; half < 2; ++half) {
        // With n = 1000 the order is 500 bare, 500 gateway, 500 bare, 500 gateway, and each total
        // covers 1000 calls.
        bare += bareRun(nam, URLS::keyControllerUrl(), fields, n / 2);
        gateway += gatewayRun(n / 2);
    }
    Console::setSink({});
    // Nanoseconds become milliseconds. For example, 200 ms bare and 250 ms through the gateway
    // print a ratio of 1.25x, which is inside the goal.
    const double bareMs = bare / 1e6, gwMs = gateway / 1e6;
    QTextStream out(stdout);
    out << "calls: " << n << "\n"
        << "bare QNetworkAccessManager: " << QString::number(bareMs, 'f', 1) << " ms (" << QString::number(bareMs / n, 'f', 3)
        << " ms/call)\n"
        << "generalHttpCall:            " << QString::number(gwMs, 'f', 1) << " ms (" << QString::number(gwMs / n, 'f', 3)
        << " ms/call)\n"
        << "ratio: " << QString::number(gwMs / bareMs, 'f', 2) << "x (goal < 1.30x)\n";
    return 0;
}
