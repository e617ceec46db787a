#include "route_access.h"

#include <QHash>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "core/di.h"
#include "nav/route.h"

namespace route_access_detail {
const QStringList admin{QStringLiteral("1")};
const QStringList staff{QStringLiteral("1"), QStringLiteral("2")};

RouteAccess::Rule rule(const QStringList &roles, QStringList viaMenu) { return RouteAccess::Rule{roles, std::move(viaMenu)}; }

const QHash<QString, RouteAccess::Rule> &rules() {
    static const QHash<QString, RouteAccess::Rule> table = [] {
        QHash<QString, RouteAccess::Rule> t;
        const auto own = [&](const char *route, const QStringList &roles, QStringList also = {}) {
            const QString name = QString::fromUtf8(route);
            also.prepend(name);
            t.insert(name, rule(roles, also));
        };
        // Granting rights and reviewing who holds them.
        own("/chooseAssignGroup", admin);
        own("/menuAssign", admin, {QStringLiteral("/chooseAssignGroup"), QStringLiteral("/allVerifiedUsers")});
        own("/panelConfig", admin, {QStringLiteral("/chooseAssignGroup")});
        own("/requestRoleAccept", admin);
        // Correcting the school's people.
        own("/roleManagement", admin);
        own("/allVerifiedUsers", admin);
        own("/EditUser", admin, {QStringLiteral("/accessControlAdminPage")});
        own("/EditLearner", staff);
        own("/principal-dashboard", admin);
        // Marks and assessments: staff only (parents have their own pages).
        for (const char *route : {"/MarkSetupPage", "/MarksPage", "/marksOverview", "/marksAnalytics", "/marksAuditLog"})
            own(route, staff);
        for (const char *route : {"/assessments/list", "/assessments/create", "/assessments/:id/learners",
                                  "/assessments/:assessmentId/mark/:learnerId", "/assessments/bulk-upload",
                                  "/assessments/scanning-station"})
            own(route, staff, {QStringLiteral("/assessments")});
        return t;
    }();
    return table;
}

bool menuGrants(const QList<MenuModel> &menu, const QStringList &routes, const ChannelsModel &school,
                const QList<RolesModel> &roles) {
    for (const MenuModel &entry : menu) {
        const QString target = QLatin1Char('/') + MenuAccess::pageTarget(entry);
        if (routes.contains(target) &&
            MenuAccess::checkIfGranted(entry, school.roleId, school.linkToUser, roles).kind == MenuAccess::Grant::Kind::Granted)
            return true;
        if (menuGrants(entry.displayMenu, routes, school, roles))
            return true;
    }
    return false;
}
} // namespace route_access_detail

const RouteAccess::Rule *RouteAccess::ruleFor(const QString &name) {
    const auto &t = route_access_detail::rules();
    const auto it = t.constFind(name);
    return it == t.constEnd() ? nullptr : &*it;
}

std::optional<QString> RouteAccess::refusal(const Rule &rule, const ChannelsModel &school, const QList<MenuModel> &menu,
                                            const QList<RolesModel> &roles) {
    if (rule.roles.contains(school.roleId.trimmed()))
        return std::nullopt;
    if (route_access_detail::menuGrants(menu, rule.viaMenu, school, roles))
        return std::nullopt;
    QStringList names;
    for (const RolesModel &r : roles)
        if (!r.RoleID.isNull() && rule.roles.contains(r.RoleID) && !r.RolDesc.isEmpty())
            names.append(r.RolDesc);
    if (names.isEmpty()) // the role catalogue is not loaded
        names = rule.roles.size() == 1 ? QStringList{QStringLiteral("Admin")} : QStringList{QStringLiteral("Admin"), QStringLiteral("Teacher")};
    return MenuAccess::permissionMessage(names);
}

std::optional<QString> RouteAccess::refusal(const RouteCtx &ctx) {
    const Rule *rule = ctx.entry ? ruleFor(ctx.entry->name) : nullptr;
    if (!rule)
        rule = ruleFor(ctx.builderKey); // a fallback page with a rule of its own
    if (!rule)
        return std::nullopt;
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        return refusal(*rule, ChannelsModel{}, {}, {});
    return refusal(*rule, c->selectedChannel.get(), c->menuList.get(), c->gAllRoles.get());
}
