// The NFC scan sheet and button on this desktop (no reader) and with a reader that reads a tag;
// the sheet and the look-up's progress dialog on the navigator, each closing only its own entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

#include "backend_test.h"
#include "core/async.h"
#include "core/clock.h"
#include "plugins/i_nfc.h"
#include "plugins/plugins.h"
#include "test_util.h"
#include "ui/navigator.h"
#include "views/media/nfc_scan_sheet.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"

namespace nfc_sheet_test_detail {
class InstantReader : public INfc {
public:
    QCoro::Task<bool> isAvailable() override { co_return true; }
    void startSession(std::function<void(const Json &)> onTag, std::function<void(const QString &)>) override {
        onTag(parseJson(R"({"nfca":{"identifier":[4,165,18,255]}})"));
    }
    void stopSession(const QString &) override {}
};
class SilentReader : public INfc {
public:
    QCoro::Task<bool> isAvailable() override { co_return true; }
    void startSession(std::function<void(const Json &)>, std::function<void(const QString &)>) override {}
    void stopSession(const QString &) override {}
};
// Reads nothing, and takes a while to begin reading (a reader waking up), so its 100 ms polls
// fall out of step with the sheet's time limit.
class SlowStartReader : public SilentReader {
public:
    static constexpr int kStartMs = 50;
    void startSession(std::function<void(const Json &)>, std::function<void(const QString &)>) override { Clock::advance(kStartMs); }
};
} // namespace nfc_sheet_test_detail

class NfcSheetTest : public BackendTest {
protected:
    // A reader that reads a tag, on the test clock, with two pages on the navigator (so that a
    // close of the wrong entry shows as a page gone).
    void openNavigator() {
        Clock::setManual(QDateTime::currentDateTime());
        Plugins::registerPlugin<INfc>(std::make_shared<nfc_sheet_test_detail::InstantReader>());
        showNavigatorOn(window, 800, 600, "below");
        fireAndForget(Navigator::instance().push([] { return new QLabel(QStringLiteral("scanning page")); }), "page");
        page = Navigator::instance().currentPage();
        ASSERT_TRUE(page);
    }
    void advance(int ms) {
        for (int t = 0; t < ms; t += 100) {
            Clock::advance(100);
            QCoreApplication::processEvents();
        }
        testutil::drainEvents();
    }
    // Opens a plain dialog over whatever is on top.
    QWidget *cover() {
        auto *c = new QLabel(QStringLiteral("Opened over it"));
        fireAndForget(Navigator::instance().showDialog(c), "cover");
        EXPECT_EQ(Navigator::instance().topWidget(), c);
        return c;
    }
    static QCoro::Task<> scan(std::shared_ptr<std::optional<std::optional<QString>>> out) {
        *out = co_await NfcScan::showNfcScanSheet();
    }
    static QCoro::Task<> resolve(std::shared_ptr<std::optional<std::optional<NfcTagModel>>> out) {
        *out = co_await NfcScan::showNfcScanAndResolve(QStringLiteral("Scan Learner NFC"));
    }
    QWidget window;
    QPointer<QWidget> page;
};

TEST_F(NfcSheetTest, WithoutAReaderTheButtonHidesAndTheSheetEndsAtOnce) {
    NfcScanButton button([](const QString &) {}, "Scan learner NFC tag", QColor::fromRgba(0xFF3279B6));
    QCoreApplication::processEvents();
    EXPECT_FALSE(button.nfcAvailable());
    EXPECT_TRUE(button.isHidden());

    // The reader gone since the button was shown: the sheet says so, not that no tag came.
    NfcScanSheet sheet("Scan NFC Tag");
    EXPECT_EQ(sheet.closeText(), "Cancel");
    await(sheet.startScan(), testutil::scaledWaitMs(2000));
    EXPECT_EQ(sheet.messageText(), "No NFC reader found. Connect the reader and try again.");
    EXPECT_TRUE(sheet.tryAgainShown());
    EXPECT_EQ(sheet.closeText(), "Close");
}

// Try Again pressed from the keyboard hides while the scan runs; without a reader (this desktop)
// the scan ends at once, with a silent one after the time limit. Either way the keyboard waits
// on the sheet, never on Close (whose next Space would close it), and is back on Try Again.
TEST_F(NfcSheetTest, TryAgainFromTheKeyboardKeepsTheKeyboardOnTheSheet) {
    for (const bool reader : {false, true}) {
        Clock::setManual(QDateTime::currentDateTime());
        if (reader)
            Plugins::registerPlugin<INfc>(std::make_shared<nfc_sheet_test_detail::SilentReader>());
        QWidget host;
        auto *sheet = new NfcScanSheet("Scan NFC Tag", &host);
        new QVBoxLayout(&host);
        host.layout()->addWidget(sheet);
        host.resize(800, 600);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        auto task = sheet->startScan();
        advance(NfcScanSheet::kTimeLimitMs + 500);
        await(std::move(task), testutil::scaledWaitMs(2000));
        auto *tryAgain = sheet->findChild<QPushButton *>("nfcTryAgain");
        auto *close = sheet->findChild<QPushButton *>("nfcClose");
        ASSERT_TRUE(tryAgain && close && sheet->tryAgainShown());
        // The keys go to the window's own focus (another window may be the active one).
        tryAgain->setFocus();
        QTest::keyClick(tryAgain, Qt::Key_Space);
        if (reader) {
            EXPECT_TRUE(sheet->isScanning());
            EXPECT_EQ(host.focusWidget(), sheet) << "while scanning";
            advance(NfcScanSheet::kTimeLimitMs + 500);
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return sheet->tryAgainShown(); })) << reader;
        EXPECT_EQ(host.focusWidget(), tryAgain) << (reader ? "silent reader" : "no reader");
        EXPECT_NE(host.focusWidget(), close);
    }
}

// Try Again pressed in the moment between the sheet's time-out and the end of the read that timed
// out (the reader is polled every 100 ms): the new scan keeps its own timer and state, whatever
// the old read's end says.
TEST_F(NfcSheetTest, TryAgainRightAfterTheTimeOutIsNotEndedByTheOldRead) {
    using nfc_sheet_test_detail::SlowStartReader;
    Clock::setManual(QDateTime::currentDateTime());
    Plugins::registerPlugin<INfc>(std::make_shared<SlowStartReader>());
    NfcScanSheet sheet("Scan NFC Tag");
    auto first = sheet.startScan();
    Clock::advance(NfcScanSheet::kTimeLimitMs - SlowStartReader::kStartMs);
    QCoreApplication::processEvents();
    ASSERT_EQ(sheet.messageText(), "Scan timed out. Please try again.");
    ASSERT_TRUE(sheet.tryAgainShown());
    auto *tryAgain = sheet.findChild<QPushButton *>("nfcTryAgain");
    ASSERT_TRUE(tryAgain);
    tryAgain->click();
    // The old read's last poll: it ends without a tag.
    Clock::advance(100);
    QCoreApplication::processEvents();
    await(std::move(first), testutil::scaledWaitMs(2000));
    EXPECT_TRUE(sheet.isScanning());
    EXPECT_EQ(sheet.messageText(), "Hold device near NFC tag");
    EXPECT_FALSE(sheet.tryAgainShown());
    EXPECT_EQ(sheet.closeText(), "Cancel");
    // The new scan still ends at its own time limit.
    advance(NfcScanSheet::kTimeLimitMs - 3 * 100);
    EXPECT_TRUE(sheet.isScanning());
    advance(200);
    ASSERT_TRUE(testutil::waitUntil([&] { return !sheet.isScanning(); }));
    EXPECT_EQ(sheet.messageText(), "No tag detected. Try again.");
    EXPECT_TRUE(sheet.tryAgainShown());
}

// The sheet shows what the read is doing in a round badge over the message: the NFC icon
// pulsing while it reads, a green check for a tag, a red error sign for a failure, the message in
// grey, green or red. The sheet was text alone.
TEST_F(NfcSheetTest, TheBadgeAndMessageShowWhatTheReadIsDoing) {
    using namespace nfc_sheet_test_detail;
    const struct {
        const char *name;
        std::shared_ptr<INfc> reader; // none: no reader (this desktop)
        int waitMs;
        char16_t icon;
        bool pulsing;
        QRgb colour;
    } cases[] = {{"reading", std::make_shared<SilentReader>(), 200, 0xe1bb, true, 0xFF616161},
                 {"a tag read", std::make_shared<InstantReader>(), 300, MaterialIcons::checkCircle, false, 0xFF2E7D32},
                 {"no reader", nullptr, 0, MaterialIcons::error, false, 0xFFC62828}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setManual(QDateTime::currentDateTime());
        Plugins::registerPlugin<INfc>(c.reader);
        NfcScanSheet sheet("Scan NFC Tag");
        sheet.show();
        ASSERT_TRUE(sheet.findChild<QWidget *>("nfcStatusBadge"));
        auto task = sheet.startScan();
        advance(c.waitMs);
        if (!c.reader) {
            ASSERT_TRUE(testutil::waitUntil([&] { return !sheet.isScanning(); }));
        }
        EXPECT_EQ(int(sheet.badgeIcon()), int(c.icon));
        EXPECT_EQ(sheet.badgePulsing(), c.pulsing);
        EXPECT_EQ(sheet.messageColour(), QColor::fromRgba(c.colour)) << sheet.messageColour().name().toStdString();
        auto *tryAgain = sheet.findChild<QPushButton *>("nfcTryAgain");
        ASSERT_TRUE(tryAgain);
        EXPECT_FALSE(tryAgain->icon().isNull()); // the refresh icon
        sheet.close();
        advance(NfcScanSheet::kTimeLimitMs + 700);
        await(std::move(task), testutil::scaledWaitMs(2000));
    }
}

// Where a reader is there the button is the NFC icon in the caller's colour, named by its
// tooltip; it was a button reading "NFC".
TEST_F(NfcSheetTest, TheScanButtonIsTheNfcIcon) {
    Plugins::registerPlugin<INfc>(std::make_shared<nfc_sheet_test_detail::InstantReader>());
    NfcScanButton button([](const QString &) {}, "Scan learner NFC tag", QColor::fromRgba(0xFF3279B6));
    ASSERT_TRUE(testutil::waitUntil([&] { return button.nfcAvailable(); }));
    EXPECT_FALSE(button.isHidden());
    auto *pressable = button.findChild<QPushButton *>("nfcScanButton");
    ASSERT_TRUE(pressable);
    EXPECT_TRUE(pressable->text().isEmpty());
    EXPECT_EQ(pressable->accessibleName(), "Scan learner NFC tag");
    EXPECT_EQ(pressable->toolTip(), "Scan learner NFC tag");
    const QImage drawn = pressable->icon().pixmap(24, 24).toImage();
    bool inColour = false;
    for (int y = 0; y < drawn.height() && !inColour; ++y)
        for (int x = 0; x < drawn.width() && !inColour; ++x)
            inColour = drawn.pixelColor(x, y).alpha() == 255 && drawn.pixelColor(x, y).rgb() == QColor(0x32, 0x79, 0xB6).rgb();
    EXPECT_TRUE(inColour);
}

// On the navigator the sheet takes the height it needs, so on a small window its buttons are all
// there (held to 9/16 of the window, Close was cut off below it), and its top corners are curved.
TEST_F(NfcSheetTest, TheSheetTakesTheHeightItNeedsWithCurvedTopCorners) {
    Clock::setManual(QDateTime::currentDateTime());
    Plugins::registerPlugin<INfc>(std::make_shared<nfc_sheet_test_detail::SilentReader>());
    showNavigatorOn(window, 800, 460, "below");
    auto got = std::make_shared<std::optional<std::optional<QString>>>();
    fireAndForget(scan(got), "scan");
    QPointer<NfcScanSheet> sheet = qobject_cast<NfcScanSheet *>(Navigator::instance().topWidget());
    ASSERT_TRUE(sheet);
    testutil::drainEvents();
    auto *close = sheet->findChild<QPushButton *>("nfcClose");
    ASSERT_TRUE(close);
    EXPECT_GE(sheet->height(), sheet->sizeHint().height());
    const QRect onWindow(close->mapTo(&window, QPoint(0, 0)), close->size());
    EXPECT_TRUE(window.rect().contains(onWindow)) << onWindow.y() << "+" << onWindow.height();
    // The sheet's frame and the shade around it are drawn a turn or two after it is laid out (a
    // loaded machine may not have reached them yet): outside the curve is not the sheet's white.
    QImage drawn;
    QPoint top;
    EXPECT_TRUE(testutil::waitUntil([&] {
        drawn = window.grab().toImage();
        top = sheet->mapTo(&window, QPoint(0, 0));
        return drawn.pixelColor(top + QPoint(1, 1)) != QColor(Qt::white);
    })) << "outside the curve is white";
    for (const QPoint in : {QPoint(sheet->width() / 4, 2), QPoint(4, sheet->height() / 2), QPoint(sheet->width() - 4, sheet->height() - 4)})
        EXPECT_EQ(drawn.pixelColor(top + in), QColor(Qt::white)) << in.x() << "," << in.y();
    close->click();
    advance(NfcScanSheet::kTimeLimitMs + 500);
    ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
    EXPECT_EQ(**got, std::nullopt);
}

// Try Again and Close stand centred at their own widths in a small and a large window, not as
// bars across the sheet; Close is a text button, its words on the sheet's white.
TEST_F(NfcSheetTest, TryAgainAndCloseAreCentredButtonsNotBarsAcrossTheSheet) {
    Clock::setManual(QDateTime::currentDateTime());
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        QWidget host;
        showNavigatorOn(host, size.width(), size.height(), "below");
        auto got = std::make_shared<std::optional<std::optional<QString>>>();
        fireAndForget(scan(got), "scan");
        QPointer<NfcScanSheet> sheet = qobject_cast<NfcScanSheet *>(Navigator::instance().topWidget());
        ASSERT_TRUE(sheet);
        testutil::drainEvents();
        ASSERT_TRUE(sheet->tryAgainShown()); // no reader here: the read has failed at once
        auto *tryAgain = sheet->findChild<QPushButton *>("nfcTryAgain");
        auto *close = sheet->findChild<QPushButton *>("nfcClose");
        ASSERT_TRUE(tryAgain && close);
        for (QPushButton *b : {tryAgain, close}) {
            EXPECT_LE(b->width(), sheet->width() / 2) << b->objectName().toStdString();
            EXPECT_NEAR(b->geometry().center().x(), sheet->rect().center().x(), 2) << b->objectName().toStdString();
        }
        EXPECT_TRUE(close->isFlat());
        const QImage drawn = sheet->grab().toImage();
        const QPoint ground = close->geometry().topLeft() + QPoint(close->width() / 8, close->height() / 2);
        EXPECT_EQ(drawn.pixelColor(ground * drawn.devicePixelRatio()), QColor(Qt::white));
        close->click();
        ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
        Navigator::instance().resetForTests();
    }
}

// A reader that is there but read no tag in time: no tag detected.
TEST_F(NfcSheetTest, AReaderThatReadsNothingSaysNoTagWasDetected) {
    Clock::setManual(QDateTime::currentDateTime());
    Plugins::registerPlugin<INfc>(std::make_shared<nfc_sheet_test_detail::SilentReader>());
    NfcScanSheet sheet("Scan NFC Tag");
    auto task = sheet.startScan();
    advance(NfcScanSheet::kTimeLimitMs + 500);
    await(std::move(task), testutil::scaledWaitMs(2000));
    EXPECT_EQ(sheet.messageText(), "No tag detected. Try again.");
    EXPECT_TRUE(sheet.tryAgainShown());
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

// "Tag detected!" shows for 600 ms, then the sheet closes itself, never an entry opened over it
// meanwhile nor, once it was dismissed, the page under it.
TEST_F(NfcSheetTest, AfterATagTheSheetClosesOnlyItself) {
    openNavigator();
    const struct {
        const char *name;
        bool coverIt; // else the sheet is dismissed
    } cases[] = {{"a dialog opened over the sheet", true}, {"the sheet dismissed", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto got = std::make_shared<std::optional<std::optional<QString>>>();
        fireAndForget(scan(got), "scan");
        QPointer<NfcScanSheet> sheet = qobject_cast<NfcScanSheet *>(Navigator::instance().topWidget());
        ASSERT_TRUE(sheet);
        advance(300);
        ASSERT_EQ(sheet->messageText(), "Tag detected!");
        QPointer<QWidget> over;
        if (c.coverIt)
            over = cover();
        else
            Navigator::instance().back(); // a tap outside it
        advance(600);
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        if (c.coverIt) {
            EXPECT_EQ(Navigator::instance().topWidget(), over);
            EXPECT_EQ(Navigator::instance().depth(), 4);
            EXPECT_FALSE(got->has_value());
            // Once what covered it has gone, the sheet closes with the tag it read.
            Navigator::instance().back();
            advance(100);
            ASSERT_TRUE(got->has_value());
            EXPECT_EQ(**got, std::optional<QString>("04A512FF"));
        } else {
            ASSERT_TRUE(got->has_value());
            EXPECT_EQ(**got, std::nullopt);
        }
        EXPECT_EQ(Navigator::instance().depth(), 2);
        EXPECT_EQ(Navigator::instance().currentPage(), page);
    }
}

// The look-up waits under a progress dialog a click beside it does not close; the dialog closes
// itself when the answer comes (after what was opened over it has gone), and only itself.
TEST_F(NfcSheetTest, TheLookUpShowsAProgressDialogThatClosesOnlyItself) {
    openNavigator();
    signIn();
    const Json known = parseJson(R"({"success":true,"data":{"id":"3","LID":"12","tag_uid":"04A512FF"}})");
    const Json unknown = parseJson(R"({"success":false,"desc":"Unknown tag"})");
    const struct {
        const char *name;
        const Json &reply;
        std::optional<qint64> lid; // none: no tag record
        bool coverIt;
    } cases[] = {{"a known tag", known, 12, false}, {"an unknown tag", unknown, std::nullopt, false},
                 {"a dialog opened over the progress", known, 12, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.reply("nfc_scanTag", c.reply);
        backend.delay("nfc_scanTag", 300);
        auto got = std::make_shared<std::optional<std::optional<NfcTagModel>>>();
        fireAndForget(resolve(got), "resolve");
        advance(300 + NfcScanSheet::kShowFoundMs);
        QPointer<QWidget> progress = Navigator::instance().topWidget();
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->objectName(), "nfcLookupProgress");
        EXPECT_TRUE(progress->findChild<LoadingIndicator *>());
        EXPECT_EQ(Navigator::instance().depth(), 3);
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("nfc_scanTag") == 1; }));
        EXPECT_EQ(backend.last("nfc_scanTag")->field("tag_uid"), "04A512FF");
        QPointer<QWidget> over = c.coverIt ? cover() : nullptr;
        ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
        EXPECT_EQ(**got ? (**got)->lid : std::nullopt, c.lid);
        if (c.coverIt) {
            EXPECT_EQ(Navigator::instance().topWidget(), over);
            EXPECT_EQ(Navigator::instance().depth(), 4);
            Navigator::instance().back();
            advance(100);
        }
        EXPECT_EQ(Navigator::instance().depth(), 2);
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_EQ(Navigator::instance().currentPage(), page);
    }
}

// The look-up's progress took no Escape, so a slow look-up held the window until it answered.
// Escape now gives the look-up up: the tag answered after it is not acted on, and nothing is said.
TEST_F(NfcSheetTest, EscapeGivesUpTheLookUpAndItsLateAnswerIsDropped) {
    openNavigator();
    signIn();
    backend.reply("nfc_scanTag", parseJson(R"({"success":true,"data":{"id":"3","LID":"12","tag_uid":"04A512FF"}})"));
    backend.delay("nfc_scanTag", 400);
    auto got = std::make_shared<std::optional<std::optional<NfcTagModel>>>();
    fireAndForget(resolve(got), "resolve");
    advance(100 + NfcScanSheet::kShowFoundMs);
    QPointer<QWidget> progress = Navigator::instance().topWidget();
    ASSERT_TRUE(progress);
    ASSERT_EQ(progress->objectName(), "nfcLookupProgress");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : progress.data(), Qt::Key_Escape);
    advance(100);
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("nfc_scanTag") == 1; }));
    ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
    EXPECT_FALSE(**got);
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("\n").toStdString();
    EXPECT_EQ(Navigator::instance().depth(), 2);
}

// A look-up whose answer never came is said (scan again), not taken as a tag the school does
// not know; a refusal ("Unknown tag") is the backend's own word and adds nothing.
TEST_F(NfcSheetTest, ALookUpWithoutAnAnswerSaysSoAndAnUnknownTagDoesNot) {
    openNavigator();
    signIn();
    const struct {
        const char *name;
        std::optional<Json> reply; // none: the connection drops
        int status;
        bool told;
    } cases[] = {{"the connection drops", std::nullopt, 200, true},
                 {"a server error", Json{{"error", "boom"}}, 500, true},
                 {"an unknown tag", parseJson(R"({"success":false,"desc":"Unknown tag"})"), 200, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        backend.reset();
        if (c.reply)
            backend.reply("nfc_scanTag", *c.reply, c.status);
        else
            backend.dropConnection("nfc_scanTag");
        auto got = std::make_shared<std::optional<std::optional<NfcTagModel>>>();
        fireAndForget(resolve(got), "resolve");
        advance(NfcScanSheet::kShowFoundMs + 100);
        ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
        EXPECT_FALSE(**got);
        const QString failed = "Lookup Failed: Could not look up the tag. Check your connection and try again.";
        EXPECT_EQ(toastTexts().contains(failed), c.told) << toastTexts().join("\n").toStdString();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    }
}

// A look-up answered after a sign-out, another sign-in or another school gives no tag to act on
// (it is the last school's) and says nothing of a failure to whoever is there now.
TEST_F(NfcSheetTest, ALookUpAnsweredInAnotherSessionGivesNoTagAndSaysNothing) {
    openNavigator();
    const Json known = parseJson(R"({"success":true,"data":{"id":5,"SID":"77","LID":1001,"tag_uid":"04A512FF",
                                     "tag_type":"wristband","status":"active","learner_name":"Thandi"}})");
    {
        SCOPED_TRACE("nothing changed");
        signIn();
        backend.reply("nfc_scanTag", known);
        auto got = std::make_shared<std::optional<std::optional<NfcTagModel>>>();
        fireAndForget(resolve(got), "resolve");
        advance(NfcScanSheet::kShowFoundMs + 100);
        ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
        ASSERT_TRUE(**got);
        EXPECT_EQ((**got)->lid, 1001);
    }
    for (const auto &c : otherSessions())
        for (const bool answered : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (answered ? ", a known tag" : ", a server error"));
            signIn();
            toaster.shown.clear();
            backend.replyWith("nfc_scanTag", [&](const StandInRequest &) {
                signIn(c.token, c.sid);
                return answered ? StandInReply::json(known) : StandInReply::json(Json{{"error", "boom"}}, 500);
            });
            auto got = std::make_shared<std::optional<std::optional<NfcTagModel>>>();
            fireAndForget(resolve(got), "resolve");
            advance(NfcScanSheet::kShowFoundMs + 100);
            ASSERT_TRUE(testutil::waitUntil([got] { return got->has_value(); }));
            EXPECT_FALSE(**got);
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("\n").toStdString();
            EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        }
}
