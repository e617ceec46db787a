#pragma once
// One message of the open room, with the local sending state the conversation shows. A local
// message made while a send is under way carries the send time in milliseconds as its id.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ChatMessageModel {
    qint64 messageId = 0;
    int senderId = 0;
    QString senderName = QStringLiteral("Unknown");
    QString senderType = QStringLiteral("parent"); // admin, teacher, parent (system)
    QString messageText = QStringLiteral("");
    bool hasAttachment = false;
    QString attachmentUrl;  // null when absent
    QString attachmentType; // as a rule the file extension, or "image"
    QString attachmentName;
    QList<int> mentionedUsers;
    std::optional<qint64> replyToMessageId;
    QString moderationStatus = QStringLiteral("pending"); // pending, approved, rejected
    bool isEdited = false;
    std::optional<QDateTime> editedAt;
    QDateTime createdAt; // now when the text does not parse

    // Local state, never read from or written to JSON.
    bool isMine = false;
    bool isSending = false;
    bool isFailed = false;

    static const RecordFields<ChatMessageModel> &fields();
    // `currentUserId` decides isMine. Throws RecordError when the value is not a map.
    static ChatMessageModel fromJson(const Json &j, int currentUserId);
    Json toJson() const; // fifteen keys
    // Whether toJson() of both is the same (null and empty texts told apart, times with their
    // zone): a message written before need not be written again. A new stored key belongs here too.
    bool storedAlike(const ChatMessageModel &o) const;

    // The local message shown while a send is under way.
    static ChatMessageModel createOptimistic(std::optional<QList<int>> mentionedUsers, const QString &messageText,
                                             std::optional<qint64> replyToMessageId, int senderId,
                                             const QString &senderName, const QString &senderType);
    // The failed copy: not sending, failed.
    ChatMessageModel copyWith() const;

    bool isPending() const { return moderationStatus == QLatin1String("pending"); }
    bool isRejected() const { return moderationStatus == QLatin1String("rejected"); }
    QString getAttachmentIcon() const;
};

// Every member moves by its bytes: a room's growing list of messages grows without moving each one.
Q_DECLARE_TYPEINFO(ChatMessageModel, Q_RELOCATABLE_TYPE);
