#include "menu_assign.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/focus_order.h"
#include "utils/top_snack_bar.h"
#include "views/home/menu_card.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/layout_reset.h"

namespace menu_assign_detail {
const PageRegistry::Add page(QStringLiteral("/menuAssign"), [](const RouteCtx &) { return new MenuAssign(); });

ChannelController *channels() { return Di::tryFind<ChannelController>(); }

QWidget *legend(QRgb color, const QString &text) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel *icon = MaterialIcons::label(MaterialIcons::removeCircle, 30, QColor::fromRgba(color), w);
    icon->setObjectName(QStringLiteral("legendIcon"));
    // On the page frame's coloured bar the compulsory blue is the bar's own: each circle sits on a
    // white disc, so the three colours read as the cards show them.
    icon->setStyleSheet(QStringLiteral("background: white; border-radius: 15px; color: %1;").arg(QColor::fromRgba(color).name()));
    l->addWidget(icon);
    auto *label = new QLabel(text, w);
    // On the page frame's coloured bar, where dark text reads at about 4.2:1.
    label->setStyleSheet(QStringLiteral("color: white;"));
    l->addWidget(label);
    return w;
}

void preselect(const QList<MenuModel> &menu, QStringList &selected) {
    for (const MenuModel &top : menu) {
        QList<MenuModel> entries{top};
        entries.append(top.displayMenu);
        for (const MenuModel &e : entries)
            if (e.mStatus == QLatin1String("1") && !e.ID.isEmpty() && !selected.contains(e.ID))
                selected.append(e.ID);
    }
}
} // namespace menu_assign_detail

MenuAssign::MenuAssign(QWidget *parent) : QWidget(parent) {
    using namespace menu_assign_detail;
    setObjectName(QStringLiteral("menuAssign"));
    auto *c = channels();
    if (c) {
        const RolesModel role = c->selectedRole.get();
        m_isRole = !role.RolDesc.isEmpty();
        if (m_isRole) {
            m_role = role;
            m_assigneeRoleId = role.RoleID.isNull() ? QStringLiteral("") : role.RoleID;
            m_assigneeName = role.RolDesc;
        } else {
            const UserModel user = c->selectedUser.get();
            m_assigneeUserId = user.id.isNull() ? QStringLiteral("") : user.id;
            m_assigneeName = user.name.isNull() ? QStringLiteral("") : user.name;
        }
    }
    auto *fixed = new QWidget;
    auto *fl = new QHBoxLayout(fixed);
    fl->addWidget(legend(0xFF3279B6, QStringLiteral("Compulsory")));
    fl->addWidget(legend(kSelected, QStringLiteral("Selected")));
    fl->addWidget(legend(0xFFE0E0E0, QStringLiteral("Not Selected")));

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    auto *menu = new QWidget(body);
    m_menu = new QVBoxLayout(menu);
    m_menuBody = menu;
    m_menuKeyboard = KeyboardKeeper(menu);
    m_menu->setContentsMargins(0, 0, 0, 0);
    m_menu->setSpacing(8);
    m_loadError = new QLabel(QStringLiteral("Failed to load menus"), body);
    m_loadError->setObjectName(QStringLiteral("menusLoadError"));
    m_loadError->setAlignment(Qt::AlignCenter);
    m_loadError->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::red.name()));
    col->addWidget(m_loadError);
    m_retry = new KButton(QStringLiteral("Retry"), KButtonOptions{[this] { retry(); }}, body);
    m_retry->setObjectName(QStringLiteral("menusRetry"));
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    col->addWidget(m_retry, 0, Qt::AlignHCenter);
    col->addWidget(menu);
    m_add = new KButton(QStringLiteral("Add"), KButtonOptions{[this] { this->add(); }}, body);
    m_add->setObjectName(QStringLiteral("assignAdd"));
    m_add->setAccessibleName(QStringLiteral("Add"));
    m_add->setFixedHeight(40);
    m_granting.showOn(m_add);
    col->addWidget(m_add);
    col->addStretch(1);

    CustomAppBarOptions o;
    o.childrenFixed = {{fixed}};
    o.children = QList<QWidget *>{body};
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomAppBar(QStringLiteral("Assign Permissions | ") + m_assigneeName, std::move(o), this));

    if (c) {
        connect(c, &Notifier::changed, this, [this] { rebuild(); });
        connect(&c->allMenusLoad, &Notifier::changed, this, [this] { showLoadState(); });
        connect(&c->adminPortalMenusLoad, &Notifier::changed, this, [this] { showLoadState(); });
        Clock::singleShot(0, this, [this] { fetchMenus(true, true); });
    }
    rebuild();
    showLoadState();
}

void MenuAssign::fetchMenus(bool main, bool adminPortal) {
    auto *c = menu_assign_detail::channels();
    if (!c)
        return;
    // The catalogues are asked for the role while it is selected; it is cleared again after.
    if (m_isRole)
        c->selectedRole.set(m_role);
    m_fetchStarted = true;
    if (main)
        fireAndForget(c->fetchAllMenu(false), QStringLiteral("All menus"));
    if (adminPortal)
        fireAndForget(c->fetchAllMenu(true), QStringLiteral("Admin portal menus"));
    if (m_isRole)
        c->selectedRole.set(RolesModel{});
    showLoadState();
}

void MenuAssign::retry() {
    auto *c = menu_assign_detail::channels();
    if (!c)
        return;
    using Load = ChannelController::MenuLoad;
    fetchMenus(c->allMenusLoad.get() == Load::Failed, c->adminPortalMenusLoad.get() == Load::Failed);
}

bool MenuAssign::menusReady() const {
    auto *c = menu_assign_detail::channels();
    using Load = ChannelController::MenuLoad;
    return c && m_fetchStarted && c->allMenusLoad.get() == Load::Loaded && c->adminPortalMenusLoad.get() == Load::Loaded;
}

bool MenuAssign::menusFailed() const {
    auto *c = menu_assign_detail::channels();
    using Load = ChannelController::MenuLoad;
    return c && m_fetchStarted &&
           (c->allMenusLoad.get() == Load::Failed || c->adminPortalMenusLoad.get() == Load::Failed);
}

void MenuAssign::showLoadState() {
    const bool failed = menusFailed();
    // Hidden with the keyboard on it, a Retry would keep the keyboard out of sight.
    const bool fromRetry = !failed && m_retry->hasFocus();
    m_loadError->setVisible(failed);
    m_retry->setVisible(failed);
    m_add->setDisabledState(!menusReady());
    if (fromRetry) {
        m_keyboardFromRetry = true;
        keyboardFromRetry();
    }
}

void MenuAssign::keyboardFromRetry(bool once) {
    if (!m_keyboardFromRetry)
        return;
    QWidget *focus = window()->focusWidget();
    if (focus != m_retry && focus != m_menuBody) {
        m_keyboardFromRetry = false; // the user has moved it meanwhile
        return;
    }
    const QList<QWidget *> controls = FocusOrder::of(m_menuBody);
    if (controls.isEmpty()) {
        // Until the cards are built, or shown (a layout shows its new cards from the event loop).
        m_menuBody->setFocus(Qt::OtherFocusReason);
        if (!once)
            Clock::singleShot(0, this, [this] { keyboardFromRetry(true); });
        return;
    }
    m_keyboardFromRetry = false;
    controls.first()->setFocus(Qt::OtherFocusReason);
}

bool MenuAssign::isCompulsory(const MenuModel &entry) const {
    if (entry.override_ == QLatin1String("1"))
        return true;
    return m_isRole && entry.overrideRole.split(QLatin1Char(',')).contains(m_assigneeRoleId);
}

QColor MenuAssign::colorFor(const MenuModel &entry) const {
    if (isCompulsory(entry))
        return QColor::fromRgba(kCompulsory);
    if (!entry.ID.isNull() && m_selected.contains(entry.ID))
        return QColor::fromRgba(kSelected);
    return QColor(Qt::white);
}

MenuCard *MenuAssign::entryCard(const MenuModel &entry, bool trailingCheck, std::optional<QMargins> margin) {
    const QString id = entry.ID;
    auto *card = new MenuCard(entry.Naam, colorFor(entry), [this, id] { toggle(id); }, trailingCheck, margin);
    card->setProperty(KeyboardKeeper::kKey, id);
    // The colour alone says whether the entry is granted: a screen reader hears it as checked or
    // not, and a compulsory one as such.
    const bool compulsory = isCompulsory(entry);
    card->setCheckable(true);
    card->setChecked(compulsory || (!id.isNull() && m_selected.contains(id)));
    if (compulsory)
        card->setAccessibleDescription(QStringLiteral("Compulsory"));
    return card;
}

void MenuAssign::rebuild() {
    using namespace menu_assign_detail;
    // A card pressed from the keyboard rebuilds the list: the focus goes to the new card of the
    // same entry (keyed by its menu, a header by its place) rather than out of the list.
    m_menuKeyboard.note();
    LayoutReset::clear(m_menu);
    auto *c = channels();
    if (!c)
        return;
    QList<MenuModel> menu = c->allMenuList.get();
    std::stable_sort(menu.begin(), menu.end(),
                     [](const MenuModel &a, const MenuModel &b) { return a.displayMenu.size() > b.displayMenu.size(); });
    if (!c->menusPreselected.get()) {
        // The selection is what the catalogues now held grant: one held before them (another
        // user's or role's, answered after its page closed) must not stay selected.
        c->menusPreselected.set(true);
        m_selected.clear();
        preselect(c->adminPortalMenuList.get(), m_selected);
        preselect(menu, m_selected);
    }
    for (int i = 0; i < menu.size(); ++i) {
        const MenuModel &top = menu[i];
        if (top.displayMenu.isEmpty()) {
            m_menu->addWidget(entryCard(top, false, QMargins()));
            continue;
        }
        auto *panel = new QWidget;
        panel->setStyleSheet(QStringLiteral("background: #CBD0D6;"));
        auto *pl = new QVBoxLayout(panel);
        pl->setContentsMargins(0, 0, 0, 0);
        const bool open = m_expanded.contains(i);
        auto *header = new MenuCard(top.Naam, QColor(Qt::white), [this, i] { toggleExpanded(i); }, false, QMargins());
        header->setObjectName(QStringLiteral("menuCardHeader"));
        header->setProperty(KeyboardKeeper::kKey, i);
        header->setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
        pl->addWidget(header);
        if (open)
            for (const MenuModel &child : top.displayMenu) {
                pl->addWidget(entryCard(child, true, std::nullopt));
                pl->addSpacing(15);
            }
        m_menu->addWidget(panel);
    }
    m_menuKeyboard.restore();
    keyboardFromRetry();
}

void MenuAssign::toggle(const QString &id) {
    if (m_selected.contains(id))
        m_selected.removeAll(id);
    else
        m_selected.append(id);
    Clock::singleShot(0, this, [this] { rebuild(); });
}

void MenuAssign::toggleExpanded(int index) {
    if (m_expanded.contains(index))
        m_expanded.removeAll(index);
    else
        m_expanded.append(index);
    Clock::singleShot(0, this, [this] { rebuild(); });
}

QString MenuAssign::grantedList() const {
    QString out;
    for (const QString &id : m_selected)
        out += id + QLatin1Char(',');
    return out;
}

void MenuAssign::add() {
    auto *c = menu_assign_detail::channels();
    // Until both catalogues of this assignee are in, the selection lacks grants they hold.
    if (!c || m_granting.running() || !menusReady())
        return;
    // Without the assignee's id no grant can be sent: said, rather than nothing at all.
    if ((m_isRole ? m_assigneeRoleId : m_assigneeUserId).isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), m_isRole ? QStringLiteral("This role has no id: no menus can be granted to it.")
                                                             : QStringLiteral("This user has no id: no menus can be granted to them."));
        return;
    }
    std::optional<WriteInFlight::Run> run = m_granting.start();
    QCoro::Task<bool> send = m_isRole ? c->addSpecialPermToUser(grantedList(), m_assigneeRoleId, QString())
                                      : c->addSpecialPermToUser(grantedList(), QString(), m_assigneeUserId);
    // The run ends with the grant, also when the page has gone meanwhile.
    fireAndForget([](QCoro::Task<bool> task, std::optional<WriteInFlight::Run> granting) -> QCoro::Task<> {
        co_await std::move(task);
        granting.reset();
    }(std::move(send), std::move(run)), QStringLiteral("Grant menus"));
}

QList<MenuCard *> MenuAssign::cards() const { return findChildren<MenuCard *>(); }
