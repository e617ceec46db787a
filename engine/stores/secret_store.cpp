#include "secret_store.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <qt6keychain/keychain.h>

#include "core/console.h"
#include "core/json.h"
#include "core/settings.h"
#include "stores/box_cipher.h"
#include "stores/kv_file.h"

namespace secret_store_detail {
// Undecided exists only in State until the first choice; mode() itself answers Keychain or File.
enum class Mode { Undecided, Keychain, File };

// `fake` is borrowed, so the test that sets it keeps it alive until it is replaced or reset.
struct State {
    Mode mode = Mode::Undecided;
    QString folder;
    SecretStore::FakeService *fake = nullptr;
};
// A local static is built on first use, so callers do not depend on the initialisation order of
// other globals.
State &state() {
    static State s;
    return s;
}

constexpr auto kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The execute bit is what lets the owner reach files inside the folder.
constexpr auto kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Falls back to 3000 for text that is not a number and for zero or less: "250" gives 250, while
// "abc", "0" and "-5" give 3000.
int timeoutMs() {
    bool ok = false;
    const int ms = Settings::get(QStringLiteral("secret_timeout_ms"), QStringLiteral("3000")).toInt(&ok);
    return ok && ms > 0 ? ms : 3000;
}

// One-way switch for the run: only the test functions set the mode back. The early return keeps
// the console line to one per switch. It reads the state directly because mode() calls it while
// still undecided, and calling mode() from here would recurse.
void useFile(const QString &reason) {
    auto &s = state();
    if (s.mode == Mode::File)
        return;
    s.mode = Mode::File;
    Console::line(QStringLiteral("⚠️ Secure storage unavailable (%1); using the protected local file").arg(reason));
}

// Decides once per run (or per forced setting) where entries go.
Mode mode() {
    // A forced backend is returned without being stored, so the run's own choice in State stays as
    // it was and counts again once the setting no longer forces one.
    const QString forced = Settings::get(QStringLiteral("secret_backend")).trimmed().toLower();
    if (forced == QLatin1String("file"))
        return Mode::File;
    if (forced == QLatin1String("keychain"))
        return Mode::Keychain;
    auto &s = state();
    if (s.mode == Mode::Undecided) {
        // The Linux secret services live on the session bus; without one a job could only fail.
        if (s.fake || QDBusConnection::sessionBus().isConnected())
            s.mode = Mode::Keychain;
        else
            useFile(QStringLiteral("no session bus"));
    }
    return s.mode;
}

// With "keychain" forced, a missing service must surface as a failure; without this test the
// callers would slip into the file despite the setting.
bool fallbackAllowed() {
    return Settings::get(QStringLiteral("secret_backend")).trimmed().toLower() != QLatin1String("keychain");
}

// ---- the fallback file ----

// The entries of the file (none when there is no file), or nothing when the file is there but
// cannot be opened: its entries may be fine, so they are neither read as absent nor overwritten.
// A file that opens but cannot be read is kept aside, never overwritten by the next write. A
// folder in the file's place holds no entries either (nothing ever writes them there): it is kept
// aside whole, as a file in a folder's place is, so that the run can store its keys.
std::optional<Json> readFile() {
    const QString path = SecretStore::fallbackFilePath();
    QFile f(path);
    // exists() follows links, so a link that points at nothing counts as no file.
    if (!f.exists())
        return Json::object();
    // isDir() follows links too; the second test keeps a link to a folder out of this branch, so
    // the link is not moved aside.
    if (const QFileInfo found(path); found.isDir() && !found.isSymLink()) {
        const QString aside = KvFile::moveAside(path);
        if (aside.isEmpty()) {
            Console::line(QStringLiteral("❌ Secret file is a folder that could not be kept aside; left as it is"));
            // Nothing, rather than an empty object, makes fileWrite() and fileRemove() give up
            // before they write.
            return std::nullopt;
        }
        Console::line(QStringLiteral("⚠️ Secret file was a folder, not a file; kept it as %1 and started empty").arg(QFileInfo(aside).fileName()));
        return Json::object();
    }
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Any group or other bit triggers the narrowing: 0644 has 0044 in common with the mask and
    // becomes 0600, while 0600 has none and is left alone.
    if (f.permissions() & others)
        f.setPermissions(kFileMode);
    if (!f.open(QIODevice::ReadOnly)) {
        Console::line(QStringLiteral("❌ Secret file could not be opened: %1").arg(f.errorString()));
        return std::nullopt;
    }
    auto j = tryParseJson(f.readAll());
    f.close();
    // Valid JSON of another kind, such as [1, 2], counts as unreadable as well, because the
    // callers find, set and erase by key.
    if (!j || !j->is_object()) {
        const QString aside = KvFile::moveAside(path);
        if (aside.isEmpty()) {
            Console::line(QStringLiteral("❌ Secret file could not be read, nor kept aside; left as it is"));
            return std::nullopt;
        }
        Console::line(QStringLiteral("❌ Secret file could not be read; kept it as %1 and started empty").arg(QFileInfo(aside).fileName()));
        return Json::object();
    }
    return std::move(*j);
}

// Replaces the whole file, so `entries` must hold everything that is to be kept. QSaveFile writes
// to a temporary file and renames it on commit, so a failure part way leaves the earlier file as
// it was.
bool writeFile(const Json &entries) {
    const QString path = SecretStore::fallbackFilePath();
    const QString dir = QFileInfo(path).absolutePath();
    QString moved;
    const bool made = KvFile::makeFolder(dir, &moved);
    if (!moved.isEmpty())
        Console::line(moved);
    if (!made) {
        Console::line(QStringLiteral("❌ Secret file folder could not be created"));
        return false;
    }
    // Done on each write, so a folder that already existed with a wider mode is narrowed too.
    QFile::setPermissions(dir, kFolderMode);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        Console::line(QStringLiteral("❌ Secret file could not be written: %1").arg(f.errorString()));
        return false;
    }
    // Set before the text is written, so the temporary file does not hold secrets under a wider
    // mode.
    f.setPermissions(kFileMode);
    f.write(dumpJson(entries));
    // A failed write() is caught here: QSaveFile remembers the error and commit() then answers
    // false.
    if (!f.commit()) {
        Console::line(QStringLiteral("❌ Secret file could not be written: %1").arg(f.errorString()));
        return false;
    }
    QFile::setPermissions(path, kFileMode);
    return true;
}

// An entry whose value is not text, such as {"a": 5}, reads as NoEntry; only an unopenable file
// gives NoAnswer.
SecretStore::Lookup fileLookup(const QString &name) {
    const std::optional<Json> entries = readFile();
    if (!entries)
        return {SecretStore::Lookup::Result::NoAnswer, {}};
    const auto it = entries->find(name.toStdString());
    if (it == entries->end() || !it->is_string())
        return {SecretStore::Lookup::Result::NoEntry, {}};
    return {SecretStore::Lookup::Result::Found, QString::fromStdString(it->get_ref<const std::string &>())};
}

// Reads, changes and rewrites the whole file without suspending in between, so another coroutine
// on the same thread cannot slip in and lose an entry.
bool fileWrite(const QString &name, const QString &value) {
    std::optional<Json> entries = readFile();
    if (!entries)
        return false;
    (*entries)[name.toStdString()] = value;
    return writeFile(*entries);
}

bool fileRemove(const QString &name) {
    std::optional<Json> entries = readFile();
    if (!entries)
        return false;
    // erase() answers how many entries it removed; with 0 the file is already right, so nothing is
    // written and no file is created.
    if (entries->erase(name.toStdString()) == 0)
        return true;
    return writeFile(*entries);
}

// ---- keychain jobs ----

struct Outcome {
    // On a timeout `error` still says NoError, so `finished` has to be tested before `error` means
    // anything.
    bool finished = false; // false: no answer in time
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Joins the two ways a wait can end, job finished or time up, into the one signal runJob() awaits.
// The result is copied out because the job deletes itself afterwards.
class JobWaiter : public QObject {
    Q_OBJECT
public:
    Outcome outcome;
    void finish(QKeychain::Job *job) {
        if (outcome.finished)
            return;
        outcome.finished = true;
        outcome.error = job->error();
        outcome.errorString = job->errorString();
        // Only a read job carries text; for write and delete jobs the cast gives null and `text`
        // stays empty.
        if (auto *r = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            outcome.text = r->textData();
        Q_EMIT done();
    }
Q_SIGNALS:
    // The timer raises this directly, without finish(), so `outcome.finished` tells the two
    // endings apart.
    void done();
};

// Runs a job (which deletes itself once finished) and waits at most the time limit.
QCoro::Task<Outcome> runJob(QKeychain::Job *job) {
    // Lives as long as this coroutine. After a timeout its connections go with it, but the job is
    // not cancelled: a write reported as failed may still be carried out later.
    auto waiter = std::make_unique<JobWaiter>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, waiter.get(), &JobWaiter::finish);
    QObject::connect(&timer, &QTimer::timeout, waiter.get(), &JobWaiter::done);
    job->setAutoDelete(true);
    job->start();
    // A job that ended inside start() has already raised done(); awaiting it now would sit out the
    // whole time limit.
    if (!waiter->outcome.finished) {
        timer.start(timeoutMs());
        co_await qCoro(waiter.get(), &JobWaiter::done);
    }
    co_return waiter->outcome;
}

enum class Op { Read, Write, Remove };

// The tests' stand-in service answers at once, after the time limit, or with an error.
QCoro::Task<Outcome> fakeJob(SecretStore::FakeService *fake, Op op, QString name, QString value) {
    // Counted before the answer is chosen, so refused and timed-out jobs count as well.
    ++fake->jobs;
    Outcome o;
    switch (fake->answer) {
    case SecretStore::FakeService::Answer::NoAnswerInTime:
        co_await QCoro::sleepFor(std::chrono::milliseconds(timeoutMs()));
        co_return o;
    case SecretStore::FakeService::Answer::Refused:
        o.finished = true;
        // AccessDenied keeps the run on the keychain, while NoBackendAvailable below sends it to
        // the file; see serviceMissing().
        o.error = QKeychain::AccessDenied;
        o.errorString = QStringLiteral("access denied");
        co_return o;
    case SecretStore::FakeService::Answer::NoBackend:
        o.finished = true;
        o.error = QKeychain::NoBackendAvailable;
        o.errorString = QStringLiteral("no backend");
        co_return o;
    case SecretStore::FakeService::Answer::Normally:
        break;
    }
    o.finished = true;
    if (op == Op::Write) {
        // Replaces an existing value. Reading or removing an unknown name shares the EntryNotFound
        // answer below.
        fake->entries.insert(name, value);
    } else if (!fake->entries.contains(name)) {
        o.error = QKeychain::EntryNotFound;
    } else if (op == Op::Read) {
        o.text = fake->entries.value(name);
    } else {
        fake->entries.remove(name);
    }
    co_return o;
}

QCoro::Task<Outcome> keychainJob(Op op, QString name, QString value) {
    if (SecretStore::FakeService *fake = state().fake)
        co_return co_await fakeJob(fake, op, std::move(name), std::move(value));
    // The job has no parent and is not deleted here; runJob() turns on its self-deletion, so it
    // must not be touched after that call.
    QKeychain::Job *job = nullptr;
    const QString service = QString::fromLatin1(SecretStore::kService);
    if (op == Op::Read) {
        auto *read = new QKeychain::ReadPasswordJob(service);
        read->setKey(name);
        job = read;
    } else if (op == Op::Write) {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setKey(name);
        write->setTextData(value);
        job = write;
    } else {
        auto *remove = new QKeychain::DeletePasswordJob(service);
        remove->setKey(name);
        job = remove;
    }
    co_return co_await runJob(job);
}

// A failure that means no secret service is there to answer (as opposed to "no such entry").
// No answer in time is not one: the service may be waiting for the keyring's password, and its
// entries are still there.
bool serviceMissing(const Outcome &o) {
    if (!o.finished)
        return false;
    switch (o.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    // The catch-all error counts as a missing service too, so one such failure moves the run to
    // the file unless "keychain" is forced.
    case QKeychain::OtherError:
        return true;
    // NoError and EntryNotFound land here as well, so callers test for those before asking.
    default:
        return false;
    }
}

// Falls back to the error's number when the service gives no text, so the console line is not left
// without a reason.
QString reasonOf(const Outcome &o) {
    if (!o.finished)
        return QStringLiteral("no answer in time");
    return o.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(o.error)) : o.errorString;
}
} // namespace secret_store_detail

QCoro::Task<SecretStore::Lookup> SecretStore::lookup(QString name) {
    if (secret_store_detail::mode() == secret_store_detail::Mode::Keychain) {
        const secret_store_detail::Outcome o = co_await secret_store_detail::keychainJob(secret_store_detail::Op::Read, name, {});
        if (o.finished && o.error == QKeychain::NoError)
            co_return Lookup{Lookup::Result::Found, o.text};
        // An entry stored while the secret service was away lives in the file.
        if (o.finished && o.error == QKeychain::EntryNotFound)
            co_return secret_store_detail::fileLookup(name);
        if (!secret_store_detail::serviceMissing(o) || !secret_store_detail::fallbackAllowed()) {
            Console::line(QStringLiteral("❌ Secure storage read failed: %1").arg(secret_store_detail::reasonOf(o)));
            // The file may still hold the entry from a run without the service. If it does not,
            // NoEntry becomes NoAnswer, because the service may have it; otherwise
            // readOrCreateKey() would make a new key over one that still exists.
            Lookup inFile = secret_store_detail::fileLookup(name);
            if (inFile.result == Lookup::Result::NoEntry)
                inFile.result = Lookup::Result::NoAnswer;
            co_return inFile;
        }
        // No return here: the same request goes on to the file below.
        secret_store_detail::useFile(secret_store_detail::reasonOf(o));
    }
    co_return secret_store_detail::fileLookup(name);
}

// Folds NoEntry and NoAnswer into nothing; a caller that would create something on absence needs
// lookup() instead.
QCoro::Task<std::optional<QString>> SecretStore::read(QString name) {
    const Lookup found = co_await lookup(std::move(name));
    if (found.result != Lookup::Result::Found)
        co_return std::nullopt;
    co_return found.value;
}

QCoro::Task<SecretStore::StoredKey> SecretStore::readOrCreateKey(QString name, QString what, bool expectExisting) {
    Lookup found = co_await lookup(name);
    // Both NoEntry and NoAnswer are tried again, and the second answer is the one that counts
    // below.
    if (found.result != Lookup::Result::Found && expectExisting)
        found = co_await lookup(name);
    if (found.result == Lookup::Result::NoAnswer) {
        Console::line(QStringLiteral("⚠️ %1 not read, the secure storage gave no answer; no new one made, what it seals stays as it is").arg(what));
        co_return StoredKey{{}, true};
    }
    if (found.result == Lookup::Result::Found) {
        // Strict decoding refuses damaged text instead of skipping bad characters and yielding a
        // different key. The length is tested as well: 16 bytes in valid Base64 decode well but
        // are not a usable key.
        const auto key = QByteArray::fromBase64Encoding(found.value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (key && (*key).size() == BoxCipher::kKeySize)
            co_return StoredKey{*key, false};
        Console::line(QStringLiteral("⚠️ %1 in secure storage is unusable; making a new one").arg(what));
    } else if (expectExisting) {
        Console::line(QStringLiteral("⚠️ %1 is missing from secure storage; making a new one").arg(what));
    }
    const QByteArray key = BoxCipher::generateKey();
    if (key.size() != BoxCipher::kKeySize)
        co_return StoredKey{};
    // A key that is not stored would leave everything sealed with it unreadable next run.
    bool stored = false;
    stored = co_await write(name, QString::fromLatin1(key.toBase64()));
    // The key is handed out only once stored; the empty result has `noAnswer` false, which tells
    // it apart from an unanswered read.
    if (!stored)
        co_return StoredKey{};
    co_return StoredKey{key, false};
}

QCoro::Task<bool> SecretStore::write(QString name, QString value) {
    if (secret_store_detail::mode() == secret_store_detail::Mode::Keychain) {
        const secret_store_detail::Outcome o = co_await secret_store_detail::keychainJob(secret_store_detail::Op::Write, name, value);
        if (o.finished && o.error == QKeychain::NoError) {
            // Only after the service has confirmed the value. A copy left in the file would be
            // read as current whenever the service later fails to answer.
            secret_store_detail::fileRemove(name); // no stale copy left behind in the file
            co_return true;
        }
        // A refused write does not go to the file: lookup() asks the service first, so an older
        // value there would hide the new one.
        if (!secret_store_detail::serviceMissing(o) || !secret_store_detail::fallbackAllowed()) {
            Console::line(QStringLiteral("❌ Secure storage write failed: %1").arg(secret_store_detail::reasonOf(o)));
            co_return false;
        }
        secret_store_detail::useFile(secret_store_detail::reasonOf(o));
    }
    co_return secret_store_detail::fileWrite(name, value);
}

QCoro::Task<bool> SecretStore::remove(QString name) {
    // The file is cleaned whatever the backend, since an entry can be in both places and lookup()
    // turns to the file when the service has none.
    const bool fileOk = QFile::exists(fallbackFilePath()) ? secret_store_detail::fileRemove(name) : true;
    if (secret_store_detail::mode() == secret_store_detail::Mode::Keychain) {
        const secret_store_detail::Outcome o = co_await secret_store_detail::keychainJob(secret_store_detail::Op::Remove, name, {});
        // An entry the service never had counts as gone, so the answer rests on whether the file's
        // copy could be removed.
        if (o.finished && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound))
            co_return fileOk;
        if (!secret_store_detail::serviceMissing(o) || !secret_store_detail::fallbackAllowed()) {
            Console::line(QStringLiteral("❌ Secure storage delete failed: %1").arg(secret_store_detail::reasonOf(o)));
            co_return false;
        }
        // The file's copy was dealt with at the start, so after the switch only `fileOk` is left
        // to answer.
        secret_store_detail::useFile(secret_store_detail::reasonOf(o));
    }
    co_return fileOk;
}

// Asks mode(), so the first call may itself make the choice and print the console line.
bool SecretStore::usingFileFallback() { return secret_store_detail::mode() == secret_store_detail::Mode::File; }

// Worked out on each call, so a changed folder applies from the next access. A folder "/tmp/x"
// gives "/tmp/x/secrets.json"; the default ends in "/secrets/secrets.json".
QString SecretStore::fallbackFilePath() {
    const auto &s = secret_store_detail::state();
    const QString dir = s.folder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secrets")
                            : s.folder;
    return dir + QStringLiteral("/secrets.json");
}

// Changes only the path; entries in the earlier folder are not moved.
void SecretStore::setFallbackFolder(const QString &folder) { secret_store_detail::state().folder = folder; }

void SecretStore::setFakeServiceForTests(FakeService *fake) {
    auto &s = secret_store_detail::state();
    s.fake = fake;
    // Back to undecided, so the next call chooses anew even if the run had switched to the file.
    // The folder is kept, unlike in resetForTests().
    s.mode = secret_store_detail::Mode::Undecided;
}

// Clears the in-memory state only; a fallback file already written stays on disk.
void SecretStore::resetForTests() {
    auto &s = secret_store_detail::state();
    s.mode = secret_store_detail::Mode::Undecided;
    s.folder.clear();
    s.fake = nullptr;
}

#include "secret_store.moc"
