#pragma once
// The one attachment component of the note editors and the news editor: five picture slots,
// five PDF slots, the voice recorder, the video-link input and the teacher-video upload, over
// the slots an UploadRunner holds. A refused or failed file shows its message on its slot;
// nothing else changes. Pickers decode previews off the window's thread.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QColor>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"
#include "utils/gateway/sent_for.h"

class QLabel;
class QToolButton;
class QPushButton;
class SafeImageView;
class UploadRunner;
class VoiceRecordingWidget;
class YouTubeInputWidget;
class TeacherVideoUploadWidget;

struct AttachmentPanelOptions {
    QSize tile{80, 80};
    int voiceButtonSize = 56;
    bool staff = true; // only staff attach video links and teacher videos
    QString imagesTitle = QStringLiteral("Images");
    QString pdfsTitle = QStringLiteral("PDFs");
    int pdfNameMax = 10; // longer PDF names are cut to this many characters and "..."
    int sectionSpacing = 10; // between the kinds (with section heads: between whole sections)
    // Each kind under a head of its own: its icon and title, the limit pill on the slots' heads,
    // the "Teachers Only" badge on the video link's, a "Remove" (asking first) on the voice note's
    // and the video link's while one is attached; the notices for users who are not staff in a
    // grey box with their icon; no title of the panel's own over the teacher-video uploader.
    bool sectionHeads = false;
    QString slotLimit; // the grey pill at the end of the slots' heads ("Max 5 files"); none when empty
    // Empty slots say what they take ("Add Image", "Add PDF") under an icon, in a thin grey
    // border; a filled picture slot has the blue border, a filled PDF slot an orange one with the
    // PDF icon over its name. Otherwise an empty slot shows "+".
    bool captionedSlots = false;
    // Picture slots as a grid of square tiles filling the width, 5 abreast on a panel wider than
    // 600 px, else 3; PDF slots wrap onto further rows. Otherwise both are one row of `tile`s.
    bool imageGrid = false;
    // A picker that fails says so in a red "Error" bar with its reason ("Error opening image
    // picker: ..."), the slot left as it was; otherwise the row under the slots says it.
    bool pickErrorsInSnackBar = false;
    // Where a stored picture (its entry) is shown from in its slot; none: its name is shown.
    std::function<QString(const QString &entry)> storedPictureUrl;
    // The recorder's, the video link's and the teacher video's accents (none: the app's blue).
    std::optional<QColor> voiceAccent, linkAccent, videoAccent;
};

class AttachmentSlotsPanel : public QWidget {
    Q_OBJECT
public:
    AttachmentSlotsPanel(UploadRunner *runner, AttachmentPanelOptions options, QWidget *parent = nullptr);

    // Fills the slot from the file picker (a filled slot is replaced); a refused file leaves the
    // slot as it was and shows why.
    QCoro::Task<> pickImage(int slot);
    QCoro::Task<> pickPdf(int slot);
    void removeImage(int slot);
    void removePdf(int slot);
    // The voice note's and the video link's head "Remove": asks, then drops it.
    QCoro::Task<> removeVoiceNote();
    QCoro::Task<> removeVideoLink();
    // What the video link input and the teacher-video uploader hand over. A user who is not staff
    // is refused ("Permission Denied"), however the call was reached, and nothing changes.
    void addVideoLink(const MediaAttachment &link);
    void addTeacherVideo(const MediaAttachment &video);
    // The "Permission Denied" refusals' texts.
    static const QString linkRefusedText, linkRemoveRefusedText, videoRefusedText;
    // Redraws every slot from the runner's slots.
    void refresh();

    QToolButton *imageTile(int slot) const { return m_imageTiles.value(slot); }
    QToolButton *pdfTile(int slot) const { return m_pdfTiles.value(slot); }
    QString imageMessage() const;
    QString pdfMessage() const;
    VoiceRecordingWidget *recorder() const { return m_voice; }
    YouTubeInputWidget *videoLink() const { return m_link; }
    TeacherVideoUploadWidget *teacherVideo() const { return m_video; }
    // A teacher video is on its way up: a save now would go out without it.
    bool videoUploading() const;
    // The warning a save gives then.
    static const QString videoUploadingText; // "Wait until the video has finished uploading"
    // A voice note is still being recorded: it is not in the slots until it is stopped.
    bool voiceRecording() const;
    static const QString voiceRecordingText; // "Stop the recording first"
    // Drops the voice note recorded, the video link checked and the teacher video uploaded here
    // under another session or school than the one now signed in and chosen (they belong to that
    // user's note at that school); true when any was dropped.
    bool dropMediaFromBefore();
    static const QString mediaFromBeforeText;
    // Whether a save must wait with the attachments as they are (a file refused when picked, a
    // teacher video on its way up, a voice note being recorded, media from before a change of
    // session or school just dropped), said to the user when it must.
    static bool holdsSave(const UploadRunner &runner, AttachmentSlotsPanel *panel, int refusalShownMs = 3000);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> showPreview(int slot, QByteArray bytes);
    // The picture tiles laid out for the grid's width (imageGrid).
    void layImageGrid(int width);
    // The slot's stored picture from `url` over its tile (none: taken away).
    void showStored(int slot, const QString &url);
    void dropVoiceNote();
    void dropVideoLink();
    // A picker's failure for `what` ("image", "PDF"): said in the bar, or left to the slot's row.
    void sayPickFailure(const QString &text);
    QPointer<UploadRunner> m_runner;
    AttachmentPanelOptions m_o;
    QList<QToolButton *> m_imageTiles;
    QList<QToolButton *> m_pdfTiles;
    QList<QPushButton *> m_imageRemove;
    QList<QPushButton *> m_pdfRemove;
    QList<QWidget *> m_imageCells;
    QWidget *m_imageGrid = nullptr;
    int m_imageSide = 0; // the picture tiles' side in the grid
    int m_imageColumns = 0;
    QList<bool> m_previewShown; // the slot's tile shows its picked picture
    QList<SafeImageView *> m_stored; // a stored picture shown over the slot's tile
    QStringList m_storedUrl;
    QPushButton *m_voiceRemove = nullptr;
    QPushButton *m_linkRemove = nullptr;
    // A refused pick into a slot that still holds a good file: shown on the row, but the slot
    // keeps no error (it would block a save over a file that is fine). Gone with the slot's next
    // pick or removal.
    QStringList m_imageRefused; // one per slot
    QStringList m_pdfRefused;
    QLabel *m_imageError = nullptr;
    QLabel *m_pdfError = nullptr;
    QLabel *m_voiceError = nullptr;
    VoiceRecordingWidget *m_voice = nullptr;
    YouTubeInputWidget *m_link = nullptr;
    TeacherVideoUploadWidget *m_video = nullptr;
    // The session and school each was attached in (none: nothing attached here, or a stored one).
    std::optional<SentFor> m_voiceFor, m_linkFor, m_videoFor;
};
