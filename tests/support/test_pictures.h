#pragma once
// Encoded pictures for tests of decoding and caching: a plain fill of the given size.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace testutil {
// A phone-sized photo by default (4000 x 3000 JPEG).
inline QByteArray pictureBytes(QColor fill, QSize size = QSize(4000, 3000), const char *format = "JPEG") {
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format, 80);
    return out;
}
} // namespace testutil
