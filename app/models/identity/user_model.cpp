/*
 * Reads a user record tolerantly and writes it back under the backend's keys. Each member is
 * looked up by userMember, which answers null for a missing key, and then passes through looseText
 * or looseBool, so no field needs its own error handling. Absent texts stay null QStrings from
 * reading through to writing.
 */
#include "user_model.h"

#include "utils/type_util.h"

namespace user_model_detail {
// Returns a reference, either into j or to one shared null value, so nothing is copied. The result
// must not outlive j.
const Json &userMember(const Json &j, const char *key) {
    static const Json nullValue;
    if (!j.is_object())
        return nullValue;
    auto it = j.find(key);
    return it == j.end() ? nullValue : *it;
}

Json userTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace user_model_detail

// Null in gives a null QString; any other value gives a non-null text, even when its conversion is
// empty. Callers rely on this to tell absent from empty.
QString UserModel::looseText(const Json &v) {
    if (v.is_null())
        return QString();
    const QString s = TypeUtil::convertToString(v);
    return s.isNull() ? QStringLiteral("") : s;
}

// True for true, the number 1, "1" and "true" in any letter case. Everything else is false,
// including 2, "yes", null and nested values.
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
    u.id = looseText(user_model_detail::userMember(j, "ID"));
    u.title = looseText(user_model_detail::userMember(j, "Title"));
    u.name = looseText(user_model_detail::userMember(j, "Name"));
    u.surname = looseText(user_model_detail::userMember(j, "Surname"));
    u.email = looseText(user_model_detail::userMember(j, "Email"));
    const Json &lower = user_model_detail::userMember(j, "token");
    // The lower-case key wins whenever it is not null, even if it holds an empty text; "Token" is
    // only the fallback. Writing uses "Token" alone.
    u.token = looseText(lower.is_null() ? user_model_detail::userMember(j, "Token") : lower);
    u.cellnr = looseText(user_model_detail::userMember(j, "Cellnr"));
    u.foto = looseText(user_model_detail::userMember(j, "Foto"));
    u.status = looseText(user_model_detail::userMember(j, "status"));
    u.refCode = looseText(user_model_detail::userMember(j, "RefCode"));
    u.permission = looseText(user_model_detail::userMember(j, "Permission"));
    u.userInfo = looseText(user_model_detail::userMember(j, "UserInfo"));
    u.lang = looseText(user_model_detail::userMember(j, "lang"));
    u.fullName = looseText(user_model_detail::userMember(j, "FullName"));
    // Must run after name and surname are read. Only an absent "FullName" is built from them, such
    // as "Ann" and "Smith" giving "Ann Smith"; an empty one that was sent is kept.
    if (u.fullName.isNull())
        u.fullName = (u.name.isNull() ? QString() : u.name) + QLatin1Char(' ') + (u.surname.isNull() ? QString() : u.surname);
    u.geslag = looseText(user_model_detail::userMember(j, "Geslag"));
    u.upShowTilesLearners = looseBool(user_model_detail::userMember(j, "up_ShowTilesLearners"));
    u.firebaseToken = looseText(user_model_detail::userMember(j, "firebaseToken"));
    u.microsoftEmail = looseText(user_model_detail::userMember(j, "microsoftEmail"));
    u.hasAcceptedTerms = looseBool(user_model_detail::userMember(j, "hasAcceptedTerms"));
    u.termsAcceptedDate = looseText(user_model_detail::userMember(j, "termsAcceptedDate"));
    return u;
}

Json UserModel::toJson() const {
    Json j = Json::object();
    j["ID"] = user_model_detail::userTextOrNull(id);
    j["Title"] = user_model_detail::userTextOrNull(title);
    j["Name"] = user_model_detail::userTextOrNull(name);
    j["Surname"] = user_model_detail::userTextOrNull(surname);
    j["Email"] = user_model_detail::userTextOrNull(email);
    j["Token"] = user_model_detail::userTextOrNull(token);
    j["Cellnr"] = user_model_detail::userTextOrNull(cellnr);
    j["Foto"] = user_model_detail::userTextOrNull(foto);
    j["status"] = user_model_detail::userTextOrNull(status);
    j["RefCode"] = user_model_detail::userTextOrNull(refCode);
    j["Permission"] = user_model_detail::userTextOrNull(permission);
    j["UserInfo"] = user_model_detail::userTextOrNull(userInfo);
    j["lang"] = user_model_detail::userTextOrNull(lang);
    j["FullName"] = user_model_detail::userTextOrNull(fullName);
    j["Geslag"] = user_model_detail::userTextOrNull(geslag);
    // Written as a text, which looseBool reads back to the same truth value.
    j["up_ShowTilesLearners"] = upShowTilesLearners ? "1" : "0";
    j["firebaseToken"] = user_model_detail::userTextOrNull(firebaseToken);
    j["microsoftEmail"] = user_model_detail::userTextOrNull(microsoftEmail);
    j["hasAcceptedTerms"] = hasAcceptedTerms ? "1" : "0";
    j["termsAcceptedDate"] = user_model_detail::userTextOrNull(termsAcceptedDate);
    return j;
}
