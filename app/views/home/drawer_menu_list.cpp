#include "drawer_menu_list.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "core/async.h"
#include "core/di.h"
#include "l10n/dynamic_localization.h"
#include "ui/navigator.h"
#include "views/home/menu_options.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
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
        row->setAutoRaise(true);
        // The name is drawn by a label, over lines, with the icon after it: drawn by the button on
        // one line, a long name made the drawer wider than itself, the name cut at its edge and
        // every row's icon (and Close and Log Out) pushed out of sight. The button keeps the name
        // as its text but shows only a blank icon of its own (without one it drew its text still).
        QPixmap blank(1, 1);
        blank.fill(Qt::transparent);
        row->setIcon(QIcon(blank));
        row->setIconSize(QSize(1, 1));
        row->setToolButtonStyle(Qt::ToolButtonIconOnly);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        row->setMinimumHeight(44);
        // In the user's language where it is one of the known menu names, as the menu tab shows it.
        const QString shownName = DynamicLocalization::translateMenuName(entry.Naam);
        row->setText(KitKeyboard::shownAsWritten(shownName)); // "Sport & Culture" as written, no Alt shortcut
        row->setAccessibleName(shownName);
        row->setFocusPolicy(Qt::StrongFocus);
        row->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 8, 16, 8);
        auto *name = KitText::plainLabel(shownName, row);
        name->setObjectName(QStringLiteral("drawerMenuName"));
        name->setWordWrap(true);
        rowLayout->addWidget(name, 1);
        // An entry without sub-entries shows the linear-scale icon, one with sub-entries the menu icon.
        const bool emptyGroup = entry.displayMenu.isEmpty();
        rowLayout->addWidget(MaterialIcons::label(emptyGroup ? MaterialIcons::byName(QStringLiteral("linear_scale")) : MaterialIcons::menu,
                                                  22, QColor(Qt::black), row));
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
