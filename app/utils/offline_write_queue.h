#pragma once
// What the gateway needs of the offline write queue: the financial check and queueing one
// write. The queue registers itself with setInstance(); without one, offline writes fail
// with "Failed to save offline: ...".
#include <QDateTime>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string_view>

#include "core/json.h"

// Raised for a money-moving action while offline; never stored.
class OfflineFinancialOperationException : public std::runtime_error {
public:
    OfflineFinancialOperationException() : std::runtime_error(kMessage) {}
    static constexpr const char *kMessage =
        "This action requires an internet connection. Please connect to the internet and try again.";
};

// Raised for a write that carries a one-time code or PIN while offline: the code is not written
// to disk, and would be stale by the time of a replay.
class OfflineCodeOperationException : public std::runtime_error {
public:
    OfflineCodeOperationException() : std::runtime_error(OfflineFinancialOperationException::kMessage) {}
};

// Raised for a write that carries a password, a key or a token of its own while offline: stored
// without it the write would go out incomplete, and with it the secret would be on disk.
class OfflineSecretOperationException : public std::runtime_error {
public:
    OfflineSecretOperationException() : std::runtime_error(OfflineFinancialOperationException::kMessage) {}
};

class IOfflineWriteQueue {
public:
    virtual ~IOfflineWriteQueue() = default;
    virtual bool isFinancialOperation(const QString &endpoint) const { return isFinancialEndpoint(endpoint); }
    // The id of the queued record (or of the pending duplicate it was folded into). Throws
    // OfflineFinancialOperationException for a financial endpoint, other exceptions on storage errors.
    virtual QCoro::Task<QString> queueOperation(QString endpoint, QString method, Json params, int priority,
                                                QString schoolId, QString userId) = 0;
    // The values of `field` (as text) in the signed-in user's writes to `endpoint` that the queue
    // still holds unsent: waiting, or failed and not discarded. A screen keeps the items decided
    // by such a write marked as waiting, without their decision buttons, until the write has gone.
    virtual QSet<QString> unsentValues(const QString &endpoint, std::string_view field) const {
        (void)endpoint;
        (void)field;
        return {};
    }
    // The same of the registered queue; empty without one.
    static QSet<QString> unsentValuesOf(const QString &endpoint, std::string_view field);
    // A write of the signed-in user went out at `sentAt` (not through the queue) and the backend
    // confirmed it: an older change of the same record the queue still holds would undo it if
    // sent later, so the queue keeps such a change back for the user.
    virtual void deliveredOnline(const QString &endpoint, const Json &params, const QDateTime &sentAt) {
        (void)endpoint;
        (void)params;
        (void)sentAt;
    }

    // The shared rule: the endpoint, lower-cased, contains a financial word, or it is a money
    // write of the gateway's table (utils/backend_actions).
    static bool isFinancialEndpoint(const QString &endpoint);
    // Whether the parameters carry a one-time code or PIN (a non-empty value under such a key, at
    // any depth): such a write is never queued.
    static bool carriesOneTimeCode(const Json &params);
    // Whether the parameters carry a secret (a non-empty value under a secret name, at any depth,
    // SecretMask::isSecretKey) other than the session token the gateway puts in the top-level
    // "token" field, and the write's own "idempotency_key": such a write is never queued.
    static bool carriesSecret(const Json &params, const QString &sessionToken);
    // Whether a field name names a secret for the rule above.
    static bool isSecretName(const QString &name);

    static void setInstance(IOfflineWriteQueue *queue); // not owned; null removes it
    static IOfflineWriteQueue *instance();
};
