/*
 * Turns a backend map into an Assessment and back under the same keys. Single values go through
 * the AssessmentJson readers, which give none for what they cannot read, while "Sections" is
 * handed to the section list reader, where a wrong shape ends the whole read. Writing sets every
 * key it knows, with null where a field holds none, so a sparse record has the same keys as a full
 * one.
 */
#include "models/assessments/assessment.h"

#include "models/assessments/assessment_json.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

Assessment Assessment::fromJson(const Json &j) {
    namespace r = AssessmentJson;
    Assessment a;
    a.id = r::whole(j, "ID");
    a.sid = r::whole(j, "SID");
    a.subjectId = r::whole(j, "SubjectID");
    a.subjectName = r::text(j, "SubjectName");
    a.klasId = r::whole(j, "KlasID");
    a.klasName = r::text(j, "KlasName");
    a.title = r::text(j, "Title");
    a.description = r::text(j, "Description");
    a.totalMarks = r::whole(j, "TotalMarks");
    a.assessmentDate = r::text(j, "AssessmentDate");
    a.dueDate = r::text(j, "DueDate");
    a.createdBy = r::whole(j, "CreatedBy");
    a.createdByName = r::text(j, "CreatedByName");
    a.createdAt = r::text(j, "CreatedAt");
    a.updatedAt = r::text(j, "UpdatedAt");
    a.status = r::text(j, "Status");
    // The member starts as "server", and a null QString assigned here would wipe that default. So
    // {} keeps "server", while {"StorageType": "onedrive"} replaces it.
    if (const QString storage = r::text(j, "StorageType"); !storage.isNull())
        a.storageType = storage;
    a.cloudFolderId = r::text(j, "CloudFolderId");
    a.memoPath = r::text(j, "MemoPath");
    a.questionPaperPath = r::text(j, "QuestionPaperPath");
    a.aiMarkingEnabled = r::flag(j, "AIMarkingEnabled");
    a.memoExtracted = r::flag(j, "MemoExtracted");
    a.totalLearners = r::whole(j, "TotalLearners");
    a.markedLearners = r::whole(j, "MarkedLearners");
    a.totalSections = r::whole(j, "TotalSections");
    // No value and an empty list stay apart: without the key sections is unset, with [] it is set
    // to a list of no items.
    if (const Json &sections = TypeUtil::field(j, "Sections"); !sections.is_null())
        a.sections = readAssessmentSections(sections);
    // These two are read but toJson leaves them out, so a record that carries them does not equal
    // its own written and reread copy.
    a.learnerPercentage = r::real(j, "Percentage");
    a.learnerScore = r::real(j, "TotalScore");
    return a;
}

Json Assessment::toJson() const {
    using AssessmentJson::of;
    Json j = Json::object();
    j["ID"] = of(id);
    j["SID"] = of(sid);
    j["SubjectID"] = of(subjectId);
    j["SubjectName"] = of(subjectName);
    j["KlasID"] = of(klasId);
    j["KlasName"] = of(klasName);
    j["Title"] = of(title);
    j["Description"] = of(description);
    j["TotalMarks"] = of(totalMarks);
    j["AssessmentDate"] = of(assessmentDate);
    j["DueDate"] = of(dueDate);
    j["CreatedBy"] = of(createdBy);
    j["CreatedByName"] = of(createdByName);
    j["CreatedAt"] = of(createdAt);
    j["UpdatedAt"] = of(updatedAt);
    j["Status"] = of(status);
    j["StorageType"] = of(storageType);
    j["CloudFolderId"] = of(cloudFolderId);
    j["MemoPath"] = of(memoPath);
    j["QuestionPaperPath"] = of(questionPaperPath);
    j["AIMarkingEnabled"] = aiMarkingEnabled;
    j["MemoExtracted"] = memoExtracted;
    j["TotalLearners"] = of(totalLearners);
    j["MarkedLearners"] = of(markedLearners);
    j["TotalSections"] = of(totalSections);
    // An unset list becomes null, which fromJson treats like a missing key.
    j["Sections"] = sections ? writeList(*sections) : Json();
    return j;
}
