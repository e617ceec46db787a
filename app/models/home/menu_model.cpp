#include "menu_model.h"

#include <stdexcept>

#include "utils/type_util.h"

namespace menu_model_detail {
QString menuTextOf(const Json &j, const char *key, const QString &def) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return def;
    const QString s = TypeUtil::textForm(*it);
    return s.isNull() ? QStringLiteral("") : s;
}
Json menuTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace menu_model_detail

MenuModel MenuModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("MenuModel: not a map");
    MenuModel m;
    m.ID = menu_model_detail::menuTextOf(j, "ID", QString());
    m.Naam = menu_model_detail::menuTextOf(j, "Naam", QStringLiteral(""));
    m.IdNaam = menu_model_detail::menuTextOf(j, "IdNaam", QString());
    m.Parent = menu_model_detail::menuTextOf(j, "Parent", QString());
    m.pageName = menu_model_detail::menuTextOf(j, "pageName", QString());
    m.needRole = menu_model_detail::menuTextOf(j, "needRole", QStringLiteral(""));
    m.overrideRole = menu_model_detail::menuTextOf(j, "overrideRole", QStringLiteral(""));
    m.override_ = menu_model_detail::menuTextOf(j, "override", QStringLiteral("0"));
    m.help_url = menu_model_detail::menuTextOf(j, "help_url", QStringLiteral(""));
    m.help_url_path = menu_model_detail::menuTextOf(j, "help_url_path", QStringLiteral(""));
    m.mStatus = menu_model_detail::menuTextOf(j, "mStatus", QStringLiteral(""));
    auto icon = j.find("icon_int");
    if (icon == j.end() || icon->is_null()) {
        m.icon_int = 58055;
    } else if (icon->is_number_integer()) {
        m.icon_int = icon->get<int>();
    } else if (icon->is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(icon->get<std::string>()).trimmed().toInt(&ok);
        m.icon_int = ok ? std::optional<int>(n) : std::nullopt;
    } else {
        m.icon_int = std::nullopt;
    }
    auto children = j.find("displayMenu");
    if (children != j.end() && !children->is_null())
        m.displayMenu = menusFromJsonList(*children);
    return m;
}

Json MenuModel::toJson() const {
    Json j = Json::object();
    j["ID"] = menu_model_detail::menuTextOrNull(ID);
    j["Naam"] = menu_model_detail::menuTextOrNull(Naam);
    j["IdNaam"] = menu_model_detail::menuTextOrNull(IdNaam);
    j["pageName"] = menu_model_detail::menuTextOrNull(pageName);
    j["Parent"] = menu_model_detail::menuTextOrNull(Parent);
    j["needRole"] = menu_model_detail::menuTextOrNull(needRole);
    j["overrideRole"] = menu_model_detail::menuTextOrNull(overrideRole);
    j["override"] = menu_model_detail::menuTextOrNull(override_);
    j["help_url"] = menu_model_detail::menuTextOrNull(help_url);
    j["help_url_path"] = menu_model_detail::menuTextOrNull(help_url_path);
    j["icon_int"] = icon_int ? Json(*icon_int) : Json();
    j["mStatus"] = menu_model_detail::menuTextOrNull(mStatus);
    j["displayMenu"] = menusToJsonList(displayMenu);
    return j;
}

QList<MenuModel> menusFromJsonList(const Json &list) {
    if (!list.is_array())
        throw std::runtime_error("MenuModel: displayMenu is not a list");
    QList<MenuModel> out;
    for (const Json &item : list)
        out.append(MenuModel::fromJson(item));
    return out;
}

Json menusToJsonList(const QList<MenuModel> &list) {
    Json a = Json::array();
    for (const auto &m : list)
        a.push_back(m.toJson());
    return a;
}
