#pragma once
// The sample schools' directory and each user's memberships, kept in memory for a run: the
// school lists, the school search and the school profile answer from them, and joining, creating
// and leaving schools change them (nothing is written to disk). Seeded from
// "channels/directory.json" (every organisation that can be found) and the whole replies
// "getUserChannelV2.json" (the first list of schools of the sample accounts of "users.json", unless
// "channels/by_user.json" gives the account a list of its own; anyone else starts with none) and
// "getJoinChannelsV2.json". The users of each school, as the staff
// and role pages list them, come from "channels/users.json"; a change of one of them (a new name,
// a blocked account) is kept in each school's list.
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleChannels {
public:
    bool load(const QString &fixturesDir, QString *error);
    // The reply to a request of the school actions; none for any other action.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // Gives the user a role at a school (a linked account): added to the user's roles there, or a
    // new school in the list; the role's own record ("linkToUser") is replaced when the user holds
    // it already, unless the grant names none (an approved role request). Unknown schools are left alone.
    void grantRole(const QString &uid, const QString &sid, const QString &roleId, const QString &roleDesc,
                   const QString &linkToUser);
    // Takes the role away from the user at the school (a granted role removed): the user stays in
    // the school, as a guest once no role is left.
    void revokeRole(const QString &uid, const QString &sid, const QString &roleId);
    // The account's details changed in the run (the users page, the user's own edit), as a sign-in
    // answers them: an empty object when none changed.
    Json accountChanges(const QString &uid) const { return m_accountChanges.value(uid.trimmed(), Json::object()); }
    // Whether the user holds the role at the school, as their school list has it now.
    bool holdsRole(const QString &uid, const QString &sid, const QString &roleId) const;
    // The record a role of the user at the school leads to ("linkToUser"); empty when none.
    QString recordOf(const QString &uid, const QString &sid, const QString &roleId) const;
    // The user a session token is of (empty for none): the school lists, joining, creating and
    // leaving a school are the signed-in user's, whatever user id the request names.
    using SessionUser = SampleSupport::SessionUser;
    void useSessions(SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }

private:
    Json &membershipsOf(const QString &uid);
    Json firstSchoolsOf(const QString &uid) const;
    const Json *organisation(const QString &id) const;
    Json search(const StandInRequest &r) const;
    StandInReply join(const StandInRequest &r);
    StandInReply create(const StandInRequest &r);
    StandInReply leave(const StandInRequest &r);
    StandInReply users(const StandInRequest &r) const;
    std::optional<StandInReply> updateUser(const StandInRequest &r);
    // A member given a role at a school is among its users, with the record another school lists
    // for them; one listed so in the run leaves the list again with the last role taken away, and
    // anyone who leaves the school leaves it.
    void listUser(const QString &uid, const QString &sid);
    void unlistUser(const QString &uid, const QString &sid, bool whoeverListed = false);
    // The signed-in user of a request; empty without a session.
    QString sessionUser(const StandInRequest &r) const;

    Json m_directory = Json::array();
    Json m_firstSchools = Json::array();  // a user's schools before the run changed them
    Json m_joinable = Json::array();
    QHash<QString, Json> m_memberships;   // user id -> list of schools (ChannelsModel form)
    QHash<QString, Json> m_firstByUser;   // "channels/by_user.json": first schools of some users
    QSet<QString> m_accounts;             // the sample accounts' user ids ("users.json")
    QHash<QString, Json> m_users;         // school id -> its users (UserModel form)
    QHash<QString, Json> m_accountChanges; // user id -> the account's details changed in the run
    QSet<QString> m_listedInRun;          // "school id:user id" of the users listed by a role given in the run
    int m_nextId = 600;
    SessionUser m_userOfToken;
};
