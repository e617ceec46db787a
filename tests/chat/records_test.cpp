// The chat and moderation records: lenient and strict reading, the stored forms, display names,
// icons, waiting times and the local message forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "chat_test_world.h"
#include "golden.h"
#include "models/chat/block_details_model.h"
#include "models/chat/chat_message_model.h"
#include "models/chat/chat_pending_message_model.h"
#include "models/chat/chat_record_rules.h"
#include "models/chat/chat_room_model.h"
#include "models/chat/chat_room_moderation_stats.h"
#include "models/chat/dnd_settings.h"
#include "models/chat/pending_message_model.h"
#include "models/chat/report_model.h"
#include "models/record_fields.h"
#include "test_util.h"
#include "utils/type_util.h"

namespace chat_records_test_detail {
Json parse(const char *text) { return parseJson(QByteArray(text)); }

template <class Read>
Json readAndWrite(const Json &list, Read read) {
    Json out = Json::array();
    for (const Json &item : list)
        out.push_back(read(item));
    return out;
}
} // namespace chat_records_test_detail

using chat_records_test_detail::parse;
using chat_records_test_detail::readAndWrite;

class ChatRecords : public ChatTest {};

TEST_F(ChatRecords, RepliesReadIntoTheStoredForms) {
    const Json rooms = testutil::readFixture("chat/chat_getRooms.json")["rooms"];
    EXPECT_TRUE(testutil::goldenCompare("chat/chat_getRooms.expected.json",
                                        readAndWrite(rooms, [](const Json &j) { return ChatRoomModel::fromJson(j).toJson(); })));
    const Json messages = testutil::readFixture("chat/chat_getMessages.json")["messages"];
    EXPECT_TRUE(testutil::goldenCompare("chat/chat_getMessages.expected.json", readAndWrite(messages, [](const Json &j) {
                                            return ChatMessageModel::fromJson(j, 1001).toJson();
                                        })));
    const Json queue = testutil::readFixture("chat/chat_pending_queue.json");
    Json written{{"pending", readAndWrite(queue["pending_messages"], [](const Json &j) { return ChatPendingMessageModel::fromJson(j).toJson(); })},
                 {"stats", readAndWrite(queue["room_stats"], [](const Json &j) { return ChatRoomModerationStats::fromJson(j).toJson(); })}};
    const Json moderation = testutil::readFixture("chat/chat_moderation.json");
    written["held"] = readAndWrite(moderation["pending"], [](const Json &j) { return PendingMessageModel::fromJson(j).toJson(); });
    written["reports"] = readAndWrite(moderation["reports"], [](const Json &j) { return ReportModel::fromJson(j).toJson(); });
    written["block"] = BlockDetailsModel::fromJson(moderation["block"]).toJson();
    EXPECT_TRUE(testutil::goldenCompare("chat/chat_moderation.expected.json", written));
}

// Message times: the backend's usual form is read as the general date reader reads it, and so
// is everything near it.
TEST_F(ChatRecords, TimesReadAsTheGeneralDateReaderReadsThem) {
    for (const char *text : {"2026-03-02 08:00:00", "1999-12-31 23:59:59", "2024-02-29 12:30:45", "2026-02-29 08:00:00",
                             "2026-13-02 08:00:00", "2026-03-02 24:00:00", "2026-03-02 23:60:00", "2026-03-02 08:00:61",
                             "2026-03-02T08:00:00", "2026-03-02 08:00:00Z", "2026-03-02 08:00", "2026-3-02 08:00:00 ",
                             "+026-03-02 08:00:00", "2026-03-02 08:0a:00", "0000-01-01 00:00:00", ""}) {
        SCOPED_TRACE(text);
        const ChatMessageModel m = ChatMessageModel::fromJson(Json{{"message_id", 1}, {"created_at", text}}, 1001);
        const std::optional<QDateTime> general = TypeUtil::parseDateTime(Json(text));
        if (general) {
            EXPECT_EQ(m.createdAt, *general);
            EXPECT_EQ(m.createdAt.timeSpec(), general->timeSpec());
        } else { // what any unreadable time becomes
            const QDateTime unread = ChatMessageModel::fromJson(Json{{"message_id", 1}, {"created_at", "not a time"}}, 1001).createdAt;
            EXPECT_LE(std::abs(m.createdAt.secsTo(unread)), 5);
        }
    }
    EXPECT_EQ(ChatMessageModel::fromJson(Json{{"message_id", 1}, {"created_at", "2026-03-02 08:04:05"}}, 1001).createdAt,
              QDateTime(QDate(2026, 3, 2), QTime(8, 4, 5), Qt::LocalTime));
}

// Message times in a zone whose clocks change, read one after another as a room's pages bring
// them (newest first, and the other way): each is the local time Qt makes of that date and time,
// the same moment, offset and summer-time flag, also in the hour skipped in spring (none), in the
// hour told twice in autumn, around both, and after the zone itself changes.
TEST_F(ChatRecords, LocalTimesStayRightAcrossClockChanges) {
    const auto walk = [](QDateTime from, int steps, qint64 stepSecs) {
        QStringList texts;
        for (int i = 0; i < steps; ++i)
            texts << from.addSecs(i * stepSecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return texts;
    };
    const auto readAll = [](const QStringList &texts) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
            const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
            const QDateTime expected(date, time, Qt::LocalTime);
            const std::optional<QDateTime> read = ChatRecordRules::parseDate(Json(text));
            ASSERT_TRUE(read.has_value());
            ASSERT_EQ(read->isValid(), expected.isValid());
            EXPECT_EQ(read->timeSpec(), Qt::LocalTime);
            if (!expected.isValid())
                continue;
            EXPECT_EQ(read->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            EXPECT_EQ(read->offsetFromUtc(), expected.offsetFromUtc());
            EXPECT_EQ(read->isDaylightTime(), expected.isDaylightTime());
            EXPECT_EQ(read->date(), date);
            EXPECT_EQ(read->time(), time);
            EXPECT_EQ(ChatRecordRules::writeTime(*read), ChatRecordRules::writeTime(expected));
        }
    };
    const auto backwards = [](QStringList texts) {
        std::reverse(texts.begin(), texts.end());
        return texts;
    };
    {
        const testutil::LocalZone london("Europe/London"); // 29 March and 25 October 2026, at 01:00 UTC
        // Half-hourly over three days round each change, from weeks before and after.
        const QStringList spring = QStringList{QStringLiteral("2026-03-01 12:00:00")} +
                                   walk(QDateTime(QDate(2026, 3, 27), QTime(23, 15), Qt::UTC), 144, 1800) +
                                   QStringList{QStringLiteral("2026-04-20 12:00:00")};
        const QStringList autumn = QStringList{QStringLiteral("2026-10-01 12:00:00")} +
                                   walk(QDateTime(QDate(2026, 10, 23), QTime(23, 15), Qt::UTC), 144, 1800) +
                                   QStringList{QStringLiteral("2026-11-20 12:00:00")};
        for (const QStringList &texts : {backwards(spring), spring, backwards(autumn), autumn}) {
            readAll(texts);
            readAll(walk(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC), 60, 5 * 86400 + 3607));
        }
        // The hour told twice first met on its own, from summer: the times after it in that hour
        // are the moment mktime picks (whichever it is), not one made from the winter's offset.
        readAll({QStringLiteral("2026-08-01 12:00:00"), QStringLiteral("2026-10-25 01:30:00"), QStringLiteral("2026-10-25 01:45:00"),
                 QStringLiteral("2026-10-25 01:15:00"), QStringLiteral("2026-10-25 01:59:59"), QStringLiteral("2026-10-25 01:00:00"),
                 QStringLiteral("2026-03-29 01:00:00"), QStringLiteral("2026-03-29 01:59:59"), QStringLiteral("2026-03-29 02:00:00")});
    }
    {
        // The zone changed while the program runs, after days learnt in one without clock changes.
        const testutil::LocalZone utc("Etc/UTC");
        readAll({QStringLiteral("2026-10-25 12:00:00")});
        const testutil::LocalZone london("Europe/London");
        readAll({QStringLiteral("2026-10-10 12:00:00"), QStringLiteral("2026-10-25 01:45:00"), QStringLiteral("2026-10-26 12:00:00")});
    }
    // Another zone while the program runs, read after London's summer and autumn.
    const testutil::LocalZone newYork("America/New_York"); // 8 March and 1 November 2026
    readAll({QStringLiteral("2026-07-01 12:00:00"), QStringLiteral("2026-11-01 01:30:00"), QStringLiteral("2026-03-08 02:30:00"),
             QStringLiteral("2026-10-25 01:30:00"), QStringLiteral("2026-12-01 08:00:00")});
    readAll(backwards(walk(QDateTime(QDate(2026, 10, 30), QTime(12, 0), Qt::UTC), 120, 1800)));
}

// A message's time is written (to the room's cache) in the very text the general rules write,
// local or UTC, with or without milliseconds, in any year, and none for no time.
TEST_F(ChatRecords, TimesAreWrittenAsTheGeneralRulesWriteThem) {
    const QList<QDateTime> times{
        QDateTime(QDate(2026, 3, 2), QTime(8, 4, 5), Qt::LocalTime),
        QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1999, 12, 31), QTime(0, 0, 0, 7), Qt::LocalTime),
        QDateTime(QDate(2024, 2, 29), QTime(12, 30), Qt::OffsetFromUTC, 7200),
        QDateTime(QDate(5, 1, 9), QTime(1, 2, 3), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
        QDateTime(),
    };
    for (const QDateTime &t : times) {
        SCOPED_TRACE(t.toString(Qt::ISODateWithMs).toStdString());
        ChatMessageModel m;
        m.createdAt = t;
        EXPECT_EQ(m.toJson()["created_at"], record_rules::write(t, As::Text));
    }
}

TEST_F(ChatRecords, FlagsAreTrueOnlyForTrueOneAndTheTextOne) {
    struct Case {
        const char *value;
        bool expected;
    };
    for (const Case &c : {Case{"true", true}, Case{"1", true}, Case{"\"1\"", true}, Case{"\"true\"", false},
                          Case{"\"0\"", false}, Case{"0", false}, Case{"false", false}, Case{"1.0", false}}) {
        const Json j = parse((std::string(R"({"is_private":)") + c.value + "}").c_str());
        EXPECT_EQ(ChatRoomModel::fromJson(j).isPrivate, c.expected) << c.value;
        EXPECT_EQ(ChatMessageModel::fromJson(Json{{"has_attachment", j["is_private"]}}, 1).hasAttachment, c.expected) << c.value;
    }
    EXPECT_FALSE(ChatRoomModel::fromJson(Json::object()).isPrivate);
}

TEST_F(ChatRecords, IdsReadOnlyWholeNumbers) {
    struct Case {
        Json value;
        int expected;
    };
    for (const Case &c : {Case{"12", 12}, Case{12, 12}, Case{"abc", 0}, Case{12.5, 0}, Case{12.0, 0}, Case{Json(), 0}}) {
        EXPECT_EQ(ChatRoomModel::fromJson(Json{{"room_id", c.value}}).roomId, c.expected) << dumpJsonText(c.value).toStdString();
    }
    EXPECT_FALSE(ChatRoomModel::fromJson(Json{{"school_id", "abc"}}).schoolId.has_value());
    // A message id made of milliseconds keeps all of its digits.
    EXPECT_EQ(ChatMessageModel::fromJson(Json{{"message_id", "1772442000123"}}, 1).messageId, 1772442000123LL);
}

TEST_F(ChatRecords, ALastMessageThatIsNotAMapFailsTheRoom) {
    EXPECT_THROW(ChatRoomModel::fromJson(Json{{"room_id", 1}, {"last_message", "hi"}}), RecordError);
    EXPECT_FALSE(ChatRoomModel::fromJson(Json{{"room_id", 1}, {"last_message", nullptr}}).lastMessage.has_value());
    const ChatRoomModel r = ChatRoomModel::fromJson(Json::object());
    EXPECT_EQ(r.roomType, "custom");
    EXPECT_EQ(r.getRoomIcon(), "📢");
    EXPECT_EQ(r.roomName, "");
    EXPECT_EQ(r.createdAt, Clock::now());
}

TEST_F(ChatRecords, DisplayNamesOfPrivateRooms) {
    struct Case {
        bool isPrivate;
        const char *name, *shown;
    };
    for (const Case &c : {Case{false, "Teacher A ↔ Parent B", "Teacher A ↔ Parent B"},
                          Case{true, "Teacher A ↔ Parent B - Learner C", "Parent B"}, Case{true, "Teacher A ↔ Parent B", "Parent B"},
                          Case{true, "Just a name", "Just a name"}, Case{true, "A ↔ B ↔ C", "B"}, Case{true, "A ↔ B-C", "B"},
                          Case{true, "", ""}}) {
        ChatRoomModel r;
        r.isPrivate = c.isPrivate;
        r.roomName = QString::fromUtf8(c.name);
        EXPECT_EQ(r.getDisplayName(), QString::fromUtf8(c.shown)) << c.name;
    }
}

TEST_F(ChatRecords, RoomIconsByType) {
    for (const auto &[type, icon] : std::vector<std::pair<const char *, const char *>>{
             {"class", "🏫"}, {"grade", "📚"}, {"subject", "📖"}, {"school_wide", "🏛️"}, {"private", "💬"}, {"direct", "📢"}}) {
        ChatRoomModel r;
        r.roomType = QString::fromUtf8(type);
        EXPECT_EQ(r.getRoomIcon(), QString::fromUtf8(icon)) << type;
    }
}

TEST_F(ChatRecords, MentionsKeepPositiveWholeNumbersOfAList) {
    EXPECT_EQ(ChatMessageModel::fromJson(parse(R"({"mentioned_users":[3,"4","x",-1,0]})"), 1).mentionedUsers, (QList<int>{3, 4}));
    EXPECT_TRUE(ChatMessageModel::fromJson(parse(R"({"mentioned_users":"3,4"})"), 1).mentionedUsers.isEmpty());
}

TEST_F(ChatRecords, OwnMessagesAreDecidedBySenderId) {
    EXPECT_TRUE(ChatMessageModel::fromJson(Json{{"sender_id", "1001"}, {"sender_type", "parent"}}, 1001).isMine);
    EXPECT_FALSE(ChatMessageModel::fromJson(Json{{"sender_id", 88}, {"sender_type", "teacher"}}, 1001).isMine);
}

TEST_F(ChatRecords, OptimisticAndFailedMessages) {
    const ChatMessageModel parent =
        ChatMessageModel::createOptimistic(std::nullopt, "Hello", 900, 1001, "Pieter Botha", "parent");
    EXPECT_EQ(parent.messageId, Clock::nowMs());
    EXPECT_EQ(parent.moderationStatus, "pending");
    EXPECT_TRUE(parent.isMine && parent.isSending && !parent.isFailed);
    EXPECT_FALSE(parent.hasAttachment);
    EXPECT_TRUE(parent.mentionedUsers.isEmpty());
    EXPECT_EQ(parent.replyToMessageId, 900);
    for (const char *type : {"teacher", "admin"})
        EXPECT_EQ(ChatMessageModel::createOptimistic(QList<int>{3}, "Hi", std::nullopt, 1, "T", type).moderationStatus, "approved");

    const ChatMessageModel failed = parent.copyWith();
    EXPECT_TRUE(failed.isFailed && !failed.isSending && failed.isMine);
    EXPECT_EQ(failed.messageText, "Hello");
    // The local flags never travel: a cached failed message reads back as an ordinary one.
    const ChatMessageModel back = ChatMessageModel::fromJson(failed.toJson(), 1001);
    EXPECT_FALSE(back.isFailed || back.isSending);
    EXPECT_TRUE(back.isMine);
    EXPECT_EQ(back.toJson(), failed.toJson());
}

TEST_F(ChatRecords, RoomsRoundTripThroughTheirStoredForm) {
    const Json rooms = testutil::readFixture("chat/chat_getRooms.json")["rooms"];
    for (const Json &j : rooms) {
        const ChatRoomModel r = ChatRoomModel::fromJson(j);
        EXPECT_EQ(ChatRoomModel::fromJson(r.toJson()).toJson(), r.toJson());
    }
}

TEST_F(ChatRecords, AttachmentIconsAndWaitingTimes) {
    ChatMessageModel m;
    m.attachmentType = "pdf";
    EXPECT_EQ(m.getAttachmentIcon(), "");
    m.hasAttachment = true;
    for (const auto &[type, icon] : std::vector<std::pair<const char *, const char *>>{
             {"PDF", "📄"}, {"image", "🖼️"}, {"JPG", "🖼️"}, {"docx", "📝"}, {"xls", "📊"}, {"zip", "📎"}}) {
        m.attachmentType = QString::fromUtf8(type);
        EXPECT_EQ(m.getAttachmentIcon(), QString::fromUtf8(icon)) << type;
    }
    m.attachmentType = QString();
    EXPECT_EQ(m.getAttachmentIcon(), "📎");

    for (const auto &[minutes, text] : std::vector<std::pair<int, const char *>>{
             {0, "Just now"}, {1, "1 min ago"}, {2, "2 mins ago"}, {59, "59 mins ago"}, {60, "1 hour ago"},
             {119, "1 hour ago"}, {120, "2 hours ago"}}) {
        ChatPendingMessageModel p;
        p.waitingTimeMinutes = minutes;
        EXPECT_EQ(p.getWaitingTimeText(), text) << minutes;
    }
}

TEST_F(ChatRecords, ModerationRecordsNeedWholeNumberIds) {
    struct Case {
        Json value;
        bool reads;
    };
    for (const Case &c : {Case{"17", true}, Case{17, true}, Case{"abc", false}, Case{17.5, false}, Case{Json(), false}}) {
        Json j{{"sender_id", 3}};
        if (!c.value.is_null())
            j["pending_id"] = c.value;
        if (c.reads)
            EXPECT_EQ(PendingMessageModel::fromJson(j).pendingId, 17);
        else
            EXPECT_THROW(PendingMessageModel::fromJson(j), RecordError) << dumpJsonText(c.value).toStdString();
    }
    EXPECT_THROW(PendingMessageModel::fromJson(Json{{"pending_id", 1}, {"sender_id", 2}, {"created_at", "soon"}}), RecordError);
    EXPECT_FALSE(PendingMessageModel::fromJson(Json{{"pending_id", 1}, {"sender_id", 2}, {"media_url", ""}}).hasMedia());
}

// The times of held messages, reports and blocks: a missing one is now, one that does not parse
// (the empty text too) fails the record, as a bad id does.
TEST_F(ChatRecords, ModerationRecordTimesThatDoNotParseFailTheRecord) {
    const std::pair<const char *, Json> records[] = {
        {"created_at", Json{{"pending_id", 1}, {"sender_id", 2}}},
        {"created_at", Json{{"report_id", 1}, {"room_id", 2}, {"reported_user_id", 3}, {"reported_by", 4}, {"school_id", 501}}},
        {"blocked_at", Json{{"block_id", 3}}},
    };
    const auto timeOf = [](size_t record, const Json &j) {
        return record == 0 ? PendingMessageModel::fromJson(j).createdAt
               : record == 1 ? ReportModel::fromJson(j).createdAt
                             : BlockDetailsModel::fromJson(j).blockedAt;
    };
    struct Case {
        Json value;
        std::optional<QDateTime> reads;
    };
    const QDateTime ten(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime);
    for (const Case &c : {Case{Json(), Clock::now()}, Case{"2026-03-01 10:00:00", ten},
                          Case{"2026-03-01T08:00:00Z", QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC)}, Case{"", std::nullopt},
                          Case{" ", std::nullopt}, Case{"soon", std::nullopt}}) {
        for (size_t i = 0; i < std::size(records); ++i) {
            Json j = records[i].second;
            j[records[i].first] = c.value;
            SCOPED_TRACE(dumpJsonText(j).toStdString());
            if (c.reads)
                EXPECT_EQ(timeOf(i, j), *c.reads);
            else
                EXPECT_THROW(timeOf(i, j), RecordError);
        }
    }
}

TEST_F(ChatRecords, ReportStatusesAndRoles) {
    const Json base{{"report_id", 1}, {"room_id", 2}, {"reported_user_id", 3}, {"reported_by", 4}, {"school_id", 501}};
    const ReportModel plain = ReportModel::fromJson(base);
    EXPECT_EQ(plain.roomName, "Unknown Room");
    EXPECT_TRUE(plain.isPending());
    EXPECT_EQ(plain.statusDisplayName(), "Pending Review");
    struct Case {
        const char *status, *shown;
        bool pending, resolved;
    };
    for (const Case &c : {Case{"RESOLVED", "Resolved", false, true}, Case{"dismissed", "Dismissed", false, true},
                          Case{"escalated", "escalated", false, false}, Case{"Pending", "Pending Review", true, false}}) {
        Json j = base;
        j["status"] = c.status;
        const ReportModel r = ReportModel::fromJson(j);
        EXPECT_EQ(r.statusDisplayName(), c.shown);
        EXPECT_EQ(r.isPending(), c.pending) << c.status;
        EXPECT_EQ(r.isResolved(), c.resolved) << c.status;
    }
    for (const auto &[role, shown] : std::vector<std::pair<const char *, const char *>>{
             {"LEARNER", "Learner"}, {"parent", "Parent"}, {"Teacher", "Teacher"}, {"guardian", "guardian"}}) {
        PendingMessageModel p;
        p.senderRole = role;
        EXPECT_EQ(p.roleDisplayName(), shown);
    }
}

TEST_F(ChatRecords, QuietHoursRecord) {
    const DNDSettings s = DNDSettings::fromJson(parse(R"({"id":4,"user_id":"1001","school_id":501,"enabled":1,
        "dnd_days":[1,2],"updated_at":"x"})"));
    EXPECT_EQ(s.dndStartTime, "22:00");
    EXPECT_EQ(s.dndEndTime, "07:00");
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.userId, 1001);
    EXPECT_EQ(dumpJsonText(s.toJson()),
              R"({"id":4,"user_id":1001,"school_id":501,"dnd_start_time":"22:00","dnd_end_time":"07:00","enabled":true,"dnd_days":[1,2]})");
    // The switch in each form it comes back in (it is sent as "1" or "0").
    const std::pair<const char *, bool> switches[] = {{R"({"enabled":"1"})", true},  {R"({"enabled":"true"})", true},
                                                      {R"({"enabled":true})", true}, {R"({"enabled":"0"})", false},
                                                      {R"({"enabled":0})", false},   {R"({"enabled":false})", false},
                                                      {R"({})", false}};
    for (const auto &[record, on] : switches)
        EXPECT_EQ(DNDSettings::fromJson(parse(record)).enabled, on) << record;
    EXPECT_EQ(dumpJsonText(DNDSettings::defaults(1, 2).toJson()),
              R"({"user_id":1,"school_id":2,"dnd_start_time":"22:00","dnd_end_time":"07:00","enabled":false})");
    EXPECT_THROW(DNDSettings::fromJson(parse(R"({"id":"4"})")), RecordError);
    // The days as the text they were sent in read back as the list; other texts are refused.
    EXPECT_EQ(DNDSettings::fromJson(parse(R"({"dnd_days":"[1, 2, 3]"})")).dndDays, (QList<int>{1, 2, 3}));
    // A day past int's range is refused too: cut to int, 4294967297 read as Monday.
    for (const char *bad : {R"({"dnd_days":"1,2"})", R"({"dnd_days":"[1, 2.5]"})", R"({"dnd_days":"{}"})",
                            R"({"dnd_days":[4294967297]})", R"({"dnd_days":"[-4294967295]"})", R"({"dnd_days":[18446744073709551615]})"})
        EXPECT_THROW(DNDSettings::fromJson(parse(bad)), RecordError) << bad;
    // Hour and minute, and the seconds a time column adds; anything else is no time of day.
    const struct {
        const char *text;
        std::optional<QTime> time;
    } times[] = {{"07:05", QTime(7, 5)},     {"22:00:00", QTime(22, 0)}, {"23:59:59", QTime(23, 59)},
                 {"7h05", std::nullopt},     {"22", std::nullopt},       {"22:00:00:00", std::nullopt},
                 {"22:00:61", std::nullopt}, {"22:00:xx", std::nullopt}, {"24:00", std::nullopt}};
    for (const auto &t : times)
        EXPECT_EQ(DNDSettings::timeOfDay(QString::fromLatin1(t.text)), t.time) << t.text;
    EXPECT_EQ(s.toString(), "DNDSettings(enabled: true, time: 22:00-07:00, days: [1, 2])");
}
