#include "core/clock.h"
#include "test_pictures.h"
#include "utils/off_thread_reader.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/builders/k_network_fade_image.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "stand_in_backend.h"
#include "image_cache_root.h"
#include "test_util.h"

namespace kit_a_image_cache_test {
QByteArray pngBytes() {
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// A phone-sized photo (4000 x 3000).
QByteArray largeJpeg() { return testutil::pictureBytes(Qt::darkGreen); }

struct ImageCacheTest : ::testing::Test {
    QTemporaryDir dir;
    testutil::ImageCacheRoot images{dir.path()};
    StandInBackend backend;
    void SetUp() override {
        Clock::setManual(QDateTime(QDate(2025, 5, 1), QTime(10, 0)));
        ASSERT_TRUE(backend.start());
        backend.setFallback([](const StandInRequest &) {
            StandInReply r;
            r.body = pngBytes();
            r.contentType = "image/png";
            return r;
        });
    }
    void TearDown() override {
        KNetworkFadeImage::setResolver({});
        KNetworkFadeImage::setCache(nullptr);
        Clock::reset();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(backend.port()); }
};
} // namespace kit_a_image_cache_test
using kit_a_image_cache_test::ImageCacheTest;

TEST(KitImageCacheKey, CredentialsNeverReachTheKey) {
    struct Row { const char *url; const char *key; };
    const Row rows[] = {
        {"https://h.test/media/1/a.png?token=abc123", "https://h.test/media/1/a.png"},
        {"https://h.test/a.png?w=200&access_token=x&sessionToken=y&h=100", "https://h.test/a.png?w=200&h=100"},
        {"https://user:pw@h.test/a.png#frag", "https://h.test/a.png"},
        {"https://h.test/a.png?design=1", "https://h.test/a.png?design=1"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DiskImageCache::cacheKeyFor(QUrl(r.url)), QString::fromLatin1(r.key)) << r.url;
}

TEST_F(ImageCacheTest, StoresWithoutTokenServesFromDiskUntilStaleAndEmpties) {
    DiskImageCache cache({"test_cache", 60, 2, {{"Accept", "image/*"}}});
    const QUrl url(base() + "/media/a.png?token=SECRET-TOKEN");
    const QByteArray first = testutil::await(cache.getFile(url));
    EXPECT_EQ(first, kit_a_image_cache_test::pngBytes());
    ASSERT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(backend.requests()[0].header("Accept"), "image/*");
    Clock::advance(DiskImageCache::kIndexSaveDelayMs); // the index is written a moment later
    ASSERT_TRUE(testutil::waitUntil([&] { return QFile::exists(cache.indexPath()); }));
    QFile index(cache.indexPath());
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray stored = index.readAll();
    EXPECT_FALSE(stored.contains("SECRET-TOKEN"));
    EXPECT_TRUE(stored.contains("/media/a.png"));

    // Another token for the same picture is the same entry, served from disk.
    testutil::await(cache.getFile(QUrl(base() + "/media/a.png?token=OTHER")));
    EXPECT_EQ(backend.requests().size(), 1);
    Clock::advance(61 * 1000); // stale: fetched again
    testutil::await(cache.getFile(url));
    EXPECT_EQ(backend.requests().size(), 2);

    testutil::await(cache.getFile(QUrl(base() + "/b.png")));
    testutil::await(cache.getFile(QUrl(base() + "/c.png")));
    EXPECT_EQ(cache.fileCount(), 2); // the least recently used went

    DiskImageCache::emptyAll(); // sign-out
    EXPECT_EQ(cache.fileCount(), 0);
    // An index write still on the worker can land after the removal; the queued removal follows it.
    // Looked at once the worker is done: the file may be gone, come back and go again before.
    ASSERT_TRUE(OffThreadReader::pool()->waitForDone(5000));
    EXPECT_FALSE(QFile::exists(cache.indexPath()));
    EXPECT_TRUE(cache.cachedFile(QUrl(base() + "/b.png")).isEmpty());
}

// A host that answers a picture with a page ("200 OK", maintenance text) is not cached as the
// picture: once the host serves it again, the next load (or the page's retry) gets it.
TEST_F(ImageCacheTest, APageInsteadOfAPictureIsNotKept) {
    bool down = true;
    backend.setFallback([&down](const StandInRequest &) {
        StandInReply r;
        r.body = down ? QByteArray("<html><body>Down for maintenance</body></html>") : kit_a_image_cache_test::pngBytes();
        r.contentType = down ? "text/html" : "image/png";
        return r;
    });
    DiskImageCache cache({"page_cache", 3600, 10, {}});
    const QUrl url(base() + "/learner/8.png");
    EXPECT_TRUE(testutil::await(cache.getFile(url)).startsWith("<html>")); // handed over as it came
    EXPECT_EQ(cache.fileCount(), 0);
    EXPECT_TRUE(cache.cachedFile(url).isEmpty());
    down = false;
    EXPECT_EQ(testutil::await(cache.getFile(url)), kit_a_image_cache_test::pngBytes());
    EXPECT_EQ(backend.requests().size(), 2);
    EXPECT_EQ(cache.fileCount(), 1);
}

// A picture still downloading when the caches are emptied at sign-out is handed to the page that
// asked for it but not stored for the next user of the computer.
TEST_F(ImageCacheTest, APictureArrivingAfterTheCacheWasEmptiedIsNotStored) {
    backend.setFallback([](const StandInRequest &) {
        StandInReply r;
        r.body = kit_a_image_cache_test::pngBytes();
        r.contentType = "image/png";
        r.delayMs = 300;
        return r;
    });
    DiskImageCache cache({"late_cache", 3600, 10, {}});
    const QUrl url(base() + "/learner/7.png");
    auto download = cache.getFile(url);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests().size() == 1; }, testutil::scaledWaitMs(5000)));
    DiskImageCache::emptyAll(); // sign-out
    EXPECT_EQ(testutil::await(std::move(download)), kit_a_image_cache_test::pngBytes());
    EXPECT_EQ(cache.fileCount(), 0);
    EXPECT_TRUE(cache.cachedFile(url).isEmpty());
    EXPECT_TRUE(QDir(cache.folder()).entryList(QDir::Files).isEmpty());
    // A download begun after the emptying is stored as before.
    testutil::await(cache.getFile(url));
    EXPECT_EQ(cache.fileCount(), 1);
}

// A page of photos arriving together writes the index once, after the burst, not once per photo;
// the pictures and the index are still there for the next run.
TEST_F(ImageCacheTest, ABurstOfPicturesWritesTheIndexOnceAndIsServedAfterARestart) {
    constexpr int kPictures = 50;
    const auto address = [this](int i) { return QUrl(base() + QStringLiteral("/learner/%1.png").arg(i)); };
    {
        DiskImageCache cache({"burst_cache", 3600, 100, {}});
        for (int i = 0; i < kPictures; ++i)
            ASSERT_EQ(testutil::await(cache.getFile(address(i))), kit_a_image_cache_test::pngBytes());
        EXPECT_EQ(cache.indexSaves(), 0);
        Clock::advance(DiskImageCache::kIndexSaveDelayMs);
        EXPECT_EQ(cache.indexSaves(), 1);
        testutil::await(cache.getFile(address(kPictures))); // a late one: written when the cache goes
        EXPECT_EQ(cache.indexSaves(), 1);
    }
    DiskImageCache again({"burst_cache", 3600, 100, {}});
    for (int i = 0; i <= kPictures; ++i)
        EXPECT_EQ(again.cachedFile(address(i)), kit_a_image_cache_test::pngBytes()) << i;
    EXPECT_EQ(backend.requests().size(), kPictures + 1);
    EXPECT_EQ(QDir(again.folder()).entryList(QDir::Files).size(), kPictures + 1); // no leftover part files
}

// Pictures the index does not name (the program ended before it wrote the index, a part file cut
// off by a crash, an index that no longer reads) are removed when the cache is next used, so they
// do not pile up beyond the cache's limit run after run; what the index names is still served.
TEST_F(ImageCacheTest, PicturesTheIndexDoesNotNameAreRemoved) {
    const QUrl kept(base() + "/kept.png");
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged index" : "index");
        QString folder;
        {
            DiskImageCache cache({"orphans", 3600, 10, {}});
            testutil::await(cache.getFile(kept));
            folder = cache.folder();
        }
        for (const char *name : {"0123456789abcdef0123456789abcdef01234567", "feedface.part"}) {
            QFile f(folder + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kit_a_image_cache_test::pngBytes());
        }
        if (damaged) {
            QFile index(dir.filePath("orphans.json"));
            ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write("{\"http://");
        }
        DiskImageCache again({"orphans", 3600, 10, {}});
        EXPECT_EQ(again.cachedFile(kept).isEmpty(), damaged);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), damaged ? 0 : 1);
        again.emptyCache();
    }
}

// A full cache makes room by the picture used longest ago, also after a restart: a picture
// fetched long ago and shown every day since is kept, one fetched later and not shown again goes.
TEST_F(ImageCacheTest, TheNextRunEvictsThePictureUsedLongestAgo) {
    const QUrl daily(base() + "/daily.png"), once(base() + "/once.png"), next(base() + "/next.png");
    {
        DiskImageCache cache({"lru_cache", 30 * 86400, 2, {}});
        testutil::await(cache.getFile(daily));
        Clock::advance(60'000);
        testutil::await(cache.getFile(once));
        Clock::advance(DiskImageCache::kIndexSaveDelayMs);
        Clock::advance(86'400'000);
        EXPECT_FALSE(cache.cachedFile(daily).isEmpty());
    }
    DiskImageCache again({"lru_cache", 30 * 86400, 2, {}});
    testutil::await(again.getFile(next));
    EXPECT_FALSE(again.cachedFile(daily).isEmpty());
    EXPECT_TRUE(again.cachedFile(once).isEmpty());
}

TEST_F(ImageCacheTest, FadeImageUsesTheAlternativePathAndRetriesAnEmptyPath) {
    DiskImageCache cache({"fade_cache", 60, 10, {}});
    KNetworkFadeImage::setCache(&cache);
    QStringList resolved;
    KNetworkFadeImage::setResolver([&](QString path) -> QCoro::Task<QString> {
        resolved << path;
        co_return base() + path;
    });
    KNetworkFadeImage img("/first.png", {.alternativePath = "/second.png"});
    ASSERT_TRUE(testutil::waitUntil([&] { return img.state() == KNetworkFadeImage::State::Shown; }));
    EXPECT_EQ(resolved, QStringList{"/second.png"});
    img.setFit(Qt::IgnoreAspectRatio);
    img.setRadius(12);
    EXPECT_EQ(img.loadCount(), 1); // fit and radius only redraw

    KNetworkFadeImage empty("");
    EXPECT_EQ(empty.state(), KNetworkFadeImage::State::Failed);
    EXPECT_EQ(empty.errorText(), "ImageLoadException: No image URL provided");
    EXPECT_EQ(empty.findChild<QLabel *>("imageNotAvailable")->text(), "Image not available");
    empty.findChild<QToolButton *>("imageRetry")->click();
    EXPECT_EQ(empty.loadCount(), 2);
    EXPECT_EQ(empty.state(), KNetworkFadeImage::State::Failed);

    // A small image keeps what fits of the error display, the words going first; growing brings
    // them back.
    empty.show();
    struct Case {
        QSize size;
        bool text, retry;
    };
    for (const Case &c : {Case{{40, 40}, false, false}, Case{{80, 120}, false, true}, Case{{300, 200}, true, true},
                          Case{{40, 40}, false, false}}) {
        empty.resize(c.size);
        EXPECT_EQ(!empty.findChild<QLabel *>("imageNotAvailable")->isHidden(), c.text) << c.size.width();
        EXPECT_EQ(!empty.findChild<QToolButton *>("imageRetry")->isHidden(), c.retry) << c.size.width();
    }
    KNetworkFadeImage small("", {}, nullptr);
    small.resize(40, 40);
    small.retry(); // a fresh error display fits the present size at once
    EXPECT_TRUE(small.findChild<QLabel *>("imageNotAvailable")->isHidden());

    KNetworkFadeImage::setResolver([](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("socket closed");
        co_return QString();
    });
    KNetworkFadeImage broken("/x.png", {.fallback = [] { return new QLabel("fallback"); }});
    EXPECT_EQ(broken.state(), KNetworkFadeImage::State::Failed);
    EXPECT_EQ(broken.errorText(), "Failed to load image");
    EXPECT_EQ(broken.findChild<QLabel *>()->text(), "fallback");
}

TEST_F(ImageCacheTest, FadeImageKeepsALargePhotoAtTheSizeShownAndScalesItOncePerSize) {
    const QByteArray big = kit_a_image_cache_test::largeJpeg();
    backend.setFallback([big](const StandInRequest &) {
        StandInReply r;
        r.body = big;
        r.contentType = "image/jpeg";
        return r;
    });
    DiskImageCache cache({"fade_cache", 60, 10, {}});
    KNetworkFadeImage::setCache(&cache);
    KNetworkFadeImage::setResolver([this](QString path) -> QCoro::Task<QString> { co_return base() + path; });
    KNetworkFadeImage img("/card.jpg");
    img.resize(200, 100);
    img.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return img.state() == KNetworkFadeImage::State::Shown; }));
    const qreal dpr = img.devicePixelRatioF();
    EXPECT_EQ(img.pictureSize(), (QSizeF(200, 150) * dpr).toSize()); // covers the box, not 4000 x 3000
    // Every frame of the fade, and repaints after it, draw the same scaled copy.
    EXPECT_FALSE(testutil::waitUntil(
        [&] {
            img.repaint();
            return img.rescaleCount() > 1;
        },
        400));
    EXPECT_EQ(img.rescaleCount(), 1);
    // Growing decodes more detail from the kept bytes; the fit changes only the copy drawn.
    img.resize(400, 200);
    ASSERT_TRUE(testutil::waitUntil([&] { return img.pictureSize() == (QSizeF(400, 300) * dpr).toSize(); }));
    img.repaint();
    const int copies = img.rescaleCount();
    img.setFit(Qt::KeepAspectRatioByExpanding);
    img.repaint();
    img.repaint();
    EXPECT_EQ(img.rescaleCount(), copies + 1);
    EXPECT_EQ(img.loadCount(), 1);
}
