#pragma once
// Held messages, moderation decisions, blocks and reports. Every id travels as decimal text; no
// operation throws. A refusal or an unreadable reply is a failure; one unreadable report or held
// message fails the whole list.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/chat/block_details_model.h"
#include "models/chat/pending_message_model.h"
#include "models/chat/report_model.h"

struct BlockStatus {
    bool isBlocked = false;
    std::optional<BlockDetailsModel> blockDetails;
};

class ChatModerationService {
public:
    // "chat_submitPendingMessage": true when the backend took the message.
    static QCoro::Task<bool> submitPendingMessage(QString messageText, int roomId, int schoolId, int senderId,
                                                  QString senderName, QString senderRole);
    // The same, telling a submission that was not taken from one that went out and got no reply in
    // time (`outcomeUnknown`: the teacher may have it already, so it is not to be sent again unchecked).
    struct Submitted {
        bool ok = false;
        bool outcomeUnknown = false;
        bool queued = false; // kept offline to be sent later: the teacher does not have it yet
    };
    static QCoro::Task<Submitted> submitForApproval(QString messageText, int roomId, int schoolId, int senderId,
                                                    QString senderName, QString senderRole);
    // "chat_getPendingMessages" of one room: empty on failure.
    static QCoro::Task<QList<PendingMessageModel>> getPendingMessages(int roomId, int schoolId, int teacherId);
    // The same, none when the read got no answer (failed, refused or unreadable).
    static QCoro::Task<std::optional<QList<PendingMessageModel>>> readPendingMessages(int roomId, int schoolId, int teacherId);
    // "chat_moderateMessage" ("allow" or "report" with its reason): the reply map, or
    // {"success": false, "message": ...}; with "outcome_unknown" true when it went out and got no
    // reply in time (the decision may have been taken); with "queued" true when it was kept
    // offline to be sent later; with "message_shown" true for a refusal whose reason the gateway
    // has shown already. createPrivateChat answers alike.
    static QCoro::Task<Json> moderateMessage(QString action, int pendingId, std::optional<QString> reportReason,
                                             int schoolId, int teacherId, QString teacherName);
    // "chat_createPrivateChat" about a held message: the reply map, or {"success": false, "message": ...}.
    static QCoro::Task<Json> createPrivateChat(int otherUserId, QString otherUserName, QString otherUserRole,
                                               int parentRoomId, int pendingId, int schoolId, int teacherId,
                                               QString teacherName);
    // "chat_checkIfBlocked": blocked only for the truth value true; not blocked on any failure.
    static QCoro::Task<BlockStatus> checkIfBlocked(int roomId, int schoolId, int userId);
    // "chat_getReports": at most 100 reports with the status filter; none when the call failed.
    static QCoro::Task<std::optional<QList<ReportModel>>> getReports(int schoolId, QString status);
    // "chat_resolveReport" ("resolve" or "dismiss"): true when the backend resolved it.
    static QCoro::Task<bool> resolveReport(QString action, int adminId, int reportId, QString resolutionNotes,
                                           int schoolId, bool unblockUser);
    // The same, telling a resolution that was not taken from one that went out and got no reply in
    // time (`outcomeUnknown`: the backend may have resolved it).
    struct Resolved {
        bool ok = false;
        bool outcomeUnknown = false;
        bool queued = false; // kept offline to be sent later: the report is still pending
        bool refusalShown = false; // refused with a reason the gateway has shown already
    };
    static QCoro::Task<Resolved> resolveReportOutcome(QString action, int adminId, int reportId, QString resolutionNotes,
                                                      int schoolId, bool unblockUser);
};
