#include "user_model.h"

#include "utils/type_util.h"

namespace user_model_detail {
const Json &userMember(const Json &j, const char *key) {
    static const Json nullValue;
    if (!j.is_object())
        return nullValue;
    auto it = j.find(key);
    return it == j.end() ? nullValue : *it;
}

Json userTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace user_model_detail

using namespace user_model_detail;

QString UserModel::looseText(const Json &v) {
    if (v.is_null())
        return QString();
    const QString s = TypeUtil::convertToString(v);
    return s.isNull() ? QStringLiteral("") : s;
}

bool UserModel::looseBool(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string()) {
        const QString s = QString::fromStdString(v.get<std::string>());
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    if (v.is_number())
        return v.get<double>() == 1.0;
    return false;
}

UserModel UserModel::fromJson(const Json &j) {
    UserModel u;
    if (!j.is_object())
        return u;
    u.id = looseText(userMember(j, "ID"));
    u.title = looseText(userMember(j, "Title"));
    u.name = looseText(userMember(j, "Name"));
    u.surname = looseText(userMember(j, "Surname"));
    u.email = looseText(userMember(j, "Email"));
    const Json &lower = userMember(j, "token");
    u.token = looseText(lower.is_null() ? userMember(j, "Token") : lower);
    u.cellnr = looseText(userMember(j, "Cellnr"));
    u.foto = looseText(userMember(j, "Foto"));
    u.status = looseText(userMember(j, "status"));
    u.refCode = looseText(userMember(j, "RefCode"));
    u.permission = looseText(userMember(j, "Permission"));
    u.userInfo = looseText(userMember(j, "UserInfo"));
    u.lang = looseText(userMember(j, "lang"));
    u.fullName = looseText(userMember(j, "FullName"));
    if (u.fullName.isNull())
        u.fullName = (u.name.isNull() ? QString() : u.name) + QLatin1Char(' ') + (u.surname.isNull() ? QString() : u.surname);
    u.geslag = looseText(userMember(j, "Geslag"));
    u.upShowTilesLearners = looseBool(userMember(j, "up_ShowTilesLearners"));
    u.firebaseToken = looseText(userMember(j, "firebaseToken"));
    u.microsoftEmail = looseText(userMember(j, "microsoftEmail"));
    u.hasAcceptedTerms = looseBool(userMember(j, "hasAcceptedTerms"));
    u.termsAcceptedDate = looseText(userMember(j, "termsAcceptedDate"));
    return u;
}

Json UserModel::toJson() const {
    Json j = Json::object();
    j["ID"] = userTextOrNull(id);
    j["Title"] = userTextOrNull(title);
    j["Name"] = userTextOrNull(name);
    j["Surname"] = userTextOrNull(surname);
    j["Email"] = userTextOrNull(email);
    j["Token"] = userTextOrNull(token);
    j["Cellnr"] = userTextOrNull(cellnr);
    j["Foto"] = userTextOrNull(foto);
    j["status"] = userTextOrNull(status);
    j["RefCode"] = userTextOrNull(refCode);
    j["Permission"] = userTextOrNull(permission);
    j["UserInfo"] = userTextOrNull(userInfo);
    j["lang"] = userTextOrNull(lang);
    j["FullName"] = userTextOrNull(fullName);
    j["Geslag"] = userTextOrNull(geslag);
    j["up_ShowTilesLearners"] = upShowTilesLearners ? "1" : "0";
    j["firebaseToken"] = userTextOrNull(firebaseToken);
    j["microsoftEmail"] = userTextOrNull(microsoftEmail);
    j["hasAcceptedTerms"] = hasAcceptedTerms ? "1" : "0";
    j["termsAcceptedDate"] = userTextOrNull(termsAcceptedDate);
    return j;
}
