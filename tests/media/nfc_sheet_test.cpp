// The NFC scan sheet and button on this desktop (no reader) and with a reader that reads a tag.
#include <gtest/gtest.h>

#include "backend_test.h"
#include "core/clock.h"
#include "plugins/i_nfc.h"
#include "plugins/plugins.h"
#include "views/media/nfc_scan_sheet.h"

namespace nfc_sheet_test_detail {
class InstantReader : public INfc {
public:
    QCoro::Task<bool> isAvailable() override { co_return true; }
    void startSession(std::function<void(const Json &)> onTag, std::function<void(const QString &)>) override {
        onTag(parseJson(R"({"nfca":{"identifier":[4,165,18,255]}})"));
    }
    void stopSession(const QString &) override {}
};
} // namespace nfc_sheet_test_detail

class NfcSheetTest : public BackendTest {};

TEST_F(NfcSheetTest, WithoutAReaderTheButtonHidesAndTheSheetEndsAtOnce) {
    NfcScanButton button([](const QString &) {}, "Scan learner NFC tag", QColor::fromRgba(0xFF3279B6));
    QCoreApplication::processEvents();
    EXPECT_FALSE(button.nfcAvailable());
    EXPECT_TRUE(button.isHidden());

    NfcScanSheet sheet("Scan NFC Tag");
    EXPECT_EQ(sheet.closeText(), "Cancel");
    await(sheet.startScan(), 2000);
    EXPECT_EQ(sheet.messageText(), "No tag detected. Try again.");
    EXPECT_TRUE(sheet.tryAgainShown());
    EXPECT_EQ(sheet.closeText(), "Close");
}

TEST_F(NfcSheetTest, ATagShowsTagDetectedThenFinishesWithItsUid) {
    Clock::setManual(QDateTime::currentDateTime());
    Plugins::registerPlugin<INfc>(std::make_shared<nfc_sheet_test_detail::InstantReader>());
    NfcScanSheet sheet("Scan NFC Tag");
    QString finished;
    QObject::connect(&sheet, &NfcScanSheet::finished, [&](const QString &uid) { finished = uid; });
    auto task = sheet.startScan();
    for (int i = 0; i < 3; ++i) {
        Clock::advance(100);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(sheet.messageText(), "Tag detected!");
    EXPECT_FALSE(sheet.tryAgainShown());
    EXPECT_TRUE(finished.isEmpty());
    Clock::advance(600);
    QCoreApplication::processEvents();
    await(std::move(task));
    EXPECT_EQ(finished, "04A512FF");
}
