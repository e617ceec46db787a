// The chat, moderation and quiet-hours services against the stand-in backend: the fields each
// action sends and how replies, refusals and failures come back.
#include "chat_test_world.h"
#include "golden.h"
#include "models/record_fields.h"
#include "services/chat/chat_dnd_service.h"
#include "services/chat/chat_moderation_service.h"
#include "services/chat/chat_service.h"

class ChatServiceTest : public ChatTest {};

// One table covers both the values and the order of what is sent. Optional arguments appear in
// pairs of rows, once given and once left out, because an absent one must drop its field
// altogether and not send it empty.
TEST_F(ChatServiceTest, EachActionSendsItsFieldsInOrder) {
    // Only the outgoing fields matter here, so one bare success answers whichever action is
    // called. What the services make of such a thin reply is thrown away with the result.
    backend.setFallback([](const StandInRequest &) { return StandInReply{200, QByteArray(R"({"success":true})")}; });
    struct Case {
        const char *action;
        std::function<void()> call;
        // Holds name=value texts in sending order. List equality is order-sensitive and counts
        // entries, so a moved, missing or extra field fails the row.
        QStringList fields;
    };
    // Values that no argument supplies are still expected: getMessages(12, 1001) sends limit=50
    // and school_id=501. Encodings differ by action and are fixed here as they stand: a true dry
    // run goes as 1, unblock_user as the word false, and the quiet days 6 and 0 as the text [6,
    // 0], while an empty day list sends no dnd_days at all.
    const QList<Case> cases{
        {"chat_getRooms", [this] { await(ChatService::getRooms(1001, 501)); }, {"user_id=1001", "school_id=501"}},
        {"chat_getMessages", [this] { await(ChatService::getMessages(12, 1001)); },
         {"room_id=12", "user_id=1001", "limit=50", "school_id=501"}},
        {"chat_getMessages", [this] { await(ChatService::getMessages(12, 1001, 40, 30)); },
         {"room_id=12", "user_id=1001", "since_message_id=40", "before_message_id=30", "limit=50", "school_id=501"}},
        {"chat_sendMessage",
         [this] {
             ChatSendRequest q;
             q.roomId = 12;
             q.senderId = 1001;
             q.senderType = "teacher";
             q.messageText = "Hi";
             // The ids are joined with a bare comma, giving mentioned_users=3,7, unlike the
             // bracketed list used for the quiet days.
             q.mentionedUsers = QList<int>{3, 7};
             q.replyToMessageId = 900;
             q.attachmentData = "chat/a.pdf";
             q.attachmentType = "pdf";
             q.attachmentName = "a.pdf";
             // Set but empty on purpose: the expected fields hold no entry for the recipients, so
             // an empty list must be treated like one never given.
             q.recipientLearners = QList<int>{};
             q.schoolId = 501;
             await(ChatService::sendMessage(q));
         },
         {"room_id=12", "sender_id=1001", "sender_type=teacher", "message_text=Hi", "mentioned_users=3,7",
          "reply_to_message_id=900", "attachment_data=chat/a.pdf", "attachment_type=pdf", "attachment_name=a.pdf",
          "school_id=501"}},
        {"chat_createDirectChat", [this] { await(ChatService::createDirectChat(1001, 2001, 501, 55)); },
         {"user_id=1001", "teacher_id=2001", "school_id=501", "learner_id=55"}},
        {"chat_mergeDuplicateRooms", [this] { await(ChatService::mergeDuplicateRooms(std::nullopt, 501)); }, {"school_id=501"}},
        {"chat_mergeDuplicateRooms", [this] { await(ChatService::mergeDuplicateRooms(true, 501)); },
         {"school_id=501", "dry_run=1"}},
        {"chat_getOrCreateClassRoom", [this] { await(ChatService::getOrCreateClassRoom("44", 501, std::nullopt)); },
         {"school_id=501", "class_id=44", "auto_add_members=1"}},
        {"chat_getOrCreateClassRoom", [this] { await(ChatService::getOrCreateClassRoom("44", 501, 2001)); },
         {"school_id=501", "class_id=44", "teacher_uid=2001", "auto_add_members=1"}},
        {"chat_reportMessage", [this] { await(ChatService::reportMessage(905, 1001)); },
         {"message_id=905", "reported_by=1001", "report_reason=inappropriate",
          "report_details=User reported as inappropriate", "school_id=501"}},
        {"chat_getPendingMessages", [this] { await(ChatService::getRoomModerationStats(1001)); },
         {"moderator_id=1001", "school_id=501"}},
        {"chat_getPendingMessages", [this] { await(ChatService::getPendingMessages(1001, 12)); },
         {"moderator_id=1001", "room_id=12", "limit=50", "school_id=501"}},
        {"chat_moderateMessage", [this] { await(ChatService::moderateMessage(false, 950, 1001, QString("Spam"))); },
         {"message_id=950", "moderator_id=1001", "action=reject", "reason=Spam", "school_id=501"}},
        {"chat_submitPendingMessage",
         [this] { await(ChatModerationService::submitPendingMessage("Hello", 12, 501, 3001, "Pieter", "parent")); },
         {"room_id=12", "sender_id=3001", "sender_name=Pieter", "sender_role=parent", "message_text=Hello", "school_id=501"}},
        {"chat_getPendingMessages", [this] { await(ChatModerationService::getPendingMessages(12, 501, 1001)); },
         {"room_id=12", "teacher_id=1001", "school_id=501", "status=pending"}},
        {"chat_moderateMessage",
         [this] { await(ChatModerationService::moderateMessage("allow", 17, std::nullopt, 501, 1001, "Thandi")); },
         {"pending_id=17", "action=allow", "teacher_id=1001", "teacher_name=Thandi", "school_id=501"}},
        {"chat_moderateMessage",
         [this] { await(ChatModerationService::moderateMessage("report", 17, QString("Abusive"), 501, 1001, "Thandi")); },
         {"pending_id=17", "action=report", "teacher_id=1001", "teacher_name=Thandi", "report_reason=Abusive", "school_id=501"}},
        {"chat_createPrivateChat",
         [this] { await(ChatModerationService::createPrivateChat(3001, "Pieter", "parent", 12, 17, 501, 1001, "Thandi")); },
         {"pending_id=17", "teacher_id=1001", "teacher_name=Thandi", "parent_room_id=12", "other_user_id=3001",
          "other_user_name=Pieter", "other_user_role=parent", "school_id=501"}},
        {"chat_checkIfBlocked", [this] { await(ChatModerationService::checkIfBlocked(12, 501, 1001)); },
         {"user_id=1001", "room_id=12", "school_id=501"}},
        {"chat_getReports", [this] { await(ChatModerationService::getReports(501, "all")); },
         {"school_id=501", "status=all", "limit=100", "offset=0"}},
        {"chat_resolveReport", [this] { await(ChatModerationService::resolveReport("dismiss", 1, 5, "Done", 501, false)); },
         {"report_id=5", "admin_id=1", "action=dismiss", "resolution_notes=Done", "unblock_user=false", "school_id=501"}},
        {"chat_getDNDSettings", [this] { await(ChatDNDService::getDNDSettings(1001, 501)); }, {"user_id=1001", "school_id=501"}},
        {"chat_updateDNDSettings",
         [this] { await(ChatDNDService::updateDNDSettings(1001, 501, "22:00", "07:00", true, QList<int>{6, 0})); },
         {"user_id=1001", "school_id=501", "dnd_start_time=22:00", "dnd_end_time=07:00", "enabled=1", "dnd_days=[6, 0]"}},
        {"chat_updateDNDSettings",
         [this] { await(ChatDNDService::updateDNDSettings(1001, 501, "22:00", "22:00", false, QList<int>{})); },
         {"user_id=1001", "school_id=501", "dnd_start_time=22:00", "dnd_end_time=22:00", "enabled=0"}},
    };
    for (const Case &c : cases) {
        // Several rows share an action, such as the three for chat_getPendingMessages, so the
        // requests of the row before have to be gone before this one is compared.
        backend.clearRequests();
        c.call();
        EXPECT_EQ(ownFields(c.action), c.fields) << c.action;
    }
}

// Follows one file from its bytes to the sent fields, then the two ways an upload ends without a
// file: nothing to send, and a refusal from the server.
TEST_F(ChatServiceTest, AttachmentsTravelAsBase64WithTheirExtension) {
    // The file's address sits inside data, yet it is read below from the top of the result, so
    // uploadAttachment has to hand back the inner map and not the whole reply.
    backend.reply("chat_uploadAttachment", ok({{"data", {{"success", true}, {"file_url", "chat/12/report.final.pdf"}}}}));
    // The content comes from the bytes in the last member: abc becomes YWJj in base64. The path is
    // not among the sent fields. The name has two dots to show that the extension is what follows
    // the last one, pdf and not final.pdf.
    PickedFile f{"report.final.pdf", "/tmp/x", 3, QByteArray("abc")};
    const Json r = await(ChatService::uploadAttachment(f, 12));
    EXPECT_EQ(r["file_url"], "chat/12/report.final.pdf");
    EXPECT_EQ(ownFields("chat_uploadAttachment"),
              (QStringList{"room_id=12", "file_data=YWJj", "file_name=report.final.pdf", "file_size=3", "file_extension=pdf", "school_id=501"}));
    // A name without a dot comes back whole as its own extension, not as an empty text.
    EXPECT_EQ(ChatService::fileExtension("README"), "README");

    // The upload above would otherwise still be on record and spoil the check that nothing was
    // sent. A file without bytes is turned down before any request, with a message of the
    // service's own.
    backend.clearRequests();
    const Json none = await(ChatService::uploadAttachment(PickedFile{"a.pdf", "", 0, {}}, 12));
    EXPECT_EQ(none, (Json{{"success", false}, {"message", "File data not available"}}));
    EXPECT_TRUE(backend.requests("chat_uploadAttachment").isEmpty());

    // The same file with its bytes does reach the server this time, and the refusal comes back as
    // a map with success false, so callers have one test for both failures.
    backend.reply("chat_uploadAttachment", refusal("Too large"));
    EXPECT_EQ(await(ChatService::uploadAttachment(f, 12))["success"], false);
}

// Separates three outcomes of a read: records, an empty list when the server succeeded but sent no
// rows, and no value when the reply failed or could not be read.
TEST_F(ChatServiceTest, ReadsGiveRecordsAndFailuresGiveNothing) {
    backend.reply("chat_getRooms", testutil::readFixture("chat/chat_getRooms.json"));
    const auto rooms = await(ChatService::getRooms(1001, std::nullopt));
    ASSERT_TRUE(rooms.has_value());
    EXPECT_EQ(rooms->size(), 3);
    EXPECT_EQ(rooms->at(0).roomId, 12);

    // The last message is a text where a record is expected. That one wrong field fails the whole
    // list, so the caller gets no value and not a shorter list.
    backend.reply("chat_getRooms", ok({{"rooms", Json::array({{{"room_id", 1}, {"last_message", "text"}}})}}));
    EXPECT_FALSE(await(ChatService::getRooms(1001, 501)).has_value());
    backend.reply("chat_getRooms", Json{{"oops", 1}}, 500);
    EXPECT_FALSE(await(ChatService::getRooms(1001, 501)).has_value());
    // A success that names no rooms at all counts as having none, so the optional is filled with
    // an empty list. Callers can tell this from the two failures above.
    backend.reply("chat_getRooms", ok());
    const auto none = await(ChatService::getRooms(1001, 501));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());

    backend.reply("chat_getMessages", testutil::readFixture("chat/chat_getMessages.json"));
    const auto messages = await(ChatService::getMessages(12, 1001));
    ASSERT_TRUE(messages.has_value());
    EXPECT_EQ(messages->at(0).messageId, 905);
    EXPECT_TRUE(messages->at(0).isMine);
    EXPECT_FALSE(messages->at(1).isMine);

    // Both calls read the same action, so one queue reply feeds them both: the first turns it into
    // per-room records with a pending count, the second into the held messages with their waiting
    // time.
    backend.reply("chat_getPendingMessages", testutil::readFixture("chat/chat_pending_queue.json"));
    EXPECT_EQ(await(ChatService::getRoomModerationStats(1001))->at(0).pendingCount, 1);
    EXPECT_EQ(await(ChatService::getPendingMessages(1001, std::nullopt))->at(0).waitingTimeMinutes, 30);
}

// A reply of 5,000 messages was built into records on the window's thread once read, holding the
// window for as long as building them takes. They are built on the worker, in the order sent, the
// repeated one dropped; one that cannot be read still fails the history.
TEST_F(ChatServiceTest, ALongHistoryIsBuiltOffTheWindowsThread) {
    constexpr int count = 5000;
    Json messages = Json::array();
    // Ids run from 1 to 5000, one above the index. Even indexes are sent by 88 and odd ones by
    // 1001, the user who asks below, so ownership alternates and can be checked by position.
    for (int i = 0; i < count; ++i)
        messages.push_back(Json{{"message_id", i + 1}, {"sender_id", i % 2 ? 1001 : 88}, {"sender_name", "Thandi Mokoena"},
                                {"message_text", "Message " + std::to_string(i + 1)}, {"moderation_status", "approved"},
                                {"created_at", "2026-03-01 11:59:00"}});
    // Makes 5,001 rows of which the last repeats id 1. The result must hold 5,000 with id 1 first
    // and id 5000 last, so the earlier place is kept and the repeat at the end is dropped.
    messages.push_back(messages[0]);
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", messages}});
    // The counter belongs to the calling thread and already includes records built by earlier
    // tests, so only its growth across the call means anything. Both readings have to be taken on
    // this thread.
    const quint64 builtBefore = record_rules::builtOnThisThread();
    const auto read = await(ChatService::getMessages(12, 1001));
    EXPECT_EQ(record_rules::builtOnThisThread() - builtBefore, 0u) << "messages were built on the window's thread";
    ASSERT_TRUE(read.has_value());
    // Stops the test here on a wrong size, since the positions read below are valid only in a full
    // list.
    ASSERT_EQ(read->size(), count);
    EXPECT_EQ(read->first().messageId, 1);
    EXPECT_EQ(read->at(41).messageText, "Message 42");
    EXPECT_EQ(read->last().messageId, count);
    // Index 1 was sent by 1001, the user passed to getMessages, and index 2 by 88.
    EXPECT_TRUE(read->at(1).isMine);
    EXPECT_FALSE(read->at(2).isMine);

    // Spoils a single row deep in the list. The history must then have no value, not the 4,999
    // messages that could still be read.
    messages[3210] = "not a message";
    backend.reply("chat_getMessages", Json{{"success", true}, {"messages", messages}});
    EXPECT_FALSE(await(ChatService::getMessages(12, 1001)).has_value());
}

// The gateway keeps the messages apart from the reply's map only when the map names them once: a
// reply naming them twice (its last list counts) kept its 5,000 messages in the map, and those
// were built on the window's thread. They are built on the worker as the ones read apart, in the
// order sent, the repeated one dropped; one that cannot be read still fails the history.
TEST_F(ChatServiceTest, ALongHistoryLeftInTheReplysMapIsBuiltOffTheWindowsThreadToo) {
    constexpr int count = 5000;
    Json messages = Json::array();
    for (int i = 0; i < count; ++i)
        messages.push_back(Json{{"message_id", i + 1}, {"sender_id", i % 2 ? 1001 : 88}, {"message_text", "Message " + std::to_string(i + 1)},
                                {"moderation_status", "approved"}, {"created_at", "2026-03-01 11:59:00"}});
    messages.push_back(messages[0]);
    // The reply is put together as text because a Json object cannot hold the same key twice. The
    // first list is empty, so a reader that took it would return no messages and fail the size
    // check below.
    const auto namedTwice = [](const Json &list) {
        return QByteArray(R"({"success":true,"messages":[],"messages":)") + dumpJson(list) + QByteArray("}");
    };
    // The text has to go out exactly as written. Passing it through a Json value first would fold
    // the two lists into one and lose the case being tested.
    backend.replyRaw("chat_getMessages", 200, namedTwice(messages));
    const quint64 builtBefore = record_rules::builtOnThisThread();
    const auto read = await(ChatService::getMessages(12, 1001));
    EXPECT_EQ(record_rules::builtOnThisThread() - builtBefore, 0u) << "messages were built on the window's thread";
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), count);
    EXPECT_EQ(read->first().messageId, 1);
    EXPECT_EQ(read->at(41).messageText, "Message 42");
    EXPECT_EQ(read->last().messageId, count);
    EXPECT_TRUE(read->at(1).isMine);

    messages[3210] = "not a message";
    backend.replyRaw("chat_getMessages", 200, namedTwice(messages));
    EXPECT_FALSE(await(ChatService::getMessages(12, 1001)).has_value());
    // The caller sees only that there is no value, so the reason has to show up in the console
    // under the method's name.
    EXPECT_TRUE(consoleHas("❌ getMessages: "));
}

// Runs the writes against a refusal and, for several of them, against a success too. The failure
// shape depends on the method: sendMessage and mergeDuplicateRooms give an empty optional,
// reportMessage and submitPendingMessage give false, and the moderation service's decision gives a
// map carrying the server's words.
TEST_F(ChatServiceTest, RefusedWritesAreFailures) {
    ChatSendRequest q;
    q.roomId = 12;
    q.messageText = "Hi";
    backend.reply("chat_sendMessage", refusal("Room closed"));
    EXPECT_FALSE(await(ChatService::sendMessage(q)).has_value());
    backend.reply("chat_sendMessage", ok({{"message_id", 906}, {"moderation_status", "approved"}}));
    // On success the reply's own fields are passed on, so the caller can read the new message's id
    // from the result.
    EXPECT_EQ((*await(ChatService::sendMessage(q)))["message_id"], 906);

    backend.reply("chat_reportMessage", refusal("No"));
    EXPECT_FALSE(await(ChatService::reportMessage(905, 1001)));
    backend.reply("chat_reportMessage", ok({{"report_id", 5}}));
    EXPECT_TRUE(await(ChatService::reportMessage(905, 1001)));

    // Both services post to this action, so one refusal serves the two calls below. The chat
    // service reduces it to false, while the moderation service keeps the text No for display.
    backend.reply("chat_moderateMessage", refusal("No"));
    EXPECT_FALSE(await(ChatService::moderateMessage(true, 950, 1001, std::nullopt)));
    const Json decided = await(ChatModerationService::moderateMessage("allow", 17, std::nullopt, 501, 1001, "T"));
    EXPECT_EQ(decided["success"], false);
    EXPECT_EQ(decided["message"], "No");

    backend.reply("chat_mergeDuplicateRooms", refusal("No"));
    EXPECT_FALSE(await(ChatService::mergeDuplicateRooms(true, 501)).has_value());

    backend.reply("chat_submitPendingMessage", refusal("Blocked"));
    EXPECT_FALSE(await(ChatModerationService::submitPendingMessage("Hi", 12, 501, 3001, "P", "parent")));
    backend.reply("chat_submitPendingMessage", ok({{"data", {{"success", true}, {"pending_id", 18}}}}));
    EXPECT_TRUE(await(ChatModerationService::submitPendingMessage("Hi", 12, 501, 3001, "P", "parent")));

    // A report is resolved only when the reply's data says so.
    backend.reply("chat_resolveReport", ok({{"data", Json::object()}}));
    EXPECT_FALSE(await(ChatModerationService::resolveReport("resolve", 1, 5, "n", 501, true)));
    // The flag travels as the word true, not as 1 like the dry run and the quiet-hours switch. It
    // is sent whatever the reply later says.
    EXPECT_EQ(sent("chat_resolveReport", "unblock_user"), "true");
    backend.reply("chat_resolveReport", ok({{"data", {{"success", true}}}}));
    EXPECT_TRUE(await(ChatModerationService::resolveReport("resolve", 1, 5, "n", 501, true)));
}

// A held message's decision that failed on the way carries why in words, which the chat shows as
// it stands; the gateway's text (the API address, the status line) stays in the console.
TEST_F(ChatServiceTest, ADecisionFailedOnTheWaySaysWhyInWords) {
    // One server error and one missing address, each with the exact sentence the user should read.
    // A 404 is worded as a connection problem, not as a server fault.
    const struct {
        int status;
        const char *why;
    } cases[] = {
        {500, "The server had a problem. Please try again later."},
        {404, "Could not reach the server. Please check your connection and try again."},
    };
    // The body is an HTML page, so it holds no message to pass on and the words must follow from
    // the status alone. Deciding on a message and opening a private chat have to give the same
    // sentence for the same status.
    for (const auto &c : cases) {
        backend.replyRaw("chat_moderateMessage", c.status, "<h1>down</h1>", "text/html");
        backend.replyRaw("chat_createPrivateChat", c.status, "<h1>down</h1>", "text/html");
        const Json decided = await(ChatModerationService::moderateMessage("allow", 17, std::nullopt, 501, 1001, "T"));
        const Json opened = await(ChatModerationService::createPrivateChat(3001, "P", "parent", 12, 17, 501, 1001, "T"));
        for (const Json &answer : {decided, opened}) {
            EXPECT_EQ(answer["success"], false) << c.status;
            EXPECT_EQ(answer["message"], c.why) << c.status;
        }
    }
}

// A success is not enough here, because the new room is described only inside data. Without that
// map the call has no value even though the server said the chat is ready.
TEST_F(ChatServiceTest, DirectChatsNeedTheirDataMap) {
    backend.reply("chat_createDirectChat", ok({{"message", "Chat ready"}}));
    EXPECT_FALSE(await(ChatService::createDirectChat(1001, 2001, 501)).has_value());
    backend.reply("chat_createDirectChat",
                  ok({{"message", "Chat ready"}, {"data", {{"room_id", 31}, {"room_name", "Mrs Dube ↔ Mr Nel"}, {"is_new", true}}}}));
    const auto r = await(ChatService::createDirectChat(1001, 2001, 501));
    ASSERT_TRUE(r.has_value());
    // The result's room entry must be readable by the same model as the listed rooms. The reply
    // gave only an id, a name and is_new, so the private flag, the room type and the zero unread
    // count are filled in on this side.
    const ChatRoomModel room = ChatRoomModel::fromJson((*r)["room"]);
    EXPECT_EQ(room.roomId, 31);
    EXPECT_TRUE(room.isPrivate);
    EXPECT_EQ(room.unreadCount, 0);
    EXPECT_EQ(room.roomType, "private");
    EXPECT_EQ((*r)["is_new"], true);
    // The call left out its fourth argument, so the field must be absent. The table at the top
    // shows it sent as learner_id=55 when given.
    EXPECT_FALSE(sentField("chat_createDirectChat", "learner_id"));
}

// Takes the flag as a boolean, a number or a text, and checks the details apart from it, since
// either can be present without the other.
TEST_F(ChatServiceTest, ABlockInAnyOfItsFormsBlocks) {
    struct Case {
        Json reply;
        bool blocked;
        bool details;
    };
    const Json details{{"block_id", 3}, {"blocked_reason", "Reported"}, {"blocked_at", "2026-03-01 10:00:00"}};
    // The number 1 and the texts 1 and true block just as the boolean does. With a 0 the user is
    // not blocked, yet the details are still kept. Details that are a text and not a map void the
    // whole answer: even with the flag true, the result is not blocked and has no details, the
    // same as for a refusal or an empty success.
    for (const Case &c : {Case{ok({{"is_blocked", true}, {"block_details", details}}), true, true},
                          Case{ok({{"is_blocked", 1}, {"block_details", details}}), true, true},
                          Case{ok({{"is_blocked", "1"}, {"block_details", details}}), true, true},
                          Case{ok({{"is_blocked", "true"}}), true, false},
                          Case{ok({{"is_blocked", 0}, {"block_details", details}}), false, true},
                          Case{ok({{"is_blocked", "0"}}), false, false}, Case{ok({{"is_blocked", false}}), false, false},
                          Case{ok(Json::object()), false, false},
                          Case{ok({{"is_blocked", true}, {"block_details", "x"}}), false, false},
                          Case{refusal("No"), false, false}}) {
        backend.reply("chat_checkIfBlocked", c.reply);
        const BlockStatus s = await(ChatModerationService::checkIfBlocked(12, 501, 1001));
        // The reply is printed with a failure because the loop would otherwise not show which form
        // of the flag went wrong.
        EXPECT_EQ(s.isBlocked, c.blocked) << dumpJsonText(c.reply).toStdString();
        EXPECT_EQ(s.blockDetails.has_value(), c.details);
    }
}

// The first row is readable and the second has a text for its id, so keeping the good row would be
// the lenient result. These lists are all or nothing, since a shortened one would hide waiting
// work.
TEST_F(ChatServiceTest, OneBadRowEmptiesAStrictList) {
    backend.reply("chat_getPendingMessages",
                  ok({{"pending_messages", Json::array({{{"pending_id", 1}, {"sender_id", 2}}, {{"pending_id", "abc"}, {"sender_id", 2}}})}}));
    EXPECT_TRUE(await(ChatModerationService::getPendingMessages(12, 501, 1001)).isEmpty());
    // A report with nothing but its id lacks what the record needs, so the read has no value. The
    // empty list that follows is a real answer with no rows.
    backend.reply("chat_getReports", ok({{"reports", Json::array({{{"report_id", 1}}})}}));
    EXPECT_FALSE(await(ChatModerationService::getReports(501, "pending")).has_value());
    backend.reply("chat_getReports", ok({{"reports", Json::array()}}));
    EXPECT_TRUE(await(ChatModerationService::getReports(501, "pending"))->isEmpty());
    // A refusal is no answer: shown as a failed read, never as none waiting.
    backend.reply("chat_getReports", refusal("Session expired"));
    EXPECT_FALSE(await(ChatModerationService::getReports(501, "pending")).has_value());
    // readPendingMessages keeps the difference between failed and none waiting.
    // getPendingMessages, used at the top of this test, turns a failure into an empty list, so it
    // cannot tell the two apart.
    backend.reply("chat_getPendingMessages", refusal("Session expired"));
    EXPECT_FALSE(await(ChatModerationService::readPendingMessages(12, 501, 1001)).has_value());
}

// The reports and a room's held messages are the school's only when the reply says it succeeded:
// an error map at status 200 (no "success") or a list without "success" was shown as none; a
// confirmed reply with the list null was a failed read. Now the one is no answer, the other none.
TEST_F(ChatServiceTest, AStrictListIsNoneOnlyWhenTheReplySucceeded) {
    struct Case {
        Json reply;
        std::optional<qsizetype> rows; // none: no answer
    };
    // The first three replies lack a true success: an error map, lists without the field, and the
    // text yes, which does not count. The last two did succeed, one leaving the lists out and one
    // sending them as null, and both mean zero rows.
    for (const Case &c : {Case{Json{{"error", "Database unavailable"}}, std::nullopt},
                          Case{Json{{"reports", Json::array({{{"report_id", 1}}})}, {"pending_messages", Json::array()}}, std::nullopt},
                          Case{Json{{"success", "yes"}}, std::nullopt}, Case{ok(), 0},
                          Case{ok({{"reports", nullptr}, {"pending_messages", nullptr}}), 0}}) {
        SCOPED_TRACE(dumpJsonText(c.reply).toStdString());
        // The same reply is set for both actions, so the reports and the held messages are held to
        // one rule. That is why the cases name both lists.
        backend.reply("chat_getReports", c.reply);
        backend.reply("chat_getPendingMessages", c.reply);
        const auto reports = await(ChatModerationService::getReports(501, "pending"));
        const auto held = await(ChatModerationService::readPendingMessages(12, 501, 1001));
        // Each result is reduced to its row count, or to nothing when it has no value, so two
        // lists of different record types can be compared with the one expected number.
        for (const std::optional<qsizetype> &read : {reports ? std::optional<qsizetype>(reports->size()) : std::nullopt,
                                                      held ? std::optional<qsizetype>(held->size()) : std::nullopt})
            EXPECT_EQ(read, c.rows);
        // The plain list form is empty in every case here, whether the read failed or found no
        // rows.
        EXPECT_TRUE(await(ChatModerationService::getPendingMessages(12, 501, 1001)).isEmpty());
    }
}

// DNDLoad carries two facts: whether the read failed, and the settings if there are any. A user
// who never saved quiet hours has neither a failure nor settings, which must not look like a
// broken read.
TEST_F(ChatServiceTest, QuietHoursTellAFailedReadFromNoRecord) {
    backend.reply("chat_getDNDSettings", ok({{"data", nullptr}, {"message", "No settings"}}));
    DNDLoad l = await(ChatDNDService::getDNDSettings(1001, 501));
    EXPECT_FALSE(l.failed);
    EXPECT_FALSE(l.settings.has_value());
    // Data that is a list, a record whose id is a text, and a refusal all set the failed flag.
    // Only data sent as null, as above, means that no record exists.
    for (const Json &bad : {ok({{"data", Json::array()}}), ok({{"data", {{"id", "x"}}}}), refusal("Down")}) {
        backend.reply("chat_getDNDSettings", bad);
        EXPECT_TRUE(await(ChatDNDService::getDNDSettings(1001, 501)).failed) << dumpJsonText(bad).toStdString();
    }
    backend.reply("chat_getDNDSettings", ok({{"data", {{"id", 4}, {"enabled", true}, {"dnd_start_time", "21:30"}}}}));
    l = await(ChatDNDService::getDNDSettings(1001, 501));
    ASSERT_TRUE(l.settings.has_value());
    EXPECT_EQ(l.settings->dndStartTime, "21:30");

    // Enabled quiet hours from 22:00 to 22:00 are turned down before any request, which the
    // cleared record proves. With the switch off the same pair of times is sent, as the table at
    // the top shows.
    backend.clearRequests();
    EXPECT_FALSE(await(ChatDNDService::updateDNDSettings(1001, 501, "22:00", "22:00", true, std::nullopt)));
    EXPECT_TRUE(backend.requests("chat_updateDNDSettings").isEmpty());
    backend.reply("chat_updateDNDSettings", refusal("No"));
    EXPECT_FALSE(await(ChatDNDService::updateDNDSettings(1001, 501, "22:00", "07:00", true, std::nullopt)));
    backend.reply("chat_updateDNDSettings", ok());
    EXPECT_TRUE(await(ChatDNDService::updateDNDSettings(1001, 501, "22:00", "07:00", true, std::nullopt)));
    // Hours and minutes are padded to two digits, so 7:05 becomes 07:05, the form in which the
    // times are sent to the server.
    EXPECT_EQ(ChatDNDService::timeOfDayToString(QTime(7, 5)), "07:05");
    EXPECT_EQ(ChatDNDService::timeOfDayToString(QTime(23, 55)), "23:55");
}
