// The engine's JSON parse gives what the JSON library's own parser gives, for well-formed and
// broken texts alike: same values, same kinds of number, same failures.
#include <gtest/gtest.h>
#include <random>
#include <string>

#include "core/json.h"
#include "core/json_items.h"
#include "turn_watch.h"

namespace json_parse_test {
// The library's parser on the same bytes (no exceptions: a failure is "discarded").
std::optional<Json> libraryParse(const std::string &text) {
    Json out = Json::parse(text.begin(), text.end(), nullptr, false);
    if (out.is_discarded())
        return std::nullopt;
    return out;
}

// The value's kinds, node by node: a float read as an integer (or the reverse) differs here even
// where the printed forms agree. A whole zero is either kind ("-0" is signed for the library).
std::string kinds(const Json &j) {
    switch (j.type()) {
    case Json::value_t::object: {
        std::string out = "{";
        for (auto it = j.begin(); it != j.end(); ++it)
            out += it.key() + ":" + kinds(it.value()) + ",";
        return out + "}";
    }
    case Json::value_t::array: {
        std::string out = "[";
        for (const Json &item : j)
            out += kinds(item) + ",";
        return out + "]";
    }
    case Json::value_t::number_integer:
        return j.get<std::int64_t>() == 0 ? "0" : "i";
    case Json::value_t::number_unsigned:
        return j.get<std::uint64_t>() == 0 ? "0" : "u";
    case Json::value_t::number_float:
        return "f";
    default:
        return std::string(j.type_name()).substr(0, 1);
    }
}

// `fast`: the fast reader must take the text itself (well-formed replies never need the library).
void expectSameAsLibrary(const std::string &text, const std::string &label, bool fast = false) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    const std::optional<Json> ours = tryParseJson(bytes);
    const std::optional<Json> theirs = libraryParse(text);
    Json quick;
    const bool tookIt = json_detail::readFast(bytes, quick);
    if (fast) {
        EXPECT_TRUE(tookIt) << label << ": " << text.substr(0, 200);
    }
    if (tookIt) {
        ASSERT_TRUE(theirs) << label << ": the fast reader took what the library refuses: " << text.substr(0, 200);
        EXPECT_EQ(quick.dump(), theirs->dump()) << label;
    }
    ASSERT_EQ(ours.has_value(), theirs.has_value()) << label << ": " << text.substr(0, 200);
    if (!ours)
        return;
    EXPECT_EQ(ours->dump(), theirs->dump()) << label;
    EXPECT_EQ(kinds(*ours), kinds(*theirs)) << label << ": " << text.substr(0, 200);
}

// A random value with the shapes replies have: nested objects and lists, texts with escapes and
// non-ASCII letters, whole numbers of every size and sign, fractions.
Json randomValue(std::mt19937 &rng, int depth) {
    std::uniform_int_distribution<int> pick(0, depth > 3 ? 5 : 7);
    switch (pick(rng)) {
    case 0:
        return nullptr;
    case 1:
        return rng() % 2 == 0;
    case 2: {
        const std::int64_t values[] = {0, 1, -1, 42, -7, INT64_MAX, INT64_MIN, 9007199254740993};
        return values[rng() % 8];
    }
    case 3: {
        const std::uint64_t values[] = {UINT64_MAX, std::uint64_t(INT64_MAX) + 1, 18446744073709551000ull};
        return values[rng() % 3];
    }
    case 4: {
        const double values[] = {0.5, -2.25, 1e-300, 6.02214076e23, 3.0, -0.0, 0.1, 123456.789};
        return values[rng() % 8];
    }
    case 5: {
        const char *texts[] = {"", "plain", "quote \" and back\\slash", "tab\tnew\nline", "Zoë Steyn", "日本語", "emoji 😀",
                               "\x01\x1f control", "nul \0 inside"};
        const std::size_t i = rng() % 9;
        return i == 8 ? std::string("nul \0 inside", 12) : std::string(texts[i]);
    }
    case 6: {
        Json list = Json::array();
        for (int n = int(rng() % 5); n > 0; --n)
            list.push_back(randomValue(rng, depth + 1));
        return list;
    }
    default: {
        Json object = Json::object();
        const char *keys[] = {"id", "ID", "Name", "data", "success", "x", "ünï", ""};
        for (int n = int(rng() % 5); n > 0; --n)
            object[keys[rng() % 8]] = randomValue(rng, depth + 1);
        return object;
    }
    }
}
} // namespace json_parse_test

using namespace json_parse_test;

TEST(JsonParse, EdgeCasesReadAsTheLibraryReadsThem) {
    const std::string cases[] = {
        "", " ", "null", "true", "false", "0", "-1", "1.5e3", "1E+2", "-0.0", "0.1",
        // Integers at and past the ends of both 64-bit ranges.
        "18446744073709551615", "18446744073709551616", "9223372036854775807", "9223372036854775808",
        "-9223372036854775808", "-9223372036854775809", "1e400", "-1e400", "4.9e-324", "1e-400",
        // Texts: escapes, pairs, lone halves of a pair, bytes that are not UTF-8, controls.
        R"("\u00e9\n\t\/\\\"")", R"("\ud83d\ude00")", R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", "\"\xff\"",
        "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"a\x01\"", R"("\u0000")", "\"\xe2\x82\"",
        // Structure: duplicate keys, trailing text and commas, leading zeros, a byte-order mark.
        R"({"a":1,"a":2,"b":3})", R"({"a":{"x":1},"a":[2]})", "{} ", "{} x", "[1,]", "[1 2]", "{\"a\"}", "01", "1.", ".5",
        "[1,2", "\xEF\xBB\xBF{\"a\":1}", "{\"a\":1}\0", "[\"a\",\n  {\"b\" : null} ]", "NaN", "[-]", "\"unterminated",
    };
    for (const std::string &c : cases)
        expectSameAsLibrary(c, "case");
}

TEST(JsonParse, MinusZeroIsZero) {
    const std::optional<Json> v = tryParseJson("[-0]");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], Json(0));
    EXPECT_EQ(v->dump(), "[0]");
}

TEST(JsonParse, RandomTextsAndTheirDamagedCopiesReadAsTheLibraryReadsThem) {
    std::mt19937 rng(20261219);
    for (int round = 0; round < 400; ++round) {
        const std::string text = randomValue(rng, 0).dump(rng() % 3 == 0 ? 2 : -1);
        expectSameAsLibrary(text, "whole " + std::to_string(round), true);
        // Damaged copies: a byte changed, cut short, a byte dropped.
        std::string changed = text;
        changed[rng() % changed.size()] = "{}[],:\"\\x0-e\xff"[rng() % 14];
        expectSameAsLibrary(changed, "changed " + std::to_string(round));
        expectSameAsLibrary(text.substr(0, rng() % text.size()), "cut " + std::to_string(round));
        std::string dropped = text;
        dropped.erase(rng() % dropped.size(), 1);
        expectSameAsLibrary(dropped, "dropped " + std::to_string(round));
    }
}

TEST(JsonParse, LargeRepliesReadWhole) {
    // Larger than the parser kept per thread, then an ordinary one on the same thread again.
    QByteArray big = R"({"success":true,"data":[)";
    for (int i = 0; i < 12000; ++i)
        big += (i ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"name":"Learner )" + QByteArray::number(i) +
               R"(","note":")" + QByteArray(400, char('a' + i % 26)) + "\"}";
    big += "]}";
    ASSERT_GT(big.size(), 4 * 1024 * 1024);
    Json read;
    ASSERT_TRUE(json_detail::readFast(big, read));
    EXPECT_EQ(read["data"].size(), 12000u);
    EXPECT_EQ(read["data"][11999]["name"], "Learner 11999");
    EXPECT_EQ(parseJson(R"({"ok":[1,2,3]})")["ok"][2], 3);
}

// Replies keyed by id can hold tens of thousands of keys. Each key is placed without walking all
// the keys before it (50 000 took half a minute, 100 000 two), in both readers and on the way to a
// failure, and a key met again still keeps its first place and its last value.
TEST(JsonParse, ObjectsOfManyKeysReadQuicklyAndAsTheLibraryReadsThem) {
    const std::string bigInteger = R"(,"big":18446744073709551616)"; // the fast reader leaves it to the library
    std::string repeated = "{";
    for (int i = 0; i < 300; ++i)
        repeated += (i ? ",\"" : "\"") + std::to_string(i % 200) + "\":" + std::to_string(i);
    expectSameAsLibrary(repeated + "}", "repeated keys", true);
    expectSameAsLibrary(repeated + bigInteger + "}", "repeated keys, library reader");

    std::string many = "{";
    for (int i = 0; i < 50000; ++i)
        many += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
    const struct {
        const char *label;
        std::string tail;
        bool readable;
    } cases[] = {{"fast reader", "}", true}, {"library reader", bigInteger + "}", true}, {"malformed", ",}", false}};
    for (const auto &c : cases) {
        testutil::CpuStopwatch took; // this thread's own work: other programs' turns do not count
        took.start();
        const std::optional<Json> read = tryParseJson(QByteArray::fromStdString(many + c.tail));
        EXPECT_LT(took.elapsedMs(), testutil::stallBudgetMs(5000)) << c.label;
        ASSERT_EQ(read.has_value(), c.readable) << c.label;
        if (read) {
            EXPECT_EQ(read->size(), c.tail == "}" ? 50000u : 50001u) << c.label;
            EXPECT_EQ((*read)["49999"], 49999) << c.label;
            EXPECT_EQ(read->begin().key(), "0") << c.label;
        }
    }
}

namespace json_parse_test {
// What parseJsonApart gives for `text`, as one tree again: the kept part with the list put back
// under `key` from its items as forEach hands them (each copied, since the value is reused).
struct Apart {
    std::optional<Json> whole;
    bool keptApart = false;
};
Apart readApart(const std::string &text, const std::string &key) {
    std::shared_ptr<const JsonItems> list;
    Apart out;
    out.whole = tryParseJsonApart(QByteArray::fromStdString(text), key, list);
    out.keptApart = list != nullptr;
    if (list && out.whole) {
        EXPECT_FALSE(out.whole->contains(key)) << text.substr(0, 200);
        Json items = Json::array();
        list->forEach([&items](const Json &item) { items.push_back(item); });
        EXPECT_EQ(items.size(), list->size());
        (*out.whole)[key] = items;
    }
    return out;
}
} // namespace json_parse_test

// A list read apart, item by item into one reused value, gives the items the tree holds, whatever
// the items' keys, kinds and order from one item to the next; what is not a single list under
// the key (or a text the fast reader leaves to the library) is not kept apart.
TEST(JsonParse, AListReadApartHoldsWhatTheTreeHolds) {
    const struct {
        const char *text;
        bool apart;
    } cases[] = {
        // Items whose keys change, repeat within an item, grow and shrink, and change kind.
        {R"({"success":true,"messages":[{"a":1,"b":"x"},{"a":"long text past the short form","b":[1,2]},{"b":null,"a":{"c":3}},)"
         R"({"a":1,"a":"again","b":2},{"a":1},{"a":1,"b":"x","c":{"d":[{"e":"f"}]}},{},"text",7,null,[1,[2]],{"a":[]}],"n":3})",
         true},
        {R"({"messages":[]})", true},
        {R"({"messages":[{"a":1}],"messages":[{"a":2}]})", false}, // named twice: last value, first place
        {R"({"messages":{"a":1}})", false},
        {R"({"messages":null,"x":1})", false},
        {R"([{"messages":[1]}])", false},
        {R"({"other":[1]})", false},
        {R"({"messages":[1],"big":18446744073709551616})", false}, // the library's reader
        {"{\"messages\":[\"\xff\"]}", false},
        {R"({"messages":[{"a":1},)", false}, // malformed
    };
    for (const auto &c : cases) {
        const Apart read = readApart(c.text, "messages");
        const std::optional<Json> tree = libraryParse(c.text);
        EXPECT_EQ(read.keptApart, c.apart) << c.text;
        ASSERT_EQ(read.whole.has_value(), tree.has_value()) << c.text;
        if (tree) {
            // Order aside for the list put back at the end: compare member by member.
            EXPECT_EQ(read.whole->size(), tree->size()) << c.text;
            for (auto it = tree->begin(); tree->is_object() && it != tree->end(); ++it) {
                ASSERT_TRUE(read.whole->contains(it.key())) << c.text << " at " << it.key();
                const Json &ours = read.whole->at(it.key());
                EXPECT_EQ(kinds(ours) + ours.dump(), kinds(it.value()) + it.value().dump()) << c.text << " at " << it.key();
            }
            if (!tree->is_object()) {
                EXPECT_EQ(read.whole->dump(), tree->dump()) << c.text;
            }
        }
    }
    // Random lists of random items, and a list nested past the bound, which fails as the tree's would.
    std::mt19937 rng(20270102);
    for (int round = 0; round < 300; ++round) {
        Json list = Json::array();
        for (int n = int(rng() % 8); n > 0; --n)
            list.push_back(randomValue(rng, 1));
        const std::string text = Json{{"success", true}, {"messages", list}}.dump();
        const Apart read = readApart(text, "messages");
        const Json tree = libraryParse(text).value();
        ASSERT_TRUE(read.whole) << text;
        EXPECT_TRUE(read.keptApart) << text;
        EXPECT_EQ(kinds(read.whole->at("messages")), kinds(tree["messages"])) << text;
        EXPECT_EQ(read.whole->at("messages").dump(), tree["messages"].dump()) << text;
    }
    const std::string deep = R"({"messages":[)" + std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']') + "]}";
    std::shared_ptr<const JsonItems> list;
    EXPECT_FALSE(tryParseJsonApart(QByteArray::fromStdString(deep), "messages", list));
    EXPECT_EQ(list, nullptr);
    EXPECT_THROW(parseJsonApart(QByteArray::fromStdString(deep), "messages", list), std::runtime_error);
}
