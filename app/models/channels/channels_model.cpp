#include "channels_model.h"

#include "models/record_fields.h"

const RecordFields<ChannelsModel> &ChannelsModel::fields() {
    using M = ChannelsModel;
    static const RecordFields<M> table("ChannelsModel", NotAMap::Throw, {
        {"Role", &M::Role, As::StrictText},
        {"ChannelID", &M::ChannelID, As::StrictText},
        {"SchoolName", &M::SchoolName, As::StrictText},
        {"linkToUser", &M::linkToUser, As::StrictText},
        {"count", &M::count, As::Int, {.absent = 0}},
        {"roleId", &M::roleId, As::StrictText},
        {"roleDesc", &M::roleDesc, As::StrictText},
        {"Active", &M::Active, As::StrictText},
        {"Logo", &M::Logo, As::StrictUrl, {.absent = ""}},
        {"list_linkToUser", &M::list_linkToUser, As::StrictText},
        {"list_roleId", &M::list_roleId, As::StrictText},
        {"list_roleDesc", &M::list_roleDesc, As::StrictText},
        {"org_type", &M::org_type, As::Text},
    });
    return table;
}

ChannelsModel ChannelsModel::fromJson(const Json &j) {
    ChannelsModel c = fields().read(j);
    if (!j.contains("list_linkToUser"))
        c.list_linkToUser = c.linkToUser;
    if (!j.contains("list_roleId"))
        c.list_roleId = c.roleId;
    if (!j.contains("list_roleDesc"))
        c.list_roleDesc = c.roleDesc;
    return c;
}

Json ChannelsModel::toJson() const { return fields().write(*this); }

QString ChannelsModel::toRawJson() const { return dumpJsonText(toJson()); }
