#include "box_db.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include "core/console.h"
#include "stores/box_cipher.h"
#include "stores/kv_file.h"

namespace box_db_detail {
thread_local quint64 t_removals = 0; // removals made by this thread on a box's own connection

struct State {
    QString folder;
    QHash<QString, std::shared_ptr<Box>> open; // by lower-case name
    QHash<int, AdapterEntry> adapters;
    quint64 connectionCounter = 0;
};
State &state() {
    static State s;
    return s;
}

enum KeyKind { IntKey = 0, TextKey = 1 };

QString fileFor(const QString &name) { return BoxDb::folder() + QLatin1Char('/') + name.toLower() + QStringLiteral(".box"); }

// The database file and the side files SQLite may leave beside it.
bool removeBoxFiles(const QString &path) {
    bool ok = true;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString p = path + QLatin1String(suffix);
        if (QFile::exists(p) && !QFile::remove(p))
            ok = false;
    }
    return ok;
}

// Boxes hold school records (the offline queue's writes, cached replies): only the user may
// read them. The file is made owner-only before SQLite opens it, so its journals take the same
// mode; a file an older run left readable by others is tightened.
void makeOwnerOnly(const QString &path) {
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.setPermissions(ownerOnly);
        return;
    }
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString p = path + QLatin1String(suffix);
        if (QFile::exists(p) && (QFile::permissions(p) & others))
            QFile::setPermissions(p, ownerOnly);
    }
}

BoxKey keyFrom(const QSqlQuery &q, int kindCol, int intCol, int textCol) {
    if (q.value(kindCol).toInt() == IntKey)
        return BoxKey(q.value(intCol).toLongLong());
    return BoxKey(q.value(textCol).toString());
}

// The SQL driver binds null Qt strings and byte arrays as NULL; the columns want empty values.
QString nonNull(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
QByteArray nonNull(const QByteArray &b) { return b.isNull() ? QByteArray("", 0) : b; }

void bindKey(QSqlQuery &q, const BoxKey &key) {
    q.addBindValue(key.isInt() ? IntKey : TextKey);
    q.addBindValue(key.isInt() ? key.toInt() : qint64(0));
    q.addBindValue(key.isInt() ? QStringLiteral("") : nonNull(key.text()));
}

const AdapterEntry *adapterForType(std::type_index type) {
    for (const auto &e : std::as_const(state().adapters))
        if (e.type == type)
            return &e;
    return nullptr;
}

bool registerAdapterEntry(AdapterEntry entry) {
    auto &s = state();
    if (s.adapters.contains(entry.typeId) || entry.typeId == BoxDb::kJsonTypeId || adapterForType(entry.type))
        return false;
    s.adapters.insert(entry.typeId, std::move(entry));
    return true;
}

// Binds a sealed value to its box, key and type.
QByteArray associatedData(const QString &boxName, const BoxKey &key, int typeId) {
    return boxName.toLower().toUtf8() + '\0' + (key.isInt() ? "i" : "t") + key.toString().toUtf8() + '\0' +
           QByteArray::number(typeId);
}

void logUnreadable(const Box &box, const BoxKey &key, const QString &reason) {
    Console::line(QStringLiteral("⚠️ Box \"%1\": record %2 could not be read (%3)").arg(box.name(), key.toString(), reason));
}

// A file that is not a database, or a damaged one: SQLite's SQLITE_NOTADB and SQLITE_CORRUPT.
class UnreadableFile : public BoxError {
public:
    using BoxError::BoxError;
};
bool isUnreadableFile(const QSqlError &e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("26") || code == QLatin1String("11");
}

// A file that opens but fails its check: the records that could still be read, as stored.
struct SalvagedRow {
    int kind = 0;
    qint64 ikey = 0;
    QString skey;
    int typeId = 0;
    QByteArray data;
};
class DamagedFile : public BoxError {
public:
    DamagedFile(const QString &message, QList<SalvagedRow> rows, qint64 nextKey)
        : BoxError(message), rows(std::move(rows)), nextKey(nextKey) {}
    QList<SalvagedRow> rows;
    qint64 nextKey = 0;
};

// Runs one statement; throws BoxError on failure (UnreadableFile when the file is damaged).
[[noreturn]] void fail(const QSqlQuery &q, const QString &what, const QString &box) {
    const QString text = QStringLiteral("Box \"%1\": %2 failed: %3").arg(box, what, q.lastError().text());
    if (isUnreadableFile(q.lastError()))
        throw UnreadableFile(text);
    throw BoxError(text);
}
void exec(QSqlQuery &q, const QString &what, const QString &box) {
    if (!q.exec())
        fail(q, what, box);
}
void execText(QSqlQuery &q, const QString &sql, const QString &what, const QString &box) {
    if (!q.exec(sql))
        fail(q, what, box);
}

// Every record that still reads, in key order, up to the first damaged page.
QList<SalvagedRow> readableRows(const QSqlDatabase &db) {
    QList<SalvagedRow> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT kind, ikey, skey, type_id, data FROM records ORDER BY kind, ikey, skey")))
        return rows;
    while (q.next())
        rows.append({q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toInt(),
                     q.value(4).toByteArray()});
    return rows;
}

// The next key the box would have given, or 0 when its settings cannot be read.
qint64 storedNextKey(const QSqlDatabase &db) {
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT CAST(value AS INTEGER) FROM meta WHERE name = 'next_key'")) && q.next())
        return q.value(0).toLongLong();
    return 0;
}

// Runs `body` in one transaction of `db`: a failure, the commit's included, rolls it back and is
// thrown (BoxError "Box "<box>": <what> failed: ..." for the transaction's own steps).
void transact(QSqlDatabase &db, const QString &box, const QString &what, const std::function<void()> &body) {
    if (!db.transaction())
        throw BoxError(QStringLiteral("Box \"%1\": %2 failed: %3").arg(box, what, db.lastError().text()));
    try {
        body();
        if (!db.commit())
            throw BoxError(QStringLiteral("Box \"%1\": %2 failed: %3").arg(box, what, db.lastError().text()));
    } catch (...) {
        db.rollback();
        throw;
    }
}

// Puts the records carried over from a damaged file into the new one, in one transaction.
void adoptRows(const QString &connection, const QString &box, const QList<SalvagedRow> &rows, qint64 nextKey) {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    transact(db, box, QStringLiteral("write"), [&] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO records (kind, ikey, skey, type_id, data) VALUES (?, ?, ?, ?, ?)"));
        for (const SalvagedRow &row : rows) {
            q.addBindValue(row.kind);
            q.addBindValue(row.ikey);
            q.addBindValue(nonNull(row.skey));
            q.addBindValue(row.typeId);
            q.addBindValue(nonNull(row.data));
            exec(q, QStringLiteral("write"), box);
        }
        // Keys stay unused after the move, as they would have in the old file.
        QSqlQuery counter(db);
        counter.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (name, value) VALUES ('next_key', ?)"));
        counter.addBindValue(QString::number(nextKey));
        exec(counter, QStringLiteral("write"), box);
    });
}

// Where a worker's connection goes: to the file whatever it holds, or only to a file that is still
// there (opening a missing one would make an empty box).
enum class WorkerFile { OpenOrCreate, ExistingOnly };

// Runs `work` with a connection of this thread's own to the box file at `path`, then closes and
// removes the connection. `work` gets it open, or closed with the reason in lastError() (none when
// the file was missing). The UI thread's connection may be writing too: this one waits its turn,
// as that one does.
void withWorkerConnection(const QString &path, const QString &box, WorkerFile file,
                          const std::function<void(QSqlDatabase &)> &work) {
    static std::atomic<quint64> counter{0};
    const QString conn = QStringLiteral("quorvale_box_%1_worker_%2").arg(box.toLower()).arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        if (file == WorkerFile::OpenOrCreate || QFileInfo::exists(path)) {
            // A file gone meanwhile is made again owner-only, as the box's own is.
            if (file == WorkerFile::OpenOrCreate)
                makeOwnerOnly(path);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            db.open();
        }
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

// Runs `work` on a pool thread with a connection of that thread's own (withWorkerConnection) and
// answers what it returns once it is done. Give `work` as a named local: a temporary inside
// co_await is destroyed twice by GCC 12.
template <class R>
QCoro::Task<R> onWorker(QString path, QString box, WorkerFile file, std::function<R(QSqlDatabase &)> work) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path = std::move(path), box = std::move(box), file, work = std::move(work)] {
        R result{};
        withWorkerConnection(path, box, file, [&](QSqlDatabase &db) { result = work(db); });
        promise->addResult(std::move(result));
        promise->finish();
    });
    co_await done;
    co_return done.result();
}
} // namespace box_db_detail

// ---- Box ----

Box::Box(QString name, QString path, QByteArray key) : m_name(std::move(name)), m_path(std::move(path)), m_key(std::move(key)) {}

Box::~Box() {
    if (isOpen()) {
        const QString conn = std::exchange(m_connection, QString());
        QSqlDatabase::database(conn, false).close();
        QSqlDatabase::removeDatabase(conn);
    }
}

void Box::openConnection() {
    auto &s = box_db_detail::state();
    const QString conn = QStringLiteral("quorvale_box_%1_%2").arg(m_name.toLower()).arg(++s.connectionCounter);
    box_db_detail::makeOwnerOnly(m_path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(m_path);
        if (!db.open()) {
            const QString err = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conn);
            throw BoxError(QStringLiteral("Box \"%1\" could not be opened: %2").arg(m_name, err));
        }
    }
    m_connection = conn;
    try {
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        try {
            QSqlQuery q(db);
            // Write-ahead log: a crash never corrupts the file, and a write costs no full sync. The
            // first statement reads the file: one that is not a database (or is damaged) is told apart.
            box_db_detail::execText(q, QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("setup"), m_name);
            box_db_detail::execText(q, m_durable ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL"),
                                    QStringLiteral("setup"), m_name);
            box_db_detail::execText(q, QStringLiteral("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                     QStringLiteral("setup"), m_name);
            box_db_detail::execText(q,
                     QStringLiteral("CREATE TABLE IF NOT EXISTS records (kind INTEGER NOT NULL, ikey INTEGER NOT NULL, "
                                    "skey TEXT NOT NULL, type_id INTEGER NOT NULL, data BLOB NOT NULL, "
                                    "PRIMARY KEY (kind, ikey, skey)) WITHOUT ROWID"),
                     QStringLiteral("setup"), m_name);
            // The box remembers whether it was created encrypted; opening it the other way is refused.
            q.prepare(QStringLiteral("SELECT value FROM meta WHERE name = 'encrypted'"));
            box_db_detail::exec(q, QStringLiteral("setup"), m_name);
            const bool wantEncrypted = isEncrypted();
            if (q.next()) {
                const bool encrypted = q.value(0).toString() == QLatin1String("1");
                if (encrypted && !wantEncrypted)
                    throw BoxError(QStringLiteral("Box \"%1\" is encrypted: a key is needed to open it").arg(m_name));
                if (!encrypted && wantEncrypted)
                    throw BoxError(QStringLiteral("Box \"%1\" is not encrypted").arg(m_name));
            } else {
                q.prepare(QStringLiteral("INSERT INTO meta (name, value) VALUES ('encrypted', ?)"));
                q.addBindValue(wantEncrypted ? QStringLiteral("1") : QStringLiteral("0"));
                box_db_detail::exec(q, QStringLiteral("setup"), m_name);
            }
            // A file cut short or overwritten in part can still open while pages of its records are
            // broken: their records then read as absent and every write fails. Such a file is told
            // apart here with what can still be read of it.
            box_db_detail::execText(q, QStringLiteral("PRAGMA quick_check(1)"), QStringLiteral("check"), m_name);
            const QString verdict = q.next() ? q.value(0).toString() : QStringLiteral("no verdict");
            if (verdict != QLatin1String("ok")) {
                q.finish();
                throw box_db_detail::DamagedFile(verdict.simplified().left(200), box_db_detail::readableRows(db),
                                                 box_db_detail::storedNextKey(db));
            }
            q.finish();
            // A file that cannot be written (read-only, on read-only media, another user's) still
            // opens, for reading only: a write that changes nothing tells it apart (SQLITE_READONLY).
            QSqlQuery probe(db);
            m_readOnly = !probe.exec(QStringLiteral("INSERT INTO meta (name, value) SELECT name, value FROM meta WHERE 0")) &&
                         probe.lastError().nativeErrorCode() == QLatin1String("8");
        } catch (const box_db_detail::UnreadableFile &e) {
            // A broken page of the settings or of the table list can leave the records readable.
            QList<box_db_detail::SalvagedRow> rows = box_db_detail::readableRows(db);
            if (rows.isEmpty())
                throw;
            throw box_db_detail::DamagedFile(e.message(), std::move(rows), box_db_detail::storedNextKey(db));
        }
    } catch (...) {
        const QString c = std::exchange(m_connection, QString());
        QSqlDatabase::database(c, false).close();
        QSqlDatabase::removeDatabase(c);
        throw;
    }
}

void Box::ensureOpen() const {
    if (!isOpen())
        throw BoxError(QStringLiteral("Box \"%1\" is closed").arg(m_name));
}

QByteArray Box::associated(const BoxKey &key, int typeId) const { return box_db_detail::associatedData(m_name, key, typeId); }

void Box::putEncoded(const BoxKey &key, int typeId, const QByteArray &data) {
    ensureOpen();
    ++m_keysOut->revision;
    QByteArray stored = data;
    if (isEncrypted()) {
        auto sealed = BoxCipher::seal(m_key, data, associated(key, typeId));
        if (!sealed)
            throw BoxError(QStringLiteral("Box \"%1\": encryption failed").arg(m_name));
        stored = std::move(*sealed);
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO records (kind, ikey, skey, type_id, data) VALUES (?, ?, ?, ?, ?)"));
    box_db_detail::bindKey(q, key);
    q.addBindValue(typeId);
    q.addBindValue(box_db_detail::nonNull(stored));
    box_db_detail::exec(q, QStringLiteral("write"), m_name);
}

std::optional<BoxRecord> Box::readRow(const BoxKey &key, int typeId, const QByteArray &stored) const {
    if (!isEncrypted())
        return BoxRecord{typeId, stored};
    auto plain = BoxCipher::open(m_key, stored, associated(key, typeId));
    if (!plain) {
        box_db_detail::logUnreadable(*this, key, QStringLiteral("failed its integrity check"));
        return std::nullopt;
    }
    return BoxRecord{typeId, std::move(*plain)};
}

void Box::putRecord(const BoxKey &key, const BoxRecord &record) {
    ensureOpen();
    if (!key.isInt()) {
        putEncoded(key, record.typeId, record.data);
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    box_db_detail::transact(db, m_name, QStringLiteral("write"), [&] {
        putEncoded(key, record.typeId, record.data);
        keepNextKeyPast(key.toInt());
    });
}

std::optional<BoxRecord> Box::record(const BoxKey &key) const {
    if (!isOpen())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT type_id, data FROM records WHERE kind = ? AND ikey = ? AND skey = ?"));
    box_db_detail::bindKey(q, key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readRow(key, q.value(0).toInt(), q.value(1).toByteArray());
}

QList<std::pair<BoxKey, BoxRecord>> Box::records() const {
    QList<std::pair<BoxKey, BoxRecord>> out;
    if (!isOpen())
        return out;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT kind, ikey, skey, type_id, data FROM records ORDER BY kind, ikey, skey")))
        return out;
    while (q.next()) {
        BoxKey key = box_db_detail::keyFrom(q, 0, 1, 2);
        if (auto rec = readRow(key, q.value(3).toInt(), q.value(4).toByteArray()))
            out.append({std::move(key), std::move(*rec)});
    }
    return out;
}

BoxStoredRows Box::storedRows(int typeId) const {
    BoxStoredRows out{m_name, m_key, typeId, {}};
    if (!isOpen())
        return out;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT kind, ikey, skey, data FROM records WHERE type_id = ? ORDER BY kind, ikey, skey"));
    q.addBindValue(typeId);
    if (!q.exec())
        return out;
    while (q.next())
        out.rows.append({box_db_detail::keyFrom(q, 0, 1, 2), q.value(3).toByteArray()});
    return out;
}

namespace box_db_detail {
// The rows of one type through a worker's connection; nothing when the file did not open or the
// query failed (the caller then reads on its own connection).
std::optional<QList<std::pair<BoxKey, QByteArray>>> readOnWorker(QSqlDatabase &db, int typeId) {
    if (!db.isOpen())
        return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT kind, ikey, skey, data FROM records WHERE type_id = ? ORDER BY kind, ikey, skey"));
    q.addBindValue(typeId);
    if (!q.exec())
        return std::nullopt;
    QList<std::pair<BoxKey, QByteArray>> rows;
    while (q.next())
        rows.append({keyFrom(q, 0, 1, 2), q.value(3).toByteArray()});
    if (q.lastError().type() != QSqlError::NoError)
        return std::nullopt;
    return rows;
}
} // namespace box_db_detail

QCoro::Task<BoxStoredRows> Box::storedRowsOffThread(int typeId) const {
    BoxStoredRows out{m_name, m_key, typeId, {}};
    if (!isOpen())
        co_return out;
    using Rows = std::optional<QList<std::pair<BoxKey, QByteArray>>>;
    std::function<Rows(QSqlDatabase &)> read = [typeId](QSqlDatabase &db) { return box_db_detail::readOnWorker(db, typeId); };
    const Rows rows = co_await box_db_detail::onWorker(m_path, m_name, box_db_detail::WorkerFile::ExistingOnly, std::move(read));
    if (rows) {
        out.rows = *rows; // rows of bytes: shared, not copied
        co_return out;
    }
    co_return storedRows(typeId);
}

void Box::reportUnreadable(const QList<BoxKey> &keys) const {
    for (const BoxKey &key : keys)
        box_db_detail::logUnreadable(*this, key, QStringLiteral("failed its integrity check"));
}

QList<std::pair<BoxKey, BoxRecord>> BoxStoredRows::open(QList<BoxKey> *unreadable) const {
    QList<std::pair<BoxKey, BoxRecord>> out;
    out.reserve(rows.size());
    for (const auto &[k, stored] : rows) {
        if (key.isEmpty()) {
            out.append({k, BoxRecord{typeId, stored}});
            continue;
        }
        if (auto plain = BoxCipher::open(key, stored, box_db_detail::associatedData(boxName, k, typeId)))
            out.append({k, BoxRecord{typeId, std::move(*plain)}});
        else if (unreadable)
            unreadable->append(k);
    }
    return out;
}

// Keeps the auto-increment counter past explicit integer keys.
void Box::keepNextKeyPast(qint64 key) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO meta (name, value) VALUES ('next_key', ?) ON CONFLICT(name) DO UPDATE "
                             "SET value = MAX(CAST(value AS INTEGER), CAST(excluded.value AS INTEGER))"));
    q.addBindValue(QString::number(key + 1));
    box_db_detail::exec(q, QStringLiteral("write"), m_name);
}

qint64 Box::nextIntKey() const {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Never reuse a key: the counter only grows, also past keys removed since.
    q.prepare(QStringLiteral("SELECT MAX(COALESCE((SELECT CAST(value AS INTEGER) FROM meta WHERE name = 'next_key'), 0), "
                             "COALESCE((SELECT MAX(ikey) + 1 FROM records WHERE kind = 0), 0))"));
    box_db_detail::exec(q, QStringLiteral("write"), m_name);
    const qint64 stored = q.next() ? q.value(0).toLongLong() : 0;
    return std::max(stored, m_keysOut->next); // past the keys of writes still on a worker
}

namespace box_db_detail {
// What a worker's failed step answers: the error's text, or that the step failed.
QString failureText(const std::exception &e, const QString &box, const QString &what) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("Box \"%1\": %2 failed").arg(box, what) : text;
}

// Runs `body` in one transaction of a worker's connection, with the box's sync; answers the
// error's text, empty when it is on the disk. `what` names the step in the error ("write").
QString transactOnWorker(QSqlDatabase &db, const QString &box, bool durable, const QString &what,
                         const std::function<void(QSqlQuery &)> &body) {
    if (!db.isOpen())
        return QStringLiteral("Box \"%1\" could not be opened: %2").arg(box, db.lastError().text());
    try {
        QSqlQuery q(db);
        execText(q, durable ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL"), what, box);
        transact(db, box, what, [&] {
            body(q);
            q.finish();
        });
    } catch (const std::exception &e) {
        return failureText(e, box, what);
    }
    return {};
}

// Writes one record through a worker's connection, as putRecord does on the UI thread's; answers
// the error's text, empty when it is on the disk.
QString writeOnWorker(QSqlDatabase &db, const QString &box, const QByteArray &cipherKey, bool durable, const BoxKey &key,
                      int typeId, const std::function<QByteArray()> &encode) {
    if (!db.isOpen())
        return QStringLiteral("Box \"%1\" could not be opened: %2").arg(box, db.lastError().text());
    QByteArray stored;
    try {
        stored = encode();
        if (!cipherKey.isEmpty()) {
            auto sealed = BoxCipher::seal(cipherKey, stored, associatedData(box, key, typeId));
            if (!sealed)
                throw BoxError(QStringLiteral("Box \"%1\": encryption failed").arg(box));
            stored = std::move(*sealed);
        }
    } catch (const std::exception &e) {
        return failureText(e, box, QStringLiteral("write"));
    }
    return transactOnWorker(db, box, durable, QStringLiteral("write"), [&](QSqlQuery &q) {
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO records (kind, ikey, skey, type_id, data) VALUES (?, ?, ?, ?, ?)"));
        bindKey(q, key);
        q.addBindValue(typeId);
        q.addBindValue(nonNull(stored));
        exec(q, QStringLiteral("write"), box);
        if (key.isInt()) {
            q.prepare(QStringLiteral("INSERT INTO meta (name, value) VALUES ('next_key', ?) ON CONFLICT(name) DO UPDATE "
                                     "SET value = MAX(CAST(value AS INTEGER), CAST(excluded.value AS INTEGER))"));
            q.addBindValue(QString::number(key.toInt() + 1));
            exec(q, QStringLiteral("write"), box);
        }
    });
}
} // namespace box_db_detail

QCoro::Task<qint64> Box::addEncodedOffThread(int typeId, std::function<QByteArray()> encode) {
    const BoxKey key = co_await putEncodedOffThread(std::nullopt, typeId, std::move(encode));
    co_return key.toInt();
}

QCoro::Task<BoxKey> Box::putEncodedOffThread(std::optional<BoxKey> given, int typeId, std::function<QByteArray()> encode) {
    ensureOpen();
    // Only what is held here is used once the write is out: the box may close meanwhile.
    const std::shared_ptr<KeysOut> out = m_keysOut;
    const BoxKey key = given ? *given : BoxKey(nextIntKey());
    if (key.isInt())
        out->next = std::max(out->next, key.toInt() + 1);
    std::function<QString(QSqlDatabase &)> write = [box = m_name, cipherKey = m_key, durable = m_durable, key, typeId,
                                                    encode = std::move(encode)](QSqlDatabase &db) {
        return box_db_detail::writeOnWorker(db, box, cipherKey, durable, key, typeId, encode);
    };
    co_await landOnWorker(out, m_path, m_name, box_db_detail::WorkerFile::OpenOrCreate, std::move(write));
    co_return key;
}

namespace box_db_detail {
// Removes records through a worker's connection, as removeAll does on the UI thread's; answers
// the error's text, empty when the removal is on the disk.
QString removeOnWorker(QSqlDatabase &db, const QString &box, bool durable, const QList<BoxKey> &keys) {
    return transactOnWorker(db, box, durable, QStringLiteral("delete"), [&](QSqlQuery &q) {
        q.prepare(QStringLiteral("DELETE FROM records WHERE kind = ? AND ikey = ? AND skey = ?"));
        for (const BoxKey &k : keys) {
            bindKey(q, k);
            exec(q, QStringLiteral("delete"), box);
        }
    });
}

void makeFolder() {
    QString moved;
    KvFile::makeFolder(BoxDb::folder(), &moved);
    if (!moved.isEmpty())
        Console::line(moved);
}
} // namespace box_db_detail

QCoro::Task<> Box::removeAllOffThread(QList<BoxKey> keys) {
    ensureOpen();
    if (keys.isEmpty())
        co_return;
    std::function<QString(QSqlDatabase &)> remove = [box = m_name, durable = m_durable, keys = std::move(keys)](QSqlDatabase &db) {
        return box_db_detail::removeOnWorker(db, box, durable, keys);
    };
    // A file gone meanwhile holds none of the records: nothing is made in its place.
    co_await landOnWorker(m_keysOut, m_path, m_name, box_db_detail::WorkerFile::ExistingOnly, std::move(remove));
}

QCoro::Task<> Box::landOnWorker(std::shared_ptr<KeysOut> out, QString path, QString name, box_db_detail::WorkerFile file,
                                std::function<QString(QSqlDatabase &)> work) {
    ++out->writes;
    const QString error = co_await box_db_detail::onWorker(std::move(path), std::move(name), file, std::move(work));
    ++out->revision;
    if (--out->writes == 0)
        out->next = 0;
    if (!error.isEmpty())
        throw BoxError(error);
}

qint64 Box::addRecord(const BoxRecord &record) {
    ensureOpen();
    const qint64 key = nextIntKey();
    putRecord(BoxKey(key), record);
    return key;
}

QList<BoxKey> Box::putRecords(const QList<std::pair<std::optional<BoxKey>, BoxRecord>> &records) {
    ensureOpen();
    QList<BoxKey> keys;
    if (records.isEmpty())
        return keys;
    keys.reserve(records.size());
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    box_db_detail::transact(db, m_name, QStringLiteral("write"), [&] {
        std::optional<qint64> next; // read once, when the first record without a key comes
        std::optional<qint64> highest;
        for (const auto &[given, record] : records) {
            if (!next && !given)
                next = nextIntKey();
            const BoxKey key = given ? *given : BoxKey((*next)++);
            putEncoded(key, record.typeId, record.data);
            if (key.isInt()) {
                highest = std::max(highest.value_or(key.toInt()), key.toInt());
                if (next)
                    next = std::max(*next, key.toInt() + 1);
            }
            keys.append(key);
        }
        if (highest)
            keepNextKeyPast(*highest);
    });
    return keys;
}

void Box::put(const BoxKey &key, const Json &value) { putRecord(key, {BoxDb::kJsonTypeId, dumpJson(value)}); }

Json Box::get(const BoxKey &key, const Json &fallback) const {
    auto rec = record(key);
    if (!rec || rec->typeId != BoxDb::kJsonTypeId)
        return fallback;
    auto j = tryParseJson(rec->data);
    if (!j) {
        box_db_detail::logUnreadable(*this, key, QStringLiteral("malformed JSON"));
        return fallback;
    }
    return std::move(*j);
}

qint64 Box::add(const Json &value) { return addRecord({BoxDb::kJsonTypeId, dumpJson(value)}); }

QList<Json> Box::values() const {
    QList<Json> out;
    for (const auto &[key, rec] : records()) {
        if (rec.typeId != BoxDb::kJsonTypeId)
            continue;
        if (auto j = tryParseJson(rec.data))
            out.append(std::move(*j));
        else
            box_db_detail::logUnreadable(*this, key, QStringLiteral("malformed JSON"));
    }
    return out;
}

bool Box::contains(const BoxKey &key) const {
    if (!isOpen())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM records WHERE kind = ? AND ikey = ? AND skey = ?"));
    box_db_detail::bindKey(q, key);
    return q.exec() && q.next();
}

QList<BoxKey> Box::keys() const {
    QList<BoxKey> out;
    if (!isOpen())
        return out;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT kind, ikey, skey FROM records ORDER BY kind, ikey, skey")))
        return out;
    while (q.next())
        out.append(box_db_detail::keyFrom(q, 0, 1, 2));
    return out;
}

int Box::length() const {
    if (!isOpen())
        return 0;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM records")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

void Box::remove(const BoxKey &key) { removeAll({key}); }

quint64 Box::removalsOnThisThread() { return box_db_detail::t_removals; }

void Box::removeAll(const QList<BoxKey> &keys) {
    ensureOpen();
    if (keys.isEmpty())
        return;
    ++box_db_detail::t_removals;
    ++m_keysOut->revision;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    box_db_detail::transact(db, m_name, QStringLiteral("delete"), [&] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM records WHERE kind = ? AND ikey = ? AND skey = ?"));
        for (const BoxKey &k : keys) {
            box_db_detail::bindKey(q, k);
            box_db_detail::exec(q, QStringLiteral("delete"), m_name);
        }
    });
}

int Box::clear() {
    ensureOpen();
    const int n = length();
    ++box_db_detail::t_removals;
    ++m_keysOut->revision;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    box_db_detail::execText(q, QStringLiteral("DELETE FROM records"), QStringLiteral("clear"), m_name);
    return n;
}

void Box::close() {
    if (!isOpen())
        return;
    const QString conn = std::exchange(m_connection, QString());
    QSqlDatabase::database(conn, false).close();
    QSqlDatabase::removeDatabase(conn);
    BoxDb::forget(this);
}

void Box::deleteFromDisk() {
    const QString path = m_path, name = m_name;
    close();
    if (!box_db_detail::removeBoxFiles(path))
        throw BoxError(QStringLiteral("Box \"%1\" could not be deleted").arg(name));
}

// ---- BoxDb ----

void BoxDb::init(const QString &folder) {
    auto &s = box_db_detail::state();
    const QString wanted = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (wanted != s.folder)
        closeAll();
    s.folder = wanted;
    box_db_detail::makeFolder();
}

QString BoxDb::folder() {
    const auto &s = box_db_detail::state();
    if (!s.folder.isEmpty())
        return s.folder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/boxes");
}

bool BoxDb::isValidBoxName(const QString &name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(name).hasMatch();
}

std::shared_ptr<Box> BoxDb::openBox(const QString &name, const BoxOptions &options) {
    if (!isValidBoxName(name))
        throw BoxError(QStringLiteral("Invalid box name"));
    if (!options.encryptionKey.isEmpty() && options.encryptionKey.size() != BoxCipher::kKeySize)
        throw BoxError(QStringLiteral("The encryption key of box \"%1\" must be 32 bytes long").arg(name));
    auto &s = box_db_detail::state();
    const QString id = name.toLower();
    if (auto it = s.open.constFind(id); it != s.open.cend()) {
        if ((*it)->m_key != options.encryptionKey)
            throw BoxError(QStringLiteral("Box \"%1\" is already open with other options").arg(name));
        return *it;
    }
    box_db_detail::makeFolder();
    std::shared_ptr<Box> box(new Box(name, box_db_detail::fileFor(name), options.encryptionKey));
    box->m_durable = options.durable;
    try {
        box->openConnection();
    } catch (const box_db_detail::DamagedFile &e) {
        // The damaged file is kept aside; what could be read of it goes on in a new one.
        const QString aside = KvFile::moveAside(box->filePath());
        if (aside.isEmpty())
            throw;
        box->openConnection();
        box_db_detail::adoptRows(box->m_connection, name, e.rows, e.nextKey);
        Console::line(QStringLiteral("⚠️ Box \"%1\" is damaged (%2); kept it as %3 and carried its %4 readable records over to a new file")
                          .arg(name, e.message(), QFileInfo(aside).fileName())
                          .arg(e.rows.size()));
    } catch (const box_db_detail::UnreadableFile &e) {
        // Kept aside for whoever can recover it; the box starts again empty instead of failing at
        // every start of the program.
        const QString aside = KvFile::moveAside(box->filePath());
        if (aside.isEmpty())
            throw;
        Console::line(QStringLiteral("⚠️ Box \"%1\" could not be read (%2); moved aside as %3 and started empty")
                          .arg(name, e.message(), QFileInfo(aside).fileName()));
        box->openConnection();
    }
    if (box->isReadOnly())
        Console::line(QStringLiteral("⚠️ Box \"%1\" cannot be written (%2 is read-only); its records are read, changes to it fail")
                          .arg(name, box->filePath()));
    s.open.insert(id, box);
    // Boxes hold SQL connections, which must close while Qt is still up, not in static destructors.
    static const bool closeAtExit = [] {
        qAddPostRoutine([] {
            BoxDb::closeAll();
            box_db_detail::state().open.clear();
        });
        return true;
    }();
    Q_UNUSED(closeAtExit);
    return box;
}

bool BoxDb::isBoxOpen(const QString &name) { return box_db_detail::state().open.contains(name.toLower()); }

std::shared_ptr<Box> BoxDb::box(const QString &name) { return box_db_detail::state().open.value(name.toLower()); }

bool BoxDb::boxExists(const QString &name) { return isValidBoxName(name) && QFile::exists(box_db_detail::fileFor(name)); }

void BoxDb::deleteBoxFromDisk(const QString &name) {
    if (!isValidBoxName(name))
        throw BoxError(QStringLiteral("Invalid box name"));
    if (auto b = box(name)) {
        b->deleteFromDisk();
        return;
    }
    if (!box_db_detail::removeBoxFiles(box_db_detail::fileFor(name)))
        throw BoxError(QStringLiteral("Box \"%1\" could not be deleted").arg(name));
}

void BoxDb::renameBox(const QString &from, const QString &to) {
    if (!isValidBoxName(from) || !isValidBoxName(to))
        throw BoxError(QStringLiteral("Invalid box name"));
    if (isBoxOpen(from) || isBoxOpen(to))
        throw BoxError(QStringLiteral("Box \"%1\" cannot be renamed while it is open").arg(isBoxOpen(from) ? from : to));
    const QString source = box_db_detail::fileFor(from), target = box_db_detail::fileFor(to);
    if (!QFile::exists(source))
        throw BoxError(QStringLiteral("Box \"%1\" has no file to rename").arg(from));
    if (QFile::exists(target))
        throw BoxError(QStringLiteral("Box \"%1\" cannot take the name of box \"%2\", which exists").arg(from, to));
    // Side files left under the new name would be read as the moved file's.
    if (!box_db_detail::removeBoxFiles(target))
        throw BoxError(QStringLiteral("Box \"%1\" could not be renamed: old files of \"%2\" are in the way").arg(from, to));
    // The side files go first: the main file, moved last, is what makes the box exist.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = source + QLatin1String(suffix);
        if (QFile::exists(side) && !QFile::rename(side, target + QLatin1String(suffix)))
            throw BoxError(QStringLiteral("Box \"%1\" could not be renamed").arg(from));
    }
    if (!QFile::rename(source, target))
        throw BoxError(QStringLiteral("Box \"%1\" could not be renamed").arg(from));
}

void BoxDb::closeAll() {
    const auto boxes = box_db_detail::state().open.values();
    for (const auto &b : boxes)
        b->close();
}

bool BoxDb::isAdapterRegistered(int typeId) { return box_db_detail::state().adapters.contains(typeId); }

void BoxDb::resetForTests() {
    closeAll();
    auto &s = box_db_detail::state();
    s.adapters.clear();
    s.folder.clear();
}

void BoxDb::forget(const Box *box) {
    auto &s = box_db_detail::state();
    for (auto it = s.open.begin(); it != s.open.end(); ++it) {
        if (it->get() == box) {
            s.open.erase(it);
            return;
        }
    }
}
