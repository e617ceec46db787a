/*
 * Maps a chat room and its nested newest message to and from JSON, and derives the name and icon
 * to show for it. The field table handles the flat values, while two small helpers pass
 * last_message on to ChatMessagePreview's own conversion.
 */
#include "models/chat/chat_room_model.h"

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"

namespace chat_room_model_detail {
// The preview's own rules apply, including its fallback time; a value that is not a map throws
// RecordError from here.
void readLastMessage(const Json &v, ChatRoomModel &r) { r.lastMessage = ChatMessagePreview::fromJson(v); }
// A room without a newest message writes JSON null for this key.
Json writeLastMessage(const ChatRoomModel &r) { return r.lastMessage ? r.lastMessage->toJson() : Json(); }
} // namespace chat_room_model_detail

const RecordFields<ChatRoomModel> &ChatRoomModel::fields() {
    using M = ChatRoomModel;
    static const RecordFields<M> table("ChatRoomModel", NotAMap::Throw, {
        {"room_id", &M::roomId, As::Int},
        {"room_name", &M::roomName, As::Text},
        {"room_description", &M::roomDescription, As::Text},
        {"room_type", &M::roomType, As::Text},
        {"school_id", &M::schoolId, As::IntElseAbsent},
        {"class_id", &M::classId, As::Text},
        {"grade", &M::grade, As::Text},
        {"is_private", &M::isPrivate, As::One},
        {"is_moderator", &M::isModerator, As::One},
        {"requires_moderation", &M::requiresModeration, As::One},
        {"notifications_enabled", &M::notificationsEnabled, As::One},
        {"unread_count", &M::unreadCount, As::Int},
        {"has_unread", &M::hasUnread, As::One},
        {"pending_moderation_count", &M::pendingModerationCount, As::IntElseAbsent},
        {"created_at", ChatRecordRules::looseDate<M, &M::createdAt>, ChatRecordRules::written<M, QDateTime, &M::createdAt>},
        {"last_message", chat_room_model_detail::readLastMessage, chat_room_model_detail::writeLastMessage},
    });
    return table;
}

ChatRoomModel ChatRoomModel::fromJson(const Json &j) {
    ChatRoomModel r = fields().read(j);
    if (!r.createdAt.isValid())
        r.createdAt = Clock::now();
    return r;
}

Json ChatRoomModel::toJson() const { return fields().write(*this); }

// A private room's name holds two sides around "↔", and the second is shown up to its first "-":
// "Parent A ↔ Teacher B - Grade 5" becomes "Teacher B". This looks only at position, not at who
// the current user is.
QString ChatRoomModel::getDisplayName() const {
    if (!isPrivate)
        return roomName;
    const QStringList parts = roomName.split(QStringLiteral("↔"));
    // Without the arrow, split() returns a single part and at(1) would be out of range, so the
    // full name is used.
    if (parts.size() < 2)
        return roomName;
    const QString second = parts.at(1);
    const qsizetype dash = second.indexOf(QLatin1Char('-'));
    return (dash < 0 ? second : second.left(dash)).trimmed();
}

// Matches the type exactly, with no lowercasing; an unknown type gets the loudspeaker.
QString ChatRoomModel::getRoomIcon() const {
    if (roomType == QLatin1String("class"))
        return QStringLiteral("🏫");
    if (roomType == QLatin1String("grade"))
        return QStringLiteral("📚");
    if (roomType == QLatin1String("subject"))
        return QStringLiteral("📖");
    if (roomType == QLatin1String("school_wide"))
        return QStringLiteral("🏛️");
    if (roomType == QLatin1String("private"))
        return QStringLiteral("💬");
    return QStringLiteral("📢");
}
