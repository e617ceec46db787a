#include "utils/network/reply_body.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace ReplyBody {
bool complete(const QNetworkReply &reply, qint64 bodySize) {
    if (reply.error() != QNetworkReply::NoError)
        return false;
    // A compressed body is unpacked on arrival, so a stated length then counts other bytes.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
        return true;
    bool known = false;
    const qint64 stated = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return !known || bodySize >= stated;
}
} // namespace ReplyBody
