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
