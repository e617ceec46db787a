#include "utils/map/tile_fetcher.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>

#include "core/checked_redirect_client.h"
#include "core/clock.h"
#include "core/reply_limit.h"
#include "core/settings.h"
#include "utils/network/exit_safe_client.h"

namespace tile_fetcher_detail {
// A tile is a small square picture (256 or 512 pixels a side, a few hundred kilobytes at most).
// What is larger is no tile (a template that names some other picture, a host gone wrong): it is
// neither read whole nor decoded on the window's thread, where a picture of thousands of pixels a
// side would stop the window for each tile and fill the memory tile after tile.
constexpr int kMaxTileSide = 1024;
constexpr qint64 kMaxTileBytes = qint64(4) * 1024 * 1024;

// The tile's picture in a format that draws quickly; null when the bytes are no tile.
QImage decodeTile(QByteArray bytes) {
    QBuffer buf(&bytes);
    if (bytes.isEmpty() || !buf.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buf);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxTileSide || size.height() > kMaxTileSide)
        return {};
    QImage img = reader.read();
    if (img.isNull())
        return {};
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The room a tile takes in the memory cache, counted in 256-pixel tiles.
int costOf(const QImage &img) { return std::max<int>(1, int(qint64(img.width()) * img.height() / (256 * 256))); }
} // namespace tile_fetcher_detail

TileFetcher::TileFetcher(QString urlTemplate, std::shared_ptr<TileCache> cache, QObject *parent)
    : QObject(parent), m_template(std::move(urlTemplate)), m_cache(std::move(cache)), m_nam(new CheckedRedirectClient(this)),
      m_memory(256) {}

TileFetcher::~TileFetcher() {
    for (QNetworkReply *r : std::as_const(m_active)) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

QString TileFetcher::settingsTemplate() {
    return Settings::get(QStringLiteral("map_tile_url"), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
}

QString TileFetcher::settingsAttribution() {
    return Settings::get(QStringLiteral("map_tile_attribution"), QStringLiteral("© OpenStreetMap contributors"));
}

// Goes before the application does: its network client's thread must not outlive it.
TileFetcher *TileFetcher::shared() {
    static QPointer<TileFetcher> f;
    if (!f) {
        bool ok = false;
        qint64 mb = Settings::get(QStringLiteral("map_tile_cache_mb"), QStringLiteral("200")).toLongLong(&ok);
        if (!ok || mb < 0)
            mb = 200;
        f = exitSafe(new TileFetcher(settingsTemplate(), std::make_shared<TileCache>(TileCache::defaultFolder(), mb * 1024 * 1024)));
    }
    return f;
}

QByteArray TileFetcher::userAgent() {
    return QByteArrayLiteral("Quorvale/" QUORVALE_VERSION " (school management desktop client)");
}

QUrl TileFetcher::urlFor(const TileKey &key) const {
    QString s = m_template;
    s.replace(QStringLiteral("{z}"), QString::number(key.z))
        .replace(QStringLiteral("{x}"), QString::number(key.x))
        .replace(QStringLiteral("{y}"), QString::number(key.y));
    return QUrl(s);
}

QImage TileFetcher::tile(const TileKey &key) {
    if (const QImage *img = m_memory.object(key))
        return *img;
    if (m_cache) {
        const QImage img = tile_fetcher_detail::decodeTile(m_cache->read(m_template, key));
        if (!img.isNull()) {
            m_memory.insert(key, new QImage(img), tile_fetcher_detail::costOf(img));
            return img;
        }
    }
    if (m_active.contains(key) || m_queue.contains(key))
        return {};
    if (auto it = m_failedAt.find(key); it != m_failedAt.end()) {
        if (it->secsTo(Clock::now()) < kRetryAfterSecs)
            return {};
        m_failedAt.erase(it);
    }
    m_queue.append(key);
    pump();
    return {};
}

void TileFetcher::keepOnly(const QSet<TileKey> &wanted) {
    m_queue.removeIf([&](const TileKey &k) { return !wanted.contains(k); });
}

void TileFetcher::pump() {
    while (m_active.size() < kMaxConcurrent && !m_queue.isEmpty()) {
        const TileKey key = m_queue.takeFirst();
        const QUrl url = urlFor(key);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            m_failedAt.insert(key, Clock::now());
            continue;
        }
        QNetworkRequest req(url);
        req.setRawHeader("User-Agent", userAgent());
        req.setTransferTimeout(kTimeoutMs);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = m_nam->get(req);
        ReplyLimit::cap(reply, tile_fetcher_detail::kMaxTileBytes); // cut off: a failed tile
        m_active.insert(key, reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
    }
}

void TileFetcher::finished(QNetworkReply *reply, TileKey key) {
    reply->deleteLater();
    m_active.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
    const QImage img = tile_fetcher_detail::decodeTile(bytes);
    if (!img.isNull()) {
        m_memory.insert(key, new QImage(img), tile_fetcher_detail::costOf(img));
        if (m_cache)
            m_cache->write(m_template, key, bytes);
        emit tileReady(key);
    } else {
        m_failedAt.insert(key, Clock::now());
    }
    pump();
}
