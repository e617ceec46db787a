#include "secret_store.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "core/console.h"
#include "core/json.h"
#include "core/settings.h"

namespace secret_store_detail {
enum class Mode { Undecided, Keychain, File };

struct State {
    Mode mode = Mode::Undecided;
    QString folder;
};
State &state() {
    static State s;
    return s;
}

constexpr auto kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

int timeoutMs() {
    bool ok = false;
    const int ms = Settings::get(QStringLiteral("secret_timeout_ms"), QStringLiteral("3000")).toInt(&ok);
    return ok && ms > 0 ? ms : 3000;
}

void useFile(const QString &reason) {
    auto &s = state();
    if (s.mode == Mode::File)
        return;
    s.mode = Mode::File;
    Console::line(QStringLiteral("⚠️ Secure storage unavailable (%1); using the protected local file").arg(reason));
}

// Decides once per run (or per forced setting) where entries go.
Mode mode() {
    const QString forced = Settings::get(QStringLiteral("secret_backend")).trimmed().toLower();
    if (forced == QLatin1String("file"))
        return Mode::File;
    if (forced == QLatin1String("keychain"))
        return Mode::Keychain;
    auto &s = state();
    if (s.mode == Mode::Undecided) {
        // The Linux secret services live on the session bus; without one a job could only fail.
        if (QDBusConnection::sessionBus().isConnected())
            s.mode = Mode::Keychain;
        else
            useFile(QStringLiteral("no session bus"));
    }
    return s.mode;
}

bool fallbackAllowed() {
    return Settings::get(QStringLiteral("secret_backend")).trimmed().toLower() != QLatin1String("keychain");
}

// ---- the fallback file ----

Json readFile() {
    QFile f(SecretStore::fallbackFilePath());
    if (!f.exists())
        return Json::object();
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (f.permissions() & others)
        f.setPermissions(kFileMode);
    if (!f.open(QIODevice::ReadOnly)) {
        Console::line(QStringLiteral("❌ Secret file could not be opened: %1").arg(f.errorString()));
        return Json::object();
    }
    auto j = tryParseJson(f.readAll());
    if (!j || !j->is_object()) {
        Console::line(QStringLiteral("❌ Secret file could not be read; its entries are ignored"));
        return Json::object();
    }
    return std::move(*j);
}

bool writeFile(const Json &entries) {
    const QString path = SecretStore::fallbackFilePath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        Console::line(QStringLiteral("❌ Secret file folder could not be created"));
        return false;
    }
    QFile::setPermissions(dir, kFolderMode);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        Console::line(QStringLiteral("❌ Secret file could not be written: %1").arg(f.errorString()));
        return false;
    }
    f.setPermissions(kFileMode);
    f.write(dumpJson(entries));
    if (!f.commit()) {
        Console::line(QStringLiteral("❌ Secret file could not be written: %1").arg(f.errorString()));
        return false;
    }
    QFile::setPermissions(path, kFileMode);
    return true;
}

std::optional<QString> fileRead(const QString &name) {
    const Json entries = readFile();
    const auto it = entries.find(name.toStdString());
    if (it == entries.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string &>());
}

bool fileWrite(const QString &name, const QString &value) {
    Json entries = readFile();
    entries[name.toStdString()] = value;
    return writeFile(entries);
}

bool fileRemove(const QString &name) {
    Json entries = readFile();
    if (entries.erase(name.toStdString()) == 0)
        return true;
    return writeFile(entries);
}

// ---- keychain jobs ----

struct Outcome {
    bool finished = false; // false: no answer in time
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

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
        if (auto *r = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            outcome.text = r->textData();
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// Runs a job (which deletes itself once finished) and waits at most the time limit.
QCoro::Task<Outcome> runJob(QKeychain::Job *job) {
    auto waiter = std::make_unique<JobWaiter>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, waiter.get(), &JobWaiter::finish);
    QObject::connect(&timer, &QTimer::timeout, waiter.get(), &JobWaiter::done);
    job->setAutoDelete(true);
    job->start();
    if (!waiter->outcome.finished) {
        timer.start(timeoutMs());
        co_await qCoro(waiter.get(), &JobWaiter::done);
    }
    co_return waiter->outcome;
}

// A failure that means no secret service is there to answer (as opposed to "no such entry").
bool serviceMissing(const Outcome &o) {
    if (!o.finished)
        return true;
    switch (o.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return true;
    default:
        return false;
    }
}

QString reasonOf(const Outcome &o) {
    if (!o.finished)
        return QStringLiteral("no answer in time");
    return o.errorString.isEmpty() ? QStringLiteral("error %1").arg(int(o.error)) : o.errorString;
}
} // namespace secret_store_detail

QCoro::Task<std::optional<QString>> SecretStore::read(QString name) {
    if (secret_store_detail::mode() == secret_store_detail::Mode::Keychain) {
        auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
        job->setKey(name);
        const secret_store_detail::Outcome o = co_await secret_store_detail::runJob(job);
        if (o.finished && o.error == QKeychain::NoError)
            co_return o.text;
        if (!secret_store_detail::serviceMissing(o) || !secret_store_detail::fallbackAllowed()) {
            if (o.error != QKeychain::EntryNotFound)
                Console::line(QStringLiteral("❌ Secure storage read failed: %1").arg(secret_store_detail::reasonOf(o)));
            // An entry stored while the secret service was away lives in the file.
            co_return o.error == QKeychain::EntryNotFound ? secret_store_detail::fileRead(name) : std::nullopt;
        }
        secret_store_detail::useFile(secret_store_detail::reasonOf(o));
    }
    co_return secret_store_detail::fileRead(name);
}

QCoro::Task<bool> SecretStore::write(QString name, QString value) {
    if (secret_store_detail::mode() == secret_store_detail::Mode::Keychain) {
        auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
        job->setKey(name);
        job->setTextData(value);
        const secret_store_detail::Outcome o = co_await secret_store_detail::runJob(job);
        if (o.finished && o.error == QKeychain::NoError) {
            secret_store_detail::fileRemove(name); // no stale copy left behind in the file
            co_return true;
        }
        if (!secret_store_detail::serviceMissing(o) || !secret_store_detail::fallbackAllowed()) {
            Console::line(QStringLiteral("❌ Secure storage write failed: %1").arg(secret_store_detail::reasonOf(o)));
            co_return false;
        }
        secret_store_detail::useFile(secret_store_detail::reasonOf(o));
    }
    co_return secret_store_detail::fileWrite(name, value);
}

QCoro::Task<bool> SecretStore::remove(QString name) {
    const bool fileOk = QFile::exists(fallbackFilePath()) ? secret_store_detail::fileRemove(name) : true;
    if (secret_store_detail::mode() == secret_store_detail::Mode::Keychain) {
        auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
        job->setKey(name);
        const secret_store_detail::Outcome o = co_await secret_store_detail::runJob(job);
        if (o.finished && (o.error == QKeychain::NoError || o.error == QKeychain::EntryNotFound))
            co_return fileOk;
        if (!secret_store_detail::serviceMissing(o) || !secret_store_detail::fallbackAllowed()) {
            Console::line(QStringLiteral("❌ Secure storage delete failed: %1").arg(secret_store_detail::reasonOf(o)));
            co_return false;
        }
        secret_store_detail::useFile(secret_store_detail::reasonOf(o));
    }
    co_return fileOk;
}

bool SecretStore::usingFileFallback() { return secret_store_detail::mode() == secret_store_detail::Mode::File; }

QString SecretStore::fallbackFilePath() {
    const auto &s = secret_store_detail::state();
    const QString dir = s.folder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/secrets")
                            : s.folder;
    return dir + QStringLiteral("/secrets.json");
}

void SecretStore::setFallbackFolder(const QString &folder) { secret_store_detail::state().folder = folder; }

void SecretStore::resetForTests() {
    auto &s = secret_store_detail::state();
    s.mode = secret_store_detail::Mode::Undecided;
    s.folder.clear();
}

#include "secret_store.moc"
