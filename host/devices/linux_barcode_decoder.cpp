#include "devices/linux_barcode_decoder.h"

// Texts as UTF-8 (the library's coming default).
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include "plugins/plugin_error.h"

QStringList LinuxBarcodeDecoder::decodeLuminance(const QByteArray &luminance, int width, int height, int bytesPerRow,
                                                 int rotation) {
    const int stride = bytesPerRow > 0 ? bytesPerRow : width;
    if (width <= 0 || height <= 0 || stride < width || luminance.size() < qsizetype(stride) * (height - 1) + width)
        throw PluginError(QString::fromLatin1(PluginError::kRefused), QStringLiteral("the picture is smaller than its size says"));
    ZXing::ImageView view(reinterpret_cast<const uint8_t *>(luminance.constData()), width, height, ZXing::ImageFormat::Lum,
                          stride);
    if (rotation != 0)
        view = view.rotated(rotation);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    QStringList out;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            out << QString::fromStdString(r.text());
    return out;
}

// Decoding a camera frame takes tens of milliseconds: it runs on a worker so the window stays live.
QCoro::Task<QStringList> LinuxBarcodeDecoder::decodeQr(Nv21Picture picture) {
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> decoded = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, picture = std::move(picture)] {
        try {
            promise->addResult(decodeLuminance(picture.bytes, picture.width, picture.height, picture.bytesPerRow, picture.rotation));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    const QStringList codes = co_await decoded;
    co_return codes;
}
