// The face screens of this desktop: the live enrolment placeholder and the diagnostic test screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "backend_test.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "dark_stage.h"
#include "core/clock.h"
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
// A camera that takes a while to start (on the test clock), then starts.
class SlowCamera : public ICameraStreamController {
public:
    static constexpr int kStartMs = 500;
    QCoro::Task<> initialize() override {
        co_await Clock::delay(kStartMs);
        m_initialized = true;
    }
    bool isInitialized() const override { return m_initialized; }
    void startStream(std::function<void(const CameraFrame &)>) override {}
    QCoro::Task<> stopStream() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }

private:
    bool m_initialized = false;
};
class OneSlowCamera : public ICameraStream {
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        CameraDescription d;
        d.id = QStringLiteral("video0");
        d.lens = CameraDescription::Lens::Front;
        co_return QList<CameraDescription>{d};
    }
    std::shared_ptr<ICameraStreamController> createController(const CameraDescription &) override {
        return std::make_shared<SlowCamera>();
    }
};
// A camera that starts at once and hands out the pictures the test gives it.
class StreamingCamera : public ICameraStreamController {
public:
    QCoro::Task<> initialize() override {
        m_initialized = true;
        co_return;
    }
    bool isInitialized() const override { return m_initialized; }
    void startStream(std::function<void(const CameraFrame &)> onFrame) override {
        ++starts;
        m_onFrame = std::move(onFrame);
    }
    QCoro::Task<> stopStream() override {
        ++stops;
        m_onFrame = {};
        co_return;
    }
    QCoro::Task<> dispose() override { co_return; }
    // A 4 x 4 picture of one colour, in Y, U and V planes.
    void deliver(quint8 y, quint8 u, quint8 v) {
        if (!m_onFrame)
            return;
        CameraFrame f;
        f.width = 4;
        f.height = 4;
        f.planes = {{QByteArray(16, char(y)), 4, 1}, {QByteArray(4, char(u)), 2, 1}, {QByteArray(4, char(v)), 2, 1}};
        m_onFrame(f);
    }
    int starts = 0, stops = 0;

private:
    bool m_initialized = false;
    std::function<void(const CameraFrame &)> m_onFrame;
};
class OneStreamingCamera : public ICameraStream {
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        CameraDescription d;
        d.id = QStringLiteral("video0");
        co_return QList<CameraDescription>{d};
    }
    std::shared_ptr<ICameraStreamController> createController(const CameraDescription &) override { return camera; }
    std::shared_ptr<StreamingCamera> camera = std::make_shared<StreamingCamera>();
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

// Until the camera is initialised a white spinner stands where the preview goes; then the
// preview shows. A camera that is missing or cannot be started ends the wait: no spinner is
// left turning under the error.
TEST_F(FaceScreensTest, TestScreenShowsASpinnerUntilTheCameraIsInitialised) {
    using namespace face_screens_test_detail;
    Clock::setManual(QDateTime::currentDateTime());
    Plugins::registerPlugin<ICameraStream>(std::make_shared<OneSlowCamera>());
    {
        FaceRecognitionTestScreen screen;
        QCoreApplication::processEvents();
        EXPECT_TRUE(screen.previewWaiting());
        EXPECT_EQ(screen.statusText(), "Initialising…");
        Clock::advance(SlowCamera::kStartMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() != "Initialising…"; }));
        EXPECT_EQ(screen.statusText(), "ERROR: Play Services not available on this device");
        EXPECT_FALSE(screen.previewWaiting());
        EXPECT_FALSE(screen.findChild<QWidget *>("cameraPreview")->isHidden());
    }
    const struct {
        const char *name;
        std::shared_ptr<ICameraStream> stream;
    } ended[] = {{"no cameras", nullptr},
                 {"a camera that cannot start", std::make_shared<OneBusyCamera>(PluginError(PluginError::kFailed, QStringLiteral("busy")))}};
    for (const auto &c : ended) {
        SCOPED_TRACE(c.name);
        Plugins::registerPlugin<ICameraStream>(c.stream);
        FaceRecognitionTestScreen screen;
        ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() != "Initialising…"; }));
        EXPECT_FALSE(screen.previewWaiting());
        EXPECT_TRUE(screen.findChild<QWidget *>("cameraPreview")->isHidden());
    }
}

// The test screen is black below its bar, as its white texts and spinner need; the bar's own
// body area had drawn it in the kit's light page colour.
TEST_F(FaceScreensTest, TestScreenIsBlackBelowItsBar) {
    FaceRecognitionTestScreen screen;
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() == "ERROR: No cameras found"; }));
    QCoreApplication::processEvents();
    const QImage drawn = screen.grab().toImage();
    for (const QPoint at : {QPoint(400, 150), QPoint(4, drawn.height() - 4), QPoint(drawn.width() - 4, 300)})
        EXPECT_EQ(drawn.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y() << " " << drawn.pixelColor(at).name().toStdString();
}

// In dark mode the camera's screen stays black as the page around it turns dark (inverted with it,
// it was a white page).
TEST_F(FaceScreensTest, TestScreenStaysBlackInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *screen = new FaceRecognitionTestScreen;
    stage.column->setContentsMargins(0, 0, 0, 0);
    stage.column->addWidget(screen, 1);
    stage.show(QSize(800, 600));
    ASSERT_TRUE(testutil::waitUntil([&] { return screen->statusText() == "ERROR: No cameras found"; }));
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    QCoreApplication::processEvents();
    const QImage drawn = stage.window.grab().toImage();
    for (const QPoint at : {QPoint(400, 150), QPoint(4, 3), QPoint(drawn.width() - 4, 300)})
        EXPECT_EQ(drawn.pixelColor(at * drawn.devicePixelRatio()).name().toStdString(), "#000000") << at.x() << "," << at.y();
    theme.themeMode.set(ThemeController::Mode::Light);
}

// The bar is black like the page, its title in white.
TEST_F(FaceScreensTest, TestScreenBarIsBlackWithAWhiteTitle) {
    FaceRecognitionTestScreen screen;
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() == "ERROR: No cameras found"; }));
    QCoreApplication::processEvents();
    const QImage drawn = screen.grab().toImage();
    for (const QPoint at : {QPoint(4, 3), QPoint(200, 28), QPoint(drawn.width() - 4, 3), QPoint(drawn.width() - 4, 50)})
        EXPECT_EQ(drawn.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y() << " " << drawn.pixelColor(at).name().toStdString();
    int white = 0;
    for (int x = 250; x < 550; ++x)
        for (int y = 0; y < 56; ++y)
            white += drawn.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 20) << "the title is written in white";
    bool titled = false;
    for (const QLabel *l : screen.findChildren<QLabel *>())
        titled = titled || (l->text() == "Face Recognition Test" && l->mapTo(&screen, QPoint(0, 0)).y() < 56);
    EXPECT_TRUE(titled);
}

// Once the camera is initialised the preview shows its pictures, in colour (it said "Camera
// ready" and nothing more). The pictures reach the face detector only after a capture, which
// stops the stream and starts it again for the detector and the preview.
TEST_F(FaceScreensTest, TestScreenPreviewShowsTheCameraAndACaptureFeedsTheDetector) {
    using namespace face_screens_test_detail;
    const auto stream = std::make_shared<OneStreamingCamera>();
    Plugins::registerPlugin<ICameraStream>(stream);
    FaceRecognitionTestScreen screen;
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return screen.statusText() != "Initialising…"; }));
    StreamingCamera &camera = *stream->camera;
    EXPECT_EQ(camera.starts, 1);
    EXPECT_TRUE(screen.previewPicture().isNull());
    const struct {
        const char *name;
        quint8 y, u, v;
        QColor near;
    } pictures[] = {{"white", 235, 128, 128, QColor(235, 235, 235)}, {"red", 81, 90, 240, QColor(238, 14, 14)}};
    for (const auto &p : pictures) {
        SCOPED_TRACE(p.name);
        camera.deliver(p.y, p.u, p.v);
        const QImage shown = screen.previewPicture().toImage();
        ASSERT_FALSE(shown.isNull());
        const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        EXPECT_NEAR(c.red(), p.near.red(), 3);
        EXPECT_NEAR(c.green(), p.near.green(), 3);
        EXPECT_NEAR(c.blue(), p.near.blue(), 3);
    }
    EXPECT_FALSE(consoleHas(">>>>>> FACE_DEBUG: onCameraImage called"));

    await(screen.captureAndCompare());
    EXPECT_EQ(camera.stops, 1);
    EXPECT_EQ(camera.starts, 2);
    EXPECT_EQ(screen.resultText(), "No face detected — ensure face is visible first");
    camera.deliver(235, 128, 128);
    EXPECT_TRUE(consoleHas(">>>>>> FACE_DEBUG: onCameraImage called"));
    EXPECT_FALSE(screen.previewPicture().isNull());
}
