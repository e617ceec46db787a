// Every record read from its case table and from the recorded replies of the sample school,
// compared with golden files: what each record reads and writes is pinned, so a change to the
// readers shows up as a diff.
#include <gtest/gtest.h>

#include <QString>
#include <functional>

#include "golden.h"
#include "models/channels/channel_info_model.h"
#include "models/channels/channel_settings_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/home/menu_model.h"
#include "models/identity/cptd_model.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/roles_model.h"
#include "models/identity/user_model.h"
#include "models/activities/daily_activities_model.h"
#include "models/identity/parents_details_model.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"
#include "models/notes/discipline_model.h"
#include "models/notes/learner_merits_model.h"
#include "models/record_fields.h"
#include "services/channels/channel_services.h"
#include "test_util.h"

namespace record_golden_test_detail {
struct RecordCases {
    const char *file; // tests/fixtures/<domain>/<record>.cases.json
    std::function<Json(const Json &)> read;      // toJson of fromJson
    std::function<Json()> blank;                 // toJson of a record made without data
};

// What fromJson makes of each input: its toJson, and the toJson of reading that back; or the
// fact that it throws.
template <class T>
RecordCases casesOf(const char *file) {
    return {file, [](const Json &in) { return T::fromJson(in).toJson(); }, [] { return T{}.toJson(); }};
}

Json runCases(const RecordCases &c, const Json &inputs) {
    Json out = Json::object();
    out["blank"] = c.blank();
    Json reads = Json::array();
    for (const Json &in : inputs) {
        Json one = Json::object();
        try {
            one["read"] = c.read(in);
            one["again"] = c.read(one["read"]);
        } catch (const std::exception &) {
            one = Json{{"throws", true}};
        }
        reads.push_back(one);
    }
    out["cases"] = reads;
    return out;
}
} // namespace record_golden_test_detail

TEST(RecordGolden, CaseTables) {
    using namespace record_golden_test_detail;
    // The stored forms are those read on a machine on UTC: an instant sent with its zone
    // ("2024-02-03T23:30:00Z") falls on the next day east of it and was read as such there.
    const testutil::LocalZone utc("UTC");
    const RecordCases tables[] = {
        casesOf<ChannelsModel>("channels/channels_model"),
        casesOf<JoinChannelsModal>("channels/join_channels_modal"),
        casesOf<ChannelInfoModel>("channels/channel_info_model"),
        casesOf<ChannelSettingsModel>("channels/channel_settings_model"),
        casesOf<MenuModel>("home/menu_model"),
        casesOf<UserModel>("identity/user_model"),
        casesOf<CptdModel>("identity/cptd_model"),
        casesOf<RolesModel>("identity/roles_model"),
        casesOf<RolesAllModel>("identity/roles_all_model"),
        casesOf<LearnersModal>("learners/learners_modal"),
        casesOf<TeachersModel>("learners/teachers_model"),
        casesOf<ClassesModel>("learners/classes_model"),
        casesOf<ParentsDetailsModel>("identity/parents_details_model"),
        casesOf<DisciplineModel>("notes/discipline_model"),
        casesOf<LearnerMeritsModel>("notes/learner_merits_model"),
        casesOf<DailyActivitiesModel>("activities/daily_activities_model"),
    };
    for (const RecordCases &c : tables) {
        const QString base = QString::fromLatin1(c.file);
        const Json inputs = testutil::readFixture(base + QStringLiteral(".cases.json"));
        EXPECT_TRUE(testutil::goldenCompare(base + QStringLiteral(".expected.json"), runCases(c, inputs))) << c.file;
    }
}

TEST(RecordGolden, RecordedReplies) {
    using namespace record_golden_test_detail;
    auto data = [](const char *action) {
        return testutil::readFixture(QStringLiteral("sample_school/") + QString::fromLatin1(action) + QStringLiteral(".json"))["data"];
    };
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("channels/getUserChannelV2.expected.json"),
                                        writeList(ChannelServices::readChannels(data("getUserChannelV2")).value())));
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("channels/getJoinChannelsV2.expected.json"),
                                        writeList(ChannelServices::readJoinChannels(data("getJoinChannelsV2")).value())));
    const auto info = ChannelServices::readChannelInfo(data("getChannelInfo"));
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("channels/getChannelInfo.expected.json"), info->toJson()));
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("home/getUserMenu.expected.json"),
                                        writeList(readList<MenuModel>(data("getUserMenu"), "getUserMenu", OnBadItem::Fail))));
    Json users = Json::array();
    for (const Json &entry : testutil::readFixture(QStringLiteral("sample_school/users.json")))
        users.push_back(UserModel::fromJson(entry["user"]).toJson());
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("identity/users.expected.json"), users));
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("learners/learner_reply.expected.json"),
                                        LearnersModal::fromJson(testutil::readFixture(QStringLiteral("kit_c/learner_reply.json"))).toJson()));
}
