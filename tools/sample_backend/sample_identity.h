#pragma once
// The sample school's people for a run: the role catalogue, role requests (asked, approved,
// removed), parent records and their completeness, teacher invitations and learner self-links.
// Seeded from "identity/identity.json"; changes live in memory only.
#include <QString>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

class SampleIdentity {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // A saved medical aid ("updateLearnerMedical") goes into the lists of the learner's parents.
    void noteMedicalAid(const StandInRequest &request);

private:
    Json m_data = Json::object();
    int m_nextPermission = 9200;
    int m_nextInvitation = 1;
};
