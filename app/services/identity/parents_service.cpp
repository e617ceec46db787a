#include "parents_service.h"

#include <exception>

#include "core/console.h"
#include "core/secret_mask.h"
#include "models/record_fields.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace parents_service_detail {
Json result(bool success, const QString &desc) { return Json{{"success", success}, {"desc", desc}}; }
QString defaultDesc(bool success) { return success ? QStringLiteral("Updated Successfully") : QStringLiteral("Update failed"); }
// The console line for the kind of answer the detail update had.
QString outcomeLine(const Json &value, bool success) {
    if (value.is_null())
        return QStringLiteral("⚠️ Null response received from server");
    if (value.is_boolean())
        return success ? QStringLiteral("✅ Boolean success response") : QStringLiteral("❌ Boolean failure response");
    if (value.is_object() && !TypeUtil::field(value, "success").is_null())
        return success ? QStringLiteral("✅ Map success response") : QStringLiteral("❌ Map failure response");
    if (value.is_object() && !TypeUtil::field(value, "error").is_null())
        return QStringLiteral("❌ Error response");
    // Not taken for a success: an answer of no known form confirms nothing.
    return QStringLiteral("❌ Unrecognized response format");
}
} // namespace parents_service_detail

void ParentsService::log(const QString &message, const Json &data) {
    Console::line(QStringLiteral("👨👩👧 ParentsService: ") + message);
    if (!data.is_null())
        Console::line(QStringLiteral("📝 Data: ") + dumpJsonText(SecretMask::maskForLog(data)));
}

std::optional<Json> ParentsService::unanswered(const GatewayReply &r) {
    if (!r.delivered()) {
        // The gateway's text (its address, a status line, a proxy's page) is for the console.
        Json failed = parents_service_detail::result(false, ReplyText::failureText(r));
        if (r.outcomeUnknown)
            failed["noReply"] = true; // it went out in full: the school may have the changes
        return failed;
    }
    if (r.kind == GatewayReply::Kind::Queued) {
        // Kept offline to be sent later: the school does not have the changes yet.
        log(QStringLiteral("📥 Saved offline"));
        Json kept = parents_service_detail::result(false, QString());
        kept["queued"] = true;
        return kept;
    }
    return std::nullopt;
}

QCoro::Task<QList<ParentsDetailsModel>> ParentsService::getParentDetails(QString parentId) {
    const std::optional<QList<ParentsDetailsModel>> read = co_await readParentDetails(std::move(parentId));
    co_return read.value_or(QList<ParentsDetailsModel>());
}

QCoro::Task<std::optional<QList<ParentsDetailsModel>>> ParentsService::readParentDetails(QString parentId) {
    Json params{{"PID", parentId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getParentDetailsWithMedical"));
    if (!r.delivered()) {
        log(QStringLiteral("❌ Error getting parent details"), Json(r.error));
        co_return std::nullopt;
    }
    if (r.refused())
        co_return std::nullopt;
    if (!r.value.is_array()) {
        log(QStringLiteral("❌ Expected list response but got: ") + TypeUtil::typeName(r.value));
        co_return std::nullopt;
    }
    log(QStringLiteral("✅ Received parent details"));
    try {
        co_return readList<ParentsDetailsModel>(r.value, QStringLiteral("getParentDetailsWithMedical"), OnBadItem::Fail);
    } catch (const std::exception &e) {
        log(QStringLiteral("❌ Error getting parent details"), Json(QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<Json> ParentsService::getParentCompleteness(QString parentId, QString schoolId) {
    CallOptions o;
    o.succeededMappingKey = QString();
    Json params{{"PID", parentId}, {"SID", schoolId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getParentCompleteness"), o);
    if (!r.delivered()) {
        log(QStringLiteral("Error in getParentCompleteness"), Json(r.error));
        Json failed{{"success", false}, {"message", r.error}, {"data", Json::object()}};
        co_return failed;
    }
    log(QStringLiteral("getParentCompleteness response"), r.value);
    if (r.refused() && r.refusedReply.is_object()) {
        Json copy = r.refusedReply;
        co_return copy;
    }
    if (!r.value.is_object()) {
        Json unexpected{{"success", false}, {"message", "Unexpected response"}, {"data", Json::object()}};
        co_return unexpected;
    }
    Json copy = r.value;
    co_return copy;
}

Json ParentsService::normaliseUpdate(const Json &value, bool refused, const QString &refusal) {
    using namespace parents_service_detail;
    if (refused) {
        // The backend said no: its reason, never a success.
        const QString desc = refusal.isEmpty() ? defaultDesc(false) : refusal;
        return result(false, desc);
    }
    if (value.is_null())
        return result(false, QStringLiteral("No response from server"));
    if (value.is_boolean())
        return result(value.get<bool>(), defaultDesc(value.get<bool>()));
    if (value.is_object()) {
        const Json &success = TypeUtil::field(value, "success");
        const Json &desc = TypeUtil::field(value, "desc");
        if (!success.is_null()) {
            const bool ok = success.is_boolean() && success.get<bool>();
            return result(ok, desc.is_null() ? defaultDesc(ok) : TypeUtil::toStr(desc));
        }
        const Json &error = TypeUtil::field(value, "error");
        if (!error.is_null()) {
            const QString text = TypeUtil::toStr(error);
            return result(false, text.isEmpty() ? QStringLiteral("Unknown error occurred") : text);
        }
        // A map that says neither: not a confirmed change.
        return result(false, desc.is_null() ? defaultDesc(false) : TypeUtil::toStr(desc));
    }
    // Any other answer confirms nothing: the change is not taken for done.
    return result(false, defaultDesc(false));
}

QCoro::Task<Json> ParentsService::parentSelfUpdate(Json params) {
    try {
        log(QStringLiteral("Starting parentSelfUpdate"), params);
        CallOptions o;
        o.succeededMappingKey = QString();
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("parentSelfUpdate"), o);
        if (std::optional<Json> open = unanswered(r))
            co_return *open;
        Json out = normaliseUpdate(r.value, r.refused(), r.refusal);
        if (ReplyText::refusalShown(r))
            out["refusalShown"] = true; // the gateway has shown the school's reason
        co_return out;
    } catch (const std::exception &e) {
        Json failed = parents_service_detail::result(false, QStringLiteral("Failed to update: ") + QString::fromUtf8(e.what()));
        co_return failed;
    }
}

QCoro::Task<Json> ParentsService::updateParentDetails(Json params) {
    try {
        log(QStringLiteral("Starting updateParentDetails"));
        const QString pid = TypeUtil::toStr(TypeUtil::field(params, "PID"));
        if (pid.isEmpty() || pid == QLatin1String("null")) {
            log(QStringLiteral("❌ Missing required parameter: PID"));
            Json missing = parents_service_detail::result(false, QStringLiteral("Parent ID is required"));
            co_return missing;
        }
        Json texts = Json::object();
        for (auto it = params.begin(); it != params.end(); ++it)
            texts[it.key()] = TypeUtil::toStr(it.value());
        log(QStringLiteral("Parameters:"), texts);
        log(QStringLiteral("📣 Sending API request to updateParentDetails"));
        CallOptions o;
        o.succeededMappingKey = QString();
        const GatewayReply r = co_await HttpService::instance().send(std::move(texts), QStringLiteral("updateParentDetails"), o);
        if (std::optional<Json> open = unanswered(r)) {
            if (!r.delivered())
                log(QStringLiteral("❌ Map failure response"));
            co_return *open;
        }
        Json out = normaliseUpdate(r.value, r.refused(), r.refusal);
        // The gateway has shown the school's own words ("desc"), on a yes as on a no.
        const Json &said = TypeUtil::field(r.refused() ? r.refusedReply : r.value, "desc");
        if (!said.is_null() && !TypeUtil::textForm(said).trimmed().isEmpty())
            out["descShown"] = true;
        log(parents_service_detail::outcomeLine(r.refused() ? r.refusedReply : r.value, out["success"].get<bool>()));
        co_return out;
    } catch (const std::exception &e) {
        log(QStringLiteral("❌ Exception in updateParentDetails"));
        Json failed =
            parents_service_detail::result(false, QStringLiteral("Failed to update parent details: ") + QString::fromUtf8(e.what()));
        co_return failed;
    }
}

QCoro::Task<Json> ParentsService::completeParentProfile(Json params) {
    log(QStringLiteral("Starting completeParentProfile"));
    log(QStringLiteral("Parameters:"), params);
    CallOptions o;
    o.succeededMappingKey = QString();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateParentProfile"), o);
    if (!r.delivered()) {
        log(QStringLiteral("Error in completeParentProfile"), Json(r.error));
        // The gateway's text (its address, a status line, a proxy's page) is for the console.
        Json failed{{"success", false}, {"message", ReplyText::failureText(r)}};
        if (r.outcomeUnknown)
            failed["noReply"] = true; // it went out in full: the backend may have saved it
        co_return failed;
    }
    log(QStringLiteral("completeParentProfile response"), r.value);
    if (r.kind == GatewayReply::Kind::Queued) {
        // Kept offline to be sent later: the school does not have the details yet.
        Json kept{{"success", false}, {"queued", true}};
        co_return kept;
    }
    if (r.refused()) {
        Json reply = r.refusedReply.is_object() ? r.refusedReply : Json{{"success", false}, {"message", r.refusal}};
        if (ReplyText::refusalShown(r))
            reply["refusalShown"] = true; // the gateway has shown the school's reason
        co_return reply;
    }
    // A reply that says nothing (empty, or not the backend's map) confirms no save.
    if (!r.value.is_object()) {
        Json unread{{"success", false}};
        co_return unread;
    }
    Json copy = r.value;
    co_return copy;
}
