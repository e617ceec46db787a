#include "drawer_menu_list.h"

#include <QToolButton>
#include <algorithm>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "core/async.h"
#include "core/di.h"
#include "ui/navigator.h"
#include "views/home/menu_options.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/kit_keyboard.h"

DrawerMenuList::DrawerMenuList(QWidget *parent) : QWidget(parent), m_list(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("drawerMenuList"));
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // The school controller signals every change of its own (school lists, the profile): the rows
    // are built again only when the menu changed, so a row keeps the keyboard focus meanwhile.
    if (auto *c = Di::tryFind<ChannelController>()) {
        connect(c, &Notifier::changed, this, [this] { rebuildIfChanged(); });
        connect(&c->menuUnread, &Notifier::changed, this, [this] { rebuildIfChanged(); });
    }
    rebuild();
}

Json DrawerMenuList::shown() const {
    auto *c = Di::tryFind<ChannelController>();
    Json entries = Json::array();
    if (c)
        for (const MenuModel &e : c->menuList.get())
            entries.push_back(e.toJson());
    return Json{{"found", c != nullptr}, {"unread", c && c->menuUnread.get()}, {"entries", entries}};
}

void DrawerMenuList::rebuildIfChanged() {
    if (shown() != m_shown)
        rebuild();
}

void DrawerMenuList::rebuild() {
    LayoutReset::clear(m_list);
    m_shown = shown();
    auto *c = Di::tryFind<ChannelController>();
    if (c && c->menuList.get().isEmpty() && c->menuUnread.get()) {
        // Not a school without menus: the read failed.
        LoadFailedOptions o;
        o.form = LoadFailedOptions::Form::Inline;
        o.button = LoadFailedOptions::Button::Plain;
        o.objectName = QStringLiteral("drawerMenuLoadFailed");
        o.retryName = QStringLiteral("drawerMenuRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading the menus");
        o.onRetry = [] {
            if (auto *cc = Di::tryFind<ChannelController>())
                fireAndForget(cc->fetchMenu(), QStringLiteral("Menu"));
        };
        m_list->addWidget(new LoadFailedView(QStringLiteral("The menus could not be loaded."), o, this));
        return;
    }
    if (!c || c->menuList.get().isEmpty()) {
        auto *blank = new QWidget(this);
        blank->setFixedHeight(50);
        m_list->addWidget(blank);
        return;
    }
    // The controller's list itself is kept in name order.
    QList<MenuModel> menu = c->menuList.get();
    const bool sorted = std::is_sorted(menu.cbegin(), menu.cend(),
                                       [](const MenuModel &a, const MenuModel &b) { return a.Naam < b.Naam; });
    if (!sorted) {
        MenuAccess::sortByName(menu);
        c->menuList.set(menu);
        m_shown = shown();
    }
    for (const MenuModel &entry : menu) {
        auto *row = new QToolButton(this);
        row->setObjectName(QStringLiteral("drawerMenuEntry"));
        row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row->setLayoutDirection(Qt::RightToLeft); // the icon trails the title
        row->setAutoRaise(true);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->setMinimumHeight(44);
        row->setText(KitKeyboard::shownAsWritten(entry.Naam)); // "Sport & Culture" as written, no Alt shortcut
        row->setAccessibleName(entry.Naam);
        row->setFocusPolicy(Qt::StrongFocus);
        // An entry without sub-entries shows the linear-scale icon, one with sub-entries the menu icon.
        const bool emptyGroup = entry.displayMenu.isEmpty();
        row->setIcon(MaterialIcons::icon(emptyGroup ? MaterialIcons::byName(QStringLiteral("linear_scale")) : MaterialIcons::menu,
                                         QColor(Qt::black), 22));
        row->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 8px 16px; border: none; }"));
        connect(row, &QToolButton::clicked, this, [entry] {
            if (!entry.pageName.isEmpty()) {
                // Opened as the menu page's tiles open it: the same role check, and a name this
                // version has no page for says so (looked up as it stands, it fell back to the
                // start-up route "/", which ran the start-up again over the user's pages).
                MenuOptions::onPress(entry);
                return;
            }
            if (auto *cc = Di::tryFind<ChannelController>())
                cc->currentMenu.set(entry);
            fireAndForget(Navigator::instance().toNamed(QStringLiteral("/MenuOptions"), {}, false), QStringLiteral("/MenuOptions"));
        });
        m_list->addWidget(row);
    }
}

QStringList DrawerMenuList::entryTexts() const {
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *b = qobject_cast<QToolButton *>(m_list->itemAt(i)->widget()))
            out.append(b->text());
    return out;
}
