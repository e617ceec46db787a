#pragma once
// Picks one video file (MP4, MOV, AVI or WebM, at most 50 MB) and stores it at once in the
// school's "Videos" folder under "teacher_video_<ms>_<user>.<ext>"; the stored video becomes a
// video attachment for `onVideoUploaded`.
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"

class QLabel;
class QPushButton;

class TeacherVideoUploadWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = qint64(50) * 1024 * 1024;
    struct Options {
        std::function<void(const MediaAttachment &)> onVideoUploaded;
        std::function<void()> onVideoRemoved;
        std::optional<MediaAttachment> existingVideo;
    };
    explicit TeacherVideoUploadWidget(Options options, QWidget *parent = nullptr);
    void setVideo(std::optional<MediaAttachment> video);
    QCoro::Task<> pickAndUpload();
    QString errorText() const;

private:
    void refresh();
    Options m_o;
    std::optional<MediaAttachment> m_video;
    bool m_uploading = false;
    QPushButton *m_pick = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_shown = nullptr;
    QLabel *m_error = nullptr;
};
