#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/settings.h"
#include "kv_test_util.h"
#include "stores/box_cipher.h"
#include "stores/kv_store.h"
#include "stores/secret_store.h"
#include "test_util.h"

namespace stores_kv_secret_test {
const QString kToken = QStringLiteral("tok-Zq81-secret");

class KvSecretTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        KvStore::setFolder(dir.path());
    }
    void TearDown() override {
        KvStore::setFolder(parking.path());
        Settings::setOverride("secret_backend", {});
        Settings::setOverride("secret_timeout_ms", {});
        SecretStore::resetForTests();
    }
    // Every test gets a store of its own: stores live for the whole run.
    KvStore &store() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        auto &kv = fresh(QStringLiteral("secret_%1").arg(QString::fromLatin1(info->name())));
        kv.setSecretKeys({"TOKEN", "USER_MODEL"});
        return kv;
    }
    // A store as a new run finds it: a repeated test meets the store it used before, still
    // holding that run's data key.
    static KvStore &fresh(const QString &name) {
        auto &kv = KvStore::named(name);
        kv.forgetSecretsForTests();
        kv.reload();
        return kv;
    }
    static QByteArray bytesOf(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray key(char fill) { return QByteArray(32, fill); }
    QTemporaryDir dir;
    QTemporaryDir parking;
};
} // namespace stores_kv_secret_test

using stores_kv_secret_test::KvSecretTest;
using stores_kv_secret_test::kToken;

TEST_F(KvSecretTest, SecretValuesAreSealedOnDiskAndReadBackPlain) {
    auto &kv = store();
    Console::Capture capture;
    ASSERT_TRUE(kv.unlockSecretsWithKey(key('k')));
    ASSERT_TRUE(kv.setString("TOKEN", kToken));
    ASSERT_TRUE(kv.setValue("USER_MODEL", Json{{"name", "Ann"}, {"token", kToken}, {"id", 7}}));
    ASSERT_TRUE(kv.setString("lang", "en"));

    const QByteArray file = kvtest::storedText(kv);
    EXPECT_FALSE(file.contains(kToken.toUtf8()));
    EXPECT_FALSE(file.contains(R"("Ann")")); // quoted: Base64 has no quotes, but may spell Ann by chance
    EXPECT_TRUE(file.contains(R"("TOKEN":{"$sealed":")"));
    EXPECT_TRUE(file.contains(R"("lang":"en")")); // other keys stay plain

    kv.reload();
    EXPECT_EQ(kv.keys(), (QStringList{"TOKEN", "USER_MODEL", "lang"}));
    EXPECT_EQ(kv.getString("TOKEN"), kToken);
    EXPECT_EQ(dumpJson(kv.value("USER_MODEL")), QByteArray(R"({"name":"Ann","token":"tok-Zq81-secret","id":7})"));
    EXPECT_TRUE(kv.value("USER_MODEL")["id"].is_number_integer());
    for (const QString &l : capture.lines())
        EXPECT_FALSE(l.contains(kToken)) << l.toStdString();
}

TEST_F(KvSecretTest, WrongKeyOrChangedValueReadsAsAbsentAndIsKept) {
    struct Case {
        const char *name;
        bool tamper;
    };
    for (const Case &c : {Case{"wrong key", false}, Case{"changed on disk", true}}) {
        auto &kv = fresh(c.tamper ? "secret_tampered" : "secret_wrongkey");
        kv.setSecretKeys({"TOKEN"});
        ASSERT_TRUE(kv.unlockSecretsWithKey(key('a')));
        ASSERT_TRUE(kv.setString("TOKEN", kToken));
        ASSERT_TRUE(kv.setString("lang", "en"));
        QByteArray file = kvtest::storedText(kv);
        Console::Capture capture;
        if (c.tamper) {
            const int at = file.indexOf("$sealed\":\"") + 14;
            file[at] = file[at] == 'A' ? 'B' : 'A';
            ASSERT_TRUE(kvtest::writeStored(kv, file));
        } else {
            // Another run whose secret store answers another key.
            kv.setFolder(parking.path());
            kv.unlockSecretsWithKey(key('b'));
            ASSERT_TRUE(kvtest::writeStored(kv, file));
        }
        EXPECT_FALSE(kv.contains("TOKEN")) << c.name;
        EXPECT_EQ(kv.getString("TOKEN", "none"), "none") << c.name;
        EXPECT_EQ(kv.getString("lang"), "en") << c.name;
        EXPECT_TRUE(capture.contains("sealed value of \"TOKEN\" could not be opened")) << c.name;
        for (const QString &l : capture.lines())
            EXPECT_FALSE(l.contains("$sealed") || l.contains(kToken)) << l.toStdString();
        // The sealed value stays in the file through other changes; a new value replaces it.
        ASSERT_TRUE(kv.setString("lang", "fr"));
        EXPECT_TRUE(kvtest::storedText(kv).contains("\"TOKEN\":{\"$sealed\"")) << c.name;
        ASSERT_TRUE(kv.setString("TOKEN", "fresh"));
        kv.reload();
        EXPECT_EQ(kv.getString("TOKEN"), "fresh") << c.name;
        KvStore::setFolder(dir.path());
    }
}

TEST_F(KvSecretTest, PlainValueFromAnOlderFileIsSealedOnUnlock) {
    auto &kv = store();
    ASSERT_TRUE(kvtest::writeStored(kv, R"({"TOKEN":"tok-Zq81-secret","USER_MODEL":{"token":"tok-Zq81-secret"},"n":1})"));
    EXPECT_EQ(kv.getString("TOKEN"), kToken); // readable before unlock
    ASSERT_TRUE(kv.unlockSecretsWithKey(key('m')));
    const QByteArray file = kvtest::storedText(kv);
    EXPECT_FALSE(file.contains(kToken.toUtf8()));
    EXPECT_TRUE(file.contains(R"("n":1)"));
    kv.reload();
    EXPECT_EQ(kv.getString("TOKEN"), kToken);
    EXPECT_EQ(kv.value("USER_MODEL")["token"], kToken.toStdString());
}

TEST_F(KvSecretTest, BeforeUnlockSecretsStayInMemoryAndSealedOnesReadAsAbsent) {
    auto &kv = store();
    // A previous run left a sealed USER_MODEL.
    const auto sealed = BoxCipher::seal(key('p'), R"({"token":"old"})", "quorvale.kv:" + kv.name().toUtf8() + ":USER_MODEL");
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(kvtest::writeStored(kv, R"({"USER_MODEL":{"$sealed":")" + sealed->toBase64() + R"("}})"));

    EXPECT_FALSE(kv.contains("USER_MODEL"));
    EXPECT_FALSE(kv.setString("TOKEN", kToken)); // did not reach the disk
    EXPECT_EQ(kv.getString("TOKEN"), kToken);
    ASSERT_TRUE(kv.setString("lang", "en"));
    EXPECT_FALSE(kvtest::storedText(kv).contains("TOKEN"));
    EXPECT_TRUE(kvtest::storedText(kv).contains(sealed->toBase64())); // kept as it was

    QSignalSpy spy(&kv, &KvStore::changed);
    ASSERT_TRUE(kv.unlockSecretsWithKey(key('p')));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(kv.value("USER_MODEL")["token"], Json("old"));
    const QByteArray file = kvtest::storedText(kv);
    EXPECT_TRUE(file.contains(R"("TOKEN":{"$sealed")"));
    EXPECT_FALSE(file.contains(kToken.toUtf8()));
    kv.reload();
    EXPECT_EQ(kv.getString("TOKEN"), kToken);

    // Removing while locked takes the sealed value off the disk (sign-out before unlock).
    auto &locked = fresh("secret_locked");
    locked.setSecretKeys({"USER_MODEL"});
    ASSERT_TRUE(kvtest::writeStored(locked, R"({"USER_MODEL":{"$sealed":")" + sealed->toBase64() + R"("},"n":1})"));
    ASSERT_TRUE(locked.remove("USER_MODEL"));
    EXPECT_EQ(kvtest::storedText(locked), QByteArray(R"({"n":1})"));
}

TEST_F(KvSecretTest, UnlockReadsOrCreatesTheDataKeyInTheSecretStore) {
    SecretStore::resetForTests();
    SecretStore::setFallbackFolder(dir.path() + "/secrets");
    Settings::setOverride("secret_backend", "file");
    const QString name = QString::fromLatin1(KvStore::kDataKeyName);

    auto &kv = store();
    ASSERT_TRUE(testutil::await(kv.unlockSecrets()));
    const auto stored = testutil::await(SecretStore::read(name));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(QByteArray::fromBase64(stored->toLatin1()).size(), 32);
    ASSERT_TRUE(kv.setString("TOKEN", kToken));

    // Later unlocks (this store or another) find the same key; the value still opens.
    ASSERT_TRUE(testutil::await(fresh("secret_other").unlockSecrets()));
    ASSERT_TRUE(testutil::await(kv.unlockSecrets()));
    EXPECT_EQ(testutil::await(SecretStore::read(name)), stored);
    kv.reload();
    EXPECT_EQ(kv.getString("TOKEN"), kToken);
    EXPECT_FALSE(bytesOf(SecretStore::fallbackFilePath()).contains(kToken.toUtf8()));
}

// The secret service does not answer at start (a locked keyring waiting for its password): no new
// data key is made and nothing sealed is touched; the sealed sign-in reads as absent for the run
// and opens in a run where the service answers. Only an answer of "no key" makes a new one.
TEST_F(KvSecretTest, WithoutAnAnswerForTheDataKeyNoKeyIsMadeAndSealedValuesStay) {
    using Answer = SecretStore::FakeService::Answer;
    const QString name = QString::fromLatin1(KvStore::kDataKeyName);
    const QByteArray dataKey = key('d');
    const struct {
        const char *label;
        Answer answer;
        bool keyStored; // the service holds the data key
    } cases[] = {
        {"no answer in time", Answer::NoAnswerInTime, true},
        {"refused", Answer::Refused, true},
        {"answered: no such key", Answer::Normally, false},
    };
    for (const auto &c : cases) {
        SecretStore::FakeService service;
        service.answer = c.answer;
        if (c.keyStored)
            service.entries.insert(name, QString::fromLatin1(dataKey.toBase64()));
        SecretStore::resetForTests();
        SecretStore::setFallbackFolder(dir.path() + "/secrets-" + QString::number(int(c.answer)));
        Settings::setOverride("secret_timeout_ms", "50");
        SecretStore::setFakeServiceForTests(&service);

        // A previous run left the token sealed with the stored data key.
        auto &kv = fresh(QStringLiteral("secret_unanswered_%1").arg(int(c.answer)));
        kv.setSecretKeys({"TOKEN"});
        const auto sealed = BoxCipher::seal(dataKey, dumpJson(Json(kToken)), "quorvale.kv:" + kv.name().toUtf8() + ":TOKEN");
        ASSERT_TRUE(sealed);
        ASSERT_TRUE(kvtest::writeStored(kv, R"({"TOKEN":{"$sealed":")" + sealed->toBase64() + R"("},"lang":"en"})"));

        Console::Capture capture;
        const bool unlocked = testutil::await(kv.unlockSecrets());
        EXPECT_FALSE(kv.contains("TOKEN")) << c.label;
        EXPECT_EQ(kv.getString("lang"), "en") << c.label;
        EXPECT_TRUE(kvtest::storedText(kv).contains(sealed->toBase64())) << c.label;
        EXPECT_FALSE(SecretStore::usingFileFallback()) << c.label;
        EXPECT_FALSE(QFile::exists(SecretStore::fallbackFilePath())) << c.label;
        if (c.keyStored) {
            // Locked for the run: the stored key is as it was and the sealed token stays.
            EXPECT_FALSE(unlocked) << c.label;
            EXPECT_TRUE(kv.heldShut("TOKEN")) << c.label;
            EXPECT_FALSE(kv.heldShut("lang")) << c.label;
            EXPECT_EQ(service.entries.value(name), QString::fromLatin1(dataKey.toBase64())) << c.label;
            EXPECT_FALSE(capture.contains("making a new one")) << c.label;
            ASSERT_TRUE(kv.setString("lang", "fr"));
            EXPECT_TRUE(kvtest::storedText(kv).contains(sealed->toBase64())) << c.label;

            // A later run whose service answers opens it.
            service.answer = Answer::Normally;
            EXPECT_TRUE(testutil::await(kv.unlockSecrets())) << c.label;
            EXPECT_EQ(kv.getString("TOKEN"), kToken) << c.label;
            EXPECT_FALSE(kv.heldShut("TOKEN")) << c.label;
        } else {
            // The service said there is no key: a new one is made and stored, and the old sealed
            // value, which no key opens now, reads as absent.
            EXPECT_TRUE(unlocked) << c.label;
            EXPECT_FALSE(kv.heldShut("TOKEN")) << c.label;
            const auto made = QByteArray::fromBase64(service.entries.value(name).toLatin1());
            EXPECT_EQ(made.size(), 32) << c.label;
            EXPECT_NE(made, dataKey) << c.label;
            EXPECT_TRUE(capture.contains("data key is missing from secure storage; making a new one")) << c.label;
        }
        for (const QString &l : capture.lines())
            EXPECT_FALSE(l.contains(kToken)) << l.toStdString();
    }
}
