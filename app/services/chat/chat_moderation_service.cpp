/*
 * Carries held messages, moderation decisions, block checks and reports to the gateway and reduces
 * each reply to a list, a map or a few flags. List reads go through strictList, which gives
 * nothing when there was no real answer; moderateMessage and createPrivateChat go through
 * decision, which puts failures into the same kind of map as a reply. Submissions and report
 * resolutions give flags, of which the bool forms keep only ok. Nothing is remembered between
 * calls.
 */
#include "services/chat/chat_moderation_service.h"

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace chat_moderation_service_detail {
// Asks for a map and leaves the other options at their defaults. The submission and the report
// resolution use it, and both read "success" from the value that comes back.
CallOptions dataReply() {
    CallOptions o;
    o.kind = ValueKind::Map;
    return o;
}

// The base of each failure map in decision, which adds "outcome_unknown" or "message_shown" as
// further keys where they apply.
Json failed(const QString &message) { return Json{{"success", false}, {"message", message}}; }

// The reply map of a decision, or the failure map. A decision that went out and got no reply in
// time may have been taken: its map says so ("outcome_unknown" true, `noReply` as its message).
Json decision(const GatewayReply &r, const QString &label, const QString &noReply) {
    // The tests go from the outside in: no delivery, then a refusal, then a body of the wrong
    // kind. Only a reply that passes all three is handed on, and it goes as it came, even if its
    // own "success" is false, so callers still have to read that key.
    if (!r.delivered()) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": ") + r.error);
        // Sorted out before the plain failure so that the caller is not invited to repeat
        // something that may be done: the map becomes {"success": false, "message": noReply,
        // "outcome_unknown": true}.
        if (r.outcomeUnknown) {
            Json out = failed(noReply);
            out["outcome_unknown"] = true;
            return out;
        }
        return failed(ReplyText::failureText(r)); // the gateway's own text is for the console above
    }
    if (r.refused()) {
        // A refusal without a text still gets a message, so the screen has something to show.
        Json out = failed(r.refusal.isEmpty() ? QStringLiteral("Request refused") : r.refusal);
        // The gateway has shown the reason already (its "desc" toast): the screen need not say it again.
        if (ReplyText::refusalShown(r))
            out["message_shown"] = true;
        return out;
    }
    // Callers look up keys in the result, so a delivered list or bare text is turned into a
    // failure map here.
    if (!r.value.is_object())
        return failed(QStringLiteral("Invalid response"));
    Console::line(QStringLiteral("✅ ") + label + QStringLiteral(": ") + TypeUtil::textForm(TypeUtil::field(r.value, "success")));
    return r.value;
}

// The strict list under `key` of a confirmed reply; one bad item fails the whole list.
template <class T>
std::optional<QList<T>> strictList(const GatewayReply &r, const char *key, const QString &label) {
    // Nothing means "no answer" and an empty list means "confirmed, there are none". Code that
    // must not mistake a lost connection for an empty queue has to keep the optional, as
    // readPendingMessages and getReports do.
    if (!r.delivered()) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": ") + r.error);
        return std::nullopt;
    }
    // A refusal (an expired session, a backend error) is no answer, not a list of none.
    if (r.refused()) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": refused: ") + r.refusal);
        return std::nullopt;
    }
    // Only the backend's "success" says the list is the school's: a reply without it (an error
    // such as {"error": ...} at status 200, a body that is no map) is no answer either. Confirmed
    // without the list, or with none in its place, there are none.
    if (!r.value.is_object() || !TypeUtil::isTrue(TypeUtil::field(r.value, "success"))) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": the reply does not say it succeeded"));
        return std::nullopt;
    }
    // {"success": true} alone ends as an empty list at the null test below; a value that is there
    // goes to the strict reader.
    const Json &list = TypeUtil::field(r.value, key);
    if (list.is_null())
        return QList<T>();
    // A bad item throws out of readList, and the items read before it are lost with it: three good
    // reports and one bad give nothing, not three.
    try {
        return readList<T>(list, label, OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
} // namespace chat_moderation_service_detail

QCoro::Task<bool> ChatModerationService::submitPendingMessage(QString messageText, int roomId, int schoolId, int senderId,
                                                              QString senderName, QString senderRole) {
    // Keeps only ok, so a queued message counts as true and an unknown outcome as false. A caller
    // that may send again needs submitForApproval to tell a refusal from a lost reply.
    Submitted s;
    s = co_await submitForApproval(std::move(messageText), roomId, schoolId, senderId, std::move(senderName),
                                                   std::move(senderRole));
    co_return s.ok;
}

// The texts are taken by value because the coroutine is suspended during the send: a reference
// could outlive the caller's string.
QCoro::Task<ChatModerationService::Submitted> ChatModerationService::submitForApproval(QString messageText, int roomId, int schoolId,
                                                                                      int senderId, QString senderName,
                                                                                      QString senderRole) {
    Json params{{"room_id", QString::number(roomId)},   {"sender_id", QString::number(senderId)},
                {"sender_name", senderName},            {"sender_role", senderRole},
                {"message_text", messageText},          {"school_id", QString::number(schoolId)}};
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_submitPendingMessage"), chat_moderation_service_detail::dataReply());
    // The gateway's confirmation is not enough: the value must be a map with a true "success" as
    // well. A delivered {"success": false} is a plain failure, with the outcome known.
    const bool ok = r.confirmedOrQueued() && r.value.is_object() &&
                    TypeUtil::isTrue(TypeUtil::field(r.value, "success"));
    Console::line(QStringLiteral("submitPendingMessage: ") + (ok ? QStringLiteral("submitted") : QStringLiteral("failed ") + r.error));
    // `outcomeUnknown` needs !ok and `queued` needs ok, so the two are never set together: no
    // reply in time gives false, true, false, and a message kept offline gives true, false, true.
    co_return Submitted{ok, !ok && !r.delivered() && r.outcomeUnknown, ok && r.kind == GatewayReply::Kind::Queued};
}

QCoro::Task<QList<PendingMessageModel>> ChatModerationService::getPendingMessages(int roomId, int schoolId, int teacherId) {
    const auto list = co_await readPendingMessages(roomId, schoolId, teacherId);
    // Folds "no answer" into an empty list; use readPendingMessages where the difference matters.
    co_return list.value_or(QList<PendingMessageModel>());
}

// ChatService::getPendingMessages sends the same operation, but with "moderator_id" in place of
// "teacher_id", and reads the items into another record type. A change to the operation's
// parameters or its "pending_messages" key touches both.
QCoro::Task<std::optional<QList<PendingMessageModel>>> ChatModerationService::readPendingMessages(int roomId, int schoolId,
                                                                                                 int teacherId) {
    Json params{{"room_id", QString::number(roomId)},
                {"teacher_id", QString::number(teacherId)},
                {"school_id", QString::number(schoolId)},
                {"status", "pending"}};
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_getPendingMessages"), ServiceHelpers::wholeReply(ValueKind::Map));
    co_return chat_moderation_service_detail::strictList<PendingMessageModel>(r, "pending_messages",
                                                                              QStringLiteral("getPendingMessages"));
}

QCoro::Task<Json> ChatModerationService::moderateMessage(QString action, int pendingId, std::optional<QString> reportReason,
                                                         int schoolId, int teacherId, QString teacherName) {
    // The action goes out as given, with no check here. ChatService::decide uses the same
    // operation name with "message_id" and the words "approve" and "reject", so the two sets of
    // parameters must not be mixed.
    Json params{{"pending_id", QString::number(pendingId)},
                {"action", action},
                {"teacher_id", QString::number(teacherId)},
                {"teacher_name", teacherName}};
    // Only a missing reason leaves the key out; an empty text is still sent.
    if (reportReason)
        params["report_reason"] = *reportReason;
    params["school_id"] = QString::number(schoolId);
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_moderateMessage"), ServiceHelpers::wholeReply(ValueKind::Map));
    co_return chat_moderation_service_detail::decision(
        r, QStringLiteral("moderateMessage"),
        QStringLiteral("No reply came in time: the decision may have been taken. Please check the held messages before deciding again."));
}

QCoro::Task<Json> ChatModerationService::createPrivateChat(int otherUserId, QString otherUserName, QString otherUserRole,
                                                           int parentRoomId, int pendingId, int schoolId, int teacherId,
                                                           QString teacherName) {
    Json params{{"pending_id", QString::number(pendingId)},
                {"teacher_id", QString::number(teacherId)},
                {"teacher_name", teacherName},
                {"parent_room_id", QString::number(parentRoomId)},
                {"other_user_id", QString::number(otherUserId)},
                {"other_user_name", otherUserName},
                {"other_user_role", otherUserRole},
                {"school_id", QString::number(schoolId)}};
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_createPrivateChat"), ServiceHelpers::wholeReply(ValueKind::Map));
    // The result has the same shapes as that of moderateMessage, so one handler can serve both.
    // Only the no-reply text differs, because here it is a chat that may exist already.
    co_return chat_moderation_service_detail::decision(
        r, QStringLiteral("createPrivateChat"),
        QStringLiteral("No reply came in time: the private chat may have been created. Please check the held messages before "
                       "trying again."));
}

QCoro::Task<BlockStatus> ChatModerationService::checkIfBlocked(int roomId, int schoolId, int userId) {
    Json params{{"user_id", QString::number(userId)},
                {"room_id", QString::number(roomId)},
                {"school_id", QString::number(schoolId)}};
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_checkIfBlocked"), ServiceHelpers::wholeReply(ValueKind::Map));
    // The untouched default, not blocked and without details, is the answer to a failed, refused
    // or malformed reply. The caller therefore cannot tell "not blocked" from "could not be
    // asked".
    BlockStatus out;
    if (!r.delivered() || r.refused() || !r.value.is_object())
        co_return out;
    // The details are read before the flag, so details that cannot be read discard the whole
    // answer and the result is "not blocked". The catch returns a fresh status and not `out`,
    // which may be half filled by then.
    try {
        const Json &details = TypeUtil::field(r.value, "block_details");
        // Details and flag are read independently: details can come back beside a false flag, so
        // callers should decide by isBlocked.
        if (!details.is_null())
            out.blockDetails = BlockDetailsModel::fromJson(details);
        // A block the backend sends as 1 or "1" blocks as true does.
        out.isBlocked = TypeUtil::toBool(TypeUtil::field(r.value, "is_blocked"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ checkIfBlocked: ") + QString::fromUtf8(e.what()));
        co_return BlockStatus();
    }
    Console::line(QStringLiteral("checkIfBlocked: ") + (out.isBlocked ? QStringLiteral("blocked") : QStringLiteral("not blocked")));
    co_return out;
}

QCoro::Task<std::optional<QList<ReportModel>>> ChatModerationService::getReports(int schoolId, QString status) {
    // One request for the first 100 reports and no further page; a school with 130 matching
    // reports gets 100 of them.
    Json params{{"school_id", QString::number(schoolId)}, {"status", status}, {"limit", "100"}, {"offset", "0"}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_getReports"),
                                                                 ServiceHelpers::wholeReply(ValueKind::Map));
    co_return chat_moderation_service_detail::strictList<ReportModel>(r, "reports", QStringLiteral("getReports"));
}

QCoro::Task<bool> ChatModerationService::resolveReport(QString action, int adminId, int reportId, QString resolutionNotes,
                                                       int schoolId, bool unblockUser) {
    // Drops the reasons for a failure, and true can also mean that the resolution is only queued;
    // resolveReportOutcome tells these apart.
    Resolved r;
    r = co_await resolveReportOutcome(std::move(action), adminId, reportId, std::move(resolutionNotes), schoolId, unblockUser);
    co_return r.ok;
}

QCoro::Task<ChatModerationService::Resolved> ChatModerationService::resolveReportOutcome(QString action, int adminId, int reportId,
                                                                                        QString resolutionNotes, int schoolId,
                                                                                        bool unblockUser) {
    // Truth values have no common text form in these calls: "unblock_user" travels as "true" or
    // "false", "enabled" in the quiet hours as "1" or "0". Each operation has to keep its own.
    Json params{{"report_id", QString::number(reportId)},
                {"admin_id", QString::number(adminId)},
                {"action", action},
                {"resolution_notes", resolutionNotes},
                {"unblock_user", unblockUser ? "true" : "false"},
                {"school_id", QString::number(schoolId)}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_resolveReport"),
                                                                 chat_moderation_service_detail::dataReply());
    // The same three conditions as in submitForApproval: taken or queued, a map, and a true
    // "success" in it.
    const bool ok = r.confirmedOrQueued() && r.value.is_object() &&
                    TypeUtil::isTrue(TypeUtil::field(r.value, "success"));
    Console::line(QStringLiteral("resolveReport: ") + (ok ? QStringLiteral("resolved") : QStringLiteral("failed")));
    // The last flag is set only on failure. A refusal already shown to the user gives false,
    // false, false, true, and the screen can then stay silent; a lost reply sets only
    // outcomeUnknown.
    co_return Resolved{ok, !ok && !r.delivered() && r.outcomeUnknown, ok && r.kind == GatewayReply::Kind::Queued,
                       !ok && ReplyText::refusalShown(r)};
}
