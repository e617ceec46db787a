#pragma once
// The sample school's chat, kept in memory for a run: rooms with their messages, held messages
// waiting for a moderator, reports and quiet hours. Seeded from "chat/chat.json" of the fixture
// folder; sending, uploading, moderating and resolving change it (nothing is written to disk).
// Uploaded and seeded attachments are served under "/api/uploads/".
#include <QHash>
#include <QString>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleChat {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none): a post is the signed-in user's.
    using SessionUser = SampleSupport::SessionUser;
    void useSessions(SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // Whether a user holds a role ("1": administrator) at a school: reports are resolved by its administrators.
    using RoleHeld = SampleSupport::RoleHeld;
    void useRoles(RoleHeld held) { m_roleHeld = std::move(held); }
    // The account of a class's teacher at a school (empty when the teacher has none; none for a
    // class the school has not got): a class's chat is opened by its teacher or an administrator.
    using ClassTeacher = std::function<std::optional<QString>(const QString &sid, const QString &classId)>;
    void useClassTeachers(ClassTeacher teacherOf) { m_classTeacher = std::move(teacherOf); }
    // A class's name at a school (empty when unknown), which its chat is named after.
    using ClassName = std::function<QString(const QString &sid, const QString &classId)>;
    void useClassNames(ClassName nameOf) { m_className = std::move(nameOf); }
    // The account of a teacher (by teacher record) who is a class teacher of one of a user's children
    // at a school (empty when that teacher has no account; none when not one of theirs): a parent
    // chats with their children's class teachers only.
    using FamilyTeacher = std::function<std::optional<QString>(const QString &uid, const QString &sid, const QString &tid)>;
    void useFamilyTeachers(FamilyTeacher teacherOf) { m_familyTeacher = std::move(teacherOf); }
    // The chat of a class at a school as it stands now ({"room_id", "room_name"}); none while the
    // class has none (its teacher opens it).
    std::optional<Json> classRoom(const QString &sid, const QString &classId) const;

private:
    struct File {
        QByteArray type;
        QByteArray bytes;
    };
    Json roomsFor(const QString &userId, const QString &schoolId) const;
    std::optional<QString> refusalFor(const QString &roomId, const QString &userId) const;
    // Who reads, posts or decides: the user of the session the request names, whatever ids it
    // sends. Empty, with `refusal` set, for no session or one this run did not give out.
    QString poster(const StandInRequest &r, QString *refusal) const;
    int unreadFor(const std::string &roomId, const QString &userId) const;
    StandInReply messages(const StandInRequest &r);
    StandInReply send(const StandInRequest &r);
    StandInReply upload(const StandInRequest &r);

    Json m_rooms = Json::array();
    Json m_messages = Json::object(); // room id -> messages, oldest first
    Json m_unread = Json::object();   // room id -> unread messages of the file, for each member
    Json m_seededUpTo = Json::object(); // room id -> the newest message id of the file
    Json m_readUpTo = Json::object();   // room id -> {user id -> the newest message id they read}
    Json m_held = Json::object();     // room id -> held messages
    Json m_reports = Json::array();
    Json m_dnd = Json::object();      // "user:school" -> settings
    Json m_blocks = Json::object();   // "room:user" -> why and since when the user may not post there
    QHash<QString, File> m_files;     // "chat/12/x.png" -> bytes
    QHash<QString, QString> m_names;    // account id -> "Thandi Mokoena"
    QHash<QString, QString> m_teachers; // "school:teacher record id" -> "Mrs Thandi Mokoena"
    SessionUser m_userOfToken;
    RoleHeld m_roleHeld;
    ClassTeacher m_classTeacher;
    ClassName m_className;
    FamilyTeacher m_familyTeacher;
    qint64 m_nextId = 90000;
};
