#include "services/procurement/veziziz_service.h"

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/http_service.h"

QCoro::Task<std::optional<ChannelSettingsModel>> VezizizService::fetchAdminPanelDetails() {
    Json params = Json::object();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getAdminPanelDetails"));
    // A map with neither "success" nor the settings ({"error": ...}) is no answer.
    if (!r.accepted() || r.valueMissing)
        co_return std::nullopt;
    if (!r.value.is_object())
        co_return ChannelSettingsModel{}; // the backend has no settings for the school
    try {
        co_return ChannelSettingsModel::fromJson(r.value);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getAdminPanelDetails: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}
