#pragma once
// Code scanner: a live camera that reports the QR codes it sees. The scanner screen owns one
// controller at a time and starts, stops and disposes it as the application comes and goes.
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class IQrScannerController {
public:
    virtual ~IQrScannerController() = default;
    // Fails with PluginError when the camera cannot be started.
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class IQrScanner {
public:
    static constexpr const char *kPluginName = "QrScanner";
    virtual ~IQrScanner() = default;
    virtual bool isAvailable() const = 0;
    // A controller for QR codes only, each distinct code reported once to onCode.
    virtual std::shared_ptr<IQrScannerController> createController(std::function<void(const QString &code)> onCode) = 0;
};
