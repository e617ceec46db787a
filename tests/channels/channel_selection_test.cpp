// The selected school: stored and restored, carried by every request, the role in force, the
// offline start from the stored lists and the school lists kept through a failed fetch.
#include "channels_fixture.h"

#include "controllers/learners/class_controller.h"
#include "core/clock.h"
#include "models/channels/channel_roles.h"
#include "services/learners/school_directory.h"
#include "utils/failed_api_tracker.h"
#include "utils/gateway/sent_for.h"

class ChannelSelectionTest : public ChannelsFixture {};

TEST_F(ChannelSelectionTest, SelectedSchoolIsStoredAndRestoredAtTheNextStart) {
    auto &channels = start();
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("502", "2"))));
    EXPECT_EQ(channels.sSelectedChannels(), channels.selectedChannel.get());

    Di::resetForTests();
    auto &next = start();
    EXPECT_EQ(next.selectedChannel.get().ChannelID, "502");
    EXPECT_EQ(next.selectedChannel.get().roleId, "2");
    EXPECT_EQ(next.userId, "1001");

    // A stored selection that cannot be read is no selection, and no failure.
    for (const char *stored : {"{not json", "[1,2]", "\"\""}) {
        SCOPED_TRACE(stored);
        Di::resetForTests();
        KvStore::instance().setString("SELECTED_CHANNEL", stored);
        EXPECT_FALSE(start().selectedChannel.get().hasChannelId());
    }
}

TEST_F(ChannelSelectionTest, EveryRequestCarriesTheSchoolSelectedLast) {
    auto &channels = start();
    for (const char *sid : {"601", "602"}) {
        await(channels.addSelectedChannel(ChannelsModel::fromJson(school(sid, "1"))));
        send(Json::object(), "getNewsFeed");
        const auto req = backend.last("getNewsFeed");
        ASSERT_TRUE(req);
        EXPECT_EQ(req->field("SID"), sid);
        EXPECT_EQ(req->field("school_id"), sid);
        EXPECT_EQ(backend.last("getUserMenu")->field("SID"), sid);
    }
    // A caller's own school id is left as it is.
    send(Json{{"SID", "777"}}, "getNewsFeed");
    EXPECT_EQ(backend.last("getNewsFeed")->field("SID"), "777");
}

TEST_F(ChannelSelectionTest, RoleInForceDecidesTheMenuRequestAndWhereTheSwitchEnds) {
    struct Case {
        const char *name;
        Json school;
        const char *roleId, *roleDesc, *route;
    };
    Json noRoles = school("701", "");
    noRoles["list_roleId"] = "";
    noRoles["count"] = 2;
    Json guestOnly = school("702", "");
    guestOnly["list_roleId"] = "";
    Json firstOfList = school("703", "", "2,3", "Teacher,Parent", "3001,4001");
    firstOfList["roleId"] = "";
    const Case cases[] = {
        {"guest", school("700", "0"), "0", "Administrator", "/homeSR"},
        {"administrator", school("701", "1"), "1", "Administrator", "/homeSR"},
        {"teacher", school("701", "2"), "2", "Administrator", "/homeSR"},
        {"parent", school("701", "3"), "3", "Administrator", "/homeSR"},
        {"learner", school("701", "4"), "4", "Administrator", "/homeSR"},
        {"driver", school("701", "9"), "9", "Administrator", "/homeSR"},
        {"comma list, none chosen: the first", firstOfList, "2", "Teacher", "/homeSR"},
        {"no roles, several: guest and the picker", noRoles, "0", "Guest", "/SwitchChannels"},
        {"no roles, one: guest and home", guestOnly, "0", "Guest", "/homeSR"},
    };
    auto &channels = start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        routes.clear();
        await(channels.addSelectedChannel(ChannelsModel::fromJson(c.school)));
        EXPECT_EQ(channels.selectedChannel.get().roleId, c.roleId);
        EXPECT_EQ(channels.selectedChannel.get().roleDesc, c.roleDesc);
        EXPECT_EQ(backend.last("getUserMenu")->field("UserPerms"), c.roleId);
        EXPECT_EQ(routes, QStringList{c.route});
    }
}

TEST_F(ChannelSelectionTest, RoleChoiceFollowsThePositionInTheCommaLists) {
    struct Case {
        const char *name;
        const char *ids, *names, *links;
        int pick;                 // index among the choices, -1: no dialog
        QStringList labels;       // the buttons
        const char *roleId, *roleDesc, *link;
    };
    const Case cases[] = {
        {"two roles, the second picked", "1,3", "Admin,Parent", "2001,4001", 1, {"Admin", "Parent"}, "3", "Parent", "4001"},
        {"a repeated id shows once, first name", "2,2", "Teacher,Coach", "3001,3002", 0, {"Teacher"}, "2", "Teacher", "3001"},
        {"three ids, two names: nothing", "1,2,3", "Admin,Teacher", "", -1, {}, "", "", ""},
        {"no record at that position: none kept", "2,3", "Teacher,Parent", "3001", 1, {"Teacher", "Parent"}, "3", "Parent", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChannelsModel channel = ChannelsModel::fromJson(school("800", "1", c.ids, c.names, c.links));
        const auto choices = ChannelRoles::choices(channel);
        if (c.pick < 0) {
            EXPECT_FALSE(choices);
            continue;
        }
        ASSERT_TRUE(choices);
        QStringList labels;
        for (const auto &choice : *choices)
            labels << choice.roleDesc;
        EXPECT_EQ(labels, c.labels);
        ChannelRoles::choose(channel, (*choices)[c.pick]);
        EXPECT_EQ(channel.roleId, c.roleId);
        EXPECT_EQ(channel.roleDesc, c.roleDesc);
        EXPECT_EQ(channel.linkToUser, c.link);
    }
}

TEST_F(ChannelSelectionTest, SwitchingSchoolForgetsThePreviousSchoolsDirectoryAndRoles) {
    auto &channels = start();
    backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array({Json{{"RolDesc", "Teacher"}, {"RoleID", "2"}}})}});
    await(channels.fetchAllRolesOnce());
    ASSERT_EQ(channels.gAllRoles.get().size(), 1);
    TeachersModel t;
    t.id = "5";
    channels.channelTeachers.set({t});
    // A role of the last school's catalogue and one of its users, chosen for a request or a grant.
    channels.selectedRole.set(RolesModel::fromJson(Json{{"RolDesc", "Coach"}, {"RoleID", "17"}}));
    channels.selectedUser.set(UserModel::fromJson(Json{{"ID", "77"}, {"Name", "Sipho"}}));
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("602", "1"))));
    EXPECT_TRUE(channels.channelTeachers.get().isEmpty());
    EXPECT_FALSE(channels.selectedRole.get().hasRoleId());
    EXPECT_TRUE(channels.selectedUser.get().id.isEmpty());
    EXPECT_TRUE(channels.gAllRoles.get().isEmpty());
    EXPECT_FALSE(channels.rolesLoaded.get());
    await(channels.fetchAllRolesOnce());
    EXPECT_EQ(backend.count("getPermCategories"), 2);
}

TEST_F(ChannelSelectionTest, OfflineStartUsesTheStoredSchoolsAndMenu) {
    struct Case {
        const char *name;
        bool selected;
        const char *route;
        int menuEntries;
    };
    const Case cases[] = {
        {"selected school: home with the stored menu", true, "/home", 2},
        {"none selected: the picker with the stored schools", false, "/SwitchChannels", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.clearRequests();
        routes.clear();
        setOnline(false);
        backend.reply("getUserMenu", Json{{"success", false}}, 503); // the backend cannot be reached
        KvStore &s = KvStore::instance();
        s.setString("TOKEN", kToken);
        s.setString("USER_MODEL", dumpJsonText(UserModel::fromJson(user()).toJson()));
        s.setString("USER_EMAIL", "principal@sample.school");
        s.setString("LOGIN_EXPIRATION", UserController::formatStamp(Clock::now().addDays(-1)));
        s.setString("LAST_ACTIVITY", UserController::formatStamp(Clock::now()));
        s.setString("user_channels", dumpJsonText(Json::array({school("501", "1"), school("502", "2")})));
        s.setString("menu_501_1", dumpJsonText(Json::array({Json{{"ID", "1"}, {"Naam", "Home"}}, Json{{"ID", "2"}, {"Naam", "Fees"}}})));
        if (c.selected)
            s.setString("SELECTED_CHANNEL", dumpJsonText(school("501", "1")));
        Di::putPermanent<MiscellaneousController>();
        auto &users = Di::putPermanent<UserController>();
        auto &channels = Di::putPermanent<ChannelController>();
        EXPECT_TRUE(await(users.checkLocal(true)));
        EXPECT_EQ(routes.value(routes.size() - 1), c.route) << routes.join(",").toStdString();
        EXPECT_EQ(channels.userChannels.get().size(), 2);
        EXPECT_EQ(channels.channelMenu.get().size(), c.menuEntries);
        EXPECT_EQ(backend.count("getUserChannelV2"), 0);
        settle(300);
    }
    setOnline(true);
}

TEST_F(ChannelSelectionTest, FailedSchoolFetchKeepsTheHeldAndStoredLists) {
    auto &channels = start();
    await(channels.refreshChannels());
    const QString stored = KvStore::instance().getString("user_channels");
    ASSERT_EQ(channels.userChannels.get().size(), 1);
    struct Case {
        const char *name;
        std::function<void()> script;
    };
    const Case cases[] = {
        {"server error", [this] { backend.reply("getUserChannelV2", Json{{"success", false}}, 500); }},
        // The school's refusal: its stand-in value is no list of the user's schools.
        {"a refusal", [this] { backend.reply("getUserChannelV2", Json{{"success", false}, {"desc", "Session expired"}}); }},
        // Replies that are no list of schools: not "no schools" either.
        {"a text", [this] { backend.reply("getUserChannelV2", Json{{"success", true}, {"data", "Internal error"}}); }},
        {"a map without a list", [this] { backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json{{"data", "x"}}}}); }},
        {"an item that is not a map", [this] {
             backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), 7})}});
         }},
        {"a truth value", [this] { backend.reply("getUserChannelV2", Json{{"success", true}, {"data", true}}); }},
        // Last: a dropped connection stays scripted.
        {"dropped connection", [this] { backend.dropConnection("getUserChannelV2"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        routes.clear();
        await(channels.fetchChannels());
        EXPECT_EQ(channels.userChannels.get().size(), 1);
        EXPECT_TRUE(channels.channelsUnread.get());
        EXPECT_EQ(KvStore::instance().getString("user_channels"), stored);
        settle(400);
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
    }
}

// The schools to join: 0 and an absent list are none; a reply that is no list, or a refusal, keeps
// the held list.
TEST_F(ChannelSelectionTest, SchoolsToJoinAreKeptWhenTheReplyIsNoList) {
    auto &channels = start();
    const Json joinable = Json::array({Json{{"ID", "777"}, {"SchoolName", "Hill School"}}});
    backend.reply("getJoinChannelsV2", Json{{"success", true}, {"data", joinable}});
    await(channels.fetchJoinChannels());
    ASSERT_EQ(channels.joinChannels.get().size(), 1);
    const QString stored = KvStore::instance().getString("JOIN_CHANNELS");
    for (const Json &bad : {Json("Internal error"), Json{{"data", "x"}}, Json{{"count", 3}}, Json(true), Json::array({777, 778})}) {
        SCOPED_TRACE(dumpJson(bad).toStdString());
        backend.reply("getJoinChannelsV2", Json{{"success", true}, {"data", bad}});
        await(channels.fetchJoinChannels());
        EXPECT_EQ(channels.joinChannels.get().size(), 1);
        EXPECT_EQ(KvStore::instance().getString("JOIN_CHANNELS"), stored);
    }
    // Nor is the school's refusal "nothing to join".
    backend.reply("getJoinChannelsV2", Json{{"success", false}, {"desc", "Session expired"}});
    await(channels.fetchJoinChannels());
    EXPECT_EQ(channels.joinChannels.get().size(), 1);
    EXPECT_EQ(KvStore::instance().getString("JOIN_CHANNELS"), stored);
    backend.reply("getJoinChannelsV2", Json{{"success", true}, {"data", 0}});
    await(channels.fetchJoinChannels());
    EXPECT_TRUE(channels.joinChannels.get().isEmpty());
}

TEST_F(ChannelSelectionTest, TheNextUserNeverGetsTheLastUsersSchoolsEvenWhenTheirOwnFetchFails) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    await(channels.refreshChannels());
    ASSERT_EQ(channels.userChannels.get().size(), 1);
    const QString stored = KvStore::instance().getString("user_channels");
    // The last user's schools asked for again and answered after they signed out.
    backend.hold("getUserChannelV2"); // answered only once the next user has signed in
    auto late = channels.fetchChannels();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getUserChannelV2") == 2; }, testutil::scaledWaitMs(5000)));
    users.clearLoginData();
    EXPECT_TRUE(channels.userChannels.get().isEmpty());

    const UserModel next = UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"hasAcceptedTerms", "1"}});
    users.sessionUser.set(next);
    users.isLoggedIn.set(true);
    KvStore::instance().setString("USER_MODEL", dumpJsonText(next.toJson()));
    backend.release("getUserChannelV2");
    await(std::move(late));
    EXPECT_TRUE(channels.userChannels.get().isEmpty());
    backend.reply("getUserChannelV2", Json{{"success", false}}, 500);
    routes.clear();
    await(channels.onUserLogin(next));
    EXPECT_EQ(routes, QStringList{"/SwitchChannels"});
    EXPECT_FALSE(channels.selectedChannel.get().hasChannelId());
    EXPECT_EQ(backend.count("getUserMenu"), 0);
    await(channels.fetchLocal()); // the picker's read of the stored lists
    EXPECT_TRUE(channels.userChannels.get().isEmpty());
    EXPECT_EQ(KvStore::instance().getString("user_channels"), stored); // kept for its own user

    // Its own user reads it back at their next offline start.
    Di::resetForTests();
    auto &again = start();
    await(again.fetchLocal());
    ASSERT_EQ(again.userChannels.get().size(), 1);
    EXPECT_EQ(again.userChannels.get().first().ChannelID, "501");
    settle(400);
}

// A sign-in with two schools and none chosen opens the picker once: the list read on the way has
// it due in 300 ms, and the sign-in opens it at once, before or after that time.
TEST_F(ChannelSelectionTest, SignInWithTwoSchoolsOpensThePickerOnce) {
    const struct Case {
        const char *name;
        bool delayEndsFirst; // the 300 ms pass while the schools to join are still out
    } cases[] = {{"the sign-in's navigation first", false}, {"the delayed navigation first", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.clearRequests();
        Clock::setManual(QDateTime::currentDateTime());
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
        backend.delay("getJoinChannelsV2", c.delayEndsFirst ? 200 : 0);
        auto &channels = start();
        AppNavigation::offAllNamed("/loginScreen"); // signing in from the sign-in screen
        routes.clear();
        auto login = channels.onUserLogin(UserModel::fromJson(user()));
        if (c.delayEndsFirst) {
            ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getJoinChannelsV2") == 1; }, testutil::scaledWaitMs(5000)));
            Clock::advance(300);
            EXPECT_EQ(routes, QStringList{"/SwitchChannels"});
        }
        await(std::move(login));
        Clock::advance(300);
        EXPECT_EQ(routes, QStringList{"/SwitchChannels"});
        EXPECT_FALSE(channels.selectedChannel.get().hasChannelId());
        Clock::reset();
    }
    backend.delay("getJoinChannelsV2", 0);
}

// A school list answered after its user signed out, with nobody signed in yet: it is neither held
// nor stored, and the sign-in screen is not swapped for the school picker.
TEST_F(ChannelSelectionTest, ASchoolListAnsweredAfterSignOutOpensNothing) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    await(channels.refreshChannels());
    const QString stored = KvStore::instance().getString("user_channels");
    // Two schools and none chosen: while signed in, that list opens the picker.
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "3")})}});
    backend.hold("getUserChannelV2"); // answered only once the user has signed out
    auto late = channels.refreshChannels();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getUserChannelV2") == 2; }, testutil::scaledWaitMs(5000)));
    users.clearLoginData();
    routes.clear();
    backend.release("getUserChannelV2");
    await(std::move(late));
    settle(400);
    EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
    EXPECT_TRUE(channels.userChannels.get().isEmpty());
    EXPECT_TRUE(channels.joinChannels.get().isEmpty());
    EXPECT_EQ(KvStore::instance().getString("user_channels"), stored);

    // A picker already on its way when the user signs out does not open either.
    users.sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Thandi"}, {"hasAcceptedTerms", "1"}}));
    users.isLoggedIn.set(true);
    backend.delay("getUserChannelV2", 0);
    await(channels.fetchChannels());
    ASSERT_EQ(channels.userChannels.get().size(), 2);
    users.clearLoginData();
    routes.clear();
    settle(400);
    EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
}

TEST_F(ChannelSelectionTest, TheNextUserIsNotShownTheLastUsersDirectoryLookUps) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    backend.reply("getLearnersChannel",
                  Json{{"success", true}, {"data", Json::array({Json{{"ID", "11"}, {"Name", "Ayanda"}}, Json{{"ID", "12"}, {"Name", "Lerato"}}})}});
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array({Json{{"ID", "5"}, {"Name", "Sipho"}}})}});
    await(channels.fetchLearnersForAutocomplete("a"));
    await(channels.getTeacherList(""));
    ASSERT_EQ(channels.channelLearners.get().size(), 2);
    ASSERT_EQ(channels.channelTeachers.get().size(), 1);
    channels.selectedRole.set(RolesModel::fromJson(Json{{"RolDesc", "Coach"}, {"RoleID", "17"}}));
    users.clearLoginData();
    EXPECT_TRUE(channels.channelLearners.get().isEmpty());
    EXPECT_TRUE(channels.channelTeachers.get().isEmpty());
    EXPECT_FALSE(channels.selectedRole.get().hasRoleId());

    // A parent of one school signs in next: no switch runs, and the children page reads this list.
    const UserModel next = UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"hasAcceptedTerms", "1"}});
    users.sessionUser.set(next);
    users.isLoggedIn.set(true);
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "3")})}});
    routes.clear();
    await(channels.onUserLogin(next));
    EXPECT_EQ(routes, QStringList{"/home"});
    EXPECT_TRUE(channels.channelLearners.get().isEmpty());
    EXPECT_TRUE(channels.channelTeachers.get().isEmpty());
}

TEST_F(ChannelSelectionTest, AMenuRetryForThePreviousSchoolDoesNotReplaceTheNewSchoolsMenu) {
    auto &channels = start();
    auto &tracker = Di::putPermanent<FailedApiTracker>();
    backend.reply("getUserMenu", Json{{"success", false}}, 500);
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("601", "1"))));
    ASSERT_EQ(tracker.failedCount(), 1);
    // Each school's menu names it; the retry for 601 is answered after 602's menu has come.
    backend.replyWith("getUserMenu", [](const StandInRequest &req) {
        const std::string sid = req.field("SID").toStdString();
        StandInReply r = StandInReply::json(Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Menu " + sid}}})}});
        r.delayMs = sid == "601" ? 400 : 0;
        return r;
    });
    const int before = backend.count("getUserMenu");
    auto retry = tracker.retryAllFailedCalls();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getUserMenu") > before; }));
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("602", "3"))));
    ASSERT_EQ(channels.channelMenu.get().size(), 1);
    ASSERT_EQ(channels.channelMenu.get().first().Naam, "Menu 602");
    await(std::move(retry));
    ASSERT_EQ(channels.channelMenu.get().size(), 1);
    EXPECT_EQ(channels.channelMenu.get().first().Naam, "Menu 602");
    EXPECT_FALSE(KvStore::instance().contains(ChannelController::menuCacheKey("601", "1")));
}

// The menu holds entries granted to the user: it goes at sign-out, and one still out then is
// neither shown to the next user nor kept as the school's offline copy.
TEST_F(ChannelSelectionTest, TheLastUsersMenuGoesAtSignOutAndALateOneIsDropped) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    backend.reply("getUserMenu", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Granted to 1001"}}})}});
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("601", "1"))));
    ASSERT_EQ(channels.channelMenu.get().size(), 1);
    users.clearLoginData();
    EXPECT_TRUE(channels.channelMenu.get().isEmpty());

    users.sessionUser.set(UserModel::fromJson(user()));
    users.isLoggedIn.set(true);
    backend.hold("getUserMenu"); // answered only once the user has signed out
    auto late = channels.fetchMenu();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getUserMenu") > 1; }, testutil::scaledWaitMs(5000)));
    users.clearLoginData();
    backend.release("getUserMenu");
    await(std::move(late));
    EXPECT_TRUE(channels.channelMenu.get().isEmpty());
    EXPECT_FALSE(KvStore::instance().contains(ChannelController::menuCacheKey("601", "1")));
}

// Signing out while a school is being entered or joined: the sign-in screen stays, nothing more is
// loaded for the last user and no "joined" message is shown to the next one.
TEST_F(ChannelSelectionTest, ASchoolSwitchOrJoinOvertakenBySignOutOpensNothing) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    const struct {
        const char *what;
        const char *slowAction;
        std::function<QCoro::Task<>(ChannelController &)> run;
    } cases[] = {
        {"switch", "getChannelInfo",
         [](ChannelController &c) { return c.addSelectedChannel(ChannelsModel::fromJson(school("502", "1"))); }},
        {"join", "addChannel", [](ChannelController &c) { return c.addJoinChannel("910", "Hill School"); }},
    };
    backend.reply("addChannel", Json{{"success", true}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        users.sessionUser.set(UserModel::fromJson(user()));
        users.isLoggedIn.set(true);
        backend.hold(c.slowAction); // answered only once the user has signed out
        const int teacherLoads = backend.count("getTeacherDetails");
        const int toasts = int(toastTexts().size());
        const std::string action = c.slowAction;
        auto running = c.run(channels);
        ASSERT_TRUE(testutil::waitUntil([this, action] { return backend.count(action.c_str()) > 0; }, testutil::scaledWaitMs(5000)));
        users.clearLoginData();
        routes.clear();
        backend.release(c.slowAction);
        await(std::move(running));
        settle(1400);
        EXPECT_TRUE(routes.isEmpty()) << routes.join(",").toStdString();
        EXPECT_EQ(backend.count("getTeacherDetails"), teacherLoads);
        EXPECT_EQ(int(toastTexts().size()), toasts) << toastTexts().join("|").toStdString();
        backend.clearRequests();
    }
}

// What was chosen or loaded at one school is not used at the next: its class, rooms and class
// types would go out with the next school's writes, and a reply asked for there changes nothing.
TEST_F(ChannelSelectionTest, AnotherSchoolForgetsTheClassRoomsTypesAndRecordsOfTheLast) {
    auto &channels = start();
    auto &classes = Di::putPermanent<ClassController>();
    auto &users = Di::find<UserController>();
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("502", "2"))));
    ClassesModel klas;
    klas.id = QStringLiteral("411");
    classes.selectedClass.set(klas);
    classes.classLokaalList.set({ClassLokaal::fromJson(Json{{"ID", "9"}, {"Lokaal", "Lab 1"}})});
    LearnersModal learner;
    learner.id = QStringLiteral("7");
    users.learnerRecord.set(learner);
    // The last school's class types, answered after the switch.
    backend.reply("getClassesTypes", Json{{"success", true}, {"data", Json::array({Json{{"ID", "3"}, {"Name", "Grade"}}})}});
    backend.hold("getClassesTypes"); // answered only once the school has changed
    auto types = classes.fetchClassesTypes();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getClassesTypes") == 1; }));

    QCoro::Task<> switching = channels.addSelectedChannel(ChannelsModel::fromJson(school("503", "2")));
    backend.release("getClassesTypes"); // the school is switched before the switch's first read
    await(std::move(switching));
    EXPECT_TRUE(classes.selectedClass.get().id.isEmpty());
    EXPECT_TRUE(classes.classLokaalList.get().isEmpty());
    EXPECT_TRUE(users.learnerRecord.get().id.isEmpty());
    EXPECT_EQ(await(std::move(types)).size(), 1);
    EXPECT_TRUE(classes.classTypesList.get().isEmpty());
}

// A school's contact details (Contact Us) belong to that school and to the user who read them:
// while the next school's are out they are not shown under its name, and after a sign-out the next
// user does not see them, nor a reply of them that lands late.
TEST_F(ChannelSelectionTest, TheLastSchoolsContactDetailsAreNotShownForTheNext) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    auto info = [](const char *sid, const char *tel) {
        return Json{{"success", true}, {"data", Json{{"ID", sid}, {"SchoolName", std::string("School ") + sid}, {"Tel", tel}}}};
    };
    backend.reply("getChannelInfo", info("501", "011 555 0101"));
    await(channels.addSelectedChannel(ChannelsModel::fromJson(school("501", "1"))));
    ASSERT_EQ(channels.channelInfo.get().Tel, "011 555 0101");

    backend.reply("getChannelInfo", info("502", "021 555 0202"));
    backend.hold("getChannelInfo"); // the next school's details are still out while it is checked
    int asked = backend.count("getChannelInfo");
    auto switching = channels.addSelectedChannel(ChannelsModel::fromJson(school("502", "1")));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChannelInfo") > asked; }, testutil::scaledWaitMs(5000)));
    EXPECT_TRUE(channels.channelInfo.get().Tel.isEmpty()) << channels.channelInfo.get().Tel.toStdString();
    backend.release("getChannelInfo");
    await(std::move(switching));
    EXPECT_EQ(channels.channelInfo.get().Tel, "021 555 0202");

    asked = backend.count("getChannelInfo");
    backend.hold("getChannelInfo"); // answered only once the user has signed out
    auto late = channels.fetchChannelInfo();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChannelInfo") > asked; }, testutil::scaledWaitMs(5000)));
    users.clearLoginData();
    EXPECT_TRUE(channels.channelInfo.get().Tel.isEmpty()) << channels.channelInfo.get().Tel.toStdString();
    backend.release("getChannelInfo");
    await(std::move(late));
    EXPECT_TRUE(channels.channelInfo.get().Tel.isEmpty()) << channels.channelInfo.get().Tel.toStdString();
    EXPECT_TRUE(channels.channelInfo.get().SchoolName.isEmpty());
}

// The gateway's school, and what a late answer is checked against, follow the school controller
// that started last, also once the gateway's hooks were put back since the first one started (as
// the tests' own set-up does between tests): the school chosen there was not seen.
TEST_F(ChannelSelectionTest, TheGatewaysSchoolFollowsTheControllerStartedLast) {
    start();
    const GatewayHooks before = HttpService::instance().hooks();
    Di::remove<ChannelController>();
    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("1"); }; // put back: a test's own
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("602", "1")));
    EXPECT_EQ(SentFor::now().school, "602");
    channels.selectedChannel.set(ChannelsModel::fromJson(school("603", "1")));
    EXPECT_EQ(SchoolDirectory::selectedSid(), "603");
    HttpService::instance().hooks() = before;
}

// A school's logo is taken as an address only when it is one; text that merely begins with "http"
// is a stored path on the platform's assets, as every relative logo.
TEST(ChannelLogoTest, OnlyAWholeWebAddressIsKeptAsTheLogosAddress) {
    Settings::setOverride("primary_host", "https://h.example");
    URLS::resetForTests();
    const QString assets = QStringLiteral("https://h.example/api_web/assets/images");
    const std::pair<const char *, QString> cases[] = {
        {"https://cdn.example/crest.png", "https://cdn.example/crest.png"},
        {"http://h.example/media/logos/a.png", "http://h.example/media/logos/a.png"},
        {"/channels/4/logo.png", assets + "/channels/4/logo.png"},
        {"httpfoo.png", assets + "httpfoo.png"},
        {"http:/x", assets + "http:/x"},
        {"https:evil", assets + "https:evil"},
        {"", ""},
    };
    for (const auto &[logo, address] : cases)
        EXPECT_EQ(ChannelController::logoUrl(QString::fromUtf8(logo)), address) << logo;
    Settings::clearOverrides();
    URLS::resetForTests();
}
