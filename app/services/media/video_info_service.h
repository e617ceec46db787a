#pragma once
// What the video service says about a video: its title, author and preview address, read from
// the public oEmbed look-up of the id (one GET, at most 10 seconds, no session token). Only web
// addresses are fetched.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

struct VideoInfo {
    QString title;        // "YouTube Video" when the reply has none
    QString thumbnailUrl; // empty when the reply has none
    std::optional<int> duration; // the look-up gives none
    QString authorName;   // empty when the reply has none
};

namespace VideoInfoService {
inline constexpr int kTimeoutMs = 10000;
inline constexpr qint64 kMaxReplyBytes = 256 * 1024;
// None on any failure (404: "Video not found or is private"; other status: "Failed to fetch video
// info"; no complete reply within kTimeoutMs, even one still arriving; transport error, a reply
// over kMaxReplyBytes, a body that is not an object), each logged as "Error fetching YouTube
// info: " and its text.
QCoro::Task<std::optional<VideoInfo>> fetchVideoInfo(QString videoId);
} // namespace VideoInfoService
