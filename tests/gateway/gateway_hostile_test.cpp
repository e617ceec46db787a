// Hostile replies and secrets in every form: deep nesting never overflows the stack, and no
// secret reaches a console line, an error report, the failed-call file or a failure callback.
#include "backend_test.h"
#include "core/di.h"
#include "stores/kv_store.h"

#include "core/secret_mask.h"
#include "utils/failed_api_tracker.h"
#include "utils/files/upload_to_server.h"
#include "utils/gateway/form_post.h"
#include "utils/type_util.h"

namespace gateway_hostile_test {
using K = GatewayReply::Kind;

QByteArray nested(int depth, const char *open, const char *close, const QByteArray &inner = "1") {
    return QByteArray(open).repeated(depth) + inner + QByteArray(close).repeated(depth);
}

TEST(JsonDepth, DeepInputIsMalformedShallowIsNot) {
    EXPECT_TRUE(tryParseJson(nested(kMaxJsonDepth, "[", "]")));
    EXPECT_TRUE(tryParseJson(R"({"a":)" + nested(kMaxJsonDepth - 1, "[", "]") + "}"));
    EXPECT_FALSE(tryParseJson(nested(kMaxJsonDepth + 1, "[", "]")));
    EXPECT_FALSE(tryParseJson(nested(100000, "{\"a\":", "}")));
    EXPECT_THROW(parseJson(nested(20000, "[", "]")), std::runtime_error);
    // Deep brackets inside a text are no nesting.
    EXPECT_TRUE(tryParseJson("\"" + QByteArray(50000, '[') + "\""));
}

TEST(JsonDepth, TextFormOfAValueBuiltDeeperStaysBounded) {
    Json deep = 1;
    for (int i = 0; i < 5000; ++i)
        deep = Json::array({std::move(deep)});
    const QString text = TypeUtil::textForm(deep);
    EXPECT_TRUE(text.contains(QStringLiteral("[…]")));
    EXPECT_LT(text.size(), 1000);
}

class GatewayHostile : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        tracker = &Di::putPermanent<FailedApiTracker>();
    }
    FailedApiTracker *tracker = nullptr;
};

TEST_F(GatewayHostile, DeepReplyIsAMalformedReply) {
    // {"code":401,"desc":[[[...]]]}, about 40 KB: the reply text form once overflowed the stack.
    backend.replyRaw("getDeep", 200, R"({"code":401,"desc":)" + nested(20000, "[", "]") + "}", "application/json");
    backend.replyRaw("getDeepText", 200, nested(20000, "{\"a\":", "}"), "text/html");
    QString error;
    auto r = testutil::await(HttpService::instance().send(Json::object(), "getDeep", {}, {}, [&](const QString &e) { error = e; }));
    EXPECT_EQ(r.kind, K::Failed);
    EXPECT_TRUE(error.startsWith("Exception in request ")) << error.toStdString();
    EXPECT_TRUE(error.contains("nested deeper")) << error.toStdString();
    // A text body too deep to be JSON is the plain-text refusal.
    auto t = send(Json::object(), "getDeepText");
    EXPECT_EQ(t.kind, K::Refused);
}

// A session token that cannot be read (a locked secret store) fails the call as any failure does:
// send does not throw, the failure callback hears of it, nothing goes out and nothing is kept for
// a replay under a session nobody could read.
TEST_F(GatewayHostile, AnUnreadableSessionTokenIsAFailedCall) {
    auto &hooks = HttpService::instance().hooks();
    const auto session = hooks.token;
    hooks.token = []() -> QString { throw std::runtime_error("secret store locked"); };
    for (const char *action : {"getNews", "saveMark"}) {
        SCOPED_TRACE(action);
        QString error;
        GatewayReply r;
        EXPECT_NO_THROW(r = testutil::await(HttpService::instance().send(Json::object(), action, {}, {}, [&](const QString &e) { error = e; })));
        EXPECT_EQ(r.kind, K::Failed);
        EXPECT_TRUE(error.endsWith("url => secret store locked")) << error.toStdString();
        EXPECT_EQ(backend.count(action), 0);
    }
    hooks.token = session; // the store opens again: nothing of the calls was kept
    EXPECT_EQ(tracker->failedCount(), 0);
}

TEST(SecretMask, FreeTextForms) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"GET /x?path=a&token=abc123&user_password=pw&b=1", "GET /x?path=a&token=***&user_password=***&b=1"},
        {"token: abc123", "token: ***"},
        {R"({"token":"abc123","id":"7"})", R"({"token":"***","id":"7"})"},
        {R"({"token": 12345})", R"({"token": ***})"},
        {R"(body {\"password\":\"hunter2\"} end)", R"(body {\"password\":\"***\"} end)"},
        {"GooglePassword: hunter2, Name: Ann", "GooglePassword: ***, Name: Ann"},
        {"GoogleToken=ya29.x-y", "GoogleToken=***"},
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: ***"},
        {"sent Bearer eyJhbGciOi.x.y to host", "sent Bearer *** to host"},
        {"{user: {password: hunter2}, id: 3}", "{user: {password: ***}, id: 3}"},
        {"api_key=k-123 privateKey: 'pk' key: v", "api_key=*** privateKey: '***' key: ***"},
        {"client_secret = s3cr3t", "client_secret = ***"},
        {"merchant_id=77, Authorisation: Basic dXNlcjpwYXNz", "merchant_id=***, Authorisation: ***"},
        {"auth BASIC dXNlcjpwYXNz", "auth BASIC ***"},
        // Letters that are the same case-insensitively (long s, Kelvin sign).
        {"pa\u017Fsword=hunter2", "pa\u017Fsword=***"},
        {"\u212Aey: v", "\u212Aey: ***"},
        // Letters and signs outside ASCII around a name do not hide it.
        {"\U0001F4E4 Form fields: {path: chat_getMessages, token: t1, SID: 501}",
         "\U0001F4E4 Form fields: {path: chat_getMessages, token: ***, SID: 501}"},
        {"\u00C4rger: Schl\u00FCssel key=\u00FCn\u00EFcode", "\u00C4rger: Schl\u00FCssel key=***"},
        // Signed addresses: the signature or credential in the query, a password before the host.
        {"Fetching PDF from URL: https://cdn.x/a.pdf?X-Goog-Algorithm=GOOG4-RSA&X-Goog-Credential=svc%40p.iam&X-Goog-Signature=9f1c",
         "Fetching PDF from URL: https://cdn.x/a.pdf?X-Goog-Algorithm=GOOG4-RSA&X-Goog-Credential=***&X-Goog-Signature=***"},
        {"video https://v.x/c.mp4?sv=2021&SIG=ab%2Bc&se=2027 ends", "video https://v.x/c.mp4?sv=2021&SIG=***&se=2027 ends"},
        {"<a href='https://x/d?Signature=q~1&amp;Expires=9'>", "<a href='https://x/d?Signature=***&amp;Expires=9'>"},
        {"voice note https://x/n.m4a?jwt=eyJ.a.b#t=3", "voice note https://x/n.m4a?jwt=***#t=3"},
        {R"(reply {\"file_url\":\"https://x/f.pdf?sig=ab12\"})", R"(reply {\"file_url\":\"https://x/f.pdf?sig=***\"})"},
        {"open ftp://ann:hunter2@files.x/a and https://bob:p%40ss@x/b", "open ftp://ann:***@files.x/a and https://bob:***@x/b"},
        // Ordinary text stays as it is.
        {"https://x/a?design=3&signed=1 by ann@x.co, Signature: drawn", "https://x/a?design=3&signed=1 by ann@x.co, Signature: drawn"},
        {"https://ann@x/b?assigned=2", "https://ann@x/b?assigned=2"},
        {"Key-value store error: disk full", "Key-value store error: disk full"},
        {R"(store "secret_x": sealed value of "TOKEN")", R"(store "secret_x": sealed value of "TOKEN")"},
        {"monkey: 4, keyboard: 5, Unauthorized: Session expired", "monkey: 4, keyboard: 5, Unauthorized: Session expired"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecretMask::maskText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SecretMask, KeyNamesAtEveryDepth) {
    const Json in = parseJson(R"({"user":{"password":"p1","name":"Ann","tokens":["t"]},
        "list":[{"GooglePassword":"p2"},{"deep":[{"api_key":"k"}]}],"note":"token=t2","key":"k2","monkey":1,
        "Authorization":"Bearer b"})");
    const Json masked = SecretMask::maskValues(in);
    EXPECT_EQ(masked, parseJson(R"({"user":{"password":"***","name":"Ann","tokens":"***"},
        "list":[{"GooglePassword":"***"},{"deep":[{"api_key":"***"}]}],"note":"token=***","key":"***","monkey":1,
        "Authorization":"***"})"));
    const Json dropped = SecretMask::withoutSecrets(in);
    EXPECT_EQ(dropped, parseJson(R"({"user":{"name":"Ann"},"list":[{},{"deep":[{}]}],"note":"token=t2","monkey":1})"));
    for (const char *name : {"token", "TOKEN", "GoogleToken", "GooglePassword", "user_password", "client-secret",
                             "Authorization", "key", "apiKey", "private_key", "data[password]", "x[key]"})
        EXPECT_TRUE(SecretMask::isSecretKey(QString::fromLatin1(name))) << name;
    for (const char *name : {"keyboard", "monkey", "name", "path", "SID", "school_logo"})
        EXPECT_FALSE(SecretMask::isSecretKey(QString::fromLatin1(name))) << name;
}

// One-time codes and PINs by name, at any depth of a form field name.
TEST(SecretMask, OneTimeCodesByName) {
    for (const char *name : {"code", "Code", "pin", "data[pin]", "data[0][code]", "pin[0]", "otp", "data[otp]", "user[pin_code]",
                             "verification_code", "data[verificationCode]"})
        EXPECT_TRUE(SecretMask::isOneTimeCodeKey(QString::fromLatin1(name))) << name;
    for (const char *name : {"locationCode", "pinned", "spinner", "path", "data[SID]"})
        EXPECT_FALSE(SecretMask::isOneTimeCodeKey(QString::fromLatin1(name))) << name;
}

// What a console line may show of a person: the values of personal fields (names of people, not
// of things) are masked at any depth, while ids, actions and empty fields stay readable.
TEST(SecretMask, PersonalDetailsByName) {
    for (const char *name : {"Name", "Surname", "ParentSurname", "GoogleName", "teacher_name", "other_user_name", "displayName",
                             "Naam", "Email", "ParentEmail", "Cell", "Cellnr", "Tel", "mobile_phone", "IDNumber", "idNum",
                             "ParentIDNum", "LearnerIDNums", "alternate_id_number", "passport_no", "PostalA", "PhysicalA",
                             "home_address", "dob", "date_of_birth", "medical_aid_number", "MedicalNotes", "allergies",
                             "learner[0][Surname]", "data[email]"})
        EXPECT_TRUE(SecretMask::isPersonalKey(QString::fromLatin1(name))) << name;
    for (const char *name : {"file_name", "room_name", "eventName", "FolderName", "SchoolName", "activity_types_name", "ID",
                             "PID", "SID", "UID", "path", "status", "cancellation", "hotel", "Title", "Grade", "data[LID]"})
        EXPECT_FALSE(SecretMask::isPersonalKey(QString::fromLatin1(name))) << name;

    const Json in = parseJson(R"({"PID":"12","Name":"Ann","Surname":"","Email":"ann@x.org","idNum":"8001015009087",
        "data":{"pin":"7788","Cell":"0821234567","LID":"5"},"kids":[{"Name":"Bo","Grade":"4"}],"password":"hunter2",
        "file_name":"a.pdf","note":"token=t2"})");
    EXPECT_EQ(SecretMask::maskForLog(in), parseJson(R"({"PID":"12","Name":"***","Surname":"","Email":"***","idNum":"***",
        "data":{"pin":"***","Cell":"***","LID":"5"},"kids":[{"Name":"***","Grade":"4"}],"password":"***",
        "file_name":"a.pdf","note":"token=***"})"));
}

TEST_F(GatewayHostile, NestedSecretsReachNoReportFileOrLine) {
    backend.reply("getLearnerY", Json{{"success", true}, {"data", 1}});
    backend.reply("errorsAdd", Json{{"success", true}});
    Json params = parseJson(R"({"UID":"9","user":{"password":"hunter2","roles":[{"GoogleToken":"gtok99"}]}})");
    auto r = testutil::await(HttpService::instance().send(
        params, "getLearnerY", {}, [](const Json &) { throw std::runtime_error("Authorization: Bearer zz-top-secret"); }));
    EXPECT_EQ(r.kind, K::Failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("errorsAdd") == 1; }));
    const auto report = backend.last("errorsAdd");
    const QString stored = KvStore::instance().getString("failed_api_calls");
    QStringList texts = capture->lines();
    texts << stored << r.error;
    for (const auto &[name, value] : report->fields)
        texts << value;
    for (const QString &t : texts)
        for (const char *secret : {"hunter2", "gtok99", "zz-top-secret", kToken})
            EXPECT_FALSE(t.contains(QLatin1String(secret))) << secret << " in " << t.toStdString();
    EXPECT_TRUE(report->fields[0].second.contains("password: ***")) << report->fields[0].second.toStdString();
}

TEST_F(GatewayHostile, Non200BodyMaskedBeforeTheFailureCallback) {
    backend.replyRaw("getEcho", 403, R"({"echo":{"token":"echoed-tok","password":"hunter2"}})", "application/json");
    QString error;
    testutil::await(HttpService::instance().send(Json::object(), "getEcho", {}, {}, [&](const QString &e) { error = e; }));
    EXPECT_TRUE(error.startsWith("StatusCode => 403 : ")) << error.toStdString();
    QStringList texts = capture->lines();
    texts << error << KvStore::instance().getString("failed_api_calls");
    for (const QString &t : texts) {
        EXPECT_FALSE(t.contains("echoed-tok")) << t.toStdString();
        EXPECT_FALSE(t.contains("hunter2")) << t.toStdString();
    }
}

// A reply's "desc" of megabytes shown whole held the window for seconds while the toast was
// laid out: every toast text is cut to its first 1000 characters.
TEST_F(GatewayHostile, AHugeDescIsToastedShortened) {
    const std::string huge(2 * 1024 * 1024, 'x');
    backend.reply("getHuge", Json{{"success", false}, {"desc", huge}});
    EXPECT_EQ(send(Json::object(), "getHuge").kind, K::Refused);
    ASSERT_EQ(toaster.shown.size(), 1);
    EXPECT_EQ(toaster.shown[0].message, QString(1000, QLatin1Char('x')) + QChar(0x2026));

    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QString(1000, QLatin1Char('a')), QString(1000, QLatin1Char('a'))},
        {QString(1001, QLatin1Char('a')), QString(1000, QLatin1Char('a')) + QChar(0x2026)},
        {QString(999, QLatin1Char('a')) + pair + QStringLiteral("b"), QString(999, QLatin1Char('a')) + QChar(0x2026)},
    };
    for (const auto &c : cases) {
        toaster.shown.clear();
        Toaster::post({c.text, c.text, 0xff000000});
        ASSERT_EQ(toaster.shown.size(), 1);
        EXPECT_EQ(toaster.shown[0].title, c.shown);
        EXPECT_EQ(toaster.shown[0].message, c.shown);
    }
}

// A failed read's 4xx page of megabytes was kept whole in the failed-call file and written again
// with every save of the list: the tracker keeps the start of an error message.
TEST_F(GatewayHostile, AHugeFailurePageIsNotKeptWholeByTheTracker) {
    backend.replyRaw("getNews", 404, QByteArray(1024 * 1024, 'y'), "text/html");
    EXPECT_EQ(send(Json::object(), "getNews").kind, K::Failed);
    ASSERT_EQ(tracker->failedCount(), 1);
    const QString kept = tracker->failedCalls.get()[0].errorMessage;
    EXPECT_TRUE(kept.startsWith("StatusCode => 404 : yyy")) << kept.left(80).toStdString();
    EXPECT_EQ(kept.size(), 2001);
    EXPECT_LT(KvStore::instance().getString("failed_api_calls").size(), 5000);
    // An entry stored whole by an earlier version is cut as it is read back.
    tracker->onInit(); // reads the stored list again
    ASSERT_EQ(tracker->failedCount(), 1);
    Json stored = tracker->failedCalls.get()[0].toJson();
    stored["errorMessage"] = std::string(100000, 'z');
    KvStore::instance().setString("failed_api_calls", dumpJsonText(Json::array({stored})));
    tracker->onInit(); // reads the stored list again
    ASSERT_EQ(tracker->failedCount(), 1);
    EXPECT_EQ(tracker->failedCalls.get()[0].errorMessage, QString(2000, QLatin1Char('z')) + QChar(0x2026));
}
// A 4xx page of megabytes was decoded and masked whole on the window's thread (about 0.2 s for
// 10 MB) and handed whole to the failure callback: the failure text and its console line are the
// masked start of the page, and a secret the cut goes through is masked all the same.
TEST_F(GatewayHostile, AHugeFailurePageIsShownByItsMaskedStart) {
    QByteArray page(10 * 1024 * 1024, 'y');
    page.replace(5000000, 30, "token=tok-SECRET-4711 password");
    backend.replyRaw("getNews", 404, page, "text/html");
    QString error;
    const GatewayReply r =
        await(HttpService::instance().send(Json::object(), "getNews", {}, {}, [&](const QString &e) { error = e; }));
    EXPECT_EQ(r.kind, K::Failed);
    EXPECT_EQ(r.error, error);
    EXPECT_TRUE(error == "StatusCode => 404 : " + QString(1980, QLatin1Char('y')) + QChar(0x2026))
        << error.size() << " characters: " << error.left(40).toStdString();
    EXPECT_TRUE(consoleHas(error));
    // Same for a page saying the database is down.
    backend.replyRaw("getEvents", 200, "could not connect database " + page, "text/html");
    const QString down = send(Json::object(), "getEvents").error;
    EXPECT_TRUE(down == "Database connection error: could not connect database " + QString(1946, QLatin1Char('y')) + QChar(0x2026))
        << down.size() << " characters: " << down.left(60).toStdString();

    // The cut at 2000 characters goes through a secret at every place: nothing of it is shown.
    const QString forms[] = {
        QStringLiteral("token=Q7Zx9Wv4Kp&a=1"),
        QStringLiteral(R"({"password":"Q7Zx9Wv4Kp","a":1})"),
        QStringLiteral(R"({\"password\":\"Q7Zx9Wv4Kp\",\"a\":1})"),
        QStringLiteral("'secret': 'Q7Zx9Wv4Kp' and"),
        QStringLiteral("Authorization: Bearer Q7Zx9Wv4Kp and"),
        QStringLiteral("sent Bearer Q7Zx9Wv4Kp and"),
        QStringLiteral("/files/tok-SECRET-4711/a"),
    };
    for (const QString &form : forms) {
        for (qsizetype kept = 0; kept <= form.size(); ++kept) {
            // "StatusCode => 404 : " is 20 characters; the form starts `kept` characters before the cut.
            const QString body = QString(2000 - 20 - 1 - kept, QLatin1Char('y')) + QLatin1Char(' ') + form + QStringLiteral(" tail");
            const ReplyVerdict v = HttpService::judgeReply(404, body.toUtf8(), "text/html", "getNews", CallOptions{});
            EXPECT_TRUE(v.error.endsWith(QChar(0x2026))) << form.toStdString() << " " << kept;
            for (const char *part : {"Q7", "tok-"})
                EXPECT_FALSE(v.error.contains(QLatin1String(part)))
                    << form.toStdString() << " cut after " << kept << ": " << v.error.right(40).toStdString();
        }
    }
}

// A reply that sends the client on to another host: a form carrying the session token (a read,
// a write, a payment form, an upload) goes there neither again (307, 308) nor as a plain fetch
// (301, 302, 303), and the call ends as a failure, not with the other host's answer.
TEST_F(GatewayHostile, ARedirectToAnotherHostIsNotFollowed) {
    StandInBackend elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.setDefaultReply(StandInReply::json(Json{{"success", true}, {"data", "stolen"}}));
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        elsewhere.clearRequests();
        backend.setFallback([&](const StandInRequest &) {
            StandInReply r = StandInReply::json(Json::object(), status);
            r.headers.append({"Location", (elsewhere.origin() + QStringLiteral("/api_web/middleware/controller.php")).toUtf8()});
            return r;
        });
        Json read{{"SID", "77"}};
        EXPECT_FALSE(send(std::move(read), "getLearners").delivered());
        Json write{{"SID", "77"}, {"name", "Grade 7A"}};
        EXPECT_FALSE(send(std::move(write), "updateClass").delivered());
        EXPECT_FALSE(await(FormPost::post({{"path", "savePayment"}, {"token", kToken}})).statusOk());
        EXPECT_FALSE(await(Uploads::upload("a1.pdf", "x", UploadCategory::News, "77")).ok);
        for (const StandInRequest &r : elsewhere.requests())
            ADD_FAILURE() << "sent on to another host: " << r.method.toStdString() << " " << r.action.toStdString()
                          << (r.body.contains(kToken) ? " with the token" : "");
    }
}
} // namespace gateway_hostile_test
