#include "teacher_invitation_service.h"

#include <algorithm>
#include <exception>

#include "core/console.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace teacher_invitation_service_detail {
int wholeOr(const Json &data, const char *key, int fallback) {
    const Json &v = TypeUtil::field(data, key);
    if (v.is_null())
        return fallback;
    const auto n = TypeUtil::parseInt(v);
    return n ? static_cast<int>(*n) : fallback;
}
} // namespace teacher_invitation_service_detail

QCoro::Task<std::optional<Json>> TeacherInvitationService::generateInvitation(QString sid) {
    try {
        if (sid.isEmpty())
            co_return std::nullopt;
        // A code is shown now or not at all: never kept in the offline queue, whose stand-in answer
        // showed as a failure while each new try queued another live invitation for later.
        CallOptions o = ServiceHelpers::unqueuedWrite();
        o.succeededMappingKey = QString();
        Json params{{"SID", sid}, {"validity_minutes", "15"}, {"max_uses", "0"}};
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("generateTeacherInvitation"), o);
        if (!r.delivered())
            co_return std::nullopt;
        const Json &reply = r.refused() ? r.refusedReply : r.value;
        if (!reply.is_object())
            co_return std::nullopt;
        Json copy = reply;
        co_return copy;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("generateTeacherInvitation failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

TeacherInvitation TeacherInvitation::fromReply(const std::optional<Json> &reply) {
    using namespace teacher_invitation_service_detail;
    TeacherInvitation inv;
    const QString fallback = QStringLiteral("Failed to generate invitation");
    if (!reply) {
        inv.message = fallback;
        return inv;
    }
    const Json &success = TypeUtil::field(*reply, "success");
    const Json &data = TypeUtil::field(*reply, "data");
    if (!(success.is_boolean() && success.get<bool>()) || data.is_null()) {
        const QString m = TypeUtil::toStr(TypeUtil::field(*reply, "message"));
        inv.message = m.isEmpty() ? fallback : m;
        return inv;
    }
    const Json &qr = TypeUtil::field(data, "qr_string");
    inv.qrString = qr.is_null() ? QString() : TypeUtil::toStr(qr).trimmed();
    // A reply without a code has nothing to show: said as a failure, with Try Again, instead of an
    // empty dialog with a countdown to nothing.
    if (inv.qrString.isEmpty()) {
        inv.message = fallback;
        return inv;
    }
    inv.ok = true;
    inv.expiresInSeconds = wholeOr(data, "expires_in_seconds", 900);
    inv.maxUses = wholeOr(data, "max_uses", 0);
    inv.useCount = wholeOr(data, "use_count", 0);
    return inv;
}

QString TeacherInvitation::countdownText(int secondsLeft) {
    const int s = std::max(0, secondsLeft);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString TeacherInvitation::usesText() const {
    if (maxUses <= 0)
        return QStringLiteral("Multiple teachers can scan this code\n(unlimited uses)");
    return QStringLiteral("Multiple teachers can scan this code\n(") + QString::number(maxUses - useCount) +
           QStringLiteral(" uses remaining)");
}
