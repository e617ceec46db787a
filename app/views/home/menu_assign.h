#pragma once
// "Assign Permissions | <role or user>": the school's whole menu as cards; the administrator marks
// the entries to grant (granted ones come marked) and sends the selection with "Add". The
// selection also carries the admin-portal grants, which are not shown, so "Add" waits until both
// catalogues are in; when either fails the page says "Failed to load menus" and offers "Retry".
#include <QList>
#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "models/identity/roles_model.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/write_in_flight.h"

class KButton;
class QLabel;
class QVBoxLayout;
class MenuCard;

class MenuAssign : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kCompulsory = 0x803279B6;
    static constexpr QRgb kSelected = 0xFF5CB75C;

    explicit MenuAssign(QWidget *parent = nullptr);

    bool isRole() const { return m_isRole; }
    QStringList selectedMenuIds() const { return m_selected; }
    void toggle(const QString &id);
    // Expands or collapses the top-level menu at `index`.
    void toggleExpanded(int index);
    // The granted list: each selected ID followed by ",".
    QString grantedList() const;
    // Both catalogues of this assignee have loaded for this page: "Add" may send.
    bool menusReady() const;
    // One of them failed or was refused.
    bool menusFailed() const;
    // Sends the selection; nothing until menusReady().
    void add();
    // Asks again for the catalogues that failed.
    void retry();
    QList<MenuCard *> cards() const;

private:
    void rebuild();
    void fetchMenus(bool main, bool adminPortal);
    void showLoadState();
    // The keyboard on a Retry hidden as its catalogue came: to the menu's first card.
    void keyboardFromRetry(bool once = false);
    bool isCompulsory(const class MenuModel &entry) const;
    QColor colorFor(const class MenuModel &entry) const;
    // The card of one menu entry, which the press grants or takes back.
    MenuCard *entryCard(const class MenuModel &entry, bool trailingCheck, std::optional<QMargins> margin);

    QStringList m_selected;
    QList<int> m_expanded;
    bool m_isRole = false;
    RolesModel m_role;
    bool m_fetchStarted = false; // the catalogues were asked for by this page
    QString m_assigneeName, m_assigneeUserId, m_assigneeRoleId;
    QVBoxLayout *m_menu = nullptr;
    QWidget *m_menuBody = nullptr;
    bool m_keyboardFromRetry = false; // waits on the menu body for the cards of the catalogue read
    KeyboardKeeper m_menuKeyboard{nullptr}; // the keyboard stays on the card built again
    QLabel *m_loadError = nullptr;
    KButton *m_retry = nullptr;
    KButton *m_add = nullptr;
    WriteInFlight m_granting; // the grant out now: Add shows busy and sends nothing more
};
