#include "utils/service_helpers.h"

#include "utils/http_service.h"

void ServiceHelpers::logListHandlerError(const QString &label, const QString &error) {
    Console::line(QStringLiteral("ServiceHelpers.listHandler error in ") + label + QStringLiteral(": ") + error);
}

CallOptions ServiceHelpers::unqueuedWrite() {
    CallOptions o;
    o.bypassOfflineQueue = true;
    return o;
}

bool ServiceHelpers::noneListAnswered(const GatewayReply &reply) {
    return reply.accepted() || (reply.refused() && reply.refusedReply.is_object());
}

QString ServiceHelpers::unkeyedItem(const Json &value, std::string_view key) {
    if (!value.is_array())
        return {};
    for (const Json &item : value) {
        if (item.is_null())
            continue;
        if (!item.is_object())
            return QStringLiteral("an item is a ") + TypeUtil::typeName(item) + QStringLiteral(", not a record");
        if (key.empty())
            continue;
        const auto it = item.find(key);
        if (it == item.end() || it->is_null())
            return QStringLiteral("a record has no ") + QString::fromUtf8(key.data(), qsizetype(key.size()));
    }
    return {};
}
