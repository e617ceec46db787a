#include "services/learners/sasams_service.h"

#include "utils/http_service.h"
#include "utils/service_helpers.h"

QCoro::Task<QList<SasamsAbsentReasonsModel>> SasamsService::fetchSasamsAbsentReasonsDropdown() {
    Json params = Json::object();
    CallOptions o;
    o.kind = ValueKind::MapList;
    const QString action = QStringLiteral("SAMS_getAbsentReasonsDropdown");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action, o);
    if (!r.accepted())
        co_return QList<SasamsAbsentReasonsModel>();
    co_return ServiceHelpers::readReplyList<SasamsAbsentReasonsModel>(r.value, action);
}
