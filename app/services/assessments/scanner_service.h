#pragma once
// What the scanning station needs of a document scanner: list and choose scanners, and run a scan
// that reports each page, an error or its end through callbacks. The factory chooses the service
// this build offers (the device camera); tests put a service of their own in its place.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "models/assessments/scanner_device.h"
#include "models/assessments/scanner_settings.h"

class ScannerService {
public:
    using PageFn = std::function<void(const ScannedPage &)>;
    using ErrorFn = std::function<void(const QString &)>;
    using CompleteFn = std::function<void()>;

    virtual ~ScannerService() = default;
    virtual QCoro::Task<QList<ScannerDevice>> getAvailableScanners() = 0;
    // Makes the scanner the active one.
    virtual QCoro::Task<> selectScanner(ScannerDevice scanner) = 0;
    // Whether the active scanner can scan.
    virtual QCoro::Task<bool> isReady() = 0;
    // Starts a scan that runs on and reports through the callbacks.
    virtual QCoro::Task<> startScanning(ScannerSettings settings, PageFn onPage, ErrorFn onError, CompleteFn onComplete) = 0;
    virtual QCoro::Task<> stopScanning() = 0;
    // Called when the station closes.
    virtual QCoro::Task<> dispose() = 0;
};

namespace ScannerServiceFactory {
std::unique_ptr<ScannerService> create();
// Tests: what create() makes from now on (an empty function restores the build's own choice).
void setForTests(std::function<std::unique_ptr<ScannerService>()> make);
} // namespace ScannerServiceFactory
