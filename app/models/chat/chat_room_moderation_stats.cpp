#include "models/chat/chat_room_moderation_stats.h"

#include "models/record_fields.h"

const RecordFields<ChatRoomModerationStats> &ChatRoomModerationStats::fields() {
    using M = ChatRoomModerationStats;
    static const RecordFields<M> table("ChatRoomModerationStats", NotAMap::Throw, {
        {"room_id", &M::roomId, As::Int},
        {"room_name", &M::roomName, As::Text},
        {"pending_count", &M::pendingCount, As::Int},
        {"oldest_pending_minutes", &M::oldestPendingMinutes, As::Int},
    });
    return table;
}

ChatRoomModerationStats ChatRoomModerationStats::fromJson(const Json &j) { return fields().read(j); }
Json ChatRoomModerationStats::toJson() const { return fields().write(*this); }
