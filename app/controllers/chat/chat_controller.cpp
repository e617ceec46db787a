#include "controllers/chat/chat_controller.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <limits>
#include <utility>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "services/chat/chat_service.h"
#include "stores/kv_store.h"
#include "utils/gateway/sent_for.h"
#include "utils/polling/app_activity_service.h"
#include "utils/type_util.h"

namespace chat_controller_detail {
bool hasId(const QList<ChatMessageModel> &list, qint64 id) {
    return std::any_of(list.begin(), list.end(), [id](const ChatMessageModel &m) { return m.messageId == id; });
}

// The messages of `page` whose ids are in neither `held` nor earlier in the page, in order:
// one pass over the held list, however long it grows.
QList<ChatMessageModel> unseen(const QList<ChatMessageModel> &held, QList<ChatMessageModel> page) {
    // A page wholly older than every held message (the usual older page) holds none of them:
    // only its own ids are looked up, not thousands held.
    qint64 oldestHeld = std::numeric_limits<qint64>::max();
    for (const ChatMessageModel &m : held)
        oldestHeld = std::min(oldestHeld, m.messageId);
    const bool older = std::all_of(page.cbegin(), page.cend(), [oldestHeld](const ChatMessageModel &m) { return m.messageId < oldestHeld; });
    QSet<qint64> ids;
    ids.reserve((older ? 0 : held.size()) + page.size());
    if (!older)
        for (const ChatMessageModel &m : held)
            ids.insert(m.messageId);
    // The page's messages are moved, not copied; as a rule all of them are kept.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const qint64 id = page.at(i).messageId;
        if (ids.contains(id))
            continue;
        ids.insert(id);
        if (kept != i)
            page[kept] = std::move(page[i]);
        ++kept;
    }
    page.resize(kept);
    return page;
}

// The copies still sending or failed, which a list from the backend or the cache does not hold:
// they stay on top when it replaces the list.
QList<ChatMessageModel> localCopies(const QList<ChatMessageModel> &list) {
    QList<ChatMessageModel> out;
    for (const ChatMessageModel &m : list)
        if (m.isSending || m.isFailed)
            out.append(m);
    return out;
}

// Puts a backend message where the newest-first order wants it: above the first held backend
// message that is older. Copies still sending or failed stay on top, as the newest.
void insertByNewest(QList<ChatMessageModel> &list, const ChatMessageModel &m) {
    qsizetype at = 0;
    while (at < list.size() && (list[at].isSending || list[at].isFailed || list[at].messageId > m.messageId))
        ++at;
    list.insert(at, m);
}

// Removes the newest failed copy of this text, if any.
void dropFailedCopy(QList<ChatMessageModel> &list, const QString &text) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].isFailed && list[i].messageText == text) {
            list.removeAt(i);
            return;
        }
}

// The ids of this user's backend messages of this text.
QSet<qint64> copiesOf(const QList<ChatMessageModel> &list, int user, const QString &text) {
    QSet<qint64> ids;
    for (const ChatMessageModel &m : list)
        if (!m.isSending && !m.isFailed && m.senderId == user && m.messageText == text)
            ids.insert(m.messageId);
    return ids;
}

// Whether the backend's copy of this user's text is held now, newer than `after`, and neither held
// when the send began nor the copy of another send confirmed meanwhile.
bool arrivedMeanwhile(const QList<ChatMessageModel> &list, int user, const QString &text, qint64 after,
                      const QSet<qint64> &heldBefore, const QSet<qint64> &sentIds) {
    return after > 0 && std::any_of(list.begin(), list.end(), [&](const ChatMessageModel &m) {
        return !m.isSending && !m.isFailed && m.senderId == user && m.messageText == text && m.messageId > after &&
               !heldBefore.contains(m.messageId) && !sentIds.contains(m.messageId);
    });
}

// Whether a send of this text is still out: a copy arriving now is first of all its own.
bool sendingText(const QList<ChatMessageModel> &list, const QString &text) {
    return std::any_of(list.begin(), list.end(), [&](const ChatMessageModel &m) { return m.isSending && m.messageText == text; });
}

Json readStoredList(const Json &stored) {
    if (stored.is_string())
        return parseJson(QByteArray::fromStdString(stored.get<std::string>()));
    return stored;
}
} // namespace chat_controller_detail

QSet<qint64> &ChatController::sentIds() {
    if (m_sentIdsOpening != m_opening) {
        m_sentIds.clear();
        m_sentIdsOpening = m_opening;
    }
    return m_sentIds;
}

ChatController::ChatController() = default;
ChatController::~ChatController() = default;

ChatController &ChatController::to() {
    if (auto *c = Di::tryFind<ChatController>())
        return *c;
    return Di::putPermanent<ChatController>();
}

void ChatController::onInit() {
    loadFromCache();
    // The rooms read from the cache before any school was chosen are that school's.
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); }, false);
    if (auto *users = Di::tryFind<UserController>()) {
        connect(&users->isLoggedIn, &Notifier::changed, this, [this] {
            auto *u = Di::tryFind<UserController>();
            if (u && !u->isLoggedIn.get())
                clearForSignOut();
        });
        // A session that expired before anyone signed in this run never turns isLoggedIn off.
        connect(users, &UserController::loginDataCleared, this, [this] { clearForSignOut(); });
    }
}

void ChatController::onClose() { stopPolling(); }

QString ChatController::cacheKey(int roomId) { return QString::fromLatin1(kMessagesCachePrefix) + QString::number(roomId); }

std::optional<int> ChatController::currentUserId() const {
    auto *users = Di::tryFind<UserController>();
    if (!users)
        return std::nullopt;
    const QString id = users->sessionUser.get().id;
    if (id.isEmpty())
        return std::nullopt;
    return TypeUtil::intFromText(id);
}

std::optional<int> ChatController::selectedSchoolId() const {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        return std::nullopt;
    return TypeUtil::intFromText(channels->selectedChannel.get().ChannelID);
}

QString ChatController::senderTypeFor(const QString &permission) {
    const QString p = permission.trimmed();
    if (p == QLatin1String("1"))
        return QStringLiteral("admin");
    if (p == QLatin1String("2"))
        return QStringLiteral("teacher");
    if (p == QLatin1String("3") || p == QLatin1String("4"))
        return QStringLiteral("parent");
    const QString lower = p.toLower();
    if (lower.contains(QLatin1String("teacher")) || lower.contains(QLatin1String("onderwyser")))
        return QStringLiteral("teacher");
    if (lower.contains(QLatin1String("admin")) || lower.contains(QLatin1String("principal")) ||
        lower.contains(QLatin1String("hoof")))
        return QStringLiteral("admin");
    return QStringLiteral("parent");
}

// ---- caches ------------------------------------------------------------------------------

void ChatController::loadFromCache() {
    try {
        const Json stored = KvStore::instance().value(QString::fromLatin1(kRoomsCacheKey));
        if (stored.is_null())
            return;
        // A room that no longer reads (an older version's record, a damaged item) is left out, so
        // the others are still shown.
        gChatRooms.set(readList<ChatRoomModel>(chat_controller_detail::readStoredList(stored), QStringLiteral("CHAT_ROOMS"),
                                               OnBadItem::Skip));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error loading chat rooms from cache: ") + QString::fromUtf8(e.what()));
    }
}

void ChatController::saveRoomsToCache(const QList<ChatRoomModel> &rooms) {
    try {
        KvStore::instance().setString(QString::fromLatin1(kRoomsCacheKey), dumpJsonText(writeList(rooms)));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error saving chat rooms to cache: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<QList<ChatMessageModel>> ChatController::loadMessagesFromCache(int roomId, int userId) const {
    try {
        const Json stored = KvStore::instance().value(cacheKey(roomId));
        if (stored.is_null())
            return std::nullopt;
        const Json list = chat_controller_detail::readStoredList(stored);
        if (!list.is_array())
            return std::nullopt;
        // A message that no longer reads (an older version's record, a damaged item) is left out,
        // so the others are still shown.
        QList<ChatMessageModel> out;
        for (const Json &item : list)
            try {
                out.append(ChatMessageModel::fromJson(item, userId));
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("⚠️ A saved message of room %1 could not be read: %2").arg(roomId).arg(QString::fromUtf8(e.what())));
            }
        return out;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error loading messages from cache: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void ChatController::saveMessagesToCache() {
    if (!currentRoom)
        return;
    try {
        // Only the backend's messages: a copy still sending or failed would read back as sent, and
        // its temporary id would become the poll's starting point. The list is printed as the JSON
        // printer prints it, one message after another; a message written the last time and
        // unchanged since is not converted and printed again.
        std::string list = "[";
        QHash<qint64, Written> written;
        written.reserve(kCachedMessages);
        int count = 0;
        for (const ChatMessageModel &m : messages.get()) {
            if (count >= kCachedMessages)
                break;
            if (m.isSending || m.isFailed)
                continue;
            ++count;
            const auto before = m_written.constFind(m.messageId);
            const QByteArray json =
                before != m_written.cend() && before->message.storedAlike(m) ? before->json : dumpJson(m.toJson());
            if (list.size() > 1)
                list += ',';
            list.append(json.constData(), size_t(json.size()));
            written.insert(m.messageId, Written{m, json});
        }
        list += ']';
        m_written = std::move(written);
        // The page is shown before this runs; the window's thread does not wait on the disk.
        KvStore::instance().setValueQueued(cacheKey(currentRoom->roomId), Json(std::move(list)));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error saving messages to cache: ") + QString::fromUtf8(e.what()));
    }
}

void ChatController::forgetSchool() {
    ++m_session;
    ++m_opening;
    ++m_pendingAsked;
    stopPolling();
    currentRoom.reset();
    lastMessageId = 0;
    messages.set({});
    m_written.clear();
    m_failedInRoomsLeft.clear();
    gChatRooms.set({});
    pendingMessages.set({});
    roomModerationStats.set({});
    selectedRecipients.set({});
    gIsLoadingRooms.set(false);
    isLoadingMessages.set(false);
    isSendingMessage.set(false);
    roomsSending.set({});
    isLoadingPending.set(false);
    gRoomsLoadFailed.set(false);
    messagesLoadFailed.set(false);
    pendingLoadFailed.set(false);
    roomsFromSaved.set(false);
    messagesFromSaved.set(false);
    KvStore::instance().remove(QString::fromLatin1(kRoomsCacheKey));
}

void ChatController::clearForSignOut() {
    ++m_signOuts;
    forgetSchool();
    KvStore &store = KvStore::instance();
    QStringList keys;
    for (const QString &k : store.keys())
        if (k.startsWith(QLatin1String(kMessagesCachePrefix)))
            keys << k;
    store.removeKeys(keys);
    Console::line(QStringLiteral("Chat: rooms and messages cleared at sign-out"));
}

// ---- rooms -------------------------------------------------------------------------------

QCoro::Task<> ChatController::refreshRooms(bool showLoading) {
    QPointer<ChatController> alive(this);
    const quint64 session = m_session;
    const quint64 asked = ++m_roomsAsked;
    if (showLoading) {
        m_roomsSpinnerAsked = asked;
        gIsLoadingRooms.set(true);
    }
    const auto userId = currentUserId();
    if (userId) {
        const auto rooms = co_await ChatService::getRooms(*userId, selectedSchoolId());
        if (!alive)
            co_return;
        // An answer older than the one shown (two refreshes out at once) is stale: a late failure
        // would empty the rooms just read, a late list bring back rooms since gone.
        if (session == m_session && asked > m_roomsShown) {
            m_roomsShown = asked;
            // A failed call keeps the rooms shown (this user's at this school: they go at a switch
            // or sign-out), said as saved, rather than emptying the list; only answers are cached.
            gRoomsLoadFailed.set(!rooms);
            roomsFromSaved.set(!rooms && !gChatRooms.get().isEmpty());
            if (rooms) {
                gChatRooms.set(*rooms);
                saveRoomsToCache(*rooms);
            }
        }
    }
    // The spinner goes once the refresh that showed it last, or a newer one, has ended.
    if (session == m_session && gIsLoadingRooms.get() && std::max(asked, m_roomsShown) >= m_roomsSpinnerAsked)
        gIsLoadingRooms.set(false);
}

// ---- the open room -----------------------------------------------------------------------

QCoro::Task<> ChatController::openRoom(ChatRoomModel room) {
    QPointer<ChatController> alive(this);
    ++m_opening;
    currentRoom = room;
    lastMessageId = 0;
    m_knownEmpty = false;
    m_roomAnswered = false;
    messagesLoadFailed.set(false);
    messagesFromSaved.set(false);
    // Sends that failed after the room was left show again, failed, on top.
    messages.set(m_failedInRoomsLeft.take(room.roomId));
    co_await loadMessages(std::nullopt, true);
    if (!alive)
        co_return;
    if (currentRoom && currentRoom->roomId == room.roomId)
        startPolling();
}

void ChatController::closeRoom() {
    ++m_opening;
    currentRoom.reset();
    messages.set({});
    // A first page still out is dropped when it comes: with no room open nothing is loading.
    isLoadingMessages.set(false);
    messagesLoadFailed.set(false);
    messagesFromSaved.set(false);
    lastMessageId = 0;
    stopPolling();
}

QCoro::Task<> ChatController::loadMessages(std::optional<qint64> beforeMessageId, bool initialLoad) {
    QPointer<ChatController> alive(this);
    const auto userId = currentUserId();
    if (!currentRoom || !userId)
        co_return;
    const quint64 opening = m_opening;
    const int roomId = currentRoom->roomId;
    const quint64 read = beforeMessageId ? 0 : ++m_roomReads;
    bool savedShown = false;
    if (initialLoad) {
        if (auto cached = loadMessagesFromCache(roomId, *userId); cached && !cached->isEmpty()) {
            lastMessageId = cached->first().messageId;
            messages.set(chat_controller_detail::localCopies(messages.get()) + *cached);
            savedShown = true;
        }
        isLoadingMessages.set(true);
    }
    auto answer = co_await ChatService::getMessages(roomId, *userId, std::nullopt, beforeMessageId);
    if (!alive)
        co_return;
    if (sameOpening(opening)) {
        if (!beforeMessageId && !answer && (m_roomReadAnswered > read || m_roomAnswered)) {
            // No answer, but a read of the room asked later was answered, or the room's messages
            // were read before (this is a reload): what is shown stays, and the polls go on.
        } else if (!beforeMessageId && !answer && savedShown) {
            // No answer, but the room's saved messages are shown: they stay, said as saved, and
            // the polls bring what came since once the connection is back.
            messagesLoadFailed.set(true);
            messagesFromSaved.set(true);
        } else if (!beforeMessageId) {
            messagesFromSaved.set(false);
            if (answer) {
                m_roomReadAnswered = std::max(m_roomReadAnswered, read);
                m_roomAnswered = true;
            }
            const QList<ChatMessageModel> page = answer.value_or(QList<ChatMessageModel>());
            m_knownEmpty = answer && page.isEmpty();
            messagesLoadFailed.set(!answer);
            messages.set(chat_controller_detail::localCopies(messages.get()) + page);
            if (!page.isEmpty()) {
                lastMessageId = page.first().messageId;
                saveMessagesToCache();
            }
        } else if (answer && !answer->isEmpty() && !messages.get().isEmpty() &&
                   messages.get().last().messageId == *beforeMessageId) {
            // Older than the list's oldest only while that is still its oldest: a first page that
            // replaced the list meanwhile would take this one after a gap.
            const QList<ChatMessageModel> &held = messages.get();
            QList<ChatMessageModel> older = chat_controller_detail::unseen(held, std::move(*answer));
            const qsizetype room = kMaxHeldMessages - held.size();
            if (older.size() > room) {
                Console::line(QStringLiteral("Chat: holding ") + QString::number(kMaxHeldMessages) +
                              QStringLiteral(" messages; older ones are not added"));
                older.resize(std::max<qsizetype>(room, 0));
            }
            if (!older.isEmpty()) {
                // The cache keeps the newest messages only: older pages change it while it is not full.
                const bool cacheGrows = held.size() < kCachedMessages;
                messages.mutate([&older](QList<ChatMessageModel> &list) { list.append(std::move(older)); });
                if (cacheGrows)
                    saveMessagesToCache();
            }
        }
    }
    if (initialLoad && m_opening == opening)
        isLoadingMessages.set(false);
}

// ---- polling -----------------------------------------------------------------------------

void ChatController::startPolling() {
    stopPolling();
    m_pollTick = 0;
    m_pollOut = 0;
    m_pollFailures = 0;
    m_pollBackoffTicks = 0;
    m_pollingTimer = Clock::createTimer(this, kPollIntervalMs, false);
    connect(m_pollingTimer, &ClockTimer::timeout, this, &ChatController::pollTick);
    m_pollingTimer->start();
}

void ChatController::stopPolling() {
    if (!m_pollingTimer)
        return;
    m_pollingTimer->stop();
    m_pollingTimer->deleteLater();
    m_pollingTimer = nullptr;
}

bool ChatController::isPolling() const { return m_pollingTimer != nullptr; }

void ChatController::pollTick() {
    // One poll at a time: a backend slow to answer (or silent) would otherwise get one more
    // request every tick, all waiting at once.
    if (m_pollOut != 0)
        return;
    if (m_pollBackoffTicks > 0) {
        --m_pollBackoffTicks;
        return;
    }
    if (auto *activity = Di::tryFind<AppActivityService>()) {
        const int m = activity->pollingMultiplier();
        if (m > 1) {
            m_pollTick = (m_pollTick + 1) % m;
            if (m_pollTick != 0)
                return;
        }
    }
    fireAndForget(pollNewMessages(), "chat poll");
}

QCoro::Task<> ChatController::pollNewMessages() {
    QPointer<ChatController> alive(this);
    const auto userId = currentUserId();
    if (!currentRoom || !userId)
        co_return;
    const quint64 opening = m_opening;
    // A room with no message known yet (an empty one, or one whose first page failed) reads its
    // newest page instead: otherwise its first message would never show while the room is open.
    const std::optional<qint64> since = lastMessageId > 0 ? std::optional<qint64>(lastMessageId) : std::nullopt;
    // Read for a room the backend said was empty, the newest page holds only messages sent since.
    const bool newer = since.has_value() || m_knownEmpty;
    const quint64 poll = ++m_pollsStarted;
    const quint64 read = ++m_roomReads;
    m_pollOut = poll;
    const auto answer = co_await ChatService::getMessages(currentRoom->roomId, *userId, since, std::nullopt);
    if (!alive)
        co_return;
    if (m_pollOut == poll) {
        m_pollOut = 0;
        // A failed poll waits 10, 20, 40 s and then a minute before the next; the first answer
        // brings the normal pace back.
        if (answer) {
            m_pollFailures = 0;
        } else {
            m_pollFailures = std::min(m_pollFailures + 1, kMaxPollBackoffDoublings);
            m_pollBackoffTicks = std::min((1 << m_pollFailures) - 1, kMaxPollBackoffTicks);
        }
    }
    if (!sameOpening(opening))
        co_return;
    if (answer) {
        m_roomReadAnswered = std::max(m_roomReadAnswered, read);
        m_roomAnswered = true;
    }
    // The newest page, read after the first one failed, is the answer that page did not get; so
    // is the page since the newest saved message shown.
    if (answer && (!since || messagesFromSaved.get()))
        messagesLoadFailed.set(false);
    if (answer)
        messagesFromSaved.set(false);
    if (!answer || answer->isEmpty())
        co_return;
    if (answer->size() >= ChatService::kPageSize) {
        // A full answer may not reach back to the last message held (the room moved on while the
        // window slept): the newest page replaces the list, and older ones page in below it.
        co_await loadMessages(std::nullopt, false);
        co_return;
    }
    QList<ChatMessageModel> fresh;
    for (auto it = answer->crbegin(); it != answer->crend(); ++it)
        if (!chat_controller_detail::hasId(messages.get(), it->messageId) && !chat_controller_detail::hasId(fresh, it->messageId))
            fresh.prepend(*it);
    qint64 highest = 0;
    for (const ChatMessageModel &m : *answer)
        highest = std::max(highest, m.messageId);
    if (highest > lastMessageId)
        lastMessageId = highest;
    if (!fresh.isEmpty())
        messages.mutate([&fresh, user = *userId, &sent = sentIds(), newer](QList<ChatMessageModel> &list) {
            // A send whose reply was lost may have reached the backend: its copy replaces the
            // failed one, which would otherwise offer a retry that posts it twice. The copy of a
            // send that was confirmed, or of one still out, is not that; nor is a message of the
            // newest page read for a room whose messages could not be read, which may be weeks old.
            for (const ChatMessageModel &m : fresh) {
                if (newer && m.senderId == user && !sent.contains(m.messageId) &&
                    !chat_controller_detail::sendingText(list, m.messageText))
                    chat_controller_detail::dropFailedCopy(list, m.messageText);
                chat_controller_detail::insertByNewest(list, m);
            }
        });
    saveMessagesToCache();
}

// ---- sending -----------------------------------------------------------------------------

void ChatController::removeMessage(qint64 messageId) {
    if (!chat_controller_detail::hasId(messages.get(), messageId))
        return;
    messages.mutate([messageId](QList<ChatMessageModel> &list) {
        list.removeIf([messageId](const ChatMessageModel &m) { return m.messageId == messageId; });
    });
}

QCoro::Task<bool> ChatController::sendMessage(QString messageText, std::optional<PickedFile> attachmentFile,
                                              std::optional<QList<int>> mentionedUsers,
                                              std::optional<QList<int>> recipientLearners,
                                              std::optional<qint64> replyToMessageId) {
    QPointer<ChatController> alive(this);
    bool ok = false;
    ok = co_await send(std::move(messageText), std::move(attachmentFile), std::nullopt, std::move(mentionedUsers),
                       std::move(recipientLearners), replyToMessageId);
    co_return alive && ok;
}

QCoro::Task<bool> ChatController::send(QString messageText, std::optional<PickedFile> attachmentFile, std::optional<Uploaded> uploaded,
                                       std::optional<QList<int>> mentionedUsers, std::optional<QList<int>> recipientLearners,
                                       std::optional<qint64> replyToMessageId) {
    QPointer<ChatController> alive(this);
    m_lastSendGotNoReply = false;
    m_lastSendKept = false;
    const auto userId = currentUserId();
    if (!currentRoom || !userId)
        co_return false;
    const quint64 opening = m_opening;
    const quint64 signOuts = m_signOuts;
    const quint64 session = m_session;
    const SentFor sentFor = SentFor::now();
    const ChatRoomModel room = *currentRoom;
    // Each way out of the send ends it once, for its own room (another room may be sending too).
    bool onItsWay = false;
    const auto sendEnded = [this, &onItsWay, roomId = room.roomId] {
        if (!std::exchange(onItsWay, false))
            return;
        roomsSending.mutate([roomId](QList<int> &rooms) { rooms.removeOne(roomId); });
        isSendingMessage.set(!roomsSending.get().isEmpty());
    };
    try {
        auto *users = Di::tryFind<UserController>();
        const UserModel user = users ? users->sessionUser.get() : UserModel();
        const QString senderType = senderTypeFor(user.permission);
        const QString senderName = (user.name + QLatin1Char(' ') + user.surname).trimmed();
        const ChatMessageModel optimistic =
            ChatMessageModel::createOptimistic(mentionedUsers, messageText, replyToMessageId, *userId, senderName, senderType);
        messages.mutate([&optimistic](QList<ChatMessageModel> &list) { list.prepend(optimistic); });
        roomsSending.mutate([&room](QList<int> &rooms) { rooms.append(room.roomId); });
        onItsWay = true;
        isSendingMessage.set(true);
        const qint64 sentAfter = lastMessageId;
        const QSet<qint64> heldBefore = chat_controller_detail::copiesOf(messages.get(), *userId, messageText);

        ChatSendRequest request;
        request.roomId = room.roomId;
        request.senderId = *userId;
        request.senderType = senderType;
        request.messageText = messageText;
        request.mentionedUsers = mentionedUsers;
        request.recipientLearners = recipientLearners;
        request.replyToMessageId = replyToMessageId;
        request.schoolId = room.schoolId ? room.schoolId : selectedSchoolId();

        if (attachmentFile) {
            const Json upload = co_await ChatService::uploadAttachment(*attachmentFile, room.roomId);
            if (!alive)
                co_return false;
            // Signed out (or another user in) while the file went up: the message is not posted
            // under the one who left. Nor after another school was chosen: the request would go
            // out under that school for a room of the last.
            if (m_signOuts != signOuts || currentUserId() != userId || !sentFor.stillHere()) {
                sendEnded();
                co_return false;
            }
            const Json &success = upload.is_object() ? upload.value("success", Json()) : Json();
            const bool stored = success.is_boolean() && success.get<bool>();
            const QString fileUrl = upload.is_object() ? TypeUtil::textOrNull(upload.value("file_url", Json())) : QString();
            // Without the file's address the message would go out linked to no file.
            if (!stored || fileUrl.isEmpty()) {
                if (stored)
                    Console::line(QStringLiteral("❌ uploadAttachment: the reply has no file_url"));
                if (sameOpening(opening))
                    removeMessage(optimistic.messageId);
                sendEnded();
                co_return false;
            }
            uploaded = Uploaded{fileUrl, attachmentFile->name, ChatService::fileExtension(attachmentFile->name)};
        }
        if (uploaded) {
            request.attachmentData = uploaded->url;
            request.attachmentName = uploaded->name;
            request.attachmentType = uploaded->type;
            // The copy shows its file, and keeps it should the send fail: its retry posts it again.
            if (sameOpening(opening))
                messages.mutate([&optimistic, &uploaded](QList<ChatMessageModel> &list) {
                    for (ChatMessageModel &m : list)
                        if (m.messageId == optimistic.messageId) {
                            m.hasAttachment = true;
                            m.attachmentUrl = uploaded->url;
                            m.attachmentName = uploaded->name;
                            m.attachmentType = uploaded->type;
                        }
                });
        }

        ChatService::Sent sent;
        sent = co_await ChatService::postMessage(request);
        if (!alive)
            co_return false;
        const std::optional<Json> &answer = sent.reply;
        sendEnded();
        if (!answer) {
            m_lastSendGotNoReply = sent.outcomeUnknown;
            if (sameOpening(opening) &&
                chat_controller_detail::arrivedMeanwhile(messages.get(), *userId, messageText, sentAfter, heldBefore, sentIds())) {
                // A poll brought the backend's copy while the reply was lost: it was sent.
                m_lastSendGotNoReply = false;
                removeMessage(optimistic.messageId);
                co_return true;
            }
            if (sameOpening(opening) && chat_controller_detail::hasId(messages.get(), optimistic.messageId)) {
                messages.mutate([&optimistic](QList<ChatMessageModel> &list) {
                    for (ChatMessageModel &m : list)
                        if (m.messageId == optimistic.messageId)
                            m = m.copyWith();
                });
            } else if (!sameOpening(opening) && !sent.outcomeUnknown && session == m_session) {
                // The room was left while it went: its failed copy waits there for Retry, with its
                // file. One that got no reply in time may have been posted, and is not offered again.
                ChatMessageModel failed = optimistic.copyWith();
                if (uploaded) {
                    failed.hasAttachment = true;
                    failed.attachmentUrl = uploaded->url;
                    failed.attachmentName = uploaded->name;
                    failed.attachmentType = uploaded->type;
                }
                if (currentRoom && currentRoom->roomId == room.roomId)
                    messages.mutate([&failed](QList<ChatMessageModel> &list) { list.prepend(failed); });
                else
                    m_failedInRoomsLeft[room.roomId].prepend(failed);
                m_lastSendKept = true;
            }
            co_return false;
        }
        const Json id = answer->value("message_id", Json());
        const auto backendId = TypeUtil::parseInt(id);
        if (sameOpening(opening) && (!backendId || *backendId <= 0)) {
            // Confirmed without an id to place it by: a made-up one would pin it as the newest and
            // the poll would bring it a second time. The room's first page shows it where it is.
            removeMessage(optimistic.messageId);
            fireAndForget(loadMessages(), QStringLiteral("chat reload after an unnumbered send"));
            co_return true;
        }
        if (sameOpening(opening)) {
            Json confirmed{{"message_id", id},
                           {"sender_id", QString::number(*userId)},
                           {"sender_name", senderName},
                           {"sender_type", senderType},
                           {"message_text", messageText},
                           {"moderation_status", answer->value("moderation_status", Json(optimistic.moderationStatus))},
                           // The file sent stays shown, rather than only once the room's page loads again.
                           {"has_attachment", uploaded.has_value()},
                           {"attachment_url", answer->value("attachment_url", uploaded ? Json(uploaded->url.toStdString()) : Json())},
                           {"attachment_name", uploaded ? Json(uploaded->name.toStdString()) : Json()},
                           {"attachment_type", uploaded ? Json(uploaded->type.toStdString()) : Json()},
                           {"mentioned_users", Json::array()},
                           {"reply_to_message_id", replyToMessageId ? Json(*replyToMessageId) : Json()},
                           {"is_edited", false},
                           {"created_at", Clock::now().toString(Qt::ISODateWithMs)}};
            for (int u : mentionedUsers.value_or(QList<int>()))
                confirmed["mentioned_users"].push_back(u);
            const ChatMessageModel message = ChatMessageModel::fromJson(confirmed, *userId);
            messages.mutate([&optimistic, &message](QList<ChatMessageModel> &list) {
                list.removeIf([&optimistic](const ChatMessageModel &m) { return m.messageId == optimistic.messageId; });
                // A poll or page load that crossed the send may have brought the message already:
                // the backend's copy stays where it is.
                if (!chat_controller_detail::hasId(list, message.messageId))
                    chat_controller_detail::insertByNewest(list, message);
            });
            // The backend's id starts the polls of a room that was empty. Otherwise the polls go on
            // from where they were: others' messages sent before this one are still to come.
            if (lastMessageId == 0)
                lastMessageId = message.messageId;
            sentIds().insert(message.messageId);
            saveMessagesToCache();
        }
        co_return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error sending message: ") + QString::fromUtf8(e.what()));
        if (alive)
            sendEnded();
        co_return false;
    }
}

QCoro::Task<bool> ChatController::retryMessage(ChatMessageModel failed) {
    QPointer<ChatController> alive(this);
    // A copy no longer in the list was taken by a poll that brought the backend's copy (the reply
    // was lost, the message arrived) or by a retry already under way: sending it would post it twice.
    if (!chat_controller_detail::hasId(messages.get(), failed.messageId)) {
        Console::line(QStringLiteral("Chat: the failed copy is no longer shown; nothing to retry"));
        co_return true;
    }
    removeMessage(failed.messageId);
    std::optional<QList<int>> mentions;
    if (!failed.mentionedUsers.isEmpty())
        mentions = failed.mentionedUsers;
    std::optional<Uploaded> uploaded;
    if (failed.hasAttachment && !failed.attachmentUrl.isEmpty())
        uploaded = Uploaded{failed.attachmentUrl, failed.attachmentName, failed.attachmentType};
    bool ok = false;
    ok = co_await send(failed.messageText, std::nullopt, std::move(uploaded), mentions, std::nullopt, failed.replyToMessageId);
    if (!alive)
        co_return false;
    co_return ok;
}

QCoro::Task<bool> ChatController::reportMessage(qint64 messageId) {
    QPointer<ChatController> alive(this);
    std::optional<KeysInFlight<qint64>::Run> run = m_reporting.start(messageId);
    if (!run)
        co_return false;
    m_lastReportGotNoReply = false;
    m_lastReportRefusalShown = false;
    m_lastReportQueued = false;
    const auto userId = currentUserId();
    if (!userId)
        co_return false;
    ChatService::Reported reported;
    reported = co_await ChatService::report(messageId, *userId);
    if (!alive)
        co_return false;
    m_lastReportGotNoReply = reported.outcomeUnknown;
    m_lastReportRefusalShown = reported.told;
    m_lastReportQueued = reported.queued;
    co_return reported.ok;
}

// ---- the moderator's queue ---------------------------------------------------------------

QCoro::Task<> ChatController::loadPendingMessages(std::optional<int> roomId) {
    QPointer<ChatController> alive(this);
    const quint64 session = m_session;
    const quint64 asked = ++m_pendingAsked;
    isLoadingPending.set(true);
    if (const auto userId = currentUserId()) {
        const auto answer = co_await ChatService::getPendingMessages(*userId, roomId);
        if (!alive || asked != m_pendingAsked)
            co_return; // another room's list was asked for meanwhile: its reply decides
        if (session == m_session) {
            pendingLoadFailed.set(!answer);
            pendingMessages.set(answer.value_or(QList<ChatPendingMessageModel>()));
        }
    }
    isLoadingPending.set(false);
}

QCoro::Task<> ChatController::loadModerationStats() {
    QPointer<ChatController> alive(this);
    const quint64 session = m_session;
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    const quint64 asked = ++m_statsAsked;
    const auto answer = co_await ChatService::getRoomModerationStats(*userId);
    if (!alive)
        co_return;
    // Totals that could not be read are no sign that nothing waits: the last ones stay, and with
    // them the queue's room filter. Of two reads out at once the newer one counts.
    if (session == m_session && asked == m_statsAsked && answer)
        roomModerationStats.set(*answer);
}

QCoro::Task<bool> ChatController::approveMessage(qint64 messageId) {
    QPointer<ChatController> alive(this);
    const bool ok = co_await decideMessage(true, messageId, std::nullopt);
    if (!alive)
        co_return false;
    if (ok && !m_lastDecisionQueued && currentRoom) {
        co_await loadMessages(std::nullopt, true);
        if (!alive)
            co_return true;
    }
    co_return ok;
}

QCoro::Task<bool> ChatController::rejectMessage(qint64 messageId, std::optional<QString> reason) {
    return decideMessage(false, messageId, std::move(reason));
}

QCoro::Task<bool> ChatController::decideMessage(bool approve, qint64 messageId, std::optional<QString> reason) {
    QPointer<ChatController> alive(this);
    m_lastDecisionGotNoReply = false;
    m_lastDecisionQueued = false;
    const auto userId = currentUserId();
    if (!userId)
        co_return false;
    ChatService::Decided decided;
    decided = co_await ChatService::decide(approve, messageId, *userId, reason);
    if (!alive)
        co_return false;
    m_lastDecisionGotNoReply = decided.outcomeUnknown;
    m_lastDecisionQueued = decided.queued;
    const bool ok = decided.ok;
    if (ok && !decided.queued)
        pendingMessages.mutate([messageId](QList<ChatPendingMessageModel> &list) {
            list.removeIf([messageId](const ChatPendingMessageModel &m) { return m.messageId == messageId; });
        });
    co_return ok;
}

// ---- class rooms -------------------------------------------------------------------------

QCoro::Task<std::optional<ChatRoomModel>> ChatController::getOrCreateClassRoom(QString classId,
                                                                               std::optional<int> teacherUserId) {
    QPointer<ChatController> alive(this);
    const auto schoolId = selectedSchoolId();
    if (!schoolId)
        co_return std::nullopt;
    const SentFor sentFor = SentFor::now();
    const auto answer = co_await ChatService::getOrCreateClassRoom(classId, *schoolId, teacherUserId);
    // Answered after a sign-out or a change of school: the room id is the last school's, and looked
    // up among the rooms read now it could open another school's room of that id.
    if (!alive || !answer || !sentFor.stillHere())
        co_return std::nullopt;
    const Json &roomId = answer->value("room_id", Json());
    const Json &existed = answer->value("room_existed", Json());
    if (!roomId.is_number_integer() || !existed.is_boolean()) {
        Console::line(QStringLiteral("❌ getOrCreateClassRoom: unexpected reply"));
        co_return std::nullopt;
    }
    const qint64 id = roomId.get<qint64>();
    co_await refreshRooms(false);
    if (!alive || !sentFor.stillHere())
        co_return std::nullopt;
    for (const ChatRoomModel &r : gChatRooms.get())
        if (r.roomId == id) {
            const ChatRoomModel found = r;
            co_return found;
        }
    co_return std::nullopt;
}
