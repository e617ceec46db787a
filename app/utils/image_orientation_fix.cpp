#include "utils/image_orientation_fix.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <qcoro/qcorofuture.h>

#include "core/console.h"

namespace image_orientation_fix_detail {
struct Prepared {
    QByteArray bytes;
    QString error; // non-empty: the work failed, bytes are the input
};

// Runs on a pool thread: only its own copies of the data are touched. A picture wider than
// targetWidth is scaled to it; with maxSide set, one wider or higher than maxSide is scaled to fit.
Prepared prepare(const QByteArray &input, int targetWidth, int quality, int maxSide = 0) {
    Prepared out{input, {}};
    QByteArray source = input; // the buffer needs a mutable array; this is a cheap shared copy
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    reader.setAutoTransform(true); // EXIF orientation applied to the pixels
    // A large photo is reduced while it is read: read whole, a 48-megapixel one is past what the
    // reader will hold and would go up unprepared. The reduced size is set in the stored
    // orientation, before the picture is turned upright.
    const QSize stored = reader.size();
    if (stored.isValid() && !stored.isEmpty()) {
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = turned ? stored.transposed() : stored;
        QSize target = upright;
        if (maxSide > 0) {
            if (upright.width() > maxSide || upright.height() > maxSide)
                target = upright.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
        } else if (upright.width() > targetWidth) {
            target = QSize(targetWidth, std::max(1, qRound(upright.height() * targetWidth / double(upright.width()))));
        }
        if (target != upright)
            reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return out; // not a picture we can decode: upload it as it is
    if (maxSide > 0) {
        if (image.width() > maxSide || image.height() > maxSide)
            image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (image.width() > targetWidth) {
        image = image.scaledToWidth(targetWidth, Qt::SmoothTransformation);
    }
    // A JPEG holds no transparency and its writer drops the alpha, which shows see-through parts
    // (a PNG logo's background) black: they are laid on white first.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = std::move(flat);
    }
    QByteArray encoded;
    QBuffer buf(&encoded);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        out.error = writer.errorString();
        return out;
    }
    buf.close();
    out.bytes = QByteArray(encoded.constData(), encoded.size()); // a fresh copy of the encoded bytes
    return out;
}

QFuture<Prepared> runOnPool(QByteArray bytes, int maxSide = 0) {
    auto promise = std::make_shared<QPromise<Prepared>>();
    QFuture<Prepared> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes, maxSide]() {
        Prepared result;
        try {
            result = prepare(bytes, ImageOrientationFix::kTargetWidth, ImageOrientationFix::kJpegQuality, maxSide);
        } catch (const std::exception &e) {
            result = Prepared{bytes, QString::fromUtf8(e.what())};
        } catch (...) {
            result = Prepared{bytes, QStringLiteral("unknown error")};
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}
} // namespace image_orientation_fix_detail

QCoro::Task<QByteArray> ImageOrientationFix::fixOrientationAndResize(QByteArray bytes) {
    using namespace image_orientation_fix_detail;
    QFuture<Prepared> future = runOnPool(bytes);
    const Prepared result = co_await future;
    if (!result.error.isEmpty()) {
        Console::line(QStringLiteral("❌ Error fixing photo orientation and resizing: ") + result.error);
        co_return bytes;
    }
    Console::line(QStringLiteral("✅ Photo orientation fixed and resized - Original: %1 bytes, Final: %2 bytes")
                      .arg(bytes.size())
                      .arg(result.bytes.size()));
    QByteArray out = result.bytes;
    co_return out;
}

QCoro::Task<QByteArray> ImageOrientationFix::fitWithin(QByteArray bytes, int maxSide) {
    using namespace image_orientation_fix_detail;
    QFuture<Prepared> future = runOnPool(bytes, std::max(1, maxSide));
    const Prepared result = co_await future;
    if (!result.error.isEmpty()) {
        Console::line(QStringLiteral("❌ Error fixing photo orientation and resizing: ") + result.error);
        co_return bytes;
    }
    QByteArray out = result.bytes;
    co_return out;
}
