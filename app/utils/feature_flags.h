#pragma once
// Remote feature flags as the gateway and connectivity see them. The remote configuration
// service installs its reader at start-up; until then (and for unknown flags) a flag is on.
#include <QString>
#include <functional>

namespace FeatureFlags {
using Reader = std::function<bool(const QString &name)>;
void setReader(Reader reader); // null restores "every flag on"
bool isOn(const QString &name);
} // namespace FeatureFlags
