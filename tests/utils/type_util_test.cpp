#include <gtest/gtest.h>

#include <limits>

#include "core/console.h"
#include "test_util.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace type_util_test {
Json J(const char *text) { return parseJson(QByteArray(text)); }

struct IntCase {
    const char *json;
    qint64 toInt;
    std::optional<qint64> parseInt;
};

// A text reads as the number it spells, whole: one that only holds digits among other signs is no
// number, since keeping its digits would read another one ("12.7" as 127, "1e5" as 15).
TEST(TypeUtilTest, IntegerReadings) {
    const IntCase cases[] = {
        {"null", 0, std::nullopt},      {"7", 7, 7},           {"\"12.7\"", 12, 12}, {"12.7", 12, 12},
        {"-12.7", -12, -12},            {"\"1,234\"", 1234, 1234}, {"\"12-3\"", 0, std::nullopt}, {"\"-5\"", -5, -5},
        {"\"\"", 0, std::nullopt},      {"\"abc\"", 0, std::nullopt}, {"true", 0, std::nullopt},  {"[1]", 0, std::nullopt},
        {"\"R 300\"", 300, 300},        {"\"99999999999999999999\"", 0, std::nullopt},
        {"\"-12.7\"", -12, -12},        {"\" 42 \"", 42, 42},      {"\"+7\"", 7, 7},         {"\"R 1,500\"", 1500, 1500},
        {"\"1 250,50\"", 1250, 1250},   {"\"007\"", 7, 7},         {"\"12abc\"", 0, std::nullopt}, {"\"1e5\"", 0, std::nullopt},
        {"\"15%\"", 0, std::nullopt},   {"\"12.7.1\"", 0, std::nullopt}, {"\"1,23,4\"", 0, std::nullopt},
        {"\"2024-03-05\"", 0, std::nullopt}, {"\"-\"", 0, std::nullopt}, {"\"--5\"", 0, std::nullopt},
        {"\"-R-5\"", 0, std::nullopt},  {"\"Grade 10\"", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TypeUtil::toInt(J(c.json)), c.toInt) << c.json;
        EXPECT_EQ(TypeUtil::parseInt(J(c.json)), c.parseInt) << c.json;
    }
    EXPECT_EQ(TypeUtil::parseIntSafe(J("\"42\"")), 42);
    EXPECT_EQ(TypeUtil::parseIntSafe(J("\"4 2\"")), std::nullopt);
    EXPECT_EQ(TypeUtil::parseIntSafe(J("\"\"")), std::nullopt);
    EXPECT_EQ(TypeUtil::parseIntSafe(J("42")), std::nullopt);
}

// A number past 64 bits is told apart from the end of the range toInt holds it as, so an id that
// large is refused rather than read as the largest id; the range's own ends are in it.
TEST(TypeUtilTest, NumbersPast64BitsAreNoneInRange) {
    const std::tuple<const char *, bool, std::optional<qint64>> cases[] = {
        {"1e300", true, std::nullopt},  {"-1e300", true, std::nullopt}, {"18446744073709551615", true, std::nullopt},
        {"9.3e18", true, std::nullopt}, {"\"99999999999999999999\"", true, std::nullopt},
        {"\"-99,999,999,999,999,999,999\"", true, std::nullopt},
        {"9223372036854775807", false, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", false, std::numeric_limits<qint64>::min()},
        {"9.2e18", false, qint64(9200000000000000000)}, {"12.7", false, 12}, {"\"42\"", false, 42},
        {"\"NaN\"", false, std::nullopt}, {"\"1e300\"", false, std::nullopt}, {"null", false, std::nullopt},
        {"true", false, std::nullopt}, {"[1]", false, std::nullopt},
    };
    for (const auto &[json, past, inRange] : cases) {
        EXPECT_EQ(TypeUtil::pastInt64(J(json)), past) << json;
        EXPECT_EQ(TypeUtil::parseIntInRange(J(json)), inRange) << json;
    }
}

// Whole numbers are read as their text form would be: numbers directly, texts by their digits.
TEST(TypeUtilTest, WholeNumbersReadAsTheirTextForm) {
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"12", 12}, {"-12", -12}, {"0", 0}, {"\"12\"", 12}, {"\" 12 \"", 12}, {"\"-5\"", -5},
        {"9223372036854775807", std::numeric_limits<qint64>::max()}, {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"18446744073709551615", std::nullopt}, {"12.0", std::nullopt}, {"12.5", std::nullopt}, {"\"12.5\"", std::nullopt},
        {"\"\"", std::nullopt}, {"\"abc\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
        {"[12]", std::nullopt}, {"{\"a\": 1}", std::nullopt}, {"\"99999999999999999999\"", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        const Json v = J(json);
        EXPECT_EQ(TypeUtil::wholeNumber(v), expected) << json;
        bool ok = false;
        const qint64 viaText = TypeUtil::textForm(v).trimmed().toLongLong(&ok);
        EXPECT_EQ(TypeUtil::wholeNumber(v), ok ? std::optional<qint64>(viaText) : std::nullopt) << json;
    }
}

// The ids the classroom and chat actions send as numbers: a text that does not spell one of
// int's range is none, not 0 or its low bits.
TEST(TypeUtilTest, IntFromText) {
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"12", 12},           {" 12 ", 12},            {"-5", -5},             {"0", 0},
        {"", std::nullopt},   {"12abc", std::nullopt}, {"12.0", std::nullopt}, {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, {"4294967297", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TypeUtil::intFromText(QString::fromUtf8(text)), expected) << text;
}

TEST(TypeUtilTest, RealReadings) {
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"null", std::nullopt},   {"1.5", 1.5},         {"3", 3.0},           {"\"R 1 234.50\"", 1234.5},
        {"\"1.2.3\"", std::nullopt}, {"\"-0.25\"", -0.25}, {"\"\"", std::nullopt}, {"false", std::nullopt},
        {"\"1-2\"", std::nullopt}, {"\".5\"", 0.5},
        {"\"1,234.5\"", 1234.5}, {"\"R -300.25\"", -300.25}, {"\"1 250,50\"", 1250.5}, {"\"99,5\"", 99.5},
        {"\" 0.125 \"", 0.125},  {"\"1.5e3\"", std::nullopt}, {"\"12abc\"", std::nullopt}, {"\"15%\"", std::nullopt},
        {"\"1.234,50\"", std::nullopt}, {"\"R\"", std::nullopt}, {"\"12 34\"", std::nullopt}, {"\"USD 5\"", std::nullopt},
    };
    for (const auto &[json, expected] : cases) {
        EXPECT_EQ(TypeUtil::parseDouble(J(json)), expected) << json;
        EXPECT_DOUBLE_EQ(TypeUtil::toDouble(J(json)), expected.value_or(0.0)) << json;
    }
}

TEST(TypeUtilTest, TruthReadings) {
    const std::tuple<const char *, bool, std::optional<bool>> cases[] = {
        {"null", false, std::nullopt},    {"true", true, true},        {"false", false, false},
        {"\"TRUE\"", true, true},         {"\"1\"", true, true},       {"\"0\"", false, false},
        {"\"False\"", false, false},      {"\"yes\"", false, std::nullopt}, {"2", true, true},
        {"0", false, false},              {"0.0", false, false},       {"{}", false, std::nullopt},
    };
    for (const auto &[json, toBool, parseBool] : cases) {
        EXPECT_EQ(TypeUtil::toBool(J(json)), toBool) << json;
        EXPECT_EQ(TypeUtil::parseBool(J(json)), parseBool) << json;
    }
}

TEST(TypeUtilTest, DateTimes) {
    auto d = TypeUtil::parseDateTime(J("\"2024-03-05 07:08:09\""));
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::LocalTime));
    d = TypeUtil::parseDateTime(J("\"2024-03-05\""));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->date(), QDate(2024, 3, 5));
    d = TypeUtil::parseDateTime(J("\"2024-03-05T10:00:00.250+02:00\""));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->toUTC(), QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0, 250), Qt::UTC));
    for (const char *bad : {"\"05/03/2024\"", "\"2024-13-01\"", "\"\"", "12", "null", "\"2024-02-30\""})
        EXPECT_FALSE(TypeUtil::parseDateTime(J(bad))) << bad;
}

// The day a backend date or time names is the day here: a time in UTC late in the evening is
// already the next day at UTC+2; a plain date, and a time without a zone, stay as written.
TEST(TypeUtilTest, DayOfAMomentIsTheLocalDay) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const struct {
        const char *text;
        QDate day;
    } cases[] = {
        {"2027-01-03", QDate(2027, 1, 3)},
        {" 2027-01-03 ", QDate(2027, 1, 3)},
        {"2027-01-03 23:30:00", QDate(2027, 1, 3)},         // no zone: the school's own time
        {"2027-01-03T23:59:59", QDate(2027, 1, 3)},
        {"2027-01-03T21:59:59.999Z", QDate(2027, 1, 3)},    // 23:59:59 here
        {"2027-01-03T22:00:00Z", QDate(2027, 1, 4)},        // midnight here
        {"2027-01-03T23:30:00Z", QDate(2027, 1, 4)},
        {"2026-12-31T22:30:00.000000Z", QDate(2027, 1, 1)}, // into the next year
        {"2027-01-04T00:30:00+02:00", QDate(2027, 1, 4)},
        {"2027-01-03T23:30:00-05:00", QDate(2027, 1, 4)},   // 06:30 here
        {"2027-01-04T01:00:00+05:00", QDate(2027, 1, 3)},   // 22:00 here, the day before
        {"2027-01-03 23:30 SAST", QDate(2027, 1, 3)},       // unreadable after its date: that date
        {"2027-13-03", QDate()},
        {"03/01/2027", QDate()},
        {"", QDate()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypeUtil::dayOf(QString::fromLatin1(c.text)), c.day) << c.text;
    const testutil::LocalZone utc("Etc/UTC");
    EXPECT_EQ(TypeUtil::dayOf(QStringLiteral("2027-01-03T23:30:00Z")), QDate(2027, 1, 3));
}

TEST(TypeUtilTest, Texts) {
    EXPECT_EQ(TypeUtil::toStr(J("\"\""), QStringLiteral("n/a")), "n/a");
    EXPECT_EQ(TypeUtil::toStr(J("\"\"")), "");
    EXPECT_EQ(TypeUtil::toStr(J("null")), "");
    EXPECT_EQ(TypeUtil::toStr(J("null"), QStringLiteral("x")), "x");
    EXPECT_EQ(TypeUtil::toStr(J("12")), "12");
    EXPECT_EQ(TypeUtil::toStr(J("3.0")), "3.0");
    EXPECT_EQ(TypeUtil::toStr(J("true")), "true");
    EXPECT_EQ(TypeUtil::convertToString(J("{\"a\":1,\"b\":[2]}")), "{\"a\":1,\"b\":[2]}");
    EXPECT_EQ(TypeUtil::convertToString(J("null")), "");
    EXPECT_EQ(TypeUtil::convertToString(J("1.5")), "1.5");
    EXPECT_EQ(TypeUtil::textForm(J("{\"a\":1,\"b\":[\"x\",null]}")), "{a: 1, b: [x, null]}");
}

TEST(TypeUtilTest, KeyEitherCase) {
    const Json j = J("{\"ID\": 5, \"name\": null}");
    EXPECT_EQ(TypeUtil::toInt(TypeUtil::field(j, {"id", "ID"})), 5);
    EXPECT_TRUE(TypeUtil::field(j, "missing").is_null());
    EXPECT_TRUE(TypeUtil::field(J("[1]"), "id").is_null());
}

TEST(TypeUtilTest, MapLists) {
    Console::Capture cap;
    EXPECT_EQ(TypeUtil::toMapList(J("[null, {\"a\":1}, 5]"), "L"), J("[{\"a\":1},{\"data\":5}]"));
    EXPECT_EQ(TypeUtil::toMapList(J("0"), "L"), Json::array());
    EXPECT_TRUE(cap.contains("L: Converting int 0 to empty array"));
    EXPECT_EQ(TypeUtil::toMapList(J("\"\""), "L"), Json::array());
    EXPECT_TRUE(cap.contains("L: Converting empty string to empty array"));
    EXPECT_EQ(TypeUtil::toMapList(J("null"), "L"), Json::array());
    EXPECT_TRUE(cap.contains("L: Null response received"));
    EXPECT_EQ(TypeUtil::toMapList(J("{\"a\":1}"), "L"), Json::array());
    EXPECT_TRUE(cap.contains("L: Expected List but got "));
}

// The conversion table of the gateway's fallback paths.
TEST(TypeUtilTest, EnsureCorrectType) {
    using K = ValueKind;
    const std::tuple<const char *, K, const char *> cases[] = {
        {"null", K::Bool, "false"},        {"null", K::MapList, "[]"},         {"null", K::StringList, "[]"},
        {"null", K::AnyList, "[]"},        {"null", K::Map, "{}"},             {"null", K::Int, "null"},
        {"null", K::Any, "null"},          {"true", K::Bool, "true"},          {"\"TRUE\"", K::Bool, "true"},
        {"\"1\"", K::Bool, "true"},        {"\"yes\"", K::Bool, "false"},      {"3", K::Bool, "true"},
        {"{\"success\":true}", K::Bool, "true"}, {"{\"success\":1}", K::Bool, "false"}, {"[1]", K::Bool, "false"},
        {"\"12.7\"", K::Int, "12"},       {"3.0", K::Int, "0"},               {"9", K::Int, "9"},
        {"[{\"a\":1}, 2]", K::MapList, "[{\"a\":1},{\"value\":2}]"}, {"{\"a\":1}", K::MapList, "[{\"a\":1}]"},
        {"\"x\"", K::MapList, "[]"},       {"5", K::MapList, "[]"},
        {"[\"a\", 1, {\"b\":2}, null]", K::StringList, "[\"a\",\"1\",\"{\\\"b\\\":2}\",\"\"]"},
        {"\"a\"", K::StringList, "[\"a\"]"}, {"{}", K::StringList, "[]"},
        {"[1]", K::AnyList, "[1]"},        {"true", K::AnyList, "[]"},         {"\"s\"", K::AnyList, "[\"s\"]"},
        {"{\"a\":1}", K::AnyList, "[{\"a\":1}]"},
        {"{\"a\":1}", K::Map, "{\"a\":1}"}, {"[]", K::Map, "{\"value\":[]}"}, {"\"s\"", K::Map, "{\"value\":\"s\"}"},
        {"7", K::Map, "{}"},               {"[1,\"x\"]", K::Any, "[1,\"x\"]"},
    };
    for (const auto &[in, kind, out] : cases)
        EXPECT_EQ(ensureCorrectType(J(in), kind), J(out)) << in << " kind " << int(kind);
}

struct Rec {
    int id = 0;
    static Rec fromJson(const Json &j) {
        if (!j.contains("id"))
            throw std::runtime_error("no id");
        return Rec{int(TypeUtil::toInt(j["id"]))};
    }
};

TEST(ServiceHelpersTest, ListHandler) {
    Console::Capture cap;
    auto handler = ServiceHelpers::listHandler(&Rec::fromJson, "getThings");
    auto list = handler(J("[{\"id\":\"3\"},{\"id\":4}]"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].id, 4);
    EXPECT_TRUE(handler(J("0")).isEmpty());
    EXPECT_TRUE(handler(J("\"\"")).isEmpty());
    EXPECT_FALSE(cap.contains("ServiceHelpers.listHandler error"));
    // One bad record empties the whole list.
    EXPECT_TRUE(handler(J("[{\"id\":1},{\"x\":2}]")).isEmpty());
    EXPECT_TRUE(cap.contains("ServiceHelpers.listHandler error in getThings: no id"));
}

// A list of maps is read in place; anything else goes through toMapList first. Both roads give
// the records toMapList's items give, in order, with one bad record emptying the list.
TEST(ServiceHelpersTest, ListsAreReadAsToMapListGivesThem) {
    struct Case {
        const char *reply;
        QList<int> ids;
    };
    const Case cases[] = {
        {"[{\"id\":1},{\"id\":\"2\"},{\"id\":3}]", {1, 2, 3}},
        {"[{\"id\":1},null,{\"id\":2}]", {1, 2}}, // nulls are left out
        {"[null]", {}},
        {"[]", {}},
        {"[{\"id\":1},5]", {}},         // 5 becomes {"data":5}, which has no id
        {"[{\"id\":1},{\"x\":2}]", {}}, // a record that cannot be read
        {"{\"id\":1}", {}},
        {"0", {}},
        {"null", {}},
    };
    auto ids = [](const QList<Rec> &list) {
        QList<int> out;
        for (const Rec &r : list)
            out << r.id;
        return out;
    };
    Console::Capture cap;
    auto handler = ServiceHelpers::listHandler(&Rec::fromJson, "getThings");
    for (const Case &c : cases) {
        const Json reply = J(c.reply);
        EXPECT_EQ(ids(ServiceHelpers::readReplyList<Rec>(reply, "getThings")), c.ids) << c.reply;
        EXPECT_EQ(ids(handler(reply)), c.ids) << c.reply;
        EXPECT_EQ(reply, J(c.reply)) << c.reply; // the reply itself is left as it was
    }
}

// A reply that is the backend's word for none (null, 0, "") is an empty list; one that is no list
// at all (a text, a map, a truth value, another number) or holds a record that cannot be read is
// no answer, never "none".
TEST(ServiceHelpersTest, AReplyThatIsNoListIsNotReadAsNone) {
    struct Case {
        const char *reply;
        std::optional<QList<int>> ids;
    };
    const Case cases[] = {
        {"[{\"id\":1},{\"id\":\"2\"}]", QList<int>{1, 2}},
        {"[]", QList<int>{}},
        {"null", QList<int>{}},
        {"0", QList<int>{}},
        {"\"\"", QList<int>{}},
        {"[{\"id\":1},{\"x\":2}]", std::nullopt},
        {"\"Database error\"", std::nullopt},
        {"{\"id\":1}", std::nullopt},
        {"{}", std::nullopt},
        {"true", std::nullopt},
        {"-1", std::nullopt},
    };
    Console::Capture cap;
    for (const Case &c : cases) {
        const std::optional<QList<Rec>> got = ServiceHelpers::tryReadReplyList<Rec>(J(c.reply), "getThings");
        ASSERT_EQ(got.has_value(), c.ids.has_value()) << c.reply;
        if (got) {
            QList<int> ids;
            for (const Rec &r : *got)
                ids << r.id;
            EXPECT_EQ(ids, *c.ids) << c.reply;
        }
    }
    EXPECT_TRUE(cap.contains("ServiceHelpers.listHandler error in getThings: the reply is a String, not a list"));
}

TEST(ApiErrorTest, TextForm) {
    ApiError e{"saveScore", "timeout", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))};
    EXPECT_EQ(e.toString(), "[2024-01-02 03:04:05.000] saveScore: timeout");
}
} // namespace type_util_test
