#pragma once
// The secure credential store: entries (name → text) in the platform's secret service under the
// service name "Quorvale". Where there is no secret service (no session bus, or the service says
// it has no backend) the entries go to a file only the user can read (mode 0600, in a 0700 folder
// of the app data folder) for the rest of the run. A service that is there but gives no answer in
// time (a locked keyring waiting for its password, a service still starting) or refuses does not
// send the run to the file: its entries are still there for a later run, so that job fails and
// a read says it had no answer. The setting "secret_backend" (environment QUORVALE_SECRET_BACKEND)
// forces "file" or "keychain"; anything else chooses by itself. The setting "secret_timeout_ms"
// (3000) is the time limit of one job. Values are never written to the console.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace SecretStore {
inline constexpr const char *kService = "Quorvale";

// What a read found. NoEntry: the store answered that there is no such entry. NoAnswer: the
// secret service gave no answer in time or refused; the entry may well be there.
struct Lookup {
    enum class Result { Found, NoEntry, NoAnswer };
    Result result = Result::NoAnswer;
    QString value; // when Found
};
QCoro::Task<Lookup> lookup(QString name);
// The value of an entry, or nothing when there is none or it cannot be read.
QCoro::Task<std::optional<QString>> read(QString name);

// A random 32-byte key kept as an entry (in Base64), such as the key of values sealed at rest.
struct StoredKey {
    QByteArray key;        // empty: no key for this run
    bool noAnswer = false; // the store gave no answer: the entry may be there, so none was made
};
// The stored key. A new one is made and stored only when the store answered that it has none, or
// holds one that is not a usable key; when it gave no answer nothing is made, so what was sealed
// with the stored key stays good for a later run. `what` names the key in console lines. With
// `expectExisting` (something sealed with the key exists) a read that finds no key is tried once
// more, and a key made in its place is said on the console.
QCoro::Task<StoredKey> readOrCreateKey(QString name, QString what, bool expectExisting);
// Answers whether the value was stored.
QCoro::Task<bool> write(QString name, QString value);
// Answers whether the entry is gone (true as well when there was none).
QCoro::Task<bool> remove(QString name);

// True once the fallback file is in use for this run.
bool usingFileFallback();
QString fallbackFilePath();
// Tests: the folder of the fallback file (empty: the app data folder's "secrets" folder).
void setFallbackFolder(const QString &folder);
// Tests: stands in for the platform's secret service (as if a session bus were there) until
// resetForTests(). Its entries live in `entries`; `answer` says how each job ends.
struct FakeService {
    enum class Answer { Normally, NoAnswerInTime, Refused, NoBackend };
    Answer answer = Answer::Normally;
    QHash<QString, QString> entries;
    int jobs = 0; // jobs started
};
void setFakeServiceForTests(FakeService *fake);
// Tests: forget the backend chosen so far (and the stand-in service).
void resetForTests();
} // namespace SecretStore
