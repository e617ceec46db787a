#pragma once
// The chat state the screens show, kept in step with the backend: the user's rooms (cached as
// "CHAT_ROOMS"), the open room's messages newest first (cached per room as
// "chat_messages_room_<id>"), polling of the open room every 5 s thinned out by the activity
// multiplier, optimistic sends with retry, and the moderator's queue. One permanent instance.
//
// Every answer for a room is applied only while that opening of the room lasts; answers for the
// rooms list only while the same user is signed in. Signing out empties the lists and the caches.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/keys_in_flight.h"
#include "core/rx.h"
#include "models/chat/chat_message_model.h"
#include "models/chat/chat_pending_message_model.h"
#include "models/chat/chat_room_model.h"
#include "models/chat/chat_room_moderation_stats.h"
#include "plugins/i_file_picker.h"

class ClockTimer;

class ChatController : public Controller {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 5000;
    static constexpr const char *kRoomsCacheKey = "CHAT_ROOMS";
    static constexpr const char *kMessagesCachePrefix = "chat_messages_room_";
    // The newest messages kept in a room's cache entry; the store holds small records only.
    static constexpr int kCachedMessages = 200;
    // Messages held in memory for the open room; older pages beyond it are not added.
    static constexpr int kMaxHeldMessages = 10000;

    Rx<QList<ChatRoomModel>> gChatRooms;
    Rx<bool> gIsLoadingRooms{false};
    std::optional<ChatRoomModel> currentRoom;
    Rx<QList<ChatMessageModel>> messages;
    Rx<bool> isLoadingMessages{false};
    Rx<bool> isSendingMessage{false};   // a message is on its way, in any room
    Rx<QList<int>> roomsSending;         // the room of each message on its way (a room once per message)
    bool isSendingIn(int roomId) const { return roomsSending.get().contains(roomId); }
    qint64 lastMessageId = 0;
    Rx<QList<ChatPendingMessageModel>> pendingMessages;
    Rx<bool> isLoadingPending{false};
    Rx<QList<ChatRoomModerationStats>> roomModerationStats;
    Rx<QList<int>> selectedRecipients;
    // Whether the newest read of the rooms, of the open room's first page or of the queue got no
    // answer (failed or refused): the screens say so with Retry rather than showing "none".
    Rx<bool> gRoomsLoadFailed{false};
    Rx<bool> messagesLoadFailed{false};
    Rx<bool> pendingLoadFailed{false};
    // Whether the rooms, or the open room's messages, shown are those saved on this computer:
    // their newest read got no answer, and they are kept (said as maybe out of date) rather than
    // replaced by an error.
    Rx<bool> roomsFromSaved{false};
    Rx<bool> messagesFromSaved{false};

    ChatController();
    ~ChatController() override;

    // The registered controller; registers a permanent one when there is none.
    static ChatController &to();

    void onInit() override;
    void onClose() override;

    // Of two refreshes out at once, an answer older than the one shown changes nothing.
    QCoro::Task<> refreshRooms(bool showLoading = true);
    QCoro::Task<> openRoom(ChatRoomModel room);
    void closeRoom();
    // Which opening of a room is the one now (each openRoom, closeRoom or school left makes a new
    // one): a screen tells by it whether the room open is still the one it opened.
    quint64 opening() const { return m_opening; }
    QCoro::Task<> loadMessages(std::optional<qint64> beforeMessageId = std::nullopt, bool initialLoad = false);
    // True when the backend accepted the message.
    QCoro::Task<bool> sendMessage(QString messageText, std::optional<PickedFile> attachmentFile = std::nullopt,
                                  std::optional<QList<int>> mentionedUsers = std::nullopt,
                                  std::optional<QList<int>> recipientLearners = std::nullopt,
                                  std::optional<qint64> replyToMessageId = std::nullopt);
    QCoro::Task<bool> retryMessage(ChatMessageModel failed);
    // Whether the last send (or retry) answered false because it went out and got no reply in
    // time: the message may have been posted, so it is not to be sent again unchecked.
    bool lastSendGotNoReply() const { return m_lastSendGotNoReply; }
    // Whether the last send that answered false ended after its room was left, its failed copy
    // kept for that room's next opening.
    bool lastSendKeptForRoomLeft() const { return m_lastSendKept; }
    // A report of a message whose report is still out is not sent again: it answers false at once
    // and leaves lastReportGotNoReply to the report that is out.
    QCoro::Task<bool> reportMessage(qint64 messageId);
    bool isReporting(qint64 messageId) const { return m_reporting.contains(messageId); }
    // Whether the last report answered false because it went out and got no reply in time: the
    // backend may have it, so it is not to be sent again unchecked.
    bool lastReportGotNoReply() const { return m_lastReportGotNoReply; }
    // Whether the last report was refused with the backend's own words, which the gateway showed.
    bool lastReportRefusalShown() const { return m_lastReportRefusalShown; }
    // Whether the last report that answered true was kept offline to be sent later.
    bool lastReportQueued() const { return m_lastReportQueued; }
    void startPolling();
    void stopPolling();
    bool isPolling() const;
    // The held messages of one room or of all; only the newest call's reply changes the list.
    QCoro::Task<> loadPendingMessages(std::optional<int> roomId = std::nullopt);
    // A read that gets no answer keeps the figures last read.
    QCoro::Task<> loadModerationStats();
    QCoro::Task<bool> approveMessage(qint64 messageId);
    QCoro::Task<bool> rejectMessage(qint64 messageId, std::optional<QString> reason);
    // Whether the last approval or rejection answered false because it went out and got no reply
    // in time: the backend may have taken it.
    bool lastDecisionGotNoReply() const { return m_lastDecisionGotNoReply; }
    // Whether the last approval or rejection that answered true was kept offline to be sent later:
    // the message is still held at the backend, so it stays in the queue.
    bool lastDecisionQueued() const { return m_lastDecisionQueued; }
    // The class's room after the backend made or found it, or none.
    QCoro::Task<std::optional<ChatRoomModel>> getOrCreateClassRoom(QString classId, std::optional<int> teacherUserId);

    // Forgets every room and message, in memory and in the caches (sign-out).
    void clearForSignOut();
    // Forgets the rooms, the open room and the moderation lists of the school left, and drops the
    // replies still out for it; the rooms cache is the school's, the messages' caches stay.
    void forgetSchool();

    // "admin", "teacher" or "parent" from the user's "Permission".
    static QString senderTypeFor(const QString &permission);
    static QString cacheKey(int roomId);

    // The poll a timer tick would start now (tests drive ticks through the clock).
    void pollTick();

private:
    std::optional<int> currentUserId() const;
    std::optional<int> selectedSchoolId() const;
    bool sameOpening(quint64 opening) const { return m_opening == opening && currentRoom.has_value(); }
    QCoro::Task<> pollNewMessages();
    void loadFromCache();
    void saveRoomsToCache(const QList<ChatRoomModel> &rooms);
    std::optional<QList<ChatMessageModel>> loadMessagesFromCache(int roomId, int userId) const;
    void saveMessagesToCache();
    // The messages the cache was last written with, each beside its written form: a page that
    // grows the cache, or a new message, writes only what is new or changed since.
    struct Written {
        ChatMessageModel message;
        QByteArray json;
    };
    QHash<qint64, Written> m_written;
    void removeMessage(qint64 messageId);
    // An approval or a rejection sent for the signed-in user: its outcome kept for the page, and the
    // message taken off the pending list once the school has the decision.
    QCoro::Task<bool> decideMessage(bool approve, qint64 messageId, std::optional<QString> reason);
    // A file already on the backend: a failed send keeps it, so its retry posts it again.
    struct Uploaded {
        QString url, name, type;
    };
    QCoro::Task<bool> send(QString messageText, std::optional<PickedFile> attachmentFile, std::optional<Uploaded> uploaded,
                           std::optional<QList<int>> mentionedUsers, std::optional<QList<int>> recipientLearners,
                           std::optional<qint64> replyToMessageId);

    ClockTimer *m_pollingTimer = nullptr;
    int m_pollTick = 0;
    static constexpr int kMaxPollBackoffTicks = 11; // at most a minute between polls while they fail
    static constexpr int kMaxPollBackoffDoublings = 4;
    quint64 m_pollsStarted = 0;
    quint64 m_pollOut = 0;      // the poll waiting for its answer (0: none)
    int m_pollFailures = 0;     // polls failed in a row
    int m_pollBackoffTicks = 0; // ticks still to let pass before the next poll
    quint64 m_opening = 0; // one per opening of a room
    quint64 m_roomReads = 0;        // reads of the open room's newest messages (first pages, polls) so far
    quint64 m_roomReadAnswered = 0; // the latest of them answered: a failure asked before it changes nothing
    bool m_knownEmpty = false; // the backend said the open room has no messages: whatever comes is new
    bool m_roomAnswered = false; // a read of the open room's newest messages got an answer since it was opened
    // Ids of messages this controller's own sends were confirmed as, in the room opened now: the
    // backend's copy of an earlier send is no sign that a later one of the same text arrived.
    QSet<qint64> m_sentIds;
    quint64 m_sentIdsOpening = 0;
    // By room: failed copies of sends that ended after their room was left, shown at its next opening.
    QHash<int, QList<ChatMessageModel>> m_failedInRoomsLeft;
    QSet<qint64> &sentIds();
    quint64 m_session = 0; // one per signed-in user
    quint64 m_statsAsked = 0; // the moderation totals asked for last: an older answer landing later is dropped
    quint64 m_signOuts = 0; // sessions ended so far
    quint64 m_pendingAsked = 0; // calls of loadPendingMessages so far
    quint64 m_roomsAsked = 0;        // calls of refreshRooms so far
    quint64 m_roomsShown = 0;        // the call whose answer the rooms list shows
    quint64 m_roomsSpinnerAsked = 0; // the last call that showed the spinner
    bool m_lastSendGotNoReply = false;
    bool m_lastSendKept = false;
    bool m_lastDecisionGotNoReply = false;
    bool m_lastReportGotNoReply = false;
    bool m_lastReportQueued = false;
    bool m_lastDecisionQueued = false;
    bool m_lastReportRefusalShown = false;
    KeysInFlight<qint64> m_reporting; // messages whose report is out
};
