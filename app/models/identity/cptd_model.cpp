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

using namespace cptd_model_detail;

CptdModel CptdModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("CptdModel: not a map");
    CptdModel c;
    c.fullName = cptdStrictText(j, "fullName");
    c.RegKlas = cptdStrictText(j, "RegKlas");
    c.description = cptdStrictText(j, "description");
    const QString count = cptdStrictText(j, "count");
    c.count = count.isNull() ? QStringLiteral("0") : count;
    c.option = cptdStrictText(j, "option");
    c.tID = cptdStrictText(j, "tID");
    c.status = cptdStrictText(j, "status");
    c.statusDesc = cptdStrictText(j, "statusDesc");
    c.date = cptdStrictText(j, "date");
    const QString id = cptdStrictText(j, "ID");
    c.ID = id.isNull() ? QStringLiteral("") : id;
    return c;
}

Json CptdModel::toJson() const {
    Json j = Json::object();
    j["fullName"] = cptdTextOrNull(fullName);
    j["RegKlas"] = cptdTextOrNull(RegKlas);
    j["description"] = cptdTextOrNull(description);
    j["option"] = cptdTextOrNull(option);
    j["count"] = cptdTextOrNull(count);
    j["tID"] = cptdTextOrNull(tID);
    j["status"] = cptdTextOrNull(status);
    j["statusDesc"] = cptdTextOrNull(statusDesc);
    j["date"] = cptdTextOrNull(date);
    j["ID"] = cptdTextOrNull(ID);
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
