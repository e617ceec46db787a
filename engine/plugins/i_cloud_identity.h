#pragma once
// Cloud identity: sign-in with an outside account provider through the cloud service.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

struct CloudUser {
    QString uid;
    QString email;
    QString displayName;
    QString photoUrl;
};

class ICloudIdentity {
public:
    static constexpr const char *kPluginName = "CloudIdentity";
    virtual ~ICloudIdentity() = default;
    // providerId e.g. "google.com", "microsoft.com". Fails with PluginError.
    virtual QCoro::Task<CloudUser> signInWithProvider(QString providerId) = 0;
    virtual QCoro::Task<> signOut() = 0;
    virtual std::optional<CloudUser> currentUser() const = 0;
};
