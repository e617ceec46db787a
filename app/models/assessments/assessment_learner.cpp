/*
 * Reads and writes one learner's script record and builds the addresses of its files. The stored
 * paths stay relative in the record and in its written form; the host is put in front only when an
 * address is asked for, so a change of the host setting needs no change to the records. As in the
 * other assessment records, unreadable single values become none, and the "Sections" list is the
 * strict part.
 */
#include "models/assessments/assessment_learner.h"

#include "models/assessments/assessment_json.h"
#include "models/record_fields.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace assessment_learner_detail {
// The path is appended as it stands after one "/", so it is expected without a leading slash:
// "scripts/7.pdf" gives the media address followed by "/scripts/7.pdf". Without the early return
// an empty path would give the bare media folder, which looks like a usable address.
QString mediaAddress(const QString &path) {
    if (path.isEmpty())
        return QStringLiteral("");
    // The host setting carries its scheme (https unless a local backend is configured).
    return URLS::keyMedia() + QStringLiteral("/") + path;
}
} // namespace assessment_learner_detail

AssessmentLearner AssessmentLearner::fromJson(const Json &j) {
    namespace r = AssessmentJson;
    AssessmentLearner l;
    // The row id may come under either key: {"ID": null, "AssessmentLearnerID": "7"} gives 7. The
    // choice is made before the number is read, so an unreadable "ID" gives none even when the
    // second key holds a number.
    l.id = r::wholeValue(r::valueOr(j, "ID", "AssessmentLearnerID"));
    l.assessmentId = r::whole(j, "AssessmentID");
    l.learnerId = r::whole(j, "LearnerID");
    l.sid = r::whole(j, "SID");
    l.learnerFirstName = r::text(j, "LearnerFirstName");
    l.learnerSurname = r::text(j, "LearnerSurname");
    l.learnerFullName = r::text(j, "LearnerFullName");
    l.learnerNumber = r::text(j, "LearnerNumber");
    l.scriptPath = r::text(j, "ScriptPath");
    l.markedScriptPath = r::text(j, "MarkedScriptPath");
    l.cloudFileId = r::text(j, "CloudFileId");
    l.markedCloudFileId = r::text(j, "MarkedCloudFileId");
    l.cloudWebViewLink = r::text(j, "CloudWebViewLink");
    l.markedCloudWebViewLink = r::text(j, "MarkedCloudWebViewLink");
    // Kept exactly as sent. isMarked and isUploaded compare it with case, so "Marked" would not
    // count as marked.
    l.status = r::text(j, "Status");
    // Scores are reals, so "45.5" is kept in full, while the paper's maximum below is a whole
    // number and would give none for such a text.
    l.totalScore = r::real(j, "TotalScore");
    l.percentage = r::real(j, "Percentage");
    l.scriptUploadedAt = r::text(j, "ScriptUploadedAt");
    l.markedAt = r::text(j, "MarkedAt");
    l.markedBy = r::whole(j, "MarkedBy");
    l.markedByName = r::text(j, "MarkedByName");
    l.comments = r::text(j, "Comments");
    l.createdAt = r::text(j, "CreatedAt");
    l.updatedAt = r::text(j, "UpdatedAt");
    l.assessmentTitle = r::text(j, "AssessmentTitle");
    l.assessmentTotalMarks = r::whole(j, "AssessmentTotalMarks");
    l.assessmentDescription = r::text(j, "AssessmentDescription");
    if (const Json &sections = TypeUtil::field(j, "Sections"); !sections.is_null())
        l.sections = readAssessmentSections(sections);
    return l;
}

// The id goes out as "ID" whichever key it was read from. Unlike Assessment, this record writes
// its score and percentage back.
Json AssessmentLearner::toJson() const {
    using AssessmentJson::of;
    Json j = Json::object();
    j["ID"] = of(id);
    j["AssessmentID"] = of(assessmentId);
    j["LearnerID"] = of(learnerId);
    j["SID"] = of(sid);
    j["LearnerFirstName"] = of(learnerFirstName);
    j["LearnerSurname"] = of(learnerSurname);
    j["LearnerFullName"] = of(learnerFullName);
    j["LearnerNumber"] = of(learnerNumber);
    j["ScriptPath"] = of(scriptPath);
    j["MarkedScriptPath"] = of(markedScriptPath);
    j["CloudFileId"] = of(cloudFileId);
    j["MarkedCloudFileId"] = of(markedCloudFileId);
    j["CloudWebViewLink"] = of(cloudWebViewLink);
    j["MarkedCloudWebViewLink"] = of(markedCloudWebViewLink);
    j["Status"] = of(status);
    j["TotalScore"] = of(totalScore);
    j["Percentage"] = of(percentage);
    j["ScriptUploadedAt"] = of(scriptUploadedAt);
    j["MarkedAt"] = of(markedAt);
    j["MarkedBy"] = of(markedBy);
    j["MarkedByName"] = of(markedByName);
    j["Comments"] = of(comments);
    j["CreatedAt"] = of(createdAt);
    j["UpdatedAt"] = of(updatedAt);
    j["AssessmentTitle"] = of(assessmentTitle);
    j["AssessmentTotalMarks"] = of(assessmentTotalMarks);
    j["AssessmentDescription"] = of(assessmentDescription);
    j["Sections"] = sections ? writeList(*sections) : Json();
    return j;
}

// A null path and an empty one both give "", so callers can test the result with isEmpty.
QString AssessmentLearner::fullScriptPath() const { return assessment_learner_detail::mediaAddress(scriptPath); }
QString AssessmentLearner::fullMarkedScriptPath() const { return assessment_learner_detail::mediaAddress(markedScriptPath); }
