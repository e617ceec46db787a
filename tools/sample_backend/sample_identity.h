#pragma once
// The sample school's people for a run: the role catalogue, role requests (asked, approved,
// removed), parent records and their completeness, teacher invitations, learner self-links, the
// teachers' CPTD activities, each account's terms acceptance and consents, and the links of an
// account to a school's records: a teacher by the email the school has for them (the emailed code
// is always "123456" here, nothing is mailed) and a parent to learners by their ID numbers. Seeded from
// "identity/identity.json", the accounts in "users.json" and the teachers in
// "classroom/classroom.json"; changes live in memory only. Password mails and account requests are
// answered as taken for the addresses they fit, and nothing is mailed or changed.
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

class SampleIdentity {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user's terms as this run left them ({"hasAcceptedTerms", "termsAcceptedDate"}), so a
    // later sign-in agrees with the terms check; null for a user it does not know.
    Json termsOf(const QString &userId) const;
    // The user a session token is of; empty for a token this run did not give out.
    QString userOfToken(const QString &token) const { return m_userOfToken.value(token); }
    // The learner IDs of the user's parent records at a school, as this run holds them.
    QStringList childrenOf(const QString &uid, const QString &sid) const;
    // The parent records at a school that list a learner, with their contact details only (no ID
    // number or medical aid): what the learner's teachers read.
    Json parentsOf(const QString &sid, const QString &lid) const;
    // A saved medical aid ("updateLearnerMedical") goes into the lists of the learner's parents.
    void noteMedicalAid(const StandInRequest &request);

    // What the account links need from the rest of the run, set by the sample school: a classroom
    // read ("getTeachersChannel", "getChannelLearners" with their fields; the reply's "data") and a
    // role given to a user at a school, in the user's school list, and one taken away there.
    using ClassroomRead = std::function<Json(const QString &action, const QList<QPair<QString, QString>> &fields)>;
    using RoleGrant = std::function<void(const QString &uid, const QString &sid, const QString &roleId,
                                         const QString &roleDesc, const QString &linkToUser)>;
    using RoleRevoke = std::function<void(const QString &uid, const QString &sid, const QString &roleId)>;
    // Whether a user holds a role at a school (their school list): only its administrators
    // decide the school's role requests.
    using RoleHeld = SampleSupport::RoleHeld;
    void useRoles(RoleHeld held) { m_roleHeld = std::move(held); }
    void setLinks(ClassroomRead read, RoleGrant grant, RoleRevoke revoke) {
        m_classroom = std::move(read);
        m_grantRole = std::move(grant);
        m_revokeRole = std::move(revoke);
    }

private:
    std::optional<StandInReply> answerLinks(const StandInRequest &r);
    QString roleName(const QString &roleId) const;
    Json linkLearners(const StandInRequest &r);
    std::optional<StandInReply> answerAccount(const StandInRequest &r);
    std::optional<StandInReply> answerCptd(const StandInRequest &r);
    Json cptdRecord(const Json &c, int count) const;

    Json m_data = Json::object();
    Json m_terms = Json::object();          // user ID -> {"hasAcceptedTerms", "termsAcceptedDate", "consents"}
    QHash<QString, QString> m_userOfToken;  // session token -> user ID
    QStringList m_accountEmails;            // the sample accounts' emails, in lower case
    QHash<QString, Json> m_people;          // user ID -> the sample account's user record
    QHash<QString, Json> m_teachers;        // teacher ID -> record, for the names on CPTD records
    QHash<QString, QString> m_teacherSchool; // teacher ID -> the school the teacher is of
    QStringList m_schools;                  // the classroom's school IDs
    QHash<QString, QString> m_linkCodes;    // email (lower case) -> the code sent to it
    ClassroomRead m_classroom;
    RoleGrant m_grantRole;
    RoleRevoke m_revokeRole;
    RoleHeld m_roleHeld;
    int m_nextParent = 4100;
    int m_nextPermission = 9200;
    int m_nextInvitation = 1;
    int m_nextCptd = 900;
};
