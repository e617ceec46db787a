#pragma once
// The last good reply of a list or record, kept in the key-value store so a feature can show
// it (with its age) when the backend cannot be reached.
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

struct CachedDataResult {
    Json data;
    qint64 ageMinutes = 0;
    bool isExpired = false;
    int ttlMinutes = 0;

    QString ageString() const;
    std::optional<QString> stalenessWarning() const;
};

// Stateless: the entries live in the key-value store.
class DataCacheManager {
public:
    static QCoro::Task<> cacheData(Json data, QString key, QString schoolId, int ttlMinutes,
                                   std::optional<QString> userId = std::nullopt);
    static std::optional<CachedDataResult> getCachedData(const QString &key);
    static QCoro::Task<> clearCachesByPrefix(QString prefix);
};
