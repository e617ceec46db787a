#pragma once
// Who may open the pages meant for a role of the school. The navigator asks before a route's
// binding runs and its page is built, so a refused page loads and sends nothing; the user sees
// why instead.
//
// A rule names the roles of the selected school that may open its route, and the menu routes
// whose grant opens it too: a school's own menu can give such a page to a role of its own (a
// secretary given "Verified Users"), and that grant is honoured.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/channels/channels_model.h"
#include "models/home/menu_model.h"
#include "models/identity/roles_model.h"

struct RouteCtx;

namespace RouteAccess {
struct Rule {
    QStringList roles;   // role ids of the selected school
    QStringList viaMenu; // routes of menu entries whose grant opens it too
};

// The rule of a route entry or builder key, or null when anyone may open it.
const Rule *ruleFor(const QString &name);

// Null when allowed, else the message to show ("You need a permission of Administrator,").
std::optional<QString> refusal(const Rule &rule, const ChannelsModel &school, const QList<MenuModel> &menu,
                               const QList<RolesModel> &roles);

// The same for a navigation, against the selected school of the channel controller.
std::optional<QString> refusal(const RouteCtx &ctx);

// The name the selected school's menu gives the page of a navigation (empty when its menu has no
// entry for it).
QString menuName(const RouteCtx &ctx);
} // namespace RouteAccess
