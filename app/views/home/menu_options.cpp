/*
 * Shows the school's menu as tiles and takes a tapped entry through to its page. A tap on an
 * entry's tile is recorded by trackMenuAction(), then goes to onPress(), where mayOpen() checks
 * the role and openGranted() navigates; a recent-action chip joins at onPress(). The channel
 * controller holds the menu, and its notices reach rebuildIfChanged(), which compares a fresh
 * shown() with the m_shown behind the present tiles. Search text and a language switch call
 * rebuild() directly. rebuild() throws the old sections away and fills m_sections anew, while
 * MenuGrid places the tiles and hands arrow keys at its edge to moveAcross().
 */
#include "menu_options.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/home/recent_actions_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "l10n/dynamic_localization.h"
#include "nav/route_table.h"
#include "routes/not_available_page.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/channels/menu_drawer.h"
#include "widgets/safe_image.h"
#include "views/home/recent_actions_widget.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_menu_icons.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/custom_input_bar.h"
#include "widgets/kit_env.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/kit_keyboard.h"
#include "widgets/utils/grid_arrows.h"
#include "widgets/utils/relabel_on_language.h"

namespace menu_options_detail {
// The first flag picks the whole menu or one entry's children. The second is false for both
// routes, so a page opened by route has its own app bar instead of the home tab's scroll area.
const PageRegistry::Add allPage(QStringLiteral("/MenuOptionsIcons"), [](const RouteCtx &) {
    return new MenuOptions(true, false);
});
const PageRegistry::Add onePage(QStringLiteral("/MenuOptions"), [](const RouteCtx &) { return new MenuOptions(false, false); });

// Null while no channel controller is registered, so the callers here test the pointer before they
// use it.
ChannelController *channels() { return Di::tryFind<ChannelController>(); }

// Picks the text for the language in force at the moment of the call. A label made with it does
// not change by itself: it has to be built again or relabelled after a switch.
QString tr3(const char *en, const char *af, const char *zu) {
    return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
}

QLabel *centred(const QString &text) {
    auto *l = KitText::plainLabel(text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The message is taken by value because the coroutine outlives the call: mayOpen() passes a
// temporary, and a reference to it would dangle once the pop-up is awaited.
QCoro::Task<> showDenied(QString message) {
    const AppLocalizations loc = AppLocalizations::of();
    // The button starts with an empty action since the real one needs the button's own pointer,
    // which exists only after construction.
    auto *back = new KButton(loc.back(), KButtonOptions{[] {}});
    back->setOnTap([back] { Navigator::instance().backFrom(back); }); // closes its own popup only
    back->setObjectName(QStringLiteral("permissionBack"));
    QList<QWidget *> children{centred(message), back};
    co_await KPopup::popUp(loc.permissionNeeded(), children);
}

QCoro::Task<> showRelink() {
    const QString steps = tr3("Steps to follow", "Stappe om te volg", "Izinyathelo ozozilandela") + QLatin1Char('\n') +
                          tr3("- Ask admin to delete role", "- Vra admin om rol te skrap", "- Cela umqondisi ukuthi asuse indima") +
                          QLatin1Char('\n') + tr3("-Request role", "- Versoek rol", "- Cela indima") + QLatin1Char('\n') +
                          tr3("-Admin should approve again", "- Admin moet weer goedkeur", "- Umqondisi kumele agunyaze futhi");
    QList<QWidget *> children{centred(steps)};
    co_await KPopup::popUp(QStringLiteral("More Info"), children);
}

QCoro::Task<> showNotAvailable() {
    QList<QWidget *> children{centred(NotAvailablePage::text)};
    co_await KPopup::popUp(QStringLiteral("Menu"), children);
}

void navigationError() {
    ToastRequest t;
    t.title = tr3("Navigation Error", "Navigasiefout", "Iphutha Lokuzulazula");
    t.message = tr3("The requested page is not available", "Die aangevraagde bladsy is nie beskikbaar nie",
                    "Ikhasi elicelwayo alitholakali");
    t.argb = 0xB3F44336; // red at 70 %
    t.textArgb = 0xFFFFFFFF;
    t.durationMs = 3000;
    Toaster::post(t);
}

// No entry stands behind the page: opened by its route alone (a restored page, a link), not from
// the drawer, which chooses the entry first.
bool noneChosen(const MenuModel &entry) {
    // All four must be empty. An entry that has a name but no children still counts as chosen, and
    // its page then says that the menu has no entries.
    return entry.ID.isEmpty() && entry.Naam.isEmpty() && entry.pageName.isEmpty() && entry.displayMenu.isEmpty();
}

// A section header's mark: the folder glyph in the category's glyph colour on a small rounded
// square of its background colour.
QIcon sectionMark(const MenuAccess::Colors &colors) {
    QIcon out;
    // One pixmap per scale, 28 and 56 pixels a side, both drawn in the same logical coordinates
    // because the pixel ratio is set before painting. The 18-wide glyph sits at 5, which is (28 -
    // 18) / 2, and so is centred.
    for (const qreal dpr : {1.0, 2.0}) {
        constexpr int side = 28;
        QPixmap pm(QSize(side, side) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.bg);
        p.drawRoundedRect(QRectF(0, 0, side, side), 6, 6);
        p.drawPixmap(QPointF(5, 5), MaterialIcons::pixmap(MaterialIcons::folder, 18, colors.icon, dpr));
        // Painting ends before the pixmap is handed to the icon, so no painter is still active on
        // it when it is shared.
        p.end();
        out.addPixmap(pm);
    }
    return out;
}

// A section's header: its mark, then its name, which goes on over a second line (cut with an
// ellipsis after it) rather than widening the page past the window.
class SectionHeader : public QToolButton {
public:
    SectionHeader(const QString &title, QWidget *parent) : QToolButton(parent), m_title(title) {
        // With the Ignored policy the layout disregards the width the text asks for, so a long
        // title cannot force the page wider; the header takes the width it is given and fit()
        // breaks the title to suit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QToolButton::resizeEvent(e);
        fit();
    }

private:
    // Runs at construction and again on each resize, as the line breaks depend on the width. It
    // measures in bold because rebuild() gives the header a bold style sheet, and plain letters
    // would be measured too narrow.
    void fit() {
        QFont bold = font();
        bold.setBold(true);
        // The room beside the mark, less the padding on both sides and the gap after the mark.
        const int room = std::max(40, width() - iconSize().width() - 24);
        // A header 360 wide with a 28 icon leaves 360 - 28 - 24 = 308 for the text. Before a real
        // width is known the floor of 40 keeps the room positive.
        QStringList lines = KitText::linesWithin(m_title, bold, room, 2);
        for (QString &line : lines)
            line = KitKeyboard::shownAsWritten(line);
        const QString shown = lines.join(QLatin1Char('\n'));
        // New text asks for another layout pass, which can resize the header and lead back here,
        // so the text is set only when the split came out differently.
        if (shown != text())
            setText(shown);
    }
    // The whole title is kept because text() holds the split and possibly shortened form, from
    // which a wider header could not restore the rest.
    QString m_title;
};

// A tile for an entry; `open` runs after the entry was recorded.
KMenuIcons *tile(const MenuModel &entry, std::function<void()> open) {
    const QString name = entry.Naam.isNull() ? QString() : entry.Naam;
    // Colours are looked up by the backend's name, not the translated one, so an entry keeps its
    // colours when the language changes.
    const MenuAccess::Colors colors = MenuAccess::menuItemColors(name);
    auto *t = new KMenuIcons(DynamicLocalization::translateMenuName(name),
                             [entry, open] {
                                 // Recording comes before the role check inside open(), so an
                                 // entry the role may not open is recorded too. The closure holds
                                 // its own copy of the entry, as the list it came from is gone by
                                 // the time of a tap.
                                 MenuOptions::trackMenuAction(entry);
                                 open();
                             },
                             MenuAccess::iconCodePoint(entry.icon_int), {}, colors.bg, colors.icon);
    t->setObjectName(QStringLiteral("menuTile"));
    // tileLabels() reads this accessible name, so it must stay the full translated label.
    t->setAccessibleName(DynamicLocalization::translateMenuName(name));
    return t;
}
// The reward-coin tile some users see in the "Home" category: amber coins, opens the reward page.
KMenuIcons *rewardCoinTile() {
    const QString label = KitEnv::localized(QStringLiteral("TIV-Coin"), QStringLiteral("TIV-Munt"), QStringLiteral("I-TIV-Coin"));
    const MenuAccess::Colors colors = MenuAccess::menuItemColors(QStringLiteral("TIV-Coin"));
    constexpr char16_t kCoins = 0xe8e0; // the icon face's "toll" (stacked coins)
    // The tap goes straight to its route, without trackMenuAction() or mayOpen(). Who gets the
    // tile is settled beforehand by showsRewardCoinTile().
    auto *t = new KMenuIcons(label, [] { fireAndForget(Navigator::instance().toNamed(QStringLiteral("/tivCoinsReward")), "/tivCoinsReward"); },
                             kCoins, QColor::fromRgba(0xFFFFC107), colors.bg, colors.icon);
    t->setObjectName(QStringLiteral("rewardCoinTile"));
    t->setAccessibleName(label);
    return t;
}
} // namespace menu_options_detail

bool MenuOptions::showsRewardCoinTile() {
    auto *users = Di::tryFind<UserController>();
    const QString id = users ? users->sessionUser.get().id : QString();
    // An empty id must answer here: splitting an empty setting yields one empty entry, which would
    // equal it and show the tile to a user who is not signed in.
    if (id.isEmpty())
        return false;
    // Entries are trimmed before comparing, so "12, 40,7" matches the id "40" despite the space.
    // The whole entry must match: "4" finds nothing there.
    const QStringList allowed = Settings::get(QStringLiteral("reward_coin_users")).split(QLatin1Char(','));
    for (const QString &entry : allowed)
        if (entry.trimmed() == id)
            return true;
    return false;
}

// ---- rules ----------------------------------------------------------------------------------

void MenuOptions::onPress(const MenuModel &entry) {
    // On a refusal mayOpen() has already started its pop-up, so nothing is left to do here.
    if (mayOpen(entry))
        openGranted(entry);
}

bool MenuOptions::mayOpen(const MenuModel &entry) {
    using namespace menu_options_detail;
    auto *c = channels();
    // Without a channel controller the check still runs, on an empty school and no roles, and
    // checkIfGranted() decides the outcome.
    const ChannelsModel school = c ? c->selectedChannel.get() : ChannelsModel{};
    // Only a null role id is replaced by the literal "roleID"; an empty but non-null one is passed
    // on as it is.
    const QString roleId = school.roleId.isNull() ? QStringLiteral("roleID") : school.roleId;
    const QString link = school.linkToUser.isNull() ? QString() : school.linkToUser;
    const QList<RolesModel> roles = c ? c->gAllRoles.get() : QList<RolesModel>{};
    const MenuAccess::Grant g = MenuAccess::checkIfGranted(entry, roleId, link, roles);
    switch (g.kind) {
    case MenuAccess::Grant::Kind::Denied:
        // The pop-up is started and not awaited, so the answer returns at once and does not wait
        // for the user to close it.
        fireAndForget(showDenied(MenuAccess::permissionMessage(g.roleNames)), QStringLiteral("Permission needed"));
        return false;
    case MenuAccess::Grant::Kind::Relink:
        fireAndForget(showRelink(), QStringLiteral("More Info"));
        return false;
    case MenuAccess::Grant::Kind::Granted:
        return true;
    }
    // Reached only by a kind that none of the cases names; such an entry is not opened.
    return false;
}

void MenuOptions::openGranted(const MenuModel &entry) {
    using namespace menu_options_detail;
    // An entry without a target ends silently, with neither a toast nor a pop-up.
    const QString name = MenuAccess::pageTarget(entry);
    if (name.isEmpty())
        return;
    Navigator &nav = Navigator::instance();
    // Tested ahead of the route table, so this entry gets its own notice and not the navigation
    // error, whatever routes are registered.
    if (name == QLatin1String("receiveBooks")) {
        // The school resources' sheet is not part of this version.
        fireAndForget(showNotAvailable(), QStringLiteral("receiveBooks"));
        return;
    }
    const QString route = QLatin1Char('/') + name;
    const RouteTable *table = nav.routes();
    // A navigator that has no table yet is treated like an unknown page: the user gets the toast
    // and nothing is pushed.
    if (!table || !table->contains(route)) {
        navigationError();
        return;
    }
    fireAndForget(nav.toNamed(route, {}, false), route);
}

void MenuOptions::trackMenuAction(const MenuModel &entry) {
    auto *recent = Di::tryFind<RecentActionsController>();
    if (!recent)
        return;
    // A failure to record is logged and goes no further. Thrown on, it would leave the tile's tap
    // handler before open() ran, and the page would not open because of a history entry.
    try {
        recent->trackAction(MenuAccess::recentActionFor(entry, Clock::now()));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error tracking menu action: ") + QString::fromUtf8(e.what()));
    }
}

void MenuOptions::onRecentMenuActionTap(const QString &actionId) {
    auto *c = menu_options_detail::channels();
    if (!c)
        return;
    try {
        // The id is looked up in the menu as it is now, so the role check works on the current
        // entry. An action whose entry has left the menu does nothing.
        if (const auto entry = MenuAccess::entryForAction(c->menuList.get(), actionId))
            onPress(*entry);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error handling recent menu action: ") + QString::fromUtf8(e.what()));
    }
}

// ---- page -----------------------------------------------------------------------------------

MenuOptions::MenuOptions(bool allMenus, bool embedded, QWidget *parent)
    : QWidget(parent), m_allMenus(allMenus), m_embedded(embedded) {
    using namespace menu_options_detail;
    setObjectName(QStringLiteral("menuOptions"));
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(12);
    // The recent strip belongs to the whole menu only; the banner and search field further need a
    // page of its own, so in the home tab m_banner and m_searchBar stay null and later code tests
    // them.
    if (m_allMenus) {
        m_recent = new RecentActionsWidget(QStringLiteral("menu"), [](const RecentActionModel &a) {
            MenuOptions::onRecentMenuActionTap(a.actionId);
        });
        // Only chips of entries the school's menu holds now: another's would open nothing.
        m_recent->setOffered([](const RecentActionModel &a) {
            auto *c = menu_options_detail::channels();
            return c && MenuAccess::entryForAction(c->menuList.get(), a.actionId).has_value();
        });
        col->addWidget(m_recent);
        if (!m_embedded) {
            m_banner = new MenuDrawer(
                [](QPainter &p, const QRectF &r) {
                    QLinearGradient g(r.topLeft(), r.bottomRight());
                    g.setColorAt(0, QColor::fromRgba(0xFF3279B6));
                    g.setColorAt(1, QColor::fromRgba(0xFF5CB75C));
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setBrush(g);
                    p.setPen(Qt::NoPen);
                    p.drawRoundedRect(r, 12, 12);
                },
                true, content);
            // The school's brand ground, in its own colours in dark mode too, as the page header's:
            // inverted, its black names turned white on orange and pink.
            SafeImage::guard(m_banner);
            // White letters read at under 4.5:1 where the ground turns green; black reads on all of it.
            auto *drawer = static_cast<MenuDrawer *>(m_banner);
            for (QWidget *text : {static_cast<QWidget *>(drawer->schoolLabel()), static_cast<QWidget *>(drawer->userLabel())}) {
                QPalette p = text->palette();
                p.setColor(QPalette::WindowText, KitColors::black);
                text->setPalette(p);
            }
            col->addWidget(m_banner);
            m_searchBar = new CustomInputBar(tr3("Search", "Soek", "Sesha"), nullptr, [this](const QString &text) {
                // The text is stored first because rebuild() filters by m_search. It calls
                // rebuild() and not rebuildIfChanged(), since the search text is no part of Shown
                // and the comparison would find nothing new.
                m_search = text;
                if (m_banner)
                    m_banner->setVisible(text.isEmpty());
                rebuild();
            });
            m_searchBar->setObjectName(QStringLiteral("menuSearch"));
            col->addWidget(m_searchBar);
        }
    }
    // The sections get a container of their own, so rebuild() can simply append to m_sections
    // without disturbing the strip, banner and search field above or the stretch below.
    auto *sections = new QWidget(content);
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(12);
    col->addWidget(sections);
    col->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_embedded) {
        // A tab of the home screen: the sections scroll instead of being squeezed into the tab.
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("menuScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the content, and being resizable it keeps the content
        // as wide as the viewport; this is why the horizontal bar can stay off.
        scroll->setWidget(content);
        outer->addWidget(scroll);
    } else {
        CustomAppBarOptions o;
        o.children = QList<QWidget *>{content};
        KButtonOptions helpOptions{[] { fireAndForget(Navigator::instance().toNamed(QStringLiteral("/help")), QStringLiteral("/help")); }};
        helpOptions.icon = MaterialIcons::byName(QStringLiteral("help"));
        // Kept as a function and not a string: the same words are asked for again, in the new
        // language, when the relabelling below runs.
        const auto helpText = [] { return tr3("Help & Support", "Hulp & Ondersteuning", "Usizo Nokusekelwa"); };
        auto *help = new KButton(helpText(), std::move(helpOptions));
        help->setObjectName(QStringLiteral("helpSupport"));
        o.floatingActionButton = help;
        const auto menusText = [] { return tr3("Menus", "Kieslyste", "Amamenyu"); };
        QString title = menusText();
        bool namedMenu = false; // titled by the school's name of the menu, which stays as sent
        if (!m_allMenus) {
            auto *c = channels();
            // With no entry chosen the title stays "Menus" and namedMenu stays false, so that
            // title is still translated on a language switch.
            if (c && !noneChosen(c->currentMenu.get())) {
                title = c->currentMenu.get().Naam;
                namedMenu = true;
            }
            o.keepTitleRow = true; // an entry without a name still leaves a way back
        }
        m_frame = new CustomAppBar(title, std::move(o), this);
        outer->addWidget(m_frame);
        // The page's own words follow a switch as the menu's names do.
        relabelOnLanguageChange(m_frame, [frame = m_frame, help, helpText, menusText, namedMenu] {
            help->setText(helpText());
            help->setAccessibleName(helpText());
            if (!namedMenu && frame->titleLabel())
                frame->titleLabel()->setText(menusText());
        });
    }
    if (m_searchBar)
        relabelOnLanguageChange(m_searchBar, [input = m_searchBar->input()] {
            const QString hint = tr3("Search", "Soek", "Sesha");
            // This comparison has to come before the new placeholder is set. It tells whether the
            // accessible name is still the old hint; a name set to something else is left alone.
            if (input->accessibleName() == input->placeholderText())
                input->setAccessibleName(hint);
            input->setPlaceholderText(hint);
        });
    // The list's own notice only refreshes the recent strip, whose offered chips depend on it. The
    // tiles follow the controller's notice and the two state flags; several may arrive for one
    // change, and those that alter nothing shown leave the tiles in place.
    if (auto *c = channels()) {
        if (m_recent)
            connect(&c->menuList, &Notifier::changed, m_recent, [this] { m_recent->refresh(); });
        connect(c, &Notifier::changed, this, [this] { rebuildIfChanged(); });
        connect(&c->menuUnread, &Notifier::changed, this, [this] { rebuildIfChanged(); });
        connect(&c->menuLoading, &Notifier::changed, this, [this] { rebuildIfChanged(); });
    }
    // The menu's names are shown in the language in force: a switch shows them in the new one.
    if (auto *loc = Di::tryFind<LocalizationController>())
        connect(&loc->appliedLocale, &Notifier::changed, this, [this] { rebuild(); });
    // The first build comes last because it needs m_sections, and m_frame for the button that
    // opens the drawer.
    rebuild();
}

// Gathers what decides the tiles, so that two moments can be compared with ==. Anything new that
// rebuild() draws from the controllers belongs in here too, or a change to it alone would not be
// shown. Search text and closed sections are left out, as their handlers act on them directly.
MenuOptions::Shown MenuOptions::shown() const {
    Shown s;
    s.entries = Json::array();
    if (auto *c = menu_options_detail::channels())
        for (const MenuModel &e : m_allMenus ? c->menuList.get() : c->currentMenu.get().displayMenu)
            s.entries.push_back(e.toJson());
    s.rewardCoin = m_allMenus && showsRewardCoinTile();
    if (auto *c = menu_options_detail::channels()) {
        // Both flags need an empty list: while an earlier menu is still held, its tiles stay up
        // during a new read or after a failed one. Unread wins over loading, so at most one of the
        // two is true.
        s.unread = m_allMenus && c->menuUnread.get() && c->menuList.get().isEmpty();
        s.loading = m_allMenus && !s.unread && c->menuLoading.get() && c->menuList.get().isEmpty();
    }
    s.language = int(KitEnv::language());
    return s;
}

void MenuOptions::rebuildIfChanged() {
    if (shown() != m_shown)
        rebuild();
}

QLineEdit *MenuOptions::searchField() const { return m_searchBar ? m_searchBar->input() : nullptr; }

// Removes the old widgets, takes a new snapshot, then builds one outcome and returns: children or
// an empty note for a single entry; load failure, spinner or category sections for the whole menu.
// What is added to m_sections must also go into m_sectionWidgets, or the next rebuild would leave
// it standing.
void MenuOptions::rebuild() {
    using namespace menu_options_detail;
    // Old sections leave the layout at once; deleted later, they would still be laid out (and
    // found among the menu's children) until the event loop runs.
    for (const QPointer<QWidget> &w : m_sectionWidgets)
        if (w) {
            w->hide();
            w->setParent(nullptr);
            // Deletion waits for the event loop because a rebuild may be reached from a click
            // inside one of these widgets, such as Retry, and the button must survive its own
            // handler.
            w->deleteLater();
        }
    m_sectionWidgets.clear();
    // Taken before the early return and before any branch, so the flags read below and the next
    // comparison both describe what is being built now.
    m_shown = shown();
    auto *c = channels();
    if (!c)
        return;
    // Wraps an entry in an action that holds a copy of it; the sorted lists below are local and
    // end with this method.
    auto openAfterCheck = [](const MenuModel &e) { return [e] { MenuOptions::onPress(e); }; };
    if (!m_allMenus) {
        // A copy, since sortByName() sorts in place and the controller's own order must not
        // change.
        QList<MenuModel> children = c->currentMenu.get().displayMenu;
        if (children.isEmpty()) {
            // A blank page would read as a broken one: it says why it is empty, and with no menu
            // chosen offers the drawer, where the school's menus are chosen.
            const bool none = noneChosen(c->currentMenu.get());
            // Tells a page opened without a chosen entry from a chosen entry that has no children;
            // only the first is offered the drawer.
            auto *box = new QWidget;
            box->setObjectName(none ? QStringLiteral("menuNoneChosen") : QStringLiteral("menuNoEntries"));
            auto *bl = new QVBoxLayout(box);
            bl->setContentsMargins(24, 32, 24, 24);
            bl->setSpacing(16);
            auto *note = centred(none ? tr3("No menu is chosen. Open the menu and choose one of the school's menus.",
                                            "Geen kieslys is gekies nie. Maak die kieslys oop en kies een van die skool se kieslyste.",
                                            "Ayikho imenyu ekhethiwe. Vula imenyu bese ukhetha eyodwa yamamenyu esikole.")
                                      : tr3("This menu has no entries.", "Hierdie kieslys het geen inskrywings nie.",
                                            "Le menyu ayinakho okufakiwe."));
            note->setObjectName(QStringLiteral("menuEmptyNote"));
            bl->addWidget(note);
            if (none && m_frame) {
                auto *open = new KButton(tr3("Open Menu", "Maak Kieslys Oop", "Vula Imenyu"),
                                         KButtonOptions{[frame = QPointer<CustomAppBar>(m_frame)] {
                                             if (frame)
                                                 frame->openDrawer();
                                         }});
                open->setObjectName(QStringLiteral("menuOpenDrawer"));
                open->setAccessibleName(tr3("Open the menu", "Maak die kieslys oop", "Vula imenyu"));
                bl->addWidget(open, 0, Qt::AlignCenter);
            }
            m_sections->addWidget(box);
            m_sectionWidgets.append(box);
            return;
        }
        MenuAccess::sortByName(children);
        auto *grid = new MenuGrid;
        for (const MenuModel &child : children)
            grid->addTile(tile(child, openAfterCheck(child)));
        m_sections->addWidget(grid);
        m_sectionWidgets.append(grid);
        return;
    }
    if (m_shown.unread) {
        // A read that failed is not a school without menus: an empty page would say there are none.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("menuLoadFailed");
        o.retryName = QStringLiteral("menuRetry");
        o.retryText = tr3("Retry", "Probeer Weer", "Zama Futhi");
        o.retryAccessibleName = tr3("Retry loading the menus", "Probeer weer om die kieslyste te laai", "Zama futhi ukulayisha amamenyu");
        o.icon = true;
        o.onRetry = [] {
            if (auto *ch = menu_options_detail::channels())
                fireAndForget(ch->fetchMenu(), QStringLiteral("Menu"));
        };
        auto *failed = new LoadFailedView(tr3("The menus could not be loaded.", "Die kieslyste kon nie gelaai word nie.",
                                              "Amamenyu awakwazanga ukulayishwa."),
                                          o);
        m_sections->addWidget(failed);
        m_sectionWidgets.append(failed);
        return;
    }
    if (m_shown.loading) {
        // An empty tab while the read is out would read as a school without menus.
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("menuLoading"));
        box->setMinimumHeight(160);
        auto *bl = new QVBoxLayout(box);
        auto *spinner = new LoadingIndicator(36, box);
        spinner->setAccessibleName(tr3("Loading", "Laai", "Kuyalayisha"));
        bl->addWidget(spinner, 0, Qt::AlignCenter);
        m_sections->addWidget(box);
        m_sectionWidgets.append(box);
        return;
    }
    QList<MenuModel> menu = c->menuList.get();
    MenuAccess::sortByName(menu);
    for (const MenuModel &category : menu) {
        // Only the category's names are searched, not those of the entries in it. A category that
        // matches is shown with all its entries.
        const QString title = DynamicLocalization::translateMenuName(category.Naam);
        // The shown (translated) name is searched as well as the name the backend gives.
        if (!m_search.isEmpty() && !category.Naam.contains(m_search, Qt::CaseInsensitive)
            && !title.contains(m_search, Qt::CaseInsensitive))
            continue;
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("menuSection"));
        // The backend's name marks a widget as a category section. sectionNames() and moveAcross()
        // pass over widgets without this property, such as the notes and the spinner.
        section->setProperty("sectionName", category.Naam);
        auto *sl = new QVBoxLayout(section);
        sl->setContentsMargins(0, 0, 0, 0);
        const MenuAccess::Colors colors = MenuAccess::menuItemColors(category.Naam);
        auto *header = new SectionHeader(title, section);
        header->setObjectName(QStringLiteral("menuSectionHeader"));
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setCheckable(true);
        // Checked means open. The closed set is keyed by the backend's name, so a section stays
        // closed through a rebuild, a search or a language switch.
        header->setChecked(!m_collapsed.contains(category.Naam));
        header->setAutoRaise(true);
        header->setIcon(sectionMark(colors));
        header->setIconSize(QSize(28, 28));
        header->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; padding: 6px; border: none; }"));
        // The full title, because the visible text may be broken over two lines and cut.
        header->setAccessibleName(title);
        header->setFocusPolicy(Qt::StrongFocus);
        sl->addWidget(header);
        auto *grid = new MenuGrid(section);
        if (!category.displayMenu.isEmpty()) {
            QList<MenuModel> children = category.displayMenu;
            MenuAccess::sortByName(children);
            for (const MenuModel &child : children)
                grid->addTile(tile(child, openAfterCheck(child)));
        } else {
            // A category that is a page: checked like every other entry.
            grid->addTile(tile(category, openAfterCheck(category)));
        }
        // Compared with the backend's name, so it holds in every language. Added after the sorted
        // entries, the coin tile comes last.
        if (category.Naam == QLatin1String("Home") && showsRewardCoinTile())
            grid->addTile(rewardCoinTile());
        sl->addWidget(grid);
        grid->setBeyond([this, section](int key, int column) { return moveAcross(section, key == Qt::Key_Down, column); });
        // Set by hand once: the header was checked before toggled was connected, so the grid has
        // not heard of its starting state.
        grid->setVisible(header->isChecked());
        connect(header, &QToolButton::toggled, grid, &QWidget::setVisible);
        // The name is captured by copy because `category` refers into a list that ends with this
        // method, while the header lives on.
        connect(header, &QToolButton::toggled, this, [this, name = category.Naam](bool open) {
            if (open)
                m_collapsed.remove(name);
            else
                m_collapsed.insert(name);
        });
        m_sections->addWidget(section);
        m_sectionWidgets.append(section);
    }
    // Requires a menu that is not empty, so a school without menus is not told that its search
    // failed. The widget list was cleared above, so empty here means that every category was
    // filtered out.
    if (!m_search.isEmpty() && !menu.isEmpty() && m_sectionWidgets.isEmpty()) {
        // Typed text that matches no section says so: a blank page reads as a school without menus.
        auto *none = centred(tr3("No menus match \"%1\"", "Geen kieslyste pas by \"%1\" nie", "Awekho amamenyu afana no-\"%1\"")
                                 .arg(m_search));
        none->setObjectName(QStringLiteral("menuNoMatch"));
        none->setMargin(24);
        m_sections->addWidget(none);
        m_sectionWidgets.append(none);
    }
}

// Example: A open, B closed, C open. Down from A's last row stops at B's header, as a closed grid
// cannot take the focus; from C's first row, Up stops there too. Were B open, Down would enter its
// first row and Up its last.
bool MenuOptions::moveAcross(const QWidget *from, bool down, int column) {
    const qsizetype at = m_sectionWidgets.indexOf(from);
    if (at < 0)
        return false;
    // The index is signed, so going up from the first section gives -1 and ends the loop.
    for (qsizetype i = at + (down ? 1 : -1); i >= 0 && i < m_sectionWidgets.size(); i += down ? 1 : -1) {
        QWidget *section = m_sectionWidgets[i];
        if (!section || !section->property("sectionName").isValid())
            continue;
        auto *header = section->findChild<QAbstractButton *>(QStringLiteral("menuSectionHeader"));
        auto *grid = section->findChild<MenuGrid *>();
        // An open section whose grid does not take the focus falls through to its header, so the
        // keyboard still lands in the nearest section.
        if (grid && header && header->isChecked() && grid->focusRow(down, column))
            return true;
        if (!header)
            continue;
        header->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

// Gives the backend's names, not the translated titles, and includes closed sections, since
// closing one only hides its grid.
QStringList MenuOptions::sectionNames() const {
    QStringList out;
    for (const QPointer<QWidget> &w : m_sectionWidgets)
        if (w && w->property("sectionName").isValid())
            out.append(w->property("sectionName").toString());
    return out;
}

// Hidden tiles count as well, so the labels of closed sections are in the list.
QStringList MenuOptions::tileLabels() const {
    QStringList out;
    for (const QPointer<QWidget> &w : m_sectionWidgets)
        if (w)
            for (KMenuIcons *t : w->findChildren<KMenuIcons *>())
                out.append(t->accessibleName());
    return out;
}

// ---- grid -----------------------------------------------------------------------------------

MenuGrid::MenuGrid(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("menuGrid"));
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(10);
    // Tiles and columns are handed over as functions, so the arrow keys work on the grid as it
    // stands at the key press and not as it was when installed.
    GridArrows::install(this, [this] { return m_tiles; }, [this] { return m_columns; }, [this](int key, int column) {
        // Calling a copy keeps the handler alive for the whole call, even if m_beyond is replaced
        // meanwhile. With none set the answer is false.
        const GridArrows::Beyond beyond = m_beyond;
        return beyond && beyond(key, column);
    });
}

void MenuGrid::addTile(QWidget *tile) {
    tile->setParent(this);
    m_tiles.append(tile);
    // Zero forces the next relayout() to place everything. Without it, going from one tile to two
    // in four columns would be missed: 1 tile + 3 fillers and 2 tiles + 2 fillers both count 4, so
    // the new tile would get no cell.
    m_columns = 0;
    relayout();
}

void MenuGrid::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    relayout();
}

// Until it is shown, the grid may not yet be inside its final window, so the column count is
// worked out again here.
void MenuGrid::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    relayout();
}

void MenuGrid::relayout() {
    // The window's width is used and not the grid's own, so the sections on a page agree on their
    // columns. The result must be at least 1, as it divides the tile index below.
    const int columns = MenuAccess::menuColumns(window() ? window()->width() : width());
    // Three tiles in four columns need 1 empty cell; nine tiles give max(0, 4 - 9) = 0, because
    // the first row is already full.
    const int empty = std::max(0, columns - int(m_tiles.size()));
    // Most resizes do not change the column count and end here, which spares the layout being torn
    // down and built again at every step of a window drag.
    if (columns == m_columns && m_grid->count() == m_tiles.size() + empty)
        return;
    m_columns = columns;
    // Tiles and fillers leave the layout before they are placed again, so none keeps a cell from
    // the old column count. They remain children of the grid.
    for (QWidget *t : m_tiles)
        m_grid->removeWidget(t);
    for (QWidget *f : m_fillers)
        m_grid->removeWidget(f);
    // Filled row by row: with four columns, the tile at index 5 goes to row 1, column 1.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    // A grid has spacing only between columns that hold something: a section with fewer tiles
    // than columns fills the rest with empty cells, so its tiles line up with the other sections'.
    while (m_fillers.size() < empty)
        m_fillers.append(new QWidget(this));
    // Fillers no longer needed are hidden and kept for a later, wider window. Those in use
    // continue the first row: with three tiles in four columns, filler 0 takes column 3.
    for (int i = 0; i < m_fillers.size(); ++i) {
        m_fillers[i]->setVisible(i < empty);
        if (i < empty)
            m_grid->addWidget(m_fillers[i], 0, int(m_tiles.size()) + i);
    }
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
}
