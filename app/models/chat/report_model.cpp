#include "models/chat/report_model.h"

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"

const RecordFields<ReportModel> &ReportModel::fields() {
    using M = ReportModel;
    static const RecordFields<M> table("ReportModel", NotAMap::Throw, {
        {"report_id", ChatRecordRules::strictInt<M, &M::reportId>, ChatRecordRules::written<M, int, &M::reportId>, {.absent = ""}},
        {"room_id", ChatRecordRules::strictInt<M, &M::roomId>, ChatRecordRules::written<M, int, &M::roomId>, {.absent = ""}},
        {"room_name", &M::roomName, As::Text},
        {"pending_message_id", ChatRecordRules::strictOptionalInt<M, &M::pendingMessageId>, ChatRecordRules::written<M, std::optional<int>, &M::pendingMessageId>},
        {"reported_user_id", ChatRecordRules::strictInt<M, &M::reportedUserId>, ChatRecordRules::written<M, int, &M::reportedUserId>, {.absent = ""}},
        {"reported_user_name", &M::reportedUserName, As::Text},
        {"reported_user_role", &M::reportedUserRole, As::Text},
        {"reported_by", ChatRecordRules::strictInt<M, &M::reportedBy>, ChatRecordRules::written<M, int, &M::reportedBy>, {.absent = ""}},
        {"reported_by_name", &M::reportedByName, As::Text},
        {"report_reason", &M::reportReason, As::Text},
        {"message_text", &M::messageText, As::Text},
        {"media_url", &M::mediaUrl, As::Text},
        {"status", &M::status, As::Text},
        {"created_at", ChatRecordRules::strictDate<M, &M::createdAt>, ChatRecordRules::written<M, QDateTime, &M::createdAt>},
        {"resolved_at", ChatRecordRules::strictOptionalDate<M, &M::resolvedAt>, ChatRecordRules::written<M, std::optional<QDateTime>, &M::resolvedAt>},
        {"resolved_by", ChatRecordRules::strictOptionalInt<M, &M::resolvedBy>, ChatRecordRules::written<M, std::optional<int>, &M::resolvedBy>},
        {"resolution_notes", &M::resolutionNotes, As::Text},
        {"school_id", ChatRecordRules::strictInt<M, &M::schoolId>, ChatRecordRules::written<M, int, &M::schoolId>, {.absent = ""}},
        {"time_ago", &M::timeAgo, As::Text},
    });
    return table;
}

ReportModel ReportModel::fromJson(const Json &j) {
    ReportModel r = fields().read(j);
    if (!r.createdAt.isValid())
        r.createdAt = Clock::now();
    return r;
}

Json ReportModel::toJson() const { return fields().write(*this); }

bool ReportModel::isPending() const { return status.toLower() == QLatin1String("pending"); }

bool ReportModel::isResolved() const {
    const QString s = status.toLower();
    return s == QLatin1String("resolved") || s == QLatin1String("dismissed");
}

QString ReportModel::statusDisplayName() const {
    const QString s = status.toLower();
    if (s == QLatin1String("pending"))
        return QStringLiteral("Pending Review");
    if (s == QLatin1String("resolved"))
        return QStringLiteral("Resolved");
    if (s == QLatin1String("dismissed"))
        return QStringLiteral("Dismissed");
    return status;
}
