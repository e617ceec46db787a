/*
 * Opens a camera through Qt Multimedia and hands its pictures, as YUV planes, to one callback.
 * initialize() builds camera, session and sink and waits for the outcome of the start;
 * startStream() opens the gate that deliver() tests for each frame, and stopStream() and dispose()
 * close it. The gate is shared by the controller, the sink's connection and the queued hand-overs,
 * so a hand-over that outlives the controller finds a closed gate instead of a dangling pointer.
 */
#include "devices/linux_camera_stream.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QFuture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPromise>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdlib>
#include <qcoro/qcorofuture.h>

#include "devices/linux_yuv_frames.h"
#include "plugins/plugin_error.h"

namespace linux_camera_stream_detail {
bool isYuvPlanes(QVideoFrameFormat::PixelFormat f) {
    return f == QVideoFrameFormat::Format_YUV420P || f == QVideoFrameFormat::Format_YV12 ||
           f == QVideoFrameFormat::Format_NV12 || f == QVideoFrameFormat::Format_NV21;
}

// Runs on whichever thread the camera delivers on: converts only when the window's thread has
// taken the previous frame, then hands the frame over there.
void deliver(const std::shared_ptr<LinuxCameraStreamController::Gate> &gate, const QVideoFrame &frame) {
    // The exchange tests and claims in one step, so two frames cannot both pass. A closed gate
    // returns before the claim, which nothing would otherwise give back.
    if (!gate->open.load() || gate->busy.exchange(true))
        return;
    CameraFrame converted = YuvFrames::fromVideoFrame(frame);
    // Fewer than three planes counts as a failed conversion. No hand-over is queued then, so busy
    // is given back here; left set, it would block every later frame.
    if (converted.planes.size() < 3) {
        gate->busy = false;
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [gate, converted = std::move(converted)] {
            // Tested again because the stream may have been stopped while this call waited in the
            // queue.
            if (gate->open.load() && gate->onFrame) {
                // The copy keeps the callable alive if the callback itself calls dispose() or
                // startStream(), which replace the stored one.
                const auto onFrame = gate->onFrame;
                onFrame(converted);
            }
            gate->busy = false;
        },
        Qt::QueuedConnection);
}
} // namespace linux_camera_stream_detail

LinuxCameraStreamController::LinuxCameraStreamController(CameraDescription camera) : m_description(std::move(camera)) {}

LinuxCameraStreamController::~LinuxCameraStreamController() {
    m_gate->open = false;
    release();
}

int LinuxCameraStreamController::chooseMediumFormat(const QList<FormatChoice> &offers) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < offers.size(); ++i) {
        const FormatChoice &o = offers[i];
        // Compares pixel counts, not shapes: 320 x 240 is 230400 away from 307200 and 1280 x 720
        // is 614400 away, so the smaller one wins. The product is formed in 64 bits.
        const qint64 distance = std::llabs(qint64(o.resolution.width()) * o.resolution.height() - kMediumPixels);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
            continue;
        }
        if (distance > bestDistance)
            continue;
        const FormatChoice &b = offers[best];
        // Planes outrank speed: at equal distance a YUV offer at 15 frames beats another kind at
        // 60. On a full tie the earlier offer stays.
        if ((o.yuvPlanes && !b.yuvPlanes) || (o.yuvPlanes == b.yuvPlanes && o.maxFrameRate > b.maxFrameRate))
            best = i;
    }
    return best;
}

void LinuxCameraStreamController::release() {
    // The camera goes first so that no frame arrives at a sink being destroyed.
    if (m_session) {
        m_session->setCamera(nullptr);
        m_session->setVideoSink(nullptr);
    }
    m_camera.reset();
    m_session.reset();
    m_sink.reset();
}

QCoro::Task<> LinuxCameraStreamController::initialize() {
    // Null if no shared_ptr owns the controller; createController() makes one that does.
    const auto self = weak_from_this().lock(); // kept while the camera starts
    if (m_initialized)
        co_return;
    QCameraDevice device;
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        if (QString::fromUtf8(d.id()) == m_description.id)
            device = d;
    if (device.isNull())
        throw PluginError(PluginError::kFailed, QStringLiteral("the camera is not connected"));

    // Clears what an earlier attempt may have left.
    release();
    m_sink = std::make_unique<QVideoSink>();
    m_camera = std::make_unique<QCamera>(device);
    m_session = std::make_unique<QMediaCaptureSession>();
    const QList<QCameraFormat> formats = device.videoFormats();
    QList<FormatChoice> offers;
    for (const QCameraFormat &f : formats)
        offers << FormatChoice{f.resolution(), linux_camera_stream_detail::isYuvPlanes(f.pixelFormat()), f.maxFrameRate()};
    // There is one offer per format in the same order, so the index fits both lists. With no
    // formats the camera keeps its default.
    if (const int chosen = chooseMediumFormat(offers); chosen >= 0)
        m_camera->setCameraFormat(formats[chosen]);
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    // The direct connection runs deliver() on the emitting thread, so a dropped frame never
    // reaches the window's event queue. The lambda holds the gate, not the controller.
    QObject::connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
        [gate = m_gate](const QVideoFrame &frame) { linux_camera_stream_detail::deliver(gate, frame); }, Qt::DirectConnection);

    // Running, failed or timed out, whichever comes first: an empty text means running.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // The first outcome wins; later ones are ignored, since a promise can finish only once.
    auto settle = [promise](const QString &error) {
        if (promise->future().isFinished())
            return;
        promise->addResult(error);
        promise->finish();
    };
    // Context of the start's connections and timer: it dies with this coroutine, which drops them,
    // so a later camera error or the timeout no longer calls settle.
    QObject watch;
    QObject::connect(m_camera.get(), &QCamera::activeChanged, &watch, [settle](bool active) {
        if (active)
            settle(QString());
    });
    QObject::connect(m_camera.get(), &QCamera::errorOccurred, &watch, [settle](QCamera::Error, const QString &text) {
        settle(text.isEmpty() ? QStringLiteral("the camera failed") : text);
    });
    QTimer::singleShot(kStartTimeoutMs, &watch, [settle] { settle(QStringLiteral("the camera did not start in time")); });
    // Started only after the connections exist, so a signal emitted inside start() is not missed.
    // The state is then read as well, for an outcome already reached.
    m_camera->start();
    if (m_camera->isActive())
        settle(QString());
    else if (m_camera->error() != QCamera::NoError)
        settle(m_camera->errorString());
    QFuture<QString> started = promise->future();
    const QString error = co_await started;
    // dispose() may have run during the wait and destroyed the camera, so an empty error alone
    // does not prove success.
    if (!error.isEmpty() || !m_camera) {
        release();
        throw PluginError(PluginError::kFailed, QStringLiteral("the camera could not be started: ") +
                                                    (error.isEmpty() ? QStringLiteral("released") : error));
    }
    m_initialized = true;
}

// The callback is stored before the gate opens, so an open gate already has its new receiver.
void LinuxCameraStreamController::startStream(std::function<void(const CameraFrame &)> onFrame) {
    m_gate->onFrame = std::move(onFrame);
    m_gate->open = true;
    if (m_camera && !m_camera->isActive())
        m_camera->start();
}

// Camera, session and callback are kept, so startStream() can resume without another initialize().
QCoro::Task<> LinuxCameraStreamController::stopStream() {
    m_gate->open = false;
    if (m_camera)
        m_camera->stop();
    co_return;
}

// Dropping the callback also frees what it captured. A later initialize() builds everything anew.
QCoro::Task<> LinuxCameraStreamController::dispose() {
    m_gate->open = false;
    m_gate->onFrame = {};
    m_initialized = false;
    release();
    co_return;
}

QList<CameraDescription> LinuxCameraStream::describe(const QList<QCameraDevice> &devices) {
    QList<CameraDescription> out;
    for (const QCameraDevice &d : devices) {
        CameraDescription c;
        c.id = QString::fromUtf8(d.id());
        switch (d.position()) {
        case QCameraDevice::FrontFace: c.lens = CameraDescription::Lens::Front; break;
        case QCameraDevice::BackFace: c.lens = CameraDescription::Lens::Back; break;
        // Devices that report no position land here too.
        default: c.lens = CameraDescription::Lens::External; break;
        }
        c.sensorOrientation = 0;
        out << c;
    }
    return out;
}

bool LinuxCameraStream::hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

QCoro::Task<QList<CameraDescription>> LinuxCameraStream::availableCameras() {
    co_return describe(QMediaDevices::videoInputs());
}

std::shared_ptr<ICameraStreamController> LinuxCameraStream::createController(const CameraDescription &camera) {
    return std::make_shared<LinuxCameraStreamController>(camera);
}
