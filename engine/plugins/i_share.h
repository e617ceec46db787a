#pragma once
// Sharing: hands a text (and files) to the system's share facility.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

enum class ShareStatus { Success, Dismissed };

class IShare {
public:
    static constexpr const char *kPluginName = "Share";
    virtual ~IShare() = default;
    // Fails with PluginError when nothing could take the share (callers then offer their own dialog).
    virtual QCoro::Task<ShareStatus> shareText(QString text, QString subject) = 0;
    virtual QCoro::Task<ShareStatus> shareFiles(QStringList paths, QString text, QString subject) = 0;
};
