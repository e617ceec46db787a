#pragma once
// The one attachment component of the note editors and the news editor: five picture slots,
// five PDF slots, the voice recorder, the video-link input and the teacher-video upload, over
// the slots an UploadRunner holds. A refused or failed file shows its message on its slot;
// nothing else changes. Pickers decode previews off the window's thread.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "utils/gateway/sent_for.h"

class QLabel;
class QToolButton;
class QPushButton;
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

private:
    QCoro::Task<> showPreview(int slot, QByteArray bytes);
    QPointer<UploadRunner> m_runner;
    AttachmentPanelOptions m_o;
    QList<QToolButton *> m_imageTiles;
    QList<QToolButton *> m_pdfTiles;
    QList<QPushButton *> m_imageRemove;
    QList<QPushButton *> m_pdfRemove;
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
