#pragma once
// The home screen's invitation to install the desktop program, meant for users of the other
// platforms' clients: a dark blue bar offering "Download for Windows". This is the desktop
// program, so the bar starts hidden (its platform counted as "other") and nothing shows it: on
// the home screen it takes no space.
#include <QFrame>

class DesktopDownloadBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr const char *kDismissedUntilKey = "desktop_banner_dismissed_until";
    static constexpr qint64 kDismissMs = 30LL * 86400 * 1000;

    explicit DesktopDownloadBanner(QWidget *parent = nullptr);
    // The platform the invitation is decided for; "other" in the desktop program.
    QString platform() const { return m_platform; }
    // "Download for Windows": the product's download page in the browser.
    void openDownloadPage();
    // The close mark: hidden for 30 days.
    void dismiss();

private:
    QString m_platform = QStringLiteral("other");
};
