#include "kv_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sqlite3.h>

namespace kv_file_detail {
// One statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_rc == SQLITE_OK; }
    int prepareCode() const { return m_rc; }
    sqlite3_stmt *get() const { return m_stmt; }
    void bindText(int i, const std::string &s) { sqlite3_bind_text(m_stmt, i, s.data(), int(s.size()), SQLITE_STATIC); }
    void bindBlob(int i, const QByteArray &b) { sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_STATIC); }
    int step() { return sqlite3_step(m_stmt); }
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

bool exec(sqlite3 *db, const char *sql, QString *error) {
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// What the file holds cannot be read, now or at any later start (unlike a lock, a full disk or
// missing rights). A plain SQL error on our own fixed statements comes from the file too: a
// format this library does not know, or a table of another shape.
bool damaged(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_ERROR;
}

QString errorOf(sqlite3 *db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

constexpr const char *kUpsert =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
} // namespace kv_file_detail

KvFile::KvFile(QString path) : m_path(std::move(path)) {}

KvFile::~KvFile() { close(); }

void KvFile::close() {
    if (m_writer.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_writer.join();
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool KvFile::isReadOnly() const { return m_db && sqlite3_db_readonly(m_db, "main") == 1; }

KvFile::Open KvFile::open(std::vector<KvRow> *rows, QString *error) {
    using namespace kv_file_detail;
    rows->clear();
    const QByteArray path = QFile::encodeName(m_path);
    int rc = sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    auto fail = [&](Open kind) {
        *error = m_db ? errorOf(m_db) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return kind;
    };
    if (rc != SQLITE_OK)
        return fail(damaged(rc) ? Open::Unreadable : Open::Failed);
    sqlite3_busy_timeout(m_db, 5000);
    // FULL: every committed write is on the disk when the writer reports it.
    // secure_delete: a replaced value (a token sealed after an older file kept it plain) is
    // overwritten, not left in a free page.
    // Nothing here changes a file that is already there (the table exists or the statement
    // fails), so a file found unreadable is kept aside exactly as it was found.
    const char *setup = "PRAGMA synchronous = FULL; PRAGMA secure_delete = ON;"
                        "CREATE TABLE IF NOT EXISTS kv(ord INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, value BLOB NOT NULL);";
    if (!exec(m_db, setup, error)) {
        const int code = sqlite3_extended_errcode(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return damaged(code) ? Open::Unreadable : Open::Failed;
    }
    {
        Statement version(m_db, "PRAGMA user_version");
        if (!version.ok() || version.step() != SQLITE_ROW)
            return fail(damaged(sqlite3_extended_errcode(m_db)) ? Open::Unreadable : Open::Failed);
        m_version = sqlite3_column_int(version.get(), 0);
    }
    {
        Statement select(m_db, "SELECT key, value FROM kv ORDER BY ord");
        if (!select.ok())
            return fail(damaged(select.prepareCode()) ? Open::Unreadable : Open::Failed);
        while ((rc = select.step()) == SQLITE_ROW) {
            KvRow row;
            row.key.assign(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0)),
                           size_t(sqlite3_column_bytes(select.get(), 0)));
            const void *blob = sqlite3_column_blob(select.get(), 1);
            row.value = QByteArray(static_cast<const char *>(blob), sqlite3_column_bytes(select.get(), 1));
            rows->push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            rows->clear();
            return fail(damaged(rc) ? Open::Unreadable : Open::Failed);
        }
    }
    {
        // A file cut short or overwritten in part can still give every row while its other pages
        // are broken, and then refuses every write. The full check also compares the key index
        // with the rows: an index that lost entries passes the quick check, but writes by key then
        // add a second row and removals by key find nothing (a removed value comes back).
        Statement check(m_db, "PRAGMA integrity_check(1)");
        rc = check.ok() ? check.step() : check.prepareCode();
        const QString verdict = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(check.get(), 0)))
                                                 : errorOf(m_db);
        // A check that could not run for another reason (a lock held too long) leaves the file as read.
        const bool broken = rc == SQLITE_ROW ? verdict != QLatin1String("ok") : damaged(sqlite3_extended_errcode(m_db));
        if (broken) {
            *error = verdict.simplified().left(200);
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return Open::Damaged;
        }
    }
    // WAL, once the file is known to be sound: a write appends the pages it changed; readers
    // never see half a transaction.
    if (!exec(m_db, "PRAGMA journal_mode = WAL", error))
        return fail(damaged(sqlite3_extended_errcode(m_db)) ? Open::Unreadable : Open::Failed);
    m_stop = false;
    m_writer = std::thread([this] { run(); });
    return Open::Opened;
}

KvOutcome KvFile::adopt(const std::vector<KvRow> &rows, int version) {
    using namespace kv_file_detail;
    flush();
    std::lock_guard lock(m_mutex); // the writer is idle and stays so
    KvOutcome out;
    if (!m_db) {
        out.error = QStringLiteral("the file is not open");
        return out;
    }
    if (!exec(m_db, "BEGIN IMMEDIATE", &out.error))
        return out;
    {
        Statement insert(m_db, "INSERT OR IGNORE INTO kv(key, value) VALUES(?1, ?2)");
        bool ok = insert.ok();
        for (const KvRow &row : rows) {
            if (!ok)
                break;
            insert.bindText(1, row.key);
            insert.bindBlob(2, row.value);
            ok = insert.step() == SQLITE_DONE;
            insert.reset();
        }
        const std::string pragma = "PRAGMA user_version = " + std::to_string(version);
        if (!ok || !exec(m_db, pragma.c_str(), &out.error)) {
            if (out.error.isEmpty())
                out.error = errorOf(m_db);
            exec(m_db, "ROLLBACK", nullptr);
            return out;
        }
    }
    if (!exec(m_db, "COMMIT", &out.error)) {
        exec(m_db, "ROLLBACK", nullptr);
        return out;
    }
    m_version = version;
    out.ok = true;
    return out;
}

quint64 KvFile::submit(KvChange change, bool awaited) {
    quint64 ticket;
    {
        std::lock_guard lock(m_mutex);
        if (!m_writer.joinable())
            return 0;
        ticket = m_nextTicket++;
        m_queue.push_back(Pending{ticket, std::move(change), awaited});
    }
    m_wake.notify_one();
    return ticket;
}

KvOutcome KvFile::wait(quint64 ticket) {
    if (ticket == 0)
        return KvOutcome{false, QStringLiteral("the file is not open")};
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [&] { return m_doneTicket >= ticket; });
    for (auto it = m_outcomes.begin(); it != m_outcomes.end(); ++it)
        if (it->first == ticket) {
            KvOutcome out = std::move(it->second);
            m_outcomes.erase(it);
            return out;
        }
    return KvOutcome{false, QStringLiteral("no outcome")}; // not submitted as awaited
}

void KvFile::flush() {
    std::unique_lock lock(m_mutex);
    if (!m_writer.joinable())
        return;
    const quint64 last = m_nextTicket - 1;
    m_written.wait(lock, [&] { return m_doneTicket >= last; });
}

bool KvFile::allWritten() {
    std::lock_guard lock(m_mutex);
    return m_doneTicket + 1 >= m_nextTicket;
}

std::optional<QByteArray> KvFile::readStored(const QString &path, const std::string &key) {
    using namespace kv_file_detail;
    sqlite3 *db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<QByteArray> out;
    {
        Statement select(db, "SELECT value FROM kv WHERE key = ?1");
        if (select.ok()) {
            select.bindText(1, key);
            const int rc = select.step();
            if (rc == SQLITE_ROW) {
                const int size = sqlite3_column_bytes(select.get(), 0);
                const char *data = static_cast<const char *>(sqlite3_column_blob(select.get(), 0));
                out = QByteArray(data ? data : "", size);
            } else if (rc == SQLITE_DONE) {
                out = QByteArray();
            }
        }
    }
    sqlite3_close_v2(db);
    return out;
}

void KvFile::interruptNextWrite() {
    std::lock_guard lock(m_mutex);
    m_interruptNext = true;
}

void KvFile::run() {
    for (;;) {
        std::vector<Pending> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping with nothing left to write
            while (!m_queue.empty()) {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        QString error;
        const bool ok = writeBatch(batch, &error);
        std::vector<std::string> unreported;
        {
            std::lock_guard lock(m_mutex);
            for (const Pending &p : batch) {
                if (p.awaited)
                    m_outcomes.emplace_back(p.ticket, KvOutcome{ok, error});
                else if (!ok)
                    unreported.push_back(p.change.key);
            }
            m_doneTicket = batch.back().ticket;
        }
        m_written.notify_all();
        if (!unreported.empty() && m_onFailure)
            m_onFailure(unreported, error);
    }
}

bool KvFile::writeBatch(std::vector<Pending> &batch, QString *error) {
    using namespace kv_file_detail;
    bool interrupt;
    {
        std::lock_guard lock(m_mutex);
        interrupt = m_interruptNext;
        m_interruptNext = false;
    }
    if (!exec(m_db, "BEGIN IMMEDIATE", error))
        return false;
    Statement upsert(m_db, kUpsert);
    Statement remove(m_db, "DELETE FROM kv WHERE key = ?1");
    bool ok = upsert.ok() && remove.ok();
    for (Pending &p : batch) {
        if (!ok)
            break;
        KvChange &c = p.change;
        switch (c.kind) {
        case KvChange::Kind::Put:
            if (c.json) {
                c.bytes = dumpJson(*c.json);
                c.json.reset();
            }
            upsert.bindText(1, c.key);
            upsert.bindBlob(2, c.bytes);
            ok = upsert.step() == SQLITE_DONE;
            upsert.reset();
            c.bytes.clear();
            break;
        case KvChange::Kind::Remove:
            remove.bindText(1, c.key);
            ok = remove.step() == SQLITE_DONE;
            remove.reset();
            break;
        case KvChange::Kind::Clear:
            ok = exec(m_db, "DELETE FROM kv", error);
            break;
        }
    }
    if (ok && interrupt)
        *error = QStringLiteral("interrupted");
    if (!ok || interrupt) {
        if (error->isEmpty())
            *error = errorOf(m_db);
        exec(m_db, "ROLLBACK", nullptr);
        return false;
    }
    if (!exec(m_db, "COMMIT", error)) {
        exec(m_db, "ROLLBACK", nullptr);
        return false;
    }
    return true;
}

QString KvFile::moveAside(const QString &path) {
    for (int n = 1; n < 10000; ++n) {
        const QString aside = path + QStringLiteral(".corrupt-%1").arg(n);
        if (QFile::exists(aside))
            continue;
        if (!QFile::rename(path, aside)) {
            if (!QFile::copy(path, aside))
                return {};
            QFile::remove(path);
        }
        // The journal belongs with its file; the shared-memory index is rebuilt from it.
        if (QFile::exists(path + QStringLiteral("-wal")))
            QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return aside;
    }
    return {};
}

bool KvFile::makeFolder(const QString &folder, QString *said) {
    // The stores start on threads of their own: one looks and moves at a time, so a folder that
    // another has just made is never taken for the file it replaced.
    static std::mutex making;
    const std::lock_guard<std::mutex> hold(making);
    const QString root = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The folder itself and, from the app data folder down, the folders it lies in.
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList chain{at};
    while (!root.isEmpty() && at.startsWith(root + QLatin1Char('/'))) {
        at = QFileInfo(at).path();
        chain.prepend(at);
    }
    for (const QString &p : std::as_const(chain)) {
        const QFileInfo info(p);
        if (!info.exists() || info.isDir())
            continue;
        const QString aside = moveAside(p);
        if (said && !aside.isEmpty())
            *said = QStringLiteral("⚠️ %1 was a file, not a folder; kept it as %2 and made the folder")
                        .arg(p, QFileInfo(aside).fileName());
        break; // the folders below it are made afresh
    }
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}
