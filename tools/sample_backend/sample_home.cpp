/*
 * Answers the home screen's requests: menus, permission grants, languages and panel visibility.
 * load() fills the menu catalogue, panel rules and languages from the fixtures and has to run
 * first, as the replies are built from them. answer() takes the menu and grant actions and passes
 * the rest to answerOther(), which yields none for an action it does not serve. Grant and panel
 * writes change only members in memory, and later reads in the same run see them. Permission
 * checks go through the session user and holds(), with role "1" as the administrator.
 */
#include "sample_home.h"

#include <QDir>
#include <QFile>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_home_detail {
using SampleSupport::ok;
using SampleSupport::text;
// The IDs of every entry (categories and children) whose roles include `role` or are open.
void defaults(const Json &list, const QString &role, QSet<QString> &out) {
    // A child is judged on its own needRole, whatever came of its category: with a category
    // needing "2" and an open child, role "3" gets the child's ID but not the category's. needRole
    // entries are compared as they stand, so the list has to be comma separated without spaces.
    for (const Json &e : list) {
        const QStringList need = text(e.value("needRole", Json(""))).split(',', Qt::SkipEmptyParts);
        if (need.isEmpty() || need.contains(role))
            out.insert(text(e.value("ID", Json(""))));
        defaults(e.value("displayMenu", Json::array()), role, out);
    }
}
// Turns a comma separated grant list into a set; blanks around an ID, empty items and repeats fall
// away, so "12, 15,,12" gives 12 and 15.
QSet<QString> idsOf(const QString &granted) {
    QSet<QString> out;
    for (const QString &id : granted.split(',', Qt::SkipEmptyParts))
        out.insert(id.trimmed());
    return out;
}
} // namespace sample_home_detail

// The menu file is required: if it is unreadable or has no "menu" array, loading fails with
// `error` set. The languages file may be absent, but one that opens and is not a JSON object fails
// the load too.
bool SampleHome::load(const QString &fixturesDir, QString *error) {
    QFile f(QDir(fixturesDir).filePath("home/home.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(f.fileName());
        return false;
    }
    std::optional<Json> j = tryParseJson(f.readAll());
    // The object test comes before the key lookup, since indexing another kind of JSON value by
    // name throws.
    if (!j || !j->is_object() || !(*j)["menu"].is_array()) {
        *error = QStringLiteral("Not a menu file: %1").arg(f.fileName());
        return false;
    }
    m_menu = (*j)["menu"];
    m_panel = j->value("panelConfig", Json::object());
    QFile languages(QDir(fixturesDir).filePath("home/languages.json"));
    if (languages.open(QIODevice::ReadOnly)) {
        const std::optional<Json> l = tryParseJson(languages.readAll());
        if (!l || !l->is_object()) {
            *error = QStringLiteral("Not valid JSON: %1").arg(languages.fileName());
            return false;
        }
        m_languages = *l;
    }
    return true;
}

// The defaults come from the catalogue on each call, so they are the same at every school.
QSet<QString> SampleHome::grantsOfRole(const QString &role) const {
    QSet<QString> out;
    sample_home_detail::defaults(m_menu, role, out);
    return out;
}

// The catalogue narrowed to granted entries; a category stays when it or a child is granted.
Json SampleHome::filtered(const QSet<QString> &granted, bool all) const {
    using sample_home_detail::text;
    Json out = Json::array();
    for (const Json &category : m_menu) {
        Json c = category;
        Json children = Json::array();
        for (const Json &child : category.value("displayMenu", Json::array()))
            if (all || granted.contains(text(child.value("ID", Json("")))))
                children.push_back(child);
        // A category with children in the catalogue stays only if one of them is kept; its own
        // grant decides only when it has no children at all. With `all` set, nothing is dropped.
        const bool own = all || granted.contains(text(category.value("ID", Json(""))));
        if (children.empty() && !(own && category.value("displayMenu", Json::array()).empty()))
            continue;
        c["displayMenu"] = children;
        out.push_back(c);
    }
    return out;
}

// The whole catalogue with "mStatus" "1" on granted entries.
Json SampleHome::marked(const QSet<QString> &granted) const {
    using sample_home_detail::text;
    // Works on a copy, so the marks of one reply never reach the shared catalogue. Unlike
    // filtered(), it keeps ungranted entries, marked "0".
    Json out = m_menu;
    for (Json &category : out) {
        category["mStatus"] = granted.contains(text(category.value("ID", Json("")))) ? "1" : "0";
        for (Json &child : category["displayMenu"])
            child["mStatus"] = granted.contains(text(child.value("ID", Json("")))) ? "1" : "0";
    }
    return out;
}

// A role's grants at a school: those given to it in the run, else its default entries.
QSet<QString> SampleHome::grantsOfRole(const QString &sid, const QString &role) const {
    // Tests for the key rather than for a non-empty set: a role whose grants were saved as an
    // empty list has none, and does not fall back to its defaults.
    return m_roleGrants.contains(sid + ':' + role) ? m_roleGrants.value(sid + ':' + role) : grantsOfRole(role);
}

// False for an empty user, and for everyone while no role lookup has been set.
bool SampleHome::holds(const QString &uid, const QString &sid, const QString &role) const {
    return !uid.isEmpty() && m_roleHeld && m_roleHeld(uid, sid, role);
}

std::optional<StandInReply> SampleHome::answer(const StandInRequest &r) {
    using namespace sample_home_detail;
    using SampleSupport::refused;
    const QString sid = r.field("SID").trimmed();
    const bool menus = r.action == QLatin1String("getUserMenu") || r.action == QLatin1String("getAllMenus");
    const bool grants = r.action == QLatin1String("addGroupPerm") || r.action == QLatin1String("addSpecialPerm");
    if (!menus && !grants)
        return answerOther(r);
    // This reply is an empty list whoever asks, so it comes before the session check.
    if (r.action == QLatin1String("getAllMenus") && r.field("adminPortal") == QLatin1String("1"))
        return StandInReply::json(ok(Json::array()));
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (user.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    const bool administers = holds(user, sid, QStringLiteral("1"));
    if (r.action == QLatin1String("getUserMenu")) {
        // The signed-in user's own grants and those of the roles they hold at the school.
        QStringList roles;
        // UserPerms is the client's own claim, so each role in it counts only if the user holds it
        // at this school. Claiming "1,3" while holding just "3" gives the grants of "3" and not
        // the whole catalogue.
        for (const QString &role : r.field("UserPerms").split(',', Qt::SkipEmptyParts))
            if (holds(user, sid, role.trimmed()))
                roles << role.trimmed();
        QSet<QString> granted = m_userGrants.value(sid + ':' + user);
        for (const QString &role : roles)
            granted.unite(grantsOfRole(sid, role));
        return StandInReply::json(ok(filtered(granted, roles.contains(QStringLiteral("1")))));
    }
    if (r.action == QLatin1String("getAllMenus")) {
        // The school's administrators read the grants of any role or user there; anyone else only
        // those of a role they hold and their own.
        const QString role = r.field("UserPerms").trimmed();
        const QString uid = r.field("UID").trimmed();
        // Role "0" means the grants asked for are those of the user in UID; any other value names
        // a role. A non-administrator holding "3" may read role "3", or role "0" with their own
        // UID.
        if (!administers && (role != QLatin1String("0") ? !holds(user, sid, role) : uid != user))
            return StandInReply::json(refused(QStringLiteral("Only the school's administrators can read its permissions")));
        return StandInReply::json(ok(marked(role != QLatin1String("0") ? grantsOfRole(sid, role) : m_userGrants.value(sid + ':' + uid))));
    }
    // Both menu reads have returned by here, so this one check guards both grant writes below.
    if (!administers)
        return StandInReply::json(refused(QStringLiteral("Only the school's administrators can change its permissions")));
    // A save replaces the whole set kept under "school:role" or "school:user"; IDs missing from
    // the new list are no longer granted.
    if (r.action == QLatin1String("addGroupPerm"))
        m_roleGrants.insert(sid + ':' + r.field("rID").trimmed(), idsOf(r.field("Granted")));
    else
        m_userGrants.insert(sid + ':' + r.field("UID").trimmed(), idsOf(r.field("Granted")));
    return StandInReply::json(Json{{"success", true}, {"code", 200}});
}

std::optional<StandInReply> SampleHome::answerOther(const StandInRequest &r) {
    using namespace sample_home_detail;
    const QString sid = r.field("SID");
    if (r.action == QLatin1String("getAvailableLanguages")) {
        // The size of a downloadable language is that of its file.
        const Json files = m_languages.value("files", Json::object());
        Json list = m_languages.value("languages", Json::array());
        // A language without a file keeps the entry it has in the list. The sizes are set on a
        // copy, so the loaded data stays as it was.
        for (Json &l : list)
            if (const std::string code = l.value("code", std::string()); files.contains(code))
                l["fileSize"] = qint64(dumpJson(files[code].value("data", Json::object())).size());
        return StandInReply::json(Json{{"success", true}, {"code", 200}, {"languages", list}});
    }
    if (r.action == QLatin1String("getLanguageFile")) {
        // The code is lower-cased before the lookup, so " FR " finds the file keyed "fr"; keys in
        // the languages file have to be lower case.
        const std::string code = r.field("lang").trimmed().toLower().toStdString();
        const Json files = m_languages.value("files", Json::object());
        if (code.empty())
            return StandInReply::json(Json{{"success", false}, {"code", 400}, {"desc", "Language code is required"}});
        if (!files.contains(code))
            return StandInReply::json(Json{{"success", false}, {"code", 400}, {"desc", "Language not available"}});
        // Relies on the contains() check above: `files` is const, and indexing a const object by a
        // missing key is undefined.
        const Json &file = files[code];
        // A file without a version counts as 1. With version 3 here, a client holding 3 is up to
        // date and one holding 2 gets the data; an empty or non-numeric version reads as 0.
        const qint64 version = file.value("version", qint64(1));
        // The client sends the version it holds (0: none): the same or newer needs no download.
        if (r.field("version").toLongLong() >= version)
            return StandInReply::json(Json{{"success", true}, {"code", 200}, {"upToDate", true}, {"version", version}});
        return StandInReply::json(Json{{"success", true}, {"code", 200}, {"version", version}, {"data", file.value("data", Json::object())}});
    }
    // The home panels' visibility per role: read by the school's members, changed by its
    // administrators, in a session.
    if (r.action == QLatin1String("getPanelConfig") || r.action == QLatin1String("savePanelConfig")) {
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        // Both panel actions need membership; saving needs the administrator role as well.
        if (!SampleSupport::belongsTo(m_roleHeld, user, sid.trimmed()))
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's members can read its panels")));
        if (r.action == QLatin1String("savePanelConfig") && !holds(user, sid.trimmed(), QStringLiteral("1")))
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's administrators can change its panels")));
    }
    if (r.action == QLatin1String("getPanelConfig"))
        return StandInReply::json(Json{{"success", true}, {"code", 200}, {"config", m_panel.value(sid.toStdString(), Json::array())}});
    if (r.action == QLatin1String("savePanelConfig")) {
        // Indexing creates the entry for a school without rules yet, as null, which is then made
        // an array so that the rule can be appended.
        Json &rules = m_panel[sid.toStdString()];
        if (!rules.is_array())
            rules = Json::array();
        Json rule{{"role_id", r.field("role_id")}, {"item_type", r.field("item_type")}, {"is_visible", r.field("is_visible")}};
        bool replaced = false;
        // role_id and item_type together identify a rule: a match is overwritten in place, so
        // saving the same pair again changes its visibility instead of adding a second rule.
        for (Json &old : rules)
            if (text(old.value("role_id", Json(""))) == r.field("role_id") &&
                text(old.value("item_type", Json(""))) == r.field("item_type")) {
                old = rule;
                replaced = true;
            }
        if (!replaced)
            rules.push_back(rule);
        return StandInReply::json(Json{{"success", true}, {"code", 200}});
    }
    return std::nullopt;
}
