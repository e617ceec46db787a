#pragma once
// One chat room of the user, with its newest message. Other subsystems build rooms with fromJson
// too (a class room, a private chat).
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/chat/chat_message_preview.h"

template <class T>
class RecordFields;

struct ChatRoomModel {
    int roomId = 0;
    QString roomName = QStringLiteral("");
    QString roomDescription;                     // null when absent
    QString roomType = QStringLiteral("custom"); // class, grade, subject, school_wide, private, custom...
    std::optional<int> schoolId;
    QString classId;                             // null when absent
    QString grade;                               // null when absent
    bool isPrivate = false;
    bool isModerator = false;
    bool requiresModeration = false;
    bool notificationsEnabled = false;
    int unreadCount = 0;
    bool hasUnread = false;
    std::optional<int> pendingModerationCount;
    QDateTime createdAt;                         // now when the text does not parse
    std::optional<ChatMessagePreview> lastMessage;

    static const RecordFields<ChatRoomModel> &fields();
    // Throws RecordError when the value, or a present "last_message", is not a map.
    static ChatRoomModel fromJson(const Json &j);
    Json toJson() const; // sixteen keys, "last_message" as a map or null

    // The name to show: a private room "Teacher A ↔ Parent B - Learner C" shows "Parent B".
    QString getDisplayName() const;
    // The icon text of the room type.
    QString getRoomIcon() const;
};
