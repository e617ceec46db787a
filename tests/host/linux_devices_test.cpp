// The desktop's device plug-ins driven without a device: the live code scanner fed through a stand-in
// camera stream, the still-picture dialog without a camera to start.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCameraDevice>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <chrono>
#include <qcoro/qcorotimer.h>

#include "core/clock.h"
#include "core/console.h"
#include "devices/linux_camera_dialog.h"
#include "devices/linux_qr_scanner.h"
#include "devices/linux_yuv_frames.h"
#include "test_util.h"
#include "widgets/qr/k_qr_code.h"

namespace linux_devices_test_detail {
class StandInStreamController : public ICameraStreamController {
public:
    QCoro::Task<> initialize() override {
        if (slowStart)
            co_await QCoro::sleepFor(std::chrono::milliseconds(50)); // a camera taking its time
    }
    bool isInitialized() const override { return true; }
    void startStream(std::function<void(const CameraFrame &)> f) override { onFrame = std::move(f); }
    QCoro::Task<> stopStream() override {
        onFrame = {};
        co_return;
    }
    QCoro::Task<> dispose() override { co_return; }
    std::function<void(const CameraFrame &)> onFrame;
    bool slowStart = false;
};

class StandInStream : public ICameraStream {
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        co_return QList<CameraDescription>{CameraDescription{"rear", CameraDescription::Lens::Back, 0}};
    }
    std::shared_ptr<ICameraStreamController> createController(const CameraDescription &) override {
        made = std::make_shared<StandInStreamController>();
        made->slowStart = slowStart;
        return made;
    }
    std::shared_ptr<StandInStreamController> made;
    bool slowStart = false;
};

CameraFrame qrFrame(const QString &text) { return YuvFrames::fromImage(QrCode::image(text, 240)); }

QVideoFrame greyVideoFrame() {
    QVideoFrame f(QVideoFrameFormat(QSize(64, 48), QVideoFrameFormat::Format_BGRA8888));
    if (f.map(QVideoFrame::WriteOnly)) {
        memset(f.bits(0), 0x80, size_t(f.bytesPerLine(0)) * 48);
        f.unmap();
    }
    return f;
}
} // namespace linux_devices_test_detail

// A frame still decoding when the scan stops (the code was confirmed, the page closed) reports
// nothing afterwards, neither while stopped nor in the session started next.
TEST(LinuxQrScanner, AFrameDecodingWhenTheScanStopsReportsNothingLater) {
    using namespace linux_devices_test_detail;
    const auto stream = std::make_shared<StandInStream>();
    QStringList codes;
    const auto scanner = std::make_shared<LinuxQrScannerController>(stream, [&codes](const QString &c) { codes << c; });
    const struct {
        const char *what;
        bool startAgain;
    } cases[] = {{"stopped", false}, {"started again", true}};
    for (const auto &c : cases) {
        codes.clear();
        testutil::await(scanner->start());
        ASSERT_TRUE(stream->made && stream->made->onFrame);
        const auto onFrame = stream->made->onFrame;
        onFrame(qrFrame(QStringLiteral("LRN-0042")));
        ASSERT_TRUE(scanner->isDecoding());
        testutil::await(scanner->stop());
        if (c.startAgain)
            testutil::await(scanner->start());
        ASSERT_TRUE(testutil::waitUntil([&] { return !scanner->isDecoding(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(codes.isEmpty()) << c.what;
        if (c.startAgain) {
            // The new session still reports the code once it is on view again.
            stream->made->onFrame(qrFrame(QStringLiteral("LRN-0042")));
            ASSERT_TRUE(testutil::waitUntil([&] { return !scanner->isDecoding(); }));
            EXPECT_EQ(codes, QStringList{"LRN-0042"});
            testutil::await(scanner->stop());
        }
    }
    testutil::await(scanner->dispose());
}

// The scan stopped or closed while its camera was still starting (the page left at once): the
// camera does not go on to stream, and no code is reported.
TEST(LinuxQrScanner, AScanStoppedWhileItsCameraStartsStaysOff) {
    using namespace linux_devices_test_detail;
    for (const bool dispose : {false, true}) {
        SCOPED_TRACE(dispose ? "disposed" : "stopped");
        const auto stream = std::make_shared<StandInStream>();
        stream->slowStart = true;
        QStringList codes;
        const auto scanner = std::make_shared<LinuxQrScannerController>(stream, [&codes](const QString &c) { codes << c; });
        QCoro::Task<> starting = scanner->start();
        ASSERT_TRUE(stream->made);
        testutil::await(dispose ? scanner->dispose() : scanner->stop());
        testutil::await(std::move(starting));
        EXPECT_FALSE(stream->made->onFrame);
        if (const auto onFrame = stream->made->onFrame) {
            onFrame(qrFrame(QStringLiteral("LRN-0042")));
            testutil::waitUntil([&] { return !scanner->isDecoding(); });
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(codes.isEmpty());
        if (!dispose) {
            // Started again, it scans.
            testutil::await(scanner->start());
            ASSERT_TRUE(stream->made->onFrame);
            testutil::await(scanner->dispose());
        }
    }
}

// The view is named "Camera view", which hides the words it shows: a blind user heard the name alone
// whether the camera was starting or could not be started.
TEST(CameraPictureDialog, WhatTheViewSaysIsItsDescription) {
    CameraPictureDialog dialog;
    dialog.show();
    auto *view = dialog.findChild<QLabel *>("cameraView");
    ASSERT_NE(view, nullptr);
    const auto description = [view] {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(view);
        return a ? a->text(QAccessible::Description) : QString();
    };
    EXPECT_EQ(description().toStdString(), "Starting the camera…");
    dialog.startCamera(QCameraDevice()); // no camera behind it
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.viewText().startsWith("The camera could not be started: "); }))
        << dialog.viewText().toStdString();
    EXPECT_EQ(description().toStdString(), dialog.viewText().toStdString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name).toStdString(), "Camera view");
    EXPECT_FALSE(dialog.takeButton()->isEnabled());
}

// A camera that cannot be started (none behind the device, one held by another program) is said
// in plain words; the media framework's own text ("Camera is in use", a device path) goes to the
// console.
TEST(CameraPictureDialog, ACameraThatCannotBeStartedIsSaidInPlainWords) {
    Console::Capture console;
    CameraPictureDialog dialog;
    dialog.show();
    dialog.startCamera(QCameraDevice()); // no camera behind it
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.viewText().startsWith("The camera could not be started"); }))
        << dialog.viewText().toStdString();
    EXPECT_EQ(dialog.viewText().toStdString(), "The camera could not be started: check that it is connected and not in use by another program, then try again");
    EXPECT_TRUE(console.contains(QStringLiteral("Camera: ")));
    EXPECT_FALSE(dialog.takeButton()->isEnabled());
}

// A camera that starts but never sends a picture (held by another program, a broken driver) left
// the dialog saying "Starting the camera…" for good; after the time limit it says no picture came,
// and a picture that comes late still shows and can be taken.
TEST(CameraPictureDialog, ACameraThatSendsNoPictureIsSaidToHaveFailed) {
    using namespace linux_devices_test_detail;
    Clock::setManual(QDateTime::currentDateTime());
    const auto realClock = qScopeGuard([] { Clock::reset(); });
    for (const bool pictureInTime : {false, true}) {
        SCOPED_TRACE(pictureInTime ? "a picture in time" : "no picture");
        CameraPictureDialog dialog;
        dialog.show();
        auto *view = dialog.findChild<QLabel *>("cameraView");
        ASSERT_NE(view, nullptr);
        if (pictureInTime) {
            dialog.sink()->setVideoFrame(greyVideoFrame());
            ASSERT_TRUE(testutil::waitUntil([&] { return dialog.takeButton()->isEnabled(); }));
        }
        Clock::advance(CameraPictureDialog::kFirstFrameLimitMs - 1);
        EXPECT_EQ(dialog.takeButton()->isEnabled(), pictureInTime);
        if (!pictureInTime) {
            EXPECT_EQ(dialog.viewText().toStdString(), "Starting the camera…");
        }
        Clock::advance(1);
        if (pictureInTime) {
            EXPECT_TRUE(dialog.takeButton()->isEnabled());
            EXPECT_FALSE(dialog.viewText().startsWith("The camera could not be started")) << dialog.viewText().toStdString();
            continue;
        }
        EXPECT_EQ(dialog.viewText().toStdString(), "The camera could not be started: no picture came from it within 10 seconds");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Description), dialog.viewText());
        EXPECT_FALSE(dialog.takeButton()->isEnabled());
        dialog.sink()->setVideoFrame(greyVideoFrame());
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog.takeButton()->isEnabled(); }));
    }
}

// Before the first picture the keyboard can only rest on Cancel; left there, Space (a button's key)
// closed the dialog once the picture was on view. The first picture hands it to "Take picture".
TEST(CameraPictureDialog, TheFirstPictureHandsTheKeyboardToTakePicture) {
    using namespace linux_devices_test_detail;
    CameraPictureDialog dialog;
    dialog.show();
    dialog.activateWindow();
    auto *cancel = dialog.findChild<QPushButton *>("cancelPicture");
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return cancel->hasFocus(); }));
    dialog.sink()->setVideoFrame(greyVideoFrame());
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.takeButton()->isEnabled(); }));
    EXPECT_TRUE(dialog.takeButton()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.picture().isEmpty());
}
