// The tile map: projection, camera, markers, tiles from a loopback tile host, the disk cache.
#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

#include "utils/map/tile_cache.h"
#include "utils/map/tile_fetcher.h"
#include "widgets/map/k_tile_map.h"
#include "stand_in_backend.h"
#include "test_util.h"

namespace kit_d_map_test {
QByteArray png(const QColor &c) {
    QImage img(256, 256, QImage::Format_RGB32);
    img.fill(c);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

TEST(KitMapMaths, ProjectionAndTiles) {
    EXPECT_EQ(WebMercator::project({0, 0}, 0), QPointF(128, 128));
    const QPointF cape = WebMercator::project({-33.9249, 18.4241}, 10);
    EXPECT_EQ(int(cape.x() / 256), 564);
    EXPECT_EQ(int(cape.y() / 256), 614);
    const GeoPoint back = WebMercator::unproject(cape, 10);
    EXPECT_NEAR(back.lat, -33.9249, 1e-9);
    EXPECT_NEAR(back.lng, 18.4241, 1e-9);
}

TEST(KitMapView, CameraMarkersTilesAndLimits) {
    TileFetcher fetcher("http://127.0.0.1:9/{z}/{x}/{y}.png", nullptr);
    KTileMap map({.center = {0, 0}, .zoom = 2, .minZoom = 1, .maxZoom = 5, .background = QColor(200, 200, 200)}, &fetcher);
    map.resize(512, 512);
    QSignalSpy ready(&map, &KTileMap::ready);
    map.show();
    ASSERT_TRUE(ready.wait(testutil::scaledWaitMs(2000)));
    EXPECT_TRUE(map.isReady());
    // A painted marker sits on its point: longitude 45 is a quarter of the way east at zoom 2.
    map.addMarker({0, 45}, QSize(10, 10), [](QPainter &p, const QRectF &r) { p.fillRect(r, Qt::red); });
    map.addLine({{0, -90}, {0, -45}}, Qt::blue, 6);
    EXPECT_EQ(map.toScreen({0, 45}), QPointF(384, 256));
    const QImage img = map.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    EXPECT_EQ(img.pixelColor((QPointF(384, 256) * dpr).toPoint()), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor((QPointF(64, 256) * dpr).toPoint()), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor((QPointF(20, 20) * dpr).toPoint()), QColor(200, 200, 200)) << "no network: the plain background";

    map.moveCamera({0, 0}, 1);
    QStringList urls;
    for (const TileKey &k : map.visibleTiles())
        urls << fetcher.urlFor(k).toString();
    urls.sort();
    EXPECT_EQ(urls, (QStringList{"http://127.0.0.1:9/1/0/0.png", "http://127.0.0.1:9/1/0/1.png", "http://127.0.0.1:9/1/1/0.png",
                                 "http://127.0.0.1:9/1/1/1.png"}));
    map.moveCamera({10, 10}, 30);
    EXPECT_EQ(map.zoom(), 5) << "held to the zoom limit";
    // Longitudes wrap, however far out; a point that is not a place leaves the camera alone.
    map.moveCamera({10, 1e300}, 5);
    EXPECT_LE(std::abs(map.center().lng), 180);
    map.moveCamera({10, 370}, 5);
    EXPECT_NEAR(map.center().lng, 10, 1e-9);
    map.moveCamera({10, std::numeric_limits<double>::infinity()}, 4);
    map.moveCamera({std::numeric_limits<double>::quiet_NaN(), 20}, 4);
    EXPECT_NEAR(map.center().lng, 10, 1e-9);
    EXPECT_NEAR(map.center().lat, 10, 1e-9);
    EXPECT_EQ(map.zoom(), 4);

    // Wheel zoom keeps the place under the pointer where it was.
    map.moveCamera({0, 0}, 3);
    const QPointF pointer(400, 150);
    const GeoPoint under = map.toGeo(pointer);
    QWheelEvent wheel(pointer, map.mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&map, &wheel);
    EXPECT_EQ(map.zoom(), 4);
    EXPECT_NEAR(map.toScreen(under).x(), pointer.x(), 0.01);
    EXPECT_NEAR(map.toScreen(under).y(), pointer.y(), 0.01);
    // Dragging moves the map with the pointer.
    const GeoPoint centre = map.center();
    QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(200, 200));
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 230), map.mapToGlobal(QPointF(260, 230)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&map, &move);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(260, 230));
    EXPECT_NEAR(map.toScreen(centre).x(), 256 + 60, 0.01);
    EXPECT_NEAR(map.toScreen(centre).y(), 256 + 30, 0.01);
}

// A marker without a location (a reply with no coordinates) is not shown at all, rather than in the
// map's corner as if it were there; it shows once it has a place.
TEST(KitMapView, MarkersWithoutALocationAreNotShown) {
    TileFetcher fetcher("http://127.0.0.1:9/{z}/{x}/{y}.png", nullptr);
    KTileMap map({.center = {0, 0}, .zoom = 2, .minZoom = 1, .maxZoom = 5, .background = QColor(200, 200, 200)}, &fetcher);
    map.resize(512, 512);
    map.show();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto *pin = new QWidget;
    pin->setFixedSize(20, 20);
    const int id = map.addMarker({nan, nan}, pin);
    auto *half = new QWidget;
    half->setFixedSize(20, 20);
    map.addMarker({nan, 45}, half);
    EXPECT_FALSE(pin->isVisible());
    EXPECT_FALSE(half->isVisible());
    map.moveMarker(id, {0, 45});
    EXPECT_TRUE(pin->isVisible());
    EXPECT_EQ(pin->geometry(), QRect(374, 246, 20, 20));
    map.moveMarker(id, {0, std::numeric_limits<double>::infinity()});
    EXPECT_FALSE(pin->isVisible());
}

// The arrows and + and - move the map once it has the focus; with nothing drawn to say so, a
// keyboard user could not tell the map had it. It is ringed while it has it.
TEST(KitMapView, TheFocusedMapIsRinged) {
    QWidget window;
    auto *before = new QPushButton("Before", &window);
    auto *map = new KTileMap({.center = {0, 0}, .zoom = 3, .background = QColor(200, 200, 200)}, nullptr, &window);
    before->setGeometry(0, 0, 80, 30);
    map->setGeometry(0, 40, 300, 200);
    window.resize(300, 240);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    const QImage plain = map->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(map->hasFocus());
    const QImage focused = map->grab().toImage();
    const qreal dpr = focused.devicePixelRatio();
    const QPoint edge(int(150 * dpr), int(1 * dpr)), middle(int(150 * dpr), int(100 * dpr));
    EXPECT_NE(focused.pixel(edge), plain.pixel(edge)) << "the ring along the edge";
    EXPECT_EQ(focused.pixel(middle), plain.pixel(middle)) << "the map itself is unchanged";
    before->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(map->grab().toImage(), plain) << "no ring once the focus has gone";
}

// A route with a point that is not a place (no coordinates in the reply) is still drawn through
// the points that are: the painter dropped the whole line.
TEST(KitMapView, ALineKeepsItsPlacesAroundAPointWithoutOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const GeoPoint bad : {GeoPoint{nan, nan}, GeoPoint{0, std::numeric_limits<double>::infinity()}, GeoPoint{nan, 10}}) {
        KTileMap map({.center = {0, 0}, .zoom = 3, .background = QColor(200, 200, 200)}, nullptr);
        map.resize(400, 300);
        map.addLine({{0, -20}, bad, {0, 20}}, Qt::red, 4);
        const QImage img = map.grab().toImage();
        const QPoint mid = map.toScreen({0, 0}).toPoint();
        EXPECT_EQ(QColor(img.pixel(mid)), QColor(Qt::red)) << bad.lat << " " << bad.lng;
    }
}

// A touchpad scrolls in small steps that add up to a zoom step (a turn back starts again), and a
// pinch zooms by as much as the fingers spread, around them.
TEST(KitMapView, TouchpadScrollAndPinchZoomAroundTheFingers) {
    TileFetcher fetcher("http://127.0.0.1:9/{z}/{x}/{y}.png", nullptr);
    KTileMap map({.center = {0, 0}, .zoom = 3, .minZoom = 1, .maxZoom = 8}, &fetcher);
    map.resize(512, 512);
    const QPointF pointer(400, 150);
    const auto scroll = [&](int angle) {
        QWheelEvent wheel(pointer, map.mapToGlobal(pointer), {0, angle}, {0, angle}, Qt::NoButton, Qt::NoModifier,
                          Qt::ScrollUpdate, false);
        QApplication::sendEvent(&map, &wheel);
    };
    for (int i = 0; i < 7; ++i)
        scroll(15);
    EXPECT_EQ(map.zoom(), 3);
    scroll(15);
    EXPECT_EQ(map.zoom(), 4) << "eight small steps are one notch";
    for (int i = 0; i < 6; ++i)
        scroll(15);
    for (int i = 0; i < 7; ++i)
        scroll(-15);
    EXPECT_EQ(map.zoom(), 4) << "what was scrolled one way does not count the other way";
    scroll(-15);
    EXPECT_EQ(map.zoom(), 3);

    const GeoPoint under = map.toGeo(pointer);
    const auto pinch = [&](qreal value) {
        QNativeGestureEvent g(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pointer, pointer,
                              map.mapToGlobal(pointer), value, {});
        QApplication::sendEvent(&map, &g);
    };
    pinch(1.0); // twice as far apart
    EXPECT_NEAR(map.zoom(), 4, 1e-9);
    EXPECT_NEAR(map.toScreen(under).x(), pointer.x(), 0.01);
    EXPECT_NEAR(map.toScreen(under).y(), pointer.y(), 0.01);
    pinch(-0.5);
    EXPECT_NEAR(map.zoom(), 3, 1e-9);
    pinch(-1.0); // no spread left: nothing
    EXPECT_NEAR(map.zoom(), 3, 1e-9);
}

struct TileHostTest : ::testing::Test {
    QTemporaryDir dir;
    StandInBackend host;
    void SetUp() override {
        ASSERT_TRUE(host.start());
        host.setFallback([](const StandInRequest &r) {
            StandInReply reply;
            reply.contentType = "image/png";
            if (r.path == "/2/0/0.png") {
                reply.status = 404;
                reply.body = "no such tile";
            } else if (r.path == "/2/1/0.png") {
                reply.body = "<html>not a picture</html>";
                reply.contentType = "text/html";
            } else if (r.path == "/2/2/0.png") {
                reply.body = png(Qt::green);
                reply.delayMs = 4000; // a host that is slow to answer
            } else {
                reply.body = png(QColor(10, 20, 200));
            }
            return reply;
        });
    }
    QString urlTemplate() const { return host.origin() + "/{z}/{x}/{y}.png"; }
};

TEST_F(TileHostTest, TilesComeFromTheHostAFewAtATimeAndStayOnDisk) {
    auto cache = std::make_shared<TileCache>(dir.path(), 10 << 20);
    TileFetcher fetcher(urlTemplate(), cache);
    KTileMap map({.center = {0, 0}, .zoom = 2, .minZoom = 0, .maxZoom = 5, .background = QColor(200, 200, 200)}, &fetcher);
    map.resize(1024, 1024); // the whole world at zoom 2: 16 tiles
    map.show();
    int most = 0;
    QElapsedTimer wall;
    wall.start();
    auto requested = [&] {
        int n = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                n += host.count(QStringLiteral("/2/%1/%2.png").arg(x).arg(y)) > 0;
        return n;
    };
    ASSERT_TRUE(testutil::waitUntil([&] {
        map.repaint();
        most = std::max(most, fetcher.activeRequests());
        return requested() == 16 && fetcher.queued() == 0 && fetcher.activeRequests() <= 1;
    }, testutil::scaledWaitMs(8000)));
    EXPECT_LE(most, TileFetcher::kMaxConcurrent);
    EXPECT_LT(wall.elapsed(), testutil::scaledWaitMs(8000));
    // The slow tile is still on its way; everything else is drawn or left blank.
    const QImage img = map.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    auto at = [&](int tx, int ty) { return img.pixelColor((QPointF(tx * 256 + 128, ty * 256 + 128) * dpr).toPoint()); };
    EXPECT_EQ(at(3, 3), QColor(10, 20, 200));
    EXPECT_EQ(at(0, 0), QColor(200, 200, 200)) << "a 404 leaves the background";
    EXPECT_EQ(at(1, 0), QColor(200, 200, 200)) << "a reply that is not a picture leaves the background";
    const auto recorded = host.last("/2/3/3.png");
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(recorded->header("User-Agent").startsWith("Quorvale/"));
    EXPECT_GT(cache->totalBytes(), 0);

    // Offline: a new fetcher on the same cache draws the stored tiles without the host.
    const QString source = urlTemplate();
    host.stop();
    TileFetcher offline(source, std::make_shared<TileCache>(dir.path(), 10 << 20));
    KTileMap again({.center = {0, 0}, .zoom = 2, .minZoom = 0, .maxZoom = 5, .background = QColor(200, 200, 200)}, &offline);
    again.resize(1024, 1024);
    EXPECT_FALSE(offline.tile({2, 3, 3}).isNull()) << "stored tile";
    const QImage cached = again.grab().toImage();
    EXPECT_EQ(cached.pixelColor((QPointF(3 * 256 + 128, 3 * 256 + 128) * dpr).toPoint()), QColor(10, 20, 200));
    EXPECT_EQ(cached.pixelColor((QPointF(128, 128) * dpr).toPoint()), QColor(200, 200, 200));
}

// A reply far larger than a tile (a template that names some other picture, a host gone wrong) is
// no tile: it is not decoded on the window's thread nor kept, in memory or on disk, and the map
// stays blank there; a large tile (512 pixels a side) is still drawn.
TEST_F(TileHostTest, APictureFarLargerThanATileIsNoTile) {
    const auto picture = [](int side) {
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(QColor(10, 20, 200));
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        return out;
    };
    host.replyRaw("/9/0/0.png", 200, picture(3000), "image/png");
    host.replyRaw("/9/1/0.png", 200, picture(512), "image/png");
    auto cache = std::make_shared<TileCache>(dir.path(), 10 << 20);
    TileFetcher fetcher(urlTemplate(), cache);
    QList<TileKey> ready;
    QObject::connect(&fetcher, &TileFetcher::tileReady, [&ready](const TileKey &k) { ready << k; });
    EXPECT_TRUE(fetcher.tile({9, 0, 0}).isNull());
    EXPECT_TRUE(fetcher.tile({9, 1, 0}).isNull());
    ASSERT_TRUE(testutil::waitUntil([&] { return fetcher.activeRequests() == 0 && fetcher.queued() == 0; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(ready, (QList<TileKey>{{9, 1, 0}}));
    EXPECT_TRUE(fetcher.tile({9, 0, 0}).isNull());
    EXPECT_EQ(fetcher.tile({9, 1, 0}).size(), QSize(512, 512));
    EXPECT_TRUE(cache->read(urlTemplate(), {9, 0, 0}).isEmpty());
}

TEST(KitTileCache, TheSizeLimitRemovesTheTilesUsedLongestAgo) {
    QTemporaryDir dir;
    {
        TileCache cache(dir.path(), 3500);
        const QByteArray kb(1000, 'x');
        cache.write("src", {1, 0, 0}, kb);
        cache.write("src", {1, 0, 1}, kb);
        cache.write("src", {1, 1, 0}, kb);
        EXPECT_FALSE(cache.read("src", {1, 0, 0}).isEmpty()); // used again: now the newest
        cache.write("src", {1, 1, 1}, kb);
        EXPECT_LE(cache.totalBytes(), 3500);
        EXPECT_FALSE(cache.read("src", {1, 0, 0}).isEmpty());
        EXPECT_TRUE(cache.read("src", {1, 0, 1}).isEmpty()) << "the least recently used tile went";
        EXPECT_TRUE(cache.read("other", {1, 0, 0}).isEmpty()) << "tile sources do not mix";
        cache.write("src", {1, 2, 2}, QByteArray(5000, 'y'));
        EXPECT_TRUE(cache.read("src", {1, 2, 2}).isEmpty()) << "a tile larger than the limit is not kept";
    }
    TileCache reopened(dir.path(), 3500);
    EXPECT_EQ(reopened.totalBytes(), 3000);
    TileCache smaller(dir.path(), 1500);
    EXPECT_LE(smaller.totalBytes(), 1500) << "a lower limit applies at once";
}
// The first map paint reads its tiles without listing the cache folder (tens of thousands of files
// when full): the listing runs on a worker, and the size limit applies once it is in.
TEST(KitTileCache, TheFolderIsListedOffTheWindowThread) {
    QTemporaryDir dir;
    const QByteArray kb(1000, 'x');
    {
        TileCache filling(dir.path(), 10000);
        for (int i = 0; i < 3; ++i)
            filling.write("src", {3, i, 0}, kb);
        ASSERT_EQ(filling.totalBytes(), 3000);
    }
    const auto stored = [&] {
        int n = 0;
        for (QDirIterator it(dir.path(), {"*.tile"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++n;
        return n;
    };
    // The listing worker is held, so only a listing on this thread could apply the limit now.
    QThreadPool *pool = TileCache::listingPool();
    auto started = std::make_shared<QSemaphore>(), release = std::make_shared<QSemaphore>();
    pool->start([started, release] {
        started->release();
        release->acquire();
    });
    const std::shared_ptr<void> letGo(nullptr, [release](void *) { release->release(); }); // also on an early return
    ASSERT_TRUE(started->tryAcquire(1, 5000));
    TileCache cache(dir.path(), 1500);
    EXPECT_EQ(cache.read("src", {3, 2, 0}), kb) << "a stored tile is read before the listing is in";
    EXPECT_TRUE(cache.read("src", {3, 9, 0}).isEmpty());
    cache.write("src", {3, 3, 0}, kb);
    EXPECT_EQ(stored(), 4) << "nothing is removed before the listing is in";
    release->release();
    EXPECT_LE(cache.totalBytes(), 1500);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(cache.read("src", {3, 3, 0}), kb) << "the tile used last stays";
}

// Over the limit, the cache makes room for more than the one tile: a full cache does not sort its
// whole index again for every tile written.
TEST(KitTileCache, AFullCacheMakesRoomForMoreThanOneTile) {
    QTemporaryDir dir;
    TileCache cache(dir.path(), 10000);
    const QByteArray kb(1000, 'x');
    for (int i = 0; i < 11; ++i)
        cache.write("src", {5, i, 0}, kb);
    EXPECT_EQ(cache.totalBytes(), 9000);
    EXPECT_TRUE(cache.read("src", {5, 0, 0}).isEmpty());
    EXPECT_TRUE(cache.read("src", {5, 1, 0}).isEmpty());
    EXPECT_FALSE(cache.read("src", {5, 2, 0}).isEmpty());
    cache.write("src", {5, 11, 0}, kb); // fits under the limit: nothing goes
    EXPECT_EQ(cache.totalBytes(), 10000);
    for (int i = 2; i < 12; ++i)
        EXPECT_FALSE(cache.read("src", {5, i, 0}).isEmpty()) << i;
}
} // namespace kit_d_map_test
