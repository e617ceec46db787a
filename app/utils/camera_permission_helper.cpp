/*
 * Finds out whether the camera may be used by trying three sources in order: the platform's
 * current status, the registered permission manager, then a direct platform request. The manager
 * is asked even when there is no permission plugin, and a standard exception from a step is logged
 * and counts as no.
 */
#include "utils/camera_permission_helper.h"

#include <exception>

#include "core/console.h"
#include "core/di.h"
#include "plugins/i_permissions.h"
#include "plugins/plugins.h"

QCoro::Task<bool> CameraPermissionHelper::ensure(QString reason) {
    const auto permissions = Plugins::get<IPermissions>();
    try {
        if (permissions) {
            const PermissionStatus status = co_await permissions->status(Permission::Camera);
            if (status == PermissionStatus::Granted || status == PermissionStatus::Limited)
                co_return true;
        }
        // The manager's answer is final: after its refusal the platform request below is not made,
        // so the user is not asked twice.
        if (auto *manager = Di::tryFind<CameraPermissionRequester>()) {
            const bool granted = co_await manager->requestCameraPermission(reason);
            co_return granted;
        }
        if (!permissions)
            co_return false;
        const PermissionStatus answer = co_await permissions->request(Permission::Camera);
        co_return answer == PermissionStatus::Granted;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Camera permission check failed: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}
