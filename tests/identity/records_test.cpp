// The records the session and the school lists read and store.
#include <gtest/gtest.h>

#include "core/json.h"
#include "models/channels/channel_info_model.h"
#include "models/channels/channel_settings_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/home/menu_model.h"
#include "models/identity/parents_details_model.h"
#include "models/identity/user_model.h"
#include "models/record_fields.h"
#include "test_util.h"

namespace records_test_detail {
// Checks how JSON from the backend or the store becomes typed records and goes back again. Each
// test parses literal JSON, mostly through j(), builds a model with fromJson and compares its
// fields. Many then feed toJson back into fromJson, because a stored record must read back equal
// to the one written. The tests share no data and can run in any order; the rest of their weight
// lies in input that is missing, null, of the wrong type or unreadable, where a model either falls
// back to a default or throws.
Json j(const char *text) { return parseJson(QByteArray(text)); }
} // namespace records_test_detail

TEST(UserModelRecord, ReadsLooseValues) {
    const UserModel u = UserModel::fromJson(
        records_test_detail::j(R"({"ID":42,"Name":"Ann","Surname":"Lee","token":"t1","Token":"t2","hasAcceptedTerms":"TRUE",
              "UserInfo":{"a":1},"up_ShowTilesLearners":2,"Password":"x","hash":"y"})"));
    EXPECT_EQ(u.id, "42");
    EXPECT_EQ(u.fullName, "Ann Lee");
    // Both spellings of the key are sent with different values, and the lower-case one wins.
    EXPECT_EQ(u.token, "t1");
    EXPECT_TRUE(u.hasAcceptedTerms);
    // A nested object is kept as its compact JSON text, not as a parsed value.
    EXPECT_EQ(u.userInfo, R"({"a":1})");
    // The number 2 does not count as true; a flag is not simply "anything but zero".
    EXPECT_FALSE(u.upShowTilesLearners);
    const Json out = u.toJson();
    // Ten keys came in and twenty go out: fields that were absent are written too, while Password
    // and hash are dropped. A field added to the stored form changes this count.
    EXPECT_EQ(out.size(), 20u);
    EXPECT_FALSE(out.contains("Password"));
    EXPECT_FALSE(out.contains("hash"));
}

TEST(UserModelRecord, TruthValuesAndIds) {
    struct Case {
        const char *json;
        bool terms;
        const char *id;
    };
    // True is accepted as a boolean, the number 1, "1" or "true"; "yes", 0, null and "0" read as
    // false. A numeric ID becomes text without losing its fraction (7.5 gives "7.5"), and a
    // missing one becomes the empty string.
    const Case cases[] = {
        {R"({"ID":"7","hasAcceptedTerms":true})", true, "7"},    {R"({"ID":7.5,"hasAcceptedTerms":1})", true, "7.5"},
        {R"({"ID":"7","hasAcceptedTerms":"1"})", true, "7"},     {R"({"ID":"7","hasAcceptedTerms":"true"})", true, "7"},
        {R"({"ID":"7","hasAcceptedTerms":"yes"})", false, "7"},  {R"({"ID":"7","hasAcceptedTerms":0})", false, "7"},
        {R"({"ID":"7","hasAcceptedTerms":null})", false, "7"},   {R"({"hasAcceptedTerms":"0"})", false, ""},
    };
    for (const auto &c : cases) {
        const UserModel u = UserModel::fromJson(records_test_detail::j(c.json));
        EXPECT_EQ(u.hasAcceptedTerms, c.terms) << c.json;
        EXPECT_EQ(u.id, QString::fromLatin1(c.id)) << c.json;
    }
    // "0" is a readable id but not a valid one, and a root that is not an object gives a record
    // without an id instead of throwing.
    EXPECT_FALSE(UserModel::fromJson(records_test_detail::j(R"({"ID":"0"})")).hasValidId());
    EXPECT_FALSE(UserModel::fromJson(records_test_detail::j(R"([1,2])")).hasValidId());
}

TEST(UserModelRecord, RoundTripKeepsValues) {
    UserModel u = UserModel::fromJson(records_test_detail::j(R"({"ID":"5","Name":"Bo","Email":"b@x","token":"abc","up_ShowTilesLearners":"1"})"));
    // Flags are written as the texts "1" and "0", not as JSON booleans, and a flag that was never
    // sent is written as "0".
    EXPECT_EQ(u.toJson()["up_ShowTilesLearners"], "1");
    EXPECT_EQ(u.toJson()["hasAcceptedTerms"], "0");
    // The token arrived as "token" yet is also written under "Token".
    EXPECT_EQ(u.toJson()["Token"], "abc");
    // A text that was never sent keeps its key, with null as the value.
    EXPECT_TRUE(u.toJson()["Title"].is_null());
    EXPECT_EQ(UserModel::fromJson(u.toJson()), u);
}

TEST(UserModelRecord, EmptyRecordIsNoUserAndStaysSo) {
    // A stored "no user" once read back with the full name " " and so as a user.
    for (const char *text : {"{}", "null", "[]", R"({"Name":null,"Surname":null})"}) {
        SCOPED_TRACE(text);
        const UserModel u = UserModel::fromJson(records_test_detail::j(text));
        EXPECT_TRUE(u.isEmpty());
        // Null, not merely empty: joining two missing names with a space would give " ", which
        // makes the record look like a user.
        EXPECT_TRUE(u.fullName.isNull());
        EXPECT_TRUE(UserModel::fromJson(u.toJson()).isEmpty());
    }
    // With only a surname the joining space stays, so the full name starts with a blank.
    EXPECT_EQ(UserModel::fromJson(records_test_detail::j(R"({"Surname":"Lee"})")).fullName, " Lee");
}

TEST(ChannelRecords, SettingsSwitchesSurviveTheStoredForm) {
    // "Yes" from the backend is stored as true, which once read back as false.
    const ChannelSettingsModel s = ChannelSettingsModel::fromJson(records_test_detail::j(R"({"enableSms":"Yes","enablePushNoti":"No"})"));
    EXPECT_EQ(s.enableSms, true);
    const ChannelSettingsModel back = ChannelSettingsModel::fromJson(s.toJson());
    EXPECT_EQ(back.enableSms, true);
    EXPECT_EQ(back.enablePushNoti, false);
    // Comparing the whole JSON also covers the switches not named above.
    EXPECT_EQ(back.toJson(), s.toJson());
}

TEST(ChannelRecords, InfoRoundTripIsExact) {
    for (const char *text : {"[1]", "null", "{}", R"({"Logo":null})", R"({"ID":"1","Logo":"a.png","signin_radius":"250"})"}) {
        SCOPED_TRACE(text);
        const ChannelInfoModel m = ChannelInfoModel::fromJson(records_test_detail::j(text));
        // Logo is never null here, even when the input sends null or is no object at all.
        EXPECT_EQ(m.Logo.isNull(), false);
        EXPECT_EQ(ChannelInfoModel::fromJson(m.toJson()), m);
        EXPECT_EQ(ChannelInfoModel::fromJson(m.toJson()).toJson(), m.toJson());
    }
}

TEST(ChannelRecords, ChannelsModelRoundTripAndFallbacks) {
    const ChannelsModel c = ChannelsModel::fromJson(
        records_test_detail::j(R"({"Role":"T","ChannelID":"501","SchoolName":"S","linkToUser":"9","count":"2","roleId":"2","roleDesc":"Teacher","Active":"1"})"));
    // The count was sent as the text "2" and is read as a number.
    EXPECT_EQ(c.count, 2);
    // The list_ fields were not sent; they are filled from roleId, roleDesc and linkToUser.
    EXPECT_EQ(c.list_roleId, "2");
    EXPECT_EQ(c.list_roleDesc, "Teacher");
    EXPECT_EQ(c.list_linkToUser, "9");
    EXPECT_EQ(c.Logo, "");
    EXPECT_EQ(ChannelsModel::fromJson(c.toJson()), c);
    EXPECT_EQ(c.toJson().size(), 13u);
    // ChannelID must be text: the number 501 throws, whereas UserModel turns a numeric ID into
    // text.
    EXPECT_THROW(ChannelsModel::fromJson(records_test_detail::j(R"({"ChannelID":501})")), std::runtime_error);
    // An unreadable count leaves the field without a value and does not fail the record.
    EXPECT_FALSE(ChannelsModel::fromJson(records_test_detail::j(R"({"ChannelID":"1","count":"x"})")).count.has_value());
    // A list skips the record that fails and keeps the others in order.
    const auto list = readList<ChannelsModel>(records_test_detail::j(R"([{"ChannelID":"1"},{"ChannelID":2},{"ChannelID":"3"}])"), "test", OnBadItem::Skip);
    // The middle record has a numeric ChannelID and throws, so three items give two. The assertion
    // stops the test before list[1] could be read out of range.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].ChannelID, "3");
}

TEST(ChannelRecords, JoinAndInfoRecords) {
    const JoinChannelsModal m = JoinChannelsModal::fromJson(records_test_detail::j(R"({"ID":7,"SchoolName":"S","StartDate":"2024-02-03 10:11:12"})"));
    EXPECT_EQ(m.ID, "7");
    // Only the day is written; the time 10:11:12 is dropped.
    EXPECT_EQ(m.toJson()["StartDate"], "2024-02-03");
    EXPECT_EQ(JoinChannelsModal::fromJson(m.toJson()).StartDate, m.StartDate);
    EXPECT_THROW(JoinChannelsModal::fromJson(records_test_detail::j(R"({"StartDate":"soon"})")), std::runtime_error);
    // A radius that is missing and one that cannot be read both give 700.
    EXPECT_EQ(ChannelInfoModel::fromJson(records_test_detail::j(R"({"ID":"1"})")).signin_radius, 700);
    EXPECT_EQ(ChannelInfoModel::fromJson(records_test_detail::j(R"({"signin_radius":"wide"})")).signin_radius, 700);
    EXPECT_EQ(ChannelInfoModel::fromJson(records_test_detail::j(R"({"signin_radius":"250","Private":{"a":1}})")).Private, records_test_detail::j(R"({"a":1})"));
}

// A date field reads the day a backend text names here, at a school two hours east of UTC: a
// time with a zone in local time, a plain date and a time without a zone as written.
TEST(ChannelRecords, DateFieldReadsTheLocalDay) {
    const testutil::LocalZone zone("Africa/Johannesburg");
    // At UTC+2, 23:30Z is 01:30 on the 4th, and 21:59:59.999Z is the last millisecond of the 3rd,
    // with 22:00Z exactly midnight. 20:00-05:00 is 01:00Z, so 03:00 on the 4th. The number
    // 20270103 is read digit by digit as year, month and day, which is why the column is Json and
    // not text.
    const struct {
        Json sent;
        const char *day;
    } cases[] = {
        {"2027-01-03T23:30:00Z", "2027-01-04"},
        {"2027-01-03T21:59:59.999Z", "2027-01-03"},
        {"2027-01-03T22:00:00Z", "2027-01-04"},
        {"2027-01-04T00:30:00+02:00", "2027-01-04"},
        {"2027-01-03T20:00:00-05:00", "2027-01-04"},
        {"2027-01-03 23:30:00", "2027-01-03"},
        {"2027-01-03", "2027-01-03"},
        {20270103, "2027-01-03"},
    };
    for (const auto &c : cases) {
        const Json in{{"ID", 7}, {"StartDate", c.sent}};
        const JoinChannelsModal m = JoinChannelsModal::fromJson(in);
        EXPECT_EQ(m.toJson()["StartDate"], c.day) << dumpJson(c.sent).constData();
        // The stored form is a plain day, so reading it again must not shift it by the zone.
        EXPECT_EQ(JoinChannelsModal::fromJson(m.toJson()).StartDate, m.StartDate) << dumpJson(c.sent).constData();
    }
    // A zone given by name after the time is refused; the readable day in front of it is not used.
    EXPECT_THROW(JoinChannelsModal::fromJson(records_test_detail::j(R"({"StartDate":"2027-01-03 23:30 SAST"})")), std::runtime_error);
}

TEST(ChannelRecords, MenuModelReadsIconAndChildren) {
    const MenuModel m = MenuModel::fromJson(records_test_detail::j(R"({"ID":3,"Naam":"Admin","icon_int":"59530","displayMenu":[{"Naam":"Users"}]})"));
    EXPECT_EQ(m.ID, "3");
    EXPECT_EQ(m.icon_int, 59530);
    ASSERT_EQ(m.displayMenu.size(), 1);
    // A child without an icon gets 58055, while an icon that is sent but unreadable has no value
    // at all.
    EXPECT_EQ(m.displayMenu[0].icon_int, 58055);
    EXPECT_EQ(m.displayMenu[0].override_, "0");
    EXPECT_FALSE(MenuModel::fromJson(records_test_detail::j(R"({"icon_int":"x"})")).icon_int.has_value());
    EXPECT_EQ(MenuModel::fromJson(m.toJson()), m);
}

// Each per-child list of a parent is parallel to "LIDs": an empty piece is a child without that
// value and keeps its place; a list that does not line up with the ids drops its empty pieces.
TEST(ParentsDetailsRecord, PerChildListsKeepTheirPositions) {
    // Three ids and "A101,,A103" give three pieces, so the empty one stays. ",A102," also splits
    // into three and keeps both its empty ends, but "A101,,A103," makes four, and there only the
    // closing one goes. An empty text gives an empty list, not a list with one empty entry.
    const struct {
        const char *lids, *numbers;
        QStringList expected;
    } cases[] = {
        {"101,102,103", "A101,,A103", {"A101", "", "A103"}},
        {"101,102,103", ",A102,", {"", "A102", ""}},
        {"101,102,103", "A101,,A103,", {"A101", "", "A103"}}, // each entry closed by a comma
        {"5001,5002", "SHS5001,,SHS5002", {"SHS5001", "SHS5002"}}, // three pieces for two children
        {"101,102", "", {}},
        {"", "A101,,A103", {"A101", "A103"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lids) + " / " + c.numbers);
        const ParentsDetailsModel p = ParentsDetailsModel::fromJson(Json{{"LIDs", c.lids}, {"Toelatingsnommers", c.numbers}});
        EXPECT_EQ(p.Toelatingsnommers, c.expected);
    }
    const ParentsDetailsModel p = ParentsDetailsModel::fromJson(
        Json{{"LIDs", "101,102"}, {"learnerNames", "Anna,Ben"}, {"medical_aid_names", ",Bonitas"}, {"medical_aid_numbers", ",BN77"},
             {"medical_aid_contact_names", "Dr Ndlovu,"}, {"house_doctor_numbers", "0215550101"}});
    EXPECT_EQ(p.LIDs, QStringList({"101", "102"}));
    EXPECT_EQ(p.medical_aid_names, QStringList({"", "Bonitas"}));
    EXPECT_EQ(p.medical_aid_numbers, QStringList({"", "BN77"}));
    EXPECT_EQ(p.medical_aid_contact_names, QStringList({"Dr Ndlovu", ""}));
    // One number for two children does not line up with the ids, but it has no empty piece to drop
    // and stays as a single entry.
    EXPECT_EQ(p.house_doctor_numbers, QStringList({"0215550101"}));
    // Holds only if the stored form keeps the empty places; otherwise the second child's values
    // would move to the first.
    EXPECT_EQ(ParentsDetailsModel::fromJson(p.toJson()), p);
}
