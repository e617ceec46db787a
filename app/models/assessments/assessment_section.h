#pragma once
// One section of an assessment paper, with the marks given to one learner and the AI marker's
// suggestion for it. Read leniently from a backend map (numbers may come as text; missing and
// null are alike) and written back under the same keys.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

struct AssessmentSection {
    std::optional<int> id;            // "ID": also the key of AI suggestions and accepted flags
    std::optional<int> assessmentId;  // "AssessmentID"
    std::optional<int> sid;           // "SID"
    QString sectionName;              // "SectionName" (null QString: none)
    std::optional<int> sectionOrder;  // "SectionOrder", from 1
    std::optional<int> totalMarks;    // "TotalMarks": the section's maximum
    QString rubric;                   // "Rubric"
    QString questionText;             // "QuestionText"
    QString modelAnswer;              // "ModelAnswer"
    QString createdAt;                // "CreatedAt"
    std::optional<double> marksAwarded; // "MarksAwarded"
    QString sectionComments;          // "SectionComments"
    QString markedAt;                 // "MarkedAt"
    std::optional<double> aiSuggestedMark; // "AISuggestedMark"
    QString aiConfidence;             // "AIConfidence": "high", "medium" or "low"
    QString aiReasoning;              // "AIReasoning"
    QString aiExtractedText;          // "AIExtractedText"
    bool acceptedAISuggestion = false; // "AcceptedAISuggestion"
    std::optional<QDateTime> aiSuggestedAt; // "AISuggestedAt"

    static AssessmentSection fromJson(const Json &j);
    Json toJson() const;
    // {"SectionID", "MarksAwarded" (0.0 when none), "Comments" ("" when none)}.
    Json toMarkSubmission() const;
    // The mark form with the AI suggestion; "AcceptedAISuggestion" as "1"/"0".
    Json toAcceptanceTrainingMarker() const;
    // "AISuggestedAt" as written: ISO 8601 with milliseconds (Z for UTC), null when none.
    Json aiSuggestedAtJson() const;
    bool operator==(const AssessmentSection &) const = default;
};

// The "Sections" of an assessment or script: throws RecordError when the value is not a list or
// holds an item that is not a map.
QList<AssessmentSection> readAssessmentSections(const Json &value);
