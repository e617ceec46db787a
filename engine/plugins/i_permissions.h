#pragma once
// Operating-system permissions: their state, a request, and this program's page of the system settings.
#include <qcoro/qcorotask.h>

enum class Permission { Camera, Microphone, Location, Notification, Storage, Photos };
enum class PermissionStatus { Granted, Denied, PermanentlyDenied, Restricted, Limited, Provisional };

class IPermissions {
public:
    static constexpr const char *kPluginName = "Permissions";
    virtual ~IPermissions() = default;
    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
    // True when a settings page was opened.
    virtual QCoro::Task<bool> openAppSettings() = 0;
};
