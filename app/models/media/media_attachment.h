#pragma once
// A media item attached to a learner note, a class note or a news item: a voice note, a teacher's
// own video or a video link. The factories fix each kind's naming rules; the holder owns the
// attachment afterwards and may replace `filename` (after an upload) and `localData`.
#include <QByteArray>
#include <QString>
#include <optional>

#include "core/json.h"

// The order is the value's index.
enum class MediaType { image, pdf, voiceNote, video, youtubeVideo, audio };

QString mediaTypeName(MediaType type);   // "voiceNote", ...
QString mediaTypeFolder(MediaType type); // the school media folder: "News", "VoiceNotes", ...

struct MediaAttachment {
    Json id; // null: none
    MediaType type = MediaType::image;
    std::optional<QString> filename;
    QString url;
    std::optional<QString> title;
    std::optional<int> duration; // whole seconds
    std::optional<QString> thumbnailUrl;
    std::optional<qint64> size; // bytes
    Json metadata;              // null or an object
    QByteArray localData;       // content held in memory; never serialised

    // The name after the voice-note rule (.m4a/.aac kept, a lower-case .wav/.mp3 becomes .m4a,
    // anything else gets ".m4a" appended) in folder "VoiceNotes".
    static MediaAttachment createVoiceNoteAttachment(const QString &fileName, int duration, qint64 size);
    static MediaAttachment createVideoAttachment(const QString &fileName, std::optional<int> duration = std::nullopt,
                                                 std::optional<qint64> size = std::nullopt);
    static MediaAttachment createYouTubeAttachment(const QString &title, const QString &link,
                                                   std::optional<int> duration = std::nullopt,
                                                   std::optional<QString> thumbnailUrl = std::nullopt);
    static QString voiceNoteFileName(const QString &fileName);
    // Media base + "/{SID}/" + folder + "/" + name; the placeholder stays unfilled.
    static QString buildServerUrl(const QString &fileName, MediaType type);

    // "" without a size; "<n>B" below 1024; one decimal "KB" below 1 MiB; else one decimal "MB".
    QString formattedSize() const;
    // Keys "id", "type", "filename", "url", "title", "duration", "thumbnailUrl", "size",
    // "metadata"; empty fields as null, localData left out.
    Json toJson() const;
};
