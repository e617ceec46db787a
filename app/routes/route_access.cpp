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
        // The assessment dashboard lists the school's assessments; the menu may offer it to others.
        own("/assessments", staff);
        for (const char *route : {"/assessments/list", "/assessments/create", "/assessments/:id/learners",
                                  "/assessments/:assessmentId/mark/:learnerId", "/assessments/bulk-upload",
                                  "/assessments/scanning-station", "/assessments/cloud-setup"})
            own(route, staff, {QStringLiteral("/assessments")});
        // The school's books and fee administration: administrators, or whoever the school's menu
        // gives one of the finance pages to (each hub opens the others).
        const QStringList financeHubs{QStringLiteral("/accounting_dashboard"), QStringLiteral("/fees_admin_dashboard"),
                                      QStringLiteral("/fees_invoice_templates"), QStringLiteral("/fees_bulk_invoice_wizard"),
                                      QStringLiteral("/fees_uninvoiced_learners"), QStringLiteral("/fees_statement_generator"),
                                      QStringLiteral("/fees_family_accounts"), QStringLiteral("/admin/reports/fees")};
        for (const char *route :
             {"/accounting_dashboard", "/accounting_chart_of_accounts", "/accounting_journal_entries",
              "/accounting_gl_transactions", "/accounting_bank_accounts", "/accounting_bank_reconciliation",
              "/accounting_debtors_dashboard", "/accounting_age_analysis", "/accounting_balance_sheet",
              "/accounting_income_statement", "/accounting_trial_balance", "/accounting_vat_report",
              "/accounting_year_end", "/fees_admin_dashboard", "/fees_admin_aging", "/fees_admin_categories",
              "/fees_admin_collections", "/fees_admin_discounts", "/fees_admin_exemptions", "/fees_admin_payment_plans",
              "/fees_admin_payments", "/fees_admin_reminders", "/fees_admin_reports", "/fees_admin_settings",
              "/fees_admin_structures", "/fees_bank_import", "/fees_sage_import", "/fees_invoice_templates",
              "/fees_bulk_invoice_wizard", "/fees_uninvoiced_learners", "/fees_statement_generator",
              "/fees_family_accounts", "/manual_payments_admin", "/admin/reports/fees"})
            own(route, admin, financeHubs);
        // The school's menu offers the setup to teachers as well.
        own("/accounting_setup_wizard", staff, financeHubs);
        // The gym entrance's member search and visits: whoever the menu gives it to.
        own("/accessControlAdminPage", admin);
        // Every learner of the school and the school's activities: staff.
        own("/LearnerManagementPage", staff);
        // A class's roll call, timetable and the teacher's own pages: staff, or a role the menu
        // gives the class pages to (a coach's team).
        const QStringList classPages{QStringLiteral("/teacherClasses"), QStringLiteral("/rollCallPage"),
                                     QStringLiteral("/LearnerManagementPage"), QStringLiteral("/teacherTimeTablePage")};
        // Notes and permission slips for chosen learners too: a learner or a parent reached the
        // forms only to have them refused once filled in.
        for (const char *route : {"/ClassManagementPage", "/teacherClasses", "/rollCallPage", "/rollcallScan",
                                  "/TimeTableManualPage", "/teacherTimeTablePage", "/teacherTimetableSet", "/teachersPresent",
                                  "/addNotesPage", "/AddNotesPageImproved", "/permissionSlipPage"})
            own(route, staff, classPages);
        // A parent's own fees and payments: the backend refuses them to staff who are no parent, so
        // a driver or coach reached them only to be told to try again. Parents, the administrators
        // (whom the menu's check always passes), or a role the school's menu gives the page to (the
        // fees page opens the statements and the payment).
        const QStringList parents{QStringLiteral("1"), QStringLiteral("3")};
        own("/fees_history", parents);
        own("/fees_dashboard", parents);
        // The parents panel's School Fees: the family's invoices and paying them. A learner (or a
        // driver) reached it and read R0.00 due and no invoices beside a family owing, where the
        // fees page refuses them.
        own("/ParentPaymentDashboard", parents);
        for (const char *route : {"/fees_statements", "/fees_payment"})
            own(route, parents, {QStringLiteral("/fees_dashboard")});
        // The hostel's administration (every boarder's records, roll call, discipline, sign-outs,
        // every action) and the staff duty rota: the staff who run the hostel, or a role the
        // school's menu gives one of them to. Reached by name, a learner or a parent got it all.
        const QStringList hostelPages{QStringLiteral("/koshuisAdmin"), QStringLiteral("/koshuis-admin"),
                                      QStringLiteral("/hostelStaffDuty")};
        for (const QString &route : hostelPages)
            t.insert(route, rule(staff, hostelPages));
        // "/actEventsDebug" is the events page under a second name: it keeps the same rule.
        const QStringList activityPages{QStringLiteral("/actEvents"), QStringLiteral("/actEventsDebug"), QStringLiteral("/actAttendance"),
                                        QStringLiteral("/CreateActivity"), QStringLiteral("/CreateActivityType"),
                                        QStringLiteral("/ImprovedNewEvent")};
        for (const QString &route : activityPages)
            t.insert(route, rule(staff, activityPages));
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
QString menuNameOf(const QList<MenuModel> &menu, const QStringList &routes) {
    for (const MenuModel &entry : menu) {
        if (routes.contains(QLatin1Char('/') + MenuAccess::pageTarget(entry)) && !entry.Naam.trimmed().isEmpty())
            return entry.Naam.trimmed();
        const QString inside = menuNameOf(entry.displayMenu, routes);
        if (!inside.isEmpty())
            return inside;
    }
    return {};
}
} // namespace route_access_detail

const RouteAccess::Rule *RouteAccess::ruleFor(const QString &name) {
    const auto &t = route_access_detail::rules();
    const auto it = t.constFind(name);
    return it == t.constEnd() ? nullptr : &*it;
}

std::optional<QString> RouteAccess::refusal(const Rule &rule, const ChannelsModel &school, const QList<MenuModel> &menu,
                                            const QList<RolesModel> &roles) {
    // Any of the user's roles at the school opens it ("1,2": an administrator who teaches).
    for (const QString &role : HomeTabs::rolesOf(school.roleId))
        if (rule.roles.contains(role.trimmed()))
            return std::nullopt;
    if (route_access_detail::menuGrants(menu, rule.viaMenu, school, roles))
        return std::nullopt;
    QStringList names;
    for (const RolesModel &r : roles)
        if (!r.RoleID.isNull() && rule.roles.contains(r.RoleID) && !r.RolDesc.isEmpty())
            names.append(r.RolDesc);
    if (names.isEmpty()) { // the role catalogue is not loaded
        static const QHash<QString, QString> known{{QStringLiteral("1"), QStringLiteral("Admin")},
                                                   {QStringLiteral("2"), QStringLiteral("Teacher")},
                                                   {QStringLiteral("3"), QStringLiteral("Parent")}};
        for (const QString &role : rule.roles)
            names.append(known.value(role, role));
    }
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

QString RouteAccess::menuName(const RouteCtx &ctx) {
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        return {};
    QStringList routes;
    if (ctx.entry)
        routes << ctx.entry->name;
    if (!ctx.builderKey.isEmpty())
        routes << ctx.builderKey;
    return route_access_detail::menuNameOf(c->menuList.get(), routes);
}
