/*
 * Reads and writes a role catalogue entry by hand, key by key, turning absent and null values into
 * empty texts so that a record read here holds no null text.
 */
#include "roles_all_model.h"

#include "utils/type_util.h"

namespace roles_all_model_detail {
// The null test comes before the conversion, so a missing value gives "" and not the text form of
// a JSON null.
QString catalogueText(const Json &j, const char *key) {
    const Json &v = TypeUtil::field(j, key);
    return v.is_null() ? QStringLiteral("") : TypeUtil::textForm(v);
}
} // namespace roles_all_model_detail

RolesAllModel RolesAllModel::fromJson(const Json &j) {
    RolesAllModel r;
    r.ID = roles_all_model_detail::catalogueText(j, "ID");
    r.RolDesc = roles_all_model_detail::catalogueText(j, "RolDesc");
    r.RoleID = roles_all_model_detail::catalogueText(j, "RoleID");
    r.hide = roles_all_model_detail::catalogueText(j, "hide");
    r.typeC = roles_all_model_detail::catalogueText(j, "typeC");
    return r;
}

Json RolesAllModel::toJson() const {
    Json j = Json::object();
    j["ID"] = ID;
    j["RolDesc"] = RolDesc;
    j["RoleID"] = RoleID;
    j["hide"] = hide;
    j["typeC"] = typeC;
    return j;
}
