#pragma once
#include "plugins/i_permissions.h"

// Desktop programs run with the user's own rights and are not asked for permissions one by one:
// every permission counts as granted, and there is no per-program settings page to open.
class LinuxPermissions : public IPermissions {
public:
    QCoro::Task<PermissionStatus> status(Permission) override { co_return PermissionStatus::Granted; }
    QCoro::Task<PermissionStatus> request(Permission) override { co_return PermissionStatus::Granted; }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};
