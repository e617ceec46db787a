#pragma once
// Points the picture caches at a folder for a while and back at the one before when done. An
// index save comes a second after a change, often after the test: pointed still at the test's
// folder, it made that folder again once the test had removed it (a leftover in the temporary
// folder for every run). Declared after the folder, so the caches let go of it before it goes.
#include <QStandardPaths>
#include <QString>
#include <QThreadPool>

#include "utils/image_cache/disk_image_cache.h"
#include "utils/off_thread_reader.h"

namespace testutil {
class ImageCacheRoot {
public:
    explicit ImageCacheRoot(const QString &folder) : m_was(DiskImageCache::rootFolder()) {
        // The default (none set) stays the default: it follows the cache location of the time.
        if (m_was == QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images"))
            m_was.clear();
        DiskImageCache::setRootFolder(folder);
    }
    ~ImageCacheRoot() {
        DiskImageCache::setRootFolder(m_was);
        OffThreadReader::pool()->waitForDone(5000); // writes already queued for the folder end first
    }
    ImageCacheRoot(const ImageCacheRoot &) = delete;
    ImageCacheRoot &operator=(const ImageCacheRoot &) = delete;

private:
    QString m_was;
};
} // namespace testutil
