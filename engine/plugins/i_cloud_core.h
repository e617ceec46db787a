#pragma once
// Cloud core: starts the cloud service the identity and storage plug-ins depend on.
#include <QString>
#include <qcoro/qcorotask.h>

struct CloudOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
};

class ICloudCore {
public:
    static constexpr const char *kPluginName = "CloudCore";
    virtual ~ICloudCore() = default;
    // Fails with PluginError (kind "unsupported" where the platform has no cloud configuration).
    virtual QCoro::Task<> initializeApp(CloudOptions options) = 0;
    virtual bool isInitialized() const = 0;
};
