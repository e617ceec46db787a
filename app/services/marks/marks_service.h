#pragma once
// The marks actions of the backend: criterion rows, marks and sub-task marks, the marks writes,
// the school's marks configuration and the subjects of a class or grade. One coroutine per action
// (named beside it); ids come in as parameters.
//
// Reads answer none when the request failed or the backend refused it. Their replies are read
// strictly: one row that cannot be read empties the list, with a console line naming the row.
// Writes answer a WriteOutcome that is ok only when the backend confirmed the write (or the
// gateway stored it offline); a refusal is a failure carrying the reply's "error" (else its
// "desc"), a failed request or a reply that is not JSON no text (the screen shows its own).
// A write that went out and got no reply in time is not a failure the user can trust: its
// outcome says so, with a text that says the backend may have done it.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/classes_model.h"
#include "models/marks/subject_criterion_model.h"
#include "utils/http_service.h"

// The subjects of a class and what the backend did to find them ("getSubjectsFromKlas").
struct ClassSubjects {
    QList<SubjectModal> subjects;
    bool autoDetected = false;  // the backend linked the grade's standard subjects just now
    std::optional<int> grade;   // the grade it used
};

// A write's outcome, and whether the gateway has already shown the school's reason for a refusal
// (its "desc"), which the screen then does not show a second time.
struct MarksWrite : WriteOutcome {
    bool refusalShown = false;
};

class MarksService {
public:
    // "getSubjectCriteriaV2": "Grade", "SubjectID", "Term" ("Term" + the term number), "DataYear".
    static QCoro::Task<std::optional<QList<SubjectCriterionModel>>> fetchSubjectCriteria(QString grade, QString subjectId,
                                                                                        QString termNumber, QString year);
    // "getMarks": "subjectID", "LIDs" (learner ids joined by ","), "criteriaID".
    static QCoro::Task<std::optional<QList<LearnerCriterionData>>> fetchMarksFromCreteria(QString subjectId, QString learnerIds,
                                                                                         QString criterionId);
    // "getMarksAssignments": "activityID", "samsNrs" (mark keys joined by ",").
    static QCoro::Task<std::optional<QList<LearnerMarksAssignment>>> fetchMarksFromAssignment(QString activityId,
                                                                                             QString markKeys);

    // "addMarks" / "addMarksAssignment": "dataString" and "TeacherId", without the busy indicator;
    // refusalShown when the refusal's reason is the "desc" the gateway has shown.
    static QCoro::Task<MarksWrite> addMarks(QString dataString, QString teacherId);
    // "addMarks" as above, also telling a save stored offline (to be sent later) from a sent one.
    struct MarksSave {
        MarksWrite outcome;
        bool queued = false;
        bool outcomeUnknown = false; // sent, but no reply came: the marks may be stored
    };
    static QCoro::Task<MarksSave> saveMarks(QString dataString, QString teacherId);
    static QCoro::Task<MarksWrite> addMarksFromAssignment(QString dataString, QString teacherId);
    // What a screen says when marks it sent got no reply in time.
    static QString marksNoReplyText();

    // Criteria and sub-tasks. A weight that is none is not sent at all.
    // "addSubjectCriterion": "SubjectId", "Description", "Weighting", "CriterionScore", "Grade", "Term", "DataYear".
    static QCoro::Task<MarksWrite> addSubjectCriterion(QString criterionScore, QString dataYear, QString description,
                                                         QString grade, QString subjectId, QString term, QString weighting);
    // "updateSubjectCriterion": "id", "Description", "Weighting", "CriterionScore".
    static QCoro::Task<MarksWrite> updateSubjectCriterion(QString criterionScore, QString description, QString id,
                                                            QString weighting);
    // "deleteSubjectCriterion": "id".
    static QCoro::Task<MarksWrite> deleteSubjectCriterion(QString id);
    // "addSubjectCriteriaActivity": "CriterionId", "Activity", "RawMark"[, "Weight"].
    static QCoro::Task<MarksWrite> addSubjectCriteriaActivity(QString activity, QString criterionId, QString rawMark,
                                                                std::optional<QString> weight);
    // "updateSubjectCriteriaActivity": "ActivityID", "Activity", "RawMark"[, "Weight"].
    static QCoro::Task<MarksWrite> updateSubjectCriteriaActivity(QString activity, QString activityId, QString rawMark,
                                                                   std::optional<QString> weight);
    // "deleteSubjectCriteriaActivity": "ActivityID".
    static QCoro::Task<MarksWrite> deleteSubjectCriteriaActivity(QString activityId);

    // "getSchoolMarksConfig": the whole reply when the backend confirmed it.
    static QCoro::Task<std::optional<Json>> fetchSchoolMarksConfig();
    // "getSubjectsFromKlas": "KlasID".
    static QCoro::Task<std::optional<ClassSubjects>> fetchSubjectsFromKlasWithMeta(QString classId);
    // "getSubjectsPerSchool": "Grade" (the label as shown, "Grade R"), "ShowAll" "1"/"0".
    static QCoro::Task<std::optional<QList<SubjectModal>>> fetchSubjectsPerSchool(QString gradeLabel, bool showAll);
    // "addCustomSubject": "Name", "Grade" (the grade number), "CreatedBy".
    static QCoro::Task<MarksWrite> addCustomSubject(QString gradeNumber, QString name, QString createdBy);
    // "deleteCustomSubject": "SubjectId".
    static QCoro::Task<MarksWrite> deleteCustomSubject(QString subjectId);
    // "addSubjectToVak": "VakID" (a number), "SubjectIDs" (joined by ",").
    static QCoro::Task<MarksWrite> addSubjectToVak(qint64 classId, QString subjectIds);

    // How a write ended (see the header's note); `noReply` is the message when it went out and
    // no reply came in time (empty: none).
    static WriteOutcome outcome(const GatewayReply &reply, const QString &noReply = QString());
    // `outcome` with whether the gateway has shown the refusal's reason.
    static MarksWrite written(const GatewayReply &reply, const WriteOutcome &outcome);
    // `outcome` with whether its message is the very reason the gateway has shown already, so
    // that a page saying it again would repeat it (other words of the backend are still said).
    static MarksWrite toldOnce(const GatewayReply &reply, const WriteOutcome &outcome);
    // The same for a create: when no reply came after it went out, the backend may have made the
    // record, and the message says to check before adding it again (`job`: "adding the task").
    static WriteOutcome createOutcome(const GatewayReply &reply, const QString &job);
    // Rows read strictly: the first row that cannot be read makes the list unread, none (console
    // line with the label, the row's position and the error).
    template <class T>
    static std::optional<QList<T>> readRows(const Json &value, const QString &label);
};
