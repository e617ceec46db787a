/*
 * Stores each tile as one file and keeps an index of sizes and use numbers in memory, from which
 * the least recently used files are chosen for removal. read and write begin with takeListing,
 * which starts a single scan of the folder on a worker and merges its result once finished; until
 * then m_items and m_gone record what happened meanwhile. Only the Listing object is shared with
 * the worker and guarded by its mutex. The other members have no lock, so calls on one cache must
 * not overlap.
 */
#include "utils/map/tile_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWaitCondition>
#include <algorithm>

TileCache::TileCache(QString folder, qint64 maxBytes) : m_folder(std::move(folder)), m_max(std::max<qint64>(0, maxBytes)) {}

QString TileCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvale/tiles");
}

// Tiles of different sources land in different subfolders, so a changed template does not pick up
// the old one's tiles. Tile z 3, x 4, y 2 becomes folder/tag/3/4/2.tile.
QString TileCache::pathFor(const QString &source, const TileKey &key) const {
    // The source (a URL template from the settings) never becomes a path itself: only its digest.
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return QStringLiteral("%1/%2/%3/%4/%5.tile").arg(m_folder, tag).arg(key.z).arg(key.x).arg(key.y);
}

namespace tile_cache_detail {
void stopListing();

struct ListingPool : QThreadPool {
    ListingPool() {
        setObjectName(QStringLiteral("Tile cache listing"));
        setMaxThreadCount(1);
        // Stopped while the application object still exists, as Qt stops its global pool.
        qAddPostRoutine(stopListing);
    }
};
Q_GLOBAL_STATIC(ListingPool, listingPool)

void stopListing() {
    // The exists() test keeps shutdown from creating the pool merely to wait for it.
    if (listingPool.exists())
        listingPool()->waitForDone();
}
} // namespace tile_cache_detail

QThreadPool *TileCache::listingPool() { return tile_cache_detail::listingPool(); }

// Held by both the cache and the worker's lambda, so a cache destroyed during the scan leaves the
// worker a valid object to write to.
struct TileCache::Listing {
    QMutex mutex;
    QWaitCondition done;
    bool finished = false;
    QHash<QString, Item> items; // uses numbered below zero, older files first
    qint64 total = 0;
};

void TileCache::takeListing(bool wait) {
    if (m_indexed)
        return;
    if (!m_listing) {
        m_listing = std::make_shared<Listing>();
        listingPool()->start([listing = m_listing, folder = m_folder] {
            QList<std::pair<QString, QFileInfo>> found;
            QDirIterator it(folder, {QStringLiteral("*.tile")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                found.append({it.filePath(), it.fileInfo()});
            }
            // Older files count as used longer ago.
            std::sort(found.begin(), found.end(),
                      [](const auto &a, const auto &b) { return a.second.lastModified() < b.second.lastModified(); });
            QHash<QString, Item> items;
            items.reserve(found.size());
            // Three files get the numbers -3, -2 and -1. m_tick hands out numbers from 1 up, so a
            // tile used in this run ranks as newer than any that was only listed.
            qint64 total = 0, use = -qint64(found.size());
            for (const auto &[path, info] : found) {
                items.insert(path, {info.size(), use++});
                total += info.size();
            }
            // The slow scan is over before the lock is taken, so a caller that does not wait is
            // held up only for these few assignments.
            const QMutexLocker lock(&listing->mutex);
            listing->items = std::move(items);
            listing->total = total;
            listing->finished = true;
            listing->done.wakeAll();
        });
    }
    QHash<QString, Item> found;
    qint64 foundTotal = 0;
    {
        // The locker's block must end before m_listing.reset(), which may destroy the mutex.
        QMutexLocker lock(&m_listing->mutex);
        while (wait && !m_listing->finished)
            m_listing->done.wait(&m_listing->mutex);
        if (!m_listing->finished)
            return;
        found = std::move(m_listing->items);
        foundTotal = m_listing->total;
    }
    m_listing.reset();
    m_indexed = true;
    // What was read or written meanwhile is newer than what the listing found.
    for (const QString &path : std::as_const(m_gone))
        if (auto it = found.find(path); it != found.end()) {
            foundTotal -= it->size;
            found.erase(it);
        }
    m_gone.clear();
    // The listed size comes off before the newer one is added, so no tile counts twice: listed
    // with 10 bytes and rewritten with 12, it adds 12 to the total.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (auto was = found.find(it.key()); was != found.end())
            foundTotal -= was->size;
        found.insert(it.key(), it.value());
        foundTotal += it->size;
    }
    m_items = std::move(found);
    m_total = foundTotal;
    prune();
}

QByteArray TileCache::read(const QString &source, const TileKey &key) {
    takeListing();
    const QString path = pathFor(source, key);
    auto it = m_items.find(path);
    // Only a complete index proves a tile absent. Before that the file itself has to be tried.
    if (m_indexed && it == m_items.end())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (it != m_items.end()) {
            m_total -= it->size;
            m_items.erase(it);
        }
        if (!m_indexed)
            m_gone.insert(path);
        return {};
    }
    QByteArray bytes = f.readAll();
    if (it == m_items.end()) {
        it = m_items.insert(path, {bytes.size(), 0});
        m_total += bytes.size();
    }
    it->lastUse = ++m_tick;
    return bytes;
}

void TileCache::write(const QString &source, const TileKey &key, const QByteArray &bytes) {
    takeListing();
    // Empty bytes are not stored, since read returns empty for a missing tile.
    if (m_max <= 0 || bytes.isEmpty() || bytes.size() > m_max)
        return;
    const QString path = pathFor(source, key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile puts the new content in place only at commit, so a failed write leaves the earlier
    // file and its index entry as they were.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return;
    if (auto it = m_items.find(path); it != m_items.end())
        m_total -= it->size;
    m_items.insert(path, {bytes.size(), ++m_tick});
    m_total += bytes.size();
    m_gone.remove(path);
    if (m_indexed)
        prune();
}

qint64 TileCache::totalBytes() {
    takeListing(true);
    return m_total;
}

void TileCache::prune() {
    if (m_total <= m_max)
        return;
    // Down to nine tenths of the limit: a full cache would otherwise sort its whole index (tens of
    // thousands of tiles) for every tile written while the map is panned.
    const qint64 target = m_max - m_max / 10;
    QList<std::pair<qint64, QString>> byUse;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        byUse.append({it->lastUse, it.key()});
    std::sort(byUse.begin(), byUse.end());
    for (const auto &[use, path] : byUse) {
        if (m_total <= target)
            break;
        QFile::remove(path);
        m_total -= m_items.value(path).size;
        m_items.remove(path);
    }
}
