// The chat controller: rooms and their cache, opening a room (cache first, then the backend),
// polling with the activity multiplier, merging by id, optimistic sends with retry, the
// moderator's queue, class rooms and the sign-out clean-up.
#include <functional>
#include "answers_util.h"

#include "chat_test_world.h"
#include "golden.h"
#include "controllers/chat/chat_controller.h"
#include "services/chat/chat_service.h"
#include "stores/kv_store.h"
#include "utils/feature_flags.h"
#include "utils/offline_write_queue.h"
#include "utils/polling/app_activity_service.h"

namespace controller_test_detail {
// An offline queue that keeps only what it was asked to store.
class RecordingQueue : public IOfflineWriteQueue {
public:
    QCoro::Task<QString> queueOperation(QString endpoint, QString, Json, int, QString, QString) override {
        endpoints << endpoint;
        co_return QStringLiteral("op-1");
    }
    QStringList endpoints;
};
} // namespace controller_test_detail

class ChatControllerTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        chat = &Di::putPermanent<ChatController>();
    }
    static Json msg(qint64 id, int sender = 88, const char *text = "Hello") {
        return Json{{"message_id", id}, {"sender_id", sender}, {"sender_name", "Pieter Botha"}, {"message_text", text},
                    {"moderation_status", "approved"}, {"created_at", "2026-03-02 08:00:00"}};
    }
    static Json page(std::initializer_list<qint64> ids) {
        Json list = Json::array();
        for (qint64 id : ids)
            list.push_back(msg(id));
        return Json{{"success", true}, {"messages", list}};
    }
    static ChatRoomModel room(int id = 12, bool moderated = false) {
        return ChatRoomModel::fromJson(Json{{"room_id", id}, {"room_name", "Grade 4A"}, {"room_type", "class"},
                                            {"school_id", 501}, {"requires_moderation", moderated}});
    }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const ChatMessageModel &m : chat->messages.get())
            out << m.messageId;
        return out;
    }
    // Moves the clock by one poll interval. With `handled`, waits until it holds (the tick's poll,
    // or whatever was already out, has been taken in); without, the tick must start a poll, and
    // its answer is waited for (a loaded machine may take far longer than the usual few ms).
    void tick(const std::function<bool()> &handled = {}) {
        const qsizetype before = backend.requests("chat_getMessages").size();
        Clock::advance(ChatController::kPollIntervalMs);
        if (handled) {
            testutil::waitUntil(handled, testutil::scaledWaitMs(5000));
            return;
        }
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_getMessages").size() > before; }))
            << "the tick started no poll";
        EXPECT_TRUE(testutil::waitForAnswers());
    }
    qsizetype polls() const {
        qsizetype n = 0;
        for (const auto &r : backend.requests("chat_getMessages"))
            n += r.hasField("since_message_id") ? 1 : 0;
        return n;
    }

    ChatController *chat = nullptr;
};

// A saved room that no longer reads (an older version's record, a damaged item) leaves the others shown.
TEST_F(ChatControllerTest, ASavedRoomThatNoLongerReadsLeavesTheOthersShown) {
    KvStore::instance().setString("CHAT_ROOMS", dumpJsonText(Json::array({room(5).toJson(), "6", room(7).toJson()})));
    Di::remove<ChatController>();
    chat = &Di::putPermanent<ChatController>();
    ASSERT_EQ(chat->gChatRooms.get().size(), 2);
    EXPECT_EQ(chat->gChatRooms.get().at(1).roomId, 7);
}

TEST_F(ChatControllerTest, RoomsComeFromTheCacheThenTheBackend) {
    KvStore::instance().setString("CHAT_ROOMS", dumpJsonText(Json::array({room(5).toJson()})));
    Di::remove<ChatController>();
    chat = &Di::putPermanent<ChatController>();
    ASSERT_EQ(chat->gChatRooms.get().size(), 1);
    EXPECT_EQ(chat->gChatRooms.get().at(0).roomId, 5);

    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    await(chat->refreshRooms());
    EXPECT_EQ(chat->gChatRooms.get().size(), 3);
    EXPECT_FALSE(chat->gIsLoadingRooms.get());
    EXPECT_EQ(sent("chat_getRooms", "school_id"), "501");
    const Json stored = parseJson(KvStore::instance().getString("CHAT_ROOMS").toUtf8());
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["room_id"], 12);

    // A failed or refused refresh keeps the rooms shown, said as the saved copy, and the cache as
    // it was; the next answer is shown as read.
    for (const Json &failed : {Json{{"x", 1}}, refusal("Session expired")}) {
        backend.reply("chat_getRooms", failed, failed.contains("x") ? 500 : 200);
        await(chat->refreshRooms());
        EXPECT_EQ(chat->gChatRooms.get().size(), 3);
        EXPECT_TRUE(chat->roomsFromSaved.get());
        EXPECT_TRUE(chat->gRoomsLoadFailed.get());
        EXPECT_EQ(parseJson(KvStore::instance().getString("CHAT_ROOMS").toUtf8()).size(), 3u);
    }
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    await(chat->refreshRooms());
    EXPECT_FALSE(chat->roomsFromSaved.get());
    EXPECT_FALSE(chat->gRoomsLoadFailed.get());
    // With no rooms shown, a failure has nothing to keep: the list stays empty, said as failed.
    KvStore::instance().remove("CHAT_ROOMS");
    Di::remove<ChatController>();
    chat = &Di::putPermanent<ChatController>();
    backend.reply("chat_getRooms", Json{{"x", 1}}, 500);
    await(chat->refreshRooms());
    EXPECT_TRUE(chat->gChatRooms.get().isEmpty());
    EXPECT_FALSE(chat->roomsFromSaved.get());
    EXPECT_TRUE(chat->gRoomsLoadFailed.get());
}

// A saved message that no longer reads (an older version's record, a damaged item) leaves the
// others shown while the room's first page does not come.
TEST_F(ChatControllerTest, ASavedMessageThatNoLongerReadsLeavesTheOthersShown) {
    KvStore::instance().setString(ChatController::cacheKey(12), dumpJsonText(Json::array({msg(10), "9", msg(8)})));
    backend.reply("chat_getMessages", Json{{"x", 1}}, 500);
    await(chat->openRoom(room()));
    EXPECT_EQ(ids(), (QList<qint64>{10, 8}));
    EXPECT_TRUE(chat->messagesFromSaved.get());
}

TEST_F(ChatControllerTest, OpeningShowsTheCacheThenTheFirstPage) {
    KvStore::instance().setString(ChatController::cacheKey(12), dumpJsonText(Json::array({msg(10), msg(9)})));
    backend.reply("chat_getMessages", Json{{"x", 1}}, 500);
    backend.delay("chat_getMessages", 200);
    auto opening = chat->openRoom(room());
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->isLoadingMessages.get(); }));
    EXPECT_EQ(ids(), (QList<qint64>{10, 9}));
    EXPECT_FALSE(chat->messagesFromSaved.get());
    await(std::move(opening));
    // No answer: the saved messages stay, said as such, and the polls go on from the newest.
    EXPECT_EQ(ids(), (QList<qint64>{10, 9}));
    EXPECT_TRUE(chat->messagesFromSaved.get());
    EXPECT_FALSE(chat->isLoadingMessages.get());
    EXPECT_TRUE(chat->isPolling());
    EXPECT_FALSE(sentField("chat_getMessages", "since_message_id"));
    // The connection back, the first poll brings what came since and the list is current again.
    backend.delay("chat_getMessages", 0);
    backend.reply("chat_getMessages", page({11}));
    tick([&] { return ids().size() == 3; });
    EXPECT_EQ(sent("chat_getMessages", "since_message_id"), "10");
    EXPECT_EQ(ids(), (QList<qint64>{11, 10, 9}));
    EXPECT_FALSE(chat->messagesFromSaved.get());
    EXPECT_FALSE(chat->messagesLoadFailed.get());
    // A room with nothing saved has nothing to keep: its failure is said as one.
    KvStore::instance().remove(ChatController::cacheKey(13));
    backend.reply("chat_getMessages", Json{{"x", 1}}, 500);
    await(chat->openRoom(room(13)));
    EXPECT_TRUE(chat->messages.get().isEmpty());
    EXPECT_FALSE(chat->messagesFromSaved.get());
    EXPECT_TRUE(chat->messagesLoadFailed.get());

    backend.reply("chat_getMessages", page({21, 20}));
    backend.delay("chat_getMessages", 0);
    await(chat->openRoom(room()));
    EXPECT_EQ(ids(), (QList<qint64>{21, 20}));
    EXPECT_EQ(chat->lastMessageId, 21);
    const Json cached = parseJson(KvStore::instance().getString(ChatController::cacheKey(12)).toUtf8());
    EXPECT_EQ(cached[0]["message_id"], 21);
}

TEST_F(ChatControllerTest, PollsMergeNewMessagesByIdAndFollowTheMultiplier) {
    backend.reply("chat_getMessages", page({10, 9}));
    await(chat->openRoom(room()));
    auto &activity = Di::putPermanent<AppActivityService>();

    backend.reply("chat_getMessages", page({12, 11}));
    tick([&] { return ids().size() == 4; });
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(sent("chat_getMessages", "since_message_id"), "10");
    EXPECT_EQ(ids(), (QList<qint64>{12, 11, 10, 9}));
    EXPECT_EQ(chat->lastMessageId, 12);

    backend.reply("chat_getMessages", page({12, 10}));
    tick();
    EXPECT_EQ(ids(), (QList<qint64>{12, 11, 10, 9}));

    activity.state.set(AppActivityState::Idle);
    const qsizetype before = polls();
    for (int i = 0; i < 2; ++i)
        Clock::advance(ChatController::kPollIntervalMs);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(polls(), before);
    tick();
    EXPECT_EQ(polls(), before + 1);
    activity.state.set(AppActivityState::Active);
    tick();
    EXPECT_EQ(polls(), before + 2);
}

// An empty room's polls read its newest page until a message is known; then they ask for what
// is newer than it.
TEST_F(ChatControllerTest, AnEmptyRoomShowsItsFirstMessageAndClosingStopsPolling) {
    backend.reply("chat_getMessages", page({}));
    await(chat->openRoom(room()));
    const qsizetype reads = backend.requests("chat_getMessages").size();
    tick();
    EXPECT_EQ(backend.requests("chat_getMessages").size(), reads + 1);
    EXPECT_EQ(polls(), 0);
    backend.reply("chat_getMessages", page({9}));
    tick([&] { return !chat->messages.get().isEmpty(); });
    EXPECT_EQ(ids(), (QList<qint64>{9}));
    EXPECT_EQ(chat->lastMessageId, 9);
    tick();
    ASSERT_EQ(polls(), 1);
    EXPECT_EQ(backend.requests("chat_getMessages").last().field("since_message_id"), "9");

    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    const qsizetype before = polls();
    chat->startPolling();
    chat->startPolling();
    backend.reply("chat_getMessages", page({11}));
    backend.delay("chat_getMessages", 300);
    Clock::advance(ChatController::kPollIntervalMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return polls() == before + 1; }));
    // The answer arrives after the room was closed: it changes nothing.
    chat->closeRoom();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_TRUE(chat->messages.get().isEmpty());
    EXPECT_EQ(parseJson(KvStore::instance().getString(ChatController::cacheKey(12)).toUtf8()).size(), 1u);
    Clock::advance(ChatController::kPollIntervalMs * 3);
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(polls(), before + 1);
    EXPECT_FALSE(chat->isPolling());
}

// A poll still waiting for its answer is not joined by another (a silent backend would pile up
// one request per tick); failed polls wait 10, 20, 40 s and then a minute before the next, and the
// first answer brings the normal pace back.
// The first page of a room closed before it came is dropped, and with it its loading: the next
// conversation does not open on a spinner left from the last.
TEST_F(ChatControllerTest, ARoomClosedWhileItsFirstPageLoadsIsNotLeftLoading) {
    backend.reply("chat_getMessages", page({10}));
    backend.hold("chat_getMessages");
    auto opening = chat->openRoom(room());
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->isLoadingMessages.get(); }));
    chat->closeRoom();
    EXPECT_FALSE(chat->isLoadingMessages.get());
    backend.release("chat_getMessages");
    await(std::move(opening));
    EXPECT_FALSE(chat->isLoadingMessages.get());
    EXPECT_TRUE(chat->messages.get().isEmpty());
    EXPECT_FALSE(chat->isPolling());
}

TEST_F(ChatControllerTest, PollsDoNotOverlapAndBackOffWhileTheyFail) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_getMessages", page({11}));
    backend.hold("chat_getMessages"); // the first poll stays out while the clock runs on
    const qsizetype start = polls();
    Clock::advance(ChatController::kPollIntervalMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return polls() == start + 1; }));
    for (int i = 0; i < 3; ++i) {
        Clock::advance(ChatController::kPollIntervalMs);
        QCoreApplication::processEvents();
    }
    testutil::drainEvents();
    EXPECT_EQ(polls(), start + 1);
    backend.release("chat_getMessages");
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(polls(), start + 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return ids().size() == 2; }, testutil::scaledWaitMs(5000)));

    backend.reply("chat_getMessages", Json{{"success", false}}, 500);
    // Ticks skipped after each failure in a row: 1, 3, 7, then 11 (a minute between polls).
    for (int skipped : {1, 3, 7, 11, 11}) {
        const qsizetype before = polls();
        tick();
        ASSERT_EQ(polls(), before + 1) << "skipped " << skipped;
        EXPECT_TRUE(testutil::waitForAnswers());
        for (int i = 0; i < skipped; ++i)
            Clock::advance(ChatController::kPollIntervalMs);
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(polls(), before + 1) << "skipped " << skipped;
    }
    backend.reply("chat_getMessages", page({12}));
    tick([&] { return ids().size() == 3; });
    const qsizetype after = polls();
    tick();
    EXPECT_EQ(polls(), after + 1);
}

TEST_F(ChatControllerTest, OlderPagesAppendWhatIsNotHeld) {
    backend.reply("chat_getMessages", page({10, 9}));
    await(chat->openRoom(room()));
    backend.reply("chat_getMessages", page({9, 8, 7}));
    await(chat->loadMessages(9));
    EXPECT_EQ(sent("chat_getMessages", "before_message_id"), "9");
    EXPECT_EQ(ids(), (QList<qint64>{10, 9, 8, 7}));
    // Wholly older, one id twice; then older ids around one already held; then a newer one.
    backend.reply("chat_getMessages", page({6, 6, 5}));
    await(chat->loadMessages(7));
    EXPECT_EQ(ids(), (QList<qint64>{10, 9, 8, 7, 6, 5}));
    backend.reply("chat_getMessages", page({4, 8, 3}));
    await(chat->loadMessages(5));
    EXPECT_EQ(ids(), (QList<qint64>{10, 9, 8, 7, 6, 5, 4, 3}));
    backend.reply("chat_getMessages", page({2, 11, 2}));
    await(chat->loadMessages(3));
    EXPECT_EQ(ids(), (QList<qint64>{10, 9, 8, 7, 6, 5, 4, 3, 2, 11}));
}

TEST_F(ChatControllerTest, SendsShowAtOnceAndAreReplacedByTheConfirmedMessage) {
    setUser("Parent");
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", ok({{"message_id", 11}, {"moderation_status", "approved"}}));
    backend.delay("chat_sendMessage", 200);
    auto sending = chat->sendMessage("Good morning");
    ASSERT_TRUE(testutil::waitUntil([&] { return chat->isSendingMessage.get(); }));
    const ChatMessageModel optimistic = chat->messages.get().at(0);
    EXPECT_TRUE(optimistic.isSending);
    EXPECT_EQ(optimistic.moderationStatus, "pending");
    EXPECT_TRUE(await(std::move(sending)));
    EXPECT_EQ(ids(), (QList<qint64>{11, 10}));
    const ChatMessageModel confirmed = chat->messages.get().at(0);
    EXPECT_TRUE(confirmed.isMine);
    EXPECT_FALSE(confirmed.isSending);
    EXPECT_EQ(confirmed.moderationStatus, "approved");
    EXPECT_EQ(confirmed.senderName, "Thandi Mokoena");
    EXPECT_EQ(chat->lastMessageId, 10); // the polls go on from where they were
    EXPECT_EQ(sent("chat_sendMessage", "sender_type"), "parent");
    EXPECT_EQ(sent("chat_sendMessage", "school_id"), "501");
    EXPECT_FALSE(chat->isSendingMessage.get());
}

TEST_F(ChatControllerTest, ARefusedSendStaysAsFailedAndRetrySendsTheTextAgain) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", refusal("Room closed"));
    EXPECT_FALSE(await(chat->sendMessage("Hi", std::nullopt, QList<int>{3})));
    const ChatMessageModel failed = chat->messages.get().at(0);
    EXPECT_TRUE(failed.isFailed);
    EXPECT_FALSE(failed.isSending);
    EXPECT_EQ(chat->lastMessageId, 10);

    backend.reply("chat_sendMessage", ok({{"message_id", 12}, {"moderation_status", "approved"}}));
    EXPECT_TRUE(await(chat->retryMessage(failed)));
    EXPECT_EQ(ids(), (QList<qint64>{12, 10}));
    EXPECT_EQ(sent("chat_sendMessage", "message_text"), "Hi");
    EXPECT_EQ(sent("chat_sendMessage", "mentioned_users"), "3");
    EXPECT_FALSE(sentField("chat_sendMessage", "attachment_data"));
}

TEST_F(ChatControllerTest, AFailedUploadRemovesTheMessageAndSendsNothing) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_uploadAttachment", refusal("Too large"));
    PickedFile file{"list.pdf", "/tmp/list.pdf", 3, QByteArray("pdf")};
    EXPECT_FALSE(await(chat->sendMessage("📎 Attachment", file)));
    EXPECT_EQ(ids(), (QList<qint64>{10}));
    EXPECT_TRUE(backend.requests("chat_sendMessage").isEmpty());

    backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
    backend.reply("chat_sendMessage", ok({{"message_id", 11}, {"attachment_url", "chat/12/list.pdf"}}));
    EXPECT_TRUE(await(chat->sendMessage("See list", file)));
    EXPECT_EQ(sent("chat_sendMessage", "attachment_data"), "chat/12/list.pdf");
    EXPECT_EQ(sent("chat_sendMessage", "attachment_type"), "pdf");
    EXPECT_EQ(sent("chat_sendMessage", "attachment_name"), "list.pdf");
}

TEST_F(ChatControllerTest, OfflineSendsFailForRetryAndAreNeverQueued) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    controller_test_detail::RecordingQueue queue;
    IOfflineWriteQueue::setInstance(&queue);
    FeatureFlags::setReader([](const QString &) { return true; });
    setOnline(false);
    // No network either: the connection breaks.
    for (const char *action : {"chat_sendMessage", "chat_uploadAttachment"})
        backend.replyWith(action, [](const StandInRequest &) {
            StandInReply cut;
            cut.dropConnection = true;
            return cut;
        });

    EXPECT_FALSE(await(chat->sendMessage("Hi")));
    ASSERT_EQ(chat->messages.get().size(), 2);
    const ChatMessageModel failed = chat->messages.get().at(0);
    EXPECT_TRUE(failed.isFailed);
    EXPECT_EQ(chat->lastMessageId, 10);
    EXPECT_EQ(parseJson(KvStore::instance().getString(ChatController::cacheKey(12)).toUtf8())[0]["message_id"], 10);
    // With a file: the upload fails, the message goes, no send follows.
    Clock::advance(1); // a temporary id of its own
    const int sends = backend.count("chat_sendMessage");
    PickedFile file{"list.pdf", "/tmp/list.pdf", 3, QByteArray("pdf")};
    EXPECT_FALSE(await(chat->sendMessage("See list", file)));
    EXPECT_EQ(ids(), (QList<qint64>{failed.messageId, 10}));
    EXPECT_EQ(backend.count("chat_sendMessage"), sends);
    EXPECT_GE(backend.count("chat_uploadAttachment"), 1);
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();

    // Back online the failed message is retried.
    setOnline(true);
    backend.reply("chat_sendMessage", ok({{"message_id", 11}, {"moderation_status", "approved"}}));
    EXPECT_TRUE(await(chat->retryMessage(failed)));
    EXPECT_EQ(ids(), (QList<qint64>{11, 10}));
    IOfflineWriteQueue::setInstance(nullptr);
}

TEST_F(ChatControllerTest, AnUploadWithoutAnAddressIsAFailedUpload) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    PickedFile file{"list.pdf", "/tmp/list.pdf", 3, QByteArray("pdf")};
    for (const Json &data :
         {Json{{"success", true}}, Json{{"success", true}, {"file_url", ""}}, Json{{"success", true}, {"file_url", nullptr}}}) {
        backend.reply("chat_uploadAttachment", ok({{"data", data}}));
        EXPECT_FALSE(await(chat->sendMessage("See list", file))) << data.dump();
        EXPECT_EQ(ids(), (QList<qint64>{10})) << data.dump();
    }
    EXPECT_EQ(backend.count("chat_uploadAttachment"), 3);
    EXPECT_EQ(backend.count("chat_sendMessage"), 0);
    EXPECT_FALSE(chat->isSendingMessage.get());
}

TEST_F(ChatControllerTest, AMessageBroughtByAPollBeforeTheSendReplyIsShownOnce) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    // The backend stores the message at once; its reply to the send comes late.
    backend.reply("chat_sendMessage", ok({{"message_id", 11}, {"moderation_status", "approved"}}));
    backend.delay("chat_sendMessage", 400);
    auto sending = chat->sendMessage("Hello");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_sendMessage") == 1; }));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(12), msg(11, 1001)})}});
    tick([&] { return ids().contains(11); });
    ASSERT_TRUE(ids().contains(11));
    EXPECT_TRUE(await(std::move(sending)));
    EXPECT_EQ(ids(), (QList<qint64>{12, 11, 10}));
    EXPECT_EQ(chat->lastMessageId, 12);
    // The same when a first-page load crossed the send.
    backend.reply("chat_sendMessage", ok({{"message_id", 13}}));
    backend.delay("chat_sendMessage", 400);
    auto again = chat->sendMessage("Again");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_sendMessage") == 2; }));
    backend.reply("chat_getMessages", page({13, 12, 11, 10}));
    await(chat->loadMessages());
    EXPECT_TRUE(await(std::move(again)));
    EXPECT_EQ(ids(), (QList<qint64>{13, 12, 11, 10}));
}

// What others sent between the last poll and a send of one's own still comes, in its place.
TEST_F(ChatControllerTest, MessagesSentBeforeOneOfOursStillComeWithThePolls) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", ok({{"message_id", 12}, {"moderation_status", "approved"}}));
    EXPECT_TRUE(await(chat->sendMessage("Mine")));
    backend.reply("chat_getMessages", page({12, 11}));
    tick([&] { return ids().size() == 3; });
    EXPECT_EQ(sent("chat_getMessages", "since_message_id"), "10");
    EXPECT_EQ(ids(), (QList<qint64>{12, 11, 10}));
    EXPECT_EQ(chat->lastMessageId, 12);
}

// A poll that brings a full page may stop short of the last message held: the newest page
// replaces the list rather than leaving a gap under it.
TEST_F(ChatControllerTest, AFullPollAnswerReloadsTheNewestPage) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    Json full = Json::array();
    for (qint64 id = 100; id > 100 - ChatService::kPageSize; --id)
        full.push_back(msg(id));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", full}});
    const qsizetype before = backend.requests("chat_getMessages").size();
    tick([&] { return backend.requests("chat_getMessages").size() == before + 2 && ids().size() == 50; });
    const auto last = backend.requests("chat_getMessages").last();
    EXPECT_FALSE(last.hasField("since_message_id"));
    EXPECT_FALSE(last.hasField("before_message_id"));
    ASSERT_EQ(ids().size(), 50);
    EXPECT_EQ(ids().first(), 100);
    EXPECT_EQ(ids().last(), 51); // 10 pages in below it again
    EXPECT_EQ(chat->lastMessageId, 100);
}

// An older page asked for before the list was replaced would be appended after a gap.
TEST_F(ChatControllerTest, AnOlderPageForAListSinceReplacedIsDropped) {
    backend.reply("chat_getMessages", page({10, 9}));
    await(chat->openRoom(room()));
    backend.replySequence("chat_getMessages", {StandInReply::json(page({8, 7})), StandInReply::json(page({30, 29}))});
    backend.delay("chat_getMessages", 300);
    auto older = chat->loadMessages(9);
    ASSERT_TRUE(testutil::waitUntil([&] { return sent("chat_getMessages", "before_message_id") == "9"; }));
    backend.delay("chat_getMessages", 0);
    await(chat->loadMessages());
    EXPECT_EQ(ids(), (QList<qint64>{30, 29}));
    await(std::move(older));
    EXPECT_EQ(ids(), (QList<qint64>{30, 29}));
}

// A send whose reply was lost may have reached the backend: its copy from a poll replaces the
// failed one, so Retry cannot post it twice; a copy that came first makes the send a success.
TEST_F(ChatControllerTest, AFailedSendThatReachedTheBackendShowsOnceWithoutRetry) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("Lost reply")));
    ASSERT_TRUE(chat->messages.get().at(0).isFailed);
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(11, 1001, "Lost reply")})}});
    tick([&] { return ids().contains(11); });
    EXPECT_EQ(ids(), (QList<qint64>{11, 10}));
    EXPECT_FALSE(chat->messages.get().at(0).isFailed);

    // The poll's copy comes while the send waits for its reply, which then fails.
    backend.reply("chat_sendMessage", refusal("timeout"));
    backend.delay("chat_sendMessage", 400);
    auto sending = chat->sendMessage("Second");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_sendMessage") == 2; }));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(12, 1001, "Second")})}});
    tick([&] { return ids().contains(12); });
    EXPECT_TRUE(await(std::move(sending)));
    EXPECT_EQ(ids(), (QList<qint64>{12, 11, 10}));
    // Another user's message of the same text is not taken for it.
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("Hello")));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(13, 88, "Hello")})}});
    tick([&] { return ids().contains(13); });
    EXPECT_TRUE(chat->messages.get().at(0).isFailed);
}

// In a room the backend said was empty, the first poll reads the newest page: the lost send's copy
// there is new all the same. A room whose first page could not be read keeps its failed copy, as
// what the newest page holds may be weeks old.
TEST_F(ChatControllerTest, AFailedFirstSendInAnEmptyRoomThatArrivedShowsOnce) {
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array()}});
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("First words")));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(5, 1001, "First words")})}});
    tick([&] { return ids().contains(5); });
    EXPECT_EQ(ids(), (QList<qint64>{5}));
    EXPECT_FALSE(chat->messages.get().at(0).isFailed);

    backend.reply("chat_getMessages", refusal("busy"));
    await(chat->openRoom(room(13)));
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("First words")));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(5, 1001, "First words")})}});
    tick([&] { return ids().contains(5); });
    EXPECT_TRUE(chat->messages.get().at(0).isFailed);
}

// A Retry chosen for a failed copy that has left the list meanwhile (a poll brought the backend's
// copy while the message's sheet was open, or the copy is being retried already) posts nothing.
TEST_F(ChatControllerTest, ARetryOfACopyNoLongerShownPostsNothing) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("Lost reply")));
    const ChatMessageModel failed = chat->messages.get().at(0);
    ASSERT_TRUE(failed.isFailed);
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(11, 1001, "Lost reply")})}});
    tick([&] { return ids().contains(11); });
    ASSERT_EQ(ids(), (QList<qint64>{11, 10}));
    backend.reply("chat_sendMessage", ok({{"message_id", 12}}));
    EXPECT_TRUE(await(chat->retryMessage(failed)));
    EXPECT_EQ(backend.count("chat_sendMessage"), 1);
    EXPECT_EQ(ids(), (QList<qint64>{11, 10}));

    // Retried twice: the second press finds the copy gone and leaves the first to report.
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("Again")));
    const ChatMessageModel again = chat->messages.get().at(0);
    backend.reply("chat_sendMessage", ok({{"message_id", 13}}));
    backend.delay("chat_sendMessage", 200);
    Clock::advance(1); // the retry's copy has a temporary id of its own
    auto first = chat->retryMessage(again);
    EXPECT_TRUE(await(chat->retryMessage(again)));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(backend.count("chat_sendMessage"), 3);
    EXPECT_EQ(ids(), (QList<qint64>{13, 11, 10}));
}

// The copy of an earlier send of the same text ("ok", a picture without words) is no sign that a
// later, failed send arrived: the failed one stays with its Retry.
TEST_F(ChatControllerTest, AnEarlierSendOfTheSameTextDoesNotHideAFailedOne) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", ok({{"message_id", 11}, {"moderation_status", "approved"}}));
    EXPECT_TRUE(await(chat->sendMessage("ok")));
    backend.reply("chat_sendMessage", refusal("Message rejected"));
    EXPECT_FALSE(await(chat->sendMessage("ok")));
    ASSERT_FALSE(chat->messages.get().isEmpty());
    EXPECT_TRUE(chat->messages.get().at(0).isFailed);
    EXPECT_EQ(chat->messages.get().at(0).messageText, "ok");

    // A poll bringing the copy of a send still out leaves the failed one alone too.
    backend.reply("chat_sendMessage", ok({{"message_id", 13}, {"moderation_status", "approved"}}));
    backend.delay("chat_sendMessage", 400);
    Clock::advance(1000); // a later send: its temporary id is another
    auto third = chat->sendMessage("ok");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_sendMessage") == 3; }));
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(13, 1001, "ok")})}});
    tick([&] { return ids().contains(13); });
    EXPECT_TRUE(await(std::move(third)));
    int failed = 0;
    for (const ChatMessageModel &m : chat->messages.get())
        failed += m.isFailed ? 1 : 0;
    EXPECT_EQ(failed, 1);
}

// A room whose first page failed reads its newest page at each poll. An earlier message of one's
// own with the same text in that page is no sign that the failed send arrived: its copy stays.
TEST_F(ChatControllerTest, ANewestPageReadKeepsAFailedCopyOfAnOlderText) {
    backend.reply("chat_getMessages", Json{{"x", 1}}, 500);
    await(chat->openRoom(room()));
    ASSERT_EQ(chat->lastMessageId, 0);
    backend.reply("chat_sendMessage", refusal("timeout"));
    EXPECT_FALSE(await(chat->sendMessage("ok")));
    ASSERT_EQ(chat->messages.get().size(), 1);
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(10), msg(9, 1001, "ok")})}});
    tick([&] { return ids().contains(9); });
    ASSERT_EQ(chat->messages.get().size(), 3);
    EXPECT_TRUE(chat->messages.get().at(0).isFailed);
    EXPECT_EQ(chat->messages.get().at(0).messageText, "ok");
    EXPECT_EQ(ids().mid(1), (QList<qint64>{10, 9}));
}

// A send confirmed without a whole-number id: no made-up id pins it as the newest or reaches
// the cache, and the room's first page shows the backend's copy once.
TEST_F(ChatControllerTest, ASendConfirmedWithoutAnIdShowsTheBackendsCopyOnce) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    for (const Json &answer : {ok(), ok({{"message_id", "abc"}})}) {
        SCOPED_TRACE(answer.dump());
        backend.reply("chat_sendMessage", answer);
        backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({msg(11, 1001, "No id"), msg(10)})}});
        EXPECT_TRUE(await(chat->sendMessage("No id")));
        EXPECT_TRUE(testutil::waitUntil([&] { return ids() == (QList<qint64>{11, 10}); })) << ids().size();
    }
    const QString cached = KvStore::instance().getString(ChatController::cacheKey(12));
    EXPECT_FALSE(cached.contains("17")) << cached.toStdString(); // no temporary, time-made id
}

// Signed out while the attachment went up: the message is not posted under the one who left.
TEST_F(ChatControllerTest, AnUploadThatEndsAfterSignOutPostsNothing) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
    backend.delay("chat_uploadAttachment", 300);
    backend.reply("chat_sendMessage", ok({{"message_id", 11}}));
    PickedFile file{"list.pdf", "/tmp/list.pdf", 3, QByteArray("pdf")};
    auto sending = chat->sendMessage("See list", file);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_uploadAttachment") == 1; }));
    users->clearLoginData();
    EXPECT_FALSE(await(std::move(sending)));
    EXPECT_EQ(backend.count("chat_sendMessage"), 0);
}

// Another school chosen while the attachment went up: the message is not posted, half for the
// school left (its room) and half for the one chosen (the request's school), nor shown anywhere.
TEST_F(ChatControllerTest, AnUploadThatEndsAfterAnotherSchoolWasChosenPostsNothing) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
    backend.delay("chat_uploadAttachment", 300);
    backend.reply("chat_sendMessage", ok({{"message_id", 11}}));
    PickedFile file{"list.pdf", "/tmp/list.pdf", 3, QByteArray("pdf")};
    auto sending = chat->sendMessage("See list", file);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_uploadAttachment") == 1; }));
    setSchool("502", "2", "Teacher");
    EXPECT_FALSE(await(std::move(sending)));
    EXPECT_EQ(backend.count("chat_sendMessage"), 0);
    EXPECT_FALSE(chat->isSendingMessage.get());
    EXPECT_TRUE(chat->messages.get().isEmpty());
}

// The cache is written again with every page while it is not full; a message written before
// and changed since (each of its stored keys, a blank text against none, another time zone) is
// written as it is now, and the whole list reads exactly as the held messages written afresh.
TEST_F(ChatControllerTest, TheMessagesCacheFollowsChangesOfMessagesWrittenBefore) {
    const struct {
        Json first, then; // message 10 as the room's first and second openings read it
    } changes[] = {
        {{}, {{"message_text", "Edited"}}},
        {{}, {{"sender_name", "Anna Botha"}}},
        {{}, {{"sender_id", 89}}},
        {{}, {{"sender_type", "teacher"}}},
        {{}, {{"has_attachment", true}, {"attachment_url", "chat/12/a.pdf"}, {"attachment_type", "pdf"}, {"attachment_name", "a.pdf"}}},
        {{}, {{"attachment_url", ""}}},
        {{}, {{"mentioned_users", {1001}}}},
        {{}, {{"reply_to_message_id", 9}}},
        {{}, {{"moderation_status", "rejected"}}},
        {{}, {{"is_edited", true}, {"edited_at", "2026-03-02 09:00:00"}}},
        {{}, {{"created_at", "2026-03-02 08:00:01"}}},
        {{}, {{"created_at", "2026-03-02T08:00:00Z"}}},
        {{{"created_at", "2026-03-02T10:00:00+02:00"}}, {{"created_at", "2026-03-02T11:00:00+03:00"}}},
    };
    const auto heldWritten = [this] {
        Json list = Json::array();
        for (const ChatMessageModel &m : chat->messages.get())
            list.push_back(m.toJson());
        return dumpJson(list);
    };
    const auto firstPage = [this](const Json &ten) {
        Json m = msg(10);
        if (ten.is_object())
            m.update(ten);
        backend.reply("chat_getMessages", Json{{"success", true}, {"messages", Json::array({m, msg(9)})}});
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.then.dump());
        firstPage(c.first);
        await(chat->openRoom(room()));
        firstPage(c.then);
        await(chat->openRoom(room()));
        ASSERT_EQ(chat->messages.get().size(), 2);
        EXPECT_EQ(KvStore::instance().getString(ChatController::cacheKey(12)).toUtf8(), heldWritten());
        // An older page adds to what was written.
        backend.reply("chat_getMessages", page({8}));
        await(chat->loadMessages(9));
        ASSERT_EQ(chat->messages.get().size(), 3);
        EXPECT_EQ(KvStore::instance().getString(ChatController::cacheKey(12)).toUtf8(), heldWritten());
        chat->closeRoom();
    }
}

TEST_F(ChatControllerTest, UnsentCopiesNeverReachTheMessagesCache) {
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_sendMessage", refusal("Room closed"));
    EXPECT_FALSE(await(chat->sendMessage("Hi")));
    ASSERT_TRUE(chat->messages.get().at(0).isFailed);
    // An older page rewrites the cache while the failed copy is shown.
    backend.reply("chat_getMessages", page({9}));
    await(chat->loadMessages(10));
    ASSERT_EQ(chat->messages.get().size(), 3);
    const Json cached = parseJson(KvStore::instance().getString(ChatController::cacheKey(12)).toUtf8());
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0]["message_id"], 10);
    EXPECT_EQ(cached[1]["message_id"], 9);
    // Reopened with the first page failing, the room is polled from the backend's newest id.
    chat->closeRoom();
    backend.reply("chat_getMessages", refusal("Busy"));
    await(chat->openRoom(room()));
    EXPECT_EQ(chat->lastMessageId, 10);
}

TEST_F(ChatControllerTest, SenderTypesFollowThePermission) {
    for (const auto &[permission, type] : std::vector<std::pair<const char *, const char *>>{
             {"1", "admin"}, {" 2 ", "teacher"}, {"3", "parent"}, {"4", "parent"}, {"Hoof", "admin"}, {"Onderwyser", "teacher"},
             {"Class Teacher and Admin", "teacher"}, {"Principal", "admin"}, {"", "parent"}, {"5", "parent"}}) {
        EXPECT_EQ(ChatController::senderTypeFor(permission), type) << permission;
    }
}

// Two reads of the moderation totals out at once (a decision's reload and a refresh): the older
// answer landing last put the older totals back.
TEST_F(ChatControllerTest, TheNewerReadOfTheModerationTotalsCounts) {
    const auto stats = [](int rooms, int delayMs) {
        Json list = Json::array();
        for (int i = 0; i < rooms; ++i)
            list.push_back(Json{{"room_id", 12 + i}, {"room_name", "Room"}, {"pending_count", "1"}, {"oldest_pending_minutes", 5}});
        StandInReply r = StandInReply::json(Json{{"success", true}, {"total_pending", rooms}, {"pending_messages", Json::array()},
                                                  {"room_stats", list}});
        r.delayMs = delayMs;
        return r;
    };
    backend.replySequence("chat_getPendingMessages", {stats(2, 600), stats(1, 0)});
    auto older = chat->loadModerationStats();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 1; }));
    await(chat->loadModerationStats());
    EXPECT_EQ(chat->roomModerationStats.get().size(), 1);
    await(std::move(older));
    EXPECT_EQ(chat->roomModerationStats.get().size(), 1);
}

TEST_F(ChatControllerTest, ApprovingReloadsTheOpenRoomAndRejectingDoesNot) {
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    await(chat->loadPendingMessages());
    await(chat->loadModerationStats());
    ASSERT_EQ(chat->pendingMessages.get().size(), 1);
    EXPECT_EQ(chat->roomModerationStats.get().size(), 1);

    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    backend.reply("chat_moderateMessage", refusal("No"));
    EXPECT_FALSE(await(chat->approveMessage(950)));
    EXPECT_EQ(chat->pendingMessages.get().size(), 1);

    backend.reply("chat_moderateMessage", ok());
    backend.reply("chat_getMessages", page({950, 10}));
    const qsizetype loads = backend.requests("chat_getMessages").size();
    EXPECT_TRUE(await(chat->approveMessage(950)));
    EXPECT_TRUE(chat->pendingMessages.get().isEmpty());
    EXPECT_EQ(backend.requests("chat_getMessages").size(), loads + 1);
    EXPECT_EQ(ids(), (QList<qint64>{950, 10}));

    await(chat->loadPendingMessages(12));
    EXPECT_EQ(sent("chat_getPendingMessages", "room_id"), "12");
    EXPECT_TRUE(await(chat->rejectMessage(950, QString("Spam"))));
    EXPECT_EQ(backend.requests("chat_getMessages").size(), loads + 1);
    EXPECT_EQ(sent("chat_moderateMessage", "reason"), "Spam");
}

TEST_F(ChatControllerTest, AnotherRoomsHeldMessagesAnsweredLateAreNotShown) {
    // Room 12's queue is asked first and answered last; room 13's, asked next, decides.
    StandInReply room12 = StandInReply::json(testutil::readFixture("chat/chat_pending_queue.json"));
    room12.delayMs = 400;
    backend.replySequence("chat_getPendingMessages", {room12, StandInReply::json(ok({{"pending_messages", Json::array()}}))});
    auto first = chat->loadPendingMessages(12);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getPendingMessages") == 1; }));
    await(chat->loadPendingMessages(13));
    await(std::move(first));
    EXPECT_EQ(sent("chat_getPendingMessages", "room_id"), "13");
    EXPECT_TRUE(chat->pendingMessages.get().isEmpty());
    EXPECT_FALSE(chat->isLoadingPending.get());
}

TEST_F(ChatControllerTest, ClassRoomsNeedAWholeNumberIdAndAFlag) {
    for (const Json &bad : {ok({{"room_id", "15"}, {"room_existed", true}}), ok({{"room_id", 15}})}) {
        backend.reply("chat_getOrCreateClassRoom", bad);
        EXPECT_FALSE(await(chat->getOrCreateClassRoom("44", 2001)).has_value());
    }
    EXPECT_TRUE(backend.requests("chat_getRooms").isEmpty());
    backend.reply("chat_getOrCreateClassRoom", ok({{"room_id", 12}, {"room_existed", false}}));
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    const auto found = await(chat->getOrCreateClassRoom("44", std::nullopt));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->roomName, "Grade 4A Class Chat");
    EXPECT_FALSE(sentField("chat_getOrCreateClassRoom", "teacher_uid"));
}

// A class room answered after a sign-out or once another school was chosen is the last school's:
// its id is not looked up among the rooms read now (another school's room may have that id).
TEST_F(ChatControllerTest, AClassRoomAnsweredAfterTheUserOrSchoolChangedOpensNothing) {
    enum Then { Stays, OtherSchool, OtherSession };
    for (const Then then : {Stays, OtherSchool, OtherSession}) {
        SCOPED_TRACE(int(then));
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        setSchool("501", "2", "Teacher");
        backend.reply("chat_getOrCreateClassRoom", ok({{"room_id", 12}, {"room_existed", true}}));
        backend.hold("chat_getOrCreateClassRoom"); // answered only after the change, where there is one
        backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
        backend.clearRequests();
        auto opening = chat->getOrCreateClassRoom("44", 2001);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getOrCreateClassRoom") == 1; }));
        if (then == OtherSchool) {
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            setSchool("502", "2", "Teacher");
        }
        if (then == OtherSession)
            signIn(QStringLiteral("another-session"), QStringLiteral("501"));
        backend.release("chat_getOrCreateClassRoom");
        const std::optional<ChatRoomModel> found = await(std::move(opening));
        EXPECT_EQ(found.has_value(), then == Stays);
        if (then != Stays) {
            EXPECT_EQ(backend.count("chat_getRooms"), 0);
        }
    }
}

TEST_F(ChatControllerTest, SignOutForgetsRoomsMessagesAndTheirCaches) {
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    await(chat->refreshRooms());
    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    KvStore::instance().setString(ChatController::cacheKey(7), "[]");
    KvStore::instance().setString("chat_other", "kept");
    users->isLoggedIn.set(true);
    users->isLoggedIn.set(false);
    EXPECT_TRUE(chat->gChatRooms.get().isEmpty());
    EXPECT_TRUE(chat->messages.get().isEmpty());
    EXPECT_FALSE(chat->isPolling());
    for (const QString &k : KvStore::instance().keys())
        EXPECT_FALSE(k == "CHAT_ROOMS" || k.startsWith("chat_messages_room_")) << k.toStdString();
    EXPECT_TRUE(KvStore::instance().contains("chat_other"));
}

TEST_F(ChatControllerTest, AnExpiredSessionAtStartUpForgetsTheLastUsersChats) {
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    await(chat->refreshRooms());
    ASSERT_TRUE(KvStore::instance().contains("CHAT_ROOMS"));
    ASSERT_FALSE(users->isLoggedIn.get()); // nobody signed in during this run
    users->clearLoginData();
    EXPECT_TRUE(chat->gChatRooms.get().isEmpty());
    EXPECT_FALSE(KvStore::instance().contains("CHAT_ROOMS"));
}

// Another school: its rooms replace the last school's only by its own answer; a late answer for
// the school left changes nothing, and a new role at the same school keeps the rooms.
TEST_F(ChatControllerTest, AnotherSchoolForgetsTheRoomsAndTheLateAnswersOfTheLast) {
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    await(chat->refreshRooms());
    ASSERT_FALSE(chat->gChatRooms.get().isEmpty());
    setSchool("501", "1", "Principal");
    EXPECT_FALSE(chat->gChatRooms.get().isEmpty()) << "the same school";

    backend.reply("chat_getMessages", page({10}));
    await(chat->openRoom(room()));
    ASSERT_TRUE(chat->isPolling());
    backend.delay("chat_getRooms", 200);
    auto late = chat->refreshRooms();
    setSchool("502", "2", "Teacher");
    EXPECT_TRUE(chat->gChatRooms.get().isEmpty());
    EXPECT_TRUE(chat->messages.get().isEmpty());
    EXPECT_FALSE(chat->currentRoom.has_value());
    EXPECT_FALSE(chat->isPolling());
    EXPECT_FALSE(KvStore::instance().contains("CHAT_ROOMS"));
    await(std::move(late));
    EXPECT_TRUE(chat->gChatRooms.get().isEmpty()) << "the answer for the school left";
    EXPECT_FALSE(KvStore::instance().contains("CHAT_ROOMS"));
    backend.delay("chat_getRooms", 0);
    await(chat->refreshRooms());
    EXPECT_FALSE(chat->gChatRooms.get().isEmpty());
    EXPECT_EQ(backend.requests("chat_getRooms").last().field("school_id"), "502");
}

TEST_F(ChatControllerTest, ARoomsAnswerAfterSignOutChangesNothing) {
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    backend.delay("chat_getRooms", 200);
    auto refreshing = chat->refreshRooms();
    users->isLoggedIn.set(true);
    users->isLoggedIn.set(false);
    await(std::move(refreshing));
    EXPECT_TRUE(chat->gChatRooms.get().isEmpty());
    EXPECT_FALSE(KvStore::instance().contains("CHAT_ROOMS"));
}

// Two refreshes at once (the Refresh button pressed while a slow one is out): an answer older than
// one already shown changes nothing, so a late failure never empties rooms just read, nor a late
// list puts back rooms since gone.
TEST_F(ChatControllerTest, ARoomsAnswerOlderThanTheOneShownChangesNothing) {
    const Json rooms = testutil::readFixture("chat/chat_getRooms.json");
    Json fewer = rooms;
    fewer["rooms"].erase(fewer["rooms"].begin());
    struct Case {
        const char *what;
        StandInReply late;
        qsizetype shown;
    };
    StandInReply failed = StandInReply::json(Json{{"x", 1}}, 500);
    StandInReply stale = StandInReply::json(rooms);
    for (Case c : {Case{"a late failure", failed, 2}, Case{"a late list", stale, 2}}) {
        c.late.delayMs = 400;
        StandInReply quick = StandInReply::json(fewer);
        backend.replySequence("chat_getRooms", {c.late, quick});
        auto first = chat->refreshRooms();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_getRooms") >= 1; }));
        auto second = chat->refreshRooms();
        await(std::move(second));
        EXPECT_EQ(chat->gChatRooms.get().size(), c.shown) << c.what;
        EXPECT_FALSE(chat->gRoomsLoadFailed.get()) << c.what;
        EXPECT_FALSE(chat->gIsLoadingRooms.get()) << c.what << ": the newest is answered";
        await(std::move(first));
        EXPECT_EQ(chat->gChatRooms.get().size(), c.shown) << c.what;
        EXPECT_FALSE(chat->gRoomsLoadFailed.get()) << c.what;
        EXPECT_FALSE(chat->gIsLoadingRooms.get()) << c.what;
        EXPECT_EQ(parseJson(KvStore::instance().getString("CHAT_ROOMS").toUtf8()).size(), size_t(c.shown)) << c.what;
        backend.clearRequests();
    }
}

// A send that fails after its room was left (Back pressed while it went) is kept for that room: the
// next opening shows it failed, with its file, for Retry, instead of losing it without a word. One
// that got no reply in time may have been posted and is not offered again; nor is one of a user
// who signed out meanwhile.
TEST_F(ChatControllerTest, ASendThatFailsAfterItsRoomWasLeftWaitsThereForRetry) {
    struct Case {
        const char *what;
        StandInReply reply;
        bool signOut, kept;
    };
    // The refusal is held until the room is left, however slow the machine; the silent send alone
    // meets the short limit.
    const StandInReply refused = StandInReply::json(refusal("Room closed"));
    StandInReply silent = StandInReply::json(ok({{"message_id", 40}}));
    silent.delayMs = 1000;
    for (const Case &c : {Case{"refused", refused, false, true}, Case{"no reply", silent, false, false},
                          Case{"signed out", refused, true, false}}) {
        backend.reply("chat_getMessages", page({10}));
        await(chat->openRoom(room()));
        backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/list.pdf"}}}}));
        backend.replySequence("chat_sendMessage", {c.reply});
        const bool silentOne = c.reply.delayMs > 0;
        if (silentOne) {
            replyLimitUntilSent("chat_sendMessage");
        } else {
            backend.hold("chat_sendMessage");
        }
        PickedFile file{"list.pdf", "/tmp/list.pdf", 3, QByteArray("pdf")};
        auto sending = chat->sendMessage("See list", file);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("chat_sendMessage") == 1; })) << c.what;
        chat->closeRoom();
        if (c.signOut) {
            users->isLoggedIn.set(true);
            users->isLoggedIn.set(false);
        }
        backend.release("chat_sendMessage");
        EXPECT_FALSE(await(std::move(sending))) << c.what;
        if (c.signOut)
            setUser("2");
        await(chat->openRoom(room(13)));
        EXPECT_EQ(ids(), (QList<qint64>{10})) << c.what << ": another room";
        await(chat->openRoom(room()));
        const QList<ChatMessageModel> shown = chat->messages.get();
        ASSERT_EQ(shown.size(), c.kept ? 2 : 1) << c.what;
        if (c.kept) {
            EXPECT_TRUE(shown.at(0).isFailed);
            EXPECT_EQ(shown.at(0).messageText, "See list");
            EXPECT_EQ(shown.at(0).attachmentUrl, "chat/12/list.pdf");
            backend.reply("chat_sendMessage", ok({{"message_id", 11}}));
            EXPECT_TRUE(await(chat->retryMessage(shown.at(0))));
            EXPECT_EQ(ids(), (QList<qint64>{11, 10}));
            EXPECT_EQ(sent("chat_sendMessage", "attachment_data"), "chat/12/list.pdf");
            // Shown once: the next opening does not bring it back.
            await(chat->openRoom(room()));
            EXPECT_EQ(ids(), (QList<qint64>{10})) << c.what;
        }
        chat->closeRoom();
        backend.clearRequests();
        Clock::advance(1);
    }
}

// A first page that got no answer, arriving after a later read of the room was answered (Retry
// pressed, and the next poll read the newest page first), no longer empties the messages that read
// brought into "Could not load the messages".
TEST_F(ChatControllerTest, AFailedFirstPageOlderThanAnAnsweredReadChangesNothing) {
    backend.reply("chat_getMessages", refusal("Busy"));
    await(chat->openRoom(room()));
    ASSERT_TRUE(chat->messagesLoadFailed.get());
    StandInReply late = StandInReply::json(Json{{"x", 1}}, 500);
    late.delayMs = 600;
    backend.replySequence("chat_getMessages", {late, StandInReply::json(page({10}))});
    const qsizetype asked = backend.requests("chat_getMessages").size();
    auto retry = chat->loadMessages(std::nullopt, true);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("chat_getMessages").size() == asked + 1; }));
    tick([&] { return !chat->messages.get().isEmpty(); });
    ASSERT_EQ(ids(), (QList<qint64>{10}));
    await(std::move(retry));
    EXPECT_EQ(ids(), (QList<qint64>{10}));
    EXPECT_FALSE(chat->messagesLoadFailed.get());
    EXPECT_FALSE(chat->isLoadingMessages.get());
}

// A reload of a room already read (after an approval, a full poll, a send confirmed without an
// id) that gets no answer leaves the conversation as it was, rather than emptying it.
TEST_F(ChatControllerTest, AReloadWithoutAnAnswerKeepsTheMessagesShown) {
    struct Case {
        const char *name;
        StandInReply reply;
        bool initialLoad;
    };
    const QList<Case> cases{{"refused", StandInReply::json(refusal("Busy")), false},
                            {"server error", StandInReply::json(Json{{"x", 1}}, 500), false},
                            {"refused, with the spinner", StandInReply::json(refusal("Busy")), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("chat_getMessages", page({10, 9}));
        await(chat->openRoom(room()));
        ASSERT_EQ(ids(), (QList<qint64>{10, 9}));
        backend.replySequence("chat_getMessages", {c.reply});
        await(chat->loadMessages(std::nullopt, c.initialLoad));
        EXPECT_EQ(ids(), (QList<qint64>{10, 9}));
        EXPECT_FALSE(chat->messagesLoadFailed.get());
        EXPECT_FALSE(chat->isLoadingMessages.get());
        EXPECT_EQ(chat->lastMessageId, 10);
    }
    // A room whose first read got no answer still says so.
    backend.reply("chat_getMessages", refusal("Busy"));
    await(chat->openRoom(room(13)));
    EXPECT_TRUE(chat->messages.get().isEmpty());
    EXPECT_TRUE(chat->messagesLoadFailed.get());
}
