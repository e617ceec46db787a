#pragma once
// What the teachers panel, teacher presence and the attendance history ask of the sample school:
// presence records (kept for the run), the teacher's profile photo (a custom one once uploaded)
// and a learner's roll-call history (made up from the learner id, so every learner has one).
#include <QHash>
#include <QString>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

class SampleTeachers {
public:
    std::optional<StandInReply> answer(const StandInRequest &request);

private:
    Json m_presence = Json::array();
    QHash<QString, QByteArray> m_photos; // teacher id -> Base64 picture
};
