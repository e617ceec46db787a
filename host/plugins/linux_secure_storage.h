#pragma once
#include "plugins/i_secure_storage.h"

// Secure storage over the engine's secret store: the desktop's secret service, or a file only the
// user can read where no secret service runs.
class LinuxSecureStorage : public ISecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};
