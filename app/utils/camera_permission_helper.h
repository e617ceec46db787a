#pragma once
// The camera check before a picture is taken.
#include <QString>
#include <qcoro/qcorotask.h>

// The app's permission manager as the camera check sees it: it explains a refusal and leads to the
// system settings. The permission manager registers itself in Di under this interface.
class CameraPermissionRequester {
public:
    virtual ~CameraPermissionRequester() = default;
    virtual QCoro::Task<bool> requestCameraPermission(QString reason) = 0;
};

namespace CameraPermissionHelper {
// True at once when the camera is granted (or limited); otherwise the registered permission manager
// answers, and without one the platform is asked and only "granted" counts. False when no
// permission facility exists or it fails.
QCoro::Task<bool> ensure(QString reason);
} // namespace CameraPermissionHelper
