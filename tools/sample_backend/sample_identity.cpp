/*
 * Answers the sample school's requests about accounts, role requests, parent records, CPTD
 * activities and account links, from fixtures held in memory. load() reads the fixtures into
 * m_data and into lookup tables for tokens, terms, people, teachers and schools, so it has to
 * succeed before requests are answered. answer() then offers a request to the account, CPTD and
 * link handlers in turn, next to its own branches, and returns nothing when no action matches. Who
 * is asking comes from the session token, and what they may do from the m_roleHeld callback.
 * Changes are written into m_data and m_terms, so later requests in the same run see them, while
 * m_grantRole and m_revokeRole pass role changes on to the school lists.
 */
#include "sample_identity.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_identity_detail {
using SampleSupport::ok;
using SampleSupport::refused;
std::string s(const QString &q) { return q.toStdString(); }
// False for a value that is not a string, so the number 5 does not equal "5" and a missing key,
// read as null, is simply no match. IDs in the records are therefore kept as text.
bool textIs(const Json &v, const QString &q) { return v.is_string() && v.get<std::string>() == s(q); }
// The success reply with a description of its own; data is an empty object unless the caller gives
// another shape, as recordConsent does with an empty array.
Json done(const char *desc, Json data = Json::object()) {
    return Json{{"success", true}, {"code", 200}, {"desc", desc}, {"data", std::move(data)}};
}
// A fixture that may be absent; null when it is missing or unreadable.
Json readOptional(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    // A parse failure becomes null as well, and the callers test for an array or object before
    // use, so a broken optional file acts like an absent one.
    return tryParseJson(f.readAll()).value_or(Json());
}
// The code every emailed account link carries in the sample (nothing is mailed).
constexpr const char *kLinkCode = "123456";
// Splitting an empty string would give one empty entry, so it is turned into no entries. Empty
// entries between commas are kept: "4,,9" gives three, which keeps the parallel lists of a parent
// record lined up.
QStringList commaList(const Json &record, const char *key) {
    const QString v = jsonString(record.value(key, Json()));
    return v.isEmpty() ? QStringList{} : v.split(QLatin1Char(','));
}
// Whether a role request is the school's: each is its own school's only.
bool ofSchool(const Json &request, const QString &sid) { return request.contains("SID") && textIs(request["SID"], sid.trimmed()); }
const char *cptdStatusText(const std::string &status) {
    // Any status other than "1" or "2", an empty one included, reads as pending.
    return status == "2" ? "Completed" : status == "1" ? "Awaiting evidence" : "Pending";
}
} // namespace sample_identity_detail

// Fills the tables from the fixtures. Without a readable identity.json holding an object it
// returns false with a message in error, which must not be null, and leaves the members as they
// were. users.json and classroom.json may be missing: their tables then stay empty. The tables are
// added to rather than cleared, so this is meant to run once per object.
bool SampleIdentity::load(const QString &fixturesDir, QString *error) {
    QFile f(QDir(fixturesDir).filePath("identity/identity.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(f.fileName());
        return false;
    }
    std::optional<Json> j = tryParseJson(f.readAll());
    if (!j || !j->is_object()) {
        *error = QStringLiteral("Not valid JSON: %1").arg(f.fileName());
        return false;
    }
    m_data = *j;
    SampleSupport::dateFromToday(m_data, SampleSupport::today()); // courses attended this year
    using namespace sample_identity_detail;
    // Terms and sessions of the sample accounts (sign-in itself is answered from the same file).
    const Json users = readOptional(QDir(fixturesDir).filePath("users.json"));
    // Anything but an array is replaced by an empty one, as looping over a JSON object would walk
    // its values as if they were accounts.
    for (const Json &a : users.is_array() ? users : Json::array()) {
        if (!a.is_object() || !a.contains("user") || !a["user"].is_object())
            continue;
        const Json &u = a["user"];
        const std::string id = s(jsonString(u.value("ID", Json())));
        if (id.empty())
            continue;
        // The flag is brought down to exactly "1" or "0", with a missing value counting as not
        // accepted. Consents start empty and are filled by recordConsent.
        m_terms[id] = Json{{"hasAcceptedTerms", jsonString(u.value("hasAcceptedTerms", Json("0"))) == "1" ? "1" : "0"},
                           {"termsAcceptedDate", u.value("termsAcceptedDate", Json(""))},
                           {"consents", Json::array()}};
        const QString token = jsonString(a.value("token", Json()));
        // An account without a token still gets its terms, email and person entries; it just has
        // no session here.
        if (!token.isEmpty())
            m_userOfToken.insert(token, QString::fromStdString(id));
        // Stored trimmed and in lower case, the same form userPasswordRecoveryV2 gives the typed
        // address before looking it up.
        m_accountEmails << jsonString(a.value("email", Json())).trimmed().toLower();
        // Kept whole so that requestRole can file a request under the user's own name and email.
        m_people.insert(QString::fromStdString(id), u);
    }
    // Sessions of the school's other people, who have no sign-in here: the tests act as them.
    const Json sessions = m_data.value("sessions", Json::object());
    // The object test is part of the loop condition because key() throws on an iterator that does
    // not belong to an object. These users get a token but no terms entry, so
    // acceptTermsAndConditions answers "User not found" for them.
    for (auto it = sessions.begin(); sessions.is_object() && it != sessions.end(); ++it)
        if (!jsonString(it.value()).isEmpty())
            m_userOfToken.insert(QString::fromStdString(it.key()), jsonString(it.value()));
    const Json classroom = readOptional(QDir(fixturesDir).filePath("classroom/classroom.json"));
    if (classroom.is_object() && classroom.contains("schools") && classroom["schools"].is_object())
        for (auto school = classroom["schools"].begin(); school != classroom["schools"].end(); ++school)
            for (const Json &t : school.value().value("teachers", Json::array())) {
                // Both tables are keyed by the teacher's ID alone, with no school in the key, so a
                // teacher ID has to be unique across the schools.
                m_teachers.insert(jsonString(t.value("ID", Json())), t);
                m_teacherSchool.insert(jsonString(t.value("ID", Json())), QString::fromStdString(school.key()));
            }
    // Schools without teachers are listed too. linkLearners accepts a school only from this list,
    // and answerLinks walks it to find a staff email.
    if (classroom.is_object() && classroom.contains("schools") && classroom["schools"].is_object())
        for (auto it = classroom["schools"].begin(); it != classroom["schools"].end(); ++it)
            m_schools << QString::fromStdString(it.key());
    return true;
}

std::optional<StandInReply> SampleIdentity::answer(const StandInRequest &r) {
    using namespace sample_identity_detail;
    // Each handler returns nothing for an action it does not know, which passes the request to the
    // next one; a refusal is a reply and ends the search.
    if (auto account = answerAccount(r))
        return account;
    if (auto cptd = answerCptd(r))
        return cptd;
    if (auto link = answerLinks(r))
        return link;
    const QString a = r.action;
    // A reference, so pushes and erases below change m_data itself. When the fixture has no
    // "requests" this creates a null, which loops as empty and becomes an array at the first
    // push_back.
    Json &requests = m_data["requests"];
    if (a == "getPermCategories") {
        // The roles one may ask a school for, read by a signed-in user choosing one.
        if (SampleSupport::sessionUserOf(r, [this](const QString &token) { return userOfToken(token); }).isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        return StandInReply::json(ok(m_data["roles"]));
    }
    if (a == "requestRoleExisting") {
        Json out = Json::array();
        const QString role = r.field("Role");
        const QString uid = r.field("UID");
        // The school's administrators read all its requests; anyone else signed in reads their own.
        const QString reader = userOfToken(r.field("token"));
        if (reader.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        // Without the role callback nobody counts as an administrator, and readers then see their
        // own requests alone.
        const bool administers = m_roleHeld && m_roleHeld(reader, r.field("SID").trimmed(), QStringLiteral("1"));
        // One page of them, as the school's backend pages them.
        const int size = r.field("pageSize").toInt();
        // pageIndex counts from 0: with pageSize 10 and pageIndex 2, from is 20 and the page holds
        // matches 20 to 29.
        const int from = r.field("pageIndex").toInt() * size;
        int matched = 0;
        // An empty role or "0" means any role and an empty UID any user. The UID filter narrows
        // the list but does not widen it: a reader who is no administrator asking for another
        // user's requests gets none.
        for (const Json &q : requests)
            if ((role.isEmpty() || role == "0" || textIs(q["RoleID"], role)) && (uid.isEmpty() || textIs(q["UID"], uid)) &&
                (administers || textIs(q["UID"], reader)) && ofSchool(q, r.field("SID"))) {
                // A missing or non-numeric pageSize reads as 0 and returns all matches. The window
                // is tested against the number of matches so far, not the position in the list, so
                // filtered-out requests leave no gaps in a page.
                if (size <= 0 || (matched >= from && matched < from + size))
                    out.push_back(q);
                ++matched;
            }
        return StandInReply::json(ok(out));
    }
    if (a == "requestRole") {
        // Filed for the signed-in user, whatever user id the request names.
        const QString requester = userOfToken(r.field("token"));
        if (requester.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        // Stays "Role" when the asked role ID is not in the school's role list; the request is
        // filed all the same.
        QString desc = QStringLiteral("Role");
        for (const Json &role : m_data["roles"])
            if (textIs(role["RoleID"], r.field("Role")))
                desc = QString::fromStdString(role["RolDesc"].get<std::string>());
        // Asked again while the first still waits (a second press, another visit of the page): the
        // school keeps the one request, else its administrators decide the same request twice.
        const QString sid = r.field("SID").trimmed();
        // Same user, role and school with status "0". An approved request has status "1" and does
        // not count as waiting, so asking again after approval files a new one.
        const bool waiting = std::any_of(requests.begin(), requests.end(), [&](const Json &q) {
            return textIs(q.value("UID", Json()), requester) && textIs(q.value("RoleID", Json()), r.field("Role")) &&
                   textIs(q.value("SID", Json()), sid) && textIs(q.value("Status", Json()), QStringLiteral("0"));
        });
        // Under the requester's own name, as the school's list of requests shows it.
        const Json person = m_people.value(requester, Json::object());
        if (!waiting) {
            // The ID is stored as text because approving and removing find the request with
            // textIs. The counter moves on only when a request is really filed. "New" and
            // "Request" stand in for users who have a session but no account record.
            requests.push_back(Json{{"RolDesc", s(desc)},  {"RoleID", s(r.field("Role"))}, {"uPermissionID", std::to_string(m_nextPermission++)},
                                    {"UID", s(requester)}, {"Name", person.value("Name", Json("New"))},
                                    {"Surname", person.value("Surname", Json("Request"))}, {"Email", person.value("Email", Json(""))},
                                    {"Status", "0"}, {"canRequest", "1"}, {"SID", s(sid)}});
        }
        // The reply is the same whether the request was filed now or was waiting already.
        Json reply = ok(Json::object());
        reply["desc"] = "Your request was sent to the school";
        return StandInReply::json(reply);
    }
    if (a == "requestRoleApprove" || a == "requestRoleDelete") {
        const QString id = r.field("uPermissionID");
        // A request of another school is passed over like an unknown ID, so both end in "Request
        // not found". The administrator check comes after the match because it needs the school of
        // the request.
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (!textIs((*it)["uPermissionID"], id) || !ofSchool(*it, r.field("SID")))
                continue;
            const QString sid = jsonString((*it)["SID"]);
            const QString decider = userOfToken(r.field("token"));
            if (decider.isEmpty() || !m_roleHeld || !m_roleHeld(decider, sid, QStringLiteral("1")))
                return StandInReply::json(refused(QStringLiteral("Only the school's administrators can decide role requests")));
            // Approved, the role is the user's at the school, in their school list from now on; a
            // granted role removed is taken away there.
            const QString uid = jsonString(it->value("UID", Json()));
            // User, school and role are copied out of the record before it may be erased:
            // erase(it) invalidates the iterator, and the revoke below still needs all three.
            const QString roleId = jsonString(it->value("RoleID", Json()));
            if (a == "requestRoleApprove") {
                (*it)["Status"] = "1";
                // The last argument is empty because an approved request points to no staff or
                // parent record; answerLinks and linkLearners pass the record's ID there.
                if (m_grantRole)
                    m_grantRole(uid, sid, roleId, jsonString(it->value("RolDesc", Json())), QString());
            } else {
                // Read before the erase for the same reason. Removing a request that was still
                // waiting revokes nothing, as no role had been given for it.
                const bool granted = textIs((*it)["Status"], QStringLiteral("1"));
                requests.erase(it);
                if (granted && m_revokeRole)
                    m_revokeRole(uid, sid, roleId);
            }
            Json reply = ok(Json::object());
            reply["desc"] = a == "requestRoleApprove" ? "Role approved" : "Role removed";
            return StandInReply::json(reply);
        }
        return StandInReply::json(refused(QStringLiteral("Request not found")));
    }
    if (a == "getParentDetailsWithMedical") {
        // A parent's record (ID number, medical aid) is read by that parent, or by an administrator
        // of its school.
        const QString reader = userOfToken(r.field("token"));
        if (reader.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        Json out = Json::array();
        // Records the reader may not see are left out instead of refused, so the answer is the
        // same empty list an unknown PID gives.
        for (const Json &p : m_data["parents"])
            if (textIs(p["ID"], r.field("PID")) &&
                (textIs(p.value("UID", Json()), reader) ||
                 (m_roleHeld && m_roleHeld(reader, jsonString(p.value("SID", Json())).trimmed(), QStringLiteral("1")))))
                out.push_back(p);
        return StandInReply::json(ok(out));
    }
    // A parent record is changed by that parent, or by an administrator of its school.
    const auto mayChangeParent = [this](const Json &p, const QString &user) {
        // The writer must be known to be non-empty before this is asked: a record whose UID is ""
        // would equal an empty user.
        return textIs(p.value("UID", Json()), user) ||
               (m_roleHeld && m_roleHeld(user, jsonString(p.value("SID", Json())).trimmed(), QStringLiteral("1")));
    };
    // The four actions that write to a parent record share the session and ownership check below;
    // their own branches rely on it and do not repeat it.
    const bool parentWrite =
        a == "removeLearnerFromParent" || a == "updateParentDetails" || a == "updateParentProfile" || a == "parentSelfUpdate";
    const QString writer = parentWrite ? userOfToken(r.field("token").trimmed()) : QString();
    if (parentWrite) {
        if (writer.isEmpty())
            return StandInReply::json(SampleSupport::refusedWithMessage(QStringLiteral("Please sign in again")));
        // A PID that no record has passes this loop, and the branch of the action then gives its
        // own not-found answer.
        for (const Json &p : m_data["parents"])
            if (textIs(p["ID"], r.field("PID")) && !mayChangeParent(p, writer))
                return StandInReply::json(SampleSupport::refusedWithMessage(QStringLiteral("You can only change your own parent details")));
    }
    if (a == "removeLearnerFromParent") {
        for (Json &p : m_data["parents"]) {
            if (!textIs(p["ID"], r.field("PID")))
                continue;
            // Unlike commaList, this turns an empty string into one empty entry. A missing or
            // non-string list gives no entries.
            const auto split = [&p](const char *key) {
                return p.contains(key) && p[key].is_string() ? QString::fromStdString(p[key].get<std::string>()).split(QLatin1Char(','))
                                                              : QStringList{};
            };
            const QStringList ids = split("LIDs");
            // The learner's position in LIDs is the index into all the parallel lists below.
            const qsizetype at = ids.indexOf(r.field("LID"));
            // Leaves the loop for the "not linked" answer after it, with the record untouched.
            if (at < 0)
                break;
            // Each parallel list loses the entry at the same position, or the learners after it
            // would get someone else's details. Removing 7 from LIDs "4,7,9" gives at 1, so LIDs
            // becomes "4,9" and names "A,B,C" become "A,C".
            for (const char *key : {"LIDs", "learnerNames", "Toelatingsnommers", "medical_aid_names", "medical_aid_numbers",
                                    "medical_aid_schemas", "medical_aid_card_fronts", "medical_aid_card_backs",
                                    "medical_aid_contact_numbers", "medical_aid_contact_names", "house_doctor_numbers"}) {
                QStringList list = split(key);
                // A list shorter than LIDs has no entry for this learner and stays as it is.
                if (at < list.size()) {
                    list.removeAt(at);
                    p[key] = s(list.join(QLatin1Char(',')));
                }
            }
            return StandInReply::json(Json{{"success", true}, {"message", "Learner removed from your account"}});
        }
        return StandInReply::json(Json{{"success", false}, {"message", "This learner is not linked to your account"}});
    }
    if (a == "getParentCompleteness") {
        // Which details a parent still has to give is read by that parent, or by an
        // administrator of its school; a parent id the school does not keep has nothing missing.
        const QString reader = SampleSupport::sessionUserOf(r, [this](const QString &token) { return userOfToken(token); });
        if (reader.isEmpty())
            return StandInReply::json(SampleSupport::refusedWithMessage(QStringLiteral("Please sign in again")));
        // Refuses only when the record exists and is someone else's; an unknown PID goes on to the
        // default answer below.
        for (const Json &p : m_data["parents"])
            if (textIs(p["ID"], r.field("PID")) && !textIs(p.value("UID", Json()), reader) &&
                !SampleSupport::holdsAnyRole(m_roleHeld, reader, jsonString(p.value("SID", Json())).trimmed(), {"1"}))
                return StandInReply::json(
                    SampleSupport::refusedWithMessage(QStringLiteral("You can only read your own parent details")));
        const Json &c = m_data["completeness"];
        const std::string pid = s(r.field("PID"));
        // An ID with no entry here counts as complete, which is also how a parent reads after
        // updateParentDetails has erased theirs.
        return StandInReply::json(ok(c.contains(pid) ? c[pid] : Json{{"is_complete", true}}));
    }
    if (a == "parentSelfUpdate" || a == "updateParentDetails" || a == "updateParentProfile") {
        const std::string pid = s(r.field("PID"));
        // A parent id the school does not have saves nothing, so it is not answered as saved.
        const Json &parents = m_data["parents"];
        // Checked before either kind of update replies, parentSelfUpdate included, although that
        // one has nothing to write.
        const bool known = std::any_of(parents.begin(), parents.end(),
                                       [&r](const Json &p) { return textIs(p.value("ID", Json()), r.field("PID")); });
        if (pid.empty() || !known)
            return StandInReply::json(SampleSupport::refusedWithMessage(QStringLiteral("Parent not found")));
        // A self update is acknowledged but changes neither the record nor its completeness entry.
        if (a == "parentSelfUpdate")
            return StandInReply::json(Json{{"success", true}, {"desc", "Submitted for review"}});
        for (Json &p : m_data["parents"]) {
            if (!textIs(p["ID"], r.field("PID")))
                continue;
            // Form field first, record key second. Both spellings of a field are accepted and the
            // later pair wins: with Name "A" and name "B" sent, the record ends with "B".
            const std::pair<const char *, const char *> keys[] = {{"Title", "title"}, {"Name", "name"},   {"name", "name"},
                                                                  {"Surname", "surname"}, {"surname", "surname"}, {"Email", "email"},
                                                                  {"email", "email"}, {"Cell", "cell"},   {"cell", "cell"},
                                                                  {"idNum", "idNum"}};
            // An empty field is skipped, so this update can change a detail but not clear it.
            for (const auto &[from, to] : keys)
                if (r.hasField(QString::fromLatin1(from)) && !r.field(QString::fromLatin1(from)).isEmpty())
                    p[to] = s(r.field(QString::fromLatin1(from)));
        }
        // With the entry gone, getParentCompleteness answers that nothing is missing, whichever of
        // the fields were sent.
        m_data["completeness"].erase(pid);
        return StandInReply::json(Json{{"success", true}, {"desc", "Profile updated"}, {"message", "Profile updated"}});
    }
    // Both actions need a session, but the administrator role is asked for the invitation alone.
    if (a == "generateTeacherInvitation" || a == "quickLinkLearner") {
        // An invitation to join as a teacher is the school's administrators' to give; a learner is
        // looked up by ID number in a session only.
        const QString user = SampleSupport::sessionUserOf(r, [this](const QString &token) { return userOfToken(token); });
        if (user.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        if (a == "generateTeacherInvitation" && !SampleSupport::holdsAnyRole(m_roleHeld, user, r.field("SID").trimmed(), {"1"}))
            return StandInReply::json(refused(QStringLiteral("Only the school's administrators can invite its teachers")));
    }
    // The running number keeps the codes of one run apart: school 12 with the counter at 3 gives
    // "QVINV-12-3", and the next invitation there "QVINV-12-4".
    if (a == "generateTeacherInvitation")
        return StandInReply::json(ok(Json{{"qr_string", "QVINV-" + s(r.field("SID")) + "-" + std::to_string(m_nextInvitation++)},
                                          {"expires_in_seconds", 900},
                                          {"max_uses", 0},
                                          {"use_count", 0}}));
    if (a == "quickLinkLearner") {
        const std::string id = s(r.field("id_number"));
        const Json &known = m_data["learnerIdNumbers"];
        // An exact match on the ID number, with the learner's name as the whole answer. It links
        // nothing; linkLearners does that.
        if (known.contains(id))
            return StandInReply::json(ok(Json{{"learner_name", known[id]}}));
        return StandInReply::json(Json{{"success", false}, {"message", "Learner not found with this ID number"}});
    }
    // Tells the caller that the action belongs to none of the handlers here, as opposed to a
    // refusal.
    return std::nullopt;
}

// The terms fields of a user, without the consents. A user with no terms entry gives null, which a
// caller has to tell apart from an entry that says not accepted.
Json SampleIdentity::termsOf(const QString &userId) const {
    const auto it = m_terms.find(userId.toStdString());
    if (it == m_terms.end())
        return Json();
    return Json{{"hasAcceptedTerms", it->value("hasAcceptedTerms", Json("0"))},
                {"termsAcceptedDate", it->value("termsAcceptedDate", Json(""))}};
}

// Terms acceptance, consents and account deletion of the signed-in user.
std::optional<StandInReply> SampleIdentity::answerAccount(const StandInRequest &r) {
    using namespace sample_identity_detail;
    const QString a = r.action;
    if (a == "checkTermsAcceptanceStatus" || a == "acceptTermsAndConditions") {
        // Read and accepted for the signed-in user, whatever user id the request names.
        const std::string id = s(userOfToken(r.field("token")));
        if (id.empty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        // A user whose session comes from the "sessions" fixture has a token but no terms entry
        // and ends here. The test also keeps m_terms[id] below from creating an entry for an
        // unknown user.
        if (!m_terms.contains(id))
            return StandInReply::json(refused(QStringLiteral("User not found")));
        Json &terms = m_terms[id];
        if (a == "checkTermsAcceptanceStatus")
            return StandInReply::json(ok(terms));
        // Nothing but exactly "1" counts as acceptance, so a missing field leaves the stored terms
        // unchanged.
        if (r.field("accepted_terms") != "1")
            return StandInReply::json(refused(QStringLiteral("Please accept the terms and conditions to continue")));
        // The client's own time is kept when it fits this format; a missing or differently written
        // one is replaced by the backend's current time.
        const QDateTime at = QDateTime::fromString(r.field("terms_accepted_date"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        terms["hasAcceptedTerms"] = "1";
        terms["termsAcceptedDate"] =
            s((at.isValid() ? at : SampleSupport::currentDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return StandInReply::json(done("Terms and conditions accepted",
                                       Json{{"ID", id}, {"hasAcceptedTerms", "1"}, {"termsAcceptedDate", terms["termsAcceptedDate"]}}));
    }
    if (a == "recordConsent") {
        // The user is the one the session token belongs to; the same consent again replaces the earlier one.
        const std::string id = s(m_userOfToken.value(r.field("token")));
        // Here a user without a terms entry is answered like one without a session, since the
        // consents live inside that entry.
        if (id.empty() || !m_terms.contains(id))
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        const QString type = r.field("consent_type").trimmed();
        const QString version = r.field("version").trimmed();
        if (type.isEmpty() || version.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Consent type and version are required")));
        Json &consents = m_terms[id]["consents"];
        // Since the old entry of a type is taken out before the new one goes in, the list keeps
        // one entry per type. The loop must stop after the erase, which invalidates the iterator.
        for (auto it = consents.begin(); it != consents.end(); ++it)
            if (textIs((*it)["consent_type"], type)) {
                consents.erase(it);
                break;
            }
        // Added at the end, so a renewed consent moves behind the others and the list runs in
        // order of latest recording.
        consents.push_back(Json{{"consent_type", s(type)},
                                {"version", s(version)},
                                {"recorded_at", s(SampleSupport::now())}});
        return StandInReply::json(done("Consent recorded", Json::array()));
    }
    if (a == "userPasswordRecoveryV2") {
        // The sign-in page's Forgot password and Create Account. The sample mails no one and keeps
        // its own accounts as they are: a sample account's password stays the one it has.
        const QString email = r.field("Email").trimmed().toLower();
        if (email.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please enter your email address")));
        const bool known = m_accountEmails.contains(email);
        // Nothing is stored for a new account: the address stays out of m_accountEmails, and
        // asking again gets the same answer.
        if (r.field("createAccount") == "1") {
            if (known)
                return StandInReply::json(
                    refused(QStringLiteral("An account with this email address exists already. Use Forgot password instead")));
            if (r.field("Name").trimmed().isEmpty() || r.field("Surname").trimmed().isEmpty())
                return StandInReply::json(refused(QStringLiteral("Please enter your name and surname")));
            return StandInReply::json(done("Account request taken (the sample school mails no one and signs in its own accounts only)"));
        }
        if (!known)
            return StandInReply::json(refused(QStringLiteral("No account has this email address")));
        return StandInReply::json(done("Password mail taken (the sample school mails no one: the password stays as it is)"));
    }
    if (a == "deleteAccount") {
        const QString id = r.field("id").trimmed();
        if (id.isEmpty())
            return StandInReply::json(refused(QStringLiteral("User ID is required")));
        if (!m_terms.contains(s(id)))
            return StandInReply::json(refused(QStringLiteral("User not found")));
        // id is not empty at this point, so a missing or unknown token, which gives an empty user,
        // cannot equal it.
        if (m_userOfToken.value(r.field("token")) != id)
            return StandInReply::json(refused(QStringLiteral("You can only delete your own account")));
        // Taken, but the account is kept as it was: the sample accounts serve the whole run (and
        // every later sign-in in it), so after "deleting" one the client signs out and the same
        // email and password sign in again.
        return StandInReply::json(done("Your account has been deleted"));
    }
    return std::nullopt;
}

// The teachers' CPTD activities: the option catalogue, the records of the school and new ones.
Json SampleIdentity::cptdRecord(const Json &c, int count) const {
    using namespace sample_identity_detail;
    // The display form of a stored CPTD record, with the teacher's name and class and the option's
    // text looked up by ID. The stored record keeps the IDs alone, so these follow the teacher
    // table and the catalogue.
    const Json teacher = m_teachers.value(jsonString(c.value("tID", Json())));
    QString option;
    // Compares the JSON values themselves, so the two IDs must also be of the same type: "3" does
    // not equal 3. Without a match the option text stays empty.
    for (const Json &o : m_data.value("cptdOptions", Json::array()))
        if (o.value("ID", Json()) == c.value("oID", Json()))
            option = jsonString(o.value("description", Json()));
    // A record without a status is treated as "0" and shown as pending.
    const std::string status = c.value("status", std::string("0"));
    return Json{{"fullName", s(jsonString(teacher.value("Name", Json("")))) + " " + s(jsonString(teacher.value("Surname", Json(""))))},
                {"RegKlas", teacher.value("RegKlas", Json(""))},
                {"description", c.value("description", Json(""))},
                {"count", std::to_string(count)},
                {"option", s(option)},
                {"tID", c.value("tID", Json(""))},
                {"status", status},
                {"statusDesc", cptdStatusText(status)},
                {"date", c.value("date", Json(""))},
                {"ID", c.value("ID", Json(""))}};
}

std::optional<StandInReply> SampleIdentity::answerCptd(const StandInRequest &r) {
    using namespace sample_identity_detail;
    const QString a = r.action;
    // Lower case here and on the text searched makes the search ignore case. An empty search is
    // contained in any text, so getOptions then returns the whole catalogue.
    const QString search = r.field("search").trimmed().toLower();
    const Json options = m_data.value("cptdOptions", Json::array());
    // The session and role check for both CPTD record actions, done before either branch further
    // down, which do not check again.
    if (a == "attendaceCptd" || a == "addCptd") {
        // The teachers' CPTD records are the school's staff's; a teacher adds their own, the
        // school's administrators anyone's of the school.
        const QString user = SampleSupport::sessionUserOf(r, [this](const QString &token) { return userOfToken(token); });
        const QString sid = r.field("SID").trimmed();
        if (user.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"}))
            return StandInReply::json(refused(QStringLiteral("Only the school's administrators and teachers can use its CPTD records")));
        const QString teacher = r.field("tID").trimmed();
        // A teacher ID that is not in the table skips these checks and is refused in the addCptd
        // branch with "Teacher not found", the same words used here for a teacher of another
        // school.
        if (a == "addCptd" && m_teachers.contains(teacher)) {
            if (m_teacherSchool.value(teacher) != sid)
                return StandInReply::json(refused(QStringLiteral("Teacher not found")));
            // A teacher's own record is the one whose UID is the signed-in user; role "1" at the
            // school may add for any of its teachers.
            if (jsonString(m_teachers.value(teacher).value("UID", Json())) != user &&
                !SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1"}))
                return StandInReply::json(refused(QStringLiteral("You can only add your own CPTD activities")));
        }
    }
    if (a == "getOptions") {
        // The CPTD activities a teacher files records under, read in a session.
        if (SampleSupport::sessionUserOf(r, [this](const QString &token) { return userOfToken(token); }).isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        Json out = Json::array();
        for (const Json &o : options)
            if (jsonString(o.value("description", Json())).toLower().contains(search))
                out.push_back(o);
        return StandInReply::json(ok(out));
    }
    if (a == "attendaceCptd") {
        // "status" and "owner" (a teacher's ID) narrow the list when given; 20 records a page. Asked
        // at a school, the records of its own teachers only.
        const QString status = r.field("status");
        const QString owner = r.field("owner");
        const QString sid = r.field("SID").trimmed();
        Json &records = m_data["cptd"];
        // A missing list, or one that is not an array, is replaced in m_data by an empty one
        // before it is walked.
        if (!records.is_array())
            records = Json::array();
        // Pointers into the stored records, valid as long as the list is not changed; nothing
        // below adds or erases a record before the page is built.
        QList<const Json *> matching;
        for (const Json &c : records) {
            if (!status.isEmpty() && !textIs(c.value("status", Json()), status))
                continue;
            // Both an empty owner and "0" mean the records of all the school's teachers.
            if (!owner.isEmpty() && owner != "0" && !textIs(c.value("tID", Json()), owner))
                continue;
            // Has to come before cptdRecord. A teacher missing from the table has an empty school
            // here and is dropped when a school is given, whereas cptdRecord would go on to read
            // name and class from a null teacher.
            if (!sid.isEmpty() && m_teacherSchool.value(jsonString(c.value("tID", Json()))) != sid)
                continue;
            // Built here just so the search sees the same name, description and option text as the
            // reader does; the count plays no part in it, hence 0.
            const Json record = cptdRecord(c, 0);
            if (!search.isEmpty() && !(jsonString(record["fullName"]) + QLatin1Char(' ') + jsonString(record["description"]) +
                                       QLatin1Char(' ') + jsonString(record["option"]))
                                          .toLower()
                                          .contains(search))
                continue;
            matching.append(&c);
        }
        // A missing or negative page index is taken as the first page.
        const int page = std::max(0, r.field("pageIndex").toInt());
        Json out = Json::array();
        // With 45 matches, page 1 gives matches 20 to 39 and page 2 gives 40 to 44; a page past
        // the end is an empty list.
        for (qsizetype i = qsizetype(page) * 20; i < matching.size() && i < qsizetype(page + 1) * 20; ++i)
            out.push_back(cptdRecord(*matching[i], r.field("addCount") == "1" ? int(matching.size()) : 0));
        return StandInReply::json(ok(out));
    }
    if (a == "addCptd") {
        const QString teacher = r.field("tID").trimmed();
        if (teacher.isEmpty() || !m_teachers.contains(teacher))
            return StandInReply::json(refused(QStringLiteral("Teacher not found")));
        // The iterator points into the local copy of the catalogue, so adding to m_data further
        // down leaves it valid.
        const auto option = std::find_if(options.begin(), options.end(),
                                         [&r](const Json &o) { return textIs(o.value("ID", Json()), r.field("oID")); });
        if (option == options.end())
            return StandInReply::json(refused(QStringLiteral("Choose a CPTD activity")));
        // The first ten characters are the date part, so a date followed by a time is accepted
        // too.
        const QDate start = QDate::fromString(r.field("startDate").left(10), QStringLiteral("yyyy-MM-dd"));
        if (!start.isValid())
            return StandInReply::json(refused(QStringLiteral("Choose a start date")));
        const QString description = r.field("description").trimmed();
        // Taken after all the checks, so a refused request uses up no number.
        const std::string id = std::to_string(m_nextCptd++);
        // Without a description of its own the record takes the option's text. Status "0" makes it
        // show as pending.
        m_data["cptd"].push_back(Json{{"ID", id},
                                      {"tID", s(teacher)},
                                      {"oID", (*option)["ID"]},
                                      {"description", description.isEmpty() ? (*option)["description"] : Json(s(description))},
                                      {"date", s(start.toString(QStringLiteral("yyyy-MM-dd")))},
                                      {"status", "0"}});
        return StandInReply::json(done("CPTD activity added", Json{{"ID", id}}));
    }
    return std::nullopt;
}

// The role's description, or an empty string for an unknown ID, which answerLinks takes as no
// valid role being chosen.
QString SampleIdentity::roleName(const QString &roleId) const {
    // The empty test keeps an empty roleId from matching a role whose own ID reads as empty.
    for (const Json &role : m_data.value("roles", Json::array()))
        if (!roleId.isEmpty() && jsonString(role.value("RoleID", Json())) == roleId)
            return jsonString(role.value("RolDesc", Json()));
    return QString();
}

// Links of the signed-in account to a school's records: a teacher's by the email the school has
// for them and an emailed code, a parent's to learners by their ID numbers.
std::optional<StandInReply> SampleIdentity::answerLinks(const StandInRequest &r) {
    using namespace sample_identity_detail;
    const QString a = r.action;
    // Handled apart because it checks the session itself and refuses with "message", the field its
    // screen shows.
    if (a == "linkParentWithLearnersMultiple")
        return StandInReply::json(linkLearners(r));
    if (a != "linkAccSend" && a != "linkAccVerify")
        return std::nullopt;
    // The account linked is the signed-in user's, whatever user id the request names: a code is
    // sent, and checked, in a session only.
    const QString linker = SampleSupport::sessionUserOf(r, [this](const QString &token) { return userOfToken(token); });
    if (linker.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    const QString email = r.field("Email").trimmed().toLower();
    const QString roleId = r.field("RID").trimmed();
    const QString role = roleName(roleId);
    if (email.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please enter the email address the school has for you")));
    if (role.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Choose the role to link your account to")));
    if (a == "linkAccVerify") {
        // Verifying needs an earlier linkAccSend for the same address; the address is trimmed and
        // lower-cased in both steps, so its case may differ between them.
        if (!m_linkCodes.contains(email))
            return StandInReply::json(refused(QStringLiteral("Send a code to this email address first")));
        // A wrong code leaves the stored one in place, so the user can try again without a new
        // mail.
        if (r.field("Code").trimmed() != m_linkCodes.value(email))
            return StandInReply::json(refused(QStringLiteral("The code is not correct. Check the email and try again")));
    }
    // Every school whose staff has this email, with the staff record there (as the school's
    // teacher list has it now).
    QList<QPair<QString, QString>> records;
    // Asks the classroom callback school by school. Without that callback, or when it gives no
    // array, a school adds no records.
    for (const QString &sid : m_schools) {
        const Json teachers = m_classroom ? m_classroom(QStringLiteral("getTeachersChannel"),
                                                        {{"SID", sid}, {"loadAll", "1"}, {"search", ""}})
                                          : Json();
        for (const Json &t : teachers.is_array() ? teachers : Json::array())
            if (jsonString(t.value("Email", Json())).trimmed().toLower() == email)
                records.append({sid, jsonString(t.value("ID", Json()))});
    }
    // Applies to both actions: no code is stored for an address that no school has, and verifying
    // looks again because the staff lists may have changed since the code was sent.
    if (records.isEmpty())
        return StandInReply::json(refused(QStringLiteral("No school has a teacher with this email address")));
    if (a == "linkAccSend") {
        m_linkCodes.insert(email, QString::fromLatin1(kLinkCode));
        return StandInReply::json(done("A code was sent to your school email address"));
    }
    m_linkCodes.remove(email); // a code links once
    Json linked = Json::array();
    // One address can be on the staff of several schools. With two records, the user is granted
    // the role at both, each tied to the staff record of that school.
    for (const auto &[sid, record] : records) {
        if (m_grantRole)
            m_grantRole(linker, sid, roleId, role, record);
        linked.push_back(Json{{"SID", s(sid)}, {"linkToUser", s(record)}, {"roleId", s(roleId)}});
    }
    return StandInReply::json(Json{{"success", true}, {"code", 200}, {"desc", s("Your account is linked as " + role)}, {"data", linked}});
}

// The learner IDs in the user's parent records at one school, trimmed and without repeats, in the
// order found. LIDs "4, 7,,4" gives 4 and 7. An empty user gives none, so records with an empty
// UID are not matched by mistake.
QStringList SampleIdentity::childrenOf(const QString &uid, const QString &sid) const {
    using namespace sample_identity_detail;
    QStringList out;
    if (uid.trimmed().isEmpty())
        return out;
    for (const Json &p : m_data.value("parents", Json::array()))
        if (textIs(p.value("UID", Json()), uid.trimmed()) && textIs(p.value("SID", Json()), sid.trimmed()))
            for (const QString &lid : commaList(p, "LIDs"))
                if (!lid.trimmed().isEmpty() && !out.contains(lid.trimmed()))
                    out << lid.trimmed();
    return out;
}

// The contacts of the parents at a school who list the learner. An empty learner ID returns an
// empty list at once, since it would otherwise equal an empty entry in LIDs.
Json SampleIdentity::parentsOf(const QString &sid, const QString &lid) const {
    using namespace sample_identity_detail;
    Json out = Json::array();
    if (lid.trimmed().isEmpty())
        return out;
    for (const Json &p : m_data.value("parents", Json::array())) {
        if (!textIs(p.value("SID", Json()), sid.trimmed()))
            continue;
        bool lists = false;
        // IDs are compared whole after splitting: a text search in "14,27" would wrongly find
        // learner 4.
        for (const QString &id : commaList(p, "LIDs"))
            lists = lists || id.trimmed() == lid.trimmed();
        if (!lists)
            continue;
        // Copies named keys instead of the whole record, which keeps the parent's idNum and the
        // medical aid lists out of the answer. A new key of the record does not appear here until
        // it is added to the list.
        Json contact = Json::object();
        for (const char *key : {"ID", "title", "name", "surname", "email", "cell", "UID", "code", "SID", "is_verified", "learnerNames",
                                "Toelatingsnommers", "LIDs", "relationship"})
            if (p.contains(key))
                contact[key] = p[key];
        out.push_back(std::move(contact));
    }
    return out;
}

// A parent links to learners of the selected school by their ID numbers: the parent's record there
// (made from the details sent when the user has none yet) lists them, and the user becomes a parent
// of the school. The reply says per ID number what was done; the screen shows "message".
Json SampleIdentity::linkLearners(const StandInRequest &r) {
    using namespace sample_identity_detail;
    const auto no = [](const QString &message) { return Json{{"success", false}, {"code", 400}, {"message", s(message)}}; };
    // The signed-in user's own record and school list, whatever user id the request names.
    const QString uid = userOfToken(r.field("token"));
    const QString sid = r.field("SID").trimmed();
    if (uid.isEmpty())
        return no(QStringLiteral("Please sign in again"));
    // Until a learner has been found further down, every return is a refusal that leaves the
    // parent records untouched.
    if (!m_schools.contains(sid))
        return no(QStringLiteral("Choose your child's school first"));
    QStringList numbers;
    // Trims the numbers and drops blanks and repeats, so "111, 222,,111" asks for two learners and
    // reports each once.
    for (const QString &n : r.field("LearnerIDNums").split(QLatin1Char(',')))
        if (!n.trimmed().isEmpty() && !numbers.contains(n.trimmed()))
            numbers << n.trimmed();
    if (numbers.isEmpty())
        return no(QStringLiteral("Please enter at least one learner ID number"));
    // Kept as a local for the whole method because found points into it; it must not be changed or
    // replaced once the search below has begun.
    Json learners = m_classroom ? m_classroom(QStringLiteral("getChannelLearners"), {{"SID", sid}}) : Json();
    if (!learners.is_array())
        learners = Json::array();
    QList<const Json *> found;
    QStringList unknown;
    for (const QString &n : numbers) {
        const Json *hit = nullptr;
        // Goes through the whole list, so if two learners share an ID number the later one is
        // taken.
        for (const Json &l : learners)
            if (jsonString(l.value("IDNumber", Json())) == n)
                hit = &l;
        if (hit)
            found << hit;
        else
            unknown << n;
    }
    // Refused only if no number matched. With some found and some not, linking goes ahead and the
    // unknown ones are named in the reply.
    if (found.isEmpty())
        return no(QStringLiteral("No learner at this school has the ID number %1").arg(unknown.join(QStringLiteral(", "))));

    Json &parents = m_data["parents"];
    if (!parents.is_array())
        parents = Json::array();
    // A user has one record per school, so both UID and SID must match; a record at another school
    // is not reused.
    auto mine = std::find_if(parents.begin(), parents.end(),
                             [&](const Json &p) { return textIs(p.value("UID", Json()), uid) && textIs(p.value("SID", Json()), sid); });
    if (mine == parents.end()) {
        const std::string id = std::to_string(m_nextParent++);
        parents.push_back(Json{{"ID", id}, {"title", ""}, {"name", ""}, {"surname", ""}, {"email", ""}, {"cell", ""},
                               {"UID", s(uid)}, {"code", ""}, {"SID", s(sid)}, {"is_verified", "0"}, {"learnerNames", ""},
                               {"Toelatingsnommers", ""}, {"LIDs", ""}, {"relationship", ""}, {"idNum", ""}});
        // push_back may move the array's storage, which makes the earlier iterator useless, so the
        // new record is looked up again as the last one.
        mine = parents.end() - 1;
        // The code is the two upper-case initials and the new ID: "anna" and "Berg" with ID 901
        // give "AB901". Names left out simply add no letter.
        const QString name = r.field("ParentName").trimmed(), surname = r.field("ParentSurname").trimmed();
        (*mine)["code"] = s(name.left(1).toUpper() + surname.left(1).toUpper()) + id;
    }
    // Stays valid because no parent record is added or removed after this point.
    Json &parent = *mine;
    // The details the parent typed fill what the record does not have yet.
    const std::pair<const char *, const char *> details[] = {{"ParentName", "name"},   {"ParentSurname", "surname"},
                                                             {"ParentEmail", "email"}, {"ParentCell", "cell"},
                                                             {"ParentIDNum", "idNum"}, {"Relationship", "relationship"}};
    // Only empty details are filled, so what the record already holds is not overwritten by what
    // was typed; updateParentDetails is the way to change it.
    for (const auto &[field, key] : details)
        if (jsonString(parent.value(key, Json())).isEmpty() && !r.field(QString::fromLatin1(field)).trimmed().isEmpty())
            parent[key] = s(r.field(QString::fromLatin1(field)).trimmed());

    // The parallel lists of the parent's learners, each learner's entry from the learner's record.
    const std::pair<const char *, const char *> lists[] = {
        {"LIDs", "ID"},
        {"learnerNames", "FullName"},
        {"Toelatingsnommers", "Toelatingsnommer"},
        {"medical_aid_names", "medical_aid_name"},
        {"medical_aid_numbers", "medical_aid_number"},
        {"medical_aid_schemas", "medical_aid_schema"},
        {"medical_aid_card_fronts", "medical_aid_card_front"},
        {"medical_aid_card_backs", "medical_aid_card_back"},
        {"medical_aid_contact_numbers", "medical_aid_contact_number"},
        {"medical_aid_contact_names", "medical_aid_contact_name"},
        {"house_doctor_numbers", "house_doctor_number"}};
    Json report = Json::array();
    QStringList linked, already;
    for (const Json *l : found) {
        const QString lid = jsonString(l->value("ID", Json()));
        const QString name = jsonString(l->value("FullName", Json()));
        // Read again for each learner, as the one before may just have been appended to LIDs.
        const QStringList ids = commaList(parent, "LIDs");
        const bool had = ids.contains(lid);
        report.push_back(Json{{"IDNumber", l->value("IDNumber", Json(""))}, {"ID", s(lid)}, {"FullName", s(name)},
                              {"status", had ? "already linked" : "linked"}});
        (had ? already : linked) << name;
        // An already linked learner is reported but not appended, otherwise their entries would
        // stand twice in the lists.
        if (had)
            continue;
        // The position the new learner gets in all the lists. It is fixed before the loop because
        // LIDs, the first list written, grows by one there.
        const qsizetype at = ids.size();
        for (const auto &[list, key] : lists) {
            QStringList values = commaList(parent, list);
            // Brings each list to exactly as many entries as there were learners. A first learner
            // without medical aid leaves "", which reads back as no entries; padding to one and
            // adding "X" for the second gives ",X", so X stays with the second learner.
            while (values.size() < at)
                values.append(QString());
            values = values.mid(0, at);
            // A comma inside a value would split it in two and shift the entries after it, so
            // "Berg,Anna" is stored as "Berg Anna".
            values.append(jsonString(l->value(key, Json())).replace(QLatin1Char(','), QLatin1Char(' ')));
            parent[list] = s(values.join(QLatin1Char(',')));
        }
    }
    for (const QString &n : unknown)
        report.push_back(Json{{"IDNumber", s(n)}, {"ID", ""}, {"FullName", ""}, {"status", "not found"}});
    // Done even when all the learners were linked already, so the user holds the parent role at
    // the school after any successful call. "Parent" is used when the role list has no name for
    // role 3.
    if (m_grantRole)
        m_grantRole(uid, sid, QStringLiteral("3"), roleName(QStringLiteral("3")).isEmpty() ? QStringLiteral("Parent") : roleName(QStringLiteral("3")),
                    jsonString(parent.value("ID", Json())));

    // One sentence for each group that is not empty, joined by spaces, so the message covers a
    // mixed result such as one learner linked and one number unknown.
    QStringList said;
    if (!linked.isEmpty())
        said << QStringLiteral("Linked %1 to your account.").arg(linked.join(QStringLiteral(", ")));
    if (!already.isEmpty())
        said << QStringLiteral("%1 %2 linked already.").arg(already.join(QStringLiteral(", ")), already.size() == 1 ? "was" : "were");
    if (!unknown.isEmpty())
        said << QStringLiteral("No learner at this school has the ID number %1.").arg(unknown.join(QStringLiteral(", ")));
    return Json{{"success", true}, {"code", 200}, {"message", s(said.join(QLatin1Char(' ')))}, {"data", report}};
}

// Copies the medical aid details sent for a learner into the parent records that list the learner,
// at the learner's position in each parallel list. It sends no reply; a learner that no parent
// lists changes nothing.
void SampleIdentity::noteMedicalAid(const StandInRequest &r) {
    using namespace sample_identity_detail;
    const std::pair<const char *, const char *> keys[] = {
        {"medical_aid_name", "medical_aid_names"},          {"medical_aid_schema", "medical_aid_schemas"},
        {"medical_aid_card_front", "medical_aid_card_fronts"}, {"medical_aid_card_back", "medical_aid_card_backs"},
        {"medical_aid_contact_number", "medical_aid_contact_numbers"}, {"medical_aid_contact_name", "medical_aid_contact_names"}};
    for (Json &p : m_data["parents"]) {
        const QStringList ids = p.contains("LIDs") && p["LIDs"].is_string()
                                    ? QString::fromStdString(p["LIDs"].get<std::string>()).split(QLatin1Char(','))
                                    : QStringList{};
        const qsizetype at = ids.indexOf(r.field("LID"));
        // Moves on to the next parent instead of stopping, and the loop also continues after a
        // match, because several parents can list the same learner.
        if (at < 0)
            continue;
        for (const auto &[field, list] : keys) {
            // A field that was not sent keeps its old value, while one sent empty clears it,
            // unlike the parent update, which skips empty fields.
            if (!r.hasField(QString::fromLatin1(field)))
                continue;
            QStringList values = p.contains(list) && p[list].is_string()
                                     ? QString::fromStdString(p[list].get<std::string>()).split(QLatin1Char(','))
                                     : QStringList{};
            // Makes sure the learner's index exists before it is written: for at 2, a list "A"
            // grows to three entries and becomes "A,,X" once X is set.
            while (values.size() <= at)
                values.append(QString());
            QString v = r.field(QString::fromLatin1(field));
            v.replace(QLatin1Char(','), QLatin1Char(' ')); // the lists are comma-separated
            values[at] = v;
            p[list] = s(values.join(QLatin1Char(',')));
        }
    }
}
