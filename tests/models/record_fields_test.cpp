// Reading a record's fields through its table of field keys (the map's keys walked once) gives
// what looking each field's keys up in the map gives, field by field: the same value (the very
// same one), or null for none.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "models/channels/join_channels_modal.h"
#include "models/learners/learners_modal.h"
#include "models/news/news_model.h"
#include "models/record_fields.h"

namespace record_fields_test_detail {
// Keys that share their length and first, middle and last letters (they meet in the index).
std::vector<std::string> alike(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("k" + std::string(1, char('a' + i % 26)) + std::to_string(100 + i) + "m" + std::to_string(100 + i) + "z");
    return out;
}

Json withFiller(Json j, int filler) {
    for (int i = 0; i < filler; ++i)
        j["filler" + std::to_string(i)] = i;
    return j;
}
} // namespace record_fields_test_detail

TEST(RecordFieldKeys, FieldsReadAsLookingEachKeyUpReadsThem) {
    using namespace record_fields_test_detail;
    const std::vector<FieldSpec> fields = {
        {"ID", As::Text, {}},
        {"id", As::Text, {}},
        {"Name", As::Text, {.prefer = "FullName"}},
        {"Race", As::Text, {.prefer = "SAMS_Race"}},
        {"Grade", As::Text, {.fallback = "Graad"}},
        {"Missing", As::Text, {.absent = "none"}},
        {"", As::Text, {}},
        {"Nulled", As::Text, {.absent = 0}},
        {"kx100m100z", As::Text, {}},
        {"kb101m101z", As::Text, {}},
        {"kz125m125z", As::Text, {}},
    };
    Json dup = withFiller(Json{{"ID", "first"}}, 10);
    // A map holding a key twice (a map can be made so): the first one is the key's value.
    static_cast<std::vector<std::pair<const std::string, Json>> &>(dup.get_ref<Json::object_t &>()).emplace_back("ID", "second");
    Json colliding = Json::object();
    for (const std::string &k : alike(40))
        colliding[k] = k;
    Json big = withFiller(Json{{"ID", 7}, {"FullName", "Big"}}, 200); // more keys than the index holds inline
    const std::vector<std::pair<const char *, Json>> cases = {
        {"plain", withFiller(Json{{"ID", "1"}, {"id", "2"}, {"Name", "Ann"}, {"Race", "R"}, {"Grade", "9"}}, 4)},
        {"preferred keys present", withFiller(Json{{"Name", "Ann"}, {"FullName", "Ann Lee"}, {"Race", "R"}, {"SAMS_Race", "S"}}, 6)},
        {"preferred keys null", withFiller(Json{{"Name", "Ann"}, {"FullName", nullptr}, {"SAMS_Race", nullptr}}, 6)},
        {"preferred only", withFiller(Json{{"FullName", "Ann Lee"}, {"SAMS_Race", "S"}}, 6)},
        {"fallback", withFiller(Json{{"Graad", "10"}}, 8)},
        {"fallback under a null key", withFiller(Json{{"Grade", nullptr}, {"Graad", "10"}}, 8)},
        {"keys differing in case only", withFiller(Json{{"iD", "x"}, {"Id", "y"}, {"NAME", "z"}}, 8)},
        {"empty key and nulls", withFiller(Json{{"", "blank"}, {"Nulled", nullptr}, {"Missing", nullptr}}, 8)},
        {"a key twice", dup},
        {"keys alike", colliding},
        {"many keys", big},
        {"parsed with a key twice", parseJson(R"({"ID":"a","f1":1,"f2":2,"f3":3,"f4":4,"f5":5,"f6":6,"f7":7,"ID":"b"})")},
        {"few keys", Json{{"id", 1}, {"FullName", "A"}}},
        {"empty map", Json::object()},
        {"a list", Json::array({"ID", "Name"})},
        {"null", Json()},
        {"a text", Json("ID")},
    };
    const record_rules::FieldKeys keys(fields);
    for (const auto &[name, object] : cases) {
        std::vector<const Json *> found(size_t(keys.size()), &object); // find() clears what it does not note
        keys.find(object, found.data());
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldSpec &f = fields[i];
            const Json &walked = record_rules::valueOf(object, f);
            const Json &noted = keys.valueOf(found.data(), i, f);
            if (walked.is_null())
                EXPECT_TRUE(noted.is_null()) << name << ", " << f.key;
            else
                EXPECT_EQ(&noted, &walked) << name << ", " << f.key;
        }
    }
}

namespace record_fields_test_detail {
struct Numbers {
    qint64 id = 0;
    qint64 days = 30;
    double rate = 15.0;
    double amount = 0;
};

const RecordFields<Numbers> &numberFields() {
    static const RecordFields<Numbers> table("Numbers", NotAMap::Throw, {
        {"id", &Numbers::id, As::Whole},
        {"days", &Numbers::days, As::Whole, {.absent = 30}},
        {"rate", &Numbers::rate, As::Real, {.absent = 15}},
        {"amount", &Numbers::amount, As::Real},
    });
    return table;
}
} // namespace record_fields_test_detail

// The lenient number rules read a value that spells no number as the field's default (the
// member's initializer without one), not as 0: 0 days of payment terms, or 0% VAT, is a wrong
// figure. A whole number past 64 bits refuses the record: held as the largest id it names
// another record.
TEST(RecordFieldRules, LenientNumbersThatDoNotReadGiveTheDefault) {
    using namespace record_fields_test_detail;
    struct Case {
        Json value;
        qint64 days;   // read into "days" (default 30)
        double rate;   // read into "rate" (default 15)
        bool refused;  // "days" refuses the record
    };
    const Case cases[] = {
        {"NaN", 30, 15, false},           {"thirty", 30, 15, false},     {"", 30, 15, false},
        {true, 30, 15, false},            {Json::array(), 30, 15, false}, {Json{{"v", 5}}, 30, 15, false},
        {"1e300", 30, 15, false},         {0, 0, 0, false},               {"0", 0, 0, false},
        {"12", 12, 12, false},            {12.7, 12, 12.7, false},        {"R 1,234.50", 1234, 1234.5, false},
        {1e300, 0, 1e300, true},          {-1e300, 0, -1e300, true},      {Json(std::numeric_limits<quint64>::max()), 0, 18446744073709551615.0, true},
        {"99999999999999999999", 0, 99999999999999999999.0, true},
    };
    for (const Case &c : cases) {
        const std::string what = c.value.dump();
        Json j = Json::object();
        j["days"] = c.value;
        j["rate"] = c.value;
        if (c.refused) {
            EXPECT_THROW(numberFields().read(j), RecordError) << what;
            j.erase("days");
        } else {
            EXPECT_EQ(numberFields().read(j).days, c.days) << what;
        }
        EXPECT_EQ(numberFields().read(j).rate, c.rate) << what;
    }
    // Without a default the initializer stands; past 64 bits an id is refused like the others.
    EXPECT_EQ(numberFields().read(Json{{"id", "x"}, {"amount", "x"}}).id, 0);
    EXPECT_EQ(numberFields().read(Json{{"id", "x"}, {"amount", "x"}}).amount, 0.0);
    EXPECT_EQ(numberFields().read(Json{{"id", 9223372036854775807LL}}).id, std::numeric_limits<qint64>::max());
    EXPECT_THROW(numberFields().read(Json{{"id", 1e300}}), RecordError);
}

// The zero date a database sends for a date never set refused the record like a date that does
// not read: one learner sent with "startTime" "0000-00-00 00:00:00" failed the whole class list,
// and an article with that "expire_date" was left out of the news. It is no date, as an empty
// text is; a zero day with a time of day, and any other unreadable date, still refuse.
TEST(RecordFieldRules, TheZeroDateIsNoDate) {
    struct Case {
        Json value;
        bool refused;
    };
    const Case cases[] = {
        {"0000-00-00 00:00:00", false}, {"0000-00-00", false},           {"0000-00-00T00:00:00.000", false},
        {" 0000-00-00 00:00 ", false},  {"", false},                      {"0000-00-00 07:45:00", true},
        {"0000-01-01x", true},          {"yesterday", true},
    };
    for (const Case &c : cases) {
        const std::string what = c.value.dump();
        const Json learner{{"ID", "7003"}, {"Name", "Thandi"}, {"startTime", c.value}, {"endTime", c.value}};
        const Json article{{"id", "41"}, {"title", "Sports day"}, {"message", "Bring a hat"}, {"date", "2026-12-20"}, {"expire_date", c.value}};
        if (c.refused) {
            EXPECT_THROW(LearnersModal::fromJson(learner), RecordError) << what;
            EXPECT_THROW(NewsModel::fromJson(article), RecordError) << what;
            continue;
        }
        const LearnersModal l = LearnersModal::fromJson(learner);
        EXPECT_FALSE(l.startTime.isValid()) << what;
        EXPECT_FALSE(l.endTime.isValid()) << what;
        EXPECT_EQ(l.id, "7003") << what;
        EXPECT_FALSE(NewsModel::fromJson(article).expiresOn.isValid()) << what;
    }
    // A school to join whose start date is the zero date was left out of the schools offered.
    for (const char *zero : {"0000-00-00", "0000-00-00 00:00:00"}) {
        const JoinChannelsModal school = JoinChannelsModal::fromJson(Json{{"ID", "501"}, {"SchoolName", "Sample High"}, {"StartDate", zero}});
        EXPECT_EQ(school.StartDate, std::nullopt) << zero;
        EXPECT_EQ(school.toJson()["StartDate"], Json()) << zero;
    }
    EXPECT_THROW(JoinChannelsModal::fromJson(Json{{"ID", "501"}, {"StartDate", "0000-00-00 08:00:00"}}), RecordError);
    // A list holding such a learner is read whole.
    const Json list = Json::array({Json{{"ID", "7001"}, {"startTime", "2026-03-02 07:45:00"}}, Json{{"ID", "7002"}, {"startTime", "0000-00-00 00:00:00"}}});
    EXPECT_EQ(readList<LearnersModal>(list, "learners", OnBadItem::Fail).size(), 2);
}
