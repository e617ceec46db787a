// Role, CPTD and school-settings records.
#include <gtest/gtest.h>

#include "core/json.h"
#include "models/channels/channel_settings_model.h"
#include "models/identity/cptd_model.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/roles_model.h"
#include "models/record_fields.h"

namespace identity2_records_detail {
// Parses a literal exactly as written, so a case can set a quoted "4" against a bare 4, which is
// the difference many checks below turn on.
Json rj(const char *text) { return parseJson(QByteArray(text)); }
} // namespace identity2_records_detail

using namespace identity2_records_detail;

TEST(RoleRecords, RequestReadsTextsOnlyAndRoundTrips) {
    // Nine known keys plus "extra", whose number is ignored because the reader does not know that
    // key; the size of 9 below shows it is not written back either.
    const RolesModel r = RolesModel::fromJson(rj(
        R"({"RolDesc":"Teacher","RoleID":"2","uPermissionID":"77","UID":"5","Name":"Ann","Surname":"Lee","Email":"a@x","Status":"0","canRequest":"1","extra":3})"));
    EXPECT_EQ(r.uPermissionID, "77");
    EXPECT_EQ(r.Status, "0");
    const Json out = r.toJson();
    ASSERT_EQ(out.size(), 9u);
    // Sorted keys would put "Email" first, so this pins the written order as well as the content.
    EXPECT_EQ(out.begin().key(), "RolDesc");
    EXPECT_EQ(RolesModel::fromJson(out), r);
    EXPECT_TRUE(RolesModel::fromJson(rj(R"({"RoleID":"4"})")).Email.isEmpty());
    // A number where a text belongs fails the record, and the list that carried it.
    EXPECT_THROW(RolesModel::fromJson(rj(R"({"RoleID":4})")), std::runtime_error);
    // One bad item is enough: the first entry is valid, yet under OnBadItem::Fail the list throws
    // instead of returning it alone.
    EXPECT_THROW(readList<RolesModel>(rj(R"([{"RoleID":"1"},{"RoleID":2}])"), "test", OnBadItem::Fail), std::runtime_error);
}

TEST(RoleRecords, CatalogueTakesTextFormsAndBecomesARole) {
    // Unlike RolesModel, the catalogue turns 12, 3 and true into text. The absent typeC becomes ""
    // and is still written, hence five keys out for four in.
    const RolesAllModel c = RolesAllModel::fromJson(rj(R"({"ID":12,"RolDesc":"Parent","RoleID":3,"hide":true})"));
    EXPECT_EQ(c.ID, "12");
    EXPECT_EQ(c.RoleID, "3");
    EXPECT_EQ(c.hide, "true");
    EXPECT_EQ(c.typeC, "");
    EXPECT_EQ(c.toJson().size(), 5u);
    const RolesModel r = RolesModel::fromCatalogue(c);
    EXPECT_EQ(r.RolDesc, "Parent");
    EXPECT_EQ(r.RoleID, "3");
    EXPECT_TRUE(r.uPermissionID.isEmpty());
}

TEST(CptdRecord, DefaultsStrictTextsAndKeyOrder) {
    // A null description is accepted and reads as empty, whereas a number in a text field throws,
    // as the last two checks show.
    const CptdModel c = CptdModel::fromJson(rj(R"({"fullName":"T. Nkosi","status":"1","date":"2025-02-03","description":null})"));
    EXPECT_EQ(c.count, "0");
    EXPECT_EQ(c.ID, "");
    EXPECT_TRUE(c.description.isEmpty());
    const Json out = c.toJson();
    QStringList keys;
    for (auto it = out.begin(); it != out.end(); ++it)
        keys << QString::fromStdString(it.key());
    // All ten keys are written in this order, though the input held only four.
    EXPECT_EQ(keys.join(','), "fullName,RegKlas,description,option,count,tID,status,statusDesc,date,ID");
    EXPECT_EQ(CptdModel::fromJson(out), c);
    EXPECT_THROW(CptdModel::fromJson(rj(R"({"ID":5})")), std::runtime_error);
    EXPECT_THROW(CptdModel::fromJson(rj(R"({"count":2})")), std::runtime_error);
}

TEST(SchoolSettingsRecord, DefaultsAndLenientNumbers) {
    const ChannelSettingsModel s = ChannelSettingsModel::fromJson(
        rj(R"({"aID":9,"timeTableDays":"5","timeTablePeriods":"x","mediaReturnDays":14,"enableSms":"yes","enablePushNoti":"Yes",
               "breakPeriodesList":["3","6"],"amountWithQuote":[{"quote":"2","money":"5000"},{"quote":"many"},{}]})"));
    EXPECT_EQ(s.aID, "9");
    EXPECT_TRUE(s.byAmount.isNull());
    EXPECT_EQ(s.financialTID, "");
    EXPECT_EQ(s.timeTableDays, 5);
    EXPECT_EQ(s.timeTablePeriods, 0); // not a number: the default
    EXPECT_EQ(s.mediaReturnDays, 14);
    EXPECT_EQ(s.senior_grade_cutoff, 4);
    EXPECT_EQ(s.enableSms, false); // only "Yes" counts
    EXPECT_EQ(s.enablePushNoti, true);
    ASSERT_TRUE(s.amountWithQuote);
    // The entry with the unreadable quote keeps its place, so the indexes below match the input.
    ASSERT_EQ(s.amountWithQuote->size(), 3);
    EXPECT_EQ((*s.amountWithQuote)[0].money, 5000);
    EXPECT_FALSE((*s.amountWithQuote)[1].quote.has_value()); // unreadable: unset
    EXPECT_EQ((*s.amountWithQuote)[2].quote, 0);              // missing: 0
    const Json out = s.toJson();
    EXPECT_EQ(out.size(), 20u);
    // Output is normalised, not echoed: "5000" comes back as the number 5000, and "Yes" as true.
    EXPECT_EQ(out["amountWithQuote"][0], rj(R"({"quote":2,"money":5000})"));
    EXPECT_EQ(out["enablePushNoti"], true);
    // The leniency stops at this list, whose entries must be texts: a 1 fails the whole record.
    EXPECT_THROW(ChannelSettingsModel::fromJson(rj(R"({"breakPeriodesList":[1]})")), std::runtime_error);
    // A record made without data has nothing set, not even an empty band list.
    const ChannelSettingsModel blank;
    EXPECT_FALSE(blank.amountWithQuote.has_value());
    // The cutoff of 4 comes from fromJson, not from construction, so a blank record writes null.
    EXPECT_TRUE(blank.toJson()["senior_grade_cutoff"].is_null());
    EXPECT_TRUE(ChannelSettingsModel::fromJson(rj("{}")).amountWithQuote->isEmpty());
}
