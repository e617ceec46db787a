/*
 * Carries the chat's room, message, attachment and moderation calls to the gateway and turns
 * replies into records, maps or outcome structs. List reads share readMembers, which keeps "no
 * answer" apart from "none". Several actions come in pairs: the fuller coroutine makes the call
 * and tells a lost reply from a refusal, and the short one awaits it and keeps a single field.
 * Sending and uploading bypass the offline queue, while reports and decisions may wait in it. No
 * state is kept between calls.
 */
#include "services/chat/chat_service.h"

#include "core/clock.h"
#include "core/console.h"
#include "core/json_items.h"
#include "models/record_fields.h"
#include "utils/http_service.h"
#include "utils/network/base64_field.h"
#include "utils/off_thread_reader.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace chat_service_detail {

// A message and its attachment count as sent only when the backend took them: a copy kept by the
// offline queue would show as delivered with a made-up id, so these calls are never queued and
// fail offline, leaving the message to be retried.
CallOptions sendingCall(CallOptions o) {
    // Works on a copy of the options and changes this one alone, so the reply kind the caller
    // chose still holds.
    o.bypassOfflineQueue = true;
    return o;
}

QString failureText(const GatewayReply &r) {
    // The gateway's error goes before the refusal, and the fixed text comes last, so the result is
    // never empty.
    if (!r.error.isEmpty())
        return r.error;
    if (!r.refusal.isEmpty())
        return r.refusal;
    return QStringLiteral("Request refused");
}

// A list under `key` of a reply map, read strictly: one unreadable item fails the answer, as
// a reader error inside the success handler fails the call.
template <class T, class Read>
std::optional<QList<T>> readMembers(const GatewayReply &r, const char *key, const QString &label, Read read) {
    // `read` turns one item into a record and may throw; that is how it reports an item it cannot
    // read. Each early return below means "no answer", so callers can keep what they already show
    // instead of clearing it.
    if (!r.delivered()) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": ") + r.error);
        return std::nullopt;
    }
    // A refusal is no answer either: callers show it as an empty list, but it is not stored as the
    // rooms the user has, nor taken for a room the backend said was empty.
    if (r.refused()) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": ") + r.refusal);
        return std::nullopt;
    }
    if (!r.value.is_object()) {
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": the reply is not a map"));
        return std::nullopt;
    }
    const Json &list = TypeUtil::field(r.value, key);
    QList<T> out;
    // When the gateway has read the list apart, the key may well be missing from the map, so its
    // absence counts only without r.list.
    if (!r.list && list.is_null()) {
        // Without the list only the backend's "success" says there are none: a map without it
        // (an error such as {"error": ...} at status 200) is no answer.
        if (!r.confirmed()) {
            Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": the reply has no ") + QString::fromLatin1(key));
            return std::nullopt;
        }
        return out;
    }
    try {
        if (r.list) {
            // Read apart by the gateway (a call made with listApart = key).
            out.reserve(qsizetype(r.list->size()));
            r.list->forEach([&out, &read](const Json &item) { out.append(read(item)); });
        } else {
            // A value of the wrong kind, such as {"rooms": {}}, takes the same way out as a bad
            // item: the throw lands in the catch below.
            if (!list.is_array())
                throw RecordError(std::string(key) + " is not a list");
            out.reserve(qsizetype(list.size()));
            for (const Json &item : list)
                out.append(read(item));
        }
    } catch (const std::exception &e) {
        // The records already in `out` are given up here; a partial list would look complete to
        // the caller.
        Console::line(QStringLiteral("❌ ") + label + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    Console::line(QStringLiteral("✅ ") + label + QStringLiteral(": ") + QString::number(out.size()));
    return out;
}
} // namespace chat_service_detail

QString ChatService::fileExtension(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "photo.tar.gz" gives "gz" and "photo." gives an empty text. A name without a dot comes back
    // whole: "README" gives "README".
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

// {4, 7} becomes "4,7", without the spaces and brackets that ChatDNDService::daysText writes. An
// empty list would give an empty text, so postMessage tests for that before calling.
QString ChatService::joinIds(const QList<int> &ids) {
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

QCoro::Task<std::optional<QList<ChatRoomModel>>> ChatService::getRooms(int userId, std::optional<int> schoolId) {
    Json params{{"user_id", QString::number(userId)}};
    // Without a school the key is left out entirely; no placeholder id is sent.
    if (schoolId)
        params["school_id"] = QString::number(*schoolId);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_getRooms"),
                                                                 ServiceHelpers::wholeReply(ValueKind::Map));
    auto rooms = chat_service_detail::readMembers<ChatRoomModel>(r, "rooms", QStringLiteral("getRooms"),
                                                                 [](const Json &j) { return ChatRoomModel::fromJson(j); });
    // Rooms are compared by id alone, so two entries with one id count as repeated even if their
    // names differ. With no answer there is nothing to go through, and the empty optional is
    // passed on.
    if (rooms)
        ServiceHelpers::dropRepeated(*rooms, [](const ChatRoomModel &room) { return qint64(room.roomId); });
    co_return rooms;
}

QCoro::Task<std::optional<QList<ChatMessageModel>>> ChatService::getMessages(int roomId, int userId,
                                                                           std::optional<qint64> sinceMessageId,
                                                                           std::optional<qint64> beforeMessageId) {
    Json params{{"room_id", QString::number(roomId)}, {"user_id", QString::number(userId)}};
    // The two bounds are independent: either, both or neither may be sent. With neither, the
    // request carries only the room, the user and the page size.
    if (sinceMessageId)
        params["since_message_id"] = QString::number(*sinceMessageId);
    if (beforeMessageId)
        params["before_message_id"] = QString::number(*beforeMessageId);
    params["limit"] = QString::number(kPageSize);
    // The messages are read one at a time into records, without a tree of them all.
    CallOptions options = ServiceHelpers::wholeReply(ValueKind::Map);
    // The same key is given to readMembers and looked up for the item count below. All three must
    // agree, or the list read apart would not be the one that is meant.
    options.listApart = QByteArrayLiteral("messages");
    // Not const, unlike the other replies in this class, because it is moved into the reader at
    // the end.
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_getMessages"),
                                                           std::move(options));
    // The count is only logged; the returned messages do not carry it.
    if (r.delivered() && r.value.is_object() && r.value.contains("unread_count"))
        Console::line(QStringLiteral("getMessages unread_count: ") + TypeUtil::textForm(r.value["unread_count"]));
    // Captures the user id by value and nothing by reference, because it may run on the worker. It
    // takes the reply as a parameter for the same reason: by then the local `r` has been moved
    // from.
    const auto readMessages = [userId](const GatewayReply &reply) {
        auto messages = chat_service_detail::readMembers<ChatMessageModel>(
            reply, "messages", QStringLiteral("getMessages"), [userId](const Json &j) { return ChatMessageModel::fromJson(j, userId); });
        if (messages)
            ServiceHelpers::dropRepeated(*messages, [](const ChatMessageModel &m) { return m.messageId; });
        return messages;
    };
    // A long history is built into records on the worker, the repeated messages dropped there too
    // (the items read apart are shared, the reply moved, neither copied). Its length is the list's
    // wherever it came: read apart, or left in the reply's map when the gateway could not keep it
    // apart (the key sent twice, a body only the slower parser reads).
    const Json &inReply = TypeUtil::field(r.value, "messages");
    // Has to be worked out before the move below, since `inReply` can refer into r.value. With 50
    // items read apart this is 50, and with no list in either place it is 0.
    const size_t items = r.list ? r.list->size() : inReply.is_array() ? inReply.size() : 0;
    co_return co_await OffThreadReader::read(std::move(r), items, readMessages);
}

QCoro::Task<std::optional<Json>> ChatService::sendMessage(ChatSendRequest q) {
    Sent sent;
    // Keeps the reply and drops the flag, so an empty result covers both a refusal and a message
    // that may have arrived. To decide on a retry, call postMessage.
    sent = co_await postMessage(std::move(q));
    co_return sent.reply;
}

QCoro::Task<ChatService::Sent> ChatService::postMessage(ChatSendRequest q) {
    Json params{{"room_id", QString::number(q.roomId)},
                {"sender_id", QString::number(q.senderId)},
                {"sender_type", q.senderType},
                {"message_text", q.messageText}};
    // An empty list is treated like a missing one, here and for the recipients. The attachment
    // texts are different: they are sent whenever they are set, even if empty.
    if (q.mentionedUsers && !q.mentionedUsers->isEmpty())
        params["mentioned_users"] = joinIds(*q.mentionedUsers);
    if (q.replyToMessageId)
        params["reply_to_message_id"] = QString::number(*q.replyToMessageId);
    if (q.attachmentData)
        params["attachment_data"] = *q.attachmentData;
    if (q.attachmentType)
        params["attachment_type"] = *q.attachmentType;
    if (q.attachmentName)
        params["attachment_name"] = *q.attachmentName;
    if (q.recipientLearners && !q.recipientLearners->isEmpty())
        params["recipient_learners"] = joinIds(*q.recipientLearners);
    if (q.schoolId)
        params["school_id"] = QString::number(*q.schoolId);
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_sendMessage"), chat_service_detail::sendingCall(ServiceHelpers::wholeReply(ValueKind::Map)));
    // Tests confirmed() and not confirmedOrQueued(), in keeping with sendingCall: only a message
    // the backend took counts as sent. A confirmation without a map fails too, as the map is what
    // the caller gets.
    if (!r.confirmed() || !r.value.is_object()) {
        Console::line(QStringLiteral("❌ sendMessage: ") + chat_service_detail::failureText(r));
        // The flag is true only when nothing was delivered and the gateway cannot say what became
        // of the call; a refusal leaves it false.
        co_return Sent{std::nullopt, !r.delivered() && r.outcomeUnknown};
    }
    Console::line(QStringLiteral("✅ sendMessage: ") + TypeUtil::textForm(TypeUtil::field(r.value, "message_id")));
    co_return Sent{r.value, false};
}

QCoro::Task<Json> ChatService::uploadAttachment(PickedFile file, int roomId) {
    // An empty file is answered at once, without encoding or a call.
    if (file.bytes.isEmpty())
        co_return Json{{"success", false}, {"message", "File data not available"}};
    // The bytes are moved into the encoder and must not be read afterwards. The name and the size
    // are fields of their own and stay usable for the parameters below.
    std::string data = co_await Base64Field::encode(std::move(file.bytes));
    Json params{{"room_id", QString::number(roomId)},
                {"file_data", nullptr},
                {"file_name", file.name},
                {"file_size", QString::number(file.size)},
                {"file_extension", fileExtension(file.name)}};
    params["file_data"] = std::move(data); // once every key is there (see Base64Field)
    // Makes sure that no raw bytes are held through the send beside their encoded text.
    file.bytes.clear();
    CallOptions options;
    options.kind = ValueKind::Map;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_uploadAttachment"),
                                                                 chat_service_detail::sendingCall(options));
    // Failures come back as a map with "success" and "message", not as an empty optional as in
    // sendMessage, so the caller reads one shape either way.
    if (!r.confirmed())
        co_return Json{{"success", false}, {"message", chat_service_detail::failureText(r)}};
    if (r.value.is_object() && TypeUtil::isTrue(TypeUtil::field(r.value, "success"))) {
        Console::line(QStringLiteral("✅ uploadAttachment: ") + TypeUtil::textForm(TypeUtil::field(r.value, "file_url")));
        co_return r.value;
    }
    co_return r.value;
}

QCoro::Task<std::optional<Json>> ChatService::createDirectChat(int userId, int teacherId, int schoolId,
                                                               std::optional<int> learnerId) {
    // Returns the room map or nothing. A queued request and a lost reply both look like a failure
    // here; openDirectChat has a flag for each.
    DirectChat chat;
    chat = co_await openDirectChat(userId, teacherId, schoolId, learnerId);
    co_return chat.result;
}

QCoro::Task<ChatService::DirectChat> ChatService::openDirectChat(int userId, int teacherId, int schoolId,
                                                                 std::optional<int> learnerId) {
    Json params{{"user_id", QString::number(userId)},
                {"teacher_id", QString::number(teacherId)},
                {"school_id", QString::number(schoolId)}};
    if (learnerId)
        params["learner_id"] = QString::number(*learnerId);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_createDirectChat"),
                                                                 ServiceHelpers::wholeReply(ValueKind::Map));
    const Json &data = TypeUtil::field(r.value, "data");
    // The room below is built from "data", so a confirmed reply in which it is missing or not a
    // map is a failure as well.
    if (!r.confirmed() || !r.value.is_object() || !data.is_object()) {
        const Json &message = TypeUtil::field(r.value, "message");
        Console::line(QStringLiteral("❌ createDirectChat failed: ") +
                      (r.delivered() ? (message.is_null() ? QStringLiteral("Unknown error") : TypeUtil::textForm(message))
                                     : r.error));
        // A queued request ends here too, with no room but its flag set: the room's id comes from
        // the backend's reply, and there is none yet.
        co_return DirectChat{std::nullopt, !r.delivered() && r.outcomeUnknown, r.kind == GatewayReply::Kind::Queued};
    }
    // Only the id and the name come from the reply. The rest are starting values for a new private
    // room, with nothing unread and notifications on, and "created_at" is the time by Clock, not
    // one the backend sent.
    Json room{{"room_id", TypeUtil::field(data, "room_id")},
              {"room_name", TypeUtil::field(data, "room_name")},
              {"room_type", "private"},
              {"is_private", true},
              {"is_moderator", false},
              {"requires_moderation", false},
              {"notifications_enabled", true},
              {"unread_count", 0},
              {"has_unread", false},
              {"created_at", Clock::now().toString(Qt::ISODateWithMs)}};
    Json out{{"success", true},
             {"room", std::move(room)},
             {"is_new", TypeUtil::field(data, "is_new")},
             {"message", TypeUtil::field(r.value, "message")}};
    // The id is read through `out` because `room` was moved into it above.
    Console::line(QStringLiteral("✅ createDirectChat: room ") + TypeUtil::textForm(out["room"]["room_id"]));
    co_return DirectChat{std::move(out), false};
}

QCoro::Task<std::optional<Json>> ChatService::mergeDuplicateRooms(std::optional<bool> dryRun, int schoolId) {
    Merged merged;
    // Keeps the reply map alone; mergeRooms also says whether a lost merge may have taken place.
    merged = co_await mergeRooms(dryRun, schoolId);
    co_return merged.reply;
}

QCoro::Task<ChatService::Merged> ChatService::mergeRooms(std::optional<bool> dryRun, int schoolId) {
    // No value means a real merge, not a trial: a caller who only wants the counts has to pass
    // true.
    const bool dry = dryRun.value_or(false);
    Json params{{"school_id", QString::number(schoolId)}};
    if (dry)
        params["dry_run"] = "1";
    // A dry run only counts the duplicates and is asked for now: kept offline, it would wait among
    // the user's unsent changes and go to the school later, when nobody reads its answer.
    CallOptions options = ServiceHelpers::wholeReply(ValueKind::Map);
    options.bypassOfflineQueue = dry;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_mergeDuplicateRooms"),
                                                                 std::move(options));
    // Looser than postMessage: any delivered reply that is not a refusal is accepted, without
    // asking for an explicit confirmation.
    if (!r.delivered() || r.refused()) {
        Console::line(QStringLiteral("❌ mergeDuplicateRooms: ") + chat_service_detail::failureText(r));
        co_return Merged{std::nullopt, !r.delivered() && r.outcomeUnknown};
    }
    // A body that is no map becomes an empty one, so the caller gets a map whenever the call was
    // answered.
    Json out = r.value.is_object() ? r.value : Json::object();
    Console::line(QStringLiteral("mergeDuplicateRooms mode: ") + (dry ? QStringLiteral("dry run") : QStringLiteral("live")));
    const Json &debug = TypeUtil::field(out, "debug");
    if (debug.is_array())
        for (const Json &line : debug)
            Console::line(QStringLiteral("  ") + TypeUtil::textForm(line));
    const Json &data = TypeUtil::field(out, "data");
    Console::line(QStringLiteral("duplicate_groups_found: ") + TypeUtil::textForm(TypeUtil::field(data, "duplicate_groups_found")) +
                  QStringLiteral(", rooms_merged: ") + TypeUtil::textForm(TypeUtil::field(data, "rooms_merged")));
    // `debug` and `data` can refer into `out`, so it is moved only after their last use.
    co_return Merged{std::move(out), false};
}

QCoro::Task<std::optional<Json>> ChatService::getOrCreateClassRoom(QString classId, int schoolId,
                                                                   std::optional<int> teacherUserId) {
    Json params{{"school_id", QString::number(schoolId)}, {"class_id", classId}};
    if (teacherUserId)
        params["teacher_uid"] = QString::number(*teacherUserId);
    // Sent on every call and not offered as a parameter, so no caller can ask for the room without
    // it.
    params["auto_add_members"] = "1";
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_getOrCreateClassRoom"), ServiceHelpers::wholeReply(ValueKind::Map));
    // Only delivery, refusal and the kind of the body are tested. A "success" of false inside the
    // map reaches the caller, who has to look at it.
    if (!r.delivered() || r.refused() || !r.value.is_object()) {
        Console::line(QStringLiteral("❌ getOrCreateClassRoom: ") + chat_service_detail::failureText(r));
        co_return std::nullopt;
    }
    co_return r.value;
}

QCoro::Task<bool> ChatService::reportMessage(qint64 messageId, int reportedBy) {
    Reported reported;
    // True also covers a report that is only queued; report tells the two apart.
    reported = co_await report(messageId, reportedBy);
    co_return reported.ok;
}

QCoro::Task<ChatService::Reported> ChatService::report(qint64 messageId, int reportedBy) {
    // Reason and details are fixed texts, so reports made here differ only in the message and the
    // reporter.
    Json params{{"message_id", QString::number(messageId)},
                {"reported_by", QString::number(reportedBy)},
                {"report_reason", "inappropriate"},
                {"report_details", "User reported as inappropriate"}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_reportMessage"),
                                                                 ServiceHelpers::wholeReply(ValueKind::Map));
    // Unlike a message, a report may wait in the offline queue, and a queued one counts as taken.
    if (!r.confirmedOrQueued()) {
        Console::line(QStringLiteral("❌ reportMessage: ") + chat_service_detail::failureText(r));
        // True when the refused reply has a "desc" that is more than blanks, the text the gateway
        // shows by itself; "  " trims to nothing and gives false. The screen can use it to avoid
        // showing the reason twice.
        const bool told = r.refused() && !TypeUtil::textForm(TypeUtil::field(r.refusedReply, "desc")).trimmed().isEmpty();
        co_return Reported{false, !r.delivered() && r.outcomeUnknown, told};
    }
    Console::line(QStringLiteral("✅ reportMessage: ") + TypeUtil::textForm(TypeUtil::field(r.value, "report_id")));
    // Filled in by name so that the flags for a lost reply and a shown refusal keep their
    // defaults.
    Reported taken;
    taken.ok = true;
    taken.queued = r.kind == GatewayReply::Kind::Queued;
    co_return taken;
}

QCoro::Task<std::optional<QList<ChatRoomModerationStats>>> ChatService::getRoomModerationStats(int moderatorId) {
    Json params{{"moderator_id", QString::number(moderatorId)}};
    // There is no operation of its own for the figures: they come with the pending messages, under
    // "room_stats". Neither a room nor a limit is sent, unlike in getPendingMessages below.
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_getPendingMessages"), ServiceHelpers::wholeReply(ValueKind::Map));
    co_return chat_service_detail::readMembers<ChatRoomModerationStats>(
        r, "room_stats", QStringLiteral("getRoomModerationStats"),
        [](const Json &j) { return ChatRoomModerationStats::fromJson(j); });
}

QCoro::Task<std::optional<QList<ChatPendingMessageModel>>> ChatService::getPendingMessages(int moderatorId,
                                                                                           std::optional<int> roomId) {
    Json params{{"moderator_id", QString::number(moderatorId)}};
    // Without a room the key is left out, and the request is bound only by the moderator and the
    // page size.
    if (roomId)
        params["room_id"] = QString::number(*roomId);
    params["limit"] = QString::number(kPageSize);
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("chat_getPendingMessages"), ServiceHelpers::wholeReply(ValueKind::Map));
    // The total is only logged, so a caller cannot learn from the returned list whether more
    // messages are waiting than the limit let through.
    if (r.delivered() && r.value.is_object() && r.value.contains("total_pending"))
        Console::line(QStringLiteral("total_pending: ") + TypeUtil::textForm(r.value["total_pending"]));
    co_return chat_service_detail::readMembers<ChatPendingMessageModel>(
        r, "pending_messages", QStringLiteral("getPendingMessages"),
        [](const Json &j) { return ChatPendingMessageModel::fromJson(j); });
}

QCoro::Task<bool> ChatService::moderateMessage(bool approve, qint64 messageId, int moderatorId,
                                               std::optional<QString> reason) {
    // Keeps only ok: true may mean queued, and false may hide a decision that was taken without a
    // reply; decide has a flag for each.
    Decided d;
    d = co_await decide(approve, messageId, moderatorId, std::move(reason));
    co_return d.ok;
}

QCoro::Task<ChatService::Decided> ChatService::decide(bool approve, qint64 messageId, int moderatorId,
                                                      std::optional<QString> reason) {
    Json params{{"message_id", QString::number(messageId)},
                {"moderator_id", QString::number(moderatorId)},
                {"action", approve ? "approve" : "reject"}};
    // A reason is sent whenever there is one, with an approval as well as with a rejection.
    if (reason)
        params["reason"] = *reason;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("chat_moderateMessage"),
                                                                 ServiceHelpers::wholeReply(ValueKind::Map));
    // A decision may be queued offline, so both a confirmed and a queued one pass; anything else
    // is a failure, with the flag telling whether it may still have been taken.
    if (!r.confirmedOrQueued()) {
        Console::line(QStringLiteral("❌ moderateMessage: ") + chat_service_detail::failureText(r));
        co_return Decided{false, !r.delivered() && r.outcomeUnknown};
    }
    Console::line(QStringLiteral("✅ moderateMessage: ") + (approve ? QStringLiteral("approved") : QStringLiteral("rejected")));
    // Confirmed gives true, false, false and queued gives true, false, true. The log line above
    // reads the same for both, so only `queued` shows that the backend does not have the decision
    // yet.
    co_return Decided{true, false, r.kind == GatewayReply::Kind::Queued};
}
