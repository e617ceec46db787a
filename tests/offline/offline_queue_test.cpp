#include "offline_fixture.h"

#include <ctime>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "plugins/i_connectivity.h"
#include "sink_server.h"
#include "turn_watch.h"
#include "read_only_path.h"
#include "plugins/plugins.h"
#include "stores/box_codec.h"
#include "utils/connectivity_service.h"
#include "utils/type_util.h"

namespace offline_queue_test {

// Makes every new record of a box fail as a full disk would (on = false: lets them in again).
void refuseInserts(const char *box, bool on = true) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "refuseInserts");
        db.setDatabaseName(BoxDb::box(box)->filePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(on ? "CREATE TRIGGER full_disk BEFORE INSERT ON records BEGIN SELECT RAISE(FAIL, 'disk full'); END"
                              : "DROP TRIGGER full_disk"));
    }
    QSqlDatabase::removeDatabase("refuseInserts");
}

QueuedOperation sample() {
    QueuedOperation op;
    op.id = "6f1c2a3b-0000-4000-8000-000000000001";
    op.endpoint = "addMerit";
    op.method = "POST";
    op.params = Json{{"SID", "77"}, {"learner_id", 5}, {"note", "Helpful"}, {"nested", {{"a", Json::array({1, "b"})}}}};
    op.clientTimestamp = QDateTime(QDate(2026, 3, 2), QTime(8, 1, 2, 345));
    op.queuedAt = op.clientTimestamp;
    op.priority = 1;
    op.schoolId = "77";
    op.userId = "u1";
    return op;
}

TEST(QueuedOperationRecord, RoundTripAndStoredForm) {
    QueuedOperation op = sample();
    op.retryCount = 2;
    op.status = "failed";
    op.errorMessage = "StatusCode => 500";
    op.lastAttemptAt = op.clientTimestamp.addSecs(60);
    const QByteArray bytes = QueuedOperation::encode(op);
    EXPECT_EQ(quint8(bytes[0]), 14);
    const QueuedOperation back = QueuedOperation::decode(bytes);
    EXPECT_EQ(back.toJson(), op.toJson());

    // A fresh record: null error, count 0, pending, no last attempt.
    const Json fresh = sample().toJson();
    EXPECT_EQ(fresh["errorMessage"], Json());
    EXPECT_EQ(fresh["retryCount"], 0);
    EXPECT_EQ(fresh["status"], "pending");
    EXPECT_EQ(fresh["lastAttemptAt"], Json());
    EXPECT_EQ(fresh["clientTimestamp"], "2026-03-02T08:01:02.345");
    QStringList keys;
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys.join(","), "id,endpoint,method,params,clientTimestamp,retryCount,status,errorMessage,priority,"
                              "dependsOn,queuedAt,lastAttemptAt,schoolId,userId");
    EXPECT_EQ(sample().toString(), "QueuedOperation(id: 6f1c2a3b-0000-4000-8000-000000000001, endpoint: addMerit, "
                                   "status: pending, priority: 1, retryCount: 0)");
}

// A queued write holding a file's text (the sick note, a member's document) is stored and read
// back without converting or copying that text over and over on the window's thread: for a 32 MB
// file that took 200 to 300 ms each time the queue was read; now about 40.
TEST(QueuedOperationRecord, AFilesTextIsStoredAndReadBackQuickly) {
    QueuedOperation op = sample();
    const QByteArray file(32 * 1024 * 1024, '\x9c');
    op.params = Json{{"learner_id", "5"}, {"sickNoteImage", nullptr}, {"sickNoteImageName", "note.jpg"}};
    op.params["sickNoteImage"] = file.toBase64().toStdString();
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    // The least of three rounds: on a loaded machine the kernel's time for the pages of these large
    // copies, which counts as the thread's own, can lengthen one of them; a slow conversion
    // lengthens each.
    qint64 took = 0;
    QueuedOperation back;
    for (int round = 0; round < 3; ++round) {
        const qint64 start = cpuMs();
        const QByteArray bytes = QueuedOperation::encode(op);
        back = QueuedOperation::decode(bytes);
        const qint64 roundMs = cpuMs() - start;
        took = round == 0 ? roundMs : std::min(took, roundMs);
    }
    EXPECT_LT(took, testutil::stallBudgetMs(120)) << "storing and reading the record took " << took << " ms";
    EXPECT_TRUE(back.params == op.params);
    EXPECT_EQ(back.params.begin().key(), "learner_id");
}

// Writes a record field by field so single fields can be left out or given another kind.
QByteArray handMade(const std::function<void(BoxWriter &, int)> &field, int count = 14) {
    BoxWriter w;
    w.writeByte(quint8(count));
    for (int i = 0; i < count; ++i) {
        w.writeByte(quint8(i));
        field(w, i);
    }
    return w.bytes();
}

void standardField(BoxWriter &w, int i) {
    switch (i) {
    case 3: w.writeJson(Json::object()); break;
    case 4: w.writeDateTime(QDateTime(QDate(2026, 1, 1), QTime(9, 0))); break;
    case 5: case 8: w.writeInt(1); break;
    case 7: case 9: case 10: case 11: case 12: case 13: w.writeNull(); break;
    default: w.writeText("x");
    }
}

TEST(QueuedOperationRecord, ReadingRules) {
    Clock::setManual(QDateTime(QDate(2026, 5, 5), QTime(10, 0)));
    // A null queuedAt reads as the moment of reading.
    const QueuedOperation op = QueuedOperation::decode(handMade(standardField));
    EXPECT_EQ(op.queuedAt, Clock::now());
    EXPECT_TRUE(op.schoolId.isEmpty());
    Clock::reset();

    // Truncated data, at the count byte and at an index byte.
    const QByteArray whole = QueuedOperation::encode(sample());
    for (const QByteArray &cut : {QByteArray(), whole.left(1)}) {
        try {
            QueuedOperation::decode(cut);
            ADD_FAILURE() << "read truncated data";
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), "Not enough bytes available.");
        }
    }
    // A null priority, or a missing required index, cannot be read.
    EXPECT_ANY_THROW(QueuedOperation::decode(handMade([](BoxWriter &w, int i) {
        if (i == 8) w.writeNull(); else standardField(w, i);
    })));
    EXPECT_ANY_THROW(QueuedOperation::decode(handMade(standardField, 6)));
    // Optional indexes may be missing; unknown ones are ignored.
    BoxWriter w;
    w.writeByte(10);
    for (int i = 0; i < 9; ++i) {
        w.writeByte(quint8(i));
        standardField(w, i);
    }
    w.writeByte(40);
    w.writeText("future field");
    EXPECT_EQ(QueuedOperation::decode(w.bytes()).priority, 1);
}

TEST(QueuedOperationTexts, DescriptionsAndFinancialWords) {
    const std::pair<const char *, const char *> cases[] = {
        {"addDemerit", "New Demerit"},         {"updateAndAddNews", "New News"},
        {"editLearnerDetails", "Learner update"}, {"removeBooking", "Booking deletion"},
        {"submitForm", "Item submission"},     {"markAttendance", "Attendance submission"},
        {"allocateBookV2", "allocateBookV2"},  {"deleteDisciplineRecord", "Discipline record deletion"}};
    for (const auto &[endpoint, text] : cases)
        EXPECT_EQ(OfflineQueueManager::operationDescription(endpoint), text) << endpoint;
    for (const char *e : {"processPayment", "PROCESSPAYMENT", "buyCreditPoints", "pos_createTransaction", "addFeeExemption"})
        EXPECT_TRUE(IOfflineWriteQueue::isFinancialEndpoint(e)) << e;
    for (const char *e : {"addMerit", "allocateBookV2", "saveAttendance"})
        EXPECT_FALSE(IOfflineWriteQueue::isFinancialEndpoint(e)) << e;
}

class OfflineQueue : public OfflineFixture {};

class FakeConnectivity : public IConnectivity {
public:
    QList<ConnectionKind> kinds{ConnectionKind::Wifi};
    QList<ConnectionKind> current() const override { return kinds; }
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override { co_return current(); }
};

TEST_F(OfflineQueue, FinancialRefusedAndNothingStored) {
    setOnline(false);
    const GatewayReply r = send(Json{{"amount", 20}}, "processPayment");
    EXPECT_EQ(r.error, "This action requires an internet connection. Please connect to the internet and try again.");
    EXPECT_THROW(testutil::await(queue->queueOperation("buyCreditPoints", "POST", Json::object(), 2, "77", {})),
                 OfflineFinancialOperationException);
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
}

// A write carrying a one-time code or PIN (at any depth) fails as offline: nothing of it reaches
// the queue's file. A blank code field carries nothing and is queued as usual.
TEST_F(OfflineQueue, WritesCarryingACodeOrPinFailAsOfflineAndNothingIsStored) {
    setOnline(false);
    const Json withCodes[] = {
        Json{{"user_id", 12}, {"code", "482913"}},
        Json{{"user_id", 12}, {"otp", "482913"}},
        Json{{"user_id", 12}, {"verification_code", "482913"}},
        Json{{"user_id", 12}, {"data", {{"pin", "482913"}}}},
        Json{{"user_id", 12}, {"items", Json::array({Json{{"Code", 482913}}})}},
        Json{{"user_id", 12}, {"data", R"({"pin":"482913"})"}},
    };
    for (const Json &params : withCodes) {
        SCOPED_TRACE(dumpJsonText(params).toStdString());
        const GatewayReply r = send(params, "addNote");
        EXPECT_EQ(r.kind, GatewayReply::Kind::Failed);
        EXPECT_EQ(r.error, "This action requires an internet connection. Please connect to the internet and try again.");
        EXPECT_THROW(testutil::await(queue->queueOperation("addNote", "POST", params, 2, "77", "12")), OfflineCodeOperationException);
    }
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    QFile f(BoxDb::box(OfflineQueueManager::kPendingBox)->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("482913"));
    EXPECT_EQ(send(Json{{"user_id", 12}, {"code", ""}, {"note", "x"}}, "addNote").kind, GatewayReply::Kind::Queued);
}

// The session token the gateway adds is never stored: the replay carries the current one.
// Every other field goes out again as it was made, a blank one under a secret-like name too.
TEST_F(OfflineQueue, GatewayQueuesWithoutTheTokenAndReplaysEveryField) {
    setOnline(false);
    const GatewayReply r = send(Json{{"ID", 12}, {"Name", "Ann"}, {"firebaseToken", nullptr}, {"sort_key", ""},
                                     {"profile", {{"name", "Ann"}, {"api_key", ""}}}},
                                "updateUser");
    ASSERT_EQ(r.kind, GatewayReply::Kind::Queued);
    const auto pending = queue->getPendingOperations();
    ASSERT_EQ(pending.size(), 1);
    const QueuedOperation &op = pending[0];
    EXPECT_EQ(jsonString(r.value["operation_id"]), op.id);
    EXPECT_FALSE(op.params.contains("token"));
    EXPECT_EQ(op.userId, "u1");
    EXPECT_EQ(op.schoolId, "77");
    EXPECT_TRUE(jsonString(op.params["idempotency_key"]).startsWith("77__updateUser_"));
    // Not in the box file in the clear either.
    QFile f(BoxDb::box(OfflineQueueManager::kPendingBox)->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(kToken));

    setOnline(true);
    HttpService::instance().hooks().token = [] { return QStringLiteral("fresh-token"); };
    backend.reply("updateUser", Json{{"success", true}});
    const Json result = process();
    EXPECT_EQ(result["succeeded"], 1);
    ASSERT_EQ(backend.requests().size(), 1);
    const auto req = backend.requests()[0];
    EXPECT_EQ(req.field("token"), "fresh-token");
    EXPECT_EQ(req.field("operation_id"), op.id);
    EXPECT_EQ(req.field("idempotency_key"), jsonString(op.params["idempotency_key"]));
    EXPECT_EQ(req.field("client_timestamp"), op.clientTimestamp.toString(Qt::ISODateWithMs));
    for (const char *field : {"ID", "Name", "firebaseToken", "sort_key", "profile[name]", "profile[api_key]"})
        EXPECT_TRUE(req.hasField(field)) << field;
    EXPECT_EQ(req.field("Name"), "Ann");
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
}

// A write that carries a password, a key or a token of its own cannot be stored without it and
// would go out incomplete: offline it fails at once, and nothing of it reaches the queue's file.
TEST_F(OfflineQueue, WritesCarryingASecretFailAsOfflineAndNothingIsStored) {
    setOnline(false);
    const Json withSecrets[] = {
        Json{{"user_id", 12}, {"password", "hunter2-secret"}},
        Json{{"user_id", 12}, {"profile", {{"api_key", "hunter2-secret"}}}},
        Json{{"user_id", 12}, {"AccessToken", "hunter2-secret"}},
        Json{{"user_id", 12}, {"items", Json::array({Json{{"client_secret", "hunter2-secret"}}})}},
        // Fields sent as JSON text are looked into, the session's own token there too.
        Json{{"user_id", 12}, {"data", R"({"step":2,"bank":{"password":"hunter2-secret"}})"}},
        Json{{"user_id", 12}, {"items", R"( [{"token":"hunter2-secret"}])"}},
        Json{{"user_id", 12}, {"data", R"({"token":")" + std::string(kToken) + R"("})"}},
    };
    for (const Json &params : withSecrets) {
        SCOPED_TRACE(dumpJsonText(params).toStdString());
        const GatewayReply r = send(params, "updateProfile");
        EXPECT_EQ(r.kind, GatewayReply::Kind::Failed);
        EXPECT_EQ(r.error, "This action requires an internet connection. Please connect to the internet and try again.");
        EXPECT_THROW(testutil::await(queue->queueOperation("updateProfile", "POST", params, 2, "77", "12")), std::runtime_error);
    }
    // A token other than the session's, handed to the queue directly.
    EXPECT_THROW(testutil::await(queue->queueOperation("updateProfile", "POST", Json{{"token", "hunter2-secret"}}, 2, "77", "12")),
                 std::runtime_error);
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    QFile f(BoxDb::box(OfflineQueueManager::kPendingBox)->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    EXPECT_FALSE(stored.contains("hunter2"));
    EXPECT_FALSE(stored.contains(kToken));
    // JSON text naming no secret, or with a blank one, and text that only looks like JSON, are queued.
    EXPECT_EQ(send(Json{{"user_id", 12}, {"data", R"({"name":"Ann","api_key":""})"}, {"note", "{draft"}}, "updateProfile").kind,
              GatewayReply::Kind::Queued);
}

// A write made as a query goes out again as one.
TEST_F(OfflineQueue, ReplayUsesTheMethodTheWriteWasMadeWith) {
    setOnline(false);
    CallOptions asQuery;
    asQuery.method = HttpMethod::Get;
    ASSERT_EQ(send(Json{{"learner_id", 5}, {"note", "a"}}, "addMerit", asQuery).kind, GatewayReply::Kind::Queued);
    ASSERT_EQ(send(Json{{"learner_id", 5}, {"note", "b"}}, "addMerit").kind, GatewayReply::Kind::Queued);
    setOnline(true);
    backend.setDefaultReply(StandInReply::json(Json{{"success", true}}));
    EXPECT_EQ(process()["succeeded"], 2);
    QStringList methods;
    for (const auto &req : backend.requests("addMerit"))
        methods << req.field("note") + "=" + req.method;
    EXPECT_EQ(methods.join(","), "a=GET,b=POST");
}

TEST_F(OfflineQueue, DuplicatesOnlyWhenEveryParameterIsEqual) {
    const Json base{{"SID", "77"}, {"learner_id", 5}, {"KID", "a"}};
    const QString first = enqueue("addMerit", base);
    EXPECT_EQ(enqueue("addMerit", base), first); // the same change again
    Json other = base;
    other["KID"] = "b";                          // differs outside the identifying keys: still kept
    EXPECT_NE(enqueue("addMerit", other), first);
    Json fewer = base;
    fewer.erase("KID");                          // a key on one side only: kept
    enqueue("addMerit", fewer);
    EXPECT_EQ(queue->getPendingOperations().size(), 3);
    enqueue("addMerit", base);                   // equal to the first, but not the last: kept
    EXPECT_EQ(queue->getPendingOperations().size(), 4);

    // Marks: the newer identical write replaces the older one.
    const QString m1 = enqueue("addMarks", Json{{"SID", "77"}, {"mark", 60}});
    const QString m2 = enqueue("addMarks", Json{{"SID", "77"}, {"mark", 60}});
    EXPECT_NE(m1, m2);
    enqueue("addMarks", Json{{"SID", "77"}, {"mark", 70}});
    QStringList ids;
    for (const auto &op : queue->getPendingOperations())
        if (op.endpoint == "addMarks")
            ids << op.id;
    EXPECT_EQ(ids.size(), 2);
    EXPECT_FALSE(ids.contains(m1));
}

// The same marks saved again while the queue is sending the first copy: the copy replaced the one
// on its way, so the marks went out twice, the second time under a new idempotency key the backend
// could not recognise; and when the first had no confirmed reply, it waited in the failed list
// while its copy went out again by itself. The repeat is folded into the write being sent.
TEST_F(OfflineQueue, MarksSavedAgainWhileTheirWriteIsSentGoOutOnce) {
    const Json marks{{"SID", "77"}, {"learner_id", 5}, {"mark", 60}};
    StandInReply unconfirmed;
    unconfirmed.body = "";
    unconfirmed.contentType = "text/plain";
    const struct {
        const char *name;
        StandInReply reply;
        int failedAfter;
    } cases[] = {{"confirmed", StandInReply::json(Json{{"success", true}}), 0}, {"not confirmed", unconfirmed, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        queue->clearFailedOperations();
        backend.clearRequests();
        const QString first = enqueue("addMarks", marks);
        std::optional<QCoro::Task<QString>> again;
        const StandInReply reply = c.reply;
        backend.replyWith("addMarks", [&again, reply, marks, this](const StandInRequest &) {
            if (!again)
                again.emplace(queue->queueOperation("addMarks", "POST", marks, 1, owner.schoolId, {}));
            return reply;
        });
        process();
        ASSERT_TRUE(again);
        EXPECT_EQ(testutil::await(std::move(*again)), first);
        process();
        EXPECT_EQ(backend.count("addMarks"), 1);
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
        EXPECT_EQ(queue->getFailedOperations().size(), c.failedAfter);
    }
}

// Changed and changed back while offline: the replay ends on the last change made.
TEST_F(OfflineQueue, RepeatedChangesReplayInTheOrderMade) {
    const std::pair<const char *, const char *> cases[] = {{"0,1,0", "0,1,0"}, {"0,1,1", "0,1"}, {"0,0,1", "0,1"}};
    backend.setDefaultReply(StandInReply::json(Json{{"success", true}}));
    for (const auto &[made, sent] : cases) {
        SCOPED_TRACE(made);
        backend.clearRequests();
        for (const QString &v : QString::fromLatin1(made).split(QLatin1Char(',')))
            enqueue("savePanelConfig", Json{{"SID", "77"}, {"panel_id", 4}, {"is_visible", v.toInt()}});
        process();
        QStringList order;
        for (const auto &req : backend.requests("savePanelConfig"))
            order << req.field("is_visible");
        EXPECT_EQ(order.join(","), QString::fromLatin1(sent));
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    }
}

TEST_F(OfflineQueue, ReplayByPriorityThenAge) {
    enqueue("addNews", Json{{"n", 1}}, 2);
    enqueue("addMerit", Json{{"n", 2}}, 1);
    enqueue("saveAttendance", Json{{"n", 3}}, 0);
    enqueue("addNotice", Json{{"n", 4}}, 2);
    enqueue("addDemerit", Json{{"n", 5}}, 1);
    backend.setDefaultReply(StandInReply::json(Json{{"success", true}}));
    const Json r = process();
    EXPECT_EQ(r["processed"], 5);
    QStringList order;
    for (const auto &req : backend.requests())
        order << req.action;
    EXPECT_EQ(order.join(","), "saveAttendance,addMerit,addDemerit,addNews,addNotice");
}

TEST_F(OfflineQueue, ThreeFailedRunsMoveToFailedWithOneNotice) {
    enqueue("addHomework", Json{{"title", "Ch 3"}});
    backend.replyRaw("addHomework", 500, "oops", "text/plain");
    for (int run = 1; run <= 3; ++run) {
        const Json r = process();
        EXPECT_EQ(r["failed"], 1) << run;
        EXPECT_EQ(queue->getPendingOperations().size(), run < 3 ? 1 : 0) << run;
    }
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].retryCount, 3);
    EXPECT_EQ(failed[0].status, "failed");
    EXPECT_TRUE(failed[0].errorMessage.startsWith("Exception in request")) << failed[0].errorMessage.toStdString();
    int notices = 0;
    for (const auto &t : toaster.shown)
        if (t.title == "Action Failed") {
            ++notices;
            EXPECT_EQ(t.message, "New Homework could not be saved. Tap to retry.");
            EXPECT_EQ(t.actionLabel, "VIEW");
            EXPECT_EQ(t.icon, 0xe000) << "the notice carries the error icon";
            EXPECT_EQ(t.durationMs, 5000);
        }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(queue->getSyncStatus()["failedCount"], 1);

    // A refused write is not a delivery either.
    enqueue("addEvent", Json{{"x", 1}});
    backend.reply("addEvent", Json{{"success", false}, {"desc", "Event date is in the past"}});
    process();
    ASSERT_EQ(queue->getPendingOperations().size(), 1);
    EXPECT_EQ(queue->getPendingOperations()[0].errorMessage, "Event date is in the past");
    backend.reply("addEvent", Json{{"success", false}});
    process();
    ASSERT_EQ(queue->getPendingOperations().size(), 1);
    EXPECT_EQ(queue->getPendingOperations()[0].errorMessage, "The server refused the change");

    // Retry while offline: back to pending with count 0, nothing sent, no snack bar.
    setOnline(false);
    const int before = int(backend.requests().size());
    const int toasts = int(toaster.shown.size());
    const Json r = testutil::await(queue->retryFailedOperations());
    EXPECT_EQ(r["message"], "No internet connection - will retry later");
    EXPECT_EQ(backend.requests().size(), before);
    EXPECT_EQ(toaster.shown.size(), toasts);
    EXPECT_TRUE(queue->getFailedOperations().isEmpty());
    bool found = false;
    for (const auto &op : queue->getPendingOperations())
        if (op.endpoint == "addHomework") {
            found = true;
            EXPECT_EQ(op.retryCount, 0);
            EXPECT_EQ(op.status, "pending");
        }
    EXPECT_TRUE(found);
}

// A newer change of an endpoint does not go ahead of an older one that failed for the moment:
// it waits for the next run, and other endpoints are not held up.
TEST_F(OfflineQueue, NewerChangeWaitsForAnOlderOneLeftPending) {
    enqueue("updateLearnerNotes", Json{{"learner_id", 5}, {"note", "v1"}});
    enqueue("addMerit", Json{{"n", 1}});
    enqueue("updateLearnerNotes", Json{{"learner_id", 5}, {"note", "v2"}});
    StandInReply busy;
    busy.status = 503;
    busy.body = "busy";
    busy.contentType = "text/plain";
    backend.replySequence("updateLearnerNotes", {busy, StandInReply::json(Json{{"success", true}})});
    backend.reply("addMerit", Json{{"success", true}});
    const Json first = process();
    EXPECT_EQ(first["succeeded"], 1);
    EXPECT_EQ(first["failed"], 1);
    EXPECT_EQ(backend.count("updateLearnerNotes"), 1);
    EXPECT_EQ(backend.count("addMerit"), 1);
    EXPECT_EQ(queue->getPendingOperations().size(), 2);
    EXPECT_EQ(process()["succeeded"], 2);
    QStringList notes;
    for (const auto &req : backend.requests("updateLearnerNotes"))
        notes << req.field("note");
    EXPECT_EQ(notes.join(","), "v1,v1,v2");
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
}

// Online, nothing else starts a run (no restart, no change of network): a roll call the backend
// turned down still has its later runs, and the roll call of another class held behind it goes
// out, without the user doing anything.
TEST_F(OfflineQueue, WritesLeftWaitingAfterARefusalGoOutWithoutARestart) {
    const QString refused = enqueue("addLearnersRollCall", Json{{"LIDs", "5003"}, {"KID", "401"}, {"Periode", "1"}});
    const QString other = enqueue("addLearnersRollCall", Json{{"LIDs", "5010"}, {"KID", "402"}, {"Periode", "1"}});
    backend.replyWith("addLearnersRollCall", [](const StandInRequest &r) {
        if (r.field("KID") == "401")
            return StandInReply::json(Json{{"success", false}, {"desc", "This learner has left the class"}});
        return StandInReply::json(Json{{"success", true}});
    });
    const Json first = process();
    EXPECT_EQ(first["failed"], 1);
    EXPECT_EQ(backend.count("addLearnersRollCall"), 1); // the other one waits behind the refusal
    // The two runs still due to the refused one: the second moves it to the failed list, and the
    // other goes out in the same run.
    for (int sends : {2, 4}) {
        Clock::advance(30000);
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnersRollCall") == sends && !queue->isSyncing(); })) << sends;
    }
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    QStringList sent;
    for (const auto &req : backend.requests("addLearnersRollCall"))
        sent << (req.field("operation_id") == refused ? "refused" : req.field("operation_id") == other ? "other" : "?");
    EXPECT_EQ(sent.join(","), "refused,refused,refused,other");
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].id, refused);
    int notices = 0;
    for (const auto &t : toaster.shown)
        notices += t.title == "Action Failed";
    EXPECT_EQ(notices, 1);
}

// A reply that does not confirm the write is no delivery: the record waits for the user in the
// failed list, as after a send with no reply, and is not sent again by itself.
TEST_F(OfflineQueue, UnconfirmedReplyWaitsForTheUser) {
    const std::tuple<const char *, QByteArray, QByteArray, int> cases[] = {
        {"empty body", "", "text/plain", 200},
        {"success not a truth value", R"({"success":0,"desc":"Class is closed"})", "application/json", 200},
        {"returned zero", R"({"returned":"0"})", "application/json", 200},
        {"null", "null", "application/json", 200},
        {"created", R"({"id":4})", "application/json", 201}, // done, in a status the gateway does not take
        {"no content", "", "text/plain", 204},
    };
    for (const auto &[name, body, type, status] : cases) {
        SCOPED_TRACE(name);
        queue->clearFailedOperations();
        backend.clearRequests();
        const QString id = enqueue("addHomework", Json{{"title", "Ch 3"}});
        backend.replyRaw("addHomework", status, body, type);
        const Json r = process();
        EXPECT_EQ(r["succeeded"], 0);
        EXPECT_EQ(r["failed"], 1);
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0].id, id);
        EXPECT_EQ(failed[0].errorMessage, "No reply came in time: this change may already be saved");
        EXPECT_EQ(toaster.shown.last().message, "New Homework was sent but not confirmed. Tap to review.");
        EXPECT_EQ(process()["processed"], 0);
        EXPECT_EQ(backend.count("addHomework"), 1);
    }
}

// A 200 reply in which the backend says it did not do the write (an expired session, an unknown
// action, its database out of reach) is an ordinary failed run: sent again by the next runs and,
// after the third, failed as not saved, never as a change that may already be saved.
TEST_F(OfflineQueue, AnsweredFailureIsRetriedAndNeverSaidAsMaybeSaved) {
    const std::tuple<const char *, QByteArray, QByteArray, QString> cases[] = {
        {"session expired", R"({"code":401,"desc":"Session expired"})", "application/json", "Unauthorized: Session expired"},
        {"unknown action", R"({"code":404})", "application/json", "Route not found: addHomework"},
        {"database down", "could not connect database", "text/html", "Database connection error"},
    };
    for (const auto &[name, body, type, error] : cases) {
        SCOPED_TRACE(name);
        queue->clearFailedOperations();
        backend.clearRequests();
        const QString id = enqueue("addHomework", Json{{"title", "Ch 3"}});
        backend.replyRaw("addHomework", 200, body, type);
        for (int run = 1; run <= 3; ++run) {
            EXPECT_EQ(process()["failed"], 1) << run;
            EXPECT_EQ(backend.count("addHomework"), run);
            EXPECT_EQ(queue->getPendingOperations().size(), run < 3 ? 1 : 0) << run;
        }
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0].id, id);
        EXPECT_FALSE(OfflineQueueManager::mayHaveBeenSaved(failed[0]));
        EXPECT_TRUE(failed[0].errorMessage.startsWith(error)) << failed[0].errorMessage.toStdString();
        EXPECT_EQ(toaster.shown.last().message, "New Homework could not be saved. Tap to retry.");
    }
}

TEST_F(OfflineQueue, ReplaysOnlyForTheOwningUserAndSchool) {
    enqueue("addMerit", Json{{"n", 1}});
    owner = {"u2", "77"};
    enqueue("addMerit", Json{{"n", 2}});
    owner = {"u2", "88"};
    backend.setDefaultReply(StandInReply::json(Json{{"success", true}}));
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    EXPECT_EQ(process()["processed"], 0);          // u2 in another school: nothing of u2's goes out
    owner = {"", ""};                               // signed out
    EXPECT_EQ(process()["processed"], 0);
    EXPECT_TRUE(backend.requests().isEmpty());
    owner = {"u2", "77"};
    EXPECT_EQ(queue->getSyncStatus()["pendingCount"], 1);
    EXPECT_EQ(process()["succeeded"], 1);
    ASSERT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(backend.requests()[0].field("n"), "2");
    owner = {"u1", "77"};                           // u1's write waited for u1
    ASSERT_EQ(queue->getPendingOperations().size(), 1);
    EXPECT_EQ(process()["succeeded"], 1);
}

// The owner as the app has it: sign-out removes the session token and keeps the stored user record.
TEST_F(OfflineQueue, SignedOutOwnsNothingAndSignedInOwnsAgain) {
    OfflineQueueManager::setOwnerProvider({});
    KvStore &store = KvStore::instance();
    store.setString("USER_MODEL", R"({"ID":"u1","Name":"Ann","Token":null})");
    store.setString("TOKEN", kToken);
    HttpService::instance().hooks().token = [] { return KvStore::instance().getString("TOKEN"); };
    EXPECT_EQ(OfflineQueueManager::currentOwner().userId, "u1");
    EXPECT_EQ(OfflineQueueManager::currentOwner().schoolId, "77");
    enqueue("addClass", Json{{"n", 1}});
    backend.replyRaw("addClass", 404, "", "text/plain");
    for (int run = 0; run < 3; ++run)
        process();
    ASSERT_EQ(queue->getFailedOperations().size(), 1);
    const QString failedId = queue->getFailedOperations()[0].id;
    enqueue("addMerit", Json{{"n", 2}});
    ASSERT_EQ(queue->getPendingOperations().size(), 1);
    EXPECT_EQ(queue->getPendingOperations()[0].userId, "u1");
    backend.reset();

    store.remove("TOKEN"); // signed out
    EXPECT_TRUE(OfflineQueueManager::currentOwner().userId.isEmpty());
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    EXPECT_TRUE(queue->getFailedOperations().isEmpty());
    EXPECT_EQ(queue->getSyncStatus()["pendingCount"], 0);
    EXPECT_EQ(process()["processed"], 0);
    EXPECT_EQ(testutil::await(queue->retryFailedOperations())["message"], "No failed operations to retry");
    queue->clearFailedOperations();
    EXPECT_FALSE(queue->discardOperation(failedId));
    EXPECT_EQ(backend.count("addMerit") + backend.count("addClass"), 0);
    // Nobody to own a write made now: the caller hears so rather than a record nobody can send.
    setOnline(false);
    const GatewayReply r = send(Json{{"note", "x"}}, "addNote");
    EXPECT_EQ(r.kind, GatewayReply::Kind::Failed);
    EXPECT_EQ(r.error, "Failed to save offline: nobody is signed in");

    store.setString("TOKEN", "next-token"); // u1 again
    EXPECT_EQ(queue->getPendingOperations().size(), 1);
    ASSERT_EQ(queue->getFailedOperations().size(), 1);
    EXPECT_EQ(queue->getFailedOperations()[0].id, failedId);
}

// A replay run outlasting its session: each write goes out only while its owner is still current.
TEST_F(OfflineQueue, RunStopsWhenTheUserOrSchoolChanges) {
    const std::pair<const char *, QueueOwner> cases[] = {
        {"another user signed in", {"u2", "77"}}, {"another school chosen", {"u1", "88"}}, {"signed out", {"", ""}}};
    for (const auto &[name, next] : cases) {
        SCOPED_TRACE(name);
        owner = {"u1", "77"};
        enqueue("addMerit", Json{{"n", 1}});
        enqueue("addMerit", Json{{"n", 2}});
        backend.clearRequests();
        const QueueOwner changed = next;
        backend.replyWith("addMerit", [this, changed](const StandInRequest &) {
            owner = changed; // while the first write is on its way
            return StandInReply::json(Json{{"success", true}});
        });
        const Json r = process();
        EXPECT_EQ(r["succeeded"], 1);
        ASSERT_EQ(backend.requests().size(), 1);
        EXPECT_EQ(backend.requests()[0].field("n"), "1");
        owner = {"u1", "77"};
        ASSERT_EQ(queue->getPendingOperations().size(), 1);
        EXPECT_EQ(queue->getPendingOperations()[0].status, "pending");
        backend.reply("addMerit", Json{{"success", true}});
        EXPECT_EQ(process()["succeeded"], 1); // later, for u1 at 77
    }
}

// A write that may have reached the backend is not sent again by itself: it waits in the failed
// list for the user, with its idempotency key. One that never left (the backend out of reach) waits
// in the queue as it was, for a later run.
TEST_F(OfflineQueue, SentWithoutReplyWaitsForTheUser) {
    struct Case {
        const char *name;
        std::function<void()> script; // makes addHomework end this way
        bool reachedBackend;
    };
    const Case cases[] = {
        {"no reply in time", [this] { backend.reply("addHomework", Json{{"success", true}}); backend.delay("addHomework", 3000); }, true},
        {"connection cut mid-reply", [this] {
             backend.replyWith("addHomework", [](const StandInRequest &) {
                 StandInReply r = StandInReply::json(Json{{"success", true}, {"data", std::string(5000, 'x')}});
                 r.truncate = true;
                 return r;
             });
         }, true},
        {"unreadable reply", [this] { backend.replyRaw("addHomework", 200, "{\"success\": tr", "application/json"); }, true},
        {"text instead of JSON", [this] {
             backend.replyRaw("addHomework", 200, "<br />\n<b>Warning</b>: Undefined index: due in homework.php<br />\n{\"success\":true}", "text/html");
         }, true},
        {"connection refused", [] { Settings::setOverride("primary_host", "http://127.0.0.1:1"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reset();
        Settings::setOverride("primary_host", backend.origin());
        toaster.shown.clear();
        HttpService::instance().options().receiveTimeoutMs = 300;
        const QString id = enqueue("addHomework", Json{{"title", "Ch 3"}});
        c.script();
        const Json r = process();
        EXPECT_EQ(r["failed"], c.reachedBackend ? 1 : 0);
        if (!c.reachedBackend) {
            ASSERT_EQ(queue->getPendingOperations().size(), 1);
            EXPECT_EQ(queue->getPendingOperations()[0].retryCount, 0);
            EXPECT_EQ(queue->getPendingOperations()[0].status, "pending");
            EXPECT_TRUE(queue->getFailedOperations().isEmpty());
            EXPECT_EQ(process()["failed"], 0); // the next run finds it out of reach too
            EXPECT_EQ(queue->getPendingOperations()[0].retryCount, 0);
            EXPECT_EQ(backend.count("addHomework"), 0);
            Settings::setOverride("primary_host", backend.origin());
            backend.reply("addHomework", Json{{"success", true}});
            HttpService::instance().options().receiveTimeoutMs = 30000; // answered however slow the machine
            EXPECT_EQ(process()["succeeded"], 1);
            continue;
        }
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0].id, id);
        EXPECT_EQ(failed[0].errorMessage, "No reply came in time: this change may already be saved");
        ASSERT_FALSE(toaster.shown.isEmpty());
        EXPECT_EQ(toaster.shown.last().title, "Action Failed");
        EXPECT_EQ(toaster.shown.last().message, "New Homework was sent but not confirmed. Tap to review.");
        EXPECT_EQ(toaster.shown.last().actionLabel, "VIEW");
        const int sent = int(backend.count("addHomework"));
        EXPECT_EQ(process()["processed"], 0); // the next run leaves it alone
        EXPECT_EQ(backend.count("addHomework"), sent);
        // The user's retry sends it again under the same key (answered however slow the machine).
        backend.reset();
        backend.reply("addHomework", Json{{"success", true}});
        HttpService::instance().options().receiveTimeoutMs = 30000;
        EXPECT_EQ(testutil::await(queue->retryFailedOperations(), testutil::scaledWaitMs(20000))["succeeded"], 1);
        const auto resent = backend.requests("addHomework");
        ASSERT_EQ(resent.size(), 1);
        EXPECT_EQ(resent[0].field("idempotency_key"), jsonString(failed[0].params["idempotency_key"]));
        EXPECT_EQ(resent[0].field("operation_id"), id);
        EXPECT_TRUE(queue->getFailedOperations().isEmpty());
    }
}

// "RETRY ALL" pressed while a run is going (the failure notice comes during a run): the retried
// writes go out in a run after it, not only at the next start or change of network.
TEST_F(OfflineQueue, RetryDuringARunSendsTheRetriedWritesAfterIt) {
    enqueue("addHomework", Json{{"title", "Ch 3"}});
    backend.replyRaw("addHomework", 201, "{}", "application/json");
    process();
    ASSERT_EQ(queue->getFailedOperations().size(), 1);
    backend.reply("addHomework", Json{{"success", true}});

    enqueue("addMerit", Json{{"n", 1}});
    std::optional<QCoro::Task<Json>> retry;
    backend.replyWith("addMerit", [this, &retry](const StandInRequest &) {
        if (!retry)
            retry.emplace(queue->retryFailedOperations()); // while the run sends addMerit
        return StandInReply::json(Json{{"success", true}});
    });
    EXPECT_EQ(process()["succeeded"], 1);
    ASSERT_TRUE(retry);
    EXPECT_TRUE(queue->getFailedOperations().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addHomework") == 2; }, testutil::scaledWaitMs(5000)));
    ASSERT_TRUE(testutil::waitUntil([&] { return queue->getPendingOperations().isEmpty(); }, testutil::scaledWaitMs(5000)));
    EXPECT_EQ(backend.count("addMerit"), 1);
}

// Writes of one endpoint made in the same millisecond (a quick run of changes) that wait in the
// failed list are listed, and replayed on "RETRY ALL", in the order they were made.
TEST_F(OfflineQueue, RetriedWritesOfOneMomentReplayInTheOrderMade) {
    QStringList made;
    for (int i = 1; i <= 6; ++i) {
        made << QString::number(i);
        testutil::await(queue->queueOperation("updateLearnerNotes", "POST", Json{{"learner_id", 5}, {"note", made.last()}}, 2,
                                              owner.schoolId, {}));
    }
    backend.replyRaw("updateLearnerNotes", 201, "{}", "application/json"); // done, not confirmed: left for the user
    process();
    QStringList listed;
    for (const auto &op : queue->getFailedOperations())
        listed << jsonString(op.params["note"]);
    EXPECT_EQ(listed, made);

    backend.clearRequests();
    backend.reply("updateLearnerNotes", Json{{"success", true}});
    EXPECT_EQ(testutil::await(queue->retryFailedOperations(), testutil::scaledWaitMs(20000))["succeeded"], 6);
    QStringList sent;
    for (const auto &req : backend.requests("updateLearnerNotes"))
        sent << req.field("note");
    EXPECT_EQ(sent, made);
}

// Two changes of one record go out in the order they were made, so the school ends on the last:
// also when the computer's clock was set back between them (corrected by hand, or synced as the
// network came back), and when the second was made in the same millisecond as the first, which
// had failed and is then retried.
TEST_F(OfflineQueue, ChangesReplayInTheOrderMadeWhateverTheClockSays) {
    const QDateTime start = Clock::now();
    for (const bool firstFailed : {false, true}) {
        SCOPED_TRACE(firstFailed ? "the first failed, retried" : "the clock set back");
        queue->clearFailedOperations();
        backend.reset();
        Clock::setManual(start);
        testutil::await(queue->queueOperation("updateLearnerNotes", "POST", Json{{"learner_id", 5}, {"note", "first"}}, 2,
                                              owner.schoolId, {}));
        if (firstFailed) {
            backend.replyRaw("updateLearnerNotes", 201, "{}", "application/json"); // done, not confirmed: left for the user
            process();
            ASSERT_EQ(queue->getFailedOperations().size(), 1);
        } else {
            Clock::setManual(start.addSecs(-600));
        }
        testutil::await(queue->queueOperation("updateLearnerNotes", "POST", Json{{"learner_id", 5}, {"note", "second"}}, 2,
                                              owner.schoolId, {}));
        backend.clearRequests();
        backend.reply("updateLearnerNotes", Json{{"success", true}});
        if (firstFailed)
            testutil::await(queue->retryFailedOperations(), testutil::scaledWaitMs(20000));
        else
            process();
        QStringList sent;
        for (const auto &req : backend.requests("updateLearnerNotes"))
            sent << req.field("note");
        EXPECT_EQ(sent.join(",").toStdString(), "first,second");
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    }
}

// An older change left in the failed list (sent with no confirmation) while a newer change of the
// same record went through: "RETRY ALL" must not send the older one over it. Changes of other
// records (another id, another day), creates under one parent, and writes that name no record are
// retried as before.
TEST_F(OfflineQueue, RetryNeverSendsAnOlderChangeOverANewerOneOfTheSameRecord) {
    struct Case {
        const char *name;
        const char *endpoint;
        Json older, newer;
        bool retried; // the older change goes out again on "RETRY ALL"
    };
    const Case cases[] = {
        {"same record", "updateLearnerNotes", Json{{"learner_id", 5}, {"note", "v1"}}, Json{{"learner_id", 5}, {"note", "v2"}}, false},
        {"same record, id named in capitals", "editLearnerNotes", Json{{"LearnerID", "5"}, {"note", "v1"}},
         Json{{"LearnerID", 5}, {"note", "v2"}}, false},
        {"another record", "updateLearnerNotes", Json{{"learner_id", 5}, {"note", "v1"}}, Json{{"learner_id", 6}, {"note", "v2"}}, true},
        {"a second id differs", "updateLearnerNotes", Json{{"learner_id", 5}, {"note_id", 1}, {"note", "v1"}},
         Json{{"learner_id", 5}, {"note_id", 2}, {"note", "v2"}}, true},
        {"another day of the record", "updateAttendanceStatus", Json{{"learner_id", 5}, {"date", "2026-03-02"}, {"status", "A"}},
         Json{{"learner_id", 5}, {"date", "2026-03-03"}, {"status", "P"}}, true},
        {"two creates under one parent", "addMeritRecord", Json{{"learner_id", 5}, {"reason", "Helpful"}},
         Json{{"learner_id", 5}, {"reason", "Kind"}}, true},
        {"no record named", "updateLearnerNotes", Json{{"note", "v1"}}, Json{{"note", "v2"}}, true},
        {"an action that only holds the letters of edit", "publishEditorialNote", Json{{"note_id", 5}, {"text", "v1"}},
         Json{{"note_id", 5}, {"text", "v2"}}, true},
        {"an update of an address (not an add)", "updateParentAddress", Json{{"parent_id", 5}, {"address", "1 Oak St"}},
         Json{{"parent_id", 5}, {"address", "2 Elm St"}}, false},
        {"other fields of the record", "updateLearner", Json{{"ID", 5}, {"Toelatingsnommer", "A17"}},
         Json{{"ID", 5}, {"Name", "Ann"}, {"Surname", "Le Roux"}}, true},
        {"some of the same fields", "updateLearner", Json{{"ID", 5}, {"Name", "Anne"}, {"Toelatingsnommer", "A17"}},
         Json{{"ID", 5}, {"Name", "Ann"}}, false},
        {"a learner named by its short id", "updateLearnerMedical", Json{{"LID", "5"}, {"medical_aid_name", "Old Aid"}},
         Json{{"LID", "5"}, {"medical_aid_name", "New Aid"}}, false},
        {"another learner by its short id", "updateLearnerMedical", Json{{"LID", "5"}, {"medical_aid_name", "Old Aid"}},
         Json{{"LID", "6"}, {"medical_aid_name", "New Aid"}}, true},
        {"other fields of a learner named by its short id", "updateLearnerMedical",
         Json{{"LID", "5"}, {"medical_aid_number", "123"}}, Json{{"LID", "5"}, {"medical_aid_name", "New Aid"}}, true},
        {"a class renamed with another teacher", "updateClasses", Json{{"ID", "3"}, {"Vak", "Maths A"}, {"TID", "8"}},
         Json{{"ID", "3"}, {"Vak", "Maths B"}, {"TID", "9"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        queue->clearFailedOperations();
        backend.reset();
        StandInReply created;
        created.status = 201; // done, in a status the gateway does not take: left for the user
        created.body = "{}";
        created.contentType = "application/json";
        backend.replySequence(c.endpoint, {created, StandInReply::json(Json{{"success", true}})});
        const QString older = enqueue(c.endpoint, c.older);
        enqueue(c.endpoint, c.newer);
        const Json run = process();
        EXPECT_EQ(run["succeeded"], 1);
        ASSERT_EQ(queue->getFailedOperations().size(), 1);
        ASSERT_EQ(queue->getFailedOperations()[0].id, older);

        backend.clearRequests();
        backend.reply(c.endpoint, Json{{"success", true}});
        const Json retry = testutil::await(queue->retryFailedOperations(), testutil::scaledWaitMs(20000));
        EXPECT_EQ(backend.count(c.endpoint), c.retried ? 1 : 0);
        if (c.retried) {
            EXPECT_EQ(retry["succeeded"], 1);
            EXPECT_TRUE(queue->getFailedOperations().isEmpty());
            continue;
        }
        // Kept for the user to see and discard, saying why it is not sent again.
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0].id, older);
        EXPECT_EQ(failed[0].errorMessage,
                  "A newer change of this record was saved after it; sending this one again would undo that change");
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
        EXPECT_EQ(queue->unsentCount(), 0) << "nothing of it waits to be sent: sign-out does not warn of it";
        restart(); // the mark is stored with the record
        testutil::await(queue->retryFailedOperations(), testutil::scaledWaitMs(20000));
        EXPECT_EQ(backend.count(c.endpoint), 0);
        EXPECT_TRUE(queue->discardOperation(older));
    }
}

// The record each queued update names: a short id in capitals ("LID", "PID") names it when the
// update names it by nothing else; beside an id that does, it is a field the update sets (a
// class's teacher). Who made the write ("SID", "UID", "user_id") never names it.
TEST_F(OfflineQueue, RecordKeysOfQueuedUpdates) {
    using Key = QList<std::pair<QString, QString>>;
    const struct Case {
        const char *endpoint;
        Json params;
        Key key;
    } cases[] = {
        {"updateLearnerMedical", Json{{"path", "updateLearnerMedical"}, {"medical_aid_name", "Aid"}, {"LID", "5"}}, {{"LID", "5"}}},
        {"updateLearnerMedical", Json{{"medical_aid_name", "Aid"}, {"LID", ""}}, {}},
        {"updateLearnerFull_v2", Json{{"LID", 5}, {"SID", "77"}, {"Name", "Ann"}}, {{"LID", "5"}}},
        {"updateParentDetails", Json{{"PID", "9"}, {"Title", "Ms"}, {"Name", "Ann"}, {"SID", "77"}}, {{"PID", "9"}}},
        {"parentSelfUpdate", Json{{"PID", "9"}, {"SID", "77"}, {"UID", "12"}, {"Name", "Ann"}}, {{"PID", "9"}}},
        {"updateClasses", Json{{"ID", "3"}, {"Vak", "Maths"}, {"TID", "8"}, {"LokaalID", "0"}, {"TypeID", "2"}},
         {{"ID", "3"}, {"TypeID", "2"}}},
        {"updateNewsSubscription", Json{{"UID", "12"}, {"SID", "77"}, {"category_id", "4"}, {"is_subscribed", "1"}},
         {{"category_id", "4"}}},
        {"updateLearner", Json{{"ID", 5}, {"Name", "Ann"}}, {{"ID", "5"}}},
        {"addLearnersRollCall", Json{{"LIDs", "5,6"}, {"TID", "8"}, {"KID", "3"}, {"Day", "Mon"}}, {}},
        {"updateProfile", Json{{"UID", "12"}, {"Name", "Ann"}}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OfflineQueueManager::recordKey(c.endpoint, c.params), c.key) << c.endpoint << " " << dumpJsonText(c.params).toStdString();
}

// A change kept offline, then a newer change of the same record saved online (the connection
// back before the queue had sent the first, or after it failed): the kept one would undo the
// newer change if sent later, so it is not sent, by a replay or by "RETRY ALL". Waiting or
// failed, it stays listed for the user (it may hold fields the saved change did not).
TEST_F(OfflineQueue, AChangeSavedOnlineIsNotUndoneByAnOlderOneStillKept) {
    struct Case {
        const char *name;
        const char *endpoint;
        Json kept, online;
        bool keptFailed;  // the kept change had already failed (sent with no confirmation)
        bool onlineSaved; // the backend confirmed the online change
        bool sentLater;   // the kept change still goes out
    };
    const Json notes5{{"learner_id", 5}, {"note", "v1"}};
    const Case cases[] = {
        {"waiting, same record", "updateLearnerNotes", notes5, Json{{"learner_id", "5"}, {"note", "v2"}}, false, true, false},
        {"failed, same record", "updateLearnerNotes", notes5, Json{{"learner_id", 5}, {"note", "v2"}}, true, true, false},
        {"waiting, another record", "updateLearnerNotes", notes5, Json{{"learner_id", 6}, {"note", "v2"}}, false, true, true},
        {"failed, another record", "updateLearnerNotes", notes5, Json{{"learner_id", 6}, {"note", "v2"}}, true, true, true},
        {"the online change refused", "updateLearnerNotes", notes5, Json{{"learner_id", 5}, {"note", "v2"}}, false, false, true},
        {"two creates under one parent", "addMeritRecord", Json{{"learner_id", 5}, {"reason", "Helpful"}},
         Json{{"learner_id", 5}, {"reason", "Kind"}}, false, true, true},
        {"waiting, other fields of the record", "updateLearner", Json{{"ID", 5}, {"Toelatingsnommer", "A17"}},
         Json{{"ID", 5}, {"Name", "Ann"}}, false, true, true},
        {"failed, other fields of the record", "updateLearner", Json{{"ID", 5}, {"Toelatingsnommer", "A17"}},
         Json{{"ID", 5}, {"Name", "Ann"}}, true, true, true},
        {"waiting, a learner named by its short id", "updateLearnerMedical", Json{{"LID", "5"}, {"medical_aid_name", "Old Aid"}},
         Json{{"LID", "5"}, {"medical_aid_name", "New Aid"}}, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        queue->clearFailedOperations();
        backend.reset();
        setOnline(false);
        ASSERT_EQ(send(c.kept, c.endpoint).kind, GatewayReply::Kind::Queued);
        ASSERT_EQ(queue->getPendingOperations().size(), 1);
        const QString kept = queue->getPendingOperations()[0].id;
        setOnline(true);
        if (c.keptFailed) {
            StandInReply created;
            created.status = 201; // done, in a status the gateway does not take: left for the user
            created.body = "{}";
            backend.replySequence(c.endpoint, {created});
            process();
            ASSERT_EQ(queue->getFailedOperations().size(), 1);
        }
        Clock::advance(1000);
        backend.reply(c.endpoint, Json{{"success", c.onlineSaved}});
        EXPECT_EQ(send(c.online, c.endpoint).confirmed(), c.onlineSaved);

        backend.clearRequests();
        backend.reply(c.endpoint, Json{{"success", true}});
        process();
        testutil::await(queue->retryFailedOperations(), testutil::scaledWaitMs(20000));
        EXPECT_EQ(backend.count(c.endpoint), c.sentLater ? 1 : 0);
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
        EXPECT_EQ(queue->unsentCount(), 0);
        if (c.sentLater) {
            EXPECT_TRUE(queue->getFailedOperations().isEmpty());
            continue;
        }
        // Kept for the user to see and discard, saying why it is not sent.
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0].id, kept);
        EXPECT_EQ(failed[0].errorMessage,
                  "A newer change of this record was saved after it; sending this one again would undo that change");
    }
}

// The connection back and the queue replaying: a change of a record saved online while the run
// is still on an earlier write is newer than the kept change, which is not sent after it.
TEST_F(OfflineQueue, AChangeSavedOnlineDuringAReplayIsNotUndoneByIt) {
    enqueue("addHomework", Json{{"title", "Ch 3"}});
    enqueue("updateHomeworkNotes", Json{{"homework_id", 9}, {"note", "v1"}});
    std::optional<QCoro::Task<GatewayReply>> online;
    backend.replyWith("addHomework", [&online](const StandInRequest &) {
        if (!online) {
            Json params{{"homework_id", 9}, {"note", "v2"}};
            online.emplace(HttpService::instance().send(std::move(params), QStringLiteral("updateHomeworkNotes")));
        }
        return StandInReply::json(Json{{"success", true}});
    });
    backend.hold("addHomework"); // the online change is answered first
    backend.reply("updateHomeworkNotes", Json{{"success", true}});
    auto run = queue->processQueue();
    ASSERT_TRUE(testutil::waitUntil([&] { return online && online->isReady(); }));
    backend.release("addHomework");
    EXPECT_EQ(testutil::await(std::move(run), testutil::scaledWaitMs(20000))["succeeded"], 1);
    ASSERT_TRUE(online);
    EXPECT_TRUE(testutil::await(std::move(*online)).confirmed());
    const auto sent = backend.requests("updateHomeworkNotes");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].field("note"), "v2");
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].params.value("note", Json()), "v1");
    EXPECT_EQ(queue->unsentCount(), 0);
}

// The app closed while a record was being sent: at the next start it waits for the user too.
TEST_F(OfflineQueue, InterruptedSendWaitsForTheUserAfterRestart) {
    const QString sending = enqueue("addNote", Json{{"n", 1}});
    enqueue("addNote", Json{{"n", 2}});
    auto box = BoxDb::box(OfflineQueueManager::kPendingBox);
    for (auto [key, op] : box->entriesAs<QueuedOperation>())
        if (op.id == sending) {
            op.status = "processing";
            box->putAs(key, op);
        }
    backend.reply("addNote", Json{{"success", true}});
    restart(); // starts a replay of its own
    EXPECT_TRUE(testutil::waitUntil([&] { return !queue->isSyncing() && queue->getPendingOperations().isEmpty(); }));
    ASSERT_EQ(backend.requests("addNote").size(), 1);
    EXPECT_EQ(backend.requests("addNote")[0].field("n"), "2");
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].id, sending);
    EXPECT_EQ(failed[0].status, "failed");
    EXPECT_EQ(failed[0].errorMessage, "The app closed while this was being sent; this change may already be saved");
}

TEST_F(OfflineQueue, UnreachableReplayChangesNothing) {
    enqueue("addMerit", Json{{"n", 1}});
    setOnline(false);
    const Json r = process();
    EXPECT_EQ(r, Json({{"success", false}, {"message", "No internet connection - will retry later"}}));
    ASSERT_EQ(queue->getPendingOperations().size(), 1);
    EXPECT_EQ(queue->getPendingOperations()[0].status, "pending");
    EXPECT_FALSE(queue->isSyncing());
}

TEST_F(OfflineQueue, SurvivesAnAppUpdateDroppedOnlyOnFormatChange) {
    enqueue("addMerit", Json{{"n", 1}});
    BoxDb::box(OfflineQueueManager::kCachedBox)->put("k", Json{{"a", 1}});
    appVersion = "1.1.0";
    restart();
    EXPECT_EQ(queue->getPendingOperations().size(), 1);       // kept across the update
    EXPECT_EQ(queue->getSyncStatus()["cachedResponsesCount"], 0);
    EXPECT_TRUE(capture->contains("🔄 App version changed (stored: 1.0.0, current: 1.1.0)"));

    BoxDb::openBox(OfflineQueueManager::kMetaBox)->put("offline_cache_version", 5);
    restart();
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    EXPECT_TRUE(capture->contains("🔥 Dropped 1 pending + 0 failed ops (pre-userId schema)"));
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_EQ(toaster.shown.last().title, "Offline changes discarded");
    EXPECT_TRUE(toaster.shown.last().message.contains("New Merit"));
    EXPECT_EQ(BoxDb::openBox(OfflineQueueManager::kMetaBox)->get("offline_cache_version"), 6);
}

TEST_F(OfflineQueue, NetworkReturnStartsReplay) {
    auto net = std::make_shared<FakeConnectivity>();
    Plugins::registerPlugin<IConnectivity>(net);
    restart();
    // The network goes before the write is stored: storing it lets the window's loop turn, and
    // the start's replay with it.
    Q_EMIT net->changed({ConnectionKind::None});
    QCoreApplication::processEvents();
    enqueue("addMerit", Json{{"n", 1}});
    backend.reply("addMerit", Json{{"success", true}});
    QCoreApplication::processEvents();
    // (An earlier test's failed call may report itself meanwhile: only the write counts.)
    EXPECT_TRUE(backend.requests("addMerit").isEmpty());
    Q_EMIT net->changed({ConnectionKind::Ethernet});
    EXPECT_TRUE(testutil::waitUntil([&] { return queue->getPendingOperations().isEmpty(); }));
    QStringList actions;
    for (const auto &r : backend.requests())
        actions << r.action;
    EXPECT_TRUE(actions.contains("addMerit"));
    Plugins::resetForTests();
}

// The network returns before the backend answers: the connectivity service keeps its "offline"
// answer for a while, so the replay starts when its own ping gets through.
TEST_F(OfflineQueue, BackendReturnStartsReplay) {
    auto net = std::make_shared<FakeConnectivity>();
    Plugins::registerPlugin<IConnectivity>(net);
    auto &service = Di::putPermanent<ConnectivityService>();
    restart();
    const QString probe = "/api_web/middleware/controller.php";
    backend.replyRaw(probe, 500, "", "text/plain");
    service.handleNetworkChange({"none"});
    Clock::advance(ConnectivityService::kDebounceMs);
    ASSERT_FALSE(testutil::await(service.checkConnectivity())); // kept from now on
    enqueue("addLearnersRollCall", Json{{"learner_id", 5}, {"present", 1}});
    backend.reply("addLearnersRollCall", Json{{"success", true}});
    backend.replyRaw(probe, 200, "", "text/plain");

    Q_EMIT net->changed({ConnectionKind::Wifi}); // the queue asks at once and hears "offline"
    service.handleNetworkChange({"wifi"});
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.count("addLearnersRollCall"), 0);
    Clock::advance(ConnectivityService::kDebounceMs); // the service pings and finds the backend
    EXPECT_TRUE(testutil::waitUntil([&] { return queue->getPendingOperations().isEmpty(); }));
    EXPECT_EQ(backend.count("addLearnersRollCall"), 1);
    Plugins::resetForTests();
}

// The backend has gone (the connection is refused) but the connectivity service does not count it
// offline yet: its first failed pings keep the "online" answer. Replays in that time (the start's,
// a sign-in's, a school choice's) reach nobody: they use up none of a write's runs, tell the user of
// no failure and stop at the first write; the writes go out once, in order, when the backend is back,
// though nothing says it has returned.
TEST_F(OfflineQueue, ReplaysThatCannotReachTheBackendUseUpNoRuns) {
    auto &service = Di::putPermanent<ConnectivityService>();
    const quint16 port = backend.port();
    const QString first = enqueue("addLearnerNote", Json{{"learner_id", 5}, {"note", "Late again"}});
    const QString second = enqueue("addMerit", Json{{"learner_id", 6}, {"n", 1}});
    backend.stop();
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        const Json r = process();
        EXPECT_NE(r["success"], true);
        EXPECT_TRUE(service.isOnline.get()); // not yet three failed pings
        const auto pending = queue->getPendingOperations();
        ASSERT_EQ(pending.size(), 2);
        for (const auto &op : pending) {
            EXPECT_EQ(op.retryCount, 0) << op.endpoint.toStdString();
            EXPECT_EQ(op.status, "pending") << op.endpoint.toStdString();
        }
        EXPECT_TRUE(queue->getFailedOperations().isEmpty());
        Clock::advance(5000);
    }
    for (const auto &t : toaster.shown)
        EXPECT_NE(t.title, "Action Failed") << t.message.toStdString();

    // Back before the service ever counted it gone: no return of it to hear, so the queue tries
    // again by itself.
    ASSERT_TRUE(backend.start(port));
    backend.reply("addLearnerNote", Json{{"success", true}});
    backend.reply("addMerit", Json{{"success", true}});
    Clock::advance(ConnectivityService::kReuseWindowMs);
    EXPECT_TRUE(testutil::waitUntil([&] { return !queue->isSyncing() && queue->getPendingOperations().isEmpty(); }));
    QStringList sent;
    for (const auto &req : backend.requests())
        if (req.action == "addLearnerNote" || req.action == "addMerit")
            sent << req.field("operation_id");
    EXPECT_EQ(sent, (QStringList{first, second}));
}

// A start without a network is offline at once, as losing the network is: the first write waits in
// the queue instead of failing, though the first ping alone would not yet count as offline.
TEST_F(OfflineQueue, StartWithoutNetworkQueuesTheFirstWrite) {
    auto net = std::make_shared<FakeConnectivity>();
    net->kinds = {ConnectionKind::None};
    Plugins::registerPlugin<IConnectivity>(net);
    backend.replyRaw("/api_web/middleware/controller.php", 500, "", "text/plain");
    backend.reply("addMerit", Json{{"success", true}});
    auto &service = Di::putPermanent<ConnectivityService>();
    EXPECT_FALSE(service.hasNetwork.get());
    EXPECT_FALSE(service.isOnline.get());
    const GatewayReply r = send(Json{{"learner_id", 5}, {"note", "Helpful"}}, "addMerit");
    EXPECT_EQ(r.kind, GatewayReply::Kind::Queued);
    EXPECT_EQ(queue->getPendingOperations().size(), 1);
    EXPECT_EQ(backend.count("addMerit"), 0);
    EXPECT_FALSE(testutil::await(service.checkConnectivity()));
    Plugins::resetForTests();
}

// The owner of waiting records becoming current again starts their replay, as the app stores
// the owner: the session token, the user record and the selected school.
TEST_F(OfflineQueue, OwnerBecomingCurrentAgainStartsReplay) {
    OfflineQueueManager::setOwnerProvider({});
    KvStore &store = KvStore::instance();
    auto &hooks = HttpService::instance().hooks();
    hooks.token = [] { return KvStore::instance().getString("TOKEN"); };
    hooks.schoolId = [] { return TypeUtil::toStr(TypeUtil::field(KvStore::instance().value("SELECTED_CHANNEL"), "ChannelID")); };
    store.setString("USER_MODEL", R"({"ID":"u1","Name":"Ann","Token":null})");
    store.setValue("SELECTED_CHANNEL", Json{{"ChannelID", "77"}});
    store.setString("TOKEN", kToken);
    setOnline(true);
    backend.reply("addMerit", Json{{"success", true}});
    struct Case {
        const char *name;
        std::function<void()> away, back;
    };
    const Case cases[] = {
        {"signed out, then in again", [&] { store.remove("TOKEN"); }, [&] { store.setString("TOKEN", "next-token"); }},
        {"another user, then this one again", [&] { store.setString("USER_MODEL", R"({"ID":"u2"})"); },
         [&] { store.setString("USER_MODEL", R"({"ID":"u1"})"); }},
        {"another school, then this one again", [&] { store.setValue("SELECTED_CHANNEL", Json{{"ChannelID", "88"}}); },
         [&] { store.setValue("SELECTED_CHANNEL", Json{{"ChannelID", "77"}}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication::processEvents();
        backend.clearRequests();
        enqueue("addMerit", Json{{"n", 1}});
        c.away();
        QCoreApplication::processEvents();
        EXPECT_EQ(backend.count("addMerit"), 0);
        c.back();
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addMerit") == 1 && queue->getPendingOperations().isEmpty(); }));
    }

    // The school changes while a run is sending: the run stops, and that school's records follow.
    QCoreApplication::processEvents();
    owner.schoolId = "88";
    enqueue("addMerit", Json{{"n", 88}});
    owner.schoolId = "77";
    enqueue("addMerit", Json{{"n", 1}});
    enqueue("addMerit", Json{{"n", 2}});
    backend.clearRequests();
    backend.replyWith("addMerit", [&store](const StandInRequest &) {
        store.setValue("SELECTED_CHANNEL", Json{{"ChannelID", "88"}});
        return StandInReply::json(Json{{"success", true}});
    });
    EXPECT_EQ(process()["succeeded"], 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("addMerit") == 2 && !queue->isSyncing(); }));
    QStringList sent;
    for (const auto &req : backend.requests("addMerit"))
        sent << req.field("n");
    EXPECT_EQ(sent.join(","), "1,88");
}

TEST_F(OfflineQueue, FailedDiscardAndStatus) {
    enqueue("addClass", Json{{"n", 1}});
    backend.replyRaw("addClass", 404, "", "text/plain");
    process();
    process();
    process();
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(queue->discardOperation(failed[0].id));
    EXPECT_EQ(toaster.shown.last().title, "Discarded");
    EXPECT_EQ(toaster.shown.last().message, "New Class was discarded");
    const Json s = queue->getSyncStatus();
    EXPECT_EQ(s["pendingCount"], 0);
    EXPECT_EQ(s["failedCount"], 0);
    EXPECT_TRUE(s["lastSyncTime"].is_string());
    queue->forceClearCache();
    EXPECT_EQ(toaster.shown.last().title, "Cache Cleared");
}
// What sign-out reports as not sent: the current user's pending and failed records, in each of
// their schools, and nobody else's.
TEST_F(OfflineQueue, UnsentCountIsTheCurrentUsersPendingAndFailedRecords) {
    enqueue("addClass", Json{{"n", 1}});
    backend.replyRaw("addClass", 404, "", "text/plain");
    for (int run = 0; run < 3; ++run)
        process();
    ASSERT_EQ(queue->getFailedOperations().size(), 1);
    enqueue("addMerit", Json{{"n", 2}});
    owner = {"u1", "88"};
    enqueue("addMerit", Json{{"n", 3}});
    owner = {"u2", "77"};
    enqueue("addMerit", Json{{"n", 4}});
    const std::pair<QueueOwner, int> cases[] = {
        {{"u1", "77"}, 3}, {{"u1", "88"}, 3}, {{"u2", "77"}, 1}, {{"u3", "77"}, 0}, {{"", ""}, 0}};
    for (const auto &[who, count] : cases) {
        SCOPED_TRACE((who.userId + "@" + who.schoolId).toStdString());
        owner = who;
        EXPECT_EQ(queue->unsentCount(), count);
    }
}

// What a screen asks to keep an item it decided offline waiting: the current owner's writes of an
// action still held (pending, or failed and not discarded), by the value of one field.
TEST_F(OfflineQueue, UnsentValuesAreTheOwnersHeldWritesOfAnAction) {
    const auto held = [this](const char *field) {
        QStringList v = queue->unsentValues("chat_moderateMessage", field).values();
        v.sort();
        return v.join(",");
    };
    enqueue("chat_moderateMessage", Json{{"message_id", "5"}, {"action", "approve"}});
    enqueue("chat_moderateMessage", Json{{"message_id", 6}, {"action", "reject"}});
    enqueue("chat_resolveReport", Json{{"report_id", "7"}});
    owner = {"u2", "77"};
    enqueue("chat_moderateMessage", Json{{"message_id", "8"}});
    owner = {"u1", "77"};
    EXPECT_EQ(held("message_id"), "5,6");
    EXPECT_EQ(held("report_id"), "");
    EXPECT_EQ(queue->unsentValues("chat_resolveReport", "report_id").values(), QStringList{"7"});

    // Refused three times: failed, still the user's to retry, so still held; discarded, gone.
    // Delivered: gone.
    backend.reply("chat_moderateMessage", Json{{"success", false}, {"message", "No"}});
    backend.reply("chat_resolveReport", Json{{"success", true}});
    for (int run = 0; run < 6; ++run) // the second write waits while the first is left pending
        process();
    ASSERT_EQ(queue->getFailedOperations().size(), 2);
    EXPECT_EQ(held("message_id"), "5,6");
    EXPECT_TRUE(queue->unsentValues("chat_resolveReport", "report_id").isEmpty());
    for (const QueuedOperation &op : queue->getFailedOperations()) {
        if (jsonString(op.params["message_id"]) == "5") {
            ASSERT_TRUE(queue->discardOperation(op.id));
        }
    }
    EXPECT_EQ(held("message_id"), "6");
    owner = {"", ""};
    EXPECT_EQ(held("message_id"), "");
}

// A write the queue cannot store is a failure, never "kept offline": a new write the pending box
// refuses fails at the gateway, and a write done with its runs that the failed box refuses is
// still said to have failed, kept, and not sent again by itself; the next run moves it once the
// failed box takes it.
TEST_F(OfflineQueue, AWriteTheBoxesCannotStoreIsReportedAsFailed) {
    setOnline(false);
    refuseInserts(OfflineQueueManager::kPendingBox);
    const GatewayReply refused = send(Json{{"title", "Ch 3"}}, "addHomework");
    EXPECT_EQ(refused.kind, GatewayReply::Kind::Failed);
    EXPECT_TRUE(refused.error.startsWith("Failed to save offline: ")) << refused.error.toStdString();
    refuseInserts(OfflineQueueManager::kPendingBox, false);
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    setOnline(true);

    struct Case {
        const char *name;
        std::function<void()> script; // makes addHomework fail this way
        int sends;                    // runs until it is done with them
        const char *notice;
    };
    const Case cases[] = {
        {"refused", [this] { backend.reply("addHomework", Json{{"success", false}, {"message", "Closed"}}); }, 3,
         "New Homework could not be saved. Tap to retry."},
        {"unreadable reply", [this] { backend.replyRaw("addHomework", 200, "{\"success\": tr", "application/json"); }, 1,
         "New Homework was sent but not confirmed. Tap to review."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reset();
        toaster.shown.clear();
        const QString id = enqueue("addHomework", Json{{"title", "Ch 3"}});
        c.script();
        refuseInserts(OfflineQueueManager::kFailedBox);
        for (int run = 0; run < c.sends + 2; ++run)
            process();
        EXPECT_EQ(backend.requests("addHomework").size(), c.sends);
        QStringList notices;
        for (const ToastRequest &t : toaster.shown)
            notices << t.title + ": " + t.message;
        EXPECT_EQ(notices, QStringList{QString("Action Failed: ") + c.notice});
        const auto pending = queue->getPendingOperations();
        ASSERT_EQ(pending.size(), 1);
        EXPECT_EQ(pending[0].status, "failed");

        refuseInserts(OfflineQueueManager::kFailedBox, false);
        process();
        EXPECT_EQ(backend.requests("addHomework").size(), c.sends);
        EXPECT_TRUE(queue->getPendingOperations().isEmpty());
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0].id, id);
        queue->clearFailedOperations();
    }
}
// A write of a file's text queued offline is stored without holding the window, and "Saved
// locally" comes only once it is on the disk: written on the window's thread, these 10 MB held it
// 35 to 42 ms. The next write's duplicate check waits for it and sees it.
TEST_F(OfflineQueue, ALargeQueuedWriteIsStoredOffTheWindowsThreadBeforeItIsSaidSaved) {
    setOnline(false);
    const auto sickNote = [](char fill) {
        Json params{{"learner_id", "5"}, {"sickNoteImage", nullptr}, {"sickNoteImageName", "note.jpg"}};
        params["sickNoteImage"] = std::string(10 * 1024 * 1024, fill);
        return params;
    };
    // Counted, not timed: the record's encoding goes with its writing, and a loaded machine took
    // the window's thread near a time budget's 15 ms without it.
    Json note = sickNote('A');
    const quint64 codedBefore = QueuedOperation::codedOnThisThread();
    const GatewayReply r = send(std::move(note), "addSickNote");
    testutil::serveEvents(100);
    ASSERT_EQ(r.kind, GatewayReply::Kind::Queued);
    EXPECT_EQ(r.value["message"], "Saved locally. Will sync when online.");
    // Said saved: the record is in the file.
    EXPECT_EQ(BoxDb::box(OfflineQueueManager::kPendingBox)->length(), 1);
    EXPECT_EQ(QueuedOperation::codedOnThisThread() - codedBefore, 0u) << "the record was encoded on the window's thread";

    // The same new change twice at once: the second waits for the first and is folded into it.
    auto first = HttpService::instance().send(sickNote('B'), "addSickNote");
    auto again = HttpService::instance().send(sickNote('B'), "addSickNote");
    EXPECT_EQ(testutil::await(std::move(first)).kind, GatewayReply::Kind::Queued);
    EXPECT_EQ(testutil::await(std::move(again)).kind, GatewayReply::Kind::Queued);
    const auto pending = queue->getPendingOperations();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(jsonString(pending[0].params["sickNoteImage"]).front(), 'A');
    EXPECT_EQ(jsonString(pending[1].params["sickNoteImage"]).front(), 'B');
}
} // namespace offline_queue_test
namespace offline_queue_test {
// With writes of a file's text waiting (two pending, one failed), a new write's duplicate check and
// moment, and the replay, read and decode the kept records on a worker: on the window's thread
// each such record took it 8 to 12 ms, at every write and every run. The rules still hold on what
// is read there: an equal write is folded into the waiting one, the new one comes after the newest
// kept record, and the run sends in order.
TEST_F(OfflineQueue, WritesAndTheReplayReadTheKeptRecordsOffTheWindowsThread) {
    setOnline(false);
    const auto sickNote = [](char fill) {
        Json params{{"learner_id", "5"}, {"sickNoteImage", nullptr}, {"sickNoteImageName", "note.jpg"}};
        params["sickNoteImage"] = std::string(10 * 1024 * 1024, fill);
        return params;
    };
    enqueue("addSickNote", sickNote('A'));
    enqueue("addSickNote", sickNote('B'));
    QueuedOperation failed;
    failed.id = "f-1";
    failed.endpoint = "addSickNote";
    failed.method = "POST";
    failed.params = sickNote('C');
    failed.status = "failed";
    failed.errorMessage = "The server did not accept this change";
    failed.retryCount = OfflineQueueManager::kMaxRetries;
    failed.userId = owner.userId;
    failed.schoolId = owner.schoolId;
    failed.clientTimestamp = Clock::now().addSecs(3600); // made later, by a clock since set back
    failed.queuedAt = failed.clientTimestamp;
    BoxDb::box(OfflineQueueManager::kFailedBox)->putAs(BoxKey("00000000000000000099_f-1"), failed);

    // Counted, not timed: decoding the three records costs the window about as much as a loaded
    // machine's noise in a time budget.
    const quint64 codedBefore = QueuedOperation::codedOnThisThread();
    const QString merit = enqueue("addMerit", Json{{"learner_id", "5"}, {"n", 1}});
    const QString again = enqueue("addMerit", Json{{"learner_id", "5"}, {"n", 1}});
    testutil::serveEvents(50);
    EXPECT_EQ(QueuedOperation::codedOnThisThread() - codedBefore, 0u) << "records encoded or decoded on the window's thread";
    EXPECT_EQ(again, merit);
    const auto pending = queue->getPendingOperations();
    ASSERT_EQ(pending.size(), 3);
    EXPECT_EQ(pending[2].id, merit);
    EXPECT_GT(pending[2].clientTimestamp, failed.clientTimestamp);

    setOnline(true);
    backend.reply("addSickNote", Json{{"success", true}});
    backend.reply("addMerit", Json{{"success", true}});
    const quint64 replayBefore = QueuedOperation::codedOnThisThread();
    const Json result = process();
    EXPECT_EQ(QueuedOperation::codedOnThisThread() - replayBefore, 0u) << "the replay coded records on the window's thread";
    EXPECT_EQ(result["succeeded"], 3);
    QStringList sent;
    for (const auto &r : backend.requests())
        if (r.action == "addSickNote" || r.action == "addMerit")
            sent << r.action + ":" + r.field("sickNoteImage").left(1);
    EXPECT_EQ(sent.join(","), "addSickNote:A,addSickNote:B,addMerit:");
}
} // namespace offline_queue_test
namespace offline_queue_test {
// A replay of a write of a file's text marks it as being sent, and writes a failed one back or
// moves it to the failed list, on a worker: on the window's thread each of these writes of 10 MB
// held it for some 70 ms. Each is on the disk when the run ends.
TEST_F(OfflineQueue, AReplayOfALargeWriteStoresItsStateOffTheWindowsThread) {
    struct Case {
        const char *name;
        const char *reply;
        const char *pendingStatus; // null: nothing left pending
        bool failed;               // in the failed list
    };
    const Case cases[] = {
        {"confirmed", R"({"success":true})", nullptr, false},
        {"refused", R"({"success":false,"message":"Closed"})", "failed", false},
        {"unconfirmed", "", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOnline(false);
        Json params{{"learner_id", "5"}, {"sickNoteImage", nullptr}, {"sickNoteImageName", "note.jpg"}};
        params["sickNoteImage"] = std::string(10 * 1024 * 1024, 'A');
        const QString id = enqueue("addSickNote", std::move(params));
        // The stand-in backend would decode the form on the window's thread: a sink takes it.
        testutil::SinkServer sink(c.reply);
        for (const char *k : {"primary_host", "fallback_host", "laravel_host"})
            Settings::setOverride(QString::fromLatin1(k), sink.origin());
        URLS::resetForTests();
        setOnline(true);
        // Counted, not timed: a record's encoding and decoding goes with its writing and reading.
        const quint64 codedBefore = QueuedOperation::codedOnThisThread();
        const Json result = process();
        testutil::serveEvents(50);
        EXPECT_EQ(result["processed"], 1);
        EXPECT_EQ(sink.requests(), 1);
        EXPECT_EQ(QueuedOperation::codedOnThisThread() - codedBefore, 0u) << "the run coded the record on the window's thread";
        const auto pending = BoxDb::box(OfflineQueueManager::kPendingBox)->entriesAs<QueuedOperation>();
        ASSERT_EQ(pending.size(), c.pendingStatus ? 1 : 0);
        if (c.pendingStatus) {
            EXPECT_EQ(pending[0].second.status, c.pendingStatus);
            EXPECT_EQ(pending[0].second.retryCount, 1);
            EXPECT_EQ(jsonString(pending[0].second.params["sickNoteImage"]).size(), 10 * 1024 * 1024);
        }
        const auto failed = queue->getFailedOperations();
        ASSERT_EQ(failed.size(), c.failed ? 1 : 0);
        if (c.failed) {
            EXPECT_EQ(failed[0].id, id);
            EXPECT_TRUE(OfflineQueueManager::mayHaveBeenSaved(failed[0]));
        }
        queue->clearFailedOperations();
        BoxDb::box(OfflineQueueManager::kPendingBox)->clear();
    }
}

// The mark "being sent" is on the disk before the write goes out, so that a run cut off while it
// waits for the reply leaves it for the user rather than sending it again at the next start; and a
// change saved online while that mark is still on its way to the disk does not take the record from
// under the run (it would go out and also be listed as failed).
TEST_F(OfflineQueue, TheMarkOfAWriteBeingSentIsOnTheDiskBeforeItGoesOut) {
    setOnline(false);
    enqueue("updateLearnerNotes", Json{{"learner_id", "7"}, {"note", "v1"}});
    Json large{{"learner_id", "5"}, {"note", nullptr}};
    large["note"] = std::string(10 * 1024 * 1024, 'N');
    enqueue("updateLearnerNotes", std::move(large));
    setOnline(true);
    auto box = BoxDb::box(OfflineQueueManager::kPendingBox);
    QStringList onDisk;
    bool savedOnline = false;
    quint64 sending = 0; // the box's revision while the first write is sent
    QTimer poll;
    poll.setInterval(0);
    // Once the first write is removed the run marks the second, on a worker: saved online then.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (box->revision() == sending)
            return;
        poll.stop();
        savedOnline = true;
        queue->deliveredOnline("updateLearnerNotes", Json{{"learner_id", "5"}, {"note", "v2"}, {"SID", owner.schoolId}},
                               Clock::now().addSecs(1));
    });
    backend.replyWith("updateLearnerNotes", [&](const StandInRequest &r) {
        for (const auto &[k, op] : box->entriesAs<QueuedOperation>())
            onDisk << r.field("learner_id") + ":" + jsonString(op.params["learner_id"]) + "=" + op.status;
        if (!savedOnline && !poll.isActive()) {
            sending = box->revision();
            poll.start();
        }
        StandInReply reply;
        reply.body = "{\"success\": true}";
        return reply;
    });
    const Json result = process();
    EXPECT_TRUE(savedOnline);
    EXPECT_EQ(result["succeeded"], 2);
    EXPECT_EQ(onDisk.join(","), "7:7=processing,7:5=pending,5:5=processing");
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    EXPECT_TRUE(queue->getFailedOperations().isEmpty());
}

// A write of the fixture's owner holding a file's text of 10 MB.
QueuedOperation largeWrite(const char *endpoint, int n, const char *status) {
    QueuedOperation op;
    op.id = QStringLiteral("6f1c2a3b-0000-4000-8000-00000000010%1").arg(n);
    op.endpoint = endpoint;
    op.method = "POST";
    op.params = Json{{"SID", "77"}, {"learner_id", std::to_string(n)}, {"note", nullptr}};
    op.params["note"] = std::string(10 * 1024 * 1024, 'N');
    op.clientTimestamp = Clock::now().addSecs(n);
    op.queuedAt = op.clientTimestamp;
    op.status = status;
    op.schoolId = "77";
    op.userId = "u1";
    return op;
}

// Counted, not timed: what these leave on the window's thread is moving decoded records of 10 MB
// about, a few ms each and more on a loaded machine, which a time budget could not tell from the
// fault (read and written there, they held it 40 ms and more a turn). The window's thread codes none.
class WindowCoding {
public:
    quint64 coded() const { return QueuedOperation::codedOnThisThread() - m_before; }

private:
    quint64 m_before = QueuedOperation::codedOnThisThread();
};

QString failedKeyOf(qint64 pendingKey, const QueuedOperation &op) {
    return QStringLiteral("%1_%2").arg(pendingKey, 20, 10, QLatin1Char('0')).arg(op.id);
}

// Retrying failed writes of a file's text reads, decodes and writes 10 MB a record: done on a
// worker, each back in the pending box before its failed copy goes; the offline bar's counts are
// read the same way. A pending box that refuses them leaves them failed, and says so.
TEST_F(OfflineQueue, RetryingLargeFailedWritesKeepsTheWindowGoing) {
    setOnline(false);
    auto pendingBox = BoxDb::box(OfflineQueueManager::kPendingBox);
    auto failedBox = BoxDb::box(OfflineQueueManager::kFailedBox);
    for (int n : {2, 1})
        failedBox->putAs(BoxKey(failedKeyOf(n, largeWrite("addSickNote", n, "failed"))), largeWrite("addSickNote", n, "failed"));
    const WindowCoding window;
    const Json r = await(queue->retryFailedOperations());
    const Json status = await(queue->readSyncStatus());
    EXPECT_EQ(window.coded(), 0u) << "the retry coded kept records on the window's thread";
    EXPECT_EQ(r["message"], "No internet connection - will retry later");
    EXPECT_EQ(status["pendingCount"], 2);
    EXPECT_EQ(status["failedCount"], 0);
    EXPECT_EQ(status, queue->getSyncStatus());
    const auto pending = pendingBox->entriesAs<QueuedOperation>();
    ASSERT_EQ(pending.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(jsonString(pending[i].second.params["learner_id"]), QString::number(i + 1)); // replay order
        EXPECT_EQ(pending[i].second.status, "pending");
        EXPECT_EQ(pending[i].second.retryCount, 0);
        EXPECT_EQ(jsonString(pending[i].second.params["note"]).size(), 10 * 1024 * 1024);
    }
    EXPECT_TRUE(failedBox->isEmpty());

    pendingBox->clear();
    QueuedOperation small = sample();
    small.userId = "u1";
    failedBox->putAs(BoxKey(failedKeyOf(1, small)), small);
    refuseInserts(OfflineQueueManager::kPendingBox);
    EXPECT_THROW(await(queue->retryFailedOperations()), BoxError);
    refuseInserts(OfflineQueueManager::kPendingBox, false);
    EXPECT_TRUE(pendingBox->isEmpty());
    ASSERT_EQ(queue->getFailedOperations().size(), 1);
    EXPECT_EQ(queue->getFailedOperations()[0].id, small.id);
}

// At the start, what an interruption left (a record in both boxes, one marked as being sent) is
// read and settled on a worker: each record of a file's text held the window for tens of ms.
TEST_F(OfflineQueue, StartingAfterAnInterruptionSettlesLargeRecordsOffTheWindowsThread) {
    setOnline(false);
    auto pendingBox = BoxDb::box(OfflineQueueManager::kPendingBox);
    const QueuedOperation doubled = largeWrite("addSickNote", 2, "pending");
    pendingBox->putAs(BoxKey(qint64(1)), largeWrite("addSickNote", 1, "processing"));
    pendingBox->putAs(BoxKey(qint64(2)), doubled);
    pendingBox->putAs(BoxKey(qint64(3)), largeWrite("addSickNote", 3, "pending"));
    BoxDb::box(OfflineQueueManager::kFailedBox)->putAs(BoxKey(failedKeyOf(2, doubled)), doubled);
    queue.reset();
    BoxDb::closeAll();
    queue = std::make_unique<OfflineQueueManager>();
    IOfflineWriteQueue::setInstance(queue.get());
    const WindowCoding window;
    await(queue->initialize());
    EXPECT_EQ(window.coded(), 0u) << "the start coded kept records on the window's thread";
    const auto pending = queue->getPendingOperations();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(jsonString(pending[0].params["learner_id"]), "3");
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].id, largeWrite("addSickNote", 1, "failed").id);
    EXPECT_EQ(failed[0].errorMessage, "The app closed while this was being sent; this change may already be saved");
    EXPECT_EQ(failed[1].id, doubled.id);
    EXPECT_EQ(failed[1].status, "pending"); // the failed box's copy, as it was
}

// A delivered change marks the older failed changes of its record not to be sent again: a failed
// change of a file's text of 10 MB is read and written back for it on a worker.
TEST_F(OfflineQueue, MarkingALargeOlderChangeSupersededKeepsTheWindowGoing) {
    QueuedOperation older = largeWrite("updateLearnerNotes", 5, "failed");
    older.clientTimestamp = older.queuedAt = Clock::now().addSecs(-60);
    BoxDb::box(OfflineQueueManager::kFailedBox)->putAs(BoxKey(failedKeyOf(1, older)), older);
    enqueue("updateLearnerNotes", Json{{"learner_id", "5"}, {"note", "v2"}});
    backend.reply("updateLearnerNotes", Json{{"success", true}});
    const WindowCoding window;
    EXPECT_EQ(process()["succeeded"], 1);
    EXPECT_EQ(window.coded(), 0u) << "the run coded kept records on the window's thread";
    const auto failed = queue->getFailedOperations();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(OfflineQueueManager::isSuperseded(failed[0]));
    EXPECT_EQ(jsonString(failed[0].params["note"]).size(), 10 * 1024 * 1024);
}
} // namespace offline_queue_test
namespace offline_queue_test {
// A moderation held offline of a message with a note of 10 MB.
Json largeModeration(const char *messageId) {
    Json params{{"SID", "77"}, {"message_id", messageId}, {"note", nullptr}};
    params["note"] = std::string(10 * 1024 * 1024, 'N');
    return params;
}

// What a chat page asks while it builds its list (the messages it decided offline), and sign-out's
// count, are answered without decoding every kept record on the window's thread: with three such
// records kept the two took it 9 to 23 ms. The answers follow every write, discard, replay and
// a record written to the box by another hand.
TEST_F(OfflineQueue, UnsentValuesAndCountAreAnsweredWithoutDecodingTheKeptRecords) {
    setOnline(false);
    enqueue("chat_moderateMessage", largeModeration("5"));
    enqueue("chat_moderateMessage", Json{{"SID", "77"}, {"message_id", 6}, {"action", "approve"}});
    QueuedOperation failed = largeWrite("chat_moderateMessage", 7, "failed");
    failed.params = largeModeration("7");
    auto failedBox = BoxDb::box(OfflineQueueManager::kFailedBox);
    failedBox->putAs(BoxKey(failedKeyOf(1, failed)), failed);
    await(queue->readSyncStatus()); // the offline bar's count, read on a worker

    const auto held = [this] {
        QStringList v = queue->unsentValues("chat_moderateMessage", "message_id").values();
        v.sort();
        return v.join(",");
    };
    // Counted, not timed: a loaded machine can take a small time budget's worth of the window's
    // thread without the fault.
    const auto answersQuickly = [&](const char *when, int count, const char *values) {
        SCOPED_TRACE(when);
        const quint64 codedBefore = QueuedOperation::codedOnThisThread();
        const int n = queue->unsentCount();
        const QString v = held();
        EXPECT_EQ(n, count);
        EXPECT_EQ(v, values);
        EXPECT_EQ(QueuedOperation::codedOnThisThread() - codedBefore, 0u) << "the answers decoded kept records on the window's thread";
    };
    answersQuickly("kept", 3, "5,6,7");
    EXPECT_EQ(queue->unsentValues("chat_moderateMessage", "note").size(), 1); // a long value is still read

    ASSERT_TRUE(queue->discardOperation(failed.id));
    answersQuickly("discarded", 2, "5,6");
    enqueue("chat_moderateMessage", Json{{"SID", "77"}, {"message_id", "8"}});
    answersQuickly("one more", 3, "5,6,8");

    // Written by another hand: read again from the records, once, on a worker; sign-out's count
    // waits for that reading.
    failedBox->putAs(BoxKey(failedKeyOf(2, failed)), failed);
    EXPECT_EQ(await(queue->countUnsent()), 4);
    answersQuickly("read again", 4, "5,6,7,8");

    setOnline(true);
    backend.reply("chat_moderateMessage", Json{{"success", true}});
    EXPECT_EQ(process()["succeeded"], 3);
    answersQuickly("delivered", 1, "7");
    queue->clearFailedOperations();
    answersQuickly("cleared", 0, "");
}

// A change saved online after older changes of its record were kept (waiting and failed, each with
// a file's text of 10 MB): those are read, moved and marked on a worker, where decoding and writing
// them held the window over 100 ms after the save. A replay started meanwhile waits for them and
// does not send the waiting one.
TEST_F(OfflineQueue, AChangeSavedOnlineSettlesLargeOlderChangesOffTheWindowsThread) {
    setOnline(false);
    QueuedOperation failed = largeWrite("updateLearnerNotes", 5, "failed");
    failed.clientTimestamp = failed.queuedAt = Clock::now().addSecs(-60);
    BoxDb::box(OfflineQueueManager::kFailedBox)->putAs(BoxKey(failedKeyOf(1, failed)), failed);
    Json waiting{{"learner_id", "5"}, {"note", nullptr}};
    waiting["note"] = std::string(10 * 1024 * 1024, 'W');
    const QString kept = enqueue("updateLearnerNotes", std::move(waiting));
    enqueue("updateLearnerNotes", Json{{"learner_id", "6"}, {"note", "another learner"}});
    setOnline(true);
    backend.reply("updateLearnerNotes", Json{{"success", true}});
    const WindowCoding window;
    EXPECT_TRUE(send(Json{{"learner_id", "5"}, {"note", "saved online"}}, "updateLearnerNotes").confirmed());
    const Json result = process();
    EXPECT_EQ(window.coded(), 0u) << "the save coded kept records on the window's thread";
    EXPECT_EQ(result["succeeded"], 1);
    QStringList sent;
    for (const auto &r : backend.requests("updateLearnerNotes"))
        sent << r.field("learner_id") + ":" + r.field("note");
    EXPECT_EQ(sent.join(","), "5:saved online,6:another learner");
    const auto failedNow = queue->getFailedOperations();
    ASSERT_EQ(failedNow.size(), 2);
    QStringList ids;
    for (const QueuedOperation &op : failedNow) {
        ids << op.id;
        EXPECT_TRUE(OfflineQueueManager::isSuperseded(op)) << op.id.toStdString();
        EXPECT_EQ(jsonString(op.params["note"]).size(), 10 * 1024 * 1024);
    }
    ids.sort();
    QStringList expected{failed.id, kept};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    EXPECT_EQ(queue->unsentCount(), 0);
}
} // namespace offline_queue_test
namespace offline_queue_test {
// Marks saved again offline replace the waiting equal write: the new one is on the disk first, then
// the one it replaces leaves the box, on a worker (removing a write with a file's text of 10 MB
// freed and synced its pages on the window's thread). Cut off at any point the marks are kept and
// go out once: the box holds the new write alone, at the next start too. A write to the box by
// another hand meanwhile is read, not decoded on the window's thread, to see whether the replaced
// write is still there to go.
TEST_F(OfflineQueue, MarksSavedAgainReplaceTheirLargeWaitingWriteWithoutHoldingTheWindow) {
    setOnline(false);
    const auto marks = [] {
        Json params{{"SID", "77"}, {"learner_id", "5"}, {"comment", nullptr}};
        params["comment"] = std::string(10 * 1024 * 1024, 'M');
        return params;
    };
    auto pendingBox = BoxDb::box(OfflineQueueManager::kPendingBox);
    for (const bool otherHand : {false, true}) {
        SCOPED_TRACE(otherHand ? "with another write meanwhile" : "alone");
        const QString first = enqueue("addMarks", marks());
        std::optional<qint64> firstKey;
        for (const BoxKey &k : pendingBox->keys())
            firstKey = k.toInt();
        QueuedOperation other = sample();
        other.userId = owner.userId;
        other.schoolId = owner.schoolId;
        // Counted, not timed (a loaded machine took the window's thread near a time budget of
        // 15 ms without the fault): the window's thread decodes no kept record and removes none.
        Json params = marks();
        quint64 coded = QueuedOperation::codedOnThisThread();
        const quint64 removedBefore = Box::removalsOnThisThread();
        auto again = queue->queueOperation("addMarks", "POST", std::move(params), 2, owner.schoolId, {});
        if (otherHand) { // written once the new marks are being stored
            ASSERT_TRUE(testutil::waitUntil([&] { return pendingBox->writesOut() > 0; }, testutil::scaledWaitMs(5000)));
        }
        if (otherHand) {
            const quint64 before = QueuedOperation::codedOnThisThread();
            pendingBox->putAs(BoxKey(qint64(900)), other); // the test's own write, encoded here
            coded += QueuedOperation::codedOnThisThread() - before;
        }
        const QString second = testutil::await(std::move(again));
        testutil::serveEvents(50);
        EXPECT_EQ(QueuedOperation::codedOnThisThread() - coded, 0u) << "the window's thread coded a kept record";
        EXPECT_EQ(Box::removalsOnThisThread() - removedBefore, 0u) << "the replaced write was removed on the window's thread";
        EXPECT_NE(second, first);
        EXPECT_FALSE(pendingBox->contains(BoxKey(*firstKey)));
        restart();
        pendingBox = BoxDb::box(OfflineQueueManager::kPendingBox);
        const auto pending = queue->getPendingOperations();
        ASSERT_EQ(pending.size(), otherHand ? 2 : 1);
        EXPECT_EQ(pending[0].id, second);
        EXPECT_EQ(jsonString(pending[0].params["comment"]).size(), 10 * 1024 * 1024);
        pendingBox->clear();
        Clock::advance(1000);
    }
}
} // namespace offline_queue_test
namespace offline_queue_test {
// The kept records decoded on the window's thread, counted by the queue's adapter registered again
// before the queue opens its boxes (the readings on a worker decode without it).
std::atomic<int> windowDecodes{0};

class OfflineQueueDecodes : public OfflineQueue {
protected:
    void SetUp() override {
        OfflineQueue::SetUp();
        queue.reset();
        BoxDb::resetForTests();
        BoxDb::init(folder("boxes"));
        BoxDb::registerAdapter<QueuedOperation>(QueuedOperation::kTypeId, &QueuedOperation::encode, [](const QByteArray &bytes) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++windowDecodes;
            return QueuedOperation::decode(bytes);
        });
        queue = std::make_unique<OfflineQueueManager>();
        IOfflineWriteQueue::setInstance(queue.get());
        testutil::await(queue->initialize());
        windowDecodes = 0;
    }
};

// Records another hand wrote to the boxes (another queue over them, a write of the store's own)
// leave the summaries behind: the questions asked meanwhile (the offline bar's counts and lists, a
// chat page's held decisions) are answered from them as they stand, and they are read again on a
// worker, not decoded on the window's thread (each record of a file's text took it 8 to 12 ms).
// Sign-out's count waits for that reading and for a write being stored, so it never leaves out a
// change not sent.
TEST_F(OfflineQueueDecodes, SummariesLeftBehindAreReadAgainOffTheWindowsThread) {
    setOnline(false);
    enqueue("chat_moderateMessage", largeModeration("5"));
    enqueue("chat_moderateMessage", Json{{"SID", "77"}, {"message_id", "6"}});
    QueuedOperation failed = largeWrite("chat_moderateMessage", 7, "failed");
    failed.params = largeModeration("7");
    auto failedBox = BoxDb::box(OfflineQueueManager::kFailedBox);
    auto pendingBox = BoxDb::box(OfflineQueueManager::kPendingBox);
    const auto held = [this] {
        QStringList v = queue->unsentValues("chat_moderateMessage", "message_id").values();
        v.sort();
        return v.join(",");
    };
    EXPECT_EQ(held(), "5,6");
    windowDecodes = 0;

    failedBox->putAs(BoxKey(failedKeyOf(1, failed)), failed); // by another hand
    const WindowCoding window;
    queue->unsentCount();
    held();
    queue->listedPendingOperations();
    queue->listedFailedOperations();
    queue->getSyncStatus();
    EXPECT_EQ(await(queue->countUnsent()), 3);
    EXPECT_EQ(windowDecodes, 0) << "records decoded on the window's thread";
    EXPECT_EQ(window.coded(), 0u) << "records coded on the window's thread";
    EXPECT_EQ(queue->unsentCount(), 3);
    EXPECT_EQ(held(), "5,6,7");
    ASSERT_EQ(queue->listedFailedOperations().size(), 1);
    EXPECT_EQ(queue->listedFailedOperations()[0].id, failed.id);
    EXPECT_EQ(queue->getSyncStatus()["failedCount"], 1);

    // Another hand's record just before sign-out, and a write still being stored: both counted.
    QueuedOperation other = largeWrite("chat_moderateMessage", 8, "pending");
    other.params = largeModeration("8");
    pendingBox->putAs(BoxKey(qint64(900)), other);
    auto storing = queue->queueOperation("chat_moderateMessage", "POST", largeModeration("9"), 2, owner.schoolId, {});
    ASSERT_TRUE(testutil::waitUntil([&] { return pendingBox->writesOut() > 0; }, testutil::scaledWaitMs(5000)));
    EXPECT_EQ(await(queue->countUnsent()), 5);
    await(std::move(storing));
    EXPECT_EQ(held(), "5,6,7,8,9");
    EXPECT_EQ(windowDecodes, 0) << "records decoded on the window's thread";
}

// A failed write marked not to be sent again by another hand while a retry moves the others back
// is left as it is: whether it still is to be sent comes from the summaries, read again on a
// worker (decoded on the window's thread, each such record of a file's text held it 8 to 12 ms).
TEST_F(OfflineQueueDecodes, ARetryOverAFailedBoxWrittenMeanwhileDecodesNothingOnTheWindowsThread) {
    setOnline(false);
    auto pendingBox = BoxDb::box(OfflineQueueManager::kPendingBox);
    auto failedBox = BoxDb::box(OfflineQueueManager::kFailedBox);
    QueuedOperation first = largeWrite("addSickNote", 1, "failed");
    QueuedOperation second = largeWrite("addSickNote", 2, "failed");
    QueuedOperation third = largeWrite("addSickNote", 3, "failed");
    for (const QueuedOperation *op : {&first, &second, &third})
        failedBox->putAs(BoxKey(failedKeyOf(op == &first ? 1 : op == &second ? 2 : 3, *op)), *op);
    windowDecodes = 0;
    // Once the first is being copied back, the second is marked by another hand.
    QueuedOperation marked = second;
    marked.status = "superseded";
    bool markedYet = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pendingBox->writesOut() == 0)
            return;
        poll.stop();
        failedBox->putAs(BoxKey(failedKeyOf(2, second)), marked);
        markedYet = true;
    });
    poll.start();
    const Json r = await(queue->retryFailedOperations());
    EXPECT_TRUE(markedYet);
    EXPECT_EQ(r["message"], "No internet connection - will retry later");
    EXPECT_EQ(windowDecodes, 0) << "records decoded on the window's thread";
    const auto pending = queue->getPendingOperations();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].id, first.id);
    EXPECT_EQ(pending[1].id, third.id);
    const auto left = queue->getFailedOperations();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, second.id);
    EXPECT_TRUE(OfflineQueueManager::isSuperseded(left[0]));
}

// A pending box whose file cannot be written still opens, for reading: its records are listed and
// kept, but none is sent (it could not be marked sent, and would go out again at every run), and
// the user is told once that theirs wait. A write made offline meanwhile fails, saying why.
TEST_F(OfflineQueue, AQueueFileThatCannotBeWrittenKeepsItsChangesAndSaysSoOnce) {
    const QString merit = enqueue("addMerit", Json{{"n", 1}});
    const QString note = enqueue("addNote", Json{{"n", 2}});
    backend.reply("addMerit", Json{{"success", true}});
    backend.reply("addNote", Json{{"success", true}});
    const QString file = BoxDb::box(OfflineQueueManager::kPendingBox)->filePath();
    queue.reset();
    BoxDb::closeAll();
    {
        const testutil::ReadOnlyPath readOnly(file);
        if (!readOnly.held())
            GTEST_SKIP() << "the file cannot be made read-only here";
        restart();
        for (int run = 0; run < 3; ++run)
            process();
        EXPECT_TRUE(backend.requests("addMerit").isEmpty());
        EXPECT_TRUE(backend.requests("addNote").isEmpty());
        const auto kept = queue->getPendingOperations();
        ASSERT_EQ(kept.size(), 2);
        EXPECT_EQ(kept[0].id, merit);
        EXPECT_EQ(kept[1].id, note);
        QStringList told;
        for (const ToastRequest &t : toaster.shown)
            told << t.title + ": " + t.message;
        EXPECT_EQ(told, QStringList{"Offline changes not sent: 2 changes saved offline cannot be sent yet: " + file +
                                    " cannot be written. They are kept, and go once it can be."});
        setOnline(false);
        const GatewayReply refused = send(Json{{"title", "Ch 3"}}, "addHomework");
        EXPECT_EQ(refused.kind, GatewayReply::Kind::Failed);
        EXPECT_EQ(refused.error, "Failed to save offline: changes made offline cannot be saved on this computer, as " + file +
                                     " cannot be written");
        setOnline(true);
        queue.reset();
        BoxDb::closeAll();
    }
    // Writable again: the kept changes go, once each.
    restart();
    EXPECT_TRUE(testutil::waitUntil([&] { return !queue->isSyncing() && queue->getPendingOperations().isEmpty(); }));
    EXPECT_EQ(backend.requests("addMerit").size(), 1);
    EXPECT_EQ(backend.requests("addNote").size(), 1);
}

// Records of an older stored format are dropped only once the new format is recorded: with the
// queue's settings file read-only they were dropped at every start, each time with the writes
// queued since, and the user told an older version had made them.
TEST_F(OfflineQueue, AFormatThatCannotBeRecordedDropsNothing) {
    enqueue("addMerit", Json{{"n", 1}});
    enqueue("addNote", Json{{"n", 2}});
    auto meta = BoxDb::openBox(OfflineQueueManager::kMetaBox);
    meta->put("offline_cache_version", 5);
    const QString file = meta->filePath();
    meta.reset();
    queue.reset();
    BoxDb::closeAll();
    {
        const testutil::ReadOnlyPath readOnly(file);
        if (!readOnly.held())
            GTEST_SKIP() << "the file cannot be made read-only here";
        for (int start = 0; start < 2; ++start) {
            restart();
            EXPECT_EQ(queue->getPendingOperations().size(), 2) << "start " << start;
        }
        for (const ToastRequest &t : toaster.shown)
            EXPECT_NE(t.title, "Offline changes discarded") << t.message.toStdString();
        EXPECT_FALSE(capture->contains("🔥 Dropped"));
        queue.reset();
        BoxDb::closeAll();
    }
    restart();
    EXPECT_TRUE(queue->getPendingOperations().isEmpty());
    EXPECT_TRUE(capture->contains("🔥 Dropped 2 pending + 0 failed ops (pre-userId schema)"));
    EXPECT_EQ(BoxDb::openBox(OfflineQueueManager::kMetaBox)->get("offline_cache_version"), 6);
}
} // namespace offline_queue_test
