#pragma once
// Camera picture stream: the cameras with their lens direction and sensor orientation, and per
// camera a controller that streams YUV 4:2:0 frames (three planes) at a medium resolution.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

struct CameraDescription {
    enum class Lens { Front, Back, External };
    QString id;
    Lens lens = Lens::Back;
    int sensorOrientation = 0; // degrees
};

struct CameraPlane {
    QByteArray bytes;
    int bytesPerRow = 0;
    std::optional<int> pixelStride;
};

struct CameraFrame {
    int width = 0;
    int height = 0;
    QList<CameraPlane> planes; // Y, U, V
};

class ICameraStreamController {
public:
    virtual ~ICameraStreamController() = default;
    virtual QCoro::Task<> initialize() = 0; // fails with PluginError
    virtual bool isInitialized() const = 0;
    virtual void startStream(std::function<void(const CameraFrame &)> onFrame) = 0;
    virtual QCoro::Task<> stopStream() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class ICameraStream {
public:
    static constexpr const char *kPluginName = "CameraStream";
    virtual ~ICameraStream() = default;
    virtual QCoro::Task<QList<CameraDescription>> availableCameras() = 0;
    virtual std::shared_ptr<ICameraStreamController> createController(const CameraDescription &camera) = 0;
};
