#include "utils/offline/offline_queue_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <qcoro/qcorofuture.h>
#include <set>
#include <QtConcurrent/QtConcurrentRun>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "plugins/i_connectivity.h"
#include "plugins/plugins.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"
#include "utils/connectivity_service.h"
#include "utils/http_service.h"
#include "utils/json_room.h"
#include "utils/network/off_thread_release.h"
#include "utils/type_util.h"

namespace offline_queue_manager_detail {
constexpr quint32 kRed90 = 0xE6F44336;
constexpr quint32 kGreen90 = 0xE64CAF50;
constexpr quint32 kGrey90 = 0xE69E9E9E;
constexpr quint32 kOrange90 = 0xE6FF9800;

std::function<QueueOwner()> &ownerProvider() {
    static std::function<QueueOwner()> p;
    return p;
}
std::function<QString()> &versionProvider() {
    static std::function<QString()> p;
    return p;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString textOf(const Json &params, std::string_view key) {
    const Json &v = TypeUtil::field(params, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

QString textOr(const Json &params, std::string_view key, const QString &fallback) {
    const QString t = textOf(params, key);
    return t.isEmpty() ? fallback : t;
}

// Fields that differ between two submissions of the same change.
bool isVolatileParam(const std::string &name) {
    return name == "idempotency_key" || name == "client_timestamp" || name == "queued_at" || name == "operation_id";
}

bool sameChange(const Json &a, const Json &b) {
    auto count = [](const Json &m) {
        int n = 0;
        for (auto it = m.begin(); it != m.end(); ++it)
            if (!isVolatileParam(it.key()))
                ++n;
        return n;
    };
    if (!a.is_object() || !b.is_object() || count(a) != count(b))
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (isVolatileParam(it.key()))
            continue;
        auto other = b.find(it.key());
        if (other == b.end() || *other != it.value())
            return false;
    }
    return true;
}

QString defaultUserId() {
    Json user = KvStore::instance().value(QStringLiteral("USER_MODEL"));
    if (user.is_string())
        user = tryParseJson(QByteArray::fromStdString(user.get<std::string>())).value_or(Json());
    const Json &id = TypeUtil::field(user, {"ID", "id"});
    const QString text = id.is_null() ? QString() : TypeUtil::textForm(id);
    return text == QLatin1String("0") ? QString() : text;
}

QString refusalText(const Json &value) {
    for (const char *k : {"desc", "message"}) {
        const Json &m = TypeUtil::field(value, k);
        if (m.is_string() && !m.get_ref<const std::string &>().empty())
            return jsonString(m);
    }
    return QStringLiteral("The server refused the change");
}

// A box's queued records decoded (on a worker), with those that would not decode and why.
struct DecodedRows {
    QList<std::pair<BoxKey, QueuedOperation>> records;
    QList<std::pair<BoxKey, QString>> undecodable;
};
DecodedRows decodeRows(const BoxStoredRows &stored) {
    DecodedRows out;
    const QList<std::pair<BoxKey, BoxRecord>> rows = stored.open(nullptr);
    out.records.reserve(rows.size());
    for (const auto &[k, rec] : rows) {
        try {
            out.records.append({k, QueuedOperation::decode(rec.data)});
        } catch (const std::exception &e) {
            out.undecodable.append({k, QString::fromUtf8(e.what())});
        }
    }
    return out;
}

bool sameOwner(const QueueOwner &a, const QueueOwner &b) { return a.userId == b.userId && a.schoolId == b.schoolId; }

// The stored values the current owner is read from: the session token, the user record and the
// selected school.
bool isOwnerKey(const QString &key) {
    return key == QLatin1String("TOKEN") || key == QLatin1String("USER_MODEL") || key == QLatin1String("SELECTED_CHANNEL");
}

// Replay order: by priority, then by the moment the write was made (ties in key order).
bool replaysBefore(const QueuedOperation &a, const QueuedOperation &b) {
    if (a.priority != b.priority)
        return a.priority < b.priority;
    return a.clientTimestamp < b.clientTimestamp;
}

// The failed box's key of a record leaving the pending box: its pending key first, so that the
// failed list, and a retry of it, keep the order the writes were queued in (writes queued in the
// same millisecond tie on their time).
QString failedKey(qint64 pendingKey, const QString &id) {
    return QStringLiteral("%1_%2").arg(pendingKey, 20, 10, QLatin1Char('0')).arg(id);
}

// How long after a run that could not reach the backend, or that left writes waiting after a
// failure, the queue tries again by itself: the connectivity check's own window.
constexpr int kRetryLaterMs = 30000;

// What the failed list shows for a write that may have reached the backend: it is never resent
// without the user.
constexpr const char *kUnansweredText = "No reply came in time: this change may already be saved";
constexpr const char *kOldUnansweredText = "No reply from the server; this change may already be saved"; // kept by earlier versions
constexpr const char *kInterruptedText = "The app closed while this was being sent; this change may already be saved";
// A failed write of a record whose newer change has since been saved: sending it again would undo
// that change, so "RETRY ALL" leaves it (the user may discard it).
constexpr const char *kSupersededStatus = "superseded";
// An add still on a worker has no key yet: it is listed under one of its own from here on, after
// the others and in the order the adds were made (two adds at once are two records).
constexpr qint64 kLandingKeys = Q_INT64_C(9000000000000000000);
constexpr const char *kSupersededText = "A newer change of this record was saved after it; sending this one again would undo that change";

// Marks a change a newer one of its record has overtaken: kept to be seen, never sent again.
void markSuperseded(QueuedOperation &op, const QString &line) {
    op.status = QString::fromLatin1(kSupersededStatus);
    op.errorMessage = QString::fromLatin1(kSupersededText);
    Console::line(line + op.endpoint + QStringLiteral(" (") + op.id + QStringLiteral(") - a newer change of the record was saved"));
}

// A parameter that names the record a write changes: "id", or a name ending in "_id", or in "Id"
// or "ID" after a lower-case letter or a digit ("learner_id", "LearnerID", "noteId"). The school
// and user fields say who made the write, not what it changes.
bool namesRecord(const std::string &name) {
    if (name == "SID" || name == "school_id" || name == "user_id" || isVolatileParam(name))
        return false;
    const QString n = QString::fromStdString(name);
    if (n.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 || n.endsWith(QLatin1String("_id"), Qt::CaseInsensitive))
        return true;
    if (n.size() < 3 || !(n.endsWith(QLatin1String("Id")) || n.endsWith(QLatin1String("ID"))))
        return false;
    const QChar before = n.at(n.size() - 3);
    return before.isLower() || before.isDigit();
}

// A short id in capitals ("LID" a learner, "PID" a parent, "KID" a class, "TID" a teacher), other
// than the school's and the user's ("SID", "UID": who made the write).
bool isShortCapitalId(const std::string &name) {
    if (name.size() < 3 || name.size() > 4 || name == "SID" || name == "UID" || name.compare(name.size() - 2, 2, "ID") != 0)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A parameter's value as a record's key holds it.
QString keyValue(const Json &v) {
    return v.is_string() || v.is_number() ? TypeUtil::textForm(v).trimmed() : QString::fromUtf8(dumpJson(v));
}

// An empty or zero id names no record.
bool namesNothing(const Json &v) {
    const QString value = keyValue(v);
    return value.isEmpty() || value == QLatin1String("0");
}

// The parameters of a write that name the record it changes: those namesRecord takes, else its
// short ids in capitals ("updateLearnerMedical" names its learner by "LID" alone). Beside an id
// that names the record, a short one is a field the change sets (the teacher "TID" of a class
// renamed by its "ID").
std::set<std::string> recordIds(const Json &params) {
    std::set<std::string> ids;
    std::set<std::string> shortIds;
    if (!params.is_object())
        return ids;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (namesNothing(it.value()))
            continue;
        if (namesRecord(it.key()))
            ids.insert(it.key());
        else if (isShortCapitalId(it.key()))
            shortIds.insert(it.key());
    }
    return ids.empty() ? shortIds : ids;
}

// A parameter that may pick a part of a record (a day's attendance of a learner, a term's mark):
// part of the record's key too, so that changes of two such parts are never taken for one.
bool picksPart(const std::string &name) {
    if (isVolatileParam(name))
        return false;
    const QString n = QString::fromStdString(name).toLower();
    for (const char *w : {"date", "day", "week", "month", "year", "term", "period", "slot", "time"})
        if (n.contains(QLatin1String(w)))
            return true;
    return false;
}

// An action that changes a record that exists ("updateLearnerNotes", "editEvent"), not one that
// makes one: a create names its parent record ("addMerit" with the learner's id), and two creates
// under one parent are two records.
bool changesExistingRecord(const QString &endpoint) {
    // The action's words: "updateParentAddress" is update, parent, address. Words are matched
    // whole, so "publishEditorialNote" is no edit and an address is no add.
    QStringList words;
    QString word;
    for (const QChar c : endpoint) {
        if (!c.isLetterOrNumber() || (c.isUpper() && !word.isEmpty() && word.back().isLower())) {
            if (!word.isEmpty())
                words << word.toLower();
            word.clear();
        }
        if (c.isLetterOrNumber())
            word += c;
    }
    if (!word.isEmpty())
        words << word.toLower();
    const auto has = [&words](std::initializer_list<const char *> wanted) {
        for (const QString &w : words)
            for (const char *x : wanted)
                if (w == QLatin1String(x))
                    return true;
        return false;
    };
    return !has({"add", "create", "insert", "new"}) && has({"update", "edit", "modify"});
}

// The record a write changes, as its record-naming (and part-picking) parameters with their values
// in name order; empty when the action does not change an existing record, or it names no record
// (or names only empty or zero ids), so that such writes are never taken for changes of one record.
QList<std::pair<QString, QString>> recordKey(const QString &endpoint, const Json &params) {
    QList<std::pair<QString, QString>> key;
    if (!params.is_object() || !changesExistingRecord(endpoint))
        return key;
    const std::set<std::string> ids = recordIds(params);
    if (ids.empty())
        return key;
    for (auto it = params.begin(); it != params.end(); ++it) {
        const bool id = ids.count(it.key()) > 0;
        if (!id && (namesRecord(it.key()) || !picksPart(it.key())))
            continue;
        key.append({QString::fromStdString(it.key()), keyValue(it.value())});
    }
    std::sort(key.begin(), key.end());
    return key;
}

// The fields the gateway puts in every call: they say who sent it and how, not what it changes.
bool isCallField(const std::string &name) {
    static const char *const fields[] = {"path", "fromWeb", "platform", "token", "school_logo", "SID", "school_id", "user_id", "action"};
    for (const char *f : fields)
        if (name == f)
            return true;
    return isVolatileParam(name);
}

// Whether a newer change of the same record would be undone by the older one going out after it:
// the older one sets a field the newer one sets too (or sets none but the record's key). A change
// of other fields of the record (its admission number, then its name) undoes nothing and still goes.
bool undoes(const Json &older, const Json &newer) {
    if (!older.is_object() || !newer.is_object())
        return true;
    const std::set<std::string> ids = recordIds(older);
    bool changesAny = false;
    for (auto it = older.begin(); it != older.end(); ++it) {
        const std::string &name = it.key();
        if (isCallField(name) || namesRecord(name) || ids.count(name) > 0 || picksPart(name))
            continue;
        changesAny = true;
        if (newer.contains(name))
            return true;
    }
    return !changesAny;
}

// Why a write cannot be kept or a record marked: the pending box's file is read-only.
QString readOnlyText(const std::shared_ptr<Box> &pending) {
    return QStringLiteral("changes made offline cannot be saved on this computer, as %1 cannot be written")
        .arg(QDir::toNativeSeparators(pending->filePath()));
}

// That `what` (changes saved offline) waits for the pending box's file to be writable.
QString waitingText(const std::shared_ptr<Box> &pending, const QString &what) {
    return what + QStringLiteral(" cannot be sent yet: %1 cannot be written. They are kept, and go once it can be.")
                      .arg(QDir::toNativeSeparators(pending->filePath()));
}

void snack(const QString &title, const QString &message, quint32 argb, int ms,
           ToastRequest::Position pos = ToastRequest::Position::Bottom) {
    Toaster::post({title, message, argb, pos, ms});
}
} // namespace offline_queue_manager_detail

OfflineQueueManager::OfflineQueueManager(QObject *parent) : QObject(parent) {}

OfflineQueueManager::~OfflineQueueManager() {
    QObject::disconnect(m_network);
    QObject::disconnect(m_backendBack);
    QObject::disconnect(m_ownerKeys);
    if (IOfflineWriteQueue::instance() == this)
        IOfflineWriteQueue::setInstance(nullptr);
}

bool OfflineQueueManager::isInitialized() const { return m_pending && m_pending->isOpen(); }

QList<std::pair<QString, QString>> OfflineQueueManager::recordKey(const QString &endpoint, const Json &params) {
    return offline_queue_manager_detail::recordKey(endpoint, params);
}

void OfflineQueueManager::setOwnerProvider(std::function<QueueOwner()> provider) { offline_queue_manager_detail::ownerProvider() = std::move(provider); }

QueueOwner OfflineQueueManager::currentOwner() {
    if (offline_queue_manager_detail::ownerProvider())
        return offline_queue_manager_detail::ownerProvider()();
    const auto &hooks = HttpService::instance().hooks();
    // Signed in means a session token: sign-out removes it but keeps the stored user record.
    if (!hooks.token || hooks.token().isEmpty())
        return {};
    return {offline_queue_manager_detail::defaultUserId(), hooks.schoolId ? hooks.schoolId() : QString()};
}

void OfflineQueueManager::setAppVersionProvider(std::function<QString()> provider) {
    offline_queue_manager_detail::versionProvider() = std::move(provider);
}

QCoro::Task<> OfflineQueueManager::initialize() { return openQueue(false); }

QCoro::Task<> OfflineQueueManager::openQueue(bool turnHeld) {
    QPointer<OfflineQueueManager> alive(this);
    try {
        QueuedOperation::registerAdapter();
        // "Saved locally" is a promise: the queued writes survive a power cut too.
        m_pending = BoxDb::openBox(QString::fromLatin1(kPendingBox), {.durable = true});
        m_failed = BoxDb::openBox(QString::fromLatin1(kFailedBox), {.durable = true});
        m_cached = BoxDb::openBox(QString::fromLatin1(kCachedBox));
        co_await checkCacheVersion();
        if (!alive)
            co_return;
        // Read and written on a worker, one store at a time: a write queued or a run started
        // meanwhile waits for it. A pending box that cannot be written keeps its records as they
        // are (see processQueue).
        if (!m_pending->isReadOnly()) {
            if (turnHeld) {
                co_await settleInterrupted();
            } else {
                const bool settled = co_await storeSettled();
                if (!settled)
                    co_return;
                const StoreTurn turn(this);
                co_await settleInterrupted();
            }
        }
        if (!alive || !isInitialized())
            co_return;
        Console::line(QStringLiteral("📊 Pending operations: ") + QString::number(m_pending->length()));
        Console::line(QStringLiteral("❌ Failed operations: ") + QString::number(m_failed->length()));
        Console::line(QStringLiteral("💾 Cached responses: ") + QString::number(m_cached->length()));
        setupConnectivityListener();
        fireAndForget(tryAutoSync(), QStringLiteral("OfflineQueueManager auto-sync"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error initializing OfflineQueueManager: ") + offline_queue_manager_detail::what(e));
    }
}

// A move between the boxes writes the copy first: after an interruption the record sits in both,
// and the failed box's copy is the one kept. A record still marked "processing" was being sent when
// the app closed: the backend may have done it, so it waits in the failed box for the user instead
// of going out again by itself.
QCoro::Task<> OfflineQueueManager::settleInterrupted() {
    using namespace offline_queue_manager_detail;
    QPointer<OfflineQueueManager> alive(this);
    KeptRecords kept = co_await readKeptRecords(true);
    if (!alive || !isInitialized())
        co_return;
    const std::shared_ptr<Box> pendingBox = m_pending;
    QSet<QString> failedIds;
    for (const auto &[key, op] : std::as_const(kept.failed))
        failedIds.insert(op.id);
    QList<BoxKey> doubled;
    QList<std::pair<qint64, QueuedOperation>> interrupted;
    for (auto &[key, op] : kept.pending) {
        if (failedIds.contains(op.id))
            doubled.append(BoxKey(key));
        else if (op.status == QLatin1String("processing"))
            interrupted.append({key, std::move(op)});
    }
    if (!doubled.isEmpty()) {
        co_await removeKept(pendingBox, std::move(doubled));
        if (!alive)
            co_return;
    }
    for (auto &[key, op] : interrupted) {
        // The record of a run going now (the queue opened again under it) is settled by the run.
        if (key == m_sending)
            continue;
        if (m_pending != pendingBox)
            co_return;
        Console::line(QStringLiteral("⚠️ Interrupted while sending: ") + op.endpoint + QStringLiteral(" (") + op.id + QLatin1Char(')'));
        op.status = QStringLiteral("failed");
        op.errorMessage = QString::fromLatin1(kInterruptedText);
        co_await moveToFailedOffThread(key, std::move(op));
        if (!alive)
            co_return;
    }
}

QCoro::Task<> OfflineQueueManager::checkCacheVersion() {
    using namespace offline_queue_manager_detail;
    try {
        auto meta = BoxDb::openBox(QString::fromLatin1(kMetaBox));
        const Json storedVersion = meta->get(QStringLiteral("offline_cache_version"));
        const Json storedApp = meta->get(QStringLiteral("app_version"));
        const QString current = offline_queue_manager_detail::versionProvider() ? offline_queue_manager_detail::versionProvider()() : QCoreApplication::applicationVersion();
        const bool outdated = !storedVersion.is_number_integer() || storedVersion.get<qint64>() < kFormatVersion;
        const QString storedAppText = storedApp.is_string() ? jsonString(storedApp) : QString();
        const bool appChanged = storedAppText != current || !storedApp.is_string();
        if (!outdated && !appChanged) {
            Console::line(QStringLiteral("✅ Cache version OK (v") + QString::number(kFormatVersion) + QStringLiteral(", app: ") +
                          current + QLatin1Char(')'));
            co_return;
        }
        if (outdated)
            Console::line(QStringLiteral("🔄 Cache format version mismatch (stored: ") +
                          (storedVersion.is_null() ? QStringLiteral("null") : TypeUtil::textForm(storedVersion)) +
                          QStringLiteral(", current: ") + QString::number(kFormatVersion) + QLatin1Char(')'));
        if (appChanged)
            Console::line(QStringLiteral("🔄 App version changed (stored: ") +
                          (storedApp.is_null() ? QStringLiteral("null") : storedAppText) + QStringLiteral(", current: ") +
                          current + QLatin1Char(')'));
        try {
            BoxDb::deleteBoxFromDisk(QString::fromLatin1(kCachedBox));
            m_cached = BoxDb::openBox(QString::fromLatin1(kCachedBox));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ Could not delete box, falling back to clear: ") + what(e));
            if (m_cached && m_cached->isOpen())
                m_cached->clear();
        }
        // The version is recorded first: records dropped while it could not be would be dropped
        // again at every start, the writes queued in between with them.
        meta->put(QStringLiteral("offline_cache_version"), kFormatVersion);
        meta->put(QStringLiteral("app_version"), current);
        // Queued writes survive an app update; only records of another stored format are dropped,
        // and the user is told which.
        if (outdated) {
            try {
                QStringList lost;
                for (const auto &[k, op] : m_pending->entriesAs<QueuedOperation>())
                    lost << operationDescription(op.endpoint);
                for (const auto &[k, op] : m_failed->entriesAs<QueuedOperation>())
                    lost << operationDescription(op.endpoint);
                const int a = m_pending->clear();
                const int b = m_failed->clear();
                if (a + b > 0) {
                    Console::line(QStringLiteral("🔥 Dropped ") + QString::number(a) + QStringLiteral(" pending + ") +
                                  QString::number(b) + QStringLiteral(" failed ops (pre-userId schema)"));
                    QString message = QString::number(a + b) +
                                      (a + b == 1 ? QStringLiteral(" change saved offline by an older version could not be sent and was discarded")
                                                  : QStringLiteral(" changes saved offline by an older version could not be sent and were discarded"));
                    if (!lost.isEmpty())
                        message += QStringLiteral(": ") + lost.mid(0, 5).join(QStringLiteral(", ")) +
                                   (lost.size() > 5 ? QStringLiteral(", ...") : QString());
                    snack(QStringLiteral("Offline changes discarded"), message + QLatin1Char('.'), kOrange90, 8000);
                }
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("⚠️ Could not clear pending/failed boxes: ") + what(e));
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Error checking cache version: ") + what(e));
    }
    co_return;
}

QCoro::Task<QString> OfflineQueueManager::queueOperation(QString endpoint, QString method, Json params, int priority,
                                                         QString schoolId, QString userId) {
    using namespace offline_queue_manager_detail;
    if (isFinancialOperation(endpoint))
        throw OfflineFinancialOperationException();
    if (carriesOneTimeCode(params))
        throw OfflineCodeOperationException();
    // Stored without its secret the write would go out incomplete: it is not queued at all.
    if (carriesSecret(params, HttpService::instance().sessionToken()))
        throw OfflineSecretOperationException();
    QPointer<OfflineQueueManager> alive(this);
    // One write is stored at a time: the next one's duplicate check and moment must see this one.
    while (m_storing) {
        const std::shared_ptr<async_detail::Latch> previous = m_storing;
        co_await qCoro(previous.get(), &async_detail::Latch::fired);
        if (!alive)
            throw std::runtime_error("offline queue closed");
    }
    const StoreTurn turn(this);
    if (!isInitialized()) {
        co_await openQueue(true);
        if (!alive)
            throw std::runtime_error("offline queue closed");
    }
    if (!isInitialized())
        throw std::runtime_error("offline queue not available");
    if (m_pending->isReadOnly())
        throw std::runtime_error(offline_queue_manager_detail::readOnlyText(m_pending).toStdString());

    // The record's owner: the signed-in user and the write's school.
    const QueueOwner session = currentOwner();
    QString ownerUser = session.userId;
    if (ownerUser.isEmpty())
        ownerUser = !userId.isEmpty() ? userId : textOf(params, "user_id");
    // A record of nobody could never be replayed (see ownedByCurrent): the caller is told instead.
    if (ownerUser.isEmpty())
        throw std::runtime_error("nobody is signed in");
    QString ownerSchool = schoolId;
    if (ownerSchool.isEmpty())
        ownerSchool = textOf(params, "SID");

    // The session token the gateway added is not stored: the replay adds the current one. The
    // parameters are moved, with room made for the key added, as they may hold a file's text of
    // megabytes (a growing map copies its entries).
    Json stored = params.is_object() ? std::move(params) : Json::object();
    stored.erase("token");
    JsonRoom::reserve(stored, stored.size() + 1);
    const QString sidPart = textOr(stored, "SID", schoolId);
    const QString uidPart = textOr(stored, "user_id", userId);
    const QString actionPart = textOr(stored, "action", endpoint);
    stored["idempotency_key"] = QStringList{sidPart, uidPart, actionPart, QString::number(Clock::nowMs()),
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).left(8)}
                                    .join(QLatin1Char('_'));

    // The kept records, read once for the duplicate and the moment, on a worker; as read they are
    // what the boxes hold now.
    KeptRecords kept = co_await readKeptRecords(true);
    if (!alive)
        throw std::runtime_error("offline queue closed");
    if (!isInitialized())
        throw std::runtime_error("offline queue not available");
    std::optional<qint64> replaced; // an equal marks write, left only once its successor is stored
    if (auto dup = findDuplicateKey(endpoint, stored, {ownerUser, ownerSchool}, kept.pending)) {
        // One being sent right now is not replaced: taken out of the box under the run, it would
        // still reach the backend, and its successor after it, under another idempotency key (or,
        // left without a reply, go to the failed list while its copy went out again by itself).
        const QueuedOperation *current = nullptr;
        for (const auto &[k, op] : kept.pending)
            if (k == *dup)
                current = &op;
        const bool beingSent = current && current->status == QLatin1String("processing");
        if (endpoint.toLower().contains(QLatin1String("marks")) && !beingSent) {
            Console::line(QStringLiteral("Replacing pending marks operation for ") + endpoint);
            replaced = *dup;
        } else {
            Console::line(QStringLiteral("Duplicate operation detected for ") + endpoint + QStringLiteral(" - skipping"));
            if (current) {
                const QString same = current->id;
                OffThreadRelease::release(std::move(kept));
                co_return same;
            }
        }
    }

    QueuedOperation op;
    op.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    op.endpoint = endpoint;
    op.method = method;
    op.params = std::move(stored);
    op.priority = priority;
    op.clientTimestamp = madeAt(ownerUser, kept);
    OffThreadRelease::release(std::move(kept));
    op.queuedAt = op.clientTimestamp;
    op.schoolId = ownerSchool;
    op.userId = ownerUser;
    const QString id = op.id;
    // Encoded and written to the disk on a worker (for a file's text of 10 MB that held the window
    // for 35 ms and more); the caller hears "saved" only once it is there.
    const std::shared_ptr<Box> pendingBox = m_pending;
    const quint64 readAt = pendingBox->revision();
    co_await addKept(pendingBox, std::move(op));
    if (!alive)
        co_return id;
    // The change it replaces goes, unless a run took it up meanwhile (this one then follows it).
    // With nothing but this write stored since, it is as read above: there and not being sent;
    // otherwise its summary says, or the records are read on a worker (decoded here, a file's text
    // of 10 MB held the window). It leaves the box on a worker too, under this write's store turn,
    // so no run sends it meanwhile: removed here, its pages were freed and synced on the window's
    // thread. Cut off before that lands, both are kept, as before.
    if (replaced && isInitialized()) {
        bool taken = false;
        if (m_pending != pendingBox || m_pending->revision() != readAt + 1) {
            std::optional<QString> status; // none: gone
            if (indexHolds(m_pendingIndex, m_pending)) {
                if (const auto it = m_pendingIndex.records.constFind(QString::number(*replaced)); it != m_pendingIndex.records.constEnd())
                    status = it->listed.status;
            } else {
                const KeptRecords now = co_await readKeptRecords(false);
                if (!alive)
                    co_return id;
                for (const auto &[k, op] : now.pending)
                    if (k == *replaced)
                        status = op.status;
            }
            taken = !status || *status == QLatin1String("processing");
        }
        if (!taken && isInitialized()) {
            QList<BoxKey> going{BoxKey(*replaced)};
            co_await removeKept(m_pending, std::move(going));
            if (!alive)
                co_return id;
        }
    }
    Console::line(QStringLiteral("Queued operation: ") + endpoint + QStringLiteral(" (ID: ") + id + QLatin1Char(')'));
    Q_EMIT queueChanged();
    co_return id;
}

QCoro::Task<bool> OfflineQueueManager::storeSettled() {
    QPointer<OfflineQueueManager> alive(this);
    while (alive && m_storing) {
        const std::shared_ptr<async_detail::Latch> storing = m_storing;
        co_await qCoro(storing.get(), &async_detail::Latch::fired);
    }
    co_return !alive.isNull();
}

OfflineQueueManager::StoreTurn::StoreTurn(OfflineQueueManager *manager)
    : m_manager(manager), m_latch(std::make_shared<async_detail::Latch>()) {
    manager->m_storing = m_latch;
}

OfflineQueueManager::StoreTurn::~StoreTurn() {
    if (m_manager && m_manager->m_storing == m_latch)
        m_manager->m_storing.reset();
    m_latch->fire();
}

// The moment a new write of the user is made, as the replay orders it: the clock's time, but always
// after the newest of the user's kept records. A computer clock set back since (corrected by hand,
// or synced when the network returned) would otherwise have this change replayed before the older
// ones, so that the older change of a record landed last, over it; and a write of the same
// millisecond as a failed one would tie with it, to go first once that one is retried.
QDateTime OfflineQueueManager::madeAt(const QString &userId, const KeptRecords &kept) const {
    QDateTime made = Clock::now();
    const auto after = [&](const QueuedOperation &op) {
        if (op.userId == userId && op.clientTimestamp.isValid() && op.clientTimestamp >= made)
            made = op.clientTimestamp.addMSecs(1);
    };
    for (const auto &[k, op] : kept.pending)
        after(op);
    for (const auto &[k, op] : kept.failed)
        if (op.status != QLatin1String(offline_queue_manager_detail::kSupersededStatus)) // never sent again
            after(op);
    return made;
}

// The owner's last pending record of the endpoint, in replay order, when its parameters are
// those of the new write (apart from the idempotency and time fields). Writes that differ in any
// other parameter are never folded together, and neither is a write equal to an older record
// with another change of the endpoint after it: the replay must end on the newest change.
std::optional<qint64> OfflineQueueManager::findDuplicateKey(const QString &endpoint, const Json &params, const QueueOwner &owner,
                                                            const QList<std::pair<qint64, QueuedOperation>> &pending) const {
    using namespace offline_queue_manager_detail;
    const std::pair<qint64, QueuedOperation> *last = nullptr;
    for (const auto &entry : pending) {
        const QueuedOperation &op = entry.second;
        if (op.endpoint != endpoint || op.userId != owner.userId || op.schoolId != owner.schoolId)
            continue;
        if (!last || !replaysBefore(op, last->second))
            last = &entry;
    }
    if (last && sameChange(last->second.params, params))
        return last->first;
    return std::nullopt;
}

QList<std::pair<qint64, QueuedOperation>> OfflineQueueManager::pendingEntries() const {
    QList<std::pair<qint64, QueuedOperation>> out;
    if (!isInitialized())
        return out;
    for (auto &[k, op] : m_pending->entriesAs<QueuedOperation>())
        if (k.isInt())
            out.append({k.toInt(), std::move(op)});
    return out;
}

QCoro::Task<OfflineQueueManager::KeptRecords> OfflineQueueManager::readKeptRecords(bool withFailed, bool withPending) {
    using namespace offline_queue_manager_detail;
    QPointer<OfflineQueueManager> alive(this);
    const int typeId = box_db_detail::typeIdOf<QueuedOperation>();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::shared_ptr<Box> pending = withPending && isInitialized() ? m_pending : nullptr;
        const std::shared_ptr<Box> failed = withFailed && m_failed && m_failed->isOpen() ? m_failed : nullptr;
        const quint64 pendingAt = pending ? pending->revision() : 0;
        const quint64 failedAt = failed ? failed->revision() : 0;
        DecodedRows pendingRows;
        DecodedRows failedRows;
        if (pending) {
            BoxStoredRows stored = co_await pending->storedRowsOffThread(typeId);
            QFuture<DecodedRows> decoding = QtConcurrent::run(&decodeRows, std::move(stored));
            pendingRows = co_await std::move(decoding);
        }
        if (failed) {
            BoxStoredRows stored = co_await failed->storedRowsOffThread(typeId);
            QFuture<DecodedRows> decoding = QtConcurrent::run(&decodeRows, std::move(stored));
            failedRows = co_await std::move(decoding);
        }
        if (!alive)
            co_return KeptRecords{};
        const std::shared_ptr<Box> pendingNow = withPending && isInitialized() ? m_pending : nullptr;
        const std::shared_ptr<Box> failedNow = withFailed && m_failed && m_failed->isOpen() ? m_failed : nullptr;
        // Written meanwhile: read again, as the caller acts on what the boxes hold.
        if (pendingNow != pending || failedNow != failed || (pending && pending->revision() != pendingAt) ||
            (failed && failed->revision() != failedAt))
            continue;
        if (pending) {
            QHash<QString, KeptSummary> summaries;
            for (const auto &[k, op] : std::as_const(pendingRows.records))
                if (k.isInt())
                    summaries.insert(QString::number(k.toInt()), summarize(op));
            indexRead(pending, pendingAt, std::move(summaries));
        }
        if (failed) {
            QHash<QString, KeptSummary> summaries;
            for (const auto &[k, op] : std::as_const(failedRows.records))
                summaries.insert(k.toString(), summarize(op));
            indexRead(failed, failedAt, std::move(summaries));
        }
        for (const auto &[k, reason] : std::as_const(pendingRows.undecodable))
            box_db_detail::logUnreadable(*pending, k, reason);
        for (const auto &[k, reason] : std::as_const(failedRows.undecodable))
            box_db_detail::logUnreadable(*failed, k, reason);
        KeptRecords kept;
        for (auto &[k, op] : pendingRows.records)
            if (k.isInt())
                kept.pending.append({k.toInt(), std::move(op)});
        for (auto &[k, op] : failedRows.records)
            if (!m_failedGoing.contains(k.toString()))
                kept.failed.append({k.toString(), std::move(op)});
        co_return kept;
    }
    // Written under every reading: read here, at once.
    KeptRecords kept{withPending ? pendingEntries() : QList<std::pair<qint64, QueuedOperation>>{},
                     withFailed ? failedEntries() : QList<std::pair<QString, QueuedOperation>>{}};
    co_return kept;
}

QList<std::pair<QString, QueuedOperation>> OfflineQueueManager::failedEntries() const {
    QList<std::pair<QString, QueuedOperation>> out;
    if (!m_failed || !m_failed->isOpen())
        return out;
    for (auto &[k, op] : m_failed->entriesAs<QueuedOperation>())
        if (!m_failedGoing.contains(k.toString()))
            out.append({k.toString(), std::move(op)});
    return out;
}

bool OfflineQueueManager::ownedByCurrent(const QueuedOperation &op, const QueueOwner &owner) const {
    // Nobody signed in owns nothing.
    if (owner.userId.isEmpty() || op.userId != owner.userId)
        return false;
    // A record without a school was made with none selected; its stored SID and school_id are
    // empty and go out as they are, so it is the user's alone.
    return op.schoolId.isEmpty() || op.schoolId == owner.schoolId;
}

QList<QueuedOperation> OfflineQueueManager::getPendingOperations() const {
    QList<QueuedOperation> out;
    const QueueOwner owner = currentOwner();
    for (auto &[k, op] : pendingEntries())
        if (ownedByCurrent(op, owner))
            out.append(std::move(op));
    return out;
}

QList<QueuedOperation> OfflineQueueManager::getFailedOperations() const {
    QList<QueuedOperation> out;
    const QueueOwner owner = currentOwner();
    for (auto &[k, op] : failedEntries())
        if (ownedByCurrent(op, owner))
            out.append(std::move(op));
    return out;
}

QSet<QString> OfflineQueueManager::unsentValuesDecoded(const QString &endpoint, std::string_view field) const {
    QSet<QString> out;
    const auto take = [&](const QueuedOperation &op) {
        if (op.endpoint != endpoint)
            return;
        const QString value = offline_queue_manager_detail::textOf(op.params, field).trimmed();
        if (!value.isEmpty())
            out.insert(value);
    };
    for (const QueuedOperation &op : getPendingOperations())
        take(op);
    // A failed write stays the user's to retry until discarded; one a newer change has overtaken
    // is never sent again.
    for (const QueuedOperation &op : getFailedOperations())
        if (op.status != QLatin1String(offline_queue_manager_detail::kSupersededStatus))
            take(op);
    return out;
}

// Asked while a page builds its list: answered from the records' summaries.
QSet<QString> OfflineQueueManager::unsentValues(const QString &endpoint, std::string_view field) const {
    QSet<QString> out;
    const QueueOwner owner = currentOwner();
    if (owner.userId.isEmpty())
        return out;
    const QString name = QString::fromUtf8(field.data(), qsizetype(field.size()));
    const auto owned = [&](const KeptSummary &r) {
        return r.endpoint == endpoint && r.userId == owner.userId && (r.schoolId.isEmpty() || r.schoolId == owner.schoolId);
    };
    for (const bool failed : {false, true}) {
        const QHash<QString, KeptSummary> records = summariesOf(failed);
        for (auto it = records.cbegin(); it != records.cend(); ++it) {
            const KeptSummary &r = it.value();
            if (!owned(r) || (failed && (r.superseded || m_failedGoing.contains(it.key()))))
                continue;
            // A value too long to be held in the summary: the records are read for it.
            if (r.large.contains(name))
                return unsentValuesDecoded(endpoint, field);
            const QString value = r.fields.value(name);
            if (!value.isEmpty())
                out.insert(value);
        }
    }
    return out;
}

int OfflineQueueManager::unsentCount() const {
    const QString user = currentOwner().userId;
    if (user.isEmpty())
        return 0;
    return unsentIn(summariesOf(false), summariesOf(true), user);
}

QCoro::Task<int> OfflineQueueManager::countUnsent() {
    QPointer<OfflineQueueManager> alive(this);
    const QString user = currentOwner().userId;
    if (user.isEmpty())
        co_return 0;
    // A write being stored is counted once it is on the disk.
    const bool open = co_await storeSettled();
    if (!open)
        co_return 0;
    const bool held = co_await summariesHeld();
    if (!alive)
        co_return 0;
    if (held)
        co_return unsentCountOf(user);
    // Written under every reading: counted from the records, read on a worker.
    KeptRecords kept = co_await readKeptRecords(true);
    if (!alive)
        co_return 0;
    int n = 0;
    for (const auto &[k, op] : std::as_const(kept.pending))
        n += op.userId == user ? 1 : 0;
    for (const auto &[k, op] : std::as_const(kept.failed))
        n += op.userId == user && !isSuperseded(op) ? 1 : 0;
    OffThreadRelease::release(std::move(kept));
    co_return n;
}

int OfflineQueueManager::unsentCountOf(const QString &user) const {
    static const QHash<QString, KeptSummary> none;
    return unsentIn(isInitialized() ? m_pendingIndex.records : none, m_failed && m_failed->isOpen() ? m_failedIndex.records : none, user);
}

int OfflineQueueManager::unsentIn(const QHash<QString, KeptSummary> &pending, const QHash<QString, KeptSummary> &failed,
                                  const QString &user) const {
    int n = 0;
    for (const KeptSummary &r : pending)
        n += r.userId == user ? 1 : 0;
    // A failed change a newer one of its record has overtaken is kept only to be seen and
    // discarded: it is never sent, so it is not "unsent".
    for (auto it = failed.cbegin(); it != failed.cend(); ++it)
        n += it->userId == user && !it->superseded && !m_failedGoing.contains(it.key()) ? 1 : 0;
    return n;
}

OfflineQueueManager::KeptSummary OfflineQueueManager::summarize(const QueuedOperation &op) {
    // Ids and short texts are held; a file's text, or a nested value, only by name.
    constexpr size_t kShortValue = 256;
    KeptSummary s{op.userId, op.schoolId, op.endpoint, op.status == QLatin1String(offline_queue_manager_detail::kSupersededStatus), {}, {}, {}};
    s.listed.id = op.id;
    s.listed.endpoint = op.endpoint;
    s.listed.method = op.method;
    s.listed.status = op.status;
    s.listed.errorMessage = op.errorMessage;
    s.listed.priority = op.priority;
    s.listed.retryCount = op.retryCount;
    s.listed.clientTimestamp = op.clientTimestamp;
    s.listed.queuedAt = op.queuedAt;
    s.listed.lastAttemptAt = op.lastAttemptAt;
    s.listed.dependsOn = op.dependsOn;
    s.listed.schoolId = op.schoolId;
    s.listed.userId = op.userId;
    if (!op.params.is_object())
        return s;
    for (auto it = op.params.begin(); it != op.params.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (s.fields.contains(name) || s.large.contains(name))
            continue; // the first of a name stored twice is the one read
        const Json &v = it.value();
        const bool shortValue = v.is_string() ? v.get_ref<const std::string &>().size() <= kShortValue
                                              : v.is_null() || v.is_number() || v.is_boolean();
        if (!shortValue)
            s.large.insert(name);
        else
            s.fields.insert(name, v.is_null() ? QString() : TypeUtil::textForm(v).trimmed());
    }
    return s;
}

QList<std::pair<QString, OfflineQueueManager::KeptSummary>> OfflineQueueManager::ownedSummaries(bool failed, bool exact) const {
    QList<std::pair<QString, KeptSummary>> out;
    const QueueOwner owner = currentOwner();
    if (failed ? !(m_failed && m_failed->isOpen()) : !isInitialized())
        return out;
    if (exact && !viewHolds(failed ? m_failedIndex : m_pendingIndex, failed ? m_failed : m_pending))
        rebuildNow();
    const QHash<QString, KeptSummary> records = summariesOf(failed);
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        if (ownedByCurrent(it->listed, owner) && !(failed && m_failedGoing.contains(it.key())))
            out.append({it.key(), it.value()});
    if (failed)
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    else
        std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first.toLongLong() < b.first.toLongLong(); });
    return out;
}

QHash<QString, OfflineQueueManager::KeptSummary> OfflineQueueManager::summariesOf(bool failed) const {
    const std::shared_ptr<Box> &box = failed ? m_failed : m_pending;
    if (!box || !box->isOpen())
        return {};
    const KeptIndex &index = failed ? m_failedIndex : m_pendingIndex;
    if (!viewHolds(index, box))
        indexesCurrent();
    QHash<QString, KeptSummary> records = index.records;
    for (const Landing &l : m_landing)
        if (l.box == box.get())
            records.insert(l.key, l.summary);
    return records;
}

bool OfflineQueueManager::viewHolds(const KeptIndex &index, const std::shared_ptr<Box> &box) const {
    if (!box || !box->isOpen() || index.box.lock() != box || index.revision != box->revision())
        return false;
    const int landing = int(std::count_if(m_landing.begin(), m_landing.end(), [&](const Landing &l) { return l.box == box.get(); }));
    return box->writesOut() == (box == m_failed ? m_failedRemovalsOut : 0) + landing;
}

void OfflineQueueManager::rebuildNow() const {
    if (isInitialized() && !indexHolds(m_pendingIndex, m_pending)) {
        const quint64 at = m_pending->revision();
        QHash<QString, KeptSummary> records;
        for (const auto &[k, op] : pendingEntries())
            records.insert(QString::number(k), summarize(op));
        indexRead(m_pending, at, std::move(records));
    }
    if (m_failed && m_failed->isOpen() && !indexHolds(m_failedIndex, m_failed)) {
        const quint64 at = m_failed->revision();
        QHash<QString, KeptSummary> records;
        for (const auto &[k, op] : failedEntries())
            records.insert(k, summarize(op));
        indexRead(m_failed, at, std::move(records));
    }
}

OfflineQueueManager::LandingNote::LandingNote(OfflineQueueManager *manager, const Box *box, QString key, KeptSummary summary)
    : m_manager(manager), m_at(manager->m_landing.insert(manager->m_landing.end(), Landing{box, std::move(key), std::move(summary)})) {}

OfflineQueueManager::LandingNote::~LandingNote() {
    if (m_manager)
        m_manager->m_landing.erase(m_at);
}

QList<QueuedOperation> OfflineQueueManager::listedPendingOperations() const {
    QList<QueuedOperation> out;
    for (const auto &[key, summary] : ownedSummaries(false))
        out.append(summary.listed);
    return out;
}

QList<QueuedOperation> OfflineQueueManager::listedFailedOperations() const {
    QList<QueuedOperation> out;
    for (const auto &[key, summary] : ownedSummaries(true))
        out.append(summary.listed);
    return out;
}

bool OfflineQueueManager::indexHolds(const KeptIndex &index, const std::shared_ptr<Box> &box) const {
    if (!box || !box->isOpen() || index.box.lock() != box || index.revision != box->revision())
        return false;
    // A discard's removal on its way changes nothing anything reads: its records are left out.
    const int removals = box == m_failed ? m_failedRemovalsOut : 0;
    return box->writesOut() == removals;
}

OfflineQueueManager::KeptIndex *OfflineQueueManager::indexOf(const std::shared_ptr<Box> &box) const {
    if (!box)
        return nullptr;
    if (box == m_pending)
        return &m_pendingIndex;
    if (box == m_failed)
        return &m_failedIndex;
    return nullptr;
}

void OfflineQueueManager::noteWritten(const std::shared_ptr<Box> &box, quint64 before,
                                      const std::function<void(QHash<QString, KeptSummary> &)> &change) {
    KeptIndex *index = indexOf(box);
    if (!index || index->box.lock() != box || index->revision != before || box->revision() != before + 1)
        return; // left behind: its revision is no longer the box's
    change(index->records);
    index->revision = before + 1;
}

void OfflineQueueManager::indexRead(const std::shared_ptr<Box> &box, quint64 revision, QHash<QString, KeptSummary> records) const {
    KeptIndex *index = indexOf(box);
    if (!index)
        return;
    index->box = box;
    index->revision = revision;
    index->records = std::move(records);
}

bool OfflineQueueManager::indexesHold() const {
    return (!isInitialized() || indexHolds(m_pendingIndex, m_pending)) &&
           (!m_failed || !m_failed->isOpen() || indexHolds(m_failedIndex, m_failed));
}

void OfflineQueueManager::indexesCurrent() const {
    if (!indexesHold() && !m_summarizing)
        fireAndForget(summarizeBoxes(), QStringLiteral("OfflineQueueManager summaries"));
}

// Decoded on the window's thread, the records of a file's text took it 8 to 12 ms each: they are
// decoded, summed up and freed on a worker, and a reading is taken only when the box is still at
// the revision it was read at, with no write on a worker (that one may or may not be in it).
QCoro::Task<> OfflineQueueManager::summarizeBoxes() const {
    using namespace offline_queue_manager_detail;
    QPointer alive(this);
    if (m_summarizing)
        co_return;
    const auto latch = std::make_shared<async_detail::Latch>();
    m_summarizing = latch;
    const int typeId = box_db_detail::typeIdOf<QueuedOperation>();
    const auto settled = [this](const std::shared_ptr<Box> &box) {
        return box->writesOut() == (box == m_failed ? m_failedRemovalsOut : 0);
    };
    // A box with a write on a worker is not read: the queue's own write keeps the index as it lands,
    // and another one leaves it behind for the next question.
    for (int round = 0; round < 4; ++round) {
        std::shared_ptr<Box> box;
        if (isInitialized() && !indexHolds(m_pendingIndex, m_pending) && settled(m_pending))
            box = m_pending;
        else if (m_failed && m_failed->isOpen() && !indexHolds(m_failedIndex, m_failed) && settled(m_failed))
            box = m_failed;
        if (!box)
            break;
        const bool intKeys = box == m_pending;
        const quint64 at = box->revision();
        BoxStoredRows stored = co_await box->storedRowsOffThread(typeId);
        using Summed = std::pair<QHash<QString, KeptSummary>, QList<std::pair<BoxKey, QString>>>;
        QFuture<Summed> summing = QtConcurrent::run(
            [intKeys](BoxStoredRows rows) {
                DecodedRows decoded = decodeRows(rows);
                Summed out;
                for (const auto &[k, op] : std::as_const(decoded.records))
                    if (!intKeys || k.isInt())
                        out.first.insert(k.toString(), summarize(op));
                out.second = std::move(decoded.undecodable);
                return out;
            },
            std::move(stored));
        Summed summed = co_await std::move(summing);
        if (!alive)
            break;
        if (!box->isOpen() || box != (intKeys ? m_pending : m_failed) || box->revision() != at || !settled(box))
            continue; // written meanwhile: read again
        for (const auto &[k, reason] : std::as_const(summed.second))
            box_db_detail::logUnreadable(*box, k, reason);
        indexRead(box, at, std::move(summed.first));
    }
    if (alive && m_summarizing == latch)
        m_summarizing.reset();
    latch->fire();
}

QCoro::Task<bool> OfflineQueueManager::summariesHeld() {
    QPointer<OfflineQueueManager> alive(this);
    for (int round = 0; round < 3 && !indexesHold(); ++round) {
        if (const std::shared_ptr<async_detail::Latch> running = m_summarizing) {
            co_await qCoro(running.get(), &async_detail::Latch::fired);
        } else {
            co_await summarizeBoxes();
        }
        if (!alive)
            co_return false;
    }
    co_return indexesHold();
}

QCoro::Task<std::optional<QString>> OfflineQueueManager::keptStatus(std::shared_ptr<Box> box, QString key) {
    QPointer<OfflineQueueManager> alive(this);
    const bool held = co_await summariesHeld();
    if (!alive)
        co_return std::nullopt;
    if (const KeptIndex *index = indexOf(box); held && index && indexHolds(*index, box)) {
        const auto it = index->records.constFind(key);
        if (it == index->records.constEnd())
            co_return std::nullopt;
        co_return it->listed.status;
    }
    // Written under every reading: the records are read on a worker.
    KeptRecords kept = co_await readKeptRecords(box == m_failed, box == m_pending);
    if (!alive)
        co_return std::nullopt;
    std::optional<QString> status;
    for (const auto &[k, op] : std::as_const(kept.pending))
        if (QString::number(k) == key)
            status = op.status;
    for (const auto &[k, op] : std::as_const(kept.failed))
        if (k == key)
            status = op.status;
    OffThreadRelease::release(std::move(kept));
    co_return status;
}

QCoro::Task<qint64> OfflineQueueManager::addKept(std::shared_ptr<Box> box, QueuedOperation op) {
    QPointer<OfflineQueueManager> alive(this);
    KeptSummary summary = summarize(op);
    const LandingNote landing(this, box.get(), QString::number(offline_queue_manager_detail::kLandingKeys + m_landingAdds++), summary);
    const quint64 before = box->revision();
    const qint64 key = co_await box->addAsOffThread(std::move(op));
    if (alive)
        noteWritten(box, before, [&](QHash<QString, KeptSummary> &records) { records.insert(QString::number(key), std::move(summary)); });
    co_return key;
}

QCoro::Task<> OfflineQueueManager::putKept(std::shared_ptr<Box> box, BoxKey key, QueuedOperation op) {
    QPointer<OfflineQueueManager> alive(this);
    KeptSummary summary = summarize(op);
    const QString name = key.toString();
    const LandingNote landing(this, box.get(), name, summary);
    const quint64 before = box->revision();
    co_await box->putAsOffThread(std::move(key), std::move(op));
    if (alive)
        noteWritten(box, before, [&](QHash<QString, KeptSummary> &records) { records.insert(name, std::move(summary)); });
}

QCoro::Task<> OfflineQueueManager::removeKept(std::shared_ptr<Box> box, QList<BoxKey> keys) {
    QPointer<OfflineQueueManager> alive(this);
    if (keys.isEmpty())
        co_return;
    QStringList names;
    for (const BoxKey &k : std::as_const(keys))
        names << k.toString();
    const quint64 before = box->revision();
    co_await box->removeAllOffThread(std::move(keys));
    if (alive)
        noteWritten(box, before, [&](QHash<QString, KeptSummary> &records) {
            for (const QString &n : std::as_const(names))
                records.remove(n);
        });
}

void OfflineQueueManager::putKeptNow(const std::shared_ptr<Box> &box, const BoxKey &key, const QueuedOperation &op) {
    const quint64 before = box->revision();
    box->putAs(key, op);
    noteWritten(box, before, [&](QHash<QString, KeptSummary> &records) { records.insert(key.toString(), summarize(op)); });
}

void OfflineQueueManager::removeKeptNow(const std::shared_ptr<Box> &box, const QList<BoxKey> &keys) {
    if (keys.isEmpty())
        return;
    const quint64 before = box->revision();
    box->removeAll(keys);
    noteWritten(box, before, [&](QHash<QString, KeptSummary> &records) {
        for (const BoxKey &k : keys)
            records.remove(k.toString());
    });
}

int OfflineQueueManager::countIn(const Json &status, const char *key) {
    const Json &v = TypeUtil::field(status, key);
    return v.is_number() ? int(TypeUtil::toInt(v)) : 0;
}

Json OfflineQueueManager::getSyncStatus() const {
    const bool open = isInitialized();
    return Json{{"isSyncing", m_syncing},
                {"lastSyncTime", m_lastSyncTime.isValid() ? Json(m_lastSyncTime.toString(Qt::ISODateWithMs)) : Json()},
                {"pendingCount", open ? ownedSummaries(false).size() : 0},
                {"failedCount", open ? ownedSummaries(true).size() : 0},
                {"cachedResponsesCount", m_cached && m_cached->isOpen() ? m_cached->length() : 0}};
}

QCoro::Task<Json> OfflineQueueManager::readSyncStatus() {
    QPointer<OfflineQueueManager> alive(this);
    const KeptRecords kept = co_await readKeptRecords(true);
    if (!alive)
        co_return Json::object();
    const QueueOwner owner = currentOwner();
    const auto owned = [&](const auto &records) {
        return std::count_if(records.begin(), records.end(), [&](const auto &e) { return ownedByCurrent(e.second, owner); });
    };
    co_return Json{{"isSyncing", m_syncing},
                   {"lastSyncTime", m_lastSyncTime.isValid() ? Json(m_lastSyncTime.toString(Qt::ISODateWithMs)) : Json()},
                   {"pendingCount", owned(kept.pending)},
                   {"failedCount", owned(kept.failed)},
                   {"cachedResponsesCount", m_cached && m_cached->isOpen() ? m_cached->length() : 0}};
}

QCoro::Task<Json> OfflineQueueManager::processQueue() {
    using namespace offline_queue_manager_detail;
    if (m_syncing)
        co_return Json{{"success", false}, {"message", "Sync already in progress"}};
    QPointer<OfflineQueueManager> alive(this);
    if (m_storing) {
        // A write still being stored goes out in this run too.
        m_syncing = true;
        while (m_storing) {
            const std::shared_ptr<async_detail::Latch> storing = m_storing;
            co_await qCoro(storing.get(), &async_detail::Latch::fired);
            if (!alive)
                co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
        }
        m_syncing = false;
    }
    if (!isInitialized() || m_pending->isEmpty())
        co_return Json{{"success", true}, {"message", "No operations to sync"}, {"processed", 0}};
    // A record could be sent but not marked sent: it would go out again at every run. The records
    // are kept as they are, and the user is told once that theirs wait.
    if (m_pending->isReadOnly()) {
        int waiting = 0;
        if (!m_toldReadOnly) {
            KeptRecords kept = co_await readKeptRecords(false);
            if (!alive)
                co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
            const QueueOwner owner = currentOwner();
            for (const auto &[key, op] : std::as_const(kept.pending))
                waiting += ownedByCurrent(op, owner) ? 1 : 0;
            OffThreadRelease::release(std::move(kept));
        }
        if (waiting > 0 && !m_toldReadOnly && isInitialized()) {
            m_toldReadOnly = true;
            Console::line(QStringLiteral("⏸ Not sending the offline queue: ") + offline_queue_manager_detail::readOnlyText(m_pending));
            offline_queue_manager_detail::snack(
                QStringLiteral("Offline changes not sent"),
                offline_queue_manager_detail::waitingText(m_pending, waiting == 1 ? QStringLiteral("1 change saved offline")
                                                                                   : QString::number(waiting) +
                                                                                         QStringLiteral(" changes saved offline")),
                offline_queue_manager_detail::kOrange90, 8000);
        }
        // Said by "Sync Now" too, which otherwise told a press only "Sync failed".
        co_return Json{{"success", false},
                       {"message", offline_queue_manager_detail::waitingText(m_pending, QStringLiteral("Changes saved offline"))},
                       {"error", offline_queue_manager_detail::readOnlyText(m_pending)}};
    }
    m_syncing = true;
    int succeeded = 0;
    int failed = 0;
    try {
        const bool connected = co_await HttpService::isInternetConneced();
        if (!alive)
            co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
        if (!connected) {
            endRun();
            co_return Json{{"success", false}, {"message", "No internet connection - will retry later"}};
        }
        Json errors = Json::array();
        // Read on a worker: records of a file's text took the window 8 to 12 ms each.
        KeptRecords kept = co_await readKeptRecords(false);
        if (!alive)
            co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
        // Only the signed-in user's records (of the selected school) go out under this session.
        const QueueOwner owner = currentOwner();
        QList<std::pair<qint64, QueuedOperation>> snapshot;
        for (auto &e : kept.pending)
            if (ownedByCurrent(e.second, owner))
                snapshot.append(std::move(e));
        std::stable_sort(snapshot.begin(), snapshot.end(),
                         [](const auto &a, const auto &b) { return replaysBefore(a.second, b.second); });
        Console::line(QStringLiteral("📤 Processing ") + QString::number(snapshot.size()) + QStringLiteral(" operations..."));
        // Endpoints with a record left pending after a failure in this run: their later records
        // wait for the next run, so that the older change cannot land after the newer one.
        QSet<QString> held;
        // A write failed this run and has runs left: the next one is due without waiting for a
        // restart. (One whose step threw, a store that failed, is not: it would go out every time.)
        bool runsLeft = false;
        // The backend could not be reached for a write: the run ends there, and no write counts it.
        bool unreachable = false;
        for (auto &[key, op] : snapshot) {
            if (held.contains(op.endpoint)) {
                Console::line(QStringLiteral("⏸ Waiting: ") + op.endpoint + QStringLiteral(" (") + op.id +
                              QStringLiteral(") - an earlier change is still pending"));
                continue;
            }
            // A write being stored decides on its duplicate from what the boxes held when it was
            // made: the run changes nothing in them until it is stored.
            const bool open = co_await storeSettled();
            if (!open)
                co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
            std::optional<QString> thrown; // what a step of this record threw
            try {
                if (!m_pending->contains(BoxKey(key)))
                    continue; // discarded meanwhile
                // Done with its runs, but left here when the failed box could not be written: it
                // is not sent again by itself, only moved once that box takes it.
                if (op.status == QLatin1String("failed") && (op.retryCount >= kMaxRetries || mayHaveBeenSaved(op))) {
                    co_await runMoveToFailed(key, op);
                    if (!alive)
                        co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                    continue;
                }
                Console::line(QStringLiteral("⏳ Processing: ") + op.endpoint + QStringLiteral(" (") + op.id + QLatin1Char(')'));
                // A run can outlast a session: each write goes out only while its owner is current.
                if (!sameOwner(currentOwner(), owner)) {
                    Console::line(QStringLiteral("⏹ Sync stopped: the signed-in user or school changed"));
                    break;
                }
                const QueuedOperation unsent = op; // as it is kept until it goes out
                op.status = QStringLiteral("processing");
                op.lastAttemptAt = Clock::now();
                // On the disk before it goes out (a record still marked so at the next start waits
                // for the user), written on a worker: a file's text of 10 MB held the window for
                // some 70 ms here.
                m_sending = key;
                co_await runPut(m_pending, key, op);
                if (!alive)
                    co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                const Json result = co_await executeOperation(op);
                if (!alive)
                    co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                const bool settled = co_await storeSettled();
                if (!settled)
                    co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                if (TypeUtil::field(result, "unreachable") == Json(true)) {
                    // Nothing reached the backend (the connectivity check has not caught up with
                    // its going yet): not a failed run of this write, and the rest would fare alike.
                    Console::line(QStringLiteral("📴 Backend not reachable: ") + op.endpoint + QStringLiteral(" (") + op.id +
                                  QStringLiteral(") waits for the next sync"));
                    co_await runPut(m_pending, key, unsent);
                    if (!alive)
                        co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                    m_sending.reset();
                    unreachable = true;
                    break;
                }
                if (TypeUtil::field(result, "success") == Json(true)) {
                    Console::line(QStringLiteral("✅ Success: ") + op.endpoint);
                    co_await runRemove(m_pending, key);
                    if (!alive)
                        co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                    if (!recordKey(op.endpoint, op.params).isEmpty()) {
                        co_await runSupersedeOlderFailures(key, op);
                        if (!alive)
                            co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                    }
                    ++succeeded;
                } else {
                    const Json &err = TypeUtil::field(result, "error");
                    const QString error = err.is_null() ? QStringLiteral("Unknown error") : TypeUtil::textForm(err);
                    Console::line(QStringLiteral("❌ Failed: ") + op.endpoint + QStringLiteral(" - ") + error);
                    // Sent with no reply: the backend may have done it, so no automatic resend.
                    const bool unanswered = TypeUtil::field(result, "outcomeUnknown") == Json(true);
                    op.errorMessage = unanswered ? QString::fromLatin1(kUnansweredText) : error;
                    op.status = QStringLiteral("failed");
                    op.retryCount += 1;
                    op.lastAttemptAt = Clock::now();
                    if (unanswered || op.retryCount >= kMaxRetries) {
                        co_await runMoveToFailed(key, op);
                        if (!alive)
                            co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                        if (sameOwner(currentOwner(), owner))
                            notifyPermanentFailure(op, unanswered);
                    } else {
                        held.insert(op.endpoint);
                        co_await runPut(m_pending, key, op);
                        if (!alive)
                            co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                        runsLeft = true; // its count is kept: the runs this starts are bounded
                    }
                    ++failed;
                    errors.push_back(op.endpoint + QStringLiteral(": ") + error);
                }
                m_sending.reset();
            } catch (const std::exception &e) {
                m_sending.reset();
                if (!alive)
                    throw;
                thrown = what(e);
            }
            if (thrown) {
                Console::line(QStringLiteral("❌ Exception processing ") + op.endpoint + QStringLiteral(": ") + *thrown);
                op.status = QStringLiteral("failed");
                op.errorMessage = *thrown;
                op.retryCount += 1;
                op.lastAttemptAt = Clock::now();
                held.insert(op.endpoint);
                // Written back on a worker, under a store turn: only while it is still queued.
                try {
                    const bool settled = co_await storeSettled();
                    if (settled && isInitialized()) {
                        const StoreTurn turn(this);
                        const std::shared_ptr<Box> pendingBox = m_pending;
                        if (pendingBox->contains(BoxKey(key)))
                            co_await putKept(pendingBox, BoxKey(key), op);
                    }
                } catch (const std::exception &) {
                }
                if (!alive)
                    co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
                ++failed;
                errors.push_back(op.endpoint + QStringLiteral(": ") + *thrown);
            }
        }
        m_sending.reset();
        if (unreachable) {
            // The connectivity check may not count the backend gone before it is back, and then no
            // return of it starts a replay: the queue tries again itself a while later.
            retryLater();
            endRun();
            Q_EMIT queueChanged();
            co_return Json{{"success", false}, {"message", "No internet connection - will retry later"},
                           {"succeeded", succeeded}, {"failed", failed}};
        }
        m_lastSyncTime = Clock::now();
        Console::line(QStringLiteral("✅ Sync complete: ") + QString::number(succeeded) + QStringLiteral(" succeeded, ") +
                      QString::number(failed) + QStringLiteral(" failed"));
        // Writes left waiting after a failure (and the later ones of their endpoints, held behind
        // them) would otherwise wait, online, for a restart or a change of network.
        if (runsLeft)
            retryLater();
        endRun();
        Q_EMIT queueChanged();
        co_return Json{{"success", true},         {"message", "Sync complete"}, {"processed", succeeded + failed},
                       {"succeeded", succeeded},  {"failed", failed},           {"errors", errors},
                       {"lastSyncTime", m_lastSyncTime.toString(Qt::ISODateWithMs)}};
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Queue processing error: ") + what(e));
        if (alive) {
            m_sending.reset();
            endRun();
            Q_EMIT queueChanged();
        }
        co_return Json{{"success", false}, {"message", "Sync failed"}, {"error", what(e)},
                       {"succeeded", succeeded}, {"failed", failed}};
    }
}

// A record done with its runs goes to the failed box, copy first. When that box cannot be written
// it stays in the pending box marked failed, so that it is kept and the user is still told it
// failed; a later run moves it without sending it again. Throws when neither box can be written.
void OfflineQueueManager::moveToFailed(qint64 pendingKey, const QueuedOperation &op) {
    try {
        putKeptNow(m_failed, BoxKey(offline_queue_manager_detail::failedKey(pendingKey, op.id)), op);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Could not store the failed operation ") + op.endpoint + QStringLiteral(" (") + op.id +
                      QStringLiteral("): ") + offline_queue_manager_detail::what(e));
        putKeptNow(m_pending, BoxKey(pendingKey), op);
        return;
    }
    removeKeptNow(m_pending, {BoxKey(pendingKey)});
}

// A run's write of one record, encoded and written on a worker (with the box's sync), as a store of
// a new write is: a write being stored meanwhile waits for it, as for another store, so that what
// it reads of the boxes is what they hold. Throws BoxError as putAs does.
QCoro::Task<> OfflineQueueManager::runPut(std::shared_ptr<Box> box, BoxKey key, QueuedOperation op) {
    QPointer<OfflineQueueManager> alive(this);
    const bool open = co_await storeSettled(); // one store at a time, as queueOperation keeps them
    if (!open)
        co_return;
    const StoreTurn turn(this);
    co_await putKept(std::move(box), std::move(key), std::move(op));
    if (!alive)
        co_return;
}

// moveToFailed for a run, under a store turn of its own.
QCoro::Task<> OfflineQueueManager::runMoveToFailed(qint64 pendingKey, QueuedOperation op) {
    QPointer<OfflineQueueManager> alive(this);
    const bool open = co_await storeSettled();
    if (!open)
        co_return;
    const StoreTurn turn(this);
    co_await moveToFailedOffThread(pendingKey, std::move(op));
    if (!alive)
        co_return;
}

// moveToFailed with the copy and, when the failed box refuses it, the record kept in the pending
// box written on a worker; the copy is on the disk before the pending one goes.
QCoro::Task<> OfflineQueueManager::moveToFailedOffThread(qint64 pendingKey, QueuedOperation op) {
    QPointer<OfflineQueueManager> alive(this);
    const std::shared_ptr<Box> failedBox = m_failed;
    const std::shared_ptr<Box> pendingBox = m_pending;
    QString refused;
    try {
        co_await putKept(failedBox, BoxKey(offline_queue_manager_detail::failedKey(pendingKey, op.id)), op);
    } catch (const std::exception &e) {
        refused = offline_queue_manager_detail::what(e);
    }
    if (!alive)
        co_return;
    if (!refused.isEmpty()) {
        Console::line(QStringLiteral("⚠️ Could not store the failed operation ") + op.endpoint + QStringLiteral(" (") + op.id +
                      QStringLiteral("): ") + refused);
        co_await putKept(pendingBox, BoxKey(pendingKey), std::move(op));
        co_return;
    }
    QList<BoxKey> keys{BoxKey(pendingKey)};
    co_await removeKept(pendingBox, std::move(keys));
}

// A run's removal of a record it is done with, on a worker in the same way: freeing a file's text
// of 10 MB (and syncing) held the window some 20 ms.
QCoro::Task<> OfflineQueueManager::runRemove(std::shared_ptr<Box> box, qint64 key) {
    QPointer<OfflineQueueManager> alive(this);
    const bool open = co_await storeSettled();
    if (!open)
        co_return;
    const StoreTurn turn(this);
    QList<BoxKey> keys{BoxKey(key)};
    co_await removeKept(std::move(box), std::move(keys));
    if (!alive)
        co_return;
}

// coroutine-check: allow (no member is used after the await)
QCoro::Task<Json> OfflineQueueManager::executeOperation(QueuedOperation op) {
    using namespace offline_queue_manager_detail;
    Json params = op.params;
    // Room for the three keys at once: a growing map copies its entries, and with them a file's text
    // (JsonRoom makes the room without that copy).
    JsonRoom::reserve(params, params.size() + 3);
    params["client_timestamp"] = op.clientTimestamp.toString(Qt::ISODateWithMs);
    params["queued_at"] = op.queuedAt.toString(Qt::ISODateWithMs);
    params["operation_id"] = op.id;
    CallOptions options;
    options.bypassOfflineQueue = true;
    // Sent again as it was made: a write made as a query goes out as one.
    if (op.method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0)
        options.method = HttpMethod::Get;
    try {
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), op.endpoint, options);
        switch (r.kind) {
        case GatewayReply::Kind::Confirmed:
            co_return Json{{"success", true}, {"data", r.value}};
        case GatewayReply::Kind::Unconfirmed:
            // Answered without a confirmation (an empty body, "success" not a truth value...):
            // the backend may or may not have done it, so it waits for the user like a send
            // with no reply.
            co_return Json{{"success", false}, {"error", "The server did not confirm the change"}, {"outcomeUnknown", true}};
        case GatewayReply::Kind::Refused:
            // Text that is not JSON (a server warning printed before the reply, a page of the web
            // server) says nothing of what was done: it waits for the user like a send with no
            // reply rather than being sent again.
            if (r.refusedReply.is_null())
                co_return Json{{"success", false}, {"error", refusalText(r.value)}, {"outcomeUnknown", true}};
            // A refusal is not a delivery: the record stays for the user to see, with the
            // backend's reason when it gave one.
            co_return Json{{"success", false}, {"error", refusalText(r.refusedReply)}};
        case GatewayReply::Kind::Queued:
        case GatewayReply::Kind::Failed:
            // A success status the gateway does not take as a reply ("201 Created", "204 No
            // Content") says the backend did it: it waits for the user rather than being resent.
            // A 200 judged a failure is the backend saying it did not (an expired session, an
            // unknown action, its database out of reach): that is an ordinary failed run.
            if (r.status > 200 && r.status < 300)
                co_return Json{{"success", false}, {"error", QStringLiteral("The server did not confirm the change")}, {"outcomeUnknown", true}};
            break;
        }
        co_return Json{{"success", false},
                       {"error", r.error.isEmpty() ? QStringLiteral("No response") : r.error},
                       {"outcomeUnknown", r.outcomeUnknown},
                       {"unreachable", r.unreachable}};
    } catch (const std::exception &e) {
        co_return Json{{"success", false}, {"error", what(e)}};
    }
}

// coroutine-check: allow (nothing runs after the await)
QCoro::Task<> OfflineQueueManager::tryAutoSync() {
    try {
        if (isInitialized() && !m_pending->isEmpty())
            co_await processQueue();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Auto-sync failed: ") + offline_queue_manager_detail::what(e));
    }
}

// Starts a replay on the next turn of the event loop, once the change that asked for it is
// complete (all the stored values of a sign-in written, the connectivity answer settled).
void OfflineQueueManager::requestAutoSync() {
    QMetaObject::invokeMethod(
        this, [this] { fireAndForget(tryAutoSync(), QStringLiteral("OfflineQueueManager auto-sync")); }, Qt::QueuedConnection);
}

// Another owner became current: that user's records (of that school) go out. A run still going
// for the previous owner stops at its next record; the replay follows when it has ended.
void OfflineQueueManager::followOwner() {
    const QueueOwner now = currentOwner();
    if (offline_queue_manager_detail::sameOwner(now, m_lastOwner))
        return;
    m_lastOwner = now;
    if (now.userId.isEmpty())
        return;
    if (m_syncing)
        m_syncAgain = true;
    else
        fireAndForget(tryAutoSync(), QStringLiteral("OfflineQueueManager auto-sync"));
}

void OfflineQueueManager::retryLater() {
    if (m_retryDue)
        return;
    m_retryDue = true;
    Clock::singleShot(offline_queue_manager_detail::kRetryLaterMs, this, [this] {
        m_retryDue = false;
        requestAutoSync();
    });
}

void OfflineQueueManager::endRun() {
    m_syncing = false;
    if (m_syncAgain) {
        m_syncAgain = false;
        requestAutoSync();
    }
}

void OfflineQueueManager::setupConnectivityListener() {
    QObject::disconnect(m_network);
    QObject::disconnect(m_backendBack);
    QObject::disconnect(m_ownerKeys);
    m_lastOwner = currentOwner();
    m_ownerKeys = connect(&KvStore::instance(), &KvStore::changed, this, [this](const QString &key) {
        if (offline_queue_manager_detail::isOwnerKey(key))
            QMetaObject::invokeMethod(this, [this] { followOwner(); }, Qt::QueuedConnection);
    });
    // The network can return before the backend answers again: the connectivity service then
    // keeps answering "offline" until its own ping gets through, so its return starts a replay too.
    if (auto *service = Di::tryFind<ConnectivityService>()) {
        Rx<bool> *online = &service->isOnline;
        m_backendBack = connect(online, &Notifier::changed, this, [this, online] {
            if (online->get())
                requestAutoSync();
        });
    }
    auto plugin = Plugins::get<IConnectivity>();
    if (!plugin)
        return;
    m_network = connect(plugin.get(), &IConnectivity::changed, this, [this](const QList<ConnectionKind> &kinds) {
        const bool any = std::any_of(kinds.begin(), kinds.end(), [](ConnectionKind k) { return k != ConnectionKind::None; });
        if (any && !m_syncing)
            fireAndForget(tryAutoSync(), QStringLiteral("OfflineQueueManager auto-sync"));
    });
}

// A write of a record was delivered: the owner's older failed writes of the same record (same
// action, same record ids) would undo it if sent again, so they are marked and kept for the user.
// Read and written on a worker under a store turn.
QCoro::Task<> OfflineQueueManager::runSupersedeOlderFailures(qint64 pendingKey, QueuedOperation delivered) {
    using namespace offline_queue_manager_detail;
    QPointer<OfflineQueueManager> alive(this);
    const auto key = recordKey(delivered.endpoint, delivered.params);
    if (key.isEmpty() || !m_failed || !m_failed->isOpen() || m_failed->isEmpty())
        co_return;
    const bool open = co_await storeSettled();
    if (!open)
        co_return;
    const StoreTurn turn(this);
    KeptRecords kept = co_await readKeptRecords(true, false);
    if (!alive || !m_failed || !m_failed->isOpen())
        co_return;
    const std::shared_ptr<Box> failedBox = m_failed;
    const quint64 readAt = failedBox->revision();
    quint64 written = 0;
    const QString tieKey = failedKey(pendingKey, QString());
    for (auto &[k, op] : kept.failed) {
        if (op.endpoint != delivered.endpoint || op.userId != delivered.userId || op.schoolId != delivered.schoolId ||
            op.status == QLatin1String(kSupersededStatus))
            continue;
        // Made before the delivered write (writes of one millisecond: queued before it).
        const bool older = op.clientTimestamp < delivered.clientTimestamp ||
                           (op.clientTimestamp == delivered.clientTimestamp && k < tieKey);
        if (!older || recordKey(op.endpoint, op.params) != key || !undoes(op.params, delivered.params))
            continue;
        // Discarded since it was read: not written back.
        if (m_failedGoing.contains(k) || (failedBox->revision() != readAt + written && !failedBox->contains(BoxKey(k))))
            continue;
        markSuperseded(op, QStringLiteral("⏭ Not to be sent again: "));
        co_await putKept(failedBox, BoxKey(k), std::move(op));
        if (!alive)
            co_return;
        ++written;
    }
}

// Called after every write saved online: the records are read and changed on a worker (each kept
// record of a file's text held the window 8 to 12 ms to decode, and as long again to write). A
// replay, retry or new write starting meanwhile waits for it, as for any store.
void OfflineQueueManager::deliveredOnline(const QString &endpoint, const Json &params, const QDateTime &sentAt) {
    using namespace offline_queue_manager_detail;
    const QString user = currentOwner().userId;
    if (user.isEmpty() || !isInitialized() || !sentAt.isValid())
        return;
    auto key = recordKey(endpoint, params);
    if (key.isEmpty())
        return;
    const QString school = textOf(params, "SID");
    // Nothing the queue holds of that action by that user at that school, and no write being
    // stored: nothing to do.
    const auto holdsNone = [&](const KeptIndex &index, const std::shared_ptr<Box> &box) {
        if (!indexHolds(index, box))
            return false;
        return std::none_of(index.records.begin(), index.records.end(), [&](const KeptSummary &r) {
            return r.endpoint == endpoint && r.userId == user && r.schoolId == school && !r.superseded;
        });
    };
    if (!m_storing && holdsNone(m_pendingIndex, m_pending) && (!m_failed || !m_failed->isOpen() || holdsNone(m_failedIndex, m_failed)))
        return;
    // Only the names of the saved change's parameters are needed (undoes), not its values: it may
    // carry a file's text.
    Json names = Json::object();
    auto &members = static_cast<Json::object_t::Container &>(names.get_ref<Json::object_t &>());
    members.reserve(params.size());
    for (auto it = params.begin(); it != params.end(); ++it)
        members.emplace_back(it.key(), nullptr); // the keys are unique already: no search for each
    fireAndForget(runDeliveredOnline(endpoint, std::move(key), std::move(names), user, school, sentAt),
                  QStringLiteral("OfflineQueueManager saved online"));
}

QCoro::Task<> OfflineQueueManager::runDeliveredOnline(QString endpoint, QList<std::pair<QString, QString>> key, Json names,
                                                       QString user, QString school, QDateTime sentAt) {
    using namespace offline_queue_manager_detail;
    QPointer<OfflineQueueManager> alive(this);
    const bool open = co_await storeSettled();
    if (!open || !isInitialized())
        co_return;
    const StoreTurn turn(this);
    KeptRecords kept = co_await readKeptRecords(true);
    if (!alive || !isInitialized())
        co_return;
    // Made before the saved change went out, by its user at its school, of the same record.
    const auto older = [&](const QueuedOperation &op) {
        return op.endpoint == endpoint && op.userId == user && op.schoolId == school && op.clientTimestamp.isValid() &&
               op.clientTimestamp < sentAt && op.status != QLatin1String(kSupersededStatus) &&
               recordKey(op.endpoint, op.params) == key && undoes(op.params, names);
    };
    const std::shared_ptr<Box> pendingBox = m_pending;
    const std::shared_ptr<Box> failedBox = m_failed;
    bool changed = false;
    // A waiting one is not sent either, but it is not dropped unseen: it may carry fields the saved
    // change did not. It goes to the failed list, marked, for the user to see and discard. One
    // going out now cannot be called back: the backend's answer to it decides.
    for (auto &[k, op] : kept.pending) {
        // The run's record: its mark as being sent may still be on its way to the disk.
        if (op.status == QLatin1String("processing") || k == m_sending || !older(op))
            continue;
        if (m_pending != pendingBox || !pendingBox->contains(BoxKey(k)))
            continue; // taken up meanwhile
        markSuperseded(op, QStringLiteral("⏭ Not to be sent: "));
        co_await moveToFailedOffThread(k, std::move(op));
        if (!alive)
            co_return;
        changed = true;
    }
    // A failed one the user was told of stays listed, saying why it is not sent again.
    for (auto &[k, op] : kept.failed) {
        if (!older(op))
            continue;
        if (m_failed != failedBox || m_failedGoing.contains(k) || !failedBox->contains(BoxKey(k)))
            continue; // discarded meanwhile
        markSuperseded(op, QStringLiteral("⏭ Not to be sent again: "));
        co_await putKept(failedBox, BoxKey(k), std::move(op));
        if (!alive)
            co_return;
        changed = true;
    }
    if (changed)
        Q_EMIT queueChanged();
}

QCoro::Task<Json> OfflineQueueManager::retryFailedOperations(std::optional<QSet<QString>> only) {
    using namespace offline_queue_manager_detail;
    QPointer<OfflineQueueManager> alive(this);
    const Json closed{{"success", false}, {"message", "Sync failed"}, {"error", "queue closed"}};
    std::exception_ptr failure; // a box that refused a write: thrown once the boxes are settled
    bool moved = false;
    {
        // Read and written on a worker (a file's text of 10 MB held the window for tens of ms
        // a record), one store at a time: a run waits for the records to be back in the pending box.
        const bool settled = co_await storeSettled();
        if (!settled)
            co_return closed;
        const StoreTurn turn(this);
        KeptRecords kept = co_await readKeptRecords(true, false);
        if (!alive)
            co_return closed;
        const QueueOwner owner = currentOwner();
        QList<std::pair<QString, QueuedOperation>> mine;
        for (auto &e : kept.failed)
            if (ownedByCurrent(e.second, owner) && e.second.status != QLatin1String(kSupersededStatus) &&
                (!only || only->contains(e.second.id)))
                mine.append(std::move(e));
        if (mine.isEmpty() || !isInitialized())
            co_return Json{{"success", true}, {"message", "No failed operations to retry"}};
        Console::line(QStringLiteral("🔄 Retrying ") + QString::number(mine.size()) + QStringLiteral(" failed operations..."));
        // Back in the pending box in replay order: writes of one moment replay in the order queued.
        std::stable_sort(mine.begin(), mine.end(), [](const auto &a, const auto &b) { return replaysBefore(a.second, b.second); });
        const std::shared_ptr<Box> pendingBox = m_pending;
        const std::shared_ptr<Box> failedBox = m_failed;
        const quint64 failedAt = failedBox->revision();
        // Each copy is on the disk before its failed record goes: cut off in between, a record is in
        // both boxes, and the next start keeps the failed one (see settleInterrupted).
        QList<BoxKey> taken;
        QList<BoxKey> copies;
        for (auto &[key, op] : mine) {
            // Discarded, or marked not to be sent again, since it was read: left as it is.
            if (m_failedGoing.contains(key))
                continue;
            // Written meanwhile by another hand: whether the record is still there, and still to be
            // sent, comes from the summaries (decoded here, a file's text of 10 MB held the window).
            if (failedBox->revision() != failedAt) {
                const std::optional<QString> now = co_await keptStatus(failedBox, key);
                if (!alive)
                    co_return closed;
                if (!now || *now == QLatin1String(kSupersededStatus))
                    continue;
            }
            op.retryCount = 0;
            op.status = QStringLiteral("pending");
            try {
                const qint64 copy = co_await addKept(pendingBox, std::move(op));
                copies.append(BoxKey(copy));
            } catch (const std::exception &) {
                failure = std::current_exception();
            }
            if (!alive)
                co_return closed;
            if (failure)
                break;
            taken.append(BoxKey(key));
        }
        if (!taken.isEmpty()) {
            try {
                co_await removeKept(failedBox, taken);
                moved = true;
            } catch (const std::exception &) {
                failure = std::current_exception();
            }
            if (!alive)
                co_return closed;
            // Still listed as failed: the copies go again, or they would go out and be listed too.
            if (!moved) {
                try {
                    co_await removeKept(pendingBox, copies);
                } catch (const std::exception &) {
                }
                if (!alive)
                    co_return closed;
            }
        }
    }
    if (moved)
        Q_EMIT queueChanged();
    if (failure)
        std::rethrow_exception(failure);
    // A run already going took its list before these came back: another run follows it, or they
    // would wait for the next start or change of network.
    if (m_syncing)
        m_syncAgain = true;
    co_return co_await processQueue();
}

void OfflineQueueManager::clearFailedOperations(const std::optional<QSet<QString>> &only) {
    if (!m_failed || !m_failed->isOpen())
        return;
    QList<BoxKey> keys;
    for (const auto &[key, summary] : ownedSummaries(true, true))
        if (!only || only->contains(summary.listed.id))
            keys.append(BoxKey(key));
    removeFailedSoon(keys);
    Q_EMIT queueChanged();
}

bool OfflineQueueManager::discardOperation(const QString &id) {
    using namespace offline_queue_manager_detail;
    try {
        for (const auto &[key, summary] : ownedSummaries(true, true)) {
            if (summary.listed.id != id)
                continue;
            const QString endpoint = summary.listed.endpoint;
            removeFailedSoon({BoxKey(key)});
            snack(QStringLiteral("Discarded"), operationDescription(endpoint) + QStringLiteral(" was discarded"), kGrey90, 2000);
            Q_EMIT queueChanged();
            return true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error discarding operation: ") + what(e));
    }
    return false;
}

void OfflineQueueManager::removeFailedSoon(const QList<BoxKey> &keys) {
    if (keys.isEmpty())
        return;
    for (const BoxKey &k : keys)
        m_failedGoing.insert(k.toString());
    fireAndForget(runRemoveFailed(keys), QStringLiteral("OfflineQueueManager discard"));
}

QCoro::Task<> OfflineQueueManager::runRemoveFailed(QList<BoxKey> keys) {
    QPointer<OfflineQueueManager> alive(this);
    const bool open = co_await storeSettled();
    if (!open)
        co_return;
    bool removed = false;
    {
        const StoreTurn turn(this);
        try {
            if (m_failed && m_failed->isOpen()) {
                ++m_failedRemovalsOut;
                try {
                    co_await removeKept(m_failed, keys);
                } catch (...) {
                    if (alive)
                        --m_failedRemovalsOut;
                    throw;
                }
                if (!alive)
                    co_return;
                --m_failedRemovalsOut;
                removed = true;
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error discarding operation: ") + offline_queue_manager_detail::what(e));
        }
        if (!alive)
            co_return;
        for (const BoxKey &k : std::as_const(keys))
            m_failedGoing.remove(k.toString());
    }
    // Still kept: listed again.
    if (!removed)
        Q_EMIT queueChanged();
}

void OfflineQueueManager::clearCache() {
    if (m_cached && m_cached->isOpen())
        m_cached->clear();
}

void OfflineQueueManager::forceClearCache() {
    using namespace offline_queue_manager_detail;
    try {
        clearCache();
        snack(QStringLiteral("Cache Cleared"), QStringLiteral("All cached data has been cleared. Please go online to re-download."),
              kGreen90, 3000);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error force clearing cache: ") + what(e));
    }
}

void OfflineQueueManager::notifyPermanentFailure(const QueuedOperation &op, bool unanswered) {
    Console::line(QStringLiteral("🚨 Operation permanently failed: ") + op.endpoint);
    const QString message = unanswered ? QStringLiteral(" was sent but not confirmed. Tap to review.")
                                       : QStringLiteral(" could not be saved. Tap to retry.");
    ToastRequest t{QStringLiteral("Action Failed"), operationDescription(op.endpoint) + message,
                   offline_queue_manager_detail::kRed90, ToastRequest::Position::Bottom, 5000};
    t.icon = 0xe000; // error
    QPointer<OfflineQueueManager> self(this);
    t.actionLabel = QStringLiteral("VIEW");
    t.onAction = [self] {
        if (self)
            Q_EMIT self->failedOperationsDialogRequested();
    };
    Toaster::post(t);
}

bool OfflineQueueManager::mayHaveBeenSaved(const QueuedOperation &op) {
    using namespace offline_queue_manager_detail;
    for (const char *t : {kUnansweredText, kOldUnansweredText, kInterruptedText})
        if (op.errorMessage == QLatin1String(t))
            return true;
    return false;
}

bool OfflineQueueManager::isSuperseded(const QueuedOperation &op) {
    return op.status == QLatin1String(offline_queue_manager_detail::kSupersededStatus);
}

QString OfflineQueueManager::readableError(const QString &error) {
    const QString e = error.trimmed();
    if (e.isEmpty())
        return QStringLiteral("Unknown error");
    static const QRegularExpression technical(QStringLiteral(R"(https?://|exception|url =>|statuscode|status \d{3}|\bno response\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!technical.match(e).hasMatch())
        return e;
    static const QRegularExpression status(QStringLiteral(R"(status(?:code =>)? (\d{3}))"), QRegularExpression::CaseInsensitiveOption);
    const int code = status.match(e).captured(1).toInt();
    if (code >= 500)
        return QStringLiteral("The server had a problem and could not save this change");
    if (code == 401 || code == 403)
        return QStringLiteral("The server did not allow this change");
    if (code >= 400)
        return QStringLiteral("The server did not accept this change");
    return QStringLiteral("This change could not be sent to the server");
}

QString OfflineQueueManager::entityName(const QString &endpoint) {
    static const std::pair<const char *, const char *> table[] = {
        {"attendance", "Attendance"}, {"discipline", "Discipline record"}, {"demerit", "Demerit"}, {"merit", "Merit"},
        {"homework", "Homework"},     {"assessment", "Assessment"},        {"learner", "Learner"}, {"parent", "Parent"},
        {"teacher", "Teacher"},       {"class", "Class"},                  {"event", "Event"},     {"news", "News"},
        {"notice", "Notice"},         {"order", "Order"},                  {"payment", "Payment"}, {"booking", "Booking"},
        {"request", "Request"}};
    const QString e = endpoint.toLower();
    for (const auto &[word, name] : table)
        if (e.contains(QLatin1String(word)))
            return QString::fromLatin1(name);
    return QStringLiteral("Item");
}

QString OfflineQueueManager::operationDescription(const QString &endpoint) {
    const QString e = endpoint.toLower();
    auto has = [&](const char *w) { return e.contains(QLatin1String(w)); };
    if (has("add") || has("create"))
        return QStringLiteral("New ") + entityName(endpoint);
    if (has("update") || has("edit"))
        return entityName(endpoint) + QStringLiteral(" update");
    if (has("delete") || has("remove"))
        return entityName(endpoint) + QStringLiteral(" deletion");
    if (!has("mark") && !has("submit"))
        return endpoint;
    return entityName(endpoint) + QStringLiteral(" submission");
}
