#pragma once
// A reported chat message and what became of it. Ids must be whole numbers: a record without
// them fails to read (and with it the whole reply).
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ReportModel {
    int reportId = 0;
    int roomId = 0;
    QString roomName = QStringLiteral("Unknown Room");
    std::optional<int> pendingMessageId;
    int reportedUserId = 0;
    QString reportedUserName = QStringLiteral("");
    QString reportedUserRole = QStringLiteral("parent");
    int reportedBy = 0;
    QString reportedByName = QStringLiteral("");
    QString reportReason = QStringLiteral("");
    QString messageText = QStringLiteral("");
    QString mediaUrl; // null when absent
    QString status = QStringLiteral("pending"); // pending, resolved, dismissed
    QDateTime createdAt;
    std::optional<QDateTime> resolvedAt;
    std::optional<int> resolvedBy;
    QString resolutionNotes; // null when absent
    int schoolId = 0;
    QString timeAgo = QStringLiteral("");

    static const RecordFields<ReportModel> &fields();
    static ReportModel fromJson(const Json &j);
    Json toJson() const; // nineteen keys

    bool isPending() const;
    bool isResolved() const; // resolved or dismissed
    QString statusDisplayName() const;
};
