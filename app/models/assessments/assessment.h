#pragma once
// One assessment (test paper) with its sections and marking counts, as the backend lists it.
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/assessments/assessment_section.h"

struct Assessment {
    std::optional<int> id;          // "ID"
    std::optional<int> sid;         // "SID"
    std::optional<int> subjectId;   // "SubjectID"
    QString subjectName;            // "SubjectName"
    std::optional<int> klasId;      // "KlasID": the class
    QString klasName;               // "KlasName"
    QString title;                  // "Title"
    QString description;            // "Description"
    std::optional<int> totalMarks;  // "TotalMarks": the paper's maximum
    QString assessmentDate;         // "AssessmentDate"
    QString dueDate;                // "DueDate"
    std::optional<int> createdBy;   // "CreatedBy"
    QString createdByName;          // "CreatedByName"
    QString createdAt;              // "CreatedAt"
    QString updatedAt;              // "UpdatedAt"
    QString status;                 // "Status": "draft", "published", "completed", "archived"
    QString storageType = QStringLiteral("server"); // "StorageType": "server", "google_drive", "onedrive"
    QString cloudFolderId;          // "CloudFolderId"
    QString memoPath;               // "MemoPath"
    QString questionPaperPath;      // "QuestionPaperPath"
    bool aiMarkingEnabled = false;  // "AIMarkingEnabled"
    bool memoExtracted = false;     // "MemoExtracted"
    std::optional<int> totalLearners;  // "TotalLearners"
    std::optional<int> markedLearners; // "MarkedLearners"
    std::optional<int> totalSections;  // "TotalSections"
    std::optional<QList<AssessmentSection>> sections; // "Sections"
    // Read only (not written back): one learner's own result, carried by a learner's list.
    std::optional<double> learnerPercentage; // "Percentage"
    std::optional<double> learnerScore;      // "TotalScore"

    // Throws RecordError when "Sections" is present but not a list of maps.
    static Assessment fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const Assessment &) const = default;
};

Q_DECLARE_METATYPE(Assessment)
