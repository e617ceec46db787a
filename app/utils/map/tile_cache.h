#pragma once
// Map tiles kept on disk between runs, under the user's cache folder, with a size limit: when a
// write takes the folder over the limit, the tiles used longest ago are removed first, down to
// nine tenths of the limit.
#include <QByteArray>
#include <QHash>
#include <QString>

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
    qint64 totalBytes();
    qint64 maxBytes() const { return m_max; }
    QString folder() const { return m_folder; }

private:
    struct Item {
        qint64 size = 0;
        qint64 lastUse = 0;
    };
    QString pathFor(const QString &source, const TileKey &key) const;
    void loadIndex();
    void prune();

    QString m_folder;
    qint64 m_max;
    bool m_loaded = false;
    QHash<QString, Item> m_items; // by path
    qint64 m_total = 0;
    qint64 m_tick = 0;
};
