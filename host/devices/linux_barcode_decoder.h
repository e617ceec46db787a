#pragma once
// QR codes in single pictures, read with zxing-cpp from the picture's luminance (the Y plane of
// an NV21 buffer). The library's headers stay in the .cpp.
#include "plugins/i_barcode_decoder.h"

class LinuxBarcodeDecoder : public IBarcodeDecoder {
public:
    // Decodes on a worker thread; the result arrives on the caller's thread.
    QCoro::Task<QStringList> decodeQr(Nv21Picture picture) override;
    // The same work without a coroutine, for callers on other threads.
    static QStringList decodeLuminance(const QByteArray &luminance, int width, int height, int bytesPerRow, int rotation);
};
