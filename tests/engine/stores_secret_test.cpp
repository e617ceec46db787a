#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/console.h"
#include "core/settings.h"
#include "stores/secret_store.h"
#include "test_util.h"

namespace stores_secret_test {
int modeOf(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SecretStore::resetForTests();
        SecretStore::setFallbackFolder(dir.path() + "/secrets");
    }
    void TearDown() override {
        Settings::setOverride("secret_backend", {});
        SecretStore::resetForTests();
    }
    QTemporaryDir dir;
};
} // namespace stores_secret_test

using namespace stores_secret_test;

TEST_F(SecretStoreTest, FileFallbackWritesReadsAndDeletesOwnerOnly) {
    Settings::setOverride("secret_backend", "file");
    Console::Capture capture;
    EXPECT_TRUE(SecretStore::usingFileFallback());
    EXPECT_EQ(testutil::await(SecretStore::read("quorvale.cache.key.v1")), std::nullopt);
    ASSERT_TRUE(testutil::await(SecretStore::write("quorvale.cache.key.v1", "c2VjcmV0LWtleQ==")));
    ASSERT_TRUE(testutil::await(SecretStore::write("other", "two")));
    EXPECT_EQ(testutil::await(SecretStore::read("quorvale.cache.key.v1")), QString("c2VjcmV0LWtleQ=="));

    const QString file = SecretStore::fallbackFilePath();
    EXPECT_TRUE(file.startsWith(dir.path()));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(QFileInfo(file).absolutePath()), 0700);

    // Overwrite, then delete one entry; the other stays.
    ASSERT_TRUE(testutil::await(SecretStore::write("quorvale.cache.key.v1", "bmV3")));
    EXPECT_EQ(testutil::await(SecretStore::read("quorvale.cache.key.v1")), QString("bmV3"));
    EXPECT_TRUE(testutil::await(SecretStore::remove("quorvale.cache.key.v1")));
    EXPECT_TRUE(testutil::await(SecretStore::remove("never-stored")));
    EXPECT_EQ(testutil::await(SecretStore::read("quorvale.cache.key.v1")), std::nullopt);
    EXPECT_EQ(testutil::await(SecretStore::read("other")), QString("two"));
    EXPECT_EQ(modeOf(file), 0600);

    for (const QString &l : capture.lines())
        EXPECT_FALSE(l.contains("c2VjcmV0") || l.contains("bmV3")) << l.toStdString();
}

TEST_F(SecretStoreTest, LoosenedFileModeIsTightenedOnRead) {
    Settings::setOverride("secret_backend", "file");
    ASSERT_TRUE(testutil::await(SecretStore::write("k", "v")));
    QFile::setPermissions(SecretStore::fallbackFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_EQ(testutil::await(SecretStore::read("k")), QString("v"));
    EXPECT_EQ(modeOf(SecretStore::fallbackFilePath()), 0600);
}

TEST_F(SecretStoreTest, WithoutASecretServiceItFallsBackQuickly) {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present; not touching the real keyring";
    Console::Capture capture;
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(testutil::await(SecretStore::write("k", "v")));
    EXPECT_EQ(testutil::await(SecretStore::read("k")), QString("v"));
    EXPECT_LT(t.elapsed(), 8000);
    EXPECT_TRUE(SecretStore::usingFileFallback());
    EXPECT_TRUE(capture.contains("Secure storage unavailable"));
}
