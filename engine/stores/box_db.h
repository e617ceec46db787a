#pragma once
// The box database: named boxes of keyed records, one SQLite file per box in one folder.
// A key is an integer or a text; integer keys sort before text keys. A record is a type id and
// the bytes of its codec: JSON values use the built-in JSON codec (kJsonTypeId); other types
// use an adapter registered under their own type id. A box opened with a 32-byte key is
// encrypted: every record's bytes are sealed with AES-256-GCM, and a record that does not open
// (changed on disk, moved, or another key) reads as absent, with a console line.
//
// Opening and writing throw BoxError; reading never throws. Boxes belong to the UI thread.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <typeindex>
#include <utility>

#include "core/json.h"
#include "stores/box_codec.h"

class QSqlDatabase;
namespace box_db_detail {
enum class WorkerFile;
}

class BoxKey {
public:
    BoxKey(int key) : m_isInt(true), m_int(key) {}
    BoxKey(qint64 key) : m_isInt(true), m_int(key) {}
    BoxKey(const QString &key) : m_text(key) {}
    BoxKey(const char *key) : m_text(QString::fromUtf8(key)) {}

    bool isInt() const { return m_isInt; }
    bool isText() const { return !m_isInt; }
    qint64 toInt() const { return m_int; }      // 0 for a text key
    const QString &text() const { return m_text; } // empty for an integer key
    QString toString() const { return m_isInt ? QString::number(m_int) : m_text; }

    friend bool operator==(const BoxKey &a, const BoxKey &b) {
        return a.m_isInt == b.m_isInt && (a.m_isInt ? a.m_int == b.m_int : a.m_text == b.m_text);
    }

private:
    bool m_isInt = false;
    qint64 m_int = 0;
    QString m_text;
};

struct BoxRecord {
    int typeId = 0;
    QByteArray data;
};

// The rows of one type as a box stores them (sealed in an encrypted box), taken out to be opened
// and decoded away from the UI thread: open() touches no box or database and may run on any
// thread. Rows that fail their check are left out and their keys listed in `unreadable`, for the
// caller to report (Box::reportUnreadable) back on the UI thread.
struct BoxStoredRows {
    QString boxName;
    QByteArray key; // empty for a plain box
    int typeId = 0;
    QList<std::pair<BoxKey, QByteArray>> rows; // in key order

    QList<std::pair<BoxKey, BoxRecord>> open(QList<BoxKey> *unreadable) const;
};

struct BoxOptions {
    QByteArray encryptionKey; // empty: a plain box; otherwise exactly 32 bytes
    // Each write is on the disk before it returns, a power cut included (records the user was told
    // are kept). Otherwise a crash of the program loses nothing written, a power cut the last writes.
    bool durable = false;
};

class Box {
public:
    ~Box();
    Box(const Box &) = delete;
    Box &operator=(const Box &) = delete;

    QString name() const { return m_name; }
    QString filePath() const { return m_path; }
    bool isOpen() const { return !m_connection.isEmpty(); }
    bool isEncrypted() const { return !m_key.isEmpty(); }
    // The file opened for reading only (it cannot be written): every write throws BoxError.
    bool isReadOnly() const { return m_readOnly; }

    // Records as bytes with their type id.
    void putRecord(const BoxKey &key, const BoxRecord &record);
    std::optional<BoxRecord> record(const BoxKey &key) const;
    qint64 addRecord(const BoxRecord &record); // under the next auto-increment integer key
    // Several records in one transaction (each on its own was a transaction of its own); one
    // without a key goes under the next auto-increment key, in order. Answers each record's key.
    QList<BoxKey> putRecords(const QList<std::pair<std::optional<BoxKey>, BoxRecord>> &records);
    QList<std::pair<BoxKey, BoxRecord>> records() const; // readable records in key order
    BoxStoredRows storedRows(int typeId) const;           // the records of one type, still sealed
    // The same read through a connection of a worker's own, so a box of large records is read
    // without holding the window (a write made meanwhile may or may not be in it: see revision()).
    QCoro::Task<BoxStoredRows> storedRowsOffThread(int typeId) const;
    // Changes with every write and removal made through this box, one on a worker as it lands: a
    // reading taken while it stayed the same (and no write was on a worker) is what the box holds.
    quint64 revision() const { return m_keysOut->revision; }
    // Writes and removals still on a worker: what they change may already be in the file while the
    // revision has not moved yet.
    int writesOut() const { return m_keysOut->writes; }
    void reportUnreadable(const QList<BoxKey> &keys) const; // the console line records() writes

    // JSON values (built-in codec). get() answers the fallback when the key is absent, the
    // record is of another type or cannot be read.
    void put(const BoxKey &key, const Json &value);
    Json get(const BoxKey &key, const Json &fallback = {}) const;
    qint64 add(const Json &value);
    QList<Json> values() const; // JSON records in key order

    // Values of a type with a registered adapter.
    template <class T> void putAs(const BoxKey &key, const T &value);
    template <class T> std::optional<T> getAs(const BoxKey &key) const;
    template <class T> qint64 addAs(const T &value);
    // As addAs, but the value is encoded, sealed and written on a worker through a connection of
    // its own, so the window goes on while a large record reaches the disk (a durable box's with
    // its sync); answers the key once the record is there. Throws BoxError as addAs does. Records
    // added meanwhile get later keys. Keep the box open until it answers.
    template <class T> QCoro::Task<qint64> addAsOffThread(T value);
    // As putAs, written on a worker in the same way (a durable box's with its sync): done once the
    // record is on the disk. Throws BoxError as putAs does. Keep the box open until it answers.
    template <class T> QCoro::Task<> putAsOffThread(BoxKey key, T value);
    template <class T> QList<std::pair<BoxKey, T>> entriesAs() const; // readable records of T, key order

    bool contains(const BoxKey &key) const;
    QList<BoxKey> keys() const; // integer keys ascending, then text keys
    int length() const;
    bool isEmpty() const { return length() == 0; }
    void remove(const BoxKey &key);
    void removeAll(const QList<BoxKey> &keys); // in one transaction
    // Removals (remove, removeAll, clear) the calling thread made on a box's own connection, so
    // far: how a test sees that a large record's removal was left to a worker.
    static quint64 removalsOnThisThread();
    // As removeAll, done on a worker through a connection of its own (a large record's pages freed
    // and, in a durable box, synced there); done once it is on the disk. Throws BoxError.
    QCoro::Task<> removeAllOffThread(QList<BoxKey> keys);
    int clear();                               // removes every record; answers how many
    void close();                              // later calls on this object throw; reopen through BoxDb
    void deleteFromDisk();                     // closes the box and removes its file

private:
    friend class BoxDb;
    Box(QString name, QString path, QByteArray key);
    void openConnection();
    void ensureOpen() const;
    QByteArray associated(const BoxKey &key, int typeId) const;
    std::optional<BoxRecord> readRow(const BoxKey &key, int typeId, const QByteArray &stored) const;
    void putEncoded(const BoxKey &key, int typeId, const QByteArray &data);
    qint64 nextIntKey() const;
    QCoro::Task<qint64> addEncodedOffThread(int typeId, std::function<QByteArray()> encode);
    // Writes under `key`, or under the next integer key when none is given; answers the key used.
    QCoro::Task<BoxKey> putEncodedOffThread(std::optional<BoxKey> key, int typeId, std::function<QByteArray()> encode);
    void keepNextKeyPast(qint64 key);
    std::optional<QByteArray> readData(const BoxKey &key, int typeId) const;

    QString m_name;
    QString m_path;
    QByteArray m_key;
    bool m_durable = false;
    bool m_readOnly = false;
    QString m_connection;
    // Keys handed to writes still on a worker (the next key is past them), and the revision those
    // writes move on when they land.
    struct KeysOut {
        qint64 next = 0;
        int writes = 0;
        quint64 revision = 0;
    };
    std::shared_ptr<KeysOut> m_keysOut = std::make_shared<KeysOut>();
    // Runs a write or removal on a worker (`work` answers the error's text, empty once it is on the
    // disk), counted among the writes out until it lands; the revision then moves on, whatever the
    // outcome. Throws BoxError with the text. Uses only what it is given: the box may close meanwhile.
    static QCoro::Task<> landOnWorker(std::shared_ptr<KeysOut> out, QString path, QString name, box_db_detail::WorkerFile file,
                                      std::function<QString(QSqlDatabase &)> work);
};

namespace box_db_detail {
struct AdapterEntry {
    int typeId = 0;
    std::type_index type = typeid(void);
    std::shared_ptr<void> adapter; // a TypedAdapter<T>
};
template <class T>
struct TypedAdapter {
    std::function<QByteArray(const T &)> encode;
    std::function<T(const QByteArray &)> decode; // may throw (BoxError or std::exception)
};
const AdapterEntry *adapterForType(std::type_index type); // null when none is registered
bool registerAdapterEntry(AdapterEntry entry);
void logUnreadable(const Box &box, const BoxKey &key, const QString &reason);
} // namespace box_db_detail

class BoxDb {
public:
    static constexpr int kJsonTypeId = -1;

    // The folder of the box files; defaults to "<app data folder>/boxes". Re-initialising with
    // another folder closes the boxes open in the former one.
    static void init(const QString &folder = {});
    static QString folder();

    static bool isValidBoxName(const QString &name); // letters, digits, '_' and '-'; 1 to 64
    // Opens (creating if needed) a box, or answers the one already open. Names are not case
    // sensitive. Throws BoxError for a bad name, a key that is not 32 bytes, a key given for a
    // plain box or missing for an encrypted one, or a file that cannot be opened. A file that is
    // not a database is kept aside and the box starts empty; one that fails its check is kept
    // aside and the records that still read go on in a new file.
    static std::shared_ptr<Box> openBox(const QString &name, const BoxOptions &options = {});
    static bool isBoxOpen(const QString &name);
    static std::shared_ptr<Box> box(const QString &name); // null when not open
    static bool boxExists(const QString &name);           // a file for it exists
    static void deleteBoxFromDisk(const QString &name);   // closes it first when open
    // Moves the files of a box that is not open to another name that has none (a rename: all or
    // nothing). Only a plain box reads the same afterwards: encrypted records are sealed to their
    // box's name. Throws BoxError.
    static void renameBox(const QString &from, const QString &to);
    static void closeAll();

    // Adapters: the first registration of a type id wins; answers false when the type id (or
    // the C++ type) is already registered.
    template <class T>
    static bool registerAdapter(int typeId, std::function<QByteArray(const T &)> encode,
                                std::function<T(const QByteArray &)> decode) {
        auto a = std::make_shared<box_db_detail::TypedAdapter<T>>();
        a->encode = std::move(encode);
        a->decode = std::move(decode);
        return box_db_detail::registerAdapterEntry({typeId, std::type_index(typeid(T)), a});
    }
    static bool isAdapterRegistered(int typeId);

    // Tests: closes every box and forgets the adapters and the folder.
    static void resetForTests();

private:
    friend class Box;
    static void forget(const Box *box);
};

// ---- typed access ----

namespace box_db_detail {
template <class T>
const TypedAdapter<T> &adapterOf() {
    const AdapterEntry *e = adapterForType(std::type_index(typeid(T)));
    if (!e)
        throw BoxError(QStringLiteral("No box adapter is registered for this type"));
    return *static_cast<const TypedAdapter<T> *>(e->adapter.get());
}
template <class T>
int typeIdOf() {
    const AdapterEntry *e = adapterForType(std::type_index(typeid(T)));
    return e ? e->typeId : BoxDb::kJsonTypeId;
}
template <class T>
std::optional<T> decodeAs(const Box &box, const BoxKey &key, const BoxRecord &rec) {
    const AdapterEntry *e = adapterForType(std::type_index(typeid(T)));
    if (!e || rec.typeId != e->typeId)
        return std::nullopt;
    try {
        return static_cast<const TypedAdapter<T> *>(e->adapter.get())->decode(rec.data);
    } catch (const std::exception &ex) {
        logUnreadable(box, key, QString::fromUtf8(ex.what()));
        return std::nullopt;
    }
}
} // namespace box_db_detail

template <class T>
void Box::putAs(const BoxKey &key, const T &value) {
    const auto &a = box_db_detail::adapterOf<T>();
    putRecord(key, {box_db_detail::typeIdOf<T>(), a.encode(value)});
}

template <class T>
std::optional<T> Box::getAs(const BoxKey &key) const {
    auto rec = record(key);
    if (!rec)
        return std::nullopt;
    return box_db_detail::decodeAs<T>(*this, key, *rec);
}

template <class T>
qint64 Box::addAs(const T &value) {
    const auto &a = box_db_detail::adapterOf<T>();
    return addRecord({box_db_detail::typeIdOf<T>(), a.encode(value)});
}

template <class T>
QCoro::Task<qint64> Box::addAsOffThread(T value) {
    std::function<QByteArray(const T &)> encode = box_db_detail::adapterOf<T>().encode;
    auto held = std::make_shared<T>(std::move(value));
    // Made in a named local: a temporary inside co_await is destroyed twice by GCC 12.
    std::function<QByteArray()> encodeHeld = [encode, held] { return encode(*held); };
    held.reset();
    const int typeId = box_db_detail::typeIdOf<T>();
    co_return co_await addEncodedOffThread(typeId, std::move(encodeHeld));
}

template <class T>
QCoro::Task<> Box::putAsOffThread(BoxKey key, T value) {
    std::function<QByteArray(const T &)> encode = box_db_detail::adapterOf<T>().encode;
    auto held = std::make_shared<T>(std::move(value));
    // Made in a named local: a temporary inside co_await is destroyed twice by GCC 12.
    std::function<QByteArray()> encodeHeld = [encode, held] { return encode(*held); };
    held.reset();
    const int typeId = box_db_detail::typeIdOf<T>();
    std::optional<BoxKey> given(std::move(key));
    co_await putEncodedOffThread(std::move(given), typeId, std::move(encodeHeld));
}

template <class T>
QList<std::pair<BoxKey, T>> Box::entriesAs() const {
    QList<std::pair<BoxKey, T>> out;
    for (const auto &[k, rec] : records())
        if (rec.typeId == box_db_detail::typeIdOf<T>())
            if (auto v = box_db_detail::decodeAs<T>(*this, k, rec))
                out.append({k, std::move(*v)});
    return out;
}
