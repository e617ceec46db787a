#include "devices/linux_qr_scanner.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "devices/linux_barcode_decoder.h"
#include "devices/linux_camera_stream.h"
#include "plugins/plugin_error.h"

LinuxQrScannerController::LinuxQrScannerController(std::shared_ptr<ICameraStream> cameras,
                                                   std::function<void(const QString &)> onCode)
    : m_cameras(std::move(cameras)), m_onCode(std::move(onCode)) {}

LinuxQrScannerController::~LinuxQrScannerController() = default;

QCoro::Task<> LinuxQrScannerController::start() {
    const auto self = shared_from_this(); // kept while the camera starts
    const unsigned asked = m_session;     // a stop or dispose meanwhile moves it on
    if (!m_camera) {
        const auto cameras = m_cameras;
        QList<CameraDescription> found;
        if (cameras)
            found = co_await cameras->availableCameras();
        if (found.isEmpty())
            throw PluginError::unavailable(QStringLiteral("QR scanning"));
        CameraDescription chosen = found.first();
        for (const CameraDescription &c : found)
            if (c.lens == CameraDescription::Lens::Back) {
                chosen = c;
                break;
            }
        m_camera = cameras->createController(chosen);
    }
    const auto camera = m_camera;
    try {
        co_await camera->initialize();
    } catch (...) {
        if (m_camera == camera)
            m_camera.reset();
        throw;
    }
    // Stopped or disposed while the camera was starting (the page left): it is not left running,
    // unless a start made after that stop has it streaming.
    if (asked != m_session || m_camera != camera) {
        if (m_camera == camera && !m_scanning)
            co_await camera->stopStream();
        co_return;
    }
    m_reported.clear();
    ++m_session;
    m_scanning = true;
    const std::weak_ptr<LinuxQrScannerController> weak = weak_from_this();
    camera->startStream([weak](const CameraFrame &frame) {
        if (const auto scanner = weak.lock())
            scanner->handleFrame(frame);
    });
}

QCoro::Task<> LinuxQrScannerController::stop() {
    const auto self = shared_from_this();
    endSession();
    if (const auto camera = m_camera)
        co_await camera->stopStream();
}

QCoro::Task<> LinuxQrScannerController::dispose() {
    const auto self = shared_from_this();
    m_onCode = {};
    endSession();
    if (const auto camera = m_camera) {
        m_camera.reset();
        co_await camera->stopStream();
        co_await camera->dispose();
    }
}

void LinuxQrScannerController::endSession() {
    // A frame still decoding belongs to the session that ended: its codes are not reported.
    m_scanning = false;
    ++m_session;
}

void LinuxQrScannerController::handleFrame(const CameraFrame &frame) {
    if (!m_scanning || m_decoding || frame.planes.isEmpty() || frame.width <= 0 || frame.height <= 0)
        return;
    const CameraPlane &y = frame.planes.first();
    m_decoding = true;
    const std::weak_ptr<LinuxQrScannerController> weak = weak_from_this();
    QThreadPool::globalInstance()->start([weak, session = m_session, luminance = y.bytes, width = frame.width, height = frame.height,
                                          bytesPerRow = y.bytesPerRow] {
        QStringList codes;
        try {
            codes = LinuxBarcodeDecoder::decodeLuminance(luminance, width, height, bytesPerRow, 0);
        } catch (...) {
            // An unreadable frame is skipped; the next one is tried.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, session, codes] {
                if (const auto scanner = weak.lock())
                    scanner->finishDecode(session, codes);
            },
            Qt::QueuedConnection);
    });
}

void LinuxQrScannerController::finishDecode(unsigned session, const QStringList &codes) {
    m_decoding = false;
    if (!m_scanning || session != m_session)
        return;
    for (const QString &code : codes) {
        if (code.isEmpty() || m_reported.contains(code))
            continue;
        m_reported.insert(code);
        if (const auto onCode = m_onCode)
            onCode(code);
    }
}

bool LinuxQrScanner::isAvailable() const { return LinuxCameraStream::hasCamera(); }

std::shared_ptr<IQrScannerController> LinuxQrScanner::createController(std::function<void(const QString &)> onCode) {
    return std::make_shared<LinuxQrScannerController>(m_cameras, std::move(onCode));
}
