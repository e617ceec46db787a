#include "linux_url_launcher.h"

#include "core/console.h"

LinuxUrlLauncher::LinuxUrlLauncher(DesktopOpener opener, HandlerLookup lookup)
    : m_open(std::move(opener)), m_lookup(std::move(lookup)) {}

QCoro::Task<bool> LinuxUrlLauncher::canLaunch(QUrl url) { co_return isLaunchableUrl(url); }

QCoro::Task<bool> LinuxUrlLauncher::launch(QUrl url, LaunchMode) {
    if (!isLaunchableUrl(url)) {
        // Only the scheme is logged: the rest of an address may carry personal data.
        Console::line(QStringLiteral("UrlLauncher: refused an address with scheme \"%1\"").arg(url.scheme()));
        co_return false;
    }
    // Assigned after the await, not tested inside it: GCC 12 leaked this frame when the awaited
    // task stood in the condition (the address sanitizer's leak check).
    bool known = false;
    known = co_await desktopHasApplicationFor(url, m_lookup);
    if (!known)
        co_return false;
    co_return m_open(url);
}
