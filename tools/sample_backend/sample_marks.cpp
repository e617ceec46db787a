#include "sample_marks.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_marks_detail {
using SampleSupport::ok;
using SampleSupport::refused;
using SampleSupport::text;
Json done(const QString &desc) { return Json{{"success", true}, {"code", 200}, {"desc", desc}, {"data", Json::array()}}; }
// A made-up mark the same every run: mostly 45 % to 95 % of the maximum, moved by up to 20 points
// by the learner's own level (over many subjects a learner's marks would otherwise all average
// about 70 %, and no learner would be at risk or failing), now and then absent or blank.
QString seeded(int id, const QString &key, int maximum, bool absentAllowed) {
    const uint h = qHash(key) ^ uint(id * 2654435761u);
    if (h % 17 == 0)
        return {};
    if (absentAllowed && h % 23 == 0)
        return QStringLiteral("-1");
    const int level = int(qHash(QStringLiteral("level ") + key) % 41) - 20;
    return QString::number(maximum * std::clamp(45 + int(h % 51) + level, 20, 100) / 100);
}
// The text of a record's field, empty when it has none.
QString textAt(const Json &record, const char *key) {
    const auto it = record.find(key);
    return it == record.end() ? QString() : text(*it);
}
// The key a learner's marks are filed under, by the learner's record (see SampleMarks::markKey).
QString markKeyOf(const Json &learner, const QString &lid) {
    const QString sams = textAt(learner, "SamsNr");
    if (!sams.isEmpty() && sams != QLatin1String("0"))
        return sams;
    const QString admission = textAt(learner, "Toelatingsnommer");
    return admission.isEmpty() ? lid : admission;
}
// A list, or an empty one for anything else.
const Json &listOr(const Json &v) {
    static const Json none = Json::array();
    return v.is_array() ? v : none;
}
// The school a custom subject was added at (never sent): it is that school's alone.
constexpr const char *kCustomSchool = "_school";
bool ownedBy(const Json &subject, const QString &sid) {
    return !subject.contains(kCustomSchool) || (!sid.trimmed().isEmpty() && text(subject[kCustomSchool]) == sid.trimmed());
}
// The school's marks settings, subjects and tasks, as its marks pages read them.
const QStringList &schoolLists() {
    static const QStringList list = {"getSchoolMarksConfig", "getSubjectsFromKlas", "getSubjectsPerSchool", "getSubjectCriteriaV2"};
    return list;
}
// The writes that change the marks set-up: subjects offered and linked to classes, tasks and sub-tasks.
const QStringList &setupWrites() {
    static const QStringList list = {"addCustomSubject",         "deleteCustomSubject",          "addSubjectToVak",
                                     "addSubjectCriterion",      "updateSubjectCriterion",       "deleteSubjectCriterion",
                                     "addSubjectCriteriaActivity", "updateSubjectCriteriaActivity", "deleteSubjectCriteriaActivity"};
    return list;
}
} // namespace sample_marks_detail

bool SampleMarks::load(const QString &fixturesDir, QString *error) {
    QFile f(QDir(fixturesDir).filePath(QStringLiteral("marks/marks.json")));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read ") + f.fileName();
        return false;
    }
    const auto seed = tryParseJson(f.readAll());
    if (!seed || !seed->is_object()) {
        *error = QStringLiteral("Not JSON: ") + f.fileName();
        return false;
    }
    m_config = seed->value("config", Json::object());
    m_subjects = seed->value("subjects", Json::array());
    const Json classSubjects = seed->value("classSubjects", Json::object());
    for (const auto &[klas, ids] : classSubjects.items())
        for (const Json &id : ids)
            m_classSubjects[QString::fromStdString(klas)] << id.get<int>();
    m_criteria = seed->value("criteria", Json::array());
    for (const Json &id : seed->value("markedCriteria", Json::array()))
        m_markedCriteria << id.get<int>();
    for (const Json &id : seed->value("markedActivities", Json::array()))
        m_markedActivities << id.get<int>();
    // A subject of the grades given that is linked to a class but has no task of its own gets the
    // standard tasks in each term, marked as the seed's marked tasks are.
    const Json standard = seed->value("standardTasks", Json::object());
    QSet<int> grades;
    for (const Json &g : standard.value("grades", Json::array()))
        grades.insert(g.get<int>());
    QSet<int> linked;
    for (const QList<int> &ids : std::as_const(m_classSubjects))
        for (int id : ids)
            linked.insert(id);
    for (const Json &subject : m_subjects) {
        const int grade = subject.value("SubjectGrade", -1), subjectId = subject.value("Subject_ID", -1);
        if (!linked.contains(subject.value("Id", 0)) || !grades.contains(grade))
            continue;
        const bool own = std::any_of(m_criteria.begin(), m_criteria.end(), [&](const Json &c) {
            return c.value("SubjectId", 0) == subjectId && c.value("Grade", 0) == grade;
        });
        for (int term = 1; !own && term <= 4; ++term)
            for (const Json &task : standard.value("tasks", Json::array())) {
                const int id = m_nextId++;
                m_criteria.push_back(Json{{"id", id}, {"CriterionId", id}, {"SubjectId", subjectId}, {"Grade", grade},
                                          {"Term", "Term" + std::to_string(term)}, {"Description", task.value("Description", Json(""))},
                                          {"Weighting", task.value("Weighting", Json(100))},
                                          {"CriterionScore", task.value("CriterionScore", Json(100))}});
                m_markedCriteria << id;
            }
    }
    return true;
}

const SampleMarks::Held &SampleMarks::held() const {
    using sample_marks_detail::text;
    const QDate today = SampleSupport::today();
    if (m_held.version == m_version && m_held.day == today)
        return m_held;
    m_held = Held();
    m_held.version = m_version;
    m_held.day = today;
    // A made-up mark is of a term of the school year that has begun: a term still to come has
    // only the marks saved for it in the run.
    const auto begun = [&today](const Json &c) {
        const int term = text(c.value("Term", Json())).remove(QStringLiteral("Term")).toInt();
        const QDate start = SampleSupport::termStart(SampleSupport::schoolYear(today), term);
        return !start.isValid() || start <= today;
    };
    const QSet<int> marked(m_markedCriteria.cbegin(), m_markedCriteria.cend());
    const QSet<int> markedActivities(m_markedActivities.cbegin(), m_markedActivities.cend());
    for (int i = 0; i < int(m_criteria.size()); ++i) {
        const Json &c = m_criteria[size_t(i)];
        const int id = c.value("CriterionId", 0);
        // The last row of a task (or sub-task) tells, as its marks page lists them.
        m_held.tasks[id] = TaskFacts{c.value("CriterionScore", 100), begun(c), marked.contains(id)};
        if (c.contains("ActivityID")) {
            const int activity = c.value("ActivityID", 0);
            m_held.activities[activity] =
                TaskFacts{text(c.value("RawMark", Json("100"))).toInt(), begun(c), markedActivities.contains(activity)};
        }
        m_held.criteria.push_back(Criterion{c.value("CriterionId", 0), text(c.value("SubjectId", Json())).toInt(),
                                            text(c.value("Term", Json())), text(c.value("Description", Json())).toStdString(),
                                            c.value("CriterionScore", Json(0)), c.value("Weighting", Json(0)),
                                            text(c.value("CriterionScore", Json())).toDouble(),
                                            std::max(0.0, text(c.value("Weighting", Json())).toDouble())});
        m_held.ofGrade[text(c.value("Grade", Json())).toInt()] << i;
    }
    for (int i = 0; i < int(m_subjects.size()); ++i)
        m_held.subjectsById[m_subjects[size_t(i)].value("Id", 0)] << i;
    return m_held;
}

std::optional<StandInReply> SampleMarks::answer(const StandInRequest &r) {
    static const QStringList actions = {
        "getSchoolMarksConfig", "getSubjectsFromKlas", "getSubjectsPerSchool", "addCustomSubject", "deleteCustomSubject",
        "addSubjectToVak", "getSubjectCriteriaV2", "addSubjectCriterion", "updateSubjectCriterion", "deleteSubjectCriterion",
        "addSubjectCriteriaActivity", "updateSubjectCriteriaActivity", "deleteSubjectCriteriaActivity", "getMarks",
        "getMarksAssignments", "addMarks", "addMarksAssignment"};
    if (m_subjects.empty() || !actions.contains(r.action))
        return std::nullopt;
    if (sample_marks_detail::schoolLists().contains(r.action)) {
        // The school's marks settings, subjects and tasks are read by its members, in a session.
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        if (!SampleSupport::belongsTo(m_roleHeld, user, r.field(QStringLiteral("SID")).trimmed()))
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's members can read its subjects")));
    }
    return reply(r);
}

std::optional<Json> SampleMarks::schoolRead(const QString &action, const QList<QPair<QString, QString>> &fields) {
    if (m_subjects.empty() || !sample_marks_detail::schoolLists().contains(action))
        return std::nullopt;
    StandInRequest read;
    read.action = action;
    read.fields = fields;
    const std::optional<Json> body = tryParseJson(reply(read).body);
    return body && body->is_object() ? body->value("data", Json()) : Json();
}

StandInReply SampleMarks::reply(const StandInRequest &r) {
    using namespace sample_marks_detail;
    const QString a = r.action;
    if (!a.startsWith(QLatin1String("get")))
        ++m_version; // a write may change the set-up or the marks the held marks are made of
    auto field = [&r](const char *name) { return r.field(QString::fromLatin1(name)); };
    auto json = [](const Json &body) { return StandInReply::json(body); };
    if (a == "getMarks" || a == "getMarksAssignments" || a == "addMarks" || a == "addMarksAssignment") {
        // Learners' marks are read and captured by the school's administrators and teachers.
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return json(refused(QStringLiteral("Please sign in again")));
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, field("SID"), {"1", "2"}))
            return json(refused(a.startsWith(QLatin1String("get")) ? QStringLiteral("Only the school's administrators and teachers can read marks")
                                                                   : QStringLiteral("Only the school's administrators and teachers can save marks")));
    }
    if (setupWrites().contains(a)) {
        // The school's subjects, tasks and sub-tasks are set up by its administrators and teachers.
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return json(refused(QStringLiteral("Please sign in again")));
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, field("SID"), {"1", "2"}))
            return json(refused(QStringLiteral("Only the school's administrators and teachers can set up its marks")));
    }
    if (a == "getSchoolMarksConfig")
        return json(ok(m_config));
    if (a == "getSubjectsFromKlas") {
        Json out = Json::array();
        for (const Json &s : m_subjects)
            if (m_classSubjects.value(field("KlasID")).contains(s.value("Id", 0))) {
                Json row = s;
                row.erase(kCustomSchool);
                out.push_back(row);
            }
        return json(Json{{"success", true}, {"code", 200}, {"autoDetected", false}, {"data", out}});
    }
    if (a == "getSubjectsPerSchool") {
        const QString label = field("Grade");
        const int grade = label == QLatin1String("Grade R") ? 0 : label.mid(6).toInt();
        const bool all = field("ShowAll") == QLatin1String("1");
        Json out = Json::array();
        for (const Json &s : m_subjects)
            if (s.value("SubjectGrade", -1) == grade && (all || s.value("Selected", 0) == 1) && ownedBy(s, field("SID"))) {
                Json row = s;
                row.erase(kCustomSchool);
                out.push_back(row);
            }
        return json(ok(out));
    }
    if (a == "addCustomSubject") {
        const QString name = field("Name").trimmed();
        if (name.isEmpty())
            return json(refused(QStringLiteral("A subject needs a name")));
        if (field("SID").trimmed().isEmpty())
            return json(refused(QStringLiteral("School ID is required")));
        for (const Json &s : m_subjects)
            if (ownedBy(s, field("SID")) && text(s.value("Name", Json())).compare(name, Qt::CaseInsensitive) == 0 &&
                text(s.value("SubjectGrade", Json())) == field("Grade"))
                return json(refused(QStringLiteral("This grade already has that subject")));
        const int id = m_nextId++;
        m_subjects.push_back(Json{{"Id", id}, {"Subject_ID", id}, {"Name", name}, {"Selected", 1},
                                  {"SubjectGrade", field("Grade").toInt()}, {"IsCustom", 1},
                                  {kCustomSchool, field("SID").trimmed().toStdString()}});
        return json(done(QStringLiteral("Subject added")));
    }
    if (a == "deleteCustomSubject") {
        for (auto it = m_subjects.begin(); it != m_subjects.end(); ++it)
            if (text((*it).value("Subject_ID", Json())) == field("SubjectId") && (*it).value("IsCustom", 0) == 1 &&
                ownedBy(*it, field("SID"))) {
                m_subjects.erase(it);
                return json(done(QStringLiteral("Subject deleted")));
            }
        return json(refused(QStringLiteral("Only custom subjects can be deleted")));
    }
    if (a == "addSubjectToVak") {
        QList<int> ids;
        for (const QString &id : field("SubjectIDs").split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << id.toInt();
        m_classSubjects[field("VakID")] = ids;
        return json(done(QStringLiteral("Subjects linked")));
    }
    if (a == "getSubjectCriteriaV2") {
        // A year gone by or to come has the tasks of the year under way under its own ids; a year
        // before the school's records has none.
        const int asked = field("DataYear").trimmed().toInt();
        const int band = yearBand(asked);
        Json out = Json::array();
        for (const Json &c : m_criteria)
            if (text(c.value("SubjectId", Json())) == field("SubjectID") && text(c.value("Grade", Json())) == field("Grade") &&
                c.value("Term", Json("")) == field("Term").toStdString() &&
                !(asked > 0 && asked < SampleSupport::firstRecordedYear(SampleSupport::today()))) {
                Json row = c;
                for (const char *key : {"id", "CriterionId", "ActivityID"})
                    if (band > 0 && row.contains(key))
                        row[key] = idInYear(text(row[key]).toInt(), band);
                row["DataYear"] = field("DataYear");
                out.push_back(row);
            }
        return json(ok(out));
    }
    if (a == "addSubjectCriterion") {
        const int id = m_nextId++;
        bool number = false;
        const double weighting = field("Weighting").toDouble(&number);
        m_criteria.push_back(Json{{"id", id},
                                  {"CriterionId", id},
                                  {"SubjectId", field("SubjectId").toInt()},
                                  {"Grade", field("Grade").toInt()},
                                  {"Term", field("Term")},
                                  {"Description", field("Description")},
                                  {"Weighting", number ? weighting : 0.0},
                                  {"CriterionScore", field("CriterionScore").toInt()}});
        return json(done(QStringLiteral("Criterion added")));
    }
    if (a == "updateSubjectCriterion" || a == "deleteSubjectCriterion") {
        int criterion = 0;
        for (const Json &c : m_criteria)
            if (text(c.value("id", Json())) == field("id"))
                criterion = c.value("CriterionId", 0);
        if (!criterion)
            return json(Json{{"success", false}, {"code", 404}, {"desc", "No such criterion"}, {"error", "No such criterion"}});
        for (auto it = m_criteria.begin(); it != m_criteria.end();) {
            if ((*it).value("CriterionId", 0) != criterion) {
                ++it;
                continue;
            }
            if (a == "deleteSubjectCriterion") {
                it = m_criteria.erase(it);
                continue;
            }
            (*it)["Description"] = field("Description");
            (*it)["Weighting"] = field("Weighting").toDouble();
            (*it)["CriterionScore"] = field("CriterionScore").toInt();
            ++it;
        }
        return json(done(a == "deleteSubjectCriterion" ? QStringLiteral("Criterion deleted") : QStringLiteral("Criterion updated")));
    }
    if (a == "addSubjectCriteriaActivity") {
        const int criterion = field("CriterionId").toInt();
        Json *first = nullptr;
        for (Json &c : m_criteria)
            if (c.value("CriterionId", 0) == criterion) {
                first = &c;
                break;
            }
        if (!first)
            return json(refused(QStringLiteral("No such criterion")));
        Json row = *first;
        row["id"] = m_nextId++;
        row["Activity"] = field("Activity");
        row["RawMark"] = field("RawMark");
        if (r.hasField(QStringLiteral("Weight")))
            row["Weight"] = field("Weight");
        else
            row.erase("Weight");
        row["ActivityID"] = m_nextId++;
        if (!first->contains("ActivityID")) // the criterion had no sub-tasks: its row becomes the first
            *first = row;
        else
            m_criteria.push_back(row);
        return json(done(QStringLiteral("Subtask added")));
    }
    if (a == "updateSubjectCriteriaActivity" || a == "deleteSubjectCriteriaActivity") {
        for (auto it = m_criteria.begin(); it != m_criteria.end(); ++it)
            if (text((*it).value("ActivityID", Json())) == field("ActivityID")) {
                if (a == "deleteSubjectCriteriaActivity") {
                    // The task's last sub-task leaves the task itself, without sub-tasks, as it was
                    // before its first one was added; an earlier one takes only its own row.
                    const Json criterion = (*it).value("CriterionId", Json());
                    const auto rows = std::count_if(m_criteria.begin(), m_criteria.end(),
                                                    [&criterion](const Json &c) { return c.value("CriterionId", Json()) == criterion; });
                    if (rows > 1) {
                        m_criteria.erase(it);
                    } else {
                        for (const char *key : {"Activity", "RawMark", "Weight", "ActivityID"})
                            (*it).erase(key);
                    }
                    return json(done(QStringLiteral("Subtask deleted")));
                }
                (*it)["Activity"] = field("Activity");
                (*it)["RawMark"] = field("RawMark");
                if (r.hasField(QStringLiteral("Weight")))
                    (*it)["Weight"] = field("Weight");
                return json(done(QStringLiteral("Subtask updated")));
            }
        return json(Json{{"success", false}, {"code", 404}, {"desc", "No such subtask"}, {"error", "No such subtask"}});
    }
    if (a == "getMarks") {
        const int criterion = field("criteriaID").toInt();
        const QString ofYear = QString::number(yearOfId(criterion));
        Json out = Json::array();
        const MarkKeys keys = markKeysAt(field("SID"));
        for (const QString &lid : field("LIDs").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = keys.of(lid);
            const QString mark = markNow(false, criterion, key);
            if (!mark.isEmpty())
                out.push_back(Json{{"LearnerId", key}, {"CriterionId", QString::number(criterion)}, {"Mark", mark}, {"Datayear", ofYear}});
        }
        return json(ok(out));
    }
    if (a == "getMarksAssignments") {
        const int activity = field("activityID").toInt();
        int criterion = 0;
        for (const Json &c : m_criteria)
            if (c.value("ActivityID", 0) == activity % kYearIds)
                criterion = idInYear(c.value("CriterionId", 0), activity / kYearIds);
        const QString ofYear = QString::number(yearOfId(activity));
        Json out = Json::array();
        int n = 1;
        for (const QString &key : field("samsNrs").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString mark = markNow(true, activity, key);
            if (!mark.isEmpty())
                out.push_back(Json{{"id", QString::number(n++)}, {"ActivityID", QString::number(activity)}, {"LearnerID", key},
                                   {"CriterionID", QString::number(criterion)}, {"RawMark", mark}, {"Datayear", ofYear},
                                   {"Status", "1"}, {"RecID", ""}, {"SID", field("SID")}});
        }
        return json(ok(out));
    }
    if (a == "addMarks" || a == "addMarksAssignment") {
        const auto data = tryParseJson(field("dataString").toUtf8());
        if (!data || !data->is_object())
            return json(refused(QStringLiteral("The marks could not be read")));
        const bool activity = a == "addMarksAssignment";
        // Marks are kept only for a task (or sub-task) the school has, of a year it has records
        // of: one for any other id is refused whole, and nothing of it is saved.
        for (const auto &[term, byId] : data->items()) {
            const QString unknown = unknownTask(activity, byId);
            if (!unknown.isEmpty())
                return json(refused((activity ? QStringLiteral("No such subtask: ") : QStringLiteral("No such task: ")) + unknown));
        }
        auto &store = activity ? m_subMarks : m_marks;
        Json changes = Json::array();
        int count = 0;
        for (const auto &[term, byId] : data->items())
            for (const auto &[id, byLearner] : byId.items())
                for (const auto &[key, mark] : byLearner.items()) {
                    QString value = text(mark);
                    // A sub-task's absent is kept as -1, which the page shows as "A"; a task's
                    // mark is kept as typed and shown as it came, so "A" stays "A".
                    if (a == "addMarksAssignment" && value.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
                        value = QStringLiteral("-1");
                    // The first marks page sends a task's marks by learner ID, the capture page by
                    // mark key: both are filed under the learner's mark key, which the reads use.
                    QString learner = QString::fromStdString(key);
                    if (!activity && m_records && m_records(field("SID"), learner))
                        learner = markKey(field("SID"), learner);
                    const int item = QString::fromStdString(id).toInt();
                    if (markNow(activity, item, learner) != value)
                        changes.push_back(changeOf(activity, item, learner, value));
                    store.insert(QString::fromStdString(id) + QLatin1Char('_') + learner, value);
                    ++count;
                }
        if (m_changed && !changes.empty())
            m_changed(r, changes);
        return json(done(QString::number(count) + QStringLiteral(" marks saved")));
    }
    return json(refused(QStringLiteral("Unknown action")));
}

// The first id of `byId` (task or sub-task ids, as a marks save sends them) that names none the
// school has; empty when all do. A task's id of another year is that of its year's band.
QString SampleMarks::unknownTask(bool activity, const Json &byId) const {
    using sample_marks_detail::text;
    if (!byId.is_object())
        return QStringLiteral("?");
    const int first = SampleSupport::firstRecordedYear(SampleSupport::today());
    for (const auto &[key, marks] : byId.items()) {
        bool number = false;
        const QString id = QString::fromStdString(key);
        const qlonglong value = id.trimmed().toLongLong(&number);
        const bool banded = number && value > 0 && value < qlonglong(2 * kAheadBand) * kYearIds;
        const int own = banded ? int(value % kYearIds) : 0;
        const bool known = own > 0 && yearOfId(int(value)) >= first &&
                           std::any_of(m_criteria.begin(), m_criteria.end(), [&](const Json &c) {
                               return text(c.value(activity ? "ActivityID" : "CriterionId", Json())).toInt() == own;
                           });
        if (!known || !marks.is_object())
            return id;
    }
    return {};
}

// The key a learner's marks are filed under, as the pages send it: the SA-SAMS number when it is
// there and not "0", else the admission number, else the ID. A learner of no known record (a call
// without its school) is taken for one of the sample classroom's, whose number is 880000 + ID.
QString SampleMarks::markKey(const QString &sid, const QString &lid) const {
    const Json *learner = m_records ? m_records(sid, lid) : nullptr;
    if (!learner || !learner->is_object())
        return QString::number(880000 + lid.toInt());
    return sample_marks_detail::markKeyOf(*learner, lid);
}

SampleMarks::MarkKeys SampleMarks::markKeysAt(const QString &sid) const {
    using namespace sample_marks_detail;
    // As a learner's record is found (SampleSupport::textIs): the first of the school's learners
    // whose ID reads as the one asked.
    MarkKeys keys;
    if (!m_learners)
        return keys;
    for (const Json &l : listOr(m_learners(sid)))
        if (l.is_object()) {
            const auto id = l.find("ID");
            keys.byId.emplace(id == l.end() || id->is_null() ? std::string() : id->is_string() ? id->get<std::string>() : id->dump(), &l);
        }
    return keys;
}

QString SampleMarks::MarkKeys::of(const QString &lid) const {
    const auto it = byId.find(lid.toStdString());
    return it != byId.end() ? sample_marks_detail::markKeyOf(*it->second, lid) : QString::number(880000 + lid.toInt());
}

int SampleMarks::yearsBack(int year) {
    return year > 0 ? SampleSupport::schoolYear(SampleSupport::today()) - year : 0;
}

int SampleMarks::yearBand(int year) {
    if (year <= 0)
        return 0;
    // Years further off than a band's reach share its last band (a year that far back is before
    // the school's records, with no tasks), so an id never runs past the bands.
    const int from = SampleSupport::schoolYear(SampleSupport::today());
    if (year > from)
        return kAheadBand + std::min(year - from, kAheadBand - 1);
    return std::min(from - year, kAheadBand - 1);
}

int SampleMarks::yearOfId(int id) {
    const int band = id / kYearIds, from = SampleSupport::schoolYear(SampleSupport::today());
    return band >= kAheadBand ? from + band - kAheadBand : from - band;
}

Json SampleMarks::learnersYearsBack(const Json &learners, int back) {
    if (back == 0 || !learners.is_array())
        return learners;
    return learnersYearsBack(learners, back, [](const Json &) { return true; });
}

Json SampleMarks::learnersYearsBack(const Json &learners, int back, const std::function<bool(const Json &)> &which) {
    using sample_marks_detail::text;
    Json out = Json::array();
    if (!learners.is_array())
        return out;
    // The school's first grade is the lowest its learners are in now: a learner below it then was
    // at another school (a high school's Grade 8 learner was at a primary school the year before).
    // Its last grade is the highest they are in now: a learner above it then has left the school
    // (a Grade 12 learner has finished, a primary school's Grade 7 learner gone on to a high school).
    // A learner's register class then is the one of the same letter in that grade; where the
    // school has none such (8B's learners a year on, with no 9B), the grade's first one.
    int first = 1 << 30, last = 0;
    QSet<QString> registers;
    QHash<int, QString> firstRegisterOf; // grade -> its first register class, in the list's order
    if (back != 0)
        for (const Json &l : learners) {
            const int grade = text(l.value("Graad", Json())).toInt();
            first = std::min(first, grade);
            last = std::max(last, grade);
            const QString reg = text(l.value("RegKlas", Json()));
            registers.insert(reg);
            if (!firstRegisterOf.contains(grade))
                firstRegisterOf.insert(grade, reg);
        }
    for (const Json &l : learners) {
        if (!which(l))
            continue;
        if (back == 0) {
            out.push_back(l);
            continue;
        }
        const int grade = text(l.value("Graad", Json())).toInt() - back;
        if (grade < std::max(1, first) || grade > std::min(12, last))
            continue;
        Json then = l;
        then["Graad"] = QString::number(grade).toStdString();
        const QString reg = text(l.value("RegKlas", Json()));
        qsizetype digits = 0;
        while (digits < reg.size() && reg[digits].isDigit())
            ++digits;
        if (digits > 0) {
            const QString named = QString::number(reg.left(digits).toInt() - back) + reg.mid(digits);
            then["RegKlas"] = (registers.contains(named) ? named : firstRegisterOf.value(grade, named)).toStdString();
        }
        out.push_back(std::move(then));
    }
    return out;
}

const Json &SampleMarks::learnersThen(const Json &learners, int back, Json &then) {
    if (back == 0 || !learners.is_array())
        return learners;
    then = learnersYearsBack(learners, back);
    return then;
}

SampleMarks::Rows SampleMarks::heldMarks(const QString &sid, const Json &learners, int year) const {
    using sample_marks_detail::listOr;
    using sample_marks_detail::ownedBy;
    using sample_marks_detail::text;
    const int band = yearBand(year);
    const Held &h = held();
    // The subjects (Subject_ID) of a grade linked to a register class or to a subject class of it;
    // without the school's classes, nothing: every subject of the grade counts.
    static const Json noClasses;
    const Json &classes = m_classes ? m_classes(sid) : noClasses;
    struct Subjects {
        std::optional<QSet<int>> of;
        QString listed; // the same, as a list asked before is kept by
    };
    QHash<QString, Subjects> subjectsOf; // register class and grade -> its subjects
    const auto subjects = [&](const QString &reg, int grade) -> const Subjects & {
        const QString key = reg + QLatin1Char('|') + QString::number(grade);
        if (const auto it = subjectsOf.constFind(key); it != subjectsOf.cend())
            return *it;
        Subjects found;
        if (m_classes) {
            found.of.emplace();
            for (const Json &c : listOr(classes)) {
                const bool isRegister = text(c.value("RegKlas", Json())) == QLatin1String("1");
                if (reg.isEmpty() || text(c.value(isRegister ? "VakPrefix" : "Register", Json())).trimmed() != reg)
                    continue;
                for (int id : m_classSubjects.value(text(c.value("ID", Json()))))
                    for (int i : h.subjectsById.value(id)) {
                        const Json &s = m_subjects[size_t(i)];
                        if (s.value("SubjectGrade", -1) == grade && ownedBy(s, sid))
                            found.of->insert(s.value("Subject_ID", -1));
                    }
            }
            QList<int> ids(found.of->cbegin(), found.of->cend());
            std::sort(ids.begin(), ids.end());
            for (int id : ids)
                found.listed += QLatin1Char(' ') + QString::number(id);
        }
        return *subjectsOf.insert(key, found);
    };
    // The rows of a list asked before (the dashboard asks for the whole school's often) are kept
    // as they were made, for the same year, learners, mark keys, grades and subjects: the school's
    // classes, which a class write changes without a change to the marks, give the subjects.
    const MarkKeys keys = markKeysAt(sid);
    QStringList keyOf; // each learner's mark key, in the list's order
    QString asked = sid + QLatin1Char('@') + QString::number(band);
    for (const Json &l : listOr(learners)) {
        const QString lid = text(l.value("ID", Json())), grade = text(l.value("Graad", Json()));
        keyOf << keys.of(lid);
        asked += QLatin1Char('|') + lid + QLatin1Char(',') + keyOf.last() + QLatin1Char(',') + grade + QLatin1Char(',') +
                 subjects(text(l.value("RegKlas", Json())).trimmed(), grade.toInt()).listed;
    }
    if (const auto it = h.listOf.constFind(asked); it != h.listOf.cend())
        return *it;
    auto rows = std::make_shared<Json>(Json::array());
    qsizetype at = 0;
    for (const Json &l : listOr(learners)) {
        const QString &key = keyOf[at++];
        const QString lid = text(l.value("ID", Json()));
        if (lid.trimmed().isEmpty())
            continue;
        const int grade = text(l.value("Graad", Json())).toInt();
        for (const Json &row : heldRowsOf(sid, lid, key, grade, subjects(text(l.value("RegKlas", Json())).trimmed(), grade).of, band))
            rows->push_back(row);
    }
    m_held.listOf.insert(asked, rows);
    return rows;
}

QString SampleMarks::subjectName(const QString &sid, int subject, int grade) const {
    using sample_marks_detail::ownedBy;
    using sample_marks_detail::text;
    const QString asked = sid + QLatin1Char('|') + QString::number(subject) + QLatin1Char('|') + QString::number(grade);
    if (const auto it = m_held.subjectNames.constFind(asked); it != m_held.subjectNames.cend())
        return *it;
    QString name, otherwise;
    for (const Json &s : m_subjects)
        if (s.value("Subject_ID", -1) == subject && ownedBy(s, sid))
            (s.value("SubjectGrade", -1) == grade ? name : otherwise) = text(s.value("Name", Json()));
    if (name.isEmpty())
        name = otherwise;
    m_held.subjectNames.insert(asked, name);
    return name;
}

// One learner's rows of heldMarks, made once for what they depend on: the year, the learner's mark
// key, grade and subjects, the set-up, the marks and the day.
const Json &SampleMarks::heldRowsOf(const QString &sid, const QString &lid, const QString &key, int grade,
                                    const std::optional<QSet<int>> &subjectsOf, int band) const {
    const Held &h = held();
    const bool byClass = subjectsOf.has_value();
    QList<int> subjects = byClass ? QList<int>(subjectsOf->cbegin(), subjectsOf->cend()) : QList<int>();
    std::sort(subjects.begin(), subjects.end());
    QString cacheKey = sid + QLatin1Char('@') + QString::number(band) + QLatin1Char('|') + lid + QLatin1Char('|') + key +
                       QLatin1Char('|') + QString::number(grade) + (byClass ? QStringLiteral("|c") : QStringLiteral("|g"));
    for (int id : subjects)
        cacheKey += QLatin1Char(',') + QString::number(id);
    if (const auto it = h.rowsOf.constFind(cacheKey); it != h.rowsOf.cend())
        return *it;
    struct Sum {
        double weighted = 0, weights = 0;
        int tasks = 0, set = 0;
        Json missing = Json::array(), marked = Json::array();
    };
    QMap<std::pair<int, QString>, Sum> sumOf; // subject and term -> its weighted marks
    QSet<int> counted; // a task with sub-tasks has a row for each: its mark counts once
    for (int i : h.ofGrade.value(grade)) {
        const Criterion &c = h.criteria[size_t(i)];
        if ((byClass && !subjectsOf->contains(c.subject)) || counted.contains(c.id))
            continue;
        counted.insert(c.id);
        const int id = idInYear(c.id, band);
        bool number = false;
        const QString given = markNow(h, false, id, key);
        const double mark = given.toDouble(&number);
        const double score = c.scoreValue;
        Sum &sum = sumOf[{c.subject, c.term}];
        ++sum.set;
        // Built key by key: a braced list makes a pair of each first, for every task of every learner.
        Json task = Json::object();
        task["criterion_id"] = id;
        task["description"] = c.description;
        task["criterion_score"] = c.score;
        if (given.trimmed().isEmpty()) // still to be marked; an absent learner's task is done
            sum.missing.push_back(task);
        if (!number || mark < 0 || score <= 0) // no mark, absent or blank
            continue;
        const double weight = c.weightValue;
        task["mark"] = mark;
        task["weighting"] = c.weighting;
        sum.marked.push_back(std::move(task));
        sum.weighted += (weight > 0 ? weight : 1.0) * std::min(mark, score) / score * 100.0;
        sum.weights += weight > 0 ? weight : 1.0;
        ++sum.tasks;
    }
    Json rows = Json::array();
    for (auto it = sumOf.begin(); it != sumOf.end(); ++it) {
        Json row = Json::object();
        row["learner_id"] = lid.toStdString();
        row["subject_id"] = it.key().first;
        row["subject_name"] = subjectName(sid, it.key().first, grade).toStdString();
        row["term"] = it.key().second.toStdString();
        row["percent"] = it->weights > 0 ? it->weighted / it->weights : 0.0;
        row["tasks"] = it->tasks;
        row["set"] = it->set;
        row["missing"] = std::move(it->missing);
        row["marked"] = std::move(it->marked);
        rows.push_back(std::move(row));
    }
    return *m_held.rowsOf.emplace(cacheKey, std::move(rows));
}

Json SampleMarks::taskFigures(const QString &sid, int subjectId, int grade, const QString &term, const QStringList &learners, int year) const {
    using sample_marks_detail::text;
    const int band = yearBand(year);
    QSet<int> tasks;
    int activities = 0;
    for (int i : held().ofGrade.value(grade)) {
        const Json &c = m_criteria[size_t(i)];
        if (text(c.value("SubjectId", Json())).toInt() != subjectId || text(c.value("Term", Json())) != term)
            continue;
        tasks.insert(idInYear(c.value("CriterionId", 0), band));
        activities += c.contains("ActivityID") ? 1 : 0;
    }
    int withMarks = 0, entered = 0;
    const MarkKeys keys = markKeysAt(sid);
    for (const QString &lid : learners) {
        const QString key = keys.of(lid);
        int own = 0;
        for (int id : tasks)
            own += markNow(false, id, key).isEmpty() ? 0 : 1;
        entered += own;
        withMarks += own > 0 ? 1 : 0;
    }
    return Json{{"criteriaCount", int(tasks.size())}, {"activityCount", activities}, {"learnersWithMarks", withMarks}, {"totalMarksEntered", entered}};
}

Json SampleMarks::tasksOf(int subjectId, int grade, int term) const {
    using sample_marks_detail::text;
    const QString termName = QStringLiteral("Term") + QString::number(term);
    Json out = Json::array();
    QSet<int> seen;
    for (const Json &c : m_criteria) {
        if (text(c.value("SubjectId", Json())).toInt() != subjectId || text(c.value("Grade", Json())).toInt() != grade ||
            text(c.value("Term", Json())) != termName)
            continue;
        const int id = c.value("CriterionId", 0);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        out.push_back(Json{{"description", c.value("Description", Json(""))},
                           {"criterionScore", text(c.value("CriterionScore", Json())).toInt()}});
    }
    return out;
}

Json SampleMarks::markList(const QString &sid, int subjectId, int grade, const QStringList &learners, int year) const {
    using sample_marks_detail::text;
    const QDate today = SampleSupport::today();
    Json columns = Json::array(), rows = Json::array();
    if (year > 0 && year < SampleSupport::firstRecordedYear(today))
        return Json{{"columns", columns}, {"rows", rows}};
    const int band = yearBand(year);
    // The subject's tasks of the grade by term, each task's rows (its sub-tasks) together.
    std::map<int, QList<int>> rowsOfTerm; // term number -> rows of m_criteria, by task
    for (int i : held().ofGrade.value(grade)) {
        const Json &c = m_criteria[size_t(i)];
        if (text(c.value("SubjectId", Json())).toInt() != subjectId)
            continue;
        QList<int> &of = rowsOfTerm[text(c.value("Term", Json())).remove(QStringLiteral("Term")).toInt()];
        qsizetype at = of.size();
        for (qsizetype j = of.size(); j > 0; --j)
            if (m_criteria[size_t(of[j - 1])].value("CriterionId", 0) == c.value("CriterionId", 0)) {
                at = j;
                break;
            }
        of.insert(at, i);
    }
    struct Column {
        bool activity;
        int id;
    };
    QList<Column> ids;
    for (const auto &[term, of] : rowsOfTerm)
        for (int i : of) {
            const Json &c = m_criteria[size_t(i)];
            const bool activity = c.contains("ActivityID");
            Json col{{"term", c.value("Term", Json(""))},
                     {"criterionId", idInYear(c.value("CriterionId", 0), band)},
                     {"description", c.value("Description", Json(""))},
                     {"weighting", c.value("Weighting", Json(0))}};
            if (activity)
                col["activityName"] = c.value("Activity", Json(""));
            col["maxMark"] = activity ? text(c.value("RawMark", Json())).toInt() : c.value("CriterionScore", 0);
            col["weight"] = activity && c.contains("Weight") ? text(c["Weight"]).toInt() : 1;
            columns.push_back(std::move(col));
            ids.append({activity, idInYear(activity ? c.value("ActivityID", 0) : c.value("CriterionId", 0), band)});
        }
    const MarkKeys keys = markKeysAt(sid);
    for (const QString &lid : learners) {
        const QString key = keys.of(lid);
        Json marks = Json::array();
        for (const Column &c : ids)
            marks.push_back(markNow(c.activity, c.id, key));
        rows.push_back(Json{{"learnerKey", key}, {"marks", std::move(marks)}});
    }
    return Json{{"columns", columns}, {"rows", rows}};
}

QString SampleMarks::markNow(bool activity, int id, const QString &key) const {
    return markNow(held(), activity, id, key);
}

QString SampleMarks::markNow(const Held &h, bool activity, int id, const QString &key) const {
    using namespace sample_marks_detail;
    const QString k = QString::number(id) + QLatin1Char('_') + key;
    const auto &store = activity ? m_subMarks : m_marks;
    if (const auto saved = store.constFind(k); saved != store.cend())
        return *saved;
    // Else made up, for a task the seed has marked whose term has begun: a term still to come has
    // only the marks saved for it in the run. A task of a year gone by (by its id of that year) has
    // a mark of its own, every term of that year begun; one of a year to come has none yet.
    const int band = id / kYearIds, own = id % kYearIds;
    if (band >= kAheadBand)
        return {};
    const auto &known = activity ? h.activities : h.tasks;
    const auto found = known.constFind(own);
    const TaskFacts facts = found != known.cend() ? *found : TaskFacts{100, true, (activity ? m_markedActivities : m_markedCriteria).contains(own)};
    if ((band <= 0 && !facts.begun) || !facts.marked)
        return {};
    return seeded(id, key, facts.score, activity);
}

// One changed mark, with its task and subject as the audit log lists them.
Json SampleMarks::changeOf(bool activity, int id, const QString &key, const QString &mark) const {
    using namespace sample_marks_detail;
    const QString old = markNow(activity, id, key);
    Json task = Json::object();
    for (const Json &c : m_criteria)
        if (c.value(activity ? "ActivityID" : "CriterionId", 0) == id % kYearIds) {
            task = c;
            break;
        }
    const QString subject = text(task.value("SubjectId", Json()));
    QString subjectName;
    for (const Json &s : m_subjects)
        if (text(s.value("Subject_ID", Json())) == subject) {
            subjectName = text(s.value("Name", Json()));
            break;
        }
    QString description = text(task.value("Description", Json()));
    if (activity && !text(task.value("Activity", Json())).isEmpty())
        description += QStringLiteral(" - ") + text(task.value("Activity", Json()));
    const int score = activity ? text(task.value("RawMark", Json("0"))).toInt() : task.value("CriterionScore", 0);
    return Json{{"changeType", old.isEmpty() ? "INSERT" : "UPDATE"},
                {"oldMark", old},
                {"newMark", mark},
                {"_key", key},
                {"criterionDesc", description},
                {"criterionScore", score},
                {"subjectId", subject},
                {"subjectName", subjectName},
                {"_activity", activity},
                {"_item", id}};
}

bool SampleMarks::restore(const Json &change) {
    using namespace sample_marks_detail;
    if (!change.contains("_item"))
        return false;
    ++m_version;
    auto &store = change.value("_activity", false) ? m_subMarks : m_marks;
    // An empty mark is kept as such, so a made-up one does not come back in its place.
    store.insert(text(change["_item"]) + QLatin1Char('_') + text(change.value("_key", Json())), text(change.value("oldMark", Json(""))));
    return true;
}
