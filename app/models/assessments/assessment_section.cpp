/*
 * Reads a section leniently and writes it in three forms: the full record, the short mark
 * submission, and that submission extended with the AI suggestion. The extended form is built on
 * the short one, so a change to the mark keys reaches both. The list reader at the end is shared
 * by Assessment and AssessmentLearner.
 */
#include "models/assessments/assessment_section.h"

#include "models/assessments/assessment_json.h"
#include "models/record_fields.h"

AssessmentSection AssessmentSection::fromJson(const Json &j) {
    namespace r = AssessmentJson;
    AssessmentSection s;
    s.id = r::whole(j, "ID");
    s.assessmentId = r::whole(j, "AssessmentID");
    s.sid = r::whole(j, "SID");
    s.sectionName = r::text(j, "SectionName");
    s.sectionOrder = r::whole(j, "SectionOrder");
    s.totalMarks = r::whole(j, "TotalMarks");
    s.rubric = r::text(j, "Rubric");
    s.questionText = r::text(j, "QuestionText");
    s.modelAnswer = r::text(j, "ModelAnswer");
    s.createdAt = r::text(j, "CreatedAt");
    // Marks are reals so that half marks survive: "3.5" gives 3.5, where the whole number reader
    // used for totalMarks would give none.
    s.marksAwarded = r::real(j, "MarksAwarded");
    s.sectionComments = r::text(j, "SectionComments");
    s.markedAt = r::text(j, "MarkedAt");
    s.aiSuggestedMark = r::real(j, "AISuggestedMark");
    s.aiConfidence = r::text(j, "AIConfidence");
    s.aiReasoning = r::text(j, "AIReasoning");
    s.aiExtractedText = r::text(j, "AIExtractedText");
    s.acceptedAISuggestion = r::flag(j, "AcceptedAISuggestion");
    s.aiSuggestedAt = r::dateTime(j, "AISuggestedAt");
    return s;
}

Json AssessmentSection::toJson() const {
    using AssessmentJson::of;
    Json j = Json::object();
    j["ID"] = of(id);
    j["AssessmentID"] = of(assessmentId);
    j["SID"] = of(sid);
    j["SectionName"] = of(sectionName);
    j["SectionOrder"] = of(sectionOrder);
    j["TotalMarks"] = of(totalMarks);
    j["Rubric"] = of(rubric);
    j["QuestionText"] = of(questionText);
    j["ModelAnswer"] = of(modelAnswer);
    j["CreatedAt"] = of(createdAt);
    j["MarksAwarded"] = of(marksAwarded);
    j["SectionComments"] = of(sectionComments);
    j["MarkedAt"] = of(markedAt);
    j["AISuggestedMark"] = of(aiSuggestedMark);
    j["AIConfidence"] = of(aiConfidence);
    j["AIReasoning"] = of(aiReasoning);
    j["AIExtractedText"] = of(aiExtractedText);
    j["AcceptedAISuggestion"] = acceptedAISuggestion;
    j["AISuggestedAt"] = of(aiSuggestedAt);
    return j;
}

Json AssessmentSection::aiSuggestedAtJson() const { return AssessmentJson::of(aiSuggestedAt); }

// The keys differ from the full record: "ID" becomes "SectionID" and "SectionComments" becomes
// "Comments". A section without an id sends a null "SectionID".
Json AssessmentSection::toMarkSubmission() const {
    Json j = Json::object();
    j["SectionID"] = AssessmentJson::of(id);
    // An unmarked section and one marked 0 look the same from here on; code that needs the
    // difference must check marksAwarded before calling this. The AI's suggested mark is not used
    // as a substitute.
    j["MarksAwarded"] = marksAwarded.value_or(0.0);
    // The general text writer would give null for a missing comment; this form sends text in both
    // cases.
    j["Comments"] = sectionComments.isNull() ? QStringLiteral("") : sectionComments;
    return j;
}

Json AssessmentSection::toAcceptanceTrainingMarker() const {
    using AssessmentJson::of;
    Json j = toMarkSubmission();
    j["AISuggestedMark"] = of(aiSuggestedMark);
    j["AIConfidence"] = of(aiConfidence);
    j["AIReasoning"] = of(aiReasoning);
    j["AIExtractedText"] = of(aiExtractedText);
    // Text here, but a real truth value in toJson. The flag reader understands both: "1" reads as
    // true and "0" as false.
    j["AcceptedAISuggestion"] = acceptedAISuggestion ? "1" : "0";
    j["AISuggestedAt"] = of(aiSuggestedAt);
    return j;
}

// OnBadItem::Fail makes one bad item reject the whole list, so a section cannot drop out
// unnoticed.
QList<AssessmentSection> readAssessmentSections(const Json &value) {
    return readList<AssessmentSection>(value, QStringLiteral("Sections"), OnBadItem::Fail);
}
