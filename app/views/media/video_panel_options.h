#pragma once
// What a note's video panel (a teacher's uploaded video, an educational video by its link) is
// given by the form that holds it: the video it starts with, what it tells when a video is
// attached or removed, and its colours.
#include <QColor>
#include <functional>
#include <optional>

#include "models/media/media_attachment.h"
#include "widgets/style/app_style.h"

struct VideoPanelOptions {
    std::function<void(const MediaAttachment &)> onVideoAdded;
    std::function<void()> onVideoRemoved;
    std::optional<MediaAttachment> existingVideo;
    std::optional<QColor> primaryColor;    // none: the app's primary colour
    std::optional<QColor> backgroundColor; // none: grey 100

    QColor primary() const { return primaryColor.value_or(KitColors::primary); }
    QColor background() const { return backgroundColor.value_or(QColor(0xF5, 0xF5, 0xF5)); }
};
