/*
 * Builds attachment values for voice notes, videos and video links, and turns them into size
 * labels and JSON. The voice-note and video factories derive `url` from the file name and the
 * folder of the type, while the link factory stores the given link and leaves `filename` unset.
 * Name and url are separate copies, so code that replaces `filename` later has to rebuild `url`
 * itself.
 */
#include "models/media/media_attachment.h"

#include "utils/urls.h"

namespace media_attachment_detail {
// An empty text counts as missing too: both an unset value and "" come out as null.
Json textOrNull(const std::optional<QString> &v) { return v && !v->isEmpty() ? Json(*v) : Json(); }
} // namespace media_attachment_detail

QString mediaTypeName(MediaType type) {
    switch (type) {
    case MediaType::image: return QStringLiteral("image");
    case MediaType::pdf: return QStringLiteral("pdf");
    case MediaType::voiceNote: return QStringLiteral("voiceNote");
    case MediaType::video: return QStringLiteral("video");
    case MediaType::youtubeVideo: return QStringLiteral("youtubeVideo");
    case MediaType::audio: return QStringLiteral("audio");
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // about an enumerator that has no name yet.
    return QString();
}

QString mediaTypeFolder(MediaType type) {
    switch (type) {
    case MediaType::image:
    // Two types share this folder, so a type cannot be worked out from its folder.
    case MediaType::pdf: return QStringLiteral("News");
    case MediaType::voiceNote: return QStringLiteral("VoiceNotes");
    case MediaType::video: return QStringLiteral("Videos");
    case MediaType::youtubeVideo: return QStringLiteral("YouTube");
    case MediaType::audio: return QStringLiteral("Audio");
    }
    return QString();
}

QString MediaAttachment::voiceNoteFileName(const QString &fileName) {
    const QString lower = fileName.toLower();
    // This test ignores case and returns the name unchanged, so "a.M4A" keeps its capitals.
    if (lower.endsWith(QLatin1String(".m4a")) || lower.endsWith(QLatin1String(".aac")))
        return fileName;
    QString renamed = fileName;
    // Here case does matter: "a.wav" becomes "a.m4a", but "a.WAV" is left alone and ends up as
    // "a.WAV.m4a" below.
    if (renamed.endsWith(QLatin1String(".wav")) || renamed.endsWith(QLatin1String(".mp3")))
        renamed = renamed.left(renamed.size() - 4) + QStringLiteral(".m4a");
    return renamed.endsWith(QLatin1String(".m4a")) ? renamed : fileName + QStringLiteral(".m4a");
}

QString MediaAttachment::buildServerUrl(const QString &fileName, MediaType type) {
    return URLS::keyMedia() + QStringLiteral("/{SID}/") + mediaTypeFolder(type) + QLatin1Char('/') + fileName;
}

MediaAttachment MediaAttachment::createVoiceNoteAttachment(const QString &fileName, int duration, qint64 size) {
    MediaAttachment a;
    a.type = MediaType::voiceNote;
    a.filename = voiceNoteFileName(fileName);
    // Built from the adjusted name, so `filename` must be set first: "a.wav" gives a url ending in
    // "/VoiceNotes/a.m4a".
    a.url = buildServerUrl(*a.filename, a.type);
    a.duration = duration;
    a.size = size;
    return a;
}

MediaAttachment MediaAttachment::createVideoAttachment(const QString &fileName, std::optional<int> duration,
                                                       std::optional<qint64> size) {
    MediaAttachment a;
    a.type = MediaType::video;
    a.filename = fileName;
    a.url = buildServerUrl(fileName, a.type);
    a.duration = duration;
    a.size = size;
    return a;
}

MediaAttachment MediaAttachment::createYouTubeAttachment(const QString &title, const QString &link,
                                                         std::optional<int> duration,
                                                         std::optional<QString> thumbnailUrl) {
    MediaAttachment a;
    a.type = MediaType::youtubeVideo;
    a.url = link;
    a.title = title;
    a.duration = duration;
    a.thumbnailUrl = std::move(thumbnailUrl);
    a.metadata = Json::object();
    a.metadata["platform"] = "youtube";
    a.metadata["originalUrl"] = link;
    return a;
}

QString MediaAttachment::formattedSize() const {
    if (!size)
        return QString();
    // Each limit belongs to the next unit: 1023 gives "1023B", 1024 gives "1.0KB" and 1048576
    // gives "1.0MB". A size of 0 gives "0B", unlike an unset size.
    const qint64 s = *size;
    if (s < 1024)
        return QString::number(s) + QStringLiteral("B");
    if (s < 1048576)
        return QString::number(double(s) / 1024.0, 'f', 1) + QStringLiteral("KB");
    return QString::number(double(s) / 1048576.0, 'f', 1) + QStringLiteral("MB");
}

Json MediaAttachment::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["type"] = mediaTypeName(type);
    j["filename"] = media_attachment_detail::textOrNull(filename);
    j["url"] = url.isEmpty() ? Json() : Json(url);
    j["title"] = media_attachment_detail::textOrNull(title);
    j["duration"] = duration ? Json(*duration) : Json();
    // Unlike `filename` and `title`, an empty thumbnail text is written as it is; only an unset
    // one becomes null.
    j["thumbnailUrl"] = thumbnailUrl ? Json(*thumbnailUrl) : Json();
    j["size"] = size ? Json(*size) : Json();
    // A value that is not an object is replaced by null, so readers of "metadata" meet just these
    // two forms.
    j["metadata"] = metadata.is_object() ? metadata : Json();
    return j;
}
