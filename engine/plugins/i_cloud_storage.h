#pragma once
// Cloud file storage: files kept in the cloud service under a storage path.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class ICloudStorage {
public:
    static constexpr const char *kPluginName = "CloudStorage";
    virtual ~ICloudStorage() = default;
    // The download address of a stored file. Fails with PluginError.
    virtual QCoro::Task<QString> downloadUrl(QString storagePath) = 0;
    // Stores bytes under the path; the download address. Fails with PluginError.
    virtual QCoro::Task<QString> upload(QString storagePath, QByteArray bytes, QString contentType) = 0;
};
