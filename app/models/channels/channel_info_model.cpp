/*
 * Reads a school profile leniently from a JSON map and writes it back under the same keys. Text
 * passes through infoLooseTextOf on the way in and infoTextOrNull on the way out, and the two
 * agree that a null QString means absent while an empty one is a real value. The logo, the start
 * date and the sign-in radius have their own handling, with defaults where the input is unusable.
 */
#include "channel_info_model.h"

#include "utils/type_util.h"
#include "utils/urls.h"

namespace channel_info_model_detail {
// Accepts a value of another kind by taking its text form. Only a missing key or a JSON null
// yields a null QString; a null that comes out of the conversion itself is turned into "", so that
// a present value is not later written as absent.
QString infoLooseTextOf(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return QString();
    const QString s = it->is_string() ? QString::fromStdString(it->get<std::string>()) : TypeUtil::textForm(*it);
    return s.isNull() ? QStringLiteral("") : s;
}
Json infoTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace channel_info_model_detail

ChannelInfoModel ChannelInfoModel::fromJson(const Json &j) {
    ChannelInfoModel m;
    if (!j.is_object())
        return m;
    m.ID = channel_info_model_detail::infoLooseTextOf(j, "ID");
    m.SchoolName = channel_info_model_detail::infoLooseTextOf(j, "SchoolName");
    m.Contact = channel_info_model_detail::infoLooseTextOf(j, "Contact");
    m.Email = channel_info_model_detail::infoLooseTextOf(j, "Email");
    m.Active = channel_info_model_detail::infoLooseTextOf(j, "Active");
    // Copied without conversion, so its JSON type survives toJson. A missing key leaves the
    // default null value.
    if (auto it = j.find("Private"); it != j.end())
        m.Private = *it;
    // A value that is not a string is skipped, which leaves the date unset instead of failing the
    // record.
    if (auto it = j.find("StartDate"); it != j.end() && it->is_string())
        m.StartDate = TypeUtil::parseDateTime(*it);
    m.Tel = channel_info_model_detail::infoLooseTextOf(j, "Tel");
    const QString logo = channel_info_model_detail::infoLooseTextOf(j, "Logo");
    // rewriteUrl is handed "" for an absent logo, and a null result is replaced too, so the field
    // is non-null whichever way it was reached.
    m.Logo = URLS::rewriteUrl(logo.isNull() ? QStringLiteral("") : logo);
    if (m.Logo.isNull())
        m.Logo = QStringLiteral("");
    m.Postal = channel_info_model_detail::infoLooseTextOf(j, "Postal");
    m.Physical = channel_info_model_detail::infoLooseTextOf(j, "Physical");
    m.Fax = channel_info_model_detail::infoLooseTextOf(j, "Fax");
    m.Map = channel_info_model_detail::infoLooseTextOf(j, "Map");
    m.Website = channel_info_model_detail::infoLooseTextOf(j, "Website");
    m.TypeChannel = channel_info_model_detail::infoLooseTextOf(j, "TypeChannel");
    m.veziziz_id = channel_info_model_detail::infoLooseTextOf(j, "veziziz_id");
    m.sh_long = channel_info_model_detail::infoLooseTextOf(j, "sh_long");
    m.sh_lat = channel_info_model_detail::infoLooseTextOf(j, "sh_lat");
    bool ok = false;
    const QString radius = channel_info_model_detail::infoLooseTextOf(j, "signin_radius");
    const int r = radius.toInt(&ok);
    // A missing key gives a null text, which does not parse, so it lands on 700 just as "abc" or
    // "12.5" does. "50" gives 50, and "0" is kept as 0 because only the parse is checked, not the
    // range.
    m.signin_radius = ok ? r : 700;
    return m;
}

Json ChannelInfoModel::toJson() const {
    Json j = Json::object();
    j["ID"] = channel_info_model_detail::infoTextOrNull(ID);
    j["SchoolName"] = channel_info_model_detail::infoTextOrNull(SchoolName);
    j["Contact"] = channel_info_model_detail::infoTextOrNull(Contact);
    j["Email"] = channel_info_model_detail::infoTextOrNull(Email);
    j["Active"] = channel_info_model_detail::infoTextOrNull(Active);
    j["Private"] = Private;
    // An unset date and an invalid one are both written as null.
    j["StartDate"] = StartDate && StartDate->isValid() ? Json(StartDate->toString(Qt::ISODateWithMs)) : Json();
    j["Tel"] = channel_info_model_detail::infoTextOrNull(Tel);
    j["Logo"] = channel_info_model_detail::infoTextOrNull(Logo);
    j["Postal"] = channel_info_model_detail::infoTextOrNull(Postal);
    j["Physical"] = channel_info_model_detail::infoTextOrNull(Physical);
    j["Fax"] = channel_info_model_detail::infoTextOrNull(Fax);
    j["Map"] = channel_info_model_detail::infoTextOrNull(Map);
    j["Website"] = channel_info_model_detail::infoTextOrNull(Website);
    j["TypeChannel"] = channel_info_model_detail::infoTextOrNull(TypeChannel);
    j["veziziz_id"] = channel_info_model_detail::infoTextOrNull(veziziz_id);
    j["sh_long"] = channel_info_model_detail::infoTextOrNull(sh_long);
    j["sh_lat"] = channel_info_model_detail::infoTextOrNull(sh_lat);
    j["signin_radius"] = signin_radius;
    return j;
}
