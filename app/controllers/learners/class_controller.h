#pragma once
// The class being worked on, shared by the class screens of the whole program: the selected class
// and its learners, the learners ticked on a class screen, the school's class types and rooms, the
// teacher and timetable day of the timetable pages, the absence form's fields, discipline types,
// one learner's daily activities and parents. Registered at start-up for the whole run; found with
// Di::find<ClassController>().
//
// The marks features (subsystem of marks and report cards) keep their own lists beside these.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/forms/k_text_controller.h"
#include "core/controller.h"
#include "core/rx.h"
#include "models/activities/calendar_meetings.h"
#include "models/activities/daily_activities_model.h"
#include "models/identity/parents_details_model.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"
#include "models/notes/discipline_model.h"
#include "services/learners/class_service.h"

class ClassController : public Controller {
    Q_OBJECT
public:
    int selectedTimetableDay = 0; // 0-based; the timetable pages set it and call update()
    Rx<QList<ClassesModel>> classesList;
    Rx<QList<ClassLokaal>> classLokaalList;
    Rx<ClassesModel> selectedClass;
    Rx<QList<LearnersModal>> gLearnesList;
    Rx<QList<SubjectModal>> schoolSubjects;
    Rx<QList<SubjectModal>> classSubjects;
    Rx<QList<LearnersModal>> selectedLearners;
    Rx<TeachersModel> selectedTeacher;
    Rx<QList<ClassTypesModel>> classTypesList;
    KTextController startDateController;
    KTextController endDateController;
    KTextController reasonController;
    Rx<bool> isAddButtonEnabled{false};
    Rx<bool> refreshRequested{false};
    Rx<qint64> photoVersion{0}; // ms since the epoch of the last photo upload
    KTextController rangeStartController;
    KTextController rangeEndController;
    Rx<QList<DisciplineModel>> disciplineList;
    Rx<bool> isMerit{false};
    Rx<LearnersModal> selectedLearner; // the learner a screen opened last
    Rx<QList<DailyActivitiesModel>> dailyActivitiesList;
    Rx<QList<CalendarMeetings>> calendarEntries;
    Rx<QList<ParentsDetailsModel>> parentsList;
    bool subjectsAutoDetected = false;
    std::optional<int> subjectsGrade;
    std::optional<bool> customMarksEnabled;
    std::optional<int> marksTerms;
    std::optional<QStringList> marksTermNames;

    ClassController() = default;
    void onInit() override;
    void onClose() override;

    // Rosters and lookups: each replaces its list (an empty one when the request failed, except as
    // loadChildrenPerClass and loadAllLearners say).
    // Only the newest getChildrenPerClass or getAllLearners call's reply changes gLearnesList: a class
    // asked for before the user switched to another (or before a school switch) and answered late is
    // not shown; every call still returns its own reply.
    QCoro::Task<QList<LearnersModal>> getChildrenPerClass(QString classId, int pageIndex);
    // The same, telling a failed or refused load (nullopt) from a class without learners. A failed
    // load leaves gLearnesList as it was when it holds this class's learners from an earlier load
    // (the class page may be showing them); otherwise it empties it.
    QCoro::Task<std::optional<QList<LearnersModal>>> loadChildrenPerClass(QString classId, int pageIndex);
    QCoro::Task<QList<LearnersModal>> getAllLearners(int pageIndex, QString searchVal = {});
    // The same, telling a failed or refused page (nullopt) from the end of the school's learners.
    QCoro::Task<std::optional<QList<LearnersModal>>> loadAllLearners(int pageIndex, QString searchVal = {});
    // The school's learners as learner management has shown them, for face enrolment: the first
    // page read again (no search) in front of the further pages held for no search. When a class's
    // learners or none are held, the first page is held and given; when another search's are held
    // (learner management shows them), they stay and the first page alone is given. nullopt when
    // the first page could not be read; the learners held stay then.
    QCoro::Task<std::optional<QList<LearnersModal>>> loadLearnersShown();
    // The school's class types, sorted by name; from the cache when it holds any.
    QCoro::Task<QList<ClassTypesModel>> fetchClassesTypes();
    // A teacher's classes (of one class type when given) into classesList, in reply order; none when
    // the request failed (classesList then keeps that teacher's classes of that type from an
    // earlier load, and holds none otherwise). Only the newest call's reply changes classesList: a teacher or type asked
    // for earlier and answered late (or before a school switch) is not kept.
    QCoro::Task<QList<ClassesModel>> fetchTeacherClasses(QString teacherId, QString classType = {});
    // The same, nullopt when the classes could not be loaded (refused or no answer).
    QCoro::Task<std::optional<QList<ClassesModel>>> loadTeacherClasses(QString teacherId, QString classType = {});
    // The same; the classes' names in reply order.
    QCoro::Task<QStringList> getClassPerTeacherList(QString teacherId, QString classType = {});
    // The first 10 rooms into classLokaalList; their names in reply order.
    QCoro::Task<QStringList> getClassLokaalList(QString search);
    // The same rooms (at most 10) as records, nullopt when they could not be loaded (classLokaalList
    // is then left empty).
    QCoro::Task<std::optional<QList<ClassLokaal>>> loadClassLokaalList(QString search);
    // Every room of the school, page after page, into classLokaalList (the timetable editors offer
    // them all); nullopt when a page could not be loaded (classLokaalList is then left empty, not
    // holding part of the rooms).
    QCoro::Task<std::optional<QList<ClassLokaal>>> loadAllClassLokaal(QString search);
    QCoro::Task<QList<ParentsDetailsModel>> fetchParentsList(QString learnerId);
    // The same, telling a failed or refused load (nullopt) from a learner without parents.
    QCoro::Task<std::optional<QList<ParentsDetailsModel>>> loadParentsList(QString learnerId);

    // Roll call for the selected class by the signed-in teacher; reloads the class when confirmed.
    QCoro::Task<bool> addLearnersRollCall(QString learnerIds, QString periode, QString day);
    // The same, also telling a request that got no reply in time (it may have been recorded).
    QCoro::Task<ClassService::Sent> sendLearnersRollCall(QString learnerIds, QString periode, QString day);
    // "Roll Call Done" for a class; false without a signed-in teacher record. A roll call sends
    // it after its own write, so it passes the teacher and school taken when that write started
    // (a switch meanwhile must not file it under the next school); empty ones mean the signed-in
    // teacher and the school selected when it leaves.
    QCoro::Task<bool> addClassActivities(QString classId, QString teacherId = {}, QString schoolId = {});

    // Class administration (messages as top snack bars).
    QCoro::Task<bool> addClasses(QString name, QString typeId, QString duplicateClassId = {});
    // The same, telling a class created without the learners to copy (false above) from one not
    // created at all.
    QCoro::Task<ClassService::ClassAdded> addClass(QString name, QString typeId, QString duplicateClassId = {});
    QCoro::Task<bool> deleteClassV2(QString classId);
    QCoro::Task<bool> mergeClasses(QString sourceClassId, QString targetClassId);
    // The last delete or merge went out and no reply came in time (it may have been done).
    bool classChangeGotNoReply() const { return m_classChangeNoReply; }
    QCoro::Task<bool> addLearnerToClass(QString admissionNumbers, QString classId);
    QCoro::Task<ClassService::Sent> sendAddLearnerToClass(QString admissionNumbers, QString classId);
    QCoro::Task<bool> deleteLearnerFromClass(QString admissionNumber, QString classId);
    QCoro::Task<ClassService::Sent> sendDeleteLearnerFromClass(QString admissionNumber, QString classId);

    // Discipline: the merit (isMerit) or demerit types and one award for several learners.
    // Only the newest getDiscipline call's reply changes disciplineList: an earlier search answered
    // late is not kept.
    QCoro::Task<QList<DisciplineModel>> getDiscipline(bool positive, QString search);
    // The types for a search (nullopt: not read); the newest search's answer is kept in disciplineList.
    QCoro::Task<std::optional<QList<DisciplineModel>>> fetchDisciplineTypes(bool positive, QString search);
    QCoro::Task<QStringList> getDisciplineList(QString search);
    // The same names, nullopt when the types could not be read (a refusal or no answer).
    QCoro::Task<std::optional<QStringList>> searchDisciplineList(QString search);
    QCoro::Task<bool> addDiscipline(QString admissionNumbers, QString disciplineId, QString notes, QString signatureEncoded,
                                    QString signatureRefuse, QString signatureWitness);

    // A note for learners. Waits for the backend; the note page says how it went, once: when
    // confirmed it closes itself, otherwise it stays open with the note as typed.
    QCoro::Task<ClassService::Sent> addLearnersNotes(QString title, QString description, QString dueDate, QString learnerIds,
                                       QString teacherId, QString category, QString descriptionJSON,
                                       std::optional<QString> media = std::nullopt);
    struct DailyActivity {
        QString learnerIds, teacherId, reason, absentReason, where, startTime, endTime, periode;
        bool notifyParents = false;
        int absent = 0;
        int absentID = 0;
        std::optional<QString> day;
        std::optional<QString> selectedPeriode;
    };
    QCoro::Task<bool> addDailyActivity(DailyActivity activity);
    // The same, also telling a request that got no reply in time (it may have been recorded).
    QCoro::Task<ClassService::Sent> sendDailyActivity(DailyActivity activity);
    QCoro::Task<bool> backinClass(QString learnerIds, QString endTime, QString descriptionEnd = QStringLiteral(""),
                                  QString reason = QStringLiteral("Was late for class"));
    // The same, also telling a request that got no reply in time (it may have been recorded).
    QCoro::Task<ClassService::Sent> sendBackinClass(QString learnerIds, QString endTime, QString descriptionEnd, QString reason);
    // One learner's activities of a date range into dailyActivitiesList and calendarEntries. Only the
    // newest call's reply changes them: a range asked for earlier and answered late is not shown.
    QCoro::Task<QList<DailyActivitiesModel>> fetchDailyActivitiesRange(QString learnerId, QString startDate, QString endDate);
    // The same, nullopt when the range could not be loaded (the lists are then left empty).
    QCoro::Task<std::optional<QList<DailyActivitiesModel>>> loadDailyActivitiesRange(QString learnerId, QString startDate,
                                                                                      QString endDate);

    // The "Add" button of the absence form: all three fields filled.
    void updateAddButtonState();
    // The school changed: what was chosen and loaded at the previous school goes (classes, class,
    // teacher, learners, rooms, class types, marks terms), and a reply asked for there changes nothing.
    void forgetSchool();
    // Sign-out: the same, and the forms the last user filled in.
    void clearForSignOut();

    // The parameter maps sent (for the screens' own checks and tests).
    Json noteMap(QString title, QString description, QString dueDate, QString learnerIds, QString teacherId,
                 QString category, QString descriptionJSON, const std::optional<QString> &media) const;
    Json dailyActivityMap(const DailyActivity &a) const;

private:
    QString signedInTeacherId() const;
    QString selectedClassTypeId() const;

    bool m_classChangeNoReply = false;
    quint64 m_classesAsked = 0;    // calls of fetchTeacherClasses so far (a school switch counts too)
    QString m_classesOf;           // "teacher|type" of the classes classesList holds from a load ("" for none)
    quint64 m_disciplineAsked = 0; // calls of getDiscipline so far
    quint64 m_activitiesAsked = 0; // calls of fetchDailyActivitiesRange so far
    quint64 m_learnersAsked = 0;   // calls of getChildrenPerClass and getAllLearners so far (a school switch counts too)
    QString m_learnersOfClass;     // the class whose loaded learners gLearnesList holds ("" for none)
    std::optional<QString> m_learnersSearch; // the search whose pages of the school's learners gLearnesList holds
    qsizetype m_firstPageSize = 0; // how many of those the first page gave
    quint64 m_schoolsLeft = 0;     // sign-outs and school switches so far: a reply asked for before one is not kept
};
