#include "roles_all_model.h"

#include "models/record_fields.h"

const RecordFields<RolesAllModel> &RolesAllModel::fields() {
    using M = RolesAllModel;
    static const RecordFields<M> table("RolesAllModel", NotAMap::ReadAsEmpty, {
        {"ID", &M::ID, As::Text},
        {"RolDesc", &M::RolDesc, As::Text},
        {"RoleID", &M::RoleID, As::Text},
        {"hide", &M::hide, As::Text},
        {"typeC", &M::typeC, As::Text},
    });
    return table;
}

RolesAllModel RolesAllModel::fromJson(const Json &j) { return fields().read(j); }
Json RolesAllModel::toJson() const { return fields().write(*this); }
