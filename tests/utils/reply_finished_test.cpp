// Waiting for a network reply that may be deleted with its client before it finishes, and the
// process-wide clients that are deleted before the application.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "startup/image_memory_cache.h"
#include "test_util.h"
#include "utils/http_service.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/map/tile_fetcher.h"
#include "utils/network/exit_safe_client.h"
#include "utils/network/reply_finished.h"
#include "utils/off_thread_reader.h"
#include "image_cache_root.h"

namespace reply_finished_test {
QCoro::Task<> waitFor(QNetworkReply *reply, std::optional<bool> *answer) { *answer = co_await replyFinished(reply); }

// The process-wide objects the child run watches, and what it prints once the application is gone.
struct Watched {
    const char *name;
    QPointer<QObject> object;
};
std::vector<Watched> &watched() {
    static std::vector<Watched> list;
    return list;
}
void reportWhatOutlivedTheApplication() {
    for (const Watched &w : watched())
        if (w.object)
            std::printf("left %s\n", w.name);
    std::printf("checked %d\n", int(watched().size()));
    std::fflush(stdout);
}
} // namespace reply_finished_test

// A host that takes the connection and never answers: the reply runs until it times out or goes.
TEST(ReplyFinished, EndsWhenTheReplyFinishesAndWhenItGoesWithItsClient) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    struct Case {
        const char *name;
        bool deleteClient;
        bool replyKept;
    };
    for (const Case &c : {Case{"client deleted", true, false}, Case{"timed out", false, true}}) {
        auto *client = new QNetworkAccessManager;
        QNetworkRequest request(url);
        request.setTransferTimeout(300);
        QNetworkReply *reply = client->get(request);
        std::optional<bool> answer;
        auto waiting = reply_finished_test::waitFor(reply, &answer);
        ASSERT_TRUE(testutil::waitUntil([&] { return silent.hasPendingConnections(); })) << c.name;
        EXPECT_FALSE(answer.has_value()) << c.name;
        if (c.deleteClient)
            delete client; // deletes the running reply without its finished signal
        ASSERT_TRUE(testutil::waitUntil([&] { return answer.has_value(); })) << c.name;
        EXPECT_EQ(*answer, c.replyKept) << c.name;
        if (!c.deleteClient)
            delete client;
    }
}

// A picture download of a disk cache that is deleted meanwhile (the process-wide caches go with the
// application) ends with an error instead of waiting for good.
TEST(ReplyFinished, ACacheDownloadEndsWhenTheCacheGoes) {
    QTemporaryDir root;
    const testutil::ImageCacheRoot images(root.path());
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto *cache = new DiskImageCache({QStringLiteral("goneCache"), 60, 10, {}});
    std::optional<QString> outcome;
    auto download = [](DiskImageCache *c, QUrl url, std::optional<QString> *out) -> QCoro::Task<> {
        try {
            const QByteArray bytes = co_await c->getFile(std::move(url));
            *out = QStringLiteral("%1 bytes").arg(bytes.size());
        } catch (const std::exception &e) {
            *out = QString::fromUtf8(e.what());
        }
    };
    auto running = download(cache, QUrl(QStringLiteral("http://127.0.0.1:%1/p.png").arg(silent.serverPort())), &outcome);
    ASSERT_TRUE(testutil::waitUntil([&] { return silent.hasPendingConnections(); }));
    EXPECT_FALSE(outcome.has_value());
    delete cache;
    ASSERT_TRUE(testutil::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->contains("stopped")) << outcome->toStdString();
}

// A shared client is made once per slot and made again when it was deleted.
TEST(ExitSafeClient, OnePerSlotAndANewOneAfterItWent) {
    QPointer<QNetworkAccessManager> a;
    QPointer<QNetworkAccessManager> b;
    QNetworkAccessManager *first = &exitSafeClient(a);
    EXPECT_EQ(&exitSafeClient(a), first);
    EXPECT_NE(&exitSafeClient(b), first);
    delete first;
    EXPECT_TRUE(a.isNull());
    QNetworkAccessManager *again = &exitSafeClient(a);
    EXPECT_EQ(a.data(), again);
    EXPECT_NE(again, b.data());
}

// The test programs wait for the registered clients' running replies before the application goes.
TEST(ExitSafeClient, BusyWhileAReplyOfARegisteredClientRuns) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const bool busyBefore = exitSafeClientsBusy();
    QPointer<QNetworkAccessManager> slot;
    QNetworkReply *reply = exitSafeClient(slot).get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))));
    EXPECT_TRUE(exitSafeClientsBusy());
    reply->abort();
    EXPECT_EQ(exitSafeClientsBusy(), busyBefore);
    QNetworkAccessManager unregistered;
    QNetworkReply *other = unregistered.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()))));
    EXPECT_EQ(exitSafeClientsBusy(), busyBefore);
    other->abort();
    delete slot.data();
}

// The second run of the test below; does nothing in a normal run. The report is made by an exit
// handler, which runs after main has returned and so after the application object went.
TEST(ProcessWideClientsChild, Run) {
    using namespace reply_finished_test;
    if (!qEnvironmentVariableIsSet("QUORVALE_EXIT_CHILD"))
        GTEST_SKIP() << "only as a child process";
    watched() = {{"default image cache", &DefaultImageCache::instance()},
                 {"default cache manager", &DefaultCacheManager::instance()},
                 {"custom cache", &CustomCacheManager::instance()},
                 {"learner images cache", &LearnerImagesCache::instance()},
                 {"request client", &HttpService::instance().client()},
                 {"map tile fetcher", TileFetcher::shared()},
                 {"large reply thread", QtConcurrent::run(OffThreadReader::pool(), [] { return QThread::currentThread(); }).result()}};
    std::atexit(reportWhatOutlivedTheApplication);
}

// Every process-wide object owning a network client is deleted, and the large-reply worker thread
// stopped, while the application object still exists: a network thread that outlived the
// application crashed the exit now and then.
TEST(ProcessWideClients, GoBeforeTheApplication) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVALE_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProcessWideClientsChild.Run")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("checked 7")) << out.toStdString();
    EXPECT_FALSE(out.contains("left ")) << out.toStdString();
}
