#pragma once
// The secure credential store: entries (name → text) in the platform's secret service under the
// service name "Quorvale". Where no secret service answers (no session bus, no keyring, or no
// answer in time) the entries go to a file only the user can read (mode 0600, in a 0700 folder
// of the app data folder) for the rest of the run. The setting "secret_backend" (environment
// QUORVALE_SECRET_BACKEND) forces "file" or "keychain"; anything else chooses by itself.
// Values are never written to the console.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace SecretStore {
inline constexpr const char *kService = "Quorvale";

// The value of an entry, or nothing when there is none or it cannot be read.
QCoro::Task<std::optional<QString>> read(QString name);
// Answers whether the value was stored.
QCoro::Task<bool> write(QString name, QString value);
// Answers whether the entry is gone (true as well when there was none).
QCoro::Task<bool> remove(QString name);

// True once the fallback file is in use for this run.
bool usingFileFallback();
QString fallbackFilePath();
// Tests: the folder of the fallback file (empty: the app data folder's "secrets" folder).
void setFallbackFolder(const QString &folder);
// Tests: forget the backend chosen so far.
void resetForTests();
} // namespace SecretStore
