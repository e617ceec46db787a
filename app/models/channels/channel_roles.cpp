/*
 * Splits a school record's comma lists into role choices, and later copies a picked choice back
 * into the record; the position stored in the choice links the two steps.
 */
#include "channel_roles.h"

#include <QSet>
#include <QStringList>

#include "models/channels/channels_model.h"

namespace channel_roles_detail {
QStringList parts(const QString &list) {
    // Splitting an empty text would give one empty part, which would count as a role.
    if (list.isEmpty())
        return {};
    return list.split(QLatin1Char(','));
}
} // namespace channel_roles_detail

std::optional<QList<ChannelRoleChoice>> ChannelRoles::choices(const ChannelsModel &channel) {
    const QStringList ids = channel_roles_detail::parts(channel.list_roleId);
    const QStringList names = channel_roles_detail::parts(channel.list_roleDesc);
    if (ids.size() != names.size())
        return std::nullopt;
    QList<ChannelRoleChoice> out;
    QSet<QString> seen;
    for (int i = 0; i < ids.size(); ++i) {
        if (seen.contains(ids[i]))
            continue;
        seen.insert(ids[i]);
        // The position is the index in the original lists, not in the result: IDs "3,3,5" give
        // positions 0 and 2, so choose still finds the matching link.
        out.append({i, ids[i], names[i]});
    }
    return out;
}

void ChannelRoles::choose(ChannelsModel &channel, const ChannelRoleChoice &choice) {
    channel.roleId = choice.roleId;
    channel.roleDesc = choice.roleDesc;
    const QStringList links = channel_roles_detail::parts(channel.list_linkToUser);
    channel.linkToUser = choice.position < links.size() ? links[choice.position] : QStringLiteral("");
}
