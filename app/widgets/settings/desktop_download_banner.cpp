#include "widgets/settings/desktop_download_banner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include "core/async.h"
#include "core/clock.h"
#include "stores/kv_store.h"
#include "utils/platform_utils.h"
#include "views/settings/remote_config_notice.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"

DesktopDownloadBanner::DesktopDownloadBanner(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("desktopDownloadBanner"));
    setStyleSheet(QStringLiteral("#desktopDownloadBanner { background: #0D47A1; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(SettingsUi::icon("laptop", 18, Qt::white));
    auto *text = new KElidedLabel(QStringLiteral("Get the Quorvale desktop app for a better experience"), this);
    text->setObjectName(QStringLiteral("desktopDownloadText"));
    text->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    text->setMinimumWidth(40);
    row->addWidget(text, 1);
    auto *download = SettingsUi::button(QStringLiteral("Download for Windows"), Qt::white, QColor(0x0D, 0x47, 0xA1));
    download->setObjectName(QStringLiteral("desktopDownloadButton"));
    download->setMinimumHeight(28);
    connect(download, &QPushButton::clicked, this, &DesktopDownloadBanner::openDownloadPage);
    row->addWidget(download);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("desktopDownloadClose"));
    close->setAccessibleName(QStringLiteral("Close the desktop app invitation"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white, 18));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &DesktopDownloadBanner::dismiss);
    row->addWidget(close);
    // Shown to the other platforms' users only: never in the desktop program.
    setVisible(m_platform != QLatin1String("other"));
}

void DesktopDownloadBanner::openDownloadPage() {
    fireAndForget(PlatformUtils::openExternally(QUrl(RemoteConfigNotice::downloadPageUrl())),
                  QStringLiteral("Desktop download page"));
}

void DesktopDownloadBanner::dismiss() {
    KvStore::instance().setInt(QString::fromLatin1(kDismissedUntilKey), Clock::nowMs() + kDismissMs);
    hide();
}
