/*
 * Compares sizes at each progress signal; handler and caller share one flag.
 */
#include "core/reply_limit.h"

#include <QNetworkReply>

namespace ReplyLimit {
std::shared_ptr<bool> cap(QNetworkReply *reply, qint64 maxBytes) {
    auto over = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, over](qint64 received, qint64 total) {
        if (*over || (received <= maxBytes && total <= maxBytes))
            return;
        *over = true;
        // Emits finished() before returning, so the flag must already be set.
        reply->abort();
    });
    return over;
}
} // namespace ReplyLimit
