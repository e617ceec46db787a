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
// The same for a text the notices show: one of blanks alone counts as absent, so a notice keeps
// its default title and message rather than a blank card (and a name a screen reader can say).
std::optional<QString> shownTextOf(const Json &map, const char *key) {
    std::optional<QString> v = textOf(map, key);
    if (v && v->trimmed().isEmpty())
        return std::nullopt;
    return v;
}
} // namespace remote_config_detail

RemoteConfig RemoteConfig::fromJson(const Json &doc) {
    using remote_config_detail::shownTextOf;
    using remote_config_detail::textOf;
    RemoteConfig c;
    if (auto v = textOf(doc, "min_version"))
        c.minVersion = *v;
    if (auto v = shownTextOf(doc, "force_update_title"))
        c.forceUpdateTitle = *v;
    if (auto v = shownTextOf(doc, "force_update_message"))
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
        if (auto v = shownTextOf(m, "title"))
            c.maintenanceTitle = *v;
        if (auto v = shownTextOf(m, "message"))
            c.maintenanceMessage = *v;
        c.estimatedEnd = shownTextOf(m, "estimated_end");
    }
    return c;
}
