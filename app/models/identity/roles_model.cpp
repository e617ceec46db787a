#include "roles_model.h"

#include <stdexcept>

#include "models/identity/roles_all_model.h"

namespace roles_model_detail {
QString rolesStrictText(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return QString();
    if (!it->is_string())
        throw std::runtime_error(std::string("RolesModel: \"") + key + "\" is not a text");
    const QString s = QString::fromStdString(it->get<std::string>());
    return s.isNull() ? QStringLiteral("") : s;
}

Json rolesTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace roles_model_detail

using namespace roles_model_detail;

RolesModel RolesModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("RolesModel: not a map");
    RolesModel r;
    r.RolDesc = rolesStrictText(j, "RolDesc");
    r.RoleID = rolesStrictText(j, "RoleID");
    r.uPermissionID = rolesStrictText(j, "uPermissionID");
    r.UID = rolesStrictText(j, "UID");
    r.Name = rolesStrictText(j, "Name");
    r.Surname = rolesStrictText(j, "Surname");
    r.Email = rolesStrictText(j, "Email");
    r.Status = rolesStrictText(j, "Status");
    r.canRequest = rolesStrictText(j, "canRequest");
    return r;
}

Json RolesModel::toJson() const {
    Json j = Json::object();
    j["RolDesc"] = rolesTextOrNull(RolDesc);
    j["RoleID"] = rolesTextOrNull(RoleID);
    j["uPermissionID"] = rolesTextOrNull(uPermissionID);
    j["UID"] = rolesTextOrNull(UID);
    j["Name"] = rolesTextOrNull(Name);
    j["Surname"] = rolesTextOrNull(Surname);
    j["Email"] = rolesTextOrNull(Email);
    j["Status"] = rolesTextOrNull(Status);
    j["canRequest"] = rolesTextOrNull(canRequest);
    return j;
}

RolesModel RolesModel::fromCatalogue(const RolesAllModel &entry) {
    Json j = Json::object();
    j["RolDesc"] = rolesTextOrNull(entry.RolDesc);
    j["RoleID"] = rolesTextOrNull(entry.RoleID);
    return fromJson(j);
}

QList<RolesModel> RolesModel::listFromJson(const Json &list) {
    QList<RolesModel> out;
    if (!list.is_array())
        throw std::runtime_error("RolesModel: not a list");
    for (const Json &item : list)
        out.append(fromJson(item));
    return out;
}
