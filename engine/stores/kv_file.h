#pragma once
// The key-value store's file: one SQLite table of key → value bytes in stored order, in WAL
// mode. Every change touches only its own row; changes are written by one writer thread, in the
// order they were submitted, several at a time in one transaction. A caller may wait for a
// change (and learn whether it reached the disk) or let it go; a change let go that fails is
// reported through the failure handler, on the writer thread.
//
// Crash safety is SQLite's: a process killed while writing leaves every row as it was before or
// after the transaction, never in between.
#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"

struct sqlite3;

struct KvRow {
    std::string key;
    QByteArray value;
};

struct KvChange {
    enum class Kind { Put, Remove, Clear };
    Kind kind = Kind::Put;
    std::string key;
    QByteArray bytes;                 // the value as stored
    std::shared_ptr<const Json> json; // when set, printed on the writer thread instead of bytes
};

struct KvOutcome {
    bool ok = false;
    QString error;
};

class KvFile {
public:
    enum class Open { Opened, Damaged, Unreadable, Failed };

    explicit KvFile(QString path);
    ~KvFile(); // writes what is queued, then closes
    KvFile(const KvFile &) = delete;
    KvFile &operator=(const KvFile &) = delete;

    QString path() const { return m_path; }
    // Opens (or creates) the file and reads every row in stored order. Damaged: every row was read
    // but the file fails its integrity check, so later writes would fail (the file is closed and
    // the caller moves it aside and carries the rows over); Unreadable: the file is not a database
    // or its rows cannot be read (the caller moves it aside); Failed: it cannot be opened at all.
    Open open(std::vector<KvRow> *rows, QString *error);
    bool isOpen() const { return m_db != nullptr; }
    // Opened for reading only: the file cannot be written (read-only, another user's), so no
    // change reaches it.
    bool isReadOnly() const;
    // The file's format version: 0 until the store has taken over an older file (or found none).
    int formatVersion() const { return m_version; }
    // Puts rows that are not in the file yet and sets the format version, in one transaction.
    KvOutcome adopt(const std::vector<KvRow> &rows, int version);

    // Queues a change; answers its ticket (0 when the file is not open). An awaited change's
    // outcome is kept for wait(); another's failure goes to the failure handler.
    quint64 submit(KvChange change, bool awaited);
    // Blocks until the awaited change with this ticket is written; its outcome.
    KvOutcome wait(quint64 ticket);
    // Blocks until everything queued is written.
    void flush();
    // Whether everything queued so far is written (or failed).
    bool allWritten();
    // The stored bytes of one key, read through a connection of the calling thread's own (any
    // thread; the writer's changes are seen once written): empty when the key has no row, nothing
    // when the file cannot be read.
    static std::optional<QByteArray> readStored(const QString &path, const std::string &key);

    using FailureHandler = std::function<void(const std::vector<std::string> &keys, const QString &error)>;
    void setFailureHandler(FailureHandler handler) { m_onFailure = std::move(handler); }
    // Tests: the next transaction is rolled back after its statements, as a crash would leave it.
    void interruptNextWrite();

    // Moves a file that cannot be read aside as "<path>.corrupt-N" (the first free N), with its
    // journal; answers the new name or an empty text.
    static QString moveAside(const QString &path);
    // Makes a folder the stores keep files in. A file found in its place, or in place of a folder
    // above it inside the app data folder (a zero-byte file left by a crash, a file copied over
    // it), is moved aside first as moveAside does, and `said` gets a line saying so; otherwise every
    // store in the folder would fail at every start. Answers whether the folder is there.
    static bool makeFolder(const QString &folder, QString *said = nullptr);

private:
    struct Pending {
        quint64 ticket = 0;
        KvChange change;
        bool awaited = false;
    };
    void run();
    bool writeBatch(std::vector<Pending> &batch, QString *error);
    void close();

    QString m_path;
    sqlite3 *m_db = nullptr;
    int m_version = 0;
    FailureHandler m_onFailure;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_written;
    std::deque<Pending> m_queue;
    std::vector<std::pair<quint64, KvOutcome>> m_outcomes; // of awaited changes, until taken
    quint64 m_nextTicket = 1;
    quint64 m_doneTicket = 0; // every change up to this ticket is written (or failed)
    bool m_stop = false;
    bool m_interruptNext = false;
    std::thread m_writer;
};
