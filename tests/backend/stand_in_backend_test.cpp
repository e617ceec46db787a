// The stand-in backend itself, exercised over real HTTP with Qt's own client.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>

#include "stand_in_backend.h"
#include "test_util.h"

namespace stand_in_backend_test {

// Default path for url(), so postForm() always posts here and the action travels in the body.
// Tests of REST-style actions pass url() their own path instead.
const QString kGateway = QStringLiteral("/api_web/middleware/controller.php");

// Plain copy of what the tests check in a reply, taken before the reply is scheduled for deletion.
// A status of 0 means no HTTP status was received, as with a connection that closed early.
struct Result {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

// Sends a request and runs the event loop until its reply finishes.
Result finish(QNetworkReply *reply, int timeoutMs = 5000) {
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
    // cannot be used in a function that returns Result. On timeout the failure is recorded and the
    // code below still runs on the unfinished reply.
    EXPECT_TRUE(testutil::waitUntil([&] { return reply->isFinished(); }, timeoutMs));
    Result r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.body = reply->readAll();
    // Ends the caller's use of the reply: after finish() the pointer must not be touched, and only
    // the returned Result remains valid. Deletion waits for the event loop.
    reply->deleteLater();
    return r;
}

// gtest builds a new fixture for each test, so scripted replies, holds and counts on the backend
// object do not carry over from one test to the next.
class StandInBackendTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so no test runs against a backend
    // that did not start.
    void SetUp() override { ASSERT_TRUE(backend.start()); }

    // The path is appended as is, so it may carry its own query, as in
    // "/public/api/learners/12?page=2".
    QUrl url(const QString &path = kGateway) const { return QUrl(backend.origin() + path); }

    // A gateway-shaped form post: field "path" names the action.
    QNetworkReply *postForm(const QString &action, const QList<QPair<QString, QString>> &more = {}) {
        // Percent-encoding keeps the form's separators out of the values: "&" becomes %26, and "+"
        // becomes %2B, which a form decoder would otherwise read as a space.
        QByteArray body = "path=" + QUrl::toPercentEncoding(action);
        for (const auto &p : more)
            body += "&" + QUrl::toPercentEncoding(p.first) + "=" + QUrl::toPercentEncoding(p.second);
        QNetworkRequest req(url());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return nam.post(req, body);
    }

    // Declared before nam, so it is destroyed after it: replies still owned by the access manager
    // go away while the server object exists.
    StandInBackend backend;
    QNetworkAccessManager nam;
};

TEST_F(StandInBackendTest, ScriptedJsonReplyReachesTheClientAndTheRequestIsRecorded) {
    backend.reply("loginUserV2", Json{{"success", true}, {"desc", "ok"}, {"code", 200}, {"data", {{"token", "t"}}}});
    QSignalSpy spy(&backend, &StandInBackend::requestReceived);

    // The values hold "+", "@", spaces and "&", so the field checks below pass only if encoding
    // and decoding agree exactly.
    const Result r = finish(postForm("loginUserV2", {{"email", "a+b@x.org"}, {"note", "two words & more"}}));

    EXPECT_EQ(r.status, 200);
    const Json body = parseJson(r.body);
    EXPECT_EQ(body["data"]["token"], "t");
    // A map sorted by key would put "code" first here.
    EXPECT_EQ(body.begin().key(), "success"); // key order kept
    ASSERT_EQ(spy.count(), 1);
    ASSERT_EQ(backend.count("loginUserV2"), 1);
    const StandInRequest req = *backend.last("loginUserV2");
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, kGateway);
    EXPECT_EQ(req.field("email"), "a+b@x.org");
    EXPECT_EQ(req.field("note"), "two words & more");
    EXPECT_EQ(req.header("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(StandInBackendTest, ActionComesFromFieldOrQueryOrUrlPath) {
    backend.reply("getChannels", Json{{"success", true}});
    backend.reply("/public/api/learners/12", Json{{"success", true}, {"data", {1, 2}}});

    // Here the action is the "path" value in the query; in the next request no such field exists,
    // so the URL path itself, without "?page=2", is the action.
    EXPECT_EQ(finish(nam.get(QNetworkRequest(QUrl(url().toString() + "?path=getChannels&user_id=7")))).status, 200);
    EXPECT_EQ(finish(nam.get(QNetworkRequest(url("/public/api/learners/12?page=2")))).status, 200);

    EXPECT_EQ(backend.last("getChannels")->field("user_id"), "7");
    const auto rest = backend.last("/public/api/learners/12");
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->method, "GET");
    EXPECT_EQ(rest->field("page"), "2");
}

TEST_F(StandInBackendTest, MultipartFieldsInOrderAndFilesAreDecoded) {
    backend.reply("uploadDocument", Json{{"success", true}});
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto addField = [&](const QString &name, const QByteArray &value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(name));
        part.setBody(value);
        multi->append(part);
    };
    addField("path", "uploadDocument");
    addField("school_id", "42");
    addField("title", "Term 1; report \"final\"");
    // The explicit length is needed because the data contains a NUL byte, where a plain C string
    // would end: 8 + 2 + 16 + 2 + 2 bytes make 30. The "--" line looks like a multipart delimiter
    // but must come through as file content.
    QByteArray pdf("%PDF-1.4\r\n--not-a-boundary\r\n\0\xff", 30);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"report; 1.pdf\"");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "application/pdf");
    file.setBody(pdf);
    multi->append(file);
    addField("after", "last");

    QNetworkReply *reply = nam.post(QNetworkRequest(url()), multi);
    // The multipart object has to live until the upload is over, so the reply owns it and takes it
    // along when finish() schedules the reply for deletion.
    multi->setParent(reply);
    EXPECT_EQ(finish(reply).status, 200);

    const auto req = backend.last("uploadDocument");
    ASSERT_TRUE(req);
    // The file part sits between "title" and "after" in the body but must not appear among the
    // fields.
    const QList<QPair<QString, QString>> expected{
        {"path", "uploadDocument"}, {"school_id", "42"}, {"title", "Term 1; report \"final\""}, {"after", "last"}};
    EXPECT_EQ(req->fields, expected);
    ASSERT_EQ(req->files.size(), 1);
    EXPECT_EQ(req->files[0].field, "file");
    EXPECT_EQ(req->files[0].fileName, "report; 1.pdf");
    EXPECT_EQ(req->files[0].contentType, "application/pdf");
    EXPECT_EQ(req->files[0].data, pdf);
}

TEST_F(StandInBackendTest, JsonBodyFieldsAndLargeBodies) {
    backend.replyWith("/public/api/bulk", [](const StandInRequest &r) {
        return StandInReply::json(Json{{"size", r.body.size()}, {"kind", r.field("kind")}});
    });
    const QByteArray blob(10 * 1024 * 1024, 'x');
    Json payload{{"kind", "bulk"}, {"n", 3}, {"blob", blob.toStdString()}};
    QNetworkRequest req(url("/public/api/bulk"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Result r = finish(nam.post(req, dumpJson(payload)), 60000);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(parseJson(r.body)["kind"], "bulk");
    // The recorded body is the whole JSON text, so it must be longer than the 10485760 bytes of
    // the blob alone.
    EXPECT_GT(parseJson(r.body)["size"].get<qint64>(), blob.size());
    // A JSON number is read back through field() as text.
    EXPECT_EQ(backend.last("/public/api/bulk")->field("n"), "3");
}

TEST_F(StandInBackendTest, SequenceRepeatsItsLastReplyAndKeepAliveServesManyCalls) {
    // Two replies for four calls: the first gets 200, the second 500, and the third and fourth get
    // the 500 again.
    backend.replySequence("poll", {StandInReply::json(Json{{"n", 1}}), StandInReply::json(Json{{"n", 2}}, 500)});
    QList<int> statuses;
    for (int i = 0; i < 4; ++i)
        statuses << finish(postForm("poll")).status;
    EXPECT_EQ(statuses, (QList<int>{200, 500, 500, 500}));

    backend.reply("ping", Json{{"success", true}});
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(finish(postForm("ping")).status, 200);
    EXPECT_EQ(backend.count("ping"), 200);
    // A connection per call would take far longer; the bound leaves room for a busy machine.
    EXPECT_LT(t.elapsed(), 30000);
}

TEST_F(StandInBackendTest, HandlerMayRescriptItsOwnAction) {
    const QString note = QString(200, 'n'); // captured state the handler reads after re-scripting
    // The handler replaces itself while it is running and then still reads its captured note. This
    // works only if the running handler stays alive until it returns; the new reply applies from
    // the next call.
    backend.replyWith("once", [this, note](const StandInRequest &) {
        backend.reply("once", Json{{"call", 2}});
        return StandInReply::json(Json{{"call", 1}, {"note", note.toStdString()}});
    });
    EXPECT_EQ(parseJson(finish(postForm("once")).body)["call"], 1);
    EXPECT_EQ(parseJson(finish(postForm("once")).body)["call"], 2);
}

TEST_F(StandInBackendTest, DelayHoldsTheReplyWithoutBlockingOtherCalls) {
    backend.reply("slow", Json{{"success", true}});
    backend.delay("slow", 400);
    backend.reply("fast", Json{{"success", true}});
    QElapsedTimer t;
    // Started before the slow request is sent, so the elapsed time at the end covers the full 400
    // ms delay.
    t.start();
    QNetworkReply *slow = postForm("slow");
    const Result fast = finish(postForm("fast"));
    EXPECT_EQ(fast.status, 200);
    EXPECT_FALSE(slow->isFinished()); // the server kept serving while the slow reply waited
    EXPECT_EQ(finish(slow).status, 200);
    EXPECT_GE(t.elapsed(), 400);
}

// A hold may keep back only the requests it picks: the rest of the action is answered meanwhile,
// and what was held comes on release, in order.
TEST_F(StandInBackendTest, AHoldOfSomeRequestsAnswersTheOthers) {
    backend.replyWith("read", [](const StandInRequest &r) { return StandInReply::json(Json{{"school", r.field("SID").toStdString()}}); });
    backend.hold("read", [](const StandInRequest &r) { return r.field("SID") == "501"; });
    QNetworkReply *first = postForm("read", {{"SID", "501"}});
    QNetworkReply *second = postForm("read", {{"SID", "501"}});
    const Result other = finish(postForm("read", {{"SID", "502"}}));
    EXPECT_EQ(other.body, R"({"school":"502"})");
    // Held requests count as received, so all three are visible here although only one has been
    // answered.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("read") == 3; }));
    // Gives a reply that was wrongly sent the chance to arrive, so the checks that follow do not
    // pass merely by being early.
    testutil::drainEvents();
    EXPECT_FALSE(first->isFinished());
    EXPECT_FALSE(second->isFinished());
    // One entry per held request, not per action, hence "read" twice.
    EXPECT_EQ(StandInBackend::heldEverywhere(), (QStringList{"read", "read"}));
    backend.release("read");
    EXPECT_EQ(finish(first).body, R"({"school":"501"})");
    EXPECT_EQ(finish(second).body, R"({"school":"501"})");
    // Released, the pick is gone: a plain hold keeps back every request again.
    backend.hold("read");
    QNetworkReply *any = postForm("read", {{"SID", "502"}});
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("read") == 4; }));
    testutil::drainEvents();
    EXPECT_FALSE(any->isFinished());
    backend.release("read");
    EXPECT_EQ(finish(any).status, 200);
}

// Requests alike in every field are held by their order: only the nth to come after the hold is
// kept back, those before and after it are answered, and it comes on release.
TEST_F(StandInBackendTest, AHoldByOrderKeepsBackOnlyThatRequest) {
    int served = 0; // every request counts, held or not
    // The number is taken when the handler runs, so each reply shows the place of its request
    // among all those served.
    backend.replyWith("read", [&served](const StandInRequest &) { return StandInReply::json(Json{{"n", ++served}}); });
    EXPECT_EQ(finish(postForm("read")).status, 200); // before the hold: not counted
    for (const int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        backend.holdNth("read", n);
        // Counting restarts with each hold while the backend's total goes on. For n = 2, before is
        // 4, the three requests get 5, 6 and 7, and the held one is 6, which is before + n.
        const int before = backend.count("read");
        QList<QNetworkReply *> sent;
        for (int i = 1; i <= 3; ++i) {
            // The nth request can only be waited for by its arrival, since its reply is held; the
            // others must also have finished before the next is sent.
            sent << postForm("read");
            // One at a time, so they reach the backend in the order sent.
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("read") == before + i && (i == n || sent.last()->isFinished()); }));
        }
        testutil::drainEvents();
        EXPECT_EQ(StandInBackend::heldEverywhere(), QStringList{"read"});
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(sent.at(i - 1)->isFinished(), i != n) << i;
        backend.release("read");
        ASSERT_TRUE(testutil::waitUntil([&] { return sent.at(n - 1)->isFinished(); }));
        EXPECT_EQ(parseJson(sent.at(n - 1)->readAll())["n"], before + n); // its reply was chosen when it came
        // These replies did not go through finish(), so they are deleted here.
        qDeleteAll(sent);
    }
    // Held alike, they are let go one at a time from the first.
    backend.hold("read");
    const int base = served;
    QNetworkReply *first = postForm("read");
    // Waiting for the handler to run for the first request before sending the second fixes which
    // of them is first in the held order.
    ASSERT_TRUE(testutil::waitUntil([&] { return served == base + 1; }));
    QNetworkReply *second = postForm("read");
    ASSERT_TRUE(testutil::waitUntil([&] { return served == base + 2; }));
    backend.releaseFirst("read");
    EXPECT_EQ(parseJson(finish(first).body)["n"], base + 1);
    testutil::drainEvents();
    EXPECT_FALSE(second->isFinished());
    backend.release("read");
    EXPECT_EQ(parseJson(finish(second).body)["n"], base + 2);
}

TEST_F(StandInBackendTest, DroppedAndTruncatedRepliesAreTransportFailures) {
    backend.reply("gone", Json{{"success", true}});
    backend.dropConnection("gone");
    const Result dropped = finish(postForm("gone"));
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    // Not an exact count, since the client may send the request again when the connection closes
    // without a response.
    EXPECT_GE(backend.count("gone"), 1);

    StandInReply broken = StandInReply::json(Json{{"success", true}, {"data", "abcdef"}});
    broken.truncate = true;
    backend.replySequence("broken", {broken});
    const Result cut = finish(postForm("broken"));
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_EQ(backend.count("broken"), 1); // seen by the client on its first attempt

    // The server still answers afterwards.
    backend.reply("after", Json{{"success", true}});
    EXPECT_EQ(finish(postForm("after")).status, 200);
}

TEST_F(StandInBackendTest, UnscriptedActionsGetTheDefaultReply) {
    const Result r = finish(postForm("nobodyScriptedThis"));
    EXPECT_EQ(r.status, 404);
    const Json body = parseJson(r.body);
    EXPECT_EQ(body["success"], false);
    EXPECT_EQ(body["desc"], "No reply scripted for nobodyScriptedThis");

    StandInReply fallback = StandInReply::json(Json{{"success", true}, {"data", Json::array()}});
    backend.setDefaultReply(fallback);
    EXPECT_EQ(finish(postForm("other")).status, 200);

    // Clears the recorded requests and the custom default reply, so the same action that just got
    // 200 gets 404 again.
    backend.reset();
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_EQ(finish(postForm("other")).status, 404);
}

} // namespace stand_in_backend_test
