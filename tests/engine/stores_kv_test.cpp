#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/console.h"
#include "kv_test_util.h"
#include "stores/kv_store.h"

namespace stores_kv_test {
class KvStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        KvStore::setFolder(dir.path());
    }
    void TearDown() override { KvStore::setFolder(parking.path()); }
    QTemporaryDir dir;
    QTemporaryDir parking;
};
} // namespace stores_kv_test

using stores_kv_test::KvStoreTest;

TEST_F(KvStoreTest, ValuesKeepTheirKindAndOrderAcrossReload) {
    auto &kv = KvStore::instance();
    ASSERT_TRUE(kv.setString("text", "42"));
    kv.setString("jsonText", R"({"a":1})");
    kv.setValue("object", Json{{"z", 1}, {"a", Json::array({1, "x"})}});
    kv.setInt("int", 7);
    kv.setDouble("double", 7.0);
    kv.setBool("flag", false);
    kv.setStringList("list", {"a", "b"});
    kv.reload();

    EXPECT_EQ(kv.keys(), (QStringList{"text", "jsonText", "object", "int", "double", "flag", "list"}));
    EXPECT_TRUE(kv.value("text").is_string());
    EXPECT_EQ(kv.getString("text"), "42");
    EXPECT_EQ(kv.getString("jsonText"), R"({"a":1})");
    EXPECT_TRUE(kv.value("object").is_object());
    EXPECT_EQ(dumpJson(kv.value("object")), R"({"z":1,"a":[1,"x"]})");
    EXPECT_TRUE(kv.value("int").is_number_integer());
    EXPECT_TRUE(kv.value("double").is_number_float());
    EXPECT_EQ(kv.integer("int"), 7);
    EXPECT_EQ(kv.integer("double"), std::nullopt); // 7.0 stays floating point
    EXPECT_EQ(kv.number("int"), 7.0);
    EXPECT_EQ(kv.boolean("flag"), false);
    EXPECT_EQ(kv.getStringList("list"), (QStringList{"a", "b"}));
    // Reading a key as another kind answers the fallback.
    EXPECT_EQ(kv.getString("int", "none"), "none");
    EXPECT_EQ(kv.getBool("text", true), true);
    EXPECT_TRUE(kv.value("missing").is_null());
    EXPECT_FALSE(kv.contains("missing"));
}

TEST_F(KvStoreTest, RemoveClearAndNullWriteDropKeysAndSignal) {
    auto &kv = KvStore::instance();
    QSignalSpy spy(&kv, &KvStore::changed);
    kv.setString("a", "1");
    kv.setString("b", "2");
    kv.setString("c", "3");
    kv.setString("c", "3"); // unchanged: no signal
    EXPECT_EQ(spy.count(), 3);
    kv.setValue("a", Json());
    kv.removeKeys({"b", "nope"});
    EXPECT_EQ(kv.keys(), QStringList{"c"});
    kv.reload();
    EXPECT_EQ(kv.keys(), QStringList{"c"});
    kv.clear();
    kv.reload();
    EXPECT_EQ(kv.size(), 0);
}

TEST_F(KvStoreTest, InterruptedSaveLeavesTheOldFileWhole) {
    auto &kv = KvStore::instance();
    ASSERT_TRUE(kv.setString("TOKEN", "old"));
    const QByteArray before = kvtest::storedText(kv);
    Console::Capture capture;
    KvStore::interruptNextSaveForTests();
    EXPECT_FALSE(kv.setString("TOKEN", "new"));
    EXPECT_TRUE(capture.contains("could not be saved"));
    EXPECT_EQ(kvtest::storedText(kv), before);
    EXPECT_EQ(kv.getString("TOKEN"), "new"); // kept for the run
    // The next change saves everything.
    ASSERT_TRUE(kv.setString("other", "x"));
    kv.reload();
    EXPECT_EQ(kv.getString("TOKEN"), "new");
    EXPECT_EQ(kv.getString("other"), "x");
}

TEST_F(KvStoreTest, FileIsOwnerOnly) {
    auto &kv = KvStore::instance();
    ASSERT_TRUE(kv.setString("k", "v"));
    EXPECT_EQ(QFile::permissions(kv.filePath()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(KvStoreTest, NamedStoresAreSeparateAndNamesAreChecked) {
    KvStore::instance().setString("k", "default");
    KvStore::named("preferences").setString("k", "prefs");
    EXPECT_EQ(KvStore::instance().getString("k"), "default");
    EXPECT_EQ(KvStore::named("preferences").getString("k"), "prefs");
    EXPECT_NE(KvStore::instance().filePath(), KvStore::named("preferences").filePath());
    EXPECT_THROW(KvStore::named("../evil"), std::invalid_argument);
    EXPECT_THROW(KvStore::named(""), std::invalid_argument);
}
