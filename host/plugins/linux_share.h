#pragma once
#include "desktop_opener.h"
#include "plugins/i_share.h"

// The desktop has no share sheet: a text is handed to the mail client as a new message.
// Files cannot be attached that way, so sharing files is unavailable.
class LinuxShare : public IShare {
public:
    explicit LinuxShare(DesktopOpener opener = systemDesktopOpener(), HandlerLookup lookup = xdgDefaultHandler)
        : m_open(std::move(opener)), m_lookup(std::move(lookup)) {}
    QCoro::Task<ShareStatus> shareText(QString text, QString subject) override;
    QCoro::Task<ShareStatus> shareFiles(QStringList paths, QString text, QString subject) override;

private:
    DesktopOpener m_open;
    HandlerLookup m_lookup;
};
