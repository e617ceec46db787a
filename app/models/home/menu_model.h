#pragma once
// One entry of a school's server-driven menu; categories carry their children in displayMenu.
// Fields named after their keys; a null QString is an absent value.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

struct MenuModel {
    QString ID;
    QString Naam = QStringLiteral("");
    QString IdNaam;
    QString Parent;
    QString pageName;
    QString needRole = QStringLiteral("");
    QString overrideRole = QStringLiteral("");
    QString override_ = QStringLiteral("0"); // "override"
    QString help_url = QStringLiteral("");
    QString help_url_path = QStringLiteral("");
    QString mStatus = QStringLiteral("");
    std::optional<int> icon_int = 58055;     // folder glyph by default
    QList<MenuModel> displayMenu;

    static MenuModel fromJson(const Json &j); // throws std::runtime_error when a child is not a map
    Json toJson() const;

    bool operator==(const MenuModel &o) const = default;
};

QList<MenuModel> menusFromJsonList(const Json &list); // throws when an item is not a map
Json menusToJsonList(const QList<MenuModel> &list);
