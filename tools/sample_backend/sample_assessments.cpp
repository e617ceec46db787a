#include "sample_assessments.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_assessments_detail {
using SampleSupport::now;
using SampleSupport::ok;
using SampleSupport::refused;
// The day a paper was written (its "AssessmentDate", else the day it was made), no later than today.
QDate writtenOn(const Json &a) {
    for (const char *key : {"AssessmentDate", "CreatedAt"}) {
        const QDate day = QDate::fromString(SampleSupport::text(a.value(key, Json())).left(10), Qt::ISODate);
        if (day.isValid())
            return std::min(day, SampleSupport::today());
    }
    return SampleSupport::today();
}
// The school day `n` school days after the paper was written, no later than today.
QString afterWritten(const Json &a, int n, const char *timeOfDay) {
    const QDate day = std::min(SampleSupport::schoolDaysAfter(writtenOn(a), n), SampleSupport::today());
    return day.toString(Qt::ISODate) + QString::fromLatin1(timeOfDay);
}
int whole(const QString &text) {
    bool okay = false;
    const int n = text.trimmed().toInt(&okay);
    return okay ? n : 0;
}
// A made-up mark of the learner's script for a section: what a marker (or the AI) would give it.
double madeUpMark(const Json &learner, int index, int maximum) {
    return double(maximum * (55 + (learner.value("LearnerID", 0) * 7 + index * 13) % 40) / 100);
}
// The learner's marks per section: the seeded or saved scores, else a made-up mark for marked scripts.
double sectionMark(const Json &a, const Json &learner, int index, int maximum) {
    const std::string key = std::to_string(learner.value("LearnerID", 0));
    const Json &scores = a.value("scores", Json::object());
    if (scores.contains(key) && index < int(scores[key].size()))
        return scores[key][index].get<double>();
    return madeUpMark(learner, index, maximum);
}
// A number sent as a number or as text; 0 otherwise.
double number(const Json &v) {
    if (v.is_number())
        return v.get<double>();
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>()).trimmed().toDouble();
    return 0;
}
// The answer a learner's script gives to a section of its paper (the paper's "scriptAnswers", by
// section id): the text the script shows and the AI marking reads. Empty when the paper has none.
std::string scriptAnswer(const Json &paper, const Json &section) {
    const Json &answers = paper.value("scriptAnswers", Json::object());
    const auto it = answers.find(std::to_string(section.value("ID", 0)));
    return it != answers.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A one-page handwritten-looking script: the paper and the learner, then each section's question
// and the answer written under it.
QByteArray scriptPdf(const Json &paper, const QString &learner) {
    const auto escape = [](const QString &line) {
        QString s = line;
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        s.replace(QLatin1Char('('), QStringLiteral("\\(")).replace(QLatin1Char(')'), QStringLiteral("\\)"));
        return s.toLatin1();
    };
    const auto textOf = [](const Json &v, const char *key) {
        const auto it = v.find(key);
        return it != v.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    QByteArray content = "BT /F1 20 Tf 72 720 Td (" + escape(textOf(paper, "Title") + QStringLiteral(" - ") + learner) + ") Tj ET";
    int y = 670, n = 0;
    for (const Json &section : paper.value("Sections", Json::array())) {
        const QString question = textOf(section, "QuestionText");
        content += " BT /F1 14 Tf 72 " + QByteArray::number(y) + " Td (" + QByteArray::number(++n) + ". " +
                   escape(question.isEmpty() ? textOf(section, "SectionName") : question) + ") Tj ET";
        const std::string answer = scriptAnswer(paper, section);
        if (!answer.empty())
            content += " BT /F1 14 Tf 96 " + QByteArray::number(y - 24) + " Td (" + escape(QString::fromStdString(answer)) + ") Tj ET";
        y -= 64;
    }
    return SampleSupport::onePagePdf(content, "0 0 612 792");
}
} // namespace sample_assessments_detail

bool SampleAssessments::load(const QString &fixturesDir, QString *error) {
    QFile f(QDir(fixturesDir).filePath(QStringLiteral("assessments/assessments.json")));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read ") + f.fileName();
        return false;
    }
    auto seed = tryParseJson(f.readAll());
    if (!seed || !seed->is_object()) {
        *error = QStringLiteral("Not JSON: ") + f.fileName();
        return false;
    }
    SampleSupport::dateFromToday(*seed, SampleSupport::today()); // this school year's assessments
    m_assessments = seed->value("assessments", Json::array());
    m_learnerResults = seed->value("learnerResults", Json::object());
    m_cloud = seed->value("cloud", Json::object());
    m_drive = seed->value("drive", Json::object());
    m_nextId = seed->value("nextId", 100);
    return true;
}

std::optional<StandInReply> SampleAssessments::answer(const StandInRequest &r) {
    static const QStringList actions = {
        "getAssessments", "getLearnerAssessments", "createAssessment", "getLearnersForMarking", "getMarkingProgress",
        "getLearnerScript", "requestAIMarkingBulk", "getAIMarkingProgress", "getCloudAccountStatus", "acceptAISuggestion",
        "saveMarks", "saveMarksWithCorrection", "requestAIMarking", "uploadAnnotatedScript", "uploadBulkAssessmentPDF",
        "getBulkProcessingStatus", "saveCloudAccount", "testGoogleDriveSetup", "disconnectCloudAccount", "drive_getStatus",
        "drive_getAuthUrl", "drive_disconnect"};
    // Scripts and marked scripts are served below the media folder: "scripts/<paper>/<learner>.pdf",
    // under the key handed out for that script.
    static const QRegularExpression scriptPath(QStringLiteral("^/media/((?:marked_)?scripts/(\\d+)/(\\d+)\\.pdf)$"));
    if (const auto m = scriptPath.match(r.path); m.hasMatch() && !m_assessments.empty()) {
        const Json *paper = assessment(m.captured(2).toInt());
        if (!paper || !m_scriptKeys.opens(r.field(QStringLiteral("key")), m.captured(1)))
            return SampleSupport::notFound("Not found");
        QString learner = QStringLiteral("learner ") + m.captured(3);
        for (const Json &l : paper->value("learners", Json::array()))
            if (l.value("LearnerID", 0) == m.captured(3).toInt())
                learner = SampleSupport::text(l.value("LearnerFullName", Json()));
        return SampleSupport::pdfReply(sample_assessments_detail::scriptPdf(*paper, learner));
    }
    if (m_assessments.empty() || !actions.contains(r.action))
        return std::nullopt;
    return reply(r);
}

Json SampleAssessments::classScripts(const QString &sid, const QString &klasId, const Json &seeded, const char *othersStatus) const {
    namespace d = sample_assessments_detail;
    Json learners = Json::array();
    if (!m_schoolRead)
        return learners;
    const QList<QPair<QString, QString>> fields{{"SID", sid}, {"KlasID", klasId}, {"pageSize", "1000"}, {"pageIndex", "0"}};
    const Json members = m_schoolRead(QStringLiteral("getChildrenDetails"), fields);
    for (const Json &m : members.is_array() ? members : Json::array()) {
        const int learnerId = m.is_object() ? d::whole(SampleSupport::text(m.value("ID", Json()))) : 0;
        if (learnerId <= 0)
            continue;
        Json script{{"LearnerID", learnerId},
                    {"LearnerFirstName", SampleSupport::text(m.value("Name", Json()))},
                    {"LearnerSurname", SampleSupport::text(m.value("Surname", Json()))},
                    {"LearnerFullName", SampleSupport::text(m.value("FullName", Json()))},
                    {"LearnerNumber", SampleSupport::text(m.value("Toelatingsnommer", Json()))},
                    {"Status", othersStatus}};
        for (const Json &s : seeded.is_array() ? seeded : Json::array())
            if (s.value("LearnerID", 0) == learnerId)
                for (auto it = s.begin(); it != s.end(); ++it)
                    if (it.key() == "Status" || !script.contains(it.key())) // the class list names the learner
                        script[it.key()] = it.value();
        learners.push_back(std::move(script));
    }
    return learners;
}

void SampleAssessments::takeClasses() {
    for (Json &paper : m_assessments) {
        if (!paper.value("wholeClass", false))
            continue;
        paper.erase("wholeClass");
        // A completed paper has every script marked.
        const bool completed = paper.value("Status", Json("")) == "completed";
        paper["learners"] = classScripts(QString::number(paper.value("SID", 501)), QString::number(paper.value("KlasID", 0)),
                                         paper.value("learners", Json::array()), completed ? "marked" : "not_uploaded");
    }
}

Json *SampleAssessments::assessment(int id) {
    for (Json &a : m_assessments)
        if (a.value("ID", 0) == id)
            return &a;
    return nullptr;
}

Json SampleAssessments::listed(const Json &a) const {
    Json row = Json::object();
    for (auto it = a.begin(); it != a.end(); ++it)
        if (it.key() != "learners" && it.key() != "scores" && it.key() != "scriptAnswers")
            row[it.key()] = it.value();
    int marked = 0;
    for (const Json &l : a.value("learners", Json::array()))
        if (l.value("Status", "") == "marked")
            ++marked;
    row["TotalLearners"] = int(a.value("learners", Json::array()).size());
    row["MarkedLearners"] = marked;
    row["TotalSections"] = int(a.value("Sections", Json::array()).size());
    return row;
}

Json SampleAssessments::script(const Json &a, const Json &learner) const {
    namespace d = sample_assessments_detail;
    const int assessmentId = a.value("ID", 0);
    const int learnerId = learner.value("LearnerID", 0);
    Json s = learner;
    s["ID"] = assessmentId * 1000 + learnerId % 1000;
    s["AssessmentID"] = assessmentId;
    s["SID"] = a.value("SID", 501);
    s["AssessmentTitle"] = a.value("Title", "");
    s["AssessmentTotalMarks"] = a.value("TotalMarks", 0);
    const std::string status = learner.value("Status", "not_uploaded");
    if (status != "not_uploaded") {
        s["ScriptPath"] = "scripts/" + std::to_string(assessmentId) + "/" + std::to_string(learnerId) + ".pdf";
        s["ScriptUploadedAt"] = d::afterWritten(a, 1, " 09:30:00"); // the scripts are scanned after the paper is written
    }
    Json sections = Json::array();
    double total = 0;
    int index = 0;
    for (const Json &sec : a.value("Sections", Json::array())) {
        Json out = sec;
        out["AssessmentID"] = assessmentId;
        const int maximum = sec.value("TotalMarks", 0);
        if (status == "marked") {
            const double mark = d::sectionMark(a, learner, index, maximum);
            out["MarksAwarded"] = mark;
            total += mark;
        }
        if (learner.value("aiSuggested", false)) {
            // The AI's own reading of the script: the marks a teacher saves later do not change it.
            out["AISuggestedMark"] = d::madeUpMark(learner, index, maximum);
            out["AIConfidence"] = index % 2 == 0 ? "high" : "medium";
            out["AIReasoning"] = "The working matches the memo; one step is skipped.";
            // What the AI read, as the teacher corrected it when saving the marks.
            const Json &corrected = learner.value("correctedTexts", Json::object());
            const auto fixed = corrected.find(std::to_string(sec.value("ID", 0)));
            out["AIExtractedText"] = fixed != corrected.end() ? *fixed : Json(d::scriptAnswer(a, sec));
            out["AISuggestedAt"] = d::afterWritten(a, 2, "T10:15:00"); // after the upload, even when both fall on today
            const Json accepted = learner.value("accepted", Json::array());
            const bool isAccepted = std::find(accepted.begin(), accepted.end(), Json(sec.value("ID", 0))) != accepted.end();
            out["AcceptedAISuggestion"] = isAccepted ? 1 : 0;
        }
        sections.push_back(out);
        ++index;
    }
    s["Sections"] = sections;
    if (status == "marked") {
        const int maximum = a.value("TotalMarks", 0);
        s["TotalScore"] = total;
        s["Percentage"] = maximum > 0 ? double(qRound(total / maximum * 1000)) / 10 : 0.0;
        s["MarkedByName"] = "Thandi Mokoena";
    }
    s.erase("aiSuggested");
    s.erase("accepted");
    s.erase("correctedTexts");
    return s;
}

QString SampleAssessments::keyedPath(const std::string &path) {
    const QString stored = QString::fromStdString(path);
    return stored + QStringLiteral("?key=") + m_scriptKeys.issue(stored);
}

Json SampleAssessments::keyedScript(const Json &a, const Json &learner) {
    Json s = script(a, learner);
    for (const char *key : {"ScriptPath", "MarkedScriptPath"})
        if (const auto it = s.find(key); it != s.end() && it->is_string() && !it->get<std::string>().empty())
            *it = keyedPath(it->get<std::string>());
    return s;
}

Json SampleAssessments::progress(const Json &a) const {
    int total = 0, notUploaded = 0, uploaded = 0, inProgress = 0, marked = 0;
    double percentSum = 0;
    for (const Json &l : a.value("learners", Json::array())) {
        ++total;
        const std::string status = l.value("Status", "");
        if (status == "not_uploaded")
            ++notUploaded;
        else if (status == "uploaded")
            ++uploaded;
        else if (status == "marking_in_progress")
            ++inProgress;
        else if (status == "marked") {
            ++marked;
            percentSum += script(a, l).value("Percentage", 0.0);
        }
    }
    Json p{{"TotalLearners", total}, {"NotUploaded", notUploaded}, {"Uploaded", uploaded}, {"InProgress", inProgress},
           {"Marked", marked}};
    if (marked > 0)
        p["AveragePercentage"] = percentSum / marked;
    p["PercentageMarked"] = total > 0 ? 100.0 * marked / total : 0.0;
    p["PercentageUploaded"] = total > 0 ? 100.0 * (total - notUploaded) / total : 0.0;
    return p;
}

bool SampleAssessments::staffOf(const Json &paper, const QString &user) const {
    return SampleSupport::holdsAnyRole(m_roleHeld, user, QString::number(paper.value("SID", 501)), {"1", "2"});
}

StandInReply SampleAssessments::reply(const StandInRequest &r) {
    namespace d = sample_assessments_detail;
    const QString a = r.action;
    auto field = [&r](const char *name) { return r.field(QString::fromLatin1(name)); };
    auto json = [](const Json &body) { return StandInReply::json(body); };
    const auto read = [this](const char *action, QList<QPair<QString, QString>> fields) {
        return m_schoolRead ? m_schoolRead(QString::fromLatin1(action), fields) : Json();
    };
    // Everything here is asked in a session: the answers are learners' work and marks and the
    // school's cloud accounts, and the writes change them.
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (user.isEmpty())
        return json(d::refused(QStringLiteral("Please sign in again")));
    const QString sid = field("SID").trimmed();

    if (a == "getAssessments") {
        // The school's papers are read by its administrators and teachers. Its other members (a
        // parent's results page starts the controller that asks for them) read none.
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"})) {
            if (SampleSupport::belongsTo(m_roleHeld, user, sid))
                return json(d::ok(Json::array()));
            return json(d::refused(QStringLiteral("Only the school's administrators and teachers can read its assessments")));
        }
        Json out = Json::array();
        for (const Json &item : m_assessments) {
            // A school's own assessments (the primary school listed the high school's Maths 10A to 12A).
            if (item.value("SID", 501) != d::whole(sid))
                continue;
            if (r.hasField("KlasID") && item.value("KlasID", 0) != d::whole(field("KlasID")))
                continue;
            if (r.hasField("SubjectID") && item.value("SubjectID", 0) != d::whole(field("SubjectID")))
                continue;
            if (r.hasField("Status") && QString::fromStdString(item.value("Status", "")) != field("Status"))
                continue;
            out.push_back(listed(item));
        }
        return json(d::ok(out));
    }
    if (a == "getLearnerAssessments") {
        // A learner's results are read as the learner's other records are: by the school's staff,
        // the learner's parents and the learner.
        const QString lid = field("LearnerID").trimmed();
        const std::optional<QString> refusal =
            m_readRefusal ? m_readRefusal(r, sid, lid) : std::optional<QString>(QStringLiteral("Learner not found"));
        if (refusal)
            return json(d::refused(*refusal));
        // Another school's learner has no results at this one.
        const Json record = read("getLearnerDetails", {{"SID", sid}, {"LID", lid}});
        if (!record.is_object() || record.empty())
            return json(d::ok(Json::array()));
        Json out = m_learnerResults.value(lid.toStdString(), Json::array());
        // The school's papers the learner writes, as they are marked in the run: a draft only once
        // the learner's script is marked, with the learner's score from then on.
        for (const Json &paper : m_assessments) {
            if (paper.value("SID", 501) != d::whole(sid))
                continue;
            for (const Json &l : paper.value("learners", Json::array())) {
                if (l.value("LearnerID", 0) != d::whole(lid))
                    continue;
                const bool marked = l.value("Status", "") == "marked";
                if (!marked && paper.value("Status", "") == "draft")
                    break;
                Json row = listed(paper);
                if (marked) {
                    const Json s = script(paper, l);
                    row["TotalScore"] = s.value("TotalScore", 0.0);
                    row["Percentage"] = s.value("Percentage", 0.0);
                }
                out.push_back(row);
                break;
            }
        }
        return json(d::ok(out));
    }
    // The school's cloud account shows on its staff's assessment pages; it and the school Drive
    // (whose page is the administrators') are connected, tested and disconnected by its
    // administrators only.
    static const QStringList connecting = {"saveCloudAccount", "testGoogleDriveSetup", "disconnectCloudAccount",
                                           "drive_getStatus",  "drive_getAuthUrl",     "drive_disconnect"};
    if (a == "getCloudAccountStatus" && !SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"}))
        return json(d::refused(QStringLiteral("Only the school's administrators and teachers can read its cloud storage")));
    if (connecting.contains(a) && !SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1"}))
        return json(d::refused(QStringLiteral("Only the school's administrators can manage its cloud storage")));
    // Each school connects its own cloud account and Drive; each starts as the seed has them.
    const std::string school = sid.toStdString();
    const auto ofSchool = [&school](Json &bySchool, const Json &seed) -> Json & {
        if (!bySchool.contains(school))
            bySchool[school] = seed;
        return bySchool[school];
    };
    const auto cloud = [&]() -> Json & { return ofSchool(m_cloudBySchool, m_cloud); };
    const auto drive = [&]() -> Json & { return ofSchool(m_driveBySchool, m_drive); };
    if (a == "getCloudAccountStatus")
        return json(d::ok(cloud()));
    if (a == "saveCloudAccount") {
        if (field("AccessToken").isEmpty())
            return json(d::refused(QStringLiteral("No access token")));
        cloud()["googleDrive"] = Json{{"connected", true}, {"email", field("Email")}, {"lastSync", d::now()},
                                      {"TokenExpiresAt", field("TokenExpiresAt")}};
        return json(Json{{"success", true}, {"code", 200}, {"message", "Google Drive connected"}});
    }
    if (a == "disconnectCloudAccount") {
        cloud()["googleDrive"] = Json{{"connected", false}};
        return json(Json{{"success", true}, {"code", 200}, {"message", "Google Drive disconnected successfully"}});
    }
    if (a == "testGoogleDriveSetup") {
        if (cloud().value("googleDrive", Json::object()).value("connected", false) != true)
            return json(Json{{"success", false}, {"code", 400}, {"message", "No Google Drive is connected"}});
        return json(Json{{"success", true}, {"code", 200}, {"message", "Folder created"}, {"data", {{"folderName", field("FolderName")}}}});
    }
    if (a == "drive_getStatus")
        return json(d::ok(drive()));
    if (a == "drive_getAuthUrl") {
        // The sample school pretends the browser step succeeds: the next status read is connected.
        drive() = Json{{"connected", true}, {"drive_email", "principal@sample.school"},
                       {"scope", "https://www.googleapis.com/auth/drive.file"}};
        return json(d::ok(Json{{"auth_url", "https://accounts.sample.school/drive/authorise?school=" + field("SID").toStdString()}}));
    }
    if (a == "drive_disconnect") {
        drive() = Json{{"connected", false}};
        return json(d::ok(Json{{"disconnected", true}}));
    }
    if (a == "uploadBulkAssessmentPDF" || a == "getBulkProcessingStatus")
        return uploadReply(r, user);
    if (a == "createAssessment") {
        const QString schoolId = field("SID").isEmpty() ? QStringLiteral("501") : QString::number(d::whole(field("SID")));
        // The school's administrators and teachers set papers.
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, schoolId, {"1", "2"}))
            return json(d::refused(QStringLiteral("Only the school's administrators and teachers can create assessments")));
        if (field("Title").trimmed().isEmpty())
            return json(d::refused(QStringLiteral("A title is required")));
        if (d::whole(field("KlasID")) <= 0 || d::whole(field("SubjectID")) <= 0)
            return json(d::refused(QStringLiteral("Choose a class and a subject")));
        const auto sections = tryParseJson(field("Sections").toUtf8());
        const int id = m_nextId++;
        // The class and subject as the school names them: every new paper read "Mathematics" and,
        // for a class without a paper yet, no class at all.
        QString klasName, subjectName;
        const Json classes = read("getClasses", {{"SID", schoolId}});
        for (const Json &c : classes.is_array() ? classes : Json::array())
            if (c.is_object() && d::whole(SampleSupport::text(c.value("ID", Json()))) == d::whole(field("KlasID")))
                klasName = SampleSupport::text(c.value("VakPrefix", Json()));
        const Json subjects = read("getSubjectsFromKlas", {{"SID", schoolId}, {"KlasID", field("KlasID")}});
        for (const Json &s : subjects.is_array() ? subjects : Json::array())
            if (s.is_object() && d::whole(SampleSupport::text(s.value("Subject_ID", Json()))) == d::whole(field("SubjectID")))
                subjectName = SampleSupport::text(s.value("Name", Json()));
        Json created{{"ID", id}, {"SID", d::whole(schoolId)}, {"SubjectID", d::whole(field("SubjectID"))}, {"SubjectName", subjectName},
                     {"KlasID", d::whole(field("KlasID"))}, {"KlasName", klasName}, {"Title", field("Title")},
                     {"Description", field("Description")}, {"TotalMarks", d::whole(field("TotalMarks"))},
                     {"CreatedBy", d::whole(user)}, {"CreatedAt", d::now()}, {"Status", "draft"},
                     {"StorageType", field("StorageType")}, {"AIMarkingEnabled", 0}, {"MemoExtracted", 0}};
        Json list = Json::array();
        int n = 0;
        if (sections && sections->is_array())
            for (const Json &s : *sections) {
                Json sec = s.is_object() ? s : Json::object();
                sec["ID"] = id * 10 + ++n;
                list.push_back(sec);
            }
        created["Sections"] = list;
        // One script to come per learner of the class, as for the seeded papers: a new paper had
        // none, so its learner list stayed empty and nothing could be uploaded or marked.
        created["learners"] = classScripts(schoolId, field("KlasID"), Json::array());
        m_assessments.insert(m_assessments.begin(), created);
        return json(Json{{"success", true}, {"code", 200}, {"desc", "Assessment created"}, {"data", Json{{"assessment_id", id}}}});
    }

    Json *paper = assessment(d::whole(field("AssessmentID")));
    if (!paper && r.hasField("AssessmentLearnerID"))
        paper = assessment(d::whole(field("AssessmentLearnerID")) / 1000);
    if (!paper)
        return json(d::refused(QStringLiteral("Assessment not found")));
    // A paper's scripts, marks and AI marking are its own school's staff's, whatever school the
    // request names.
    if (!staffOf(*paper, user)) {
        const bool reading =
            a == "getLearnersForMarking" || a == "getMarkingProgress" || a == "getLearnerScript" || a == "getAIMarkingProgress";
        return json(d::refused(reading ? QStringLiteral("Only the school's administrators and teachers can read its assessments")
                                       : QStringLiteral("Only the school's administrators and teachers can mark its assessments")));
    }
    Json &learners = (*paper)["learners"];
    auto learnerOf = [&](int learnerId) -> Json * {
        for (Json &l : learners)
            if (l.value("LearnerID", 0) == learnerId)
                return &l;
        return nullptr;
    };
    // A script's id is its paper's times 1000 plus the last three digits of its learner's id.
    auto learnerOfScript = [&](int scriptId) -> Json * {
        for (Json &l : learners)
            if (l.value("LearnerID", 0) % 1000 == scriptId % 1000)
                return &l;
        return nullptr;
    };

    if (a == "getLearnersForMarking") {
        Json out = Json::array();
        for (const Json &l : learners) {
            Json row = script(*paper, l);
            row.erase("Sections");
            out.push_back(row);
        }
        return json(d::ok(out));
    }
    if (a == "getMarkingProgress")
        return json(d::ok(progress(*paper)));
    if (a == "getLearnerScript") {
        const Json *l = learnerOf(d::whole(field("LearnerID")));
        return json(l ? d::ok(keyedScript(*paper, *l)) : d::refused(QStringLiteral("Learner not found")));
    }
    const int id = paper->value("ID", 0);
    if (a == "requestAIMarkingBulk") {
        if (!paper->value("AIMarkingEnabled", 0))
            return json(d::refused(QStringLiteral("AI marking is not enabled for this assessment")));
        Run run;
        for (const Json &l : learners)
            if (l.value("Status", "") == "uploaded")
                run.learners << l.value("LearnerID", 0);
        run.queued = int(run.learners.size());
        m_runs.insert(id, run);
        return json(d::ok(Json{{"queued_count", run.queued}}));
    }
    if (a == "getAIMarkingProgress") {
        Run &run = m_runs[id];
        // Each read finishes the script in progress and starts the next one.
        if (run.inProgress > 0 && !run.learners.isEmpty()) {
            const int learnerId = run.learners.takeFirst();
            --run.inProgress;
            if (learnerId % 7 == 0) {
                ++run.failed;
            } else {
                ++run.done;
                if (Json *l = learnerOf(learnerId))
                    (*l)["aiSuggested"] = true;
            }
        }
        if (run.queued > 0) {
            --run.queued;
            ++run.inProgress;
        }
        return json(d::ok(Json{{"queued", run.queued}, {"in_progress", run.inProgress}, {"done", run.done}, {"failed", run.failed}}));
    }
    Json *learner = learnerOfScript(d::whole(field("AssessmentLearnerID")));
    if (!learner)
        return json(d::refused(QStringLiteral("Script not found")));
    if (a == "requestAIMarking") {
        (*learner)["aiSuggested"] = true;
        return json(d::ok(script(*paper, *learner)["Sections"]));
    }
    if (a == "uploadAnnotatedScript") {
        const StandInRequest::File *file = r.file(QStringLiteral("File"));
        if (!file || !file->data.startsWith("%PDF-"))
            return json(d::refused(QStringLiteral("The marked script is not a PDF")));
        const std::string path = "marked_scripts/" + std::to_string(id) + "/" + std::to_string(learner->value("LearnerID", 0)) + ".pdf";
        (*learner)["MarkedScriptPath"] = path;
        (*learner)["Status"] = "marked";
        return json(d::ok(Json{{"MarkedScriptPath", keyedPath(path)}}));
    }
    if (a == "acceptAISuggestion") {
        (*learner)["accepted"].push_back(d::whole(field("SectionID")));
        return json(Json{{"success", true}, {"code", 200}});
    }
    // saveMarks, saveMarksWithCorrection: the sent marks become the learner's marks.
    (*learner)["Status"] = "marked";
    if (const auto marks = tryParseJson(field("Marks").toUtf8()); marks && marks->is_array()) {
        Json scores = Json::array();
        for (const Json &sec : paper->value("Sections", Json::array())) {
            double mark = 0;
            for (const Json &m : *marks)
                if (d::number(m.value("SectionID", Json())) == sec.value("ID", 0))
                    mark = d::number(m.value("MarksAwarded", Json()));
            scores.push_back(mark);
        }
        const int learnerId = learner->value("LearnerID", 0);
        // A paper's first marks add its "scores", which may move the paper's other fields and the
        // learner's record with them (a paper set in the run has none yet): the record is found again.
        (*paper)["scores"][std::to_string(learnerId)] = scores;
        for (Json &l : (*paper)["learners"])
            if (l.value("LearnerID", 0) == learnerId)
                learner = &l;
    }
    // The texts the AI read that the teacher corrected, by section id: the script shows them from now on.
    if (const auto corrected = tryParseJson(field("CorrectedExtractedTexts").toUtf8()); corrected && corrected->is_object())
        for (auto it = corrected->begin(); it != corrected->end(); ++it)
            if (it->is_string())
                (*learner)["correctedTexts"][it.key()] = *it;
    if (r.hasField(QStringLiteral("OverallComments")))
        (*learner)["Comments"] = field("OverallComments").toStdString();
    const Json s = script(*paper, *learner);
    return json(d::ok(Json{{"total_score", s.value("TotalScore", 0.0)},
                           {"max_marks", paper->value("TotalMarks", 0)},
                           {"percentage", s.value("Percentage", 0.0)}}));
}

// Bulk PDFs: the upload must carry the PDF as the file part "File"; its job reads "processing"
// twice and "completed" at the third read, one script per learner of the paper.
StandInReply SampleAssessments::uploadReply(const StandInRequest &r, const QString &user) {
    namespace d = sample_assessments_detail;
    // The scripts of a paper are sent, and the job followed, by the staff of the paper's school.
    const auto refusal = [this, &user](int assessmentId) -> std::optional<Json> {
        const Json *paper = assessment(assessmentId);
        if (!paper)
            return d::refused(QStringLiteral("Assessment not found"));
        if (!staffOf(*paper, user))
            return d::refused(QStringLiteral("Only the school's administrators and teachers can mark its assessments"));
        return std::nullopt;
    };
    if (r.action == "uploadBulkAssessmentPDF") {
        if (const std::optional<Json> no = refusal(d::whole(r.field(QStringLiteral("AssessmentID")))))
            return StandInReply::json(*no);
        const StandInRequest::File *file = r.file(QStringLiteral("File"));
        if (!file || !file->data.startsWith("%PDF-"))
            return StandInReply::json(Json{{"success", false}, {"code", 400}, {"message", "The upload carried no PDF"}});
        const int id = m_nextJob++;
        m_bulkJobs.insert(id, BulkJob{d::whole(r.field(QStringLiteral("AssessmentID"))), 0});
        return StandInReply::json(Json{{"success", true}, {"code", 200}, {"message", "Upload received"}, {"data", {{"jobId", id}}}});
    }
    const int id = d::whole(r.field(QStringLiteral("JobID")));
    if (!m_bulkJobs.contains(id))
        return StandInReply::json(Json{{"success", false}, {"code", 404}, {"message", "No such job"}});
    if (const std::optional<Json> no = refusal(m_bulkJobs[id].assessmentId))
        return StandInReply::json(*no);
    BulkJob &job = m_bulkJobs[id];
    job.reads = std::min(job.reads + 1, 3);
    Json *paper = assessment(job.assessmentId);
    // Once the job is through, the scripts it stored are the learners' own: a learner without one
    // has it now, to be marked (one marked already keeps its marks).
    if (paper && job.reads == 3)
        for (Json &l : (*paper)["learners"])
            if (l.value("Status", "") == "not_uploaded")
                l["Status"] = "uploaded";
    Json learners = paper ? paper->value("learners", Json::array()) : Json::array();
    const int count = std::max<int>(1, int(learners.size()));
    const int total = count * 3;
    const int processed = job.reads == 3 ? total : total * job.reads / 3;
    Json status{{"status", job.reads == 3 ? "completed" : "processing"},
                {"totalPages", total},
                {"processedPages", processed},
                {"progressPercentage", processed * 100 / total},
                {"message", job.reads == 3 ? "All cover sheets were read" : "Reading QR cover sheets..."}};
    if (job.reads == 3) {
        Json results = Json::array();
        int page = 1;
        for (const Json &l : learners) {
            results.push_back(Json{{"learnerName", l.value("LearnerFullName", "Learner")},
                                   {"pageRange", std::to_string(page) + "-" + std::to_string(page + 2)},
                                   {"pageCount", 3}});
            page += 3;
        }
        status["results"] = results;
        status["errors"] = Json::array();
        status["successfulUploads"] = int(results.size());
        status["failedPages"] = 0;
    }
    return StandInReply::json(Json{{"success", true}, {"code", 200}, {"data", status}});
}
