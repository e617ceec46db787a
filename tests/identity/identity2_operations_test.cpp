// Role requests, CPTD, user editing and the school switch against the stand-in backend.
#include "sample_session.h"

#include "controllers/home/miscellaneous_controller.h"
#include "core/di.h"
#include "models/identity/roles_model.h"
#include "views/identity/role_list.h"
#include "widgets/static/load_failed_view.h"

#include <QAbstractButton>
#include <QSignalSpy>

// Starts each test with a signed-in user and school 501 selected, the values that the controllers
// put into the UID and SID fields of their requests.
class Identity2Test : public IdentityFixture {
protected:
    void SetUp() override {
        // The order matters: the base prepares the environment, startControllers creates the
        // controllers, and only then can Di::find return the channel controller and the session
        // values be set.
        IdentityFixture::SetUp();
        users = &startControllers();
        channels = &Di::find<ChannelController>();
        users->sessionUser.set(UserModel::fromJson(userRecord()));
        channels->selectedChannel.set(ChannelsModel::fromJson(channel("501", "1")));
    }
    // Builds one role request row as the backend sends it. Every value is text, the IDs included,
    // because a row with a numeric ID is not readable as a RolesModel.
    static Json request(const char *uPerm, const char *role, const char *status) {
        return Json{{"RolDesc", "Teacher"}, {"RoleID", role}, {"uPermissionID", uPerm}, {"UID", "1002"},
                    {"Name", "Sipho"},      {"Surname", "Dube"}, {"Email", "s@x"},        {"Status", status}};
    }
    // Not owned: both point to controllers that exist elsewhere, and they are valid only once
    // SetUp has run.
    UserController *users = nullptr;
    ChannelController *channels = nullptr;
};

TEST_F(Identity2Test, RequestListIsLoadedForTheSelectedSchoolAndReplaced) {
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
    // The arguments are page size, page index, search text and role, in that order; the field
    // checks below would catch a swap of 10 and 2.
    const auto list = await(users->requestRoleExisting(10, 2, "sip", "2"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(users->roleRequests.get(), list);
    const auto req = backend.last("requestRoleExisting");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("SID"), "501");
    // A list for a role leaves UID empty. The same action is also used for a user's own requests,
    // and then UID is filled and Role is empty.
    EXPECT_EQ(req->field("UID"), "");
    EXPECT_EQ(req->field("Role"), "2");
    EXPECT_EQ(req->field("pageIndex"), "2");
    EXPECT_EQ(req->field("pageSize"), "10");
    EXPECT_EQ(req->field("search"), "sip");

    // A role ID sent as a number makes the whole reply unreadable: the list comes out empty and
    // the held one (of the same role and search) stays.
    Json bad = request("72", "2", "0");
    bad["RoleID"] = 2;
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0"), bad})}});
    EXPECT_TRUE(await(users->requestRoleExisting(10, 0, "sip", "2")).isEmpty());
    EXPECT_EQ(users->roleRequests.get(), list);
}

TEST_F(Identity2Test, OnlyAConfirmedRequestListReplacesTheHeldOne) {
    // The call returns an empty list in every case here, so the result alone cannot tell "none"
    // from "failed". Whether the held list survives is what separates them, and kept states it.
    struct Case {
        const char *name;
        Json reply;
        int status;
        bool kept;
    };
    const Case cases[] = {
        {"refused", Json{{"success", false}, {"desc", "No access"}}, 200, true},
        {"server error", Json{{"success", true}, {"data", Json::array()}}, 500, true},
        {"confirmed none", Json{{"success", true}, {"data", Json::array()}}, 200, false},
        {"confirmed without data", Json{{"success", true}}, 200, false},
        // Requests of another shape than a list cannot be read: not "no requests".
        {"a text for the list", Json{{"success", true}, {"data", "none"}}, 200, true},
        {"a number for the list", Json{{"success", true}, {"data", 0}}, 200, true},
        {"one request for the list", Json{{"success", true}, {"data", request("72", "2", "0")}}, 200, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again for each case, since the confirmed cases empty the list and the next one
        // would otherwise have nothing to keep.
        const QList<RolesModel> held{RolesModel::fromJson(request("71", "2", "0"))};
        users->roleRequests.set(held);
        backend.reply("requestRoleExisting", c.reply, c.status);
        EXPECT_TRUE(await(users->requestRoleExisting(10, 0, "", "2")).isEmpty());
        EXPECT_EQ(users->roleRequests.get(), c.kept ? held : QList<RolesModel>{});
    }
}

// Requests that could not be loaded are not "no requests": the lists say so, with Retry, and keep
// what they showed before.
TEST_F(Identity2Test, RoleRequestsThatCouldNotBeLoadedSaySoAndRetry) {
    // The view exists before the request is made, so it has to pick up the failure from the
    // controller's state and not from a call of its own.
    RoleList pending(false);
    // The body alone would read as "no requests"; the status 500 is what makes it a failure.
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}}, 500);
    await(users->requestRoleExisting(10, 0, "", "2"));
    auto *failed = pending.findChild<LoadFailedView *>("roleRequestsLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(pending.findChild<QWidget *>("contentNotFound"));
    EXPECT_EQ(failed->message(), "Role requests could not be loaded.");

    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
    failed->retryButton()->click();
    // The click starts a load that the test has no task for, so it polls until the card appears
    // instead of awaiting.
    ASSERT_TRUE(testutil::waitUntil([&] { return pending.cardCount() == 1; }));
    // Retry is given no arguments, yet it must ask again for the role that failed, "2".
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "2");
    EXPECT_FALSE(pending.findChild<LoadFailedView *>("roleRequestsLoadFailed"));

    backend.reply("requestRoleExisting", Json{{"success", false}, {"desc", "No access"}});
    await(users->requestRoleExisting(10, 0, "", "2"));
    // After a refusal both are visible: the failure notice and the one card loaded before it.
    EXPECT_TRUE(pending.findChild<LoadFailedView *>("roleRequestsLoadFailed"));
    EXPECT_EQ(pending.cardCount(), 1);
}

TEST_F(Identity2Test, AnotherRolesRequestsAnsweredLateDoNotReplaceTheChosenRolesList) {
    // The review page asks for role "0", the administrator picks Teacher (2) before that reply comes.
    const StandInReply all = StandInReply::json(Json{{"success", true}, {"data", Json::array({request("71", "2", "0"), request("74", "3", "0")})}});
    // Replies are handed out in order: the two rows go to the first request, for role "0", and the
    // single row to the second, for role "2".
    backend.replySequence("requestRoleExisting",
                          {all, StandInReply::json(Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}})});
    // The condition holds back only the role "0" request, so the later one for role "2" can
    // overtake it.
    backend.hold("requestRoleExisting", [](const StandInRequest &r) { return r.field("Role") == "0"; });
    auto first = users->requestRoleExisting(10, 0, "", "0");
    // The first request must have reached the backend before the second is sent, or the two could
    // take each other's reply.
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("requestRoleExisting") == 1; }));
    EXPECT_EQ(await(users->requestRoleExisting(10, 0, "", "2")).size(), 1);
    backend.release("requestRoleExisting");
    // The overtaken caller still receives its own two rows; only the shared list refuses them and
    // keeps request 71 alone.
    EXPECT_EQ(await(std::move(first)).size(), 2);
    ASSERT_EQ(users->roleRequests.get().size(), 1);
    EXPECT_EQ(users->roleRequests.get().first().uPermissionID, "71");
}

TEST_F(Identity2Test, RequestsAnsweredAfterAnotherSchoolWasChosenAreNotShownThere) {
    // The review page asks for the first school's requests; another school is chosen before the
    // reply comes. Neither its list nor its failure belongs on the other school's page.
    struct Case {
        const char *name;
        Json reply;
    };
    const Case cases[] = {
        {"listed", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}}},
        {"refused", Json{{"success", false}, {"desc", "No access"}}},
    };
    for (const Case &c : cases) {
        // The previous case ended with school 502 selected. School, list and failure flag are all
        // set back, so that whatever is found at the end was put there by this case.
        channels->selectedChannel.set(ChannelsModel::fromJson(channel("501", "1")));
        users->roleRequests.set({});
        users->roleRequestsFailed.set(false);
        // The wait below looks for a count of exactly 1, which works only if the requests of the
        // previous case are forgotten.
        backend.clearRequests();
        backend.reply("requestRoleExisting", c.reply);
        backend.hold("requestRoleExisting"); // answered only once another school is chosen
        auto asked = users->requestRoleExisting(10, 0, "", "2");
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("requestRoleExisting") == 1; })) << c.name;
        // The school is changed while the request is in flight, so the reply for 501 arrives when
        // 502 is selected.
        channels->selectedChannel.set(ChannelsModel::fromJson(channel("502", "1")));
        backend.release("requestRoleExisting");
        await(std::move(asked));
        EXPECT_TRUE(users->roleRequests.get().isEmpty()) << c.name;
        // Matters for the refused case: a late failure from the old school must not raise the
        // notice on the new one.
        EXPECT_FALSE(users->roleRequestsFailed.get()) << c.name;
    }
}

TEST_F(Identity2Test, ApproveAndDeleteReloadOnlyWhenTheBackendTookThem) {
    struct Case {
        const char *name;
        Json reply;
        int status;
        bool reloads;
    };
    const Case cases[] = {
        {"taken", Json{{"success", true}, {"data", Json::object()}}, 200, true},
        {"refused", Json{{"success", false}, {"desc", "Not allowed"}}, 200, false},
        {"server error", Json{{"success", true}}, 500, false},
    };
    // The reload answers with request 80 while the held list has 71, so the ID found afterwards
    // shows whether a reload took place.
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("80", "3", "0")})}});
    for (const auto &c : cases) {
        // Without this, a reload from the "taken" case would still be counted, and found by
        // last(), in the cases that must not reload.
        backend.clearRequests();
        users->roleRequests.set({RolesModel::fromJson(request("71", "3", "0"))});
        backend.reply("requestRoleApprove", c.reply, c.status);
        await(users->requestRoleApprove("71", "3"));
        EXPECT_EQ(backend.last("requestRoleApprove")->field("uPermissionID"), "71") << c.name;
        EXPECT_EQ(backend.count("requestRoleExisting"), c.reloads ? 1 : 0) << c.name;
        EXPECT_EQ(users->roleRequests.get().first().uPermissionID, c.reloads ? "80" : "71") << c.name;
        // Entered only for the "taken" case, since the others send no list request. The reload
        // starts at the first page with ten rows.
        if (const auto reload = backend.last("requestRoleExisting")) {
            EXPECT_EQ(reload->field("Role"), "3");
            EXPECT_EQ(reload->field("pageIndex"), "0");
            EXPECT_EQ(reload->field("pageSize"), "10");
        }
    }

    // Removing an own role reloads the user's requests, not a role's.
    backend.clearRequests();
    backend.reply("requestRoleDelete", Json{{"success", true}, {"data", Json::object()}});
    // An empty role together with a user ID marks this as the user's own request, and the reload
    // follows the same choice: UID is set and Role is empty.
    await(users->requestRoleDelete("80", QString(), "1001"));
    const auto after = backend.last("requestRoleExisting");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->field("UID"), "1001");
    EXPECT_EQ(after->field("Role"), "");
}

// Approved (or declined) in Teacher, then Secretary chosen before the answer came: the list stays
// Secretary's, not Teacher's reloaded under the Secretary choice.
TEST_F(Identity2Test, ADecisionAnsweredAfterAnotherRoleWasChosenLeavesThatRolesList) {
    // Built from the same values as the reply below, so the list can be compared as a whole with
    // what the backend delivers for role "5".
    const QList<RolesModel> secretaries{RolesModel::fromJson(request("90", "5", "0"))};
    for (const bool approve : {true, false}) {
        SCOPED_TRACE(approve ? "approve" : "decline");
        backend.clearRequests();
        // Teacher's list is on show at the start of each round; the second round would otherwise
        // begin with Secretary's list left by the first.
        users->roleRequests.set({RolesModel::fromJson(request("71", "2", "0"))});
        const char *action = approve ? "requestRoleApprove" : "requestRoleDelete";
        backend.reply(action, Json{{"success", true}, {"data", Json::object()}});
        backend.hold(action); // answered only once Secretary's list has been read
        auto deciding = approve ? users->requestRoleApprove("71", "2") : users->requestRoleDelete("71", "2");
        // The decision has to be on its way before the other role is read; otherwise it would be
        // made after the change of role, which is a different case.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == 1; }));
        backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("90", "5", "0")})}});
        // Reading role "5" makes it the role on show, the one the controller has to respect when
        // the decision for role "2" is answered.
        await(users->requestRoleExisting(10, 0, "", "5"));
        backend.release(action);
        await(std::move(deciding));
        // The single list request is the test's own read for role "5"; a reload for Teacher would
        // make it two.
        EXPECT_EQ(backend.count("requestRoleExisting"), 1);
        EXPECT_EQ(users->roleRequests.get(), secretaries);
    }
    // With no other role chosen, the decided role's first page is read again.
    backend.clearRequests();
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    // Role "5" is still the last one read and is also the one decided, so the reload goes ahead
    // and its empty answer replaces the list.
    await(users->requestRoleApprove("90", "5"));
    ASSERT_EQ(backend.count("requestRoleExisting"), 1);
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "5");
    EXPECT_TRUE(users->roleRequests.get().isEmpty());
}

TEST_F(Identity2Test, RoleRequestWithoutChosenRoleSendsEmptyRoleThenReloadsOwnRequests) {
    backend.reply("requestRole", Json{{"success", true}, {"data", Json::object()}});
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    await(users->requestRole(QString()));
    const auto req = backend.last("requestRole");
    ASSERT_TRUE(req);
    // field() is also compared with an empty text below, so hasField is what shows that the key
    // was really sent and not left out.
    EXPECT_TRUE(req->hasField("Role"));
    EXPECT_EQ(req->field("Role"), "");
    EXPECT_EQ(req->field("SID"), "501");
    EXPECT_EQ(req->field("UID"), "1001");
    ASSERT_TRUE(backend.last("requestRoleExisting"));
    // The own requests are read again under the user's ID, not under the role just asked for.
    EXPECT_EQ(backend.last("requestRoleExisting")->field("UID"), "1001");
}

TEST_F(Identity2Test, CptdPagesOptionsAndUpdates) {
    const Json rows = Json::array({Json{{"fullName", "T. Nkosi"}, {"status", "0"}, {"ID", "5"}}});
    backend.reply("attendaceCptd", Json{{"success", true}, {"data", rows}});
    const auto page = await(users->fetchCPTDAttendance(1, "nk", "0", false, "", "2001"));
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(users->cptdRecords.get(), page);
    const auto req = backend.last("attendaceCptd");
    // All form values are sent as text, so page 1 is expected as "1". Values that are empty are
    // checked as well.
    for (const auto &[key, value] : QList<QPair<QString, QString>>{
             {"search", "nk"}, {"pageIndex", "1"}, {"status", "0"}, {"owner", "2001"}, {"addCount", "0"}, {"addExport", ""}})
        EXPECT_EQ(req->field(key), value) << key.toStdString();
    // A record with a number where a text belongs: no records at all.
    backend.reply("attendaceCptd", Json{{"success", true}, {"data", Json::array({Json{{"ID", 5}}})}});
    EXPECT_TRUE(await(users->fetchCPTDAttendance(0, "", "")).isEmpty());

    // The second option has no description. It comes back as an empty text and is not dropped, so
    // both lists have two entries and the names keep the positions of their records.
    backend.reply("getOptions", Json{{"success", true},
                                     {"data", Json::array({Json{{"ID", "1"}, {"description", "Workshop"}}, Json{{"ID", "2"}}})}});
    EXPECT_EQ(await(users->fetchCPTDOptions("wo")), QStringList({"Workshop", ""}));
    EXPECT_EQ(users->cptdList.get().size(), 2);
    EXPECT_EQ(backend.last("getOptions")->field("search"), "wo");
    // Even after a successful load, a failed one returns no names; the earlier result is not
    // handed out again.
    backend.reply("getOptions", Json{{"success", true}}, 500);
    EXPECT_TRUE(await(users->fetchCPTDOptions("wo")).isEmpty());

    // Registered here because the update marks its page in this controller, and the test reads the
    // mark from it.
    auto &misc = Di::putPermanent<MiscellaneousController>();
    // The refusal has to come first: once "CPTD" is in the set it stays there for the rest of the
    // test, and its absence could no longer be shown.
    backend.reply("cptdUpdateAttendance", Json{{"success", false}, {"desc", "Locked"}});
    await(users->cptdUpdateAttendance("5", "2", "CPTD"));
    EXPECT_FALSE(misc.pagesToRefresh.get().contains("CPTD")); // refused: nothing to refresh
    backend.reply("cptdUpdateAttendance", Json{{"success", true}, {"data", Json::object()}});
    await(users->cptdUpdateAttendance("5", "2", "CPTD"));
    EXPECT_TRUE(misc.pagesToRefresh.get().contains("CPTD"));
    EXPECT_EQ(backend.last("cptdUpdateAttendance")->field("override"), "");
}

TEST_F(Identity2Test, AddingAnActivityOpensTheFormAfreshOnlyWhenTaken) {
    backend.reply("addCptd", Json{{"success", false}, {"desc", "Duplicate"}});
    await(users->addCPTDOptions("3", "Reading course", "2025-04-01"));
    EXPECT_TRUE(routes.isEmpty());
    const auto req = backend.last("addCptd");
    ASSERT_TRUE(req);
    // The test passes no teacher ID, so "2001" must come from the records that the controllers
    // already hold.
    EXPECT_EQ(req->field("tID"), "2001");
    EXPECT_EQ(req->field("oID"), "3");
    EXPECT_EQ(req->field("startDate"), "2025-04-01");
    backend.reply("addCptd", Json{{"success", true}, {"data", Json::object()}});
    await(users->addCPTDOptions("3", "Reading course", "2025-04-01"));
    // One entry after two calls: the refused one opened nothing. The word "replace" shows that the
    // form takes the place of the current page and is not stacked on it.
    EXPECT_EQ(routes, QStringList({"replace /addCPTD"}));
}

TEST_F(Identity2Test, UpdateUserSendsEveryKeyUnsetOnesEmpty) {
    backend.reply("updateUser", Json{{"success", true}, {"data", Json::object()}});
    // Only Status is named; the other members keep their defaults and must still be sent, each as
    // an empty field.
    await(users->updateUser("1002", {.Status = QStringLiteral("-1")}));
    const auto req = backend.last("updateUser");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("ID"), "1002");
    EXPECT_EQ(req->field("Status"), "-1");
    for (const char *key : {"Name", "Surname", "Geslag", "Cellnr", "Photo", "firebaseToken"}) {
        EXPECT_TRUE(req->hasField(key)) << key;
        EXPECT_EQ(req->field(key), "") << key;
    }
    await(users->updateUser("1002", {.Name = QStringLiteral("Sipho"), .Cell = QStringLiteral("0821234567")}));
    // The member Cell travels under the key Cellnr, so the key is checked and not just the value.
    EXPECT_EQ(backend.last("updateUser")->field("Cellnr"), "0821234567");
    EXPECT_EQ(backend.last("updateUser")->field("Name"), "Sipho");
}

TEST_F(Identity2Test, SchoolSwitchFillsTheRoleStoresLoadsAndEnters) {
    backend.reply("getChannelInfo", Json{{"success", true}, {"data", Json{{"ID", "601"}, {"SchoolName", "Hill"}}}});
    backend.reply("getTeacherDetails", Json{{"success", true}, {"data", Json{{"ID", "2002"}, {"Name", "Lindi"}}}});
    TeachersModel previous;
    previous.id = QStringLiteral("old");
    // A record from the school before, so that finding "2002" at the end proves a replacement and
    // not merely a first load.
    users->teacherRecord.set(previous);
    QStringList order;
    QObject owner;
    // News is set before PanelConfig here, but "panel 601" is expected first. The steps run in the
    // order the controller gives them, not in the order they were set.
    channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::News, &owner, [&order](ChannelsModel c) -> QCoro::Task<> {
        order << QStringLiteral("news ") + c.ChannelID;
        co_return;
    });
    channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::PanelConfig, &owner,
                                  [&order](ChannelsModel c) -> QCoro::Task<> {
                                      order << QStringLiteral("panel ") + c.ChannelID;
                                      co_return;
                                  });
    Json school = channel("601", "");
    // With no single role in the record, the role has to be worked out from the two lists.
    school.erase("roleId");
    // The leading comma gives an empty first entry, which is passed over: ",3,2" yields role "3",
    // and "Parent,Teacher" yields "Parent".
    school["list_roleId"] = ",3,2";
    school["list_roleDesc"] = "Parent,Teacher";
    // This link is the ID that the teacher details are requested with, seen below as TID "2002".
    school["linkToUser"] = "2002";
    school["count"] = 2;
    await(channels->addSelectedChannel(ChannelsModel::fromJson(school)));

    EXPECT_EQ(channels->selectedChannel.get().roleId, "3");
    EXPECT_EQ(channels->selectedChannel.get().roleDesc, "Parent");
    // The stored copy has to match the selected school with its role already filled in, not the
    // record as it was passed.
    EXPECT_EQ(channels->sSelectedChannels(), channels->selectedChannel.get());
    EXPECT_EQ(channels->channelInfo.get().SchoolName, "Hill");
    // The menu is requested with the derived role, so the role must be settled before the menu is
    // loaded.
    EXPECT_EQ(backend.last("getUserMenu")->field("UserPerms"), "3");
    EXPECT_EQ(order, QStringList({"panel 601", "news 601"}));
    EXPECT_EQ(backend.last("getTeacherDetails")->field("TID"), "2002");
    EXPECT_EQ(users->teacherRecord.get().id, "2002");
    EXPECT_EQ(routes, QStringList({"/homeSR"}));
}

// A step of one area that throws stopped the switch: the school chosen was selected and stored,
// the later areas still held the last school's records, nothing was opened and "school_entered"
// never came, so pages waiting for it never read the school. The others' steps still run now and
// the switch ends at the school chosen.
TEST_F(Identity2Test, SchoolSwitchWithoutRolesIsAGuestAndAFailedStepStillEndsTheSwitch) {
    Json school = channel("602", "");
    // An empty list leaves no role to choose, so the guest values "0" and "Guest" are filled in,
    // and the switch ends at /SwitchChannels, not at /homeSR.
    school["list_roleId"] = "";
    school["count"] = 3;
    await(channels->addSelectedChannel(ChannelsModel::fromJson(school)));
    EXPECT_EQ(channels->selectedChannel.get().roleId, "0");
    EXPECT_EQ(channels->selectedChannel.get().roleDesc, "Guest");
    EXPECT_EQ(routes, QStringList({"/SwitchChannels"}));

    // The routes add up over the test, so the first switch's entry is removed before the second
    // one is checked.
    routes.clear();
    QObject owner;
    QStringList ran;
    channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::Classes, &owner, [](ChannelsModel) -> QCoro::Task<> {
        throw std::runtime_error("class lists busy");
        // Never reached, but it makes the lambda a coroutine. The exception is then kept in the
        // returned task and thrown when that is awaited; without it the throw would happen during
        // the call itself.
        co_return;
    });
    channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::News, &owner, [&ran](ChannelsModel c) -> QCoro::Task<> {
        ran << QStringLiteral("news ") + c.ChannelID;
        co_return;
    });
    // The spy sees only signals sent after it is connected, so it has to be in place before the
    // switch. The count of 1 also rules out a second announcement.
    QSignalSpy entered(&channels->group(QStringLiteral("school_entered")), &Notifier::changed);
    await(channels->addSelectedChannel(ChannelsModel::fromJson(channel("603", "2"))));
    EXPECT_EQ(channels->sSelectedChannels().ChannelID, "603");
    EXPECT_EQ(ran, QStringList({"news 603"}));
    EXPECT_EQ(routes, QStringList({"/homeSR"}));
    EXPECT_EQ(entered.count(), 1);
    // The failure is not swallowed: the console line carries the text of the exception thrown by
    // the Classes step.
    EXPECT_TRUE(consoleHas("addSelectedChannel: a school switch step failed: class lists busy"));
}
