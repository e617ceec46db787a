// The gym controller: the membership life cycle by status, applications and documents counted
// only when taken, member search and visits, and what sign-out leaves of them.
#include <gtest/gtest.h>

#include "activities_world.h"
#include "core/clock.h"
#include "services/activities/access_control_service.h"

class Gym : public ActivitiesWorld {};

TEST_F(Gym, OwnMembershipDecidesWhetherPackagesLoad) {
    struct Case {
        StandInReply reply;
        const char *status; // nullptr: not read, the membership held stays
        bool packagesAsked;
    };
    StandInReply html;
    html.body = "<html>Fatal error</html>";
    html.contentType = "text/html";
    StandInReply cut = StandInReply::json(Json::object());
    cut.truncate = true;
    const Case cases[] = {
        {StandInReply::json(ok(Json{{"ID", "17"}, {"Status", "1"}, {"start_date", "2026-02-01"}, {"end_date", "2026-05-01"}})), "1", false},
        {StandInReply::json(ok(Json{{"ID", "18"}, {"Status", "0"}})), "0", false},
        {StandInReply::json(ok(Json{{"ID", "19"}, {"Status", "2"}})), "2", true},
        // The zero date of an end never set is no date, not a record that does not read.
        {StandInReply::json(ok(Json{{"ID", "20"}, {"Status", "1"}, {"end_date", "0000-00-00"}})), "1", false},
        {StandInReply::json(ok(Json::object())), "", true},
        {StandInReply::json(refused("No membership")), "", true},
        // Unread: nothing is known of the membership.
        {StandInReply::json(ok(Json{{"total_visits", 3}})), nullptr, false},
        {StandInReply::json(ok(Json{{"ID", "17"}, {"Status", "1"}, {"end_date", "soon"}})), nullptr, false},
        {StandInReply::json(Json{{"x", 1}}, 500), nullptr, false},
        {StandInReply::json(refused("No membership"), 403), nullptr, false},
        {html, nullptr, false},
        {cut, nullptr, false},
    };
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}}})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status ? c.status : "(not read)");
        backend.clearRequests();
        gym->packages.set({});
        gym->member.set(AccessControlModel::fromJson(Json{{"ID", "9"}, {"Status", "1"}}));
        backend.replyWith("gymMember", [r = c.reply](const StandInRequest &) { return r; });
        const std::optional<AccessControlModel> m = await(gym->fetchGymMember({}, true));
        ASSERT_EQ(m.has_value(), c.status != nullptr);
        if (c.status) {
            EXPECT_EQ(m->Status, QString::fromLatin1(c.status));
            EXPECT_EQ(gym->member.get().Status, QString::fromLatin1(c.status));
        } else {
            EXPECT_EQ(gym->member.get().ID, "9");
            EXPECT_EQ(gym->member.get().Status, "1");
        }
        const auto sent = backend.last("gymMember");
        EXPECT_EQ(sent->fields.first().first, "UID");
        EXPECT_EQ(sent->field("UID"), "1001");
        EXPECT_EQ(sent->field("addTotalVisits"), "1");
        if (c.packagesAsked) {
            EXPECT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
            EXPECT_EQ(backend.last("gymPackages")->field("role"), "2");
        } else {
            EXPECT_EQ(backend.count("gymPackages"), 0);
        }
    }
}

TEST_F(Gym, AnotherMembersRecordLeavesTheOwnOne) {
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}, {"pdfs_signed_path", "a.pdf,b.pdf"}}));
    const std::optional<AccessControlModel> theirs = await(gym->fetchGymMember("555"));
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->ID, "17");
    EXPECT_TRUE(gym->member.get().ID.isNull());
    EXPECT_EQ(backend.last("gymMember")->field("UID"), "555");
    EXPECT_EQ(backend.count("gymPackages"), 0);
}

TEST_F(Gym, WritesAnswerWhetherTheyWereTaken) {
    Di::find<UserController>().learnerRecord.mutate([](LearnersModal &l) { l.id = QStringLiteral("4001"); });
    backend.reply("applyMember", ok(Json::array()));
    const QDateTime start(QDate(2026, 1, 31), QTime(0, 0));
    const QDateTime end(GymDates::endDate(start.date(), 1), QTime(0, 0));
    EXPECT_TRUE(await(gym->applyGymMember("1", end, start)).ok);
    const auto apply = backend.last("applyMember");
    EXPECT_EQ(apply->field("start_date"), "2026-01-31 00:00:00.000");
    EXPECT_EQ(apply->field("end_date"), "2026-02-28 00:00:00.000");
    EXPECT_EQ(apply->field("PID"), "1");
    EXPECT_EQ(apply->field("UID"), "1001");
    EXPECT_EQ(apply->field("LID"), "4001");

    backend.reply("applyMember", refused("Package closed"));
    const WriteOutcome refusedApply = await(gym->applyGymMember("1", end, start));
    EXPECT_FALSE(refusedApply.ok);
    EXPECT_EQ(refusedApply.message, "Package closed");

    backend.reply("addPdfsToMember", refused("Too large"));
    EXPECT_FALSE(await(gym->addPdfsToMember("17", "Indemnity_17", QByteArray("%PDF-1.4"))).ok);
    EXPECT_EQ(backend.last("addPdfsToMember")->field("pdfData"), QString::fromLatin1(QByteArray("%PDF-1.4").toBase64()));
    EXPECT_EQ(backend.last("addPdfsToMember")->field("MID"), "17");
    backend.clearRequests();
    EXPECT_FALSE(await(gym->addPdfsToMember("", "Indemnity", QByteArray("%PDF"))).ok);
    EXPECT_FALSE(await(gym->addPdfsToMember("17", "Indemnity", QByteArray())).ok);
    EXPECT_EQ(backend.count("addPdfsToMember"), 0);

    backend.reply("addVisitIn", ok(Json::array()));
    EXPECT_TRUE(await(gym->addVisitIn("GYM_17", QDateTime(QDate(2026, 3, 5), QTime(7, 15)))).ok);
    EXPECT_EQ(backend.last("addVisitIn")->field("MID"), "GYM_17");
    EXPECT_EQ(backend.last("addVisitIn")->field("date_in"), "2026-03-05 07:15:00.000");
}

TEST_F(Gym, MemberSearchAndVisits) {
    backend.reply("gymMembers", ok(Json::array({Json{{"ID", "5"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}},
                                                Json{{"ID", "6"}, {"FullName", "Anna Smit"}}})));
    EXPECT_EQ(await(gym->fetchGymMembers("s")), (QStringList{"Sipho Dlamini", "Anna Smit"}));
    EXPECT_EQ(backend.last("gymMembers")->field("search"), "s");
    backend.reply("gymMembers", refused("none"));
    EXPECT_TRUE(await(gym->fetchGymMembers("zz")).isEmpty());

    backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}}})));
    Json params{{"pageIndex", 0}, {"month", "3"}, {"year", "2026"}};
    EXPECT_EQ(await(gym->fetchGymVisits(params)).size(), 1);
    const auto visits = backend.last("gymVisits");
    EXPECT_EQ(visits->field("month"), "3");
    EXPECT_EQ(visits->field("UID"), "1001");
}

TEST_F(Gym, SignOutForgetsTheMembershipAndVisitsAndLateRepliesChangeNothing) {
    backend.reply("gymMember", ok(Json{{"ID", "17"}, {"Status", "1"}, {"member_code", "GYM_17"}}));
    backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}}})));
    backend.reply("gymMembers", ok(Json::array({Json{{"ID", "5"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}}})));
    await(gym->fetchGymMember());
    await(gym->fetchGymVisits(Json{{"pageIndex", 0}}));
    await(gym->fetchGymMembers("s"));
    ASSERT_EQ(gym->member.get().ID, "17");
    ASSERT_EQ(gym->visits.get().size(), 1);
    ASSERT_EQ(gym->members.get().size(), 1);
    for (const char *action : {"gymMember", "gymVisits", "gymMembers"})
        backend.delay(action, 200);
    auto member = gym->fetchGymMember();
    auto visits = gym->fetchGymVisits(Json{{"pageIndex", 0}});
    auto search = gym->fetchGymMembers("s");
    Di::find<UserController>().clearLoginData();
    EXPECT_TRUE(gym->member.get().ID.isNull());
    EXPECT_TRUE(gym->visits.get().isEmpty());
    EXPECT_TRUE(gym->members.get().isEmpty());
    await(std::move(member));
    await(std::move(visits));
    await(std::move(search));
    EXPECT_TRUE(gym->member.get().ID.isNull());
    EXPECT_TRUE(gym->visits.get().isEmpty());
    EXPECT_TRUE(gym->members.get().isEmpty());
    EXPECT_EQ(backend.count("gymPackages"), 0);
}

TEST_F(Gym, ASchoolSwitchForgetsTheLastSchoolsMembershipPackagesAndLateReplies) {
    backend.reply("gymMember", ok(Json{{"ID", "19"}, {"Status", "2"}}));
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}, {"Duration", "1"}}})));
    backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2026-03-02"}, {"time_in", "07:10"}}})));
    await(gym->fetchGymMember());
    ASSERT_TRUE(testutil::waitUntil([this] { return gym->packages.get().size() == 1; }));
    await(gym->fetchGymVisits(Json{{"pageIndex", 0}}));
    ASSERT_EQ(gym->member.get().ID, "19");
    ASSERT_EQ(gym->visits.get().size(), 1);
    // The last school's replies still out when the user moves on.
    backend.reply("gymMembers", ok(Json::array({Json{{"ID", "5"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}}})));
    for (const char *action : {"gymMember", "gymPackages", "gymVisits", "gymMembers"})
        backend.delay(action, 200);
    auto member = gym->fetchGymMember();
    auto packages = gym->gymPackages();
    auto visits = gym->fetchGymVisits(Json{{"pageIndex", 0}});
    auto search = gym->searchGymMembers("s");
    auto &channels = Di::find<ChannelController>();
    ChannelsModel next = channels.selectedChannel.get();
    next.ChannelID = QStringLiteral("78");
    channels.selectedChannel.set(next);
    const auto nothingLeft = [this] {
        EXPECT_TRUE(gym->member.get().ID.isNull());
        EXPECT_TRUE(gym->packages.get().isEmpty()); // another school's packages are not offered here
        EXPECT_TRUE(gym->visits.get().isEmpty());
    };
    nothingLeft();
    await(std::move(member));
    await(std::move(packages));
    await(std::move(visits));
    // The last school's members are not offered at this one: the search is no answer here.
    EXPECT_EQ(await(std::move(search)), std::nullopt);
    nothingLeft();
}

// The gym's three lists read the backend's refusal as its word that there are none; only a reply
// that never came, an error status or a body that is no JSON leaves the list unknown.
// A package or visit that cannot be read (its PDF list a number, its date none) leaves the list
// unread, said as a failed read, not as no packages or no visits.
TEST_F(Gym, APackageOrVisitThatCannotBeReadIsAFailedRead) {
    backend.reply("gymPackages", ok(Json::array({Json{{"ID", "1"}, {"Description", "Monthly"}}, Json{{"ID", "2"}, {"pdf_required", 5}}})));
    EXPECT_EQ(await(AccessControlService::gymPackages("2")), std::nullopt);
    backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2027-01-04 07:00:00"}}, Json{{"ID", "2"}, {"date_in", "soon"}}})));
    EXPECT_EQ(await(AccessControlService::gymVisits(Json{{"pageIndex", 0}})), std::nullopt);
    await(gym->fetchGymVisits(Json{{"pageIndex", 0}}));
    EXPECT_TRUE(gym->visitsReadFailed);
}

// A visit whose member has not left yet carries the zero date as "date_out": the visits are read.
TEST_F(Gym, VisitsStillInAreListed) {
    backend.reply("gymVisits", ok(Json::array({Json{{"ID", "1"}, {"date_in", "2027-01-04 07:00:00"}, {"date_out", "2027-01-04"}},
                                               Json{{"ID", "2"}, {"date_in", "2027-01-04 08:00:00"}, {"date_out", "0000-00-00 00:00:00"}}})));
    const auto visits = await(AccessControlService::gymVisits(Json{{"pageIndex", 0}}));
    ASSERT_TRUE(visits);
    ASSERT_EQ(visits->size(), 2);
    EXPECT_EQ(visits->at(1).dateOut, std::nullopt);
}

TEST_F(Gym, AListRefusedIsNoneAndOnlyAFailedReadIsUnknown) {
    StandInReply html;
    html.body = "<html>Fatal error</html>";
    html.contentType = "text/html";
    const struct {
        const char *what;
        StandInReply reply;
        bool known;
    } replies[] = {
        {"refused", StandInReply::json(refused("No records")), true},
        {"server error", StandInReply::json(Json{{"message", "Server Error"}}, 500), false},
        {"not JSON", html, false},
    };
    const struct {
        const char *action;
        std::function<std::optional<qsizetype>()> read;
    } lists[] = {
        {"gymPackages", [this] { auto r = await(AccessControlService::gymPackages("2")); return r ? std::optional(r->size()) : std::nullopt; }},
        {"gymMembers", [this] { auto r = await(AccessControlService::gymMembers(Json{{"search", "s"}})); return r ? std::optional(r->size()) : std::nullopt; }},
        {"gymVisits", [this] { auto r = await(AccessControlService::gymVisits(Json{{"pageIndex", 0}})); return r ? std::optional(r->size()) : std::nullopt; }},
    };
    for (const auto &list : lists)
        for (const auto &reply : replies) {
            SCOPED_TRACE(std::string(list.action) + ": " + reply.what);
            backend.replySequence(list.action, {reply.reply});
            const std::optional<qsizetype> got = list.read();
            EXPECT_EQ(got.has_value(), reply.known);
            if (got) {
                EXPECT_EQ(*got, 0);
            }
        }
    // The member search field says "none" for a refusal, not that it could not search.
    backend.reply("gymMembers", refused("No members"));
    const std::optional<QStringList> found = await(gym->searchGymMembers("zz"));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->isEmpty());
}
