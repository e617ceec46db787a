// Masking values for console lines and error reports.
#include <gtest/gtest.h>
#include <string>

#include "core/json.h"
#include "core/secret_mask.h"
#include "turn_watch.h"

// A value of tens of thousands of keys (a reply keyed by id) is masked in time growing with its
// size, not its square (30 000 keys took seconds with each walk), and keeps its keys in order.
TEST(SecretMask, ObjectsOfManyKeysAreMaskedQuicklyInTheirOrder) {
    constexpr int kKeys = 50000;
    Json value = Json::object();
    Json::object_t &members = value.get_ref<Json::object_t &>();
    for (int i = 0; i < kKeys; ++i)
        members.emplace_back("k" + std::to_string(i), i);
    members.emplace_back("password", "hunter2");
    members.emplace_back("Surname", "Mahlangu");

    const struct {
        const char *walk;
        Json (*run)(const Json &);
        Json password;
        Json surname;
    } walks[] = {{"maskValues", &SecretMask::maskValues, "***", "Mahlangu"},
                 {"maskForLog", &SecretMask::maskForLog, "***", "***"},
                 {"withoutSecrets", &SecretMask::withoutSecrets, nullptr, "Mahlangu"}};
    for (const auto &w : walks) {
        SCOPED_TRACE(w.walk);
        testutil::CpuStopwatch took; // this thread's own work: other programs' turns do not count
        took.start();
        const Json out = w.run(value);
        EXPECT_LT(took.elapsedMs(), testutil::stallBudgetMs(5000));
        ASSERT_EQ(out.size(), w.password.is_null() ? kKeys + 1u : kKeys + 2u);
        EXPECT_EQ(out.begin().key(), "k0");
        EXPECT_EQ(out["k49999"], 49999);
        EXPECT_EQ(out.value("password", Json()), w.password);
        EXPECT_EQ(out.get_ref<const Json::object_t &>().back().first, "Surname");
        EXPECT_EQ(out["Surname"], w.surname);
    }
}

// "Bearer" and "Basic" name an authorization scheme only before a credential: the word after
// them is masked when it looks like a token or base64 value, and prose stays as it is.
TEST(SecretMask, SchemeWordsMaskCredentialsNotProse) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        // Credentials: base64, tokens, JWTs, long values, any spelling of the scheme.
        {"auth BASIC dXNlcjpwYXNz", "auth BASIC ***"},
        {"basic YWxhZGRpbjpvcGVuc2VzYW1l, then", "basic ***, then"},
        {"sent Bearer eyJhbGciOi.x.y to host", "sent Bearer *** to host"},
        {"Bearer Q7Zx9Wv4Kp", "Bearer ***"},
        {"Bearer abc_def and Bearer a+b/c== done", "Bearer *** and Bearer *** done"},
        {"Bearer   9f86d081884c7d659a2feaa0c55ad015", "Bearer ***"},
        {"Bearer abcdefghijklmnopqrstuvwxyz", "Bearer ***"},
        {"Bearer tok-1234-abcd", "Bearer ***"},
        {"header Authorization: Basic info", "header Authorization: ***"},
        // Prose: plain words, numbers, hyphenated and abbreviated words.
        {"\U0001F4CB Basic info:", "\U0001F4CB Basic info:"},
        {"Basic Information", "Basic Information"},
        {"BASIC INFO, Basic Education. Basic well-known rules", "BASIC INFO, Basic Education. Basic well-known rules"},
        {"Bearer bonds, basic e.g. pay, Basic 2027 plan", "Bearer bonds, basic e.g. pay, Basic 2027 plan"},
        {"a plan that is Basic", "a plan that is Basic"},
        {"Basic characteristics of Bearer", "Basic characteristics of Bearer"},
        // A plain word beside a credential: only the credential goes.
        {"Basic info for Bearer eyJhbGciOi", "Basic info for Bearer ***"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecretMask::maskText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
