/*
 * Looks up one video's details with a single GET and turns the reply into a VideoInfo, or none.
 * The coroutine checks the address, starts the request with a size cap and an overall deadline,
 * then suspends until the reply finishes. On resuming it first rules out a destroyed, late or
 * oversized reply, then judges the HTTP status, and only then parses the body. Failures leave
 * through one helper that logs the reason and yields none.
 */
#include "services/media/video_info_service.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "core/console.h"
#include "core/json.h"
#include "core/reply_limit.h"
#include "utils/http_service.h"
#include "utils/media/video_links.h"

namespace video_info_service_detail {
std::optional<VideoInfo> fail(const QString &text) {
    Console::line(QStringLiteral("Error fetching YouTube info: ") + text);
    return std::nullopt;
}

// A missing key or a null gives the fallback, but an empty string is kept as it is. Other JSON
// types come back as their JSON text, so a number 12 reads as "12".
QString textOr(const Json &object, const char *key, const QString &fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    return it->is_string() ? it->get<QString>() : QString::fromStdString(it->dump());
}
} // namespace video_info_service_detail

QCoro::Task<std::optional<VideoInfo>> VideoInfoService::fetchVideoInfo(QString videoId) {
    using video_info_service_detail::fail;
    // The id was checked by the extraction; the address is rebuilt from it, never taken as pasted.
    const QUrl address(VideoLinks::oembedUrl(videoId), QUrl::TolerantMode);
    // Qt can also open schemes such as file:, so only http and https with a host get as far as a
    // request.
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        co_return fail(QStringLiteral("Not a web address"));
    QNetworkRequest request(address);
    request.setTransferTimeout(kTimeoutMs);
    QPointer<QNetworkReply> reply = HttpService::instance().client().get(request);
    // A video's details are a few hundred bytes: a reply that runs on is not read into memory.
    const auto oversize = ReplyLimit::cap(reply.data(), kMaxReplyBytes);
    // The transfer time-out fires only when data stops: a reply that trickles in is cut off once
    // the whole look-up has taken its 10 seconds.
    const auto late = std::make_shared<bool>(false);
    // The reply is the timer's parent, so the deadline dies with it and cannot fire on a deleted
    // reply.
    auto *deadline = new QTimer(reply.data());
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply.data(), [late, raw = reply.data()] {
        *late = true;
        // Aborting makes the reply finish, which resumes the coroutine; the flag is therefore set
        // first.
        raw->abort();
    });
    deadline->start(kTimeoutMs);
    co_await reply.data();
    // The reply may have been destroyed during the wait; the QPointer is then null.
    if (!reply)
        co_return fail(QStringLiteral("The look-up was closed"));
    // Tested before the status, because a reply cut off midway may already carry a 200 from its
    // headers.
    if (*late) {
        reply->deleteLater();
        co_return fail(QStringLiteral("No complete reply within %1 seconds").arg(kTimeoutMs / 1000));
    }
    if (*oversize) {
        reply->deleteLater();
        co_return fail(QStringLiteral("The reply is larger than %1 bytes").arg(kMaxReplyBytes));
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    if (status == 404)
        co_return fail(QStringLiteral("Video not found or is private"));
    if (status != 200) {
        // Status 0 means no HTTP status arrived, so the transport's own error text says more.
        if (status == 0 && error != QNetworkReply::NoError)
            co_return fail(errorText);
        co_return fail(QStringLiteral("Failed to fetch video info"));
    }
    const std::optional<Json> json = tryParseJson(body);
    if (!json || !json->is_object())
        co_return fail(QStringLiteral("The reply is not a JSON object"));
    VideoInfo info;
    info.title = video_info_service_detail::textOr(*json, "title", QStringLiteral("YouTube Video"));
    info.thumbnailUrl = video_info_service_detail::textOr(*json, "thumbnail_url", QString());
    info.authorName = video_info_service_detail::textOr(*json, "author_name", QString());
    co_return info;
}
