#include "backend_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "core/di.h"
#include "core/settings.h"
#include "stores/kv_store.h"
#include "utils/urls.h"

#include "utils/failed_api_tracker.h"
#include "utils/gateway/form_post.h"
#include "utils/gateway/reply_text.h"

namespace gateway_reply_test {
using K = GatewayReply::Kind;

struct ReplyCase {
    const char *name;
    const char *action;
    int status;
    QByteArray body;
    QByteArray contentType;
    ValueKind kind;
    K expectKind;
    const char *expectValue; // JSON, for delivered replies
    const char *expectError; // prefix, for failed ones
    const char *toastTitle;  // "" when none
    bool tracked;
};

class GatewayReplies : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        tracker = &Di::putPermanent<FailedApiTracker>();
    }
    FailedApiTracker *tracker = nullptr;
};

TEST_F(GatewayReplies, ReplyRules) {
    const QByteArray json = "application/json";
    const QByteArray text = "text/html; charset=utf-8";
    const ReplyCase cases[] = {
        {"success data", "getA", 200, R"({"success":true,"data":[1]})", json, ValueKind::Any, K::Confirmed, "[1]", "", "", false},
        {"success no data", "getB", 200, R"({"success":true})", json, ValueKind::MapList, K::Confirmed, "null", "", "", false},
        {"whole reply", "getC", 200, R"({"success":true,"x":1})", json, ValueKind::Any, K::Confirmed, R"({"success":true,"x":1})", "", "", false},
        {"success 1", "getD", 200, R"({"success":1,"data":{"a":1}})", json, ValueKind::MapList, K::Unconfirmed, R"([{"a":1}])", "", "", false},
        {"numbers as text", "getE", 200, R"({"data":"12.7"})", json, ValueKind::Int, K::Unconfirmed, "12", "", "", false},
        {"returned 0", "getF", 200, R"({"returned":"0","data":[5]})", json, ValueKind::AnyList, K::Unconfirmed, "[]", "", "", false},
        {"refusal", "saveThing", 200, R"({"success":false,"desc":"Nope"})", json, ValueKind::Map, K::Refused, R"({"value":[]})", "", "Error", false},
        {"pass-through", "loginUserV2", 200, R"({"success":false,"desc":"Bad","x":2})", json, ValueKind::Map, K::Refused, R"({"success":false,"desc":"Bad","x":2})", "", "Error", false},
        {"empty-list action", "getAllLearners", 200, R"({"success":false})", json, ValueKind::Map, K::Refused, "[]", "", "", false},
        {"pos refusal", "pos_createTransaction", 200, R"({"success":false})", json, ValueKind::Any, K::Refused, R"({"_error":true,"desc":"Transaction failed","error_code":500})", "", "", false},
        {"desc success toast", "getG", 200, R"({"success":true,"desc":"Saved","data":2})", json, ValueKind::Any, K::Confirmed, "2", "", "Success", false},
        {"empty desc says nothing", "getG2", 200, R"({"success":true,"desc":" ","data":2})", json, ValueKind::Any, K::Confirmed, "2", "", "", false},
        {"code 401", "getH", 200, R"({"success":false,"code":401})", json, ValueKind::Any, K::Failed, "", "Unauthorized: Session expired", "", false},
        {"code 401 desc", "getH2", 200, R"({"code":401,"desc":"Token gone"})", json, ValueKind::Any, K::Failed, "", "Unauthorized: Token gone", "", false},
        {"code 404", "getI", 200, R"({"code":404})", json, ValueKind::Any, K::Failed, "", "Route not found: getI", "", false},
        {"bare list", "getJ", 200, R"([{"a":1}])", json, ValueKind::Map, K::Unconfirmed, R"([{"a":1}])", "", "", false},
        {"empty text", "getK", 200, "", text, ValueKind::Map, K::Unconfirmed, "[]", "", "", false},
        {"empty json", "getL", 200, "", json, ValueKind::MapList, K::Unconfirmed, "null", "", "", false},
        {"not json", "getM", 200, "<html>oops</html>", text, ValueKind::Any, K::Refused, R"({"success":false,"message":"<html>oops</html>"})", "", "", false},
        {"json text body", "getN", 200, R"({"success":true,"data":"t"})", text, ValueKind::Any, K::Confirmed, "\"t\"", "", "", false},
        {"database down", "getO", 200, "Warning: Could not connect database", text, ValueKind::Any, K::Failed, "", "Database connection error: Warning", "Error", true},
        {"status 201", "getP", 201, R"({"success":true})", json, ValueKind::Any, K::Failed, "", R"(StatusCode => 201 : {"success":true})", "", true},
        {"status 204", "getQ", 204, "", json, ValueKind::Any, K::Failed, "", "StatusCode => 204 : ", "", true},
        {"status 404", "getR", 404, "nope", text, ValueKind::Any, K::Failed, "", "StatusCode => 404 : nope", "", true},
        {"status 401", "getS", 401, "denied", text, ValueKind::Any, K::Failed, "", "StatusCode => 401 : denied", "", false},
        {"status 500", "getT", 500, "boom", text, ValueKind::Any, K::Failed, "", "Exception in request ", "", true},
        {"status 503", "getU", 503, "", text, ValueKind::Any, K::Failed, "", "Exception in request ", "", true},
        {"malformed json", "getV", 200, R"({"success":tr)", json, ValueKind::Any, K::Failed, "", "Exception in request ", "", true},
        {"write 500 untracked", "addW", 500, "", text, ValueKind::Any, K::Failed, "", "Exception in request ", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        tracker->clearAll();
        backend.replyRaw(c.action, c.status, c.body, c.contentType);
        CallOptions o;
        o.kind = c.kind;
        o.succeededMappingKey = QString::fromLatin1(c.name) == "whole reply" ? QString() : QStringLiteral("data");
        std::optional<Json> got;
        QString failedWith;
        int callbacks = 0;
        auto r = await(HttpService::instance().send(
            Json::object(), c.action, o, [&](const Json &v) { got = v; ++callbacks; },
            [&](const QString &e) { failedWith = e; ++callbacks; }));
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(r.kind, c.expectKind);
        // Every judged reply carries its status (transfer errors and 5xx none), and a
        // status other than 200 its JSON body.
        const bool judged = c.status < 500 && QString::fromLatin1(c.expectError) != "Exception in request ";
        EXPECT_EQ(r.status, judged ? c.status : 0);
        EXPECT_EQ(r.statusBody, c.status == 201 ? parseJson(c.body) : Json());
        if (c.expectKind == K::Failed) {
            EXPECT_TRUE(failedWith.startsWith(c.expectError)) << failedWith.toStdString();
            EXPECT_EQ(r.error, failedWith);
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, parseJson(c.expectValue)) << dumpJson(*got).toStdString();
            EXPECT_EQ(r.value, *got);
        }
        if (*c.toastTitle) {
            ASSERT_EQ(toaster.shown.size(), 1);
            EXPECT_EQ(toaster.shown[0].title, c.toastTitle);
        } else {
            EXPECT_TRUE(toaster.shown.isEmpty());
        }
        EXPECT_EQ(tracker->failedCount(), c.tracked ? 1 : 0);
    }
    EXPECT_FALSE(consoleHasSecret());
}

TEST_F(GatewayReplies, NoPopupWhenAsked) {
    backend.reply("saveX", Json{{"success", false}, {"desc", "Refused"}});
    CallOptions o;
    o.shouldShowPopup = false;
    send(Json::object(), "saveX", o);
    EXPECT_TRUE(toaster.shown.isEmpty());
}

TEST_F(GatewayReplies, TextRepliesRewrittenOnFallbackJsonRepliesNot) {
    Settings::setOverride("primary_host", "https://main.example");
    Settings::setOverride("fallback_host", backend.origin());
    URLS::switchToFallback();
    const QByteArray body = R"({"success":true,"data":"https://main.example/media/1.png"})";
    backend.replyRaw("getPic", 200, body, "text/plain");
    EXPECT_EQ(send(Json::object(), "getPic").value, Json(backend.origin() + "/media/1.png"));
    backend.replyRaw("getPic", 200, body, "application/json");
    EXPECT_EQ(send(Json::object(), "getPic").value, Json("https://main.example/media/1.png"));
}

TEST_F(GatewayReplies, ExceptionInSuccessCallbackReportsAndFails) {
    backend.reply("getLearnerX", Json{{"success", true}, {"data", 1}});
    backend.reply("errorsAdd", Json{{"success", true}});
    QString error;
    auto r = await(HttpService::instance().send(
        Json{{"UID", "9"}, {"userPassword", "pw"}}, "getLearnerX", {},
        [](const Json &) { throw std::runtime_error("bad record"); }, [&](const QString &e) { error = e; }));
    EXPECT_EQ(r.kind, K::Failed);
    EXPECT_EQ(error, "Exception in request " + URLS::apiBase() + " url => bad record");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("errorsAdd") == 1; }));
    auto report = backend.last("errorsAdd");
    const QList<QPair<QString, QString>> expectedKeys = {
        {"postBody", "{UID: 9, path: getLearnerX, fromWeb: 0, platform: android, school_logo: logo.png, SID: 77, school_id: 77}"},
        {"path_prev", "getLearnerX"},
        {"path", "errorsAdd"}};
    EXPECT_EQ(report->fields, expectedKeys);
    EXPECT_EQ(tracker->failedCount(), 1);
    EXPECT_FALSE(KvStore::instance().getString("failed_api_calls").contains(kToken));
    EXPECT_FALSE(KvStore::instance().getString("failed_api_calls").contains("\"pw\""));
}

TEST_F(GatewayReplies, TransportFailures) {
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("getSlow", Json{{"success", true}});
    backend.delay("getSlow", 3000);
    backend.replyWith("getCut", [](const StandInRequest &) {
        StandInReply r = StandInReply::json(Json{{"success", true}, {"data", std::string(5000, 'x')}});
        r.truncate = true;
        return r;
    });
    for (const char *action : {"getSlow", "getCut"}) {
        SCOPED_TRACE(action);
        auto r = send(Json::object(), action);
        EXPECT_EQ(r.kind, K::Failed);
        EXPECT_TRUE(r.error.startsWith("Exception in request ")) << r.error.toStdString();
    }
    EXPECT_TRUE(capture->contains("Receive timeout"));
    // A refused connection.
    Settings::setOverride("primary_host", "http://127.0.0.1:1");
    auto r = send(Json::object(), "getGone");
    EXPECT_EQ(r.kind, K::Failed);
    EXPECT_TRUE(r.error.startsWith("Exception in request http://127.0.0.1:1/api_web url => "));
    EXPECT_EQ(tracker->failedCount(), 3);
}

// Whether a failed call may have been carried out: only when the request went out in full and no
// readable reply came back. And whether the backend could not be reached at all (the connection
// refused): then nothing of it arrived there.
TEST_F(GatewayReplies, FailureSaysWhetherTheOutcomeIsUnknown) {
    backend.reply("addSlow", Json{{"success", true}});
    backend.delay("addSlow", 3000);
    backend.replyWith("addCut", [](const StandInRequest &) {
        StandInReply r = StandInReply::json(Json{{"success", true}, {"data", std::string(5000, 'x')}});
        r.truncate = true;
        return r;
    });
    backend.replyRaw("addGarbled", 200, "{\"success\": tr", "application/json");
    backend.replyRaw("addBroken", 500, "oops", "text/plain");
    backend.replyRaw("addMissing", 404, "", "text/plain");
    backend.replyRaw("addBehindProxy", 504, "Gateway Timeout", "text/html");
    backend.replyRaw("addBadGateway", 502, "Bad Gateway", "text/html");
    const struct {
        const char *action;
        const char *host; // null: the stand-in
        bool unknown;
        bool unreachable = false;
    } cases[] = {{"addSlow", nullptr, true},     {"addCut", nullptr, true},      {"addGarbled", nullptr, true},
                 {"addBroken", nullptr, false},  {"addMissing", nullptr, false}, {"addGone", "http://127.0.0.1:1", false, true},
                 {"addBehindProxy", nullptr, true}, {"addBadGateway", nullptr, true}};
    CallOptions o;
    o.bypassOfflineQueue = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        Settings::setOverride("primary_host", c.host ? QString::fromLatin1(c.host) : backend.origin());
        if (QLatin1String(c.action) == QLatin1String("addSlow")) { // the others are answered however slow the machine
            replyLimitUntilSent("addSlow");
        }
        const GatewayReply r = send(Json{{"n", 1}}, c.action, o);
        EXPECT_EQ(r.kind, K::Failed);
        EXPECT_EQ(r.outcomeUnknown, c.unknown) << r.error.toStdString();
        EXPECT_EQ(r.unreachable, c.unreachable) << r.error.toStdString();
    }
    Settings::setOverride("primary_host", backend.origin());
    backend.reply("addFine", Json{{"success", true}});
    EXPECT_FALSE(send(Json{{"n", 1}}, "addFine", o).outcomeUnknown);
}

// A connection closed before any byte of the reply: Qt resends a request then, on its own. A
// write may have been carried out already, so it goes out once and its outcome is unknown; a
// read may still be sent again.
TEST_F(GatewayReplies, AWriteWhoseConnectionDroppedIsNotSentAgain) {
    CallOptions o;
    o.bypassOfflineQueue = true;
    for (const char *action : {"addHomework", "getNews"}) {
        backend.reply(action, Json{{"success", true}});
        backend.dropConnection(action);
    }
    const GatewayReply write = send(Json{{"n", 1}}, "addHomework", o);
    EXPECT_EQ(write.kind, K::Failed);
    EXPECT_TRUE(write.outcomeUnknown) << write.error.toStdString();
    EXPECT_EQ(backend.count("addHomework"), 1);
    // So does a file read from disk as it goes out.
    QTemporaryDir dir;
    QFile script(dir.filePath("script.pdf"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QByteArray(200000, 'p'));
    script.close();
    CallOptions withFile = o;
    withFile.file = FormFile{"File", "script.pdf", "application/pdf", script.fileName(), {}};
    backend.reply("uploadScript", Json{{"success", true}});
    backend.dropConnection("uploadScript");
    const GatewayReply upload = send(Json{{"n", 1}}, "uploadScript", withFile);
    EXPECT_EQ(upload.kind, K::Failed);
    EXPECT_TRUE(upload.outcomeUnknown) << upload.error.toStdString();
    EXPECT_EQ(backend.count("uploadScript"), 1);
    EXPECT_EQ(send(Json{{"n", 1}}, "getNews", o).kind, K::Failed);
    EXPECT_GE(backend.count("getNews"), 1);
    // An answered write is unchanged by the body it was sent with.
    backend.reply("addFine", Json{{"success", true}, {"id", 4}});
    const GatewayReply fine = send(Json{{"n", std::string(100000, 'x')}}, "addFine", o);
    EXPECT_EQ(fine.kind, K::Confirmed);
    EXPECT_EQ(backend.last("addFine")->field("n").size(), 100000);
    // The payment forms posted beside the gateway too.
    backend.reply("savePayment", Json{{"success", true}});
    backend.dropConnection("savePayment");
    const FormPostReply payment = testutil::await(FormPost::post({{"path", "savePayment"}, {"amount", "150.00"}}));
    EXPECT_FALSE(payment.answered());
    EXPECT_EQ(backend.count("savePayment"), 1);
    backend.reply("recordPayment", Json{{"success", true}});
    const FormPostReply recorded = testutil::await(FormPost::post({{"path", "recordPayment"}, {"amount", "150.00"}}));
    EXPECT_TRUE(recorded.statusOk());
    EXPECT_EQ(backend.last("recordPayment")->field("amount"), "150.00");
}

// A name with neither a read word nor a write word may be a write (a recovery mail, a generated
// report): it goes out once too when its connection drops.
TEST_F(GatewayReplies, ANameThatSaysNeitherIsNotSentAgainWhenItsConnectionDrops) {
    CallOptions o;
    o.bypassOfflineQueue = true;
    for (const char *action : {"userPasswordRecoveryV2", "reportCard_generateReportPDF"}) {
        SCOPED_TRACE(action);
        backend.reply(action, Json{{"success", true}});
        backend.dropConnection(action);
        const GatewayReply r = send(Json{{"n", 1}}, action, o);
        EXPECT_EQ(r.kind, K::Failed);
        EXPECT_TRUE(r.outcomeUnknown) << r.error.toStdString();
        EXPECT_EQ(backend.count(action), 1);
    }
}

// What a screen may quote of a failed write is the backend's own JSON: never the gateway's failure
// text (its address, a time-out, a status line with the whole body) nor a page that is not JSON.
TEST_F(GatewayReplies, OnlyTheBackendsOwnWordsAreForTheScreen) {
    const QByteArray page = "<!DOCTYPE html><html><head><title>403 Forbidden</title></head></html>";
    backend.reply("saveShown", Json{{"success", false}, {"desc", "Name in use"}});
    backend.reply("saveSaid", Json{{"success", false}, {"message", "No access"}});
    backend.replyRaw("savePortal", 200, "<html>Sign in to the Wi-Fi</html>", "text/html");
    backend.replyRaw("saveForbidden", 403, page, "text/html");
    backend.replyRaw("saveBroken", 500, "oops", "text/plain");
    backend.reply("saveSlow", Json{{"success", true}});
    backend.delay("saveSlow", 3000);
    const struct {
        const char *action;
        const char *text;
        bool shown; // the gateway has shown the refusal's reason
    } cases[] = {{"saveShown", "Name in use", true}, {"saveSaid", "No access", false}, {"savePortal", "", false},
                 {"saveForbidden", "", false},       {"saveBroken", "", false},        {"saveSlow", "", false}};
    CallOptions o;
    o.bypassOfflineQueue = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        if (QLatin1String(c.action) == QLatin1String("saveSlow")) { // the others are answered however slow the machine
            replyLimitUntilSent("saveSlow");
        }
        const GatewayReply r = send(Json{{"n", 1}}, c.action, o);
        EXPECT_FALSE(r.accepted());
        EXPECT_EQ(ReplyText::backendText(r), QString::fromLatin1(c.text)) << r.error.toStdString();
        EXPECT_EQ(WriteOutcome::of(r).message, QString::fromLatin1(c.text));
        EXPECT_EQ(ReplyText::refusalShown(r), c.shown);
    }
    backend.reply("saveFine", Json{{"success", true}, {"desc", "Saved"}});
    CallOptions whole = o;
    whole.succeededMappingKey = QString();
    EXPECT_EQ(WriteOutcome::of(send(Json{{"n", 1}}, "saveFine", whole)).message, "Saved");
}

// What a screen says of a call that was not delivered: a session the server did not take (a 401
// status or the reply's "code" 401) is to be signed in again, not a connection to be checked.
TEST_F(GatewayReplies, AFailureIsSaidInWordsThatFitIt) {
    backend.replyRaw("saveExpired", 401, "<html><title>401 Unauthorized</title></html>", "text/html");
    backend.reply("saveCode401", Json{{"success", false}, {"code", 401}, {"desc", "Token expired"}});
    backend.replyRaw("saveForbidden", 403, "<html><title>403 Forbidden</title></html>", "text/html");
    backend.replyRaw("saveDown", 503, "<html><title>503 Service Unavailable</title></html>", "text/html");
    const struct {
        const char *action;
        const char *text;
    } cases[] = {{"saveExpired", "Your session expired. Please sign in again."},
                 {"saveCode401", "Your session expired. Please sign in again."},
                 {"saveForbidden", "Could not reach the server. Please check your connection and try again."},
                 {"saveDown", "The server had a problem. Please try again later."}};
    CallOptions o;
    o.bypassOfflineQueue = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        const GatewayReply r = send(Json{{"n", 1}}, c.action, o);
        ASSERT_FALSE(r.delivered());
        EXPECT_EQ(ReplyText::failureText(r), QString::fromLatin1(c.text)) << r.error.toStdString();
    }
}

// A write answered with no confirmation (an empty body, an error map at status 200, "success" 1,
// a bare list) was said done: only "success" true is.
TEST_F(GatewayReplies, AWriteIsDoneOnlyWhenTheReplyConfirmsIt) {
    const struct {
        const char *body;
        const char *type;
        bool done;
    } cases[] = {{"", "text/plain", false},
                 {"", "application/json", false},
                 {R"({"error":"Database error"})", "application/json", false},
                 {R"({"success":1,"data":5})", "application/json", false},
                 {"[1]", "application/json", false},
                 {R"({"success":true})", "application/json", true}};
    CallOptions o;
    o.bypassOfflineQueue = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        backend.replyRaw("saveOdd", 200, c.body, c.type);
        EXPECT_EQ(WriteOutcome::of(send(Json{{"n", 1}}, "saveOdd", o)).ok, c.done);
    }
}

// A call's own reply limit replaces the client-wide one, longer or shorter.
TEST_F(GatewayReplies, PerCallReceiveLimitReplacesTheClientWideOne) {
    backend.reply("addLongJob", Json{{"success", true}, {"data", 7}});
    backend.delay("addLongJob", 900);
    const struct {
        int clientMs;
        std::optional<int> callMs;
        K kind;
    } cases[] = {{300, std::nullopt, K::Failed}, {300, 10000, K::Confirmed}, {30000, 300, K::Failed}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.callMs.value_or(-1));
        HttpService::instance().options().receiveTimeoutMs = c.clientMs;
        CallOptions o;
        o.bypassOfflineQueue = true;
        o.receiveTimeoutMs = c.callMs;
        const GatewayReply r = send(Json{{"n", 1}}, "addLongJob", o);
        EXPECT_EQ(r.kind, c.kind) << r.error.toStdString();
        EXPECT_EQ(r.outcomeUnknown, c.kind == K::Failed);
        if (c.kind == K::Confirmed) {
            EXPECT_EQ(r.value, Json(7));
        }
    }
    EXPECT_TRUE(capture->contains("Receive timeout: no progress within 0.3 s"));
}

// A reply that kept trickling in (a byte every 50 ms) never timed out, since each byte restarted
// the no-progress limit: the whole reply now has a limit of its own once the request is out.
TEST_F(GatewayReplies, AReplyThatKeepsTricklingInEndsAtTheWholeReplyLimit) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QList<QPointer<QTcpSocket>> sockets;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        sockets.append(socket);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            if (!socket->property("answered").toBool()) {
                socket->setProperty("answered", true);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[");
            }
        });
    });
    QTimer drip; // at most 5 s of it
    int drops = 0;
    QObject::connect(&drip, &QTimer::timeout, &server, [&] {
        if (++drops > 100)
            drip.stop();
        for (const auto &socket : sockets)
            if (socket && socket->property("answered").toBool())
                socket->write(" ");
    });
    drip.start(50);
    Settings::setOverride("laravel_host", QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    URLS::resetForTests();
    HttpService::instance().options().receiveTimeoutMs = 400;
    HttpService::instance().options().replyTotalTimeoutMs = 600;
    CallOptions o;
    o.isLaravelPath = "/slow";
    QElapsedTimer clock;
    clock.start();
    const GatewayReply r = send(Json::object(), QString(), o);
    EXPECT_EQ(r.kind, K::Failed);
    EXPECT_TRUE(r.error.endsWith("Receive timeout: no complete reply within 1 s")) << r.error.toStdString();
    EXPECT_TRUE(r.outcomeUnknown);
    EXPECT_LT(clock.elapsed(), testutil::scaledWaitMs(4000)); // not the whole of the reply's 5 s
    EXPECT_GE(drops, 10); // the reply was still coming
}

// A reply body past the size limit, announced as such or coming without end, filled the memory
// until the app was killed; the call now fails once the limit is passed.
TEST_F(GatewayReplies, AReplyOverTheSizeLimitFailsInsteadOfFillingTheMemory) {
    constexpr qint64 kLimit = 1024 * 1024;
    struct Case {
        const char *name;
        bool announced; // a Content-Length of 5 MB, else a body streamed until the connection closes
    };
    for (const Case c : {Case{"announced", true}, Case{"endless", false}}) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        QList<QPointer<QTcpSocket>> sockets;
        const QByteArray head = R"({"success":true,"data":")";
        const QByteArray piece(64 * 1024, 'a');
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            sockets.append(socket);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                // Each request is answered, on a connection kept for the next one too.
                const QByteArray in = socket->readAll();
                if (!in.startsWith("GET ") && !in.startsWith("POST "))
                    return;
                socket->setProperty("answered", true);
                QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                if (c.announced) {
                    const QByteArray body = head + QByteArray(5 * kLimit, 'a') + "\"}";
                    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
                } else {
                    out += "Connection: close\r\n\r\n" + head;
                }
                socket->write(out);
            });
        });
        QTimer pour; // the endless body: 64 KiB every 5 ms, at most 20 MB of it
        qint64 poured = 0;
        QObject::connect(&pour, &QTimer::timeout, &server, [&] {
            for (const auto &socket : sockets)
                if (socket && socket->property("answered").toBool() && socket->state() == QAbstractSocket::ConnectedState &&
                    poured < 20 * kLimit) {
                    socket->write(piece);
                    poured += piece.size();
                }
        });
        if (!c.announced)
            pour.start(5);
        Settings::setOverride("laravel_host", QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        URLS::resetForTests();
        HttpService::instance().options().maxReplyBytes = kLimit;
        HttpService::instance().options().receiveTimeoutMs = 3000;
        HttpService::instance().options().replyTotalTimeoutMs = 3000;
        CallOptions o;
        o.isLaravelPath = "/big";
        const GatewayReply r = send(Json::object(), "getBigList", o);
        EXPECT_EQ(r.kind, K::Failed) << c.name;
        EXPECT_TRUE(r.error.endsWith("Reply too large: more than 1 MB")) << c.name << ": " << r.error.toStdString();
        if (!c.announced) {
            EXPECT_LT(poured, 20 * kLimit) << "the body was still coming";
        }
        // The payment forms posted beside the gateway, and their status checks, keep to the limit
        // too: the backend answered, so what it did is unknown.
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
        Settings::setOverride("primary_host", origin);
        for (const bool posted : {true, false}) {
            SCOPED_TRACE(posted ? "form post" : "form get");
            poured = 0;
            const FormPostReply f = posted ? testutil::await(FormPost::post({{"path", "savePayment"}, {"amount", "150.00"}}), testutil::scaledWaitMs(20000))
                                           : testutil::await(FormPost::get(origin + "/status.php"), testutil::scaledWaitMs(20000));
            EXPECT_FALSE(f.answered()) << c.name;
            EXPECT_EQ(f.error, "Reply too large: more than 1 MB") << c.name;
            EXPECT_TRUE(f.outcomeUnknown) << c.name;
            EXPECT_LE(f.body.size(), 2 * kLimit) << c.name;
            if (!c.announced) {
                EXPECT_LT(poured, 20 * kLimit) << "the body was still coming";
            }
        }
    }
}

TEST_F(GatewayReplies, HugeReply) {
    Json big = Json::array();
    for (int i = 0; i < 100000; ++i)
        big.push_back(Json{{"id", i}, {"name", "learner name padding text " + std::to_string(i)}, {"x", 1.5}});
    backend.reply("getAllBig", Json{{"success", true}, {"data", big}});
    auto r = send(Json::object(), "getAllBig");
    ASSERT_EQ(r.kind, K::Confirmed);
    EXPECT_EQ(r.value.size(), 100000u);
}

TEST_F(GatewayReplies, ReplyAfterScreenClosedRunsNoCallback) {
    backend.reply("getLate", Json{{"success", true}, {"data", 1}});
    backend.delay("getLate", 200);
    auto *screen = new QObject;
    CallOptions o;
    o.context = screen;
    bool ran = false;
    auto task = generalHttpCall([&](const QString &) { ran = true; return 0; },
                                [&](const Json &) { ran = true; return 1; }, Json::object(), "getLate", o);
    delete screen;
    auto result = await(std::move(task));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(result.has_value());
}

// A refusal that comes once its user has signed out, another has signed in or another school was
// chosen is the last one's: the caller still gets it, but nobody is shown it.
TEST_F(GatewayReplies, ALateRefusalIsShownOnlyWhileItsSessionIsAtItsSchool) {
    const struct Case {
        const char *name;
        const char *token; // the session once the reply comes
        const char *sid;   // the school then
        bool shown;
    } cases[] = {
        {"still here", kToken, "77", true},
        {"signed out", "", "77", false},
        {"another user", "tok-OTHER-0815", "77", false},
        {"another school", kToken, "78", false},
        {"signed out, no school", "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        toaster.shown.clear();
        backend.reply("saveMark", Json{{"success", false}, {"desc", "Error: Term closed"}});
        backend.delay("saveMark", 200);
        bool delivered = false;
        auto call = HttpService::instance().send(Json::object(), "saveMark", {}, [&](const Json &) { delivered = true; });
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.sid));
        const GatewayReply r = await(std::move(call));
        EXPECT_TRUE(delivered);
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(r.refusal, "Error: Term closed");
        EXPECT_EQ(toastTexts().contains("Error: Error: Term closed"), c.shown) << toastTexts().join(" | ").toStdString();
        EXPECT_EQ(toaster.shown.size(), c.shown ? 1 : 0);
    }
    // A call made signed out (a sign-in) is told to the one who is still signed out.
    signIn(QString(), QString());
    toaster.shown.clear();
    backend.reply("loginUserV2", Json{{"success", false}, {"desc", "Wrong password"}});
    EXPECT_TRUE(send(Json::object(), "loginUserV2").refused());
    EXPECT_EQ(toaster.shown.size(), 1);
}

TEST_F(GatewayReplies, CallbackResultIsTheCallResult) {
    backend.reply("getNum", Json{{"success", true}, {"data", 41}});
    auto ok = await(generalHttpCall([](const QString &) { return -1; },
                                              [](const Json &v) { return int(v.get<int>() + 1); }, Json::object(), "getNum"));
    EXPECT_EQ(ok, 42);
    backend.replyRaw("getNum", 404, "x", "text/plain");
    auto bad = await(generalHttpCall([](const QString &) { return -1; },
                                               [](const Json &) { return 1; }, Json::object(), "getNum"));
    EXPECT_EQ(bad, -1);
    auto none = await(generalHttpCall(nullptr, [](const Json &) { return 1; }, Json::object(), "getNum"));
    EXPECT_FALSE(none.has_value());
}

TEST_F(GatewayReplies, BusyFlagStaysUpUntilTheLastCallEnds) {
    backend.reply("getFast", Json{{"success", true}});
    backend.replyRaw("getBroken", 404, "x", "text/plain");
    backend.reply("getSlow2", Json{{"success", true}});
    backend.hold("getSlow2"); // out until the others have ended, however long they take
    auto slow = HttpService::instance().send(Json::object(), "getSlow2");
    // Calls that end while the slow one is out: a success, a failed transfer, and a success whose
    // callback throws (which ends on the failure path after the transfer already ended).
    await(HttpService::instance().send(Json::object(), "getFast"));
    await(HttpService::instance().send(Json::object(), "getBroken"));
    await(HttpService::instance().send(Json::object(), "getFast", {}, [](const Json &) { throw std::runtime_error("boom"); }));
    EXPECT_EQ(loadingEvents, (QList<bool>{true, true, true, true})); // raised by each, lowered by none
    backend.release("getSlow2");
    await(std::move(slow));
    EXPECT_EQ(loadingEvents, (QList<bool>{true, true, true, true, false}));
    loadingEvents.clear();
    CallOptions quiet;
    quiet.showLoadingIndicator = false;
    send(Json::object(), "getFast", quiet);
    EXPECT_TRUE(loadingEvents.isEmpty());
    send(Json::object(), "getFast");
    EXPECT_EQ(loadingEvents, (QList<bool>{true, false}));
}

TEST_F(GatewayReplies, GetQueryMaskedInLines) {
    Settings::setOverride("primary_host", "http://127.0.0.1:1");
    CallOptions o;
    o.method = HttpMethod::Get;
    send(Json{{"password", "hunter2"}}, "getWithQuery", o);
    for (const auto &l : capture->lines()) {
        EXPECT_FALSE(l.contains(kToken)) << l.toStdString();
        EXPECT_FALSE(l.contains("hunter2")) << l.toStdString();
    }
    ASSERT_EQ(tracker->failedCount(), 1);
    EXPECT_FALSE(tracker->failedCalls.get()[0].errorMessage.contains(kToken));
}
} // namespace gateway_reply_test

// A write's outcome: done only when confirmed or kept offline; the backend's text where it gave one.
TEST(WriteOutcomeTest, DoneOnlyWhenConfirmedOrQueued) {
    struct Case {
        GatewayReply::Kind kind;
        const char *value;
        const char *refusedReply; // the whole reply of a refusal read from JSON
        const char *refusal;
        const char *error;
        bool ok;
        const char *message;
    };
    using K = GatewayReply::Kind;
    const Case cases[] = {
        {K::Confirmed, R"({"desc":"Saved"})", "null", "", "", true, "Saved"},
        {K::Unconfirmed, "[1]", "null", "", "", false, ""}, // no "success": nothing confirmed
        {K::Queued, R"({"queued":true})", "null", "", "", true, ""},
        {K::Refused, "[]", R"({"success":false,"message":"No access"})", "No access", "", false, "No access"},
        // A body that was not JSON comes as a refusal carrying the text: not the backend's words.
        {K::Refused, R"({"success":false,"message":"<html>login</html>"})", "null", "", "", false, ""},
        {K::Failed, "null", "null", "", "Exception in request https://host/api_web url => Receive timeout", false, ""},
    };
    for (const Case &c : cases) {
        GatewayReply r;
        r.kind = c.kind;
        r.value = parseJson(QByteArray(c.value));
        r.refusedReply = parseJson(QByteArray(c.refusedReply));
        r.refusal = QString::fromLatin1(c.refusal);
        r.error = QString::fromLatin1(c.error);
        const WriteOutcome o = WriteOutcome::of(r);
        EXPECT_EQ(o.ok, c.ok) << c.value;
        EXPECT_EQ(o.message, QString::fromLatin1(c.message)) << c.value;
        EXPECT_FALSE(o.outcomeUnknown) << c.value;
    }
    // A write that went out and got no reply in time: the backend may have done it.
    GatewayReply lost;
    lost.kind = K::Failed;
    lost.outcomeUnknown = true;
    EXPECT_TRUE(WriteOutcome::of(lost).outcomeUnknown);
    EXPECT_FALSE(WriteOutcome::of(lost).ok);
}
