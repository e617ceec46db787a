#pragma once
// One entry of a school's server-driven menu; categories carry their children in displayMenu.
// Fields named after their keys; a null QString is an absent value.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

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

    static const RecordFields<MenuModel> &fields();
    // Throws RecordError when the value, or a child, is not a map, or displayMenu is not a list.
    static MenuModel fromJson(const Json &j);
    Json toJson() const;

    bool operator==(const MenuModel &o) const = default;
};
