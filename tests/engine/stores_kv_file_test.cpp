// The key-value store's file: take-over of the older one-file form, unreadable files, per-key
// writes, write order and a writer killed mid-write. Some tests start this executable again as a
// second process (KvStoreChild.Run, idle unless QUORVALE_KV_CHILD is set).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "core/console.h"
#include "kv_test_util.h"
#include "stores/kv_store.h"

namespace stores_kv_file_test {
const QByteArray kFixtureKey(32, 'k');

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The bytes of a new SQLite file made by the given statements.
QByteArray sqliteFile(const char *sql) {
    QTemporaryDir tmp;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(tmp.filePath("made.db")).constData(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return readAll(tmp.filePath("made.db"));
}

// A value whose content proves it was written whole: "check" follows from the rest.
Json crashValue(const std::string &key, int i) {
    const int pad = i % 3 == 0 ? 150000 : 64;
    return Json{{"key", key}, {"i", i}, {"pad", std::string(size_t(pad), char('a' + i % 26))}, {"check", i * 7919 + pad}};
}

bool wholeValue(const Json &v, const std::string &key) {
    return v.is_object() && v.value("key", "") == key && v["i"].is_number_integer() && v["pad"].is_string() &&
           v["check"] == v["i"].get<int>() * 7919 + int(v["pad"].get_ref<const std::string &>().size());
}

// Starts this executable as a second process on the store in `folder`.
QProcess *startChild(const QString &mode, const QString &folder) {
    auto *p = new QProcess;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVALE_KV_CHILD"), mode);
    env.insert(QStringLiteral("QUORVALE_KV_FOLDER"), folder);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=KvStoreChild.Run")});
    return p;
}

// The store "crash" as a second process reads it: key → printed value.
std::map<QString, QByteArray> readInChild(const QString &folder) {
    std::unique_ptr<QProcess> p(startChild(QStringLiteral("read"), folder));
    p->waitForFinished(30000);
    std::map<QString, QByteArray> out;
    for (const QByteArray &line : p->readAllStandardOutput().split('\n'))
        if (line.startsWith("row ")) {
            const int space = line.indexOf(' ', 4);
            out[QString::fromUtf8(line.mid(4, space - 4))] = line.mid(space + 1);
        }
    return out;
}

class KvFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        KvStore::setFolder(dir.path());
    }
    void TearDown() override { KvStore::setFolder(parking.path()); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    // Lays down what a previous run left, as the next start finds it. Stores live for the whole
    // run, and one an earlier test opened made its file here when set-up pointed it at this folder;
    // so the stores are parked while the files are written and start again on them.
    void leftByAnEarlierRun(const std::function<void()> &write) {
        KvStore::setFolder(parking.path());
        ASSERT_TRUE(QDir(dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        write();
        KvStore::setFolder(dir.path());
    }
    QTemporaryDir dir;
    QTemporaryDir parking;
};
} // namespace stores_kv_file_test

using namespace stores_kv_file_test;

// The second process of the tests below; does nothing in a normal run.
TEST(KvStoreChild, Run) {
    const QString mode = qEnvironmentVariable("QUORVALE_KV_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "only as a child process";
    KvStore::setFolder(qEnvironmentVariable("QUORVALE_KV_FOLDER"));
    KvStore &kv = KvStore::named(QStringLiteral("crash"));
    if (mode == QLatin1String("read")) {
        for (const QString &k : kv.keys())
            std::printf("row %s %s\n", qPrintable(k), dumpJson(kv.value(k)).constData());
        std::fflush(stdout);
        return;
    }
    // "write": rewrites eight keys round and round until killed; says which small writes are on disk.
    for (int i = 0;; ++i) {
        const std::string key = "k" + std::to_string(i % 8);
        const Json v = crashValue(key, i);
        const bool ok = kv.setValue(QString::fromStdString(key), v);
        if (ok && i % 3 != 0) {
            std::printf("acked %s %d\n", key.c_str(), i);
            std::fflush(stdout);
        }
        if (i % 30 == 0)
            kv.flush(); // keeps the queue of large writes short
    }
}

TEST_F(KvFileTest, TakesOverTheOlderFileAndSealedValuesStaySealed) {
    KvStore &kv = KvStore::instance();
    kv.forgetSecretsForTests(); // the store may have been unlocked by an earlier test
    kv.setSecretKeys({"TOKEN", "USER_MODEL"});
    Console::Capture capture;
    leftByAnEarlierRun([&] {
        QFile::copy(QStringLiteral(QUORVALE_FIXTURES_DIR "/engine/kv_storage_v0.json"), path("storage.json"));
    });
    const Json older = parseJson(readAll(QStringLiteral(QUORVALE_FIXTURES_DIR "/engine/kv_storage_v0.json")));

    EXPECT_TRUE(capture.contains("moved from storage.json to storage.db"));
    EXPECT_FALSE(QFile::exists(path("storage.json")));
    // On disk every value is as it was, the sealed ones still sealed.
    const auto rows = kvtest::storedRows(kv.filePath());
    ASSERT_EQ(rows.size(), older.size());
    size_t n = 0;
    for (auto it = older.begin(); it != older.end(); ++it, ++n) {
        EXPECT_EQ(rows[n].first.toStdString(), it.key());
        EXPECT_EQ(rows[n].second, dumpJson(it.value())) << it.key();
    }
    EXPECT_FALSE(kvtest::storedText(kv).contains("tok-Fixture-7731"));

    EXPECT_EQ(kv.getString("LANGUAGE"), "af");
    EXPECT_EQ(kv.integer("LOGIN_EXPIRATION"), 1767225600000);
    EXPECT_TRUE(kv.value("TEXT_SCALE").is_number_float());
    EXPECT_EQ(kv.getStringList("pagesToRefresh"), (QStringList{"News", "Fees"}));
    EXPECT_FALSE(kv.contains("TOKEN")); // sealed until the data key is at hand
    ASSERT_TRUE(kv.unlockSecretsWithKey(kFixtureKey));
    EXPECT_EQ(kv.getString("TOKEN"), "tok-Fixture-7731");
    EXPECT_EQ(kv.value("USER_MODEL")["email"], "ann@sample.school");
    EXPECT_EQ(kv.keys().first(), "LANGUAGE");
    EXPECT_FALSE(kvtest::storedText(kv).contains("tok-Fixture-7731"));
    for (const QString &l : capture.lines())
        EXPECT_FALSE(l.contains("tok-Fixture")) << l.toStdString();
}

TEST_F(KvFileTest, FailedTakeOverKeepsTheOlderFileAndSaysSo) {
    KvStore &kv = KvStore::named("prefs");
    Console::Capture capture;
    leftByAnEarlierRun([&] {
        QFile::copy(QStringLiteral(QUORVALE_FIXTURES_DIR "/engine/kv_storage_v0.json"), path("prefs.json"));
        ASSERT_TRUE(QDir().mkpath(path("prefs.db"))); // in the way: the new file cannot be made
    });
    EXPECT_TRUE(capture.contains("could not be opened"));
    EXPECT_TRUE(capture.contains("kept the old file"));
    EXPECT_TRUE(QFile::exists(path("prefs.json")));
    EXPECT_EQ(kv.getString("LANGUAGE"), "af"); // read for this run
    EXPECT_FALSE(kv.setString("LANGUAGE", "en"));
    EXPECT_EQ(kv.getString("LANGUAGE"), "en");
    EXPECT_EQ(parseJson(readAll(path("prefs.json")))["LANGUAGE"], "af");

    // Next start, with the way clear, the take-over happens.
    ASSERT_TRUE(QDir(path("prefs.db")).removeRecursively());
    kv.reload();
    EXPECT_FALSE(QFile::exists(path("prefs.json")));
    EXPECT_EQ(kv.getString("LANGUAGE"), "af");
    EXPECT_FALSE(kv.takeUnreadableNotice());
}

TEST_F(KvFileTest, UnreadableFilesAreKeptAsideEveryTimeAndReportedOnce) {
    struct Case {
        const char *file;
        QByteArray bytes;
    };
    // A schema format this library does not know (a header value found by fuzzing the file).
    QByteArray unknownFormat =
        sqliteFile("CREATE TABLE kv(ord INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, value BLOB NOT NULL)");
    ASSERT_GT(unknownFormat.size(), 100);
    unknownFormat[47] = 5;
    const Case cases[] = {{"prefs.db", QByteArray("this is not a database file, just words. ").repeated(200)},
                          {"prefs.db", unknownFormat},
                          {"prefs.db", sqliteFile("CREATE TABLE kv(a)")}, // a table of another shape
                          {"prefs.json", QByteArray("{\"a\": 1,")},
                          {"prefs.json", QByteArray("[1,2]")}};
    KvStore &kv = KvStore::named("prefs");
    for (const Case &c : cases) {
        for (int round = 1; round <= 2; ++round) {
            KvStore::setFolder(parking.path()); // the file is closed while a crash damages it
            if (round == 1) {
                ASSERT_TRUE(QDir(dir.path()).removeRecursively());
                ASSERT_TRUE(QDir().mkpath(dir.path()));
            }
            if (QString::fromLatin1(c.file).endsWith(QLatin1String(".json")))
                QFile::remove(path("prefs.db")); // an older file is taken over only by a new store
            writeAll(path(c.file), c.bytes + QByteArray::number(round));
            Console::Capture capture;
            KvStore::setFolder(dir.path());
            EXPECT_TRUE(capture.contains("could not be read")) << c.file;
            EXPECT_EQ(kv.size(), 0) << c.file;
            EXPECT_TRUE(kv.takeUnreadableNotice()) << c.file;
            EXPECT_FALSE(kv.takeUnreadableNotice()) << c.file;
            ASSERT_TRUE(kv.setBool("ok", true)) << c.file;
        }
        // Every copy is kept.
        EXPECT_EQ(readAll(path(QString::fromLatin1(c.file) + ".corrupt-1")), c.bytes + "1") << c.file;
        EXPECT_EQ(readAll(path(QString::fromLatin1(c.file) + ".corrupt-2")), c.bytes + "2") << c.file;
        kv.reload();
        EXPECT_EQ(kv.getBool("ok"), true) << c.file;
        EXPECT_FALSE(kv.takeUnreadableNotice()) << c.file;
    }
}

// A file cut short in its key index: every value still reads, but the file refuses writes.
TEST_F(KvFileTest, ADamagedFileWhoseValuesReadIsReplacedWithTheValuesCarriedOver) {
    KvStore &kv = KvStore::named("prefs");
    kv.reload();
    ASSERT_TRUE(kv.setString("LANGUAGE", "af"));
    ASSERT_TRUE(kv.setValue("USER", Json{{"ID", "501"}, {"Name", "Thandi"}}));
    KvStore::setFolder(parking.path()); // closed, so the whole file is in prefs.db
    const QByteArray whole = readAll(path("prefs.db"));
    ASSERT_GT(whole.size(), 3 * 1024);
    writeAll(path("prefs.db"), whole.left(whole.size() - 100));

    Console::Capture capture;
    KvStore::setFolder(dir.path());
    EXPECT_TRUE(capture.contains("is damaged")) << capture.lines().join(u'\n').toStdString();
    EXPECT_EQ(kv.getString("LANGUAGE"), "af");
    EXPECT_EQ(kv.value("USER")["Name"], "Thandi");
    EXPECT_FALSE(kv.takeUnreadableNotice()); // nothing was lost, so nobody is signed out
    EXPECT_EQ(readAll(path("prefs.db.corrupt-1")), whole.left(whole.size() - 100));
    // Writes reach the new file, and the values are there at the next start.
    ASSERT_TRUE(kv.setString("LANGUAGE", "en"));
    kv.reload();
    EXPECT_EQ(kv.getString("LANGUAGE"), "en");
    EXPECT_EQ(kv.value("USER")["ID"], "501");
}

// A file whose key index lost its entries: every value reads and the pages are sound, but a
// removal by key finds nothing and a write by key adds a second row.
TEST_F(KvFileTest, AFileWhoseKeyIndexLostItsEntriesIsReplacedWithTheValuesCarriedOver) {
    KvStore &kv = KvStore::named("prefs");
    kv.reload();
    ASSERT_TRUE(kv.setString("LANGUAGE", "af"));
    ASSERT_TRUE(kv.setString("SESSION", "s-501"));
    KvStore::setFolder(parking.path()); // closed, so the whole file is in prefs.db
    int root = 0;
    int pageSize = 0;
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path("prefs.db")).constData(), &db), SQLITE_OK);
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema "
                               "WHERE type = 'index' AND tbl_name = 'kv'", -1, &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW) {
            root = sqlite3_column_int(q, 0);
            pageSize = sqlite3_column_int(q, 1);
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
    ASSERT_GT(root, 1);
    // The index's one page emptied: no cells, its content area starting at the page's end.
    QByteArray bytes = readAll(path("prefs.db"));
    const qsizetype page = qsizetype(root - 1) * pageSize;
    ASSERT_GE(bytes.size(), page + pageSize);
    ASSERT_EQ(bytes[page], char(0x0a)); // a leaf page of an index
    bytes[page + 3] = 0;
    bytes[page + 4] = 0;
    bytes[page + 5] = char(pageSize >> 8);
    bytes[page + 6] = char(pageSize & 0xff);
    bytes[page + 7] = 0;
    writeAll(path("prefs.db"), bytes);

    Console::Capture capture;
    KvStore::setFolder(dir.path());
    EXPECT_TRUE(capture.contains("is damaged")) << capture.lines().join(u'\n').toStdString();
    EXPECT_EQ(kv.getString("LANGUAGE"), "af");
    EXPECT_FALSE(kv.takeUnreadableNotice());
    EXPECT_TRUE(QFile::exists(path("prefs.db.corrupt-1")));
    ASSERT_TRUE(kv.remove("SESSION"));
    ASSERT_TRUE(kv.setString("LANGUAGE", "en"));
    kv.reload();
    EXPECT_FALSE(kv.contains("SESSION")); // a sign-out stays a sign-out
    EXPECT_EQ(kv.getString("LANGUAGE"), "en");
    EXPECT_EQ(kvtest::storedRows(kv.filePath()).size(), 1u);
}

TEST_F(KvFileTest, UnfinishedSavesOfTheOlderFormAreRemovedAtStart) {
    for (const char *f : {"prefs.json.Ab12Cd", "prefs.json.corrupt-1", "other.json.Xy34Zw"})
        writeAll(path(QString::fromLatin1(f)), "{}");
    KvStore::named("prefs").reload();
    EXPECT_FALSE(QFile::exists(path("prefs.json.Ab12Cd")));
    EXPECT_TRUE(QFile::exists(path("prefs.json.corrupt-1")));
    EXPECT_TRUE(QFile::exists(path("other.json.Xy34Zw")));
}

TEST_F(KvFileTest, WritingOneKeyLeavesTheOthersUntouchedOnDisk) {
    KvStore &kv = KvStore::named("crash");
    kv.reload();
    ASSERT_TRUE(kv.setValue("big", Json(std::string(4 << 20, 'b'))));
    ASSERT_TRUE(kv.setString("a", "1"));
    ASSERT_TRUE(kv.setString("b", "2"));
    kv.flush();
    const auto before = kvtest::storedRows(kv.filePath());
    // Empty the journal through another connection, then write one small key.
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(kv.filePath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(QFileInfo(kv.filePath() + "-wal").size(), 0);
    const qint64 dbSize = QFileInfo(kv.filePath()).size();
    ASSERT_TRUE(kv.setString("a", "one"));
    EXPECT_LT(QFileInfo(kv.filePath() + "-wal").size(), 64 * 1024); // a few pages, not the 4 MB value
    EXPECT_EQ(QFileInfo(kv.filePath()).size(), dbSize);

    const auto after = kvtest::storedRows(kv.filePath());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[1].second, "\"one\"");
    const auto seen = readInChild(dir.path());
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.at("a"), "\"one\"");
    EXPECT_EQ(seen.at("b"), "\"2\"");
    EXPECT_EQ(seen.at("big").size(), (4 << 20) + 2);
}

TEST_F(KvFileTest, WritesReachTheDiskInTheOrderTheyWereMade) {
    KvStore &kv = KvStore::named("order");
    kv.reload();
    const Json big = Json(std::string(300000, 'x'));
    for (int i = 0; i < 40; ++i) {
        Json list = Json::array();
        for (int j = 0; j < 2000; ++j)
            list.push_back(Json{{"i", i}, {"j", j}});
        ASSERT_TRUE(kv.setValue("list", list));           // large: queued
        EXPECT_EQ(kv.value("list")[1999]["i"], i);        // read back at once
        kv.setInt("n", i);                                 // small, after it
        kv.setValue("swap", i % 2 ? big : Json(i));        // large and small over each other
        if (i % 7 == 0)
            kv.remove("list");
    }
    kv.setValue("late", big);
    kv.remove("late");
    kv.flush();
    std::map<QString, QByteArray> disk;
    for (const auto &[k, v] : kvtest::storedRows(kv.filePath()))
        disk[k] = v;
    EXPECT_EQ(disk.size(), size_t(kv.size()));
    for (const QString &k : kv.keys())
        EXPECT_EQ(disk[k], dumpJson(kv.value(k))) << k.toStdString();
    EXPECT_EQ(disk.count("late"), 0u);
    EXPECT_EQ(parseJson(disk["list"])[0]["i"], 39);
}

TEST_F(KvFileTest, AWriterKilledMidWriteLeavesEveryKeyOldOrNew) {
    std::map<std::string, int> acked; // the newest small write known to be on disk, per key
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<QProcess> child(startChild(QStringLiteral("write"), dir.path()));
        ASSERT_TRUE(child->waitForStarted(10000));
        QByteArray out;
        int lines = 0;
        const int killAfter = 40 + round * 120;
        QElapsedTimer t;
        t.start();
        while (lines < killAfter && t.elapsed() < 30000) {
            child->waitForReadyRead(1000);
            out += child->readAllStandardOutput();
            lines = int(out.count('\n'));
        }
        child->kill(); // SIGKILL, in the middle of writing
        ASSERT_TRUE(child->waitForFinished(10000));
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
        ASSERT_GE(lines, killAfter) << "the writer did not get going";
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "acked")
                acked[parts[1].toStdString()] = std::max(acked[parts[1].toStdString()], parts[2].toInt());
        }

        Console::Capture capture;
        KvStore &kv = KvStore::named("crash");
        kv.reload();
        EXPECT_FALSE(capture.contains("could not be read")) << round;
        EXPECT_FALSE(kv.takeUnreadableNotice()) << round;
        for (const auto &[key, i] : acked) {
            const Json v = kv.value(QString::fromStdString(key));
            EXPECT_TRUE(wholeValue(v, key)) << key << " round " << round;
            if (wholeValue(v, key)) {
                EXPECT_GE(v["i"].get<int>(), i) << key; // nothing acknowledged is lost
            }
        }
        for (const QString &k : kv.keys())
            EXPECT_TRUE(wholeValue(kv.value(k), k.toStdString())) << k.toStdString();
    }
}
