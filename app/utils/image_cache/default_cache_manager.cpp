#include "utils/image_cache/default_cache_manager.h"

#include "utils/image_cache/disk_image_cache.h"

DiskImageCache &DefaultCacheManager::instance() {
    static DiskImageCache *c = new DiskImageCache({QStringLiteral("defaultImageCache"), 30 * 86400, 200, {}});
    return *c;
}
