// Masking values for console lines and error reports.
#include <chrono>
#include <gtest/gtest.h>
#include <string>

#include "core/json.h"
#include "core/secret_mask.h"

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
        const auto start = std::chrono::steady_clock::now();
        const Json out = w.run(value);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_EQ(out.size(), w.password.is_null() ? kKeys + 1u : kKeys + 2u);
        EXPECT_EQ(out.begin().key(), "k0");
        EXPECT_EQ(out["k49999"], 49999);
        EXPECT_EQ(out.value("password", Json()), w.password);
        EXPECT_EQ(out.get_ref<const Json::object_t &>().back().first, "Surname");
        EXPECT_EQ(out["Surname"], w.surname);
    }
}
