#pragma once
// The newest message of a room as the room list carries it.
#include <QDateTime>
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct ChatMessagePreview {
    qint64 messageId = 0;
    QString messageText = QStringLiteral("");
    int senderId = 0;
    QString senderName = QStringLiteral("Unknown");
    QDateTime createdAt;                 // now when the text does not parse
    QString timeAgo = QStringLiteral(""); // prepared by the backend

    static const RecordFields<ChatMessagePreview> &fields();
    // Throws RecordError when the value is not a map.
    static ChatMessagePreview fromJson(const Json &j);
    Json toJson() const; // six keys
};
