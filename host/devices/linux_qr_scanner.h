#pragma once
// The live code scanner on the desktop's cameras: the picture stream of the first back-facing
// camera (else the first one), each frame's luminance decoded with zxing-cpp on a worker thread,
// at most one decode at a time (frames arriving meanwhile are dropped). Each distinct code is
// reported once per scan session (from start to stop). Without a camera, start fails as
// "unavailable" and the screens keep their manual entry.
#include <QSet>
#include <memory>

#include "plugins/i_camera_stream.h"
#include "plugins/i_qr_scanner.h"

class LinuxQrScannerController : public IQrScannerController,
                                 public std::enable_shared_from_this<LinuxQrScannerController> {
public:
    LinuxQrScannerController(std::shared_ptr<ICameraStream> cameras, std::function<void(const QString &)> onCode);
    ~LinuxQrScannerController() override;

    QCoro::Task<> start() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> dispose() override;

    // One frame of the stream (window's thread). Unreadable frames and failed decodes are dropped.
    void handleFrame(const CameraFrame &frame);
    bool isDecoding() const { return m_decoding; }

private:
    void endSession();
    void finishDecode(unsigned session, const QStringList &codes);

    std::shared_ptr<ICameraStream> m_cameras;
    std::function<void(const QString &)> m_onCode;
    std::shared_ptr<ICameraStreamController> m_camera;
    QSet<QString> m_reported; // this session's codes
    bool m_decoding = false;
    bool m_scanning = false; // between start and stop
    unsigned m_session = 0;  // which session a decoding frame came from
};

class LinuxQrScanner : public IQrScanner {
public:
    explicit LinuxQrScanner(std::shared_ptr<ICameraStream> cameras) : m_cameras(std::move(cameras)) {}
    // A camera is connected now.
    bool isAvailable() const override;
    std::shared_ptr<IQrScannerController> createController(std::function<void(const QString &code)> onCode) override;

private:
    std::shared_ptr<ICameraStream> m_cameras;
};
