#pragma once
// The backend actions behind the user's school lists, the selected school's profile and its
// menu. Stateless; one gateway call per operation.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/channels/channel_info_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/home/menu_model.h"

class ChannelListService {
public:
    // "getUserChannelV2" {"UID"}: the user's schools; none when the call failed (a failed call
    // must not pass for "no schools", or the stored list would be emptied).
    static QCoro::Task<std::optional<QList<ChannelsModel>>> fetchChannels(QString userId);
    // "getJoinChannelsV2" {"UID"}: schools the user may join (the backend answers 0 when there is
    // none); none when the call failed.
    static QCoro::Task<std::optional<QList<JoinChannelsModal>>> fetchJoinChannels(QString userId);
    // "getChannelInfo" {"SID"}: the school's profile, or none.
    static QCoro::Task<std::optional<ChannelInfoModel>> fetchChannelsInfo(QString schoolId);
    // "getUserMenu" {"SID", "UserPerms", "UID", "adminPortal" "0"}: the menu, or none on failure.
    static QCoro::Task<std::optional<QList<MenuModel>>> fetchMenus(QString schoolId, QString roleId, QString userId);

    // The reply readers (also used by tests).
    static QList<ChannelsModel> readChannels(const Json &value);
    static QList<JoinChannelsModal> readJoinChannels(const Json &value);
    static std::optional<ChannelInfoModel> readChannelInfo(const Json &value);
};
