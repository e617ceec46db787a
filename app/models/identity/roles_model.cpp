/*
 * Converts role records strictly: a key may hold a text, null or nothing, and one wrong value
 * fails the record. The two helpers mirror each other, with a null QString standing for an absent
 * value in both directions. Catalogue entries and whole lists also pass through fromJson, so the
 * same checks apply on each way in.
 */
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
    // A text that is present but empty must not end up null, or toJson would write it as JSON null
    // and the difference from an absent key would be lost.
    return s.isNull() ? QStringLiteral("") : s;
}

Json rolesTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace roles_model_detail

RolesModel RolesModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("RolesModel: not a map");
    RolesModel r;
    r.RolDesc = roles_model_detail::rolesStrictText(j, "RolDesc");
    r.RoleID = roles_model_detail::rolesStrictText(j, "RoleID");
    r.uPermissionID = roles_model_detail::rolesStrictText(j, "uPermissionID");
    r.UID = roles_model_detail::rolesStrictText(j, "UID");
    r.Name = roles_model_detail::rolesStrictText(j, "Name");
    r.Surname = roles_model_detail::rolesStrictText(j, "Surname");
    r.Email = roles_model_detail::rolesStrictText(j, "Email");
    r.Status = roles_model_detail::rolesStrictText(j, "Status");
    r.canRequest = roles_model_detail::rolesStrictText(j, "canRequest");
    return r;
}

Json RolesModel::toJson() const {
    Json j = Json::object();
    j["RolDesc"] = roles_model_detail::rolesTextOrNull(RolDesc);
    j["RoleID"] = roles_model_detail::rolesTextOrNull(RoleID);
    j["uPermissionID"] = roles_model_detail::rolesTextOrNull(uPermissionID);
    j["UID"] = roles_model_detail::rolesTextOrNull(UID);
    j["Name"] = roles_model_detail::rolesTextOrNull(Name);
    j["Surname"] = roles_model_detail::rolesTextOrNull(Surname);
    j["Email"] = roles_model_detail::rolesTextOrNull(Email);
    j["Status"] = roles_model_detail::rolesTextOrNull(Status);
    j["canRequest"] = roles_model_detail::rolesTextOrNull(canRequest);
    return j;
}

// Goes through a two-key map and fromJson, so the other seven fields come out null, as they do for
// a record that lacks those keys.
RolesModel RolesModel::fromCatalogue(const RolesAllModel &entry) {
    Json j = Json::object();
    j["RolDesc"] = roles_model_detail::rolesTextOrNull(entry.RolDesc);
    j["RoleID"] = roles_model_detail::rolesTextOrNull(entry.RoleID);
    return fromJson(j);
}

// Keeps the order of the list. An empty list gives an empty result, while one bad item throws and
// no partial list is returned.
QList<RolesModel> RolesModel::listFromJson(const Json &list) {
    QList<RolesModel> out;
    if (!list.is_array())
        throw std::runtime_error("RolesModel: not a list");
    for (const Json &item : list)
        out.append(fromJson(item));
    return out;
}
