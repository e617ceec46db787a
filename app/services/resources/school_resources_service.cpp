/*
 * Fetches one link and reduces the reply to text or nothing.
 */
#include "services/resources/school_resources_service.h"

#include "utils/http_service.h"
#include "utils/type_util.h"

QCoro::Task<std::optional<QString>> SchoolResourcesService::getDriveUrl(QString schoolId) {
    Json params{{"SID", schoolId}, {"link_type", "school_documents"}};
    CallOptions options;
    options.showLoadingIndicator = false;
    options.shouldShowPopup = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getDriveLink"), options);
    // A delivered reply can still be a list or a plain text, so the map check comes before the
    // field lookup.
    if (!r.delivered() || !r.value.is_object())
        co_return std::nullopt;
    const Json &url = TypeUtil::field(r.value, "drive_url");
    if (url.is_null())
        co_return std::nullopt;
    // An address that is not a text is still returned, in its text form.
    co_return TypeUtil::textForm(url);
}
