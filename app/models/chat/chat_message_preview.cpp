/*
 * Reads and writes the short form of a message through one field table; ChatRoomModel uses it for
 * its last_message value.
 */
#include "models/chat/chat_message_preview.h"

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"

const RecordFields<ChatMessagePreview> &ChatMessagePreview::fields() {
    using M = ChatMessagePreview;
    // time_ago is carried as text and not worked out from created_at, so the two are independent
    // after reading.
    static const RecordFields<M> table("ChatMessagePreview", NotAMap::Throw, {
        {"message_id", ChatRecordRules::whole<M, &M::messageId>, ChatRecordRules::written<M, qint64, &M::messageId>},
        {"message_text", &M::messageText, As::Text},
        {"sender_id", &M::senderId, As::Int},
        {"sender_name", &M::senderName, As::Text},
        {"created_at", ChatRecordRules::looseDate<M, &M::createdAt>, ChatRecordRules::written<M, QDateTime, &M::createdAt>},
        {"time_ago", &M::timeAgo, As::Text},
    });
    return table;
}

ChatMessagePreview ChatMessagePreview::fromJson(const Json &j) {
    ChatMessagePreview p = fields().read(j);
    // looseDate leaves the time invalid when the text does not parse, so this covers both a
    // missing and an unreadable value.
    if (!p.createdAt.isValid())
        p.createdAt = Clock::now();
    return p;
}

Json ChatMessagePreview::toJson() const { return fields().write(*this); }
