// A child process for the offline queue's kill tests. Over the box folder it is given it either
// queues writes while offline ("queue FIRST COUNT": prints "QUEUED n" once write n is stored) or
// replays the queue against the backend ("replay": prints "REPLAYED" when nothing is pending),
// or retries the failed records as the user would ("retry": prints "FAILED n" after).
// The test kills it with SIGKILL at any moment.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "core/async.h"
#include "core/clock.h"
#include "core/settings.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"
#include "utils/offline/offline_queue_manager.h"
#include "utils/urls.h"

namespace offline_queue_child_detail {
void say(const QByteArray &line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QCoro::Task<int> run(QStringList args) {
    OfflineQueueManager queue;
    IOfflineWriteQueue::setInstance(&queue);
    const QString mode = args.value(0);
    if (mode == QLatin1String("queue")) {
        HttpService::instance().hooks().connected = []() -> QCoro::Task<bool> { co_return false; };
        co_await queue.initialize();
        const int first = args.value(1).toInt();
        const int count = args.value(2).toInt();
        for (int i = first; i < first + count; ++i) {
            Json params{{"seq", i}, {"note", "offline note"}};
            const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addNote"));
            if (r.kind != GatewayReply::Kind::Queued) {
                say("ERROR " + r.error.toUtf8());
                co_return 1;
            }
            say("QUEUED " + QByteArray::number(i));
        }
        co_return 0;
    }
    if (mode == QLatin1String("replay")) {
        HttpService::instance().hooks().connected = []() -> QCoro::Task<bool> { co_return true; };
        co_await queue.initialize(); // starts a replay of its own
        while (queue.isSyncing())
            co_await Clock::delay(20);
        for (int round = 0; round < 5 && !queue.getPendingOperations().isEmpty(); ++round)
            co_await queue.processQueue();
        say(queue.getPendingOperations().isEmpty() ? "REPLAYED" : "LEFT");
        co_return 0;
    }
    if (mode == QLatin1String("retry")) {
        HttpService::instance().hooks().connected = []() -> QCoro::Task<bool> { co_return true; };
        co_await queue.initialize();
        while (queue.isSyncing())
            co_await Clock::delay(20);
        co_await queue.retryFailedOperations();
        say("FAILED " + QByteArray::number(queue.getFailedOperations().size()));
        co_return 0;
    }
    if (mode == QLatin1String("count")) {
        co_await queue.initialize();
        say("PENDING " + QByteArray::number(queue.getPendingOperations().size()));
        say("FAILED " + QByteArray::number(queue.getFailedOperations().size()));
        co_return 0;
    }
    co_return 2;
}

QCoro::Task<> start(QStringList args, int *code) {
    *code = co_await run(args);
    QCoreApplication::exit(*code);
}
} // namespace offline_queue_child_detail

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 3)
        return 2;
    const QString folder = args.takeFirst();
    const QString origin = args.takeFirst();
    KvStore::setFolder(folder);
    BoxDb::init(folder + QStringLiteral("/boxes"));
    for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
        Settings::setOverride(QString::fromLatin1(k), origin);
    auto &hooks = HttpService::instance().hooks();
    hooks.token = [] { return QStringLiteral("child-token"); };
    hooks.schoolId = [] { return QStringLiteral("77"); };
    hooks.schoolLogo = [] { return QString(); };
    OfflineQueueManager::setOwnerProvider([] { return QueueOwner{QStringLiteral("u1"), QStringLiteral("77")}; });
    OfflineQueueManager::setAppVersionProvider([] { return QStringLiteral("1.0.0"); });
    int code = 0;
    QTimer::singleShot(0, [&] { offline_queue_child_detail::start(args, &code); });
    app.exec();
    return code;
}
