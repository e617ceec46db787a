#include "channel_info_model.h"

#include "models/record_fields.h"

const RecordFields<ChannelInfoModel> &ChannelInfoModel::fields() {
    using M = ChannelInfoModel;
    static const RecordFields<M> table("ChannelInfoModel", NotAMap::Empty, {
        {"ID", &M::ID, As::Text},
        {"SchoolName", &M::SchoolName, As::Text},
        {"Contact", &M::Contact, As::Text},
        {"Email", &M::Email, As::Text},
        {"Active", &M::Active, As::Text},
        {"Private", &M::Private, As::Raw},
        {"StartDate", &M::StartDate, As::DateTime},
        {"Tel", &M::Tel, As::Text},
        {"Logo", &M::Logo, As::Url, {.absent = ""}},
        {"Postal", &M::Postal, As::Text},
        {"Physical", &M::Physical, As::Text},
        {"Fax", &M::Fax, As::Text},
        {"Map", &M::Map, As::Text},
        {"Website", &M::Website, As::Text},
        {"TypeChannel", &M::TypeChannel, As::Text},
        {"veziziz_id", &M::veziziz_id, As::Text},
        {"sh_long", &M::sh_long, As::Text},
        {"sh_lat", &M::sh_lat, As::Text},
        {"signin_radius", &M::signin_radius, As::Int},
    });
    return table;
}

ChannelInfoModel ChannelInfoModel::fromJson(const Json &j) { return fields().read(j); }
Json ChannelInfoModel::toJson() const { return fields().write(*this); }
