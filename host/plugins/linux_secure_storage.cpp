#include "linux_secure_storage.h"

#include "plugins/plugin_error.h"
#include "stores/secret_store.h"

QCoro::Task<std::optional<QString>> LinuxSecureStorage::read(QString key) {
    co_return co_await SecretStore::read(key);
}

// The awaited result goes into a local first: GCC 12 leaks the awaited task's frame when the
// co_await sits in an if condition that then throws.
QCoro::Task<> LinuxSecureStorage::write(QString key, QString value) {
    const bool stored = co_await SecretStore::write(key, value);
    if (!stored)
        throw PluginError(PluginError::kFailed, QStringLiteral("the secret could not be stored"));
}

QCoro::Task<> LinuxSecureStorage::remove(QString key) {
    const bool removed = co_await SecretStore::remove(key);
    if (!removed)
        throw PluginError(PluginError::kFailed, QStringLiteral("the secret could not be removed"));
}
