/*
 * Turns room messages into JSON and back, and builds the local ones shown while a send is running.
 * A single field table drives both directions; fromJson() then adds what the table can't know,
 * namely the fallback time and whether the current user is the sender. storedAlike() compares the
 * same stored fields without producing JSON, so it has to follow the table. A local message starts
 * in createOptimistic() and, if the send fails, is replaced by the result of copyWith().
 */
#include "models/chat/chat_message_model.h"

#include <QTimeZone>

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace chat_message_model_detail {
// A list: each item's whole number (0 when it is none), keeping those above 0; anything else: none.
void readMentions(const Json &v, ChatMessageModel &m) {
    // Cleared before the type check, so a value that is not a list gives an empty result whatever
    // the record held.
    m.mentionedUsers.clear();
    if (!v.is_array())
        return;
    for (const Json &item : v) {
        bool ok = false;
        // Going through text accepts both 7 and "7". A number too large for int makes toInt()
        // report failure and is dropped. Order and duplicates survive: ["7", 0, -2, "x", 7] gives
        // 7, 7.
        const int n = TypeUtil::textForm(item).trimmed().toInt(&ok);
        if (ok && n > 0)
            m.mentionedUsers.append(n);
    }
}
Json writeMentions(const ChatMessageModel &m) {
    // Starting from an explicit array makes an empty list come out as []; a default Json would
    // stay null.
    Json a = Json::array();
    for (int n : m.mentionedUsers)
        a.push_back(n);
    return a;
}
} // namespace chat_message_model_detail

const RecordFields<ChatMessageModel> &ChatMessageModel::fields() {
    using M = ChatMessageModel;
    // isMine, isSending and isFailed have no row, which is what keeps them out of the JSON. The
    // message id has a 64-bit reader because a local id in milliseconds does not fit an int.
    static const RecordFields<M> table("ChatMessageModel", NotAMap::Throw, {
        {"message_id", ChatRecordRules::whole<M, &M::messageId>, ChatRecordRules::written<M, qint64, &M::messageId>},
        {"sender_id", &M::senderId, As::Int},
        {"sender_name", &M::senderName, As::Text},
        {"sender_type", &M::senderType, As::Text},
        {"message_text", &M::messageText, As::Text},
        {"has_attachment", &M::hasAttachment, As::One},
        {"attachment_url", &M::attachmentUrl, As::Text},
        {"attachment_type", &M::attachmentType, As::Text},
        {"attachment_name", &M::attachmentName, As::Text},
        {"mentioned_users", chat_message_model_detail::readMentions, chat_message_model_detail::writeMentions},
        {"reply_to_message_id", &M::replyToMessageId, As::IntElseAbsent},
        {"moderation_status", &M::moderationStatus, As::Text},
        {"is_edited", &M::isEdited, As::One},
        {"edited_at", ChatRecordRules::looseOptionalDate<M, &M::editedAt>, ChatRecordRules::written<M, std::optional<QDateTime>, &M::editedAt>},
        {"created_at", ChatRecordRules::looseDate<M, &M::createdAt>, ChatRecordRules::writtenTime<M, &M::createdAt>},
    });
    return table;
}

ChatMessageModel ChatMessageModel::fromJson(const Json &j, int currentUserId) {
    ChatMessageModel m = fields().read(j);
    if (!m.createdAt.isValid())
        m.createdAt = Clock::now();
    // Has to follow the read, since it depends on the senderId just filled in.
    m.isMine = m.senderId == currentUserId;
    return m;
}

Json ChatMessageModel::toJson() const { return fields().write(*this); }

namespace chat_message_model_detail {
// Qt's == treats a null and an empty QString as equal, so nullness is compared separately.
bool sameText(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }
bool sameTime(const QDateTime &a, const QDateTime &b) {
    // Two unset times count as the same; one unset and one set do not.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // The same moment written in the same zone (the local zone is fixed for the run).
    if (a.timeSpec() != b.timeSpec() || a != b)
        return false;
    switch (a.timeSpec()) {
    case Qt::OffsetFromUTC:
        return a.offsetFromUtc() == b.offsetFromUtc();
    case Qt::TimeZone:
        return a.timeZone() == b.timeZone();
    default:
        return true;
    }
}
} // namespace chat_message_model_detail

bool ChatMessageModel::storedAlike(const ChatMessageModel &o) const {
    using namespace chat_message_model_detail;
    // Presence of editedAt is compared before either side is dereferenced, so by the time
    // sameTime() runs both hold a value. The local state flags are left out on purpose of the
    // comparison: they are not stored.
    return messageId == o.messageId && senderId == o.senderId && sameText(senderName, o.senderName) &&
           sameText(senderType, o.senderType) && sameText(messageText, o.messageText) && hasAttachment == o.hasAttachment &&
           sameText(attachmentUrl, o.attachmentUrl) && sameText(attachmentType, o.attachmentType) &&
           sameText(attachmentName, o.attachmentName) && mentionedUsers == o.mentionedUsers &&
           replyToMessageId == o.replyToMessageId && sameText(moderationStatus, o.moderationStatus) && isEdited == o.isEdited &&
           editedAt.has_value() == o.editedAt.has_value() && (!editedAt || sameTime(*editedAt, *o.editedAt)) &&
           sameTime(createdAt, o.createdAt);
}

// The attachment fields keep their defaults, so a local message shows none.
ChatMessageModel ChatMessageModel::createOptimistic(std::optional<QList<int>> mentionedUsers, const QString &messageText,
                                                    std::optional<qint64> replyToMessageId, int senderId,
                                                    const QString &senderName, const QString &senderType) {
    ChatMessageModel m;
    m.messageId = Clock::nowMs();
    m.senderId = senderId;
    m.senderName = senderName;
    m.senderType = senderType;
    m.messageText = messageText;
    m.replyToMessageId = replyToMessageId;
    m.mentionedUsers = mentionedUsers.value_or(QList<int>());
    // Mirrors moderation locally: a parent's message starts as pending, any other sender type as
    // approved.
    m.moderationStatus = senderType == QLatin1String("parent") ? QStringLiteral("pending") : QStringLiteral("approved");
    m.createdAt = Clock::now();
    m.isMine = true;
    m.isSending = true;
    return m;
}

// The original is left untouched and the copy keeps its messageId, so it still stands for the same
// local message.
ChatMessageModel ChatMessageModel::copyWith() const {
    ChatMessageModel m = *this;
    m.isSending = false;
    m.isFailed = true;
    return m;
}

QString ChatMessageModel::getAttachmentIcon() const {
    if (!hasAttachment)
        return QStringLiteral("");
    // Lowercased so that "JPG" matches "jpg". The match is on the whole text: "image/png" equals
    // none of the entries and gets the paperclip, as does an absent type.
    const QString t = attachmentType.toLower();
    if (t == QLatin1String("image") || t == QLatin1String("jpg") || t == QLatin1String("jpeg") ||
        t == QLatin1String("png") || t == QLatin1String("gif"))
        return QStringLiteral("🖼️");
    if (t == QLatin1String("pdf"))
        return QStringLiteral("📄");
    if (t == QLatin1String("doc") || t == QLatin1String("docx"))
        return QStringLiteral("📝");
    if (t == QLatin1String("xls") || t == QLatin1String("xlsx"))
        return QStringLiteral("📊");
    return QStringLiteral("📎");
}
