/*
 * Turns a menu name from the backend into the text of a language catalogue, in two steps: the
 * English name gives a catalogue key through a fixed table, and the key gives the text. The
 * one-argument call only supplies the catalogue from AppLocalizations::of() and hands over to the
 * other overload. A miss at either step falls back to the name as it was sent, so a caller gets
 * something to show whatever the backend adds.
 */
#include "l10n/dynamic_localization.h"

#include <QHash>

namespace dynamic_localization_detail {
// Menu name as the backend sends it → catalogue key.
const QHash<QString, QString> &menuTranslations() {
    // Built on the first call and not changed afterwards, so the reference returned stays valid
    // while the program runs and later lookups cost no rebuilding. A new menu entry needs its line
    // here as well as its key in the catalogue.
    static const QHash<QString, QString> table{
        {QStringLiteral("School management"), QStringLiteral("schoolManagement")},
        {QStringLiteral("Books"), QStringLiteral("books")},
        {QStringLiteral("Purchases"), QStringLiteral("purchases")},
        {QStringLiteral("Switch Channels"), QStringLiteral("switchChannels")},
        {QStringLiteral("My Profile"), QStringLiteral("myProfile")},
        {QStringLiteral("Admin"), QStringLiteral("admin")},
        {QStringLiteral("Activities"), QStringLiteral("activities")},
        {QStringLiteral("Home"), QStringLiteral("home")},
        {QStringLiteral("School Fees"), QStringLiteral("schoolFees")},
        {QStringLiteral("All Assets"), QStringLiteral("allAssets")},
        {QStringLiteral("Learner Manage"), QStringLiteral("learnerManage")},
        {QStringLiteral("Admin Portal"), QStringLiteral("adminPortal")},
        {QStringLiteral("Yard Duty"), QStringLiteral("yardDuty")},
        {QStringLiteral("Rollcall Scan"), QStringLiteral("rollcallScan")},
        {QStringLiteral("All Textbooks"), QStringLiteral("allTextbooks")},
        {QStringLiteral("All Media"), QStringLiteral("allMedia")},
        {QStringLiteral("All Orders"), QStringLiteral("allOrders")},
        {QStringLiteral("New Order"), QStringLiteral("newOrder")},
        {QStringLiteral("All Department"), QStringLiteral("allDepartment")},
        {QStringLiteral("My Orders"), QStringLiteral("myOrders")},
        {QStringLiteral("My Department"), QStringLiteral("myDepartment")},
        {QStringLiteral("All Suppliers"), QStringLiteral("allSuppliers")},
        {QStringLiteral("Request Role"), QStringLiteral("requestRole")},
        {QStringLiteral("CPTD"), QStringLiteral("cptd")},
        {QStringLiteral("School Marketplace"), QStringLiteral("schoolMarketplace")},
        {QStringLiteral("Scoreboard"), QStringLiteral("scoreboard")},
        {QStringLiteral("CPTD Attendance"), QStringLiteral("cptdAttendance")},
        {QStringLiteral("Roles Manage"), QStringLiteral("rolesManage")},
        {QStringLiteral("Learner Sign Out"), QStringLiteral("learnerSignOut")},
        {QStringLiteral("Bus Management"), QStringLiteral("busManagement")},
        {QStringLiteral("Learner Sign Out Dashboard"), QStringLiteral("learnerSignOutDashboard")},
        {QStringLiteral("Attendance"), QStringLiteral("attendance")},
        {QStringLiteral("Events"), QStringLiteral("events")},
        {QStringLiteral("Gym Access"), QStringLiteral("gymAccess")},
        {QStringLiteral("Gym Admin"), QStringLiteral("gymAdmin")},
    };
    return table;
}
} // namespace dynamic_localization_detail

QString DynamicLocalization::translateMenuName(const QString &menuName) {
    return translateMenuName(menuName, AppLocalizations::of());
}

QString DynamicLocalization::translateMenuName(const QString &menuName, const AppLocalizations &catalogue) {
    const auto &table = dynamic_localization_detail::menuTranslations();
    const auto it = table.constFind(menuName);
    if (it == table.cend())
        return menuName;
    // The iterator points at the key, not the text: "Books" gives "books", which is then looked
    // up. value_or covers a key listed in the table but absent from the catalogue.
    return translationByKey(*it, catalogue).value_or(menuName);
}

std::optional<QString> DynamicLocalization::translationByKey(const QString &key, const AppLocalizations &catalogue) {
    // Asking hasKey first is what makes an unknown key come back as no value, which
    // translateMenuName relies on for its fallback.
    if (!AppLocalizations::hasKey(key))
        return std::nullopt;
    return catalogue.text(key);
}
