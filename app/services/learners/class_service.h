#pragma once
// The stateless class actions of the backend: class lists and rosters, roll call, class
// administration, discipline, notes, daily activities and the timetable writes. One coroutine per
// action (named beside it); ids and the selected class's values come in as parameters.
//
// Reads answer none when the request failed or the backend refused it, and an empty list when
// the backend confirmed none. For the class learners, school learners, class types, a teacher's
// classes and the discipline types the backend's refusal is its word that there are none: an
// empty list; only a reply that never came, an error status or a body that is no JSON is none. Writes answer true only when the backend confirmed them (or the
// gateway stored them offline): a refusal is a failure.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/activities/daily_activities_model.h"
#include "models/identity/parents_details_model.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"
#include "models/notes/discipline_model.h"
#include "utils/http_service.h"

// One merit or demerit award for several learners.
struct DisciplineAward {
    QString admissionNumbers; // comma-separated; empty pieces are skipped
    QString classId;
    QString teacherId;
    QString disciplineId;
    QString notes;
    QString signatureEncoded;
    QString signatureRefuse;
    QString signatureWitness;
    bool isMerit = false;
};

// A learner added to the school ("addLearner").
struct NewSchoolLearner {
    QString admissionNumber, age, gender, grade, idNumber, name, samsNumber, surname;
};

class ClassService {
public:
    // "getChildrenDetails": one page (1000) of a class's learners (empty when refused); none when
    // the request failed or a learner of the reply cannot be read.
    static QCoro::Task<std::optional<QList<LearnersModal>>> fetchChildrenPerClass(QString classId, int pageIndex,
                                                                                   QString classType);
    // "getAllLearners": a page of the school's learners; one entry that is not a learner fails the page.
    static QCoro::Task<std::optional<QList<LearnersModal>>> fetchAllLearners(QString pageIndex, QString search);
    // "getClassesTypes": the caller's map plus "pageSize" "100".
    static QCoro::Task<std::optional<QList<ClassTypesModel>>> fetchClassesTypes(Json params);
    // "getClassesTeacher": a teacher's classes, optionally of one type.
    static QCoro::Task<std::optional<QList<ClassesModel>>> fetchClassPerTeacherList(QString teacherId, QString classType);
    // "getClassLokaal": the first 10 classrooms matching the text.
    static QCoro::Task<std::optional<QList<ClassLokaal>>> fetchLokaalClass(QString search);
    // The same action for one page of 10 (pageIndex counted from 0).
    static QCoro::Task<std::optional<QList<ClassLokaal>>> fetchLokaalClassPage(QString search, int pageIndex);
    // "getParent_v2": a learner's parents.
    static QCoro::Task<std::optional<QList<ParentsDetailsModel>>> fetchParentsOfLearner(QString learnerId);
    // "getClasses": the school's classes (first 1000).
    static QCoro::Task<std::optional<QList<ClassesModel>>> fetchRegClass();
    // "getChildStatus": learners with today's status (the caller's map, e.g. "LID").
    static QCoro::Task<std::optional<QList<LearnersModal>>> fetchChildStatus(Json params);
    // "getAllDiscipline": merit ("Positive" "1") or demerit ("-1") types.
    static QCoro::Task<std::optional<QList<DisciplineModel>>> fetchDiscipline(bool positive, QString search, QString classType);
    // "getDailyActivitiesRange": one learner's activities between two dates.
    static QCoro::Task<std::optional<QList<DailyActivitiesModel>>> fetchDailyActivitiesRange(QString learnerId,
                                                                                           QString startDate, QString endDate);

    // "addLearnersRollCall" (no loading indicator).
    static QCoro::Task<bool> addLearnersRollCall(Json params);
    // "addClassActivities": "Success" snack bar when the backend confirmed, "Error" when the request failed.
    static QCoro::Task<bool> addClassActivities(Json params);

    // "addClassesV2": from "VakPrefix", "TID", "TypeID", "duplicateClassId" (and "LokaalID", "4" by
    // default). A class that was not created shows why ("Duplicate Class / Duplikaat Klas" or
    // "Failed to add class: ..."). A created class whose reply carries "learnersError" did not get
    // the learners of the class it copies. NoReply: it went out and no reply came in time, so the
    // class may exist (said so, not as failed).
    enum class ClassAdded { NotCreated, Created, CreatedWithoutLearners, NoReply };
    static QCoro::Task<ClassAdded> addClass(Json params);
    // "updateClasses"; an empty teacher or type id is sent as "0".
    static QCoro::Task<bool> renameClass(QString classId, QString newName, QString teacherId, QString typeId);
    // "deleteClassesV2" / "mergeClasses": {"success", "message"} plus the reply's own members;
    // {"success" false, "outcomeUnknown" true, "message"} when no reply came in time.
    static QCoro::Task<Json> deleteClassV2(QString classId);
    static QCoro::Task<Json> mergeClasses(QString sourceClassId, QString targetClassId);
    // "addLearnerToClass": "Toelatingsnommers" (or the singular key) and "KlasID"; true when the
    // backend confirmed it (sendAddLearnerToClass also tells a request that got no reply apart).
    static QCoro::Task<bool> addLearnerToClass(Json params);
    // "deleteLearnerFromClass": "Toelatingsnommer" and "KlasID".
    static QCoro::Task<bool> deleteLearnerFromClass(Json params);
    // "addLearner" / "deleteLearner": {"success", "desc"} plus the reply's own members; one that
    // went out and got no reply in time also carries "outcomeUnknown" true.
    static QCoro::Task<Json> addLearnerToSchool(NewSchoolLearner learner);
    static QCoro::Task<Json> deleteLearnerFromSchool(QString learnerId);

    // "addDiscipline", one request per learner, all at once; one summary message. False when
    // nobody succeeded and somebody failed (no message then); true otherwise.
    static QCoro::Task<bool> addDiscipline(DisciplineAward award);
    // The outcome of one learner's request: "success", "duplicate", "queued" (kept offline to be
    // sent later), "noReply" or "failed".
    static QCoro::Task<QString> processSingleDemerit(QString admissionNumber, DisciplineAward award);

    // A write's answer that tells one not taken from one that went out and got no reply in time
    // (`outcomeUnknown`: the school may have it, so it is not to be sent again unchecked).
    struct Sent {
        bool ok = false;
        bool outcomeUnknown = false;
        QString message; // the backend's text when it gave one
        bool queued = false; // offline: kept to be sent once back online, not yet with the school
        bool refusalShown = false; // a refusal whose "desc" the gateway has shown already
    };
    static QCoro::Task<Sent> sendAddLearnerToClass(Json params);
    // "addLearnerNotesV3": true when the backend confirmed the note, or (`queued`) when it was
    // kept offline to be sent later.
    static QCoro::Task<bool> addLearnersNotes(Json note);
    static QCoro::Task<Sent> sendLearnersNotes(Json note);
    // "addDailyActivity" (no loading indicator).
    static QCoro::Task<bool> addDailyActivity(Json params);
    // "addDailyActivity", as above.
    static QCoro::Task<Sent> sendDailyActivity(Json params);
    // "addLearnersRollCall", telling a request that got no reply in time.
    static QCoro::Task<Sent> sendLearnersRollCall(Json params);
    // "backAtSchool" (no loading indicator).
    static QCoro::Task<bool> backinClassService(Json params);
    // The same two writes, telling a request that got no reply in time.
    static QCoro::Task<Sent> sendBackAtSchool(Json params);
    static QCoro::Task<Sent> sendDeleteLearnerFromClass(Json params);
    // "updateClasses" as renameClass, telling a rename that got no reply in time (it says so).
    static QCoro::Task<Sent> sendRenameClass(QString classId, QString newName, QString teacherId, QString typeId);

    // "addTimeTableClassAllocated" / "deleteTimeTableClassAllocated" with {"params": slot list}.
    // `ok` when confirmed (a removal also when queued offline; an add is never queued, as the
    // school's clash check must be answered at once); `message` the backend's text when it gave
    // one (empty after a failed request). Nothing is shown here.
    static QCoro::Task<WriteOutcome> addTimeTableClassAllocatedService(Json params);
    // The add, telling an add that got no reply in time.
    static QCoro::Task<Sent> sendTimeTableClassAllocated(Json params);
    static QCoro::Task<WriteOutcome> removeTimeTableClassAllocatedService(Json params);
    // "addTimeTableClassAllocated", the whole reply (a refusal with its "type" and "conflicts"
    // included); for a reply that is not a map, {"success": true} when the add was confirmed and
    // {"success": false} otherwise; {"success": false, "outcomeUnknown": true} when it went out and
    // got no reply in time (it may be stored); none when it failed otherwise (never queued offline).
    static QCoro::Task<std::optional<Json>> addTimeTableClassAllocatedRaw(Json params);

    // Reads a list of learners (also used on large replies, off the window's thread).
    static QList<LearnersModal> readLearners(const Json &value);
};
