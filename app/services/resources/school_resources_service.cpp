#include "services/resources/school_resources_service.h"

#include "utils/http_service.h"
#include "utils/type_util.h"

QCoro::Task<std::optional<QString>> SchoolResourcesService::getDriveUrl(QString schoolId) {
    Json params = Json::object();
    params["SID"] = schoolId;
    params["link_type"] = std::string("school_documents");
    CallOptions options;
    options.showLoadingIndicator = false;
    options.shouldShowPopup = false;
    auto onSuccess = [](const Json &data) -> std::optional<QString> {
        if (!data.is_object())
            return std::nullopt;
        const Json &url = TypeUtil::field(data, "drive_url");
        if (url.is_null())
            return std::nullopt;
        return TypeUtil::textForm(url);
    };
    auto task = generalHttpCall(nullptr, std::move(onSuccess), std::move(params), QStringLiteral("getDriveLink"),
                                std::move(options));
    const std::optional<std::optional<QString>> result = co_await std::move(task);
    std::optional<QString> url;
    if (result)
        url = *result;
    co_return url;
}
