#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "test_util.h"

#include "core/console.h"
#include "stores/box_cipher.h"
#include "stores/box_codec.h"
#include "stores/box_db.h"
#include "test_util.h"
#include "turn_watch.h"
#include "read_only_path.h"

namespace stores_box_test {
struct Sample {
    QString name;
    qint64 count = 0;
    QDateTime at;
    Json extra;
};

QByteArray encodeSample(const Sample &s) {
    BoxWriter w;
    w.writeByte(4);
    w.writeByte(0);
    w.writeText(s.name);
    w.writeByte(1);
    w.writeInt(s.count);
    w.writeByte(2);
    w.writeDateTime(s.at);
    w.writeByte(3);
    w.writeJson(s.extra);
    return w.bytes();
}

Sample decodeSample(const QByteArray &bytes) {
    BoxReader r(bytes);
    Sample s;
    const int n = r.readByte();
    for (int i = 0; i < n; ++i) {
        const int index = r.readByte();
        BoxValue v = r.readValue();
        switch (index) {
        case 0:
            if (v.kind != BoxValue::Text)
                throw BoxError("name must be text");
            s.name = v.text();
            break;
        case 1:
            s.count = v.json.get<qint64>();
            break;
        case 2:
            s.at = v.dateTime;
            break;
        case 3:
            s.extra = v.json;
            break;
        }
    }
    return s;
}

constexpr int kSampleType = 150;

// Changes the stored bytes of one record behind the box's back.
void rewriteStored(const QString &file, const std::function<QByteArray(QByteArray)> &change) {
    const QString conn = "stores_box_test_tamper";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT kind, ikey, skey, data FROM records"));
        ASSERT_TRUE(q.next());
        const QVariant kind = q.value(0), ikey = q.value(1), skey = q.value(2);
        const QByteArray data = change(q.value(3).toByteArray());
        q.finish();
        QSqlQuery u(db);
        u.prepare("UPDATE records SET data = ? WHERE kind = ? AND ikey = ? AND skey = ?");
        u.addBindValue(data);
        u.addBindValue(kind);
        u.addBindValue(ikey);
        u.addBindValue(skey);
        ASSERT_TRUE(u.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

class BoxDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        BoxDb::resetForTests();
        BoxDb::init(dir.path() + "/boxes");
    }
    void TearDown() override { BoxDb::resetForTests(); }
    QTemporaryDir dir;
};
} // namespace stores_box_test

using namespace stores_box_test;

TEST(BoxCodec, ValuesRoundTrip) {
    const QDateTime local(QDate(2025, 3, 4), QTime(5, 6, 7, 890));
    const QDateTime utc(QDate(2025, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    BoxWriter w;
    w.writeNull();
    w.writeBool(true);
    w.writeInt(-(qint64(1) << 40));
    w.writeDouble(2.5);
    w.writeText("Zoë ✓");
    w.writeBytes(QByteArray("\0\1\2", 3));
    w.writeDateTime(local);
    w.writeDateTime(utc);
    w.writeDateTime(QDateTime());
    w.writeJson(Json{{"b", 1}, {"a", Json::array({1.5, "x", nullptr, Json::object()})}});

    BoxReader r(w.bytes());
    EXPECT_TRUE(r.readValue().isNull());
    EXPECT_EQ(r.readValue().json, Json(true));
    const BoxValue big = r.readValue();
    EXPECT_EQ(big.kind, BoxValue::Int);
    EXPECT_EQ(big.json.get<qint64>(), -(qint64(1) << 40));
    const BoxValue dbl = r.readValue();
    EXPECT_EQ(dbl.kind, BoxValue::Double);
    EXPECT_EQ(dbl.json.get<double>(), 2.5);
    EXPECT_EQ(r.readValue().text(), "Zoë ✓");
    EXPECT_EQ(r.readValue().bytes, QByteArray("\0\1\2", 3));
    const BoxValue l = r.readValue();
    EXPECT_EQ(l.dateTime, local);
    EXPECT_EQ(l.dateTime.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(r.readValue().dateTime.timeSpec(), Qt::UTC);
    EXPECT_TRUE(r.readValue().isNull());
    const BoxValue map = r.readValue();
    EXPECT_EQ(map.kind, BoxValue::Map);
    EXPECT_EQ(dumpJson(map.json), R"({"b":1,"a":[1.5,"x",null,{}]})");
    EXPECT_TRUE(r.atEnd());
}

TEST(BoxCodec, TruncatedOrUnknownDataFails) {
    BoxWriter w;
    w.writeText("hello");
    w.writeJson(Json::array({1, 2, 3}));
    const QByteArray full = w.bytes();
    for (int cut : {0, 1, 4, 7, int(full.size()) - 1}) {
        BoxReader r(full.left(cut));
        try {
            r.readValue();
            r.readValue();
            ADD_FAILURE() << "no error at cut " << cut;
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), "Not enough bytes available.") << cut;
        }
    }
    BoxReader unknown(QByteArray("\x7f", 1));
    EXPECT_THROW(unknown.readValue(), BoxError);
    // A list claiming four billion items in a few bytes fails instead of allocating.
    BoxReader huge(QByteArray("\x08\xff\xff\xff\xff", 5));
    EXPECT_THROW(huge.readValue(), BoxError);
}

// A text, as a value and as a key, is stored and read back as it was when it went through QString
// both ways: valid UTF-8 as it is, anything else (a stray byte, an encoded surrogate, a byte order
// mark at the start) with QString's replacements.
TEST(BoxCodec, TextsAreStoredAndReadAsThroughQString) {
    const std::string cases[] = {"",
                                 "plain ASCII text",
                                 "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBE \xF4\x8F\xBF\xBF", // é, an emoji, U+FFFE, U+10FFFF
                                 std::string("nul\0inside", 10),
                                 "\xEF\xBB\xBF" "byte order mark first",
                                 "mark \xEF\xBB\xBF" "inside",
                                 "stray \xFF\xFE bytes",
                                 "surrogate \xED\xA0\x80 encoded",
                                 "cut \xC3"};
    for (const std::string &text : cases) {
        SCOPED_TRACE(QByteArray::fromStdString(text).toHex().toStdString());
        const QString through = QString::fromStdString(text);
        BoxWriter before;
        before.writeText(through);
        BoxWriter now;
        now.writeJson(Json(text));
        EXPECT_EQ(now.bytes(), before.bytes());
        BoxReader back(now.bytes());
        EXPECT_EQ(back.readValue().json, Json(through));

        // The same as a key of a map.
        BoxWriter keyed;
        Json map = Json::object();
        map[text] = 1;
        keyed.writeJson(map);
        BoxWriter keyedBefore;
        keyedBefore.writeByte(9);
        for (quint32 v = 1, i = 0; i < 4; ++i, v = 0)
            keyedBefore.writeByte(quint8(v));
        const QByteArray key = through.toUtf8();
        for (int shift = 0; shift < 32; shift += 8)
            keyedBefore.writeByte(quint8(quint32(key.size()) >> shift));
        for (char c : key)
            keyedBefore.writeByte(quint8(c));
        keyedBefore.writeInt(1);
        EXPECT_EQ(keyed.bytes(), keyedBefore.bytes());
        BoxReader keyBack(keyed.bytes());
        EXPECT_EQ(keyBack.readValue().json.begin().key(), through.toStdString());
    }
}

// A stored map of tens of thousands of keys (the fields of a large queued write) reads back in
// time growing with its size, not its square; a key met again keeps its first place and its last
// value.
TEST(BoxCodec, MapsOfManyKeysReadQuicklyAndAsWritten) {
    constexpr quint32 kKeys = 50000;
    // Written by hand: the writer takes a JSON object, which cannot hold a key twice.
    BoxWriter w;
    auto putU32 = [&w](quint32 v) {
        for (int shift = 0; shift < 32; shift += 8)
            w.writeByte(quint8(v >> shift));
    };
    auto putKey = [&](const QString &key, qint64 value) {
        const QByteArray utf8 = key.toUtf8();
        putU32(quint32(utf8.size()));
        for (char c : utf8)
            w.writeByte(quint8(c));
        w.writeInt(value);
    };
    w.writeByte(9); // a map of kKeys + 1 entries
    putU32(kKeys + 1);
    putKey("again", 1);
    for (quint32 i = 1; i < kKeys; ++i)
        putKey("k" + QString::number(i), i);
    putKey("again", 2);

    testutil::CpuStopwatch took; // this thread's own work: other programs' turns do not count
    took.start();
    BoxReader r(w.bytes());
    const BoxValue v = r.readValue();
    EXPECT_LT(took.elapsedMs(), testutil::stallBudgetMs(5000));
    ASSERT_EQ(v.kind, BoxValue::Map);
    ASSERT_EQ(v.json.size(), kKeys);
    EXPECT_EQ(v.json.begin().key(), "again");
    EXPECT_EQ(v.json["again"], 2);
    EXPECT_EQ(v.json["k49999"], 49999);
    EXPECT_TRUE(r.atEnd());
}

TEST_F(BoxDbTest, JsonValuesKeysAndReopen) {
    auto box = BoxDb::openBox("cachedResponses");
    EXPECT_TRUE(BoxDb::isBoxOpen("cachedResponses"));
    EXPECT_EQ(BoxDb::box("cachedresponses"), box); // names are not case sensitive
    box->put("b", Json{{"x", 1}});
    box->put("a", "text");
    EXPECT_EQ(box->add(Json(1)), 0);
    EXPECT_EQ(box->add(Json(2)), 1);
    box->put(10, Json(3.5));
    EXPECT_EQ(box->add(Json(4)), 11);
    box->remove(11);
    EXPECT_EQ(box->length(), 5);

    box->close();
    EXPECT_FALSE(box->isOpen());
    EXPECT_FALSE(BoxDb::isBoxOpen("cachedResponses"));
    EXPECT_THROW(box->put("c", 1), BoxError);

    auto again = BoxDb::openBox("cachedResponses");
    ASSERT_NE(again, box);
    QStringList keys;
    for (const BoxKey &k : again->keys())
        keys << (k.isInt() ? "i" : "t") + k.toString();
    EXPECT_EQ(keys, (QStringList{"i0", "i1", "i10", "ta", "tb"}));
    EXPECT_EQ(again->get("b"), (Json{{"x", 1}}));
    EXPECT_TRUE(again->get("a").is_string());
    EXPECT_TRUE(again->get(10).is_number_float());
    EXPECT_FALSE(again->contains("10")); // text "10" is not integer 10
    EXPECT_EQ(again->values().size(), 5);
    // A removed auto-increment key is not handed out again.
    EXPECT_EQ(again->add(Json(5)), 12);
    EXPECT_EQ(again->clear(), 6);
    EXPECT_TRUE(again->isEmpty());
}

TEST_F(BoxDbTest, AdapterRecordsRoundTripWithTheirTypeId) {
    ASSERT_FALSE(BoxDb::isAdapterRegistered(kSampleType));
    ASSERT_TRUE(BoxDb::registerAdapter<Sample>(kSampleType, encodeSample, decodeSample));
    EXPECT_TRUE(BoxDb::isAdapterRegistered(kSampleType));
    // First registration wins.
    EXPECT_FALSE(BoxDb::registerAdapter<Sample>(kSampleType, encodeSample, decodeSample));
    EXPECT_FALSE(BoxDb::registerAdapter<Sample>(151, encodeSample, decodeSample));

    const Sample in{"row", 3, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)), Json{{"k", "v"}}};
    {
        auto box = BoxDb::openBox("pendingOperations");
        EXPECT_EQ(box->addAs(in), 0);
        box->put("json", Json(1));
        EXPECT_EQ(box->record(0)->typeId, kSampleType);
        box->close();
    }
    auto box = BoxDb::openBox("pendingOperations");
    const auto out = box->getAs<Sample>(0);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->name, "row");
    EXPECT_EQ(out->count, 3);
    EXPECT_EQ(out->at, in.at);
    EXPECT_EQ(out->extra, in.extra);
    // Typed reads skip records of other types; JSON reads skip adapter records.
    EXPECT_EQ(box->entriesAs<Sample>().size(), 1);
    EXPECT_FALSE(box->getAs<Sample>("json").has_value());
    EXPECT_TRUE(box->get(0).is_null());

    // A record that no longer decodes reads as nothing, with a console line.
    box->putRecord(1, {kSampleType, encodeSample(in).left(5)});
    Console::Capture capture;
    EXPECT_FALSE(box->getAs<Sample>(1).has_value());
    EXPECT_TRUE(capture.contains("Not enough bytes available."));
    EXPECT_EQ(box->entriesAs<Sample>().size(), 1);
}

TEST_F(BoxDbTest, DeleteFromDiskRemovesTheFile) {
    auto box = BoxDb::openBox("faceEmbeddings");
    box->put("k", 1);
    const QString file = box->filePath();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFileInfo(file).absolutePath() == QDir(dir.path() + "/boxes").absolutePath());
    box->deleteFromDisk();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(BoxDb::isBoxOpen("faceEmbeddings"));
    EXPECT_FALSE(BoxDb::boxExists("faceEmbeddings"));
    EXPECT_TRUE(BoxDb::openBox("faceEmbeddings")->isEmpty());

    // A box that is not open is deleted by name.
    BoxDb::openBox("offlineMetadata")->close();
    EXPECT_TRUE(BoxDb::boxExists("offlineMetadata"));
    BoxDb::deleteBoxFromDisk("offlineMetadata");
    EXPECT_FALSE(BoxDb::boxExists("offlineMetadata"));
}

// A box file that cannot be written opens for reading: its records read, the box says it is
// read-only (once, on the console), and a write fails as a write.
TEST_F(BoxDbTest, AFileThatCannotBeWrittenOpensForReading) {
    auto box = BoxDb::openBox("pendingOperations", {.durable = true});
    box->put("k", Json{{"n", 1}});
    box->add(Json("second"));
    const QString file = box->filePath();
    EXPECT_FALSE(box->isReadOnly());
    box->close();
    box.reset();
    const testutil::ReadOnlyPath readOnly(file);
    if (!readOnly.held())
        GTEST_SKIP() << "the file cannot be made read-only here";
    Console::Capture capture;
    box = BoxDb::openBox("pendingOperations", {.durable = true});
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->get("k"), (Json{{"n", 1}}));
    EXPECT_EQ(box->values().size(), 2);
    EXPECT_THROW(box->put("k", Json{{"n", 2}}), BoxError);
    EXPECT_THROW(box->add(Json("third")), BoxError);
    EXPECT_THROW(box->remove("k"), BoxError);
    EXPECT_EQ(box->get("k"), (Json{{"n", 1}}));
    EXPECT_EQ(capture.lines().filter("cannot be written").size(), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Box \"pendingOperations\" cannot be written (%1 is read-only)").arg(file)));
    box->close();
}

// A box file that is not a database (overwritten, damaged) is kept aside and the box starts empty,
// instead of failing at every start.
TEST_F(BoxDbTest, AnUnreadableFileIsMovedAsideAndTheBoxStartsEmpty) {
    auto box = BoxDb::openBox("pending");
    box->put("k", 1);
    const QString file = box->filePath();
    box->close();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    QFile::remove(file + "-wal");
    QFile::remove(file + "-shm");
    auto fresh = BoxDb::openBox("pending");
    EXPECT_TRUE(fresh->isEmpty());
    fresh->put("k", 2);
    EXPECT_EQ(fresh->get("k"), Json(2));
    QFile aside(file + ".corrupt-1");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(8192, 'x'));
}

// Overwrites one page of a closed box's file with garbage; `pageSql` picks the page (1-based).
void overwritePage(const QString &file, const QString &pageSql) {
    const QString conn = "stores_box_test_pages";
    qint64 page = 0, pageSize = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", conn);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
        ASSERT_TRUE(q.exec("PRAGMA page_size") && q.next());
        pageSize = q.value(0).toLongLong();
        ASSERT_TRUE(q.exec(pageSql) && q.next());
        page = q.value(0).toLongLong();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    ASSERT_GT(page, 1);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * pageSize));
    f.write(QByteArray(int(pageSize), '\xa5'));
}

// A box file that opens but is damaged inside (its settings or some records on broken pages)
// failed at every start, or read as empty while every write failed. It is kept aside, and the
// records that still read go on in a new file.
TEST_F(BoxDbTest, ADamagedFileIsKeptAsideAndWhatStillReadsGoesOn) {
    struct Case {
        const char *what;
        const char *pageSql;
        bool allKept;
    };
    const Case cases[] = {
        {"its settings", "SELECT rootpage FROM sqlite_master WHERE name = 'meta'", true},
        {"its last records", "PRAGMA page_count", false},
    };
    const QByteArray filler(100, 'r');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BoxDb::resetForTests();
        BoxDb::init(dir.path() + "/boxes-" + QString::number(&c - cases));
        auto box = BoxDb::openBox("pending");
        for (int i = 0; i < 400; ++i)
            box->put(i, Json{{"n", i}, {"filler", filler.toStdString()}});
        const QString file = box->filePath();
        box->close();
        overwritePage(file, c.pageSql);

        Console::Capture console;
        std::shared_ptr<Box> again;
        ASSERT_NO_THROW(again = BoxDb::openBox("pending"));
        EXPECT_TRUE(QFile::exists(file + ".corrupt-1"));
        EXPECT_TRUE(console.contains("is damaged"));
        const QList<Json> kept = again->values();
        EXPECT_GT(kept.size(), 0);
        if (c.allKept)
            EXPECT_EQ(kept.size(), 400);
        else
            EXPECT_LT(kept.size(), 400);
        for (int i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i], (Json{{"n", i}, {"filler", filler.toStdString()}}));
        // Writes work again, and new keys do not reuse those of the old file.
        EXPECT_GE(again->add(Json("new")), 400);
        again->close();
        auto third = BoxDb::openBox("pending");
        EXPECT_EQ(third->length(), kept.size() + 1);
        EXPECT_FALSE(QFile::exists(file + ".corrupt-2"));
    }
}

// Boxes hold the school's records: no other account on the computer may read them, whether
// the box is new or a file left readable by an older run.
TEST_F(BoxDbTest, BoxFilesAreOwnerOnly) {
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    auto box = BoxDb::openBox("pending", {.durable = true});
    box->put("k", Json{{"Surname", "Mahlangu"}});
    const QString file = box->filePath();
    for (const QString &p : {file, file + "-wal"}) {
        ASSERT_TRUE(QFile::exists(p)) << p.toStdString();
        EXPECT_EQ(QFile::permissions(p) & others, QFile::Permissions()) << p.toStdString();
    }
    box->close();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadGroup | QFile::ReadOther));
    auto again = BoxDb::openBox("pending");
    EXPECT_EQ(again->get("k"), (Json{{"Surname", "Mahlangu"}}));
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions());
}

TEST_F(BoxDbTest, BadNamesAreRefused) {
    for (const QString &name : {QString(), QString("../escape"), QString("a b"), QString("x/y"), QString("box;drop"),
                                QString(65, 'a')}) {
        EXPECT_THROW(BoxDb::openBox(name), BoxError) << name.toStdString();
        EXPECT_FALSE(BoxDb::boxExists(name));
    }
    EXPECT_FALSE(QFile::exists(dir.path() + "/escape.box"));
    EXPECT_NO_THROW(BoxDb::openBox("_meta"));
}

TEST_F(BoxDbTest, EncryptedBoxRoundTripsAndRejectsTampering) {
    const QByteArray key = BoxCipher::generateKey();
    ASSERT_EQ(key.size(), 32);
    auto box = BoxDb::openBox("cache_marks", {key});
    EXPECT_TRUE(box->isEncrypted());
    box->put("12:34:term1", Json{{"mark", "secret-mark-77"}});
    EXPECT_EQ(box->get("12:34:term1"), (Json{{"mark", "secret-mark-77"}}));
    const QString file = box->filePath();
    box->close();

    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.readAll().contains("secret-mark-77"));
    raw.close();

    box = BoxDb::openBox("cache_marks", {key});
    EXPECT_EQ(box->get("12:34:term1")["mark"], "secret-mark-77");
    box->close();

    // Another key: the value does not open.
    {
        Console::Capture capture;
        auto wrong = BoxDb::openBox("cache_marks", {BoxCipher::generateKey()});
        EXPECT_TRUE(wrong->get("12:34:term1").is_null());
        EXPECT_TRUE(wrong->values().isEmpty());
        EXPECT_TRUE(capture.contains("integrity check"));
        wrong->close();
    }
    // One flipped byte: rejected.
    rewriteStored(file, [](QByteArray d) {
        d[d.size() / 2] = char(d[d.size() / 2] ^ 0x01);
        return d;
    });
    {
        Console::Capture capture;
        box = BoxDb::openBox("cache_marks", {key});
        EXPECT_TRUE(box->get("12:34:term1").is_null());
        EXPECT_FALSE(box->record("12:34:term1").has_value());
        EXPECT_TRUE(capture.contains("integrity check"));
        EXPECT_EQ(box->length(), 1); // still there, for invalidation by key
    }
}

TEST_F(BoxDbTest, EncryptedValueMovedToAnotherKeyIsRejected) {
    const QByteArray key = BoxCipher::generateKey();
    auto box = BoxDb::openBox("cache_school", {key});
    box->put("a", "first");
    box->put("b", "second");
    const auto sealedA = [&] {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "stores_box_test_move");
        db.setDatabaseName(box->filePath());
        db.open();
        QSqlQuery q(db);
        q.exec("SELECT data FROM records WHERE skey = 'a'");
        q.next();
        QByteArray d = q.value(0).toByteArray();
        q.finish();
        QSqlQuery u(db);
        u.prepare("UPDATE records SET data = ? WHERE skey = 'b'");
        u.addBindValue(d);
        u.exec();
        return d;
    }();
    QSqlDatabase::removeDatabase("stores_box_test_move");
    ASSERT_FALSE(sealedA.isEmpty());
    Console::Capture capture;
    EXPECT_TRUE(box->get("b").is_null());
    EXPECT_EQ(box->get("a"), Json("first"));
}

// Rows taken out sealed open on another thread to what the box itself reads, in key order; a row
// that fails its check (or one moved under another key) is left out and named for the report.
TEST_F(BoxDbTest, StoredRowsOpenOnAWorkerAsTheBoxReadsThem) {
    const QByteArray key = BoxCipher::generateKey();
    auto box = BoxDb::openBox("cache_rows", {key});
    for (int i = 0; i < 5; ++i)
        box->putRecord(BoxKey(i), {kSampleType, QByteArray("row ") + QByteArray::number(i)});
    box->putRecord("text", {kSampleType, "under a text key"});
    box->put("json", Json("another type"));
    BoxStoredRows stored = box->storedRows(kSampleType);
    ASSERT_EQ(stored.rows.size(), 6);
    EXPECT_FALSE(stored.rows[0].second.contains("row 0")); // still sealed
    stored.rows[2].second[20] = char(stored.rows[2].second[20] ^ 0x01);
    stored.rows[3].first = BoxKey(30);
    QList<BoxKey> unreadable;
    QList<std::pair<BoxKey, BoxRecord>> opened;
    QThread *worker = QThread::create([&] { opened = stored.open(&unreadable); });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    QStringList seen;
    for (const auto &[k, rec] : opened)
        seen << k.toString() + QLatin1Char('=') + QString::fromLatin1(rec.data);
    EXPECT_EQ(seen, (QStringList{"0=row 0", "1=row 1", "4=row 4", "text=under a text key"}));
    ASSERT_EQ(unreadable.size(), 2);
    EXPECT_EQ(unreadable[0], BoxKey(2));
    EXPECT_EQ(unreadable[1], BoxKey(30));
    Console::Capture capture;
    box->reportUnreadable(unreadable);
    EXPECT_TRUE(capture.contains("record 2 could not be read (failed its integrity check)"));

    auto plain = BoxDb::openBox("plain_rows");
    plain->putRecord(BoxKey(7), {kSampleType, "in the clear"});
    const auto clear = plain->storedRows(kSampleType).open(nullptr);
    ASSERT_EQ(clear.size(), 1);
    EXPECT_EQ(clear[0].second.data, QByteArray("in the clear"));
}

// Records written on a worker take the next keys in order, sealed as the box's own, and a failed
// one is reported; rows read on a worker are the box's, and a file removed meanwhile is read
// through the box's own connection instead of being made again empty.
TEST_F(BoxDbTest, WorkersWriteAndReadTheBoxThroughConnectionsOfTheirOwn) {
    ASSERT_TRUE(BoxDb::registerAdapter<Sample>(
        kSampleType,
        [](const Sample &s) {
            if (s.name == "unwritable")
                throw BoxError("cannot encode this one");
            return encodeSample(s);
        },
        decodeSample));
    auto box = BoxDb::openBox("worker_rows", {BoxCipher::generateKey()});
    box->put("json", Json("another type"));
    const QDateTime at(QDate(2026, 5, 6), QTime(7, 8, 9));
    const quint64 before = box->revision();
    QCoro::Task<qint64> first = box->addAsOffThread(Sample{"first", 1, at, Json()});
    QCoro::Task<qint64> second = box->addAsOffThread(Sample{"second", 2, at, Json()});
    EXPECT_EQ(testutil::await(std::move(first)), 0);
    EXPECT_EQ(testutil::await(std::move(second)), 1);
    EXPECT_EQ(box->revision(), before + 2);
    EXPECT_THROW(testutil::await(box->addAsOffThread(Sample{"unwritable", 3, at, Json()})), BoxError);
    ASSERT_EQ(box->getAs<Sample>(1).value_or(Sample{}).name, "second");

    const auto names = [](const BoxStoredRows &stored) {
        QStringList out;
        for (const auto &[k, rec] : stored.open(nullptr))
            out << k.toString() + QLatin1Char('=') + decodeSample(rec.data).name;
        return out;
    };
    const BoxStoredRows read = testutil::await(box->storedRowsOffThread(kSampleType));
    ASSERT_EQ(read.rows.size(), 2);
    EXPECT_FALSE(read.rows[0].second.contains("first")); // still sealed
    EXPECT_EQ(names(read), (QStringList{"0=first", "1=second"}));

    ASSERT_TRUE(QFile::remove(box->filePath()));
    EXPECT_EQ(names(testutil::await(box->storedRowsOffThread(kSampleType))), (QStringList{"0=first", "1=second"}));
    EXPECT_FALSE(QFile::exists(box->filePath()));
    // A removal on a worker makes nothing in the file's place; a write does, but only the user
    // may read what it makes.
    EXPECT_THROW(testutil::await(box->removeAllOffThread({BoxKey(0)})), BoxError);
    EXPECT_FALSE(QFile::exists(box->filePath()));
    EXPECT_THROW(testutil::await(box->addAsOffThread(Sample{"third", 3, at, Json()})), BoxError);
    if (QFile::exists(box->filePath())) {
        constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        EXPECT_EQ(QFile::permissions(box->filePath()) & ~ownerOnly, 0);
    }
}

// A record put on a worker reads back as one put here: it replaces what was under its key, is
// sealed under that key (text or integer), is on the disk when the put answers (it reads the same
// after a reopen), and the next record added takes a key past it.
TEST_F(BoxDbTest, RecordsPutOnAWorkerReadAsThosePutHere) {
    ASSERT_TRUE(BoxDb::registerAdapter<Sample>(kSampleType, encodeSample, decodeSample));
    const QByteArray key = BoxCipher::generateKey();
    auto box = BoxDb::openBox("put_off", {key, true});
    box->putAs(BoxKey(1), Sample{"old", 1, {}, {}});
    const quint64 before = box->revision();
    testutil::await(box->putAsOffThread(BoxKey(1), Sample{"new", 2, {}, Json{{"k", 1}}}));
    testutil::await(box->putAsOffThread(BoxKey("t"), Sample{"text", 3, {}, {}}));
    testutil::await(box->putAsOffThread(BoxKey(9), Sample{"nine", 9, {}, {}}));
    EXPECT_EQ(box->revision(), before + 3);
    box->close();
    box = BoxDb::openBox("put_off", {key, true});
    QStringList seen;
    for (const auto &[k, s] : box->entriesAs<Sample>())
        seen << k.toString() + "=" + s.name + ":" + QString::number(s.count);
    EXPECT_EQ(seen, (QStringList{"1=new:2", "9=nine:9", "t=text:3"}));
    EXPECT_EQ(box->getAs<Sample>(BoxKey(1))->extra, (Json{{"k", 1}}));
    EXPECT_EQ(box->addAs(Sample{"next", 10, {}, {}}), 10);
}

// Several records written at once take the keys one at a time would: given keys kept, the others
// the next auto-increment keys past every integer key, each sealed under its own key.
TEST_F(BoxDbTest, RecordsWrittenTogetherTakeTheKeysOneAtATimeWould) {
    auto box = BoxDb::openBox("together", {BoxCipher::generateKey()});
    box->add(Json("first"));
    const auto json = [](const char *text) { return BoxRecord{BoxDb::kJsonTypeId, dumpJson(Json(text))}; };
    const QList<BoxKey> keys = box->putRecords({{std::nullopt, json("a")}, {BoxKey(10), json("b")},
                                                {std::nullopt, json("c")}, {BoxKey("t"), json("d")},
                                                {BoxKey(0), json("e")}});
    EXPECT_EQ(keys, (QList<BoxKey>{1, 10, 11, "t", 0}));
    EXPECT_EQ(box->values(), (QList<Json>{Json("e"), Json("a"), Json("b"), Json("c"), Json("d")}));
    EXPECT_EQ(box->add(Json("next")), 12);
    EXPECT_TRUE(box->putRecords({}).isEmpty());
}

TEST_F(BoxDbTest, EncryptionOptionsAreChecked) {
    EXPECT_THROW(BoxDb::openBox("_meta", {QByteArray(16, 'k')}), BoxError);
    const QByteArray key = BoxCipher::generateKey();
    BoxDb::openBox("_meta", {key})->close();
    EXPECT_THROW(BoxDb::openBox("_meta"), BoxError); // encrypted box without its key
    BoxDb::openBox("plain")->close();
    EXPECT_THROW(BoxDb::openBox("plain", {key}), BoxError);
    auto open = BoxDb::openBox("_meta", {key});
    EXPECT_EQ(BoxDb::openBox("_meta", {key}), open);
    EXPECT_THROW(BoxDb::openBox("_meta", {BoxCipher::generateKey()}), BoxError);
}

TEST(BoxCipher, SealAndOpen) {
    const QByteArray key = BoxCipher::generateKey();
    const auto a = BoxCipher::seal(key, "payload", "ad");
    const auto b = BoxCipher::seal(key, "payload", "ad");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b); // fresh nonce each time
    EXPECT_EQ(a->size(), 12 + 7 + 16);
    EXPECT_EQ(BoxCipher::open(key, *a, "ad"), QByteArray("payload"));
    EXPECT_FALSE(BoxCipher::open(key, *a, "other").has_value());
    EXPECT_FALSE(BoxCipher::open(key, a->left(20), "ad").has_value());
    EXPECT_EQ(BoxCipher::open(key, *BoxCipher::seal(key, QByteArray(), "ad"), "ad"), QByteArray(""));
    EXPECT_FALSE(BoxCipher::seal(QByteArray(31, 'k'), "x", {}).has_value());
}
