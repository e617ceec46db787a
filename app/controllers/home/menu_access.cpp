/*
 * Works out access, route, look and recent-action id of menu entries, and which tabs a home screen
 * shows, from values passed in and without keeping state. Role texts are split at commas and
 * compared as whole strings. HomeTabs::rolesOf cleans the user's role text for checkIfGranted, and
 * the tab functions expect a list that is already split. An action id made by actionIdOf is turned
 * back into its entry by entryForAction, which builds the ids again and compares.
 */
#include "menu_access.h"

#include <algorithm>
#include <cstdlib>

#include "l10n/app_localizations.h"

MenuAccess::Grant MenuAccess::checkIfGranted(const MenuModel &entry, const QString &roleId, const QString &linkToUser,
                                             const QList<RolesModel> &roles) {
    Grant g;
    // A user may hold several roles at a school ("3,2": a parent who teaches there); any of them
    // that the entry names opens it, as any role "1" opens everything.
    const QStringList mine = HomeTabs::rolesOf(roleId);
    // Comes before the link test, so role "1" and entries without a needed role are granted even
    // to a user with no linked record.
    if (mine.contains(QStringLiteral("1")) || entry.needRole.isEmpty())
        return g;
    const QStringList parts = entry.needRole.split(QLatin1Char(','));
    // Searches in the order of the user's own roles: "3,2" against a needRole of "2,3" finds "3",
    // and that is the role a Relink names. Whole parts are compared, so "12" does not match "2".
    const auto match = std::find_if(mine.begin(), mine.end(), [&parts](const QString &r) { return parts.contains(r); });
    if (match == mine.end()) {
        g.kind = Grant::Kind::Denied;
        // Null ids are skipped, while a null description still adds an empty name, so each
        // matching catalogue role has its place in the list.
        for (const RolesModel &r : roles)
            if (!r.RoleID.isNull() && parts.contains(r.RoleID))
                g.roleNames.append(r.RolDesc.isNull() ? QString() : r.RolDesc);
        return g;
    }
    // Tested only after a role matched, so a user without a fitting role is told Denied and not
    // asked to link.
    if (linkToUser.isEmpty()) {
        g.kind = Grant::Kind::Relink;
        g.roleId = *match;
    }
    return g;
}

QString MenuAccess::permissionMessage(const QStringList &names) {
    QString roles;
    for (const QString &n : names)
        roles += n + QLatin1Char(',');
    return AppLocalizations::of().needPermission(roles);
}

QString MenuAccess::pageTarget(const MenuModel &entry) {
    QString page = entry.pageName.isNull() ? QString() : entry.pageName;
    if (page.startsWith(QLatin1Char('/')))
        page.remove(0, 1);
    return page;
}

char16_t MenuAccess::iconCodePoint(std::optional<int> iconInt) {
    // Both ends of the range count, and every value in it fits the 16 bits of char16_t.
    if (iconInt && *iconInt >= 0xE000 && *iconInt <= 0xF8FF)
        return char16_t(*iconInt);
    return char16_t(0xE2C7);
}

MenuAccess::Colors MenuAccess::menuItemColors(const QString &name) {
    static const QRgb table[10][2] = {{0xFFE3F2FD, 0xFF1565C0}, {0xFFE8F5E9, 0xFF2E7D32}, {0xFFFFF3E0, 0xFFE65100},
                                      {0xFFF3E5F5, 0xFF7B1FA2}, {0xFFE0F7FA, 0xFF00838F}, {0xFFFCE4EC, 0xFFC62828},
                                      {0xFFFFF8E1, 0xFFF9A825}, {0xFFE8EAF6, 0xFF283593}, {0xFFE0F2F1, 0xFF00695C},
                                      {0xFFFBE9E7, 0xFFBF360C}};
    // FNV-1a over the UTF-16 code units: the same name keeps its colours in every run.
    quint32 h = 2166136261u;
    for (QChar c : name) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    // The hash is read as signed and widened before abs, as the lowest 32-bit value has no
    // positive counterpart in 32 bits. An empty name leaves the start value, which reads as
    // -2128831035 and so picks index 5.
    const int index = int(std::abs(qint64(qint32(h))) % 10);
    return Colors{QColor::fromRgba(table[index][0]), QColor::fromRgba(table[index][1])};
}

int MenuAccess::menuColumns(double width) {
    // The limits are exclusive: a width of exactly 600 gives 4 columns.
    if (width > 600)
        return 5;
    if (width > 490)
        return 4;
    if (width > 370)
        return 3;
    return 2;
}

void MenuAccess::sortByName(QList<MenuModel> &list) {
    // Entries with equal names keep the order they came in.
    std::stable_sort(list.begin(), list.end(), [](const MenuModel &a, const MenuModel &b) { return a.Naam < b.Naam; });
}

QString MenuAccess::actionIdOf(const MenuModel &entry) {
    // The page name goes in with its leading "/", unlike in pageTarget: "/news" gives
    // "menu_/news". The name stands in only when pageName is null, not when it is empty.
    return QStringLiteral("menu_") + (entry.pageName.isNull() ? entry.Naam : entry.pageName);
}

RecentActionModel MenuAccess::recentActionFor(const MenuModel &entry, const QDateTime &at) {
    RecentActionModel a;
    a.actionId = actionIdOf(entry);
    a.panelSource = QStringLiteral("menu");
    a.label = entry.Naam.isNull() ? QStringLiteral("Unknown") : entry.Naam;
    a.iconName = entry.icon_int ? QString::number(*entry.icon_int) : QStringLiteral("apps");
    a.timestamp = at;
    return a;
}

std::optional<MenuModel> MenuAccess::entryForAction(const QList<MenuModel> &menu, const QString &actionId) {
    // A category is tested before its children, and the first match wins when entries share an id.
    // Only one level of children is searched.
    for (const MenuModel &category : menu) {
        if (actionIdOf(category) == actionId)
            return category;
        for (const MenuModel &child : category.displayMenu)
            if (actionIdOf(child) == actionId)
                return child;
    }
    return std::nullopt;
}

QStringList HomeTabs::rolesOf(const QString &roleId) {
    QStringList out;
    for (const QString &part : roleId.split(QLatin1Char(',')))
        if (!part.isEmpty() && part != QLatin1String("0"))
            out.append(part);
    return out;
}

bool HomeTabs::showsPolls(const QStringList &roles) {
    return roles.contains(QStringLiteral("3")) || roles.contains(QStringLiteral("2")) || roles.contains(QStringLiteral("1"));
}

QList<HomeTabs::Tab> HomeTabs::tabsFor(const QStringList &roles) {
    QList<Tab> tabs{Tab::News};
    // One panel at most, by precedence: roles 3 and 2 together give News, ParentsPanel, Polls,
    // Menu, Contact, without the teachers panel.
    if (roles.contains(QStringLiteral("3")))
        tabs.append(Tab::ParentsPanel);
    else if (roles.contains(QStringLiteral("2")) || roles.contains(QStringLiteral("1")))
        tabs.append(Tab::TeachersPanel);
    else if (roles.contains(QStringLiteral("4")))
        tabs.append(Tab::LearnersPanel);
    else if (roles.contains(QStringLiteral("9")))
        tabs.append(Tab::DriverPanel);
    if (showsPolls(roles))
        tabs.append(Tab::Polls);
    tabs.append(Tab::Menu);
    tabs.append(Tab::Contact);
    return tabs;
}
