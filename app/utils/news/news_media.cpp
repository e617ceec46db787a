/*
 * Sorts an article's attachment entries into grid and YouTube lists, tells an entry's kind from
 * its text, and builds the address of a stored file from the school id and a file name. Decisions
 * rest on the strings alone; no file is opened or fetched.
 */
#include "news_media.h"

#include <QUrl>

#include "utils/urls.h"

namespace news_media_detail {
void append(QStringList &out, const std::optional<QStringList> &list) {
    if (list)
        out.append(*list);
}
// The last segment of an address's path, decoded ("" when it has none).
QString lastSegment(const QString &address) {
    // path() drops the query and fragment and decodes the rest, so "a%20b.pdf" comes out as "a
    // b.pdf". Callers encode the name again, and a name still encoded would have its percent signs
    // encoded a second time.
    const QString path = QUrl(address).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}
} // namespace news_media_detail

NewsMedia::Entries NewsMedia::collect(const NewsModel &article) {
    using news_media_detail::append;
    Entries e;
    append(e.grid, article.images);
    append(e.grid, article.pdfs);
    append(e.grid, article.voiceNotes);
    append(e.grid, article.videos);
    append(e.youtube, article.youtubeUrls);
    // A list that is present but empty adds nothing, so image still gets its turn.
    if (!e.isEmpty() || article.image.isEmpty())
        return e;
    for (const QString &piece : article.image.split(QLatin1Char(','))) {
        if (piece.trimmed().isEmpty())
            continue;
        (isYouTube(piece) ? e.youtube : e.grid).append(piece);
    }
    return e;
}

bool NewsMedia::isYouTube(const QString &entry) {
    return entry.contains(QLatin1String("youtube.com")) || entry.contains(QLatin1String("youtu.be"));
}

MediaType NewsMedia::detectMediaType(const QString &entry) {
    // Tested before the endings, so a YouTube address that ends in ".mp4" is still a YouTube
    // video.
    if (isYouTube(entry))
        return MediaType::youtubeVideo;
    // Endings match in any case: "Clip.MP4" is a video. An entry with none of the listed endings
    // counts as an image.
    const QString lower = entry.toLower();
    auto endsWithAny = [&lower](std::initializer_list<const char *> ends) {
        for (const char *e : ends)
            if (lower.endsWith(QLatin1String(e)))
                return true;
        return false;
    };
    if (lower.endsWith(QLatin1String(".pdf")))
        return MediaType::pdf;
    if (endsWithAny({".m4a", ".mp3", ".wav", ".aac"}))
        return MediaType::voiceNote;
    if (endsWithAny({".mp4", ".mov", ".avi", ".webm"}))
        return MediaType::video;
    return MediaType::image;
}

QString NewsMedia::serverMediaUrl(const QString &entry, const QString &schoolId) {
    QString name = entry;
    if (URLS::isWebAddress(entry)) {
        if (!entry.contains(QLatin1String("api_web/uploads/news/")))
            return entry;
        // Only the file name survives from such an address; its host and folders are replaced
        // below.
        name = news_media_detail::lastSegment(entry);
    }
    return URLS::keyMedia() + QLatin1Char('/') + schoolId + QStringLiteral("/News/") + URLS::encodeSegment(name);
}

QString NewsMedia::voiceNoteUrl(const QString &entry, const QString &schoolId) {
    // Unlike serverMediaUrl(), this reduces every web address to its last segment, whatever its
    // host or folder.
    const QString name = URLS::isWebAddress(entry) ? news_media_detail::lastSegment(entry) : entry;
    return URLS::keyMedia() + QLatin1Char('/') + schoolId + QStringLiteral("/VoiceNotes/") + URLS::encodeSegment(name);
}

int NewsMedia::columns(bool narrow, bool medium) { return narrow ? 2 : (medium ? 3 : 4); }

int NewsMedia::gridHeight(int entries, int width, bool narrow, bool medium) {
    const int cols = columns(narrow, medium);
    // Rounds up: 5 entries in 4 columns give (5 + 3) / 4 = 2 rows, and no entries give height 0.
    const int rows = (entries + cols - 1) / cols;
    // Cells are as tall as they are wide, with 8 between columns and 8 under each row. Width 424
    // in 4 columns gives cells of 100, so 2 rows take 216.
    return rows * ((width - (cols - 1) * 8) / cols + 8);
}
