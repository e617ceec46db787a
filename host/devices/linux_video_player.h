#pragma once
// Video playback through the desktop's media framework (Qt Multimedia): frames in a video
// widget, sound on the default output. Web addresses only.
#include "plugins/i_video_player.h"

class LinuxVideoPlayer : public IVideoPlayer {
public:
    bool isAvailable() const override;
    std::unique_ptr<IVideoView> createView(QWidget *parent) override;
    // Only web addresses with a host are played; a view given anything else reports an error.
    static bool isPlayableSource(const QUrl &source);
};
