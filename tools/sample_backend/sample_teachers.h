#pragma once
// What the teachers panel, teacher presence and the attendance history ask of the sample school:
// presence records (kept for the run), the teacher's profile photo (a custom one once uploaded)
// and a learner's roll-call history (made up from the learner id on the school days of the last three
// months, in the learner's own classes, after the roll calls and activities the run recorded for the
// learner).
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleTeachers {
public:
    // "Name Surname" of a learner at a school, empty when the school has no such learner.
    using LearnerName = std::function<QString(const QString &sid, const QString &lid)>;
    void setLearnerNames(LearnerName names) { m_names = std::move(names); }
    // The classes a learner is taught in at a school, with their teachers (SampleClassroom::lessonsOf).
    using Lessons = std::function<Json(const QString &sid, const QString &lid)>;
    void setLessons(Lessons lessons) { m_lessons = std::move(lessons); }
    // The school day's periods, in order ({"start": "07:45", "end": "08:30"}, ...): a roll call is
    // taken in its period's hours, the register before the first.
    using Periods = std::function<Json()>;
    void setPeriods(Periods periods) { m_periods = std::move(periods); }
    // The run's own attendance records of a learner at a school, newest first.
    using RunAttendance = std::function<Json(const QString &sid, const QString &lid)>;
    void setRunAttendance(RunAttendance records) { m_runAttendance = std::move(records); }
    // Why the signed-in user of a request may not read a learner's attendance history (none when
    // they may).
    using ReadRefusal = std::function<std::optional<QString>(const StandInRequest &r, const QString &sid, const QString &lid)>;
    void checkReads(ReadRefusal refusal) { m_readRefusal = std::move(refusal); }
    // The user a session token is of (empty for none), the roles users hold at each school and the
    // staff records a user's roles lead to there: a presence is the signed-in teacher's own.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    using StaffRecords = std::function<QStringList(const QString &uid, const QString &sid)>;
    void useStaffRecords(StaffRecords records) { m_staffRecords = std::move(records); }
    std::optional<StandInReply> answer(const StandInRequest &request);

private:
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    StaffRecords m_staffRecords;
    ReadRefusal m_readRefusal;
    LearnerName m_names;
    Lessons m_lessons;
    Periods m_periods;
    RunAttendance m_runAttendance;
    Json m_presence = Json::array();
    QHash<QString, QByteArray> m_photos; // school id "/" teacher id -> Base64 picture
};
