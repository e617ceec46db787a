#include "backend_test.h"
#include "controllers/settings/theme_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "utils/http_service.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/image_orientation_fix.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/input/person_list_view.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/lazy_load_image.h"
#include "widgets/safe_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>
#include <QLabel>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "stand_in_backend.h"
#include "image_cache_root.h"
#include "test_util.h"

namespace kit_a2_images_test {
QByteArray png(QColor colour, QSize size = {8, 4}) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QByteArray encoded(const QImage &img, const char *format) {
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// A photo as a phone stores it: its left half red, its right half blue, with an EXIF block saying
// "turn 90 degrees clockwise to stand upright" (orientation 6). Upright, red is on top.
QByteArray sidewaysPhoto(QSize stored) {
    QImage img(stored, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QPainter(&img).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::red);
    const QByteArray jpeg = encoded(img, "JPEG");
    const QByteArray tiff = QByteArray("MM\x00\x2A\x00\x00\x00\x08", 8) + QByteArray("\x00\x01", 2) +
                            QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12) + QByteArray(4, '\0');
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    const int len = payload.size() + 2;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char((len >> 8) & 0xFF) + char(len & 0xFF) + payload + jpeg.mid(2);
}

// Whether the picture stands upright: red above, blue below.
bool upright(const QImage &img) {
    const QColor top = img.pixelColor(img.width() / 2, img.height() / 5);
    const QColor bottom = img.pixelColor(img.width() / 2, img.height() * 4 / 5);
    return img.height() > img.width() && top.red() > 200 && top.blue() < 60 && bottom.blue() > 200 && bottom.red() < 60;
}

// The most the picture reader holds of one picture, lowered for a test (a phone photo of 48
// megapixels is past the reader's own limit; a small one past a lowered limit stands for it).
struct ReaderLimit {
    int was = QImageReader::allocationLimit();
    explicit ReaderLimit(int mb) { QImageReader::setAllocationLimit(mb); }
    ~ReaderLimit() { QImageReader::setAllocationLimit(was); }
};

struct ImagesTest : ::testing::Test {
    QTemporaryDir dir;
    testutil::ImageCacheRoot images{dir.path()};
    StandInBackend backend;
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        backend.setFallback([](const StandInRequest &r) {
            StandInReply reply;
            if (r.path.startsWith("/missing")) {
                reply.status = 404;
                reply.body = "not found";
                return reply;
            }
            if (r.path.startsWith("/garbage")) {
                reply.body = "not a picture";
                return reply;
            }
            reply.body = png(Qt::blue);
            reply.contentType = "image/png";
            reply.delayMs = r.path.startsWith("/slow") ? 200 : 0;
            return reply;
        });
    }
    void TearDown() override {
        SafeImage::setCache(nullptr);
        LazyLoadImage::setCache(nullptr);
        KNetworkFadeImage::setCache(nullptr);
    }
    QString url(const QString &path) const { return backend.origin() + path; }
    template <class W>
    static bool settled(W *w) {
        return testutil::waitUntil([&] { return w->state() != W::State::Loading; });
    }
};
} // namespace kit_a2_images_test
using kit_a2_images_test::ImagesTest;
using kit_a2_images_test::png;
using kit_a2_images_test::ReaderLimit;
using kit_a2_images_test::sidewaysPhoto;
using kit_a2_images_test::upright;

TEST_F(ImagesTest, AssetDecodesAtTheCacheSizeOrShowsTheErrorBuilder) {
    // The suffix picks the decoder; a file whose suffix does not match its content, or that has
    // none, is still read by its content.
    for (const char *name : {"pic.png", "pic.PNG", "png-named.jpg", "pic"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QString::fromLatin1(name));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(png(Qt::red, {40, 20}));
        }
        std::unique_ptr<SafeImageView> shown(SafeImage::asset(file, {.width = 100, .cacheWidth = 10}));
        EXPECT_EQ(shown->state(), SafeImageView::State::Shown);
        EXPECT_EQ(shown->pixmap().size(), QSize(10, 5)); // one side given: the ratio is kept
        EXPECT_EQ(shown->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(shown->width(), 100);
        EXPECT_TRUE(SafeImage::isGuarded(shown.get()));
    }
    EXPECT_FALSE(SafeImage::loadAsset(dir.filePath("pic.png")).isNull()); // natural size

    std::unique_ptr<SafeImageView> missing(SafeImage::asset(
        "assets/images/none.png", {.errorBuilder = [](const QString &e) { return new QLabel("fallback: " + e); }}));
    EXPECT_EQ(missing->state(), SafeImageView::State::Failed);
    EXPECT_EQ(missing->findChild<QLabel *>()->text(), "fallback: Unable to load asset: assets/images/none.png");
}

// A packed picture is decoded once for each size (every card shows the same placeholder); a file
// named by its absolute path is read again each time, as it may have been replaced.
TEST_F(ImagesTest, PackedPicturesAreDecodedOncePerSizeAndFilesAreReadEachTime) {
    const QString logo = QStringLiteral("assets/images/only_logo_trans.png");
    const QPixmap small = SafeImage::loadAsset(logo, {24, 24});
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(SafeImage::loadAsset(logo, {24, 24}).cacheKey(), small.cacheKey());
    EXPECT_NE(SafeImage::loadAsset(logo, {48, 48}).cacheKey(), small.cacheKey());

    const QString file = dir.filePath("photo.png");
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(png(colour, {8, 8}));
        f.close();
        EXPECT_EQ(SafeImage::loadAsset(file).toImage().pixelColor(0, 0), colour);
    }
}

TEST_F(ImagesTest, NetworkShowsLoadingThenThePictureOrTheError) {
    std::unique_ptr<SafeImageView> img(SafeImage::network(
        url("/slow.png"), {.color = Qt::red, .loadingBuilder = [] { return new QLabel("loading"); }}));
    EXPECT_EQ(img->state(), SafeImageView::State::Loading);
    ASSERT_NE(img->findChild<QLabel *>(), nullptr);
    ASSERT_TRUE(settled(img.get()));
    EXPECT_EQ(img->state(), SafeImageView::State::Shown);
    EXPECT_EQ(img->findChild<QLabel *>(), nullptr);
    // The colour is blended into the picture (source-in: red where the picture is).
    EXPECT_EQ(img->pixmap().toImage().pixelColor(0, 0), QColor(Qt::red));

    const struct { const char *address; } failing[] = {{"/missing.png"}, {"file:///etc/passwd"}};
    for (const auto &row : failing) {
        const QString address = QString::fromLatin1(row.address).startsWith('/') ? url(row.address) : row.address;
        std::unique_ptr<SafeImageView> bad(
            SafeImage::network(address, {.errorBuilder = [](const QString &) { return new QLabel("no picture"); }}));
        ASSERT_TRUE(settled(bad.get())) << row.address;
        EXPECT_EQ(bad->state(), SafeImageView::State::Failed) << row.address;
        EXPECT_EQ(bad->findChild<QLabel *>()->text(), "no picture");
    }
    EXPECT_EQ(backend.requests().size(), 2); // the file address never reached the network
}

// A picture address over http is fetched only from this machine (the sample backend): on another
// host the request, and the school's picture, would cross the network in the clear. 0.0.0.0 is no
// loopback address, yet reaches the stand-in backend, so a fetch would be recorded.
TEST_F(ImagesTest, APictureInTheClearFromAnotherHostIsNeverFetched) {
    const QString elsewhere = QStringLiteral("http://0.0.0.0:%1").arg(backend.port());
    DiskImageCache cache({"clear_pictures", 60, 10, {}});
    SafeImage::setCache(&cache);
    std::unique_ptr<SafeImageView> direct(SafeImage::network(elsewhere + "/direct.png", {}));
    std::unique_ptr<SafeImageView> cached(SafeImage::cachedNetwork(elsewhere + "/cached.png", Qt::KeepAspectRatio, nullptr, nullptr));
    for (SafeImageView *img : {direct.get(), cached.get()}) {
        ASSERT_TRUE(settled(img));
        EXPECT_EQ(img->state(), SafeImageView::State::Failed);
    }
    EXPECT_THROW(testutil::await(cache.getFile(QUrl(elsewhere + "/learner/8.png"))), std::runtime_error);
    EXPECT_TRUE(backend.requests().isEmpty());
    // The same pictures from the loopback address are fetched and kept as before.
    EXPECT_EQ(testutil::await(cache.getFile(QUrl(url("/learner/8.png")))), png(Qt::blue));
    EXPECT_EQ(cache.fileCount(), 1);
}

TEST_F(ImagesTest, CachedNetworkComesFromDiskTheSecondTime) {
    DiskImageCache cache({"safe_default", 60, 10, {}});
    SafeImage::setCache(&cache);
    const auto placeholder = [] { return new QLabel("wait"); };
    std::unique_ptr<SafeImageView> first(SafeImage::cachedNetwork(url("/slow.png?token=SECRET"), Qt::KeepAspectRatio,
                                                                  placeholder, nullptr, 50, 50));
    EXPECT_EQ(first->findChild<QLabel *>()->text(), "wait");
    ASSERT_TRUE(settled(first.get()));
    EXPECT_EQ(first->state(), SafeImageView::State::Shown);
    std::unique_ptr<SafeImageView> second(
        SafeImage::cachedNetwork(url("/slow.png?token=OTHER"), Qt::KeepAspectRatio, placeholder, nullptr));
    ASSERT_TRUE(settled(second.get()));
    EXPECT_EQ(backend.requests().size(), 1);
    EXPECT_TRUE(SafeImage::isGuarded(second.get()));
}

// A media host that accepts and then stalls: the picture, direct or through the disk cache, ends
// as the error display at the receive limit instead of loading for good.
TEST_F(ImagesTest, AStalledHostEndsAsTheErrorDisplay) {
    DiskImageCache cache({"safe_stalled", 60, 10, {}});
    SafeImage::setCache(&cache);
    const int before = HttpService::instance().options().receiveTimeoutMs;
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.delay("/stalled.png", 5000);
    backend.delay("/stalled-cached.png", 5000);
    std::unique_ptr<SafeImageView> direct(SafeImage::network(url("/stalled.png"), {}));
    std::unique_ptr<SafeImageView> cached(
        SafeImage::cachedNetwork(url("/stalled-cached.png"), Qt::KeepAspectRatio, nullptr, nullptr));
    for (SafeImageView *img : {direct.get(), cached.get()}) {
        EXPECT_TRUE(testutil::waitUntil([&] { return img->state() != SafeImageView::State::Loading; }));
        EXPECT_EQ(img->state(), SafeImageView::State::Failed);
    }
    HttpService::instance().options().receiveTimeoutMs = before;
}

// A picture larger than the limit (a host sending without end) is cut off rather than read whole,
// shows the error display, and nothing of it is kept in the disk cache.
TEST_F(ImagesTest, APicturePastTheSizeLimitIsCutOffAndNotKept) {
    QByteArray huge = png(Qt::blue); // a picture that decodes, followed by more than the limit
    huge.append(QByteArray(DiskImageCache::kMaxPictureBytes, '\0'));
    backend.replyRaw("/huge.png", 200, huge, "image/png");
    backend.replyRaw("/huge-cached.png", 200, huge, "image/png");
    DiskImageCache cache({"safe_huge", 60, 10, {}});
    SafeImage::setCache(&cache);
    std::unique_ptr<SafeImageView> direct(SafeImage::network(url("/huge.png"), {}));
    std::unique_ptr<SafeImageView> cached(
        SafeImage::cachedNetwork(url("/huge-cached.png"), Qt::KeepAspectRatio, nullptr, nullptr));
    for (SafeImageView *img : {direct.get(), cached.get()}) {
        ASSERT_TRUE(testutil::waitUntil([&] { return img->state() != SafeImageView::State::Loading; }, testutil::scaledWaitMs(10000)));
        EXPECT_EQ(img->state(), SafeImageView::State::Failed);
        EXPECT_NE(img->findChild<QWidget *>("safeImageError"), nullptr);
    }
    EXPECT_THROW(testutil::await(cache.getFile(QUrl(url("/huge-cached.png")))), std::runtime_error);
    EXPECT_EQ(cache.fileCount(), 0);
    EXPECT_TRUE(cache.cachedFile(QUrl(url("/huge-cached.png"))).isEmpty());
}

// A picture kept broken in a disk cache (a page stored by an older version) is dropped and fetched
// once more by each image widget: shown when the host serves it again, else the error display
// after that one fetch (no loop).
TEST_F(ImagesTest, ACachedPictureThatDoesNotDecodeIsFetchedOnceMore) {
    bool broken = true;
    backend.setFallback([&broken](const StandInRequest &) {
        StandInReply reply;
        reply.body = broken ? QByteArray("\x89PNG\r\n\x1a\n<html>Down</html>") : png(Qt::blue);
        reply.contentType = "image/png";
        return reply;
    });
    DiskImageCache cache({"broken_entries", 3600, 10, {}});
    SafeImage::setCache(&cache);
    LazyLoadImage::setCache(&cache);
    KNetworkFadeImage::setCache(&cache);
    using Load = std::function<bool(const QString &)>; // whether the widget ends showing the picture
    const std::pair<const char *, Load> widgets[] = {
        {"safe", [](const QString &a) {
             std::unique_ptr<SafeImageView> w(SafeImage::cachedNetwork(a, Qt::KeepAspectRatio, nullptr, nullptr));
             return settled(w.get()) && w->state() == SafeImageView::State::Shown;
         }},
        {"lazy", [](const QString &a) {
             LazyLoadImage w(a);
             return settled(&w) && w.state() == LazyLoadImage::State::Shown;
         }},
        {"fade", [](const QString &a) {
             using S = KNetworkFadeImage::State;
             KNetworkFadeImage w(a);
             testutil::waitUntil([&] { return w.state() == S::Shown || w.state() == S::FileFailed; });
             return w.state() == S::Shown;
         }},
    };
    for (const auto &[name, load] : widgets)
        for (const bool hostBack : {true, false}) {
            const QString address = url(QStringLiteral("/%1-%2.png").arg(name).arg(hostBack));
            broken = true;
            testutil::await(cache.getFile(QUrl(address)));
            ASSERT_FALSE(cache.cachedFile(QUrl(address)).isEmpty()) << name; // the broken entry
            broken = !hostBack;
            const auto before = backend.requests().size();
            EXPECT_EQ(load(address), hostBack) << name;
            EXPECT_EQ(backend.requests().size() - before, 1) << name << hostBack;
        }
}

TEST_F(ImagesTest, LazyImageWithoutAddressShowsTheLogoWithoutARequest) {
    LazyLoadImage img(QString{});
    EXPECT_EQ(img.state(), LazyLoadImage::State::Logo);
    EXPECT_EQ(img.size(), QSize(200, 100));
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(SafeImage::isGuarded(&img));
}

TEST_F(ImagesTest, LazyImageUsesTheLearnerCacheWithImageAccept) {
    EXPECT_EQ(LearnerImagesCache::instance().config().key, "learner_images");
    LazyLoadImage img(url("/learner.png"));
    EXPECT_EQ(img.state(), LazyLoadImage::State::Loading);
    ASSERT_TRUE(settled(&img));
    EXPECT_EQ(img.state(), LazyLoadImage::State::Shown);
    ASSERT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(backend.requests()[0].header("Accept"), "image/*");
}

TEST_F(ImagesTest, LazyImageFailureLogsWithoutTheTokenAndFallsBackToTheLogo) {
    Console::Capture capture;
    LazyLoadImage img(url("/missing.png?token=SECRET-TOKEN"));
    ASSERT_TRUE(settled(&img));
    EXPECT_EQ(img.state(), LazyLoadImage::State::Logo);
    const int at = capture.indexOf("Error loading image: ");
    ASSERT_GE(at, 0);
    EXPECT_TRUE(capture.lines()[at].endsWith("/missing.png"));
    EXPECT_TRUE(capture.lines().value(at + 1).startsWith("Error details: "));
    EXPECT_FALSE(capture.lines().join('\n').contains("SECRET-TOKEN"));
}

// The picture is decoded on a worker, never on the window's thread: one already in the disk cache
// comes without a wait, and the spinner still shows until the worker is done. An image gone
// meanwhile is left alone; bytes that are no picture show the logo.
TEST_F(ImagesTest, LazyImageDecodesOffTheWindowThread) {
    {
        LazyLoadImage first(url("/cached.png"));
        ASSERT_TRUE(settled(&first));
    }
    // Every worker is held while the image starts, so a decode on a worker cannot have finished
    // yet: only a decode on this thread would show the picture at once.
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore release;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([&release] { release.acquire(); });
    LazyLoadImage again(url("/cached.png"));
    // The file is read from the disk cache as the image starts; once the window has served what
    // the start posted, only a decode on a worker is left.
    testutil::drainEvents();
    EXPECT_EQ(again.state(), LazyLoadImage::State::Loading);
    release.release(workers);
    ASSERT_TRUE(settled(&again));
    EXPECT_EQ(again.state(), LazyLoadImage::State::Shown);
    EXPECT_EQ(again.pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(backend.requests().size(), 1); // the second came from the disk cache

    delete new LazyLoadImage(url("/cached.png"));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents(); // the finished decode finds the image gone

    Console::Capture capture;
    LazyLoadImage bad(url("/garbage.png"));
    ASSERT_TRUE(settled(&bad));
    EXPECT_EQ(bad.state(), LazyLoadImage::State::Logo);
    EXPECT_GE(capture.indexOf("Error details: undecodable image"), 0);
}

// A photo larger than its box is reduced to cover the box while it is read, and turned upright: a
// large one is not held whole, one past what the reader holds at all still shows (it showed the
// error display), and a photo turned by its EXIF block keeps its shape at a decode size (it was
// squeezed in its stored orientation and then turned). A small picture keeps its own size.
TEST_F(ImagesTest, APhotoIsReadReducedToItsBoxAndUpright) {
    const ReaderLimit limit(4); // 2000 x 1500 holds 12 MB
    QImage big(2000, 1500, QImage::Format_RGB32);
    big.fill(Qt::green);
    backend.replyRaw("/big.jpg", 200, kit_a2_images_test::encoded(big, "JPEG"), "image/jpeg");
    backend.replyRaw("/sideways.jpg", 200, sidewaysPhoto({400, 200}), "image/jpeg");
    DiskImageCache cache({"safe_reduced", 60, 10, {}});
    SafeImage::setCache(&cache);
    struct Case {
        const char *name;
        std::function<SafeImageView *()> make;
        QSize size;
        bool sideways;
    };
    const Case cases[] = {
        {"direct in a box", [&] { return SafeImage::network(url("/big.jpg"), {.width = 100, .height = 100, .fit = Qt::KeepAspectRatio}); },
         {134, 100}, false},
        {"cached in a box", [&] { return SafeImage::cachedNetwork(url("/big.jpg"), Qt::KeepAspectRatio, nullptr, nullptr, 100, 100); },
         {134, 100}, false},
        {"width only", [&] { return SafeImage::network(url("/big.jpg"), {.width = 300}); }, {300, 225}, false},
        {"height only, fitted whole", [&] { return SafeImage::network(url("/big.jpg"), {.height = 60, .fit = Qt::KeepAspectRatio}); },
         {80, 60}, false},
        {"sideways in a box", [&] { return SafeImage::network(url("/sideways.jpg"), {.width = 50, .height = 100}); }, {50, 100}, true},
        {"sideways at a decode size", [&] { return SafeImage::network(url("/sideways.jpg"), {.cacheWidth = 50, .cacheHeight = 100}); },
         {50, 100}, true},
        {"sideways at a decode width", [&] { return SafeImage::network(url("/sideways.jpg"), {.cacheWidth = 50}); }, {50, 100}, true},
        {"small in a large box", [&] { return SafeImage::network(url("/small.png"), {.width = 100, .height = 100}); }, {8, 4}, false},
        {"no box", [&] { return SafeImage::network(url("/small.png"), {}); }, {8, 4}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SafeImageView> view(c.make());
        ASSERT_TRUE(settled(view.get()));
        ASSERT_EQ(view->state(), SafeImageView::State::Shown) << view->errorText().toStdString();
        EXPECT_EQ(view->pixmap().size(), c.size);
        if (c.sideways) {
            EXPECT_TRUE(upright(view->pixmap().toImage()));
        }
    }

    // Covering its box at one side fixed, the picture may be drawn as wide as the layout makes it:
    // it is kept at a screen's width, never one to be enlarged.
    int screenWidth = 0;
    for (const QScreen *s : QGuiApplication::screens())
        screenWidth = std::max(screenWidth, s->size().width());
    std::unique_ptr<SafeImageView> covering(
        SafeImage::network(url("/big.jpg"), {.height = 60, .fit = Qt::KeepAspectRatioByExpanding}));
    ASSERT_TRUE(settled(covering.get()));
    EXPECT_EQ(covering->pixmap().width(), std::min(2000, screenWidth));

    // Shown at its own size (a viewer that zooms it), a photo past what the reader holds is reduced
    // to the most it holds, its shape kept.
    std::unique_ptr<SafeImageView> own(SafeImage::network(url("/big.jpg"), {}));
    ASSERT_TRUE(settled(own.get()));
    ASSERT_EQ(own->state(), SafeImageView::State::Shown);
    const QSize ownSize = own->pixmap().size();
    EXPECT_LE(qint64(ownSize.width()) * ownSize.height() * 4, qint64(4) * 1024 * 1024);
    EXPECT_GE(ownSize.width(), 1000);
    EXPECT_NEAR(ownSize.width() / double(ownSize.height()), 4 / 3.0, 0.01);

    // The lazy image (200 x 100) likewise.
    LazyLoadImage lazyBig(url("/big.jpg"));
    LazyLoadImage lazySideways(url("/sideways.jpg"));
    for (LazyLoadImage *lazy : {&lazyBig, &lazySideways}) {
        ASSERT_TRUE(settled(lazy));
        EXPECT_EQ(lazy->state(), LazyLoadImage::State::Shown);
    }
    EXPECT_EQ(lazyBig.pixmap().size(), QSize(200, 150));
    EXPECT_TRUE(upright(lazySideways.pixmap().toImage()));
}

// A photo to upload is reduced while it is read: one past what the reader holds at all (a phone
// photo of 48 megapixels) went up unchanged, at its full size and unturned.
TEST(PhotoPreparationTest, ALargePhotoIsReducedAndTurnedUpright) {
    const ReaderLimit limit(4);
    QImage wide(2400, 1600, QImage::Format_RGB32);
    wide.fill(Qt::green);
    const QByteArray plain = kit_a2_images_test::encoded(wide, "JPEG");
    const QByteArray sideways = sidewaysPhoto({2400, 1200});
    struct Case {
        const char *name;
        QByteArray input;
        int maxSide; // 0: the upload width
        QSize size;
    };
    const Case cases[] = {
        {"wide", plain, 0, {600, 400}},
        {"sideways", sideways, 0, {600, 1200}},
        {"wide within 300", plain, 300, {300, 200}},
        {"sideways within 300", sideways, 300, {150, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out = testutil::await(c.maxSide ? ImageOrientationFix::fitWithin(c.input, c.maxSide)
                                                         : ImageOrientationFix::fixOrientationAndResize(c.input), testutil::scaledWaitMs(30000));
        ASSERT_FALSE(out == c.input) << "went up as it was";
        QByteArray copy = out;
        QBuffer buf(&copy);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf);
        reader.setAutoTransform(false); // the pixels themselves stand upright
        const QImage img = reader.read();
        EXPECT_EQ(img.size(), c.size);
        if (c.input == sideways) {
            EXPECT_TRUE(upright(img));
        }
    }
}

TEST(KitSafeImageGuard, PicturesAndTheirChildrenKeepTrueColours) {
    QWidget plain;
    auto *child = new QWidget(SafeImage::guard(new QWidget(&plain)));
    EXPECT_FALSE(SafeImage::isGuarded(&plain));
    EXPECT_TRUE(SafeImage::isGuarded(child));
    KNetworkFadeImage fade("");
    EXPECT_TRUE(SafeImage::isGuarded(&fade));
}

// Photos the kit paints itself (the avatars of a list's rows, a learner's card) show in their true
// colours in dark mode, as pictures in their own widgets do, not as a negative.
class KitPaintedPhotosInDarkMode : public BackendTest {
protected:
    void TearDown() override {
        PersonListView::setPhotoSource({});
        BackendTest::TearDown();
    }
};

TEST_F(KitPaintedPhotosInDarkMode, ShowTheirTrueColours) {
    const QColor photoColour(200, 40, 30), negative(55, 215, 225);
    QPixmap photo(64, 64);
    photo.fill(photoColour);
    PersonListView::setPhotoSource([photo](const QString &, std::function<void()>) { return photo; });
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget window;
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    auto *list = new PersonListView();
    KPersonRow row;
    row.title = QStringLiteral("Zoe Steyn");
    row.photoUrl = QStringLiteral("https://school.example/zoe.png");
    list->setRows({row});
    list->setFixedHeight(80);
    col->addWidget(list);
    auto *card = new KCardName(Qt::white, {{{QStringLiteral("desc"), QStringLiteral("Zoe Steyn")}}}, row.photoUrl, nullptr);
    col->addWidget(card);
    auto *overlay = new DarkModeOverlay(content, &window, &window);
    (new QVBoxLayout(&window))->addWidget(overlay);
    window.resize(320, 360);
    window.show();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.themeMode.set(dark ? ThemeController::Mode::Dark : ThemeController::Mode::Light);
        const QImage shot = window.grab().toImage();
        const auto pixelsOf = [&](QWidget *part, const QColor &c) {
            const QRect r(part->mapTo(&window, QPoint(0, 0)) * shot.devicePixelRatio(), part->size() * shot.devicePixelRatio());
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    n += shot.pixelColor(x, y) == c;
            return n;
        };
        for (QWidget *part : {static_cast<QWidget *>(list), static_cast<QWidget *>(card)}) {
            SCOPED_TRACE(part->metaObject()->className());
            EXPECT_GT(pixelsOf(part, photoColour), 100);
            EXPECT_EQ(pixelsOf(part, negative), 0);
        }
    }
}

TEST(KitSafeImageGuard, GalleryHasTheHeaderAndImageSections) {
    KitGallery::registerAll();
    QStringList names;
    for (const auto &s : KitGallery::sections())
        names << s.name;
    EXPECT_TRUE(names.contains("Floating and collapsed headers"));
    EXPECT_TRUE(names.contains("Safe and lazy images"));
}
