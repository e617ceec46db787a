#pragma once
// Photo preparation before upload: turns the picture upright (its EXIF orientation applied),
// scales it down to at most 600 pixels wide and re-encodes it as JPEG 85. The work runs on a
// pool thread; the caller's thread only waits.
#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace ImageOrientationFix {
constexpr int kTargetWidth = 600;
constexpr int kJpegQuality = 85;
// The prepared JPEG bytes; the input bytes unchanged when they are not a picture or the work fails.
QCoro::Task<QByteArray> fixOrientationAndResize(QByteArray bytes);
// The same work bounded on both sides instead: at most maxSide wide and maxSide high, as JPEG 85.
// The input bytes unchanged when they are not a picture or the work fails.
QCoro::Task<QByteArray> fitWithin(QByteArray bytes, int maxSide);
} // namespace ImageOrientationFix
