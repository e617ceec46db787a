// Face enrolment from a learner's photo with a fake inference runtime: the centre square, the
// five newest embeddings, failures that leave the box alone, and the missing-model road.
#include <gtest/gtest.h>
#include "answers_util.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "utils/image_cache/disk_image_cache.h"
#include "backend_test.h"
#include "core/settings.h"
#include "plugins/i_face_runtime.h"
#include "plugins/plugins.h"
#include "services/media/face_embedding_store.h"
#include "services/media/face_enrollment_service.h"
#include "stores/box_db.h"

namespace face_enrollment_test_detail {
class FakeInterpreter : public IFaceInterpreter {
public:
    QCoro::Task<QList<float>> run(QList<float> input) override {
        inputs.append(input);
        QList<float> out(192, 0.0f);
        out[0] = float(inputs.size());
        co_return out;
    }
    QCoro::Task<> close() override { co_return; }
    QList<QList<float>> inputs;
};
class FakeRuntime : public IFaceRuntime {
public:
    std::shared_ptr<IFaceInterpreter> createInterpreter(const QByteArray &model) override {
        ++created;
        lastModel = model;
        return interpreter;
    }
    std::shared_ptr<FakeInterpreter> interpreter = std::make_shared<FakeInterpreter>();
    int created = 0;
    QByteArray lastModel;
};

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}
} // namespace face_enrollment_test_detail

using face_enrollment_test_detail::FakeRuntime;

class FaceEnrollmentTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        BoxDb::init(folder("boxes"));
        await(FaceEmbeddingStore::open());
        const QString model = folder("models") + "/face.tflite";
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("model bytes");
        f.close();
        Settings::setOverride("face_model_path", model);
        Plugins::registerPlugin<IFaceRuntime>(runtime);
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::black);
        // Column 50..349 is the face square: white there, black outside it.
        for (int y = 0; y < 300; ++y)
            for (int x = 50; x < 350; ++x)
                photo.setPixel(x, y, qRgb(255, 255, 255));
        backend.replyRaw("/photos/7.png", 200, face_enrollment_test_detail::png(photo), "image/png");
        backend.replyRaw("/photos/missing.png", 404, "no", "text/plain");
        backend.replyRaw("/photos/broken.png", 200, "not a picture", "image/png");
        backend.reply("face_syncEmbedding", Json{{"success", true}});
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(backend.port()).arg(path); }
    std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
};

TEST_F(FaceEnrollmentTest, ThePhotosCentreSquareIsTheFaceAndFiveEmbeddingsAreKept) {
    FaceEnrollmentService service;
    signIn();
    ASSERT_TRUE(await(service.enrollFromPhoto(7, 77, url("/photos/7.png"))));
    EXPECT_EQ(runtime->lastModel, "model bytes");
    // The square starts at column 50: every input value is white (1).
    const QList<float> &input = runtime->interpreter->inputs.first();
    ASSERT_EQ(input.size(), 112 * 112 * 3);
    EXPECT_TRUE(std::all_of(input.begin(), input.end(), [](float v) { return v == 1.0f; }));
    EXPECT_TRUE(consoleHas("FaceEnrollment: Enrolled learner 7 from photo"));

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(await(service.enrollFromPhoto(7, 77, url("/photos/7.png"))));
    const QList<FaceEmbeddingModel> all = FaceEmbeddingStore::all();
    ASSERT_EQ(all.size(), 1);
    ASSERT_EQ(all[0].embeddings.size(), 5);
    EXPECT_EQ(all[0].embeddings.first().first(), 2.0); // the first of six dropped
    EXPECT_EQ(all[0].embeddings.last().first(), 6.0);
    EXPECT_EQ(all[0].source, "photo");
    EXPECT_EQ(runtime->created, 1);

    // Another school: a second record; enrolled either way.
    ASSERT_TRUE(await(service.enrollFromPhoto(7, 88, url("/photos/7.png"))));
    EXPECT_EQ(FaceEmbeddingStore::all().size(), 2);
    EXPECT_TRUE(FaceEnrollmentService::isEnrolled(7));
    EXPECT_FALSE(FaceEnrollmentService::isEnrolled(8));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("face_syncEmbedding") == 7; }));
    // Each upload marks the record only as it was uploaded: the newest upload leaves both synced
    // with every embedding kept.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto records = FaceEmbeddingStore::all();
        return std::all_of(records.begin(), records.end(), [](const FaceEmbeddingModel &r) { return r.syncStatus == "synced"; });
    }));
    EXPECT_EQ(FaceEmbeddingStore::all()[0].embeddings.size(), 5);
}

// A pass decodes a photo for every learner: each is decoded on a worker, so the window keeps
// drawing (and Stop answers) meanwhile.
TEST_F(FaceEnrollmentTest, ThePhotoIsDecodedOffTheWindowThread) {
    FaceEnrollmentService service;
    signIn();
    await(service.init());
    // Every worker is held while the photo comes: only a decode on this thread could reach the
    // face model before they are let go.
    // The workers share the semaphore: one still waking in it when the test ended was left on a
    // semaphore gone with the test's stack, holding a worker of the rest of the run for good.
    // They are let go however the test ends.
    QThreadPool *pool = QThreadPool::globalInstance();
    const auto release = std::make_shared<QSemaphore>();
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([release] { release->acquire(); });
    auto letGo = qScopeGuard([&] { release->release(workers); });
    auto enrolling = service.enrollFromPhoto(7, 77, url("/photos/7.png"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/photos/7.png") == 1; }));
    ASSERT_TRUE(testutil::settle()); // the photo is in
    EXPECT_TRUE(runtime->interpreter->inputs.isEmpty());
    letGo.dismiss();
    release->release(workers);
    EXPECT_TRUE(await(std::move(enrolling)));
    ASSERT_EQ(runtime->interpreter->inputs.size(), 1);
    const QList<float> &input = runtime->interpreter->inputs.first();
    EXPECT_TRUE(std::all_of(input.begin(), input.end(), [](float v) { return v == 1.0f; }));
}

TEST_F(FaceEnrollmentTest, FailedDownloadsAndPicturesLeaveTheBoxUnchanged) {
    FaceEnrollmentService service;
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/missing.png"))));
    EXPECT_TRUE(consoleHas("FaceEnrollment: Failed to download photo for learner 7 (404)"));
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/broken.png"))));
    EXPECT_TRUE(consoleHas("FaceEnrollment: Failed to decode image for learner 7"));
    EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());

    // A photo host that accepts and then stalls: the download ends at the receive limit, so a
    // pass over a class moves on instead of waiting for good.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.delay("/photos/7.png", 5000);
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/7.png")), testutil::scaledWaitMs(3000)));
    EXPECT_TRUE(consoleHas("FaceEnrollment: Failed to download photo for learner 7 (0)"));
    EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());
}

// A learner's photo address carries the session: it is fetched over https, or over http from this
// machine only (the sample backend), never from a file, a data address or a host in the clear.
TEST_F(FaceEnrollmentTest, OnlySecureOrLocalPhotoAddressesAreFetched) {
    const struct {
        QString address;
        bool allowed;
    } cases[] = {{"https://school.example/Fotos/7.jpg", true}, {"HTTPS://school.example/Fotos/7.jpg", true},
                 {"http://127.0.0.1:8080/Fotos/7.jpg", true},  {"http://localhost/Fotos/7.jpg", true},
                 {"http://[::1]/Fotos/7.jpg", true},           {"http://school.example/Fotos/7.jpg", false},
                 {"http://127.0.0.1.example/Fotos/7.jpg", false}, {"ftp://127.0.0.1/Fotos/7.jpg", false},
                 {"file:///etc/passwd", false},                {"data:image/png;base64,AAAA", false},
                 {"qrc:/images/7.png", false},                 {"https:school.example", false},
                 {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(FaceEnrollmentService::photoAddressAllowed(c.address), c.allowed) << c.address.toStdString();

    // A photo on this machine's disk read as a learner's face: refused before anything is read.
    const QString file = folder("photos") + "/7.png";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QImage photo(200, 200, QImage::Format_RGB32);
    photo.fill(Qt::white);
    f.write(face_enrollment_test_detail::png(photo));
    f.close();
    FaceEnrollmentService service;
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, QUrl::fromLocalFile(file).toString())));
    EXPECT_TRUE(consoleHas("FaceEnrollment: the photo address for learner 7 is not a secure web address; the photo was not fetched"));
    EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());
}

// A photo that arrives after a sign-out or a school switch: the face is neither kept nor sent under
// the session current by then.
TEST_F(FaceEnrollmentTest, APhotoArrivingAfterTheSessionChangedIsDropped) {
    const struct {
        const char *token;
        const char *sid;
    } switches[] = {{"", "77"}, {"tok-NEXT-USER", "77"}, {kToken, "88"}};
    for (const auto &to : switches) {
        SCOPED_TRACE(std::string(to.token) + "@" + to.sid);
        signIn();
        FaceEnrollmentService service;
        // The photo is answered only once the session has changed, however slow the machine.
        backend.hold("/photos/7.png");
        QObject changing;
        QObject::connect(&backend, &StandInBackend::requestReceived, &changing, [&](const StandInRequest &r) {
            if (r.path == QLatin1String("/photos/7.png"))
                QTimer::singleShot(0, &changing, [&] {
                    signIn(QString::fromLatin1(to.token), QString::fromLatin1(to.sid));
                    backend.release("/photos/7.png");
                });
        });
        EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/7.png"))));
        EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());
        EXPECT_TRUE(consoleHas("FaceEnrollment: the session changed; learner 7 not enrolled"));
    }
    EXPECT_TRUE(testutil::waitForAnswers()); // any upload would have gone by now
    EXPECT_EQ(backend.count("face_syncEmbedding"), 0);
}

// A JPEG cut off part-way still decodes (grey below the cut): it is a failed download, not a face.
TEST_F(FaceEnrollmentTest, APhotoCutOffPartWayIsNotEnrolled) {
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&b, "JPG"));
    ASSERT_FALSE(QImage::fromData(jpeg.left(jpeg.size() / 2)).isNull()); // what made the fault
    StandInReply cut;
    cut.body = jpeg;
    cut.contentType = "image/jpeg";
    cut.truncate = true;
    backend.replyWith("/photos/cut.jpg", [cut](const StandInRequest &) { return cut; });
    FaceEnrollmentService service;
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/cut.jpg"))));
    EXPECT_TRUE(consoleHas("FaceEnrollment: Error enrolling learner 7: the photo download was cut off"));
    EXPECT_FALSE(consoleHas("FaceEnrollment: Enrolled learner 7"));
    EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());
    EXPECT_TRUE(runtime->interpreter->inputs.isEmpty());
}

// A photo past the picture limit is cut off as it comes, not read whole into memory.
TEST_F(FaceEnrollmentTest, APhotoLargerThanThePictureLimitIsNotRead) {
    backend.replyRaw("/photos/huge.png", 200, QByteArray(DiskImageCache::kMaxPictureBytes + 1, 'x'), "image/png");
    FaceEnrollmentService service;
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/huge.png")), testutil::scaledWaitMs(20000)));
    EXPECT_TRUE(consoleHas("FaceEnrollment: the photo for learner 7 is larger than"));
    EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());
    EXPECT_TRUE(runtime->interpreter->inputs.isEmpty());
}

TEST_F(FaceEnrollmentTest, WithoutTheModelEveryEnrolmentFailsWithTheStateError) {
    Settings::setOverride("face_model_path", folder("models") + "/absent.tflite");
    FaceEnrollmentService service;
    EXPECT_FALSE(await(service.enrollFromPhoto(7, 77, url("/photos/7.png"))));
    EXPECT_TRUE(consoleHas("FaceEnrollmentService: initialized"));
    EXPECT_TRUE(consoleHas("FaceEnrollment: Error enrolling learner 7: FaceEmbeddingService.init() must be called "
                           "before generateEmbedding()"));
    EXPECT_TRUE(FaceEmbeddingStore::all().isEmpty());
    EXPECT_EQ(runtime->created, 0);
}

TEST_F(FaceEnrollmentTest, EmbeddingInputMapsBlackAndWhiteToTheEnds) {
    QImage black(112, 112, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(112, 112, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QList<float> b = FaceEmbeddingService::buildInput(black), w = FaceEmbeddingService::buildInput(white);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float v) { return v == -1.0f; }));
    EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](float v) { return v == 1.0f; }));
    FaceEmbeddingService service;
    EXPECT_THROW(await(service.generateEmbedding(white)), std::logic_error);
    await(service.dispose()); // nothing to release
    FaceDetectionService detector;
    detector.init();
    EXPECT_FALSE(detector.isSupported());
    detector.onCameraImage();
    detector.onCameraImage();
    EXPECT_EQ(capture->lines().filter("FACE_DEBUG: onCameraImage called").size(), 1);
    EXPECT_TRUE(consoleHas(">>>>>> FACE_DEBUG: _isInitialized=false, isSupported=false"));
}

// A pass enrols a school's learners one after another, and each was looked up by opening every
// record in the box: a school of 2,000 decrypted some four million faces. A learner's look-up
// now opens their own record; one added meanwhile by another hand is still found, not doubled.
TEST_F(FaceEnrollmentTest, EnrollingALearnerOpensTheirOwnRecordNotTheWholeBox) {
    BoxDb::resetForTests();
    const auto opened = std::make_shared<int>(0);
    BoxDb::registerAdapter<FaceEmbeddingModel>(FaceEmbeddingCodec::kTypeId, &FaceEmbeddingCodec::encode,
                                               [opened](const QByteArray &body) {
                                                   ++*opened;
                                                   return FaceEmbeddingCodec::decode(body);
                                               });
    BoxDb::init(folder("boxes"));
    await(FaceEmbeddingStore::open());
    const auto record = [](qint64 person) {
        FaceEmbeddingModel r;
        r.personId = person;
        r.sid = 77;
        r.embeddings = {FaceEmbedding(192, 0.5)};
        r.syncStatus = QStringLiteral("synced");
        return r;
    };
    const int stored = 400;
    for (int i = 0; i < stored; ++i) {
        FaceEmbeddingModel r = record(5000 + i);
        FaceEmbeddingStore::add(r);
    }
    signIn();
    FaceEnrollmentService service;
    *opened = 0;
    const int learners = 30; // half already stored, half new
    for (int i = 0; i < learners; ++i)
        ASSERT_TRUE(await(service.enrollFromPhoto(5000 + stored - learners / 2 + i, 77, url("/photos/7.png"))));
    // One reading of the box, then a learner's own record to update it and to mark it uploaded.
    EXPECT_LE(*opened, stored + 3 * learners);
    const auto allSynced = [] {
        const auto records = FaceEmbeddingStore::all();
        return std::all_of(records.begin(), records.end(), [](const FaceEmbeddingModel &r) { return r.syncStatus == "synced"; });
    };
    ASSERT_TRUE(testutil::waitUntil(allSynced));
    EXPECT_EQ(backend.count("face_syncEmbedding"), learners);

    // A record added behind the store's back (the box reached directly) is still found.
    BoxDb::box(QString::fromLatin1(FaceEmbeddingStore::kBoxName))->addAs(record(9));
    ASSERT_TRUE(await(service.enrollFromPhoto(9, 77, url("/photos/7.png"))));
    const auto found = FaceEmbeddingStore::find(9, 77, QStringLiteral("learner"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->embeddings.size(), 2);
    EXPECT_EQ(FaceEmbeddingStore::all().size(), stored + learners / 2 + 1);
    // Every upload through and its record marked before the box closes with the test.
    ASSERT_TRUE(testutil::waitUntil(allSynced));
}
