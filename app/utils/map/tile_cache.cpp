#include "utils/map/tile_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

TileCache::TileCache(QString folder, qint64 maxBytes) : m_folder(std::move(folder)), m_max(std::max<qint64>(0, maxBytes)) {}

QString TileCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quorvale/tiles");
}

QString TileCache::pathFor(const QString &source, const TileKey &key) const {
    // The source (a URL template from the settings) never becomes a path itself: only its digest.
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return QStringLiteral("%1/%2/%3/%4/%5.tile").arg(m_folder, tag).arg(key.z).arg(key.x).arg(key.y);
}

void TileCache::loadIndex() {
    if (m_loaded)
        return;
    m_loaded = true;
    QList<std::pair<QString, QFileInfo>> found;
    QDirIterator it(m_folder, {QStringLiteral("*.tile")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found.append({it.filePath(), it.fileInfo()});
    }
    // Older files count as used longer ago.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.second.lastModified() < b.second.lastModified(); });
    for (const auto &[path, info] : found) {
        m_items.insert(path, {info.size(), ++m_tick});
        m_total += info.size();
    }
    prune();
}

QByteArray TileCache::read(const QString &source, const TileKey &key) {
    loadIndex();
    const QString path = pathFor(source, key);
    auto it = m_items.find(path);
    if (it == m_items.end())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_total -= it->size;
        m_items.erase(it);
        return {};
    }
    it->lastUse = ++m_tick;
    return f.readAll();
}

void TileCache::write(const QString &source, const TileKey &key, const QByteArray &bytes) {
    loadIndex();
    if (m_max <= 0 || bytes.isEmpty() || bytes.size() > m_max)
        return;
    const QString path = pathFor(source, key);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return;
    if (auto it = m_items.find(path); it != m_items.end())
        m_total -= it->size;
    m_items.insert(path, {bytes.size(), ++m_tick});
    m_total += bytes.size();
    prune();
}

qint64 TileCache::totalBytes() {
    loadIndex();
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
