#pragma once
// The key-value store: named stores of JSON values by key, kept in memory and in
// <folder>/<name>.db (a SQLite table, see kv_file.h). Values keep their JSON kind across a
// restart (text stays text, an object stays an object, integer, floating point and truth value
// apart) and the keys their order.
//
// A write touches only its own key. Small values are written at once (the call waits for the
// disk and answers whether the change got there); large ones (see kLargeValueBytes) go to the
// store's writer thread and the call answers true as soon as they are queued. Writes reach the
// disk in the order they were made, and a read after a write sees the new value at once. A
// change that failed stays in memory for the run, says so in a console line and is written
// again with the next change. UI thread only.
//
// A store reads its file on a thread of its own, from the moment it is first asked for, so the
// window goes on meanwhile; loaded() waits for that without holding the window. A read or write
// made before the file is read waits for it, so it sees (and changes) what the file holds.
//
// On first start the store takes over the older one-file form <name>.json in one transaction
// and removes it; a take-over that fails keeps the old file, says so, and the run reads it.
// A file that cannot be read is moved aside as "<file>.corrupt-N" (every copy kept) and the
// store starts empty; takeUnreadableNotice() tells the app once, so it can tell the user.
// Temporary files an interrupted save of the older form left behind are removed at start.
//
// Secret keys (setSecretKeys) hold values sealed at rest with AES-256-GCM, stored as
// {"$sealed": "<base64>"}; readers still get the plain value. The 32-byte data key
// lives in the secret store; unlockSecrets() reads or creates it and must be awaited before
// anything reads a secret key. Until then a sealed value reads as absent, and a secret key
// written meanwhile stays in memory only (the write answers false) and is sealed on unlock.
// A plain value of a secret key left by an older file is sealed on unlock. A sealed value that
// does not open (another key, changed on disk) reads as absent and is kept in the file as it
// is until the key is written or removed. When the secret store gives no answer for the data key
// no new key is made: the sealed values read as absent for the run and stay in the file as they are.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class KvFile;
struct KvChange;
struct KvRow;
namespace kv_store_detail {
struct Loaded;
struct LoadJob;
} // namespace kv_store_detail

class KvStore : public QObject {
    Q_OBJECT
public:
    // The default store ("storage"), created and loaded on first use.
    static KvStore &instance();
    // A further named store (letters, digits, '_' and '-'; e.g. "preferences"). Throws
    // std::invalid_argument for another name.
    static KvStore &named(const QString &name);

    // Folder of every store file; defaults to the app data folder. Changing it makes every
    // existing store read its file from the new folder (tests point it at a temporary folder).
    static void setFolder(const QString &folder);
    static QString folder();

    ~KvStore() override;

    QString name() const { return m_name; }
    QString filePath() const;       // <folder>/<name>.db
    QString legacyFilePath() const; // <folder>/<name>.json, the older form taken over at start

    // A value whose printed form may exceed this is written on the writer thread.
    static constexpr qsizetype kLargeValueBytes = 64 * 1024;

    // Reading. value() answers null when the key is absent.
    Json value(const QString &key) const;
    // As value(), for a large value the window's thread should not copy out of the store (a cache
    // of thousands of entries): once every change is on the disk, the value is read from the file
    // and parsed on a worker. Answers what value() answers when it returns: when the store changed
    // meanwhile, or memory holds what the file does not (a write that failed, a sealed key), it is
    // value() after all.
    QCoro::Task<Json> valueOffThread(QString key);
    bool contains(const QString &key) const;
    QStringList keys() const; // in stored order
    int size() const;

    // Typed readers: nothing when the key is absent or holds another kind of value.
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> number(const QString &key) const; // integer or floating point
    std::optional<QStringList> stringList(const QString &key) const;

    QString getString(const QString &key, const QString &fallback = {}) const { return string(key).value_or(fallback); }
    bool getBool(const QString &key, bool fallback = false) const { return boolean(key).value_or(fallback); }
    qint64 getInt(const QString &key, qint64 fallback = 0) const { return integer(key).value_or(fallback); }
    double getDouble(const QString &key, double fallback = 0) const { return number(key).value_or(fallback); }
    QStringList getStringList(const QString &key) const { return stringList(key).value_or(QStringList{}); }

    // Writing. Each answers whether the change reached the disk. Setting null removes the key.
    bool setValue(const QString &key, const Json &value);
    // As setValue, but whatever its size the value is printed and written on the writer thread
    // and the call answers true once the change is queued (as for a large value): for a cache the
    // window's thread should not wait on. A failure is said in a console line and the change is
    // written again with the next; a secret key takes setValue's way.
    bool setValueQueued(const QString &key, const Json &value);
    // The same for a value printed elsewhere (a worker): `printed` must be dumpJson(value). The
    // value is moved in and its text handed to the writer as it is, so storing a large value
    // neither copies nor prints it here. A secret key takes setValue's way (it is sealed here).
    bool setPrintedValue(const QString &key, Json &&value, QByteArray printed);
    // For a large value the caller keeps a copy of and changes a little between writes (a cache of
    // thousands of entries): stored as setValue stores it, but taken without a copy, and the value
    // it replaces is answered (null when there was none) for the caller to bring up to date, so
    // neither is copied nor freed here. `printed`, when given, must equal `value` and is what the
    // writer prints; it is not changed after. A small value, one equal to the stored one, or a
    // secret key takes setValue's way, and the value itself is answered.
    Json exchangeValue(const QString &key, Json &&value, std::shared_ptr<const Json> printed = {});
    bool setString(const QString &key, const QString &value) { return setValue(key, Json(value)); }
    bool setBool(const QString &key, bool value) { return setValue(key, Json(value)); }
    bool setInt(const QString &key, qint64 value) { return setValue(key, Json(value)); }
    bool setDouble(const QString &key, double value) { return setValue(key, Json(value)); }
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    bool removeKeys(const QStringList &keys); // one save for all of them
    bool clear();

    // Waits, without holding the window's thread, until the store has read its file.
    QCoro::Task<> loaded();
    // Reads the file again, dropping changes that never reached the disk.
    void reload();
    // Waits until every queued write of this store (or of every store) is on the disk.
    void flush();
    static void flushAll();
    // True once after the store found its file unreadable and started empty.
    bool takeUnreadableNotice();
    // True once after the store's file could not be opened (a folder that cannot be written) or
    // opened for reading only (a read-only file), so that nothing written this run outlives it.
    bool takeUnsavableNotice();

    // Keys whose values are sealed at rest (replaces the earlier set).
    void setSecretKeys(const QStringList &keys);
    QStringList secretKeys() const;
    bool isSecretKey(const QString &key) const { return m_secretKeys.contains(key); }
    // Reads the data key from the secret store, creating and storing one when the store answers
    // that there is none, then opens sealed values and seals pending and old plain ones. Answers
    // whether the key is in place and everything sealed reached the disk.
    QCoro::Task<bool> unlockSecrets();
    // The same with a given 32-byte key (tests); false for another length.
    bool unlockSecretsWithKey(const QByteArray &key);
    bool secretsUnlocked() const { return !m_dataKey.isEmpty(); }
    // True when `key` has a sealed value in the file that this run cannot open because the secret
    // store gave no answer for the data key (see unlockSecrets()). The value is still good for a
    // later run, so code that clears up after an absent value should leave it and its companions
    // alone; removing it takes it off the disk as for any other value.
    bool heldShut(const QString &key) const;
    // Name of the data key's entry in the secret store.
    static constexpr const char *kDataKeyName = "quorvale.kv.key.v1";

    // Tests: the next write stops before its transaction commits, as a crash would.
    static void interruptNextSaveForTests();
    // Tests: forget the secret keys and the data key, as a new run starts; values already read
    // stay until the next reload, which reads sealed values as locked.
    void forgetSecretsForTests();

Q_SIGNALS:
    // A key was set, changed or removed (clear() reports every key it removed).
    void changed(const QString &key);

private:
    explicit KvStore(QString name);
    // Reads the file on the loading thread; the store takes the result over when it is next used.
    void startLoad();
    // Waits for a load in flight and takes its result over (every public member calls it first).
    void ensureLoaded() const;
    void finishLoad();
    void adopt(std::unique_ptr<kv_store_detail::Loaded> loaded);
    void load();
    // The change that stores the current value of a key (sealed when secret); false when it
    // cannot be stored (a secret key while locked, or sealing failed).
    // `printLater`: a value that is not secret is printed on the writer thread, whatever its size.
    bool changeFor(const QString &key, KvChange *change, bool printLater = false);
    bool put(const QString &key, const Json &value, bool queued);
    // Writes the changes after those that failed earlier; answers whether they reached the disk
    // (true at once for a large value).
    bool write(std::vector<KvChange> changes, bool large);
    void writeFailed(const QStringList &keys, const QString &error);
    bool openSealed(const std::string &key, const Json &wrapper);
    bool hasLockedValues() const;

    QString m_name;
    Json m_data = Json::object();   // readable values, plain
    Json m_sealed = Json::object(); // sealed values not opened (locked, or failed to open), as stored
    QSet<QString> m_pending;        // secret keys written while locked: in memory only
    QSet<QString> m_secretKeys;
    QByteArray m_dataKey;           // empty while locked
    bool m_keyUnanswered = false;   // unlockSecrets() found the secret store without an answer
    std::unique_ptr<KvFile> m_file; // null when the file cannot be opened: memory only
    QSet<QString> m_unsaved;        // keys whose last change did not reach the disk
    bool m_unsavedClear = false;    // a clear() that did not reach the disk
    bool m_unreadable = false;
    bool m_unsavable = false;
    std::shared_ptr<kv_store_detail::LoadJob> m_load; // the file being read, until taken over
};
