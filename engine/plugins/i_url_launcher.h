#pragma once
// URL launching: opens an address in the application the desktop chooses for it. Only http, https,
// mailto, tel and sms addresses are accepted (isLaunchableUrl); anything else is refused unopened.
#include <QUrl>
#include <qcoro/qcorotask.h>

enum class LaunchMode { PlatformDefault, ExternalApplication };

// The one rule every launcher applies: http/https with a host, mailto (with no fields but to, cc,
// bcc, subject and body), tel, sms (a number, with no field but body).
bool isLaunchableUrl(const QUrl &url);

class IUrlLauncher {
public:
    static constexpr const char *kPluginName = "UrlLauncher";
    virtual ~IUrlLauncher() = default;
    virtual QCoro::Task<bool> canLaunch(QUrl url) = 0;
    // False when the address is refused or the desktop could not open it.
    virtual QCoro::Task<bool> launch(QUrl url, LaunchMode mode) = 0;
};
