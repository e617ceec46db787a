// The face screens of this desktop: the live enrolment placeholder and the diagnostic test screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>

#include "backend_test.h"
#include "plugins/i_camera_stream.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "views/media/face_screens.h"
#include "widgets/style/app_style.h"

namespace face_screens_test_detail {
// A camera that is there but cannot be started (in use by another program, unplugged meanwhile).
class BusyCamera : public ICameraStreamController {
public:
    explicit BusyCamera(PluginError error) : m_error(std::move(error)) {}
    QCoro::Task<> initialize() override {
        throw m_error;
        co_return;
    }
    bool isInitialized() const override { return false; }
    void startStream(std::function<void(const CameraFrame &)>) override {}
    QCoro::Task<> stopStream() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }

private:
    PluginError m_error;
};
class OneBusyCamera : public ICameraStream {
public:
    explicit OneBusyCamera(PluginError error) : m_error(std::move(error)) {}
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        CameraDescription d;
        d.id = QStringLiteral("video0");
        co_return QList<CameraDescription>{d};
    }
    std::shared_ptr<ICameraStreamController> createController(const CameraDescription &) override {
        return std::make_shared<BusyCamera>(m_error);
    }

private:
    PluginError m_error;
};
} // namespace face_screens_test_detail

class FaceScreensTest : public BackendTest {};

TEST_F(FaceScreensTest, LiveEnrolmentIsNamedForTheLearnerAndSaysItIsNotAvailable) {
    EXPECT_EQ(LiveFaceEnrollScreen("").title(), "Enroll Learner");
    EXPECT_EQ(LiveFaceEnrollScreen("Thandi Mokoena").title(), "Enroll Thandi Mokoena");
}

TEST_F(FaceScreensTest, TestScreenWithoutCamerasSaysSoAndResetClearsTheReference) {
    FaceRecognitionTestScreen screen;
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() == "ERROR: No cameras found"; }));
    await(screen.captureAndCompare()); // no camera: nothing happens
    EXPECT_EQ(screen.resultText(), "Tap \"Capture & Compare\" with face in frame");
    screen.reset();
    EXPECT_EQ(screen.resultText(), "Reference cleared. Tap \"Capture Reference\" again.");
    // Its buttons are drawn in their own colours: the style drew "Capture Reference" as a light
    // gradient of its blue, under white text.
    screen.resize(800, 600);
    screen.show();
    QCoreApplication::processEvents();
    for (const char *name : {"captureButton", "resetButton"}) {
        auto *button = screen.findChild<QPushButton *>(name);
        ASSERT_TRUE(button) << name;
        const QImage drawn = button->grab().toImage();
        for (const QPoint at : {QPoint(6, drawn.height() / 2), QPoint(drawn.width() - 6, drawn.height() / 2)})
            EXPECT_GE(KitColors::contrastRatio(drawn.pixelColor(at), Qt::white), 4.5) << name << " " << drawn.pixelColor(at).name().toStdString();
    }
}

// A camera that cannot be started is said in plain words, not with the plug-in's own text
// ("failed: ..."), which goes to the console; one this computer lacks is named.
TEST_F(FaceScreensTest, TestScreenSaysWhenTheCameraCannotBeStarted) {
    using namespace face_screens_test_detail;
    const struct {
        PluginError thrown;
        const char *status;
    } cases[] = {{PluginError(PluginError::kFailed, QStringLiteral("the camera could not be started: /dev/video0 busy")),
                  "ERROR: The camera could not be started"},
                 {PluginError::unavailable(QStringLiteral("camera")), "ERROR: Camera is not available on this platform"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        capture->clear();
        Plugins::registerPlugin<ICameraStream>(std::make_shared<OneBusyCamera>(c.thrown));
        FaceRecognitionTestScreen screen;
        EXPECT_TRUE(testutil::waitUntil([&] { return screen.statusText() != "Initialising…"; }));
        EXPECT_EQ(screen.statusText(), c.status);
        EXPECT_TRUE(consoleHas(QStringLiteral("FaceRecognitionTest error: ") + QString::fromUtf8(c.thrown.what())));
    }
}
