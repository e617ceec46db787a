/*
 * Reads one JSON event into a RealtimeEvent. Numbers that do not read become 0, while absent
 * optional texts become nullopt rather than an empty text.
 */
#include "models/offline/realtime_event.h"

#include "utils/type_util.h"

namespace realtime_event_detail {
// An integer as is; anything else parsed from its text; 0 when that fails.
qint64 looseInt(const Json &v) {
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_null())
        return 0;
    // Numbers sent as text take this path: "17" gives 17, "abc" gives 0.
    bool ok = false;
    const qint64 n = TypeUtil::textForm(v).toLongLong(&ok);
    return ok ? n : 0;
}

std::optional<QString> optionalText(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    return TypeUtil::textForm(v);
}
} // namespace realtime_event_detail

RealtimeEvent RealtimeEvent::fromJson(const Json &j) {
    using namespace realtime_event_detail;
    RealtimeEvent e;
    e.id = looseInt(TypeUtil::field(j, "id"));
    const Json &type = TypeUtil::field(j, "type");
    e.type = type.is_null() ? QString() : TypeUtil::textForm(type);
    e.entityId = optionalText(TypeUtil::field(j, "entity_id"));
    e.action = optionalText(TypeUtil::field(j, "action"));
    e.createdAt = looseInt(TypeUtil::field(j, "created_at"));
    const Json &payload = TypeUtil::field(j, "payload");
    // A payload of another kind, null included, leaves the member unset, which stays distinct from
    // an empty object.
    if (payload.is_object())
        e.payload = payload;
    return e;
}
