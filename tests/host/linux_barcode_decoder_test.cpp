// The zxing decoder behind the learner scanner: a QR picture drawn by the kit, passed as the Y
// plane of an NV21 buffer (as the scanner builds it), upright and turned.
#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include "devices/linux_barcode_decoder.h"
#include "plugins/plugin_error.h"
#include "test_util.h"
#include "widgets/qr/k_qr_code.h"

namespace linux_barcode_decoder_test_detail {
Nv21Picture pictureOf(const QImage &image, int rotation) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    Nv21Picture p;
    p.width = grey.width();
    p.height = grey.height();
    p.bytesPerRow = int(grey.bytesPerLine());
    p.rotation = rotation;
    p.bytes = QByteArray(reinterpret_cast<const char *>(grey.constBits()), grey.sizeInBytes());
    p.bytes.append(QByteArray(2 * (p.width / 2) * (p.height / 2), char(128)));
    return p;
}
} // namespace linux_barcode_decoder_test_detail

TEST(LinuxBarcodeDecoder, ReadsAQrCodeFromTheLuminancePlane) {
    using linux_barcode_decoder_test_detail::pictureOf;
    LinuxBarcodeDecoder decoder;
    const QImage code = QrCode::image(QStringLiteral("LRN-0042 Thandi"), 240);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(testutil::await(decoder.decodeQr(pictureOf(code, 0))), QStringList{"LRN-0042 Thandi"});
    // A sensor turned by 90 degrees: the picture arrives turned and the rotation says so.
    const QImage turned = code.transformed(QTransform().rotate(-90));
    EXPECT_EQ(testutil::await(decoder.decodeQr(pictureOf(turned, 90))), QStringList{"LRN-0042 Thandi"});

    QImage blank(120, 120, QImage::Format_Grayscale8);
    blank.fill(Qt::white);
    EXPECT_TRUE(testutil::await(decoder.decodeQr(pictureOf(blank, 0))).isEmpty());

    Nv21Picture cut = pictureOf(code, 0);
    cut.bytes.truncate(100);
    EXPECT_THROW(testutil::await(decoder.decodeQr(cut)), PluginError);
}
