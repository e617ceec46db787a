// Face-data sync against the stand-in backend: pending uploads one by one (a refusal leaves the
// record pending), downloads merged by enrolment time, the per-school download time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <utility>

#include "backend_test.h"
#include "recording_offline_queue.h"
#include "turn_watch.h"
#include "core/clock.h"
#include "models/record_fields.h"
#include "services/media/face_embedding_store.h"
#include "services/media/face_sync_service.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"

class FaceSyncTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        BoxDb::init(folder("boxes"));
        await(FaceEmbeddingStore::open());
    }
    static FaceEmbeddingModel record(qint64 personId, qint64 sid, const QString &status,
                                     const QDateTime &at = QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate)) {
        FaceEmbeddingModel r;
        r.personId = personId;
        r.sid = sid;
        r.embeddings = {{0.25, -0.5}};
        r.source = QStringLiteral("photo");
        r.enrolledAt = at;
        r.syncStatus = status;
        return r;
    }
    // Faces of persons 1..count at school 77, already synced; each person's key in the box.
    static std::map<qint64, BoxKey> storeSynced(int count, const QDateTime &at) {
        std::map<qint64, BoxKey> keyOf;
        for (int id = 1; id <= count; ++id) {
            FaceEmbeddingModel r = record(id, 77, "synced", at);
            FaceEmbeddingStore::add(r);
            keyOf.emplace(id, *r.key);
        }
        return keyOf;
    }
    static std::optional<FaceEmbeddingModel> find(qint64 personId, qint64 sid) {
        for (const auto &r : FaceEmbeddingStore::all())
            if (r.personId == personId && r.sid == sid)
                return r;
        return std::nullopt;
    }
    FaceSyncService sync;
};

TEST_F(FaceSyncTest, WithoutASchoolNothingIsSent) {
    FaceEmbeddingModel r = record(1, 77, "pending");
    FaceEmbeddingStore::add(r);
    EXPECT_EQ(await(sync.uploadPending()), 0);
    EXPECT_EQ(await(sync.downloadEmbeddings()), 0);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(FaceSyncTest, PendingRecordsUploadOneByOneAndARefusalStaysPending) {
    signIn();
    for (int id = 1; id <= 10; ++id) {
        FaceEmbeddingModel r = record(id, 77, "pending");
        FaceEmbeddingStore::add(r);
    }
    FaceEmbeddingModel other = record(50, 88, "pending"); // another school
    FaceEmbeddingStore::add(other);
    backend.replyWith("face_syncEmbedding", [](const StandInRequest &req) {
        if (req.field("person_id") == "3")
            return StandInReply::json(Json{{"success", false}, {"desc", "Duplicate face"}});
        return StandInReply::json(Json{{"success", true}});
    });
    EXPECT_EQ(await(sync.uploadPending()), 9);
    EXPECT_TRUE(consoleHas("FaceSync: uploaded 9/10 pending"));
    EXPECT_TRUE(consoleHas("FaceSync: upload rejected — Duplicate face"));
    EXPECT_EQ(backend.count("face_syncEmbedding"), 10);
    const auto first = backend.requests("face_syncEmbedding").first();
    EXPECT_EQ(first.field("SID"), "77");
    EXPECT_EQ(first.field("person_type"), "learner");
    EXPECT_EQ(first.field("person_id"), "1");
    EXPECT_EQ(first.field("embeddings"), "[[0.25,-0.5]]");
    EXPECT_EQ(first.field("source"), "photo");
    EXPECT_EQ(find(3, 77)->syncStatus, "pending");
    EXPECT_EQ(find(4, 77)->syncStatus, "synced");
    EXPECT_EQ(find(50, 88)->syncStatus, "pending");
}

TEST_F(FaceSyncTest, OfflineAFaceStaysInItsOwnStoreAndNeverEntersTheWriteQueue) {
    // The write queue's store is not sealed: a learner's face vectors wait in the face store.
    signIn();
    FaceEmbeddingModel r = record(1, 77, "pending");
    FaceEmbeddingStore::add(r);
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.reply("face_syncEmbedding", Json{{"success", false}, {"desc", "Offline"}});
    EXPECT_EQ(await(sync.uploadPending()), 0);
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    EXPECT_EQ(find(1, 77)->syncStatus, "pending");
    setOnline(true);
}

TEST_F(FaceSyncTest, DownloadsMergeByEnrolmentTimeAndRememberTheServerTime) {
    signIn();
    Clock::setManual(QDateTime::fromString("2025-06-01T12:00:00", Qt::ISODate));
    FaceEmbeddingModel older = record(1, 77, "pending", QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate));
    FaceEmbeddingModel same = record(2, 77, "pending", QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate));
    FaceEmbeddingModel untimed = record(3, 77, "synced", QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate));
    for (FaceEmbeddingModel *r : {&older, &same, &untimed})
        FaceEmbeddingStore::add(*r);
    backend.reply("face_getEmbeddings", parseJson(R"({"success":true,"server_time":"2025-06-01 12:00:05","data":[
        {"person_id":1,"embeddings":"[[1,2],[3,4]]","source":"live","enrolled_at":"2025-04-01 08:00:00"},
        {"person_id":2,"embeddings":[[9]],"enrolled_at":"2025-03-01T10:00:00"},
        {"person_id":3,"embeddings":[[7,7]]},
        {"person_id":4,"person_type":"teacher","embeddings":[[5,6]],"enrolled_at":"2025-02-01 00:00:00"},
        {"person_id":0,"embeddings":[[1]]},
        {"person_id":5,"embeddings":"not json"},
        {"person_id":6},
        "not an item"]})"));
    EXPECT_EQ(await(sync.downloadEmbeddings()), 3);
    EXPECT_FALSE(backend.requests("face_getEmbeddings").last().hasField("since"));
    const auto one = find(1, 77);
    EXPECT_EQ(one->embeddings, (QList<FaceEmbedding>{{1, 2}, {3, 4}}));
    EXPECT_EQ(one->source, "live");
    EXPECT_EQ(one->syncStatus, "synced");
    EXPECT_EQ(find(2, 77)->embeddings, (QList<FaceEmbedding>{{0.25, -0.5}})); // equal time: local stays
    EXPECT_EQ(find(2, 77)->syncStatus, "pending");
    EXPECT_EQ(find(3, 77)->embeddings, (QList<FaceEmbedding>{{7, 7}}));     // stamped now: newer
    EXPECT_EQ(find(4, 77)->personType, "teacher");
    EXPECT_TRUE(consoleHas("FaceSync: bad embeddings for learner #5"));
    EXPECT_TRUE(consoleHas("FaceSync: downloaded 8, merged 3 for SID 77"));
    EXPECT_EQ(KvStore::named("preferences").getString("face_sync_last_77"), "2025-06-01 12:00:05");

    // The next download asks only for what changed since; a refusal keeps the time.
    backend.reply("face_getEmbeddings", parseJson(R"({"success":false,"desc":"busy","server_time":"later"})"));
    EXPECT_EQ(await(sync.downloadEmbeddings()), 0);
    EXPECT_EQ(backend.requests("face_getEmbeddings").last().field("since"), "2025-06-01 12:00:05");
    EXPECT_EQ(KvStore::named("preferences").getString("face_sync_last_77"), "2025-06-01 12:00:05");
}

TEST_F(FaceSyncTest, AnItemOfTheWrongKindEndsTheDownloadKeepingWhatWasMerged) {
    signIn();
    backend.reply("face_getEmbeddings", parseJson(R"({"success":true,"server_time":"t2","data":[
        {"person_id":1,"embeddings":[[1]]},
        {"person_id":"2","embeddings":[[2]]}]})"));
    EXPECT_THROW(await(sync.downloadEmbeddings()), RecordError);
    EXPECT_TRUE(find(1, 77).has_value());
    EXPECT_EQ(KvStore::named("preferences").getString("face_sync_last_77"), "");
}

// A pass begun under one session stays with it: once the user signs out, another signs in or
// another school is chosen, no further face goes out and a download answered late is dropped.
TEST_F(FaceSyncTest, ASessionChangedMidPassSendsAndStoresNothingMore) {
    const auto pendingAt77 = [] {
        int n = 0;
        for (const auto &r : FaceEmbeddingStore::all())
            n += r.sid == 77 && r.syncStatus == QLatin1String("pending") ? 1 : 0;
        return n;
    };
    int person = 100;
    for (const auto &c : otherSessions()) {
        SCOPED_TRACE(c.what);
        signIn();
        backend.clearRequests();
        for (int i = 0; i < 3; ++i) {
            FaceEmbeddingModel r = record(++person, 77, "pending");
            FaceEmbeddingStore::add(r);
        }
        const int before = pendingAt77();
        backend.replyWith("face_syncEmbedding", [&](const StandInRequest &) {
            signIn(c.token, c.sid);
            return StandInReply::json(Json{{"success", true}});
        });
        EXPECT_EQ(await(sync.uploadPending()), 1);
        EXPECT_EQ(backend.count("face_syncEmbedding"), 1);
        EXPECT_EQ(pendingAt77(), before - 1);

        signIn();
        const qint64 downloaded = ++person;
        backend.replyWith("face_getEmbeddings", [&](const StandInRequest &) {
            signIn(c.token, c.sid);
            return StandInReply::json(Json{{"success", true}, {"server_time", "2025-06-01 12:00:05"},
                                           {"data", Json::array({Json{{"person_id", downloaded}, {"embeddings", Json::array({Json::array({1})})}}})}});
        });
        EXPECT_EQ(await(sync.downloadEmbeddings()), 0);
        EXPECT_FALSE(find(downloaded, 77).has_value());
        EXPECT_EQ(KvStore::named("preferences").getString("face_sync_last_77"), "");
    }
}

// A sync after Enroll All reads a whole school's stored faces to find the pending ones: they are
// opened on a worker, only the records sent are read again here (to be marked).
TEST_F(FaceSyncTest, StoredFacesAreOpenedOffTheWindowThreadToFindThePending) {
    BoxDb::resetForTests();
    const auto onWindow = std::make_shared<std::atomic<int>>(0);
    QThread *window = QThread::currentThread();
    BoxDb::registerAdapter<FaceEmbeddingModel>(FaceEmbeddingCodec::kTypeId, &FaceEmbeddingCodec::encode,
                                               [onWindow, window](const QByteArray &body) {
                                                   if (QThread::currentThread() == window)
                                                       ++*onWindow;
                                                   return FaceEmbeddingCodec::decode(body);
                                               });
    BoxDb::init(folder("boxes"));
    await(FaceEmbeddingStore::open());
    signIn();
    for (int id = 1; id <= 300; ++id) {
        FaceEmbeddingModel r = record(id, 77, id % 100 == 0 ? "pending" : "synced");
        FaceEmbeddingStore::add(r);
    }
    backend.reply("face_syncEmbedding", Json{{"success", true}});
    EXPECT_EQ(await(sync.uploadPending()), 3);
    EXPECT_EQ(backend.count("face_syncEmbedding"), 3);
    EXPECT_LE(onWindow->load(), 3);
    EXPECT_EQ(find(200, 77)->syncStatus, "synced");
}

// A download after Enroll All merged against a whole school's stored faces opened on the window's
// thread. They are opened on a worker; here only the records written over (and any added while
// the worker read) are opened again, and a face enrolled, enrolled again or removed meanwhile is
// neither doubled, written over by an older one nor brought back.
TEST_F(FaceSyncTest, ADownloadOpensTheStoredFacesOffTheWindowThreadAndKeepsChangesMadeMeanwhile) {
    BoxDb::resetForTests();
    const auto onWindow = std::make_shared<std::atomic<int>>(0);
    const auto meanwhile = std::make_shared<std::function<void()>>();
    QThread *window = QThread::currentThread();
    BoxDb::registerAdapter<FaceEmbeddingModel>(FaceEmbeddingCodec::kTypeId, &FaceEmbeddingCodec::encode,
                                               [onWindow, window, meanwhile](const QByteArray &body) {
                                                   if (QThread::currentThread() == window) {
                                                       ++*onWindow;
                                                   } else if (*meanwhile) {
                                                       // Once, while the worker reads: the window's thread changes the box.
                                                       const std::function<void()> change = std::exchange(*meanwhile, nullptr);
                                                       QMetaObject::invokeMethod(QCoreApplication::instance(), change, Qt::BlockingQueuedConnection);
                                                   }
                                                   return FaceEmbeddingCodec::decode(body);
                                               });
    BoxDb::init(folder("boxes"));
    await(FaceEmbeddingStore::open());
    signIn();
    const QDateTime t0 = QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate);
    const QDateTime t2 = QDateTime::fromString("2025-05-01T10:00:00", Qt::ISODate);
    const std::map<qint64, BoxKey> keyOf = storeSynced(300, t0);
    *meanwhile = [&] {
        BoxDb::box(QString::fromLatin1(FaceEmbeddingStore::kBoxName))->remove(keyOf.at(10)); // removed
        FaceEmbeddingModel again = *FaceEmbeddingStore::get(keyOf.at(30)); // enrolled again, later than the download's
        again.embeddings = {{3, 3}};
        again.enrolledAt = t2;
        again.syncStatus = QStringLiteral("pending");
        FaceEmbeddingStore::save(again);
        FaceEmbeddingModel fresh = record(400, 77, "pending", t2); // enrolled for the first time
        fresh.embeddings = {{4, 4}};
        FaceEmbeddingStore::add(fresh);
        *onWindow = 0; // the changes' own reads are not the sync's
    };
    backend.reply("face_getEmbeddings", parseJson(R"({"success":true,"server_time":"t1","data":[
        {"person_id":10,"embeddings":[[1]],"enrolled_at":"2025-04-01 08:00:00"},
        {"person_id":30,"embeddings":[[1]],"enrolled_at":"2025-04-01 08:00:00"},
        {"person_id":400,"embeddings":[[1]],"enrolled_at":"2025-04-01 08:00:00"},
        {"person_id":40,"embeddings":[[1]],"enrolled_at":"2025-04-01 08:00:00"},
        {"person_id":50,"embeddings":[[1]],"enrolled_at":"2025-03-01 10:00:00"},
        {"person_id":500,"embeddings":[[1]],"enrolled_at":"2025-04-01 08:00:00"}]})"));
    EXPECT_EQ(await(sync.downloadEmbeddings()), 2);
    EXPECT_FALSE(*meanwhile); // the box was changed while it was read
    EXPECT_LE(onWindow->load(), 5);

    QHash<qint64, QList<FaceEmbeddingModel>> byPerson;
    for (const FaceEmbeddingModel &r : FaceEmbeddingStore::all())
        byPerson[r.personId] << r;
    EXPECT_FALSE(byPerson.contains(10));
    const struct {
        qint64 person;
        QList<FaceEmbedding> embeddings;
        const char *status;
    } expected[] = {{30, {{3, 3}}, "pending"}, {400, {{4, 4}}, "pending"}, {40, {{1}}, "synced"},
                    {50, {{0.25, -0.5}}, "synced"}, {500, {{1}}, "synced"}, {41, {{0.25, -0.5}}, "synced"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.person);
        ASSERT_EQ(byPerson.value(e.person).size(), 1);
        EXPECT_EQ(byPerson[e.person][0].embeddings, e.embeddings);
        EXPECT_EQ(byPerson[e.person][0].syncStatus, e.status);
    }
    EXPECT_EQ(byPerson.size(), 300 - 1 + 2);
}

// A first download of a whole school (two thousand faces, none stored yet) wrote each face in a
// transaction of its own on the window's thread, holding the window for seconds. They are written
// together, with the window free while they are sealed; every face is stored once.
TEST_F(FaceSyncTest, AFirstDownloadOfAWholeSchoolDoesNotHoldTheWindow) {
    signIn();
    constexpr int kFaces = 2000;
    Json data = Json::array();
    for (int id = 1; id <= kFaces; ++id) {
        Json vector = Json::array();
        for (int i = 0; i < 192; ++i)
            vector.push_back(double((id * 31 + i) % 997) / 997.0);
        data.push_back(Json{{"person_id", id}, {"embeddings", Json::array({vector})}, {"enrolled_at", "2025-04-01 08:00:00"}});
    }
    backend.reply("face_getEmbeddings", Json{{"success", true}, {"server_time", "t1"}, {"data", data}});
    // The bound is on the window thread's own time in its longest turn, which other programs'
    // turns on a loaded machine do not swell: a step of the writes takes about 12 ms here (Debug);
    // the writes in one go take some 70 ms, the reply's items read here 90 ms, and a transaction
    // per face 200 ms.
    testutil::TurnWatch turn;
    turn.start();
    EXPECT_EQ(await(sync.downloadEmbeddings(), testutil::scaledWaitMs(60000)), kFaces);
    testutil::serveEvents(); // a turn more: the stretch after the last one counts too
    turn.stop();
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(40)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";

    QHash<qint64, int> count;
    for (const FaceEmbeddingModel &r : FaceEmbeddingStore::all())
        ++count[r.personId];
    EXPECT_EQ(count.size(), kFaces);
    EXPECT_EQ(std::count_if(count.begin(), count.end(), [](int n) { return n != 1; }), 0);
    EXPECT_EQ(find(1234, 77)->embeddings.value(0).size(), 192);
    EXPECT_EQ(find(1234, 77)->syncStatus, "synced");
    EXPECT_TRUE(consoleHas("FaceSync: downloaded 2000, merged 2000 for SID 77"));
}

// A stored face that does not open (changed on disk) is reported once by the reading on the
// worker; the merge took it for one added meanwhile, opened it again and reported it twice.
TEST_F(FaceSyncTest, AStoredFaceThatDoesNotOpenIsReportedOnce) {
    signIn();
    for (int id = 1; id <= 3; ++id) {
        FaceEmbeddingModel r = record(id, 77, "synced");
        FaceEmbeddingStore::add(r);
    }
    const QString file = BoxDb::box(QString::fromLatin1(FaceEmbeddingStore::kBoxName))->filePath();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "face_sync_test_tamper");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery u(db);
        ASSERT_TRUE(u.exec("UPDATE records SET data = zeroblob(64) WHERE kind = 0 AND ikey = (SELECT MIN(ikey) FROM records)"));
        ASSERT_EQ(u.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase("face_sync_test_tamper");
    backend.reply("face_getEmbeddings", parseJson(R"({"success":true,"server_time":"t1","data":[
        {"person_id":2,"embeddings":[[1]],"enrolled_at":"2025-04-01 08:00:00"},
        {"person_id":9,"embeddings":[[9]],"enrolled_at":"2025-04-01 08:00:00"}]})"));
    EXPECT_EQ(await(sync.downloadEmbeddings()), 2);
    EXPECT_EQ(capture->lines().filter("could not be read").size(), 1) << capture->lines().join('\n').toStdString();
    EXPECT_EQ(find(2, 77)->embeddings, (QList<FaceEmbedding>{{1}}));
    EXPECT_EQ(find(9, 77)->embeddings, (QList<FaceEmbedding>{{9}}));
}

// The download's faces are written a step at a time with the window free between: a face enrolled
// again, removed or enrolled for the first time between two steps is neither written over by the
// older download, brought back nor doubled.
TEST_F(FaceSyncTest, FacesChangedBetweenTheDownloadsWritesAreKept) {
    BoxDb::resetForTests();
    const auto encoded = std::make_shared<int>(0);
    BoxDb::registerAdapter<FaceEmbeddingModel>(FaceEmbeddingCodec::kTypeId,
                                               [encoded](const FaceEmbeddingModel &r) {
                                                   ++*encoded;
                                                   return FaceEmbeddingCodec::encode(r);
                                               },
                                               &FaceEmbeddingCodec::decode);
    BoxDb::init(folder("boxes"));
    await(FaceEmbeddingStore::open());
    signIn();
    const QDateTime t0 = QDateTime::fromString("2025-03-01T10:00:00", Qt::ISODate);
    const QDateTime t2 = QDateTime::fromString("2025-05-01T10:00:00", Qt::ISODate);
    const std::map<qint64, BoxKey> keyOf = storeSynced(300, t0);
    Json data = Json::array();
    for (int id = 1; id <= 600; ++id)
        data.push_back(Json{{"person_id", id}, {"embeddings", Json::array({Json::array({1})})}, {"enrolled_at", "2025-04-01 08:00:00"}});
    backend.reply("face_getEmbeddings", Json{{"success", true}, {"server_time", "t1"}, {"data", data}});
    const auto meanwhile = std::make_shared<std::function<void()>>([&] {
        BoxDb::box(QString::fromLatin1(FaceEmbeddingStore::kBoxName))->remove(keyOf.at(280)); // removed
        FaceEmbeddingModel again = *FaceEmbeddingStore::get(keyOf.at(250)); // enrolled again, later
        again.embeddings = {{3, 3}};
        again.enrolledAt = t2;
        again.syncStatus = QStringLiteral("pending");
        FaceEmbeddingStore::save(again);
        FaceEmbeddingModel fresh = record(550, 77, "pending", t2); // enrolled for the first time
        fresh.embeddings = {{4, 4}};
        FaceEmbeddingStore::add(fresh);
    });
    // The change is made when the download next looks at its session once the first step's faces
    // are encoded, which it does after writing them and before the next step reads the box. A zero
    // timer started at the first encode could fire after the second step on a loaded machine.
    *encoded = 0;
    auto &hooks = HttpService::instance().hooks();
    hooks.token = [token = hooks.token, meanwhile, encoded] {
        if (*encoded > 0 && *meanwhile)
            std::exchange(*meanwhile, nullptr)();
        return token();
    };
    EXPECT_EQ(await(sync.downloadEmbeddings()), 600 - 3);
    EXPECT_FALSE(*meanwhile); // the box was changed between two steps

    QHash<qint64, QList<FaceEmbeddingModel>> byPerson;
    for (const FaceEmbeddingModel &r : FaceEmbeddingStore::all())
        byPerson[r.personId] << r;
    EXPECT_FALSE(byPerson.contains(280));
    EXPECT_EQ(byPerson.size(), 600 - 1);
    const struct {
        qint64 person;
        QList<FaceEmbedding> embeddings;
        const char *status;
    } expected[] = {{250, {{3, 3}}, "pending"}, {550, {{4, 4}}, "pending"}, {1, {{1}}, "synced"},
                    {299, {{1}}, "synced"}, {301, {{1}}, "synced"}, {600, {{1}}, "synced"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.person);
        ASSERT_EQ(byPerson.value(e.person).size(), 1);
        EXPECT_EQ(byPerson[e.person][0].embeddings, e.embeddings);
        EXPECT_EQ(byPerson[e.person][0].syncStatus, e.status);
    }
    EXPECT_EQ(std::count_if(byPerson.begin(), byPerson.end(), [](const auto &l) { return l.size() != 1; }), 0);
}
