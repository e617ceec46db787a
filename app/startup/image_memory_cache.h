#pragma once
// Limits of the in-memory picture cache (entries and bytes) and the default disk cache of
// downloaded pictures. Start-up sizes the memory cache generously and trims it once settled.
#include <QtGlobal>
#include <qcoro/qcorotask.h>

class DiskImageCache;

class ImageMemoryCache {
public:
    static void setMaximumSize(int entries);
    static int maximumSize();
    static void setMaximumSizeBytes(qint64 bytes);
    static qint64 maximumSizeBytes();
    static void clear();
};

// The disk cache pictures use when they name no cache of their own.
class DefaultImageCache {
public:
    static DiskImageCache &instance();
};

// Empties the default disk cache, then clears the memory cache and lowers its entry limit to 100.
// A failure writes "Cache clearing error: ..." and leaves the limits as they were.
QCoro::Task<> clearCache();
