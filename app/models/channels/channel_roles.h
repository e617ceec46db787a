#pragma once
// The roles a user holds at one school, read from the school record's parallel comma lists
// ("list_roleId", "list_roleDesc", "list_linkToUser"), and the choice of one of them.
#include <QList>
#include <QString>
#include <optional>

struct ChannelsModel;

struct ChannelRoleChoice {
    int position = 0; // in the comma lists
    QString roleId;
    QString roleDesc;
    bool operator==(const ChannelRoleChoice &o) const = default;
};

namespace ChannelRoles {
// One choice per role ID, the first occurrence of a repeated ID winning; none when the lists of
// IDs and names differ in length (the record cannot be trusted then).
std::optional<QList<ChannelRoleChoice>> choices(const ChannelsModel &channel);
// Puts the chosen role in force: "roleId", "roleDesc" and the record at the same position of
// "list_linkToUser", or no record when that list has no entry there (the previous role's record
// must not be used for another role).
void choose(ChannelsModel &channel, const ChannelRoleChoice &choice);
} // namespace ChannelRoles
