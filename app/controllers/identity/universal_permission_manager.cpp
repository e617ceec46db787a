/*
 * Decides when to ask for notification and camera access, and turns the user's answers into stored
 * state and a yes or no for the caller. The notification road runs check, due test, dialog, then a
 * second check once the user chooses to enable. The camera road goes from the system status to a
 * system request, or to a dialog leading to the settings. Both share the key-value store, which
 * remembers earlier asking between runs, and one set of dialog callbacks that must be installed
 * before any dialog can appear. The methods are coroutines, and the object may be destroyed while
 * one waits, so a guarded pointer is tested before members are used again.
 */
#include "universal_permission_manager.h"

#include <QPointer>
#include <exception>

#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_permissions.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"

namespace universal_permission_manager_detail {
// Built on first use, so callbacks can be installed at any point of start-up. Until then each one
// is an empty function, which is why callers test a callback before calling it.
UniversalPermissionManager::Prompts &prompts() {
    static UniversalPermissionManager::Prompts p;
    return p;
}
const QString kCameraAsked = QStringLiteral("camera_permission_asked");
const QString kLastReminder = QStringLiteral("last_notification_reminder");
const QString kReminderCount = QStringLiteral("notification_reminder_count");
} // namespace universal_permission_manager_detail

void UniversalPermissionManager::setPrompts(Prompts p) { universal_permission_manager_detail::prompts() = std::move(p); }
const UniversalPermissionManager::Prompts &UniversalPermissionManager::prompts() { return universal_permission_manager_detail::prompts(); }

QCoro::Task<std::optional<bool>> UniversalPermissionManager::checkNotificationPermission() {
    QPointer<UniversalPermissionManager> alive(this);
    if (debugOverride)
        co_return false;
    // No permission plugin counts as a definite "not allowed", unlike a check that throws, which
    // ends in nullopt.
    auto permissions = Plugins::get<IPermissions>();
    if (!permissions)
        co_return false;
    try {
        const PermissionStatus s = co_await permissions->status(Permission::Notification);
        // Provisional counts as allowed too, so such a user gets no reminder.
        co_return s == PermissionStatus::Granted || s == PermissionStatus::Provisional;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("🔔 Notification permission check failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

bool UniversalPermissionManager::shouldShowNotificationReminder() const {
    using namespace universal_permission_manager_detail;
    const KvStore &store = KvStore::instance();
    // The count starts at 0, so unforced reminders run at counts 0 to 6. The 999 stored for "stop
    // reminding" is caught by this same test.
    if (store.getInt(kReminderCount, 0) >= 7)
        return false;
    const QString last = store.getString(kLastReminder);
    const QDateTime at = QDateTime::fromString(last, Qt::ISODateWithMs);
    // With no stamp, or one that does not parse, the reminder is due.
    if (last.isEmpty() || !at.isValid())
        return true;
    // Integer division keeps whole days only: 23 h 59 min gives 0 (not due), 24 h gives 1 (due).
    // It measures elapsed time, not a change of calendar date.
    return at.msecsTo(Clock::now()) / (24LL * 3600 * 1000) >= 1;
}

QCoro::Task<> UniversalPermissionManager::showDailyNotificationReminder(bool forceShow) {
    QPointer<UniversalPermissionManager> alive(this);
    // A check that failed tells nothing: no reminder over notifications that may well be allowed,
    // and nothing stored.
    const std::optional<bool> allowed = co_await checkNotificationPermission();
    if (!alive || !allowed || *allowed)
        co_return;
    if (!forceShow && !shouldShowNotificationReminder())
        co_return;
    co_await showNotificationDialog(forceShow);
}

QCoro::Task<> UniversalPermissionManager::showNotificationDialog(bool force) {
    using namespace universal_permission_manager_detail;
    QPointer<UniversalPermissionManager> alive(this);
    const int count = int(KvStore::instance().getInt(kReminderCount, 0));
    // Copied, so the callable stays alive during the wait even if the prompts are replaced
    // meanwhile.
    auto reminder = prompts().reminder;
    if (!reminder)
        co_return;
    const ReminderChoice choice = co_await reminder(count);
    if (!alive)
        co_return;
    KvStore &store = KvStore::instance();
    // Honoured for a forced reminder as well. Other answers to a forced one leave the stamp and
    // count alone, so showing it by hand uses up none of the daily ones.
    if (choice == ReminderChoice::StopReminding)
        store.setInt(kReminderCount, 999);
    else if (!force) {
        store.setString(kLastReminder, Clock::now().toString(Qt::ISODateWithMs));
        // Uses the count read before the dialog opened. After the seventh unforced reminder 6
        // becomes 7, and the due test then refuses.
        store.setInt(kReminderCount, count + 1);
    }
    if (choice != ReminderChoice::Enable)
        co_return;
    // The override would make the check below answer false whatever the system says, so it is
    // lifted to see the real status and put back at the end.
    const bool remembered = debugOverride;
    debugOverride = false;
    try {
        const std::optional<bool> allowed = co_await checkNotificationPermission();
        if (!alive)
            co_return;
        if (!allowed) {
            // The check failed (logged): neither "enabled" nor the way to the settings is said.
        } else if (*allowed) {
            auto enabled = prompts().notificationsEnabled;
            if (enabled)
                enabled();
        } else {
            auto blocked = prompts().notificationsBlocked;
            bool open = false;
            if (blocked)
                open = co_await blocked();
            if (!alive)
                co_return;
            if (open) {
                if (auto permissions = Plugins::get<IPermissions>())
                    co_await permissions->openAppSettings();
                if (!alive)
                    co_return;
                auto hint = prompts().openedSettingsHint;
                if (hint)
                    hint();
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Notification permission request failed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a caught exception too, so a failed plugin call or dialog does not leave the
    // override off. The early returns above skip it only when the object is gone.
    if (alive)
        debugOverride = remembered;
}

void UniversalPermissionManager::resetPermissionTracking() {
    // These texts must match the key constants at the top, or a reset leaves that state behind.
    // Clearing the count also undoes "stop reminding".
    KvStore::instance().removeKeys({QStringLiteral("camera_permission_asked"), QStringLiteral("location_permission_asked"),
                                    QStringLiteral("microphone_permission_asked"), QStringLiteral("storage_permission_asked"),
                                    QStringLiteral("last_notification_reminder"), QStringLiteral("notification_reminder_count")});
}

QCoro::Task<bool> UniversalPermissionManager::requestCameraPermission(QString reason) {
    using namespace universal_permission_manager_detail;
    QPointer<UniversalPermissionManager> alive(this);
    auto permissions = Plugins::get<IPermissions>();
    if (!permissions)
        co_return false;
    // Nothing is caught in this method: an exception from the plugin or a dialog reaches the
    // caller.
    const PermissionStatus status = co_await permissions->status(Permission::Camera);
    if (!alive)
        co_return false;
    if (status == PermissionStatus::Granted)
        co_return true;
    const bool asked = KvStore::instance().getBool(kCameraAsked, false);
    // First refusal seen by this program: the system's own request comes first, the explanation
    // only if that is declined.
    if (status == PermissionStatus::Denied && !asked) {
        // Stored before the request, so an interrupted one still counts as asked. The next call
        // that finds Denied goes straight to the settings dialog.
        KvStore::instance().setBool(kCameraAsked, true);
        const PermissionStatus answer = co_await permissions->request(Permission::Camera);
        if (!alive)
            co_return false;
        if (answer == PermissionStatus::Granted)
            co_return true;
        auto explain = prompts().cameraExplanation;
        bool allow = false;
        if (explain)
            allow = co_await explain(reason);
        if (!alive)
            co_return false;
        // Agreeing to the explanation leads to the settings dialog, not to a second system
        // request.
        if (allow)
            co_await showCameraSettings(reason);
        // False even if the user goes on to allow the camera in the settings: the status is not
        // read again here, so the caller has to ask anew.
        co_return false;
    }
    if (status == PermissionStatus::PermanentlyDenied || status == PermissionStatus::Denied) {
        co_await showCameraSettings(reason);
        co_return false;
    }
    // Only statuses other than granted, denied and permanently denied get here. They are put to
    // the system directly, and a refusal is returned without any dialog.
    const PermissionStatus answer = co_await permissions->request(Permission::Camera);
    if (!alive)
        co_return false;
    KvStore::instance().setBool(kCameraAsked, true);
    co_return answer == PermissionStatus::Granted;
}

// The settings dialog; its "Open Settings" opens this program's page of the system settings.
QCoro::Task<> UniversalPermissionManager::showCameraSettings(QString reason) {
    QPointer<UniversalPermissionManager> alive(this);
    auto settings = prompts().cameraSettings;
    if (!settings)
        co_return;
    const bool open = co_await settings(reason);
    if (!alive || !open)
        co_return;
    if (auto permissions = Plugins::get<IPermissions>())
        co_await permissions->openAppSettings();
}

QCoro::Task<bool> PermissionManagerCameraRequester::requestCameraPermission(QString reason) {
    auto *manager = Di::tryFind<UniversalPermissionManager>();
    if (!manager)
        co_return false;
    const bool granted = co_await manager->requestCameraPermission(reason);
    co_return granted;
}
