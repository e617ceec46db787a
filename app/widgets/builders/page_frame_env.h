#pragma once
// What the page frame takes from other subsystems (school header and menu of the drawer, settings
// menu, signed-in user, school type, developer panel, menu-icons mode), behind hooks the
// application fills in at start-up. Without a hook the frame leaves that piece out.
#include <QString>
#include <QStringList>
#include <functional>

class Notifier;
class QWidget;

namespace PageFrameEnv {
struct Hooks {
    std::function<QWidget *(QWidget *parent)> drawerHeader;     // school logo, name, user, role link
    std::function<QWidget *(QWidget *parent)> drawerMenu;       // the school's menu (drawerData)
    // The settings menu; the sign-out action is empty when the page gave none (no sign-out offered).
    std::function<QWidget *(std::function<void()> logOutPressed, QWidget *parent)> settingsMenu;
    std::function<QString()> userEmail;                         // signed-in user's e-mail address
    std::function<QString()> orgType;                           // selected school's org_type
    std::function<bool()> menuIconsMode;                        // "PROFILE_MENU_ICONS"
    std::function<void()> logOutUser;                           // ends on "/loginScreen"
    std::function<QWidget *()> developerPanel;                  // the developer panel page
    Notifier *frameUpdates = nullptr;                           // app-wide update announcements

    // Reload requests of the paged list pages (MiscellaneousController.refreshList and
    // pagesToRefresh): each "take" answers whether a request is pending and clears it.
    std::function<bool()> takeRefreshList;
    std::function<bool(const QString &title)> takePageRefresh;
    Notifier *refreshRequests = nullptr;                         // announces new requests
    Notifier *languageChanged = nullptr;                         // announces a switch of the language in force
    // The learner scanner titled "Scan"; resolves with the scanned text (empty when cancelled).
    std::function<void(std::function<void(const QString &)> onScanned)> scanLearner;
};
Hooks &hooks();
void resetForTests();

// Accounts that see the drawer's developer entry: the "developer_accounts" setting, a comma-
// separated list of e-mail addresses, empty unless configured. Addresses match in any case.
QStringList developerAccounts();
bool isDeveloper(const QString &email);
} // namespace PageFrameEnv
