#include "backend_test.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "utils/feature_flags.h"
#include "utils/offline_write_queue.h"

#include "core/clock.h"
#include "core/console.h"
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <limits>
#include "utils/connectivity_service.h"
#include "utils/data_cache_manager.h"
#include "utils/failed_api_tracker.h"

namespace gateway_offline_tracker_test {
using K = GatewayReply::Kind;

class FakeQueue : public IOfflineWriteQueue {
public:
    QCoro::Task<QString> queueOperation(QString endpoint, QString method, Json params, int priority, QString schoolId,
                                        QString userId) override {
        if (!failWith.isEmpty())
            throw std::runtime_error(failWith.toStdString());
        calls.append({endpoint, method, params, priority, schoolId, userId});
        co_return QStringLiteral("op-1");
    }
    struct Queued {
        QString endpoint, method;
        Json params;
        int priority;
        QString schoolId, userId;
    };
    QList<Queued> calls;
    QString failWith;
};

class GatewayOffline : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        tracker = &Di::putPermanent<FailedApiTracker>();
        IOfflineWriteQueue::setInstance(&queue);
    }
    FakeQueue queue;
    FailedApiTracker *tracker = nullptr;
};

TEST_F(GatewayOffline, FinancialWriteAndReadRules) {
    setOnline(false);
    backend.reply("getNews", Json{{"success", true}, {"data", Json::array()}});
    auto fin = send(Json::object(), "processPayment");
    EXPECT_EQ(fin.error, "This action requires an internet connection. Please connect to the internet and try again.");
    auto w = send(Json{{"user_id", 12}, {"note", "x"}}, "addNote");
    ASSERT_EQ(w.kind, K::Queued);
    EXPECT_EQ(w.value, parseJson(R"({"success":true,"queued":true,"operation_id":"op-1","message":"Saved locally. Will sync when online."})"));
    ASSERT_EQ(queue.calls.size(), 1);
    EXPECT_EQ(queue.calls[0].method, "POST");
    EXPECT_EQ(queue.calls[0].priority, 2);
    EXPECT_EQ(queue.calls[0].schoolId, "77");
    EXPECT_EQ(queue.calls[0].userId, "12");
    EXPECT_EQ(queue.calls[0].params.value("path", ""), "addNote");
    EXPECT_EQ(backend.requests().size(), 0);
    // Reads still go out (and here succeed); a read that fails is tracked.
    EXPECT_EQ(send(Json::object(), "getNews").kind, K::Confirmed);
    queue.failWith = "disk full";
    EXPECT_EQ(send(Json::object(), "saveMark").error, "Failed to save offline: disk full");
    IOfflineWriteQueue::setInstance(nullptr);
    EXPECT_TRUE(send(Json::object(), "saveMark").error.startsWith("Failed to save offline: "));
    // The decision uses the action argument; bypass and a switched-off flag send the call.
    CallOptions bypass;
    bypass.bypassOfflineQueue = true;
    backend.reply("addNote", Json{{"success", true}});
    EXPECT_EQ(send(Json::object(), "addNote", bypass).kind, K::Confirmed);
    FeatureFlags::setReader([](const QString &n) { return n != "offline_queue_enabled"; });
    EXPECT_EQ(send(Json::object(), "addNote").kind, K::Confirmed);
}

TEST_F(GatewayOffline, TableWritesQueuedOfflineOrRefusedForMoney) {
    setOnline(false);
    EXPECT_EQ(send(Json{{"room_id", 5}, {"message_text", "hi"}}, "chat_sendMessage").kind, K::Queued);
    EXPECT_EQ(send(Json{{"case", "learners"}}, "UPLOAD_IMAGE").kind, K::Queued);
    for (const char *money : {"acc_postJournalEntry", "generate_instapay_url", "fees_sendPaymentReminders"})
        EXPECT_EQ(send(Json::object(), money).error, HttpService::kOfflineFinancialText) << money;
    ASSERT_EQ(queue.calls.size(), 2);
    EXPECT_EQ(queue.calls[0].endpoint, "chat_sendMessage");
    EXPECT_EQ(queue.calls[1].endpoint, "UPLOAD_IMAGE");
    EXPECT_EQ(backend.requests().size(), 0);
    // A name that says neither, outside the table, still goes out (and here fails, untracked).
    backend.replyRaw("ping", 500, "", "text/plain");
    EXPECT_EQ(send(Json::object(), "ping").kind, K::Failed);
    EXPECT_EQ(backend.count("ping"), 1);
    EXPECT_EQ(tracker->failedCount(), 0);
}

QCoro::Task<bool> unreachable() { co_return false; }

// A write made offline whose session ends while the connection is being checked (signed out, or
// another user signed in) is not kept: it would belong to the next user and go out under their
// session. Within one session it is kept as before.
TEST_F(GatewayOffline, AWriteWhoseSessionEndedMeanwhileIsNotKeptForTheNextUser) {
    for (const QString &next : {QStringLiteral("tok-NEXT-0815"), QString()}) {
        SCOPED_TRACE(next.isEmpty() ? "signed out" : "another user signed in");
        signIn();
        HttpService::instance().hooks().connected = [this, next] {
            signIn(next, "88");
            return unreachable();
        };
        const GatewayReply r = send(Json{{"user_id", 12}, {"note", "x"}}, "addNote");
        EXPECT_EQ(r.kind, K::Failed);
        EXPECT_TRUE(r.error.startsWith("Failed to save offline: ")) << r.error.toStdString();
        EXPECT_TRUE(queue.calls.isEmpty());
        EXPECT_EQ(backend.requests().size(), 0);
    }
    signIn();
    setOnline(false);
    EXPECT_EQ(send(Json{{"user_id", 12}, {"note", "x"}}, "addNote").kind, K::Queued);
    EXPECT_EQ(queue.calls.size(), 1);
}

// The queue keeps a write's parameters only: a write with a file part (in memory or read from
// disk) is not kept offline without its file, but fails at once, as money writes do. A picture
// sent as Base64 among the parameters is kept whole and queued.
TEST_F(GatewayOffline, AWriteWithAFilePartIsNotQueuedWithoutIt) {
    setOnline(false);
    FormFile inMemory;
    inMemory.field = "File";
    inMemory.fileName = "marked_script.pdf";
    inMemory.bytes = "%PDF-1.4";
    FormFile onDisk = inMemory;
    onDisk.bytes.clear();
    onDisk.path = "/nonexistent/script.pdf";
    for (const FormFile &file : {inMemory, onDisk}) {
        SCOPED_TRACE(file.path.isEmpty() ? "in memory" : "on disk");
        CallOptions o;
        o.file = file;
        const GatewayReply r = send(Json{{"AssessmentLearnerID", 5}}, "uploadAnnotatedScript", o);
        EXPECT_EQ(r.kind, K::Failed);
        EXPECT_EQ(r.error, HttpService::kOfflineFinancialText);
    }
    EXPECT_TRUE(queue.calls.isEmpty());
    CallOptions picture;
    picture.bytesToFile = QByteArray("\x89PNG");
    picture.fileExtention = "png";
    ASSERT_EQ(send(Json{{"case", "learners"}}, "UPLOAD_IMAGE", picture).kind, K::Queued);
    ASSERT_EQ(queue.calls.size(), 1);
    EXPECT_EQ(queue.calls[0].params.value("imageBytes", ""), QByteArray("\x89PNG").toBase64().toStdString());
    EXPECT_EQ(backend.requests().size(), 0);
}

TEST_F(GatewayOffline, FailedTableWritesAreNeverReplayed) {
    // The backend may have acted before the failure: a time-out, a server error.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("chat_sendMessage", Json{{"success", true}});
    backend.delay("chat_sendMessage", 3000);
    backend.replyRaw("fees_reversePayment", 500, "", "text/plain");
    backend.replyRaw("UPLOAD_IMAGE", 502, "", "text/plain");
    backend.replyRaw("getNews", 500, "", "text/plain");
    EXPECT_EQ(send(Json{{"room_id", 5}, {"message_text", "hi"}}, "chat_sendMessage").kind, K::Failed);
    EXPECT_EQ(send(Json{{"payment_id", "9"}}, "fees_reversePayment").kind, K::Failed);
    EXPECT_EQ(send(Json{{"case", "learners"}}, "UPLOAD_IMAGE").kind, K::Failed);
    EXPECT_EQ(send(Json{{"SID", "77"}}, "getNews").kind, K::Failed);
    ASSERT_EQ(tracker->failedCount(), 1);
    EXPECT_EQ(tracker->failedCalls.get()[0].endpoint, "getNews");
    tracker->trackFailedCall("chat_resolveReport", "x", Json{{"report_id", 3}});
    EXPECT_EQ(tracker->failedCount(), 1);

    // A list stored by an older version that still kept a table write: only the read comes back.
    Json stored = parseJson(KvStore::instance().getString("failed_api_calls").toUtf8());
    Json old = stored[0];
    old["endpoint"] = "chat_sendMessage";
    old["params"] = Json{{"room_id", 5}, {"message_text", "hi"}};
    old["id"] = FailedApiTracker::callId("chat_sendMessage", old["params"]);
    stored.push_back(old);
    KvStore::instance().setString("failed_api_calls", dumpJsonText(stored));
    FailedApiTracker restored;
    restored.onInit();
    ASSERT_EQ(restored.failedCount(), 1);

    // The network is back: the replay loads the read and sends no write again, answered however slow the machine.
    HttpService::instance().options().receiveTimeoutMs = 30000;
    for (const char *a : {"chat_sendMessage", "fees_reversePayment", "UPLOAD_IMAGE", "getNews"})
        backend.reply(a, Json{{"success", true}, {"data", Json::array()}});
    backend.clearRequests();
    EXPECT_EQ(await(restored.retryAllFailedCalls())["message"], "Loaded 1 item");
    EXPECT_EQ(await(tracker->retryAllFailedCalls())["message"], "Loaded 1 item");
    EXPECT_EQ(backend.count("getNews"), 2);
    for (const char *a : {"chat_sendMessage", "fees_reversePayment", "UPLOAD_IMAGE", "chat_resolveReport"})
        EXPECT_EQ(backend.count(a), 0) << a;
}

TEST_F(GatewayOffline, TrackerIdentityAndStorage) {
    backend.replyRaw("getUserMenu", 500, "", "text/plain");
    backend.replyRaw("bypassRead", 500, "", "text/plain");
    send(Json{{"SID", "1"}, {"UID", "u"}}, "getUserMenu");
    send(Json{{"SID", "1"}, {"UID", "u"}}, "getUserMenu");
    ASSERT_EQ(tracker->failedCount(), 1);
    const auto first = tracker->failedCalls.get()[0];
    EXPECT_EQ(first.description, "Menu");
    EXPECT_EQ(first.id, FailedApiTracker::callId("getUserMenu", Json{{"SID", "1"}, {"UID", "u"}}));
    send(Json{{"SID", "2"}, {"UID", "u"}}, "getUserMenu");
    EXPECT_EQ(tracker->failedCount(), 2);
    CallOptions bypass;
    bypass.bypassOfflineQueue = true;
    send(Json::object(), "bypassRead", bypass);
    EXPECT_EQ(tracker->failedCount(), 2);
    // Stored without secrets, restored at the next start; a bad entry empties the list.
    const QString stored = KvStore::instance().getString("failed_api_calls");
    EXPECT_FALSE(stored.contains(kToken));
    FailedApiTracker restored;
    restored.onInit();
    EXPECT_EQ(restored.failedCount(), 2);
    Json arr = parseJson(stored.toUtf8());
    arr[0].erase("failedAt");
    KvStore::instance().setString("failed_api_calls", dumpJsonText(arr));
    FailedApiTracker broken;
    broken.onInit();
    EXPECT_EQ(broken.failedCount(), 0);
}

// A failed read's one-time code or PIN was kept in the clear in the settings file (the console
// line of the same call masks it): the entry keeps no field the console line masks, and the
// replay still sends every other one.
TEST_F(GatewayOffline, StoredEntriesKeepNoCodeOrPin) {
    backend.replyRaw("getVoucher", 500, "", "text/plain");
    const Json params = parseJson(R"({"SID":"77","page":2,"Code":"K7Q2","pin":"9931","otp":"55810",
        "pin_code":"3318","verification_code":"V8Z1","user":{"otp":"71623","name":"Ann"},"locationCode":"L4"})");
    send(params, "getVoucher");
    ASSERT_EQ(tracker->failedCount(), 1);
    const char *secrets[] = {"K7Q2", "9931", "55810", "3318", "V8Z1", "71623"};
    for (const char *secret : secrets) {
        EXPECT_FALSE(KvStore::instance().getString("failed_api_calls").contains(secret)) << secret;
        EXPECT_FALSE(consoleHas(secret)) << secret;
    }
    // An entry an earlier version stored with such fields loses them when it is read back.
    Json stored = parseJson(KvStore::instance().getString("failed_api_calls").toUtf8());
    stored[0]["params"]["Code"] = "K7Q2";
    stored[0]["params"]["user"]["otp"] = "71623";
    KvStore::instance().setString("failed_api_calls", dumpJsonText(stored));
    FailedApiTracker restored;
    restored.onInit();
    ASSERT_EQ(restored.failedCount(), 1);
    EXPECT_EQ(restored.failedCalls.get()[0].params,
              parseJson(R"({"SID":"77","page":2,"user":{"name":"Ann"},"locationCode":"L4","path":"getVoucher",
                            "fromWeb":"0","platform":"android","school_logo":"logo.png","school_id":"77"})"));
    backend.reply("getVoucher", Json{{"success", true}, {"data", Json::array()}});
    backend.clearRequests();
    EXPECT_EQ(await(restored.retryAllFailedCalls())["message"], "Loaded 1 item");
    const auto replay = backend.last("getVoucher");
    ASSERT_TRUE(replay);
    for (const auto &[name, value] : {std::pair{"SID", "77"}, {"page", "2"}, {"user[name]", "Ann"}, {"locationCode", "L4"}})
        EXPECT_EQ(replay->field(name), value) << name;
    EXPECT_EQ(replay->field("token"), kToken);
    for (const auto &[name, value] : replay->fields)
        for (const char *secret : secrets)
            EXPECT_FALSE(value.contains(secret)) << name.toStdString();
}

TEST_F(GatewayOffline, ReplayCountsAndTexts) {
    for (const char *a : {"getNews", "getEvents", "getMarks"})
        backend.replyRaw(a, 500, "", "text/plain");
    for (const char *a : {"getNews", "getEvents", "getMarks"})
        send(Json::object(), a);
    ASSERT_EQ(tracker->failedCount(), 3);
    backend.reply("getNews", Json{{"success", true}, {"data", 1}});
    backend.reply("getEvents", Json{{"success", true}, {"data", Json::array()}});
    Json r = await(tracker->retryAllFailedCalls());
    EXPECT_EQ(r, parseJson(R"({"success":false,"message":"Loaded 2 items","retried":3,"succeeded":2,"failed":1,"errors":["Marks: Failed to load"]})"));
    ASSERT_EQ(tracker->failedCount(), 1);
    backend.reply("getMarks", Json{{"success", true}});
    r = await(tracker->retryAllFailedCalls());
    EXPECT_EQ(r["message"], "Loaded 1 item");
    EXPECT_EQ(tracker->lastRetryMessage.get(), "Loaded 1 item");
    EXPECT_EQ(await(tracker->retryAllFailedCalls()),
              parseJson(R"({"success":true,"message":"No failed calls to retry","retried":0})"));
}

// A replay the backend refused loaded nothing, yet it counted as loaded and its entry was
// dropped: it stays failed, and goes only after its third refusal (also across restarts).
TEST_F(GatewayOffline, ARefusedReplayStaysFailedUntilItsThirdRefusal) {
    backend.replyRaw("getEvents", 500, "", "text/plain");
    backend.replyRaw("getNews", 500, "", "text/plain");
    send(Json::object(), "getEvents");
    send(Json::object(), "getNews");
    ASSERT_EQ(tracker->failedCount(), 2);
    backend.reply("getEvents", Json{{"success", false}, {"desc", "Not now"}});
    const struct {
        const char *news; // how getNews answers this replay
        int failed;       // replays that loaded nothing
        int left;         // entries left after it
    } rounds[] = {{"refused", 2, 2}, {"down", 2, 2}, {"refused", 2, 1}, {"down", 1, 1}};
    int round = 0;
    for (const auto &c : rounds) {
        ++round;
        if (QByteArray(c.news) == "refused")
            backend.reply("getNews", Json{{"success", false}});
        else
            backend.replyRaw("getNews", 500, "", "text/plain");
        const Json r = await(tracker->retryAllFailedCalls());
        EXPECT_EQ(r.value("succeeded", -1), 0) << round;
        EXPECT_EQ(r.value("failed", -1), c.failed) << round;
        EXPECT_EQ(r.value("message", ""), "Failed to load data") << round;
        EXPECT_EQ(tracker->failedCount(), c.left) << round;
        FailedApiTracker restored; // as the next start reads them
        restored.onInit();
        EXPECT_EQ(restored.failedCount(), c.left) << round;
    }
    // Events was refused three times and is gone; News was refused twice (the server errors
    // in between do not count) and is still there.
    ASSERT_EQ(tracker->failedCount(), 1);
    EXPECT_EQ(tracker->failedCalls.get()[0].endpoint, "getNews");
    EXPECT_EQ(tracker->failedCalls.get()[0].retryCount, 2);
    backend.reply("getNews", Json{{"success", true}, {"data", Json::array()}});
    EXPECT_EQ(await(tracker->retryAllFailedCalls())["message"], "Loaded 1 item");
    EXPECT_EQ(tracker->failedCount(), 0);
}

TEST_F(GatewayOffline, ReplayNeverCrossesUsers) {
    QString user = "alice";
    FailedApiTracker::setUserKeyProvider([&] { return user; });
    backend.replyRaw("getNews", 500, "", "text/plain");
    send(Json{{"SID", "1"}}, "getNews");
    user = "bob";
    backend.reply("getNews", Json{{"success", true}});
    backend.clearRequests();
    Json r = await(tracker->retryAllFailedCalls());
    EXPECT_EQ(backend.count("getNews"), 0);
    EXPECT_EQ(tracker->failedCount(), 0);
    FailedApiTracker::setUserKeyProvider({});
    // Sign-out clears the list and its stored form.
    backend.replyRaw("getNews", 500, "", "text/plain");
    send(Json::object(), "getNews");
    tracker->clearAll();
    EXPECT_EQ(tracker->failedCount(), 0);
    EXPECT_FALSE(KvStore::instance().contains("failed_api_calls"));
}

// A session that ended without a sign-out (expired, or another account signed in over it) left its
// failed reads: the next user was told "1 item failed to load" for them, and their own failure of
// the same read was not kept, so their Retry replayed nothing.
TEST_F(GatewayOffline, AnotherSessionsFailuresAreNotCountedAndDoNotHideThisOnes) {
    QString user = "alice";
    FailedApiTracker::setUserKeyProvider([&] { return user; });
    backend.replyRaw("getNews", 500, "", "text/plain");
    send(Json{{"SID", "1"}}, "getNews");
    ASSERT_EQ(tracker->failedCount(), 1);
    user = "bob";
    EXPECT_EQ(tracker->failedCount(), 0);
    EXPECT_FALSE(tracker->hasFailedCalls());
    send(Json{{"SID", "1"}}, "getNews");
    EXPECT_EQ(tracker->failedCount(), 1);
    backend.reply("getNews", Json{{"success", true}, {"data", Json::array()}});
    backend.clearRequests();
    const Json r = await(tracker->retryAllFailedCalls());
    EXPECT_EQ(backend.count("getNews"), 1);
    EXPECT_EQ(r["succeeded"], 1);
    EXPECT_EQ(tracker->failedCount(), 0);
    FailedApiTracker::setUserKeyProvider({});
}

// A replay still running when its user signs out (or another signs in) sends none of the old
// session's remaining reads under the new one.
TEST_F(GatewayOffline, AReplayStopsWhenItsUserChanges) {
    QString user = "alice";
    FailedApiTracker::setUserKeyProvider([&] { return user; });
    backend.replyRaw("getNews", 500, "", "text/plain");
    backend.replyRaw("getEvents", 500, "", "text/plain");
    send(Json{{"SID", "1"}}, "getNews");
    send(Json{{"SID", "1"}}, "getEvents");
    ASSERT_EQ(tracker->failedCount(), 2);
    backend.reply("getNews", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getEvents", Json{{"success", true}, {"data", Json::array()}});
    backend.delay("getNews", 300);
    backend.clearRequests();
    auto replay = tracker->retryAllFailedCalls();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getNews") > 0; }, testutil::scaledWaitMs(5000)));
    user = "bob";
    tracker->clearAll();
    const Json r = await(std::move(replay));
    EXPECT_EQ(r["message"], "Retry interrupted");
    EXPECT_EQ(backend.count("getEvents"), 0);
    EXPECT_FALSE(tracker->isRetrying.get());
    EXPECT_EQ(tracker->failedCount(), 0);
    FailedApiTracker::setUserKeyProvider({});
}

// A read whose failure comes back after its session ended (signed out, another user signed in)
// is not kept: the tracker would key it to the session current at the failure and replay the
// last user's read in the next one.
TEST_F(GatewayOffline, AFailureAfterItsSessionEndedIsNotKept) {
    FailedApiTracker::setUserKeyProvider({});
    const struct Case {
        const char *name;
        QString tokenAfter;
    } cases[] = {{"signed out", QString()}, {"another user signed in", QStringLiteral("tok-of-the-next-user")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        tracker->clearAll();
        backend.replyRaw("getNews", 500, "", "text/plain");
        backend.delay("getNews", 300);
        auto call = HttpService::instance().send(Json{{"SID", "77"}}, QStringLiteral("getNews"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getNews") > 0; }, testutil::scaledWaitMs(5000)));
        signIn(c.tokenAfter);
        EXPECT_EQ(await(std::move(call)).kind, K::Failed);
        EXPECT_EQ(tracker->failedCount(), 0);
        EXPECT_FALSE(KvStore::instance().getString("failed_api_calls").contains("getNews"));
        backend.clearRequests();
    }
    // Within one session the failure is kept as before.
    signIn();
    send(Json{{"SID", "77"}}, "getNews");
    EXPECT_EQ(tracker->failedCount(), 1);
}

TEST_F(GatewayOffline, ReplayWithoutNetwork) {
    backend.replyRaw("getNews", 500, "", "text/plain");
    send(Json::object(), "getNews");
    setOnline(false);
    EXPECT_EQ(await(tracker->retryAllFailedCalls()),
              parseJson(R"({"success":false,"message":"No internet connection"})"));
    EXPECT_FALSE(tracker->isRetrying.get());
}

class ConnectivityTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        Clock::setManual(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    }
};

TEST_F(ConnectivityTest, ThreeFailuresAndReuseWindow) {
    auto &c = Di::putPermanent<ConnectivityService>();
    const QString probe = "/api_web/middleware/controller.php";
    backend.replyRaw(probe, 500, "", "text/plain");
    EXPECT_TRUE(await(c.checkConnectivity()));
    EXPECT_EQ(backend.count(probe), 1);
    EXPECT_TRUE(await(c.checkConnectivity())); // within 30 s: no ping
    EXPECT_EQ(backend.count(probe), 1);
    Clock::advance(30000);
    EXPECT_TRUE(await(c.checkConnectivity()));
    Clock::advance(30000);
    EXPECT_FALSE(await(c.checkConnectivity()));
    EXPECT_EQ(c.consecutiveFailures, 3);
    // 404 counts as reachable.
    backend.replyRaw(probe, 404, "", "text/plain");
    Clock::advance(30000);
    EXPECT_TRUE(await(c.checkConnectivity()));
    EXPECT_EQ(c.consecutiveFailures, 0);
    // The gateway asks the service.
    EXPECT_TRUE(await(HttpService::isInternetConneced()));
}

TEST_F(ConnectivityTest, NetworkLossAndFlag) {
    auto &c = Di::putPermanent<ConnectivityService>();
    c.handleNetworkChange({"none"});
    EXPECT_FALSE(c.hasNetwork.get());
    EXPECT_TRUE(c.isOnline.get());
    Clock::advance(2000);
    EXPECT_FALSE(c.isOnline.get());
    const QString probe = "/api_web/middleware/controller.php";
    backend.replyRaw(probe, 200, "", "text/plain");
    c.handleNetworkChange({"wifi"});
    Clock::advance(2000);
    ASSERT_TRUE(testutil::waitUntil([&] { return c.isOnline.get(); }));
    FeatureFlags::setReader([](const QString &) { return false; });
    c.handleNetworkChange({"none"});
    EXPECT_FALSE(c.hasNetwork.get());
    EXPECT_TRUE(await(c.checkConnectivity()));
}

// A stored time to live past int's range is held at its end, not cut to its low bits: 2^32 + 60
// minutes is not an hour (an entry read as expired, or one never to expire read as fresh).
TEST_F(ConnectivityTest, ATimeToLivePastIntsRangeKeepsItsSign) {
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    const QString cachedAt = Clock::now().addSecs(-90 * 60).toString(Qt::ISODateWithMs);
    const std::tuple<Json, int, bool> cases[] = {
        {Json(qint64(4294967296) + 60), std::numeric_limits<int>::max(), false},
        {Json(-qint64(4294967296) + 120), std::numeric_limits<int>::min(), true},
        {Json(1e300), std::numeric_limits<int>::max(), false},
        {Json(60), 60, true},
    };
    for (const auto &[ttl, held, expired] : cases) {
        Json entry{{"data", Json::array({1})}, {"cached_at", cachedAt}, {"ttl_minutes", ttl}, {"school_id", "77"}};
        KvStore::instance().setString("ttl_case", dumpJsonText(entry));
        const auto r = DataCacheManager::getCachedData("ttl_case");
        ASSERT_TRUE(r) << ttl.dump();
        EXPECT_EQ(r->ttlMinutes, held) << ttl.dump();
        EXPECT_EQ(r->isExpired, expired) << ttl.dump();
    }
}

TEST_F(ConnectivityTest, CacheAgesAndWarnings) {
    testutil::await(DataCacheManager::cacheData(Json{{"a", 1}}, "menu_1", "77", 60));
    const std::tuple<int, const char *, const char *> cases[] = {
        {0, "Just now", ""},
        {30, "30 min ago", ""},
        {31, "31 min ago", "This data may be outdated (cached 31 min ago)"},
        {59, "59 min ago", "This data may be outdated (cached 59 min ago)"},
        {90, "1 hour ago", "This data has expired (cached 1 hour ago)"},
        {150, "2 hours ago", "This data has expired (cached 2 hours ago)"},
        {23 * 60 + 59, "23 hours ago", "This data has expired (cached 23 hours ago)"},
        {47 * 60, "1 day ago", "This data has expired (cached 1 day ago)"},
        {48 * 60, "2 days ago", "This data has expired (cached 2 days ago)"},
    };
    int at = 0;
    for (const auto &[minutes, age, warning] : cases) {
        Clock::advance(qint64(minutes - at) * 60000);
        at = minutes;
        auto r = DataCacheManager::getCachedData("menu_1");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ageString(), age) << minutes;
        EXPECT_EQ(r->stalenessWarning().value_or(""), warning) << minutes;
        EXPECT_EQ(r->data, Json({{"a", 1}}));
    }
    // A future "cached_at" reads as just now, not expired.
    testutil::await(DataCacheManager::cacheData(Json::array(), "news_1", "77", 30));
    Clock::setManual(Clock::now().addSecs(-3600));
    auto future = DataCacheManager::getCachedData("news_1");
    ASSERT_TRUE(future);
    EXPECT_EQ(future->ageString(), "Just now");
    EXPECT_FALSE(future->isExpired);
    KvStore::instance().setString("menu_other", "x");
    testutil::await(DataCacheManager::clearCachesByPrefix("menu_"));
    EXPECT_FALSE(DataCacheManager::getCachedData("menu_1"));
    EXPECT_FALSE(KvStore::instance().contains("menu_other"));
    EXPECT_TRUE(DataCacheManager::getCachedData("news_1"));
    KvStore::instance().setString("bad", "{not json");
    EXPECT_FALSE(DataCacheManager::getCachedData("bad"));
    EXPECT_FALSE(testutil::await(DataCacheManager::getCachedDataOffThread("bad")));
    EXPECT_FALSE(testutil::await(DataCacheManager::getCachedDataOffThread("none")));
}

// An offline copy that does not read (its text cut short by a crash or a full disk, damaged, or
// not an entry at all) reads as none, is said on the console and is dropped, so it is not read and
// failed again at every load; small and large ones alike, on either road. An absent key says nothing.
TEST_F(ConnectivityTest, AnUnreadableCopyIsSaidAndDropped) {
    Json large = Json::array();
    for (int i = 0; i < 600; ++i)
        large.push_back(Json{{"id", i}, {"text", std::string(500, 'x')}});
    testutil::await(DataCacheManager::cacheData(Json::array({Json{{"id", 1}}}), "small_whole", "77", 60));
    testutil::await(DataCacheManager::cacheData(large, "large_whole", "77", 60));
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData("large_whole").has_value(); }));
    auto text = [](const char *key) { return QString::fromStdString(KvStore::instance().value(key).get<std::string>()); };
    const QString small = text("small_whole");
    const QString big = text("large_whole");
    const std::pair<const char *, QString> cases[] = {
        {"cut_small", small.left(small.size() / 2)},
        {"cut_large", big.left(big.size() - 40)},
        {"damaged", QStringLiteral("{\"data\": [1, 2}, \"cached_at\"")},
        {"not_an_entry", QStringLiteral("[1, 2, 3]")},
        {"no_time", QStringLiteral("{\"data\": [1], \"ttl_minutes\": 60}")},
    };
    for (const bool offThread : {false, true}) {
        for (const auto &[key, stored] : cases) {
            SCOPED_TRACE(std::string(key) + (offThread ? " off the window's thread" : ""));
            KvStore::instance().setString(key, stored);
            Console::Capture capture;
            const auto read = offThread ? testutil::await(DataCacheManager::getCachedDataOffThread(key))
                                        : DataCacheManager::getCachedData(key);
            EXPECT_FALSE(read);
            EXPECT_TRUE(capture.contains(QStringLiteral("Error reading cache for ") + key + QStringLiteral(": ")))
                << capture.lines().join('\n').toStdString();
            EXPECT_FALSE(KvStore::instance().contains(key));
        }
    }
    Console::Capture capture;
    EXPECT_FALSE(DataCacheManager::getCachedData("absent"));
    EXPECT_FALSE(testutil::await(DataCacheManager::getCachedDataOffThread("absent")));
    EXPECT_FALSE(capture.contains(QStringLiteral("Error reading cache"))) << capture.lines().join('\n').toStdString();
    // The whole copies still read.
    EXPECT_TRUE(DataCacheManager::getCachedData("small_whole"));
    EXPECT_TRUE(testutil::await(DataCacheManager::getCachedDataOffThread("large_whole")));
}

TEST_F(ConnectivityTest, LargeListsAreCachedAsSmallOnesAre) {
    // A large list's entry is printed on a worker and taken over by the store; a small one is
    // printed here. Both read back the same way, with the same fields, age and user.
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    Json large = Json::array();
    for (int i = 0; i < 600; ++i)
        large.push_back(Json{{"id", i}, {"text", "line \"" + std::to_string(i) + "\"\n" + std::string(500, 'x')}});
    const std::tuple<const char *, Json, std::optional<QString>> cases[] = {
        {"small_1", Json::array({Json{{"id", 1}}}), std::nullopt},
        {"large_1", large, std::nullopt},
        {"large_2", Json{{"data", large}}, QStringLiteral("1001")},
    };
    for (const auto &[key, data, user] : cases)
        testutil::await(DataCacheManager::cacheData(data, key, "77", 45, user));
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData("large_2").has_value(); }));
    KvStore::instance().flush();
    KvStore::instance().reload(); // as the file holds them
    Clock::advance(25 * 60000);
    for (const auto &[key, data, user] : cases) {
        const auto r = DataCacheManager::getCachedData(key);
        ASSERT_TRUE(r) << key;
        EXPECT_EQ(r->data, data) << key;
        EXPECT_EQ(r->ttlMinutes, 45) << key;
        EXPECT_EQ(r->ageMinutes, 25) << key;
        // Read on the worker (the large ones are), the entry is the same.
        const auto off = testutil::await(DataCacheManager::getCachedDataOffThread(key));
        ASSERT_TRUE(off) << key;
        EXPECT_EQ(off->data, data) << key;
        EXPECT_EQ(off->ttlMinutes, 45) << key;
        EXPECT_EQ(off->ageMinutes, 25) << key;
        EXPECT_EQ(off->userId, r->userId) << key;
        EXPECT_EQ(r->stalenessWarning().value_or(""), "This data may be outdated (cached 25 min ago)") << key;
        const Json entry = parseJson(QByteArray::fromStdString(KvStore::instance().value(key).get<std::string>()));
        EXPECT_EQ(entry["school_id"], "77") << key;
        EXPECT_EQ(entry["user_id"], user ? Json(*user) : Json()) << key;
        EXPECT_EQ(entry["cached_at"], "2026-12-17T09:00:00.000") << key;
    }
    // A printing that fails says so and leaves the copy there was.
    Console::Capture capture;
    auto fail = []() -> std::shared_ptr<PrintedCacheEntry> { throw std::runtime_error("no room"); };
    QFuture<std::shared_ptr<PrintedCacheEntry>> failing = QtConcurrent::run(fail);
    testutil::await(DataCacheManager::storeWhenPrinted(std::move(failing), QStringLiteral("large_1")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Could not cache large_1"))) << capture.lines().join('\n').toStdString();
    const auto kept = DataCacheManager::getCachedData("large_1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->data, large);
}
// A large copy is printed on a worker and stored when it is done; what happened to its key in the
// meantime wins: a newer copy (small or large, whichever is done first) or a removal at sign-out.
TEST_F(ConnectivityTest, APrintedCopyDoesNotOverwriteWhatCameAfterIt) {
    const auto entry = [](const char *text) {
        return DataCacheManager::printEntry(Json::array({text}), Clock::now(), "77", 45, std::nullopt);
    };
    const Json kNone;
    const struct {
        const char *name;
        bool secondLarge; // else a small copy or a removal
        bool removal;
        bool olderFinishesFirst;
        Json kept;
    } cases[] = {{"small copy after it", false, false, false, Json::array({"new"})},
                 {"removal after it", false, true, false, kNone},
                 {"large copy after it, done first", true, false, false, Json::array({"new"})},
                 {"large copy after it, done last", true, false, true, Json::array({"new"})}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("learners_list_77");
        KvStore::instance().remove(key);
        QPromise<std::shared_ptr<PrintedCacheEntry>> older, newer;
        older.start();
        newer.start();
        auto first = DataCacheManager::storeWhenPrinted(older.future(), key);
        std::optional<QCoro::Task<>> second;
        if (c.secondLarge)
            second.emplace(DataCacheManager::storeWhenPrinted(newer.future(), key));
        else if (c.removal)
            DataCacheManager::removeByPrefix(QStringLiteral("learners_list_"));
        else
            testutil::await(DataCacheManager::cacheData(Json::array({"new"}), key, "77", 45));
        auto finish = [](QPromise<std::shared_ptr<PrintedCacheEntry>> &p, std::shared_ptr<PrintedCacheEntry> e) {
            p.addResult(std::move(e));
            p.finish();
        };
        if (c.secondLarge && !c.olderFinishesFirst) {
            finish(newer, entry("new"));
            testutil::await(std::move(*second));
        }
        finish(older, entry("old"));
        testutil::await(std::move(first));
        if (c.secondLarge && c.olderFinishesFirst) {
            finish(newer, entry("new"));
            testutil::await(std::move(*second));
        }
        const auto stored = DataCacheManager::getCachedData(key);
        EXPECT_EQ(stored ? stored->data : Json(), c.kept);
    }
}
} // namespace gateway_offline_tracker_test
