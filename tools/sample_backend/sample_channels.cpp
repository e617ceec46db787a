/*
 * Holds a directory of schools, each user's memberships with their roles, and each school's list
 * of user records in memory, and answers the requests that read or change them. load fills the
 * starting state from JSON fixtures; answer then picks a handler by action name, and the handlers
 * that read or change a user's own data first resolve the session's user. Memberships are copied
 * per user on first use, so a change touches that user alone. Roles live in the memberships, while
 * the user lists are separate data: create, leave, grantRole and revokeRole keep the two in step
 * through listUser and unlistUser. holdsRole and recordOf answer role questions from the same
 * memberships without storing anything.
 */
#include "sample_channels.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_channels_detail {
using SampleSupport::ok;
using SampleSupport::refused;
using SampleSupport::text;
// Reads one fixture file. On failure it returns none and writes the reason to error, which must
// not be null.
std::optional<Json> readData(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    std::optional<Json> j = tryParseJson(f.readAll());
    if (!j) {
        *error = QStringLiteral("Not valid JSON: %1").arg(path);
        return std::nullopt;
    }
    // A fixture may be a whole reply, with its payload under "data", or the bare payload: {"data":
    // [1, 2]} and [1, 2] both give [1, 2].
    if (j->is_object() && j->contains("data"))
        return (*j)["data"];
    return j;
}
// A membership in the school list's form.
Json membership(const Json &org, const char *roleId, const char *roleDesc, const char *role) {
    // The role is written twice: roleId, roleDesc and linkToUser are the role in force, and the
    // list_ fields hold all roles held, here just the one. Code that changes one side has to keep
    // the other in step.
    return Json{{"Role", role},
                {"ChannelID", org.value("ID", Json(""))},
                {"SchoolName", org.value("SchoolName", Json(""))},
                {"linkToUser", ""},
                {"count", 1},
                {"roleId", roleId},
                {"roleDesc", roleDesc},
                {"Active", "1"},
                {"Logo", org.value("Logo", Json(""))},
                {"list_linkToUser", ""},
                {"list_roleId", roleId},
                {"list_roleDesc", roleDesc},
                {"org_type", org.value("org_type", Json("school"))}};
}
// A membership's roles at its school, one item each in the three comma-separated lists.
struct RoleLists {
    // The lists are parallel: item i of each describes the same role. With ids "1,4", descs
    // "Administrator,Teacher" and links "77,", role 4 is at index 1 and has an empty link. An item
    // must hold no comma, since the next read splits on it.
    QStringList ids, descs, links;
    static QStringList listOf(const Json &m, const char *key) {
        const QString v = text(m.value(key, Json()));
        // Splitting an empty string would give one empty item; an empty list is returned instead,
        // so that ids.isEmpty() means no role is held.
        return v.isEmpty() ? QStringList{} : v.split(QLatin1Char(','));
    }
    static RoleLists of(const Json &m) {
        return RoleLists{listOf(m, "list_roleId"), listOf(m, "list_roleDesc"), listOf(m, "list_linkToUser")};
    }
    // Writes the lists back with their count.
    void writeTo(Json &m) const {
        m["list_roleId"] = ids.join(QLatin1Char(',')).toStdString();
        m["list_roleDesc"] = descs.join(QLatin1Char(',')).toStdString();
        m["list_linkToUser"] = links.join(QLatin1Char(',')).toStdString();
        // The count is that of the ids, the list that says which roles are held.
        m["count"] = int(ids.size());
    }
};
} // namespace sample_channels_detail

// Loads three required lists, then the optional files. False means error is set and the object is
// not ready for use.
bool SampleChannels::load(const QString &fixturesDir, QString *error) {
    const QDir dir(fixturesDir);
    auto directory = sample_channels_detail::readData(dir.filePath("channels/directory.json"), error);
    auto first = sample_channels_detail::readData(dir.filePath("getUserChannelV2.json"), error);
    auto joinable = sample_channels_detail::readData(dir.filePath("getJoinChannelsV2.json"), error);
    // All three files are read before this test, so when several fail, error tells of the last of
    // them.
    if (!directory || !first || !joinable)
        return false;
    if (!directory->is_array() || !first->is_array() || !joinable->is_array()) {
        *error = QStringLiteral("The school lists must be lists");
        return false;
    }
    m_directory = *directory;
    m_firstSchools = *first;
    // Optional: the first schools of particular users (the sample parent and learner).
    QFile byUser(dir.filePath("channels/by_user.json"));
    // A missing or malformed file is passed over, as is an entry that is not a list: those users
    // then start as any other does.
    if (byUser.open(QIODevice::ReadOnly)) {
        const std::optional<Json> lists = tryParseJson(byUser.readAll());
        if (lists && lists->is_object())
            for (auto it = lists->begin(); it != lists->end(); ++it)
                if (it.value().is_array())
                    m_firstByUser.insert(QString::fromStdString(it.key()), it.value());
    }
    m_joinable = *joinable;
    // The sample accounts, who start with the first list unless they have their own.
    QFile accounts(dir.filePath("users.json"));
    if (accounts.open(QIODevice::ReadOnly)) {
        const std::optional<Json> list = tryParseJson(accounts.readAll());
        // Only the ids are kept, trimmed, because the lookups ask merely whether a user has a
        // sample account.
        for (const Json &a : list && list->is_array() ? *list : Json::array())
            if (a.is_object() && a.value("user", Json()).is_object())
                m_accounts.insert(sample_channels_detail::text(a["user"].value("ID", Json())).trimmed());
    }
    QFile users(dir.filePath("channels/users.json"));
    if (users.open(QIODevice::ReadOnly)) {
        const std::optional<Json> lists = tryParseJson(users.readAll());
        // The file may be absent, but one that is present and not a map fails the load, unlike the
        // two optional files before it.
        if (!lists || !lists->is_object()) {
            *error = QStringLiteral("Not valid JSON (a map of school id to users): %1").arg(users.fileName());
            return false;
        }
        for (auto it = lists->begin(); it != lists->end(); ++it)
            if (it.value().is_array())
                m_users.insert(QString::fromStdString(it.key()), it.value());
    }
    return true;
}

// Gives the user's memberships for changing, seeding them from the first schools on the first
// call. The entry stays even when leave has emptied it, so a user who left every school does not
// get the first schools back.
Json &SampleChannels::membershipsOf(const QString &uid) {
    auto it = m_memberships.find(uid);
    if (it == m_memberships.end())
        it = m_memberships.insert(uid, firstSchoolsOf(uid));
    return *it;
}

// A user's schools before the run changed them: a user with no sample account is in none (and
// holds no role anywhere) until they join one or are given a role.
Json SampleChannels::firstSchoolsOf(const QString &uid) const {
    // A user's own starting list wins over the shared one, and needs no sample account.
    if (m_firstByUser.contains(uid))
        return m_firstByUser.value(uid);
    return m_accounts.contains(uid) ? m_firstSchools : Json::array();
}

// Tells whether the user holds the role at the school, by list_roleId and not just the role in
// force. Ids are compared whole after the split, so role "1" is not found in "10,4".
bool SampleChannels::holdsRole(const QString &uid, const QString &sid, const QString &roleId) const {
    using namespace sample_channels_detail;
    if (uid.trimmed().isEmpty() || sid.trimmed().isEmpty())
        return false;
    // A user not changed yet has no stored entry; the first schools stand in for it, which lets
    // this method stay const.
    const Json mine = m_memberships.value(uid.trimmed(), firstSchoolsOf(uid.trimmed()));
    for (const Json &m : mine)
        if (text(m.value("ChannelID", Json())) == sid.trimmed())
            return text(m.value("list_roleId", Json())).split(QLatin1Char(',')).contains(roleId);
    return false;
}

// Gives the record linked to a user's role at a school, or an empty string when the role is not
// held or has no link.
QString SampleChannels::recordOf(const QString &uid, const QString &sid, const QString &roleId) const {
    using namespace sample_channels_detail;
    if (uid.trimmed().isEmpty() || sid.trimmed().isEmpty())
        return {};
    const Json mine = m_memberships.value(uid.trimmed(), firstSchoolsOf(uid.trimmed()));
    for (const Json &m : mine) {
        if (text(m.value("ChannelID", Json())) != sid.trimmed())
            continue;
        // These are split directly, so an empty field gives one empty item; the checks on position
        // and on a blank link below cover that.
        const QStringList ids = text(m.value("list_roleId", Json())).split(QLatin1Char(','));
        const QStringList links = text(m.value("list_linkToUser", Json())).split(QLatin1Char(','));
        const qsizetype at = ids.indexOf(roleId);
        // The list of links may be shorter than that of the ids, so the position is checked before
        // it is used.
        if (at >= 0 && at < links.size() && !links[at].trimmed().isEmpty())
            return links[at].trimmed();
        // The single linkToUser belongs to the role in force and is used for that role alone. With
        // ids "1,4", no links and role 1 in force with linkToUser "77", asking for 1 gives "77"
        // and asking for 4 gives nothing, not the record of role 1.
        return at >= 0 && text(m.value("roleId", Json())) == roleId ? text(m.value("linkToUser", Json())).trimmed() : QString();
    }
    return {};
}

// Finds a school by its exact id, or gives null. The pointer leads into m_directory, so it must
// not be kept across create, which appends there and may move the entries.
const Json *SampleChannels::organisation(const QString &id) const {
    for (const Json &o : m_directory)
        if (sample_channels_detail::text(o.value("ID", Json())) == id)
            return &o;
    return nullptr;
}

// Dispatches by action name. None means the action is not answered here and is left to the caller.
std::optional<StandInReply> SampleChannels::answer(const StandInRequest &r) {
    using namespace sample_channels_detail;
    // The school lists are the signed-in user's, whatever user id the request names.
    const bool listRead = r.action == QLatin1String("getUserChannelV2") || r.action == QLatin1String("getJoinChannelsV2");
    // Only the two list reads use this; join, leave, create, users and updateUser look up the
    // session themselves.
    const QString reader = listRead ? sessionUser(r) : QString();
    if (listRead && reader.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    if (r.action == QLatin1String("getUserChannelV2"))
        return StandInReply::json(ok(membershipsOf(reader)));
    if (r.action == QLatin1String("getJoinChannelsV2")) {
        const Json &mine = membershipsOf(reader);
        Json out = Json::array();
        for (const Json &o : m_joinable) {
            bool member = false;
            for (const Json &m : mine)
                member = member || text(m.value("ChannelID", Json())) == text(o.value("ID", Json()));
            if (!member)
                out.push_back(o);
        }
        // When no school is left to join, the payload is the number 0 and not an empty list.
        return StandInReply::json(out.empty() ? ok(0) : ok(out));
    }
    if (r.action == QLatin1String("getChannelInfo")) {
        const Json *o = organisation(r.field("SID"));
        if (!o)
            return std::nullopt; // the fixture file's profile
        // The fields are taken from a copy: the directory must keep country and org_type, which
        // search filters by and membership reads.
        Json info = *o;
        info.erase("RefCode");
        info.erase("country");
        info.erase("org_type");
        // These three values are the same for every school.
        info["sh_long"] = "28.0473";
        info["sh_lat"] = "-26.2041";
        info["signin_radius"] = "700";
        return StandInReply::json(ok(info));
    }
    if (r.action == QLatin1String("searchChannels"))
        return StandInReply::json(ok(search(r)));
    if (r.action == QLatin1String("addChannel"))
        return join(r);
    if (r.action == QLatin1String("createChannel"))
        return create(r);
    if (r.action == QLatin1String("unfollowChannel"))
        return leave(r);
    if (r.action == QLatin1String("getAllUsers"))
        return users(r);
    if (r.action == QLatin1String("updateUser"))
        return updateUser(r);
    return std::nullopt;
}

// The fields sent empty are those left as they are ("Status" "-1" blocks the account). An account
// is changed by its user, or by an administrator of a school that lists the user; a user no school
// lists is not known here.
std::optional<StandInReply> SampleChannels::updateUser(const StandInRequest &r) {
    using namespace sample_channels_detail;
    const QString id = r.field("ID").trimmed();
    const QString changer = sessionUser(r);
    if (changer.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    // One pass settles two questions: whether any school lists the user, and whether the changer
    // is an administrator (role "1") at one that does. Users changing their own account start out
    // allowed but must still be listed.
    bool listed = false;
    bool allowed = changer == id;
    // An empty id skips the search, so it ends as "User not found" and cannot match a record that
    // has no id.
    for (auto school = m_users.cbegin(); !id.isEmpty() && school != m_users.cend(); ++school)
        for (const Json &u : *school)
            if (text(u.value("ID", Json())) == id) {
                listed = true;
                allowed = allowed || holdsRole(changer, school.key(), QStringLiteral("1"));
            }
    if (!listed)
        return StandInReply::json(refused(QStringLiteral("User not found")));
    if (!allowed)
        return StandInReply::json(refused(QStringLiteral("Only the school's administrators can change another user's account")));
    // Indexing makes a null entry on a user's first change; it is turned into an object before
    // keys are set on it.
    Json &changed = m_accountChanges[id];
    if (!changed.is_object())
        changed = Json::object();
    // Each school holds its own copy of the user's record, so the change is written to all of
    // them; otherwise the same user would read differently from school to school.
    for (auto school = m_users.begin(); school != m_users.end(); ++school)
        for (Json &u : *school) {
            if (text(u.value("ID", Json())) != id)
                continue;
            // Each pair is the request's field and the record's key. They differ for the status
            // alone: "Status" is sent, "status" is stored.
            const std::pair<const char *, const char *> keys[] = {
                {"Name", "Name"}, {"Surname", "Surname"}, {"Geslag", "Geslag"}, {"Cellnr", "Cellnr"}, {"Status", "status"}};
            for (const auto &[from, to] : keys)
                if (const QString v = r.field(QString::fromLatin1(from)).trimmed(); !v.isEmpty())
                    u[to] = v.toStdString();
            // Rebuilt from the stored parts, as the request may have changed only one of them.
            // Trimming drops the joining blank when a part is empty: "Ann" and "" give "Ann".
            u["FullName"] = (text(u.value("Name", Json())) + QLatin1Char(' ') + text(u.value("Surname", Json()))).trimmed().toStdString();
            // The account's own details follow, so the user's next sign-in has them; the status is
            // the school's list's alone.
            for (const char *key : {"Name", "Surname", "Geslag", "Cellnr", "FullName"})
                changed[key] = u[key];
        }
    return StandInReply::json(ok(Json{{"success", true}}));
}

// Filters the directory by country, type and words in the name, an empty filter letting everything
// through, and returns one page of the hits.
Json SampleChannels::search(const StandInRequest &r) const {
    using namespace sample_channels_detail;
    // Blanks around the words are none and a run of them inside is one, as in the learner searches.
    const QString country = r.field("country"), type = r.field("org_type"), words = r.field("search").simplified();
    // Pages count from 1; a missing, unreadable or negative page becomes the first.
    const int page = std::max(1, r.field("page").toInt());
    // The default of 20 is for a request without the field. A limit sent as 0 or as no number
    // becomes 1, which also keeps the page from being empty by size.
    const int limit = std::max(1, r.hasField("limit") ? r.field("limit").toInt() : 20);
    Json hits = Json::array();
    for (const Json &o : m_directory) {
        if (!country.isEmpty() && text(o.value("country", Json())) != country)
            continue;
        if (!type.isEmpty() && text(o.value("org_type", Json())) != type)
            continue;
        if (!words.isEmpty() && !text(o.value("SchoolName", Json())).contains(words, Qt::CaseInsensitive))
            continue;
        hits.push_back(o);
    }
    Json channels = Json::array();
    // With 45 hits and a limit of 20, page 2 takes indexes 20 to 39, page 3 takes 40 to 44, and
    // page 4 is empty. The total stays 45 on each, so the caller can work out the number of pages.
    for (int i = (page - 1) * limit; i < int(hits.size()) && i < page * limit; ++i)
        channels.push_back(hits[size_t(i)]);
    return Json{{"channels", channels}, {"total", int(hits.size())}, {"page", page}};
}

QString SampleChannels::sessionUser(const StandInRequest &r) const {
    return SampleSupport::sessionUserOf(r, m_userOfToken);
}

// Makes the session's user a guest of a school in the directory, once per school.
StandInReply SampleChannels::join(const StandInRequest &r) {
    using namespace sample_channels_detail;
    const QString uid = sessionUser(r);
    if (uid.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    const Json *o = organisation(r.field("ID"));
    if (!o)
        return StandInReply::json(refused(QStringLiteral("School not found")));
    Json &mine = membershipsOf(uid);
    for (const Json &m : mine)
        if (text(m.value("ChannelID", Json())) == r.field("ID"))
            return StandInReply::json(refused(QStringLiteral("You already belong to this school")));
    // Role "0" marks a guest, and grantRole looks for it to replace the whole membership. A guest
    // is not added to the school's user list.
    mine.push_back(membership(*o, "0", "Guest", "Guest"));
    return StandInReply::json(Json{{"success", true}, {"code", 200}, {"desc", "Joined"}});
}

// Adds a school to the directory and makes its creator the administrator.
StandInReply SampleChannels::create(const StandInRequest &r) {
    using namespace sample_channels_detail;
    const QString uid = sessionUser(r);
    if (uid.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    const QString name = r.field("OrganizationName").trimmed();
    if (name.isEmpty())
        return StandInReply::json(refused(QStringLiteral("The organisation needs a name")));
    // The number is taken only after the checks have passed, so a refused request uses up no id.
    const QString id = QString::number(m_nextId++);
    Json org{{"ID", id},
             {"SchoolName", name},
             {"Contact", r.field("Contact")},
             {"Email", r.field("Email")},
             {"Active", "1"},
             {"Private", "0"},
             {"StartDate", "2026-01-01"},
             {"Tel", r.field("Tel")},
             {"Logo", r.field("Logo")},
             {"Postal", r.field("PostalA")},
             {"Physical", r.field("PhysicalA")},
             {"Fax", r.field("Fax")},
             {"Map", ""},
             {"Website", r.field("website")},
             {"TypeChannel", "school"},
             {"RefCode", "SMP" + id},
             {"veziziz_id", ""},
             {"country", "ZA"},
             {"org_type", "school"}};
    // From here on organisation finds the new school, so it can be searched, joined and given
    // roles at.
    m_directory.push_back(org);
    Json admin = membership(org, "1", "Administrator", "Principal");
    // The administrator's record is the user's own id, set both for the role in force and in the
    // list, so recordOf gives the same answer from either.
    admin["linkToUser"] = uid;
    admin["list_linkToUser"] = uid;
    membershipsOf(uid).push_back(admin);
    // Copies the creator's record from a school that already lists them. If none does, the new
    // school has no list, and users answers with an empty one because the directory knows the
    // school.
    listUser(uid, id);
    return StandInReply::json(ok(Json{{"ID", id}}));
}

StandInReply SampleChannels::leave(const StandInRequest &r) {
    using namespace sample_channels_detail;
    const QString uid = sessionUser(r);
    if (uid.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    Json &mine = membershipsOf(uid);
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        if (text(it->value("ChannelID", Json())) == r.field("ChannelID")) {
            // Erasing ends the use of the iterator, hence the return within the loop.
            mine.erase(it);
            // Gone from the school, gone from its users: still listed, menus could be granted to them there.
            unlistUser(uid, r.field("ChannelID"), true);
            return StandInReply::json(Json{{"success", true}, {"code", 200}, {"desc", "Unfollowed"}});
        }
    }
    return StandInReply::json(refused(QStringLiteral("You do not belong to this school")));
}

// Adds a role to a user's membership of a school, making the membership when there is none. An
// unknown school or an empty user id changes nothing, and a role already held is not added twice.
void SampleChannels::grantRole(const QString &uid, const QString &sid, const QString &roleId, const QString &roleDesc,
                               const QString &linkToUser) {
    using namespace sample_channels_detail;
    const Json *o = organisation(sid);
    if (!o || uid.isEmpty())
        return;
    listUser(uid, sid);
    Json &mine = membershipsOf(uid);
    auto it = std::find_if(mine.begin(), mine.end(), [&sid](const Json &m) { return text(m.value("ChannelID", Json())) == sid; });
    // A guest of the school becomes a member with the role alone.
    if (it == mine.end() || text(it->value("roleId", Json())) == QLatin1String("0")) {
        // The membership is built afresh, so the guest's "0" does not stay in the lists beside the
        // new role.
        Json m = membership(*o, "", "", "");
        m["Role"] = m["roleDesc"] = m["list_roleDesc"] = roleDesc.toStdString();
        m["roleId"] = m["list_roleId"] = roleId.toStdString();
        m["linkToUser"] = m["list_linkToUser"] = linkToUser.toStdString();
        if (it == mine.end())
            mine.push_back(m);
        else
            *it = m;
        return;
    }
    Json &m = *it;
    RoleLists roles = RoleLists::of(m);
    // Padding keeps the links parallel to the ids. With ids "1,4" and no links, two blanks are
    // added, so links[at] is in range and a new role's link lands at index 2, beside its id.
    while (roles.links.size() < roles.ids.size())
        roles.links.append(QString());
    if (const qsizetype at = roles.ids.indexOf(roleId); at >= 0) {
        if (!linkToUser.isEmpty()) // a grant without a record of its own keeps the one the role has
            roles.links[at] = linkToUser;
    } else {
        // The new role goes last and the role in force stays as it was.
        roles.ids.append(roleId);
        roles.descs.append(roleDesc);
        roles.links.append(linkToUser);
    }
    roles.writeTo(m);
    // linkToUser mirrors the link of the role in force, so it follows when that role's own link
    // was given.
    if (text(m.value("roleId", Json())) == roleId && !linkToUser.isEmpty())
        m["linkToUser"] = linkToUser.toStdString();
}

// Takes one role from a user's membership. The membership itself remains: when the last role goes,
// the user is left a guest.
void SampleChannels::revokeRole(const QString &uid, const QString &sid, const QString &roleId) {
    using namespace sample_channels_detail;
    if (uid.isEmpty() || roleId.isEmpty())
        return;
    Json &mine = membershipsOf(uid);
    auto it = std::find_if(mine.begin(), mine.end(), [&sid](const Json &m) { return text(m.value("ChannelID", Json())) == sid; });
    if (it == mine.end())
        return;
    Json &m = *it;
    RoleLists roles = RoleLists::of(m);
    const qsizetype at = roles.ids.indexOf(roleId);
    // A role that is neither in the lists nor in force is not held, and nothing changes.
    if (at < 0 && text(m.value("roleId", Json())) != roleId)
        return;
    if (at >= 0) {
        roles.ids.removeAt(at);
        // The three lists lose the same position, to stay parallel; the shorter ones may not reach
        // it.
        if (at < roles.descs.size())
            roles.descs.removeAt(at);
        if (at < roles.links.size())
            roles.links.removeAt(at);
    }
    if (roles.ids.isEmpty()) {
        // Without the third argument only a record added by listUser in this run is removed; one
        // that came with the fixtures stays listed.
        unlistUser(uid, sid);
        const Json *o = organisation(sid);
        // A school absent from the directory still needs a guest entry, so its id and name come
        // from the old membership. The guest is built before the entry is overwritten, as m refers
        // to that same entry.
        Json guest = membership(o ? *o : Json{{"ID", sid.toStdString()}, {"SchoolName", m.value("SchoolName", Json(""))}}, "0", "Guest", "Guest");
        *it = guest;
        return;
    }
    roles.writeTo(m);
    if (text(m.value("roleId", Json())) == roleId) { // the role in force was the one taken: the first left is
        // With ids "1,4" and role 1 in force, revoking 1 leaves "4", and role 4 comes into force
        // with its own description and link. value(0) gives an empty string where a list has no
        // item.
        m["roleId"] = roles.ids.first().toStdString();
        m["roleDesc"] = m["Role"] = roles.descs.value(0).toStdString();
        m["linkToUser"] = roles.links.value(0).toStdString();
    }
}

// Puts the user's record into a school's list by copying the one another school holds.
void SampleChannels::listUser(const QString &uid, const QString &sid) {
    using namespace sample_channels_detail;
    const auto listedAt = [&uid](const Json &users) {
        return std::find_if(users.begin(), users.end(), [&uid](const Json &u) { return text(u.value("ID", Json())) == uid; });
    };
    // A user already listed is not marked as listed in the run, so a later revoke does not remove
    // a record from the fixtures.
    if (const auto school = m_users.constFind(sid); school != m_users.cend() && listedAt(*school) != school->end())
        return;
    Json record;
    // The search stops at the first school that has a record.
    for (auto other = m_users.cbegin(); other != m_users.cend() && record.is_null(); ++other)
        if (const auto found = listedAt(*other); found != other->end())
            record = *found;
    if (record.is_null()) // no school lists the user: no record to list
        return;
    Json &users = m_users[sid]; // after the search: adding a school's list moves the others
    // A school new to the map starts as a null entry and has to be a list before the record is
    // appended.
    if (!users.is_array())
        users = Json::array();
    users.push_back(std::move(record));
    // The mark is what lets unlistUser tell this record from those loaded at the start.
    m_listedInRun.insert(sid + QLatin1Char(':') + uid);
}

// Removes a user from a school's list if listUser put them there, or in any case when
// whoeverListed is true.
void SampleChannels::unlistUser(const QString &uid, const QString &sid, bool whoeverListed) {
    using namespace sample_channels_detail;
    // The mark is removed first, so it is cleared in both cases and cannot outlive the record.
    if (!m_listedInRun.remove(sid + QLatin1Char(':') + uid) && !whoeverListed)
        return;
    // Indexing a missing school would add an entry for it, and users would then answer for an
    // unknown school with an empty list instead of refusing.
    if (!m_users.contains(sid))
        return;
    Json &users = m_users[sid];
    for (auto it = users.begin(); it != users.end(); ++it)
        if (text(it->value("ID", Json())) == uid) {
            users.erase(it);
            return;
        }
}

// One page of a school's users, those whose name or email hold the search words (every user when no
// page size is given).
StandInReply SampleChannels::users(const StandInRequest &r) const {
    using namespace sample_channels_detail;
    // The users' names, e-mails and cell numbers are read in a session only.
    if (sessionUser(r).isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    const auto school = m_users.constFind(r.field("SID"));
    if (school == m_users.cend()) // a school of the directory without sample users has none yet
        return StandInReply::json(organisation(r.field("SID")) ? ok(Json::array()) : refused(QStringLiteral("Unknown school")));
    const QString words = r.field("search").trimmed();
    Json hits = Json::array();
    for (const Json &u : *school) {
        bool match = words.isEmpty();
        // The words must appear as one run within a single field: "Ann Smith" is found in
        // FullName, not across Name and Surname.
        for (const char *key : {"FullName", "Name", "Surname", "Email"})
            match = match || text(u.value(key, Json())).contains(words, Qt::CaseInsensitive);
        if (match)
            hits.push_back(u);
    }
    // Without a positive pageSize one page holds all the hits; the least size of 1 serves when
    // there are none.
    const int size = r.field("pageSize").toInt() > 0 ? r.field("pageSize").toInt() : std::max(1, int(hits.size()));
    // pageIndex counts from 0, unlike the page of search. With 25 hits and a size of 10, index 2
    // gives hits 20 to 24. Without a size, an index above 0 starts past the end and gives an empty
    // page.
    const int from = std::max(0, r.field("pageIndex").toInt()) * size;
    Json page = Json::array();
    for (int i = from; i < int(hits.size()) && i < from + size; ++i)
        page.push_back(hits[size_t(i)]);
    return StandInReply::json(ok(page));
}
