#pragma once
// The scanner of this build: one virtual scanner, the device camera, that is always ready; a scan
// runs until it is stopped and delivers no pages.
#include "services/assessments/scanner_service.h"

class CameraScannerService : public ScannerService {
public:
    static ScannerDevice camera();

    QCoro::Task<QList<ScannerDevice>> getAvailableScanners() override;
    QCoro::Task<> selectScanner(ScannerDevice scanner) override;
    QCoro::Task<bool> isReady() override;
    QCoro::Task<> startScanning(ScannerSettings settings, PageFn onPage, ErrorFn onError, CompleteFn onComplete) override;
    QCoro::Task<> stopScanning() override;
    QCoro::Task<> dispose() override;
};
