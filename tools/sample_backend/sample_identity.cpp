#include "sample_identity.h"

#include <QDir>
#include <QFile>
#include <QStringList>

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
    if (a == "removeLearnerFromParent") {
        for (Json &p : m_data["parents"]) {
            if (!textIs(p["ID"], r.field("PID")))
                continue;
            const auto split = [&p](const char *key) {
                return p.contains(key) && p[key].is_string() ? QString::fromStdString(p[key].get<std::string>()).split(QLatin1Char(','))
                                                              : QStringList{};
            };
            const QStringList ids = split("LIDs");
            const qsizetype at = ids.indexOf(r.field("LID"));
            if (at < 0)
                break;
            for (const char *key : {"LIDs", "learnerNames", "Toelatingsnommers", "medical_aid_names", "medical_aid_numbers",
                                    "medical_aid_schemas", "medical_aid_card_fronts", "medical_aid_card_backs",
                                    "medical_aid_contact_numbers", "medical_aid_contact_names", "house_doctor_numbers"}) {
                QStringList list = split(key);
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
        if (at < 0)
            continue;
        for (const auto &[field, list] : keys) {
            if (!r.hasField(QString::fromLatin1(field)))
                continue;
            QStringList values = p.contains(list) && p[list].is_string()
                                     ? QString::fromStdString(p[list].get<std::string>()).split(QLatin1Char(','))
                                     : QStringList{};
            while (values.size() <= at)
                values.append(QString());
            QString v = r.field(QString::fromLatin1(field));
            v.replace(QLatin1Char(','), QLatin1Char(' ')); // the lists are comma-separated
            values[at] = v;
            p[list] = s(values.join(QLatin1Char(',')));
        }
    }
}
