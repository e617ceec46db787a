#pragma once
// One held-back message in the moderator's queue across rooms.
#include <QDateTime>
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct ChatPendingMessageModel {
    qint64 messageId = 0;
    int roomId = 0;
    QString roomName = QStringLiteral("");
    QString classId; // null when absent
    int senderId = 0;
    QString senderName = QStringLiteral("Unknown");
    QString messageText = QStringLiteral("");
    bool hasAttachment = false;
    QString attachmentUrl;
    QString attachmentType;
    QString attachmentName;
    QDateTime createdAt; // now when the text does not parse
    int waitingTimeMinutes = 0;

    static const RecordFields<ChatPendingMessageModel> &fields();
    static ChatPendingMessageModel fromJson(const Json &j);
    Json toJson() const; // thirteen keys
    // "Just now", "1 min ago", "59 mins ago", "1 hour ago", "2 hours ago".
    QString getWaitingTimeText() const;
};
