#include "linux_secure_storage.h"

#include "plugins/plugin_error.h"
#include "stores/secret_store.h"

QCoro::Task<std::optional<QString>> LinuxSecureStorage::read(QString key) {
    co_return co_await SecretStore::read(key);
}

QCoro::Task<> LinuxSecureStorage::write(QString key, QString value) {
    if (!co_await SecretStore::write(key, value))
        throw PluginError(PluginError::kFailed, QStringLiteral("the secret could not be stored"));
}

QCoro::Task<> LinuxSecureStorage::remove(QString key) {
    if (!co_await SecretStore::remove(key))
        throw PluginError(PluginError::kFailed, QStringLiteral("the secret could not be removed"));
}
