#include "services/learners/sasams_service.h"

#include "utils/http_service.h"
#include "utils/service_helpers.h"

QCoro::Task<QList<SasamsAbsentReasonsModel>> SasamsService::fetchSasamsAbsentReasonsDropdown() {
    const std::optional<QList<SasamsAbsentReasonsModel>> reasons = co_await tryFetchSasamsAbsentReasonsDropdown();
    co_return reasons.value_or(QList<SasamsAbsentReasonsModel>());
}

QCoro::Task<std::optional<QList<SasamsAbsentReasonsModel>>> SasamsService::tryFetchSasamsAbsentReasonsDropdown() {
    Json params = Json::object();
    CallOptions o;
    o.kind = ValueKind::MapList;
    const QString action = QStringLiteral("SAMS_getAbsentReasonsDropdown");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action, o);
    // The backend's refusal is its word that the school has no reasons of its own.
    if (!ServiceHelpers::noneListAnswered(r))
        co_return std::nullopt;
    // Reasons of another shape (a map, a text, a list of numbers) are not read: the dropdown would
    // offer none, or blank reasons.
    co_return ServiceHelpers::tryReadRecords<SasamsAbsentReasonsModel>(r.value, action);
}
