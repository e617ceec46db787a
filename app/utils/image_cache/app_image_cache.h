#pragma once
// Turns the image references records carry (paths under the backend's image assets, addresses
// on the backend hosts, storage-bucket paths) into addresses a picture can load. A web image is
// checked with a HEAD request; when it changed on the server a "v=<ms>" parameter is appended so
// picture caches load it afresh. Resolutions are kept for 2 hours in the key-value store
// ("IMAGE_URL_CACHE", "IMAGE_METADATA_CACHE"; those resolved together are stored at once, shortly
// after the first), concurrent lookups of one path share one request,
// at most 10 run at once, and a clean-up every 24 hours drops old entries.
#include <QDateTime>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

#include "core/json.h"

class ImageLoadException : public std::runtime_error {
public:
    explicit ImageLoadException(const QString &message, std::optional<int> status = std::nullopt)
        : std::runtime_error(text(message, status).toStdString()), m_message(message), m_status(status) {}
    QString message() const { return m_message; }
    std::optional<int> statusCode() const { return m_status; }
    static QString text(const QString &message, std::optional<int> status) {
        return QStringLiteral("ImageLoadException: ") + message +
               (status ? QStringLiteral(" (Status: ") + QString::number(*status) + QLatin1Char(')') : QString());
    }

private:
    QString m_message;
    std::optional<int> m_status;
};

class AppImageCache {
public:
    static constexpr qint64 kFreshMs = 2LL * 3600 * 1000;
    static constexpr qint64 kValidationMs = 60 * 1000;
    static constexpr int kHeadTimeoutMs = 5000;
    static constexpr int kMaxConcurrent = 10;
    static constexpr int kCleanupMs = 24 * 3600 * 1000;
    static constexpr qint64 kErrorThrottleMs = 5 * 60 * 1000;
    // A newly resolved address is stored with the others resolved within this time.
    static constexpr int kStoreAfterMs = 250;
    static constexpr const char *kUrlKey = "IMAGE_URL_CACHE";
    static constexpr const char *kMetaKey = "IMAGE_METADATA_CACHE";

    // Starts the clean-up every 24 hours (the first one 24 hours after start).
    static void initialize();
    static QCoro::Task<QString> getImageUrl(QString path);
    static QCoro::Task<QString> getHttpUrl(QString path);
    static QCoro::Task<QString> getFirebaseUrl(QString path);
    static std::optional<QString> getCachedUrl(const QString &path);
    static void cacheUrl(const QString &path, const QString &url, const Json &metadata);
    static bool hasChanged(const QString &path, const Json &metadata);
    static void clearCache();
    static void cleanup();

    // Lookups running now (tests).
    static int running();
    // Whole address or metadata maps the calling thread read out of the store, stored with a copy
    // or copied for the store's writer, so far: how a test sees that thousands of entries are
    // neither read nor copied on the window's thread.
    static quint64 mapCopiesOnThisThread();
    static void resetForTests();
};
