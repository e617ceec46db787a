#include "linux_url_launcher.h"

#include "core/console.h"

LinuxUrlLauncher::LinuxUrlLauncher(DesktopOpener opener) : m_open(std::move(opener)) {}

QCoro::Task<bool> LinuxUrlLauncher::canLaunch(QUrl url) { co_return isLaunchableUrl(url); }

QCoro::Task<bool> LinuxUrlLauncher::launch(QUrl url, LaunchMode) {
    if (!isLaunchableUrl(url)) {
        // Only the scheme is logged: the rest of an address may carry personal data.
        Console::line(QStringLiteral("UrlLauncher: refused an address with scheme \"%1\"").arg(url.scheme()));
        co_return false;
    }
    co_return m_open(url);
}
