#include "menu_model.h"

#include "models/record_fields.h"

namespace menu_model_detail {
void readChildren(const Json &v, MenuModel &m) {
    m.displayMenu = readList<MenuModel>(v, QStringLiteral("MenuModel.displayMenu"), OnBadItem::Fail);
}
Json writeChildren(const MenuModel &m) { return writeList(m.displayMenu); }
} // namespace menu_model_detail

const RecordFields<MenuModel> &MenuModel::fields() {
    using M = MenuModel;
    using namespace menu_model_detail;
    static const RecordFields<M> table("MenuModel", NotAMap::Throw, {
        {"ID", &M::ID, As::Text},
        {"Naam", &M::Naam, As::Text},
        {"IdNaam", &M::IdNaam, As::Text},
        {"pageName", &M::pageName, As::Text},
        {"Parent", &M::Parent, As::Text},
        {"needRole", &M::needRole, As::Text},
        {"overrideRole", &M::overrideRole, As::Text},
        {"override", &M::override_, As::Text},
        {"help_url", &M::help_url, As::Text},
        {"help_url_path", &M::help_url_path, As::Text},
        {"icon_int", &M::icon_int, As::IntElseAbsent},
        {"mStatus", &M::mStatus, As::Text},
        {"displayMenu", readChildren, writeChildren},
    });
    return table;
}

MenuModel MenuModel::fromJson(const Json &j) { return fields().read(j); }
Json MenuModel::toJson() const { return fields().write(*this); }
