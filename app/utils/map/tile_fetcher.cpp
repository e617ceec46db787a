#include "utils/map/tile_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "core/clock.h"
#include "core/settings.h"
#include "utils/network/exit_safe_client.h"

TileFetcher::TileFetcher(QString urlTemplate, std::shared_ptr<TileCache> cache, QObject *parent)
    : QObject(parent), m_template(std::move(urlTemplate)), m_cache(std::move(cache)), m_nam(new QNetworkAccessManager(this)),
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
        const QByteArray bytes = m_cache->read(m_template, key);
        if (!bytes.isEmpty()) {
            QImage img;
            if (img.loadFromData(bytes)) {
                img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
                m_memory.insert(key, new QImage(img), 1);
                return img;
            }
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
        m_active.insert(key, reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
    }
}

void TileFetcher::finished(QNetworkReply *reply, TileKey key) {
    reply->deleteLater();
    m_active.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->error() == QNetworkReply::NoError && status == 200 ? reply->readAll() : QByteArray();
    QImage img;
    if (!bytes.isEmpty() && img.loadFromData(bytes) && img.width() > 0) {
        img = img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        m_memory.insert(key, new QImage(img), 1);
        if (m_cache)
            m_cache->write(m_template, key, bytes);
        emit tileReady(key);
    } else {
        m_failedAt.insert(key, Clock::now());
    }
    pump();
}
