#pragma once
// Cameras for the scanner tests: a list of cameras whose streams are handed frames by the test.
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "plugins/i_camera_stream.h"

// One camera's stream: the test calls `onFrame` while it runs.
class FakeCameraController : public ICameraStreamController {
public:
    explicit FakeCameraController(CameraDescription d = {}) : description(std::move(d)) {}
    QCoro::Task<> initialize() override {
        initialised = true;
        co_return;
    }
    bool isInitialized() const override { return initialised; }
    void startStream(std::function<void(const CameraFrame &)> f) override { onFrame = std::move(f); }
    QCoro::Task<> stopStream() override {
        onFrame = {};
        co_return;
    }
    QCoro::Task<> dispose() override {
        disposed = true;
        co_return;
    }
    CameraDescription description;
    bool initialised = false, disposed = false;
    std::function<void(const CameraFrame &)> onFrame;
};

// The cameras offered, and each stream made for one, in order.
class FakeCameras : public ICameraStream {
public:
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        auto copy = cameras;
        co_return copy;
    }
    std::shared_ptr<ICameraStreamController> createController(const CameraDescription &c) override {
        chosen << c.id;
        made.append(std::make_shared<FakeCameraController>(c));
        return made.last();
    }
    // The stream made last, none before the first.
    std::shared_ptr<FakeCameraController> latest() const { return made.isEmpty() ? nullptr : made.last(); }
    QList<CameraDescription> cameras;
    QStringList chosen; // the cameras' ids, one a stream made
    QList<std::shared_ptr<FakeCameraController>> made;
};
