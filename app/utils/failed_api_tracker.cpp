#include "utils/failed_api_tracker.h"

#include <QCryptographicHash>
#include <QPointer>

#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/secret_mask.h"
#include "stores/kv_store.h"
#include "utils/backend_actions.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace failed_api_tracker_detail {
std::function<QString()> &userKeyProvider() {
    static std::function<QString()> p;
    return p;
}

QString textOf(const Json &params, std::string_view key) {
    const Json &v = TypeUtil::field(params, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

// An error message as kept: a 4xx page of megabytes would otherwise sit in the settings file
// and be rewritten with every save of the list.
QString keptError(const QString &masked) {
    constexpr qsizetype kMaxError = 2000;
    if (masked.size() <= kMaxError)
        return masked;
    const qsizetype n = masked[kMaxError - 1].isHighSurrogate() ? kMaxError - 1 : kMaxError;
    return masked.left(n) + QChar(0x2026);
}

// The parameters as an entry keeps them: without the fields console lines never show (secrets,
// one-time codes and PINs), named as the form names them ("user[pin]"). No read that is kept
// sends such a field; a code would be stale by the time of a replay anyway.
Json keptParams(const Json &v, const QString &name = QString(), int depth = 0) {
    if (depth > kMaxJsonDepth + 8)
        return Json();
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            const QString field = name.isEmpty() ? key : name + QLatin1Char('[') + key + QLatin1Char(']');
            if (!SecretMask::isSecretKey(key) && !HttpService::isLoggedSecret(field))
                out[it.key()] = keptParams(it.value(), field, depth + 1);
        }
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(keptParams(item, name, depth + 1));
        return out;
    }
    return v;
}

// The school an entry kept before entries said theirs belongs to: the one its read names.
QString namedSchool(const Json &params) {
    const QString sid = textOf(params, "SID");
    return sid.isEmpty() ? textOf(params, "school_id") : sid;
}

const QString &requireText(const Json &j, const char *key) {
    static thread_local QString holder;
    const Json &v = TypeUtil::field(j, key);
    if (!v.is_string())
        throw std::runtime_error(std::string("field ") + key + " is not text");
    holder = jsonString(v);
    return holder;
}
} // namespace failed_api_tracker_detail

Json FailedApiCall::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["endpoint"] = endpoint;
    j["params"] = failed_api_tracker_detail::keptParams(params);
    j["failedAt"] = failedAt.toString(Qt::ISODateWithMs);
    j["errorMessage"] = errorMessage;
    j["description"] = description ? Json(*description) : Json();
    j["retryCount"] = retryCount;
    j["owner"] = owner;
    j["school"] = school;
    return j;
}

FailedApiCall FailedApiCall::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("entry is not an object");
    FailedApiCall c;
    c.id = failed_api_tracker_detail::requireText(j, "id");
    c.endpoint = failed_api_tracker_detail::requireText(j, "endpoint");
    const Json &p = TypeUtil::field(j, "params");
    if (!p.is_object())
        throw std::runtime_error("params is not a map");
    c.params = failed_api_tracker_detail::keptParams(p);
    c.failedAt = QDateTime::fromString(failed_api_tracker_detail::requireText(j, "failedAt"), Qt::ISODateWithMs);
    if (!c.failedAt.isValid())
        throw std::runtime_error("failedAt does not parse");
    c.errorMessage = failed_api_tracker_detail::keptError(SecretMask::maskText(failed_api_tracker_detail::requireText(j, "errorMessage")));
    const Json &d = TypeUtil::field(j, "description");
    if (d.is_string())
        c.description = jsonString(d);
    else if (!d.is_null())
        throw std::runtime_error("description is not text");
    const Json &rc = TypeUtil::field(j, "retryCount");
    if (rc.is_number_integer())
        c.retryCount = int(rc.get<qint64>());
    else if (!rc.is_null())
        throw std::runtime_error("retryCount is not an integer");
    c.owner = TypeUtil::toStr(TypeUtil::field(j, "owner"));
    const Json &school = TypeUtil::field(j, "school");
    c.school = school.is_string() ? jsonString(school) : failed_api_tracker_detail::namedSchool(c.params);
    return c;
}


QString FailedApiTracker::callId(const QString &endpoint, const Json &params) {
    QString role = failed_api_tracker_detail::textOf(params, "UserPerms");
    if (TypeUtil::field(params, "UserPerms").is_null())
        role = failed_api_tracker_detail::textOf(params, "role_id");
    const QString text = endpoint + QLatin1Char('_') + failed_api_tracker_detail::textOf(params, "SID") + QLatin1Char('_') + role + QLatin1Char('_') +
                         failed_api_tracker_detail::textOf(params, "UID") + QLatin1Char('_') + failed_api_tracker_detail::textOf(params, "action");
    // Stable across runs and builds (unlike qHash): the first 8 bytes of SHA-1 as an integer.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(digest[i]);
    return QString::number(qint64(v & 0x7fffffffffffffffULL));
}

QString FailedApiTracker::describe(const QString &endpoint) {
    static const QHash<QString, QString> table = {
        {"getUserMenu", "Menu"},
        {"getMenu", "Menu"},
        {"getAllMenus", "All Menus"},
        {"getChannels", "Schools/Channels"},
        {"getChildrenDetails", "Children Details"},
        {"getLearnersChannels", "Learner Channels"},
        {"getLearnersTimeTable", "Timetable"},
        {"getAllDiscipline", "Discipline"},
        {"getClassesTeacher", "Classes"},
        {"fetchClassesTypes", "Class Types"},
        {"getNotifications", "Notifications"},
        {"getDashboardData", "Dashboard"},
        {"getNews", "News"},
        {"getEvents", "Events"},
        {"getAttendance", "Attendance"},
        {"getHomework", "Homework"},
        {"getAssessments", "Assessments"},
        {"getMarks", "Marks"},
        {"marketplace_getProducts", "Shop Products"},
        {"marketplace_getCategories", "Shop Categories"},
    };
    return table.value(endpoint, endpoint);
}

void FailedApiTracker::setUserKeyProvider(std::function<QString()> provider) { failed_api_tracker_detail::userKeyProvider() = std::move(provider); }

QString FailedApiTracker::currentUserKey() {
    if (failed_api_tracker_detail::userKeyProvider())
        return failed_api_tracker_detail::userKeyProvider()();
    const QString token = HttpService::instance().sessionToken();
    if (token.isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

void FailedApiTracker::onInit() { loadFromStorage(); }

void FailedApiTracker::loadFromStorage() {
    QList<FailedApiCall> list;
    try {
        const Json stored = KvStore::instance().value(QString::fromLatin1(kStorageKey));
        if (stored.is_string() && !stored.get_ref<const std::string &>().empty()) {
            const Json arr = parseJson(QByteArray::fromStdString(stored.get<std::string>()));
            if (!arr.is_array())
                throw std::runtime_error("not a list");
            for (const auto &item : arr) {
                FailedApiCall c = FailedApiCall::fromJson(item);
                // An older version kept some writes whose names read like reads: never replayed.
                if (BackendActions::isReplayableRead(c.endpoint))
                    list.append(std::move(c));
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Failed-call list unreadable, starting empty: ") + QString::fromUtf8(e.what()));
        list.clear();
    }
    failedCalls.set(list);
}

void FailedApiTracker::save() {
    Json arr = Json::array();
    for (const auto &c : failedCalls.get())
        arr.push_back(c.toJson());
    KvStore::instance().setString(QString::fromLatin1(kStorageKey), dumpJsonText(arr)); // a failed save is ignored
}

void FailedApiTracker::trackFailedCall(const QString &endpoint, const QString &errorMessage, const Json &params,
                                       const std::optional<QString> &description, const std::optional<QString> &school) {
    // Only reads are replayed: a write may have been carried out before its call failed.
    if (!BackendActions::isReplayableRead(endpoint))
        return;
    const QString id = callId(endpoint, params);
    const QString owner = currentUserKey();
    const QString at = school.value_or(SentFor::now().school);
    const auto &list = failedCalls.get();
    const bool exists = std::any_of(list.begin(), list.end(),
                                    [&](const FailedApiCall &c) { return c.id == id && c.owner == owner && c.school == at; });
    if (!exists) {
        // The same call left by another session is never replayed here: this session's takes its
        // place. This user's of another school stays for that school.
        const auto replaced = [&](const FailedApiCall &c) { return c.id == id && (c.owner != owner || c.school == at); };
        if (std::any_of(list.begin(), list.end(), replaced))
            failedCalls.mutate([&](QList<FailedApiCall> &l) { l.removeIf(replaced); });
        FailedApiCall c;
        c.id = id;
        c.endpoint = endpoint;
        c.params = failed_api_tracker_detail::keptParams(params);
        c.failedAt = Clock::now();
        c.errorMessage = failed_api_tracker_detail::keptError(HttpService::maskSecrets(errorMessage));
        c.description = description ? *description : describe(endpoint);
        c.owner = owner;
        c.school = at;
        failedCalls.mutate([&](QList<FailedApiCall> &l) { l.append(c); });
    }
    save();
}

bool FailedApiTracker::isHere(const FailedApiCall &c, const QString &me) {
    // An entry made with no school selected is the user's wherever they are.
    return c.owner == me && (c.school.isEmpty() || c.school == SentFor::now().school);
}

int FailedApiTracker::failedCount() const {
    const QString me = currentUserKey();
    const auto &list = failedCalls.get();
    return int(std::count_if(list.begin(), list.end(), [&me](const FailedApiCall &c) { return isHere(c, me); }));
}

void FailedApiTracker::removeCall(const QString &id) {
    // A read's identity does not name the school it went out for: another school's entry of the
    // same identity waits for that school, and another session's is dropped by the next replay.
    const QString me = currentUserKey();
    failedCalls.mutate([&](QList<FailedApiCall> &l) { l.removeIf([&](const FailedApiCall &c) { return c.id == id && isHere(c, me); }); });
    save();
}

void FailedApiTracker::removeEntry(const FailedApiCall &entry) {
    failedCalls.mutate([&](QList<FailedApiCall> &l) { l.removeIf([&](const FailedApiCall &c) { return sameEntry(c, entry); }); });
    save();
}

bool FailedApiTracker::sameEntry(const FailedApiCall &a, const FailedApiCall &b) {
    return a.id == b.id && a.owner == b.owner && a.school == b.school;
}

void FailedApiTracker::clearAll() {
    failedCalls.set({});
    KvStore::instance().remove(QString::fromLatin1(kStorageKey));
}

void FailedApiTracker::registerRetryHandler(const QString &endpoint, RetryHandler handler) {
    m_handlers.insert(endpoint, std::move(handler));
}

QCoro::Task<FailedApiTracker::Replay> FailedApiTracker::defaultRetry(FailedApiCall call) {
    CallOptions o;
    o.showLoadingIndicator = false;
    const GatewayReply r = co_await HttpService::instance().send(call.params, call.endpoint, o);
    // A refusal reaches the success callback too, but nothing was loaded.
    if (r.refused())
        co_return Replay::Refused;
    co_return r.delivered() ? Replay::Loaded : Replay::Failed;
}

void FailedApiTracker::countRefusal(const FailedApiCall &entry) {
    failedCalls.mutate([&](QList<FailedApiCall> &l) {
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (!sameEntry(l[i], entry))
                continue;
            if (++l[i].retryCount >= kMaxRefusedReplays)
                l.removeAt(i);
            break;
        }
    });
    save();
}

QCoro::Task<Json> FailedApiTracker::retryAllFailedCalls() {
    if (isRetrying.get())
        co_return Json{{"success", false}, {"message", "Retry already in progress"}};
    if (!hasFailedCalls())
        co_return Json{{"success", true}, {"message", "No failed calls to retry"}, {"retried", 0}};
    isRetrying.set(true);
    QPointer<FailedApiTracker> alive(this);
    const bool connected = co_await HttpService::isInternetConneced();
    if (!connected) {
        if (!alive)
            co_return Json{{"success", false}, {"message", "No internet connection"}};
        isRetrying.set(false);
        lastRetryMessage.set(QStringLiteral("No internet connection"));
        co_return Json{{"success", false}, {"message", "No internet connection"}};
    }
    // Entries of another session's user are never replayed under this one: they are dropped.
    const QString me = currentUserKey();
    const auto foreign = [&me](const FailedApiCall &c) { return c.owner != me; };
    if (std::any_of(failedCalls.get().begin(), failedCalls.get().end(), foreign)) {
        failedCalls.mutate([&](QList<FailedApiCall> &l) { l.removeIf(foreign); });
        save();
    }

    // Only the selected school's: another school's are replayed when it is selected again.
    const SentFor here = SentFor::now();
    QList<FailedApiCall> snapshot;
    for (const auto &c : failedCalls.get())
        if (isHere(c, me))
            snapshot.append(c);
    QList<FailedApiCall> succeeded;
    Json errors = Json::array();
    int failed = 0;
    for (const auto &c : snapshot) {
        // Signed out, another user signed in or another school chosen while the replay ran: the
        // rest were that session's (or school's) reads, and are not sent under the next one.
        if (currentUserKey() != me || !here.unchanged()) {
            isRetrying.set(false);
            lastRetryMessage.set(QStringLiteral("Retry interrupted"));
            co_return Json{{"success", false}, {"message", "Retry interrupted"}};
        }
        bool ok = false;
        bool refused = false;
        try {
            auto handler = m_handlers.value(c.endpoint);
            if (handler) {
                ok = co_await handler();
            } else {
                const Replay replay = co_await defaultRetry(c);
                ok = replay == Replay::Loaded;
                refused = replay == Replay::Refused;
            }
            if (!ok)
                errors.push_back(c.label() + QStringLiteral(": Failed to load"));
        } catch (const std::exception &e) {
            ok = false;
            errors.push_back(c.label() + QStringLiteral(": ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
        }
        if (!alive)
            co_return Json{{"success", false}, {"message", "Retry interrupted"}};
        if (ok)
            succeeded << c;
        else
            ++failed;
        if (refused)
            countRefusal(c);
    }
    // Each entry by its school and owner too: the same read of another school is still to load there.
    for (const auto &c : succeeded)
        removeEntry(c);
    const int n = int(succeeded.size());
    isRetrying.set(false);
    const QString message = n == 0 ? QStringLiteral("Failed to load data")
                                   : QStringLiteral("Loaded ") + QString::number(n) + QStringLiteral(" item") +
                                         (n >= 2 ? QStringLiteral("s") : QString());
    lastRetryMessage.set(message);
    co_return Json{{"success", failed == 0}, {"message", message},   {"retried", n + failed},
                   {"succeeded", n},         {"failed", failed},     {"errors", errors}};
}
