#include "join_channels_modal.h"

#include "models/record_fields.h"

const RecordFields<JoinChannelsModal> &JoinChannelsModal::fields() {
    using M = JoinChannelsModal;
    static const RecordFields<M> table("JoinChannelsModal", NotAMap::Throw, {
        {"ID", &M::ID, As::Text},
        {"SchoolName", &M::SchoolName, As::Text},
        {"Contact", &M::Contact, As::Text},
        {"Email", &M::Email, As::Text},
        {"Active", &M::Active, As::Text},
        {"Private", &M::Private, As::Text},
        {"StartDate", &M::StartDate, As::StrictDate},
        {"Tel", &M::Tel, As::Text},
        {"Logo", &M::Logo, As::Url, {.absent = ""}},
        {"Postal", &M::Postal, As::Text},
        {"Physical", &M::Physical, As::Text},
        {"Fax", &M::Fax, As::Text},
        {"Map", &M::Map, As::Text},
        {"Website", &M::Website, As::Text},
        {"TypeChannel", &M::TypeChannel, As::Text},
        {"RefCode", &M::RefCode, As::Text},
        {"veziziz_id", &M::veziziz_id, As::Text},
        {"country", &M::country, As::Text},
        {"org_type", &M::org_type, As::Text},
    });
    return table;
}

JoinChannelsModal JoinChannelsModal::fromJson(const Json &j) { return fields().read(j); }
Json JoinChannelsModal::toJson() const { return fields().write(*this); }
