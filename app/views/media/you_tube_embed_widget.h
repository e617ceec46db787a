#pragma once
// One video-link attachment as a card in note and news lists: the preview with a play button and
// the "YouTube" and "Educational" badges, the title and a "Watch on YouTube" badge. Playing opens
// the canonical watch address rebuilt from the video id found in the stored link, never the
// stored link itself, so a stored address cannot send the user elsewhere.
#include <QWidget>

#include "models/media/media_attachment.h"

class QStackedLayout;

class YouTubeEmbedWidget : public QWidget {
    Q_OBJECT
public:
    explicit YouTubeEmbedWidget(MediaAttachment attachment, int height = 200, QWidget *parent = nullptr);

    // A different link re-runs the id extraction, from a clean state.
    void setAttachment(const MediaAttachment &attachment);
    QString videoId() const { return m_videoId; }
    bool hasError() const { return m_error; }
    QString errorText() const { return m_errorText; }
    // The attachment's preview address, else the one derived from the id.
    QString previewUrl() const;
    // What the play button and the badge open: the watch address of the id; empty without an id.
    QString openAddress() const;
    void openInYouTube();

private:
    void extractVideoId();
    void rebuild();

    MediaAttachment m_attachment;
    int m_height;
    QString m_videoId;
    bool m_error = false;
    QString m_errorText;
};
