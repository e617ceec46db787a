#pragma once
// Asks the user for operating-system permissions with an explanation first: the daily reminder
// to allow notifications (at most once a day, seven times in all) and the camera permission used
// by every scanning feature. Its dialogs are drawn by the screen layer through Prompts.
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "utils/camera_permission_helper.h"

class UniversalPermissionManager : public Controller, public CameraPermissionRequester {
    Q_OBJECT
public:
    enum class ReminderChoice { NotNow, StopReminding, Enable };
    struct Prompts {
        // The reminder dialog; `count` is the stored count read before it opened.
        std::function<QCoro::Task<ReminderChoice>(int count)> reminder;
        // After "Enable Notifications": allowed, or the "Enable in Settings" dialog (true: open them).
        std::function<void()> notificationsEnabled;
        std::function<QCoro::Task<bool>()> notificationsBlocked;
        std::function<void()> openedSettingsHint;
        // Camera: the explanation (true: "Allow Camera") and the settings dialog (true: "Open Settings").
        std::function<QCoro::Task<bool>(QString reason)> cameraExplanation;
        std::function<QCoro::Task<bool>(QString reason)> cameraSettings;
    };
    static void setPrompts(Prompts prompts);
    static const Prompts &prompts();

    // Makes notifications count as not allowed (developer tools).
    bool debugOverride = false;

    // Whether notifications are allowed; nullopt when the platform could not tell (the check failed).
    QCoro::Task<std::optional<bool>> checkNotificationPermission();
    bool shouldShowNotificationReminder() const;
    QCoro::Task<> showDailyNotificationReminder(bool forceShow = false);
    QCoro::Task<> showNotificationReminderNow() { return showDailyNotificationReminder(true); }
    void resetPermissionTracking();
    QCoro::Task<bool> requestCameraPermission(QString reason) override;

private:
    QCoro::Task<> showNotificationDialog(bool force);
    QCoro::Task<> showCameraSettings(QString reason);
};

// The camera check's view of the permission manager. Di owns the manager under its own type; this
// forwarder, registered under CameraPermissionRequester, looks it up at call time so no object is
// owned twice. Without a manager the camera counts as not granted.
class PermissionManagerCameraRequester : public CameraPermissionRequester {
public:
    QCoro::Task<bool> requestCameraPermission(QString reason) override;
};
