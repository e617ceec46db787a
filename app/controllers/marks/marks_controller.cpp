/*
 * Runs the marks reads and writes as coroutines over MarksService and keeps their results where
 * screens can read them. Reads come in pairs: a find method returns nullopt on failure, and its
 * get or fetch twin calls it and turns that into an empty list. Criterion rows and sub-task marks
 * stay on this controller, while school settings and subject lists go to ClassController, which is
 * looked up at each use and may be absent. Work that resumes after an await checks that the
 * controller still exists before touching its fields, and replies bound for ClassController are
 * also checked with SentFor against a change of school or user.
 */
#include "controllers/marks/marks_controller.h"

#include <exception>

#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/marks/mark_rules.h"
#include "services/learners/school_directory.h"
#include "services/marks/marks_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"

MarksController &MarksController::ensure() {
    // An existing controller is returned as it is, so its loaded rows and marks survive repeated
    // calls; a second one is put only when the lookup finds none.
    if (auto *c = Di::tryFind<MarksController>())
        return *c;
    return Di::put<MarksController>();
}

// Parameters are taken by value here and in the other coroutines: the coroutine frame then owns
// its copies while suspended, where a reference could outlive the caller's string.
QCoro::Task<QList<SubjectCriterionModel>> MarksController::getSubjectCriteria(QString grade, QString subjectId,
                                                                              QString termNumber, QString year) {
    QPointer<MarksController> alive(this);
    const auto rows = co_await findSubjectCriteria(grade, subjectId, termNumber, year);
    // A failed read and a subject without criteria both come out as an empty list here; a caller
    // that must tell them apart needs findSubjectCriteria.
    co_return rows.value_or(QList<SubjectCriterionModel>{});
}

QCoro::Task<std::optional<QList<SubjectCriterionModel>>> MarksController::findSubjectCriteria(QString grade, QString subjectId,
                                                                                              QString termNumber, QString year) {
    QPointer<MarksController> alive(this);
    const auto rows = co_await MarksService::fetchSubjectCriteria(grade, subjectId, termNumber, year);
    if (!rows) {
        Console::line(QStringLiteral("Error fetching subjects: the criteria of subject ") + subjectId + QStringLiteral(" did not load"));
        co_return std::nullopt;
    }
    // The controller may be destroyed during the await, so the member is written only while it
    // lives. The rows are local to the coroutine and are returned either way.
    if (alive)
        criterionRows.set(*rows);
    co_return rows;
}

QCoro::Task<QList<LearnerCriterionData>> MarksController::fetchMarksFromCreteria(QString subjectId, QString learnerIds,
                                                                                 QString criterionId) {
    QPointer<MarksController> alive(this);
    const auto rows = co_await findMarksFromCreteria(subjectId, learnerIds, criterionId);
    co_return rows.value_or(QList<LearnerCriterionData>{});
}

// Unlike the criteria and sub-task reads, this one stores nothing on the controller: the marks
// exist only in the returned value, and nullopt means the read failed, not that there are no
// marks.
QCoro::Task<std::optional<QList<LearnerCriterionData>>> MarksController::findMarksFromCreteria(QString subjectId,
                                                                                              QString learnerIds,
                                                                                              QString criterionId) {
    QPointer<MarksController> alive(this);
    auto rows = co_await MarksService::fetchMarksFromCreteria(subjectId, learnerIds, criterionId);
    if (!rows)
        Console::line(QStringLiteral("Error fetching marks: the marks of criterion ") + criterionId + QStringLiteral(" did not load"));
    co_return rows;
}

QCoro::Task<QList<LearnerMarksAssignment>> MarksController::getMarksPerAssignment(QString activityId, QString markKeys) {
    QPointer<MarksController> alive(this);
    const auto rows = co_await findMarksPerAssignment(activityId, markKeys);
    co_return rows.value_or(QList<LearnerMarksAssignment>{});
}

QCoro::Task<std::optional<QList<LearnerMarksAssignment>>> MarksController::findMarksPerAssignment(QString activityId,
                                                                                                 QString markKeys) {
    QPointer<MarksController> alive(this);
    auto rows = co_await MarksService::fetchMarksFromAssignment(activityId, markKeys);
    if (!rows) {
        Console::line(QStringLiteral("Error fetching subjects: the marks of sub-task ") + activityId + QStringLiteral(" did not load"));
        co_return std::nullopt;
    }
    // Reached only with a successful read, so a failure leaves subTaskMarks holding the marks
    // loaded before, possibly those of another activity.
    if (alive)
        subTaskMarks.set(*rows);
    co_return rows;
}

// Only the number 1 turns custom marks on; an absent "marks_terms" is 4; "marks_term_names" must
// be a JSON text holding a list of texts. A value that cannot be read stops the reading there:
// fields set before it keep their new values, the rest their old ones.
void MarksController::applySchoolMarksConfig(const Json &reply) {
    auto *classes = Di::tryFind<ClassController>();
    if (!classes)
        return;
    const Json &success = TypeUtil::field(reply, "success");
    const Json &data = TypeUtil::field(reply, "data");
    // A reply without a boolean true in "success", or without data, changes no setting: the values
    // loaded earlier stay in force.
    if (!(success.is_boolean() && success.get<bool>()) || data.is_null())
        return;
    try {
        const Json &custom = TypeUtil::field(data, "custom_marks_enabled");
        // The type is tested before the value is read: 1 and 1.0 turn custom marks on, while true,
        // the text "1" and a missing field all turn them off without throwing.
        classes->customMarksEnabled = custom.is_number() && custom.get<double>() == 1.0;
        const Json &terms = TypeUtil::field(data, "marks_terms");
        // Whole numbers from 1 to 12 are accepted. With custom_marks_enabled 1 and marks_terms 13,
        // the throw below comes after customMarksEnabled was set to true, so marksTerms and
        // marksTermNames both keep their old values.
        if (terms.is_null())
            classes->marksTerms = 4;
        else if (terms.is_number_integer() && terms.get<qint64>() > 0 && terms.get<qint64>() <= 12)
            classes->marksTerms = int(terms.get<qint64>());
        else
            throw std::runtime_error("marks_terms is not a whole number of terms");
        classes->marksTermNames = MarkRules::readTermNames(TypeUtil::field(data, "marks_term_names"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading school marks config: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> MarksController::loadSchoolMarksConfig() {
    QPointer<MarksController> alive(this);
    // Captured before the await, so it records the school and user the request goes out for; taken
    // afterwards it would describe whoever is current when the reply comes.
    const SentFor sentFor = SentFor::now();
    const auto reply = co_await MarksService::fetchSchoolMarksConfig();
    // Answered after the user switched school (or another signed in): the settings are the previous one's.
    if (alive && reply && sentFor.stillHere())
        applySchoolMarksConfig(*reply);
}

QString MarksController::getTermDisplayName(int index) {
    auto *classes = Di::tryFind<ClassController>();
    return MarkRules::termDisplayName(classes ? classes->marksTermNames : std::nullopt, index);
}

// Without a ClassController the count is 4, the same number applySchoolMarksConfig uses when the
// reply has no "marks_terms".
int MarksController::termCount() {
    auto *classes = Di::tryFind<ClassController>();
    return classes ? MarkRules::termCount(classes->customMarksEnabled, classes->marksTerms) : 4;
}

// No ClassController and no configured names both give an empty list, so an empty result means
// there are no custom names to show, not that there are no terms.
QStringList MarksController::termNames() {
    auto *classes = Di::tryFind<ClassController>();
    return classes && classes->marksTermNames ? *classes->marksTermNames : QStringList();
}

QCoro::Task<QList<SubjectModal>> MarksController::getSubjectsFromKlas(QString classId) {
    QPointer<MarksController> alive(this);
    const auto subjects = co_await findSubjectsFromKlas(std::move(classId));
    co_return subjects.value_or(QList<SubjectModal>{});
}

QCoro::Task<std::optional<QList<SubjectModal>>> MarksController::findSubjectsFromKlas(QString classId) {
    QPointer<MarksController> alive(this);
    const SentFor sentFor = SentFor::now();
    const auto result = co_await MarksService::fetchSubjectsFromKlasWithMeta(classId);
    // Answered after the user switched school (or another signed in): the class is the previous one's.
    auto *classes = sentFor.stillHere() ? Di::tryFind<ClassController>() : nullptr;
    // A failed read becomes a default ClassSubjects, which is still stored below: the subjects of
    // the class chosen before are cleared rather than left standing under this one.
    const ClassSubjects subjects = result.value_or(ClassSubjects{});
    if (!result)
        Console::line(QStringLiteral("Error fetching subjects: the subjects of class ") + classId + QStringLiteral(" did not load"));
    if (classes) {
        // The flag and grade are assigned before the list is set, so code reacting to the new list
        // finds the values that belong to it.
        classes->subjectsAutoDetected = subjects.autoDetected;
        classes->subjectsGrade = subjects.grade;
        classes->classSubjects.set(subjects.subjects);
    }
    // The failure is reported only after ClassController was updated. A result that came after a
    // switch is not stored but is still returned, so the caller has to judge whether it still
    // applies.
    if (!result)
        co_return std::nullopt;
    co_return subjects.subjects;
}

QCoro::Task<QList<SubjectModal>> MarksController::getSubjectsPerSchool(QString gradeLabel, bool showAll) {
    QPointer<MarksController> alive(this);
    const SentFor sentFor = SentFor::now();
    const auto result = co_await MarksService::fetchSubjectsPerSchool(gradeLabel, showAll);
    // Failure is flattened to an empty list before storing, so schoolSubjects is emptied by a
    // failed read and the caller cannot tell that from a grade without subjects.
    const QList<SubjectModal> subjects = result.value_or(QList<SubjectModal>{});
    auto *classes = Di::tryFind<ClassController>();
    if (classes && sentFor.stillHere()) // not the previous school's (or user's) after a switch
        classes->schoolSubjects.set(subjects);
    co_return subjects;
}

// This and the writes that follow, up to addSubjectToVak, hand back the service's answer and leave
// criterionRows, subTaskMarks and ClassController untouched; a screen showing those must read them
// again after a change.
QCoro::Task<MarksWrite> MarksController::addSubjectCriterion(QString criterionScore, QString dataYear, QString description,
                                                               QString grade, QString subjectId, QString term,
                                                               QString weighting) {
    co_return co_await MarksService::addSubjectCriterion(criterionScore, dataYear, description, grade, subjectId, term, weighting);
}
QCoro::Task<MarksWrite> MarksController::updateSubjectCriterion(QString criterionScore, QString description, QString id,
                                                                  QString weighting) {
    co_return co_await MarksService::updateSubjectCriterion(criterionScore, description, id, weighting);
}
QCoro::Task<MarksWrite> MarksController::deleteSubjectCriterion(QString id) {
    co_return co_await MarksService::deleteSubjectCriterion(id);
}
QCoro::Task<MarksWrite> MarksController::addSubjectCriteriaActivity(QString activity, QString criterionId, QString rawMark,
                                                                      std::optional<QString> weight) {
    co_return co_await MarksService::addSubjectCriteriaActivity(activity, criterionId, rawMark, weight);
}
QCoro::Task<MarksWrite> MarksController::updateSubjectCriteriaActivity(QString activity, QString activityId,
                                                                         QString rawMark, std::optional<QString> weight) {
    co_return co_await MarksService::updateSubjectCriteriaActivity(activity, activityId, rawMark, weight);
}
QCoro::Task<MarksWrite> MarksController::deleteSubjectCriteriaActivity(QString activityId) {
    co_return co_await MarksService::deleteSubjectCriteriaActivity(activityId);
}
QCoro::Task<MarksWrite> MarksController::addCustomSubject(QString gradeNumber, QString name) {
    // The signed-in user's id is added here, so callers pass only the grade and name.
    co_return co_await MarksService::addCustomSubject(gradeNumber, name, userId());
}
QCoro::Task<MarksWrite> MarksController::deleteCustomSubject(QString subjectId) {
    co_return co_await MarksService::deleteCustomSubject(subjectId);
}
QCoro::Task<MarksWrite> MarksController::addSubjectToVak(qint64 classId, QString subjectIds) {
    co_return co_await MarksService::addSubjectToVak(classId, subjectIds);
}

QCoro::Task<MarksController::SaveOutcome> MarksController::saveMarks(QString criterionData, QString subTaskData) {
    QPointer<MarksController> alive(this);
    // Read once before the first await, so both calls carry the same teacher even if the signed-in
    // user changes between them.
    const QString teacher = teacherId();
    SaveOutcome out;
    MarksWrite &result = out.told;
    // Starts as ok so that a skipped part counts as no failure; with both texts empty nothing is
    // sent and told stays ok, while both saved flags stay false.
    result.ok = true;
    if (!criterionData.isEmpty()) {
        const MarksWrite o = co_await MarksService::addMarks(criterionData, teacher);
        out.criterionSaved = o.ok;
        // With the controller gone the sub-task marks are not sent: told is the criterion answer
        // alone and subTaskSaved stays false, even when subTaskData was given.
        if (!alive) {
            out.told = o;
            co_return out;
        }
        // A failure replaces told whole, message included, and the sub-task call below still goes
        // out. A success passes on only whether it was queued.
        if (!o.ok)
            result = o;
        else
            result.queued = o.queued;
    }
    if (!subTaskData.isEmpty()) {
        const MarksWrite o = co_await MarksService::addMarksFromAssignment(subTaskData, teacher);
        out.subTaskSaved = o.ok;
        // The first failure keeps its message. Criterion refused, then sub-task without a reply:
        // told keeps the refusal and gains outcomeUnknown. Criterion refused, then sub-task saved:
        // no branch applies, so told stays failed while subTaskSaved is true. Criterion queued,
        // then sub-task stored directly: queued stays true.
        if (!o.ok && result.ok)
            result = o;
        else if (!o.ok && o.outcomeUnknown)
            result.outcomeUnknown = true;
        else if (o.ok && result.ok)
            result.queued = result.queued || o.queued; // some of the marks are not at the school yet
    }
    co_return out;
}

// A missing UserController and a record with an empty id both give "0", so saveMarks always has a
// non-empty teacher id to send.
QString MarksController::teacherId() {
    auto *users = Di::tryFind<UserController>();
    const QString id = users ? users->teacherRecord.get().id : QString();
    return id.isEmpty() ? QStringLiteral("0") : id;
}

QString MarksController::userId() {
    auto *users = Di::tryFind<UserController>();
    const QString id = users ? users->sessionUser.get().id : QString();
    // A null QString is exchanged for a non-null one, so code that tells null from empty does not
    // see a null id.
    return id.isNull() ? QString(QLatin1String("")) : id;
}

// Goes through Clock, the same source ReportCardController takes its starting year from, so both
// agree on the current year.
QString MarksController::currentYear() { return QString::number(Clock::now().date().year()); }
