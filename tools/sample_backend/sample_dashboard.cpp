#include "sample_dashboard.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_dashboard_detail {
using SampleSupport::ok;
std::string str(const Json &v, const char *key) {
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::string fullName(const Json &l) { return str(l, "name") + " " + str(l, "surname"); }
std::string day(int back) { return QDate::currentDate().addDays(-back).toString("yyyy-MM-dd").toStdString(); }
std::string at(int hour, int minute) {
    return QDateTime(QDate::currentDate(), QTime(hour, minute)).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}
} // namespace sample_dashboard_detail

bool SampleDashboard::load(const QString &fixturesDir, QString *error) {
    QFile f(QDir(fixturesDir).filePath("dashboard/dashboard.json"));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(f.fileName());
        return false;
    }
    std::optional<Json> j = tryParseJson(f.readAll());
    if (!j || !j->is_object() || !(*j)["learners"].is_array()) {
        *error = QStringLiteral("Not a dashboard file: %1").arg(f.fileName());
        return false;
    }
    SampleSupport::dateFromToday(*j, QDate::currentDate()); // the recent lists stay recent
    m_learners = (*j)["learners"];
    m_stats = j->value("stats", Json::object());
    m_learnerDetails = j->value("learnerDetails", Json::object());
    m_missingAssignments = j->value("missingAssignments", Json::object());
    return true;
}

void SampleDashboard::nameLearners(const LearnerOf &learnerOf, const TeacherOf &teacherOf) {
    using namespace sample_dashboard_detail;
    m_teacherOf = teacherOf;
    for (Json &l : m_learners) {
        const Json rec = learnerOf(QString::fromStdString(str(l, "id")));
        if (!rec.is_object())
            continue;
        l["name"] = rec.value("Name", Json(""));
        l["surname"] = rec.value("Surname", Json(""));
        l["grade"] = rec.value("Graad", Json(""));
        l["admission_number"] = rec.value("Toelatingsnommer", Json(""));
        l["teacher_id"] = rec.value("TID", Json(""));
        l["class_name"] = rec.value("RegKlas", Json(""));
    }
    // Every row that names a learner by id, in the statistics and the learner's record.
    std::function<void(Json &)> walk = [&](Json &v) {
        if (v.is_array()) {
            for (Json &x : v)
                walk(x);
            return;
        }
        if (!v.is_object())
            return;
        if (v.contains("learner_id") && v.contains("full_name")) {
            const Json &id = v["learner_id"];
            const Json rec = learnerOf(id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromUtf8(dumpJson(id)));
            if (rec.is_object()) {
                v["full_name"] = rec.value("FullName", Json(""));
                if (v.contains("grade"))
                    v["grade"] = rec.value("Graad", Json(""));
            }
        }
        for (auto it = v.begin(); it != v.end(); ++it)
            walk(it.value());
    };
    walk(m_stats);
}

// Today's whereabouts: most learners present, a few late, signed out or not marked yet.
Json SampleDashboard::whereabouts() const {
    using namespace sample_dashboard_detail;
    static const char *statuses[] = {"present", "present", "late_arrival", "present", "signed_out", "absent",
                                     "present", "not_marked", "present", "late_arrival", "present", "not_marked"};
    Json learners = Json::array();
    int index = 0;
    for (const Json &l : m_learners) {
        const std::string status = statuses[index % 12];
        Json row = l;
        row["status"] = status;
        row["status_badge"] = status == "late_arrival" ? "Late" : status == "signed_out" ? "Signed out" : Json(nullptr);
        row["is_late_arrival"] = status == "late_arrival" ? "1" : "0";
        if (status != "absent" && status != "not_marked")
            row["arrival_time"] = at(status == "late_arrival" ? 8 : 7, 20 + index);
        if (status == "signed_out")
            row["sign_out_time"] = at(11, 15);
        if (status == "absent")
            row["absent_reason"] = "Sick";
        // The register class's teacher.
        const QString teacher = m_teacherOf ? m_teacherOf(QString::fromStdString(str(l, "teacher_id"))) : QString();
        row["teacher_name"] = teacher.isEmpty() ? Json(nullptr) : Json(teacher);
        learners.push_back(row);
        ++index;
    }
    Json summary{{"total_learners", 842}, {"present", 771}, {"absent", 41}, {"signed_out", 6},
                 {"late_arrivals", 9}, {"not_marked", 15},
                 {"by_grade", Json::array({Json{{"grade", "8"}, {"total", 172}, {"present", 160}, {"absent", 12}},
                                           Json{{"grade", "9"}, {"total", 168}, {"present", 157}, {"absent", 11}},
                                           Json{{"grade", "10"}, {"total", 174}, {"present", 165}, {"absent", 9}},
                                           Json{{"grade", "11"}, {"total", 166}, {"present", 159}, {"absent", 7}},
                                           Json{{"grade", "12"}, {"total", 162}, {"present", 160}, {"absent", 2}}})}};
    return Json{{"summary", summary}, {"learners", learners}};
}

Json SampleDashboard::detailRows(const QString &action, const QString &category) const {
    using namespace sample_dashboard_detail;
    Json rows = Json::array();
    int i = 0;
    for (const Json &l : m_learners) {
        ++i;
        Json row{{"full_name", fullName(l)}, {"grade", str(l, "grade")}, {"learner_id", str(l, "id")}};
        if (action == QLatin1String("getFeeDetails")) {
            const double due = 4500 + 350 * (i % 5);
            const double paid = (i % 4) * 900.5;
            row["fee_type"] = category.toStdString();
            row["amount_due"] = due;
            row["amount_paid"] = i % 3 == 0 ? Json(std::to_string(int(paid))) : Json(paid);
            row["balance"] = due - paid;
        } else if (action == QLatin1String("getDisciplineDetails")) {
            if (i > 8)
                break;
            static const char *types[] = {"Late for class", "Uniform", "Disruption", "Cell phone"};
            row["incident_date"] = day(i * 3);
            row["incident_type"] = types[i % 4];
            row["severity"] = category.toStdString();
            row["points"] = -(i % 5 + 1);
        } else if (action == QLatin1String("getAttendanceDetails")) {
            if (i > 6)
                break;
            row["date"] = day(i % 3);
            if (category == QLatin1String("truancy")) {
                row["absence_count"] = 3 + i % 3;
                row["absence_dates"] = day(2) + ", " + day(3) + ", " + day(4);
            } else {
                row["arrival_time"] = "08:" + std::to_string(10 + i);
                row["reason"] = category == QLatin1String("late") ? (i % 2 ? "Transport" : "") : "";
            }
        } else { // getWhereaboutsDetails
            const Json w = whereabouts()["learners"][size_t(i - 1)];
            const std::string status = str(w, "status");
            const std::string wanted = category == QLatin1String("late") ? "late_arrival" : category.toStdString();
            if (status != wanted)
                continue;
            row["status"] = status;
            row["time"] = str(w, status == "signed_out" ? "sign_out_time" : "arrival_time").substr(11, 5);
        }
        rows.push_back(row);
    }
    return Json{{"data", rows}};
}

std::optional<StandInReply> SampleDashboard::answer(const StandInRequest &request) const {
    using namespace sample_dashboard_detail;
    const QString a = request.action;
    if (m_stats.contains(a.toStdString())) {
        Json stats = m_stats[a.toStdString()];
        if (a == QLatin1String("getStudentStats") && stats.is_object()) // the figures are "as of now"
            stats["generated_at"] = SampleSupport::now().toStdString();
        return StandInReply::json(ok(stats));
    }
    if (a == QLatin1String("getWhereaboutsStatus"))
        return StandInReply::json(ok(whereabouts()));
    if (a == QLatin1String("getFeeDetails") || a == QLatin1String("getDisciplineDetails") ||
        a == QLatin1String("getAttendanceDetails"))
        return StandInReply::json(ok(detailRows(a, request.field(QStringLiteral("category")))));
    if (a == QLatin1String("getWhereaboutsDetails"))
        return StandInReply::json(ok(detailRows(a, request.field(QStringLiteral("status")))));
    if (a == QLatin1String("getMissingAssignments")) {
        // The learner's open tasks (the same three for every learner of the sample school).
        Json reply = m_missingAssignments;
        reply["success"] = true;
        const std::string id = request.field(QStringLiteral("learner_id")).toStdString();
        for (const Json &l : m_learners)
            if (str(l, "id") == id)
                reply["learner"] = Json{{"full_name", fullName(l)}, {"grade", str(l, "grade")}, {"internal_id", id}};
        if (!reply.contains("learner") || str(reply["learner"], "internal_id").empty())
            return StandInReply::json(Json{{"success", false}, {"error", "Learner not found"}});
        return StandInReply::json(ok(reply));
    }
    if (a == QLatin1String("getDashboardLearnerDetails")) {
        Json details = m_learnerDetails;
        const QString id = request.field(QStringLiteral("learner_id"));
        Json basic = details.value("basic_info", Json::object());
        basic["learner_id"] = id.toStdString();
        basic["full_name"] = "Learner " + id.toStdString();
        for (const Json &l : m_learners)
            if (str(l, "id") == id.toStdString()) {
                basic["full_name"] = fullName(l);
                basic["grade"] = str(l, "grade");
                // The roll calls were taken in the learner's own register class, by its teacher.
                const QString teacher = m_teacherOf ? m_teacherOf(QString::fromStdString(str(l, "teacher_id"))) : QString();
                for (Json &record : details["attendance"]["detailed_records"])
                    if (record.contains("class_name")) {
                        record["class_name"] = str(l, "class_name");
                        if (!teacher.isEmpty())
                            record["teacher_name"] = teacher.toStdString();
                    }
            }
        details["basic_info"] = basic;
        return StandInReply::json(ok(details));
    }
    return std::nullopt;
}
