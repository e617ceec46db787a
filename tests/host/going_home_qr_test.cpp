// The going-home codes as the code dialogs draw them: the QR symbol grabbed from the dialog reads
// back (zxing) as exactly the code text, for each of the three forms.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "models/home/going_home_codes.h"
#include "devices/linux_barcode_decoder.h"
#include "views/home/panels/going_home_view.h"
#include "widgets/qr/k_qr_code.h"

namespace going_home_qr_test_detail {
QStringList decode(const QImage &picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray y(reinterpret_cast<const char *>(grey.constBits()), grey.sizeInBytes());
    return LinuxBarcodeDecoder::decodeLuminance(y, grey.width(), grey.height(), int(grey.bytesPerLine()), 0);
}
} // namespace going_home_qr_test_detail

TEST(GoingHomeQr, TheDrawnSymbolReadsBackAsTheCode) {
    using going_home_qr_test_detail::decode;
    const QString single = GoingHomeCodes::generateGoingHomeQrCode(7003, "4002");
    const QString all = GoingHomeCodes::generateMultipleLearnersGoingHomeQrCode({7003, 7030}, "4002");
    const QString info = GoingHomeCodes::learnerInfoCode("7003", "Coming Back", "502", 1735725600123LL);

    std::unique_ptr<QWidget> one(GoingHomeDialogs::singleDialog(single, {"Zoe Steyn", 7003}, "Going Home"));
    std::unique_ptr<QWidget> many(GoingHomeDialogs::allDialog(all, {{"Zoe Steyn", 7003}, {"Kagiso Radebe", 7030}}, "Going Home"));
    for (QWidget *dialog : {one.get(), many.get()}) {
        dialog->adjustSize();
        auto *qr = dialog->findChild<KQrCode *>("goingHomeQr");
        ASSERT_TRUE(qr);
        EXPECT_EQ(qr->size(), QSize(200, 200)); // large enough to scan from a phone held to the screen
        const QStringList read = decode(qr->grab().toImage());
        EXPECT_EQ(read, QStringList{qr->text()});
    }
    EXPECT_EQ(one->findChild<KQrCode *>("goingHomeQr")->text(), single);
    EXPECT_EQ(many->findChild<KQrCode *>("goingHomeQr")->text(), all);
    EXPECT_EQ(decode(QrCode::image(info, 200)), QStringList{info});
}
