#pragma once
// Deployment settings (backend hosts, client ids, feature endpoints): a JSON object in
// <config folder>/settings.json, each key overridable by the environment variable
// QUORVALE_<KEY IN UPPER CASE> (for tests and local runs). Built-in defaults live with the caller.
#include <QString>

namespace Settings {
// Environment first, then the file, then the default.
QString get(const QString &key, const QString &fallback = {});
// The settings file in use (for messages and the README).
QString filePath();
// Overrides a key for the rest of the run (tests); an empty value removes the override.
void setOverride(const QString &key, const QString &value);
void clearOverrides();
// Forgets the file contents read so far (read again on next use).
void reload();
} // namespace Settings
