#pragma once
// Read calls that failed for a technical reason, kept (across restarts) for a replay on request.
// Only reads by their name (utils/backend_actions) are kept; writes never are.
// Entries belong to the user whose session made them and the school selected when the read went
// out: the bar counts, and a replay sends, only the current user's entries of the selected school
// (another school's wait until it is selected again), and sign-out clears the list.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"

struct FailedApiCall {
    QString id;
    QString endpoint;
    Json params = Json::object(); // without token or password entries
    QDateTime failedAt;
    QString errorMessage;
    std::optional<QString> description;
    int retryCount = 0; // replays the backend refused
    QString owner; // the session's user key at the time of failure
    QString school; // the school selected when the read went out; empty when none was

    Json toJson() const;
    static FailedApiCall fromJson(const Json &j); // throws on a missing or mistyped field
    QString label() const { return description.value_or(endpoint); }
};

class FailedApiTracker : public Controller {
    Q_OBJECT
public:
    using RetryHandler = std::function<QCoro::Task<bool>()>;
    static constexpr const char *kStorageKey = "failed_api_calls";
    // A replay the backend refuses ("success" false) leaves the entry failed; after this many
    // refused replays the entry is dropped, since asking again gets the same answer.
    static constexpr int kMaxRefusedReplays = 3;

    Rx<QList<FailedApiCall>> failedCalls;
    Rx<bool> isRetrying{false};
    Rx<QString> lastRetryMessage;


    // The identity of a call: endpoint, school, role, user and "action", hashed (shared rule).
    static QString callId(const QString &endpoint, const Json &params);
    static QString describe(const QString &endpoint);
    // Who the current session is, for keying entries (a digest, never the token itself).
    static void setUserKeyProvider(std::function<QString()> provider);
    static QString currentUserKey();

    // `school`: the school the read went out for (default: the one selected now).
    void trackFailedCall(const QString &endpoint, const QString &errorMessage, const Json &params,
                         const std::optional<QString> &description = std::nullopt,
                         const std::optional<QString> &school = std::nullopt);
    // The current session's entries of that identity at the selected school.
    void removeCall(const QString &id);
    void registerRetryHandler(const QString &endpoint, RetryHandler handler);
    QCoro::Task<Json> retryAllFailedCalls();
    // The current session's entries of the selected school: another session's are never replayed
    // here, and another school's only there, so they are not to be told of here.
    int failedCount() const;
    bool hasFailedCalls() const { return failedCount() > 0; }
    // Sign-out: forgets every entry (memory and storage).
    void clearAll();

    void onInit() override;

private:
    void loadFromStorage();
    void save();
    enum class Replay { Loaded, Failed, Refused };
    static QCoro::Task<Replay> defaultRetry(FailedApiCall call);
    // One more refused replay of an entry, dropping it at the limit.
    void countRefusal(const FailedApiCall &entry);
    // An entry is its identity, owner and school: two schools' (or users') reads can share an identity.
    static bool sameEntry(const FailedApiCall &a, const FailedApiCall &b);
    void removeEntry(const FailedApiCall &entry);
    // Whether an entry is the current user's (`me`) at the selected school.
    static bool isHere(const FailedApiCall &c, const QString &me);
    QHash<QString, RetryHandler> m_handlers;
};
