#pragma once
// The desktop's cameras (Qt Multimedia) as picture streams of YUV 4:2:0 frames. A frame that
// arrives while the consumer is still busy with the previous one is dropped, so a slow consumer
// never queues work on the window's thread. With no camera connected the list is empty.
#include <QSize>
#include <atomic>
#include <memory>

#include "plugins/i_camera_stream.h"

class QCamera;
class QCameraDevice;
class QMediaCaptureSession;
class QVideoSink;

class LinuxCameraStreamController : public ICameraStreamController,
                                    public std::enable_shared_from_this<LinuxCameraStreamController> {
public:
    explicit LinuxCameraStreamController(CameraDescription camera);
    ~LinuxCameraStreamController() override;

    // Opens the camera at a medium resolution and waits until it runs; PluginError when the
    // camera is gone or does not start.
    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_initialized; }
    // Frames go to onFrame on the window's thread, one at a time. Restarts a stopped camera.
    void startStream(std::function<void(const CameraFrame &)> onFrame) override;
    // Stops the frames and the camera (the device is free for others until the next start).
    QCoro::Task<> stopStream() override;
    QCoro::Task<> dispose() override;

    // What a camera offers, reduced to what the choice of a medium format looks at.
    struct FormatChoice {
        QSize resolution;
        bool yuvPlanes = false; // delivered as planar or semi-planar YUV 4:2:0 (no conversion)
        float maxFrameRate = 0;
    };
    // The offer nearest to 640 x 480 pixels; among equals, YUV planes and then the higher frame
    // rate. -1 when there is none.
    static int chooseMediumFormat(const QList<FormatChoice> &offers);
    static constexpr int kMediumPixels = 640 * 480;
    static constexpr int kStartTimeoutMs = 8000;

    // Between the camera's thread and the window's thread.
    struct Gate {
        std::atomic<bool> open{false};
        std::atomic<bool> busy{false};
        std::function<void(const CameraFrame &)> onFrame; // touched on the window's thread only
    };

private:
    void release();

    CameraDescription m_description;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    bool m_initialized = false;
};

class LinuxCameraStream : public ICameraStream {
public:
    // Front and back from the device's position, anything else external; orientation 0 (the
    // desktop delivers upright pictures).
    QCoro::Task<QList<CameraDescription>> availableCameras() override;
    std::shared_ptr<ICameraStreamController> createController(const CameraDescription &camera) override;

    static QList<CameraDescription> describe(const QList<QCameraDevice> &devices);
    static bool hasCamera();
};
