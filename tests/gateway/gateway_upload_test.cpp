// Uploads of picked files: the window's thread stays free while a file of megabytes is encoded
// and sent, and what is sent is byte for byte what it was.
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <limits>
#include <gtest/gtest.h>

#include "backend_test.h"
#include "controllers/home/absence_report.h"
#include "core/settings.h"
#include "plugins/i_file_picker.h"
#include "services/activities/access_control_service.h"
#include "services/assessments/assessment_service.h"
#include "services/chat/chat_service.h"
#include "services/home/miscellaneous_service.h"
#include "services/home/parent_child_service.h"
#include "sink_server.h"
#include "turn_watch.h"
#include "utils/files/upload_to_server.h"
#include "utils/network/multipart_form.h"
#include "utils/urls.h"

namespace gateway_upload_test {
using testutil::SinkServer;

QByteArray noise(qsizetype size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    // Read as a JPEG by a quick look at its start.
    bytes[0] = char(0xff);
    bytes[1] = char(0xd8);
    bytes[2] = char(0xff);
    return bytes;
}

class UploadTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        setOnline(true);
    }
    void useSink(SinkServer &sink) {
        for (const char *k : {"primary_host", "fallback_host", "laravel_host"})
            Settings::setOverride(QString::fromLatin1(k), sink.origin());
        URLS::resetForTests();
    }
};

struct UploadPath {
    const char *name;
    const char *action;
    const char *field; // the form field (or file part) carrying the file
    bool asText;       // the file goes as Base64 text (else as a file part of its own)
    std::function<QCoro::Task<bool>(QByteArray)> run;
};

QList<UploadPath> paths() {
    return {
        {"chat attachment", "chat_uploadAttachment", "file_data", true,
         [](QByteArray b) -> QCoro::Task<bool> {
             const qint64 size = b.size();
             PickedFile picked{"scan.pdf", "", size, std::move(b)};
             const Json r = co_await ChatService::uploadAttachment(std::move(picked), 12);
             co_return r.value("success", false);
         }},
        {"gym member document", "addPdfsToMember", "pdfData", true,
         [](QByteArray b) -> QCoro::Task<bool> {
             const AccessControlService::GymWrite w = co_await AccessControlService::addPdfsToMember(QStringLiteral("form.pdf"), std::move(b), QStringLiteral("5"));
             co_return w.ok;
         }},
        {"learner photo (parent)", "UPLOAD_IMAGE", "imageBytes", true,
         [](QByteArray b) -> QCoro::Task<bool> {
             const PhotoUpload p = co_await ParentChildService::sendLearnerPhoto(std::move(b), QStringLiteral("77"), QStringLiteral("A100"));
             co_return p.done;
         }},
        {"learner photo (staff)", "UPLOAD_IMAGE", "imageBytes", true,
         [](QByteArray b) -> QCoro::Task<bool> {
             const MiscellaneousService::PhotoUpload p =
                 co_await MiscellaneousService::uploadImageWrite(std::move(b), QStringLiteral("jpg"), QStringLiteral("learners"),
                                                                QStringLiteral("9"), QStringLiteral("77"), QStringLiteral("1"));
             co_return p.ok;
         }},
        {"universal upload (medical aid card)", "universalUpload", "file", false,
         [](QByteArray b) -> QCoro::Task<bool> {
             UploadCallbacks none;
             const UploadResult r = co_await Uploads::upload(QStringLiteral("card.jpg"), std::move(b), UploadCategory::MedicalAid,
                                                             QStringLiteral("77"), std::move(none));
             co_return r.ok;
         }},
        {"marked script (file part)", "uploadAnnotatedScript", "File", false,
         [](QByteArray b) -> QCoro::Task<bool> {
             const auto r = co_await AssessmentService::uploadAnnotatedScript(3, QStringLiteral("Teacher"), std::move(b));
             co_return r.has_value();
         }},
        {"absence sick note", "addDailyActivity", "sickNoteImage", true,
         [](QByteArray b) -> QCoro::Task<bool> {
             AbsenceReport report(42);
             co_await report.loadReasons();
             report.chooseReason(QStringLiteral("Sick"));
             if (!report.attach(b, QStringLiteral("note.jpg")).isEmpty())
                 co_return false;
             b.clear();
             co_return co_await report.submit();
         }},
    };
}

// The body as the form was encoded before, from what the request carried: its fields in order,
// then its file part, between the request's own boundary lines.
QByteArray encodedBefore(const StandInRequest &req) {
    const StandInRequest::File *file = req.files.isEmpty() ? nullptr : &req.files.first();
    MultipartForm::Encoded form;
    if (file) {
        const MultipartForm::File part{file->field, file->fileName, file->contentType.toUtf8()};
        form = MultipartForm::encode(req.fields, &part);
    } else {
        form = MultipartForm::encode(req.fields);
    }
    const auto boundaryOf = [](const QByteArray &type) {
        const qsizetype at = type.indexOf("boundary=");
        return at < 0 ? QByteArray() : type.mid(at + 9).replace('"', "");
    };
    const QByteArray ours = boundaryOf(form.contentType), theirs = boundaryOf(req.header("Content-Type").toUtf8());
    QByteArray body = form.head + (file ? file->data + form.tail : QByteArray());
    return body.replace(ours, theirs);
}

constexpr const char *kAccepted =
    R"({"success":true,"file_url":"chat/12/scan.pdf","data":{"success":true,"file_url":"chat/12/scan.pdf"},"message":"ok"})";
} // namespace gateway_upload_test

using gateway_upload_test::UploadTest;

// A file of megabytes is made into text and put into the form on a worker: on the window's
// thread a 10 MB file held it for 25 to 70 ms, the file here (past what a screen lets through, so
// that the stall stands well clear of a loaded machine's noise) for 180 to 240 ms; now about 20.
TEST_F(UploadTest, TheWindowKeepsTurningWhileAFileIsEncoded) {
    gateway_upload_test::SinkServer sink(gateway_upload_test::kAccepted);
    useSink(sink);
    const QByteArray file = gateway_upload_test::noise(32 * 1024 * 1024);
    for (const auto &p : gateway_upload_test::paths()) {
        // A sick note is a picture of at most 10 MB: its encoding is the helper the others use.
        if (!qstrcmp(p.action, "addDailyActivity"))
            continue;
        SCOPED_TRACE(p.name);
        testutil::TurnWatch turn;
        turn.start();
        EXPECT_TRUE(await(p.run(file), testutil::scaledWaitMs(60000)));
        turn.stop();
        EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(100)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    }
}

// A file uploaded as it is (a medical aid card, a video) goes out read from its own bytes: joined
// to the form first, this 64 MB file held the window's thread for about 50 ms; now about 1.
TEST_F(UploadTest, AFileSentAsItIsIsNotCopiedOnTheWindowsThread) {
    gateway_upload_test::SinkServer sink(R"({"success":true,"data":{"fileName":"clip.mp4"}})");
    useSink(sink);
    const QByteArray file = gateway_upload_test::noise(64 * 1024 * 1024);
    testutil::TurnWatch turn;
    turn.start();
    const UploadResult r = await(Uploads::upload(QStringLiteral("clip.mp4"), file, UploadCategory::Videos, QStringLiteral("77")), testutil::scaledWaitMs(60000));
    testutil::serveEvents();
    turn.stop();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.name, QStringLiteral("clip.mp4"));
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(25)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
}

// A large call that fails (here a reply that cannot be read) is reported with the same short
// text, made on a worker: read whole on the window's thread, this file's text of 64 MB held it
// about 45 ms longer than the same call answered; now about as long. Each is timed three times and
// its shortest longest turn kept: a loaded machine only adds to a turn, and seldom to all three.
TEST_F(UploadTest, ALargeCallsErrorReportIsMadeOffTheWindowsThread) {
    qint64 longest[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()}; // answered, failed
    for (int round = 0; round < 3; ++round)
        for (const bool fails : {false, true}) {
            gateway_upload_test::SinkServer sink(fails ? "{not json" : R"({"success":true})");
            useSink(sink);
            Json params{{"note", "scan"}, {"data", nullptr}};
            params["data"] = std::string(64 * 1024 * 1024, 'Q');
            testutil::TurnWatch turn;
            turn.start();
            EXPECT_EQ(send(std::move(params), QStringLiteral("saveThings")).delivered(), !fails);
            testutil::serveEvents();
            turn.stop();
            longest[fails] = std::min(longest[fails], turn.longestCpuMs());
        }
    EXPECT_LT(longest[1], longest[0] + testutil::stallBudgetMs(25))
        << "the window's thread worked " << longest[1] << " ms in one turn for the failed call, " << longest[0] << " for the answered one";
    for (const char *k : {"primary_host", "fallback_host", "laravel_host"})
        Settings::setOverride(QString::fromLatin1(k), backend.origin());
    URLS::resetForTests();

    // What the report says, of a value shown by its start and its length.
    backend.setFallback([](const StandInRequest &r) {
        return r.action == QLatin1String("errorsAdd") ? StandInReply{200, QByteArray(R"({"success":true})")}
                                                      : StandInReply{200, QByteArray("{not json"), "application/json"};
    });
    Json params{{"note", "scan"}, {"data", nullptr}, {"password", "hunter22"}};
    params["data"] = std::string(2 * 1024 * 1024, 'Q');
    EXPECT_FALSE(send(std::move(params), QStringLiteral("saveThings")).delivered());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("errorsAdd") == 1; }));
    const auto report = backend.last("errorsAdd");
    const QString body = report->field("postBody");
    EXPECT_TRUE(body.startsWith("{note: (4 characters), data: " + QString(100, QLatin1Char('Q')) + "… (2097152 characters), path: saveThings"))
        << body.toStdString();
    EXPECT_EQ(report->field("path_prev"), "saveThings");
    EXPECT_FALSE(body.contains("hunter22"));
    EXPECT_FALSE(body.contains(kToken));
    EXPECT_FALSE(consoleHas("hunter22"));
    EXPECT_LT(body.size(), 1000);
}

// A small file is encoded where it is picked up, a large one on a worker: both go out as the
// form always went, the file as its Base64 text (or its bytes) in the same place.
TEST_F(UploadTest, EachUploadSendsTheFormItAlwaysSent) {
    backend.setFallback([](const StandInRequest &) { return StandInReply{200, QByteArray(gateway_upload_test::kAccepted)}; });
    for (const qsizetype size : {qsizetype(1000), qsizetype(3 * 1024 * 1024)}) {
        const QByteArray file = gateway_upload_test::noise(size);
        for (const auto &p : gateway_upload_test::paths()) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(size) + " bytes");
            backend.clearRequests();
            EXPECT_TRUE(await(p.run(file), testutil::scaledWaitMs(60000)));
            const QList<StandInRequest> sentNow = backend.requests(QString::fromLatin1(p.action));
            ASSERT_EQ(sentNow.size(), 1);
            const StandInRequest &req = sentNow.first();
            if (p.asText) {
                EXPECT_TRUE(req.files.isEmpty());
                EXPECT_TRUE(req.field(QString::fromLatin1(p.field)) == QString::fromLatin1(file.toBase64()));
            } else {
                ASSERT_EQ(req.files.size(), 1);
                EXPECT_EQ(req.files.first().field, QString::fromLatin1(p.field));
                EXPECT_TRUE(req.files.first().data == file);
            }
            EXPECT_TRUE(req.body == gateway_upload_test::encodedBefore(req)) << "the body differs from the form as encoded before";
        }
    }
}

// The gateway's own part: a form over the size built on a worker carries the same fields, in the
// same order, framed the same way, with a file part after them; one that cannot be made fails
// the call as before, with nothing sent.
TEST_F(UploadTest, TheGatewayBuildsALargeFormAsASmallOne) {
    backend.reply("saveThings", Json{{"success", true}});
    const std::string large(2 * 1024 * 1024, 'Q');
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "large" : "small");
        backend.clearRequests();
        Json params{{"note", "caf\u00e9 \u00fc"}, {"data", big ? large : std::string("QQQ")}, {"list", Json::array({1, "two"})},
                    {"map", {{"a", "b"}}}};
        CallOptions o;
        FormFile file;
        file.field = QStringLiteral("scan");
        file.fileName = QStringLiteral("scan.pdf");
        file.contentType = "application/pdf";
        file.bytes = gateway_upload_test::noise(big ? 1024 * 1024 : 100);
        o.file = file;
        EXPECT_TRUE(send(std::move(params), QStringLiteral("saveThings"), o).confirmed());
        const QList<StandInRequest> got = backend.requests(QStringLiteral("saveThings"));
        ASSERT_EQ(got.size(), 1);
        QStringList names;
        for (const auto &[name, value] : got.first().fields)
            names << name;
        EXPECT_EQ(names, (QStringList{"note", "data", "list", "list", "map[a]", "path", "fromWeb", "platform", "token",
                                      "school_logo", "SID", "school_id"}));
        EXPECT_EQ(got.first().field("note"), QStringLiteral("caf\u00e9 \u00fc"));
        EXPECT_EQ(got.first().field("data").size(), qsizetype(big ? large.size() : 3));
        ASSERT_EQ(got.first().files.size(), 1);
        EXPECT_TRUE(got.first().files.first().data == file.bytes);
        EXPECT_TRUE(got.first().body == gateway_upload_test::encodedBefore(got.first()));
    }

    // A file's text already in the parameters: the common fields join it and the form is made
    // without holding the window (190 ms for these 64 MB of text before; now a few).
    {
        gateway_upload_test::SinkServer sink(R"({"success":true})");
        useSink(sink);
        Json params{{"note", "scan"}, {"data", nullptr}};
        params["data"] = std::string(64 * 1024 * 1024, 'Q');
        testutil::TurnWatch turn;
        turn.start();
        EXPECT_TRUE(send(std::move(params), QStringLiteral("saveThings")).confirmed());
        turn.stop();
        EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(100)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
        for (const char *k : {"primary_host", "fallback_host", "laravel_host"})
            Settings::setOverride(QString::fromLatin1(k), backend.origin());
        URLS::resetForTests();
    }

    backend.clearRequests();
    Json deep = "end";
    for (int i = 0; i < 300; ++i)
        deep = Json{{"k", deep}};
    Json params{{"data", large}, {"deep", deep}};
    const GatewayReply r = send(std::move(params), QStringLiteral("saveThings"));
    EXPECT_FALSE(r.delivered());
    EXPECT_TRUE(r.error.contains(QStringLiteral("Failed to create form data"))) << r.error.toStdString();
    EXPECT_TRUE(backend.requests(QStringLiteral("saveThings")).isEmpty());
}

// A large form neither copies its parameters nor frees what it leaves behind (its fields holding the
// file's text again, its body, the parameters) on the window's thread: making room for the common
// fields copied these 64 MB of text there (about 30 ms), and freeing it all when the call was over
// took another 20 and 7 ms; now each turn is a few ms.
TEST_F(UploadTest, ALargeFormIsNeitherCopiedNorFreedOnTheWindowsThread) {
    gateway_upload_test::SinkServer sink(R"({"success":true})");
    useSink(sink);
    for (int run = 0; run < 2; ++run) {
        Json params{{"note", "scan"}, {"data", nullptr}};
        params["data"] = std::string(64 * 1024 * 1024, 'Q');
        testutil::TurnWatch turn;
        turn.start();
        EXPECT_TRUE(send(std::move(params), QStringLiteral("saveThings")).confirmed());
        testutil::serveEvents(200);
        turn.stop();
        EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(12)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    }
}
