/*
 * Maps a message awaiting moderation to and from JSON with one field table, and words its waiting
 * time for display.
 */
#include "models/chat/chat_pending_message_model.h"

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"

const RecordFields<ChatPendingMessageModel> &ChatPendingMessageModel::fields() {
    using M = ChatPendingMessageModel;
    // Only the message id uses the 64-bit reader; the room and sender ids are plain ints. The
    // waiting time arrives as a number of minutes and is not derived from created_at.
    static const RecordFields<M> table("ChatPendingMessageModel", NotAMap::Throw, {
        {"message_id", ChatRecordRules::whole<M, &M::messageId>, ChatRecordRules::written<M, qint64, &M::messageId>},
        {"room_id", &M::roomId, As::Int},
        {"room_name", &M::roomName, As::Text},
        {"class_id", &M::classId, As::Text},
        {"sender_id", &M::senderId, As::Int},
        {"sender_name", &M::senderName, As::Text},
        {"message_text", &M::messageText, As::Text},
        {"has_attachment", &M::hasAttachment, As::One},
        {"attachment_url", &M::attachmentUrl, As::Text},
        {"attachment_type", &M::attachmentType, As::Text},
        {"attachment_name", &M::attachmentName, As::Text},
        {"created_at", ChatRecordRules::looseDate<M, &M::createdAt>, ChatRecordRules::written<M, QDateTime, &M::createdAt>},
        {"waiting_time_minutes", &M::waitingTimeMinutes, As::Int},
    });
    return table;
}

ChatPendingMessageModel ChatPendingMessageModel::fromJson(const Json &j) {
    ChatPendingMessageModel m = fields().read(j);
    // An unreadable time does not fail the record; it becomes the moment of reading.
    if (!m.createdAt.isValid())
        m.createdAt = Clock::now();
    return m;
}

Json ChatPendingMessageModel::toJson() const { return fields().write(*this); }

// Zero and negative minutes are caught first, so "0 mins" can't appear.
QString ChatPendingMessageModel::getWaitingTimeText() const {
    const int n = waitingTimeMinutes;
    if (n < 1)
        return QStringLiteral("Just now");
    if (n < 60)
        return QString::number(n) + QStringLiteral(" min") + (n == 1 ? QString() : QStringLiteral("s")) +
               QStringLiteral(" ago");
    // Integer division drops the remaining minutes: 60 to 119 give "1 hour ago" and 120 gives "2
    // hours ago". There is no step for days, so 1440 reads "24 hours ago".
    const int h = n / 60;
    return QString::number(h) + QStringLiteral(" hour") + (h == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" ago");
}
