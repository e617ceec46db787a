// Searching, joining, creating and leaving schools against the stand-in backend, refusals
// included.
#include "channels_fixture.h"

#include <utility>

#include "answers_util.h"
#include "core/clock.h"
#include "models/channels/channel_roles.h"
#include "recording_offline_queue.h"

class ChannelMembershipTest : public ChannelsFixture {
protected:
    static Json hit(int i) {
        return Json{{"ID", std::to_string(900 + i)}, {"SchoolName", "Hit " + std::to_string(i)}, {"org_type", "school"}};
    }
    static Json page(int from, int count, Json total) {
        Json list = Json::array();
        for (int i = from; i < from + count; ++i)
            list.push_back(hit(i));
        return Json{{"success", true}, {"data", Json{{"channels", list}, {"total", total}, {"page", 1}}}};
    }
};

TEST_F(ChannelMembershipTest, SearchSendsTheFiltersOnceAndPagesOnToTheTotal) {
    auto &channels = start();
    channels.searchCountry.set("NA");
    channels.searchOrgType.set("club");
    channels.searchText.set("hill");
    backend.reply("searchChannels", page(0, 20, "35")); // a total sent as text
    backend.hold("searchChannels"); // answered only once the second search has been asked for
    auto first = channels.searchChannels();
    auto second = channels.searchChannels(); // while the first runs: nothing
    backend.release("searchChannels");
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(backend.count("searchChannels"), 1);
    const auto req = backend.last("searchChannels");
    EXPECT_EQ(req->field("country"), "NA");
    EXPECT_EQ(req->field("org_type"), "club");
    EXPECT_EQ(req->field("search"), "hill");
    EXPECT_EQ(req->field("page"), "1");
    EXPECT_EQ(req->field("limit"), "20");
    EXPECT_EQ(req->field("UID"), "1001");
    EXPECT_EQ(channels.searchTotal.get(), 35);
    EXPECT_TRUE(channels.hasSearched.get());

    backend.reply("searchChannels", page(20, 15, 35));
    await(channels.loadMoreSearchResults());
    EXPECT_EQ(backend.last("searchChannels")->field("page"), "2");
    ASSERT_EQ(channels.searchResults.get().size(), 35);
    EXPECT_EQ(channels.searchResults.get().last().SchoolName, "Hit 34");
    await(channels.loadMoreSearchResults()); // all held: nothing more
    EXPECT_EQ(backend.count("searchChannels"), 2);

    // A failed new search leaves an emptied list and the total as it was; so does a reply of
    // another shape (hits that are no list), which is no "none found" either.
    backend.reply("searchChannels", Json{{"success", false}}, 500);
    await(channels.searchChannels());
    EXPECT_TRUE(channels.searchResults.get().isEmpty());
    EXPECT_EQ(channels.searchTotal.get(), 35);
    EXPECT_FALSE(channels.isSearching.get());
    EXPECT_TRUE(channels.searchFailed.get());
    backend.reply("searchChannels", Json{{"success", true}, {"data", Json{{"channels", "oops"}, {"total", 9}}}});
    await(channels.searchChannels());
    EXPECT_TRUE(channels.searchResults.get().isEmpty());
    EXPECT_EQ(channels.searchTotal.get(), 35);
    EXPECT_TRUE(channels.searchFailed.get());
    // No data at all is an empty page with a total of 0.
    backend.reply("searchChannels", Json{{"success", true}, {"data", nullptr}});
    await(channels.searchChannels());
    EXPECT_EQ(channels.searchTotal.get(), 0);
    EXPECT_FALSE(channels.searchFailed.get());
}

TEST_F(ChannelMembershipTest, AFurtherPageThatFailsIsAskedForAgainNotSkipped) {
    auto &channels = start();
    channels.searchText.set("hill");
    StandInReply broken = StandInReply::json(page(20, 15, 35));
    broken.truncate = true;
    backend.replySequence("searchChannels",
                          {StandInReply::json(page(0, 20, 35)), broken, StandInReply::json(page(20, 15, 35))});
    await(channels.searchChannels());
    ASSERT_EQ(channels.searchResults.get().size(), 20);
    await(channels.loadMoreSearchResults());
    EXPECT_EQ(channels.searchResults.get().size(), 20);
    EXPECT_FALSE(channels.isSearching.get());

    // The next scroll asks for the same page, and its hits follow the first page's.
    await(channels.loadMoreSearchResults());
    ASSERT_EQ(backend.count("searchChannels"), 3);
    EXPECT_EQ(backend.last("searchChannels")->field("page"), "2");
    ASSERT_EQ(channels.searchResults.get().size(), 35);
    EXPECT_EQ(channels.searchResults.get().at(20).SchoolName, "Hit 20");
}

TEST_F(ChannelMembershipTest, SearchAskedForWhileOneRunsIsMadeAfterItAndOnlyItsHitsAreShown) {
    auto &channels = start();
    // Each hit names the text and page it answers; the request made while `hold` is set is slow.
    bool hold = false;
    backend.replyWith("searchChannels", [&hold](const StandInRequest &req) {
        const Json hits = Json::array({Json{{"ID", "900"}, {"SchoolName", req.field("search") + " p" + req.field("page")}}});
        StandInReply r = StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", hits}, {"total", 40}}}});
        r.delayMs = std::exchange(hold, false) ? 300 : 0;
        return r;
    });
    auto shown = [&channels] {
        QStringList names;
        for (const auto &hit : channels.searchResults.get())
            names << hit.SchoolName;
        return names;
    };
    for (const bool nextPage : {false, true}) {
        SCOPED_TRACE(nextPage ? "typed while a next page loads" : "typed while a search runs");
        channels.searchText.set("old");
        if (nextPage)
            await(channels.searchChannels());
        backend.clearRequests();
        hold = true;
        auto running = nextPage ? channels.loadMoreSearchResults() : channels.searchChannels();
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("searchChannels") == 1; }));
        channels.searchText.set("ne");
        auto typed = channels.searchChannels();
        channels.searchText.set("new");
        auto typedMore = channels.searchChannels();
        await(std::move(running));
        await(std::move(typed));
        await(std::move(typedMore));
        EXPECT_EQ(backend.count("searchChannels"), 2); // the keystrokes in between ask once, for the newest text
        EXPECT_EQ(backend.last("searchChannels")->field("search"), "new");
        EXPECT_EQ(backend.last("searchChannels")->field("page"), "1");
        EXPECT_EQ(shown(), QStringList{"new p1"});
        EXPECT_FALSE(channels.isSearching.get());
    }
}

TEST_F(ChannelMembershipTest, JoiningEntersTheSchoolOrOpensThePickerAndRefusalIsAFailure) {
    struct Case {
        const char *name;
        Json joinReply;
        Json listAfter;          // the user's schools after the join
        const char *selected;    // the selected school afterwards
        const char *roleId;
        const char *toast;
        QStringList routes;
        bool onlyToast = false; // the toast is the only one shown
    };
    Json twoRoles = school("910", "", "2,3", "Teacher,Parent", "3001,4001");
    const Case cases[] = {
        {"listed with one role", Json{{"success", true}}, Json::array({school("501", "1"), school("910", "2")}), "910", "2",
         "Success: Successfully joined channel", {"/homeSR"}},
        {"listed with several roles", Json{{"success", true}}, Json::array({school("501", "1"), twoRoles}), "501", "1",
         "Success: Successfully joined channel", {"/SwitchChannels"}},
        {"not listed yet: a guest", Json{{"success", true}}, Json::array({school("501", "1")}), "910", "0",
         "Success: Joined as guest. You can request a role any time.", {"/homeSR"}},
        // The backend's reason is what the user is told; without one the join's own words.
        {"refused with a reason", Json{{"success", false}, {"desc", "Closed school"}}, Json::array({school("501", "1")}), "501", "1",
         "Error: Closed school", {}, true},
        {"refused", Json{{"success", false}}, Json::array({school("501", "1")}), "501", "1",
         "Error: Failed to join channel. Please try again.", {}, true},
    };
    auto &channels = start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
        Di::find<MiscellaneousController>().pagesToRefresh.set({});
        backend.reply("addChannel", c.joinReply);
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", c.listAfter}});
        backend.clearRequests();
        toaster.shown.clear();
        routes.clear();
        await(channels.addJoinChannel("910", "Hill School"));
        const auto req = backend.last("addChannel");
        ASSERT_TRUE(req);
        EXPECT_EQ(req->field("UID"), "1001");
        EXPECT_EQ(req->field("ID"), "910");
        EXPECT_EQ(channels.selectedChannel.get().ChannelID, c.selected);
        EXPECT_EQ(channels.selectedChannel.get().roleId, c.roleId);
        EXPECT_TRUE(toastTexts().contains(c.toast)) << toastTexts().join(" | ").toStdString();
        if (c.onlyToast) {
            EXPECT_EQ(toastTexts(), QStringList{c.toast});
        }
        EXPECT_EQ(routes, c.routes);
        EXPECT_TRUE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("Switch"));
        EXPECT_FALSE(Di::find<MiscellaneousController>().isLoading.get());
    }
    EXPECT_EQ(channels.selectedChannel.get().SchoolName, "School 501");
}

// A join that went out and got no reply may have made the user a member: the lists are read
// again and the user is told to check, not that it failed (which invites a second join).
TEST_F(ChannelMembershipTest, AJoinWithoutAReplyIsNotReportedAsFailed) {
    auto &channels = start();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    StandInReply broken = StandInReply::json(Json{{"success", true}});
    broken.truncate = true;
    backend.replySequence("addChannel", {broken});
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("910", "2")})}});
    backend.clearRequests();
    toaster.shown.clear();
    routes.clear();
    await(channels.addJoinChannel("910", "Hill School"));
    EXPECT_EQ(backend.count("addChannel"), 1);
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: you may have joined the school. Please check your "
                                        "schools before joining again."});
    EXPECT_EQ(backend.count("getUserChannelV2"), 1);
    EXPECT_EQ(channels.userChannels.get().size(), 2);
    EXPECT_EQ(channels.selectedChannel.get().ChannelID, "501");
    EXPECT_TRUE(routes.isEmpty()) << routes.join(", ").toStdString();
    EXPECT_FALSE(Di::find<MiscellaneousController>().isLoading.get());
}

TEST_F(ChannelMembershipTest, GuestJoinTakesTheGivenNameAndJoiningNeedsAUser) {
    auto &channels = start();
    backend.reply("addChannel", Json{{"success", true}});
    backend.hold("addChannel"); // answered only once Join has been pressed again
    QCoro::Task<> first = channels.addJoinChannel("911", "Valley College");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addChannel") == 1; }));
    await(channels.addJoinChannel("911", "Valley College")); // Join pressed again meanwhile
    backend.release("addChannel");
    await(std::move(first));
    EXPECT_EQ(backend.count("addChannel"), 1);
    EXPECT_EQ(channels.selectedChannel.get().SchoolName, "Valley College");
    EXPECT_EQ(channels.selectedChannel.get().roleDesc, "Guest");
    EXPECT_EQ(channels.sSelectedChannels().ChannelID, "911");
    // The drawer's role chip ("Guest >") opens the chooser with the role held, here as at a
    // school the backend lists (it offered nothing, so the chip did nothing).
    for (const ChannelsModel &held : {channels.selectedChannel.get(), channels.sSelectedChannels()}) {
        const auto roles = ChannelRoles::choices(held);
        ASSERT_TRUE(roles && roles->size() == 1);
        EXPECT_EQ(roles->first().roleId, "0");
        EXPECT_EQ(roles->first().roleDesc, "Guest");
    }

    Di::find<UserController>().sessionUser.set(UserModel{});
    backend.clearRequests();
    toaster.shown.clear();
    await(channels.addJoinChannel("912", "Other"));
    EXPECT_EQ(backend.count("addChannel"), 0);
    EXPECT_EQ(toastTexts(), QStringList{"Error: User not found. Please try logging in again."});
}

TEST_F(ChannelMembershipTest, CreatingSendsTheFormAndCountsOnlyWhatTheBackendTook) {
    auto &channels = start();
    struct Case {
        const char *name;
        Json reply;
        int status;
        bool created;
    };
    const Case cases[] = {
        {"taken", Json{{"success", true}, {"data", Json::object()}}, 200, true},
        {"refused", Json{{"success", false}, {"desc", "Name in use"}}, 200, false},
        {"server error", Json{{"success", true}}, 500, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        backend.reply("createChannel", c.reply, c.status);
        EXPECT_EQ(await(channels.createChannel("Hill", "Mr Dube", "0123", "a@hill.org", "hill.org", "PO 1", "1 Road",
                                               "0124", "https://x/media/logos/l.png"))
                      .created,
                  c.created);
        EXPECT_EQ(backend.count("getUserChannelV2"), c.created ? 1 : 0);
    }
    const auto req = backend.last("createChannel");
    ASSERT_TRUE(req);
    const QPair<QString, QString> expected[] = {
        {"OrganizationName", "Hill"}, {"Contact", "Mr Dube"}, {"Email", "a@hill.org"}, {"PostalA", "PO 1"},
        {"PhysicalA", "1 Road"},      {"Tel", "0123"},        {"Fax", "0124"},          {"website", "hill.org"},
        {"Logo", "https://x/media/logos/l.png"}, {"TypeChannel", "1"}, {"Private", "No"}, {"UID", "1001"}};
    for (const auto &[key, value] : expected)
        EXPECT_EQ(req->field(key), value) << key.toStdString();
}

TEST_F(ChannelMembershipTest, LeavingShortensTheStoredListAndKeepsTheSelection) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
    auto &channels = start();
    await(channels.refreshChannels());
    channels.selectedChannel.set(ChannelsModel::fromJson(school("502", "2")));

    backend.reply("unfollowChannel", Json{{"success", false}, {"desc", "Not a member"}});
    EXPECT_FALSE(await(channels.unfollowChannel("502")));
    EXPECT_EQ(channels.userChannels.get().size(), 2);

    backend.reply("unfollowChannel", Json{{"success", true}});
    EXPECT_TRUE(await(channels.unfollowChannel("502")));
    const auto req = backend.last("unfollowChannel");
    EXPECT_EQ(req->field("ChannelID"), "502");
    EXPECT_EQ(req->field("UID"), "1001");
    ASSERT_EQ(channels.userChannels.get().size(), 1);
    EXPECT_EQ(channels.selectedChannel.get().ChannelID, "502");
    EXPECT_TRUE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("Switch"));

    // The next offline start reads the shortened list.
    Di::resetForTests();
    auto &next = start();
    await(next.fetchLocal());
    ASSERT_EQ(next.userChannels.get().size(), 1);
    EXPECT_EQ(next.userChannels.get().first().ChannelID, "501");
}

// The school left is not opened again by the next start (its home, where every read is refused
// now): leaving the school chosen last has the start ask for a school; leaving another keeps the
// choice, and the start opens its home.
TEST_F(ChannelMembershipTest, TheNextStartDoesNotOpenTheSchoolLeft) {
    const struct {
        const char *left;
        const char *route;
    } cases[] = {{"502", "/SwitchChannels"}, {"501", "/home"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        Di::resetForTests();
        KvStore::instance().clear();
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
        auto &channels = start();
        await(channels.refreshChannels());
        const ChannelsModel chosen = ChannelsModel::fromJson(school("502", "2"));
        channels.selectedChannel.set(chosen);
        channels.saveSelectedChannel(chosen);
        backend.reply("unfollowChannel", Json{{"success", true}});
        ASSERT_TRUE(await(channels.unfollowChannel(c.left)));
        EXPECT_EQ(channels.selectedChannel.get().ChannelID, "502"); // this run's pages keep theirs

        // The next start, with the session in force and the schools the backend now lists.
        Json rest = Json::array();
        for (const char *sid : {"501", "502"})
            if (QString::fromLatin1(sid) != QLatin1String(c.left))
                rest.push_back(school(sid, sid == QLatin1String("501") ? "1" : "2"));
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", rest}});
        Di::resetForTests();
        const QDateTime now = Clock::now();
        KvStore::instance().setString("TOKEN", kToken);
        KvStore::instance().setString("LOGIN_EXPIRATION", UserController::formatStamp(now.addDays(10)));
        auto &users = Di::putPermanent<UserController>();
        Di::putPermanent<ChannelController>();
        KvStore::instance().setString("LAST_ACTIVITY", UserController::formatStamp(now.addSecs(-60)));
        routes.clear();
        EXPECT_TRUE(await(users.checkLocal(true), testutil::scaledWaitMs(20000)));
        ASSERT_FALSE(routes.isEmpty());
        EXPECT_EQ(routes.first(), c.route);
        EXPECT_TRUE(testutil::waitForAnswers());
    }
}

// Offline a leave is not kept to be sent later: the card went at once and said nothing, the school
// came back with the next read of the lists, and the kept leave went out only while the school
// selected when it was made was selected again (never, once the user had chosen another). It goes
// out now, and the list changes only as its answer says.
TEST_F(ChannelMembershipTest, AnOfflineLeaveGoesOutAndOnlyItsAnswerChangesTheList) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
    auto &channels = start();
    await(channels.refreshChannels());
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    const struct {
        const char *name;
        StandInReply reply;
        bool left;
    } cases[] = {
        {"not reached", StandInReply::json(Json{{"success", true}}, 503), false},
        {"taken", StandInReply::json(Json{{"success", true}}), true},
    };
    RecordingOfflineQueue queue;
    setOnline(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("unfollowChannel", {c.reply});
        const int sent = backend.count("unfollowChannel");
        EXPECT_EQ(await(channels.unfollowChannel("501")), c.left);
        EXPECT_EQ(backend.count("unfollowChannel"), sent + 1);
        EXPECT_EQ(channels.userChannels.get().size(), c.left ? 1 : 2);
    }
    EXPECT_TRUE(queue.endpoints.isEmpty());
    setOnline(true);
}

// A leave answered after its user signed out changes no list: neither the next user's schools nor
// what is stored as the last user's (that user's next offline start would show the next user's).
TEST_F(ChannelMembershipTest, ALeaveAnsweredAfterASignOutShortensAndStoresNoOnesList) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
    auto &channels = start();
    auto &users = Di::find<UserController>();
    await(channels.refreshChannels());
    backend.reply("unfollowChannel", Json{{"success", true}});
    backend.hold("unfollowChannel"); // answered only once the next user has signed in
    auto leaving = channels.unfollowChannel("502");
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("unfollowChannel") == 1; }));
    users.clearLoginData();
    Json next = user();
    next["ID"] = "1002";
    users.sessionUser.set(UserModel::fromJson(next));
    users.isLoggedIn.set(true);
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("503", "3"), school("502", "3")})}});
    await(channels.fetchChannels());
    ASSERT_EQ(channels.userChannels.get().size(), 2);
    const QString stored = KvStore::instance().getString("user_channels");
    ASSERT_EQ(KvStore::instance().getString("user_channels_user"), "1002");

    backend.release("unfollowChannel");
    EXPECT_TRUE(await(std::move(leaving)));
    EXPECT_EQ(channels.userChannels.get().size(), 2);
    EXPECT_EQ(KvStore::instance().getString("user_channels"), stored);
    EXPECT_EQ(KvStore::instance().getString("user_channels_user"), "1002");
}

// The next user to sign in on this computer finds the school search as new: not the last user's
// text, filters and hits (which leave out the schools that user had joined), nor hits of a search
// of theirs answered after the sign-out.
TEST_F(ChannelMembershipTest, SchoolSearchIsEmptiedAtSignOutAndALateReplyStaysOut) {
    auto &channels = start();
    auto &users = Di::find<UserController>();
    channels.searchCountry.set("NA");
    channels.searchOrgType.set("club");
    channels.searchText.set("hill");
    backend.reply("searchChannels", page(0, 20, 35));
    await(channels.searchChannels());
    ASSERT_EQ(channels.searchResults.get().size(), 20);

    backend.hold("searchChannels"); // answered only once the user has signed out
    auto more = channels.loadMoreSearchResults();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("searchChannels") == 2; }));
    users.clearLoginData();
    EXPECT_TRUE(channels.searchResults.get().isEmpty());
    EXPECT_EQ(channels.searchText.get(), "");
    EXPECT_EQ(channels.searchCountry.get(), "ZA");
    EXPECT_EQ(channels.searchOrgType.get(), "");
    EXPECT_EQ(channels.searchPage.get(), 1);
    EXPECT_EQ(channels.searchTotal.get(), 0);
    EXPECT_FALSE(channels.hasSearched.get());

    backend.release("searchChannels");
    await(std::move(more));
    EXPECT_TRUE(channels.searchResults.get().isEmpty());
    EXPECT_EQ(channels.searchPage.get(), 1);
    EXPECT_FALSE(channels.hasSearched.get());
    EXPECT_FALSE(channels.isSearching.get());

    // A search the next user asks for while the last one's is out is made once it ends.
    backend.clearRequests();
    backend.reply("searchChannels", page(0, 3, 3));
    backend.hold("searchChannels"); // the last user's search is still out when the next one asks
    auto lastUsers = channels.searchChannels();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("searchChannels") == 1; }));
    users.clearLoginData();
    channels.searchText.set("vale");
    auto nextUsers = channels.searchChannels();
    backend.release("searchChannels");
    await(std::move(lastUsers));
    await(std::move(nextUsers));
    EXPECT_EQ(backend.count("searchChannels"), 2);
    EXPECT_EQ(backend.last("searchChannels")->field("search"), "vale");
    EXPECT_EQ(channels.searchResults.get().size(), 3);
}
