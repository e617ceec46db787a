#include "channel_info_model.h"

#include "utils/type_util.h"
#include "utils/urls.h"

namespace channel_info_model_detail {
QString infoLooseTextOf(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return QString();
    const QString s = it->is_string() ? QString::fromStdString(it->get<std::string>()) : TypeUtil::textForm(*it);
    return s.isNull() ? QStringLiteral("") : s;
}
Json infoTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace channel_info_model_detail

using namespace channel_info_model_detail;

ChannelInfoModel ChannelInfoModel::fromJson(const Json &j) {
    ChannelInfoModel m;
    if (!j.is_object())
        return m;
    m.ID = infoLooseTextOf(j, "ID");
    m.SchoolName = infoLooseTextOf(j, "SchoolName");
    m.Contact = infoLooseTextOf(j, "Contact");
    m.Email = infoLooseTextOf(j, "Email");
    m.Active = infoLooseTextOf(j, "Active");
    if (auto it = j.find("Private"); it != j.end())
        m.Private = *it;
    if (auto it = j.find("StartDate"); it != j.end() && it->is_string())
        m.StartDate = TypeUtil::parseDateTime(*it);
    m.Tel = infoLooseTextOf(j, "Tel");
    const QString logo = infoLooseTextOf(j, "Logo");
    m.Logo = URLS::rewriteUrl(logo.isNull() ? QStringLiteral("") : logo);
    if (m.Logo.isNull())
        m.Logo = QStringLiteral("");
    m.Postal = infoLooseTextOf(j, "Postal");
    m.Physical = infoLooseTextOf(j, "Physical");
    m.Fax = infoLooseTextOf(j, "Fax");
    m.Map = infoLooseTextOf(j, "Map");
    m.Website = infoLooseTextOf(j, "Website");
    m.TypeChannel = infoLooseTextOf(j, "TypeChannel");
    m.veziziz_id = infoLooseTextOf(j, "veziziz_id");
    m.sh_long = infoLooseTextOf(j, "sh_long");
    m.sh_lat = infoLooseTextOf(j, "sh_lat");
    bool ok = false;
    const QString radius = infoLooseTextOf(j, "signin_radius");
    const int r = radius.toInt(&ok);
    m.signin_radius = ok ? r : 700;
    return m;
}

Json ChannelInfoModel::toJson() const {
    Json j = Json::object();
    j["ID"] = infoTextOrNull(ID);
    j["SchoolName"] = infoTextOrNull(SchoolName);
    j["Contact"] = infoTextOrNull(Contact);
    j["Email"] = infoTextOrNull(Email);
    j["Active"] = infoTextOrNull(Active);
    j["Private"] = Private;
    j["StartDate"] = StartDate && StartDate->isValid() ? Json(StartDate->toString(Qt::ISODateWithMs)) : Json();
    j["Tel"] = infoTextOrNull(Tel);
    j["Logo"] = infoTextOrNull(Logo);
    j["Postal"] = infoTextOrNull(Postal);
    j["Physical"] = infoTextOrNull(Physical);
    j["Fax"] = infoTextOrNull(Fax);
    j["Map"] = infoTextOrNull(Map);
    j["Website"] = infoTextOrNull(Website);
    j["TypeChannel"] = infoTextOrNull(TypeChannel);
    j["veziziz_id"] = infoTextOrNull(veziziz_id);
    j["sh_long"] = infoTextOrNull(sh_long);
    j["sh_lat"] = infoTextOrNull(sh_lat);
    j["signin_radius"] = signin_radius;
    return j;
}
