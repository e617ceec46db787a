#pragma once
// Video playback through the desktop's media framework (Qt Multimedia): frames in a video
// widget, sound on the default output.
#include "plugins/i_video_player.h"

class LinuxVideoPlayer : public IVideoPlayer {
public:
    bool isAvailable() const override;
    std::unique_ptr<IVideoView> createView(QWidget *parent) override;
};
