#include "sample_dashboard.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>

#include "sample_marks.h"
#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_dashboard_detail {
using SampleSupport::ok;
std::string str(const Json &v, const char *key) {
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::string fullName(const Json &l) { return str(l, "name") + " " + str(l, "surname"); }
// A day at hour:minute, the minutes kept within the hour (a learner's place in the list counts them).
std::string at(QDate day, int hour, int minute) {
    return QDateTime(day, QTime(hour, minute % 60)).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}
int gradeNumber(const Json &v) { return std::atoi(str(v, "Graad").c_str()); }
// A date sent as "yyyy-MM-dd", else `otherwise`.
QDate dateOr(const QString &sent, QDate otherwise) {
    const QDate d = QDate::fromString(sent.trimmed(), Qt::ISODate);
    return d.isValid() ? d : otherwise;
}
// The school days from `from` to `to`, the latest first, at most `most` of them.
std::vector<QDate> schoolDaysIn(QDate from, QDate to, size_t most) {
    std::vector<QDate> days;
    for (QDate d = to; d.isValid() && d >= from && days.size() < most; d = d.addDays(-1))
        if (SampleSupport::isSchoolDay(d))
            days.push_back(d);
    return days;
}
// The attendance figures of a range without a school day: no register was taken, so nobody is
// counted present, absent or late and there is nothing to compare with.
Json withoutRollCall(Json stats) {
    stats["attendance"] = Json{{"present_count", 0}, {"absent_count", 0}, {"overall_rate", 0.0}};
    for (const char *key : {"late_arrivals", "absent_no_reason", "truancy_count", "absent_learners_count"})
        stats[key] = 0;
    for (const char *key : {"attendance_by_grade", "attendance_by_gender", "absent_learners"})
        stats[key] = Json::array();
    stats.erase("comparison_today_vs_yesterday");
    stats.erase("comparison_this_week_vs_last");
    return stats;
}
// The terms of the school year under way on `today` that have begun: those ended and the one under way.
int termsHad(QDate today) {
    const int year = SampleSupport::schoolYear(today), ended = SampleSupport::termsEnded(year, today);
    return ended < 4 && today >= SampleSupport::termStart(year, ended + 1) ? ended + 1 : ended;
}
// The marks figures of a year or term without marks: every count and average 0, every list empty.
Json withoutMarks(Json stats) {
    for (auto it = stats.begin(); it != stats.end(); ++it) {
        if (it->is_array())
            *it = Json::array();
        else if (it->is_number())
            *it = it->is_number_integer() ? Json(0) : Json(0.0);
    }
    return stats;
}
// Every object in v (and below) with a text under `key` that `replace` maps to another.
void renameAll(Json &v, const std::vector<std::string> &keys, const std::map<std::string, std::string> &replace) {
    if (v.is_array()) {
        for (Json &x : v)
            renameAll(x, keys, replace);
        return;
    }
    if (!v.is_object())
        return;
    for (const std::string &key : keys)
        if (const auto it = v.find(key); it != v.end() && it->is_string())
            if (const auto to = replace.find(it->get<std::string>()); to != replace.end())
                *it = to->second;
    for (auto it = v.begin(); it != v.end(); ++it)
        renameAll(it.value(), keys, replace);
}
// Whether a request asks for a year ("year") before the school's records begin.
bool beforeRecords(const StandInRequest &request) {
    const QString asked = request.field(QStringLiteral("year")).trimmed();
    return !asked.isEmpty() && asked.toInt() < SampleSupport::firstRecordedYear(SampleSupport::today());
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
    SampleSupport::dateFromToday(*j, SampleSupport::today()); // the recent lists stay recent
    m_learners = (*j)["learners"];
    m_stats = j->value("stats", Json::object());
    m_learnerDetails = j->value("learnerDetails", Json::object());
    m_missingAssignments = j->value("missingAssignments", Json::object());
    return true;
}

void SampleDashboard::takeSchool(const Json &learners, const Json &teachers) {
    using namespace sample_dashboard_detail;
    // Learners: the school's, lowest grade first, so the seed's places spread over its grades.
    std::vector<Json> school(learners.begin(), learners.end());
    std::stable_sort(school.begin(), school.end(), [](const Json &a, const Json &b) { return gradeNumber(a) < gradeNumber(b); });
    std::set<std::string> ids;
    for (const Json &l : school)
        ids.insert(str(l, "ID"));
    std::map<std::string, std::string> idOf;
    const size_t places = m_learners.size();
    for (size_t k = 0; k < places && !school.empty(); ++k) {
        const std::string seed = str(m_learners[k], "id");
        if (ids.count(seed))
            continue;
        idOf[seed] = str(school[k * school.size() / places], "ID");
        m_learners[k]["id"] = idOf[seed];
    }
    renameAll(m_stats, {"learner_id"}, idOf);
    renameAll(m_learnerDetails, {"learner_id"}, idOf);
    // Teachers: a name the school does not have goes to its teachers in turn.
    std::vector<std::string> names;
    for (const Json &t : teachers)
        names.push_back(str(t, "Title") + " " + str(t, "Surname"));
    std::map<std::string, std::string> nameOf;
    if (!names.empty()) {
        static const QRegularExpression titled(QStringLiteral("^(Mr|Mrs|Ms|Dr) "));
        std::function<void(const Json &)> collect = [&](const Json &v) {
            if (v.is_array() || v.is_object())
                for (auto it = v.begin(); it != v.end(); ++it) {
                    const Json &x = it.value();
                    if (v.is_object() && (it.key() == "teacher_name" || it.key() == "name") && x.is_string()) {
                        const std::string n = x.get<std::string>();
                        if (titled.match(QString::fromStdString(n)).hasMatch() && !nameOf.count(n) &&
                            std::find(names.begin(), names.end(), n) == names.end())
                            nameOf[n] = names[nameOf.size() % names.size()];
                    }
                    collect(x);
                }
        };
        collect(m_stats);
        collect(m_learnerDetails);
        renameAll(m_stats, {"teacher_name", "name"}, nameOf);
        renameAll(m_learnerDetails, {"teacher_name", "name"}, nameOf);
    }
    // Grades: one row per grade the school teaches, the seed's rows taken in turn.
    std::set<int> numbers;
    for (const Json &l : school)
        numbers.insert(gradeNumber(l));
    std::vector<std::string> grades;
    for (int g : numbers)
        grades.push_back(std::to_string(g));
    for (auto [action, list, counted] : {std::tuple{"getAttendanceStats", "attendance_by_grade", ""},
                                         {"getAcademicStats", "marks_by_grade", ""},
                                         {"getDisciplineStats", "incidents_by_grade", "count"}}) {
        Json &rows = m_stats[action][list];
        if (!rows.is_array() || rows.empty() || grades.empty())
            continue;
        std::vector<std::string> seeded;
        for (const Json &r : rows)
            seeded.push_back(str(r, "grade"));
        if (seeded == grades)
            continue;
        Json made = Json::array();
        double total = 0, drawn = 0;
        for (const Json &r : rows)
            total += r.value(counted, 0.0);
        for (size_t j = 0; j < grades.size(); ++j) {
            Json row = rows[j % rows.size()];
            row["grade"] = grades[j];
            drawn += row.value(counted, 0.0);
            made.push_back(row);
        }
        if (*counted && drawn > 0) { // the seed's total shared in the same proportions
            int given = 0;
            for (Json &row : made) {
                row[counted] = int(std::floor(row[counted].get<double>() * total / drawn));
                given += row[counted].get<int>();
            }
            for (size_t j = 0; given < int(std::lround(total)); j = (j + 1) % made.size(), ++given)
                made[j][counted] = made[j][counted].get<int>() + 1;
        }
        rows = made;
    }
}

void SampleDashboard::nameLearners(const LearnerOf &learnerOf, const TeacherOf &teacherOf) {
    m_teacherOf = teacherOf;
    m_learnerOf = learnerOf;
    nameAsTheyStand(m_stats);
    settleMarks();
}

void SampleDashboard::nameAsTheyStand(Json &stats) {
    using namespace sample_dashboard_detail;
    if (!m_learnerOf)
        return;
    // A learner the class lists no longer have (deleted in the run) is listed nowhere.
    Json kept = Json::array();
    for (Json &l : m_learners) {
        const Json *rec = m_learnerOf(QString::fromStdString(str(l, "id")));
        if (!rec || !rec->is_object())
            continue;
        l["name"] = rec->value("Name", Json(""));
        l["surname"] = rec->value("Surname", Json(""));
        l["grade"] = rec->value("Graad", Json(""));
        l["admission_number"] = rec->value("Toelatingsnommer", Json(""));
        l["teacher_id"] = rec->value("TID", Json(""));
        l["class_name"] = rec->value("RegKlas", Json(""));
        kept.push_back(std::move(l));
    }
    m_learners = std::move(kept);
    // Every row that names a learner by id, in the statistics and the learner's record.
    const auto recordOf = [this](const Json &row) -> const Json * {
        const Json &id = row["learner_id"];
        const Json *rec = m_learnerOf(id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromUtf8(dumpJson(id)));
        return rec && rec->is_object() ? rec : nullptr;
    };
    const auto namesLearner = [](const Json &v) { return v.is_object() && v.contains("learner_id") && v.contains("full_name"); };
    std::function<void(Json &)> walk = [&](Json &v) {
        if (v.is_array()) {
            Json rows = Json::array();
            for (Json &x : v) {
                if (namesLearner(x) && !recordOf(x))
                    continue;
                walk(x);
                rows.push_back(std::move(x));
            }
            v = std::move(rows);
            return;
        }
        if (!v.is_object())
            return;
        if (namesLearner(v)) {
            if (const Json *rec = recordOf(v)) {
                v["full_name"] = rec->value("FullName", Json(""));
                if (v.contains("grade"))
                    v["grade"] = rec->value("Graad", Json(""));
            }
        }
        for (auto it = v.begin(); it != v.end(); ++it)
            walk(it.value());
    };
    walk(stats);
}

void SampleDashboard::settleMarks() {
    using namespace sample_dashboard_detail;
    Json &academic = m_stats["getAcademicStats"];
    static const char *bands[] = {"failing_learners", "at_risk_learners", "might_get_a_learners", "getting_a_plus_learners"};
    // One average and one count of assessments per learner: the top performers' rows say what
    // the learner's row in the mark bands says, and a learner with tasks outstanding has as many
    // assessments as the tasks done and those still to do.
    std::map<std::string, Json> rowOf;
    for (const char *list : bands)
        for (const Json &row : academic[list])
            rowOf.emplace(str(row, "learner_id"), row);
    Json &top = academic["top_performing_learners"];
    if (!top.is_array())
        return;
    for (const Json &row : top)
        rowOf.emplace(str(row, "learner_id"), row);
    for (const Json &missing : academic["incomplete_assessments"])
        if (const auto it = rowOf.find(str(missing, "learner_id")); it != rowOf.end())
            it->second["total_assessments"] = missing.value("completed_assessments", 0) + missing.value("missing_assessments", 0);
    for (Json &row : top)
        if (const auto it = rowOf.find(str(row, "learner_id")); it != rowOf.end())
            for (const char *key : {"average_mark", "total_assessments"})
                if (it->second.value(key, Json()).is_number())
                    row[key] = it->second[key];
    std::stable_sort(top.begin(), top.end(), [](const Json &a, const Json &b) {
        return a.value("average_mark", 0.0) > b.value("average_mark", 0.0);
    });
    // Each band lists every learner whose average falls in it (below 50, 50 to 59, 70 to 79, 80
    // and above) and counts them: a top performer at 81.9% is among those getting an A+.
    const auto bandOf = [](double average) {
        return average < 50 ? 0 : average < 60 ? 1 : average < 70 ? -1 : average < 80 ? 2 : 3;
    };
    static const char *counts[] = {"failing_count", "at_risk_count", "might_get_a_count", "getting_a_plus_count"};
    for (int band = 0; band < 4; ++band) {
        Json listed = Json::array();
        std::set<std::string> ids;
        const auto take = [&](const Json &row) {
            const std::string id = str(row, "learner_id");
            const auto it = rowOf.find(id);
            if (it != rowOf.end() && bandOf(it->second.value("average_mark", 0.0)) == band && ids.insert(id).second)
                listed.push_back(it->second);
        };
        for (const Json &row : academic[bands[band]])
            take(row);
        for (const Json &row : top)
            take(row);
        academic[bands[band]] = listed;
        academic[counts[band]] = int(listed.size());
    }
}

const Json &SampleDashboard::learnersOf(int year, Json &then) const {
    return SampleMarks::learnersThen(m_classList, SampleMarks::yearsBack(year), then);
}

int SampleDashboard::termsBegun(int year) {
    const QDate today = SampleSupport::today();
    const int now = SampleSupport::schoolYear(today);
    return year <= 0 || year == now ? sample_dashboard_detail::termsHad(today) : year < now ? 4 : 0;
}

Json SampleDashboard::learnerDetails(const QString &lid, int year) const {
    using namespace sample_dashboard_detail;
    const std::string id = lid.toStdString();
    Json learner;
    for (const Json &l : m_learners)
        if (str(l, "id") == id)
            learner = l;
    if (learner.is_null() && m_learnerOf) { // a learner of the class lists the dashboard does not list
        const Json *rec = m_learnerOf(lid);
        if (rec && rec->is_object())
            learner = Json{{"id", id}, {"name", rec->value("Name", Json(""))}, {"surname", rec->value("Surname", Json(""))},
                           {"grade", rec->value("Graad", Json(""))}, {"teacher_id", rec->value("TID", Json(""))},
                           {"class_name", rec->value("RegKlas", Json(""))}};
    }
    if (learner.is_null())
        return Json();
    const auto round1 = [](double v) { return std::round(v * 10) / 10; };
    const auto clampMark = [](double v) { return std::clamp(v, 0.0, 100.0); };
    const auto rowOf = [&](const Json &stats, const char *list) {
        if (const auto it = stats.find(list); it != stats.end() && it->is_array())
            for (const Json &row : *it)
                if (str(row, "learner_id") == id)
                    return row;
        return Json();
    };
    // The learner as of the year asked: in a year gone by the grade they were in then, in a year to
    // come the one they will be in.
    Json then;
    const Json &ofYear = learnersOf(year, then);
    std::string grade = str(learner, "grade");
    for (const Json &l : ofYear)
        if (str(l, "ID") == id)
            grade = str(l, "Graad");
    Json details = m_learnerDetails;
    details["basic_info"] = Json{{"full_name", fullName(learner)}, {"grade", grade}, {"learner_id", id}};

    // Marks: the learner's average and assessments of the marks the school holds for the year, as
    // the dashboard's lists give them (the school's average for a learner without a mark held);
    // each mark moved by the same amount.
    Json &academic = details["academic_performance"];
    const double seeded = academic.value("average_mark", 0.0);
    const int terms = termsBegun(year);
    std::optional<double> average; // the school's, worked out only for a learner without a mark
    int outstanding = 0; // the learner's tasks without a mark, as the dashboard's incomplete list counts them
    for (const Json &l : ofYear)
        if (str(l, "ID") == id) {
            Json own{{"average_mark", 0.0}, {"incomplete_assessments", Json::array()}, {"top_performing_learners", Json::array()}};
            const Json figures = heldFigures(std::move(own), Json::array({l}), 0, terms, year);
            if (!figures["top_performing_learners"].empty() && figures["top_performing_learners"][0].contains("average_mark")) {
                average = figures["top_performing_learners"][0]["average_mark"].get<double>();
                academic["total_assessments"] = figures["top_performing_learners"][0].value("total_assessments", 0);
            }
            if (!figures["incomplete_assessments"].empty())
                outstanding = figures["incomplete_assessments"][0].value("missing_assessments", 0);
        }
    if (!average)
        average = heldFigures(Json{{"average_mark", 0.0}}, ofYear, 0, terms, year).value("average_mark", 0.0);
    academic["outstanding_assessments"] = outstanding;
    academic["average_mark"] = *average;
    const double shift = *average - seeded;
    const auto moved = [&](Json &a, const char *percentKey) {
        const QStringList parts = QString::fromStdString(str(a, "mark_display")).split(QLatin1Char('/'));
        const double outOf = parts.size() == 2 ? parts[1].toDouble() : 0;
        double percent = a.value(percentKey, Json()).is_number() ? a[percentKey].get<double>()
                         : outOf > 0                             ? parts[0].toDouble() * 100 / outOf
                                                                 : 0;
        percent = clampMark(percent + shift);
        if (outOf > 0) {
            const int mark = int(std::lround(percent * outOf / 100));
            a["mark_display"] = std::to_string(mark) + "/" + parts[1].toStdString();
            percent = mark * 100 / outOf;
        }
        return percent;
    };
    for (Json &subject : academic["subject_breakdown"]) {
        subject["average_mark"] = round1(clampMark(subject.value("average_mark", 0.0) + shift));
        for (Json &a : subject["assessments"]) {
            const double percent = moved(a, "");
            a["difference"] = round1(percent - a.value("grade_average_percentage", 0.0));
        }
    }
    for (Json &a : academic["recent_assessments"])
        a["percentage"] = int(std::lround(moved(a, "")));

    // Attendance: the school days so far, the learner's absences as the attendance list counts
    // them; the roll calls in the learner's register class, by its teacher, an absence only when
    // the learner was absent.
    Json &attendance = details["attendance"];
    const int days = attendance.value("total_school_days", 0);
    const Json absentRow = rowOf(m_stats.value("getAttendanceStats", Json::object()), "absent_learners");
    const int absent = std::min(days, absentRow.is_object() ? absentRow.value("absent_days", 0) : 0);
    attendance["days_absent"] = absent;
    attendance["days_present"] = days - absent;
    attendance["attendance_rate"] = days > 0 ? round1((days - absent) * 100.0 / days) : 0.0;
    const QString teacher = m_teacherOf ? m_teacherOf(QString::fromStdString(str(learner, "teacher_id"))) : QString();
    Json records = Json::array();
    for (Json record : attendance["detailed_records"]) {
        const bool absence = QString::fromStdString(str(record, "description")).contains(QLatin1String("absent"), Qt::CaseInsensitive);
        if (absence && absent == 0)
            continue;
        // A record "n days ago" is of the school day n school days back, never a weekend or holiday.
        const QDate today = SampleSupport::today();
        if (const QDate on = QDate::fromString(QString::fromStdString(str(record, "date")), Qt::ISODate); on.isValid() && on <= today)
            record["date"] = SampleSupport::schoolDaysBefore(today, int(on.daysTo(today))).toString(Qt::ISODate).toStdString();
        if (record.contains("class_name")) {
            record["class_name"] = str(learner, "class_name");
            if (!teacher.isEmpty())
                record["teacher_name"] = teacher.toStdString();
        }
        records.push_back(record);
    }
    // Today's absence or roll call recorded in the run heads the records, as it was recorded.
    bool absentToday = false;
    if (m_attendanceWritten && SampleMarks::yearsBack(year) == 0) {
        for (const Json &rec : m_attendanceWritten(SampleSupport::today())) {
            if (str(rec, "ID") != id)
                continue;
            const std::string when = str(rec, "_writtenAt");
            const bool signedOut = rec.value("_isSignedOutAtOffice", false) == true;
            const bool absent = rec.value("_isAbsent", false) == true || rec.value("_isAbsentWithoutReason", false) == true;
            Json row{{"date", when.substr(0, 10)}, {"time", when.size() >= 16 ? when.substr(11, 5) : std::string()}};
            const std::string reason = str(rec, "absentReason");
            if (absent) {
                absentToday = true;
                row["status"] = "1";
                row["description"] = reason.empty() ? "Absent without reason" : "Absent - " + reason;
                row["reason"] = reason.empty() ? "Absent without reason" : reason;
            } else if (signedOut) {
                continue; // the records say a day present or absent; a sign-out is neither
            } else if (rec.value("_isPresent", false) == true) {
                row["status"] = "Present";
                row["description"] = "";
            } else {
                continue;
            }
            row["class_name"] = str(learner, "class_name");
            if (!teacher.isEmpty())
                row["teacher_name"] = teacher.toStdString();
            row["source_table"] = absent ? "activities" : "rollcall";
            records.insert(records.begin(), std::move(row));
        }
    }
    attendance["detailed_records"] = records;
    // ... and is one of the learner's days absent.
    if (absentToday && absent < days) {
        attendance["days_absent"] = absent + 1;
        attendance["days_present"] = days - absent - 1;
        attendance["attendance_rate"] = round1((days - absent - 1) * 100.0 / days);
    }

    // Merits and demerits: the school's records of the learner; a detention for each range of
    // demerits the learner has reached.
    Json &discipline = details["discipline"];
    const Json merits = m_meritsOf ? m_meritsOf(lid) : Json::array();
    Json shown = Json::array();
    int plus = 0, minus = 0, incidents = 0;
    for (const Json &m : merits.is_array() ? merits : Json::array()) {
        const Json &p = m.value("Punte", Json());
        const int points = p.is_number() ? p.get<int>() : QString::fromStdString(p.is_string() ? p.get<std::string>() : "0").toInt();
        (points >= 0 ? plus : minus) += points;
        incidents += points < 0;
        shown.push_back(Json{{"offense", str(m, "Beskrywing")}, {"points", points}, {"teacher_name", str(m, "TFullName")},
                             {"date", str(m, "Datum").substr(0, 10)}, {"remarks", str(m, "Notas")}});
    }
    discipline["records"] = shown;
    discipline["total_merits"] = plus;
    discipline["total_demerits"] = minus;
    discipline["total_incidents"] = incidents;
    if (incidents == 0)
        discipline.erase("correlation");
    Json detentions = Json::array();
    for (const Json &d : details.value("pending_detentions", Json::array()))
        if (-minus >= d.value("demerits_range_end", 0) && d.value("demerits_range_end", 0) > 0)
            detentions.push_back(d);
    details["pending_detentions"] = detentions;
    return details;
}

void SampleDashboard::countSchool(const Json &learners, int teachers) {
    using namespace sample_dashboard_detail;
    if (m_seedStats.is_null())
        m_seedStats = m_stats;
    else if (learners == m_classList && teachers == m_teachers)
        return;
    else
        m_stats = m_seedStats; // the proportions are the seed's, not those of the last count
    m_classList = learners;
    m_teachers = teachers;
    std::map<std::string, int> byGrade, byGender;
    for (const Json &l : learners) {
        ++byGrade[str(l, "Graad")];
        ++byGender[str(l, "Geslag") == "F" ? "Female" : "Male"];
    }
    const int n = int(learners.size());
    Json &students = m_stats["getStudentStats"];
    const double f = n / std::max(1.0, students.value("total_learners", 1.0)); // learners
    const double g = teachers / std::max(1.0, students.value("total_teachers", 1.0)); // teachers
    const auto times = [](Json &v, const char *key, double by) {
        if (v.is_object() && v.contains(key) && v[key].is_number())
            v[key] = int(std::lround(v[key].get<double>() * by));
    };
    const auto share = [](int of, double percent) { return int(std::lround(of * percent / 100.0)); };
    // A rate as its rounded counts give it (one decimal), so a small school's 4 of 5 reads 80.0%.
    const auto rateOf = [](int part, int of) { return of > 0 ? std::round(part * 1000.0 / of) / 10.0 : 0.0; };
    students["total_learners"] = n;
    students["total_teachers"] = teachers;
    Json grades = Json::object();
    for (const auto &[grade, count] : byGrade)
        grades[grade] = count;
    students["by_grade"] = grades;
    // Attendance: each group's present at its seeded rate, the rest absent.
    Json &attendance = m_stats["getAttendanceStats"];
    const double rate = attendance["attendance"].value("overall_rate", 100.0);
    const int present = share(n, rate);
    attendance["attendance"]["present_count"] = present;
    attendance["attendance"]["absent_count"] = n - present;
    attendance["attendance"]["overall_rate"] = rateOf(present, n);
    for (auto [list, key, counts] : {std::tuple{"attendance_by_grade", "grade", &byGrade}, {"attendance_by_gender", "gender", &byGender}})
        for (Json &row : attendance[list]) {
            const int of = (*counts)[str(row, key)];
            const int here = share(of, row.value("attendance_rate", rate));
            row["present_count"] = here;
            row["absent_count"] = of - here;
            if (of > 0)
                row["attendance_rate"] = rateOf(here, of);
        }
    times(attendance["comparison_today_vs_yesterday"], "yesterday_count", double(present) / std::max(1, attendance["comparison_today_vs_yesterday"].value("today_count", 1)));
    attendance["comparison_today_vs_yesterday"]["today_count"] = present;
    for (const char *key : {"this_week_count", "last_week_count"})
        times(attendance["comparison_this_week_vs_last"], key, f);
    // Marks: as many learners and marks as the school has.
    Json &academic = m_stats["getAcademicStats"];
    for (Json &term : academic["marks_by_term"]) {
        times(term, "total_learners", f);
        times(term, "total_assessments", f);
    }
    for (Json &row : academic["marks_by_grade"])
        times(row, "total_marks", f);
    for (Json &row : academic["marks_distribution"])
        times(row, "count", f);
    for (Json &row : academic["subject_performance"])
        times(row, "total_assessments", f);
    for (Json &term : m_stats["getTermCompletionStatus"]["terms"]) {
        term["total_learners"] = n;
        term["teacher_count"] = teachers;
        const double done = term.value("completed_marks", 0.0) / std::max(1.0, term.value("total_possible_marks", 1.0));
        times(term, "total_possible_marks", f);
        term["completed_marks"] = int(std::lround(term.value("total_possible_marks", 0) * done));
    }
    // Teachers: present and on the app at the seeded rates.
    Json &staff = m_stats["getTeacherStats"];
    staff["total_teachers"] = teachers;
    staff["active_teachers_on_app"] = share(teachers, staff.value("teacher_app_adoption_rate", 100.0));
    staff["teacher_app_adoption_rate"] = rateOf(staff["active_teachers_on_app"].get<int>(), teachers);
    times(staff["teacher_attendance"], "unique_teachers_present", g);
    times(staff["teacher_attendance"], "total_records", g);
    Json &performance = m_stats["getStaffPerformance"];
    performance["attendance"]["total_records"] = teachers;
    performance["attendance"]["present_count"] = share(teachers, performance["attendance"].value("rate", 100.0));
    performance["attendance"]["rate"] = rateOf(performance["attendance"]["present_count"].get<int>(), teachers);
    performance["app_adoption"]["total_teachers"] = teachers;
    performance["app_adoption"]["active_users"] = staff["active_teachers_on_app"];
    performance["app_adoption"]["adoption_rate"] = staff["teacher_app_adoption_rate"];
    times(performance["class_management"], "active_teachers", g);
    times(performance["class_management"], "active_classes", g); // the classes those teachers take
    // The app's users: the school's learners and teachers, parents in the seed's proportion.
    Json &engagement = m_stats["getAppEngagementStats"];
    for (Json &role : engagement["users_by_role"]) {
        const std::string name = str(role, "role");
        if (name == "Learner")
            role["total_users"] = n;
        else if (name == "Teacher")
            role["total_users"] = teachers;
        else if (name == "Parent")
            times(role, "total_users", f);
        else
            continue;
        role["active_users"] = share(role["total_users"].get<int>(), role.value("adoption_rate", 100.0));
        role["adoption_rate"] = rateOf(role["active_users"].get<int>(), role["total_users"].get<int>());
        if (name == "Parent") {
            engagement["total_parents"] = role["total_users"];
            engagement["active_parents"] = role["active_users"];
            engagement["parent_app_adoption_rate"] = role["adoption_rate"];
        }
    }
    m_headcount = n;
    m_byGrade = grades;
}

double SampleDashboard::heldAverage(int terms) const {
    return heldFigures(Json{{"average_mark", 0.0}}, m_classList, 0, terms).value("average_mark", 0.0);
}

Json SampleDashboard::heldFigures(Json stats, const Json &of, int term, int terms, int year) const {
    using namespace sample_dashboard_detail;
    // To one decimal, a half up: the averages are first taken to a millionth, so that the order
    // their marks are added in (the last bits of a sum) does not decide a mark of exactly 85.25.
    const auto round1 = [](double v) { return std::round(std::round(v * 1e6) / 1e5) / 10; };
    const auto termOf = [](const Json &row) { return QString::fromStdString(str(row, "term")).remove(QStringLiteral("Term")).toInt(); };
    static const Json none = Json::array();
    const SampleMarks::Rows heldRows = m_heldMarks ? m_heldMarks(of, year) : nullptr;
    const Json &held = heldRows ? *heldRows : none;
    // Each learner's average: the mean of their subjects' marks in the term (in each term of the
    // year), each learner counted once in every figure made of them.
    struct Averaged {
        double sum = 0;
        int groups = 0, tasks = 0;
        double average() const { return groups > 0 ? sum / groups : 0; }
    };
    std::map<std::string, Averaged> ofLearner;
    std::map<int, std::map<std::string, Averaged>> ofTerm;            // term -> learner -> marks
    std::map<std::string, std::map<std::string, Averaged>> ofSubject; // subject -> learner -> marks
    std::map<std::string, std::pair<int, int>> owed;                  // learner -> tasks set, tasks without a mark
    for (const Json &row : held) {
        const int n = termOf(row);
        if (n < 1 || n > terms)
            continue; // a term the year has not had yet has no marks
        const std::string lid = str(row, "learner_id");
        const double percent = row.value("percent", 0.0);
        const int tasks = row.value("tasks", 0);
        if (term == 0 || term == n) {
            owed[lid].first += row.value("set", tasks);
            owed[lid].second += int(row.value("missing", Json::array()).size());
        }
        if (tasks <= 0)
            continue; // its tasks are set, none has a mark yet
        for (Averaged *a : {&ofTerm[n][lid], term == 0 || term == n ? &ofLearner[lid] : nullptr,
                            term == 0 || term == n ? &ofSubject[str(row, "subject_name")][lid] : nullptr})
            if (a) {
                a->sum += percent;
                ++a->groups;
                a->tasks += tasks;
            }
    }
    // The learners with tasks still to be marked (the most first, else in the order of the class
    // lists): the tasks done and those to do, as the marks pages hold them.
    const auto withIncomplete = [&](Json figures) {
        if (!figures.contains("incomplete_assessments"))
            return figures;
        std::vector<Json> rows;
        for (const Json &l : of)
            if (const auto it = owed.find(str(l, "ID")); it != owed.end() && it->second.second > 0)
                rows.push_back(Json{{"learner_id", it->first}, {"full_name", str(l, "FullName")}, {"grade", str(l, "Graad")},
                                    {"completed_assessments", it->second.first - it->second.second},
                                    {"missing_assessments", it->second.second}});
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Json &a, const Json &b) { return a["missing_assessments"].get<int>() > b["missing_assessments"].get<int>(); });
        figures["incomplete_assessments"] = Json(rows);
        if (figures.contains("incomplete_assessments_count"))
            figures["incomplete_assessments_count"] = int(rows.size());
        return figures;
    };
    if (ofLearner.empty())
        return withIncomplete(withoutMarks(std::move(stats)));
    // The learners in the order of the class lists, with their names and grades as those give them.
    struct Learner {
        std::string id, name, grade;
        double exact, average; // the average, and as shown (to one decimal, which its band follows)
        int tasks;
    };
    std::vector<Learner> learners;
    for (const Json &l : of)
        if (const auto it = ofLearner.find(str(l, "ID")); it != ofLearner.end())
            learners.push_back({it->first, str(l, "FullName"), str(l, "Graad"), it->second.average(), round1(it->second.average()),
                                it->second.tasks});
    // A learner's assessments are the tasks set for them: those done and those still to do.
    stats = withIncomplete(std::move(stats));
    const auto rowOf = [&owed](const Learner &l) {
        const auto set = owed.find(l.id);
        return Json{{"learner_id", l.id}, {"full_name", l.name}, {"grade", l.grade}, {"average_mark", l.average},
                    {"total_assessments", set == owed.end() ? l.tasks : set->second.first}};
    };
    double sum = 0;
    int passed = 0;
    std::map<int, std::pair<double, std::pair<int, int>>> byGrade; // grade -> averages' sum, learners, tasks
    for (const Learner &l : learners) {
        sum += l.exact;
        passed += l.average >= 50;
        auto &[gradeSum, counts] = byGrade[std::atoi(l.grade.c_str())];
        gradeSum += l.exact;
        ++counts.first;
        counts.second += l.tasks;
    }
    stats["average_mark"] = round1(sum / double(learners.size()));
    if (stats.contains("pass_rate"))
        stats["pass_rate"] = round1(passed * 100.0 / double(learners.size()));
    // The terms of the year with marks, whatever term is asked: the terms compared.
    Json byTerm = Json::array();
    for (const auto &[n, marks] : ofTerm) {
        double termSum = 0;
        int tasks = 0;
        for (const auto &[lid, a] : marks) {
            termSum += a.average();
            tasks += a.tasks;
        }
        byTerm.push_back(Json{{"term", "Term " + std::to_string(n)}, {"average_mark", round1(termSum / double(marks.size()))},
                              {"total_assessments", tasks}, {"total_learners", int(marks.size())}});
    }
    stats["marks_by_term"] = std::move(byTerm);
    // The mark bands: below 50, 50 to 59, 70 to 79, 80 and above; those most in need first, the
    // best first among those heading for an A.
    std::vector<Learner> ranked = learners;
    std::stable_sort(ranked.begin(), ranked.end(), [](const Learner &a, const Learner &b) { return a.average > b.average; });
    const auto bandOf = [](double average) {
        return average < 50 ? 0 : average < 60 ? 1 : average < 70 ? -1 : average < 80 ? 2 : 3;
    };
    static const char *bands[] = {"failing_learners", "at_risk_learners", "might_get_a_learners", "getting_a_plus_learners"};
    static const char *counts[] = {"failing_count", "at_risk_count", "might_get_a_count", "getting_a_plus_count"};
    for (int band = 0; band < 4; ++band) {
        Json listed = Json::array();
        for (const Learner &l : ranked)
            if (bandOf(l.average) == band)
                listed.push_back(rowOf(l));
        if (band < 2)
            std::reverse(listed.begin(), listed.end());
        stats[counts[band]] = int(listed.size());
        stats[bands[band]] = std::move(listed);
    }
    Json top = Json::array();
    for (size_t i = 0; i < ranked.size() && i < 10; ++i)
        top.push_back(rowOf(ranked[i]));
    stats["top_performing_learners"] = std::move(top);
    Json grades = Json::array();
    for (const auto &[grade, figures] : byGrade)
        grades.push_back(Json{{"grade", std::to_string(grade)}, {"average_mark", round1(figures.first / figures.second.first)},
                              {"total_marks", figures.second.second}});
    stats["marks_by_grade"] = std::move(grades);
    static const std::pair<const char *, double> ranges[] = {{"80-100", 80}, {"70-79", 70}, {"60-69", 60}, {"50-59", 50}, {"< 50%", 0}};
    Json distribution = Json::array();
    for (size_t r = 0; r < std::size(ranges); ++r) {
        const double below = r == 0 ? 1000 : ranges[r - 1].second;
        const auto count = std::count_if(learners.begin(), learners.end(),
                                         [&](const Learner &l) { return l.average >= ranges[r].second && l.average < below; });
        distribution.push_back(Json{{"range", ranges[r].first}, {"count", int(count)}});
    }
    stats["marks_distribution"] = std::move(distribution);
    // Each subject's average: the mean of its learners' averages in it.
    Json subjects = Json::array();
    for (const auto &[name, marks] : ofSubject) {
        double subjectSum = 0;
        int tasks = 0;
        for (const auto &[lid, a] : marks) {
            subjectSum += a.average();
            tasks += a.tasks;
        }
        subjects.push_back(Json{{"subject_name", name}, {"average_mark", round1(subjectSum / double(marks.size()))}, {"total_assessments", tasks}});
    }
    std::stable_sort(subjects.begin(), subjects.end(),
                     [](const Json &a, const Json &b) { return a["average_mark"].get<double>() > b["average_mark"].get<double>(); });
    stats["subject_performance"] = std::move(subjects);
    return stats;
}

// The learners whose attendance was recorded on `day` in the run (a roll call, an absence, a
// sign-out at the office, back at school) are where it was recorded: a listed learner takes that
// status, and one not listed is added to the list with it.
Json SampleDashboard::withTodaysAbsences(Json stats, QDate from, QDate to) const {
    using namespace sample_dashboard_detail;
    const QDate today = SampleSupport::today();
    if (!m_attendanceWritten || !stats.is_object() || today < from || today > to || !SampleSupport::isSchoolDay(today))
        return stats;
    const auto rateOf = [](int part, int of) { return of > 0 ? std::round(part * 1000.0 / of) / 10.0 : 0.0; };
    // One present fewer and one absent more in a row of counts.
    const auto moveToAbsent = [&rateOf](Json &row) {
        if (!row.is_object() || row.value("present_count", 0) <= 0)
            return;
        const int present = row.value("present_count", 0) - 1, absent = row.value("absent_count", 0) + 1;
        row["present_count"] = present;
        row["absent_count"] = absent;
        const char *rate = row.contains("overall_rate") ? "overall_rate" : "attendance_rate";
        row[rate] = rateOf(present, present + absent);
    };
    Json &list = stats["absent_learners"];
    if (!list.is_array())
        list = Json::array();
    for (const Json &rec : m_attendanceWritten(today)) {
        const bool withoutReason = rec.value("_isAbsentWithoutReason", false) == true;
        if (rec.value("_isAbsent", false) != true && !withoutReason)
            continue;
        const std::string id = SampleSupport::text(rec.value("ID", Json())).toStdString();
        Json *row = nullptr;
        for (Json &r : list)
            if (SampleSupport::text(r.value("learner_id", Json())).toStdString() == id)
                row = &r;
        if (row) {
            (*row)["absent_days"] = row->value("absent_days", 0) + 1;
        } else {
            list.push_back(Json{{"learner_id", id}, {"full_name", SampleSupport::text(rec.value("FullName", Json())).toStdString()},
                                {"grade", SampleSupport::text(rec.value("Graad", Json())).toStdString()}, {"absent_days", 1}});
            stats["absent_learners_count"] = stats.value("absent_learners_count", 0) + 1;
        }
        if (withoutReason)
            stats["absent_no_reason"] = stats.value("absent_no_reason", 0) + 1;
        const std::string grade = SampleSupport::text(rec.value("Graad", Json())).toStdString();
        const std::string gender = str(rec, "Geslag") == "F" ? "Female" : "Male";
        if (stats.contains("attendance"))
            moveToAbsent(stats["attendance"]);
        for (auto [key, field, value] : {std::tuple{"attendance_by_grade", "grade", &grade}, {"attendance_by_gender", "gender", &gender}})
            if (stats.contains(key) && stats[key].is_array())
                for (Json &g : stats[key])
                    if (str(g, field) == *value)
                        moveToAbsent(g);
        if (stats.contains("comparison_today_vs_yesterday")) {
            Json &day = stats["comparison_today_vs_yesterday"];
            if (day.is_object() && day.value("today_count", 0) > 0)
                day["today_count"] = day.value("today_count", 0) - 1;
        }
    }
    // Most days absent first, as the list is kept.
    std::stable_sort(list.begin(), list.end(), [](const Json &a, const Json &b) { return a.value("absent_days", 0) > b.value("absent_days", 0); });
    return stats;
}

void SampleDashboard::recordedWhereabouts(Json &learners, QDate day) const {
    using namespace sample_dashboard_detail;
    if (!m_attendanceWritten)
        return;
    for (const Json &rec : m_attendanceWritten(day)) {
        const bool signedOut = rec.value("_isSignedOutAtOffice", false) == true;
        const bool absent = rec.value("_isAbsent", false) == true || rec.value("_isAbsentWithoutReason", false) == true;
        const bool present = rec.value("_isPresent", false) == true;
        if (!signedOut && !absent && !present)
            continue;
        const std::string id = str(rec, "ID"), when = str(rec, "_writtenAt");
        Json *row = nullptr;
        for (Json &w : learners)
            if (str(w, "id") == id)
                row = &w;
        if (!row) {
            const std::string tid = str(rec, "TID");
            const QString teacher = m_teacherOf ? m_teacherOf(QString::fromStdString(tid)) : QString();
            learners.push_back(Json{{"id", id}, {"name", rec.value("Name", Json(""))}, {"surname", rec.value("Surname", Json(""))},
                                    {"grade", rec.value("Graad", Json(""))}, {"admission_number", rec.value("Toelatingsnommer", Json(""))},
                                    {"teacher_id", tid}, {"class_name", rec.value("RegKlas", Json(""))},
                                    {"teacher_name", teacher.isEmpty() ? Json(nullptr) : Json(teacher)}});
            row = &learners.back();
        }
        Json &w = *row;
        const std::string status = signedOut ? "signed_out" : absent ? "absent" : "present";
        const bool wasHere = w.contains("arrival_time") && str(w, "status") != "absent" && str(w, "status") != "not_marked";
        w["status"] = status;
        w["status_badge"] = signedOut ? Json("Signed out") : Json(nullptr);
        w["is_late_arrival"] = "0";
        w.erase("absent_reason");
        w.erase("sign_out_time");
        if (absent) {
            w.erase("arrival_time");
            const std::string reason = str(rec, "absentReason");
            w["absent_reason"] = reason.empty() ? "Absent without reason" : reason;
        } else if (!wasHere) {
            w["arrival_time"] = when;
        }
        if (signedOut)
            w["sign_out_time"] = when;
    }
}

// A school day's whereabouts: most learners present, a few late, signed out or not marked yet.
Json SampleDashboard::whereabouts(QDate day) const {
    using namespace sample_dashboard_detail;
    std::vector<std::pair<int, int>> grades; // grade, learners, lowest grade first
    for (auto it = m_byGrade.begin(); it != m_byGrade.end(); ++it)
        grades.emplace_back(std::atoi(it.key().c_str()), it.value().get<int>());
    std::sort(grades.begin(), grades.end());
    if (!SampleSupport::isSchoolDay(day)) {
        Json byGrade = Json::array();
        for (const auto &[grade, total] : grades)
            byGrade.push_back(Json{{"grade", std::to_string(grade)}, {"total", total}, {"present", 0}, {"absent", 0}});
        Json summary{{"total_learners", m_headcount}, {"present", 0}, {"absent", 0}, {"signed_out", 0},
                     {"late_arrivals", 0}, {"not_marked", 0}, {"by_grade", byGrade}};
        return Json{{"summary", summary}, {"learners", Json::array()}};
    }
    static const char *statuses[] = {"present", "present", "late_arrival", "present", "signed_out", "absent",
                                     "present", "not_marked", "present", "late_arrival", "present", "not_marked"};
    Json learners = Json::array();
    int index = 0;
    for (const Json &l : m_learners) {
        const std::string status = statuses[index % 12];
        Json row = l;
        dayOf(row, status, index, day);
        learners.push_back(row);
        ++index;
    }
    recordedWhereabouts(learners, day);
    // The whole school today: absent and late as the attendance figures say, at least as many
    // signed out, late or not marked yet as the learners listed, the rest present.
    std::map<std::string, int> listed;
    for (const Json &row : learners)
        ++listed[str(row, "status")];
    const int absent = std::max(listed["absent"], m_stats["getAttendanceStats"]["attendance"].value("absent_count", 0)),
              signedOut = std::max(listed["signed_out"], m_headcount / 140),
              late = std::max({listed["late_arrival"], m_headcount / 90, m_stats["getAttendanceStats"].value("late_arrivals", 0)}),
              notMarked = std::max(listed["not_marked"], m_headcount / 55);
    Json byGrade = Json::array();
    for (const auto &[grade, total] : grades) {
        const int away = total / 20;
        byGrade.push_back(Json{{"grade", std::to_string(grade)}, {"total", total}, {"present", total - away}, {"absent", away}});
    }
    Json summary{{"total_learners", m_headcount}, {"present", m_headcount - absent - signedOut - notMarked}, {"absent", absent},
                 {"signed_out", signedOut}, {"late_arrivals", late}, {"not_marked", notMarked}, {"by_grade", byGrade}};
    restOfSchool(learners, summary, day);
    return Json{{"summary", summary}, {"learners", learners}};
}

void SampleDashboard::dayOf(Json &row, const std::string &status, int index, QDate day) const {
    using namespace sample_dashboard_detail;
    row["status"] = status;
    // A status of two words has a badge: the card shows the status itself in capitals, and
    // "NOT_MARKED" read as a code, not as words.
    row["status_badge"] = status == "late_arrival" ? Json("Late")
                          : status == "signed_out" ? Json("Signed out")
                          : status == "not_marked" ? Json("Not marked")
                                                   : Json(nullptr);
    row["is_late_arrival"] = status == "late_arrival" ? "1" : "0";
    // The gates open at 07:30 and school starts at 07:45 (as the school's news says): a learner on
    // time arrives in that quarter of an hour, a late one after eight.
    if (status != "absent" && status != "not_marked")
        row["arrival_time"] = status == "late_arrival" ? at(day, 8, 20 + index) : at(day, 7, 30 + index % 15);
    if (status == "signed_out")
        row["sign_out_time"] = at(day, 11, 15);
    if (status == "absent") {
        // The reasons of the school's absence list, illness the most often, and now and then none
        // given yet (the details then have no reason line); another day another learner's.
        static const char *reasons[] = {"Illness", "Doctor Appointment", "Illness", "Family Responsibility", nullptr,
                                        "Illness", "School Activity", "Religious Observance", "Illness", nullptr};
        quint32 mixed = quint32(index) * 2654435761u ^ quint32(day.dayOfYear()) * 40503u;
        mixed ^= mixed >> 15;
        const char *reason = reasons[mixed % std::size(reasons)];
        if (reason)
            row["absent_reason"] = reason;
        else
            row.erase("absent_reason");
    }
    // The register class's teacher.
    const QString teacher = m_teacherOf ? m_teacherOf(QString::fromStdString(str(row, "teacher_id"))) : QString();
    row["teacher_name"] = teacher.isEmpty() ? Json(nullptr) : Json(teacher);
}

void SampleDashboard::restOfSchool(Json &learners, const Json &summary, QDate day) const {
    using namespace sample_dashboard_detail;
    std::set<std::string> listed;
    std::map<std::string, int> have;
    for (const Json &row : learners) {
        listed.insert(str(row, "id"));
        ++have[str(row, "status")];
    }
    std::vector<const Json *> rest;
    for (const Json &l : m_classList)
        if (!listed.count(str(l, "ID")))
            rest.push_back(&l);
    const int n = int(rest.size());
    if (n == 0)
        return;
    // Each card's count is made up of the learners listed above and as many of the others, spread
    // over the school's classes; the rest are present.
    std::vector<std::string> status(size_t(n), "present");
    const std::pair<const char *, const char *> counted[] = {
        {"absent", "absent"}, {"signed_out", "signed_out"}, {"not_marked", "not_marked"}, {"late_arrival", "late_arrivals"}};
    int offset = 3;
    for (const auto &[kind, key] : counted) {
        const int need = std::min(n, std::max(0, summary.value(key, 0) - have[kind]));
        for (int i = 0; i < need; ++i) {
            int slot = int((qint64(i) * n / need + offset) % n);
            for (int tries = 0; tries < n && status[size_t(slot)] != "present"; ++tries)
                slot = (slot + 1) % n;
            if (status[size_t(slot)] != "present")
                break;
            status[size_t(slot)] = kind;
        }
        offset += 4;
    }
    int index = int(learners.size());
    for (int i = 0; i < n; ++i) {
        const Json &l = *rest[size_t(i)];
        Json row{{"id", str(l, "ID")},
                 {"name", l.value("Name", Json(""))},
                 {"surname", l.value("Surname", Json(""))},
                 {"grade", l.value("Graad", Json(""))},
                 {"admission_number", l.value("Toelatingsnommer", Json(""))},
                 {"teacher_id", l.value("TID", Json(""))},
                 {"class_name", l.value("RegKlas", Json(""))}};
        dayOf(row, status[size_t(i)], index++, day);
        learners.push_back(std::move(row));
    }
}

Json SampleDashboard::detailRows(const QString &action, const QString &category, QDate from, QDate to) const {
    using namespace sample_dashboard_detail;
    const std::string asked = category.toStdString();
    if (action == QLatin1String("getAttendanceDetails"))
        return Json{{"data", attendanceRows(asked, from, to)}};
    if (action == QLatin1String("getWhereaboutsDetails"))
        return Json{{"data", whereaboutsRows(asked)}};
    Json rows = Json::array(); // getFeeDetails
    int i = 0;
    for (const Json &l : m_learners) {
        ++i;
        const double due = 4500 + 350 * (i % 5);
        const double paid = (i % 4) * 900.5;
        rows.push_back(Json{{"full_name", fullName(l)},
                            {"grade", str(l, "grade")},
                            {"learner_id", str(l, "id")},
                            {"fee_type", asked},
                            {"amount_due", due},
                            {"amount_paid", i % 3 == 0 ? Json(std::to_string(int(paid))) : Json(paid)},
                            {"balance", due - paid}});
    }
    return Json{{"data", rows}};
}

// The learners behind a whereabouts alert: as many as the day's summary counts, the listed
// learners of the status first, then others of the school's class lists.
Json SampleDashboard::whereaboutsRows(const std::string &asked) const {
    using namespace sample_dashboard_detail;
    const std::string wanted = asked == "late" ? "late_arrival" : asked;
    const Json today = whereabouts(SampleSupport::today());
    static const std::map<std::string, const char *> counts{
        {"signed_out", "signed_out"}, {"late_arrival", "late_arrivals"}, {"not_marked", "not_marked"}};
    const auto key = counts.find(wanted);
    const size_t count = key == counts.end() ? 0 : size_t(std::max(0, today["summary"].value(key->second, 0)));
    // The time of day; a learner not marked yet came at no time.
    const auto clock = [](const std::string &when) { return when.size() >= 16 ? when.substr(11, 5) : std::string(); };
    Json rows = Json::array();
    std::set<std::string> listed;
    for (const Json &w : today["learners"]) {
        listed.insert(str(w, "id"));
        if (str(w, "status") != wanted || rows.size() >= count)
            continue;
        rows.push_back(Json{{"full_name", fullName(w)}, {"grade", str(w, "grade")}, {"learner_id", str(w, "id")}, {"status", wanted},
                            {"time", clock(str(w, wanted == "signed_out" ? "sign_out_time" : "arrival_time"))}});
    }
    int n = 0;
    for (const Json &l : m_classList) {
        if (rows.size() >= count)
            break;
        if (listed.count(str(l, "ID")))
            continue;
        const std::string name = str(l, "FullName");
        const std::string time = wanted == "signed_out" ? "11:" + std::to_string(30 + n % 30)
                                 : wanted == "late_arrival" ? "08:" + std::to_string(10 + n % 50) : std::string();
        rows.push_back(Json{{"full_name", name.empty() ? str(l, "Name") + " " + str(l, "Surname") : name},
                            {"grade", str(l, "Graad")}, {"learner_id", str(l, "ID")}, {"status", wanted}, {"time", time}});
        ++n;
    }
    return rows;
}

// The learners behind an attendance alert: as many as the attendance figures count, the
// dashboard's learners taking the next one when there are more, each on a school day of the range
// asked (none when it has no school day: no register was taken).
Json SampleDashboard::attendanceRows(const std::string &category, QDate from, QDate to) const {
    using namespace sample_dashboard_detail;
    const std::vector<QDate> days = schoolDaysIn(from, to, 3);
    if (days.empty())
        return Json::array();
    const auto dayText = [](QDate d) { return d.toString(Qt::ISODate).toStdString(); };
    static const std::map<std::string, const char *> counts{
        {"late", "late_arrivals"}, {"absent_no_reason", "absent_no_reason"}, {"truancy", "truancy_count"}};
    const auto key = counts.find(category);
    const Json stats = m_stats.value("getAttendanceStats", Json::object());
    const auto it = key == counts.end() ? stats.end() : stats.find(key->second);
    const int count = m_learners.empty() || it == stats.end() || !it->is_number_integer() ? 0 : it->get<int>();
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        const Json &l = m_learners[size_t(i) % m_learners.size()];
        Json row{{"full_name", fullName(l)}, {"grade", str(l, "grade")}, {"learner_id", str(l, "id")}, {"date", dayText(days[size_t(i) % days.size()])}};
        if (category == "truancy") {
            const int absences = 3 + i % 3;
            std::string dates;
            for (int d = 0; d < absences; ++d)
                dates += (d ? ", " : "") + dayText(SampleSupport::schoolDaysBefore(days.front(), 2 + d));
            row["absence_count"] = absences;
            row["absence_dates"] = dates;
        } else if (category == "late") {
            row["arrival_time"] = "08:" + std::to_string(10 + i % 50);
            row["reason"] = i % 2 ? "Transport" : "";
        } else {
            row["reason"] = "";
        }
        rows.push_back(row);
    }
    // The learners recorded absent without a reason today in the run, as the figures count them.
    const QDate today = SampleSupport::today();
    if (category == "absent_no_reason" && m_attendanceWritten && std::find(days.begin(), days.end(), today) != days.end())
        for (const Json &rec : m_attendanceWritten(today))
            if (rec.value("_isAbsentWithoutReason", false) == true)
                rows.insert(rows.begin(), Json{{"full_name", SampleSupport::text(rec.value("FullName", Json())).toStdString()},
                                               {"grade", SampleSupport::text(rec.value("Graad", Json())).toStdString()},
                                               {"learner_id", SampleSupport::text(rec.value("ID", Json())).toStdString()},
                                               {"date", dayText(today)}, {"reason", ""}});
    return rows;
}

std::vector<SampleDashboard::Incident> SampleDashboard::disciplineIncidents() const {
    using namespace sample_dashboard_detail;
    const Json stats = m_stats.value("getDisciplineStats", Json::object());
    const auto count = [](const Json &row, const std::string &key) {
        const auto it = row.find(key);
        return it != row.end() && it->is_number_integer() ? std::max(0, it->get<int>()) : 0;
    };
    std::vector<std::string> severities, grades;
    for (const std::string severity : {"minor", "major", "serious"})
        severities.insert(severities.end(), size_t(count(stats, severity + "_incidents")), severity);
    for (const Json &g : stats.value("incidents_by_grade", Json::array()))
        grades.insert(grades.end(), size_t(count(g, "count")), str(g, "grade"));
    const size_t total = severities.size();
    // The school days of a term before today.
    const QDate today = SampleSupport::today();
    const auto daysOf = [&today](int year, int term) {
        std::vector<QDate> days;
        for (QDate d = SampleSupport::termStart(year, term); d.isValid() && d <= SampleSupport::termEnd(year, term) && d < today; d = d.addDays(1))
            if (SampleSupport::isSchoolDay(d))
                days.push_back(d);
        return days;
    };
    int year = SampleSupport::schoolYear(today), term = SampleSupport::termUnderWay(today);
    std::vector<QDate> days = daysOf(year, term);
    if (days.size() < 15) {
        year -= term == 1;
        term = term == 1 ? 4 : term - 1;
        days = daysOf(year, term);
    }
    if (days.empty() || total == 0)
        return {};
    // The severities and grades mixed (a stride through each list that reaches every place once),
    // so a day's incidents are not all minor ones of Grade 8.
    const auto stride = [](size_t n) {
        for (size_t k : {7u, 11u, 13u, 17u, 19u, 23u, 29u})
            if (std::gcd(k, n) == 1)
                return k;
        return size_t(1);
    };
    std::map<std::string, Json> learnersOf; // grade -> its class list rows
    for (const Json &l : m_classList)
        learnersOf[str(l, "Graad")].push_back(l);
    std::map<std::string, size_t> taken; // grade -> incidents given so far
    std::vector<Incident> out;
    for (size_t k = 0; k < total; ++k) {
        Incident i{days[k * days.size() / total], severities[k * stride(total) % total],
                   grades.empty() ? std::string() : grades[k * stride(grades.size()) % grades.size()], Json()};
        const Json &ofGrade = learnersOf[i.grade];
        if (!ofGrade.empty())
            i.learner = ofGrade[taken[i.grade]++ % ofGrade.size()];
        out.push_back(std::move(i));
    }
    return out;
}

SampleDashboard::DisciplineOutcomes SampleDashboard::disciplineOutcomes(const std::vector<Incident> &incidents, QDate from, QDate to) {
    using namespace sample_dashboard_detail;
    const QDate today = SampleSupport::today();
    DisciplineOutcomes out;
    std::map<std::string, std::vector<size_t>> ofLearner; // learner id -> places of the learner's incidents
    std::set<std::string> pendingLearners;
    // What an incident led to is its own, whatever days are asked: the detentions are numbered
    // over all of them.
    int minors = 0, detentions = 0;
    for (size_t k = 0; k < incidents.size(); ++k) {
        const Incident &i = incidents[k];
        const std::string learner = i.learner.is_null() ? std::string() : str(i.learner, "ID");
        if (learner.empty())
            continue; // nobody to suspend or detain
        const bool detained = i.severity == "major" || (i.severity == "minor" && minors++ % 2 == 1);
        const int detention = detained ? detentions++ : -1;
        if ((from.isValid() && i.day < from) || (to.isValid() && i.day > to))
            continue;
        ofLearner[learner].push_back(k);
        if (i.severity == "serious")
            (SampleSupport::schoolDaysAfter(i.day, 5) >= today ? out.suspensionActive : out.suspensionCompleted).push_back(k);
        if (!detained)
            continue;
        if (detention % 5 == 4) {
            (i.day.daysTo(today) > 7 ? out.detentionOverdue : out.detentionPending).push_back(k);
            pendingLearners.insert(learner);
        } else if (SampleSupport::schoolDaysAfter(i.day, 2) < today) {
            out.detentionCompleted.push_back(k);
        } else {
            out.detentionPending.push_back(k);
            pendingLearners.insert(learner);
        }
    }
    for (const auto &[learner, places] : ofLearner) {
        out.repeatOffenders += places.size() >= 2;
        if (places.size() >= 3)
            out.highRisk.push_back(*std::max_element(places.begin(), places.end(), [&](size_t a, size_t b) {
                return incidents[a].day < incidents[b].day;
            }));
    }
    std::sort(out.highRisk.begin(), out.highRisk.end());
    out.learnersWithPending = int(pendingLearners.size());
    return out;
}

Json SampleDashboard::disciplineStats(QDate from, QDate to) const {
    Json stats = m_stats.value("getDisciplineStats", Json::object());
    const std::vector<Incident> incidents = disciplineIncidents();
    const auto within = [](const Incident &i, QDate a, QDate b) { return (!a.isValid() || i.day >= a) && (!b.isValid() || i.day <= b); };
    std::map<std::string, int> bySeverity, byGrade;
    for (const Incident &i : incidents)
        if (within(i, from, to)) {
            ++bySeverity[i.severity];
            ++byGrade[i.grade];
        }
    for (const std::string severity : {"minor", "major", "serious"})
        stats[severity + "_incidents"] = bySeverity[severity];
    if (stats.contains("incidents_by_grade") && stats["incidents_by_grade"].is_array())
        for (Json &g : stats["incidents_by_grade"])
            g["count"] = byGrade[sample_dashboard_detail::str(g, "grade")];
    // The period as long just before the one asked.
    if (from.isValid() && to.isValid() && from <= to) {
        const qint64 length = from.daysTo(to) + 1;
        stats["previous_period_total"] =
            int(std::count_if(incidents.begin(), incidents.end(), [&](const Incident &i) { return within(i, from.addDays(-length), from.addDays(-1)); }));
    }
    const DisciplineOutcomes came = disciplineOutcomes(incidents, from, to);
    stats["active_suspensions"] = int(came.suspensionActive.size());
    stats["completed_suspensions"] = int(came.suspensionCompleted.size());
    stats["repeat_offenders"] = came.repeatOffenders;
    stats["high_risk_count"] = int(came.highRisk.size());
    if (stats.contains("detentions") && stats["detentions"].is_object()) {
        Json &d = stats["detentions"];
        const int pending = int(came.detentionPending.size()), completed = int(came.detentionCompleted.size()),
                  overdue = int(came.detentionOverdue.size()), total = pending + completed + overdue;
        d["pending"] = pending;
        d["completed"] = completed;
        d["overdue"] = overdue;
        d["total"] = total;
        d["learners_with_pending"] = came.learnersWithPending;
        d["completion_rate"] = total ? std::round(completed * 1000.0 / total) / 10 : 0.0;
    }
    return stats;
}

// The incidents behind a discipline figure of the days from `from` to `to` (either invalid:
// unbounded): those of its severity or grade, those that led to its suspensions or detentions,
// or the latest of each learner at high risk.
Json SampleDashboard::disciplineRows(const std::string &category, QDate from, QDate to) const {
    using namespace sample_dashboard_detail;
    static const char *types[] = {"Late for class", "Uniform", "Disruption", "Cell phone"};
    const std::vector<Incident> incidents = disciplineIncidents();
    const auto row = [](const Json &l, size_t k, QDate day, const std::string &severity) {
        const std::string name = str(l, "FullName");
        return Json{{"full_name", name.empty() ? str(l, "Name") + " " + str(l, "Surname") : name},
                    {"grade", str(l, "Graad")},
                    {"learner_id", str(l, "ID")},
                    {"incident_date", day.toString(Qt::ISODate).toStdString()},
                    {"incident_type", types[k % 4]},
                    {"severity", severity},
                    {"points", -int(k % 5 + 1)}};
    };
    const bool byGrade = category.rfind("grade_", 0) == 0;
    std::vector<size_t> places;
    if (byGrade || category == "minor" || category == "major" || category == "serious") {
        for (size_t k = 0; k < incidents.size(); ++k) {
            const Incident &i = incidents[k];
            if ((byGrade ? i.grade != category.substr(6) : i.severity != category) ||
                (from.isValid() && i.day < from) || (to.isValid() && i.day > to))
                continue;
            places.push_back(k);
        }
    } else {
        const DisciplineOutcomes came = disciplineOutcomes(incidents, from, to);
        const std::map<std::string, const std::vector<size_t> *> lists{
            {"suspension_active", &came.suspensionActive},   {"suspension_completed", &came.suspensionCompleted},
            {"detention_pending", &came.detentionPending},   {"detention_completed", &came.detentionCompleted},
            {"detention_overdue", &came.detentionOverdue},   {"high_risk", &came.highRisk}};
        if (const auto it = lists.find(category); it != lists.end())
            places = *it->second;
    }
    Json rows = Json::array();
    for (size_t k : places)
        if (!incidents[k].learner.is_null())
            rows.push_back(row(incidents[k].learner, k, incidents[k].day, incidents[k].severity));
    // The newest first.
    std::stable_sort(rows.begin(), rows.end(), [](const Json &a, const Json &b) { return str(a, "incident_date") > str(b, "incident_date"); });
    return rows;
}

Json SampleDashboard::communication(const QString &fromText, const QString &toText) const {
    using namespace sample_dashboard_detail;
    Json stats = m_stats.value("getCommunicationStats", Json::object());
    const Json book = m_newsOf();
    const QDate today = SampleSupport::today();
    QDate from = QDate::fromString(fromText, Qt::ISODate), to = QDate::fromString(toText, Qt::ISODate);
    if (!to.isValid())
        to = today;
    if (!from.isValid() || from > to)
        from = to.addDays(-30);
    const int days = std::max<int>(1, int(from.daysTo(to)));
    const QDate before = from.addDays(-days);
    const auto publishedOn = [](const Json &article) {
        return QDate::fromString(QString::fromStdString(str(article, "publishingDate")).left(10), Qt::ISODate);
    };
    std::vector<Json> published;
    int drafts = 0, previous = 0;
    std::map<std::string, int> byCategory;
    for (const Json &article : book.value("articles", Json::array())) {
        const QDate on = publishedOn(article);
        if (str(article, "status") != "Done") {
            ++drafts;
            continue;
        }
        if (on.isValid() && on >= before && on < from)
            ++previous;
        if (!on.isValid() || on < from || on > to)
            continue;
        published.push_back(article);
        const Json &category = article.value("category", Json());
        ++byCategory[category.is_string() ? category.get<std::string>() : dumpJson(category).toStdString()];
    }
    std::stable_sort(published.begin(), published.end(),
                     [](const Json &a, const Json &b) { return str(a, "publishingDate") > str(b, "publishingDate"); });
    Json categories = Json::array();
    for (const Json &c : book.value("categories", Json::array())) {
        const Json &id = c.value("id", Json());
        const int count = byCategory[id.is_string() ? id.get<std::string>() : dumpJson(id).toStdString()];
        if (count > 0)
            categories.push_back(Json{{"name", str(c, "name")}, {"count", count}});
    }
    std::stable_sort(categories.begin(), categories.end(), [](const Json &a, const Json &b) { return a["count"] > b["count"]; });
    Json recent = Json::array();
    for (size_t i = 0; i < published.size() && i < 5; ++i)
        recent.push_back(Json{{"title", str(published[i], "title")}, {"published_at", str(published[i], "publishingDate")}});
    stats["news_posts"] = Json{{"published", int(published.size())}, {"drafts", drafts}};
    stats["previous_period"] = Json{{"count", previous}};
    stats["active_channels"] = int(book.value("categories", Json::array()).size());
    stats["posting_rate"] = std::round(published.size() * 100.0 / days) / 100;
    stats["period_days"] = days;
    stats["categories"] = categories;
    stats["recent_posts"] = recent;
    return stats;
}

std::optional<StandInReply> SampleDashboard::answer(const StandInRequest &request) {
    using namespace sample_dashboard_detail;
    const QString a = request.action;
    static const QStringList rowActions = {"getWhereaboutsStatus", "getFeeDetails", "getDisciplineDetails", "getAttendanceDetails",
                                           "getWhereaboutsDetails", "getMissingAssignments", "getDashboardLearnerDetails"};
    const bool communicationStats = a == QLatin1String("getCommunicationStats") && m_newsOf;
    if (!communicationStats && !m_stats.contains(a.toStdString()) && !rowActions.contains(a))
        return std::nullopt;
    // The school's figures and its learners' rows are its administrators'.
    const QString reader = SampleSupport::sessionUserOf(request, m_userOfToken);
    if (reader.isEmpty())
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
    if (!SampleSupport::holdsAnyRole(m_roleHeld, reader, request.field(QStringLiteral("SID")), {"1"}))
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's administrators can read its dashboard")));
    if (communicationStats)
        return StandInReply::json(ok(communication(request.field(QStringLiteral("date_from")), request.field(QStringLiteral("date_to")))));
    if (m_schoolOf) {
        const auto [learners, teachers] = m_schoolOf();
        countSchool(*learners, teachers);
    }
    nameAsTheyStand(m_stats);
    if (a == QLatin1String("getTermCompletionStatus")) {
        // The terms of the school year the schools are in, as far as it has come: the terms that
        // have ended (complete when every task has its mark, else almost), the term under way in
        // progress, none yet of those to come; a year gone by has had all four. A year before the
        // school's records has none. Their counts are of the tasks set up and the marks held in the
        // year, as the marks pages show them.
        Json stats = m_stats[a.toStdString()];
        const QDate today = SampleSupport::today();
        const int year = SampleSupport::schoolYear(today);
        const QString asked = request.field(QStringLiteral("year")).trimmed();
        const bool gone = !asked.isEmpty() && asked.toInt() < year && !beforeRecords(request);
        // The coming year's learners are the school's a grade up (those in its last grade gone),
        // and its marks are its own (none but those saved for it), not the school year's.
        const bool coming = asked == QString::number(year + 1);
        Json then;
        const Json &classList = gone || coming ? learnersOf(asked.toInt(), then) : m_classList;
        stats["year"] = (asked.isEmpty() ? QString::number(year) : asked).toStdString();
        const Json seeded = stats.value("terms", Json::array());
        Json terms = Json::array();
        const auto shaped = [&seeded](const char *status) {
            for (const Json &t : seeded)
                if (t.value("status", Json("")) == status)
                    return t;
            return Json();
        };
        const Json done = shaped("completed"), almost = shaped("almost_complete"), under = shaped("in_progress");
        static const Json none = Json::array();
        const SampleMarks::Rows heldRows = m_heldMarks ? m_heldMarks(classList, gone || coming ? asked.toInt() : 0) : nullptr;
        const Json &held = heldRows ? *heldRows : none;
        // The teacher of a register class's subject, and each learner's register class.
        std::map<std::pair<std::string, int>, std::string> teacherOf;
        for (const Json &row : m_lessonTeachers ? m_lessonTeachers() : Json::array())
            teacherOf.emplace(std::pair(str(row, "register"), row.value("subject_id", 0)), str(row, "teacher_id"));
        std::map<std::string, std::string> registerOf;
        for (const Json &l : classList)
            registerOf[str(l, "ID")] = str(l, "RegKlas");
        // Term `n`'s tasks of the school's learners and their marks; `status` empty for a term ended.
        const auto counted = [&](Json t, int n, const char *status) {
            std::map<std::string, std::pair<int, int>> subjectsOf; // learner -> subjects complete, with tasks to mark
            std::map<std::string, std::map<std::string, std::pair<int, int>>> byTeacher; // teacher -> subject -> marked, set
            std::set<std::string> subjects;
            int set = 0, marked = 0;
            const bool notStarted = std::string(status) == "not_started";
            for (const Json &row : held) {
                if (QString::fromStdString(str(row, "term")).remove(QStringLiteral("Term")).toInt() != n)
                    continue;
                // A term not started has none of its tasks marked, whatever the last year's held.
                const int tasks = row.value("set", 0), open = notStarted ? tasks : int(row.value("missing", Json::array()).size());
                set += tasks;
                marked += tasks - open;
                subjects.insert(str(row, "subject_name"));
                auto &[complete, incomplete] = subjectsOf[str(row, "learner_id")];
                ++(open > 0 ? incomplete : complete);
                if (const auto it = teacherOf.find({registerOf[str(row, "learner_id")], row.value("subject_id", 0)}); it != teacherOf.end()) {
                    auto &[teacherMarked, teacherSet] = byTeacher[it->second][str(row, "subject_name")];
                    teacherMarked += tasks - open;
                    teacherSet += tasks;
                }
            }
            const auto percent = [](int part, int whole) { return whole > 0 ? std::round(part * 1000.0 / whole) / 10 : 0.0; };
            Json teachers = Json::array();
            for (const auto &[tid, bySubject] : byTeacher) {
                Json rows = Json::array();
                int entered = 0, expected = 0;
                for (const auto &[subject, counts] : bySubject) {
                    rows.push_back(Json{{"subject_name", subject}, {"completion_percentage", percent(counts.first, counts.second)}});
                    entered += counts.first;
                    expected += counts.second;
                }
                const QString name = m_teacherOf ? m_teacherOf(QString::fromStdString(tid)) : QString();
                teachers.push_back(Json{{"teacher_name", name.isEmpty() ? QString::fromStdString(tid) : name},
                                        {"subjects_taught", int(rows.size())},
                                        {"total_marks_entered", entered},
                                        {"total_marks_expected", expected},
                                        {"overall_completion", percent(entered, expected)},
                                        {"subjects", std::move(rows)}});
            }
            Json learners = Json::array();
            for (const Json &l : classList)
                if (const auto it = subjectsOf.find(str(l, "ID")); it != subjectsOf.end() && it->second.second > 0)
                    learners.push_back(Json{{"learner_id", it->first}, {"full_name", str(l, "FullName")}, {"grade", str(l, "Graad")},
                                            {"subjects_completed", it->second.first}, {"subjects_missing", it->second.second}});
            t["term"] = "Term " + std::to_string(n);
            t["status"] = *status ? status : marked == set ? "completed" : "almost_complete";
            t["completion_percentage"] = set > 0 ? std::round(marked * 1000.0 / set) / 10 : 0.0;
            t["total_subjects"] = int(subjects.size());
            t["completed_marks"] = marked;
            t["total_possible_marks"] = set;
            t["learners_with_incomplete_count"] = int(learners.size());
            t["learners_with_incomplete"] = std::move(learners);
            t["teacher_breakdown"] = std::move(teachers);
            return t;
        };
        if (asked == QString::number(year + 1) && today < SampleSupport::termStart(year + 1, 1) && under.is_object()) {
            // In the break before the coming year (the year the dashboard shows from 1 January):
            // its first term, about to begin, with no marks captured yet, so every task set up for
            // it is still to be marked, each by the teacher of its lessons.
            terms.push_back(counted(under, 1, "not_started"));
        } else if (asked.isEmpty() || asked == QString::number(year)) {
            const int ended = SampleSupport::termsEnded(year, today);
            for (int n = 1; n <= 4; ++n) {
                const bool underWay = n == ended + 1 && today >= SampleSupport::termStart(year, n);
                const Json t = n < ended ? done : n == ended ? almost : underWay ? under : Json();
                if (!t.is_object())
                    break;
                terms.push_back(counted(t, n, underWay ? "in_progress" : ""));
            }
        } else if (gone) {
            for (int n = 1; n <= 4; ++n)
                terms.push_back(counted(done.is_object() ? done : almost, n, ""));
        }
        stats["terms"] = std::move(terms);
        return StandInReply::json(ok(stats));
    }
    if (a == QLatin1String("getAcademicStats")) {
        // The marks by term are of the terms the year asked has had so far: all four of a year
        // gone by, the school year's ended ones and the one under way (its marks still coming in,
        // as the seed's last term), none of a year to come. The school year's are made again
        // below from the marks held.
        Json stats = m_stats[a.toStdString()];
        const QDate today = SampleSupport::today();
        const int year = SampleSupport::schoolYear(today);
        const QString asked = request.field(QStringLiteral("year")).trimmed();
        const int askedYear = asked.isEmpty() ? year : asked.toInt();
        const int ended = askedYear < year ? 4 : askedYear == year ? SampleSupport::termsEnded(year, today) : 0;
        const bool underWay = askedYear == year && termsHad(today) > ended;
        const Json seeded = stats.value("marks_by_term", Json::array());
        Json terms = Json::array();
        for (int n = 1; !seeded.empty() && n <= ended + (underWay ? 1 : 0); ++n) {
            const size_t last = seeded.size() - 1;
            Json t = seeded[n > ended ? last : std::min<size_t>(size_t(n - 1), last > 0 ? last - 1 : 0)];
            t["term"] = "Term " + std::to_string(n);
            terms.push_back(std::move(t));
        }
        stats["marks_by_term"] = std::move(terms);
        // A year or term not begun has no marks yet (the marks pages hold none of it): no average,
        // no learner in a band, no row of any list.
        const int termAsked = QString(request.field(QStringLiteral("term"))).remove(QStringLiteral("Term")).trimmed().toInt();
        const int had = ended + (underWay ? 1 : 0);
        // A year before the school's records has none either (it read as the seed's last year).
        if (askedYear > year || askedYear < SampleSupport::firstRecordedYear(today) || (askedYear == year && termAsked > had))
            return StandInReply::json(ok(withoutMarks(std::move(stats))));
        // The figures, of the year or of the term asked, are those of the marks the school holds
        // for the year (its marks pages'), of its learners as they were then.
        Json then;
        stats = heldFigures(std::move(stats), learnersOf(askedYear, then), termAsked, askedYear == year ? had : 4, askedYear);
        return StandInReply::json(ok(stats));
    }
    const QDate today = SampleSupport::today();
    if (a == QLatin1String("getAttendanceStats")) {
        // The figures of the days asked (by default the year so far); without a school day among
        // them there was no roll call.
        const QDate to = dateOr(request.field(QStringLiteral("date_to")), today);
        const QDate from = dateOr(request.field(QStringLiteral("date_from")), QDate(to.year(), 1, 1));
        const Json &stats = m_stats[a.toStdString()];
        return StandInReply::json(ok(schoolDaysIn(from, to, 1).empty() ? withoutRollCall(stats) : withTodaysAbsences(stats, from, to)));
    }
    if (a == QLatin1String("getStaffPerformance")) {
        // A register is taken on school days only: the days with a roll call are at most the
        // school days of the range asked (by default the last 30 days).
        const QDate to = dateOr(request.field(QStringLiteral("date_to")), today);
        const QDate from = dateOr(request.field(QStringLiteral("date_from")), to.addDays(-30));
        Json stats = m_stats[a.toStdString()];
        Json &classes = stats["class_management"];
        if (classes.is_object() && classes.value("days_with_rollcall", Json()).is_number_integer())
            classes["days_with_rollcall"] = std::min<int>(classes["days_with_rollcall"].get<int>(), int(schoolDaysIn(from, to, 400).size()));
        return StandInReply::json(ok(stats));
    }
    if (a == QLatin1String("getTeacherStats")) {
        // The teachers' presence of the days asked: on days the school is closed nobody signs in.
        const QDate to = dateOr(request.field(QStringLiteral("date_to")), today);
        const QDate from = dateOr(request.field(QStringLiteral("date_from")), QDate(to.year(), 1, 1));
        Json stats = m_stats[a.toStdString()];
        if (schoolDaysIn(from, to, 1).empty())
            stats["teacher_attendance"] = Json{{"unique_teachers_present", 0}, {"total_records", 0}};
        return StandInReply::json(ok(stats));
    }
    if (a == QLatin1String("getDisciplineStats") || a == QLatin1String("getDisciplineDetails")) {
        // The incidents of the days asked (all of them when no day is named).
        const QDate to = dateOr(request.field(QStringLiteral("date_to")), QDate());
        const QDate from = dateOr(request.field(QStringLiteral("date_from")), QDate());
        if (a == QLatin1String("getDisciplineStats"))
            return StandInReply::json(ok(disciplineStats(from, to)));
        return StandInReply::json(ok(Json{{"data", disciplineRows(request.field(QStringLiteral("category")).toStdString(), from, to)}}));
    }
    if (m_stats.contains(a.toStdString())) {
        Json stats = m_stats[a.toStdString()];
        if (a == QLatin1String("getStudentStats") && stats.is_object()) { // the figures are "as of now"
            stats["generated_at"] = SampleSupport::now().toStdString();
            stats["average_mark"] = heldAverage(termsHad(SampleSupport::today()));
        }
        return StandInReply::json(ok(stats));
    }
    if (a == QLatin1String("getWhereaboutsStatus")) {
        // The learners of the grade and status asked for, on the day asked; the counts stay the
        // whole school's.
        Json today = whereabouts(dateOr(request.field(QStringLiteral("date")), SampleSupport::today()));
        const std::string grade = request.field(QStringLiteral("grade")).toStdString(),
                          status = request.field(QStringLiteral("status")).toStdString();
        Json kept = Json::array();
        for (const Json &row : today["learners"])
            if ((grade.empty() || str(row, "grade") == grade) && (status.empty() || str(row, "status") == status))
                kept.push_back(row);
        today["learners"] = kept;
        return StandInReply::json(ok(today));
    }
    if (a == QLatin1String("getFeeDetails") || a == QLatin1String("getDisciplineDetails") ||
        a == QLatin1String("getAttendanceDetails")) {
        const QDate to = dateOr(request.field(QStringLiteral("date_to")), today);
        const QDate from = dateOr(request.field(QStringLiteral("date_from")), to.addDays(-7));
        return StandInReply::json(ok(detailRows(a, request.field(QStringLiteral("category")), from, to)));
    }
    if (a == QLatin1String("getWhereaboutsDetails"))
        return StandInReply::json(ok(detailRows(a, request.field(QStringLiteral("status")), today, today)));
    if (a == QLatin1String("getMissingAssignments")) {
        Json reply = m_missingAssignments;
        reply["success"] = true;
        const std::string id = request.field(QStringLiteral("learner_id")).toStdString();
        const int year = SampleSupport::schoolYear(today);
        const QString asked = request.field(QStringLiteral("year")).trimmed();
        const int askedYear = asked.isEmpty() ? year : asked.toInt();
        const int termAsked = QString(request.field(QStringLiteral("term"))).remove(QStringLiteral("Term")).trimmed().toInt();
        Json tasks = Json::array();
        Json classRow;
        for (const Json &l : m_classList)
            if (str(l, "ID") == id)
                classRow = l;
        // The learner's tasks of the terms the year asked has had (of the term asked) without a
        // mark yet, as the marks pages hold them for that year; a mark saved takes its task off.
        // A year before the school's records, or before the learner was at school, has none.
        Json ofYear = Json::array();
        if (askedYear <= year && !beforeRecords(request))
            ofYear = SampleMarks::learnersYearsBack(m_classList, SampleMarks::yearsBack(askedYear),
                                                    [&id](const Json &l) { return str(l, "ID") == id; });
        const int had = termsBegun(askedYear);
        static const Json none = Json::array();
        const SampleMarks::Rows heldRows = m_heldMarks && !ofYear.empty() ? m_heldMarks(ofYear, askedYear) : nullptr;
        const Json &held = heldRows ? *heldRows : none;
        for (const Json &row : held) {
            const int n = QString::fromStdString(str(row, "term")).remove(QStringLiteral("Term")).toInt();
            if (n < 1 || n > had || (termAsked > 0 && n != termAsked))
                continue;
            for (const Json &task : row.value("missing", Json::array()))
                tasks.push_back(Json{{"criterion_id", task.value("criterion_id", Json())},
                                     {"subject_name", row.value("subject_name", Json(""))},
                                     {"description", task.value("description", Json(""))},
                                     {"term", n},
                                     {"criterion_score", task.value("criterion_score", Json())}});
        }
        reply["missing_assignments"] = tasks;
        for (const Json &l : m_learners)
            if (str(l, "id") == id)
                reply["learner"] = Json{{"full_name", fullName(l)}, {"grade", str(l, "grade")}, {"internal_id", id}};
        if (str(reply.value("learner", Json::object()), "internal_id").empty() && classRow.is_object()) // a learner of the class lists
            reply["learner"] = Json{{"full_name", str(classRow, "FullName")}, {"grade", str(classRow, "Graad")}, {"internal_id", id}};
        // In a year gone by, the grade the learner was in then.
        if (!ofYear.empty() && reply.contains("learner"))
            reply["learner"]["grade"] = str(ofYear[0], "Graad");
        if (!reply.contains("learner") || str(reply["learner"], "internal_id").empty())
            return StandInReply::json(Json{{"success", false}, {"error", "Learner not found"}});
        return StandInReply::json(ok(reply));
    }
    if (a == QLatin1String("getDashboardLearnerDetails")) {
        const QString lid = request.field(QStringLiteral("learner_id"));
        const int askedYear = request.field(QStringLiteral("year")).trimmed().toInt();
        Json details = learnerDetails(lid, askedYear);
        if (details.is_null())
            return StandInReply::json(Json{{"success", false}, {"desc", "Learner not found"}, {"data", Json::array()}});
        // A year before the school's records or before the learner was at school, and a year to
        // come (or one after the learner has left), hold no marks of the learner.
        const bool atSchool = !SampleMarks::learnersYearsBack(m_classList, SampleMarks::yearsBack(askedYear), [&lid](const Json &l) {
                                   return str(l, "ID") == lid.toStdString();
                               }).empty();
        if ((beforeRecords(request) || (!atSchool && SampleMarks::yearsBack(askedYear) != 0) || termsBegun(askedYear) == 0) && details.contains("academic_performance"))
            details["academic_performance"] = withoutMarks(details["academic_performance"]);
        return StandInReply::json(ok(details));
    }
    return std::nullopt;
}
