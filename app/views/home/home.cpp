/*
 * Builds the home screen of the selected school: the user's roles give the tabs, each tab gets its
 * page, and background loads end in the choice of the tab shown first. That choice rests on
 * whether NewsController holds articles: tab 0 if so, otherwise tab 1, unless the user has moved
 * meanwhile. Parents try one bundled load first and fall back to the separate loads the other
 * roles use. The coroutines can outlive the page, so they check a QPointer after waiting and
 * before touching members. The role flags and last tab index are static, shared by all Home
 * objects.
 */
#include "home.h"

#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/universal_permission_manager.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/not_available_page.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/dashboard/dashboard_service.h"
#include "services/settings/version_manager.h"
#include "ui/navigator.h"
#include "views/home/menu_options.h"
#include "views/home/panels/learners_panel.h"
#include "views/home/panels/parents_panel.h"
#include "views/home/panels/teachers_panel.h"
#include "views/news/contact_us_page.h"
#include "views/news/news_details_improved.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/kit_env.h"
#include "widgets/settings/dark_mode_prompt_banner.h"
#include "widgets/settings/desktop_download_banner.h"
#include "widgets/utils/relabel_on_language.h"

namespace home_detail {
const PageRegistry::Add home(QStringLiteral("/home"), [](const RouteCtx &) { return new Home(false); });
// Same page with skipReload true: the school information, menu, class types and parent bundle are
// not asked for, but the role record is, and the first tab is still chosen.
const PageRegistry::Add homeSR(QStringLiteral("/homeSR"), [](const RouteCtx &) { return new Home(true); });

ChannelController *channels() { return Di::tryFind<ChannelController>(); }

// The news categories of a school (nothing without a news controller).
QCoro::Task<> loadCategories(QString sid) {
    if (auto *news = Di::tryFind<NewsController>())
        co_await news->fetchNewsCategory(sid);
}

// The followed categories' news of a school (nothing without a news controller).
QCoro::Task<> loadFollowedNews(QString sid) {
    if (auto *news = Di::tryFind<NewsController>())
        co_await news->fetchNewsFromFollowedCategories(sid);
}

// The number of articles the news controller holds (0 without one).
qsizetype newsCount() {
    auto *news = Di::tryFind<NewsController>();
    return news ? news->gNewsChannels.get().size() : 0;
}

// Whether the news controller holds articles (false without one).
bool newsShown() { return newsCount() > 0; }

// A tab whose area this version does not have: the plain notice.
QWidget *notAvailable(const QString &area) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("notAvailableTab"));
    // Both tabs that use this notice show the same text; the property tells them apart.
    page->setProperty("area", area);
    auto *l = new QVBoxLayout(page);
    auto *label = new QLabel(NotAvailablePage::text, page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    l->addWidget(label);
    return page;
}
} // namespace home_detail

// Not per page: setRoleFlags overwrites these for the school selected now, and a new Home sets the
// tab index back to 0.
bool Home::isParent = false;
bool Home::isTeacher = false;
bool Home::isLearner = false;
bool Home::isDriver = false;
int Home::lastSelectedTabIndex = 0;

// Picks the language at the time of the call, so retranslate can simply call it again for each
// tab.
QString Home::tabLabel(HomeTabs::Tab tab) {
    using T = HomeTabs::Tab;
    switch (tab) {
    case T::News: return KitEnv::localized(QStringLiteral("Home"), QStringLiteral("Tuis"), QStringLiteral("Ikhaya"));
    case T::ParentsPanel:
        return KitEnv::localized(QStringLiteral("Parents Panel"), QStringLiteral("Ouers Paneel"), QStringLiteral("Iphaneli Yabazali"));
    case T::TeachersPanel:
        return KitEnv::localized(QStringLiteral("Teachers Panel"), QStringLiteral("Onderwysers Paneel"),
                                 QStringLiteral("Iphaneli Yothisha"));
    case T::LearnersPanel:
        return KitEnv::localized(QStringLiteral("Learners Panel"), QStringLiteral("Leerders Paneel"),
                                 QStringLiteral("Iphaneli Yabafundi"));
    case T::DriverPanel: return QStringLiteral("Driver Panel");
    case T::Polls: return QStringLiteral("Polls / Peilings");
    case T::Menu: return KitEnv::localized(QStringLiteral("Menu"), QStringLiteral("Kieslys"), QStringLiteral("Imenyu"));
    case T::Contact:
        return KitEnv::localized(QStringLiteral("Contact us"), QStringLiteral("Kontak Ons"), QStringLiteral("Thintana Nathi"));
    }
    return {};
}

Home::Home(bool skipReload, QWidget *parent) : QWidget(parent), m_skipReload(skipReload) {
    using namespace home_detail;
    setObjectName(QStringLiteral("home"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *c = channels();
    // A snapshot for this page. setRoleFlags and the change handler below read the controller
    // afresh, because the school may have changed since.
    m_school = c ? c->selectedChannel.get() : ChannelsModel{};

    if (m_school.org_type == QLatin1String("voortrekkers")) {
        // This page is about to be replaced, so it gets no tabs, frame or loads: m_controller and
        // m_frame are not built on this path. The zero delay lets the constructor finish before
        // the navigation starts.
        m_redirect = true;
        m_choosingTab = false;
        Clock::singleShot(0, this, [] { fireAndForget(AppNavigation::offAllNamed(QStringLiteral("/voortrekkers")), QStringLiteral("/voortrekkers")); });
        return;
    }

    const QStringList roles = HomeTabs::rolesOf(m_school.roleId);
    m_tabs = HomeTabs::tabsFor(roles);
    // Tab 1 is the place of the role panel. News then ParentsPanel gives true; News then Menu, or
    // a single tab, gives false. Used for the log line only.
    const bool hasRolePanel = m_tabs.size() > 1 && m_tabs[1] != HomeTabs::Tab::Polls && m_tabs[1] != HomeTabs::Tab::Menu;
    Console::line(QStringLiteral("🟢 Home.initState: roleId=") + m_school.roleId + QStringLiteral(", hasRolePanel=") +
                  (hasRolePanel ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", tabCount=") +
                  QString::number(m_tabs.size()));
    // Made before the app bar, which is given this controller and as many entries as its length.
    m_controller = new KTabController(int(m_tabs.size()), 0, this);
    lastSelectedTabIndex = 0; // this screen's tabs, which start at the first
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->selectedMenuItem.set(-1);
    connect(m_controller, &KTabController::indexChanged, this, [](int index) { Home::lastSelectedTabIndex = index; });

    setRoleFlags();
    // Filled in the order of m_tabs, so one index means the same tab in m_tabs, the strip and the
    // controller. retranslate, loadRoleRecord and the tab choice depend on that.
    QList<KTabEntry> entries;
    for (HomeTabs::Tab tab : m_tabs)
        entries.append(KTabEntry{tabLabel(tab), tabPage(tab)});
    Console::line(QStringLiteral("Top Tabs: ") + tabLabels().join(QStringLiteral(", ")));
    Console::line(QStringLiteral("🔴 TabController length: ") + QString::number(m_controller->length()));

    CustomAppBarOptions o;
    o.version = m_version;
    o.showOptionsMenu = true;
    o.logOutPressed = [] {
        if (auto *u = Di::tryFind<UserController>())
            fireAndForget(u->logOutUser(), QStringLiteral("Sign-out"));
    };
    o.topTabs = entries;
    o.topTabController = m_controller;
    o.compactMode = true;
    const QString title = m_school.SchoolName.isEmpty()
                              ? KitEnv::localized(QStringLiteral("Home"), QStringLiteral("Tuis"), QStringLiteral("Ikhaya"))
                              : m_school.SchoolName;
    m_frame = new CustomAppBar(title, std::move(o), this);
    // Across the top: the desktop program's invitation (hidden in this program), then the dark
    // mode tip; hidden, neither takes any room.
    outer->setSpacing(0);
    outer->addWidget(new DesktopDownloadBanner(this));
    outer->addWidget(new DarkModePromptBanner(this));
    outer->addWidget(m_frame);
    // A language switch (the header's own menu) shows the tab names and the title in the new
    // language at once, as the menu tab under them does.
    relabelOnLanguageChange(this, [this] { retranslate(); });

    // Started once the frame is there: the version is often known at once, and an answer that
    // came before the frame was built was dropped, so the build number never showed.
    QPointer<Home> self(this);
    // The page goes in as an argument, not a capture: a coroutine keeps its parameters in its own
    // frame, while captures belong to the lambda object, which is gone once this statement ends.
    fireAndForget([](QPointer<Home> page) -> QCoro::Task<> {
        try {
            const QString version = co_await VersionManager::getVersion();
            const QString build = co_await VersionManager::getBuildNumber();
            // The page may have closed during either wait, which makes the pointer null.
            if (page && page->m_frame && page->m_frame->versionLabel()) {
                // Version 2.4.0 with build 17 gives "2.4.0 (17)", shown as "Version: 2.4.0 (17)".
                page->m_version = version + QStringLiteral(" (") + build + QStringLiteral(")");
                page->m_frame->versionLabel()->setText(QStringLiteral("Version: ") + page->m_version);
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error loading version: ") + QString::fromUtf8(e.what()));
        }
    }(self), QStringLiteral("Home version"));

    // The role panel's record loads when the screen opens and again when the school changes,
    // never on a repaint. A school where the user's home has another panel replaces this page,
    // which then loads that panel's record: this one's would be asked with the new role's link.
    loadRoleRecord();
    // The school's role catalogue, once per school: a menu entry the user's role may not open
    // names the roles it needs from it (emptied at each school switch and sign-out).
    if (c)
        fireAndForget(c->fetchAllRolesOnce(), QStringLiteral("Roles"));
    if (c)
        connect(&c->selectedChannel, &Notifier::changed, this, [this] {
            // The flags follow every change, even when the record below is not loaded again.
            setRoleFlags();
            auto *now = home_detail::channels();
            // Tab 1 is compared because it holds the role panel. A parent in both schools has
            // ParentsPanel twice, so the record is read again; a parent who is a teacher in the
            // new school has two different panels, so it is not.
            const QList<HomeTabs::Tab> tabs = HomeTabs::tabsFor(HomeTabs::rolesOf(now ? now->selectedChannel.get().roleId : QString()));
            if (tabs.size() > 1 && m_tabs.size() > 1 && tabs[1] == m_tabs[1])
                loadRoleRecord();
        });

    // Stands before the check for an empty school, so this path does not redirect to
    // "/SwitchChannels"; chooseInitialTab keeps the current tab when there is no school.
    if (m_skipReload) {
        fireAndForget(determineInitialTab(), QStringLiteral("Home tab"));
        remindAboutNotificationsAfterFirstFrame();
        return;
    }
    if (m_school.ChannelID.isEmpty()) {
        Console::line(QStringLiteral("⚠️ Home: No channel selected, redirecting to SwitchChannels"));
        // No tab choice will run on this path, so the flag is cleared here.
        m_choosingTab = false;
        Clock::singleShot(0, this, [] { fireAndForget(AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels")), QStringLiteral("/SwitchChannels")); });
        return;
    }
    // One matching role is enough: a user who is both teacher and parent takes the bundled load
    // too.
    if (roles.contains(QStringLiteral("3")))
        fireAndForget(loadAggregatedDashboard(), QStringLiteral("Home dashboard"));
    else
        startLoads();
    remindAboutNotificationsAfterFirstFrame();
}

// The zero delay puts the reminder behind the rest of the constructor, so it does not hold up
// building the page.
void Home::remindAboutNotificationsAfterFirstFrame() {
    Clock::singleShot(0, this, [] {
        Console::line(QStringLiteral("🔔 PostFrameCallback executing - about to call showDailyNotificationReminder"));
        if (auto *permissions = Di::tryFind<UniversalPermissionManager>())
            fireAndForget(permissions->showDailyNotificationReminder(), QStringLiteral("Notification reminder"));
    });
}

// Changes texts in place instead of building the tabs again, so the pages and the chosen tab stay
// as they are.
void Home::retranslate() {
    if (!m_frame)
        return;
    if (QTabBar *strip = m_frame->tabStrip())
        for (int i = 0; i < int(m_tabs.size()) && i < strip->count(); ++i)
            strip->setTabText(i, tabLabel(m_tabs[i]));
    if (m_school.SchoolName.isEmpty() && m_frame->titleLabel())
        m_frame->titleLabel()->setText(KitEnv::localized(QStringLiteral("Home"), QStringLiteral("Tuis"), QStringLiteral("Ikhaya")));
}

QStringList Home::tabLabels() const {
    QStringList out;
    for (HomeTabs::Tab t : m_tabs)
        out.append(tabLabel(t));
    return out;
}

// Makes a new page at each call; the constructor calls it once per tab.
QWidget *Home::tabPage(HomeTabs::Tab tab) {
    using T = HomeTabs::Tab;
    switch (tab) {
    case T::Menu: return new MenuOptions(true, true);
    case T::News: return new NewsDetailsImproved();
    case T::ParentsPanel: return new ParentsPanel();
    case T::LearnersPanel: return new LearnersPanel();
    case T::TeachersPanel: return TeachersPanel::create();
    case T::DriverPanel: return home_detail::notAvailable(QStringLiteral("driver"));
    case T::Polls: return home_detail::notAvailable(QStringLiteral("polls"));
    case T::Contact: return new ContactUsPage();
    }
    return home_detail::notAvailable(QString());
}

// Reads the controller rather than m_school, because it also runs after a school change. Several
// flags can be true together: roles "1" and "3" set isTeacher and isParent, since an administrator
// counts as a teacher here.
void Home::setRoleFlags() {
    auto *c = home_detail::channels();
    const QStringList roles = HomeTabs::rolesOf(c ? c->selectedChannel.get().roleId : QString());
    isParent = roles.contains(QStringLiteral("3"));
    isTeacher = roles.contains(QStringLiteral("2")) || roles.contains(QStringLiteral("1"));
    isLearner = roles.contains(QStringLiteral("4"));
    isDriver = roles.contains(QStringLiteral("9"));
}

// Goes by the panel in tab 1, not by the role flags, so the record matches the panel on screen.
// With fewer than two tabs there is no such panel, and Driver, Polls or Menu in that place load
// nothing.
void Home::loadRoleRecord() {
    auto *users = Di::tryFind<UserController>();
    if (!users || m_tabs.size() < 2)
        return;
    // The braces are needed: without them the else below would belong to the inner if, and
    // teachers and learners would get no record.
    if (m_tabs[1] == HomeTabs::Tab::ParentsPanel) {
        if (auto *parents = Di::tryFind<ParentsController>())
            fireAndForget(parents->fetchParentDetails(), QStringLiteral("Parent record"));
    } else if (m_tabs[1] == HomeTabs::Tab::TeachersPanel)
        fireAndForget(users->getTeacherDetails(), QStringLiteral("Teacher record"));
    else if (m_tabs[1] == HomeTabs::Tab::LearnersPanel)
        fireAndForget(users->getLearnerDetails(), QStringLiteral("Learner record"));
}

// The ordinary loads, also the fallback when the parent bundle fails. None waits for another, so
// the tab choice does not depend on the menu or class types having arrived.
void Home::startLoads() {
    if (auto *c = home_detail::channels()) {
        fireAndForget(c->fetchChannelInfo(), QStringLiteral("School information"));
        fireAndForget(c->fetchMenu(), QStringLiteral("Menu"));
    }
    // A user without a role gets no class types.
    if (!HomeTabs::rolesOf(m_school.roleId).isEmpty())
        if (auto *classes = Di::tryFind<ClassController>())
            fireAndForget(classes->fetchClassesTypes(), QStringLiteral("Class types"));
    fireAndForget(determineInitialTab(), QStringLiteral("Home tab"));
}

// Ends in one of three ways: the bundle arrives and the tab is chosen here, or it reports failure,
// or it throws; the last two hand over to startLoads.
QCoro::Task<> Home::loadAggregatedDashboard() {
    QPointer alive(this);
    // A tab the user picks while the bundle loads is theirs, as while the news loads.
    const int shownAtStart = m_controller->index();
    // Gives control back at once, so the constructor finishes before the load begins.
    co_await Clock::delay(0);
    if (!alive)
        co_return;
    Console::line(QStringLiteral("📦 Starting aggregated parent dashboard load..."));
    bool distributed = false;
    try {
        distributed = co_await DashboardService::fetchAndDistributeParentDashboard(false);
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        Console::line(QStringLiteral("📦 Aggregated dashboard exception: ") + QString::fromUtf8(e.what()) + QStringLiteral(" — falling back"));
        // startLoads runs determineInitialTab, which clears m_choosingTab, so the flag is left set
        // here.
        startLoads();
        co_return;
    }
    if (!alive)
        co_return;
    if (distributed) {
        // The bundle has handed the school's news over: the tab follows what it held.
        Console::line(QStringLiteral("📦 Aggregated dashboard loaded — determining initial tab from loaded data"));
        if (home_detail::newsShown()) {
            Console::line(QStringLiteral("📦 News found (") + QString::number(home_detail::newsCount()) +
                          QStringLiteral(" items), staying on news tab"));
            showNewsTab(shownAtStart);
        } else if (m_controller->index() != shownAtStart) {
            Console::line(QStringLiteral("📦 No news items; another tab was chosen meanwhile, staying on it"));
        } else {
            Console::line(QStringLiteral("📦 No news items, switching to role-specific panel"));
            setInitialTabBasedOnRole();
        }
        // On this path determineInitialTab does not run, so the flag is cleared here.
        m_choosingTab = false;
        co_return;
    }
    Console::line(QStringLiteral("📦 Aggregated dashboard failed — falling back to individual calls"));
    startLoads();
}

// Wraps chooseInitialTab so that m_choosingTab is cleared however that ends: an early return, a
// finished choice or an exception.
QCoro::Task<> Home::determineInitialTab() {
    QPointer alive(this);
    try {
        co_await chooseInitialTab();
    } catch (const std::exception &e) {
        if (alive) {
            Console::line(QStringLiteral("Error determining initial tab: ") + QString::fromUtf8(e.what()));
            setInitialTabBasedOnRole();
        }
    }
    if (alive)
        m_choosingTab = false;
}

// Takes the cheapest answer first: no school keeps the tab, articles already held need no fetch,
// and only then are categories and followed news read. At worst the two limits and the pause add
// up to 10000 + 10000 + 200 ms, about 20 seconds.
QCoro::Task<> Home::chooseInitialTab() {
    QPointer alive(this);
    // A tab the user picks while the news loads is theirs: the answer does not move them off it.
    const int shownAtStart = m_controller->index();
    co_await Clock::delay(0);
    if (!alive)
        co_return;
    Console::line(QStringLiteral("Starting initial tab determination..."));
    auto *c = home_detail::channels();
    if (!c || c->selectedChannel.get().ChannelID.isEmpty()) {
        Console::line(QStringLiteral("Channel ID is null or empty, using default tab"));
        co_return;
    }
    // The news tab stays first when the school has news for this user.
    if (home_detail::newsShown()) {
        Console::line(QStringLiteral("Mobile: News already loaded (") + QString::number(home_detail::newsCount()) +
                      QStringLiteral(" items), skipping fetch"));
        showNewsTab(shownAtStart);
        co_return;
    }
    if (Di::tryFind<NewsController>()) {
        // Copied before the waits, so both reads ask for the same school even if another is
        // selected meanwhile.
        const QString sid = c->selectedChannel.get().ChannelID;
        Console::line(QStringLiteral("Fetching news categories for channel: ") + sid);
        // Bounded as the news read is: a read that hangs does not hold the tab choice for the
        // gateway's two minutes.
        const bool categoriesInTime = co_await withTimeout(home_detail::loadCategories(sid), 10000);
        if (!alive)
            co_return;
        if (!categoriesInTime)
            Console::line(QStringLiteral("News fetch timeout or error after 10s: the categories did not come"));
        // Looked up again, because the controller found before the wait may be gone by now.
        auto *news = Di::tryFind<NewsController>();
        // Without categories there is nothing to follow, so the second read and the pause are
        // skipped.
        if (categoriesInTime && news && !news->newsCategories.get().isEmpty()) {
            // The reason logged when the time simply runs out; an exception replaces it with its
            // own text.
            QString failure = QStringLiteral("timed out");
            bool inTime = false;
            // Caught here so that a failed read does not end the choice: the articles are still
            // counted below.
            try {
                inTime = co_await withTimeout(home_detail::loadFollowedNews(sid), 10000);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            if (!alive)
                co_return;
            Console::line(inTime ? QStringLiteral("News fetch completed successfully")
                                 : QStringLiteral("News fetch timeout or error after 10s: ") + failure);
            // Runs after a timeout too, so articles that arrive within these 200 ms still count.
            co_await Clock::delay(200);
            if (!alive)
                co_return;
        }
    }
    Console::line(QStringLiteral("News channels count after fetch: ") + QString::number(home_detail::newsCount()));
    if (home_detail::newsShown()) {
        Console::line(QStringLiteral("News found (") + QString::number(home_detail::newsCount()) +
                      QStringLiteral(" items), staying on News tab (0)"));
        showNewsTab(shownAtStart);
        co_return;
    }
    // Started on tab 0 and now on tab 2: the user moved, so tab 2 stays. Still on 0: the move to
    // tab 1 goes ahead.
    if (m_controller->index() != shownAtStart) {
        Console::line(QStringLiteral("No news found; another tab was chosen meanwhile, staying on it"));
        co_return;
    }
    Console::line(QStringLiteral("No news found, switching to role-specific panel/menu"));
    setInitialTabBasedOnRole();
}

// shownAtStart is the index read before the first wait. Every caller takes it then, since a later
// reading could not tell the user's own move apart.
void Home::showNewsTab(int shownAtStart) {
    // Unless the user has picked another tab meanwhile.
    if (m_controller->index() != shownAtStart)
        return;
    m_controller->setIndex(0);
    lastSelectedTabIndex = 0;
}

// The flags choose only the log text; the tab is 1 either way. This method does not check for a
// move by the user, so the callers that respect one compare the index first.
void Home::setInitialTabBasedOnRole() {
    Console::line((isParent || isTeacher || isLearner || isDriver) ? QStringLiteral("Setting initial tab to role-specific panel (1)")
                                                                   : QStringLiteral("Guest or other role detected, setting to Menu tab"));
    m_controller->setIndex(1);
    lastSelectedTabIndex = 1;
}
