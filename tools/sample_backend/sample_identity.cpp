#include "sample_identity.h"

#include <QDir>
#include <QFile>

#include "stand_in_backend.h"

namespace sample_identity_detail {
Json ok(Json data) { return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}}; }
Json refused(const QString &desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}}; }
std::string s(const QString &q) { return q.toStdString(); }
bool textIs(const Json &v, const QString &q) { return v.is_string() && v.get<std::string>() == s(q); }
} // namespace sample_identity_detail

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
    return true;
}

std::optional<StandInReply> SampleIdentity::answer(const StandInRequest &r) {
    using namespace sample_identity_detail;
    const QString a = r.action;
    Json &requests = m_data["requests"];
    if (a == "getPermCategories")
        return StandInReply::json(ok(m_data["roles"]));
    if (a == "requestRoleExisting") {
        Json out = Json::array();
        const QString role = r.field("Role");
        const QString uid = r.field("UID");
        for (const Json &q : requests)
            if ((role.isEmpty() || role == "0" || textIs(q["RoleID"], role)) && (uid.isEmpty() || textIs(q["UID"], uid)))
                out.push_back(q);
        return StandInReply::json(ok(out));
    }
    if (a == "requestRole") {
        QString desc = QStringLiteral("Role");
        for (const Json &role : m_data["roles"])
            if (textIs(role["RoleID"], r.field("Role")))
                desc = QString::fromStdString(role["RolDesc"].get<std::string>());
        requests.push_back(Json{{"RolDesc", s(desc)},  {"RoleID", s(r.field("Role"))}, {"uPermissionID", std::to_string(m_nextPermission++)},
                                {"UID", s(r.field("UID"))}, {"Name", "New"}, {"Surname", "Request"}, {"Email", ""}, {"Status", "0"},
                                {"canRequest", "1"}});
        Json reply = ok(Json::object());
        reply["desc"] = "Your request was sent to the school";
        return StandInReply::json(reply);
    }
    if (a == "requestRoleApprove" || a == "requestRoleDelete") {
        const QString id = r.field("uPermissionID");
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (!textIs((*it)["uPermissionID"], id))
                continue;
            if (a == "requestRoleApprove")
                (*it)["Status"] = "1";
            else
                requests.erase(it);
            Json reply = ok(Json::object());
            reply["desc"] = a == "requestRoleApprove" ? "Role approved" : "Role removed";
            return StandInReply::json(reply);
        }
        return StandInReply::json(refused(QStringLiteral("Request not found")));
    }
    if (a == "getParentDetailsWithMedical") {
        Json out = Json::array();
        for (const Json &p : m_data["parents"])
            if (textIs(p["ID"], r.field("PID")))
                out.push_back(p);
        return StandInReply::json(ok(out));
    }
    if (a == "getParentCompleteness") {
        const Json &c = m_data["completeness"];
        const std::string pid = s(r.field("PID"));
        return StandInReply::json(ok(c.contains(pid) ? c[pid] : Json{{"is_complete", true}}));
    }
    if (a == "parentSelfUpdate")
        return StandInReply::json(Json{{"success", true}, {"desc", "Submitted for review"}});
    if (a == "updateParentDetails" || a == "updateParentProfile") {
        const std::string pid = s(r.field("PID"));
        for (Json &p : m_data["parents"]) {
            if (!textIs(p["ID"], r.field("PID")))
                continue;
            const std::pair<const char *, const char *> keys[] = {{"Title", "title"}, {"Name", "name"},   {"name", "name"},
                                                                  {"Surname", "surname"}, {"surname", "surname"}, {"Email", "email"},
                                                                  {"email", "email"}, {"Cell", "cell"},   {"cell", "cell"},
                                                                  {"idNum", "idNum"}};
            for (const auto &[from, to] : keys)
                if (r.hasField(QString::fromLatin1(from)) && !r.field(QString::fromLatin1(from)).isEmpty())
                    p[to] = s(r.field(QString::fromLatin1(from)));
        }
        m_data["completeness"].erase(pid);
        return StandInReply::json(Json{{"success", true}, {"desc", "Profile updated"}, {"message", "Profile updated"}});
    }
    if (a == "generateTeacherInvitation")
        return StandInReply::json(ok(Json{{"qr_string", "QVINV-" + s(r.field("SID")) + "-" + std::to_string(m_nextInvitation++)},
                                          {"expires_in_seconds", 900},
                                          {"max_uses", 0},
                                          {"use_count", 0}}));
    if (a == "quickLinkLearner") {
        const std::string id = s(r.field("id_number"));
        const Json &known = m_data["learnerIdNumbers"];
        if (known.contains(id))
            return StandInReply::json(ok(Json{{"learner_name", known[id]}}));
        return StandInReply::json(Json{{"success", false}, {"message", "Learner not found with this ID number"}});
    }
    if (a == "updateUser")
        return StandInReply::json(ok(Json{{"success", true}}));
    return std::nullopt;
}
