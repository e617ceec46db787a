#pragma once
// Secure credential storage: small secrets kept by the platform's credential store.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class ISecureStorage {
public:
    static constexpr const char *kPluginName = "SecureStorage";
    virtual ~ISecureStorage() = default;
    // Absent keys give nothing; a store that cannot be reached is a PluginError.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};
