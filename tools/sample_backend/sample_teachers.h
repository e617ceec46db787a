#pragma once
// What the teachers panel, teacher presence and the attendance history ask of the sample school:
// presence records (kept for the run), the teacher's profile photo (a custom one once uploaded)
// and a learner's roll-call history (made up from the learner id, so every learner has one, after
// the roll calls and activities the run recorded for the learner).
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

class SampleTeachers {
public:
    // "Name Surname" of a learner at a school, empty when the school has no such learner.
    using LearnerName = std::function<QString(const QString &sid, const QString &lid)>;
    void setLearnerNames(LearnerName names) { m_names = std::move(names); }
    // The run's own attendance records of a learner at a school, newest first.
    using RunAttendance = std::function<Json(const QString &sid, const QString &lid)>;
    void setRunAttendance(RunAttendance records) { m_runAttendance = std::move(records); }
    // Why the signed-in user of a request may not read a learner's attendance history (none when
    // they may).
    using ReadRefusal = std::function<std::optional<QString>(const StandInRequest &r, const QString &sid, const QString &lid)>;
    void checkReads(ReadRefusal refusal) { m_readRefusal = std::move(refusal); }
    std::optional<StandInReply> answer(const StandInRequest &request);

private:
    ReadRefusal m_readRefusal;
    LearnerName m_names;
    RunAttendance m_runAttendance;
    Json m_presence = Json::array();
    QHash<QString, QByteArray> m_photos; // teacher id -> Base64 picture
};
