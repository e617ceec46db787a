#pragma once
// The default disk cache of pictures that name no cache of their own ("defaultImageCache",
// stale after 30 days, at most 200 files).
class DiskImageCache;

class DefaultCacheManager {
public:
    static DiskImageCache &instance();
};
