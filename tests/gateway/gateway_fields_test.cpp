#include <QFile>
#include <QTemporaryDir>

#include "backend_test.h"
#include "stores/kv_store.h"
#include "utils/backend_actions.h"
#include "utils/offline_write_queue.h"

namespace gateway_fields_test {
using Fields = QList<QPair<QString, QString>>;

class GatewayFields : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
    }
};

TEST_F(GatewayFields, CommonFieldsKeptOrOverwritten) {
    backend.reply("customPath", Json{{"success", true}, {"data", 1}});
    Json params = {{"token", "caller"}, {"path", "customPath"}, {"SID", "5"}, {"school_id", "6"},
                   {"fromWeb", "1"},    {"platform", "ios"},    {"school_logo", "x"}, {"n", 1}};
    send(params, "getIgnored");
    auto r = backend.last("customPath");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->path, "/api_web/middleware/controller.php");
    EXPECT_EQ(r->method, "POST");
    EXPECT_TRUE(r->header("content-type").startsWith("multipart/form-data"));
    const Fields expected = {{"token", kToken}, {"path", "customPath"}, {"SID", "5"},           {"school_id", "6"},
                             {"fromWeb", "0"},  {"platform", "android"}, {"school_logo", "logo.png"}, {"n", "1"}};
    EXPECT_EQ(r->fields, expected);
    EXPECT_EQ(backend.count("getIgnored"), 0);
}

TEST_F(GatewayFields, AddedWhenMissingInParamsOrder) {
    backend.reply("getThings", Json{{"success", true}, {"data", Json::array()}});
    send(Json{{"q", "a b&c"}}, "getThings");
    auto r = backend.last("getThings");
    ASSERT_TRUE(r);
    const Fields expected = {{"q", "a b&c"},     {"path", "getThings"}, {"fromWeb", "0"}, {"platform", "android"},
                             {"token", kToken}, {"school_logo", "logo.png"}, {"SID", "77"}, {"school_id", "77"}};
    EXPECT_EQ(r->fields, expected);
}

// The second API gets the session's token (so it knows who asks) and the school, none of the
// main backend's other fields; a read sends them in its query.
TEST_F(GatewayFields, SecondApiCarriesTheSessionAndSchoolIdOnly) {
    backend.reply("/public/api/activities", Json{{"success", true}, {"data", Json::array()}});
    for (const HttpMethod method : {HttpMethod::Post, HttpMethod::Get}) {
        CallOptions o;
        o.isLaravelPath = "/activities";
        o.method = method;
        send(Json{{"a", 1}}, "", o);
        auto r = backend.last("/public/api/activities");
        ASSERT_TRUE(r);
        const Fields expected = {{"a", "1"}, {"token", kToken}, {"school_id", "77"}};
        EXPECT_EQ(r->fields, expected) << r->method.toStdString();
    }
}

TEST_F(GatewayFields, NestedMapsAndListsFlattenInOrder) {
    const Json params = parseJson(R"({"m": {"x": 1, "y": [true, 2.5]}, "l": [1, {"k": "v"}, [3, 4]], "n": null, "e": []})");
    const Fields expected = {{"m[x]", "1"},    {"m[y]", "true"}, {"m[y]", "2.5"}, {"l", "1"},
                             {"l[1][k]", "v"}, {"l[2]", "3"},    {"l[2]", "4"},   {"n", ""}};
    EXPECT_EQ(HttpService::flattenFields(params), expected);

    backend.reply("getNested", Json{{"success", true}});
    CallOptions o;
    o.method = HttpMethod::Get;
    send(params, "getNested", o);
    auto r = backend.last("getNested");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, "GET");
    EXPECT_EQ(r->fields.mid(0, expected.size()), expected);
    EXPECT_EQ(r->field("path"), "getNested");
}

TEST_F(GatewayFields, FileSentAsBase64) {
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}});
    CallOptions o;
    o.bytesToFile = QByteArray("\x89PNG\x00\x01", 6);
    o.fileExtention = "png";
    send(Json::object(), "UPLOAD_IMAGE", o);
    auto r = backend.last("UPLOAD_IMAGE");
    ASSERT_TRUE(r);
    EXPECT_EQ(QByteArray::fromBase64(r->field("imageBytes").toLatin1()), QByteArray("\x89PNG\x00\x01", 6));
    EXPECT_EQ(r->field("fileExtention"), "png");
}

// Text that could be taken for the form's own structure arrives as sent, and a file part arrives
// with its name, type and bytes whether it comes from memory or is streamed from disk.
TEST_F(GatewayFields, FormPartsArriveWhole) {
    const QByteArray bytes("%PDF-1.4\r\n--boundary\r\n\x00\xff", 22);
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    backend.reply("sendForm", Json{{"success", true}});
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed from disk" : "from memory");
        FormFile file;
        file.field = "File";
        file.fileName = "term \"1\".pdf";
        file.contentType = "application/pdf";
        if (streamed)
            file.path = path;
        else
            file.bytes = bytes;
        CallOptions o;
        o.file = file;
        const Json params = {{"note", "line one\r\n--\r\n\r\nline \"two\""}, {"empty", ""}, {"naïve", "ünï"}, {"File", "ignored"}};
        EXPECT_TRUE(send(params, "sendForm", o).confirmed());
        auto r = backend.last("sendForm");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->field("note"), "line one\r\n--\r\n\r\nline \"two\"");
        EXPECT_TRUE(r->hasField("empty"));
        EXPECT_EQ(r->field("naïve"), "ünï");
        EXPECT_FALSE(r->hasField("File"));
        ASSERT_EQ(r->files.size(), 1);
        EXPECT_EQ(r->files[0].field, "File");
        EXPECT_EQ(r->files[0].fileName, "term %221%22.pdf");
        EXPECT_EQ(r->files[0].contentType, "application/pdf");
        EXPECT_EQ(r->files[0].data, bytes);
    }
}

TEST_F(GatewayFields, ActionClassesAndPriorities) {
    const std::tuple<const char *, bool, int> cases[] = {
        {"getAllLearners", false, 1}, {"addNote", true, 2},          {"updateAttendanceRegister", true, 0},
        {"listAndDelete", false, 2},  {"saveMerit", true, 1},        {"ping", false, 2},
        {"acceptTerms", true, 1},     {"EMERGENCY_alert", false, 0}, {"markRegister", true, 0},
    };
    for (const auto &[action, write, priority] : cases) {
        EXPECT_EQ(HttpService::isWriteOperation(action), write) << action;
        EXPECT_EQ(HttpService::operationPriority(action), priority) << action;
    }
}

TEST_F(GatewayFields, WritesThatReadLikeReadsComeFromTheTable) {
    using A = ActionClass;
    struct Case {
        const char *action;
        A words, taken;
        bool replayable, money;
    };
    const Case cases[] = {
        {"getAllLearners", A::Read, A::Read, true, false},
        {"addNote", A::Write, A::Write, false, false},
        {"ping", A::Neither, A::Neither, false, false},               // not replayed, not queued
        {"UPLOAD_IMAGE", A::Read, A::Write, false, false},            // "load" inside "upload"
        {"chat_uploadAttachment", A::Read, A::Write, false, false},
        {"chat_sendMessage", A::Neither, A::Write, false, false},
        {"fees_reversePayment", A::Neither, A::Write, false, true},
        {"acc_runYearEnd", A::Neither, A::Write, false, true},        // no financial word in it
        {"generate_instapay_url", A::Neither, A::Write, false, true},
        {"acc_getTrialBalance", A::Read, A::Read, true, false},
        {"chat_getOrCreateClassRoom", A::Read, A::Read, true, false}, // the same room however often
        {"Chat_SendMessage", A::Neither, A::Neither, false, false},   // action names are exact
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(BackendActions::byWords(c.action), c.words);
        EXPECT_EQ(BackendActions::classify(c.action), c.taken);
        EXPECT_EQ(HttpService::isWriteOperation(c.action), c.taken == A::Write);
        EXPECT_EQ(BackendActions::isReplayableRead(c.action), c.replayable);
        EXPECT_EQ(IOfflineWriteQueue::isFinancialEndpoint(c.action), c.money);
    }
    // The table holds only names the words get wrong, and each of them is a write.
    const QStringList table = BackendActions::tableWrites();
    EXPECT_GE(table.size(), 40);
    for (const QString &a : table) {
        SCOPED_TRACE(a.toStdString());
        EXPECT_NE(BackendActions::byWords(a), A::Write);
        EXPECT_TRUE(HttpService::isWriteOperation(a));
        EXPECT_FALSE(BackendActions::isReplayableRead(a));
    }
}

TEST_F(GatewayFields, SecretsMaskedInFormLogAndLines) {
    backend.reply("loginUserV2", Json{{"success", true}});
    backend.reply("linkAccVerify", Json{{"success", true}});
    send(Json{{"email", "a@b.c"}, {"password", "hunter2"}}, "loginUserV2");
    // One-time codes and PINs are as secret as a password while they are valid.
    send(Json{{"Email", "a@b.c"}, {"Code", "482913"}, {"pin", "7788"}, {"RID", 3}}, "linkAccVerify");
    // Nested codes are as secret as top-level ones; a person's details stay out too (a blank one
    // shows: it says the field went empty).
    backend.reply("parentSelfUpdate", Json{{"success", true}});
    send(parseJson(R"({"PID":"12","Name":"Annelie","Cell":"0821234567","idNum":"8001015009087","Title":"",
        "data":{"pin":"5566","password":"pw-nested","otp":"909090","code":"313131"}})"), "parentSelfUpdate");
    EXPECT_TRUE(capture->contains("📤 Form fields: {"));
    EXPECT_TRUE(capture->contains("Email: ***, Code: ***, pin: ***, RID: 3")) << capture->lines().join("\n").toStdString();
    EXPECT_TRUE(capture->contains("PID: 12, Name: ***, Cell: ***, idNum: ***, Title: , data[pin]: ***, data[password]: ***, data[otp]: ***, data[code]: ***"));
    // A list sent as one field of JSON text is masked inside the same way.
    backend.reply("updateParentProfile", Json{{"success", true}});
    send(Json{{"PID", "12"}, {"relationships", R"([{"LID":"5","Name":"Zanele","Cell":"0839998888","pin":"2468"}])"}}, "updateParentProfile");
    EXPECT_TRUE(capture->contains(R"(PID: 12, relationships: [{"LID":"5","Name":"***","Cell":"***","pin":"***"}])"));
    for (const auto &l : capture->lines())
        for (const char *secret : {"hunter2", kToken, "482913", "7788", "a@b.c", "5566", "pw-nested", "909090", "313131", "Annelie",
                                   "0821234567", "8001015009087", "Zanele", "0839998888", "2468"})
            EXPECT_FALSE(l.contains(secret)) << l.toStdString();
    EXPECT_EQ(HttpService::maskSecrets("GET http://h/x?path=a&token=abc123&user_password=pw&b=1"),
              "GET http://h/x?path=a&token=***&user_password=***&b=1");
}

// A map or list sent whole (JSON text such as a marks write's "dataString", or nested fields) is a
// learner's record: the console line and the error report show its keys and ids, never the marks,
// notes or answers in it.
TEST_F(GatewayFields, RecordsSentWholeShowOnlyTheirKeysAndIds) {
    struct Case {
        const char *action;
        Json params;
        const char *shown;
        std::vector<const char *> hidden;
    };
    const std::vector<Case> cases = {
        {"addMarks", Json{{"dataString", R"({"1":{"c12":{"L5":"45","L6":"67.5"}}})"}, {"TeacherId", "9"}},
         R"(dataString: {"1":{"c12":{"L5":"***","L6":"***"}}}, TeacherId: 9)", {"45", "67.5"}},
        {"saveMarks", Json{{"AssessmentLearnerID", "31"}, {"Marks", R"([{"section_id":4,"mark":17,"comment":"Weak on fractions","blank":""}])"}},
         R"(AssessmentLearnerID: 31, Marks: [{"section_id":4,"mark":"***","comment":"***","blank":""}])", {"17", "Weak on fractions"}},
        {"addThings", Json{{"LID", "5"}, {"data", Json{{"learner_id", "5"}, {"mark", "88"}, {"notes", "Asthma pump in bag"}}}},
         "LID: 5, data[learner_id]: 5, data[mark]: ***, data[notes]: ***", {"88", "Asthma pump"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        capture->clear();
        backend.reply(c.action, Json{{"success", true}});
        send(c.params, c.action);
        const int at = capture->indexOf("📤 Form fields: {");
        ASSERT_GE(at, 0);
        const QString line = capture->lines()[at];
        EXPECT_TRUE(line.startsWith(QStringLiteral("📤 Form fields: {") + QString::fromUtf8(c.shown))) << line.toStdString();
        for (const char *detail : c.hidden)
            EXPECT_FALSE(line.contains(QString::fromUtf8(detail))) << detail;
    }
    // The request itself carries the record whole.
    const auto marks = backend.last("addMarks");
    ASSERT_TRUE(marks);
    EXPECT_TRUE(marks->fields.contains(QPair<QString, QString>("dataString", R"({"1":{"c12":{"L5":"45","L6":"67.5"}}})")));

    // A call that fails on the way reports its parameters the same way (the report is also kept
    // on this machine by the failed-call tracker).
    backend.reply("getMarksY", Json{{"success", true}, {"data", 1}});
    backend.reply("errorsAdd", Json{{"success", true}});
    Json params{{"dataString", R"({"1":{"c12":{"L5":"47.5"}}})"}, {"rows", Json::array({Json{{"LID", "5"}, {"mark", 83.25}}})}};
    testutil::await(HttpService::instance().send(params, "getMarksY", {}, [](const Json &) { throw std::runtime_error("unreadable"); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("errorsAdd") == 1; }));
    const QString report = backend.last("errorsAdd")->fields.value(0).second;
    EXPECT_TRUE(report.contains(R"(dataString: {"1":{"c12":{"L5":"***"}}}, rows: [{LID: 5, mark: ***}])")) << report.toStdString();
    for (const QString &text : {report, KvStore::instance().getString("failed_api_calls")})
        for (const char *mark : {"47.5", "83.25"})
            EXPECT_FALSE(text.contains(QLatin1String(mark))) << mark << " in " << text.toStdString();
}

// What a teacher writes in a free-text field (why and where a learner was away, notes, a
// description) may be the learner's health or family matters: the console line gives its length
// only, a blank one shows blank, and the request carries the text whole.
TEST_F(GatewayFields, FreeTextFieldsShownByTheirLengthInFormLog) {
    backend.reply("addDailyActivity", Json{{"success", true}});
    const Json params{{"LIDs", "5001"},
                      {"Reason", "Asthma attack"},
                      {"absentReason", ""},
                      {"Where", "Sick bay \U0001F3E5"},
                      {"notes", "Mother in hospital"},
                      {"note", "x"},
                      {"description", "Seizure, 10 minutes"},
                      {"sick_note", "Flu"},
                      {"reason_id", "3"},
                      {"periode", "2"},
                      {"Somewhere", "kept"}};
    send(params, "addDailyActivity");
    const int at = capture->indexOf("📤 Form fields: {");
    ASSERT_GE(at, 0);
    const QString line = capture->lines()[at];
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("📤 Form fields: {LIDs: 5001, Reason: (13 characters), absentReason: , "
                                                  "Where: (10 characters), notes: (18 characters), note: (1 character), "
                                                  "description: (19 characters), sick_note: (3 characters), reason_id: 3, "
                                                  "periode: 2, Somewhere: kept, ")))
        << line.toStdString();
    for (const char *text : {"Asthma", "Sick bay", "hospital", "Seizure", "Flu"})
        EXPECT_FALSE(line.contains(QLatin1String(text))) << text;
    const auto sent = backend.last("addDailyActivity");
    ASSERT_TRUE(sent);
    for (const char *name : {"Reason", "Where", "notes", "description"})
        EXPECT_TRUE(sent->fields.contains(QPair<QString, QString>(name, params[name].get<QString>()))) << name;

    // The error report of a call that fails (kept on this machine too) gives them the same way.
    backend.reply("errorsAdd", Json{{"success", true}});
    testutil::await(HttpService::instance().send(params, "addDailyActivity", {}, [](const Json &) { throw std::runtime_error("unreadable"); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("errorsAdd") == 1; }));
    const QString report = backend.last("errorsAdd")->fields.value(0).second;
    EXPECT_TRUE(report.contains("Reason: (13 characters), absentReason: , Where: (10 characters)")) << report.toStdString();
    for (const QString &text : {report, KvStore::instance().getString("failed_api_calls")})
        for (const char *detail : {"Asthma", "Sick bay", "hospital", "Seizure", "Flu"})
            EXPECT_FALSE(text.contains(QLatin1String(detail))) << detail << " in " << text.toStdString();
}

// Each field name is judged once: a person's detail sent blank and then filled, a secret and a
// plain field sent again, read the same on every call as on the first.
TEST_F(GatewayFields, FormLogMasksRepeatedNamesByTheirValues) {
    backend.reply("parentSelfUpdate", Json{{"success", true}});
    for (const char *cell : {"", "0821234567", "", "0821234568"}) {
        capture->clear();
        send(Json{{"PID", "12"}, {"Cell", cell}, {"pin", "5566"}, {"data", Json{{"Name", cell}}}}, "parentSelfUpdate");
        const bool blank = std::string_view(cell).empty();
        const QString fields = blank ? "PID: 12, Cell: , pin: ***, data[Name]: , " : "PID: 12, Cell: ***, pin: ***, data[Name]: ***, ";
        const int at = capture->indexOf("📤 Form fields: {");
        ASSERT_GE(at, 0);
        EXPECT_TRUE(capture->lines()[at].startsWith("📤 Form fields: {" + fields)) << capture->lines()[at].toStdString();
        EXPECT_FALSE(capture->lines()[at].contains("5566"));
    }
}

// A file sent as base64 (a megabyte here) is named in the console line and in the error report by
// its start and its length; the request still carries all of it, and short values stay whole.
TEST_F(GatewayFields, LongValuesShortenedInFormLogAndErrorReport) {
    const QString file = QString(1000000, QLatin1Char('A'));
    const QString name = QString(1000, QLatin1Char('n')); // at the limit: shown whole
    backend.reply("chat_uploadAttachment", Json{{"success", true}});
    send(Json{{"room_id", "4"}, {"file_data", file}, {"file_name", name}}, "chat_uploadAttachment");
    const int at = capture->indexOf("📤 Form fields: {");
    ASSERT_GE(at, 0);
    const QString line = capture->lines()[at];
    EXPECT_LT(line.size(), 2000);
    EXPECT_TRUE(line.contains("room_id: 4, file_data: " + QString(100, QLatin1Char('A')) + "… (1000000 characters), file_name: " + name))
        << line.left(400).toStdString();
    const auto sent = backend.last("chat_uploadAttachment");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->fields.contains(QPair<QString, QString>("file_data", file)));

    // The same call timing out: a small report, naming the field.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.delay("chat_uploadAttachment", 3000);
    backend.reply("errorsAdd", Json{{"success", true}});
    EXPECT_EQ(send(Json{{"room_id", "4"}, {"file_data", file}}, "chat_uploadAttachment").kind, GatewayReply::Kind::Failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("errorsAdd") == 1; }));
    const QString body = backend.last("errorsAdd")->fields.value(0).second;
    EXPECT_LT(body.size(), 2000);
    EXPECT_TRUE(body.startsWith("{room_id: 4, file_data: " + QString(100, QLatin1Char('A')) + "… (1000000 characters), path: "))
        << body.toStdString();
}
} // namespace gateway_fields_test
