#include "models/chat/pending_message_model.h"

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"

const RecordFields<PendingMessageModel> &PendingMessageModel::fields() {
    using M = PendingMessageModel;
    static const RecordFields<M> table("PendingMessageModel", NotAMap::Throw, {
        {"pending_id", ChatRecordRules::strictInt<M, &M::pendingId>, ChatRecordRules::written<M, int, &M::pendingId>, {.absent = ""}},
        {"sender_id", ChatRecordRules::strictInt<M, &M::senderId>, ChatRecordRules::written<M, int, &M::senderId>, {.absent = ""}},
        {"sender_name", &M::senderName, As::Text},
        {"sender_role", &M::senderRole, As::Text},
        {"message_text", &M::messageText, As::Text},
        {"media_url", &M::mediaUrl, As::Text},
        {"media_type", &M::mediaType, As::Text},
        {"status", &M::status, As::Text},
        {"created_at", ChatRecordRules::strictDate<M, &M::createdAt>, ChatRecordRules::written<M, QDateTime, &M::createdAt>},
        {"reviewed_at", ChatRecordRules::strictOptionalDate<M, &M::reviewedAt>, ChatRecordRules::written<M, std::optional<QDateTime>, &M::reviewedAt>},
        {"review_action", &M::reviewAction, As::Text},
        {"time_ago", &M::timeAgo, As::Text},
    });
    return table;
}

PendingMessageModel PendingMessageModel::fromJson(const Json &j) {
    PendingMessageModel m = fields().read(j);
    if (!m.createdAt.isValid())
        m.createdAt = Clock::now();
    return m;
}

Json PendingMessageModel::toJson() const { return fields().write(*this); }

QString PendingMessageModel::roleDisplayName() const {
    const QString r = senderRole.toLower();
    if (r == QLatin1String("parent"))
        return QStringLiteral("Parent");
    if (r == QLatin1String("learner"))
        return QStringLiteral("Learner");
    if (r == QLatin1String("teacher"))
        return QStringLiteral("Teacher");
    return senderRole;
}
