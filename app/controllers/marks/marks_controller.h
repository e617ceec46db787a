#pragma once
// The marks operations of the class being marked: the criterion rows of a subject and term, the
// sub-task marks loaded last, the school's marks configuration (kept on ClassController, where the
// other marks screens read it), the subjects of a class or grade, and the writes of criteria,
// sub-tasks, custom subjects and marks. Found with MarksController::ensure().
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/learners/classes_model.h"
#include "models/marks/subject_criterion_model.h"
#include "services/marks/marks_service.h"
#include "utils/http_service.h"

class MarksController : public Controller {
    Q_OBJECT
public:
    Rx<QList<SubjectCriterionModel>> criterionRows; // set by getSubjectCriteria
    Rx<QList<LearnerMarksAssignment>> subTaskMarks; // set by getMarksPerAssignment

    MarksController() = default;
    // The registered controller, registered now when there is none.
    static MarksController &ensure();

    // A subject's rows for one term (an empty list when the request failed; the stored list then
    // keeps what it held).
    QCoro::Task<QList<SubjectCriterionModel>> getSubjectCriteria(QString grade, QString subjectId, QString termNumber,
                                                                 QString year);
    // The same rows, or none when the request failed, for a screen that says so.
    QCoro::Task<std::optional<QList<SubjectCriterionModel>>> findSubjectCriteria(QString grade, QString subjectId,
                                                                                 QString termNumber, QString year);
    QCoro::Task<QList<LearnerCriterionData>> fetchMarksFromCreteria(QString subjectId, QString learnerIds,
                                                                    QString criterionId);
    QCoro::Task<QList<LearnerMarksAssignment>> getMarksPerAssignment(QString activityId, QString markKeys);
    // The same two reads, none when the request failed or was refused (the marks are not known,
    // which is not "no marks").
    QCoro::Task<std::optional<QList<LearnerCriterionData>>> findMarksFromCreteria(QString subjectId, QString learnerIds,
                                                                                 QString criterionId);
    QCoro::Task<std::optional<QList<LearnerMarksAssignment>>> findMarksPerAssignment(QString activityId, QString markKeys);

    // The school's configuration into ClassController (its fields keep their values on failure).
    // A reply that comes after the user switched school is dropped.
    QCoro::Task<void> loadSchoolMarksConfig();
    // Applies one "getSchoolMarksConfig" reply (see the note in the source).
    static void applySchoolMarksConfig(const Json &reply);
    // From the configuration last loaded.
    static QString getTermDisplayName(int index);
    static int termCount();
    static QStringList termNames();

    // The selected class's subjects into ClassController (with the detection flag and grade).
    QCoro::Task<QList<SubjectModal>> getSubjectsFromKlas(QString classId);
    // The same; none when the read failed or was refused (an empty list: the class has none).
    QCoro::Task<std::optional<QList<SubjectModal>>> findSubjectsFromKlas(QString classId);
    // The school's subjects of a grade into ClassController.schoolSubjects.
    QCoro::Task<QList<SubjectModal>> getSubjectsPerSchool(QString gradeLabel, bool showAll);

    // Writes; see MarksService.
    QCoro::Task<MarksWrite> addSubjectCriterion(QString criterionScore, QString dataYear, QString description, QString grade,
                                                  QString subjectId, QString term, QString weighting);
    QCoro::Task<MarksWrite> updateSubjectCriterion(QString criterionScore, QString description, QString id, QString weighting);
    QCoro::Task<MarksWrite> deleteSubjectCriterion(QString id);
    QCoro::Task<MarksWrite> addSubjectCriteriaActivity(QString activity, QString criterionId, QString rawMark,
                                                         std::optional<QString> weight);
    QCoro::Task<MarksWrite> updateSubjectCriteriaActivity(QString activity, QString activityId, QString rawMark,
                                                            std::optional<QString> weight);
    QCoro::Task<MarksWrite> deleteSubjectCriteriaActivity(QString activityId);
    QCoro::Task<MarksWrite> addCustomSubject(QString gradeNumber, QString name);
    QCoro::Task<MarksWrite> deleteCustomSubject(QString subjectId);
    QCoro::Task<MarksWrite> addSubjectToVak(qint64 classId, QString subjectIds);

    // Saves pending marks: criterion marks ("addMarks") first, then sub-task marks
    // ("addMarksAssignment"); either may be empty (not sent). `told` is ok only when every call
    // sent was confirmed, with the message of the first that was not; `outcomeUnknown` when a call
    // that was not confirmed went out and got no reply in time (its marks may be stored). Which of
    // the two the school confirmed (or the offline queue kept) is said apart: those marks are saved
    // even when the other call failed.
    struct SaveOutcome {
        MarksWrite told; // refusalShown: its reason is the one the gateway has shown
        bool criterionSaved = false;
        bool subTaskSaved = false;
    };
    QCoro::Task<SaveOutcome> saveMarks(QString criterionData, QString subTaskData);

    // The signed-in user's teacher id ("0" when none) and user id ("" when none).
    static QString teacherId();
    static QString userId();
    // The current calendar year of the clock, as text.
    static QString currentYear();
};
