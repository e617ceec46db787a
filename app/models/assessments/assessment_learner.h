#pragma once
// One learner's script of an assessment: a row of the assessment's learner list, and the script
// record that is marked (with its sections).
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/assessments/assessment_section.h"

struct AssessmentLearner {
    std::optional<int> id;           // "ID" (else "AssessmentLearnerID"): sent as "AssessmentLearnerID"
    std::optional<int> assessmentId; // "AssessmentID"
    std::optional<int> learnerId;    // "LearnerID": the learner's own id
    std::optional<int> sid;          // "SID"
    QString learnerFirstName;        // "LearnerFirstName"
    QString learnerSurname;          // "LearnerSurname"
    QString learnerFullName;         // "LearnerFullName"
    QString learnerNumber;           // "LearnerNumber"
    QString scriptPath;              // "ScriptPath": below the backend's media folder
    QString markedScriptPath;        // "MarkedScriptPath"
    QString cloudFileId;             // "CloudFileId"
    QString markedCloudFileId;       // "MarkedCloudFileId"
    QString cloudWebViewLink;        // "CloudWebViewLink"
    QString markedCloudWebViewLink;  // "MarkedCloudWebViewLink"
    QString status;                  // "Status": "not_uploaded", "uploaded", "marking_in_progress", "marked"
    std::optional<double> totalScore; // "TotalScore"
    std::optional<double> percentage; // "Percentage"
    QString scriptUploadedAt;        // "ScriptUploadedAt"
    QString markedAt;                // "MarkedAt"
    std::optional<int> markedBy;     // "MarkedBy"
    QString markedByName;            // "MarkedByName"
    QString comments;                // "Comments"
    QString createdAt;               // "CreatedAt"
    QString updatedAt;               // "UpdatedAt"
    QString assessmentTitle;         // "AssessmentTitle"
    std::optional<int> assessmentTotalMarks; // "AssessmentTotalMarks"
    QString assessmentDescription;   // "AssessmentDescription"
    std::optional<QList<AssessmentSection>> sections; // "Sections"

    // Throws RecordError when "Sections" is present but not a list of maps.
    static AssessmentLearner fromJson(const Json &j);
    Json toJson() const;

    bool isMarked() const { return status == QLatin1String("marked"); }
    bool isUploaded() const { return status == QLatin1String("uploaded"); }
    bool hasScript() const { return !scriptPath.isEmpty(); }
    bool hasMarkedScript() const { return !markedScriptPath.isEmpty(); }
    // The active backend host (with its scheme) + "/media/" + the stored path; "" without a path.
    QString fullScriptPath() const;
    QString fullMarkedScriptPath() const;
    QString displayScriptPath() const { return hasMarkedScript() ? fullMarkedScriptPath() : fullScriptPath(); }
    bool operator==(const AssessmentLearner &) const = default;
};

Q_DECLARE_METATYPE(AssessmentLearner)
