#pragma once
// Map tiles for the map view: from memory, then the disk cache, else fetched from the tile host
// through one network manager, at most a few requests at a time, with an identifying
// User-Agent. Replies that are not images (or are far larger than a tile), errors and hosts that
// do not answer leave the tile empty (tried again after a pause); nothing waits on the network.
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <memory>

#include "utils/map/tile_cache.h"
#include "utils/map/web_mercator.h"

class QNetworkAccessManager;
class QNetworkReply;

class TileFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConcurrent = 4;
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kRetryAfterSecs = 60;

    // The URL template ("https://host/{z}/{x}/{y}.png") and the cache; a null cache keeps tiles in
    // memory only.
    TileFetcher(QString urlTemplate, std::shared_ptr<TileCache> cache, QObject *parent = nullptr);
    ~TileFetcher() override;
    // The template and attribution of the settings "map_tile_url" and "map_tile_attribution".
    static QString settingsTemplate();
    static QString settingsAttribution();
    // The shared fetcher of the program (settings template, cache under the user's cache folder,
    // limit "map_tile_cache_mb", 200 by default).
    static TileFetcher *shared();

    QString urlTemplate() const { return m_template; }
    QUrl urlFor(const TileKey &key) const;
    // The tile's image when it is at hand (memory or disk); otherwise null, and it is fetched
    // (tileReady follows).
    QImage tile(const TileKey &key);
    // Queued tiles that are no longer wanted are dropped (the view moved on).
    void keepOnly(const QSet<TileKey> &wanted);
    int activeRequests() const { return m_active.size(); }
    int queued() const { return m_queue.size(); }
    static QByteArray userAgent();

signals:
    void tileReady(const TileKey &key);

private:
    void pump();
    void finished(QNetworkReply *reply, TileKey key);

    QString m_template;
    std::shared_ptr<TileCache> m_cache;
    QNetworkAccessManager *m_nam = nullptr;
    QCache<TileKey, QImage> m_memory;
    QList<TileKey> m_queue;
    QHash<TileKey, QNetworkReply *> m_active;
    QHash<TileKey, QDateTime> m_failedAt;
};
