#pragma once
// A field for one video link. "Add" checks the link: an empty field removes the video, a link
// without a video id is refused on the field, a good one becomes a video-link attachment with
// the standard watch address rebuilt from its id (never the pasted text).
#include <QWidget>
#include <functional>
#include <optional>

#include "models/media/media_attachment.h"

class QLabel;
class QLineEdit;
class QPushButton;

class YouTubeInputWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const MediaAttachment &)> onVideoAdded;
        std::function<void()> onVideoRemoved;
        std::optional<MediaAttachment> existingVideo;
    };
    explicit YouTubeInputWidget(Options options, QWidget *parent = nullptr);

    void setVideo(std::optional<MediaAttachment> video);
    QLineEdit *field() const { return m_field; }
    QString errorText() const;
    void check();
    void remove();

private:
    void refresh();
    Options m_o;
    std::optional<MediaAttachment> m_video;
    QLineEdit *m_field = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_shown = nullptr;
    QLabel *m_error = nullptr;
};
