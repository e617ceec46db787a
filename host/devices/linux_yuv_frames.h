#pragma once
// Camera pictures as the YUV 4:2:0 frames the scanners read (three planes: Y, U, V). Planar and
// semi-planar pictures are copied plane by plane; anything else goes through an RGB image and a
// full-range BT.601 conversion (the colour space of camera JPEGs). For odd sizes the chroma planes
// round up: the last column or row of U and V covers the pixels that are left.
#include <QImage>

#include "plugins/i_camera_stream.h"

class QVideoFrame;

namespace YuvFrames {
// The three planes of the image; none (no planes) for a null image.
CameraFrame fromImage(const QImage &image);
// The three planes of a camera picture; none (no planes) when it cannot be read.
CameraFrame fromVideoFrame(const QVideoFrame &frame);
} // namespace YuvFrames
