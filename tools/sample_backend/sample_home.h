#pragma once
// The sample school's menu, menu grants and panel visibility rules, kept in memory for a
// run. Seeded from "home/home.json": the whole menu catalogue (each entry with the roles that may
// open it) and the panel rules per school. Every role starts granted the
// entries its roles may open; granting menus to a role or a user replaces its grants, and saving
// a panel rule changes the rules, until the program ends. Also the languages offered for download
// and their translation files, from "home/languages.json".
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleHome {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none): a menu is the signed-in user's, whatever
    // user id the request names, and only the school's administrators change its grants.
    using SessionUser = SampleSupport::SessionUser;
    void useSessions(SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // Whether a user holds a role at a school, as the school lists have it now: a role the
    // request claims but the user does not hold there gives no menu.
    using RoleHeld = SampleSupport::RoleHeld;
    void useRoles(RoleHeld held) { m_roleHeld = std::move(held); }

private:
    std::optional<StandInReply> answerOther(const StandInRequest &request);
    QSet<QString> grantsOfRole(const QString &role) const;
    QSet<QString> grantsOfRole(const QString &sid, const QString &role) const;
    bool holds(const QString &uid, const QString &sid, const QString &role) const;
    Json filtered(const QSet<QString> &granted, bool all) const;
    Json marked(const QSet<QString> &granted) const;

    Json m_menu = Json::array();
    Json m_panel = Json::object();
    Json m_languages = Json::object(); // {"languages": [...], "files": {code: {"version", "data"}}}
    QHash<QString, QSet<QString>> m_roleGrants; // school:role -> granted IDs (missing: the default)
    QHash<QString, QSet<QString>> m_userGrants; // school:user -> granted IDs
    SessionUser m_userOfToken;
    RoleHeld m_roleHeld;
};
