#pragma once
// Map tiles kept on disk between runs, under the user's cache folder, with a size limit: when a
// write takes the folder over the limit, the tiles used longest ago are removed first, down to
// nine tenths of the limit. The folder (tens of thousands of tiles when full) is listed on a
// worker from the first use on; tiles are read and written meanwhile, and the limit is applied
// once the listing is in.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

class QThreadPool;

#include "utils/map/web_mercator.h"

class TileCache {
public:
    // maxBytes 0 keeps nothing on disk.
    TileCache(QString folder, qint64 maxBytes);
    // "$XDG_CACHE_HOME/Quorvale/tiles" (~/.cache/Quorvale/tiles).
    static QString defaultFolder();
    // The stored bytes of a tile of the tile source (empty when absent); counts as a use.
    QByteArray read(const QString &source, const TileKey &key);
    void write(const QString &source, const TileKey &key, const QByteArray &bytes);
    // The bytes kept; waits for the folder's listing.
    qint64 totalBytes();
    // The one worker that lists cache folders (not the shared pool, where image decodes wait).
    static QThreadPool *listingPool();
    qint64 maxBytes() const { return m_max; }
    QString folder() const { return m_folder; }

private:
    struct Item {
        qint64 size = 0;
        qint64 lastUse = 0;
    };
    struct Listing;
    QString pathFor(const QString &source, const TileKey &key) const;
    // Starts the folder's listing on a worker (once), and takes it in when it is done (or, with
    // wait, once it is done).
    void takeListing(bool wait = false);
    void prune();

    QString m_folder;
    qint64 m_max;
    std::shared_ptr<Listing> m_listing; // shared with the worker that lists the folder
    bool m_indexed = false;             // the listing is in: m_items holds every stored tile
    // By path. Before the listing is in: only the tiles read or written since, which then take
    // the place of what the listing found.
    QHash<QString, Item> m_items;
    QSet<QString> m_gone; // found missing before the listing was in
    qint64 m_total = 0;
    qint64 m_tick = 0;
};
