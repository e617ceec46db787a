#include "services/activities/activities_service.h"

#include <memory>

#include "utils/http_service.h"
#include "utils/service_helpers.h"

namespace activities_service_detail {
QCoro::Task<GatewayReply> mainCall(Json params, QString action, bool showPopup = true) {
    CallOptions o;
    o.shouldShowPopup = showPopup;
    co_return co_await HttpService::instance().send(std::move(params), std::move(action), std::move(o));
}

// A call on the second API. A create it answers with "201 Created" reaches the gateway's failure
// path as "StatusCode => 201 : <body>"; that body is kept so the write can count as taken.
struct RestReply {
    GatewayReply reply;
    bool created = false;
    Json createdBody; // the 201 reply's JSON body (null when it is not JSON)
};
QCoro::Task<RestReply> restCall(Json params, QString path, HttpMethod method, QString mappingKey = QStringLiteral("data")) {
    CallOptions o;
    o.method = method;
    o.isLaravelPath = path;
    o.succeededMappingKey = mappingKey;
    auto failure = std::make_shared<QString>();
    HttpService::FailFn onFail = [failure](const QString &e) { *failure = e; };
    HttpService::SuccessFn onSuccess;
    RestReply out;
    out.reply = co_await HttpService::instance().send(std::move(params), QString(), std::move(o), std::move(onSuccess), std::move(onFail));
    const QString marker = QStringLiteral("StatusCode => 201 : ");
    if (out.reply.kind == GatewayReply::Kind::Failed && failure->startsWith(marker)) {
        out.created = true;
        out.createdBody = tryParseJson(failure->mid(marker.size()).toUtf8()).value_or(Json());
    }
    co_return out;
}

template <class T>
std::optional<QList<T>> listOf(const GatewayReply &r, const QString &label) {
    if (!r.accepted())
        return std::nullopt;
    return ServiceHelpers::readReplyList<T>(r.value, label);
}

bool writeTaken(const GatewayReply &r) { return r.confirmedOrQueued(); }
} // namespace activities_service_detail

bool ActivitiesService::restWriteTaken(const GatewayReply &reply, bool created, const Json &createdBody) {
    if (reply.confirmed())
        return true;
    if (!created)
        return false;
    const Json &success = TypeUtil::field(createdBody, "success");
    return !(success.is_boolean() && !success.get<bool>());
}

QCoro::Task<std::optional<QList<ActivitiesModel>>> ActivitiesService::fetchActivities(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("getActivities"));
    co_return activities_service_detail::listOf<ActivitiesModel>(r, QStringLiteral("getActivities"));
}

QCoro::Task<bool> ActivitiesService::addActivity(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("addActivities"));
    co_return activities_service_detail::writeTaken(r);
}

QCoro::Task<bool> ActivitiesService::updateActivity(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("updateActivities"));
    co_return activities_service_detail::writeTaken(r);
}

QCoro::Task<bool> ActivitiesService::addAttendance(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("actAddAttendance"));
    co_return activities_service_detail::writeTaken(r);
}

QCoro::Task<std::optional<QList<ActivitiesTaskModel>>> ActivitiesService::fetchActivitiesTask(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("getActivitiesTasks"));
    co_return activities_service_detail::listOf<ActivitiesTaskModel>(r, QStringLiteral("getActivitiesTasks"));
}

QCoro::Task<bool> ActivitiesService::addActivitiesTask(Json params) {
    const GatewayReply r = co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("addActivitiesTasks"));
    co_return activities_service_detail::writeTaken(r);
}

QCoro::Task<bool> ActivitiesService::completeActivityTask(QString taskID, QString status) {
    Json params{{"taskID", taskID}, {"Status", status}};
    const GatewayReply r =
        co_await activities_service_detail::mainCall(std::move(params), QStringLiteral("completeActivitiesTasks"), false);
    co_return activities_service_detail::writeTaken(r);
}

QCoro::Task<std::optional<QList<ActivityType>>> ActivitiesService::getActivitiesType(Json params) {
    const activities_service_detail::RestReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activity-types"), HttpMethod::Get);
    co_return activities_service_detail::listOf<ActivityType>(r.reply, QStringLiteral("getActivitiesType"));
}

QCoro::Task<bool> ActivitiesService::storeActivityType(Json params) {
    const activities_service_detail::RestReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activity-types"), HttpMethod::Post);
    co_return restWriteTaken(r.reply, r.created, r.createdBody);
}

QCoro::Task<std::optional<QList<Activity>>> ActivitiesService::getActivities(Json params) {
    const activities_service_detail::RestReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activities"), HttpMethod::Get);
    co_return activities_service_detail::listOf<Activity>(r.reply, QStringLiteral("getActivities"));
}

QCoro::Task<bool> ActivitiesService::storeActivity(Json params) {
    const activities_service_detail::RestReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/activities"), HttpMethod::Post);
    co_return restWriteTaken(r.reply, r.created, r.createdBody);
}

QCoro::Task<std::optional<QList<ValidSchedule>>> ActivitiesService::fetchActivitiesPerLocation(Json params) {
    const activities_service_detail::RestReply r = co_await activities_service_detail::restCall(
        std::move(params), QStringLiteral("/activity/valid/schedules"), HttpMethod::Get);
    co_return activities_service_detail::listOf<ValidSchedule>(r.reply, QStringLiteral("fetchActivitiesPerLocation"));
}

QCoro::Task<std::optional<QList<ValidSchedule>>> ActivitiesService::storeActivitiesPerLocation(Json params) {
    const QString key = QStringLiteral("conflicting_schedules");
    const activities_service_detail::RestReply r = co_await activities_service_detail::restCall(
        std::move(params), QStringLiteral("/activity-schedules"), HttpMethod::Post, key);
    if (!restWriteTaken(r.reply, r.created, r.createdBody))
        co_return std::nullopt;
    const Json &conflicts = r.created ? TypeUtil::field(r.createdBody, "conflicting_schedules") : r.reply.value;
    if (conflicts.is_null())
        co_return QList<ValidSchedule>{};
    co_return ServiceHelpers::readReplyList<ValidSchedule>(conflicts, QStringLiteral("storeActivitiesPerLocation"));
}

QCoro::Task<std::optional<QList<LocationModel>>> ActivitiesService::fetchLaravelLocations() {
    Json params{{"page", 1}};
    const activities_service_detail::RestReply r =
        co_await activities_service_detail::restCall(std::move(params), QStringLiteral("/locations"), HttpMethod::Get);
    co_return activities_service_detail::listOf<LocationModel>(r.reply, QStringLiteral("fetchLocationsService"));
}
