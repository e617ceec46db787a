#pragma once
// The last good reply of a list or record, kept in the key-value store so a feature can show
// it (with its age) when the backend cannot be reached.
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

struct CachedDataResult {
    Json data;
    qint64 ageMinutes = 0;
    bool isExpired = false;
    int ttlMinutes = 0;
    std::optional<QString> userId; // whose reply it was, when the entry recorded it

    QString ageString() const;
    std::optional<QString> stalenessWarning() const;
};

// An entry printed ahead of storing (on a worker): the stored text and that text as the store
// writes it.
struct PrintedCacheEntry {
    Json text;
    QByteArray stored;
};

// Stateless: the entries live in the key-value store.
class DataCacheManager {
public:
    static QCoro::Task<> cacheData(Json data, QString key, QString schoolId, int ttlMinutes,
                                   std::optional<QString> userId = std::nullopt);
    // The entry cacheData stores, printed; touches no store or clock, so any thread may call it.
    static std::shared_ptr<PrintedCacheEntry> printEntry(Json data, const QDateTime &cachedAt, const QString &schoolId,
                                                         int ttlMinutes, const std::optional<QString> &userId);
    // Stores the entry once it is printed (window's thread; the text is moved, not copied), unless
    // a newer copy of the key was stored or the key removed meanwhile. A failed printing is a
    // console line and leaves the last copy.
    static QCoro::Task<> storeWhenPrinted(QFuture<std::shared_ptr<PrintedCacheEntry>> printing, QString key);
    static std::optional<CachedDataResult> getCachedData(const QString &key);
    // The same with a large entry (a school's list) parsed on the worker of large replies, so
    // the window's thread only waits.
    static QCoro::Task<std::optional<CachedDataResult>> getCachedDataOffThread(const QString &key);
    static QCoro::Task<> clearCachesByPrefix(QString prefix);
    // Removes every entry under the prefix, at once.
    static void removeByPrefix(const QString &prefix);
    // Removes the entries under the prefix that are past their time to live (entries keyed by
    // what was typed would otherwise pile up for ever).
    static void removeExpiredByPrefix(const QString &prefix);
};
