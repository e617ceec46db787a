#pragma once
// One still picture from the desktop's camera: a dialog with the live view, "Take picture" and
// "Cancel". Without a camera the facility is unavailable.
#include "plugins/i_camera.h"

class LinuxCamera : public ICamera {
public:
    // A camera is connected now.
    bool isAvailable() const override;
    // The picture as JPEG; an empty image when the user cancelled. PluginError without a camera.
    QCoro::Task<CapturedImage> takePicture() override;
};
