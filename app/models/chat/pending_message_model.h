#pragma once
// A message of one room held for a moderator's decision. Ids must be whole numbers: a record
// without them fails to read (and with it the whole reply).
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct PendingMessageModel {
    int pendingId = 0;
    int senderId = 0;
    QString senderName = QStringLiteral("");
    QString senderRole = QStringLiteral("parent"); // parent, learner, teacher
    QString messageText = QStringLiteral("");
    QString mediaUrl;  // null when absent
    QString mediaType;
    QString status = QStringLiteral("pending");
    QDateTime createdAt; // now when absent
    std::optional<QDateTime> reviewedAt;
    QString reviewAction;
    QString timeAgo = QStringLiteral("");

    static const RecordFields<PendingMessageModel> &fields();
    // Throws RecordError on a missing or non-numeric id or a date that does not parse.
    static PendingMessageModel fromJson(const Json &j);
    Json toJson() const; // twelve keys

    QString roleDisplayName() const; // "Parent", "Learner", "Teacher", else the role as it came
    bool hasMedia() const { return !mediaUrl.isEmpty(); }
};
