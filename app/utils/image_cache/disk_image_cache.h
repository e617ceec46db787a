#pragma once
// A named disk cache of downloaded pictures: files in a folder of their own, an index kept as one
// JSON record, entries stale after a period, at most a number of files (least recently used go
// first). Only bytes that are a picture are kept (a page sent in its place is handed over, not
// kept). A picture is written without waiting for the disk (a lost one is fetched again); the
// index is written on a worker, once for a burst of pictures, a short while after the last change
// and at the latest when the cache goes. Cache keys and the index never hold a session token or other credential: they are
// stripped from the address before it becomes a key. All caches can be emptied at sign-out.
#include <QByteArray>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

class ClockTimer;
class QNetworkAccessManager;

class DiskImageCache : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString key;                      // names the folder and the index record
        qint64 stalePeriodSec = 86400;
        int maxFiles = 100;
        QMap<QByteArray, QByteArray> headers; // sent with every download
    };

    explicit DiskImageCache(Config config, QObject *parent = nullptr);
    ~DiskImageCache() override;

    // The most a downloaded picture may be (as a note's picture may): a larger one is cut off
    // rather than read whole into memory, and counts as a failed download.
    static constexpr qint64 kMaxPictureBytes = qint64(50) * 1024 * 1024;

    // The picture's bytes: from disk while fresh, else downloaded and stored. Throws on failure
    // (a picture past kMaxPictureBytes included; nothing of it is stored).
    QCoro::Task<QByteArray> getFile(QUrl url);
    // The cached bytes while fresh (no download); empty when absent or stale.
    QByteArray cachedFile(const QUrl &url);

    // The key an address is cached under: the address without credentials (user info, and query
    // items named like tokens, passwords or keys) and without fragment.
    static QString cacheKeyFor(const QUrl &url);
    // Whether the address carries user info or a query item named like a credential.
    static bool carriesCredentials(const QUrl &url);

    void emptyCache();
    // Forgets one picture (by its key, so an address with or without its token is the same); true
    // when there was one to forget.
    bool removeFile(const QUrl &url);
    // Empties every cache of the run (sign-out).
    static void emptyAll();

    const Config &config() const { return m_config; }
    QString folder() const;
    QString indexPath() const;
    int fileCount() const;
    // How many times this cache has handed its index to the writer so far.
    int indexSaves() const { return m_indexSaves; }
    // How long after a change the index is written.
    static constexpr int kIndexSaveDelayMs = 1000;

    // Where all caches keep their folders (tests point it at a temporary folder).
    static void setRootFolder(const QString &path);
    static QString rootFolder();

private:
    struct Entry;
    void loadIndex();
    void readIndex();
    void scheduleSave();
    void saveIndex();
    void evict();

    Config m_config;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<QMap<QString, Entry>> m_entries;
    bool m_loaded = false;
    ClockTimer *m_saveTimer = nullptr;
    bool m_savePending = false;
    int m_indexSaves = 0;
    quint64 m_emptied = 0; // emptyCache() calls: a download that outlives one is not stored
    // Index writes and removals on the worker. A job may also run on the thread that waits for it,
    // so each carries a number and one older than the last carried out is skipped.
    struct Writer;
    void queueIndexJob(QByteArray text, bool remove);
    std::shared_ptr<Writer> m_writer;
    quint64 m_jobsQueued = 0;
    QFuture<void> m_lastWrite;
};

// The shared cache of the fading network image ("customCacheKey", 1 day, 100 files).
class CustomCacheManager {
public:
    static DiskImageCache &instance();
};

// The cache of the lazily loaded product and learner images ("learner_images", 1 day, 100 files,
// "Accept: image/*").
class LearnerImagesCache {
public:
    static DiskImageCache &instance();
};
