#pragma once
#include "desktop_opener.h"
#include "plugins/i_url_launcher.h"

// Opens http, https, mailto, tel and sms addresses with the desktop's handler; refuses the rest unopened.
class LinuxUrlLauncher : public IUrlLauncher {
public:
    explicit LinuxUrlLauncher(DesktopOpener opener = systemDesktopOpener(), HandlerLookup lookup = xdgDefaultHandler);
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode) override;

private:
    DesktopOpener m_open;
    HandlerLookup m_lookup;
};
