#include "join_channels_modal.h"

#include <stdexcept>

#include "core/console.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace join_channels_modal_detail {
QString joinTextFormOf(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return QString();
    const QString s = TypeUtil::textForm(*it);
    return s.isNull() ? QStringLiteral("") : s;
}
Json joinTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace join_channels_modal_detail

using namespace join_channels_modal_detail;

JoinChannelsModal JoinChannelsModal::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("JoinChannelsModal: not a map");
    JoinChannelsModal m;
    m.ID = joinTextFormOf(j, "ID");
    m.SchoolName = joinTextFormOf(j, "SchoolName");
    m.Contact = joinTextFormOf(j, "Contact");
    m.Email = joinTextFormOf(j, "Email");
    m.Active = joinTextFormOf(j, "Active");
    m.Private = joinTextFormOf(j, "Private");
    const QString start = joinTextFormOf(j, "StartDate");
    if (!start.isNull()) {
        const auto dt = TypeUtil::parseDateTime(Json(start));
        if (!dt)
            throw std::runtime_error("JoinChannelsModal: \"StartDate\" is not a date");
        m.StartDate = dt->date();
    }
    m.Tel = joinTextFormOf(j, "Tel");
    const QString logo = joinTextFormOf(j, "Logo");
    m.Logo = URLS::rewriteUrl(logo.isNull() ? QStringLiteral("") : logo);
    if (m.Logo.isNull())
        m.Logo = QStringLiteral("");
    m.Postal = joinTextFormOf(j, "Postal");
    m.Physical = joinTextFormOf(j, "Physical");
    m.Fax = joinTextFormOf(j, "Fax");
    m.Map = joinTextFormOf(j, "Map");
    m.Website = joinTextFormOf(j, "Website");
    m.TypeChannel = joinTextFormOf(j, "TypeChannel");
    m.RefCode = joinTextFormOf(j, "RefCode");
    m.veziziz_id = joinTextFormOf(j, "veziziz_id");
    m.country = joinTextFormOf(j, "country");
    m.org_type = joinTextFormOf(j, "org_type");
    return m;
}

Json JoinChannelsModal::toJson() const {
    Json j = Json::object();
    j["ID"] = joinTextOrNull(ID);
    j["SchoolName"] = joinTextOrNull(SchoolName);
    j["Contact"] = joinTextOrNull(Contact);
    j["Email"] = joinTextOrNull(Email);
    j["Active"] = joinTextOrNull(Active);
    j["Private"] = joinTextOrNull(Private);
    j["StartDate"] = StartDate && StartDate->isValid() ? Json(StartDate->toString(QStringLiteral("yyyy-MM-dd"))) : Json();
    j["Tel"] = joinTextOrNull(Tel);
    j["Logo"] = joinTextOrNull(Logo);
    j["Postal"] = joinTextOrNull(Postal);
    j["Physical"] = joinTextOrNull(Physical);
    j["Fax"] = joinTextOrNull(Fax);
    j["Map"] = joinTextOrNull(Map);
    j["Website"] = joinTextOrNull(Website);
    j["TypeChannel"] = joinTextOrNull(TypeChannel);
    j["RefCode"] = joinTextOrNull(RefCode);
    j["veziziz_id"] = joinTextOrNull(veziziz_id);
    j["country"] = joinTextOrNull(country);
    j["org_type"] = joinTextOrNull(org_type);
    return j;
}

QList<JoinChannelsModal> joinChannelsFromJsonList(const Json &list, const QString &label) {
    QList<JoinChannelsModal> out;
    if (!list.is_array())
        return out;
    for (const Json &item : list) {
        try {
            out.append(JoinChannelsModal::fromJson(item));
        } catch (const std::exception &e) {
            Console::line(label + QStringLiteral(": skipped a joinable school: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

Json joinChannelsToJsonList(const QList<JoinChannelsModal> &list) {
    Json a = Json::array();
    for (const auto &c : list)
        a.push_back(c.toJson());
    return a;
}
