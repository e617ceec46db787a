#pragma once
// Rules of the server-driven menu shared by the menu page, the drawer and the home screen: who
// may open an entry, where it leads, its glyph and colours, the grid's columns and the home tabs
// of a role.
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/home/menu_model.h"
#include "models/home/recent_action_model.h"
#include "models/identity/roles_model.h"

namespace MenuAccess {
struct Grant {
    enum class Kind { Granted, Denied, Relink };
    Kind kind = Kind::Granted;
    QStringList roleNames; // Denied: descriptions of the roles that may open it, in catalogue order
    QString roleId;        // Relink: the matching role
};
// Role "1" and an empty needRole open everything; otherwise one of the user's roles (roleId split
// at ",") must be one of needRole's comma-separated parts (not trimmed) and the user must be
// linked to a record in the school.
Grant checkIfGranted(const MenuModel &entry, const QString &roleId, const QString &linkToUser,
                     const QList<RolesModel> &roles);
// "You need a permission of " (in the language in force) + each name followed by ",".
QString permissionMessage(const QStringList &names);

// The route an entry opens: its pageName without one leading "/" (empty: none).
QString pageTarget(const MenuModel &entry);
// The Material Icons code point to draw: icon_int inside 0xE000..0xF8FF, else the folder 0xE2C7.
char16_t iconCodePoint(std::optional<int> iconInt);
struct Colors {
    QColor bg;
    QColor icon;
};
// One of ten colour pairs, chosen by a stable hash of the name.
Colors menuItemColors(const QString &name);
// Tiles per row for a window width: 5 above 600, 4 above 490, 3 above 370, else 2.
int menuColumns(double width);
// Sorts by name, by character codes (capitals first).
void sortByName(QList<MenuModel> &list);

// The recent action a tapped entry leaves, and the entry a recent action stands for.
QString actionIdOf(const MenuModel &entry);
RecentActionModel recentActionFor(const MenuModel &entry, const QDateTime &at);
std::optional<MenuModel> entryForAction(const QList<MenuModel> &menu, const QString &actionId);
} // namespace MenuAccess

namespace HomeTabs {
enum class Tab { News, ParentsPanel, TeachersPanel, LearnersPanel, DriverPanel, Polls, Menu, Contact };
// The school's roleId split at ",", empty parts and "0" dropped.
QStringList rolesOf(const QString &roleId);
bool showsPolls(const QStringList &roles);
// The home screen's tabs in order: news, the role panel (if any), polls (if any), menu, contact.
QList<Tab> tabsFor(const QStringList &roles);
} // namespace HomeTabs
