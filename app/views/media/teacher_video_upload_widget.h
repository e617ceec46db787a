#pragma once
// Attaches one short video of the teacher's own. After the "Teacher Video Guidelines" are
// accepted, one file is picked and checked (at most 50 MB; MP4, MOV, AVI or WebM; an appropriate
// name), stored in the school's "Videos" folder as "teacher_video_<ms>_<user>.<ext>" with the
// upload's progress shown, and the stored video becomes a video attachment for `onVideoAdded`.
// One upload at a time: presses while the guidelines, the picker or an upload are open are ignored.
#include <QColor>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"
#include "views/media/video_panel_options.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class TeacherVideoUploadWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = qint64(50) * 1024 * 1024;
    using Options = VideoPanelOptions;
    explicit TeacherVideoUploadWidget(Options options, QWidget *parent = nullptr);

    void setVideo(std::optional<MediaAttachment> video);
    const std::optional<MediaAttachment> &video() const { return m_video; }
    // The "Select Video File" button: guidelines, picker, checks, upload.
    QCoro::Task<> pickAndUpload();
    // The "Remove" button: asks, then clears the panel (the stored file stays on the server).
    QCoro::Task<> removeVideo();
    QString errorText() const { return m_errorText; }
    bool isUploading() const { return m_uploading; }
    double progress() const { return m_progress; }

    // The first failing rule's message for a picked file, empty when it passes.
    static QString validateVideoFile(const QString &name, qint64 size);

private:
    QCoro::Task<> processVideoFile(QString name, qint64 size, QByteArray bytes);
    void clearVideo();
    void refresh();
    void rebuildPreview();

    Options m_o;
    QColor m_primary;
    QColor m_background;
    std::optional<MediaAttachment> m_video;
    bool m_uploading = false;
    bool m_picking = false;
    double m_progress = 0.0;
    QString m_errorText;
    QFrame *m_box = nullptr;
    QLabel *m_headIcon = nullptr;
    QLabel *m_headTitle = nullptr;
    QPushButton *m_remove = nullptr;
    QWidget *m_entry = nullptr;
    QPushButton *m_pick = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QWidget *m_preview = nullptr;
    QVBoxLayout *m_previewColumn = nullptr;
    QFrame *m_errorBox = nullptr;
    QLabel *m_error = nullptr; // its message
};
