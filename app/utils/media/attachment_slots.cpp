/*
 * Keeps attachments in fixed slots and converts them from and to one comma-separated text.
 * loadExisting splits that text, classifies each entry with kindOf and fills the slots, setting
 * aside in unplaced what does not fit; entries and mediaText write both back, so surplus entries
 * survive a load and save. The setters replace a slot's whole content, and the query methods
 * derive their answers from the slots on each call. The AttachmentChecks functions stand apart
 * from the slots: they read a picked file and return a message when it is refused, or an empty
 * string when it passes.
 */
#include "utils/media/attachment_slots.h"

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "utils/media/video_links.h"
#include "utils/urls.h"

namespace attachment_slots_detail {
// The suffixes are matched case-sensitively, so the caller passes text already in lower case.
bool endsWithAny(const QString &lower, std::initializer_list<const char *> suffixes) {
    for (const char *s : suffixes)
        if (lower.endsWith(QLatin1String(s)))
            return true;
    return false;
}

bool containsAny(const QString &text, std::initializer_list<const char *> parts) {
    for (const char *p : parts)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

// A picked name as it may stand in the comma-joined list of stored entries.
QString listName(QString name) { return name.replace(QLatin1Char(','), QLatin1Char('_')); }
} // namespace attachment_slots_detail

int AttachmentSlots::filledImages() const {
    int n = 0;
    for (const ImageSlot &s : images)
        n += s.filled() ? 1 : 0;
    return n;
}

int AttachmentSlots::filledPdfs() const {
    int n = 0;
    for (const PdfSlot &s : pdfs)
        n += s.filled() ? 1 : 0;
    return n;
}

// Gaps are reused: with slots 0 and 2 filled the result is 1. When every slot is filled it is -1,
// which the setters ignore as out of range.
int AttachmentSlots::firstFreeImage() const {
    for (int i = 0; i < kSlots; ++i)
        if (!images[size_t(i)].filled())
            return i;
    return -1;
}

int AttachmentSlots::firstFreePdf() const {
    for (int i = 0; i < kSlots; ++i)
        if (!pdfs[size_t(i)].filled())
            return i;
    return -1;
}

void AttachmentSlots::setImage(int slot, const QString &name, const QByteArray &bytes) {
    if (slot < 0 || slot >= kSlots)
        return;
    // Starting from a fresh slot drops the error, address and flags of the previous picture. A
    // name such as "a,b.jpg" is kept as "a_b.jpg", since loadExisting would split it in two.
    ImageSlot s;
    s.bytes = bytes;
    s.name = attachment_slots_detail::listName(name);
    images[size_t(slot)] = s;
}

void AttachmentSlots::setPdf(int slot, const QString &name, const QString &path, const QByteArray &bytes) {
    if (slot < 0 || slot >= kSlots)
        return;
    PdfSlot s;
    s.name = attachment_slots_detail::listName(name);
    s.path = path;
    s.bytes = bytes;
    // Tells a newly chosen document from one placed by loadExisting, which does not set this.
    // hasNewMedia relies on it rather than on bytes, because a document may be given by path
    // alone.
    s.picked = true;
    pdfs[size_t(slot)] = s;
}

void AttachmentSlots::clearImage(int slot) {
    if (slot >= 0 && slot < kSlots)
        images[size_t(slot)] = ImageSlot{};
}

void AttachmentSlots::clearPdf(int slot) {
    if (slot >= 0 && slot < kSlots)
        pdfs[size_t(slot)] = PdfSlot{};
}

// The flag and the optional change together here, and readers test both. Passing nullopt removes
// the note; an error left from the previous note is cleared either way.
void AttachmentSlots::setVoiceNote(std::optional<MediaAttachment> note) {
    voice = std::move(note);
    hasVoiceNote = voice.has_value();
    voiceError.clear();
}

void AttachmentSlots::setYouTube(std::optional<MediaAttachment> link) {
    youTube = std::move(link);
    hasYouTubeVideo = youTube.has_value();
}

void AttachmentSlots::setTeacherVideo(std::optional<MediaAttachment> video) {
    teacherVideo = std::move(video);
    hasTeacherVideo = teacherVideo.has_value();
}

bool AttachmentSlots::hasPendingUploads() const {
    for (const ImageSlot &s : images)
        if (s.pendingUpload())
            return true;
    for (const PdfSlot &s : pdfs)
        if (s.pendingUpload())
            return true;
    // A voice note counts only while it carries local data. Video links and teacher videos play no
    // part in this answer.
    return hasVoiceNote && voice && !voice->localData.isEmpty();
}

bool AttachmentSlots::hasNewMedia() const {
    for (const ImageSlot &s : images)
        if (!s.bytes.isEmpty())
            return true;
    for (const PdfSlot &s : pdfs)
        if (s.picked)
            return true;
    return hasVoiceNote || hasYouTubeVideo || hasTeacherVideo;
}

// The order mirrors how loadExisting assigns slots. The first pictures and PDFs get slots, so
// their surplus follows the slots; the last voice note, link or video gets the slot, so the
// surplus comes before it. Loading the joined text again therefore puts the same entries in the
// same roles.
QStringList AttachmentSlots::entries() const {
    QStringList out;
    for (const ImageSlot &s : images)
        if (!s.name.isEmpty())
            out << s.name;
    out << unplaced.images;
    for (const PdfSlot &s : pdfs)
        if (!s.name.isEmpty())
            out << s.name;
    out << unplaced.pdfs << unplaced.voiceNotes;
    if (hasVoiceNote && voice && voice->filename && !voice->filename->isEmpty())
        out << *voice->filename;
    out << unplaced.youTube;
    if (hasYouTubeVideo && youTube && !youTube->url.isEmpty())
        out << youTube->url;
    out << unplaced.videos;
    if (hasTeacherVideo && teacherVideo && teacherVideo->filename && !teacherVideo->filename->isEmpty())
        out << *teacherVideo->filename;
    return out;
}

// No attachments give nullopt rather than an empty text, so the caller can tell the two apart.
std::optional<QString> AttachmentSlots::mediaText() const {
    const QStringList all = entries();
    if (all.isEmpty())
        return std::nullopt;
    return all.join(QLatin1Char(','));
}

bool AttachmentSlots::hasErrors() const {
    for (const ImageSlot &s : images)
        if (!s.error.isEmpty())
            return true;
    for (const PdfSlot &s : pdfs)
        if (!s.error.isEmpty())
            return true;
    return !voiceError.isEmpty();
}

// Counts only errors that did not come from a failed upload, and looks at pictures and PDFs alone;
// hasErrors covers failed uploads and the voice note too.
bool AttachmentSlots::hasRefusals() const {
    for (const ImageSlot &s : images)
        if (!s.error.isEmpty() && !s.uploadFailed)
            return true;
    for (const PdfSlot &s : pdfs)
        if (!s.error.isEmpty() && !s.uploadFailed)
            return true;
    return false;
}

// The order of the tests decides mixed cases. A final ".pdf" wins over everything, so
// "images/a.pdf" is a PDF, while "pdfs/scan.jpg" is a picture because picture endings are tested
// before the "pdfs/" folder. Video links are tested before video file endings, so a link ending in
// ".mp4" stays a link.
AttachmentSlots::Kind AttachmentSlots::kindOf(const QString &entry) {
    using namespace attachment_slots_detail;
    const QString lower = entry.toLower();
    if (lower.endsWith(QLatin1String(".pdf")))
        return Kind::Pdf;
    if (endsWithAny(lower, {".m4a", ".mp3", ".wav", ".aac"}))
        return Kind::VoiceNote;
    if (entry.contains(VideoLinks::mainDomain()) || entry.contains(VideoLinks::shortDomain()))
        return Kind::VideoLink;
    if (endsWithAny(lower, {".mp4", ".mov", ".avi", ".webm"}))
        return Kind::TeacherVideo;
    if (endsWithAny(lower, {".jpg", ".jpeg", ".png", ".gif", ".webp"}) || containsAny(entry, {"images/", ".jpg", ".jpeg", ".png"}))
        return Kind::Picture;
    // Reached by names with text after the extension, such as "a.pdf?x=1". Whatever matches
    // nothing at all is treated as a picture.
    if (containsAny(entry, {"pdfs/", ".pdf"}))
        return Kind::Pdf;
    return Kind::Picture;
}

// Returns how many slots were filled, without the entries set aside. Only unplaced is reset at the
// start: a slot for which the text has no entry keeps its content, and an empty text changes no
// slot.
AttachmentSlots::Loaded AttachmentSlots::loadExisting(const QString &mediaText, const QString &imageBase) {
    using namespace attachment_slots_detail;
    Loaded loaded;
    unplaced = Unplaced{};
    if (mediaText.isEmpty())
        return loaded;
    QStringList pictures, pdfEntries;
    std::optional<QString> voiceEntry, linkEntry, videoEntry;
    // A later voice note, video link or teacher video takes the one slot; the earlier one is kept aside.
    const auto take = [](std::optional<QString> &slot, QStringList &aside, const QString &entry) {
        // For "a.mp3,b.mp3" the slot ends up with b.mp3, and a.mp3 moves to the list kept aside.
        if (slot)
            aside << *slot;
        slot = entry;
    };
    for (const QString &piece : mediaText.split(QLatin1Char(','))) {
        const QString entry = piece.trimmed();
        if (entry.isEmpty())
            continue;
        switch (kindOf(entry)) {
        case Kind::Pdf: pdfEntries << entry; break;
        case Kind::VoiceNote: take(voiceEntry, unplaced.voiceNotes, entry); break;
        case Kind::VideoLink: take(linkEntry, unplaced.youTube, entry); break;
        case Kind::TeacherVideo: take(videoEntry, unplaced.videos, entry); break;
        case Kind::Picture: pictures << entry; break;
        }
    }
    for (int i = 0; i < pictures.size() && i < kSlots; ++i) {
        ImageSlot s;
        s.name = pictures[i];
        // A full web address is used as it stands; a bare name is encoded as one path segment and
        // appended to the image base.
        s.existingUrl =
            URLS::isWebAddress(pictures[i]) ? pictures[i] : imageBase + QLatin1Char('/') + URLS::encodeSegment(pictures[i]);
        s.isExisting = true;
        images[size_t(i)] = s;
        ++loaded.images;
    }
    for (int i = 0; i < pdfEntries.size() && i < kSlots; ++i) {
        PdfSlot s;
        s.name = pdfEntries[i];
        pdfs[size_t(i)] = s;
        ++loaded.pdfs;
    }
    // With two pictures more than kSlots, those last two go here; with fewer than kSlots the
    // result is empty.
    unplaced.images = pictures.mid(kSlots);
    unplaced.pdfs = pdfEntries.mid(kSlots);
    if (voiceEntry) {
        setVoiceNote(MediaAttachment::createVoiceNoteAttachment(*voiceEntry, 0, 0));
        loaded.voiceNotes = 1;
    }
    if (linkEntry) {
        setYouTube(MediaAttachment::createYouTubeAttachment(QStringLiteral("YouTube Video"), *linkEntry));
        loaded.youTube = 1;
    }
    if (videoEntry) {
        setTeacherVideo(MediaAttachment::createVideoAttachment(*videoEntry, 120, qint64(0)));
        loaded.videos = 1;
    }
    return loaded;
}

// Zero and negative sizes count as empty, and a file of exactly kMaxFileBytes still passes.
QString AttachmentChecks::checkSize(const QString &name, qint64 size) {
    if (size <= 0)
        return name + QStringLiteral(" is empty");
    if (size > kMaxFileBytes)
        return name + QStringLiteral(" is too large (at most 50 MB)");
    return {};
}

QString AttachmentChecks::checkPicture(const QString &name, const QByteArray &bytes) {
    const QString sized = checkSize(name, bytes.size());
    if (!sized.isEmpty())
        return sized;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Checks that the content starts like a known picture format without decoding it all, so a
    // damaged picture can pass here and still fail to decode later.
    if (!reader.canRead())
        return name + QStringLiteral(" is not a picture");
    return {};
}

QString AttachmentChecks::checkPdf(const QString &name, const QByteArray &bytes) {
    const QString sized = checkSize(name, bytes.size());
    if (!sized.isEmpty())
        return sized;
    if (!bytes.startsWith("%PDF-"))
        return name + QStringLiteral(" is not a PDF document");
    return {};
}

// Bytes already in memory win over the path. nullopt means that nothing could be read; an empty
// file on disk gives an empty array instead, which checkSize then refuses with its own message.
std::optional<QByteArray> AttachmentChecks::readPicked(const PickedFile &file) {
    if (!file.bytes.isEmpty())
        return file.bytes;
    if (file.path.isEmpty())
        return std::nullopt;
    QFile f(file.path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (f.size() > kMaxFileBytes)
        return f.read(kMaxFileBytes + 1); // enough to be refused as too large
    return f.readAll();
}

// The file is taken by value because the coroutine may outlive the caller's object while
// suspended. Without a disk read to do, it answers directly and starts no pool work.
QCoro::Task<std::optional<QByteArray>> AttachmentChecks::readPickedOffThread(PickedFile file) {
    if (!file.bytes.isEmpty() || file.path.isEmpty())
        co_return readPicked(file);
    const auto read = [file] { return readPicked(file); };
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(read);
    co_return co_await std::move(reading);
}

// Only the last dot counts: "a.b.png" becomes "a.b_thumbnail.png", and a name without a dot,
// "photo", becomes "photo_thumbnail.jpg".
QString thumbnailNameOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name + QStringLiteral("_thumbnail.jpg");
    return name.left(dot) + QStringLiteral("_thumbnail") + name.mid(dot);
}
