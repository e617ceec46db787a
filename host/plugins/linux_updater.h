#pragma once
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>

#include "plugins/i_updater.h"

// Reads the update feed (an XML list of items, each with a version and an enclosure address) and
// reports a version newer than the running one. Installing is left to the user or the package manager.
class LinuxUpdater : public QObject, public IUpdater {
    Q_OBJECT
public:
    explicit LinuxUpdater(QString currentVersion, QObject *parent = nullptr);
    QCoro::Task<> setFeedURL(QUrl feed) override;
    QCoro::Task<> setScheduledCheckInterval(int seconds) override;
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdates(bool inBackground) override;

    // The newest item of the feed when it is newer than currentVersion ("1.9.62+434": version, then build).
    static std::optional<UpdateInfo> newestInFeed(const QByteArray &xml, const QString &currentVersion);
    // <0, 0, >0 like strcmp; "1.10.0" > "1.9.62+500" and "1.9.62+435" > "1.9.62+434".
    static int compareVersions(const QString &a, const QString &b);

private:
    QString m_currentVersion;
    QUrl m_feed;
    QTimer m_timer;
    QNetworkAccessManager *m_net = nullptr;
};
