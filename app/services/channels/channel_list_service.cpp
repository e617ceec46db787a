#include "channel_list_service.h"

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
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
    return readList<ChannelsModel>(*list, QStringLiteral("fetchChannels"), OnBadItem::Skip);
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
    return readList<JoinChannelsModal>(*list, QStringLiteral("fetchJoinChannels"), OnBadItem::Skip);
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

// The lists may hold thousands of schools: read into records off the window's thread.
QCoro::Task<std::optional<QList<ChannelsModel>>> ChannelListService::fetchChannels(QString userId) {
    Json params{{"UID", userId}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getUserChannelV2"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("fetchChannels failed: ") + r.error);
        co_return std::nullopt;
    }
    QList<ChannelsModel> list = co_await OffThreadReader::read(std::move(r.value), &ChannelListService::readChannels);
    co_return list;
}

QCoro::Task<std::optional<QList<JoinChannelsModal>>> ChannelListService::fetchJoinChannels(QString userId) {
    Json params{{"UID", userId}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getJoinChannelsV2"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("fetchJoinChannels failed: ") + r.error);
        co_return std::nullopt;
    }
    QList<JoinChannelsModal> list = co_await OffThreadReader::read(std::move(r.value), &ChannelListService::readJoinChannels);
    co_return list;
}

QCoro::Task<std::optional<ChannelInfoModel>> ChannelListService::fetchChannelsInfo(QString schoolId) {
    Json params{{"SID", schoolId.isNull() ? QStringLiteral("") : schoolId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getChannelInfo"));
    if (!r.delivered())
        co_return std::nullopt;
    co_return readChannelInfo(r.value);
}

QCoro::Task<std::optional<QList<MenuModel>>> ChannelListService::fetchMenus(QString schoolId, QString roleId, QString userId) {
    Json params{{"SID", schoolId}, {"UserPerms", roleId}, {"UID", userId}, {"adminPortal", "0"}};
    const QString action = QStringLiteral("getUserMenu");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    if (!r.delivered())
        co_return std::nullopt;
    co_return ServiceHelpers::readReplyList<MenuModel>(r.value, action);
}
