/*
 * Keeps the picture cache limits in two process-wide variables, hands the byte limit on to Qt's
 * pixmap cache, and creates the default disk cache on first use. clearCache() goes through both
 * caches, disk first.
 */
#include "image_memory_cache.h"

#include <QPixmapCache>

#include <QPointer>

#include "core/console.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/network/exit_safe_client.h"

namespace image_memory_cache_detail {
int entries = 1000;
qint64 bytes = 100LL * 1024 * 1024;
} // namespace image_memory_cache_detail

void ImageMemoryCache::setMaximumSize(int entries) { image_memory_cache_detail::entries = entries; }
int ImageMemoryCache::maximumSize() { return image_memory_cache_detail::entries; }

void ImageMemoryCache::setMaximumSizeBytes(qint64 bytes) {
    image_memory_cache_detail::bytes = bytes;
    // QPixmapCache counts in kilobytes held in an int: 104857600 bytes become 102400, and larger
    // values stop at INT_MAX.
    QPixmapCache::setCacheLimit(int(qMin<qint64>(bytes / 1024, INT_MAX)));
}
qint64 ImageMemoryCache::maximumSizeBytes() { return image_memory_cache_detail::bytes; }

void ImageMemoryCache::clear() { QPixmapCache::clear(); }

// Goes before the application does: its network client's thread must not outlive it.
DiskImageCache &DefaultImageCache::instance() {
    // Becomes null when the cache object is destroyed, so a later call builds a new one instead of
    // using a dangling pointer.
    static QPointer<DiskImageCache> cache;
    if (!cache)
        cache = exitSafe(new DiskImageCache({QStringLiteral("libCachedImageData"), 30LL * 86400, 200, {}}));
    return *cache;
}

QCoro::Task<> clearCache() {
    try {
        DefaultImageCache::instance().emptyCache();
        ImageMemoryCache::clear();
        ImageMemoryCache::setMaximumSize(100);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Cache clearing error: ") + QString::fromUtf8(e.what()));
    }
    co_return;
}
