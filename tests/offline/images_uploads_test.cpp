#include "offline_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <vector>

#include "core/console.h"
#include "read_only_path.h"
#include "turn_watch.h"
#include "utils/connectivity_service.h"
#include "utils/failed_api_tracker.h"
#include "utils/files/stored_files.h"
#include "utils/files/upload_to_server.h"
#include "utils/image_cache/app_image_cache.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/files/stored_file_viewer.h"
#include "widgets/offline/offline_banner.h"
#include "widgets/offline/queue_details_sheet.h"

namespace images_uploads_test {

class ImageCache : public OfflineFixture {
protected:
    void SetUp() override {
        OfflineFixture::SetUp();
        AppImageCache::resetForTests();
    }
    void TearDown() override {
        AppImageCache::resetForTests();
        OfflineFixture::TearDown();
    }
    QString url(const QString &path) { return testutil::await(AppImageCache::getImageUrl(path)); }
    StandInReply head(int status, const QByteArray &etag = "\"e1\"") {
        StandInReply r;
        r.status = status;
        r.body = "";
        r.contentType = "image/png";
        r.headers = {{"ETag", etag}, {"Last-Modified", "Mon, 02 Mar 2026 08:00:00 GMT"}};
        return r;
    }
    int heads() const {
        int n = 0;
        for (const auto &r : backend.requests())
            n += r.method == "HEAD";
        return n;
    }
    // Stores the addresses and metadata of 5,000 learners' photos ("/learners/photos/<n>.jpg") as
    // the cache keeps them; answers the addresses' base.
    std::string storeFiveThousandPictures() {
        const std::string base = (backend.origin() + "/api_web/assets/images").toStdString();
        const std::string updated = Clock::now().toString(Qt::ISODateWithMs).toStdString();
        Json urls = Json::object();
        Json metas = Json::object();
        for (int i = 0; i < 5000; ++i) {
            const std::string path = "/learners/photos/" + std::to_string(i) + ".jpg";
            urls.get_ref<Json::object_t &>().emplace_back(path, base + path + "?v=1767430000000");
            metas.get_ref<Json::object_t &>().emplace_back(
                path, Json{{"updated", updated}, {"type", "http"}, {"lastModified", "Mon, 02 Mar 2026 08:00:00 GMT"}, {"etag", "\"e1\""}});
        }
        KvStore::instance().setValue(AppImageCache::kUrlKey, urls);
        KvStore::instance().setValue(AppImageCache::kMetaKey, metas);
        return base;
    }
};

TEST_F(ImageCache, AnAddressCarryingACredentialIsNeverStored) {
    backend.replyWith("/api_web/assets/images/learners/6.png", [&](const StandInRequest &) { return head(200); });
    for (const QString &path : {QStringLiteral("/learners/6.png?sig=s3cr3t"), QStringLiteral("/learners/6.png?access_token=s3cr3t")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(url(path).contains("s3cr3t")); // the picture still loads
        EXPECT_FALSE(AppImageCache::getCachedUrl(path));
    }
    Clock::advance(AppImageCache::kStoreAfterMs);
    for (const char *key : {AppImageCache::kUrlKey, AppImageCache::kMetaKey})
        EXPECT_FALSE(QString::fromUtf8(dumpJson(KvStore::instance().value(key))).contains("s3cr3t")) << key;
}

TEST_F(ImageCache, VersionParameterRules) {
    const QString base = backend.origin() + "/api_web/assets/images";
    backend.replyWith("/api_web/assets/images/learners/5.png", [&](const StandInRequest &) { return head(200); });
    // Already versioned: unchanged, no request, no entry.
    EXPECT_EQ(url(base + "/x.png?v=12"), base + "/x.png?v=12");
    EXPECT_EQ(heads(), 0);
    EXPECT_FALSE(AppImageCache::getCachedUrl(base + "/x.png?v=12"));

    // First lookup: versioned; within 60 s the cached address without a request.
    const QString first = url("/learners/5.png");
    EXPECT_EQ(first, base + "/learners/5.png?v=" + QString::number(Clock::nowMs()));
    EXPECT_EQ(heads(), 1);
    Clock::advance(30000);
    EXPECT_EQ(url("/learners/5.png"), first);
    EXPECT_EQ(heads(), 1);
    // After 60 s: validated again; unchanged keeps the cached address.
    Clock::advance(40000);
    EXPECT_EQ(url("/learners/5.png"), first);
    EXPECT_EQ(heads(), 2);
    // Unchanged but cached more than 2 hours ago: stored again without a version.
    Clock::advance(3 * 3600 * 1000);
    EXPECT_EQ(url("/learners/5.png"), base + "/learners/5.png");
    // Changed on the server: a new version.
    backend.replyWith("/api_web/assets/images/learners/5.png", [&](const StandInRequest &) { return head(200, "\"e2\""); });
    Clock::advance(61000);
    EXPECT_EQ(url("/learners/5.png"), base + "/learners/5.png?v=" + QString::number(Clock::nowMs()));

    // A query already present gets "&v=".
    backend.replyWith("/logo.png", [&](const StandInRequest &) { return head(200); });
    EXPECT_EQ(url(backend.origin() + "/logo.png?size=2"), backend.origin() + "/logo.png?size=2&v=" + QString::number(Clock::nowMs()));

    // 404: the plain address without a cache; the cached one with it.
    backend.replyWith("/api_web/assets/images/gone.png", [&](const StandInRequest &) { return head(404); });
    EXPECT_EQ(url("/gone.png"), base + "/gone.png");
    Clock::advance(61000);
    backend.replyWith("/api_web/assets/images/learners/5.png", [&](const StandInRequest &) { return head(404); });
    EXPECT_TRUE(url("/learners/5.png").contains("?v="));

    // Storage-bucket paths fail here without a cached address.
    EXPECT_ANY_THROW(url("gs://bucket/a.png"));
    // Clean-up after 24 hours drops entries older than 2 hours.
    AppImageCache::initialize();
    Clock::advance(AppImageCache::kCleanupMs);
    EXPECT_TRUE(KvStore::instance().value(AppImageCache::kUrlKey).empty());
}

// A stored path that merely begins with "http" is looked up on the platform's image host like any
// other path; only a whole web address is asked for as it is.
TEST_F(ImageCache, OnlyAWholeWebAddressIsAskedForAsItIs) {
    const QString base = backend.origin() + "/api_web/assets/images";
    for (const char *path : {"httpfoo.png", "http:/x.png", "https:evil.png"}) {
        SCOPED_TRACE(path);
        QString asked;
        backend.replyWith(QStringLiteral("/api_web/assets/images") + path, [&](const StandInRequest &r) {
            asked = r.path;
            return head(200);
        });
        EXPECT_EQ(url(path), base + path + "?v=" + QString::number(Clock::nowMs()));
        EXPECT_EQ(asked, QStringLiteral("/api_web/assets/images") + path);
    }
    backend.replyWith("/crest.png", [&](const StandInRequest &) { return head(200); });
    EXPECT_EQ(url(backend.origin() + "/crest.png"), backend.origin() + "/crest.png?v=" + QString::number(Clock::nowMs()));
}

// A picture's address still being looked up when the address cache is emptied (sign-out, a school
// switch) is answered to the page that asked but not kept for the next session.
TEST_F(ImageCache, ALookupEndingAfterTheCacheWasEmptiedIsNotStored) {
    backend.replyWith("/api_web/assets/images/late.png", [&](const StandInRequest &) { return head(200); });
    backend.hold("/api_web/assets/images/late.png"); // answered only once the cache is emptied
    auto lookup = AppImageCache::getImageUrl("/late.png");
    ASSERT_TRUE(testutil::waitUntil([&] { return heads() == 1; }, testutil::scaledWaitMs(5000)));
    AppImageCache::clearCache();
    backend.release("/api_web/assets/images/late.png");
    EXPECT_FALSE(testutil::await(std::move(lookup)).isEmpty());
    EXPECT_FALSE(AppImageCache::getCachedUrl("/late.png"));
    EXPECT_EQ(KvStore::instance().value(AppImageCache::kUrlKey), Json::object());
    // A lookup begun after the emptying is kept as before.
    url("/late.png");
    EXPECT_TRUE(AppImageCache::getCachedUrl("/late.png"));
}

TEST_F(ImageCache, TimeoutAndSharedLookupsAndLimit) {
    // Concurrent lookups of one path share one request.
    backend.replyWith("/api_web/assets/images/a.png", [&](const StandInRequest &) {
        StandInReply r = head(200);
        r.delayMs = 100;
        return r;
    });
    auto t1 = AppImageCache::getImageUrl("/a.png");
    auto t2 = AppImageCache::getImageUrl("/a.png");
    const QString u1 = testutil::await(std::move(t1));
    const QString u2 = testutil::await(std::move(t2));
    EXPECT_EQ(u1, u2);
    EXPECT_EQ(heads(), 1);

    // Eleven lookups: ten run, the eleventh waits for a slot.
    for (int i = 0; i < 11; ++i)
        backend.replyWith(QString("/api_web/assets/images/p%1.png").arg(i), [&](const StandInRequest &) {
            StandInReply r = head(200);
            r.delayMs = 300;
            return r;
        });
    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < 11; ++i)
        tasks.push_back(AppImageCache::getImageUrl(QString("/p%1.png").arg(i)));
    EXPECT_EQ(AppImageCache::running(), 10);
    for (auto &t : tasks)
        testutil::await(std::move(t));
    EXPECT_EQ(AppImageCache::running(), 0);

    // A time-out with nothing cached fails with "Connection timeout".
    backend.replyWith("/api_web/assets/images/slow.png", [&](const StandInRequest &) { return head(200); });
    backend.hold("/api_web/assets/images/slow.png"); // never answered before the time-out
    auto slow = AppImageCache::getImageUrl("/slow.png");
    ASSERT_TRUE(testutil::waitUntil([&] { return heads() == 13; }));
    Clock::advance(AppImageCache::kHeadTimeoutMs);
    try {
        testutil::await(std::move(slow));
        ADD_FAILURE() << "no time-out";
    } catch (const ImageLoadException &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "ImageLoadException: Connection timeout");
    }
    backend.release("/api_web/assets/images/slow.png");
}

// A page of a hundred pictures among thousands cached looks each up in the maps held in memory: a
// copy of both maps out of the store at every look-up held the window for the whole page. The maps
// are stored once for the page, shortly after it (copied and compared into the store for each
// picture, they held it again), and what another writer stores under their keys is read next.
TEST_F(ImageCache, APageOfPicturesAmongThousandsCachedDoesNotHoldTheWindow) {
    const std::string base = storeFiveThousandPictures();
    QStringList page;
    for (int i = 0; i < 100; ++i) {
        page << QString("/learners/photos/%1.jpg").arg(i * 47);
        backend.replyWith("/api_web/assets/images" + page.last(), [&](const StandInRequest &) { return head(200); });
    }

    // The maps are read from the store at the first look-up of a run (one not on the page).
    EXPECT_TRUE(AppImageCache::getCachedUrl("/learners/photos/1.jpg"));
    // Counted, not timed: a loaded machine takes a time budget's worth of the window's thread
    // without the fault.
    const quint64 copiesBefore = AppImageCache::mapCopiesOnThisThread();
    std::vector<QCoro::Task<QString>> shown;
    for (const QString &path : page)
        shown.push_back(AppImageCache::getImageUrl(path));
    QStringList answered;
    for (auto &t : shown)
        answered << testutil::await(std::move(t));
    EXPECT_EQ(AppImageCache::mapCopiesOnThisThread() - copiesBefore, 0u) << "the page read or copied a map on the window's thread";
    EXPECT_EQ(heads(), 100);
    EXPECT_EQ(answered.first(), QString::fromStdString(base) + "/learners/photos/0.jpg?v=1767430000000");
    EXPECT_EQ(answered.last(), QString::fromStdString(base) + "/learners/photos/4653.jpg?v=1767430000000");

    // New entries resolved together are stored once, after the stored ones, and answered meanwhile.
    int stores = 0;
    QObject context;
    QObject::connect(&KvStore::instance(), &KvStore::changed, &context, [&stores](const QString &key) {
        stores += key == QLatin1String(AppImageCache::kUrlKey) || key == QLatin1String(AppImageCache::kMetaKey) ? 1 : 0;
    });
    for (const char *path : {"/new0.png", "/new.png"})
        AppImageCache::cacheUrl(path, QString::fromStdString(base) + path, Json{{"type", "http"}, {"etag", "\"n\""}});
    EXPECT_EQ(AppImageCache::getCachedUrl("/new.png"), QString::fromStdString(base) + "/new.png");
    EXPECT_EQ(stores, 0);
    Clock::advance(AppImageCache::kStoreAfterMs);
    EXPECT_EQ(stores, 2); // each map once
    const Json stored = KvStore::instance().value(AppImageCache::kUrlKey);
    EXPECT_EQ(stored.size(), 5002u);
    EXPECT_EQ(std::prev(stored.end()).key(), "/new.png");
    EXPECT_EQ(AppImageCache::getCachedUrl("/new.png"), QString::fromStdString(base) + "/new.png");
    // Another writer of the stored maps is read, not the maps held before.
    Json moved = stored;
    moved["/learners/photos/7.jpg"] = base + "/moved.jpg";
    KvStore::instance().setValue(AppImageCache::kUrlKey, moved);
    EXPECT_EQ(AppImageCache::getCachedUrl("/learners/photos/7.jpg"), QString::fromStdString(base) + "/moved.jpg");
    KvStore::instance().remove(AppImageCache::kMetaKey);
    EXPECT_FALSE(AppImageCache::getCachedUrl("/learners/photos/7.jpg"));
    EXPECT_FALSE(AppImageCache::getCachedUrl("/new.png"));
}

// Storing the maps after a burst of pictures among thousands cached: each store copied both maps
// into the store and again for its writer, and freed the values replaced, on the window's thread
// (some 26 ms a burst; now 0 to 3). The cache reads and copies no map there, and the quickest of the
// bursts' stores takes the window less than half the time a copy did: a loaded machine slows some
// turns, seldom every one. What is stored, and what is on the disk once the writer is done, is as
// before: the maps as the cache holds them, a changed entry where it was, a new one last; the cache
// goes on answering from them, burst after burst.
TEST_F(ImageCache, StoringTheMapsAfterABurstDoesNotHoldTheWindow) {
    const std::string base = storeFiveThousandPictures();
    KvStore::instance().flush();
    backend.replyWith("/api_web/assets/images/learners/photos/9.jpg", [&](const StandInRequest &) { return head(200); });
    url("/learners/photos/9.jpg"); // the maps read as a run's first picture reads them
    qint64 quickestStoreMs = std::numeric_limits<qint64>::max();
    for (int burst = 0; burst < 3; ++burst) {
        SCOPED_TRACE(burst);
        const std::string added = "/burst" + std::to_string(burst) + ".png";
        const std::string changed = "/learners/photos/" + std::to_string(100 + burst) + ".jpg";
        Clock::advance(1000);
        const quint64 copiesBefore = AppImageCache::mapCopiesOnThisThread();
        AppImageCache::cacheUrl(QString::fromStdString(changed), QString::fromStdString(base + changed + "?v=2"), Json{{"type", "http"}, {"etag", "\"e2\""}});
        AppImageCache::cacheUrl(QString::fromStdString(added), QString::fromStdString(base + added), Json{{"type", "http"}, {"etag", "\"n\""}});
        const std::string resolvedAt = Clock::now().toString(Qt::ISODateWithMs).toStdString();
        testutil::CpuStopwatch storing;
        storing.start();
        Clock::advance(AppImageCache::kStoreAfterMs); // the maps are stored
        quickestStoreMs = std::min(quickestStoreMs, storing.elapsedMs());
        EXPECT_EQ(AppImageCache::mapCopiesOnThisThread() - copiesBefore, 0u) << "the burst read or copied a map on the window's thread";
        KvStore::instance().flush();
        const Json urls = KvStore::instance().value(AppImageCache::kUrlKey);
        const Json metas = KvStore::instance().value(AppImageCache::kMetaKey);
        ASSERT_EQ(urls.size(), 5001u + burst);
        ASSERT_EQ(metas.size(), 5001u + burst);
        EXPECT_EQ(std::prev(urls.end()).key(), added);
        EXPECT_EQ(std::prev(metas.end()).key(), added);
        EXPECT_EQ(std::next(urls.begin(), 100 + burst).key(), changed);
        EXPECT_EQ(urls[changed], base + changed + "?v=2");
        EXPECT_EQ(metas[changed]["etag"], "\"e2\"");
        EXPECT_EQ(metas[changed]["updated"], resolvedAt);
        EXPECT_EQ(urls["/learners/photos/4999.jpg"], base + "/learners/photos/4999.jpg?v=1767430000000");
        // The file holds what the store does, and the cache answers from the same maps.
        EXPECT_EQ(testutil::await(KvStore::instance().valueOffThread(AppImageCache::kUrlKey)), urls);
        EXPECT_EQ(testutil::await(KvStore::instance().valueOffThread(AppImageCache::kMetaKey)), metas);
        EXPECT_EQ(AppImageCache::getCachedUrl(QString::fromStdString(changed)), QString::fromStdString(base + changed + "?v=2"));
        EXPECT_EQ(AppImageCache::getCachedUrl(QString::fromStdString(added)), QString::fromStdString(base + added));
        EXPECT_EQ(AppImageCache::getCachedUrl("/learners/photos/4999.jpg"), QString::fromStdString(base) + "/learners/photos/4999.jpg?v=1767430000000");
    }
    EXPECT_LT(quickestStoreMs, testutil::stallBudgetMs(10)) << "storing the maps held the window " << quickestStoreMs << " ms";
    // Read afresh, the maps are as the cache held them.
    AppImageCache::resetForTests();
    EXPECT_EQ(AppImageCache::getCachedUrl("/burst2.png"), QString::fromStdString(base) + "/burst2.png");
    EXPECT_EQ(AppImageCache::getCachedUrl("/learners/photos/100.jpg"), QString::fromStdString(base) + "/learners/photos/100.jpg?v=2");
}

// Pictures whose checks with the server were out when another writer stored the maps (thousands of
// entries each): the maps are read again off the window's thread when the answers come, as for a
// run's first picture, and the first store after them prints the spare copy made there. Read and
// copied on the window's thread, the two maps held it some 8 ms, and the spare as long again at the
// store; now neither the answers nor the store read or copy a map there (counted, not timed). What
// the other writer stored is kept, and the pictures are added to it.
TEST_F(ImageCache, PicturesAnsweredAfterAnotherWriteOfTheMapsDoNotHoldTheWindow) {
    const std::string base = storeFiveThousandPictures();
    KvStore::instance().flush();
    backend.replyWith("/api_web/assets/images/learners/photos/9.jpg", [&](const StandInRequest &) { return head(200); });
    url("/learners/photos/9.jpg"); // the maps held
    QStringList late;
    for (int i = 0; i < 3; ++i) {
        late << QString("/late/%1.png").arg(i);
        backend.replyWith("/api_web/assets/images" + late.last(), [&](const StandInRequest &) { return head(200, "\"late\""); });
        backend.hold("/api_web/assets/images" + late.last()); // answered only once the maps are written again
    }
    std::vector<QCoro::Task<QString>> shown;
    for (const QString &path : late)
        shown.push_back(AppImageCache::getImageUrl(path));
    ASSERT_TRUE(testutil::waitUntil([&] { return heads() == 4; }));
    Json moved = KvStore::instance().value(AppImageCache::kUrlKey);
    moved["/learners/photos/7.jpg"] = base + "/moved.jpg";
    KvStore::instance().setValue(AppImageCache::kUrlKey, moved);
    KvStore::instance().flush();
    for (const QString &path : late)
        backend.release("/api_web/assets/images" + path);

    const quint64 copiesBefore = AppImageCache::mapCopiesOnThisThread();
    QStringList answered;
    for (auto &t : shown)
        answered << testutil::await(std::move(t));
    Clock::advance(AppImageCache::kStoreAfterMs); // the maps are stored
    EXPECT_EQ(AppImageCache::mapCopiesOnThisThread() - copiesBefore, 0u) << "the answers or their store read or copied a map on the window's thread";
    EXPECT_EQ(answered.first(), QString::fromStdString(base) + "/late/0.png?v=" + QString::number(Clock::nowMs() - AppImageCache::kStoreAfterMs));
    KvStore::instance().flush();
    const Json urls = KvStore::instance().value(AppImageCache::kUrlKey);
    EXPECT_EQ(urls.size(), 5003u);
    EXPECT_EQ(urls["/learners/photos/7.jpg"], base + "/moved.jpg");
    EXPECT_EQ(std::prev(urls.end()).key(), "/late/2.png");
    EXPECT_EQ(testutil::await(KvStore::instance().valueOffThread(AppImageCache::kUrlKey)), urls);
    EXPECT_EQ(KvStore::instance().value(AppImageCache::kMetaKey).size(), 5003u);
    EXPECT_EQ(AppImageCache::getCachedUrl("/learners/photos/7.jpg"), QString::fromStdString(base) + "/moved.jpg");
}

// The first picture of a run among thousands cached: the address and metadata maps are read from
// the store's file and indexed off the window's thread (copied out of the store there, they held it
// some 30 ms), and the look-up waits for them. A change of the stored maps while they are read is
// what the look-up sees, not what was read before it.
TEST_F(ImageCache, TheFirstPictureOfARunDoesNotHoldTheWindowForTheMaps) {
    const std::string base = storeFiveThousandPictures();
    Json urls = KvStore::instance().value(AppImageCache::kUrlKey);
    KvStore::instance().flush();
    for (const char *path : {"/learners/photos/47.jpg", "/learners/photos/48.jpg"})
        backend.replyWith(QString("/api_web/assets/images") + path, [&](const StandInRequest &) { return head(200); });

    const quint64 copiesBefore = AppImageCache::mapCopiesOnThisThread();
    const QString first = url("/learners/photos/47.jpg");
    EXPECT_EQ(AppImageCache::mapCopiesOnThisThread() - copiesBefore, 0u) << "the first picture read or copied the maps on the window's thread";
    EXPECT_EQ(first, QString::fromStdString(base) + "/learners/photos/47.jpg?v=1767430000000");
    EXPECT_EQ(heads(), 1);

    // Moved by another writer while the maps are being read: the look-up answers the moved one.
    AppImageCache::resetForTests();
    auto looking = AppImageCache::getImageUrl("/learners/photos/48.jpg");
    urls["/learners/photos/48.jpg"] = base + "/moved.jpg";
    KvStore::instance().setValue(AppImageCache::kUrlKey, urls);
    EXPECT_EQ(testutil::await(std::move(looking)), QString::fromStdString(base) + "/moved.jpg");
}

// A picture index entry of another shape (a hand-edited or damaged file) is skipped: the other
// pictures are still served from disk, and looking up or removing the bad one does not throw.
TEST_F(ImageCache, ABadIndexEntryIsSkippedAndTheRestStillServes) {
    DiskImageCache cache({QStringLiteral("shaped_cache"), 3600, 10, {}});
    QDir().mkpath(cache.folder());
    for (const char *name : {"good", "late"}) {
        QFile f(cache.folder() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("bytes of ") + name);
    }
    const qint64 later = Clock::nowMs() + 3600 * 1000;
    const Json index{{"https://h.test/good.png", {{"file", "good"}, {"validTill", later}, {"touched", 0}}},
                     {"https://h.test/number.png", {{"file", 5}, {"validTill", later}, {"touched", 0}}},
                     {"https://h.test/null.png", {{"file", nullptr}, {"validTill", later}}},
                     {"https://h.test/late.png", {{"file", "late"}, {"validTill", "tomorrow"}, {"touched", 0}}}};
    QFile f(cache.indexPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dumpJson(index));
    f.close();

    EXPECT_EQ(cache.cachedFile(QUrl("https://h.test/good.png")), "bytes of good");
    for (const char *bad : {"https://h.test/number.png", "https://h.test/null.png", "https://h.test/late.png"}) {
        SCOPED_TRACE(bad);
        EXPECT_NO_THROW(EXPECT_TRUE(cache.cachedFile(QUrl(bad)).isEmpty()));
        EXPECT_NO_THROW(cache.removeFile(QUrl(bad)));
    }
    EXPECT_EQ(cache.fileCount(), 1);
}

class UploadTest : public OfflineFixture {};

// A host that takes a request body `perTick` bytes every 10 ms (none: never reads on), as a slow
// uplink does, then answers success; or, `headOnly`, begins the answer and falls silent.
class SlowUplink : public QObject {
public:
    explicit SlowUplink(qint64 perTick, bool headOnly = false) : m_perTick(perTick), m_headOnly(headOnly) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            m_socket->setReadBufferSize(std::max<qint64>(m_perTick, 1));
            if (m_perTick > 0)
                m_tick.start(10);
        });
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { take(); });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void take() {
        const QByteArray piece = m_socket->read(m_perTick);
        if (m_bodyLeft < 0) {
            m_head += piece;
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = m_head.toLower().indexOf("content-length:");
            m_bodyLeft = m_head.mid(at + 15, m_head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            m_bodyLeft -= m_head.size() - (end + 4);
        } else {
            m_bodyLeft -= piece.size();
        }
        if (m_bodyLeft > 0)
            return;
        m_tick.stop();
        const QByteArray body = R"({"success":true})";
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + (m_headOnly ? body.left(4) : body));
    }
    qint64 m_perTick;
    bool m_headOnly;
    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    QTimer m_tick;
    QByteArray m_head;
    qint64 m_bodyLeft = -1;
};

// Sending a large file takes as long as the uplink needs while it keeps going; the reply limit
// counts from when the file is out, and a send that stops making progress ends.
TEST_F(UploadTest, SendingCountsOnlyAgainstNoProgressAndTheReplyLimitStartsOnceTheFileIsOut) {
    backend.reply("universalUpload", Json{{"success", true}});
    backend.delay("universalUpload", 3000);
    SlowUplink steady(128 * 1024), stalled(0);
    // About 4 s through the slow uplink: longer than the reply limit of the steady case, which in
    // turn leaves room for what the system's socket buffers still hold when the file is out.
    const QByteArray file(48 * 1024 * 1024, 'v');
    const struct {
        const char *name;
        QString host;
        int sendMs, replyMs;
        bool stored;
        const char *line; // the console's reason of a failure
    } cases[] = {{"slow but steady", steady.origin(), 5000, 2500, true, ""},
                 {"sending stalls", stalled.origin(), 300, 30000, false, "Upload failed: send timeout: no progress within 0.3 s"},
                 {"no reply", backend.origin(), 30000, 300, false, "Upload failed: no response within 0.3 s"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::setOverride("primary_host", c.host);
        HttpService::instance().options().sendTimeoutMs = c.sendMs;
        HttpService::instance().options().receiveTimeoutMs = c.replyMs;
        int errors = 0;
        UploadCallbacks cb;
        cb.onError = [&] { ++errors; };
        QElapsedTimer took;
        took.start();
        const auto r = testutil::await(Uploads::uploadToServer("talk.mp4", c.host == backend.origin() ? QByteArray("x") : file,
                                                               UploadCategory::Videos, "77", cb), testutil::scaledWaitMs(20000));
        EXPECT_EQ(r.has_value(), c.stored);
        EXPECT_EQ(errors, c.stored ? 0 : 1);
        if (c.stored)
            EXPECT_GT(took.elapsed(), c.replyMs); // the sending itself outlasted the reply limit
        else
            EXPECT_TRUE(consoleHas(c.line));
    }
}

// A failure says whether the file may be on the server: only when it went out whole and no
// readable reply came does a second upload risk a second copy.
TEST_F(UploadTest, OutcomeTellsNoReplyFromFailure) {
    HttpService::instance().options().maxReplyBytes = 1024 * 1024;
    SlowUplink stalled(0), silentMidReply(1024 * 1024, true);
    StandInReply dropped;
    dropped.dropConnection = true;
    StandInReply late = StandInReply::json(Json{{"success", true}});
    late.delayMs = 3000;
    const struct {
        const char *name;
        StandInReply reply;
        SlowUplink *host; // else the stand-in backend
        bool ok, unknown;
    } cases[] = {{"ok", StandInReply::json(Json{{"success", true}, {"data", {{"fileName", "srv.pdf"}}}}), nullptr, true, false},
                 {"refused", StandInReply::json(Json{{"success", false}, {"message", "Quota"}}), nullptr, false, false},
                 {"error status", StandInReply::json(Json{{"success", true}}, 500), nullptr, false, false},
                 {"proxy gave up", StandInReply::json(Json{{"success", true}}, 504), nullptr, false, true},
                 {"no reply in time", late, nullptr, false, true},
                 {"closed after sending", dropped, nullptr, false, true},
                 {"reply falls silent half-way", {}, &silentMidReply, false, true},
                 {"reply over the size limit", StandInReply::json(Json{{"success", true}, {"data", {{"fileName", std::string(2 * 1024 * 1024, 'n')}}}}),
                  nullptr, false, true},
                 {"never sent", {}, &stalled, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::setOverride("primary_host", c.host ? c.host->origin() : backend.origin());
        backend.replySequence("universalUpload", {c.reply});
        // The short limits are for the rows that wait in vain: a small file goes out and a reply
        // the backend gives at once is read whole however slow the machine.
        const bool answered = !c.host && (c.ok || !c.unknown);
        HttpService::instance().options().sendTimeoutMs = c.host == &stalled ? 300 : 30000;
        HttpService::instance().options().receiveTimeoutMs = answered ? 30000 : 300;
        int errors = 0;
        UploadCallbacks cb;
        cb.onError = [&] { ++errors; };
        const UploadResult r = testutil::await(Uploads::upload("a1.pdf", c.host == &stalled ? QByteArray(48 * 1024 * 1024, 'x') : QByteArray("x"),
                                                               UploadCategory::News, "77", cb), testutil::scaledWaitMs(10000));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.outcomeUnknown, c.unknown);
        EXPECT_EQ(r.name, c.ok ? "srv.pdf" : "");
        EXPECT_EQ(errors, c.ok ? 0 : 1);
    }
}

TEST_F(UploadTest, FieldsProgressAndFailures) {
    QList<double> progress;
    int errors = 0;
    QString stored;
    UploadCallbacks cb;
    cb.onRunning = [&](double p) { progress << p; };
    cb.onError = [&] { ++errors; };
    cb.onSucc = [&](const QString &n) { stored = n; };

    backend.reply("universalUpload", Json{{"success", "true"}});
    auto r = testutil::await(Uploads::uploadToServer("a1.pdf", "PDFDATA", UploadCategory::AssetInvoices, "77", cb));
    EXPECT_EQ(r, "a1.pdf");
    EXPECT_EQ(stored, "a1.pdf");
    EXPECT_EQ(progress, QList<double>({0, 25, 50, 90, 100}));
    ASSERT_EQ(backend.requests().size(), 1);
    const auto req = backend.requests()[0];
    EXPECT_EQ(req.field("sid"), "77");
    EXPECT_EQ(req.field("category"), "Assets/Invoices");
    EXPECT_EQ(req.field("fileName"), "a1.pdf");
    EXPECT_EQ(req.field("token"), kToken);
    EXPECT_EQ(req.field("path"), "universalUpload");
    ASSERT_TRUE(req.file("file"));
    EXPECT_EQ(req.file("file")->data, "PDFDATA");
    EXPECT_EQ(req.file("file")->fileName, "a1.pdf");
    EXPECT_EQ(req.file("file")->contentType, "application/octet-stream");

    backend.reply("universalUpload", Json{{"success", 1}, {"data", {{"fileName", "srv-9.pdf"}}}});
    EXPECT_EQ(testutil::await(Uploads::uploadToServer("a1.pdf", "x", UploadCategory::News, "77", cb)), "srv-9.pdf");

    // A connection closed before any byte of the reply: the file is not sent a second time.
    {
        StandInReply dropped;
        dropped.dropConnection = true;
        backend.replySequence("universalUpload", {dropped, StandInReply::json(Json{{"success", true}})});
        int failed = 0;
        UploadCallbacks once;
        once.onError = [&failed] { ++failed; };
        const int before = backend.count("universalUpload");
        EXPECT_FALSE(testutil::await(Uploads::uploadToServer("a1.pdf", "x", UploadCategory::News, "77", once)));
        EXPECT_EQ(backend.count("universalUpload"), before + 1);
        EXPECT_EQ(failed, 1);
    }

    backend.replyRaw("universalUpload", 500, "down", "text/plain");
    EXPECT_FALSE(testutil::await(Uploads::uploadToServer("a1.pdf", "x", UploadCategory::News, "77", cb)));
    EXPECT_EQ(errors, 1);
    backend.reply("universalUpload", Json{{"success", false}, {"message", "Quota"}});
    EXPECT_FALSE(testutil::await(Uploads::uploadToServer("a1.pdf", "x", UploadCategory::News, "77", cb)));
    EXPECT_EQ(errors, 2);

    // The legacy path: four pieces name an asset invoice; an unknown category sends nothing.
    backend.reply("universalUpload", Json{{"success", true}});
    EXPECT_EQ(testutil::await(Uploads::uploadTask("88/Assets/Invoices/f.pdf", "x", {}, cb)), "f.pdf");
    EXPECT_EQ(backend.requests().last().field("sid"), "88");
    EXPECT_EQ(backend.requests().last().field("category"), "Assets/Invoices");
    const int sent = int(backend.requests().size());
    EXPECT_FALSE(testutil::await(Uploads::uploadTask("88/Videos/f.mp4", "x", {}, cb)));
    EXPECT_FALSE(testutil::await(Uploads::uploadTask("88/f.mp4", "x", {}, cb)));
    EXPECT_EQ(errors, 4);
    EXPECT_EQ(backend.requests().size(), sent);

    // Without a session token: onError at once after 0 and 25, nothing sent.
    HttpService::instance().hooks().token = [] { return QString(); };
    progress.clear();
    EXPECT_FALSE(testutil::await(Uploads::uploadToServer("a1.pdf", "x", UploadCategory::Notes, "77", cb)));
    EXPECT_EQ(progress, QList<double>({0, 25}));
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(backend.requests().size(), sent);
}

// The server keeps a file under its folder and the name it is given, and screens then look for it
// there under the name it answers: a name carrying folders, either way, would point elsewhere.
// Only the file's own name goes, and only the own name of the server's answer is taken.
TEST_F(UploadTest, OnlyAFilesOwnNameGoesAndIsTakenBack) {
    const struct {
        const char *given, *sent;
        Json answered;
        const char *stored; // "": nothing sent, the upload fails
    } cases[] = {{"a1.jpg", "a1.jpg", Json(), "a1.jpg"},
                 {"../../logos/a1.jpg", "a1.jpg", Json(), "a1.jpg"},
                 {"C:\\Scans\\a1.jpg", "a1.jpg", Json(), "a1.jpg"},
                 {"a1.jpg", "a1.jpg", "srv_7.jpg", "srv_7.jpg"},
                 {"a1.jpg", "a1.jpg", "../../logos/school.png", "school.png"},
                 {"a1.jpg", "a1.jpg", "..\\..\\x.jpg", "x.jpg"},
                 {"a1.jpg", "a1.jpg", "https://elsewhere.example/x.jpg", "x.jpg"},
                 {"a1.jpg", "a1.jpg", "News/..", "a1.jpg"},
                 {"Term 1/", "", Json(), ""},
                 {"..", "", Json(), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.given) + " / " + c.answered.dump());
        backend.clearRequests();
        Json data = Json::object();
        if (!c.answered.is_null())
            data["fileName"] = c.answered;
        backend.reply("universalUpload", Json{{"success", true}, {"data", data}});
        int errors = 0;
        UploadCallbacks cb;
        cb.onError = [&errors] { ++errors; };
        const UploadResult r = testutil::await(Uploads::upload(QString::fromUtf8(c.given), "x", UploadCategory::News, "77", cb));
        EXPECT_EQ(r.name, QString::fromUtf8(c.stored));
        EXPECT_EQ(r.ok, *c.stored != '\0');
        EXPECT_EQ(errors, r.ok ? 0 : 1);
        if (!*c.sent) {
            EXPECT_EQ(backend.count("universalUpload"), 0);
            continue;
        }
        ASSERT_EQ(backend.count("universalUpload"), 1);
        const auto req = backend.requests().last();
        EXPECT_EQ(req.field("fileName"), QString::fromUtf8(c.sent));
        ASSERT_TRUE(req.file("file"));
        EXPECT_EQ(req.file("file")->fileName, QString::fromUtf8(c.sent));
    }
}

TEST(StoredFilesRules, KindsLinksAndLaunch) {
    EXPECT_EQ(StoredFiles::kindOf("https://h/x.jpeg?alt=media"), StoredFiles::FileKind::Image);
    EXPECT_EQ(StoredFiles::kindOf("https://h/x.pdf"), StoredFiles::FileKind::Pdf);
    EXPECT_EQ(StoredFiles::kindOf("https://h/x.docx"), StoredFiles::FileKind::Unsupported);
    EXPECT_FALSE(StoredFiles::downloadLinkOf("https://firebasestorage.googleapis.com/v0/b/x.png"));
    EXPECT_EQ(StoredFiles::downloadLinkOf("https://firebasestorage.googleapis.com/v0/b/x.png?alt=media&token=t"),
              "https://firebasestorage.googleapis.com/v0/b/x.png?alt=media&token=t");
    try {
        testutil::await(StoredFiles::launchInBrowser());
        ADD_FAILURE();
    } catch (const StoredFileError &e) {
        EXPECT_EQ(e.message(), "No URL provided");
    }
    PickedFile f;
    f.name = "report.final.pdf";
    EXPECT_EQ(Uploads::getFileExtention(f), ".pdf");
}

// A stored PDF is fetched only from a safe address and is cut off at its limit (the cut-off reply
// ends inside its own abort, so it must outlive the fetch).
TEST_F(UploadTest, AStoredPdfIsFetchedOnlyFromASafeAddressAndNeverPastItsLimit) {
    const qint64 limit = StoredFileViewer::kMaxPdfBytes;
    backend.replyRaw("/files/big.pdf", 200, QByteArray(limit + 1, '%'), "application/pdf");
    backend.replyRaw("/files/small.pdf", 200, QByteArray(2048, '%'), "application/pdf");
    const struct {
        const char *name;
        QString url;
        const char *action;
        int requests;
        QStringList lines;
    } cases[] = {
        {"too large", backend.origin() + "/files/big.pdf", "/files/big.pdf", 1,
         {"Stored PDF larger than " + QString::number(limit) + " bytes, not fetched"}},
        {"plain http elsewhere", "http://files.invalid/doc.pdf?token=t", nullptr, 0,
         {"Stored PDF not fetched: not an https address (http)"}},
        {"within the limit", backend.origin() + "/files/small.pdf", "/files/small.pdf", 1, {}},
    };
    for (const auto &c : cases) {
        const QString stamp = Clock::now().toString(Qt::ISODateWithMs);
        KvStore::instance().setValue("FIREBASE_URL_CACHE", Json{{"notes/doc.pdf", c.url}});
        KvStore::instance().setValue("FIREBASE_METADATA_CACHE", Json{{"notes/doc.pdf", Json{{"updated", stamp}}}});
        backend.clearRequests();
        Console::Capture cap;
        testutil::await(StoredFileViewer::showFirebaseUploadedFile("notes/doc.pdf"));
        EXPECT_EQ(cap.lines(), c.lines) << c.name;
        if (c.action)
            EXPECT_EQ(backend.count(c.action), c.requests) << c.name;
        else
            EXPECT_TRUE(backend.requests().isEmpty()) << c.name;
    }
}

class Banner : public OfflineFixture {};

TEST_F(Banner, TextsFollowTheCounts) {
    Di::putPermanent<FailedApiTracker>();
    IOfflineWriteQueue::setInstance(nullptr);
    auto *q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    EXPECT_TRUE(banner.isHidden()); // online, nothing waiting: no space at all

    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 2}}, 1, "77", {}));
    testutil::await(banner.checkStatus());
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.title(), "Connected");
    EXPECT_EQ(banner.subtitle(), "2 operations queued");
    EXPECT_TRUE(banner.retryButton()->isEnabled());

    for (int i = 0; i < 3; ++i)
        Di::find<FailedApiTracker>().trackFailedCall(QString("getThing%1").arg(i), "x", Json{{"SID", i}});
    testutil::await(banner.checkStatus());
    EXPECT_EQ(banner.subtitle(), "3 items failed to load");

    const QDateTime now(QDate(2026, 1, 2), QTime(12, 0));
    const std::pair<qint64, const char *> cases[] = {
        {59, "just now"}, {61 * 60, "1h ago"}, {23 * 3600 + 59 * 60, "23h ago"}, {24 * 3600, "1d ago"}, {-5, "just now"}, {5 * 60, "5m ago"}};
    for (const auto &[secs, text] : cases)
        EXPECT_EQ(OfflineBanner::formatRelativeTime(now.addSecs(-secs), now), text) << secs;
    EXPECT_EQ(QueueDetailsSheet::formatDateTime("", now), "Never");
    EXPECT_EQ(QueueDetailsSheet::formatDateTime("bad", now), "Unknown");
    EXPECT_EQ(QueueDetailsSheet::formatDateTime(now.addSecs(-7200).toString(Qt::ISODate), now), "2h ago");
}
// The bar's own sync shows as one from the press to its end: a refresh while it replays the failed
// reads (before the queue's run) keeps "Loading data..." and the spinner, and Retry is not offered
// again meanwhile.
TEST_F(Banner, ARefreshDuringItsSyncStillShowsTheSync) {
    Di::putPermanent<FailedApiTracker>();
    IOfflineWriteQueue::setInstance(nullptr);
    auto *q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    Di::find<FailedApiTracker>().trackFailedCall("getThing", "x", Json{{"SID", 1}});
    backend.reply("getThing", Json{{"success", true}, {"data", Json::array()}});
    backend.hold("getThing"); // answered only once the bar has been refreshed
    backend.reply("addMerit", Json{{"success", true}});
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    QCoro::Task<> syncing = banner.manualSync();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getThing") == 1; }));
    testutil::await(banner.checkStatus()); // the 5-second refresh
    EXPECT_TRUE(banner.isSyncing());
    EXPECT_EQ(banner.subtitle(), "Loading data...");
    EXPECT_TRUE(banner.retryButton()->isHidden());
    backend.release("getThing");
    testutil::await(std::move(syncing));
    EXPECT_FALSE(banner.isSyncing());
    EXPECT_EQ(backend.count("addMerit"), 1);
    EXPECT_TRUE(banner.isHidden());
}
// Reached with Tab the bar is said by its name: what it shows is said with it.
TEST_F(Banner, AScreenReaderHearsWhatTheBarShows) {
    Di::putPermanent<FailedApiTracker>();
    IOfflineWriteQueue::setInstance(nullptr);
    auto *q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    OfflineBanner banner;
    const auto said = [&] {
        testutil::await(banner.checkStatus());
        return banner.accessibleName().toStdString();
    };
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 2}}, 1, "77", {}));
    EXPECT_EQ(said(), "Connection status: Connected, 2 operations queued");
    Di::find<FailedApiTracker>().trackFailedCall("getThing", "x", Json{{"SID", 1}});
    EXPECT_EQ(said(), "Connection status: Connected, 1 item failed to load");
}

// Retry pressed from the keyboard goes while the sync runs; the keyboard stays on the bar and is
// back on Retry when the sync has ended with writes still waiting. Pressed while another window is
// the active one (a screen reader's press), the bar's window keeps its keyboard the same way.
TEST_F(Banner, RetryFromTheKeyboardKeepsTheKeyboard) {
    IOfflineWriteQueue::setInstance(nullptr);
    auto *q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    for (const bool otherActive : {false, true}) {
        SCOPED_TRACE(otherActive ? "another window active" : "its window active");
        QWidget host;
        auto *lay = new QVBoxLayout(&host);
        auto *banner = new OfflineBanner(&host);
        lay->addWidget(banner);
        auto *after = new QPushButton(QStringLiteral("After"), &host);
        lay->addWidget(after);
        host.resize(800, 600);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        testutil::await(banner->checkStatus());
        banner->retryButton()->setFocus();
        ASSERT_TRUE(banner->retryButton()->hasFocus());
        QWidget other;
        if (otherActive) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            ASSERT_EQ(host.focusWidget(), banner->retryButton());
        }
        backend.replyRaw("addMerit", 500, "down", "text/plain");
        backend.hold("addMerit"); // answered only once the keyboard has been looked at
        if (otherActive)
            banner->retryButton()->click();
        else
            QTest::keyClick(banner->retryButton(), Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return banner->isSyncing(); }));
        EXPECT_EQ(host.focusWidget(), banner) << (host.focusWidget() ? host.focusWidget()->objectName().toStdString() : "none");
        if (!otherActive) {
            EXPECT_TRUE(banner->hasFocus());
        }
        backend.release("addMerit");
        ASSERT_TRUE(testutil::waitUntil([&] { return !banner->isSyncing(); }, testutil::scaledWaitMs(20000)));
        EXPECT_EQ(banner->queuedCount(), 1);
        EXPECT_EQ(host.focusWidget(), banner->retryButton()) << (host.focusWidget() ? host.focusWidget()->objectName().toStdString() : "none");
        if (!otherActive) {
            EXPECT_TRUE(banner->retryButton()->hasFocus());
        }
    }
}
// "Sync Now" with no connection sends nothing, and says so instead of nothing at all.
TEST_F(Banner, ASyncThatCouldNotRunSaysWhy) {
    IOfflineWriteQueue::setInstance(nullptr);
    auto *q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    setOnline(false);
    testutil::await(banner.manualSync());
    EXPECT_EQ(toastTexts().join(" | ").toStdString(), "Not Synced: No internet connection - will retry later");
    EXPECT_EQ(q->getPendingOperations().size(), 1);
    EXPECT_FALSE(banner.isSyncing());
    setOnline(true);
}

// "Sync Now" over a queue file that cannot be written sends nothing and says why at each press:
// it said only "Sync failed" once the one notice about the file had gone.
TEST_F(Banner, ASyncOverAQueueFileThatCannotBeWrittenSaysWhy) {
    IOfflineWriteQueue::setInstance(nullptr);
    auto *q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    testutil::await(q->queueOperation("addMerit", "POST", Json{{"n", 1}}, 1, "77", {}));
    const QString file = BoxDb::box(OfflineQueueManager::kPendingBox)->filePath();
    Di::remove<OfflineQueueManager>();
    queue.reset();
    BoxDb::closeAll();
    const testutil::ReadOnlyPath readOnly(file);
    if (!readOnly.held())
        GTEST_SKIP() << "the file cannot be made read-only here";
    q = &Di::putPermanent<OfflineQueueManager>();
    testutil::await(q->initialize());
    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    ASSERT_EQ(banner.queuedCount(), 1);
    const std::string why = "Changes saved offline cannot be sent yet: " + file.toStdString() +
                            " cannot be written. They are kept, and go once it can be.";
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        toaster.shown.clear();
        testutil::await(banner.manualSync());
        const QStringList told = toastTexts();
        EXPECT_TRUE(told.contains(QString::fromStdString("Not Synced: " + why))) << told.join(" | ").toStdString();
        EXPECT_FALSE(told.contains("Not Synced: Sync failed"));
    }
    EXPECT_TRUE(backend.requests("addMerit").isEmpty());
    EXPECT_EQ(q->getPendingOperations().size(), 1);
    Di::remove<OfflineQueueManager>();
    BoxDb::closeAll();
}

// Reads that failed at one school were counted on another school's bar ("1 item failed to load")
// and sent again for it by Retry. Each school's wait for it: a read counts and is replayed only
// where it went out, even when its failure came back after another school was chosen; an entry
// kept before entries said their school belongs to the school its read names.
TEST_F(Banner, FailedReadsBelongToTheSchoolTheyWentOutFor) {
    auto &tracker = Di::putPermanent<FailedApiTracker>();
    IOfflineWriteQueue::setInstance(nullptr);
    backend.replyRaw("getNews", 500, "", "text/plain");
    backend.replyRaw("getEvents", 500, "", "text/plain");
    send(Json::object(), "getNews"); // at 77
    backend.hold("getEvents"); // failing only once another school is chosen
    auto late = HttpService::instance().send(Json::object(), QStringLiteral("getEvents")); // at 77, failing at 88
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getEvents") > 0; }, testutil::scaledWaitMs(5000)));
    signIn(QString::fromLatin1(kToken), "88");
    backend.release("getEvents");
    EXPECT_EQ(testutil::await(std::move(late)).kind, GatewayReply::Kind::Failed);
    backend.replyRaw("getHomework", 500, "", "text/plain");
    send(Json::object(), "getHomework"); // at 88
    ASSERT_EQ(tracker.failedCalls.get().size(), 3);

    OfflineBanner banner;
    testutil::await(banner.checkStatus());
    EXPECT_EQ(banner.subtitle(), "1 item failed to load");
    for (const char *a : {"getNews", "getEvents", "getHomework"})
        backend.reply(a, Json{{"success", true}, {"data", Json::array()}});
    backend.clearRequests();
    testutil::await(banner.manualSync());
    EXPECT_EQ(backend.count("getHomework"), 1);
    EXPECT_EQ(backend.count("getNews") + backend.count("getEvents"), 0);
    EXPECT_EQ(tracker.failedCount(), 0);

    // 77's wait for it, across a restart, also as kept by an earlier version (no school of its own).
    Json stored = parseJson(KvStore::instance().getString(FailedApiTracker::kStorageKey).toUtf8());
    ASSERT_EQ(stored.size(), 2u);
    stored[0].erase("school");
    KvStore::instance().setString(FailedApiTracker::kStorageKey, dumpJsonText(stored));
    tracker.onInit();
    signIn(QString::fromLatin1(kToken), "77");
    testutil::await(banner.checkStatus());
    EXPECT_EQ(banner.subtitle(), "2 items failed to load");
    testutil::await(banner.manualSync());
    EXPECT_EQ(backend.count("getNews"), 1);
    EXPECT_EQ(backend.count("getEvents"), 1);
    EXPECT_EQ(tracker.failedCount(), 0);
}

// A refresh whose ping of the backend was slow answered after a newer one: the network lost
// meanwhile, the newer refresh showed the bar offline and the older ping's reply, which had left
// before the loss, turned it (and the app) back to "Connected". The loss stands.
// A read that names a school of its own ("SID") has one identity whichever school is selected, so
// it is kept once per school it failed at. A replay at one school loaded or counted refusals of
// every entry of that identity: the other school's entry was dropped unloaded, or took this
// school's refusals while this school's entry was replayed again and again.
TEST_F(Banner, AReplayAtOneSchoolLeavesAnotherSchoolsEntryOfTheSameRead) {
    auto &tracker = Di::putPermanent<FailedApiTracker>();
    IOfflineWriteQueue::setInstance(nullptr);
    const Json read{{"SID", "5"}};
    const auto failAt = [&](const char *school) {
        signIn(QString::fromLatin1(kToken), school);
        backend.replyRaw("getNews", 500, "", "text/plain");
        send(read, "getNews");
    };
    failAt("77");
    failAt("88");
    ASSERT_EQ(tracker.failedCalls.get().size(), 2);
    ASSERT_EQ(tracker.failedCalls.get()[0].id, tracker.failedCalls.get()[1].id);

    backend.reply("getNews", Json{{"success", false}, {"desc", "Not now"}});
    for (int i = 0; i < FailedApiTracker::kMaxRefusedReplays; ++i)
        testutil::await(tracker.retryAllFailedCalls());
    EXPECT_EQ(tracker.failedCount(), 0); // 88's went after its own third refusal
    signIn(QString::fromLatin1(kToken), "77");
    ASSERT_EQ(tracker.failedCount(), 1);
    EXPECT_EQ(tracker.failedCalls.get()[0].retryCount, 0);

    failAt("88");
    backend.reply("getNews", Json{{"success", true}, {"data", Json::array()}});
    EXPECT_EQ(testutil::await(tracker.retryAllFailedCalls())["succeeded"], 1);
    EXPECT_EQ(tracker.failedCount(), 0);
    signIn(QString::fromLatin1(kToken), "77");
    EXPECT_EQ(tracker.failedCount(), 1);
    FailedApiTracker restored; // as kept for the next start
    restored.onInit();
    EXPECT_EQ(restored.failedCount(), 1);
    backend.clearRequests();
    EXPECT_EQ(testutil::await(tracker.retryAllFailedCalls())["succeeded"], 1);
    EXPECT_EQ(backend.count("getNews"), 1);
    EXPECT_EQ(tracker.failedCount(), 0);
}

TEST_F(Banner, APingOutWhenTheNetworkWentDoesNotSayOnlineAfterIt) {
    auto &service = Di::putPermanent<ConnectivityService>();
    const QString ping = QStringLiteral("/api_web/middleware/controller.php");
    backend.reply(ping, Json{{"success", true}});
    backend.hold(ping); // answered only once the network has gone
    OfflineBanner banner; // its first refresh pings
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ping) == 1; }, testutil::scaledWaitMs(5000)));
    service.handleNetworkChange({"none"});
    Clock::advance(ConnectivityService::kDebounceMs);
    testutil::await(banner.checkStatus());
    EXPECT_FALSE(banner.isOnline());
    backend.release(ping);
    ASSERT_TRUE(testutil::waitUntil([&] { return !service.isChecking; }, testutil::scaledWaitMs(5000))); // the first refresh's ping answered
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner.isOnline());
    EXPECT_FALSE(service.isOnline.get());
    EXPECT_EQ(backend.count(ping), 1);

    // A ping out while one network gave way to another is made again on the new one.
    backend.hold(ping); // answered only once the next network has come
    service.handleNetworkChange({"wifi"});
    Clock::advance(ConnectivityService::kDebounceMs); // pings, the backend found
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ping) == 2; }, testutil::scaledWaitMs(5000)));
    service.handleNetworkChange({"ethernet"});
    backend.release(ping);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(ping) == 3; }, testutil::scaledWaitMs(5000)));
    ASSERT_TRUE(testutil::waitUntil([&] { return service.isOnline.get(); }, testutil::scaledWaitMs(5000)));
    testutil::await(banner.checkStatus());
    EXPECT_TRUE(banner.isOnline());
}
} // namespace images_uploads_test
