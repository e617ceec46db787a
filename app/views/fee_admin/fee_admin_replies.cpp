#include "views/fee_admin/fee_admin_replies.h"

#include "utils/type_util.h"

namespace FeeAdminReplies {
bool succeeded(const Json &reply) { return reply.is_object() && TypeUtil::field(reply, "success") == Json(true); }

QString messageOr(const Json &reply, const QString &fallback) {
    const Json &message = TypeUtil::field(reply, "message");
    return message.is_null() ? fallback : TypeUtil::textForm(message);
}

bool refusalShown(const Json &reply) { return reply.is_object() && TypeUtil::field(reply, "refusal_shown") == Json(true); }
} // namespace FeeAdminReplies
