#pragma once
// The desktop application updater: a feed of published versions, checked on a schedule or on demand.
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

struct UpdateInfo {
    QString version;     // the published version, e.g. "1.9.63+440"
    QUrl downloadUrl;    // where the package can be fetched (http/https only)
};

class IUpdater {
public:
    static constexpr const char *kPluginName = "Updater";
    virtual ~IUpdater() = default;
    virtual QCoro::Task<> setFeedURL(QUrl feed) = 0;
    virtual QCoro::Task<> setScheduledCheckInterval(int seconds) = 0;
    // Reads the feed now; the newer version when there is one. Fails with PluginError.
    virtual QCoro::Task<std::optional<UpdateInfo>> checkForUpdates(bool inBackground) = 0;
};
