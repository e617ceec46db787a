#include "devices/linux_yuv_frames.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <algorithm>

namespace linux_yuv_frames_detail {
int clampByte(int v) { return std::clamp(v, 0, 255); }

// Integer full-range BT.601: Y = .299 R + .587 G + .114 B; U and V centred on 128.
int lumaOf(int r, int g, int b) { return clampByte((77 * r + 150 * g + 29 * b + 128) >> 8); }
int blueDifference(int r, int g, int b) { return clampByte(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128); }
int redDifference(int r, int g, int b) { return clampByte(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128); }

// The mapped bytes of one plane, at most rows lines of bytesPerLine.
CameraPlane planeOf(const QVideoFrame &f, int plane, int rows, int offset = 0, std::optional<int> pixelStride = 1) {
    const int bpl = f.bytesPerLine(plane);
    // Planes the toolkit derives from one buffer may report no size of their own.
    const qsizetype mapped = f.mappedBytes(plane);
    const qsizetype size = mapped > 0 ? std::min<qsizetype>(qsizetype(bpl) * rows, mapped) : qsizetype(bpl) * rows;
    CameraPlane p;
    if (f.bits(plane) && size > offset)
        p.bytes = QByteArray(reinterpret_cast<const char *>(f.bits(plane)) + offset, size - offset);
    p.bytesPerRow = bpl;
    p.pixelStride = pixelStride;
    return p;
}
} // namespace linux_yuv_frames_detail

CameraFrame YuvFrames::fromImage(const QImage &image) {
    using namespace linux_yuv_frames_detail;
    CameraFrame out;
    if (image.isNull())
        return out;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    QByteArray y(qsizetype(w) * h, Qt::Uninitialized);
    QByteArray u(qsizetype(cw) * ch, Qt::Uninitialized);
    QByteArray v(qsizetype(cw) * ch, Qt::Uninitialized);
    for (int row = 0; row < h; ++row) {
        const uchar *line = rgb.constScanLine(row);
        for (int col = 0; col < w; ++col)
            y[qsizetype(row) * w + col] = char(lumaOf(line[3 * col], line[3 * col + 1], line[3 * col + 2]));
    }
    // Each chroma sample is taken from the mean colour of its 2 x 2 block (fewer at odd edges).
    for (int by = 0; by < ch; ++by) {
        for (int bx = 0; bx < cw; ++bx) {
            int r = 0, g = 0, b = 0, n = 0;
            for (int row = 2 * by; row < std::min(2 * by + 2, h); ++row) {
                const uchar *line = rgb.constScanLine(row);
                for (int col = 2 * bx; col < std::min(2 * bx + 2, w); ++col, ++n) {
                    r += line[3 * col];
                    g += line[3 * col + 1];
                    b += line[3 * col + 2];
                }
            }
            r = (r + n / 2) / n;
            g = (g + n / 2) / n;
            b = (b + n / 2) / n;
            u[qsizetype(by) * cw + bx] = char(blueDifference(r, g, b));
            v[qsizetype(by) * cw + bx] = char(redDifference(r, g, b));
        }
    }
    out.width = w;
    out.height = h;
    out.planes = {CameraPlane{y, w, 1}, CameraPlane{u, cw, 1}, CameraPlane{v, cw, 1}};
    return out;
}

CameraFrame YuvFrames::fromVideoFrame(const QVideoFrame &frame) {
    using namespace linux_yuv_frames_detail;
    QVideoFrame f(frame);
    if (!f.isValid())
        return {};
    const auto format = f.pixelFormat();
    const bool direct = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12 ||
                        format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if (!direct || !f.map(QVideoFrame::ReadOnly))
        return fromImage(f.toImage());
    const int h = f.height(), ch = (h + 1) / 2;
    CameraFrame out;
    out.width = f.width();
    out.height = h;
    const CameraPlane y = planeOf(f, 0, h);
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P: out.planes = {y, planeOf(f, 1, ch), planeOf(f, 2, ch)}; break;
    case QVideoFrameFormat::Format_YV12: out.planes = {y, planeOf(f, 2, ch), planeOf(f, 1, ch)}; break;
    // Semi-planar: U and V share one interleaved plane, each read every second byte.
    case QVideoFrameFormat::Format_NV12: out.planes = {y, planeOf(f, 1, ch, 0, 2), planeOf(f, 1, ch, 1, 2)}; break;
    default: out.planes = {y, planeOf(f, 1, ch, 1, 2), planeOf(f, 1, ch, 0, 2)}; break; // NV21
    }
    f.unmap();
    return out;
}
