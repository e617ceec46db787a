#pragma once
// One teacher video in the note and news lists: a dark video area with a play button, the
// "Teacher Created" badge and a download button, a strip with the position slider, the times and
// the file size, and the file name below. The video plays inside the window from the school's
// "Videos" folder on the active host, through the video player plug-in. A file name that is not
// a plain name, an address that is not a web address, a missing player or a video that fails to
// load all end in the error box. The download button fetches the video (up to 50 MB, whole; over
// https, or over http from this machine only) and asks where to keep it.
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"

class IVideoView;
class LoadingIndicator;
class QLabel;
class QPushButton;
class QSlider;
class QStackedLayout;

class TeacherVideoPlayerWidget : public QWidget {
    Q_OBJECT
public:
    explicit TeacherVideoPlayerWidget(MediaAttachment attachment, int height = 200, QWidget *parent = nullptr);
    ~TeacherVideoPlayerWidget() override;

    // A download larger than a teacher video may be is cut off (it is read whole into memory, and
    // a host that keeps sending would fill it).
    static constexpr qint64 kMaxDownloadBytes = qint64(50) * 1024 * 1024;

    QString videoUrl() const { return m_videoUrl; }
    bool hasError() const { return m_error; }
    QString errorText() const { return m_errorText; }
    bool isPlaying() const { return m_playing; }
    bool isLoading() const { return m_loading; }
    double position() const { return m_position; }
    double total() const { return m_total; }

    void togglePlayback();
    // Moves to a fraction (0..1) of the length, playing or not.
    void seekTo(double fraction);
    void downloadVideo();

    // Whole minutes (two digits at least) and seconds: 7500 -> "125:00".
    static QString formatDuration(double seconds);

private:
    QCoro::Task<> download();
    void buildVideoUrl();
    void setError(const QString &text);
    void playVideo();
    void pauseVideo();
    void refresh();
    double lengthOfAttachment() const;

    MediaAttachment m_attachment;
    int m_height;
    QString m_videoUrl;
    bool m_playing = false;
    bool m_loading = false;
    bool m_error = false;
    bool m_downloading = false; // the download dialog or its download is under way
    QString m_errorText;
    double m_position = 0;
    double m_total = 0;
    std::unique_ptr<IVideoView> m_view;

    QStackedLayout *m_pages = nullptr; // the player card, or the error box
    QLabel *m_errorLabel = nullptr;
    QStackedLayout *m_area = nullptr;   // the idle/loading picture, or the video
    QWidget *m_idle = nullptr;
    QLabel *m_idleIcon = nullptr;
    LoadingIndicator *m_spinner = nullptr;
    QLabel *m_idleText = nullptr;
    QPushButton *m_toggle = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_times = nullptr;
    QLabel *m_size = nullptr; // the file's size, or how far its download is
};
