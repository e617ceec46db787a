#pragma once
// The marks records: a subject's criterion rows for one term, one learner's mark for a criterion
// and one learner's raw mark for a sub-task. The readers are strict: a value of the wrong kind
// throws RecordError, so one unreadable row empties the list it came in.
#include <QString>
#include <optional>

#include "core/json.h"

// One row of a subject's assessment set-up: a criterion without sub-tasks, or one sub-task of a
// criterion (the rows of one criterion share its id, description, weighting and score).
struct SubjectCriterionModel {
    std::optional<int> id;             // "id": the row's own id (edits and deletes use it)
    std::optional<int> criterionId;    // "CriterionId"
    std::optional<QString> description; // "Description"
    std::optional<double> weighting;   // "Weighting": percent of the term, any number
    std::optional<int> criterionScore; // "CriterionScore": the criterion's maximum mark
    std::optional<QString> activity;   // "Activity": the sub-task's name
    std::optional<QString> rawMark;    // "RawMark": the sub-task's maximum, as text
    std::optional<QString> weight;     // "Weight": the sub-task's weight in its criterion, as text
    std::optional<int> activityId;     // "ActivityID": any number, truncated

    static SubjectCriterionModel fromJson(const Json &j);
    // The sub-task's name, "" when none.
    QString activityName() const { return activity.value_or(QString()); }
    bool hasActivity() const { return activity && !activity->isEmpty(); }
    bool operator==(const SubjectCriterionModel &) const = default;
};

// One learner's mark for one criterion ("getMarks").
struct LearnerCriterionData {
    std::optional<QString> learnerId;   // "LearnerId": the learner's mark key
    std::optional<QString> criterionId; // "CriterionId"
    std::optional<QString> mark;        // "Mark"
    std::optional<QString> status;      // "Status"

    static LearnerCriterionData fromJson(const Json &j);
    bool operator==(const LearnerCriterionData &) const = default;
};

// One learner's raw mark for one sub-task ("getMarksAssignments").
struct LearnerMarksAssignment {
    QString id;           // "id"
    QString activityId;   // "ActivityID"
    QString learnerId;    // "LearnerID": the learner's mark key
    QString criterionId;  // "CriterionID"
    QString rawMark;      // "RawMark"; "-1" for absent
    QString dataYear;     // "Datayear"
    std::optional<QString> status; // "Status"
    std::optional<QString> recId;  // "RecID"
    QString sid;          // "SID"

    // The seven texts without "optional" are required.
    static LearnerMarksAssignment fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const LearnerMarksAssignment &) const = default;
};
