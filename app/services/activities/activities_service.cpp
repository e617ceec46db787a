#include "services/activities/activities_service.h"

#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"

namespace activities_service_detail {
QCoro::Task<GatewayReply> mainCall(Json params, QString action, bool showPopup = true) {
    CallOptions o;
    o.shouldShowPopup = showPopup;
    co_return co_await HttpService::instance().send(std::move(params), std::move(action), std::move(o));
}

// A call on the second API.
QCoro::Task<GatewayReply> restCall(Json params, QString path, HttpMethod method, QString mappingKey = QStringLiteral("data")) {
    CallOptions o;
    o.method = method;
    o.isLaravelPath = path;
    o.succeededMappingKey = mappingKey;
    co_return co_await HttpService::instance().send(std::move(params), QString(), std::move(o));
}

// The second API answers some creates with "201 Created", which the gateway counts as a failure.
bool created(const GatewayReply &r) { return r.kind == GatewayReply::Kind::Failed && r.status == 201; }

// None when the call failed or was refused, when its map held neither "success" nor the list
// ({"error": ...}), and when a record cannot be read or an item is no record (a number, a text,
// read as a blank record): an unreadable reply is not an empty list.
template <class T>
std::optional<QList<T>> listOf(const GatewayReply &r, const QString &label) {
    if (!r.accepted() || r.valueMissing)
        return std::nullopt;
    return ServiceHelpers::tryReadRecords<T>(r.value, label);
}

// A write on the main backend: taken when confirmed or kept offline for later.
ActivitiesService::EventWrite mainWrite(const GatewayReply &r) {
    const bool taken = r.confirmedOrQueued();
    return ActivitiesService::EventWrite{taken, !taken && r.outcomeUnknown, r.kind == GatewayReply::Kind::Queued};
}

// What the second API said of a write it did not take: the "message" (or "desc") of its JSON, from
// a refusal, a "201 Created" that says it failed, or a 4xx answer (its validation messages). Empty
// for a "desc" the gateway has shown already, and where the words are not the backend's own (no
// reply, a server error, a body that is not JSON). Secrets an answer echoes stay masked.
QString refusalText(const GatewayReply &r) {
    if (ReplyText::refusalShown(r))
        return {};
    if (r.delivered())
        return ReplyText::backendText(r).trimmed();
    if (r.status != 201 && (r.status < 400 || r.status >= 500))
        return {};
    const Json &text = TypeUtil::field(r.statusBody, {"message", "desc"});
    return text.is_string() ? HttpService::maskSecrets(TypeUtil::textForm(text)).trimmed() : QString();
}

ActivitiesService::EventWrite restWrite(const GatewayReply &r) {
    const bool taken = ActivitiesService::restWriteTaken(r);
    ActivitiesService::EventWrite w{taken, !taken && r.outcomeUnknown};
    if (!taken)
        w.message = refusalText(r);
    return w;
}
} // namespace activities_service_detail

bool ActivitiesService::restWriteTaken(const GatewayReply &reply) {
    if (reply.confirmed())
        return true;
    if (!activities_service_detail::created(reply))
        return false;
    const Json &success = TypeUtil::field(reply.statusBody, "success");
    return !(success.is_boolean() && !success.get<bool>());
}

QCoro::Task<std::optional<QList<ActivitiesModel>>> ActivitiesService::fetchActivities(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("getActivities"));
    co_return activities_service_detail::listOf<ActivitiesModel>(r, QStringLiteral("getActivities"));
}

QCoro::Task<bool> ActivitiesService::addActivity(Json params) {
    const EventWrite w = co_await addActivityWrite(std::move(params));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::addActivityWrite(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("addActivities"));
    co_return activities_service_detail::mainWrite(r);
}

QCoro::Task<bool> ActivitiesService::updateActivity(Json params) {
    const EventWrite w = co_await updateActivityWrite(std::move(params));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::updateActivityWrite(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("updateActivities"));
    co_return activities_service_detail::mainWrite(r);
}

QCoro::Task<bool> ActivitiesService::addAttendance(Json params) {
    const EventWrite w = co_await addAttendanceWrite(std::move(params));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::addAttendanceWrite(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("actAddAttendance"));
    co_return activities_service_detail::mainWrite(r);
}

QCoro::Task<std::optional<QList<ActivitiesTaskModel>>> ActivitiesService::fetchActivitiesTask(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("getActivitiesTasks"));
    co_return activities_service_detail::listOf<ActivitiesTaskModel>(r, QStringLiteral("getActivitiesTasks"));
}

QCoro::Task<bool> ActivitiesService::addActivitiesTask(Json params) {
    const EventWrite w = co_await addActivitiesTaskWrite(std::move(params));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::addActivitiesTaskWrite(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("addActivitiesTasks"));
    co_return activities_service_detail::mainWrite(r);
}

QCoro::Task<bool> ActivitiesService::completeActivityTask(QString taskID, QString status) {
    const EventWrite w = co_await completeActivityTaskWrite(std::move(taskID), std::move(status));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::completeActivityTaskWrite(QString taskID, QString status) {
    Json params{{"taskID", taskID}, {"Status", status}};
    const GatewayReply r =
        co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("completeActivitiesTasks"), false);
    co_return activities_service_detail::mainWrite(r);
}

QCoro::Task<std::optional<QList<ActivityType>>> ActivitiesService::getActivitiesType(Json params) {
    const GatewayReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activity-types"), HttpMethod::Get);
    co_return activities_service_detail::listOf<ActivityType>(r, QStringLiteral("getActivitiesType"));
}

QCoro::Task<bool> ActivitiesService::storeActivityType(Json params) {
    const EventWrite w = co_await storeActivityTypeWrite(std::move(params));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::storeActivityTypeWrite(Json params) {
    const GatewayReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activity-types"), HttpMethod::Post);
    co_return activities_service_detail::restWrite(r);
}

QCoro::Task<std::optional<QList<Activity>>> ActivitiesService::getActivities(Json params) {
    const GatewayReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activities"), HttpMethod::Get);
    co_return activities_service_detail::listOf<Activity>(r, QStringLiteral("getActivities"));
}

QCoro::Task<bool> ActivitiesService::storeActivity(Json params) {
    const EventWrite w = co_await storeActivityWrite(std::move(params));
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesService::storeActivityWrite(Json params) {
    const GatewayReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activities"), HttpMethod::Post);
    co_return activities_service_detail::restWrite(r);
}

QCoro::Task<std::optional<QList<ValidSchedule>>> ActivitiesService::fetchActivitiesPerLocation(Json params) {
    const GatewayReply r = co_await activities_service_detail::restCall(
        std::move(params), QStringLiteral("/activity/valid/schedules"), HttpMethod::Get);
    co_return activities_service_detail::listOf<ValidSchedule>(r, QStringLiteral("fetchActivitiesPerLocation"));
}

QCoro::Task<std::optional<QList<ValidSchedule>>> ActivitiesService::storeActivitiesPerLocation(Json params) {
    const ScheduleWrite w = co_await storeActivitiesPerLocationWrite(std::move(params));
    co_return w.conflicts;
}

QCoro::Task<ActivitiesService::ScheduleWrite> ActivitiesService::storeActivitiesPerLocationWrite(Json params) {
    const QString key = QStringLiteral("conflicting_schedules");
    const GatewayReply r = co_await activities_service_detail::restCall(
        std::move(params), QStringLiteral("/activity-schedules"), HttpMethod::Post, key);
    ScheduleWrite out;
    if (!restWriteTaken(r)) {
        out.outcomeUnknown = r.outcomeUnknown;
        co_return out;
    }
    const Json &conflicts = activities_service_detail::created(r) ? TypeUtil::field(r.statusBody, "conflicting_schedules") : r.value;
    // A taken write that answers anything but a list (its record, true) names no clashes.
    if (!conflicts.is_array() || conflicts.empty()) {
        out.conflicts = QList<ValidSchedule>{};
        co_return out;
    }
    // Clashes named in records that do not read are still clashes: the schedule was not added.
    out.conflicts = ServiceHelpers::tryReadReplyList<ValidSchedule>(conflicts, QStringLiteral("storeActivitiesPerLocation"));
    out.clashesUnread = !out.conflicts;
    co_return out;
}

QCoro::Task<std::optional<QList<LocationModel>>> ActivitiesService::fetchLaravelLocations() {
    Json params{{"page", 1}};
    const GatewayReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/locations"), HttpMethod::Get);
    co_return activities_service_detail::listOf<LocationModel>(r, QStringLiteral("fetchLocationsService"));
}
