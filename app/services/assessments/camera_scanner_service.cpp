#include "services/assessments/camera_scanner_service.h"

namespace camera_scanner_service_detail {
std::function<std::unique_ptr<ScannerService>()> &override() {
    static std::function<std::unique_ptr<ScannerService>()> make;
    return make;
}
} // namespace camera_scanner_service_detail

std::unique_ptr<ScannerService> ScannerServiceFactory::create() {
    const auto make = camera_scanner_service_detail::override();
    if (make)
        return make();
    return std::make_unique<CameraScannerService>();
}

void ScannerServiceFactory::setForTests(std::function<std::unique_ptr<ScannerService>()> make) {
    camera_scanner_service_detail::override() = std::move(make);
}

ScannerDevice CameraScannerService::camera() {
    ScannerDevice d;
    d.id = QStringLiteral("camera");
    d.name = QStringLiteral("Device Camera");
    d.manufacturer = QStringLiteral("Mobile");
    d.type = ScannerType::Virtual;
    d.isAvailable = true;
    return d;
}

QCoro::Task<QList<ScannerDevice>> CameraScannerService::getAvailableScanners() {
    QList<ScannerDevice> list{camera()};
    co_return list;
}

QCoro::Task<> CameraScannerService::selectScanner(ScannerDevice) { co_return; }

QCoro::Task<bool> CameraScannerService::isReady() { co_return true; }

QCoro::Task<> CameraScannerService::startScanning(ScannerSettings, PageFn, ErrorFn, CompleteFn) { co_return; }

QCoro::Task<> CameraScannerService::stopScanning() { co_return; }

QCoro::Task<> CameraScannerService::dispose() { co_return; }
