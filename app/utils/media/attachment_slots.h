#pragma once
// The attachments an editor holds before a save: five picture slots, five PDF slots, one voice
// note, one video link and one teacher video. Slots keep their place (removing slot 2 leaves 3
// to 5 where they are). A slot's name is the picked file's own name until its upload stored it,
// then the stored name. The stored list joins names with ",", so a comma in a picked name
// becomes "_" (the upload and the list then agree). The learner-note editors and the news
// editor share this one holder.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"
#include "plugins/i_file_picker.h"

struct ImageSlot {
    QByteArray bytes;    // a newly picked picture; empty for a stored one
    QString name;        // "" while free
    QString existingUrl; // where a stored picture is shown from
    bool isExisting = false;
    bool uploaded = false; // the bytes already lie on the server under `name`
    QString error;         // why the slot's file was refused or failed to upload
    bool uploadFailed = false; // `error` is a failed upload's: the next run sends the file again
    bool thumbnailPending = false; // stored, but its thumbnail failed: the next run sends only that
    QString thumbnailName;         // the name that thumbnail goes under
    bool filled() const { return !bytes.isEmpty() || !existingUrl.isEmpty() || isExisting; }
    bool pendingUpload() const { return !bytes.isEmpty() && (!uploaded || thumbnailPending); }
};

struct PdfSlot {
    QByteArray bytes; // may be empty until the save reads `path`
    QString path;
    QString name; // "" while free
    bool picked = false;
    bool uploaded = false;
    QString error;
    bool uploadFailed = false; // as ImageSlot::uploadFailed
    bool filled() const { return picked || !name.isEmpty(); }
    bool pendingUpload() const { return picked && !uploaded; }
};

struct AttachmentSlots {
    static constexpr int kSlots = 5;
    std::array<ImageSlot, kSlots> images;
    std::array<PdfSlot, kSlots> pdfs;
    std::optional<MediaAttachment> voice;
    bool hasVoiceNote = false;
    QString voiceError;
    std::optional<MediaAttachment> youTube;
    bool hasYouTubeVideo = false;
    std::optional<MediaAttachment> teacherVideo;
    bool hasTeacherVideo = false;
    // Stored entries the slots have no room for (pictures and PDFs past the fifth, voice notes,
    // video links and teacher videos before the last), kept as they are so a save does not drop them.
    struct Unplaced {
        QStringList images, pdfs, voiceNotes, youTube, videos;
    } unplaced;

    int filledImages() const;
    int filledPdfs() const;
    int firstFreeImage() const; // -1 when all five are taken
    int firstFreePdf() const;
    void setImage(int slot, const QString &name, const QByteArray &bytes);
    void setPdf(int slot, const QString &name, const QString &path, const QByteArray &bytes = {});
    void clearImage(int slot);
    void clearPdf(int slot);
    void setVoiceNote(std::optional<MediaAttachment> note);
    void setYouTube(std::optional<MediaAttachment> link);
    void setTeacherVideo(std::optional<MediaAttachment> video);

    // Something the upload run has to send (a picked picture or PDF, or a recorded voice note).
    bool hasPendingUploads() const;
    // Any newly picked file or a voice note, video link or teacher video attached.
    bool hasNewMedia() const;
    // The entries in the stored order: pictures, PDFs, voice note, video link, teacher video, each
    // kind with its unplaced entries (after the slots' pictures and PDFs, before the others' one).
    QStringList entries() const;
    // The entries joined by ","; nothing when there are none.
    std::optional<QString> mediaText() const;
    // Any slot carries an error.
    bool hasErrors() const;
    // A slot holds a refused file, to be removed or replaced before a save. A file whose upload
    // failed (and the voice note's) is not one: the next run sends it again.
    bool hasRefusals() const;

    // Puts an article's stored entries into the slots (pictures and PDFs at most five each; the
    // last voice note, video link and teacher video win; the rest are kept in `unplaced`). The
    // counts are of the entries placed. Stored pictures are shown from
    // `imageBase` + "/" + entry (percent-encoded) unless the entry is a full address. Nothing is
    // downloaded.
    struct Loaded {
        int images = 0, pdfs = 0, voiceNotes = 0, youTube = 0, videos = 0;
    };
    Loaded loadExisting(const QString &mediaText, const QString &imageBase);

    // What a stored entry is, by its name (an unknown kind counts as a picture).
    enum class Kind { Picture, Pdf, VoiceNote, VideoLink, TeacherVideo };
    static Kind kindOf(const QString &entry);
};

// Checks of a picked file before it takes a slot. Each answers the message shown on the slot,
// or an empty text when the file may be attached.
namespace AttachmentChecks {
constexpr qint64 kMaxFileBytes = qint64(50) * 1024 * 1024;
QString checkSize(const QString &name, qint64 size);
QString checkPicture(const QString &name, const QByteArray &bytes);
QString checkPdf(const QString &name, const QByteArray &bytes);
// The file's bytes read from its path when the picker did not deliver them (at most
// kMaxFileBytes); nothing when the file cannot be read.
std::optional<QByteArray> readPicked(const PickedFile &file);
// The same, a file read from its path (up to 50 MB) on a worker, so the window keeps drawing.
QCoro::Task<std::optional<QByteArray>> readPickedOffThread(PickedFile file);
} // namespace AttachmentChecks

// "_thumbnail" put in front of the last "." (ab12.png: ab12_thumbnail.png); without a ".", the
// name followed by "_thumbnail.jpg".
QString thumbnailNameOf(const QString &name);
