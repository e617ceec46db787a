#pragma once
// The sample schools' classes, learners, teachers, rooms and timetables, kept in memory for a run:
// the class, learner, teacher and timetable reads answer from them and the writes change them
// (nothing is written to disk). Seeded from "classroom/classroom.json" of the fixture folder; the
// learners are made up from its name lists, the same every run.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleClassroom {
public:
    bool load(const QString &fixturesDir, QString *error);
    // The reply to a request of the classroom's actions; none for any other action. A learner's
    // record and every write are the school's staff's (a learner's own records its parents' and
    // the learner's too), in a session.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The data of a read the sample school makes for itself (an account link's learners, a new
    // assessment's class, the dashboard's merits): answered as to the school's staff, with no
    // session to check. None for an action that is not the classroom's or a school it has not got.
    std::optional<Json> schoolRead(const QString &action, const QList<QPair<QString, QString>> &fields);
    // Why the signed-in user of a request may not read a learner's records at a school (none when
    // they may): the school's staff and the learner's family read them, in a session.
    std::optional<QString> refusalToRead(const StandInRequest &request, const QString &sid, const QString &lid) const;
    // The refusal of a learner's portrait, fetched by its address with the session's token in the
    // query (none when the signed-in user may see it): the learner's school's staff and family see
    // it. `number` is the learner's admission number, or the learner's id when it has none. 401
    // without a session, 403 for anyone else.
    std::optional<StandInReply> portraitRefusal(const StandInRequest &request, const QString &sid, const QString &number) const;
    // A learner's new photo (the picture's bytes), named by admission number or id as the portrait
    // is: the proxy serves it from then on, for the run. False for a learner the school has not got.
    bool keepPhoto(const QString &sid, const QString &number, const QByteArray &picture);
    // The photo kept for a learner by `keepPhoto`; none while the learner has the made-up one.
    std::optional<QByteArray> keptPhoto(const QString &sid, const QString &number) const;
    // Whose the learners of a parent's reads are, set by the sample school: the user a session
    // token is of, and the learners that user is a parent of at a school.
    using UserOfToken = std::function<QString(const QString &token)>;
    using ChildrenOf = std::function<QStringList(const QString &uid, const QString &sid)>;
    void setFamilies(UserOfToken user, ChildrenOf children) {
        m_userOfToken = std::move(user);
        m_childrenOf = std::move(children);
    }
    // Whether a user holds a role at a school, as the school lists have it now: a learner's record
    // is changed by the school's staff (its medical aid by the learner's parents too).
    using RoleHeld = SampleSupport::RoleHeld;
    void useRoles(RoleHeld held) { m_roleHeld = std::move(held); }
    // The chat of a class at a school ({"room_id", "room_name"}; none while it has none), set by
    // the sample school from its chats: a learner's classes name the chat their parents can join.
    using ClassChat = std::function<std::optional<Json>(const QString &sid, const QString &classId)>;
    void useClassChats(ClassChat chatOf) { m_classChat = std::move(chatOf); }
    // The parent records at a school that list a learner (a list), set by the sample school from
    // its parents: a learner's parents are contacted by the details the school keeps.
    using ParentsOf = std::function<Json(const QString &sid, const QString &lid)>;
    void useParents(ParentsOf parentsOf) { m_parentsOf = std::move(parentsOf); }

    struct School {
        QString sid;
        Json settings = Json::object();
        QString dayFormat;
        Json teachers = Json::array();
        Json rooms = Json::array();
        Json classes = Json::array();
        Json learners = Json::array();
        Json timetable = Json::array();
        QHash<QString, QStringList> members; // class id -> learner ids
        Json activities = Json::array();
        Json notes = Json::array();
        Json merits = Json::array();
        Json rollCalls = Json::array(); // one entry per learner a roll call of the run found present
        // learner id -> when a write of the run last recorded where the learner is (a roll call,
        // an absence, a sign-out at the office, back at school), "yyyy-MM-dd HH:mm:ss"
        QHash<QString, QString> attendanceWritten;
        int nextId = 90000;
    };

    // A learner's "Name Surname" at a school; empty when unknown.
    QString learnerName(const QString &sid, const QString &lid) const;
    // A learner's record at a school; null when unknown.
    Json learner(const QString &sid, const QString &lid) const;
    // The same record where the school keeps it (null when unknown), for reading at once: it is
    // gone or moved after the school's learners next change.
    const Json *findLearner(const QString &sid, const QString &lid) const;
    // The account of a class's teacher at a school (empty when that teacher has none); none for a
    // class the school has not got.
    std::optional<QString> classTeacherAccount(const QString &sid, const QString &classId) const;
    // The account of teacher record `tid` when that teacher has a class (the register class or a
    // subject's) of one of `uid`'s children, or of `uid`'s own learner record, at a school: empty when
    // the teacher has no account, none when the teacher teaches none of that family's classes there.
    std::optional<QString> familyClassTeacherAccount(const QString &uid, const QString &sid, const QString &tid) const;
    // A class's name ("VakPrefix") at a school; empty when the school has no such class.
    QString className(const QString &sid, const QString &classId) const;
    // A school's learners, teachers and classes as the run holds them; empty for an unknown school.
    Json learners(const QString &sid) const;
    Json teachers(const QString &sid) const;
    Json classes(const QString &sid) const;
    // The school's own lists of learners, teachers and classes, for reading at once (as findLearner).
    const Json &learnerList(const QString &sid) const;
    const Json &teacherList(const QString &sid) const;
    const Json &classList(const QString &sid) const;
    // A teacher's "Title Surname" at a school; empty when unknown.
    QString teacherName(const QString &sid, const QString &tid) const;
    // The classes a learner is taught in at a school, each with its teacher: the register class
    // first ("KID", "ClassName", "TID", "TeacherName"), then the subject classes of that register.
    // A learner the school does not have is given its first register class. Empty for an unknown
    // school.
    Json lessonsOf(const QString &sid, const QString &lid) const;
    // The school day's periods, in order, with their "start" and "end" ("07:45", "08:30").
    Json periods() const;
    // The roll calls and activities of the run that name a learner, newest first, as the
    // attendance history lists them ("Date", "SourceTable", "Status", ...).
    Json attendanceOf(const QString &sid, const QString &lid) const;
    // The learners whose attendance a write of the run recorded on `day`, as their records stand
    // now, each with "_writtenAt" (when it was recorded); empty for an unknown school.
    Json attendanceWrittenOn(const QString &sid, QDate day) const;

private:
    School *schoolOf(const StandInRequest &request);
    StandInReply reply(const StandInRequest &r, School &s);
    // Why the signed-in user of a request may not make it (none when they may): a request without
    // a session, or one of the school's staff's actions by anyone else.
    std::optional<QString> refusalOf(const StandInRequest &r, const School &s) const;
    // The learners of the signed-in user at the school: their children, and themselves when the
    // account is a learner's.
    QStringList ownLearners(const StandInRequest &r, const School &s) const;
    // The teacher record of a write's teacher field (`key`): the signed-in user's own at the school
    // whatever teacher the request names, empty when it names none or the user has no record there.
    QString actingTeacher(const StandInRequest &r, const School &s, const char *key) const;
    // The staff record of a user at the school; empty for none.
    QString staffRecordOf(const QString &uid, const School &s) const;
    // Whether the user is staff of the school who edits its learners: an administrator or a teacher.
    bool isStaff(const QString &uid, const QString &sid) const;
    // Whether the user, a member of the school, coaches a sports team the learner plays in.
    bool coaches(const QString &uid, const School &s, const QString &lid) const;
    // The id of the learner of a school named by admission number (or by id, for a learner
    // without one); empty when it has none such.
    QString learnerNamed(const QString &sid, const QString &number) const;

    Json m_shared = Json::object(); // class types, reasons, discipline types, periods
    QHash<QString, School> m_schools;
    UserOfToken m_userOfToken;
    ChildrenOf m_childrenOf;
    RoleHeld m_roleHeld;
    ClassChat m_classChat;
    ParentsOf m_parentsOf;
    QHash<QString, QByteArray> m_photos; // school id "/" learner id -> the picture uploaded
};
