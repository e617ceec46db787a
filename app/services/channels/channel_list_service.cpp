#include "channel_list_service.h"

#include "core/console.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

QList<ChannelsModel> ChannelListService::readChannels(const Json &value) {
    if (value.is_null())
        return {};
    const Json *list = nullptr;
    if (value.is_array())
        list = &value;
    else if (value.is_object() && TypeUtil::field(value, "data").is_array())
        list = &TypeUtil::field(value, "data");
    if (!list)
        return {};
    for (const Json &item : *list) {
        if (!item.is_object()) {
            Console::line(QStringLiteral("fetchChannels: a channel item is not a map; no channels read"));
            return {};
        }
    }
    return channelsFromJsonList(*list, QStringLiteral("fetchChannels"));
}

QList<JoinChannelsModal> ChannelListService::readJoinChannels(const Json &value) {
    if (value.is_null() || value.is_number())
        return {};
    const Json *list = nullptr;
    if (value.is_array())
        list = &value;
    else if (value.is_object() && !TypeUtil::field(value, "data").is_null())
        list = &TypeUtil::field(value, "data");
    if (!list || !list->is_array())
        return {};
    return joinChannelsFromJsonList(*list, QStringLiteral("fetchJoinChannels"));
}

std::optional<ChannelInfoModel> ChannelListService::readChannelInfo(const Json &value) {
    const Json *record = nullptr;
    if (value.is_array()) {
        if (value.empty())
            return std::nullopt;
        record = &value.front();
    } else if (value.is_object()) {
        record = &value;
    }
    if (!record || !record->is_object())
        return std::nullopt;
    const Json &success = TypeUtil::field(*record, "success");
    if (success.is_boolean() && !success.get<bool>())
        return std::nullopt;
    const Json &data = TypeUtil::field(*record, "data");
    return ChannelInfoModel::fromJson(data.is_null() ? *record : data);
}

QCoro::Task<std::optional<QList<ChannelsModel>>> ChannelListService::fetchChannels(QString userId) {
    auto onFail = [](const QString &error) -> std::optional<QList<ChannelsModel>> {
        Console::line(QStringLiteral("fetchChannels failed: ") + error);
        return std::nullopt;
    };
    auto onSuccess = [](const Json &v) -> std::optional<QList<ChannelsModel>> { return readChannels(v); };
    Json params{{"UID", userId}};
    auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("getUserChannelV2"));
    co_return r ? *r : std::nullopt;
}

QCoro::Task<std::optional<QList<JoinChannelsModal>>> ChannelListService::fetchJoinChannels(QString userId) {
    auto onFail = [](const QString &error) -> std::optional<QList<JoinChannelsModal>> {
        Console::line(QStringLiteral("fetchJoinChannels failed: ") + error);
        return std::nullopt;
    };
    auto onSuccess = [](const Json &v) -> std::optional<QList<JoinChannelsModal>> { return readJoinChannels(v); };
    Json params{{"UID", userId}};
    auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("getJoinChannelsV2"));
    co_return r ? *r : std::nullopt;
}

QCoro::Task<std::optional<ChannelInfoModel>> ChannelListService::fetchChannelsInfo(QString schoolId) {
    auto onFail = [](const QString &) -> std::optional<ChannelInfoModel> { return std::nullopt; };
    Json params{{"SID", schoolId.isNull() ? QStringLiteral("") : schoolId}};
    auto onSuccess = [](const Json &v) { return readChannelInfo(v); };
    auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("getChannelInfo"));
    co_return r ? *r : std::nullopt;
}

QCoro::Task<std::optional<QList<MenuModel>>> ChannelListService::fetchMenus(QString schoolId, QString roleId, QString userId) {
    auto onFail = [](const QString &) -> std::optional<QList<MenuModel>> { return std::nullopt; };
    auto list = ServiceHelpers::listHandler([](const Json &m) { return MenuModel::fromJson(m); }, QStringLiteral("getUserMenu"));
    auto onSuccess = [list](const Json &value) -> std::optional<QList<MenuModel>> { return list(value); };
    Json params{{"SID", schoolId}, {"UserPerms", roleId}, {"UID", userId}, {"adminPortal", "0"}};
    auto r = co_await generalHttpCall(onFail, onSuccess, std::move(params), QStringLiteral("getUserMenu"));
    co_return r ? *r : std::nullopt;
}
