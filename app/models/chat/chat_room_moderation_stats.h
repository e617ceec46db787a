#pragma once
// The moderation figures of one room.
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct ChatRoomModerationStats {
    int roomId = 0;
    QString roomName = QStringLiteral("");
    int pendingCount = 0;
    int oldestPendingMinutes = 0;

    static const RecordFields<ChatRoomModerationStats> &fields();
    static ChatRoomModerationStats fromJson(const Json &j);
    Json toJson() const; // four keys
};
