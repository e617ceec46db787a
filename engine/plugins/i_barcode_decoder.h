#pragma once
// Barcode recognition in single pictures: the QR codes found in an NV21 picture.
#include <QByteArray>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct Nv21Picture {
    QByteArray bytes; // Y plane, then interleaved V and U
    int width = 0;
    int height = 0;
    int rotation = 0; // 0, 90, 180 or 270
    int bytesPerRow = 0;
};

class IBarcodeDecoder {
public:
    static constexpr const char *kPluginName = "BarcodeDecoder";
    virtual ~IBarcodeDecoder() = default;
    // The raw texts of the QR codes found, in the decoder's order. Fails with PluginError.
    virtual QCoro::Task<QStringList> decodeQr(Nv21Picture picture) = 0;
};
