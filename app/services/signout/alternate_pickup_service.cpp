#include "alternate_pickup_service.h"

#include <QList>
#include <exception>

#include "core/console.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

Json AlternatePickupService::createParams(const AlternatePickupRequest &q) {
    Json p{{"LID", q.learnerId},
           {"PID", q.parentId},
           {"alternate_name", q.fullName},
           {"alternate_id_number", q.idNumber},
           {"expires_at", q.expires.toString(QStringLiteral("yyyy-MM-dd"))}};
    if (!q.relationship.isEmpty())
        p["alternate_relationship"] = q.relationship;
    if (!q.cell.isEmpty())
        p["alternate_cell"] = q.cell;
    if (!q.note.isEmpty())
        p["note"] = q.note;
    return p;
}

QCoro::Task<AlternatePickupOutcome> AlternatePickupService::createAuthorization(AlternatePickupRequest request) {
    AlternatePickupOutcome out;
    try {
        Json params = createParams(request);
        // Done only when the school has it: the dialog tells the parent the teachers can see it.
        CallOptions o = ServiceHelpers::unqueuedWrite();
        o.succeededMappingKey = QString();
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("createAlternatePickupAuth"), o);
        out.success = r.confirmed();
        out.noReply = !r.confirmed() && r.outcomeUnknown;
        out.refusalShown = ReplyText::refusalShown(r);
        if (r.confirmed() && r.value.is_object()) {
            out.message = TypeUtil::toStr(TypeUtil::field(r.value, "message"), QString());
            out.authId = TypeUtil::toStr(TypeUtil::field(TypeUtil::field(r.value, "data"), "auth_id"), QString());
        } else if (r.refused()) {
            out.message = r.refusal; // read from JSON only
        }
        // A call that failed on the way has no text here: the gateway's is for the console.
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ AlternatePickupService.createAuthorization Exception: ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
        // The error's words are for the console: the dialog says the failure in its own.
        out = AlternatePickupOutcome{};
    }
    co_return out;
}

QStringList AlternatePickupService::relationshipOptions() {
    return {QStringLiteral("Grandparent"), QStringLiteral("Uncle"), QStringLiteral("Aunt"), QStringLiteral("Sibling"),
            QStringLiteral("Family Friend"), QStringLiteral("Neighbor"), QStringLiteral("Nanny/Au Pair"),
            QStringLiteral("Driver"), QStringLiteral("Other")};
}

bool AlternatePickupService::validateSAIdNumber(const QString &text) {
    QList<int> digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c.unicode() - '0');
    if (digits.size() != 13)
        return false;
    int sum = 0;
    for (int pos = 1; pos <= 12; ++pos) {
        int d = digits[pos - 1];
        if (pos % 2 == 0) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10 == digits[12];
}
