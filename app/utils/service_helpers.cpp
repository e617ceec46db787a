/*
 * Builds call options for the gateway, checks the items of list replies and drops repeated maps.
 * An item check returns its finding as text, and an empty result lets tryReadRecords go on to read
 * the list. Both unkeyedItem forms end in the one taking several keys, which asks hasKey about
 * each map. Only the per-thread count of items looked over outlives a call.
 */
#include "utils/service_helpers.h"

#include <QStringList>

#include "utils/http_service.h"

void ServiceHelpers::logListHandlerError(const QString &label, const QString &error) {
    Console::line(QStringLiteral("ServiceHelpers.listHandler error in ") + label + QStringLiteral(": ") + error);
}

CallOptions ServiceHelpers::unqueuedWrite() {
    CallOptions o;
    o.bypassOfflineQueue = true;
    return o;
}

CallOptions ServiceHelpers::wholeReply(ValueKind kind) {
    CallOptions o;
    o.succeededMappingKey = QString();
    o.kind = kind;
    return o;
}

bool ServiceHelpers::noneListAnswered(const GatewayReply &reply) {
    return (reply.accepted() && !reply.valueMissing) || (reply.refused() && reply.refusedReply.is_object());
}

QString ServiceHelpers::unkeyedItem(const Json &value, std::string_view key) {
    // With no key, items need only be maps; passed on as {key}, the empty name would itself be
    // looked up in each map.
    if (key.empty())
        return unkeyedItem(value, std::initializer_list<std::string_view>{});
    return unkeyedItem(value, {key});
}

bool ServiceHelpers::hasKey(const Json &item, std::initializer_list<std::string_view> keys) {
    return std::any_of(keys.begin(), keys.end(), [&item](std::string_view key) {
        const auto it = item.find(key);
        return it != item.end() && !it->is_null();
    });
}

QString ServiceHelpers::unkeyedItem(const Json &value, std::initializer_list<std::string_view> keys) {
    if (!value.is_array())
        return {};
    for (const Json &item : value) {
        if (item.is_null())
            continue;
        if (!item.is_object())
            return QStringLiteral("an item is a ") + TypeUtil::typeName(item) + QStringLiteral(", not a record");
        // For keys "ID" and "AssessmentLearnerID", {"ID": null, "AssessmentLearnerID": 7} passes,
        // but {"ID": null} alone is reported.
        if (keys.size() == 0 || hasKey(item, keys))
            continue;
        QStringList names;
        for (std::string_view key : keys)
            names << QString::fromUtf8(key.data(), qsizetype(key.size()));
        return QStringLiteral("a record has no ") + names.join(QStringLiteral(" or "));
    }
    return {};
}

namespace service_helpers_detail {
thread_local quint64 t_mapsLookedOver = 0;
} // namespace service_helpers_detail

quint64 ServiceHelpers::mapsLookedOverOnThisThread() { return service_helpers_detail::t_mapsLookedOver; }

qsizetype ServiceHelpers::dropRepeatedMaps(Json &list, std::string_view key) {
    if (!list.is_array())
        return 0;
    service_helpers_detail::t_mapsLookedOver += list.size();
    QSet<QString> seen;
    Json kept = Json::array();
    qsizetype dropped = 0;
    for (Json &item : list) {
        const auto it = item.is_object() ? item.find(key) : item.end();
        if (item.is_object() && it != item.end() && !it->is_null()) {
            const QString id = TypeUtil::textForm(*it);
            // The first map with an id keeps its place: ids 5, 7, 5 leave 5, 7 and return 1.
            if (seen.contains(id)) {
                ++dropped;
                continue;
            }
            seen.insert(id);
        }
        // Moving empties the item in the old list, so the list must be replaced by the kept items
        // afterwards.
        kept.push_back(std::move(item));
    }
    list = std::move(kept);
    return dropped;
}
