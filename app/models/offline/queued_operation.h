#pragma once
// One backend write made while the backend was out of reach, waiting in the offline write queue.
// Stored in the box database under type id 100: a field-count byte, then per field its index byte
// and its value in the box database's value encoding. The field order is a stored format.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/json.h"

struct QueuedOperation {
    static constexpr int kTypeId = 100;
    static constexpr int kFieldCount = 14;

    QString id;                // 0: random UUID
    QString endpoint;          // 1: action name
    QString method;            // 2: "POST" or "GET"
    Json params = Json::object(); // 3: the parameters sent again at replay (never a secret)
    QDateTime clientTimestamp; // 4
    int retryCount = 0;        // 5
    QString status = QStringLiteral("pending"); // 6: "pending", "processing" or "failed"
    QString errorMessage;      // 7: null when empty
    int priority = 2;          // 8: lower replays first
    QString dependsOn;         // 9: null when empty
    QDateTime queuedAt;        // 10
    QDateTime lastAttemptAt;   // 11: null when invalid
    QString schoolId;          // 12: null when empty
    QString userId;            // 13: null when empty

    Json toJson() const;
    QString toString() const; // diagnostics

    // The adapter's byte form. decode throws BoxError ("Not enough bytes available." for data
    // that ends early) or std::runtime_error for a field of the wrong kind.
    static QByteArray encode(const QueuedOperation &op);
    static QueuedOperation decode(const QByteArray &data);
    // How many records the calling thread has encoded or decoded so far: a record may hold a file's
    // text of megabytes, which the window's thread leaves to workers (tests check it does).
    static quint64 codedOnThisThread();
    // Registers the adapter under type id 100 unless one is registered already.
    static void registerAdapter();
};
