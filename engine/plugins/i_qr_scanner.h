#pragma once
// Code scanner: reads one barcode or QR code from a live camera.
#include <QString>
#include <qcoro/qcorotask.h>

class IQrScanner {
public:
    static constexpr const char *kPluginName = "QrScanner";
    virtual ~IQrScanner() = default;
    virtual bool isAvailable() const = 0;
    // The code's text. Fails with PluginError when there is no scanner.
    virtual QCoro::Task<QString> scan() = 0;
};
