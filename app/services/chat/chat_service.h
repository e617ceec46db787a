#pragma once
// The chat subsystem's backend client: one operation per action, every id sent as decimal text,
// lists of ids joined with ",". No operation throws; every failure becomes the failure result.
// Writes count only what the backend confirmed (or the offline queue took): a refusal is a failure.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/chat/chat_message_model.h"
#include "models/chat/chat_pending_message_model.h"
#include "models/chat/chat_room_model.h"
#include "models/chat/chat_room_moderation_stats.h"
#include "plugins/i_file_picker.h"

// What "chat_sendMessage" carries besides the room, sender and text.
struct ChatSendRequest {
    int roomId = 0;
    int senderId = 0;
    QString senderType;
    QString messageText;
    std::optional<QList<int>> mentionedUsers;
    std::optional<qint64> replyToMessageId;
    std::optional<QString> attachmentData; // the uploaded file's address
    std::optional<QString> attachmentType;
    std::optional<QString> attachmentName;
    std::optional<QList<int>> recipientLearners;
    std::optional<int> schoolId;
};

class ChatService {
public:
    static constexpr int kPageSize = 50; // messages per "chat_getMessages" reply at most
    // "chat_getRooms": the rooms in reply order; none when the call failed or a room is unreadable.
    static QCoro::Task<std::optional<QList<ChatRoomModel>>> getRooms(int userId, std::optional<int> schoolId);
    // "chat_getMessages": at most 50 messages, newest first; none when the call failed.
    static QCoro::Task<std::optional<QList<ChatMessageModel>>> getMessages(int roomId, int userId,
                                                                        std::optional<qint64> sinceMessageId = {},
                                                                        std::optional<qint64> beforeMessageId = {});
    // "chat_sendMessage": the reply map when the backend took the message (or it was queued offline).
    static QCoro::Task<std::optional<Json>> sendMessage(ChatSendRequest request);
    // The same, telling a message that was not taken from one that went out and got no reply in
    // time (`outcomeUnknown`: it may have been posted, so it is not to be sent again unchecked).
    struct Sent {
        std::optional<Json> reply;
        bool outcomeUnknown = false;
    };
    static QCoro::Task<Sent> postMessage(ChatSendRequest request);
    // "chat_uploadAttachment": the file as Base64 text. {"success": true, "file_url": ...} when
    // stored; {"success": false, "message": ...} otherwise (a file without bytes makes no call).
    static QCoro::Task<Json> uploadAttachment(PickedFile file, int roomId);
    // "chat_createDirectChat": {"success": true, "room": a private room map, "is_new", "message"}.
    // `userId` is the participant beside the teacher; `teacherId` is whatever the caller's own
    // contract names the teacher by.
    static QCoro::Task<std::optional<Json>> createDirectChat(int userId, int teacherId, int schoolId,
                                                             std::optional<int> learnerId = {});
    // The same, telling a chat that was not made from a request that went out and got no reply in
    // time (`outcomeUnknown`: the room may have been made, so the rooms are read rather than asked
    // for again), and one kept offline to be sent later (`queued`: no room yet to open).
    struct DirectChat {
        std::optional<Json> result;
        bool outcomeUnknown = false;
        bool queued = false;
    };
    static QCoro::Task<DirectChat> openDirectChat(int userId, int teacherId, int schoolId, std::optional<int> learnerId = {});
    // "chat_mergeDuplicateRooms": the reply map; none when the call failed or was refused.
    static QCoro::Task<std::optional<Json>> mergeDuplicateRooms(std::optional<bool> dryRun, int schoolId);
    // The same, telling a merge that was not made from one that went out and got no reply in time
    // (`outcomeUnknown`: the rooms may have been merged).
    struct Merged {
        std::optional<Json> reply;
        bool outcomeUnknown = false;
    };
    static QCoro::Task<Merged> mergeRooms(std::optional<bool> dryRun, int schoolId);
    // "chat_getOrCreateClassRoom": the reply map; none when the call failed or was refused.
    static QCoro::Task<std::optional<Json>> getOrCreateClassRoom(QString classId, int schoolId,
                                                                 std::optional<int> teacherUserId);
    // "chat_reportMessage" with the fixed reason: true when the backend took the report.
    static QCoro::Task<bool> reportMessage(qint64 messageId, int reportedBy);
    // The same, telling a report that was not taken from one that went out and got no reply in
    // time (`outcomeUnknown`: the backend may have it).
    struct Reported {
        bool ok = false;
        bool outcomeUnknown = false;
        bool told = false; // a refusal whose own words the gateway showed
        bool queued = false; // kept offline to be sent later: the backend does not have it yet
    };
    static QCoro::Task<Reported> report(qint64 messageId, int reportedBy);
    // "chat_getPendingMessages" for the per-room figures; none when the call failed.
    static QCoro::Task<std::optional<QList<ChatRoomModerationStats>>> getRoomModerationStats(int moderatorId);
    // "chat_getPendingMessages" for the queue; none when the call failed.
    static QCoro::Task<std::optional<QList<ChatPendingMessageModel>>> getPendingMessages(int moderatorId,
                                                                                         std::optional<int> roomId);
    // "chat_moderateMessage" approve/reject: true when the backend took the decision.
    static QCoro::Task<bool> moderateMessage(bool approve, qint64 messageId, int moderatorId,
                                             std::optional<QString> reason);
    // The same, telling a decision that was not taken from one that went out and got no reply in
    // time (`outcomeUnknown`: the backend may have taken it).
    struct Decided {
        bool ok = false;
        bool outcomeUnknown = false;
        bool queued = false; // kept offline to be sent later: the backend has not taken it yet
    };
    static QCoro::Task<Decided> decide(bool approve, qint64 messageId, int moderatorId, std::optional<QString> reason);

    // The part of a file name after its last "." (the whole name without one).
    static QString fileExtension(const QString &fileName);
    // Ids joined with ",".
    static QString joinIds(const QList<int> &ids);
};
