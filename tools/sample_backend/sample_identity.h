#pragma once
// The sample school's people for a run: the role catalogue, role requests (asked, approved,
// removed), parent records and their completeness, teacher invitations, learner self-links, the
// teachers' CPTD activities, and each account's terms acceptance and consents. Seeded from
// "identity/identity.json", the accounts in "users.json" and the teachers in
// "classroom/classroom.json"; changes live in memory only.
#include <QHash>
#include <QString>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

class SampleIdentity {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user's terms as this run left them ({"hasAcceptedTerms", "termsAcceptedDate"}), so a
    // later sign-in agrees with the terms check; null for a user it does not know.
    Json termsOf(const QString &userId) const;
    // A saved medical aid ("updateLearnerMedical") goes into the lists of the learner's parents.
    void noteMedicalAid(const StandInRequest &request);

private:
    std::optional<StandInReply> answerAccount(const StandInRequest &r);
    std::optional<StandInReply> answerCptd(const StandInRequest &r);
    Json cptdRecord(const Json &c, int count) const;

    Json m_data = Json::object();
    Json m_terms = Json::object();          // user ID -> {"hasAcceptedTerms", "termsAcceptedDate", "consents"}
    QHash<QString, QString> m_userOfToken;  // session token -> user ID
    QHash<QString, Json> m_teachers;        // teacher ID -> record, for the names on CPTD records
    int m_nextPermission = 9200;
    int m_nextInvitation = 1;
    int m_nextCptd = 900;
};
