#pragma once
#include "desktop_opener.h"
#include "plugins/i_browser.h"

// No web view in this build: pages open in the desktop's browser, http and https only.
class LinuxBrowser : public IBrowser {
public:
    explicit LinuxBrowser(DesktopOpener opener = systemDesktopOpener()) : m_open(std::move(opener)) {}
    bool canEmbed() const override { return false; }
    QCoro::Task<bool> open(QUrl url) override;

private:
    DesktopOpener m_open;
};
