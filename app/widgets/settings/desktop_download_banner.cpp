/*
 * Builds the invitation bar and connects its buttons: the action opens the download page outside
 * the program, the close mark stores an end time and hides the bar. Visibility is set in the
 * constructor from the platform name alone.
 */
#include "widgets/settings/desktop_download_banner.h"

#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "core/async.h"
#include "core/clock.h"
#include "stores/kv_store.h"
#include "utils/platform_utils.h"
#include "views/settings/remote_config_notice.h"
#include "widgets/settings/settings_ui.h"

// m_platform gets its default value before this body runs, so the comparison at the end sees
// "other" and the bar is made with setVisible(false).
DesktopDownloadBanner::DesktopDownloadBanner(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("desktopDownloadBanner"));
    const SettingsUi::TipBar bar = SettingsUi::tipBar(this, QColor(0x0D, 0x47, 0xA1), "laptop",
                                                      QStringLiteral("Get the Quorvale desktop app for a better experience"),
                                                      QStringLiteral("Download for Windows"),
                                                      QStringLiteral("Close the desktop app invitation"));
    bar.text->setObjectName(QStringLiteral("desktopDownloadText"));
    bar.action->setObjectName(QStringLiteral("desktopDownloadButton"));
    connect(bar.action, &QPushButton::clicked, this, &DesktopDownloadBanner::openDownloadPage);
    bar.close->setObjectName(QStringLiteral("desktopDownloadClose"));
    connect(bar.close, &QToolButton::clicked, this, &DesktopDownloadBanner::dismiss);
    // Shown to the other platforms' users only: never in the desktop program.
    setVisible(m_platform != QLatin1String("other"));
}

void DesktopDownloadBanner::openDownloadPage() {
    // The address is asked for at each click, not kept from construction.
    fireAndForget(PlatformUtils::openExternally(QUrl(RemoteConfigNotice::downloadPageUrl())),
                  QStringLiteral("Desktop download page"));
}

void DesktopDownloadBanner::dismiss() {
    // 30 × 86400 × 1000 is 2,592,000,000 ms, added to the present time: the key holds an end time,
    // not a duration.
    KvStore::instance().setInt(QString::fromLatin1(kDismissedUntilKey), Clock::nowMs() + kDismissMs);
    hide();
}
