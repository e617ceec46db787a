#pragma once
// One backend event of the "getEvents" poll. Listeners dispatch on `type` only.
#include <QString>
#include <optional>

#include "core/json.h"

struct RealtimeEvent {
    qint64 id = 0;
    QString type;
    std::optional<QString> entityId;
    std::optional<QString> action;
    qint64 createdAt = 0;
    std::optional<Json> payload; // a copy when the reply held an object

    static RealtimeEvent fromJson(const Json &j);
};
