#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
        Settings::setOverride("secret_timeout_ms", {});
        SecretStore::resetForTests();
    }
    // A stand-in secret service holding `entries`, with a short time limit per job.
    void useFakeService(SecretStore::FakeService::Answer answer, QHash<QString, QString> entries = {}) {
        service.answer = answer;
        service.entries = std::move(entries);
        Settings::setOverride("secret_timeout_ms", "50");
        SecretStore::setFakeServiceForTests(&service);
    }
    QTemporaryDir dir;
    SecretStore::FakeService service;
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
    EXPECT_LT(t.elapsed(), testutil::scaledWaitMs(8000));
    EXPECT_TRUE(SecretStore::usingFileFallback());
    EXPECT_TRUE(capture.contains("Secure storage unavailable"));
}

// A service that is there but does not answer (a locked keyring waiting for its password) or
// refuses keeps its entries: the run does not turn to the file, and a read says it had no answer
// rather than "no such entry". Only a service without a backend sends the run to the file.
TEST_F(SecretStoreTest, NoAnswerOrRefusalIsNotNoEntryAndKeepsTheRunOffTheFile) {
    using Answer = SecretStore::FakeService::Answer;
    using Result = SecretStore::Lookup::Result;
    const struct {
        const char *label;
        Answer answer;
        Result result;
        bool toFile;
    } cases[] = {
        {"no answer in time", Answer::NoAnswerInTime, Result::NoAnswer, false},
        {"refused", Answer::Refused, Result::NoAnswer, false},
        {"no backend", Answer::NoBackend, Result::NoEntry, true},
    };
    for (const auto &c : cases) {
        SecretStore::resetForTests();
        SecretStore::setFallbackFolder(dir.path() + "/" + c.label);
        useFakeService(c.answer, {{"k", "in-keyring"}});
        const SecretStore::Lookup found = testutil::await(SecretStore::lookup("k"));
        EXPECT_EQ(found.result, c.result) << c.label;
        EXPECT_TRUE(found.value.isEmpty()) << c.label;
        EXPECT_EQ(SecretStore::usingFileFallback(), c.toFile) << c.label;
        EXPECT_EQ(testutil::await(SecretStore::write("other", "v")), c.toFile) << c.label;
        EXPECT_EQ(QFile::exists(SecretStore::fallbackFilePath()), c.toFile) << c.label;
        EXPECT_TRUE(service.entries == (QHash<QString, QString>{{"k", "in-keyring"}})) << c.label;

        // Once it answers again, the entries are where they were.
        service.answer = Answer::Normally;
        if (!c.toFile) {
            EXPECT_EQ(testutil::await(SecretStore::read("k")), QString("in-keyring")) << c.label;
            EXPECT_EQ(testutil::await(SecretStore::lookup("none")).result, Result::NoEntry) << c.label;
        }
    }
    // An entry kept in the file while the service was away still reads while it does not answer.
    SecretStore::resetForTests();
    SecretStore::setFallbackFolder(dir.path() + "/kept");
    Settings::setOverride("secret_backend", "file");
    ASSERT_TRUE(testutil::await(SecretStore::write("k", "in-file")));
    Settings::setOverride("secret_backend", {});
    useFakeService(Answer::NoAnswerInTime);
    const SecretStore::Lookup kept = testutil::await(SecretStore::lookup("k"));
    EXPECT_EQ(kept.result, Result::Found);
    EXPECT_EQ(kept.value, "in-file");
}

TEST_F(SecretStoreTest, AKeyIsMadeOnlyWhenTheStoreAnswersThatThereIsNone) {
    using Answer = SecretStore::FakeService::Answer;
    const QString name = "quorvale.test.key";
    Console::Capture capture;
    for (const Answer answer : {Answer::NoAnswerInTime, Answer::Refused}) {
        useFakeService(answer);
        const SecretStore::StoredKey none = testutil::await(SecretStore::readOrCreateKey(name, "Test key", true));
        EXPECT_TRUE(none.key.isEmpty());
        EXPECT_TRUE(none.noAnswer);
        EXPECT_TRUE(service.entries.isEmpty());
        EXPECT_EQ(service.jobs, 2); // asked twice, nothing written
        service.jobs = 0;
    }
    EXPECT_TRUE(capture.contains("Test key not read, the secure storage gave no answer; no new one made"));
    EXPECT_FALSE(capture.contains("making a new one"));

    // Answered "none": a key is made and stored; the next call finds it.
    service.answer = Answer::Normally;
    const SecretStore::StoredKey made = testutil::await(SecretStore::readOrCreateKey(name, "Test key", true));
    ASSERT_EQ(made.key.size(), 32);
    EXPECT_FALSE(made.noAnswer);
    EXPECT_EQ(service.entries.value(name), QString::fromLatin1(made.key.toBase64()));
    EXPECT_TRUE(capture.contains("Test key is missing from secure storage; making a new one"));
    EXPECT_EQ(testutil::await(SecretStore::readOrCreateKey(name, "Test key", true)).key, made.key);
    // A stored key that is no key is replaced.
    service.entries[name] = "c2hvcnQ=";
    const SecretStore::StoredKey replaced = testutil::await(SecretStore::readOrCreateKey(name, "Test key", false));
    ASSERT_EQ(replaced.key.size(), 32);
    EXPECT_NE(replaced.key, made.key);
    EXPECT_TRUE(capture.contains("Test key in secure storage is unusable; making a new one"));
    for (const QString &l : capture.lines())
        EXPECT_FALSE(l.contains(made.key.toBase64()) || l.contains(replaced.key.toBase64())) << l.toStdString();
}

// The file fallback holds every key of the run (the stores' data keys among them). A file that
// cannot be opened may hold them all: it is no answer, and nothing is made or written over it. A
// file that opens but cannot be read is kept aside before a new one is written.
TEST_F(SecretStoreTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    Settings::setOverride("secret_backend", "file");
    const QString file = SecretStore::fallbackFilePath();
    // Something in the file's place that does not open as one, whoever runs the test (a socket).
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(file);
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ::close(socket);
    const SecretStore::StoredKey none = testutil::await(SecretStore::readOrCreateKey("quorvale.test.key", "Test key", true));
    EXPECT_TRUE(none.key.isEmpty());
    EXPECT_TRUE(none.noAnswer);
    EXPECT_EQ(testutil::await(SecretStore::lookup("k")).result, SecretStore::Lookup::Result::NoAnswer);
    EXPECT_FALSE(testutil::await(SecretStore::write("k", "v")));
    EXPECT_FALSE(testutil::await(SecretStore::remove("k")));
    EXPECT_FALSE(QFileInfo(file).isFile());
    EXPECT_FALSE(QFile::exists(file + ".corrupt-1"));
    ASSERT_TRUE(QFile::remove(file));

    const QByteArray damaged = R"({"quorvale.kv.key.v1": "c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0MTI=", "quorvale.cache)";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    ASSERT_TRUE(testutil::await(SecretStore::write("k", "v")));
    EXPECT_EQ(testutil::await(SecretStore::read("k")), QString("v"));
    QFile aside(file + ".corrupt-1");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
}

// A folder where the file belongs holds no entries: kept aside whole (with what is in it), it does
// not leave the run without its keys, so what they seal is kept from this run on.
TEST_F(SecretStoreTest, AFolderInTheFilesPlaceIsKeptAsideAndTheKeyMade) {
    Settings::setOverride("secret_backend", "file");
    const QString file = SecretStore::fallbackFilePath();
    ASSERT_TRUE(QDir().mkpath(file));
    {
        QFile inside(file + "/notes.txt");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }
    Console::Capture capture;
    const SecretStore::StoredKey made = testutil::await(SecretStore::readOrCreateKey("quorvale.test.key", "Test key", true));
    ASSERT_EQ(made.key.size(), 32);
    EXPECT_FALSE(made.noAnswer);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(testutil::await(SecretStore::readOrCreateKey("quorvale.test.key", "Test key", true)).key, made.key);
    QFile inside(file + ".corrupt-1/notes.txt");
    ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
    EXPECT_EQ(inside.readAll(), "kept");
    EXPECT_TRUE(capture.contains("Secret file was a folder, not a file; kept it as secrets.json.corrupt-1"));
}
