#pragma once
// Local authentication: the operating system's own user check (biometrics, device PIN or password).
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct LocalAuthOptions {
    bool useErrorDialogs = true;
    bool stickyAuth = false;          // keep the prompt when the user switches away and back
    bool sensitiveTransaction = true;
    bool biometricOnly = false;       // false: the device PIN or password is accepted too
};

class ILocalAuth {
public:
    static constexpr const char *kPluginName = "LocalAuth";
    virtual ~ILocalAuth() = default;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    virtual QCoro::Task<QStringList> availableBiometrics() = 0; // e.g. "fingerprint", "face"
    // True when the user passed the check. Fails with PluginError when no check exists.
    virtual QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options) = 0;
};
