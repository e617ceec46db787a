#include "cptd_model.h"

#include <stdexcept>

namespace cptd_model_detail {
QString cptdStrictText(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return QString();
    if (!it->is_string())
        throw std::runtime_error(std::string("CptdModel: \"") + key + "\" is not a text");
    const QString s = QString::fromStdString(it->get<std::string>());
    return s.isNull() ? QStringLiteral("") : s;
}

Json cptdTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace cptd_model_detail

CptdModel CptdModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("CptdModel: not a map");
    CptdModel c;
    c.fullName = cptd_model_detail::cptdStrictText(j, "fullName");
    c.RegKlas = cptd_model_detail::cptdStrictText(j, "RegKlas");
    c.description = cptd_model_detail::cptdStrictText(j, "description");
    const QString count = cptd_model_detail::cptdStrictText(j, "count");
    c.count = count.isNull() ? QStringLiteral("0") : count;
    c.option = cptd_model_detail::cptdStrictText(j, "option");
    c.tID = cptd_model_detail::cptdStrictText(j, "tID");
    c.status = cptd_model_detail::cptdStrictText(j, "status");
    c.statusDesc = cptd_model_detail::cptdStrictText(j, "statusDesc");
    c.date = cptd_model_detail::cptdStrictText(j, "date");
    const QString id = cptd_model_detail::cptdStrictText(j, "ID");
    c.ID = id.isNull() ? QStringLiteral("") : id;
    return c;
}

Json CptdModel::toJson() const {
    Json j = Json::object();
    j["fullName"] = cptd_model_detail::cptdTextOrNull(fullName);
    j["RegKlas"] = cptd_model_detail::cptdTextOrNull(RegKlas);
    j["description"] = cptd_model_detail::cptdTextOrNull(description);
    j["option"] = cptd_model_detail::cptdTextOrNull(option);
    j["count"] = cptd_model_detail::cptdTextOrNull(count);
    j["tID"] = cptd_model_detail::cptdTextOrNull(tID);
    j["status"] = cptd_model_detail::cptdTextOrNull(status);
    j["statusDesc"] = cptd_model_detail::cptdTextOrNull(statusDesc);
    j["date"] = cptd_model_detail::cptdTextOrNull(date);
    j["ID"] = cptd_model_detail::cptdTextOrNull(ID);
    return j;
}

QList<CptdModel> CptdModel::listFromJson(const Json &list) {
    if (!list.is_array())
        throw std::runtime_error("CptdModel: not a list");
    QList<CptdModel> out;
    for (const Json &item : list)
        out.append(fromJson(item));
    return out;
}
