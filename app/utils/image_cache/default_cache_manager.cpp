#include "utils/image_cache/default_cache_manager.h"

#include <QPointer>

#include "utils/image_cache/disk_image_cache.h"
#include "utils/network/exit_safe_client.h"

// Goes before the application does: its network client's thread must not outlive it.
DiskImageCache &DefaultCacheManager::instance() {
    static QPointer<DiskImageCache> c;
    if (!c)
        c = exitSafe(new DiskImageCache({QStringLiteral("defaultImageCache"), 30 * 86400, 200, {}}));
    return *c;
}
