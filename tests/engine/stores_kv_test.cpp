#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <functional>
#include <gtest/gtest.h>

#include "core/console.h"
#include "core/settings.h"
#include "kv_test_util.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "stores/secret_store.h"
#include "test_util.h"
#include "turn_watch.h"
#include "read_only_path.h"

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

// A file where a store's folder belongs (a zero-byte file a crash left, a file copied over it)
// is kept aside and the folder made, so what is stored there is kept instead of failing at
// every start.
TEST_F(KvStoreTest, AFileWhereAStoreFolderBelongsIsKeptAsideAndTheFolderMade) {
    const QString kvFolder = dir.path() + "/kv", boxFolder = dir.path() + "/boxes", secretFolder = dir.path() + "/secrets";
    const struct {
        const char *label;
        QString folder;
        std::function<bool()> storesAndReadsBack;
    } cases[] = {
        {"key-value store", kvFolder,
         [&] {
             KvStore::setFolder(kvFolder);
             auto &kv = KvStore::instance();
             const bool stored = kv.setString("kept", "yes");
             kv.reload();
             return stored && kv.getString("kept") == "yes";
         }},
        {"box database", boxFolder,
         [&] {
             BoxDb::resetForTests();
             BoxDb::init(boxFolder);
             BoxDb::openBox("pending")->put("kept", 1);
             BoxDb::closeAll();
             const bool read = BoxDb::openBox("pending")->get("kept") == Json(1);
             BoxDb::resetForTests();
             return read;
         }},
        {"secret file", secretFolder,
         [&] {
             SecretStore::resetForTests();
             Settings::setOverride("secret_backend", "file");
             SecretStore::setFallbackFolder(secretFolder);
             const bool stored = testutil::await(SecretStore::write("kept", "yes"));
             const bool read = testutil::await(SecretStore::read("kept")) == std::optional<QString>("yes");
             Settings::setOverride("secret_backend", {});
             SecretStore::resetForTests();
             return stored && read;
         }},
    };
    for (const QByteArray &left : {QByteArray(), QByteArray("left here")})
        for (const auto &c : cases) {
            const std::string what = std::string(c.label) + (left.isEmpty() ? ", empty file" : ", file with bytes");
            QDir(c.folder).removeRecursively();
            QFile::remove(c.folder + ".corrupt-1");
            {
                QFile f(c.folder);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << what;
                f.write(left);
            }
            Console::Capture capture;
            EXPECT_TRUE(c.storesAndReadsBack()) << what;
            EXPECT_TRUE(QFileInfo(c.folder).isDir()) << what;
            QFile aside(c.folder + ".corrupt-1");
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << what;
            EXPECT_EQ(aside.readAll(), left) << what;
            EXPECT_TRUE(capture.contains("was a file, not a folder; kept it as " + QFileInfo(aside).fileName())) << what;
        }
}

// A store file that cannot be written opens for reading: its values are read and kept, changes
// stay in memory for the run, and the store says so once, for the user to be told (as for a file
// that cannot be opened), instead of failing every write without a word.
TEST_F(KvStoreTest, AFileThatCannotBeWrittenIsReadAndSaidUnsavableOnce) {
    auto &kv = KvStore::instance();
    ASSERT_TRUE(kv.setString("TOKEN_OWNER", "u1"));
    kv.flush();
    EXPECT_FALSE(kv.takeUnsavableNotice());
    KvStore::setFolder(parking.path());
    kv.flush();
    const testutil::ReadOnlyPath readOnly(dir.path() + "/storage.db");
    if (!readOnly.held())
        GTEST_SKIP() << "the file cannot be made read-only here";
    Console::Capture capture;
    KvStore::setFolder(dir.path());
    EXPECT_EQ(kv.getString("TOKEN_OWNER"), "u1");
    EXPECT_TRUE(kv.takeUnsavableNotice());
    EXPECT_FALSE(kv.takeUnsavableNotice());
    EXPECT_TRUE(capture.contains("Key-value store \"storage\" cannot be written (" + dir.path() + "/storage.db is read-only)"));
    EXPECT_FALSE(kv.setString("other", "x"));
    EXPECT_EQ(kv.getString("other"), "x"); // kept for the run
    KvStore::setFolder(parking.path());
}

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

TEST_F(KvStoreTest, PrintedValuesAreStoredAsSetValueStoresThem) {
    // Each value goes in once through setValue and once with its printed form made elsewhere:
    // memory, signal, file and what a reload reads must be the same.
    const std::string big(3 * KvStore::kLargeValueBytes, 'x');
    const Json cases[] = {Json("short text"), Json(big + "\"quoted\\\" and \n"), Json{{"data", Json::array({1, "two", big})}},
                          Json(7), Json::array()};
    auto &kv = KvStore::instance();
    QSignalSpy spy(&kv, &KvStore::changed);
    int i = 0;
    for (const Json &value : cases) {
        const QString plain = QStringLiteral("plain%1").arg(i), printed = QStringLiteral("printed%1").arg(i);
        ++i;
        ASSERT_TRUE(kv.setValue(plain, value));
        Json moved = value;
        ASSERT_TRUE(kv.setPrintedValue(printed, std::move(moved), dumpJson(value)));
        EXPECT_EQ(kv.value(printed), value) << i;
        EXPECT_EQ(kv.value(printed).type(), value.type()) << i;
        // The same value again changes nothing and says nothing.
        const int before = int(spy.count());
        Json again = value;
        EXPECT_TRUE(kv.setPrintedValue(printed, std::move(again), dumpJson(value)));
        EXPECT_EQ(spy.count(), before) << i;
    }
    EXPECT_EQ(spy.count(), 2 * i);
    kv.flush();
    const auto rows = kvtest::storedRows(kv.filePath());
    ASSERT_EQ(rows.size(), size_t(2 * i));
    for (size_t r = 0; r < rows.size(); r += 2)
        EXPECT_EQ(rows[r].second, rows[r + 1].second) << rows[r].first.toStdString();
    kv.reload();
    i = 0;
    for (const Json &value : cases) {
        EXPECT_EQ(kv.value(QStringLiteral("printed%1").arg(i)), value) << i;
        ++i;
    }
    // Null removes the key, as setValue does.
    ASSERT_TRUE(kv.setPrintedValue(QStringLiteral("printed0"), Json(), "null"));
    EXPECT_FALSE(kv.contains(QStringLiteral("printed0")));
}

// A large value handed over for the one it replaces: stored and on the disk as setValue has it, in
// its place among the keys, the replaced value answered; an equal value, a small one and a first
// one change what setValue changes, and the value itself (or null) comes back.
TEST_F(KvStoreTest, AnExchangedValueIsStoredAsSetValueStoresItAndTheOldOneComesBack) {
    auto &kv = KvStore::instance();
    QSignalSpy spy(&kv, &KvStore::changed);
    const auto map = [](char fill) {
        Json m = Json::object();
        for (int i = 0; i < 2000; ++i)
            m["/p/" + std::to_string(i)] = std::string(40, fill);
        return m;
    };
    ASSERT_TRUE(kv.setValue("before", 1));
    EXPECT_TRUE(kv.exchangeValue("maps", map('a')).is_null()); // none before
    ASSERT_TRUE(kv.setValue("after", 2));
    Json b = map('b');
    const auto printed = std::make_shared<const Json>(b);
    EXPECT_EQ(kv.exchangeValue("maps", std::move(b), printed), map('a'));
    EXPECT_EQ(kv.value("maps"), map('b'));
    EXPECT_EQ(kv.exchangeValue("maps", map('b')), map('b')); // equal: nothing changes
    EXPECT_EQ(kv.exchangeValue("small", Json{{"x", 1}}), (Json{{"x", 1}}));
    EXPECT_EQ(spy.count(), 5);
    kv.flush();
    kv.reload();
    EXPECT_EQ(kv.keys(), (QStringList{"before", "maps", "after", "small"}));
    EXPECT_EQ(kv.value("maps"), map('b'));
    EXPECT_EQ(kv.value("small"), (Json{{"x", 1}}));
}

TEST_F(KvStoreTest, QueuedValuesAnswerBeforeTheDiskAndReachItInOrder) {
    auto &kv = KvStore::instance();
    const Json small = Json("[{\"message_id\":1}]"), big = Json(std::string(2 * KvStore::kLargeValueBytes, 'y'));
    // Stored as setValue stores them, each read back at once.
    ASSERT_TRUE(kv.setValue("plain", small));
    ASSERT_TRUE(kv.setValueQueued("queued", small));
    ASSERT_TRUE(kv.setValueQueued("big", big));
    EXPECT_EQ(kv.value("queued"), small);
    // Later changes follow them to the disk in the order made.
    ASSERT_TRUE(kv.setValueQueued("gone", small));
    ASSERT_TRUE(kv.remove("gone"));
    kv.flush();
    const auto rows = kvtest::storedRows(kv.filePath());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].second, rows[1].second);
    kv.reload();
    EXPECT_EQ(kv.keys(), (QStringList{"plain", "queued", "big"}));
    EXPECT_EQ(kv.value("big"), big);

    // A small value does not wait for the disk either: a write that fails answers true and is
    // said once it has failed, and the value stays for the run and goes with the next change.
    Console::Capture capture;
    KvStore::interruptNextSaveForTests();
    EXPECT_TRUE(kv.setValueQueued("queued", Json("[]")));
    EXPECT_FALSE(capture.contains("could not be saved"));
    kv.flush();
    EXPECT_TRUE(testutil::waitUntil([&] { return capture.contains("could not be saved"); }));
    EXPECT_EQ(kv.value("queued"), Json("[]"));
    ASSERT_TRUE(kv.setString("other", "x"));
    kv.reload();
    EXPECT_EQ(kv.value("queued"), Json("[]"));
}

namespace stores_kv_test {
// A store file as the program has long written it: the one table and format version 1, each
// value its printed JSON.
bool writeStoreFile(const QString &path, const std::vector<std::pair<std::string, QByteArray>> &rows) {
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db,
                           "CREATE TABLE kv(ord INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, value BLOB NOT NULL);"
                           "PRAGMA user_version = 1; BEGIN;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *s = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO kv(key, value) VALUES(?1, ?2)", -1, &s, nullptr) == SQLITE_OK;
    for (const auto &[key, value] : rows) {
        if (!ok)
            break;
        sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Kept replies as features keep them (a class's learners with the time they were read), about
// 8 KB each: a few thousand are some 24 MB.
std::vector<std::pair<std::string, QByteArray>> cachedRecords(int count) {
    std::vector<std::pair<std::string, QByteArray>> rows;
    for (int i = 0; i < count; ++i) {
        Json learners = Json::array();
        for (int j = 0; j < 20; ++j) {
            const std::string n = std::to_string(i * 20 + j);
            learners.push_back(Json{{"ID", n}, {"Name", "Learner"}, {"Surname", "Number " + n}, {"RegKlas", "8A"},
                                    {"Graad", 8 + j % 5}, {"Geslag", j % 2 ? "F" : "M"}, {"Status", "Active"},
                                    {"Toelatingsnommer", "SHS" + n}, {"_isAbsent", false}, {"Balance", 1250.5},
                                    {"Address", std::string(180, char('a' + j))}});
        }
        const Json kept{{"data", std::move(learners)}, {"timestamp", "2026-11-02T07:45:00.000"}};
        rows.emplace_back("learner_" + std::to_string(i), dumpJson(kept));
    }
    return rows;
}

// Stores are never deleted, so each test of a first load takes a name no earlier run has used.
QString freshName(const char *stem) {
    static int n = 0;
    return QStringLiteral("%1_%2").arg(QLatin1String(stem)).arg(++n);
}
} // namespace stores_kv_test

// A store of 3,000 cached records (24 MB) is read on the store's own thread: read on the window's
// thread when first asked for, it held the window for 1.2 to 1.4 s here (Debug) before the start-up went on.
TEST_F(KvStoreTest, ALargeStoreIsReadWithoutHoldingTheWindow) {
    const QString name = stores_kv_test::freshName("large");
    const auto rows = stores_kv_test::cachedRecords(3000);
    ASSERT_TRUE(stores_kv_test::writeStoreFile(dir.filePath(name + ".db"), rows));

    testutil::TurnWatch turn;
    turn.start();
    KvStore &kv = KvStore::named(name);
    testutil::await(kv.loaded(), testutil::scaledWaitMs(60000));
    testutil::serveEvents();
    turn.stop();
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(40)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";

    ASSERT_EQ(kv.size(), 3000);
    EXPECT_EQ(kv.keys().first(), "learner_0");
    EXPECT_EQ(kv.keys().last(), "learner_2999");
    for (int i : {0, 1234, 2999})
        EXPECT_EQ(dumpJson(kv.value(QStringLiteral("learner_%1").arg(i))), rows[size_t(i)].second) << i;
}

// Whatever comes before the file is read waits for it: a read sees the stored value, a write
// replaces it and is not undone by the load, a new key goes after the stored ones, and what the
// program wrote before keeps its bytes.
TEST_F(KvStoreTest, ReadsAndWritesBeforeTheLoadEndsSeeAndChangeTheFile) {
    auto rows = stores_kv_test::cachedRecords(1500);
    rows.insert(rows.begin(), {{"TOKEN_EXPIRY", "1767225600"}, {"text", "\"42\""}, {"double", "7.0"}, {"flag", "false"},
                               {"SELECTED_CHANNEL", R"({"ChannelID":"77","Name":"Quorvale High"})"}});
    struct Case {
        const char *label;
        void (*first)(KvStore &);
    };
    const Case cases[] = {
        {"read first", [](KvStore &kv) { EXPECT_EQ(kv.getString("text"), "42"); }},
        {"write first", [](KvStore &kv) { EXPECT_TRUE(kv.setString("flag", "written")); }},
        {"write while awaited",
         [](KvStore &kv) {
             auto waiting = kv.loaded();
             EXPECT_TRUE(kv.setString("flag", "written"));
             testutil::await(std::move(waiting), testutil::scaledWaitMs(60000));
         }},
        {"remove first", [](KvStore &kv) { EXPECT_TRUE(kv.remove("flag")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = stores_kv_test::freshName("early");
        ASSERT_TRUE(stores_kv_test::writeStoreFile(dir.filePath(name + ".db"), rows));
        KvStore &kv = KvStore::named(name);
        c.first(kv);
        ASSERT_TRUE(kv.setInt("added", 1));
        kv.reload();

        const QString label = QString::fromLatin1(c.label);
        EXPECT_EQ(kv.getString("text"), "42");
        EXPECT_TRUE(kv.value("double").is_number_float());
        EXPECT_EQ(kv.value("SELECTED_CHANNEL")["Name"], "Quorvale High");
        if (label.startsWith("write"))
            EXPECT_EQ(kv.getString("flag"), "written");
        else if (label.startsWith("remove"))
            EXPECT_FALSE(kv.contains("flag"));
        else
            EXPECT_EQ(kv.boolean("flag"), false);
        EXPECT_EQ(kv.keys().last(), "added");
        const auto stored = kvtest::storedRows(kv.filePath());
        ASSERT_GE(stored.size(), 1504u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(stored[i].second, rows[i].second) << stored[i].first.toStdString();
        EXPECT_EQ(stored.back().second, "1");
    }
}

// A large value read off the window's thread is what value() answers when the read ends: read from
// the file once everything is on the disk, and as held in memory when the key changed meanwhile, its
// write failed or it is sealed at rest.
TEST_F(KvStoreTest, AValueReadOffTheWindowsThreadIsWhatTheStoreHolds) {
    auto &kv = KvStore::instance();
    Json large = Json::object();
    for (int i = 0; i < 3000; ++i)
        large["/pictures/" + std::to_string(i)] = "https://h.test/" + std::to_string(i) + ".png";
    kv.setValue("large", large);
    kv.setValue("secret", Json{{"pin", "1234"}});
    kv.setSecretKeys({"secret"});
    ASSERT_TRUE(kv.unlockSecretsWithKey(QByteArray(32, 'k')));
    kv.flush();
    EXPECT_EQ(testutil::await(kv.valueOffThread("large")), large);
    EXPECT_EQ(testutil::await(kv.valueOffThread("secret")), (Json{{"pin", "1234"}}));
    EXPECT_TRUE(testutil::await(kv.valueOffThread("missing")).is_null());

    // Changed while it is read (the workers held until then): the new value, though the file may
    // still hold the old one.
    QThreadPool *workers = QThreadPool::globalInstance();
    QSemaphore gate;
    const auto holdWorkers = [&] {
        for (int i = 0; i < workers->maxThreadCount(); ++i)
            workers->start([&gate] { gate.acquire(); });
    };
    holdWorkers();
    auto reading = kv.valueOffThread("large");
    Json changed = large;
    changed["/pictures/7"] = "https://h.test/moved.png";
    kv.setValue("large", changed);
    gate.release(workers->maxThreadCount());
    EXPECT_EQ(testutil::await(std::move(reading)), changed);
    kv.flush();
    ASSERT_TRUE(workers->waitForDone(10000));
    holdWorkers();
    auto removing = kv.valueOffThread("large");
    kv.remove("large");
    gate.release(workers->maxThreadCount());
    EXPECT_TRUE(testutil::await(std::move(removing)).is_null());
    ASSERT_TRUE(workers->waitForDone(10000));
}
