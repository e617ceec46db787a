#pragma once
// Camera: one still picture.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

struct CapturedImage {
    QByteArray bytes;
    QString mimeType; // e.g. "image/jpeg"
};

class ICamera {
public:
    static constexpr const char *kPluginName = "Camera";
    virtual ~ICamera() = default;
    virtual bool isAvailable() const = 0;
    // Fails with PluginError when no camera exists; an empty image when the user cancelled.
    virtual QCoro::Task<CapturedImage> takePicture() = 0;
};
