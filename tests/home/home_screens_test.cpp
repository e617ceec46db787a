// The home screen, the menu page, the drawer's menu list, the camera page, menu granting and the
// panel permissions page through the real widgets.
#include "answers_util.h"
#include "channels/channels_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

#include "accessibility_audit.h"
#include "recording_offline_queue.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/news/news_controller.h"
#include "controllers/identity/universal_permission_manager.h"
#include "plugins/i_permissions.h"
#include "plugins/plugins.h"
#include "models/record_fields.h"
#include "controllers/home/recent_actions_controller.h"
#include "controllers/settings/localization_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/settings.h"
#include "ui/navigator.h"
#include "views/home/choose_assign_group.h"
#include "views/home/drawer_menu_list.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/kit_env.h"
#include "views/home/home.h"
#include "views/home/splash_view.h"
#include "language_switch.h"
#include "views/news/contact_us_page.h"
#include "views/home/menu_assign.h"
#include "views/home/menu_card.h"
#include "views/home/menu_options.h"
#include "views/home/not_found_page.h"
#include "views/home/recent_actions_widget.h"
#include "utils/failed_api_tracker.h"
#include "widgets/static/loading_indicator.h"
#include "views/home/panel_config_page.h"
#include "views/home/take_picture_screen.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/custom_input_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_menu_icons.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/input/k_switch.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/settings/dark_mode_prompt_banner.h"
#include "controllers/settings/theme_controller.h"
#include "dark_stage.h"
#include "widgets/settings/desktop_download_banner.h"

namespace home_screens_test_detail {
Json menuEntry(const char *id, const char *name, const char *page, const char *need, Json children = Json::array()) {
    return Json{{"ID", id}, {"Naam", name}, {"pageName", page}, {"needRole", need}, {"icon_int", "59404"},
                {"mStatus", "0"}, {"displayMenu", std::move(children)}};
}
Json sampleMenu() {
    return Json::array({menuEntry("10", "classroom", "", "",
                                  Json::array({menuEntry("11", "My Classes", "/teacherClasses", "1,2"),
                                               menuEntry("12", "Assessments", "/assessments", "1,2")})),
                        menuEntry("70", "Help", "/help", ""),
                        menuEntry("80", "Elections", "/elections", "1,2")});
}
// The menu catalogue granting the sample menu's entry at `granted` (1 "Help", 2 "Elections"),
// answered after `delayMs`.
StandInReply catalogueGranting(int granted, int delayMs) {
    Json menu = sampleMenu();
    menu[granted]["mStatus"] = "1";
    StandInReply r = StandInReply::json(Json{{"success", true}, {"data", menu}});
    r.delayMs = delayMs;
    return r;
}
UserModel userWithId(const char *id) {
    UserModel u;
    u.id = QString::fromLatin1(id);
    return u;
}
// Notifications refused, so the daily reminder has something to say.
class NoNotifications : public IPermissions {
public:
    QCoro::Task<PermissionStatus> status(Permission p) override {
        co_return p == Permission::Notification ? PermissionStatus::Denied : PermissionStatus::Granted;
    }
    QCoro::Task<PermissionStatus> request(Permission) override { co_return PermissionStatus::Denied; }
    QCoro::Task<bool> openAppSettings() override { co_return false; }
};
int reminders = 0;
QCoro::Task<UniversalPermissionManager::ReminderChoice> remind(int) {
    ++reminders;
    co_return UniversalPermissionManager::ReminderChoice::NotNow;
}
// The teacher role (2) as the role lists hold it.
RolesModel teacherRole() {
    RolesModel teacher;
    teacher.RoleID = "2";
    teacher.RolDesc = "Teacher";
    return teacher;
}
} // namespace home_screens_test_detail

class HomeScreensTest : public ChannelsFixture {
protected:
    void SetUp() override {
        ChannelsFixture::SetUp();
        showAppOn(host, 900, 800);
        backend.reply("getUserMenu", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    }
    ChannelController &enter(const char *roleId, const char *orgType = "school") {
        auto &c = start();
        Json s = school("501", roleId);
        s["org_type"] = orgType;
        c.selectedChannel.set(ChannelsModel::fromJson(s));
        c.menuList.set(readList<MenuModel>(home_screens_test_detail::sampleMenu(), "menu", OnBadItem::Fail));
        Di::putPermanent<RecentActionsController>();
        return c;
    }
    template <class T>
    T *open(const QString &route) {
        fireAndForget(Navigator::instance().offAllNamed(route), "open");
        testutil::waitOrEnd([] { return qobject_cast<T *>(Navigator::instance().currentPage()) != nullptr; }, "the page of " + route.toStdString());
        return qobject_cast<T *>(Navigator::instance().currentPage());
    }
    // The home page shown in a window of `size`, its drawer open and shown: the page's bar, null
    // (a failure added) when the page or its drawer did not come.
    CustomAppBar *homeWithTheDrawerOpen(QSize size) {
        showAppOn(host, size.width(), size.height());
        Home *home = open<Home>("/homeSR");
        auto *frame = home ? home->findChild<CustomAppBar *>() : nullptr;
        EXPECT_TRUE(frame);
        if (!frame)
            return nullptr;
        frame->openDrawer();
        QWidget *drawer = frame->drawer();
        EXPECT_TRUE(drawer && testutil::waitUntil([drawer] { return drawer->isVisible(); }));
        QCoreApplication::processEvents();
        return drawer ? frame : nullptr;
    }
    QWidget host;
};

TEST_F(HomeScreensTest, AdministratorHomeShowsPanelPollsAndMenuTilesAndSettlesOnThePanel) {
    enter("1");
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->tabLabels(), QStringList({"Home", "Teachers Panel", "Polls / Peilings", "Menu", "Contact us"}));
    EXPECT_TRUE(testutil::waitUntil([home] { return home->tabController()->index() == 1; }));
    EXPECT_EQ(Home::lastSelectedTabIndex, 1);
    EXPECT_TRUE(consoleHas("🟢 Home.initState: roleId=1, hasRolePanel=true, tabCount=5"));
    // The version with its build number.
    auto *version = home->findChild<QLabel *>("appBarVersion");
    ASSERT_TRUE(version);
    EXPECT_TRUE(testutil::waitUntil([version] { return version->text() == "Version: 1.9.62 (434)"; })) << version->text().toStdString();
    auto *menu = home->findChild<MenuOptions *>();
    ASSERT_TRUE(menu);
    // Capitals sort first; a category's children by name; a category without children is its own tile.
    EXPECT_EQ(menu->sectionNames(), QStringList({"Elections", "Help", "classroom"}));
    EXPECT_EQ(menu->tileLabels(), QStringList({"Elections", "Help", "Assessments", "My Classes"}));
}

// A language switch made on the home screen (its header's menu) renames its tabs, the tabs' texts
// and the drawer's own entries at once, as the menu tab's entries are renamed: no screen half in the
// old language.
TEST_F(HomeScreensTest, TabNamesFollowALanguageSwitchWhileTheHomeIsOpen) {
    enter("1");
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    KitEnv::setLanguageProvider([&loc] {
        switch (loc.appliedLocale.get().language()) {
        case QLocale::Afrikaans: return KitEnv::Language::Afrikaans;
        case QLocale::Zulu: return KitEnv::Language::Zulu;
        default: return KitEnv::Language::English;
        }
    });
    PageFrameEnv::hooks().languageChanged = &loc.appliedLocale; // as the program's window wires it
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    QTabBar *strip = home->frame()->tabStrip();
    ASSERT_TRUE(strip);
    const auto shown = [strip] {
        QStringList out;
        for (int i = 0; i < strip->count(); ++i)
            out << strip->tabText(i);
        return out;
    };
    EXPECT_EQ(shown().join(" | ").toStdString(), "Home | Teachers Panel | Polls / Peilings | Menu | Contact us");
    // The Contact us tab's headings as well.
    auto *contact = home->findChild<ContactUsPage *>();
    ASSERT_TRUE(contact);
    const auto headings = [contact] {
        QStringList out;
        for (QLabel *l : contact->findChildren<QLabel *>())
            if (l->objectName().isEmpty())
                out << l->text();
        return out;
    };
    // And the teachers panel's tiles.
    const auto tiles = [home] {
        QStringList out;
        for (QWidget *t : home->findChildren<QWidget *>(QStringLiteral("teacherTile")))
            out << t->accessibleName();
        return out;
    };
    const struct {
        QLocale::Language language;
        QStringList tabs;
        const char *emailHeading, *managementTile, *close, *logOut;
    } cases[] = {
        {QLocale::Afrikaans, {"Tuis", "Onderwysers Paneel", "Polls / Peilings", "Kieslys", "Kontak Ons"}, "E-pos", "Leerder Bestuur",
         "Sluit", "Meld Af"},
        {QLocale::Zulu, {"Ikhaya", "Iphaneli Yothisha", "Polls / Peilings", "Imenyu", "Thintana Nathi"}, "I-imeyili", "Ukuphatha Umfundi",
         "Vala", "Phuma"},
        {QLocale::English, {"Home", "Teachers Panel", "Polls / Peilings", "Menu", "Contact us"}, "Email", "Learner Management", "Close",
         "Logout"},
    };
    for (const auto &c : cases) {
        loc.appliedLocale.set(QLocale(c.language));
        EXPECT_EQ(shown().join(" | ").toStdString(), c.tabs.join(" | ").toStdString());
        EXPECT_TRUE(headings().contains(QString::fromUtf8(c.emailHeading))) << headings().join(" | ").toStdString();
        EXPECT_TRUE(tiles().contains(QString::fromUtf8(c.managementTile))) << tiles().join(" | ").toStdString();
        // The drawer's own entries, shown and pressed by what they say.
        const QStringList drawer = home->frame()->drawerEntryTexts();
        EXPECT_TRUE(drawer.contains(QString::fromUtf8(c.close)) && drawer.contains(QString::fromUtf8(c.logOut)))
            << drawer.join(" | ").toStdString();
        QStringList buttons;
        for (QToolButton *b : home->frame()->drawer()->findChildren<QToolButton *>(QStringLiteral("drawerEntry")))
            buttons << b->text();
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.close))) << buttons.join(" | ").toStdString();
    }
    EXPECT_TRUE(home->frame()->tapDrawerEntry(QStringLiteral("Close")));
}

// The stored language is applied while the splash is up: its loading line follows at once.
TEST_F(HomeScreensTest, TheSplashLoadingLineFollowsTheLanguageApplied) {
    LocalizationController &loc = testutil::switchableLanguage();
    SplashView splash;
    auto *loading = splash.findChild<QLabel *>("splashLoadingText");
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->text(), "Loading application...");
    const std::pair<QLocale::Language, const char *> cases[] = {
        {QLocale::Afrikaans, "Laai toepassing..."}, {QLocale::Zulu, "Kulayisha uhlelo..."}, {QLocale::English, "Loading application..."}};
    for (const auto &[language, text] : cases) {
        loc.appliedLocale.set(QLocale(language));
        EXPECT_EQ(loading->text(), text);
    }
}

// The role panel is chosen for a school without news only while the user is still on the first
// tab: a tab they picked while the news loaded stays.
TEST_F(HomeScreensTest, ATabPickedWhileTheNewsLoadsIsNotLeftForTheRolePanel) {
    enter("1");
    Di::putPermanent<NewsController>();
    backend.reply("getNewsCategory", Json{{"success", true}, {"data", Json::array()}});
    backend.hold("getNewsCategory"); // answered only once another tab is picked
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getNewsCategory") == 1; }));
    home->tabController()->setIndex(3); // Menu
    backend.release("getNewsCategory");
    ASSERT_TRUE(testutil::waitUntil([this] { return consoleHas("another tab was chosen meanwhile"); }));
    EXPECT_EQ(home->tabController()->index(), 3);
    EXPECT_FALSE(consoleHas("No news found, switching to role-specific panel/menu"));
}

// The feed is built before the school's news is asked for, so it is empty at its first frame: a
// home whose news then comes stays on the news tab.
TEST_F(HomeScreensTest, NewsThatComesAfterTheFeedsFirstFrameKeepsTheNewsTab) {
    struct Case {
        const char *role; // "3": the parent's bundle; "1": the staff's categories and their news
        int leftAt;       // the tab an earlier home screen was left on
    };
    for (const Case c : {Case{"3", 0}, Case{"1", 0}, Case{"1", 3}}) {
        SCOPED_TRACE(std::string(c.role) + " " + std::to_string(c.leftAt));
        const char *role = c.role;
        Home::lastSelectedTabIndex = c.leftAt;
        const Json article{{"id", "1"}, {"title", "Sports day"}, {"message", "Hello"}, {"category", "4"}};
        const Json categories = Json::array({Json{{"id", "4"}, {"name", "Sport"}}});
        backend.reply("getParentDashboard",
                      Json{{"success", true}, {"data", Json{{"version", 1}, {"newsCategories", categories}, {"news", Json::array({article})}}}});
        backend.reply("getNewsCategory", Json{{"success", true}, {"data", categories}});
        backend.reply("getNewsSubscriptions", Json{{"success", true}, {"data", Json::array({Json{{"News_cat_id", "4"}, {"Following", "1"}}})}});
        backend.reply("getNewsV5", Json{{"success", true}, {"data", Json::array({article})}});
        const QString late = QString::fromLatin1(role[0] == '3' ? "getParentDashboard" : "getNewsCategory");
        backend.hold(late); // answered only once the feed is up and watched
        capture->clear();
        enter(role);
        if (!Di::isRegistered<ParentsController>())
            Di::putPermanent<ParentsController>();
        if (!Di::isRegistered<NewsController>())
            Di::putPermanent<NewsController>();
        Di::find<NewsController>().forgetSchool();
        Home *home = open<Home>("/home");
        ASSERT_TRUE(home);
        EXPECT_EQ(Home::lastSelectedTabIndex, 0);
        QSignalSpy moves(home->tabController(), &KTabController::indexChanged);
        backend.release(late);
        // The parent's bundle decides from what it handed over; staff's news is read for the tab.
        const char *found = role[0] == '3' ? "📦 News found (1 items), staying on news tab" : "News found (1 items), staying on News tab (0)";
        ASSERT_TRUE(testutil::waitUntil([this, found] { return consoleHas(QString::fromUtf8(found)); }, testutil::scaledWaitMs(5000)));
        EXPECT_EQ(home->tabController()->index(), 0);
        EXPECT_EQ(moves.count(), 0); // not to the role panel and back
        if (role[0] != '3') {
            EXPECT_TRUE(consoleHas("Fetching news categories for channel: 501") && consoleHas("News fetch completed successfully") &&
                        consoleHas("News channels count after fetch: 1"));
        }
    }
}

// A parent's bundle without news hands over to the parents panel at once: the news is not read
// a second time to find that out.
TEST_F(HomeScreensTest, AParentsBundleWithoutNewsGoesToThePanelWithoutReadingTheNewsAgain) {
    backend.reply("getParentDashboard", Json{{"success", true}, {"data", Json{{"version", 1}, {"news", Json::array()}}}});
    backend.reply("getNewsCategory", Json{{"success", true}, {"data", Json::array()}});
    enter("3");
    Di::putPermanent<ParentsController>();
    Di::putPermanent<NewsController>();
    Home *home = open<Home>("/home");
    ASSERT_TRUE(home);
    ASSERT_TRUE(testutil::waitUntil([this] { return consoleHas("📦 No news items, switching to role-specific panel"); },
                                    testutil::scaledWaitMs(5000)));
    EXPECT_TRUE(consoleHas("📦 Aggregated dashboard loaded — determining initial tab from loaded data"));
    EXPECT_EQ(home->tabController()->index(), 1);
    EXPECT_EQ(Home::lastSelectedTabIndex, 1);
    EXPECT_FALSE(consoleHas("Fetching news categories for channel"));
    EXPECT_FALSE(consoleHas("No news found, switching to role-specific panel/menu"));
}

// A category read that hangs does not hold the tab choice: after 10 s the screen goes on with the
// news it has (none: the role panel).
TEST_F(HomeScreensTest, ACategoryReadThatHangsIsGivenUpAfterTenSeconds) {
    enter("1");
    Di::putPermanent<NewsController>();
    backend.reply("getNewsCategory", Json{{"success", true}, {"data", Json::array()}});
    backend.hold("getNewsCategory"); // the read hangs, however slowly the machine runs
    Clock::setManual(QDateTime(QDate(2027, 5, 5), QTime(9, 0)));
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    ASSERT_TRUE(testutil::waitUntil([this] {
        Clock::advance(0); // the steps that wait for the next frame
        return consoleHas("Fetching news categories for channel: 501");
    }));
    Clock::advance(9000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(consoleHas("News fetch timeout or error after 10s"));
    Clock::advance(1000);
    ASSERT_TRUE(testutil::waitUntil([this] { return consoleHas("News fetch timeout or error after 10s: the categories did not come"); }));
    EXPECT_TRUE(testutil::waitUntil([home] { return home->tabController()->index() == 1; }));
    EXPECT_TRUE(consoleHas("News channels count after fetch: 0"));
}

// News already held: "/homeSR" stays on the news tab and asks for none.
TEST_F(HomeScreensTest, NewsAlreadyHeldKeepsTheNewsTabWithoutAFetch) {
    enter("1");
    auto &news = Di::putPermanent<NewsController>();
    news.gNewsChannels.set({NewsModel::fromJson(Json{{"id", "1"}, {"title", "Sports day"}, {"message", "Hello"}, {"category", "4"}})});
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    ASSERT_TRUE(testutil::waitUntil([this] { return consoleHas("Mobile: News already loaded (1 items), skipping fetch"); }));
    EXPECT_EQ(home->tabController()->index(), 0);
    EXPECT_EQ(Home::lastSelectedTabIndex, 0);
    EXPECT_FALSE(consoleHas("Fetching news categories for channel"));
}

// A name from the server with "&" shows as written and makes no Alt shortcut that would press it.
TEST_F(HomeScreensTest, MenuNamesWithAnAmpersandShowAsWritten) {
    MenuCard card(QStringLiteral("Fees & Payments"), QColor(Qt::white), [] {});
    EXPECT_EQ(card.text(), "Fees && Payments");
    EXPECT_TRUE(QKeySequence::mnemonic(card.text()).isEmpty());
    EXPECT_EQ(card.accessibleName(), "Fees & Payments");
}

TEST_F(HomeScreensTest, RolePanelRecordLoadsWithTheScreen) {
    Di::put<ParentsController>();
    for (const auto &[role, action] : {std::pair{"3", "getParentDetailsWithMedical"}, std::pair{"2", "getTeacherDetails"},
                                       std::pair{"4", "getLearnerDetails"}}) {
        enter(role);
        ASSERT_TRUE(open<Home>("/homeSR"));
        EXPECT_TRUE(testutil::waitUntil([this, action] { return backend.count(action) == 1; })) << role;
    }
}

TEST_F(HomeScreensTest, ASwitchReloadsThePanelsRecordOnlyForTheSamePanel) {
    Di::put<ParentsController>();
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array()}});
    auto &c = enter("3");
    ASSERT_TRUE(open<Home>("/homeSR"));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getParentDetailsWithMedical") == 1; }));
    // A teacher in the next school: this parent page is about to be replaced, so no parent
    // record is asked for with the teacher's link. A parent in the one after: it is.
    Json teacher = school("502", "2");
    teacher["linkToUser"] = "4002";
    c.selectedChannel.set(ChannelsModel::fromJson(teacher));
    Json parent = school("503", "3");
    parent["linkToUser"] = "3003";
    c.selectedChannel.set(ChannelsModel::fromJson(parent));
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getParentDetailsWithMedical") >= 2; }));
    await(c.fetchChannelInfo()); // a later request answered: the earlier ones have arrived
    QStringList asked;
    for (const StandInRequest &r : backend.requests("getParentDetailsWithMedical"))
        asked << r.field("PID");
    EXPECT_EQ(asked, QStringList({"2001", "3003"}));
}

// Across the home screen's top: the desktop program's invitation, hidden in this program, then
// the dark mode tip; once the tip is closed neither takes room and the page's bar is at the top.
TEST_F(HomeScreensTest, TheBannersStandAcrossTheTopOfTheHomeScreen) {
    enter("0");
    for (const bool dismissed : {false, true}) {
        SCOPED_TRACE(dismissed);
        if (dismissed)
            KvStore::instance().setInt(DarkModePromptBanner::kDismissedUntilKey, Clock::nowMs() + 86400000);
        Home *home = open<Home>("/homeSR");
        ASSERT_TRUE(home);
        QCoreApplication::processEvents();
        auto *desktop = home->findChild<DesktopDownloadBanner *>();
        auto *tip = home->findChild<DarkModePromptBanner *>();
        ASSERT_TRUE(desktop && tip);
        EXPECT_EQ(desktop->platform(), "other");
        EXPECT_TRUE(desktop->isHidden());
        EXPECT_EQ(tip->isHidden(), dismissed);
        if (!dismissed) {
            EXPECT_EQ(tip->geometry().topLeft(), QPoint(0, 0));
            EXPECT_EQ(tip->width(), home->width());
        }
        EXPECT_EQ(home->frame()->y(), dismissed ? 0 : tip->height());
    }
}

TEST_F(HomeScreensTest, GuestGetsThreeTabsAndTheMenuFirst) {
    enter("0");
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->tabLabels(), QStringList({"Home", "Menu", "Contact us"}));
    EXPECT_TRUE(testutil::waitUntil([home] { return home->tabController()->index() == 1; }));
}

TEST_F(HomeScreensTest, MenuTabScrollsInsteadOfSqueezingItsTiles) {
    host.resize(900, 260);
    enter("0");
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    EXPECT_TRUE(testutil::waitUntil([home] { return home->tabController()->index() == 1; }));
    QPointer<MenuOptions> menu = home->findChild<MenuOptions *>();
    ASSERT_TRUE(menu);
    // The menu builds its tiles again whenever the school's menu or information arrives (the
    // screen fetches both as it opens), which may be while this waits: the tiles are looked up
    // at each check, never held across one.
    const auto tiles = [&menu] { return menu ? menu->findChildren<KMenuIcons *>() : QList<KMenuIcons *>(); };
    EXPECT_TRUE(testutil::waitUntil([&tiles] {
        const QList<KMenuIcons *> shown = tiles();
        return shown.size() == 4 && std::all_of(shown.begin(), shown.end(), [](KMenuIcons *t) {
                   return t->height() >= t->minimumSizeHint().height();
               });
    }));
    EXPECT_EQ(tiles().size(), 4);
}

TEST_F(HomeScreensTest, YouthMovementSchoolHandsOver) {
    enter("3", "voortrekkers");
    fireAndForget(Navigator::instance().offAllNamed("/home"), "open");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/voortrekkers"; }));
}

TEST_F(HomeScreensTest, HomeWithoutSchoolGoesToThePicker) {
    start();
    fireAndForget(Navigator::instance().offAllNamed("/home"), "open");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SwitchChannels"; }));
}

TEST_F(HomeScreensTest, NotificationReminderOnceAfterTheFirstFrameOnlyWithASchool) {
    using namespace home_screens_test_detail;
    const auto saved = UniversalPermissionManager::prompts();
    UniversalPermissionManager::Prompts p;
    p.reminder = remind;
    UniversalPermissionManager::setPrompts(p);
    Plugins::registerPlugin<IPermissions>(std::make_shared<NoNotifications>());
    Di::putPermanent<UniversalPermissionManager>();
    reminders = 0;

    // Without a school the home screen only hands over to the picker.
    start();
    fireAndForget(Navigator::instance().offAllNamed("/home"), "open");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SwitchChannels"; }));
    EXPECT_EQ(reminders, 0);

    enter("1");
    ASSERT_TRUE(open<Home>("/homeSR"));
    EXPECT_TRUE(testutil::waitUntil([] { return reminders == 1; }));
    EXPECT_TRUE(consoleHas("🔔 PostFrameCallback executing - about to call showDailyNotificationReminder"));
    // Shown today: opening home again does not ask again.
    ASSERT_TRUE(open<Home>("/homeSR"));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(reminders, 1);
    UniversalPermissionManager::setPrompts(saved);
}

TEST_F(HomeScreensTest, PermissionDeniedRelinkAndMissingPage) {
    auto &c = enter("4");
    QList<RolesModel> roles;
    for (auto [id, desc] : {std::pair{"1", "Administrator"}, std::pair{"2", "Teacher"}}) {
        RolesModel r;
        r.RoleID = id;
        r.RolDesc = desc;
        roles.append(r);
    }
    c.gAllRoles.set(roles);
    // A category without children is checked like every other entry.
    MenuOptions::onPress(c.menuList.get()[2]);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QWidget *popup = Navigator::instance().topWidget();
    bool found = false;
    for (QLabel *l : popup->findChildren<QLabel *>())
        found = found || l->text() == "You need a permission of Administrator,Teacher,";
    EXPECT_TRUE(found);
    Navigator::instance().back();

    MenuModel missing;
    missing.Naam = "Old";
    missing.pageName = "/noSuchPage";
    MenuOptions::onPress(missing);
    EXPECT_TRUE(toastTexts().contains("Navigation Error: The requested page is not available"));
}

// A refusal reads in the language in force, the same on the page a refused route opens as in the
// notice a menu tile opens: heading, message and Back (the page's were English whatever the
// language).
TEST_F(HomeScreensTest, ARefusalIsSaidInTheLanguageInForce) {
    auto &c = enter("4");
    RolesModel admin;
    admin.RoleID = "1";
    admin.RolDesc = "Administrator";
    c.gAllRoles.set({admin});
    LocalizationController &loc = testutil::switchableLanguage();
    fireAndForget(Navigator::instance().push([] { return new QLabel("start"); }), "start"); // a page to go back to
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
    const struct {
        QLocale::Language language;
        const char *heading, *message, *back;
    } cases[] = {
        {QLocale::English, "Permission needed", "You need a permission of Administrator,", "Back"},
        {QLocale::Afrikaans, "Toestemming benodig", "Jy benodig toestemming van Administrator,", "Terug"},
        {QLocale::Zulu, "Imvume Iyadingeka", "Udinga imvume ye-Administrator,", "Emuva"},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.heading);
        loc.appliedLocale.set(QLocale(t.language));
        const QWidget *before = Navigator::instance().currentPage();
        fireAndForget(Navigator::instance().toNamed("/roleManagement"), "open");
        ASSERT_TRUE(testutil::waitUntil([before] {
            const QWidget *p = Navigator::instance().currentPage();
            return p && p != before && p->objectName() == "permissionNeededPage";
        }));
        QWidget *page = Navigator::instance().currentPage();
        auto *heading = page->findChild<QLabel *>("notAvailableHeading");
        auto *message = page->findChild<QLabel *>("notAvailableText");
        auto *back = page->findChild<QAbstractButton *>("notAvailableBack");
        ASSERT_TRUE(heading && message && back);
        EXPECT_EQ(heading->text(), t.heading);
        EXPECT_EQ(message->text(), t.message);
        EXPECT_EQ(back->text(), t.back);
        EXPECT_TRUE(back->isVisible());
        back->click();
        ASSERT_TRUE(testutil::waitUntil([page = QPointer<QWidget>(page)] { return Navigator::instance().currentPage() != page; }));

        MenuModel entry;
        entry.Naam = "Roles";
        entry.needRole = "1";
        entry.pageName = "/roleManagement";
        MenuOptions::onPress(entry);
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        QWidget *popup = Navigator::instance().topWidget();
        QStringList texts;
        for (QLabel *l : popup->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(t.heading)) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(t.message)) << texts.join(" | ").toStdString();
        auto *popupBack = popup->findChild<QAbstractButton *>("permissionBack");
        ASSERT_TRUE(popupBack);
        EXPECT_EQ(popupBack->text(), t.back);
        Navigator::instance().back();
    }
    loc.appliedLocale.set(QLocale(QLocale::English));
}

// The permission popup's Back closes the popup only: pressed while another dialog covers it (a
// screen reader presses buttons under a barrier too) it closes neither that dialog nor itself.
TEST_F(HomeScreensTest, PermissionPopupsBackClosesOnlyThePopup) {
    auto &c = enter("4");
    MenuOptions::onPress(c.menuList.get()[2]);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QPointer<QWidget> popup = Navigator::instance().topWidget();
    auto *back = popup->findChild<QAbstractButton *>("permissionBack");
    ASSERT_TRUE(back);
    auto *other = new QLabel("Something else");
    fireAndForget(Navigator::instance().showDialog(other), "other");
    ASSERT_TRUE(testutil::waitUntil([other] { return Navigator::instance().topWidget() == other; }));
    const int depth = Navigator::instance().depth();
    back->click();
    EXPECT_EQ(Navigator::instance().topWidget(), other);
    EXPECT_EQ(Navigator::instance().depth(), depth);
    EXPECT_TRUE(Navigator::instance().backFrom(other));
    back->click();
    EXPECT_EQ(Navigator::instance().depth(), depth - 2);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

TEST_F(HomeScreensTest, RewardCoinTileOnlyForListedUsersInTheHomeCategory) {
    auto &c = enter("1");
    Json menu = home_screens_test_detail::sampleMenu();
    menu.push_back(home_screens_test_detail::menuEntry("90", "Home", "", "",
                                                       Json::array({home_screens_test_detail::menuEntry("91", "News", "/news", "")})));
    c.menuList.set(readList<MenuModel>(menu, "menu", OnBadItem::Fail));
    // Ids are compared whole: "10011" and an empty entry do not admit user 1001.
    for (const auto &[setting, shown] : {std::pair{"", false}, std::pair{"10011,", false}, std::pair{"7, 1001", true}}) {
        Settings::setOverride("reward_coin_users", setting);
        MenuOptions page(true, true);
        const QStringList labels = page.tileLabels();
        EXPECT_EQ(labels.contains("TIV-Coin"), shown) << setting;
        if (shown) {
            EXPECT_EQ(labels.indexOf("TIV-Coin"), labels.indexOf("News") + 1); // after the category's own tiles
        }
    }
}

TEST_F(HomeScreensTest, MenuKeepsItsTilesWhenAChangeNoticeLeavesTheMenuAsItWas) {
    auto &c = enter("1");
    MenuOptions page(true, true);
    QPointer<KMenuIcons> first = page.findChild<KMenuIcons *>();
    ASSERT_TRUE(first);
    // The controller says something of the school changed, but not the menu: the tiles (and so
    // keyboard focus on one) stay.
    c.gAllRoles.set({});
    c.update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first);
    // The menu itself changes: the tiles are made again from it.
    QList<MenuModel> fewer = c.menuList.get();
    fewer.removeLast();
    c.menuList.set(fewer);
    c.update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(page.sectionNames().size(), fewer.size());
}

// A menu that could not be read (refused, no answer, an entry unreadable or of another shape), with
// no stored copy to stand in, is not a school without menus: the tab says so and Retry reads it
// again. A school that answers with no menus gets no sections.
TEST_F(HomeScreensTest, AMenuThatCouldNotBeReadSaysSoAndRetries) {
    StandInReply dropped;
    dropped.dropConnection = true;
    const struct {
        const char *name;
        StandInReply reply;
        bool failed;
    } cases[] = {
        {"refused", StandInReply::json(Json{{"success", false}, {"desc", "No access"}}), true},
        {"no answer", dropped, true},
        // An entry that cannot be read: not a school without menus either.
        {"unreadable", StandInReply::json(Json{{"success", true}, {"data", Json::array({Json{{"Naam", "Help"}, {"displayMenu", "none"}}})}}), true},
        // Nor is a menu of another shape, read as empty tiles: a map taken as one entry, a list of
        // numbers or texts, an entry or a tile without its ID.
        {"a map", StandInReply::json(Json{{"data", Json{{"message", "Query failed"}}}}), true},
        {"numbers", StandInReply::json(Json{{"success", true}, {"data", Json::array({10, 70})}}), true},
        {"texts", StandInReply::json(Json{{"success", true}, {"data", Json::array({"Classroom", "Help"})}}), true},
        {"an entry without its ID",
         StandInReply::json(Json{{"success", true}, {"data", Json::array({home_screens_test_detail::menuEntry("70", "Help", "/help", ""), Json{{"Naam", "Elections"}}})}}),
         true},
        {"a tile without its ID",
         StandInReply::json(Json{{"success", true},
                                 {"data", Json::array({home_screens_test_detail::menuEntry("10", "classroom", "", "",
                                                                                Json::array({Json{{"Naam", "My Classes"}}}))})}}),
         true},
        {"none", StandInReply::json(Json{{"success", true}, {"data", Json::array()}}), false},
    };
    // Only a read that failed is kept as a failed call: an answer of no menus is an answer.
    auto &tracker = Di::putPermanent<FailedApiTracker>();
    // The menu's own entry: a read an earlier screen left out (the picker's first school search)
    // may end, and fail, while this runs, and it is kept as well.
    const auto menuFailed = [&tracker] {
        const QList<FailedApiCall> calls = tracker.failedCalls.get();
        return std::any_of(calls.begin(), calls.end(), [](const FailedApiCall &f) { return f.endpoint == "getUserMenu"; });
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto &c = enter("0");
        c.menuList.set({});
        tracker.clearAll();
        KvStore::instance().remove(ChannelController::menuCacheKey("501", "0"));
        backend.replyWith("getUserMenu", [r = k.reply](const StandInRequest &) { return r; });
        MenuOptions page(true, true);
        DrawerMenuList drawer;
        await(c.fetchMenu());
        EXPECT_EQ(menuFailed(), k.failed);
        auto *failed = page.findChild<LoadFailedView *>("menuLoadFailed");
        ASSERT_EQ(failed != nullptr, k.failed);
        EXPECT_EQ(drawer.findChild<LoadFailedView *>("drawerMenuLoadFailed") != nullptr, k.failed);
        EXPECT_TRUE(page.sectionNames().isEmpty());
        if (!failed)
            continue;
        EXPECT_EQ(failed->message(), "The menus could not be loaded.");
        if (std::string(k.name) == "refused") {
            // Its replay answered with no menu: answered, so no longer a failed call.
            backend.reply("getUserMenu", Json{{"success", true}, {"data", Json::array()}});
            await(tracker.retryAllFailedCalls());
            EXPECT_FALSE(menuFailed());
            EXPECT_FALSE(c.menuUnread.get());
            continue;
        }
        auto *retry = page.findChild<QAbstractButton *>("menuRetry");
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), "Retry loading the menus");
        backend.reply("getUserMenu", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.sectionNames().size() == 3; }));
        EXPECT_FALSE(page.findChild<LoadFailedView *>("menuLoadFailed"));
        EXPECT_FALSE(drawer.findChild<LoadFailedView *>("drawerMenuLoadFailed"));
        EXPECT_FALSE(c.menuUnread.get());
    }
    // A stored copy (the last good read) stands in for one that fails.
    auto &c = enter("0");
    backend.reply("getUserMenu", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    await(c.fetchMenu());
    c.menuList.set({});
    backend.replyWith("getUserMenu", [dropped](const StandInRequest &) { return dropped; });
    MenuOptions page(true, true);
    await(c.fetchMenu());
    EXPECT_FALSE(page.findChild<LoadFailedView *>("menuLoadFailed"));
    EXPECT_EQ(page.sectionNames().size(), 3);
}

// While the menu is read, with nothing held to show meanwhile, the tab says it is loading rather
// than standing empty; a menu already held stays on screen while a fresh read is out.
TEST_F(HomeScreensTest, TheMenuTabShowsLoadingWhileTheMenuIsRead) {
    auto &c = enter("0");
    c.menuList.set({});
    backend.reply("getUserMenu", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    backend.delay("getUserMenu", 300);
    MenuOptions page(true, true);
    EXPECT_FALSE(page.findChild<QWidget *>("menuLoading"));
    auto read = c.fetchMenu();
    auto *loading = page.findChild<QWidget *>("menuLoading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->findChild<LoadingIndicator *>());
    EXPECT_TRUE(page.sectionNames().isEmpty());
    await(std::move(read));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.findChild<QWidget *>("menuLoading"));
    EXPECT_EQ(page.sectionNames().size(), 3);
    auto again = c.fetchMenu();
    EXPECT_FALSE(page.findChild<QWidget *>("menuLoading"));
    EXPECT_EQ(page.sectionNames().size(), 3);
    await(std::move(again));
}

// The school banner over the menu page reads on the whole of its blue-to-green ground, in light
// and in dark mode (where it keeps its brand colours, as the page header does).
TEST_F(HomeScreensTest, MenuBannerNamesRead) {
    enter("1");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget window;
        if (dark) {
            auto *theme = Di::tryFind<ThemeController>();
            if (!theme)
                theme = &Di::putPermanent<ThemeController>();
            await(theme->setMode(ThemeController::Mode::Dark));
            auto *overlay = new DarkModeOverlay(&host, &window, &window);
            (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
            window.layout()->addWidget(overlay);
            window.resize(800, 600);
            window.show();
        } else {
            host.resize(800, 600);
        }
        auto *page = open<MenuOptions>("/MenuOptionsIcons");
        ASSERT_TRUE(page);
        auto *banner = page->findChild<QWidget *>("menuDrawer");
        ASSERT_TRUE(banner);
        ASSERT_TRUE(testutil::waitUntil([banner] { return banner->isVisible() && banner->width() > 0; }));
        QWidget *shown = dark ? &window : page->window();
        const QStringList faint = testutil::faintTexts(shown, banner);
        EXPECT_TRUE(faint.isEmpty()) << faint.join("\n").toStdString();
        if (dark) {
            await(Di::find<ThemeController>().setMode(ThemeController::Mode::Light));
            host.setParent(nullptr); // the fixture's own: the window must not delete it
        }
    }
}

// A language switch made while a Menus page is open rewords its title, its help button and the
// search hint of the page of all menus with the menu's names (they stayed in the old language).
TEST_F(HomeScreensTest, TheMenusPageFollowsALanguageSwitch) {
    LocalizationController &loc = testutil::switchableLanguage();
    enter("1");
    const struct {
        QLocale::Language language;
        const char *title, *help, *search;
    } cases[] = {
        {QLocale::Afrikaans, "Kieslyste", "Hulp & Ondersteuning", "Soek"},
        {QLocale::Zulu, "Amamenyu", "Usizo Nokusekelwa", "Sesha"},
        {QLocale::English, "Menus", "Help & Support", "Search"},
    };
    for (const char *route : {"/MenuOptions", "/MenuOptionsIcons"}) {
        auto *page = open<MenuOptions>(route);
        ASSERT_TRUE(page);
        auto *frame = page->findChild<CustomAppBar *>();
        auto *help = page->findChild<KButton *>("helpSupport");
        ASSERT_TRUE(frame && frame->titleLabel() && help);
        const bool allMenus = QLatin1String(route) == QLatin1String("/MenuOptionsIcons");
        ASSERT_EQ(page->searchField() != nullptr, allMenus);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(route) + " " + c.title);
            loc.appliedLocale.set(QLocale(c.language));
            EXPECT_EQ(frame->titleLabel()->text(), c.title);
            EXPECT_EQ(help->text(), c.help);
            EXPECT_EQ(help->accessibleName(), c.help);
            if (allMenus) {
                EXPECT_EQ(page->searchField()->placeholderText(), c.search);
            }
        }
    }
}

// The page's help button wears its help glyph; each section's header marks it with the folder in
// the category's own colours on a small square of its ground colour.
TEST_F(HomeScreensTest, MenuPageHelpButtonAndSectionMarksCarryTheirGlyphs) {
    enter("1");
    auto *page = open<MenuOptions>("/MenuOptionsIcons");
    ASSERT_TRUE(page);
    auto *help = page->findChild<KButton *>("helpSupport");
    ASSERT_TRUE(help);
    EXPECT_EQ(help->text(), "Help & Support");
    EXPECT_NE(help->options().icon, 0);
    EXPECT_EQ(help->options().icon, MaterialIcons::byName("help"));
    const QList<QToolButton *> headers = page->findChildren<QToolButton *>("menuSectionHeader");
    ASSERT_EQ(headers.size(), 3);
    for (QToolButton *h : headers) {
        SCOPED_TRACE(h->accessibleName().toStdString());
        const MenuAccess::Colors colors = MenuAccess::menuItemColors(h->parentWidget()->property("sectionName").toString());
        const QImage mark = h->icon().pixmap(28, 28).toImage();
        ASSERT_EQ(mark.size(), QSize(28, 28));
        EXPECT_EQ(mark.pixelColor(14, 2).rgb(), colors.bg.rgb()); // the square, above the glyph
        bool glyphShown = false;
        for (int y = 5; y < 23 && !glyphShown; ++y)
            for (int x = 5; x < 23 && !glyphShown; ++x)
                glyphShown = mark.pixelColor(x, y).rgb() == colors.icon.rgb();
        EXPECT_TRUE(glyphShown);
    }
}

// The search finds a section by the name shown in the user's language as well as by its own name.
TEST_F(HomeScreensTest, MenuSearchFindsSectionsByTheirShownName) {
    auto &c = enter("1");
    c.menuList.set(readList<MenuModel>(Json::array({home_screens_test_detail::menuEntry("20", "School Fees", "/fees", ""),
                                                    home_screens_test_detail::menuEntry("30", "Activities", "/activities", ""),
                                                    home_screens_test_detail::menuEntry("70", "Help", "/help", "")}),
                                       "menu", OnBadItem::Fail));
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    MenuOptions page(true, false);
    auto *search = page.findChild<CustomInputBar *>("menuSearch");
    ASSERT_TRUE(search);
    const struct {
        const char *typed;
        QStringList sections;
    } cases[] = {
        {"Skoolgelde", {"School Fees"}},
        {"aktiwiteit", {"Activities"}},
        {"fees", {"School Fees"}}, // the backend's name still counts
        {"Help", {"Help"}},
        {"Nothing like it", {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typed);
        search->input()->clear();
        QTest::keyClicks(search->input(), k.typed);
        EXPECT_EQ(page.sectionNames(), k.sections);
    }
}

// Typed text that matches no section said nothing (a blank page, as if the school had no menus),
// and every rebuild (a letter typed, a language switch) opened the sections the user had closed.
TEST_F(HomeScreensTest, MenuSearchSaysWhenNothingMatchesAndKeepsClosedSectionsClosed) {
    auto &c = enter("1");
    c.menuList.set(readList<MenuModel>(Json::array({home_screens_test_detail::menuEntry("20", "School Fees", "/fees", ""),
                                                    home_screens_test_detail::menuEntry("70", "Help", "/help", "")}),
                                       "menu", OnBadItem::Fail));
    MenuOptions page(true, false);
    auto *search = page.findChild<CustomInputBar *>("menuSearch");
    ASSERT_TRUE(search);
    auto noMatch = [&] { return page.findChild<QLabel *>("menuNoMatch"); };
    auto header = [&](const QString &name) -> QToolButton * {
        for (auto *h : page.findChildren<QToolButton *>("menuSectionHeader"))
            if (h->accessibleName() == name)
                return h;
        return nullptr;
    };
    EXPECT_FALSE(noMatch());
    ASSERT_TRUE(header("Help"));
    header("Help")->click(); // closed
    QTest::keyClicks(search->input(), "<b>zz");
    ASSERT_TRUE(noMatch());
    EXPECT_EQ(noMatch()->text(), "No menus match \"<b>zz\"");
    EXPECT_EQ(noMatch()->textFormat(), Qt::PlainText);
    search->input()->selectAll();
    QTest::keyClick(search->input(), Qt::Key_Backspace);
    EXPECT_FALSE(noMatch());
    ASSERT_TRUE(header("Help") && header("School Fees"));
    EXPECT_FALSE(header("Help")->isChecked());
    EXPECT_TRUE(header("School Fees")->isChecked());
    auto *helpGrid = header("Help")->parentWidget()->findChild<QWidget *>("menuGrid");
    ASSERT_TRUE(helpGrid);
    EXPECT_TRUE(helpGrid->isHidden());
    header("Help")->click(); // opened again
    QTest::keyClicks(search->input(), "e");
    ASSERT_TRUE(header("Help"));
    EXPECT_TRUE(header("Help")->isChecked());
}

// A language chosen while the menu is open: its names were left in the old language until the
// menu was read again.
TEST_F(HomeScreensTest, MenuNamesFollowALanguageSwitch) {
    auto &c = enter("1");
    c.menuList.set(readList<MenuModel>(
        Json::array({home_screens_test_detail::menuEntry("20", "School Fees", "/fees", ""),
                     home_screens_test_detail::menuEntry("30", "Admin", "", "",
                                                         Json::array({home_screens_test_detail::menuEntry("31", "Yard Duty", "/yardDuty", "")}))}),
        "menu", OnBadItem::Fail));
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    MenuOptions page(true, true);
    auto headers = [&] {
        QStringList out;
        for (auto *h : page.findChildren<QToolButton *>("menuSectionHeader"))
            out << h->accessibleName();
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(headers(), (QStringList{"Admin", "School Fees"}));
    EXPECT_EQ(page.tileLabels(), (QStringList{"Yard Duty", "School Fees"}));
    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    EXPECT_EQ(headers(), (QStringList{"Administrasie", "Skoolgelde"}));
    EXPECT_EQ(page.tileLabels(), (QStringList{"Hooftoesig", "Skoolgelde"}));
}

// The home screen reads the school's roles, so that an entry the user's role may not open names
// the roles it needs (after a fresh sign-in or a school switch nothing else has read them).
TEST_F(HomeScreensTest, PermissionPopupNamesTheRolesOnceTheHomeIsOpen) {
    auto &c = enter("4");
    backend.reply("getPermCategories", Json{{"success", true},
                                            {"data", Json::array({Json{{"ID", "1"}, {"RolDesc", "Administrator"}, {"RoleID", "1"}},
                                                                  Json{{"ID", "2"}, {"RolDesc", "Teacher"}, {"RoleID", "2"}}})}});
    ASSERT_TRUE(open<Home>("/homeSR"));
    ASSERT_TRUE(testutil::waitUntil([&c] { return c.gAllRoles.get().size() == 2; }));
    MenuOptions::onPress(c.menuList.get()[2]); // "Elections" needs 1 or 2
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QStringList texts;
    for (QLabel *l : Navigator::instance().topWidget()->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("You need a permission of Administrator,Teacher,")) << texts.join(" | ").toStdString();
}

// A chip's glyph and colours: a code point of the icon face on light blue, a number outside it the
// folder the menu tile shows, an item type its own, any other name the books-out look.
TEST_F(HomeScreensTest, RecentChipsLookLikeTheirItems) {
    const struct {
        const char *iconName;
        char16_t icon;
        QRgb background;
    } cases[] = {
        {"59404", char16_t(59404), 0xFFE3F2FD},
        {"57343", char16_t(0xE2C7), 0xFFE3F2FD},
        {"0", char16_t(0xE2C7), 0xFFE3F2FD},
        {"70000", char16_t(0xE2C7), 0xFFE3F2FD},
        {"TimeTable", MaterialIcons::byName("calendar_today"), 0xffe8f5e9},
        {"apps", MaterialIcons::byName("book"), 0xffefebe9},
    };
    for (const auto &k : cases) {
        const RecentActionsWidget::Look look = RecentActionsWidget::lookFor(k.iconName);
        EXPECT_EQ(int(look.icon), int(k.icon)) << k.iconName;
        EXPECT_EQ(look.background, k.background) << k.iconName;
    }
}

// The strip's history sign sits on a faint blue square; each chip's square casts a soft shadow in
// its icon colour.
TEST_F(HomeScreensTest, TheRecentStripsSignAndChipsShowTheirGrounds) {
    enter("1");
    MenuOptions::trackMenuAction(Di::find<ChannelController>().menuList.get()[1]); // "Help", icon 59404
    RecentActionsWidget strip(QStringLiteral("menu"), [](const RecentActionModel &) {});
    strip.resize(600, 160);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    ASSERT_EQ(strip.chipLabels(), QStringList{"Help"});
    auto *mark = strip.findChild<QLabel *>(QStringLiteral("recentActionsMark"));
    ASSERT_TRUE(mark);
    const QImage sign = mark->grab().toImage();
    const QColor corner = sign.pixelColor(4, sign.height() / 2); // beside the glyph, inside the square
    EXPECT_GT(corner.blue(), corner.red());
    EXPECT_NE(corner.rgb(), QColor(0xF5, 0xF5, 0xF5).rgb()); // not the strip's own grey
    auto *chip = strip.findChild<QWidget *>(QStringLiteral("recentChip"));
    ASSERT_TRUE(chip);
    QGraphicsDropShadowEffect *shadow = nullptr;
    QWidget *shaded = nullptr;
    for (QWidget *w : chip->findChildren<QWidget *>())
        if (auto *e = qobject_cast<QGraphicsDropShadowEffect *>(w->graphicsEffect())) {
            shadow = e;
            shaded = w;
        }
    ASSERT_TRUE(shadow && shaded);
    EXPECT_EQ(shadow->color().rgb(), QColor::fromRgba(RecentActionsWidget::lookFor("59404").iconColor).rgb());
    EXPECT_GT(shadow->blurRadius(), 0);
    // The glyph in its icon colour, not black.
    const QImage drawn = strip.grab().toImage();
    const QRect square(shaded->mapTo(&strip, QPoint()), shaded->size());
    int inIconColour = 0, black = 0;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            inIconColour += c.rgb() == QColor(0x19, 0x76, 0xD2).rgb();
            black += c.red() < 40 && c.green() < 40 && c.blue() < 40;
        }
    EXPECT_GT(inIconColour, 20);
    EXPECT_LT(black, 20);
}

TEST_F(HomeScreensTest, TappedTilesAreRecordedAndReplayed) {
    enter("1");
    auto *page = open<MenuOptions>("/MenuOptionsIcons");
    ASSERT_TRUE(page);
    MenuOptions::trackMenuAction(Di::find<ChannelController>().menuList.get()[1]);
    auto &recent = Di::find<RecentActionsController>();
    ASSERT_EQ(recent.getRecentForPanel("menu").size(), 1);
    EXPECT_EQ(recent.getRecentForPanel("menu").first().actionId, QStringLiteral("menu_/help"));
    EXPECT_EQ(recent.getRecentForPanel("menu").first().iconName, QStringLiteral("59404"));
    MenuOptions::onRecentMenuActionTap("menu_/help");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/help"; }));
}

TEST_F(HomeScreensTest, DrawerListsEntriesByNameAndOpensGroups) {
    auto &c = enter("1");
    DrawerMenuList list;
    EXPECT_EQ(list.entryTexts(), QStringList({"Elections", "Help", "classroom"}));
    for (QToolButton *b : list.findChildren<QToolButton *>())
        if (b->text() == "classroom")
            b->click();
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/MenuOptions"; }));
    EXPECT_EQ(c.currentMenu.get().ID, QStringLiteral("10"));
    auto *page = qobject_cast<MenuOptions *>(Navigator::instance().currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tileLabels(), QStringList({"Assessments", "My Classes"}));

    c.menuList.set({});
    c.update();
    EXPECT_TRUE(testutil::waitUntil([&list] { return list.entryTexts().isEmpty(); }));
}

// The drawer names a known menu entry in the user's language, as the menu tab's category and tile
// do ("Activities" was English in the drawer beside "Aktiwiteite" on the menu tab); other names
// stay as sent.
TEST_F(HomeScreensTest, DrawerNamesKnownEntriesInTheLanguageInForce) {
    auto &c = enter("1");
    QList<MenuModel> menu = c.menuList.get();
    MenuModel activities;
    activities.ID = "90";
    activities.Naam = "Activities";
    menu.prepend(activities);
    c.menuList.set(menu);
    LocalizationController &loc = testutil::switchableLanguage();
    const std::pair<QLocale::Language, QStringList> cases[] = {
        {QLocale::English, {"Activities", "Elections", "Help", "classroom"}},
        {QLocale::Afrikaans, {"Aktiwiteite", "Elections", "Help", "classroom"}},
        {QLocale::Zulu, {"Imisebenzi", "Elections", "Help", "classroom"}},
    };
    for (const auto &[language, texts] : cases) {
        loc.appliedLocale.set(QLocale(language));
        DrawerMenuList list;
        EXPECT_EQ(list.entryTexts(), texts) << QLocale::languageToString(language).toStdString();
    }
    loc.appliedLocale.set(QLocale(QLocale::English));
}

TEST_F(HomeScreensTest, DrawerChecksTheRoleBeforeItOpensAnEntrysPage) {
    enter("4"); // a learner; "Elections" needs role 1 or 2, "Help" needs none
    DrawerMenuList list;
    auto click = [&list](const char *text) {
        for (QToolButton *b : list.findChildren<QToolButton *>())
            if (b->text() == QLatin1String(text))
                b->click();
    };
    click("Elections");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    EXPECT_NE(Navigator::instance().currentRoute(), QStringLiteral("/elections"));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    click("Help");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/help"; }));
}

// A drawer entry opens its page as a tile does: a page this version does not have says so, and
// neither it nor a bare "/" opens the start-up route (every unknown name falls back to it).
TEST_F(HomeScreensTest, DrawerEntryForAPageNotHereSaysSoAndStaysPut) {
    auto &c = enter("1");
    ASSERT_TRUE(open<MenuOptions>("/MenuOptionsIcons"));
    QList<MenuModel> menu = c.menuList.get();
    for (auto [name, page] : {std::pair{"Old", "/noSuchPage"}, std::pair{"Root", "/"}, std::pair{"Bare", "noSuchPage"}}) {
        MenuModel e;
        e.Naam = name;
        e.pageName = page;
        menu.append(e);
    }
    c.menuList.set(menu);
    DrawerMenuList list;
    for (const char *name : {"Old", "Root", "Bare"}) {
        SCOPED_TRACE(name);
        toaster.shown.clear();
        for (QToolButton *b : list.findChildren<QToolButton *>())
            if (b->text() == QLatin1String(name))
                b->click();
        EXPECT_FALSE(testutil::waitUntil([] { return Navigator::instance().currentRoute() != "/MenuOptionsIcons"; }, 200))
            << Navigator::instance().currentRoute().toStdString();
        EXPECT_EQ(Navigator::instance().depth(), 1);
        EXPECT_EQ(toastTexts().contains("Navigation Error: The requested page is not available"), std::string(name) != "Root");
    }
}

// Tab in the open drawer follows the rows as they stand: the school's menu, then Close and Log Out,
// also once the menu was read again (its rows are built anew after the drawer's own entries); a
// change that leaves the menu as it was keeps the focused row.
TEST_F(HomeScreensTest, TabInTheDrawerGoesDownItsRowsInTheirOrder) {
    auto &c = enter("1");
    PageFrameEnv::hooks().drawerMenu = [](QWidget *parent) -> QWidget * { return new DrawerMenuList(parent); };
    Home *home = open<Home>("/homeSR");
    ASSERT_TRUE(home);
    c.update(); // a menu read again
    host.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([this] { return QApplication::activeWindow() == &host; }));
    auto *frame = home->findChild<CustomAppBar *>();
    ASSERT_TRUE(frame);
    frame->openDrawer();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(f);
        order << (qobject_cast<QAbstractButton *>(f) ? qobject_cast<QAbstractButton *>(f)->text() : f->objectName());
        QTest::keyClick(f, Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({"Elections", "Help", "classroom", "Close", "Log Out"}));

    // A change of the school controller that leaves the menu as it was (its profile read, a
    // school list) keeps the row the keyboard is on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // round again from Elections
    QPointer<QWidget> help = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QAbstractButton *>(help) && qobject_cast<QAbstractButton *>(help)->text() == "Help");
    c.update();
    QCoreApplication::processEvents();
    EXPECT_TRUE(help && QApplication::focusWidget() == help.data());
}

// A menu name longer than the drawer goes on over lines in its row: drawn on one line, it made the
// drawer's content wider than the drawer (at most 400 wide, whatever the window), so the name was
// cut at its edge and every row's icon, Close and Log Out were pushed out of sight.
TEST_F(HomeScreensTest, ALongMenuNameInTheDrawerGoesOnOverLines) {
    auto &c = enter("1");
    const QString longName = QStringLiteral("Classroom and Learner Administration, Discipline Records and Merit Awards (Senior Phase)");
    QList<MenuModel> menu = c.menuList.get();
    menu[0].Naam = longName;
    c.menuList.set(menu);
    PageFrameEnv::hooks().drawerMenu = [](QWidget *parent) -> QWidget * { return new DrawerMenuList(parent); };
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        CustomAppBar *frame = homeWithTheDrawerOpen(size);
        ASSERT_TRUE(frame);
        QWidget *drawer = frame->drawer();
        ASSERT_EQ(drawer->objectName(), "appDrawer");
        QStringList past;
        for (QToolButton *row : drawer->findChildren<QToolButton *>())
            if (row->isVisible() && row->mapTo(drawer, QPoint(row->width(), 0)).x() > drawer->width())
                past << row->text();
        EXPECT_EQ(past.join(" | ").toStdString(), "");
        QLabel *name = nullptr;
        for (QLabel *l : drawer->findChildren<QLabel *>(QStringLiteral("drawerMenuName")))
            if (l->text() == longName)
                name = l;
        ASSERT_TRUE(name);
        EXPECT_EQ(testutil::cutTexts(drawer).join("\n").toStdString(), "");
        EXPECT_EQ(testutil::accessibilityProblems(drawer).join("\n").toStdString(), "");
        EXPECT_TRUE(DrawerMenuList().entryTexts().contains(longName)); // the rows keep their names
        EXPECT_GE(name->height(), name->heightForWidth(name->width())); // every line of it
        // A click on the name is the row's: the group opens on the menu page.
        QTest::mouseClick(name, Qt::LeftButton);
        EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/MenuOptions"; }));
        EXPECT_EQ(c.currentMenu.get().Naam, longName);
    }
}

// A school with many menus fills the drawer past the window: scrolled to its end, or reached with
// Tab, Close and Log Out show whole inside the small window as in the large one.
TEST_F(HomeScreensTest, TheDrawersLastRowsAreReachedWholeInASmallWindow) {
    auto &c = enter("1");
    QList<MenuModel> menu = c.menuList.get();
    ASSERT_FALSE(menu.isEmpty());
    for (int i = 0; menu.size() < 24; ++i) {
        MenuModel more = menu[0];
        more.Naam = QStringLiteral("Menu %1").arg(i, 2, 10, QLatin1Char('0'));
        menu.append(more);
    }
    c.menuList.set(menu);
    PageFrameEnv::hooks().drawerMenu = [](QWidget *parent) -> QWidget * { return new DrawerMenuList(parent); };
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        CustomAppBar *frame = homeWithTheDrawerOpen(size);
        ASSERT_TRUE(frame);
        QWidget *drawer = frame->drawer();
        auto *scroll = drawer->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect window = host.rect();
        QStringList cut;
        for (QToolButton *row : drawer->findChildren<QToolButton *>(QStringLiteral("drawerEntry")))
            if (row->isVisibleTo(drawer) && !window.contains(QRect(row->mapTo(&host, QPoint(0, 0)), row->size())))
                cut << row->text();
        EXPECT_EQ(cut.join(" | ").toStdString(), "");
        EXPECT_LE(drawer->mapTo(&host, QPoint(0, drawer->height())).y(), host.height());
        // From the keyboard too: Tab up from the top of the drawer scrolls Close into view, whole.
        scroll->verticalScrollBar()->setValue(0);
        QWidget *close = nullptr;
        for (QToolButton *row : drawer->findChildren<QToolButton *>(QStringLiteral("drawerEntry")))
            if (row->text() == "Close")
                close = row;
        ASSERT_TRUE(close);
        for (int i = 0; i < 40 && QApplication::focusWidget() != close; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : drawer, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), close);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.contains(QRect(close->mapTo(&host, QPoint(0, 0)), close->size())));
        EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(close->mapTo(scroll->viewport(), QPoint(0, 0)), close->size())));
        frame->closeDrawer();
    }
}

TEST_F(HomeScreensTest, MenuPageOfAnEntryWithoutANameKeepsItsTitleRowAndBackButton) {
    auto &c = enter("1");
    auto *all = open<MenuOptions>("/MenuOptionsIcons");
    ASSERT_TRUE(all);
    auto *named = all->findChild<CustomAppBar *>();
    ASSERT_TRUE(named && named->headerBlock());
    const int usual = named->headerBlock()->height();

    MenuModel unnamed = c.menuList.get()[0];
    unnamed.Naam = QString();
    c.currentMenu.set(unnamed);
    auto *page = open<MenuOptions>("/MenuOptions");
    ASSERT_TRUE(page);
    auto *frame = page->findChild<CustomAppBar *>();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->titleRow());
    ASSERT_TRUE(frame->leftButton());
    EXPECT_TRUE(frame->leftButton()->isVisible());
    EXPECT_EQ(frame->headerBlock()->height(), usual);
}

// "/MenuOptions" opened by its route alone (a restored page, a link, a tour of the routes) has no
// entry of the drawer behind it: it showed a blank page under an empty title. It says no menu is
// chosen and opens the drawer, whose entries open their menus.
TEST_F(HomeScreensTest, MenuPageOpenedByItsRouteAloneOffersTheDrawer) {
    auto &c = enter("1");
    PageFrameEnv::hooks().drawerMenu = [](QWidget *parent) -> QWidget * { return new DrawerMenuList(parent); };
    ASSERT_TRUE(c.currentMenu.get().displayMenu.isEmpty());
    auto *page = open<MenuOptions>("/MenuOptions");
    ASSERT_TRUE(page);
    auto *frame = page->findChild<CustomAppBar *>();
    ASSERT_TRUE(frame && frame->titleLabel());
    EXPECT_EQ(frame->titleLabel()->text(), "Menus");
    auto *none = page->findChild<QWidget *>("menuNoneChosen");
    ASSERT_TRUE(none);
    EXPECT_TRUE(testutil::waitUntil([&] { return none->isVisible(); }));
    auto *note = none->findChild<QLabel *>("menuEmptyNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "No menu is chosen. Open the menu and choose one of the school's menus.");
    auto *openMenu = none->findChild<QAbstractButton *>("menuOpenDrawer");
    ASSERT_TRUE(openMenu);
    EXPECT_EQ(openMenu->accessibleName(), "Open the menu");
    openMenu->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return frame->isDrawerOpen(); }));
    QAbstractButton *classroom = nullptr;
    for (QAbstractButton *row : frame->drawer()->findChildren<QAbstractButton *>())
        if (row->accessibleName() == "classroom")
            classroom = row;
    ASSERT_TRUE(classroom);
    classroom->click();
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *chosen = qobject_cast<MenuOptions *>(Navigator::instance().currentPage());
        return chosen && chosen != page && chosen->tileLabels() == QStringList({"Assessments", "My Classes"});
    }));

    // An entry of the drawer without entries of its own says so rather than showing nothing.
    MenuModel empty;
    for (const MenuModel &m : c.menuList.get())
        if (m.ID == "10")
            empty = m;
    ASSERT_EQ(empty.Naam, "classroom");
    empty.displayMenu.clear();
    c.currentMenu.set(empty);
    auto *bare = open<MenuOptions>("/MenuOptions");
    ASSERT_TRUE(bare);
    ASSERT_TRUE(bare->findChild<QWidget *>("menuNoEntries"));
    EXPECT_EQ(bare->findChild<QLabel *>("menuEmptyNote")->text(), "This menu has no entries.");
    EXPECT_FALSE(bare->findChild<QWidget *>("menuOpenDrawer"));
    EXPECT_EQ(bare->findChild<CustomAppBar *>()->titleLabel()->text(), "classroom");
}

// The "Whoops" page at the smallest and a large window: its logo ends above the title, which was
// drawn over the logo in a window 600 high.
TEST_F(HomeScreensTest, WhoopsTitleIsNotDrawnOverTheLogo) {
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.height());
        host.resize(size);
        QPointer<NotFoundPage> page;
        fireAndForget(Navigator::instance().push([&page] { return page = new NotFoundPage; }), "whoops");
        ASSERT_TRUE(testutil::waitUntil([&page] { return page && page->isVisible(); }));
        testutil::waitUntil([] { return false; }, 350); // the page's fade and the logo's first steps
        auto *logo = page->findChild<QWidget *>("notFoundLogo");
        auto *title = page->findChild<QWidget *>("notFoundTitle");
        ASSERT_TRUE(logo && title);
        const int logoBottom = logo->mapTo(page, QPoint(0, logo->height())).y();
        const int titleTop = title->mapTo(page, QPoint(0, 0)).y();
        EXPECT_LE(logoBottom, titleTop);
        EXPECT_GT(logo->height(), 0);
    }
}

TEST_F(HomeScreensTest, CameraPageSaysItIsNotAvailable) {
    start();
    auto *page = open<TakePictureScreen>("/TakePictureScreen");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QLabel *>("cameraUnavailable")->text(), QStringLiteral("Camera is not available on desktop"));
}

// The camera page's sign and words stand in the middle of the page, not along its top edge.
TEST_F(HomeScreensTest, CameraPageSaysSoInTheMiddleOfThePage) {
    start();
    auto *page = open<TakePictureScreen>("/TakePictureScreen");
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();
    auto *text = page->findChild<QLabel *>("cameraUnavailable");
    ASSERT_TRUE(text);
    const int middle = text->mapTo(page, QPoint(0, text->height() / 2)).y();
    EXPECT_GT(middle, page->height() / 3) << middle << " of " << page->height();
    EXPECT_LT(middle, page->height() * 2 / 3) << middle << " of " << page->height();
    const int centre = text->mapTo(page, QPoint(text->width() / 2, 0)).x();
    EXPECT_NEAR(centre, page->width() / 2, 24);
}

TEST_F(HomeScreensTest, RoleGrantPreselectsGrantedEntriesAndSendsTheSelection) {
    auto &c = enter("1");
    Json all = home_screens_test_detail::sampleMenu();
    all[0]["displayMenu"][0]["mStatus"] = "1";
    all[2]["mStatus"] = "1";
    backend.reply("getAllMenus", Json{{"success", true}, {"data", all}});
    backend.reply("addGroupPerm", Json{{"success", true}});
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    c.selectedRole.set(teacher);
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    // Both catalogues in: until then Add sends nothing.
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady() && page->selectedMenuIds().size() == 2; }));
    EXPECT_EQ(backend.requests("getAllMenus").first().field("UserPerms"), QStringLiteral("2"));
    page->toggle("80");
    page->toggle("12");
    EXPECT_EQ(page->grantedList(), QStringLiteral("11,12,"));
    // The legend on the page frame's bar reads.
    const QString faint = testutil::faintTexts(page->window()).join("\n");
    for (const char *legend : {"Compulsory", "Selected"})
        EXPECT_FALSE(faint.contains(QString::fromLatin1(legend))) << faint.toStdString();
    page->add();
    ASSERT_TRUE(testutil::waitUntil([this] { return !backend.requests("addGroupPerm").isEmpty(); }));
    const auto sent = backend.requests("addGroupPerm").first();
    EXPECT_EQ(sent.field("Granted"), QStringLiteral("11,12,"));
    EXPECT_EQ(sent.field("rID"), QStringLiteral("2"));
    EXPECT_EQ(sent.field("SID"), QStringLiteral("501"));
}

// A grant without a reply in time may have been saved: the administrator is told so (not that it
// failed), the page and the choice stay and nothing is sent again.
TEST_F(HomeScreensTest, AGrantWithoutAReplyIsNotCalledFailed) {
    auto &c = enter("1");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    StandInReply cut = StandInReply::json(Json{{"success", true}});
    cut.truncate = true;
    backend.replySequence("addGroupPerm", {cut});
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    c.selectedRole.set(teacher);
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    page->toggle("12");
    page->add();
    ASSERT_TRUE(testutil::waitUntil([this] { return !toastTexts().isEmpty(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("addGroupPerm"), 1);
    const QString told = toastTexts().join(" | ");
    EXPECT_TRUE(told.contains("No reply came in time: the permissions may have been saved")) << told.toStdString();
    EXPECT_FALSE(told.contains("not saved")) << told.toStdString();
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_TRUE(page->selectedMenuIds().contains("12"));
}

// Add pressed again (or Enter on it) while the grant is out sends nothing more, and the button
// says it is at work; a refusal brings it back with the choice kept, and said once.
TEST_F(HomeScreensTest, AddPressedAgainWhileTheGrantIsOutSendsOnce) {
    auto &c = enter("1");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    backend.reply("addGroupPerm", Json{{"success", false}});
    backend.hold("addGroupPerm"); // refused only after the presses made while it is out
    c.selectedRole.set(home_screens_test_detail::teacherRole());
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    page->toggle("12");
    auto *add = page->findChild<KButton *>("assignAdd");
    ASSERT_TRUE(add);
    toaster.shown.clear();
    add->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("addGroupPerm") == 1; }));
    EXPECT_TRUE(add->isBusy());
    add->handleTap();
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Return);
    page->add();
    backend.release("addGroupPerm");
    ASSERT_TRUE(testutil::waitUntil([add] { return !add->isBusy(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("addGroupPerm"), 1);
    EXPECT_EQ(toastTexts(), QStringList{"Error: The permissions were not saved. Please try again."});
    EXPECT_TRUE(page->selectedMenuIds().contains("12"));
    // Ready again: the next press sends the same choice.
    add->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("addGroupPerm") == 2; }));
    EXPECT_EQ(backend.requests("addGroupPerm").last().field("Granted"), backend.requests("addGroupPerm").first().field("Granted"));
    ASSERT_TRUE(testutil::waitForAnswers());
}

// A grant answered once the administrator has signed out or moved to another school does not
// take whoever is at the window now to the assignment pages, nor tell them how it went.
TEST_F(HomeScreensTest, AGrantAnsweredAfterASignOutOrASchoolSwitchMovesAndTellsNobody) {
    auto &c = enter("1");
    HttpService::instance().hooks().schoolId = [&c] { return c.selectedChannel.get().ChannelID; };
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    const struct {
        const char *name;
        bool signOut, otherSchool, ok;
    } cases[] = {{"still here", false, false, true},
                 {"still here, refused", false, false, false},
                 {"signed out", true, false, true},
                 {"signed out, refused", true, false, false},
                 {"another school", false, true, true}};
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        KvStore::instance().setString("TOKEN", kToken);
        c.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
        StandInReply answer = StandInReply::json(Json{{"success", k.ok}});
        answer.delayMs = 300;
        backend.replySequence("addGroupPerm", {answer});
        c.selectedRole.set(teacher);
        auto *page = open<MenuAssign>("/menuAssign");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
        toaster.shown.clear();
        page->add();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("addGroupPerm") == 1; }));
        const bool here = !k.signOut && !k.otherSchool;
        if (!here) { // where the next user, or the administrator at the other school, is now
            ASSERT_TRUE(open<TakePictureScreen>("/TakePictureScreen"));
        }
        if (k.signOut)
            KvStore::instance().setString("TOKEN", "");
        if (k.otherSchool)
            c.selectedChannel.set(ChannelsModel::fromJson(school("502", "1")));
        EXPECT_TRUE(testutil::waitForAnswers());
        const char *route = !here ? "/TakePictureScreen" : k.ok ? "/chooseAssignGroup" : "/menuAssign";
        EXPECT_EQ(Navigator::instance().currentRoute().toStdString(), route);
        const QString told = toastTexts().join(" | ");
        EXPECT_EQ(told.contains(k.ok ? "Successfully added!" : "The permissions were not saved"), here) << told.toStdString();
        backend.clearRequests();
    }
}

// A card chosen from the keyboard rebuilds the list: the focus stays on that entry's card, so the
// next Space or Tab carries on from there (it fell out of the list before).
TEST_F(HomeScreensTest, AMenuCardChosenFromTheKeyboardKeepsTheFocus) {
    auto &c = enter("1");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    RolesModel teacher;
    teacher.RoleID = "2";
    c.selectedRole.set(teacher);
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    QApplication::setActiveWindow(page->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    EXPECT_TRUE(testutil::waitForAnswers());
    QList<MenuCard *> cards = page->cards();
    ASSERT_GE(cards.size(), 2);
    const int at = int(cards.size()) - 1;
    const QString name = cards[at]->accessibleName();
    cards[at]->setFocus();
    QTest::keyClick(cards[at], Qt::Key_Space);
    EXPECT_TRUE(testutil::waitForAnswers()); // the rebuild runs after the press
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(page->cards().contains(qobject_cast<MenuCard *>(focus)));
    EXPECT_EQ(focus->accessibleName(), name);
}

// Whether an entry is granted shows only in its card's colour: a screen reader hears each card as
// checked or not, and a compulsory one as compulsory, following the presses.
TEST_F(HomeScreensTest, AMenuCardSaysWhetherItsEntryIsGranted) {
    auto &c = enter("1");
    Json all = home_screens_test_detail::sampleMenu();
    all[0]["displayMenu"][0]["mStatus"] = "1"; // My Classes: granted
    all[2]["overrideRole"] = "2";               // Elections: compulsory for teachers
    backend.reply("getAllMenus", Json{{"success", true}, {"data", all}});
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    c.selectedRole.set(teacher);
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    page->toggleExpanded(0);
    const auto said = [page](const QString &name) -> std::optional<std::pair<QAccessible::State, QString>> {
        for (MenuCard *card : page->cards())
            if (card->accessibleName() == name)
                if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card))
                    return std::pair{a->state(), a->text(QAccessible::Description)};
        return std::nullopt;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return said("Assessments").has_value(); }));
    struct Case {
        const char *name;
        bool checked;
        const char *description;
    };
    const auto check = [&](const QList<Case> &cases) {
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            const auto s = said(QString::fromLatin1(k.name));
            ASSERT_TRUE(s.has_value());
            EXPECT_TRUE(s->first.checkable);
            EXPECT_EQ(bool(s->first.checked), k.checked);
            EXPECT_EQ(s->second, QString::fromLatin1(k.description));
        }
    };
    check({{"My Classes", true, ""}, {"Assessments", false, ""}, {"Help", false, ""}, {"Elections", true, "Compulsory"}});
    page->toggle("12");
    page->toggle("11");
    EXPECT_TRUE(testutil::waitForAnswers()); // the cards are built again after the press
    check({{"My Classes", false, ""}, {"Assessments", true, ""}});
}

// The legend above the cards lies on the page frame's coloured bar: each circle sits on a disc that
// stands out from the bar, and differs from it (the compulsory blue was the bar's own, and its
// circle did not show).
TEST_F(HomeScreensTest, TheAssignLegendsCirclesShowOnTheBar) {
    auto &c = enter("1");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    c.selectedRole.set(teacher);
    host.resize(800, 600);
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    EXPECT_TRUE(testutil::waitForAnswers());
    const QImage shot = host.grab().toImage();
    const QList<QLabel *> icons = page->findChildren<QLabel *>("legendIcon");
    ASSERT_EQ(icons.size(), 3);
    for (QLabel *icon : icons) {
        SCOPED_TRACE(icon->parentWidget()->findChildren<QLabel *>().last()->text().toStdString());
        const QPoint centre = icon->mapTo(&host, icon->rect().center());
        const QColor circle = shot.pixelColor(centre.x(), centre.y() - 7); // inside the circle, above its bar
        const QColor round = shot.pixelColor(centre.x(), icon->mapTo(&host, QPoint(0, 1)).y()); // just above the circle
        const QColor bar = shot.pixelColor(icon->mapTo(&host, QPoint(-3, 0)).x(), centre.y()); // the bar beside it
        EXPECT_GE(KitColors::contrastRatio(circle, round), 1.2) << circle.name().toStdString() << " in " << round.name().toStdString();
        EXPECT_GE(KitColors::contrastRatio(round, bar), 3.0) << round.name().toStdString() << " on " << bar.name().toStdString();
    }
}

TEST_F(HomeScreensTest, AddWaitsForBothCataloguesAndAFailedOneSaysSoUntilRetried) {
    // The teacher role holds "Help" and, in the admin portal's catalogue (never shown), "Portal".
    // Without either catalogue the grants sent back would lack what the role holds.
    using home_screens_test_detail::menuEntry;
    auto &c = enter("1");
    Json main = home_screens_test_detail::sampleMenu();
    main[1]["mStatus"] = "1";
    Json portal = Json::array({menuEntry("90", "Portal", "/portal", "")});
    portal[0]["mStatus"] = "1";
    const StandInReply mainOk = StandInReply::json(Json{{"success", true}, {"data", main}});
    const StandInReply portalOk = StandInReply::json(Json{{"success", true}, {"data", portal}});
    StandInReply text;
    text.body = "Warning: database unavailable";
    text.contentType = "text/html";
    struct Case {
        const char *name;
        StandInReply main, portal;
    };
    const QList<Case> cases{
        {"portal refused", mainOk, StandInReply::json(Json{{"success", false}, {"desc", "No access"}})},
        {"portal text body", mainOk, text},
        {"main server error", StandInReply::json(Json{{"success", false}}, 500), portalOk},
    };
    backend.reply("addGroupPerm", Json{{"success", true}});
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        StandInReply mainReply = k.main, portalReply = k.portal;
        mainReply.delayMs = portalReply.delayMs = 200;
        backend.replyWith("getAllMenus", [mainReply, portalReply](const StandInRequest &r) {
            return r.field("adminPortal") == QLatin1String("1") ? portalReply : mainReply;
        });
        c.selectedRole.set(teacher);
        auto *page = open<MenuAssign>("/menuAssign");
        ASSERT_TRUE(page);
        auto *add = page->findChild<KButton *>("assignAdd");
        auto *error = page->findChild<QLabel *>("menusLoadError");
        auto *retry = page->findChild<KButton *>("menusRetry");
        ASSERT_TRUE(add && error && retry);
        // Pressed while the catalogues are still coming: nothing goes out.
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getAllMenus") >= 2; }));
        EXPECT_TRUE(add->options().disabled);
        add->handleTap();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->menusFailed(); }));
        EXPECT_TRUE(error->isVisibleTo(page));
        EXPECT_EQ(error->text(), QStringLiteral("Failed to load menus"));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(testutil::faintTexts(page->window()).join("\n").contains("Failed to load menus"))
            << testutil::faintTexts(page->window()).join("\n").toStdString();
        EXPECT_TRUE(retry->isVisibleTo(page));
        EXPECT_EQ(retry->accessibleName(), QStringLiteral("Retry"));
        EXPECT_TRUE(add->options().disabled);
        page->add();
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("addGroupPerm"), 0);

        // Retry asks again for the failed one only, for the same role.
        const int asked = backend.count("getAllMenus");
        backend.replyWith("getAllMenus", [mainOk, portalOk](const StandInRequest &r) {
            return r.field("adminPortal") == QLatin1String("1") ? portalOk : mainOk;
        });
        retry->handleTap();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
        EXPECT_EQ(backend.count("getAllMenus"), asked + 1);
        EXPECT_EQ(backend.requests("getAllMenus").last().field("UserPerms"), QStringLiteral("2"));
        EXPECT_FALSE(error->isVisibleTo(page));
        EXPECT_FALSE(retry->isVisibleTo(page));
        EXPECT_FALSE(add->options().disabled);
        add->handleTap();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("addGroupPerm") == 1; }));
        EXPECT_EQ(backend.requests("addGroupPerm").first().field("Granted"), QStringLiteral("90,70,"));
        // The page hands back to the assignment pages; the next case opens a page of its own.
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == QLatin1String("/chooseAssignGroup"); }));
        backend.clearRequests();
    }
}

TEST_F(HomeScreensTest, AnEarlierUsersCatalogueAnsweredLateIsNotPreselectedForTheNextUser) {
    // User A holds "Elections", user B "Help". A's page is left before its catalogue came; it comes
    // while B's page waits for B's.
    auto &c = enter("1");
    const StandInReply a = home_screens_test_detail::catalogueGranting(2, 300);
    const StandInReply b = home_screens_test_detail::catalogueGranting(1, 800);
    backend.replySequence("getAllMenus", {a, a, b, b});
    c.selectedUser.set(home_screens_test_detail::userWithId("1002"));
    QPointer<MenuAssign> pageA = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(pageA);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getAllMenus") == 2; }));
    c.selectedUser.set(home_screens_test_detail::userWithId("1003"));
    fireAndForget(Navigator::instance().offAllNamed("/menuAssign"), "open");
    // A's page is gone, as it is once the event loop deletes it.
    ASSERT_TRUE(testutil::waitUntil([&pageA] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !pageA;
    }));
    auto *page = qobject_cast<MenuAssign *>(Navigator::instance().currentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedMenuIds().contains("70"); }));
    EXPECT_EQ(backend.requests("getAllMenus").last().field("UID"), QStringLiteral("1003"));
    EXPECT_EQ(page->selectedMenuIds(), QStringList{"70"});
    EXPECT_EQ(page->grantedList(), QStringLiteral("70,"));
}

TEST_F(HomeScreensTest, ACatalogueAnsweredAfterItsPageClosedIsNotPreselectedOnTheNextPage) {
    // User A ("Elections") leaves the page before the catalogue comes; it comes before B's page
    // ("Help") opens, which shows it until B's own catalogue replaces it.
    auto &c = enter("1");
    const StandInReply a = home_screens_test_detail::catalogueGranting(2, 300);
    const StandInReply b = home_screens_test_detail::catalogueGranting(1, 300);
    backend.replySequence("getAllMenus", {a, a, b, b});
    c.selectedUser.set(home_screens_test_detail::userWithId("1002"));
    QPointer<MenuAssign> pageA = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getAllMenus") == 2; }));
    ASSERT_TRUE(open<Home>("/homeSR"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !pageA && !c.allMenuList.get().isEmpty() && !c.adminPortalMenuList.get().isEmpty();
    }));
    c.selectedUser.set(home_screens_test_detail::userWithId("1003"));
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->selectedMenuIds().contains("70"); }));
    EXPECT_TRUE(testutil::waitForAnswers()); // both of B's catalogues answered
    EXPECT_EQ(backend.count("getAllMenus"), 4);
    EXPECT_EQ(page->selectedMenuIds(), QStringList{"70"});
}

// Panel Permissions: its title bar and the role tabs under it stand on one blue. In dark mode the
// tabs' blue turned orange, lettered in black, under the bar's blue; both keep their blue and white.
TEST_F(HomeScreensTest, PanelPermissionsBarAndTabsKeepTheirBlueInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    testutil::DarkStage stage;
    auto *page = new PanelConfigPage();
    stage.column->addWidget(page, 1);
    stage.show(QSize(800, 600));
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    QWidget *bar = page->findChild<QWidget *>(QStringLiteral("panelConfigBar"));
    QWidget *tabs = page->findChild<QWidget *>(QStringLiteral("panelConfigTabRow"));
    ASSERT_TRUE(bar && tabs);
    const auto at = [&](const QImage &shot, const QWidget *w) {
        return shot.pixelColor(w->mapTo(&stage.window, QPoint(w->width() - 3, 2)) * shot.devicePixelRatio());
    };
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = stage.window.grab().toImage();
    EXPECT_EQ(at(dark, bar).name().toStdString(), KitColors::primary.name().toStdString());
    EXPECT_EQ(at(dark, tabs).name().toStdString(), KitColors::primary.name().toStdString());
    theme.themeMode.set(ThemeController::Mode::Light);
}

TEST_F(HomeScreensTest, PanelSwitchSavesAndAFailedSaveTurnsBack) {
    enter("1");
    auto &panels = Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true},
                                         {"config", Json::array({Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", "1"}},
                                                                 Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", "0"}}})}});
    backend.reply("savePanelConfig", Json{{"success", true}});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    EXPECT_FALSE(page->isVisible(3, "PayFees")); // the page shows the last rule
    page->setItemVisible(4, "Marks", false);
    ASSERT_TRUE(testutil::waitUntil([this] { return !backend.requests("savePanelConfig").isEmpty(); }));
    const auto sent = backend.requests("savePanelConfig").first();
    EXPECT_EQ(sent.field("role_id"), QStringLiteral("4"));
    EXPECT_EQ(sent.field("item_type"), QStringLiteral("Marks"));
    EXPECT_EQ(sent.field("is_visible"), QStringLiteral("0"));
    EXPECT_FALSE(page->isVisible(4, "Marks"));
    EXPECT_TRUE(testutil::waitUntil([&panels] { return panels.currentSid == "501"; }));

    // A refusal's reason is said once: the gateway shows it, the page does not say it again.
    const struct {
        Json reply;
        const char *told;
    } refusals[] = {{Json{{"success", false}, {"desc", "Locked"}}, "Error: Locked"},
                    {Json{{"success", false}, {"message", "Locked"}}, "Error: Failed to save: Locked"},
                    {Json{{"success", false}}, "Error: Failed to save: The change was not saved"}};
    for (const auto &r : refusals) {
        backend.reply("savePanelConfig", r.reply);
        toaster.shown.clear();
        page->setItemVisible(2, "Marks", false);
        EXPECT_TRUE(testutil::waitUntil([page] { return page->isVisible(2, "Marks"); })) << r.told;
        EXPECT_TRUE(testutil::waitUntil([this] { return !toastTexts().isEmpty(); })) << r.told;
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(r.told)});
    }

    // No reply in time: it may have been saved, so the rules are read again (and show what the
    // school holds) instead of the switch being turned back as if it had failed.
    StandInReply cut = StandInReply::json(Json{{"success", true}});
    cut.truncate = true;
    backend.replySequence("savePanelConfig", {cut});
    backend.reply("getPanelConfig", Json{{"success", true},
                                         {"config", Json::array({Json{{"role_id", "2"}, {"item_type", "Merits"}, {"is_visible", "0"}}})}});
    const int saves = backend.count("savePanelConfig");
    // The reads that came after the last save: an earlier step's reads may still be arriving.
    const auto readsAfterTheSave = [this] {
        int n = 0;
        for (const StandInRequest &r : backend.requests())
            n = r.action == "savePanelConfig" ? 0 : n + (r.action == "getPanelConfig");
        return n;
    };
    toaster.shown.clear();
    page->setItemVisible(2, "Merits", false);
    ASSERT_TRUE(testutil::waitUntil([&] {
        return backend.count("savePanelConfig") == saves + 1 && readsAfterTheSave() >= 2 && !page->isLoading();
    }));
    EXPECT_EQ(backend.count("savePanelConfig"), saves + 1);
    EXPECT_FALSE(page->isVisible(2, "Merits"));
    const QString told = toastTexts().join(" | ");
    EXPECT_TRUE(told.contains("No reply came in time: the change may have been saved")) << told.toStdString();
    EXPECT_FALSE(told.contains("Failed to save")) << told.toStdString();
}

// A save that failed on the way says why in words (a server problem, no connection) and turns the
// switch back; the gateway's text (the API address, the status line) is never shown.
TEST_F(HomeScreensTest, APanelSaveFailedOnTheWaySaysWhyInWords) {
    enter("1");
    Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    const struct {
        int status;
        const char *item;
        const char *toast;
    } cases[] = {
        {500, "Marks", "Error: Failed to save: The server had a problem. Please try again later."},
        {404, "Merits", "Error: Failed to save: Could not reach the server. Please check your connection and try again."},
    };
    for (const auto &c : cases) {
        backend.replyRaw("savePanelConfig", c.status, "<h1>boom</h1>", "text/html");
        toaster.shown.clear();
        page->setItemVisible(3, c.item, false);
        EXPECT_TRUE(testutil::waitUntil([&] { return page->isVisible(3, c.item) && !toastTexts().isEmpty(); })) << c.status;
        const QString told = toastTexts().join(" | ");
        EXPECT_EQ(told, QString::fromLatin1(c.toast)) << c.status;
        EXPECT_FALSE(told.contains("http") || told.contains("Exception")) << told.toStdString();
    }
}

// A change kept offline is not yet the school's: the page says it will be sent, not nothing.
TEST_F(HomeScreensTest, APanelChangeKeptOfflineSaysItWillBeSent) {
    enter("1");
    Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    page->setItemVisible(3, "PayFees", false);
    ASSERT_TRUE(testutil::waitUntil([&queue] { return !queue.endpoints.isEmpty(); }));
    EXPECT_TRUE(testutil::waitUntil([this] {
        return toastTexts().contains("Saved offline: The change will be sent once you are back online.");
    })) << toastTexts().join(" | ").toStdString();
    EXPECT_EQ(queue.endpoints, QStringList{"savePanelConfig"});
    EXPECT_FALSE(page->isVisible(3, "PayFees"));
    setOnline(true);
}

// A switch toggled from the keyboard rebuilds the lists: the focus stays on that item's switch.
TEST_F(HomeScreensTest, APanelSwitchToggledFromTheKeyboardKeepsTheFocus) {
    enter("1");
    Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    backend.reply("savePanelConfig", Json{{"success", true}});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    QApplication::setActiveWindow(page->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    EXPECT_TRUE(testutil::waitForAnswers());
    auto *sw = page->findChild<KSwitch *>(QStringLiteral("panelSwitch_4_Marks"));
    ASSERT_TRUE(sw);
    sw->knob()->setFocus();
    QTest::keyClick(sw->knob(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([this] { return !backend.requests("savePanelConfig").isEmpty(); }));
    EXPECT_FALSE(page->isVisible(4, "Marks"));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    auto *now = page->findChild<KSwitch *>(QStringLiteral("panelSwitch_4_Marks"));
    ASSERT_TRUE(now);
    EXPECT_EQ(focus, now->knob());
}

// The role tabs carry their glyphs; until the rules are read each tab shows a spinner, no switch.
TEST_F(HomeScreensTest, PanelPermissionsTabsShowTheirGlyphsAndASpinnerWhileReading) {
    enter("1");
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    backend.hold("getPanelConfig"); // the rules stay out while the spinners are looked at
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    QTabBar *strip = page->findChild<QTabBar *>(QStringLiteral("appBarTabs"));
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->count(), 3);
    const char16_t glyphs[] = {MaterialIcons::byName("school"), MaterialIcons::byName("family_restroom"), MaterialIcons::byName("person")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(glyphs[i], 0);
        const QImage shown = strip->tabIcon(i).pixmap(20, 20).toImage();
        const QImage wanted = MaterialIcons::icon(glyphs[i], Qt::white, 20).pixmap(20, 20).toImage();
        EXPECT_FALSE(shown.isNull());
        EXPECT_EQ(shown, wanted);
    }
    const auto spinners = [page] { return page->findChildren<LoadingIndicator *>(QStringLiteral("panelConfigLoading")).size(); };
    ASSERT_TRUE(testutil::waitUntil([page] { return page->isLoading(); }));
    EXPECT_TRUE(testutil::waitUntil([&spinners] { return spinners() == 3; })) << spinners();
    EXPECT_TRUE(page->findChildren<KSwitch *>().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getPanelConfig") >= 1; }));
    backend.release("getPanelConfig");
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    EXPECT_TRUE(testutil::waitUntil([&spinners, page] { return spinners() == 0 && page->findChildren<KSwitch *>().size() == 60; }));
    // Each tab's information box: its icon and what the switches do for that tab's role.
    const QList<QFrame *> boxes = page->findChildren<QFrame *>(QStringLiteral("panelInfoBox"));
    ASSERT_EQ(boxes.size(), 3);
    // Each group stands on a white card on the page's grey.
    const QList<QFrame *> groups = page->findChildren<QFrame *>(QStringLiteral("panelGroup"));
    ASSERT_EQ(groups.size(), 3 * 8); // eight groups a tab
    // Cards laid into a shown page are shown by a queued call: wait for it.
    QFrame *first = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (QFrame *g : groups)
            if (g->isVisible() && (!first || g->mapTo(page->window(), QPoint()).y() < first->mapTo(page->window(), QPoint()).y()))
                first = g;
        return first != nullptr;
    }));
    const QImage shot = page->window()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(first->mapTo(page->window(), QPoint(first->width() / 2, 3))).rgb(), QColor(Qt::white).rgb());
    EXPECT_NE(shot.pixelColor(first->mapTo(page->window(), QPoint(first->width() / 2, -4))).rgb(), QColor(Qt::white).rgb());
    QStringList texts;
    for (QFrame *box : boxes) {
        auto *icon = box->findChild<QLabel *>(QStringLiteral("panelInfoIcon"));
        auto *text = box->findChild<QLabel *>(QStringLiteral("panelInfoText"));
        ASSERT_TRUE(icon && text);
        EXPECT_EQ(icon->text(), MaterialIcons::glyph(MaterialIcons::info));
        texts << text->text();
    }
    texts.sort();
    QStringList wanted;
    for (const char *role : {"Learner", "Parent", "Teacher"})
        wanted << QStringLiteral("Toggle items OFF to hide them from the %1 panel. Items are visible by default.").arg(QLatin1String(role));
    EXPECT_EQ(texts.join(" | ").toStdString(), wanted.join(" | ").toStdString());
}

// The page stands under a flat bar of the app's blue with its title in white, the role tabs on
// the same blue under it (not the kit's tall blue-to-green frame).
TEST_F(HomeScreensTest, PanelPermissionsStandUnderABlueBarWithTheRoleTabsOnIt) {
    enter("1");
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->findChild<CustomAppBar *>());
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    QCoreApplication::processEvents();
    QTabBar *strip = page->findChild<QTabBar *>(QStringLiteral("appBarTabs"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->count(), 3);
    const QImage shot = page->window()->grab().toImage();
    const auto at = [page](QWidget *w, QPoint p) { return w->mapTo(page->window(), p); };
    auto *bar = page->findChild<QWidget *>(QStringLiteral("panelConfigBar"));
    ASSERT_TRUE(bar);
    for (const QPoint p : {QPoint(60, 3), QPoint(60, bar->height() - 3), QPoint(bar->width() - 20, bar->height() / 2)})
        EXPECT_EQ(shot.pixelColor(at(bar, p)), KitColors::primary) << p.x() << "," << p.y();
    bool titled = false;
    for (QLabel *l : bar->findChildren<QLabel *>())
        if (l->text() == "Panel Permissions") {
            titled = true;
            int inWhite = 0;
            for (int x = 0; x < l->width(); ++x)
                for (int y = 0; y < l->height(); ++y)
                    inWhite += shot.pixelColor(at(l, QPoint(x, y))) == QColor(Qt::white) ? 1 : 0;
            EXPECT_GT(inWhite, 20) << "the title is written in white";
        }
    EXPECT_TRUE(titled);
    // The tab strip's ground, beside and under the unselected tabs, is the same blue.
    const QRect second = strip->tabRect(1);
    EXPECT_EQ(shot.pixelColor(at(strip, QPoint(second.left() + 3, second.top() + 3))), KitColors::primary);
    EXPECT_EQ(shot.pixelColor(at(strip, QPoint(second.right() - 3, second.bottom() - 6))), KitColors::primary);
    int white = 0;
    for (int x = second.left(); x < second.right(); ++x)
        for (int y = second.top(); y < second.bottom(); ++y)
            white += shot.pixelColor(at(strip, QPoint(x, y))) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 20) << "the unselected tab's name is written in white";
    // Below the tabs, the lists on the page's grey.
    auto *pages = page->findChild<QWidget *>(QStringLiteral("panelConfigPages"));
    ASSERT_TRUE(pages);
    EXPECT_GE(pages->mapTo(page->window(), QPoint()).y(), strip->mapTo(page->window(), QPoint(0, strip->height())).y());
}

// A save without a reply reads the rules again, a spinner standing in for the switches a
// moment: the keyboard waits and is back on that item's switch once they are shown again, not
// nowhere (Tab began again at the page's top).
TEST_F(HomeScreensTest, APanelSwitchKeepsTheKeyboardWhileTheRulesAreReadAgain) {
    enter("1");
    Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    StandInReply cut = StandInReply::json(Json{{"success", true}});
    cut.truncate = true;
    backend.replySequence("savePanelConfig", {cut});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    QApplication::setActiveWindow(page->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    EXPECT_TRUE(testutil::waitForAnswers());
    auto *sw = page->findChild<KSwitch *>(QStringLiteral("panelSwitch_4_Marks"));
    ASSERT_TRUE(sw);
    sw->knob()->setFocus();
    const int reads = backend.count("getPanelConfig");
    backend.hold("getPanelConfig"); // answered once the page has been seen loading
    QTest::keyClick(sw->knob(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isLoading(); }));
    backend.release("getPanelConfig");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getPanelConfig") > reads && !page->isLoading(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    auto *now = page->findChild<KSwitch *>(QStringLiteral("panelSwitch_4_Marks"));
    ASSERT_TRUE(now);
    EXPECT_EQ(QApplication::focusWidget(), now->knob());
}

// Rules that could not be read are no school without rules: every tab says so, with Retry, and
// offers no switch, so a default shown as "visible" is never saved over a rule the school keeps.
TEST_F(HomeScreensTest, PanelPermissionsThatCouldNotBeLoadedOfferNoSwitchToSave) {
    enter("1");
    struct Case {
        const char *name;
        StandInReply reply;
    } cases[] = {{"refused", StandInReply::json(Json{{"success", false}, {"desc", "No access"}})},
                 {"no answer", StandInReply::json(Json{{"x", 1}}, 500)}};
    for (const Case &k : cases) {
        backend.replyWith("getPanelConfig", [r = k.reply](const StandInRequest &) { return r; });
        backend.reply("savePanelConfig", Json{{"success", true}});
        auto *page = open<PanelConfigPage>("/panelConfig");
        ASSERT_TRUE(page) << k.name;
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); })) << k.name;
        EXPECT_TRUE(page->loadFailed()) << k.name;
        EXPECT_TRUE(page->findChildren<KSwitch *>().isEmpty()) << k.name;
        const QList<LoadFailedView *> failed = page->findChildren<LoadFailedView *>("panelConfigLoadFailed");
        EXPECT_EQ(failed.size(), PanelConfigPage::panelRoles().size()) << k.name;
        page->setItemVisible(3, "PayFees", true);
        ASSERT_TRUE(testutil::waitForAnswers()) << k.name; // a save would have gone out
        EXPECT_EQ(backend.count("savePanelConfig"), 0) << k.name;

        // Retry reads them again; once read, the switches show the school's rules.
        backend.reply("getPanelConfig",
                      Json{{"success", true}, {"config", Json::array({Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", "0"}}})}});
        ASSERT_FALSE(failed.isEmpty()) << k.name;
        failed.first()->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading() && !page->loadFailed(); })) << k.name;
        EXPECT_FALSE(page->isVisible(3, "PayFees")) << k.name;
        EXPECT_FALSE(page->findChildren<KSwitch *>().isEmpty()) << k.name;
        backend.clearRequests();
    }
}

// Panel Permissions open over a school switch read the next school's rules, and a change is saved
// for the school whose rules are shown, never the previous school's switches for the next school.
TEST_F(HomeScreensTest, PanelPermissionsFollowASchoolSwitch) {
    auto &channels = enter("1");
    backend.replyWith("getPanelConfig", [](const StandInRequest &r) {
        const bool north = r.field("SID") == "501";
        return StandInReply::json(Json{{"success", true},
                                       {"config", Json::array({Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", north ? "0" : "1"}}})}});
    });
    backend.reply("savePanelConfig", Json{{"success", true}});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    EXPECT_FALSE(page->isVisible(3, "PayFees"));
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("502");
    channels.selectedChannel.set(next);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getPanelConfig")->field("SID") == "502" && !page->isLoading(); }));
    EXPECT_TRUE(page->isVisible(3, "PayFees"));
    page->setItemVisible(4, "Marks", false);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("savePanelConfig") == 1; }));
    EXPECT_EQ(backend.last("savePanelConfig")->field("SID"), "502");
}

// A switch's save answered after a sign-out or a move to another school is not told to whoever
// is at the window then ('Failed to save: Locked' over another school's screen, or the next user's).
TEST_F(HomeScreensTest, APanelSaveAnsweredAfterASignOutOrASchoolSwitchIsToldToNobody) {
    auto &c = enter("1");
    HttpService::instance().hooks().schoolId = [&c] { return c.selectedChannel.get().ChannelID; };
    Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    StandInReply refused = StandInReply::json(Json{{"success", false}, {"desc", "Locked"}});
    StandInReply cut = StandInReply::json(Json{{"success", true}});
    cut.truncate = true;
    const struct {
        const char *name;
        StandInReply answer;
        bool signOut, otherSchool;
        const char *told; // to the same administrator at the same school
    } cases[] = {{"refused, still here", refused, false, false, "Error: Locked"},
                 {"refused, signed out", refused, true, false, nullptr},
                 {"refused, another school", refused, false, true, nullptr},
                 {"no reply, signed out", cut, true, false, nullptr},
                 {"no reply, another school", cut, false, true, nullptr}};
    for (auto k : cases) {
        SCOPED_TRACE(k.name);
        KvStore::instance().setString("TOKEN", kToken);
        c.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
        k.answer.delayMs = 300;
        backend.replySequence("savePanelConfig", {k.answer});
        auto *page = open<PanelConfigPage>("/panelConfig");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
        toaster.shown.clear();
        page->setItemVisible(4, "Marks", false);
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("savePanelConfig") == 1; }));
        ASSERT_TRUE(open<TakePictureScreen>("/TakePictureScreen"));
        if (k.signOut)
            KvStore::instance().setString("TOKEN", "");
        if (k.otherSchool)
            c.selectedChannel.set(ChannelsModel::fromJson(school("502", "1")));
        EXPECT_TRUE(testutil::waitForAnswers());
        const QString told = toastTexts().join(" | ");
        if (k.told) {
            EXPECT_TRUE(told.contains(QString::fromLatin1(k.told))) << told.toStdString();
        } else {
            EXPECT_FALSE(told.contains("Locked") || told.contains("Failed to save") || told.contains("No reply came in time"))
                << told.toStdString();
        }
        backend.clearRequests();
    }
}

// The switches stand in one column, under their groups' counts, on a small and a large window;
// a hidden item's text is struck through.
TEST_F(HomeScreensTest, PanelSwitchesLineUpInOneColumn) {
    enter("1");
    backend.reply("getPanelConfig",
                  Json{{"success", true}, {"config", Json::array({Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", "0"}}})}});
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        host.resize(size);
        auto *page = open<PanelConfigPage>("/panelConfig");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
        QCoreApplication::processEvents();
        QSet<int> rightEdges;
        int switches = 0;
        for (KSwitch *s : page->findChildren<KSwitch *>())
            if (s->isVisible()) {
                ++switches;
                rightEdges.insert(s->mapTo(page, QPoint(s->width(), 0)).x());
                EXPECT_LE(s->mapTo(page, QPoint(s->width(), 0)).x(), page->width());
            }
        for (QLabel *count : page->findChildren<QLabel *>("groupCount"))
            if (count->isVisible())
                rightEdges.insert(count->mapTo(page, QPoint(count->width(), 0)).x());
        EXPECT_EQ(switches, 20);
        EXPECT_EQ(rightEdges.size(), 1);
        for (QLabel *text : page->findChildren<QLabel *>("panelItemText"))
            if (text->isVisible()) {
                EXPECT_EQ(text->font().strikeOut(), text->text() == "Marks") << text->text().toStdString();
            }
    }
}

// A section with fewer tiles than columns places them in the same columns as a full section.
TEST(MenuGridTest, TilesLineUpWithAFullSection) {
    QWidget window;
    window.resize(1000, 400);
    auto *column = new QVBoxLayout(&window);
    auto *full = new MenuGrid, *few = new MenuGrid;
    column->addWidget(full);
    column->addWidget(few);
    for (int i = 0; i < 5; ++i) {
        auto *tile = new QLabel(QString(i + 1, u'x'));
        tile->setMinimumSize(80, 60);
        full->addTile(tile);
        if (i < 3) {
            auto *other = new QLabel(QStringLiteral("label %1").arg(i));
            other->setMinimumSize(80, 60);
            few->addTile(other);
        }
    }
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(full->columns(), 5);
    ASSERT_EQ(few->columns(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(few->tiles()[i]->geometry().left(), full->tiles()[i]->geometry().left()) << i;
        EXPECT_EQ(few->tiles()[i]->width(), full->tiles()[i]->width()) << i;
    }
}

// The menu's tiles are moved over with the arrow keys too: Left and Right along a row, Up and Down
// between rows (Down onto the short last row's empty place goes to its last tile); at the grid's
// edge the key leaves the keyboard where it is. Each tile still opens with Enter.
TEST(MenuGridTest, TheArrowKeysMoveBetweenTiles) {
    QWidget window;
    window.resize(1000, 600);
    auto *column = new QVBoxLayout(&window);
    auto *grid = new MenuGrid;
    column->addWidget(grid);
    int opened = -1;
    for (int i = 0; i < 7; ++i)
        grid->addTile(new KMenuIcons(QStringLiteral("Tile %1").arg(i), [&opened, i] { opened = i; }, 0xe88a));
    window.show();
    QCoreApplication::processEvents();
    const int c = grid->columns();
    ASSERT_GE(c, 3);
    ASSERT_LT(c, 7); // two rows, the second short
    const QList<QWidget *> tiles = grid->tiles();
    const int last = int(tiles.size()) - 1;
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {0, Qt::Key_Right, 1},     {1, Qt::Key_Left, 0},         {0, Qt::Key_Left, 0},         {c - 1, Qt::Key_Right, c - 1},
        {1, Qt::Key_Down, c + 1 > last ? last : c + 1},          {c, Qt::Key_Up, 0},           {0, Qt::Key_Up, 0},
        {c - 1, Qt::Key_Down, last}, {last, Qt::Key_Down, last}, {last, Qt::Key_Right, last},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "from " << k.from << " key " << k.key);
        tiles[k.from]->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(window.focusWidget(), tiles[k.from]);
        QTest::keyClick(tiles[k.from], k.key);
        EXPECT_EQ(window.focusWidget(), tiles[k.to]) << (window.focusWidget() ? window.focusWidget()->accessibleName().toStdString() : "none");
    }
    tiles[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tiles[0], Qt::Key_Down);
    QTest::keyClick(window.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened, c);
}

// In the menu, Down from a section's last row scrolled the page and left the keyboard where it
// was (Up from a section's first row likewise). It goes on to the row below in the next section
// (in the same column where that row has one), Up to the last row of the section above, to a closed
// section's header, and the tile reached is scrolled into sight; at the first and last section
// the key is the page's.
TEST_F(HomeScreensTest, TheMenuArrowKeysGoOnAcrossSections) {
    using home_screens_test_detail::menuEntry;
    auto &c = enter("1");
    auto entries = [](const char *name, const char *idBase, int count) {
        Json list = Json::array();
        for (int i = 1; i <= count; ++i) {
            const std::string id = std::string(idBase) + std::to_string(i), label = std::string(name) + " " + std::to_string(i);
            list.push_back(menuEntry(id.c_str(), label.c_str(), "/help", ""));
        }
        return list;
    };
    c.menuList.set(readList<MenuModel>(Json::array({menuEntry("10", "Admin", "", "", entries("Admin", "1", 7)),
                                                    menuEntry("20", "Classroom", "", "", entries("Class", "2", 2)),
                                                    menuEntry("30", "Sport", "", "", entries("Sport", "3", 3))}),
                                       "menu", OnBadItem::Fail));
    QWidget window;
    window.resize(1000, 360); // the sections do not fit: the menu scrolls
    auto *column = new QVBoxLayout(&window);
    auto *page = new MenuOptions(true, true);
    column->addWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(page->sectionNames(), (QStringList{"Admin", "Classroom", "Sport"}));
    auto sectionGrid = [&](const QString &name) -> MenuGrid * {
        for (auto *h : page->findChildren<QToolButton *>("menuSectionHeader"))
            if (h->accessibleName() == name)
                return h->parentWidget()->findChild<MenuGrid *>();
        return nullptr;
    };
    MenuGrid *admin = sectionGrid("Admin"), *classroom = sectionGrid("Classroom"), *sport = sectionGrid("Sport");
    ASSERT_TRUE(admin && classroom && sport);
    const int cols = admin->columns();
    ASSERT_GE(cols, 3);
    ASSERT_LT(cols, 7); // two rows, the second short
    const int lastRow = 6 / cols * cols;
    QToolButton *sportHeader = sport->parentWidget()->findChild<QToolButton *>("menuSectionHeader");
    sportHeader->click(); // Sport closed
    ASSERT_TRUE(sport->isHidden());
    auto *scroll = page->findChild<QScrollArea *>("menuScroll");
    ASSERT_TRUE(scroll);
    const QList<QWidget *> a = admin->tiles(), k = classroom->tiles();
    const struct {
        const char *what;
        QWidget *from;
        Qt::Key key;
        QWidget *to;
    } cases[] = {
        {"Down from Admin's last row, first column", a[lastRow], Qt::Key_Down, k[0]},
        {"Down from Admin's last row, second column", a[lastRow + 1], Qt::Key_Down, k[1]},
        {"Down from Admin's first row, last column", a[cols - 1], Qt::Key_Down, a[6]},
        {"Up from Classroom, second column", k[1], Qt::Key_Up, a[lastRow + 1]},
        {"Up from Classroom, first column", k[0], Qt::Key_Up, a[lastRow]},
        {"Down from Classroom onto Sport closed", k[1], Qt::Key_Down, sportHeader},
        {"Up from Admin, the first section", a[1], Qt::Key_Up, a[1]},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.what);
        t.from->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), t.from);
        QTest::keyClick(t.from, t.key);
        QWidget *now = QApplication::focusWidget();
        EXPECT_EQ(now, t.to) << (now ? now->accessibleName().toStdString() : "none");
        if (now) {
            const QRect inView = QRect(now->mapTo(scroll->viewport(), QPoint(0, 0)), now->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << inView.y() << " of " << scroll->viewport()->height();
        }
    }
    // The last section's last row: the page's to scroll, as before.
    sportHeader->click();
    ASSERT_FALSE(sport->isHidden());
    QWidget *last = sport->tiles().last();
    scroll->verticalScrollBar()->setValue(0);
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), last);
}

// Roles that could not be read (refused, not delivered) leave the role list empty: the page says
// so and offers Retry, rather than an empty list that looks as if the school had no roles.
TEST_F(HomeScreensTest, ChooseUserRoleSaysWhenTheRolesCouldNotBeLoaded) {
    enter("1");
    const Json roles{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"RolDesc", "Teacher"}, {"RoleID", "2"}}})}};
    const struct {
        const char *what;
        StandInReply reply;
    } cases[] = {{"refused", StandInReply::json(Json{{"success", false}, {"desc", "No access"}})},
                 {"server error", StandInReply::json(Json{{"error", "down"}}, 500)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        backend.replySequence("getPermCategories", {c.reply});
        auto *page = open<ChooseAssignGroup>("/chooseAssignGroup");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([page] { return page->rolesError()->isVisibleTo(page); }));
        EXPECT_EQ(page->rolesError()->text(), QStringLiteral("The roles could not be loaded."));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(testutil::faintTexts(page->window()).join("\n").contains("The roles could not be loaded"))
            << testutil::faintTexts(page->window()).join("\n").toStdString();
        EXPECT_TRUE(page->rolesRetry()->isVisibleTo(page));
        EXPECT_FALSE(page->rolesRetry()->accessibleName().isEmpty());
        EXPECT_EQ(page->roleDropDown()->items(), QStringList{"Please select"});

        const int asked = backend.count("getPermCategories");
        backend.reply("getPermCategories", roles);
        page->rolesRetry()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([page] { return page->roleDropDown()->items().contains("Teacher"); }));
        EXPECT_EQ(backend.count("getPermCategories"), asked + 1);
        EXPECT_FALSE(page->rolesError()->isVisibleTo(page));
        EXPECT_FALSE(page->rolesRetry()->isVisibleTo(page));
        // The next case starts with no roles held.
        Di::find<ChannelController>().gAllRoles.set({});
    }
}

// Retry on "Choose User / Role" pressed from the keyboard: once the roles come the Retry is hidden,
// and Qt handed the keyboard on to the next control, "Verified User", which the next Space opened.
// The keyboard goes to the role list just filled; Retry that fails again keeps it.
TEST_F(HomeScreensTest, RetryOnTheRolesHandsTheKeyboardToTheRoleList) {
    enter("1");
    const Json roles{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"RolDesc", "Teacher"}, {"RoleID", "2"}}})}};
    const StandInReply refused = StandInReply::json(Json{{"success", false}, {"desc", "No access"}});
    backend.replySequence("getPermCategories", {refused, refused, StandInReply::json(roles)});
    auto *page = open<ChooseAssignGroup>("/chooseAssignGroup");
    ASSERT_TRUE(page);
    QApplication::setActiveWindow(page->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    ASSERT_TRUE(testutil::waitUntil([page] { return page->rolesRetry()->isVisibleTo(page); }));
    page->rolesRetry()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->rolesRetry(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getPermCategories") == 2; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_TRUE(page->rolesRetry()->isVisibleTo(page));
    EXPECT_EQ(QApplication::focusWidget(), page->rolesRetry());
    QTest::keyClick(page->rolesRetry(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->roleDropDown()->items().contains("Teacher"); }));
    EXPECT_FALSE(page->rolesRetry()->isVisibleTo(page));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == page->roleDropDown() || page->roleDropDown()->isAncestorOf(focus)) << focus->objectName().toStdString();
}

// Retry on "Assign Permissions" pressed from the keyboard: once the catalogue comes the Retry is
// hidden, and Qt handed the keyboard on to whatever control came next. It goes to the first menu
// card, the top of what was just read.
TEST_F(HomeScreensTest, RetryOnTheAssignCataloguesHandsTheKeyboardToTheFirstCard) {
    auto &c = enter("1");
    const StandInReply ok = StandInReply::json(Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    const StandInReply refused = StandInReply::json(Json{{"success", false}, {"desc", "No access"}});
    bool failing = true;
    backend.replyWith("getAllMenus", [&](const StandInRequest &r) {
        return failing && r.field("adminPortal") != QLatin1String("1") ? refused : ok;
    });
    const RolesModel teacher = home_screens_test_detail::teacherRole();
    c.selectedRole.set(teacher);
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    QApplication::setActiveWindow(page->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    auto *retry = page->findChild<KButton *>("menusRetry");
    ASSERT_TRUE(retry);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusFailed(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    retry->setFocus(Qt::TabFocusReason);
    failing = false;
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_FALSE(retry->isVisibleTo(page));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    const QList<MenuCard *> cards = page->cards();
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(focus->objectName().toStdString(), "menuCardHeader") << focus->metaObject()->className() << " "
                                                                    << focus->accessibleName().toStdString();
    EXPECT_EQ(focus->accessibleName(), "classroom");
}

// A switch turned off, on and off again before the first save was answered: the first save,
// refused last, turned the switch back on (its state before it), though the newest save had hidden
// the item at the school. A refusal turns the switch back only when it is its newest save.
TEST_F(HomeScreensTest, ALateRefusalOfAnOlderSaveDoesNotTurnBackANewerChange) {
    enter("1");
    Di::putPermanent<PanelConfigController>();
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    StandInReply refusedLate = StandInReply::json(Json{{"success", false}, {"desc", "Locked"}});
    refusedLate.delayMs = 400;
    const StandInReply ok = StandInReply::json(Json{{"success", true}});
    backend.replySequence("savePanelConfig", {refusedLate, ok, ok});
    auto *page = open<PanelConfigPage>("/panelConfig");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); }));
    for (const bool visible : {false, true, false}) {
        page->setItemVisible(4, "Marks", visible);
        testutil::waitUntil([] { return false; }, 20); // presses a moment apart, the saves still out
    }
    ASSERT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Locked"); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("savePanelConfig"), 3);
    EXPECT_EQ(backend.requests("savePanelConfig").last().field("is_visible"), QStringLiteral("0"));
    EXPECT_FALSE(page->isVisible(4, "Marks"));
}

// A role without its id (or a user without one) cannot be granted anything: Add sent nothing and
// said nothing, so the administrator took the grants as made. It says why nothing was sent.
TEST_F(HomeScreensTest, AddForARoleOrUserWithoutAnIdSaysNothingCanBeGranted) {
    auto &c = enter("1");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    backend.reply("addGroupPerm", Json{{"success", true}});
    backend.reply("addSpecialPerm", Json{{"success", true}});
    const struct {
        const char *what, *told;
        bool role;
    } cases[] = {{"role", "Error: This role has no id: no menus can be granted to it.", true},
                 {"user", "Error: This user has no id: no menus can be granted to them.", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.role) {
            RolesModel role;
            role.RolDesc = "Teacher";
            c.selectedRole.set(role);
        } else {
            UserModel user;
            user.name = "Thabo";
            c.selectedRole.set(RolesModel{});
            c.selectedUser.set(user);
        }
        auto *page = open<MenuAssign>("/menuAssign");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
        toaster.shown.clear();
        page->add();
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromLatin1(k.told)); }))
            << toastTexts().join("|").toStdString();
        EXPECT_EQ(backend.count("addGroupPerm") + backend.count("addSpecialPerm"), 0);
        EXPECT_EQ(Navigator::instance().currentPage(), page);
    }
}

// The menu page's "Recently Used": a chip of an entry the school's menu no longer holds (taken
// away, another role's menu) stayed and opened nothing; only entries of the menu held have chips,
// and the chips follow the menu when it is read again.
TEST_F(HomeScreensTest, RecentMenuChipsAreOnlyThoseOfTheMenuHeld) {
    auto &c = enter("1");
    auto *page = open<MenuOptions>("/MenuOptionsIcons");
    ASSERT_TRUE(page);
    const QList<MenuModel> menu = c.menuList.get();
    MenuModel gone = menu[1];
    gone.Naam = "Old Reports";
    gone.pageName = "/oldReports";
    MenuOptions::trackMenuAction(gone);
    MenuOptions::trackMenuAction(menu[1]); // Help
    auto *strip = page->findChild<RecentActionsWidget *>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"Help"}); }))
        << strip->chipLabels().join(',').toStdString();
    c.menuList.set({menu[0], menu[2]}); // Help taken away
    EXPECT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels().isEmpty(); })) << strip->chipLabels().join(',').toStdString();
    c.menuList.set(menu);
    EXPECT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"Help"}); }))
        << strip->chipLabels().join(',').toStdString();
}
// A long section name goes on over two lines rather than widening the page past a narrow window,
// which cut off the banner, the search field and the header at the window's right edge.
TEST_F(HomeScreensTest, ALongSectionNameWrapsInsteadOfWideningThePage) {
    auto &c = enter("1");
    showAppOn(host, 340, 700);
    const QString name = "Learner Administration, Admissions and Family Records";
    c.menuList.set(readList<MenuModel>(Json::array({home_screens_test_detail::menuEntry("20", "Learner Administration, Admissions and Family Records", "/learnerAdmin", ""),
                                                    home_screens_test_detail::menuEntry("30", "Activities", "/activities", "")}),
                                       "menu", OnBadItem::Fail));
    auto *page = open<MenuOptions>("/MenuOptionsIcons");
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();
    QWidget *window = page->window();
    QToolButton *header = nullptr;
    for (auto *h : page->findChildren<QToolButton *>("menuSectionHeader"))
        if (h->accessibleName() == name)
            header = h;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text().count('\n'), 1) << header->text().toStdString();
    EXPECT_EQ(header->text().replace('\n', ' ').toStdString(), name.toStdString());
    auto *search = page->findChild<CustomInputBar *>("menuSearch");
    ASSERT_TRUE(search);
    for (QWidget *w : {static_cast<QWidget *>(header), static_cast<QWidget *>(search)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_LE(w->mapTo(window, QPoint(w->width(), 0)).x(), window->width());
    }
    // A short name stays on its one line.
    for (auto *h : page->findChildren<QToolButton *>("menuSectionHeader")) {
        if (h->accessibleName() == "Activities") {
            EXPECT_EQ(h->text(), "Activities");
        }
    }
}
// A menu's entries, shown when it is opened, have their names after the same inset as every other
// card's, and their check mark at the right end (the names stood against the cards' left border).
TEST_F(HomeScreensTest, AnOpenedMenusEntriesKeepTheirNamesInsetAndTheirCheckAtTheRight) {
    auto &c = enter("1");
    backend.reply("getAllMenus", Json{{"success", true}, {"data", home_screens_test_detail::sampleMenu()}});
    c.selectedRole.set(home_screens_test_detail::teacherRole());
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    for (MenuCard *card : page->cards())
        if (card->objectName() == "menuCardHeader") {
            card->click();
            break;
        }
    MenuCard *child = nullptr;
    MenuCard *plain = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (MenuCard *card : page->cards()) {
            if (card->accessibleName() == "My Classes" && card->isVisible())
                child = card;
            if (card->accessibleName() == "Help" && card->isVisible())
                plain = card;
        }
        return child && plain;
    }));
    QCoreApplication::processEvents();
    // The first column, past the border, where the name's dark letters begin.
    const auto nameStarts = [](MenuCard *card) {
        const QImage shot = card->grab().toImage();
        for (int x = 7; x < shot.width(); ++x)
            for (int y = shot.height() / 2 - 8; y < shot.height() / 2 + 8; ++y)
                if (qGray(shot.pixel(x, y)) < 100)
                    return x;
        return -1;
    };
    EXPECT_GE(nameStarts(plain), 40);
    EXPECT_NEAR(nameStarts(child), nameStarts(plain), 2);
    auto *check = child->findChild<QLabel *>(QStringLiteral("menuCardCheck"));
    ASSERT_TRUE(check);
    EXPECT_GT(check->mapTo(child, QPoint()).x(), child->width() * 3 / 4);
}
// A compulsory entry's card has its half-clear blue border drawn once all round: the sides were
// drawn one over another at the corners, which showed as darker marks there.
TEST_F(HomeScreensTest, ACompulsoryCardsBorderIsOneColourAllRound) {
    auto &c = enter("1");
    Json all = home_screens_test_detail::sampleMenu();
    all[2]["override"] = "1";
    backend.reply("getAllMenus", Json{{"success", true}, {"data", all}});
    c.selectedRole.set(home_screens_test_detail::teacherRole());
    auto *page = open<MenuAssign>("/menuAssign");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([page] { return page->menusReady(); }));
    MenuCard *card = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (MenuCard *m : page->cards())
            if (m->accessibleName() == "Elections" && m->isVisible())
                card = m;
        return card != nullptr;
    }));
    QCoreApplication::processEvents();
    const QImage shot = page->window()->grab().toImage();
    const auto at = [&](int x, int y) { return shot.pixelColor(card->mapTo(page->window(), QPoint(x, y))).rgb(); };
    const int w = card->width(), h = card->height();
    const QRgb side = at(w / 2, 2);
    for (const QPoint p : {QPoint(2, h / 2), QPoint(w - 3, h / 2), QPoint(w / 2, h - 3), QPoint(4, 4), QPoint(5, 3), QPoint(3, 5),
                           QPoint(w - 5, 4), QPoint(4, h - 5), QPoint(w - 5, h - 5)})
        EXPECT_EQ(at(p.x(), p.y()), side) << p.x() << "," << p.y();
    // The blue at half strength over the page's grey.
    EXPECT_NEAR(qBlue(side), 0xC6, 8);
}
