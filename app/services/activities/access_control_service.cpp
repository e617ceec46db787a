#include "services/activities/access_control_service.h"

#include "models/record_fields.h"
#include "utils/gateway/reply_text.h"
#include "utils/network/base64_field.h"
#include "utils/service_helpers.h"

namespace access_control_service_detail {
QCoro::Task<GatewayReply> call(Json params, QString action, CallOptions options = {}) {
    co_return co_await HttpService::instance().send(std::move(params), std::move(action), std::move(options));
}
// The membership of a reply, none when it cannot be read.
std::optional<AccessControlModel> readMember(const Json &value) {
    try {
        return AccessControlModel::fromJson(value);
    } catch (const std::exception &e) {
        ServiceHelpers::logListHandlerError(QStringLiteral("gymMember"), QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}
AccessControlService::GymWrite takenOrUnknown(const GatewayReply &r) {
    AccessControlService::GymWrite w;
    static_cast<WriteOutcome &>(w) = WriteOutcome::of(r);
    w.outcomeUnknown = !w.ok && r.outcomeUnknown;
    w.messageShown = !w.ok && ReplyText::refusalShown(r) && TypeUtil::textForm(TypeUtil::field(r.refusedReply, "desc")) == w.message;
    return w;
}
// The gym's lists: the backend's own refusal ("success" false) is its word that there are none;
// a reply that never came, a status other than 200 or a body that is no JSON is no list.
bool listAnswered(const GatewayReply &r) { return ServiceHelpers::noneListAnswered(r); }
} // namespace access_control_service_detail

QCoro::Task<std::optional<AccessControlModel>> AccessControlService::fetchGymMember(QString uid, Json params) {
    Json sent{{"UID", uid}};
    for (auto it = params.begin(); it != params.end(); ++it)
        sent[it.key()] = it.value();
    const GatewayReply r = co_await access_control_service_detail::call(std::move(sent), QStringLiteral("gymMember"));
    // The backend's own refusal ("No gym membership") says the user has none; a reply that never
    // came, a status other than 200 or a body that is no JSON says nothing about the membership.
    if (r.refused() && r.refusedReply.is_object())
        co_return AccessControlModel::fromJson(Json::object());
    if (!r.confirmed())
        co_return std::nullopt;
    std::optional<AccessControlModel> member = access_control_service_detail::readMember(r.value);
    co_return member;
}

QCoro::Task<std::optional<QList<GymPackagesModel>>> AccessControlService::gymPackages(QString role) {
    Json params{{"role", role}};
    const GatewayReply r = co_await access_control_service_detail::call(std::move(params), QStringLiteral("gymPackages"));
    if (!access_control_service_detail::listAnswered(r))
        co_return std::nullopt;
    // A package (or visit, below) that cannot be read, or an item that is no record (a number), or
    // a package without the ID it is applied for by, leaves the list unread, not empty.
    co_return ServiceHelpers::tryReadRecords<GymPackagesModel>(r.value, QStringLiteral("gymPackages"), "ID");
}

QCoro::Task<AccessControlService::GymWrite> AccessControlService::applyGymMember(Json params) {
    // Not queued offline: the signed forms go up only under the member id read back once the
    // application is in, so a queued one left the forms unsent and "Apply" ready to queue another.
    const GatewayReply r = co_await access_control_service_detail::call(std::move(params), QStringLiteral("applyMember"),
                                                                        ServiceHelpers::unqueuedWrite());
    co_return access_control_service_detail::takenOrUnknown(r);
}

QCoro::Task<AccessControlService::GymWrite> AccessControlService::addPdfsToMember(QString name, QByteArray pdf, QString memberId) {
    std::string data = co_await Base64Field::encode(std::move(pdf));
    Json params{{"name", name}, {"pdfData", nullptr}, {"MID", memberId}};
    params["pdfData"] = std::move(data); // once every key is there (see Base64Field)
    const GatewayReply r = co_await access_control_service_detail::call(std::move(params), QStringLiteral("addPdfsToMember"));
    co_return access_control_service_detail::takenOrUnknown(r);
}

QCoro::Task<std::optional<QList<UserModel>>> AccessControlService::gymMembers(Json params) {
    const GatewayReply r = co_await access_control_service_detail::call(std::move(params), QStringLiteral("gymMembers"));
    if (!access_control_service_detail::listAnswered(r))
        co_return std::nullopt;
    // Members of another shape (one map, numbers, a member without its ID) are a search that
    // could not be read, not "no member matches": a member is picked and looked up by its ID.
    co_return ServiceHelpers::tryReadRecords<UserModel>(r.value, QStringLiteral("gymMembers"), "ID");
}

QCoro::Task<AccessControlService::GymWrite> AccessControlService::addVisitIn(Json params) {
    const GatewayReply r = co_await access_control_service_detail::call(std::move(params), QStringLiteral("addVisitIn"));
    co_return access_control_service_detail::takenOrUnknown(r);
}

QCoro::Task<std::optional<QList<GymVisitsModel>>> AccessControlService::gymVisits(Json params) {
    const GatewayReply r = co_await access_control_service_detail::call(std::move(params), QStringLiteral("gymVisits"));
    if (!access_control_service_detail::listAnswered(r))
        co_return std::nullopt;
    co_return ServiceHelpers::tryReadRecords<GymVisitsModel>(r.value, QStringLiteral("gymVisits"));
}
