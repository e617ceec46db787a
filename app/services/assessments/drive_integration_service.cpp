#include "services/assessments/drive_integration_service.h"

#include <stdexcept>

#include "utils/http_service.h"
#include "utils/type_util.h"

namespace drive_integration_service_detail {
CallOptions quiet() {
    CallOptions o;
    o.shouldShowPopup = false;
    return o;
}
Json schoolParams(int schoolId) {
    Json params = Json::object();
    params["SID"] = QString::number(schoolId);
    return params;
}
} // namespace drive_integration_service_detail

Json DriveIntegrationService::toMap(const Json &value) { return value.is_object() ? value : Json::object(); }

QCoro::Task<Json> DriveIntegrationService::getStatus(int schoolId) {
    namespace d = drive_integration_service_detail;
    Json params = d::schoolParams(schoolId);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("drive_getStatus"), d::quiet());
    // No answer (or a server error) says nothing of the Drive: it is not "not connected". The
    // backend's own refusal is its "no Drive".
    if (!r.delivered())
        throw std::runtime_error(r.error.isEmpty() ? std::string("drive_getStatus was not answered") : r.error.toStdString());
    co_return toMap(r.value);
}

QCoro::Task<QString> DriveIntegrationService::getAuthUrl(int schoolId) {
    namespace d = drive_integration_service_detail;
    Json params = d::schoolParams(schoolId);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("drive_getAuthUrl"), d::quiet());
    if (!r.delivered())
        co_return QString();
    const Json map = toMap(r.value);
    const Json &url = TypeUtil::field(map, "auth_url");
    co_return url.is_null() ? QString() : TypeUtil::toStr(url, QString());
}

QCoro::Task<> DriveIntegrationService::disconnect(int schoolId) {
    namespace d = drive_integration_service_detail;
    Json params = d::schoolParams(schoolId);
    // Sent now or failed: a copy kept offline was told as removed while the school's Drive stayed
    // connected until it went out.
    CallOptions options = d::quiet();
    options.bypassOfflineQueue = true;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("drive_disconnect"), std::move(options));
    if (!r.delivered() && r.outcomeUnknown)
        throw NoReply(r.error.toStdString());
    if (!r.confirmed()) {
        const QString why = r.kind == GatewayReply::Kind::Failed ? r.error : (r.refusal.isEmpty() ? QStringLiteral("refused") : r.refusal);
        throw std::runtime_error(why.toStdString());
    }
}
