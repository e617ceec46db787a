#include "models/settings/remote_config.h"

#include <stdexcept>

namespace remote_config_detail {
// The text form of a scalar; none for null or an absent key.
std::optional<QString> textOf(const Json &map, const char *key) {
    if (!map.is_object() || !map.contains(key) || map[key].is_null())
        return std::nullopt;
    const Json &v = map[key];
    if (v.is_string())
        return v.get<QString>();
    return dumpJsonText(v);
}
} // namespace remote_config_detail

RemoteConfig RemoteConfig::fromJson(const Json &doc) {
    using remote_config_detail::textOf;
    RemoteConfig c;
    if (auto v = textOf(doc, "min_version"))
        c.minVersion = *v;
    if (auto v = textOf(doc, "force_update_title"))
        c.forceUpdateTitle = *v;
    if (auto v = textOf(doc, "force_update_message"))
        c.forceUpdateMessage = *v;
    if (doc.is_object() && doc.contains("features") && doc["features"].is_object()) {
        const Json &f = doc["features"];
        for (auto it = f.begin(); it != f.end(); ++it)
            if (it.value().is_boolean())
                c.features.insert(QString::fromStdString(it.key()), it.value().get<bool>());
    }
    if (doc.is_object() && doc.contains("maintenance") && !doc["maintenance"].is_null()) {
        const Json &m = doc["maintenance"];
        if (!m.is_object())
            throw std::runtime_error("\"maintenance\" is not a map");
        c.maintenanceEnabled = m.contains("enabled") && m["enabled"] == Json(true);
        if (auto v = textOf(m, "title"))
            c.maintenanceTitle = *v;
        if (auto v = textOf(m, "message"))
            c.maintenanceMessage = *v;
        c.estimatedEnd = textOf(m, "estimated_end");
    }
    return c;
}
