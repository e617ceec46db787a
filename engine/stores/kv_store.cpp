/*
 * Keeps named sets of JSON values in memory and mirrors each set to an SQLite file through KvFile.
 * The constructor starts a thread that reads the file into a Loaded; the first call that needs the
 * data joins that thread and adopts the result on its own thread. A setter changes m_data first,
 * turns the new state into KvChange records, hands them to write() and then emits changed().
 * Values of secret keys go to the file sealed: rows not yet opened wait in m_sealed, and secrets
 * set before the data key is known wait in m_pending. Keys whose write failed are remembered in
 * m_unsaved and go ahead of the next write.
 */
#include "kv_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "core/async.h"
#include "core/console.h"
#include "stores/box_cipher.h"
#include "stores/kv_file.h"
#include "stores/secret_store.h"

namespace kv_store_detail {
using KeyFetch = async_detail::Shared<SecretStore::StoredKey>;

// State shared by the stores. It has no lock, so the calls that reach it belong on one thread; the
// loading thread gets the folder as a copy for that reason.
struct Registry {
    QString folder;
    QHash<QString, KvStore *> stores; // never deleted: stores live for the whole run
    bool interruptNextSave = false;
    bool flushOnExit = false;
    std::shared_ptr<KeyFetch> keyFetch; // the data key read in flight, shared by every caller
};
Registry &registry() {
    static Registry r;
    return r;
}

// The name becomes part of file paths and of the text a sealed value is bound to. The pattern
// admits no slash, dot or colon, so a name stays inside the folder and the colon that follows it
// in associatedData() marks where it ends.
bool validName(const QString &name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(name).hasMatch();
}

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr const char *kSealedField = "$sealed";

// Exactly one field is required: {"$sealed":"abc"} counts as sealed, while {"$sealed":"abc","x":1}
// is an ordinary value.
bool isSealedWrapper(const Json &v) {
    return v.is_object() && v.size() == 1 && v.contains(kSealedField) && v[kSealedField].is_string();
}

// Binds a sealed value to its store and key: moved elsewhere it does not open.
QByteArray associatedData(const QString &store, const std::string &key) {
    return QByteArrayLiteral("quorvale.kv:") + store.toUtf8() + ':' + QByteArray::fromStdString(key);
}

// Seals the printed JSON rather than the bare text, so a number or an object comes back with its
// type. The box is put in base64 inside a one-field object, which lets sealed and plain values
// share one column and one parser.
std::optional<Json> sealValue(const QByteArray &dataKey, const QString &store, const std::string &key, const Json &value) {
    const auto sealed = BoxCipher::seal(dataKey, dumpJson(value), associatedData(store, key));
    if (!sealed)
        return std::nullopt;
    Json wrapper = Json::object();
    wrapper[kSealedField] = sealed->toBase64().toStdString();
    return wrapper;
}

// The wrapper must have passed isSealedWrapper(), as its field is read as a string without a
// check. Nothing is returned when the base64 is malformed, when the box does not open for this
// key, store and name, or when the opened text is not JSON.
std::optional<Json> openValue(const QByteArray &dataKey, const QString &store, const std::string &key, const Json &wrapper) {
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(wrapper[kSealedField].get_ref<const std::string &>()),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto plain = BoxCipher::open(dataKey, *decoded, associatedData(store, key));
    if (!plain)
        return std::nullopt;
    return tryParseJson(*plain);
}

// Whether a value's printed form may exceed the large-value size; stops counting early.
bool isLarge(const Json &value) {
    // Adds up an estimate with a list of its own instead of recursion, so deep nesting costs no
    // call stack. A string counts its bytes plus 2 for quotes, a key its bytes plus 4, a number or
    // other scalar 8: {"a":"hello"} costs 5 + 7 = 12 against 13 bytes printed. Escapes are not
    // counted. A value that uses up the budget exactly is still not large.
    qsizetype budget = KvStore::kLargeValueBytes;
    std::vector<const Json *> todo{&value};
    while (!todo.empty()) {
        const Json *v = todo.back();
        todo.pop_back();
        if (v->is_string())
            budget -= qsizetype(v->get_ref<const std::string &>().size()) + 2;
        else if (v->is_object())
            for (auto it = v->begin(); it != v->end(); ++it) {
                budget -= qsizetype(it.key().size()) + 4;
                todo.push_back(&it.value());
            }
        else if (v->is_array())
            for (const Json &e : *v)
                todo.push_back(&e);
        else
            budget -= 8;
        if (budget < 0)
            return true;
    }
    return false;
}

// An interrupted save of the older one-file form left "<name>.json.XXXXXX" behind.
void removeStraySaveFiles(const QString &folder, const QString &name, QStringList *lines) {
    // The listing below matches loosely, so this pattern decides what is deleted: exactly six
    // letters or digits after ".json.". For the store "storage", "storage.json.a1B2c3" goes, while
    // "storage.json.corrupt-1", kept by moveAside(), stays.
    const QRegularExpression stray(QStringLiteral("^") + QRegularExpression::escape(name) +
                                   QStringLiteral("\\.json\\.[A-Za-z0-9]{6}$"));
    const QStringList found = QDir(folder).entryList({name + QStringLiteral(".json.*")}, QDir::Files | QDir::Hidden);
    for (const QString &f : found)
        if (stray.match(f).hasMatch() && QFile::remove(folder + QLatin1Char('/') + f))
            *lines << QStringLiteral("🧹 Key-value store \"%1\": removed the unfinished save %2").arg(name, f);
}

// The file is created owner-only before SQLite opens it; its journals take the same mode.
void createOwnerOnly(const QString &path) {
    // An existing file must not reach the open below, because WriteOnly empties the file it opens.
    // It also keeps the permissions it has.
    if (QFile::exists(path))
        return;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.setPermissions(kOwnerOnly);
}

// Sealed values exist, so a key should too: a read that finds none is tried once more.
QCoro::Task<SecretStore::StoredKey> readOrCreateDataKey(bool expectExisting) {
    co_return co_await SecretStore::readOrCreateKey(QString::fromLatin1(KvStore::kDataKeyName),
                                                    QStringLiteral("Key-value store data key"), expectExisting);
}
} // namespace kv_store_detail

KvStore::KvStore(QString name) : m_name(std::move(name)) { startLoad(); }

// A load still running is joined here, since destroying a std::thread that was not joined ends the
// program.
KvStore::~KvStore() { finishLoad(); }

KvStore &KvStore::instance() { return named(QStringLiteral("storage")); }

// Makes the store on first use and returns the same object afterwards. The table holds pointers,
// so a reference given out stays valid when the table grows.
KvStore &KvStore::named(const QString &name) {
    if (!kv_store_detail::validName(name))
        throw std::invalid_argument("invalid key-value store name");
    auto &r = kv_store_detail::registry();
    auto it = r.stores.find(name);
    if (it == r.stores.end()) {
        // Writes still queued when the program ends reach the disk before it exits.
        if (!r.flushOnExit && QCoreApplication::instance()) {
            // The routine is registered once and needs the application object. A store made before
            // that object exists leaves the flag down, so the next new store tries again.
            r.flushOnExit = true;
            qAddPostRoutine(&KvStore::flushAll);
        }
        it = r.stores.insert(name, new KvStore(name));
    }
    return **it;
}

// Each store already made writes its queue to the old file before it reads from the new folder,
// and announces its keys as changed. Values are not carried from one folder to the other.
void KvStore::setFolder(const QString &folder) {
    auto &r = kv_store_detail::registry();
    r.folder = folder;
    for (KvStore *s : std::as_const(r.stores))
        s->reload();
}

QString KvStore::folder() {
    auto &r = kv_store_detail::registry();
    if (r.folder.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return r.folder;
}

QString KvStore::filePath() const { return folder() + QLatin1Char('/') + m_name + QStringLiteral(".db"); }
QString KvStore::legacyFilePath() const { return folder() + QLatin1Char('/') + m_name + QStringLiteral(".json"); }

int KvStore::size() const {
    ensureLoaded();
    return int(m_data.size());
}

void KvStore::flush() {
    ensureLoaded();
    if (m_file)
        m_file->flush();
}

void KvStore::flushAll() {
    for (KvStore *s : std::as_const(kv_store_detail::registry().stores))
        s->flush();
}

// Reading the notice also clears it: the first caller after a bad load gets true, and later ones
// get false until another load sets it again.
bool KvStore::takeUnreadableNotice() {
    ensureLoaded();
    const bool notice = m_unreadable;
    m_unreadable = false;
    return notice;
}

bool KvStore::takeUnsavableNotice() {
    ensureLoaded();
    const bool notice = m_unsavable;
    m_unsavable = false;
    return notice;
}

void KvStore::interruptNextSaveForTests() { kv_store_detail::registry().interruptNextSave = true; }

void KvStore::forgetSecretsForTests() {
    m_secretKeys.clear();
    m_dataKey.clear();
    m_keyUnanswered = false;
}

Json KvStore::value(const QString &key) const {
    ensureLoaded();
    const auto it = m_data.find(key.toStdString());
    return it == m_data.end() ? Json() : *it;
}

// Reads and parses the value on a pool thread instead of copying it out of memory here, and falls
// back to value() whenever file and memory might differ. The key is taken by value because the
// coroutine outlives the call's arguments. After each wait `alive` is checked before any member is
// touched, as the store may be gone by then.
QCoro::Task<Json> KvStore::valueOffThread(QString key) {
    QPointer alive(this);
    co_await loaded();
    if (!alive)
        co_return Json();
    const std::string k = key.toStdString();
    // The file holds what memory does: everything written, nothing failed or only in memory.
    const bool asInFile = m_file && m_file->formatVersion() > 0 && m_file->allWritten() && !m_unsavedClear &&
                          !m_unsaved.contains(key) && !isSecretKey(key) && !m_pending.contains(key) && !m_sealed.contains(k) &&
                          m_data.contains(k);
    if (!asInFile)
        co_return value(key);
    // A change of the key while it is read (a reload included) makes what is read old.
    auto touched = std::make_shared<bool>(false);
    const QMetaObject::Connection watch = connect(this, &KvStore::changed, this, [touched, key](const QString &changedKey) {
        if (changedKey == key)
            *touched = true;
    });
    // Kept as an identity to compare after the wait and not followed then: a reload destroys this
    // object and puts another in its place.
    const KvFile *file = m_file.get();
    auto read = std::make_shared<std::optional<Json>>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> reading = promise->future();
    promise->start();
    // The task holds its own copies and shared pointers and touches no member of the store, so it
    // may outlast it. The result has to be written before finish(), because that is what lets the
    // coroutine go on and read it.
    QThreadPool::globalInstance()->start([promise, read, path = filePath(), k] {
        const std::optional<QByteArray> stored = KvFile::readStored(path, k);
        // No value means the file could not be read, and empty bytes mean the key has no row. Both
        // leave the result unset, as does a sealed or unparsable value, and the caller then gets
        // what memory holds.
        if (stored && !stored->isEmpty())
            if (auto parsed = tryParseJson(*stored); parsed && !kv_store_detail::isSealedWrapper(*parsed))
                *read = std::move(*parsed);
        promise->finish();
    });
    co_await reading;
    if (!alive)
        co_return Json();
    disconnect(watch);
    // Changed meanwhile, another file, or not as expected in the file: as held in memory.
    if (*touched || m_file.get() != file || !read->has_value() || m_unsaved.contains(key) || m_unsavedClear)
        co_return value(key);
    co_return std::move(**read);
}

bool KvStore::contains(const QString &key) const {
    ensureLoaded();
    return m_data.contains(key.toStdString());
}

QStringList KvStore::keys() const {
    ensureLoaded();
    QStringList out;
    out.reserve(qsizetype(m_data.size()));
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

// The typed readers do not convert: a missing key and a value of another type both give nothing,
// so the text "5" is no answer to integer().
std::optional<QString> KvStore::string(const QString &key) const {
    ensureLoaded();
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

std::optional<bool> KvStore::boolean(const QString &key) const {
    ensureLoaded();
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<qint64> KvStore::integer(const QString &key) const {
    ensureLoaded();
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_number_integer())
        return std::nullopt;
    // An unsigned number above 9223372036854775807 does not fit the signed result; without this
    // test 18446744073709551615 would come back as -1.
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

// Integers are accepted too: a stored 3 reads as 3.0. Beyond 2^53 an integer may be rounded to the
// nearest double.
std::optional<double> KvStore::number(const QString &key) const {
    ensureLoaded();
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// One element of another type rejects the whole list, so ["a",1] gives nothing, while [] gives an
// empty list.
std::optional<QStringList> KvStore::stringList(const QString &key) const {
    ensureLoaded();
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &v : *it) {
        if (!v.is_string())
            return std::nullopt;
        out << QString::fromStdString(v.get_ref<const std::string &>());
    }
    return out;
}

// Describes how the file should hold this key, taken from memory as it is now, so a retry writes
// the latest value and not the one that failed. False means a secret could not be stored; the
// change is then still filled in, as a removal. put() and unlockSecretsWithKey() send that
// removal, while the retry loop in write() and setSecretKeys() drop it.
bool KvStore::changeFor(const QString &key, KvChange *change, bool printLater) {
    const std::string k = key.toStdString();
    change->key = k;
    const auto it = m_data.find(k);
    if (it == m_data.end()) {
        change->kind = KvChange::Kind::Remove;
        return true;
    }
    change->kind = KvChange::Kind::Put;
    if (!isSecretKey(key)) {
        // The copy handed over is constant and separate from m_data, so the writer thread can
        // print it while this thread goes on changing the store.
        if (printLater || kv_store_detail::isLarge(*it))
            change->json = std::make_shared<const Json>(*it);
        else
            change->bytes = dumpJson(*it);
        return true;
    }
    // A secret value never reaches the disk plain: while locked an older value is taken off.
    if (secretsUnlocked()) {
        if (auto wrapper = kv_store_detail::sealValue(m_dataKey, m_name, k, *it)) {
            change->bytes = dumpJson(*wrapper);
            return true;
        }
        Console::line(QStringLiteral("❌ Key-value store \"%1\" could not seal \"%2\"; left it out of the file").arg(m_name, key));
    }
    change->kind = KvChange::Kind::Remove;
    return false;
}

bool KvStore::write(std::vector<KvChange> changes, bool large) {
    // Changes that failed before go first, as they are now.
    std::vector<KvChange> all;
    // A clear that failed has to go first, and it wipes rows written since, so what memory holds
    // is queued again behind it. After a failed clear and a new value for "a", the queue reads:
    // clear, then put "a".
    if (m_unsavedClear) {
        all.push_back(KvChange{KvChange::Kind::Clear, {}, {}, {}});
        for (auto it = m_data.begin(); it != m_data.end(); ++it)
            m_unsaved.insert(QString::fromStdString(it.key()));
    }
    // Sealed keys are skipped because they are absent from m_data: changeFor() would take them for
    // removed and delete the only copy of the value. Pending ones have no form yet that may be
    // written.
    for (const QString &key : std::as_const(m_unsaved)) {
        KvChange c;
        if (!m_pending.contains(key) && !m_sealed.contains(key.toStdString()) && changeFor(key, &c))
            all.push_back(std::move(c));
    }
    // The names are taken before the changes are moved away, as they are needed again if the write
    // fails. A clear has an empty key, which writeFailed() recognises.
    QStringList keys;
    for (KvChange &c : changes) {
        keys << QString::fromStdString(c.key);
        all.push_back(std::move(c));
    }
    const bool retried = m_unsavedClear || !m_unsaved.isEmpty();
    QStringList retriedKeys(m_unsaved.begin(), m_unsaved.end());
    m_unsavedClear = false;
    m_unsaved.clear();

    if (!m_file) {
        // Said once when the file could not be opened; the change stays in memory.
        for (const QString &k : keys + retriedKeys)
            m_unsaved.insert(k);
        return false;
    }
    auto &r = kv_store_detail::registry();
    if (r.interruptNextSave) {
        r.interruptNextSave = false;
        m_file->interruptNextWrite();
    }
    // A large or queued change on its own is not waited for, so true then means queued rather than
    // written, and a failure arrives later through the failure handler. As soon as older failures
    // are sent along, the whole group is waited for.
    const bool waitForDisk = !large || retried;
    std::vector<quint64> tickets;
    for (KvChange &c : all)
        tickets.push_back(m_file->submit(std::move(c), waitForDisk));
    if (!waitForDisk)
        return true;
    // Starts as a success and keeps the first error. The loop goes on after a failure because
    // wait() is what takes an outcome out of KvFile's list; a ticket not asked for would leave its
    // outcome there.
    KvOutcome failure{true, {}};
    for (quint64 t : tickets) {
        KvOutcome o = m_file->wait(t);
        if (!o.ok && failure.ok)
            failure = std::move(o);
    }
    if (failure.ok)
        return true;
    // The changes may have been split over several transactions, so some of these keys may have
    // been written. Marking them all is harmless, since putting or removing the same key again
    // gives the same row.
    writeFailed(keys + retriedKeys, failure.error);
    return false;
}

// Only records the keys and says so; nothing is sent again until the next write(). It serves both
// the waiting path and the failures posted from the writer thread.
void KvStore::writeFailed(const QStringList &keys, const QString &error) {
    for (const QString &k : keys)
        if (k.isEmpty())
            m_unsavedClear = true;
        else
            m_unsaved.insert(k);
    Console::line(QStringLiteral("❌ Key-value store \"%1\" could not be saved: %2").arg(m_name, error));
}

bool KvStore::setValue(const QString &key, const Json &value) { return put(key, value, false); }

// A secret key is handled as in setValue(): it has to be sealed on this thread, as the writer
// thread prints the JSON it is given plainly.
bool KvStore::setValueQueued(const QString &key, const Json &value) { return put(key, value, !isSecretKey(key)); }

// The value is in memory afterwards whatever the answer; false means it did not reach the file in
// the form it should have. Null is treated as a removal, so it is not kept as a value.
bool KvStore::put(const QString &key, const Json &value, bool queued) {
    ensureLoaded();
    if (value.is_null())
        return remove(key);
    const std::string k = key.toStdString();
    const auto it = m_data.find(k);
    // The type is compared as well because 1 and 1.0 are equal as JSON numbers; without it,
    // replacing one with the other would be skipped and the stored type would stay.
    if (it != m_data.end() && *it == value && it->type() == value.type())
        return true;
    m_data[k] = value;
    // The new value replaces a sealed one not yet opened. Left in place, the old one would be
    // opened at the next unlock and overwrite it.
    m_sealed.erase(k);
    const bool pending = isSecretKey(key) && !secretsUnlocked();
    if (pending)
        m_pending.insert(key);
    KvChange change;
    const bool storable = changeFor(key, &change, queued);
    const bool large = change.json != nullptr;
    const bool ok = write({std::move(change)}, large);
    // Sent even when the write failed, because memory has changed and that is what listeners read.
    Q_EMIT changed(key);
    return ok && storable && !pending;
}

// `printed` must be the JSON text of `value`; this is not checked, and a difference would show
// only after the next load, when the text is what gets read. Secret keys go through setValue(), so
// their printed form is not written plain.
bool KvStore::setPrintedValue(const QString &key, Json &&value, QByteArray printed) {
    ensureLoaded();
    if (value.is_null() || isSecretKey(key))
        return setValue(key, value);
    const std::string k = key.toStdString();
    const auto it = m_data.find(k);
    if (it != m_data.end() && *it == value && it->type() == value.type())
        return true;
    m_data[k] = std::move(value);
    m_sealed.erase(k);
    KvChange change;
    change.kind = KvChange::Kind::Put;
    change.key = k;
    const bool large = printed.size() > kLargeValueBytes;
    change.bytes = std::move(printed);
    const bool ok = write({std::move(change)}, large);
    Q_EMIT changed(key);
    return ok;
}

// Gives back whichever value memory does not need: the old one after an exchange, null if the key
// was new, or the value passed in when it was copied by setValue() or equals the one held. The
// result is therefore not a reliable way to learn the previous value.
Json KvStore::exchangeValue(const QString &key, Json &&value, std::shared_ptr<const Json> printed) {
    ensureLoaded();
    if (value.is_null() || isSecretKey(key) || !kv_store_detail::isLarge(value)) {
        setValue(key, value);
        return std::move(value);
    }
    const std::string k = key.toStdString();
    auto it = m_data.find(k);
    if (it != m_data.end() && *it == value && it->type() == value.type())
        return std::move(value);
    Json old;
    if (it == m_data.end()) {
        m_data[k] = std::move(value);
        it = m_data.find(k);
    } else {
        // Both values are moved, so a large one is exchanged without a copy.
        old = std::move(*it);
        *it = std::move(value);
    }
    m_sealed.erase(k);
    KvChange change;
    change.kind = KvChange::Kind::Put;
    change.key = k;
    // A caller that already shares the value spares the copy made here. What it shares must equal
    // `value` and stay unchanged, since the writer thread prints it later.
    change.json = printed ? std::move(printed) : std::make_shared<const Json>(*it);
    write({std::move(change)}, true);
    Q_EMIT changed(key);
    return old;
}

bool KvStore::setStringList(const QString &key, const QStringList &value) {
    Json list = Json::array();
    for (const QString &s : value)
        list.push_back(s);
    return setValue(key, list);
}

bool KvStore::remove(const QString &key) { return removeKeys({key}); }

// Keys that are not there are skipped, and so is a repeat, as the first pass has already erased
// it: with only "a" stored, {"a","a","b"} gives one removal and one signal. If nothing was there
// the answer is true. Signals wait until all the keys are gone from memory.
bool KvStore::removeKeys(const QStringList &keys) {
    ensureLoaded();
    QStringList removed;
    std::vector<KvChange> changes;
    for (const QString &k : keys) {
        const std::string key = k.toStdString();
        m_pending.remove(k);
        // Erased before the test below so that both maps are cleaned. A sealed key counts as
        // present although it cannot be read, because its row is in the file.
        const bool wasSealed = m_sealed.erase(key) > 0;
        if (m_data.erase(key) == 0 && !wasSealed)
            continue;
        removed << k;
        changes.push_back(KvChange{KvChange::Kind::Remove, key, {}, {}});
    }
    if (changes.empty())
        return true;
    const bool ok = write(std::move(changes), false);
    for (const QString &k : std::as_const(removed))
        Q_EMIT changed(k);
    return ok;
}

bool KvStore::clear() {
    ensureLoaded();
    // The names are collected before the maps are emptied, sealed ones included, so that listeners
    // hear of them afterwards.
    QStringList removed = keys();
    for (auto it = m_sealed.begin(); it != m_sealed.end(); ++it)
        removed << QString::fromStdString(it.key());
    m_data = Json::object();
    m_sealed = Json::object();
    m_pending.clear();
    // Earlier failures no longer matter once everything is deleted. If they stayed, write() would
    // queue them again ahead of this clear.
    m_unsaved.clear();
    m_unsavedClear = false;
    const bool ok = write({KvChange{KvChange::Kind::Clear, {}, {}, {}}}, false);
    for (const QString &k : std::as_const(removed))
        Q_EMIT changed(k);
    return ok;
}

// Getting the keys first also finishes a load still running, so they are the ones callers could
// have read. With a and b before and b and c after, the signal goes out for a, b and c, even if b
// is the same; valueOffThread() relies on that to notice a reload.
void KvStore::reload() {
    const QStringList before = keys();
    load();
    // Tell listeners about every key that may differ now.
    QStringList touched = before;
    for (const QString &k : keys())
        if (!touched.contains(k))
            touched << k;
    for (const QString &k : std::as_const(touched))
        Q_EMIT changed(k);
}

namespace kv_store_detail {
// What reading a store's file found: made on the loading thread, taken over on the UI thread.
struct Loaded {
    std::unique_ptr<KvFile> file; // null when the file cannot be opened: memory only
    Json data = Json::object();
    Json sealed = Json::object();
    bool unreadable = false;
    QStringList lines; // console lines, said when the store takes the result over
};

// Hands the result from the loading thread to the store. The thread fills `result` through a plain
// pointer, so the job must outlive it, and `result` may be taken only after the join.
struct LoadJob {
    std::unique_ptr<Loaded> result;
    QPromise<void> done;
    std::thread thread;
};

// The file is created owner-only before SQLite opens it.
std::unique_ptr<KvFile> makeFile(const QString &path) {
    auto file = std::make_unique<KvFile>(path);
    createOwnerOnly(path);
    return file;
}

// Takes over the older one-file form <name>.json, if there is one, into the open file.
void takeOverLegacyFile(Loaded &out, const QString &name, const QString &legacy, const QString &path, std::vector<KvRow> &rows) {
    // Sets the version without adding rows. From then on later starts no longer look for the older
    // file; while the version stays 0 they try again, which is why the failure paths below return
    // without calling this.
    auto finish = [&out] {
        if (out.file)
            out.file->adopt({}, 1);
    };
    QFile f(legacy);
    if (!f.exists()) {
        finish();
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        out.lines << QStringLiteral("❌ Key-value store \"%1\" could not take over %2: %3; kept the old file")
                         .arg(name, QFileInfo(legacy).fileName(), f.errorString());
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    auto parsed = tryParseJson(bytes);
    if (!parsed || !parsed->is_object()) {
        const QString aside = KvFile::moveAside(legacy);
        out.unreadable = true;
        out.lines << QStringLiteral("⚠️ Key-value store \"%1\" could not be read; kept it as %2 and started empty")
                         .arg(name, aside.isEmpty() ? QStringLiteral("nothing") : QFileInfo(aside).fileName());
        finish();
        return;
    }
    // Values go over as they are stored: sealed ones stay sealed. Keys written since an earlier
    // take-over failed keep their newer value.
    std::vector<KvRow> older;
    // A row already in the database wins over the older file, in memory here and in the file
    // through INSERT OR IGNORE. With a=2 in the database and a=1, b=3 in the older file, the store
    // ends up with a=2 and b=3.
    QSet<QString> present;
    for (const KvRow &row : rows)
        present.insert(QString::fromStdString(row.key));
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        older.push_back(KvRow{it.key(), dumpJson(it.value())});
    const KvOutcome outcome = out.file ? out.file->adopt(older, 1) : KvOutcome{false, QStringLiteral("the new file could not be opened")};
    for (KvRow &row : older)
        if (!present.contains(QString::fromStdString(row.key)))
            rows.push_back(std::move(row));
    if (!outcome.ok) {
        out.lines << QStringLiteral("❌ Key-value store \"%1\" could not take over %2 (%3); kept the old file and read it for this run")
                         .arg(name, QFileInfo(legacy).fileName(), outcome.error);
        return;
    }
    // Deleted only after the rows and the version were committed together. A stop between the two
    // steps loses nothing: the version is already 1, so the file left behind is not taken over
    // again.
    QFile::remove(legacy);
    out.lines << QStringLiteral("✅ Key-value store \"%1\" moved from %2 to %3")
                     .arg(name, QFileInfo(legacy).fileName(), QFileInfo(path).fileName());
}

// The values of the rows read; sealed ones are opened with `dataKey` when it is given.
void readRows(Loaded &out, const QString &name, const QByteArray &dataKey, const std::vector<KvRow> &rows) {
    // A key is found in an ordered object by going through it, so each value read goes at the end
    // at once unless its key came before (only a damaged file holds a key twice).
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    // Appends straight to the object's underlying list, past its search for the key. With 10000
    // rows that search would add up to about 50 million key comparisons. For a repeated key the
    // later row's value replaces the earlier one.
    const auto put = [&seen](Json &into, const std::string &key, Json &&value) {
        if (seen.insert(key).second)
            static_cast<Json::object_t::Container &>(into.get_ref<Json::object_t &>()).emplace_back(key, std::move(value));
        else
            into[key] = std::move(value);
    };
    for (const KvRow &row : rows) {
        // The program's keys are UTF-8 text; a key of other bytes (a damaged file) would be listed
        // under a name that finds nothing.
        if (QString::fromStdString(row.key).toStdString() != row.key) {
            out.lines << QStringLiteral("⚠️ Key-value store \"%1\": a key that is not text (\"%2\") was left out")
                             .arg(name, QString::fromStdString(row.key));
            continue;
        }
        auto value = tryParseJson(row.value);
        if (!value) {
            out.lines << QStringLiteral("⚠️ Key-value store \"%1\": the value of \"%2\" could not be read; reading it as absent")
                             .arg(name, QString::fromStdString(row.key));
            continue;
        }
        if (!isSealedWrapper(*value)) {
            put(out.data, row.key, std::move(*value));
            continue;
        }
        if (!dataKey.isEmpty()) {
            if (auto plain = openValue(dataKey, name, row.key, *value)) {
                put(out.data, row.key, std::move(*plain));
                continue;
            }
            out.lines << QStringLiteral("⚠️ Key-value store \"%1\": sealed value of \"%2\" could not be opened; reading it as absent")
                             .arg(name, QString::fromStdString(row.key));
        }
        // Reached without a data key, or with one that did not open the value. Keeping the wrapper
        // marks the key as locked, so its row is left alone and a later unlock can try again.
        out.sealed[row.key] = std::move(*value);
    }
}

// Everything reading a store's file does, touching no store: runs on the loading thread.
std::unique_ptr<Loaded> readStore(const QString &name, const QString &dir, const QByteArray &dataKey) {
    auto out = std::make_unique<Loaded>();
    QString moved;
    KvFile::makeFolder(dir, &moved);
    if (!moved.isEmpty())
        out->lines << moved;
    removeStraySaveFiles(dir, name, &out->lines);

    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".db");
    std::vector<KvRow> rows;
    QString error;
    auto file = makeFile(path);
    KvFile::Open opened = file->open(&rows, &error);
    std::vector<KvRow> salvaged;
    int salvagedVersion = 0;
    if (opened == KvFile::Open::Damaged) {
        // Every value could be read: they move to a new file, and the damaged one is kept aside.
        salvaged = std::move(rows);
        // Has to be read before the object goes, as it tells whether the older one-file form was
        // already taken over.
        salvagedVersion = file->formatVersion();
        file.reset();
        const QString aside = KvFile::moveAside(path);
        out->lines << QStringLiteral("⚠️ Key-value store \"%1\" is damaged (%2); kept it as %3 and carried its %4 values over to a new file")
                          .arg(name, error, aside.isEmpty() ? QStringLiteral("nothing") : QFileInfo(aside).fileName())
                          .arg(salvaged.size());
        file = makeFile(path);
        opened = file->open(&rows, &error);
    }
    // Covers the first file and also a replacement that turned out no better. This is tried once,
    // and whatever the next open answers is final, so a folder that keeps failing cannot cause an
    // endless loop.
    if (opened == KvFile::Open::Unreadable || opened == KvFile::Open::Damaged) {
        file.reset();
        const QString aside = KvFile::moveAside(path);
        out->unreadable = true;
        out->lines << QStringLiteral("⚠️ Key-value store \"%1\" could not be read (%2); kept it as %3 and started empty")
                          .arg(name, error, aside.isEmpty() ? QStringLiteral("nothing") : QFileInfo(aside).fileName());
        file = makeFile(path);
        opened = file->open(&rows, &error);
    }
    if (opened != KvFile::Open::Opened) {
        out->lines << QStringLiteral("❌ Key-value store \"%1\" could not be opened: %2; changes stay in memory for this run").arg(name, error);
        file.reset();
    } else if (file->isReadOnly()) {
        out->lines << QStringLiteral("❌ Key-value store \"%1\" cannot be written (%2 is read-only); its values are read, changes stay in memory for this run")
                          .arg(name, path);
    }
    out->file = std::move(file);
    // An empty store with a version still needs this step: without its version the new file would
    // say 0, and an older .json file would be taken over again.
    if (!salvaged.empty() || salvagedVersion != 0) {
        const KvOutcome outcome = out->file ? out->file->adopt(salvaged, salvagedVersion) : KvOutcome{false, QStringLiteral("no file")};
        if (!outcome.ok)
            out->lines << QStringLiteral("❌ Key-value store \"%1\" could not carry the values over (%2); they are read for this run")
                              .arg(name, outcome.error);
        // Done even when the rows could not be written, so the values can at least be used during
        // this run.
        rows = std::move(salvaged);
    }
    if (!out->file || out->file->formatVersion() == 0)
        takeOverLegacyFile(*out, name, dir + QLatin1Char('/') + name + QStringLiteral(".json"), path, rows);
    readRows(*out, name, dataKey, rows);
    return out;
}
} // namespace kv_store_detail

// Folder, name and data key are copied on the calling thread, so the loading thread touches no
// member of the store. It gets a plain pointer to the job because a shared one could let the
// thread drop the last reference and destroy its own std::thread.
void KvStore::startLoad() {
    auto job = std::make_shared<kv_store_detail::LoadJob>();
    job->done.start();
    m_load = job;
    // The job holds what the thread fills in; the thread is joined by whoever takes the result.
    job->thread = std::thread([job = job.get(), name = m_name, dir = folder(), key = m_dataKey] {
        job->result = kv_store_detail::readStore(name, dir, key);
        job->done.finish();
    });
}

// Lets the const readers finish the load on first use, blocking until the file is read. Code that
// must not block awaits loaded() first.
void KvStore::ensureLoaded() const {
    if (m_load)
        const_cast<KvStore *>(this)->finishLoad();
}

void KvStore::finishLoad() {
    // m_load is emptied before the join and the adoption, so a call that comes back into the store
    // meanwhile does not join the thread a second time.
    const std::shared_ptr<kv_store_detail::LoadJob> job = std::exchange(m_load, nullptr);
    if (!job)
        return;
    job->thread.join();
    adopt(std::move(job->result));
}

// Waits without blocking. The local copy keeps the job alive while suspended, even if another call
// finishes the load in the meantime; ensureLoaded() then has nothing left to do.
QCoro::Task<> KvStore::loaded() {
    QPointer alive(this);
    if (const std::shared_ptr<kv_store_detail::LoadJob> job = m_load) {
        QFuture<void> done = job->done.future();
        co_await done;
        if (!alive)
            co_return;
    }
    ensureLoaded();
}

void KvStore::adopt(std::unique_ptr<kv_store_detail::Loaded> loaded) {
    for (const QString &line : std::as_const(loaded->lines))
        Console::line(line);
    // Combined with the old flag so that a notice nobody has taken yet survives a reload.
    // m_unsavable describes the current file alone and is replaced.
    m_unreadable = m_unreadable || loaded->unreadable;
    m_data = std::move(loaded->data);
    m_sealed = std::move(loaded->sealed);
    m_file = std::move(loaded->file);
    m_unsavable = !m_file || m_file->isReadOnly();
    if (!m_file)
        return;
    // Failures of writes nobody waits for come back to this thread, for this file only.
    QPointer<KvStore> self(this);
    KvFile *current = m_file.get();
    // Set before the first submit() on this file: the setter takes no lock, and the writer thread
    // looks at the handler once a batch has failed.
    m_file->setFailureHandler([self, current](const std::vector<std::string> &keys, const QString &error) {
        QStringList names;
        for (const std::string &k : keys)
            names << QString::fromStdString(k);
        QMetaObject::invokeMethod(
            self.data(),
            [self, current, names, error] {
                // A failure may arrive after a reload. Its keys belong to the file that was
                // replaced and must not be marked for writing into the new one.
                if (self && self->m_file.get() == current)
                    self->writeFailed(names, error);
            },
            Qt::QueuedConnection);
    });
}

// Reads the file on the calling thread. The order matters: destroying the old KvFile writes its
// queue, and the same path may be opened again right after, so reading earlier would miss those
// changes. The secret key names and the data key are kept, so sealed rows are opened during the
// read if the store was unlocked.
void KvStore::load() {
    finishLoad();
    m_file.reset(); // writes what is queued first
    m_data = Json::object();
    m_sealed = Json::object();
    m_pending.clear();
    m_unsaved.clear();
    m_unsavedClear = false;
    adopt(kv_store_detail::readStore(m_name, folder(), m_dataKey));
}

// Replaces the whole set rather than adding to it. While the store is locked, plain values already
// in the file stay as they are until unlockSecretsWithKey() seals them.
void KvStore::setSecretKeys(const QStringList &keys) {
    ensureLoaded();
    m_secretKeys = QSet<QString>(keys.begin(), keys.end());
    // Old plain values of secret keys are sealed at once when the key is at hand.
    if (!secretsUnlocked())
        return;
    std::vector<KvChange> changes;
    for (const QString &k : keys) {
        KvChange c;
        // The key must be in memory: for one that is still sealed changeFor() would answer with a
        // removal, and the row would be lost.
        if (m_data.contains(k.toStdString()) && changeFor(k, &c))
            changes.push_back(std::move(c));
    }
    if (!changes.empty())
        write(std::move(changes), false);
}

QStringList KvStore::secretKeys() const {
    QStringList out(m_secretKeys.begin(), m_secretKeys.end());
    out.sort();
    return out;
}

bool KvStore::hasLockedValues() const {
    ensureLoaded();
    return !m_sealed.empty();
}

// True only while the last attempt to get the data key went unanswered. A value that stays sealed
// after a successful unlock does not count, as its key was there and did not open it.
bool KvStore::heldShut(const QString &key) const {
    ensureLoaded();
    return m_keyUnanswered && m_sealed.contains(key.toStdString());
}

// Puts the opened value in m_data but leaves m_sealed alone, because the caller is going through
// that map and builds its replacement itself.
bool KvStore::openSealed(const std::string &key, const Json &wrapper) {
    if (auto plain = kv_store_detail::openValue(m_dataKey, m_name, key, wrapper)) {
        m_data[key] = std::move(*plain);
        return true;
    }
    Console::line(QStringLiteral("⚠️ Key-value store \"%1\": sealed value of \"%2\" could not be opened; reading it as absent")
                      .arg(m_name, QString::fromStdString(key)));
    return false;
}

// A key of the wrong size is refused before anything changes. Otherwise the values already
// readable are sealed and written, and the sealed ones are opened.
bool KvStore::unlockSecretsWithKey(const QByteArray &key) {
    ensureLoaded();
    if (key.size() != BoxCipher::kKeySize)
        return false;
    m_dataKey = key;
    m_keyUnanswered = false;
    // Anything secret readable before opening is either waiting in memory or plain on disk.
    QStringList toSeal;
    // Collected before anything is opened: values opened below are already sealed in the file and
    // need no new write.
    for (const QString &k : std::as_const(m_secretKeys))
        if (m_data.contains(k.toStdString()))
            toSeal << k;
    m_pending.clear();

    QStringList opened;
    Json stillSealed = Json::object();
    for (auto it = m_sealed.begin(); it != m_sealed.end(); ++it) {
        if (openSealed(it.key(), it.value()))
            opened << QString::fromStdString(it.key());
        else
            stillSealed[it.key()] = it.value();
    }
    m_sealed = std::move(stillSealed);
    bool ok = true;
    std::vector<KvChange> changes;
    for (const QString &k : std::as_const(toSeal)) {
        KvChange c;
        // changeFor() stands first so that it runs for each key even after an earlier failure;
        // with `ok` first, the remaining changes would be left as empty puts. The write below is
        // ordered the same way.
        ok = changeFor(k, &c) && ok;
        changes.push_back(std::move(c));
    }
    if (!changes.empty())
        ok = write(std::move(changes), false) && ok;
    for (const QString &k : std::as_const(opened))
        Q_EMIT changed(k);
    return ok;
}

QCoro::Task<bool> KvStore::unlockSecrets() {
    QPointer alive(this);
    co_await loaded();
    if (!alive)
        co_return false;
    auto &r = kv_store_detail::registry();
    auto fetch = r.keyFetch;
    // Stores that unlock while a read is under way share it, so they do not each ask for the key
    // or create one. A finished read is not used again, which lets a later call retry after a
    // failure.
    if (!fetch || fetch->finished) {
        fetch = std::make_shared<kv_store_detail::KeyFetch>();
        r.keyFetch = fetch;
        async_detail::runInto<SecretStore::StoredKey>(kv_store_detail::readOrCreateDataKey(hasLockedValues()), fetch);
    }
    // Checked first because a signal sent before the wait began is not seen by it, and the
    // coroutine would then not go on.
    if (!fetch->finished)
        co_await qCoro(&fetch->latch, &async_detail::Latch::fired);
    if (!alive)
        co_return false;
    const SecretStore::StoredKey stored = fetch->value.value_or(SecretStore::StoredKey{});
    const QByteArray key = stored.key;
    if (key.isEmpty()) {
        // Remembered for heldShut(), so that a value locked because no answer came can be told
        // from one that is absent.
        m_keyUnanswered = stored.noAnswer;
        Console::line(QStringLiteral("❌ Key-value store \"%1\": no data key for secret values; they stay in memory for this run")
                          .arg(m_name));
        co_return false;
    }
    co_return unlockSecretsWithKey(key);
}
