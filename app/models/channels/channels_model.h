#pragma once
// One school ("channel") of the signed-in user with the user's role there (reply of
// "getUserChannelV2"). Stored on the device in its toJson form and read back with fromJson.
// Fields are named after their keys; a null QString is an absent value.
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ChannelsModel {
    QString Role;
    QString ChannelID;        // the school id, sent as "SID" while this school is selected
    QString SchoolName;
    QString linkToUser;       // the user's own record at the school for the chosen role
    std::optional<int> count; // roles the user has at the school (unset when unreadable)
    QString roleId;           // "0" is the guest role
    QString roleDesc;
    QString Active;           // "0": an access code is still needed
    QString Logo;             // "" when absent
    QString list_linkToUser;  // comma lists, parallel by position
    QString list_roleId;
    QString list_roleDesc;
    QString org_type;

    static const RecordFields<ChannelsModel> &fields();
    // Throws RecordError when a text key holds another kind of value; list readers skip such a
    // record. An absent list_* key takes the single value (linkToUser, roleId, roleDesc).
    static ChannelsModel fromJson(const Json &j);
    Json toJson() const;     // 13 keys in order, absent values as null
    QString toRawJson() const;

    bool hasChannelId() const { return !ChannelID.isEmpty(); }
    bool operator==(const ChannelsModel &o) const = default;
};
