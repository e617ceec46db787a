/*
 * Reads and saves a user's chat quiet hours through the gateway, keeping no state between calls.
 * saveDNDSettings sends the change and sorts its outcome into taken, queued or unknown, and
 * updateDNDSettings reduces that to its ok flag. getDNDSettings keeps a failed read apart from a
 * confirmed reply without a record.
 */
#include "services/chat/chat_dnd_service.h"

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

QString ChatDNDService::timeOfDayToString(const QTime &time) { return time.toString(QStringLiteral("HH:mm")); }

QString ChatDNDService::daysText(const QList<int> &days) {
    QStringList parts;
    for (int d : days)
        parts << QString::number(d);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<DNDLoad> ChatDNDService::getDNDSettings(int userId, int schoolId) {
    Json params{{"user_id", QString::number(userId)}, {"school_id", QString::number(schoolId)}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_getDNDSettings"),
                                                                 ServiceHelpers::wholeReply(ValueKind::Map));
    DNDLoad out;
    // "success" must hold before "data" is looked at: an error body without "data" would otherwise
    // pass for "no record".
    if (!r.delivered() || r.refused() || !r.value.is_object() ||
        !TypeUtil::isTrue(TypeUtil::field(r.value, "success"))) {
        Console::line(QStringLiteral("❌ getDNDSettings: ") + (r.error.isEmpty() ? r.refusal : r.error));
        out.failed = true;
        co_return out;
    }
    const Json &data = TypeUtil::field(r.value, "data");
    if (data.is_null()) {
        Console::line(QStringLiteral("getDNDSettings: ") + TypeUtil::textForm(TypeUtil::field(r.value, "message")));
        co_return out;
    }
    // If fromJson throws, the assignment never happens: settings stays empty and only `failed`
    // tells this from "no record".
    try {
        out.settings = DNDSettings::fromJson(data);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ getDNDSettings: ") + QString::fromUtf8(e.what()));
        out.failed = true;
    }
    co_return out;
}

QCoro::Task<bool> ChatDNDService::updateDNDSettings(int userId, int schoolId, QString startTime, QString endTime,
                                                    bool enabled, std::optional<QList<int>> days) {
    Saved saved;
    saved = co_await saveDNDSettings(userId, schoolId, std::move(startTime), std::move(endTime), enabled, std::move(days));
    co_return saved.ok;
}

QCoro::Task<ChatDNDService::Saved> ChatDNDService::saveDNDSettings(int userId, int schoolId, QString startTime, QString endTime,
                                                                   bool enabled, std::optional<QList<int>> days) {
    // The two texts are compared as given. "22:00" to "22:00" is turned down without a call and
    // with every flag false; a disabled window may have equal times and is still sent.
    if (enabled && startTime == endTime)
        co_return Saved{};
    Json params{{"user_id", QString::number(userId)},
                {"school_id", QString::number(schoolId)},
                {"dnd_start_time", startTime},
                {"dnd_end_time", endTime},
                {"enabled", enabled ? "1" : "0"}};
    // No days and an empty list both leave the key out, so "[]" is never sent.
    if (days && !days->isEmpty())
        params["dnd_days"] = daysText(*days);
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_updateDNDSettings"), ServiceHelpers::wholeReply(ValueKind::Map));
    const bool ok = r.confirmedOrQueued() && TypeUtil::isTrue(TypeUtil::field(r.value, "success"));
    // A reply that says no gives all three flags false; a call with no reply in time sets only
    // outcomeUnknown; a queued save sets ok and queued.
    co_return Saved{ok, !ok && !r.delivered() && r.outcomeUnknown, ok && r.kind == GatewayReply::Kind::Queued};
}
