// The menu's rules (who opens what, glyphs, columns), the home tabs per role, the panel
// visibility rules with their hour-long cache and the recent-actions list.
#include <QTest>
#include <gtest/gtest.h>

#include "answers_util.h"
#include "channels/channels_fixture.h"
#include "controllers/home/menu_access.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/home/recent_actions_controller.h"
#include "core/clock.h"
#include "models/home/menu_model.h"
#include "services/home/panel_config_service.h"

namespace home_rules_test_detail {
MenuModel entry(const char *need) {
    MenuModel m;
    m.Naam = QStringLiteral("Marks");
    m.needRole = QString::fromUtf8(need);
    m.pageName = QStringLiteral("/marks");
    return m;
}
QList<RolesModel> roles() {
    QList<RolesModel> out;
    for (auto [id, desc] : {std::pair{"2", "Teacher"}, std::pair{"3", "Parent"}, std::pair{"4", "Learner"}}) {
        RolesModel r;
        r.RoleID = QString::fromLatin1(id);
        r.RolDesc = QString::fromLatin1(desc);
        out.append(r);
    }
    return out;
}
RecentActionModel action(const QString &id, const QString &panel, int minutesAgo) {
    RecentActionModel a;
    a.actionId = id;
    a.panelSource = panel;
    a.label = id;
    a.iconName = QStringLiteral("apps");
    a.timestamp = Clock::now().addSecs(-60 * minutesAgo);
    return a;
}
} // namespace home_rules_test_detail

TEST(MenuRules, PermissionCases) {
    using namespace home_rules_test_detail;
    using K = MenuAccess::Grant::Kind;
    struct Case {
        const char *need, *role, *link;
        K kind;
        const char *message;
    } cases[] = {
        {"2,3", "1", "", K::Granted, ""},          // the administrator opens everything
        {"", "4", "", K::Granted, ""},             // no role needed
        {"2,3", "4", "815", K::Denied, "You need a permission of Teacher,Parent,"},
        {"2,3", "3", "", K::Relink, ""},           // right role, no linked record
        {"2,3", "3", "815", K::Granted, ""},
        {"2, 3", "3", "815", K::Denied, "You need a permission of Teacher,"}, // parts are not trimmed
    };
    for (const Case &c : cases) {
        const auto g = MenuAccess::checkIfGranted(entry(c.need), c.role, c.link, roles());
        EXPECT_EQ(g.kind, c.kind) << c.need << " / " << c.role;
        if (c.kind == K::Denied) {
            EXPECT_EQ(MenuAccess::permissionMessage(g.roleNames), QString::fromUtf8(c.message));
        }
        if (c.kind == K::Relink) {
            EXPECT_EQ(g.roleId, QStringLiteral("3"));
        }
    }
}

// A user with several roles at the school ("3,2") opens what any one of them opens.
TEST(MenuRules, AUserWithSeveralRolesOpensWhatAnyOfThemOpens) {
    using namespace home_rules_test_detail;
    using K = MenuAccess::Grant::Kind;
    struct Case {
        const char *need, *role, *link;
        K kind;
        const char *relinkRole;
    } cases[] = {
        {"2", "3,2", "815", K::Granted, ""},  // a parent who teaches opens the teachers' entry
        {"2,3", "4,3", "815", K::Granted, ""},
        {"2", "3,1", "815", K::Granted, ""},  // an administrator among the roles opens everything
        {"4", "3,1", "", K::Granted, ""},
        {"2", "3,2", "", K::Relink, "2"},     // the role that matched is the one to request again
        {"2", "3,4", "815", K::Denied, ""},   // none of the roles is named
        {"2,", "", "815", K::Denied, ""},     // no role at all is not the empty part of a trailing comma
    };
    for (const Case &c : cases) {
        const auto g = MenuAccess::checkIfGranted(entry(c.need), QString::fromLatin1(c.role), QString::fromLatin1(c.link), roles());
        EXPECT_EQ(g.kind, c.kind) << c.need << " / " << c.role;
        if (c.kind == K::Relink) {
            EXPECT_EQ(g.roleId, QString::fromLatin1(c.relinkRole)) << c.need << " / " << c.role;
        }
        if (c.kind == K::Denied) {
            EXPECT_EQ(MenuAccess::permissionMessage(g.roleNames), QStringLiteral("You need a permission of Teacher,")) << c.role;
        }
    }
}

TEST(MenuRules, GlyphsColumnsTargetsAndOrder) {
    EXPECT_EQ(MenuAccess::iconCodePoint(57343), char16_t(0xE2C7));
    EXPECT_EQ(MenuAccess::iconCodePoint(63744), char16_t(0xE2C7));
    EXPECT_EQ(MenuAccess::iconCodePoint(std::nullopt), char16_t(0xE2C7));
    EXPECT_EQ(MenuAccess::iconCodePoint(57344), char16_t(57344));
    EXPECT_EQ(MenuAccess::iconCodePoint(63743), char16_t(63743));

    for (auto [width, columns] : {std::pair{601.0, 5}, {600.0, 4}, {491.0, 4}, {490.0, 3}, {371.0, 3}, {370.0, 2}})
        EXPECT_EQ(MenuAccess::menuColumns(width), columns) << width;

    MenuModel m;
    for (auto [page, target] : {std::pair{"/staffScanner", "staffScanner"}, {"staffScanner", "staffScanner"}, {"/", ""}}) {
        m.pageName = QString::fromLatin1(page);
        EXPECT_EQ(MenuAccess::pageTarget(m), QString::fromLatin1(target));
    }

    QList<MenuModel> list(2);
    list[0].Naam = QStringLiteral("apple");
    list[1].Naam = QStringLiteral("Zebra");
    MenuAccess::sortByName(list);
    EXPECT_EQ(list[0].Naam, QStringLiteral("Zebra"));

    // A name keeps its colours; the pair is one of the table's.
    EXPECT_EQ(MenuAccess::menuItemColors("School Fees").bg, MenuAccess::menuItemColors("School Fees").bg);
    EXPECT_EQ(MenuAccess::menuItemColors("").icon.alpha(), 255);
}

TEST(MenuRules, MenuRecordDefaultsAndKeyOrder) {
    const MenuModel m = MenuModel::fromJson(Json{{"Naam", "Fees"}});
    EXPECT_EQ(m.override_, QStringLiteral("0"));
    EXPECT_EQ(m.icon_int, 58055);
    EXPECT_TRUE(m.displayMenu.isEmpty());
    EXPECT_TRUE(m.ID.isNull());
    EXPECT_TRUE(m.pageName.isNull());
    EXPECT_EQ(MenuModel::fromJson(Json{{"ID", 17}}).ID, QStringLiteral("17"));
    QStringList keys;
    const Json out = m.toJson();
    for (auto it = out.begin(); it != out.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, QStringList({"ID", "Naam", "IdNaam", "pageName", "Parent", "needRole", "overrideRole", "override",
                                 "help_url", "help_url_path", "icon_int", "mStatus", "displayMenu"}));
    EXPECT_TRUE(out["icon_int"].is_number());
}

TEST(HomeTabsRules, TabsPerRole) {
    using T = HomeTabs::Tab;
    struct Case {
        const char *roleId;
        QList<T> tabs;
    } cases[] = {
        {"", {T::News, T::Menu, T::Contact}},
        {"0", {T::News, T::Menu, T::Contact}},
        {"3,2", {T::News, T::ParentsPanel, T::Polls, T::Menu, T::Contact}},
        {"1", {T::News, T::TeachersPanel, T::Polls, T::Menu, T::Contact}},
        {"4", {T::News, T::LearnersPanel, T::Menu, T::Contact}},
        {"9", {T::News, T::DriverPanel, T::Menu, T::Contact}},
        {"0,,4", {T::News, T::LearnersPanel, T::Menu, T::Contact}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeTabs::tabsFor(HomeTabs::rolesOf(QString::fromLatin1(c.roleId))), c.tabs) << c.roleId;
}

class PanelConfigTest : public ChannelsFixture {
protected:
    void TearDown() override {
        Clock::reset();
        ChannelsFixture::TearDown();
    }
    PanelConfigController &panels() {
        start();
        return Di::putPermanent<PanelConfigController>();
    }
    void rules(Json list) { backend.reply("getPanelConfig", Json{{"success", true}, {"config", std::move(list)}}); }
};

TEST_F(PanelConfigTest, RulesHideOnlyWhereTheySay) {
    rules(Json::array({Json{{"role_id", 3}, {"item_type", "PayFees"}, {"is_visible", "0"}},
                       Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", 1}},
                       Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", "0"}}, // the first rule wins
                       Json{{"role_id", "4"}, {"item_type", "Merits"}, {"is_visible", true}},
                       Json{{"role_id", "2"}, {"item_type", "ChatMessages"}},
                       Json{{"role_id", "x"}, {"item_type", "Raport"}, {"is_visible", "0"}}}));
    auto &c = panels();
    await(c.loadConfig("501"));
    EXPECT_EQ(backend.requests("getPanelConfig").last().field("SID"), QStringLiteral("501"));
    struct Case {
        int role;
        const char *item;
        bool visible;
    } cases[] = {{3, "PayFees", false}, {4, "PayFees", true}, {2, "PayFees", true}, {4, "Marks", true},
                 {4, "Merits", true},   {2, "ChatMessages", false}, {4, "Raport", true}, {3, "Bookings", true}};
    for (const Case &k : cases)
        EXPECT_EQ(c.isItemVisible(k.role, k.item), k.visible) << k.role << k.item;

    const QList<PanelConfigController::Item> items{{"PayFees", "Pay Fees"}, {"Marks", "Marks"}};
    EXPECT_EQ(c.filterItems(1, {{"ChatMessages", "Chat"}}).size(), 1);
    EXPECT_EQ(c.filterItems(3, items), QList<PanelConfigController::Item>({{"Marks", "Marks"}}));
}

// A school set directly (a sign-in, a restart) has its rules too, and the next school never
// takes the last one's: Pay Fees hidden at 501 is shown at 502, which hides nothing.
TEST_F(PanelConfigTest, EverySchoolChosenBringsItsOwnRules) {
    backend.replyWith("getPanelConfig", [](const StandInRequest &r) {
        const Json list = r.field("SID") == "501" ? Json::array({Json{{"role_id", 3}, {"item_type", "PayFees"}, {"is_visible", "0"}}})
                                                  : Json::array();
        return StandInReply::json(Json{{"success", true}, {"config", list}});
    });
    auto &channels = start();
    auto &c = Di::putPermanent<PanelConfigController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "3")));
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isItemVisible(3, "PayFees"); }));
    channels.selectedChannel.set(ChannelsModel::fromJson(school("502", "3")));
    EXPECT_TRUE(c.isItemVisible(3, "PayFees")); // the last school's rule went at once
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getPanelConfig") == 2; }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_TRUE(c.isItemVisible(3, "PayFees"));
    EXPECT_EQ(c.currentSid, "502");
}

TEST_F(PanelConfigTest, CacheServesFiftyNineMinutesAndRefetchesAtSixty) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    rules(Json::array({Json{{"role_id", "3"}, {"item_type", "PayFees"}, {"is_visible", "0"}}}));
    auto &c = panels();
    await(c.loadConfig("501"));
    ASSERT_EQ(backend.requests("getPanelConfig").size(), 1);
    // The loaded school with rules held: nothing is read, however old.
    Clock::advance(3 * 3600 * 1000);
    await(c.loadConfig("501"));
    EXPECT_EQ(backend.requests("getPanelConfig").size(), 1);

    struct Case {
        int minutes;
        int fetches;
    } cases[] = {{59, 0}, {60, 1}, {-120, 1}}; // -120: stored two hours ahead (the clock was set back since)
    for (const Case &k : cases) {
        KvStore::instance().setString("panel_config_502_time", Clock::now().addSecs(-60 * k.minutes).toString(Qt::ISODateWithMs));
        KvStore::instance().setValue("panel_config_502", Json::array({Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", "0"}}}));
        const int before = int(backend.requests("getPanelConfig").size());
        c.currentSid = QString();
        await(c.loadConfig("502"));
        EXPECT_EQ(backend.requests("getPanelConfig").size() - before, k.fetches) << k.minutes;
    }
    // A time that does not parse forces a fetch.
    KvStore::instance().setString("panel_config_503_time", "yesterday");
    KvStore::instance().setValue("panel_config_503", Json::array());
    const int before = int(backend.requests("getPanelConfig").size());
    await(c.loadConfig("503"));
    EXPECT_EQ(backend.requests("getPanelConfig").size() - before, 1);

    c.clearConfig();
    EXPECT_FALSE(KvStore::instance().contains("panel_config_503"));
    EXPECT_TRUE(c.configList.get().isEmpty());
}

// A failed read shows every item, as no rules do, but is not kept as the school's rules: the next
// load asks again, so what the school hid does not show for the cache's hour.
TEST_F(PanelConfigTest, FailedReadShowsEveryItemAndIsAskedAgain) {
    backend.reply("getPanelConfig", Json{{"success", false}, {"desc", "No access"}});
    auto &c = panels();
    await(c.loadConfig("501"));
    EXPECT_TRUE(c.configList.get().isEmpty());
    EXPECT_TRUE(c.isItemVisible(4, "Marks"));
    EXPECT_TRUE(KvStore::instance().value("panel_config_501").is_null());
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array({Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", "0"}}})}});
    await(c.loadConfig("501"));
    EXPECT_EQ(backend.count("getPanelConfig"), 2);
    EXPECT_FALSE(c.isItemVisible(4, "Marks"));
    // Confirmed rules, none among them, are kept: the next load reads them from the cache.
    backend.reply("getPanelConfig", Json{{"success", true}, {"config", Json::array()}});
    await(c.loadConfig("502"));
    await(c.loadConfig("502"));
    EXPECT_EQ(backend.count("getPanelConfig"), 3);
}

// A school switched away from before its rules arrive: its late rules are cached for it but never
// shown under the school chosen after it.
TEST_F(PanelConfigTest, LateRulesOfTheSchoolLeftAreNotShownUnderTheNewOne) {
    backend.replyWith("getPanelConfig", [](const StandInRequest &r) {
        StandInReply reply;
        const bool first = r.field("SID") == QLatin1String("501");
        reply.delayMs = first ? 300 : 0;
        reply.body = dumpJson(Json{{"success", true},
                                   {"config", Json::array({Json{{"role_id", "4"}, {"item_type", first ? "Marks" : "Merits"}, {"is_visible", "0"}}})}});
        return reply;
    });
    auto &c = panels();
    auto slow = c.loadConfig("501");
    c.clearConfig();
    await(c.loadConfig("502"));
    await(std::move(slow));
    EXPECT_EQ(c.currentSid, QStringLiteral("502"));
    EXPECT_TRUE(c.isItemVisible(4, "Marks"));
    EXPECT_FALSE(c.isItemVisible(4, "Merits"));
    EXPECT_EQ(KvStore::instance().value("panel_config_501").size(), 1u);
}

// A switch saved clears the rules and reads them again: a read asked before the save, answering
// after that newer read, does not put back (nor cache for the hour) the rules the save changed.
TEST_F(PanelConfigTest, AnOlderReadOfTheSameSchoolAnsweringLateIsDropped) {
    const auto marks = [](const char *visible, int delayMs) {
        StandInReply r = StandInReply::json(
            Json{{"success", true}, {"config", Json::array({Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", visible}}})}});
        r.delayMs = delayMs;
        return r;
    };
    backend.replySequence("getPanelConfig", {marks("1", 300), marks("0", 0)});
    auto &c = panels();
    auto before = c.loadConfig("501"); // out when the switch is saved
    c.clearConfig();
    auto after = c.loadConfig("501");
    EXPECT_TRUE(c.reading.get());
    await(std::move(after));
    EXPECT_FALSE(c.isItemVisible(4, "Marks"));
    await(std::move(before));
    EXPECT_EQ(backend.count("getPanelConfig"), 2);
    EXPECT_FALSE(c.isItemVisible(4, "Marks"));
    EXPECT_FALSE(c.reading.get());
    EXPECT_EQ(KvStore::instance().value("panel_config_501"),
              Json::array({Json{{"role_id", "4"}, {"item_type", "Marks"}, {"is_visible", "0"}}}));
}

// The controller says while it fetches the held school's rules, and stops once that read has
// ended, however it ended; a read still out for a school left behind does not count.
TEST_F(PanelConfigTest, SaysWhileTheHeldSchoolsRulesAreRead) {
    backend.replyWith("getPanelConfig", [](const StandInRequest &r) {
        StandInReply reply;
        const QString sid = r.field("SID");
        reply.delayMs = sid == QLatin1String("502") ? 400 : 150;
        reply.body = dumpJson(sid == QLatin1String("504") ? Json{{"success", false}, {"desc", "No access"}}
                                                           : Json{{"success", true}, {"config", Json::array()}});
        return reply;
    });
    auto &c = panels();
    EXPECT_FALSE(c.reading.get());
    for (const char *sid : {"501", "504"}) { // rules, and a refused read
        auto read = c.loadConfig(sid);
        EXPECT_TRUE(c.reading.get()) << sid;
        await(std::move(read));
        EXPECT_FALSE(c.reading.get()) << sid;
        c.clearConfig();
    }

    // Left for a school fetched in turn: reading until that school's rules are in.
    auto left = c.loadConfig("503");
    c.clearConfig();
    auto next = c.loadConfig("502");
    await(std::move(left));
    EXPECT_TRUE(c.reading.get());
    await(std::move(next));
    EXPECT_FALSE(c.reading.get());

    // Left for a school whose rules are cached: known at once.
    auto late = c.loadConfig("503");
    c.clearConfig();
    KvStore::instance().setValue("panel_config_505", Json::array());
    KvStore::instance().setString("panel_config_505_time", Clock::now().toString(Qt::ISODateWithMs));
    await(c.loadConfig("505"));
    EXPECT_FALSE(c.reading.get());
    await(std::move(late));
    EXPECT_FALSE(c.reading.get());
}

class RecentActionsTest : public ChannelsFixture {
protected:
    RecentActionsController &recent(const char *sid = "501") {
        auto &channels = start();
        channels.selectedChannel.set(ChannelsModel::fromJson(school(sid, "1")));
        return Di::putPermanent<RecentActionsController>();
    }
};

TEST_F(RecentActionsTest, KeepsTwentyNewestFirstAndTenPerPanel) {
    using home_rules_test_detail::action;
    auto &c = recent();
    EXPECT_EQ(c.storageKey(), QStringLiteral("RECENT_ACTIONS_1001_501"));
    for (int i = 0; i < 15; ++i)
        c.trackAction(action(QStringLiteral("menu_%1").arg(i), "menu", 100 - i));
    for (int i = 0; i < 5; ++i)
        c.trackAction(action(QStringLiteral("learner_%1").arg(i), "learner", 50 - i));
    EXPECT_EQ(c.getRecentForPanel("menu").size(), 10);
    EXPECT_EQ(c.getRecentForPanel("menu").first().actionId, QStringLiteral("menu_14"));
    EXPECT_EQ(c.getRecentForPanel("learner").size(), 5);

    // The same action moves to the front; a 21st distinct one drops the oldest.
    c.trackAction(action("menu_0", "menu", 0));
    EXPECT_EQ(c.recentActions.get().size(), 20);
    EXPECT_EQ(c.recentActions.get().first().actionId, QStringLiteral("menu_0"));
    c.trackAction(action("menu_new", "menu", 0));
    EXPECT_EQ(c.recentActions.get().size(), 20);
    EXPECT_FALSE(c.recentActions.get().contains(action("menu_1", "menu", 0)));

    // Each school keeps its own list.
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(ChannelsFixture::school("502", "3")));
    EXPECT_TRUE(c.recentActions.get().isEmpty());
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(ChannelsFixture::school("501", "1")));
    EXPECT_EQ(c.recentActions.get().size(), 20);
    EXPECT_EQ(c.recentActions.get().first().actionId, QStringLiteral("menu_new"));
}

// After a sign-out the last user's items are gone from the strips, and come back only for them.
TEST_F(RecentActionsTest, ASignOutLeavesNoneOfTheLastUsersActions) {
    auto &c = recent();
    c.trackAction(home_rules_test_detail::action("menu_marks", "menu", 1));
    ASSERT_EQ(c.getRecentForPanel("menu").size(), 1);
    auto &users = Di::find<UserController>();
    users.clearLoginData();
    EXPECT_TRUE(c.recentActions.get().isEmpty());
    EXPECT_TRUE(c.getRecentForPanel("menu").isEmpty());
    // Nothing is recorded for nobody, and the user's stored list is not overwritten meanwhile.
    c.trackAction(home_rules_test_detail::action("menu_news", "menu", 2));
    EXPECT_TRUE(c.recentActions.get().isEmpty());
    // The same user at the same school again: their list is read back from the store.
    users.isLoggedIn.set(true);
    ASSERT_EQ(c.getRecentForPanel("menu").size(), 1);
    EXPECT_EQ(c.getRecentForPanel("menu").first().actionId, QStringLiteral("menu_marks"));
}

TEST_F(RecentActionsTest, NothingRecordedWithoutSchoolAndBadStoredListReadsEmpty) {
    auto &c = recent("");
    c.trackAction(home_rules_test_detail::action("menu_x", "menu", 0));
    EXPECT_TRUE(c.recentActions.get().isEmpty());
    EXPECT_TRUE(consoleHas("Cannot track action"));

    Json stored = Json::array({home_rules_test_detail::action("menu_a", "menu", 1).toJson(),
                               Json{{"actionId", "b"}, {"panelSource", "menu"}, {"label", "b"}, {"iconName", "apps"}}});
    KvStore::instance().setString("RECENT_ACTIONS_1001_503", dumpJsonText(stored));
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(ChannelsFixture::school("503", "1")));
    EXPECT_TRUE(c.recentActions.get().isEmpty());
    EXPECT_TRUE(consoleHas("❌ RecentActions: Error loading"));
}
