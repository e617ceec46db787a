#include "roles_model.h"

#include "models/identity/roles_all_model.h"
#include "models/record_fields.h"

const RecordFields<RolesModel> &RolesModel::fields() {
    using M = RolesModel;
    static const RecordFields<M> table("RolesModel", NotAMap::Throw, {
        {"RolDesc", &M::RolDesc, As::StrictText},
        {"RoleID", &M::RoleID, As::StrictText},
        {"uPermissionID", &M::uPermissionID, As::StrictText},
        {"UID", &M::UID, As::StrictText},
        {"Name", &M::Name, As::StrictText},
        {"Surname", &M::Surname, As::StrictText},
        {"Email", &M::Email, As::StrictText},
        {"Status", &M::Status, As::StrictText},
        {"canRequest", &M::canRequest, As::StrictText},
    });
    return table;
}

RolesModel RolesModel::fromJson(const Json &j) { return fields().read(j); }
Json RolesModel::toJson() const { return fields().write(*this); }

RolesModel RolesModel::fromCatalogue(const RolesAllModel &entry) {
    RolesModel r;
    r.RolDesc = entry.RolDesc;
    r.RoleID = entry.RoleID;
    return r;
}
