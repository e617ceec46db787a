/*
 * Logs that the store and code-push steps cannot run here, and does the one check that can:
 * DesktopUpdateService asks the updater plug-in and hands a new version to the presenter. The
 * timer and the first check of start() both go through checkNow(), which lets one check run at a
 * time. The presenter is kept outside the service, so it can be set before the service exists, and
 * it has to be set before the first check.
 */
#include "services/settings/app_update_services.h"

#include <QPointer>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/toaster.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"

namespace app_update_services_detail {
DesktopUpdateService::Presenter &presenter() {
    static DesktopUpdateService::Presenter p;
    return p;
}
// Returned by reference to the pointer, so instance() can fill it and resetForTests() can clear
// it.
DesktopUpdateService *&service() {
    static DesktopUpdateService *s = nullptr;
    return s;
}
bool inAppChecking = false;
} // namespace app_update_services_detail

QCoro::Task<> InAppUpdateService::checkForUpdate() {
    using app_update_services_detail::inAppChecking;
    if (inAppChecking)
        co_return;
    inAppChecking = true;
    Console::line(QStringLiteral("[InAppUpdate] Checking for updates..."));
    // The store's update facility does not exist on the desktop: the first step fails.
    Console::line(QStringLiteral("[InAppUpdate] Error checking for update: ") +
                  QStringLiteral("the store's in-app update facility is not available on desktop"));
    inAppChecking = false;
    co_return;
}

QCoro::Task<> InAppUpdateService::installDownloadedUpdate() {
    Console::line(QStringLiteral("[InAppUpdate] Installing downloaded update..."));
    // No store facility completes an update on the desktop: the install fails, and the user who
    // asked for it is told so.
    Console::line(QStringLiteral("[InAppUpdate] Error installing update: not available on desktop"));
    Toaster::post({.title = QStringLiteral("Update Failed"),
                   .message = QStringLiteral("Could not install the update. Please try again later."),
                   .argb = 0xFFF44336, .position = ToastRequest::Position::Bottom, .durationMs = 3000});
    co_return;
}

QCoro::Task<> PatchUpdateService::checkForUpdate() {
    // No code-push facility on the desktop: the status cannot be read and nothing is shown.
    Console::line(QStringLiteral("[PatchUpdate] Error checking for patch: the code-push updater is not available on desktop"));
    co_return;
}

void DesktopUpdateService::setPresenter(Presenter presenter) { app_update_services_detail::presenter() = std::move(presenter); }

DesktopUpdateService::DesktopUpdateService(QObject *parent) : QObject(parent) {}

DesktopUpdateService &DesktopUpdateService::instance() {
    auto *&s = app_update_services_detail::service();
    if (!s)
        s = new DesktopUpdateService();
    return *s;
}

void DesktopUpdateService::resetForTests() {
    auto *&s = app_update_services_detail::service();
    delete s;
    s = nullptr;
    app_update_services_detail::presenter() = nullptr;
}

void DesktopUpdateService::start() {
    // The timer is made and connected once; a second start() only restarts its interval, so a
    // timeout never runs two checks.
    if (!m_timer) {
        m_timer = Clock::createTimer(this, kCheckIntervalMs, false);
        connect(m_timer, &ClockTimer::timeout, this,
                [this] { fireAndForget(checkNow(), QStringLiteral("Desktop update check")); });
    }
    m_timer->start(kCheckIntervalMs);
    fireAndForget(checkNow(), QStringLiteral("Desktop update check"));
}

// A check already under way is not cancelled and may still offer its version.
void DesktopUpdateService::stop() {
    if (m_timer)
        m_timer->stop();
}

QCoro::Task<std::optional<UpdateInfo>> DesktopUpdateService::checkNow() {
    // The service can be deleted while the updater is awaited; this pointer then turns null.
    QPointer alive(this);
    // A call during a running check gets none at once, which the caller cannot tell from "no
    // update".
    if (m_checking)
        co_return std::nullopt;
    auto updater = Plugins::get<IUpdater>();
    if (!updater) {
        Console::line(QStringLiteral("[DesktopUpdate] No application updater on this system"));
        co_return std::nullopt;
    }
    // Set only after the updater is known to exist, so the early return above cannot leave the
    // flag on and block later checks.
    m_checking = true;
    std::optional<UpdateInfo> found;
    bool checked = false;
    try {
        found = co_await updater->checkForUpdates(true);
        checked = true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("[DesktopUpdate] Update check failed: ") + QString::fromUtf8(e.what()));
    }
    // No member may be touched after this point if the service is gone; the local result can still
    // be returned.
    if (!alive)
        co_return found;
    m_checking = false;
    if (!found) {
        if (checked) // a failed check has said so: it found nothing out
            Console::line(QStringLiteral("[DesktopUpdate] App is up to date"));
        co_return found;
    }
    if (!m_offered.contains(found->version)) {
        // The version is marked even when no presenter is set, so each version gets one chance per
        // service object. A later check that finds it again returns it without another offer.
        m_offered.insert(found->version);
        if (const auto p = app_update_services_detail::presenter())
            p(*found);
    }
    co_return found;
}
