#pragma once
// The school events screens' controller: the school's events, the tasks of the event whose
// tasks are open, and the role and teacher selections of the event being edited. Every write
// answers whether the backend took it; after an event was added or updated the events list is
// marked for reloading ("All Events" on the app-wide page-refresh list).
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/activities/activities_model.h"
#include "models/identity/roles_model.h"
#include "models/learners/teachers_model.h"
#include "services/activities/activities_service.h"

class ActivitiesController : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kRefreshMarker = "All Events";

    Rx<QList<ActivitiesModel>> activityList;
    Rx<QList<ActivitiesTaskModel>> activityTasks;
    int completedTaskCount = 0;
    // The newest read of the events failed (or was refused): an empty activityList then says
    // nothing about the school's events.
    bool activitiesReadFailed = false;
    // The newest read of the open event's tasks failed (or was refused): an empty activityTasks
    // then says nothing about the event's tasks.
    bool tasksReadFailed = false;
    QList<RolesModel> allowedRoles;
    QList<TeachersModel> allowedTeachers;
    QList<TeachersModel> responsibleTeachers;

    // The school chosen (its ChannelID), the one every activities screen reads and writes for;
    // empty while none is held.
    static QString schoolId();

    void onInit() override;
    // At a school switch and at sign-out: the events, the tasks and the selections are dropped,
    // and replies still out change nothing.
    void forgetSchool();
    // Counts school switches and sign-outs: a reply read for an earlier count is another
    // school's (or user's).
    quint64 schoolEra() const { return m_forgets; }

    // The school's events; their names ("null" for a nameless one). A failed load leaves the list
    // as it was and answers one empty name, as does a reply for a school (or user) left meanwhile.
    QCoro::Task<QStringList> fetchActivities();
    // The event's tasks, counting the done ones; a failed load leaves the tasks as they were.
    // Only the newest call's reply changes them: an event opened before answers too late.
    // Another event's tasks are let go at once, so they are never shown (or toggled) as this one's.
    QCoro::Task<QList<ActivitiesTaskModel>> fetchActivitiesTask(QString aID);
    // The event whose tasks activityTasks holds or is loading.
    QString tasksEventId() const { return m_tasksOf; }
    QCoro::Task<bool> addActivity(QString eventName, QString dateStart, QString dateEnd, QString responsibleTID,
                                  QString place, QString allowedTID, QString allowedRID);
    // addActivity with what became of the write. One that got no readable reply may be stored:
    // the events list is then marked for reloading too. A description typed goes with it as
    // "description" (none is sent when empty).
    QCoro::Task<ActivitiesService::EventWrite> addActivityWrite(QString eventName, QString dateStart, QString dateEnd,
                                                                QString responsibleTID, QString place, QString allowedTID,
                                                                QString allowedRID, QString description = {});
    QCoro::Task<bool> updateActivity(QString aID, QString eventName, QString dateStart, QString dateEnd,
                                     QString responsibleTID, QString place, QString allowedTID, QString allowedRID);
    // updateActivity with what became of the write; after one without a readable reply (the
    // changes may be stored) the events list is marked for reloading too.
    QCoro::Task<ActivitiesService::EventWrite> updateActivityWrite(QString aID, QString eventName, QString dateStart,
                                                                   QString dateEnd, QString responsibleTID, QString place,
                                                                   QString allowedTID, QString allowedRID);
    QCoro::Task<bool> addAttendance(QString uniqueID, QString aID);
    // addAttendance with what became of the write (one without a readable reply may be recorded).
    QCoro::Task<ActivitiesService::EventWrite> addAttendanceWrite(QString uniqueID, QString aID);
    // Adds a task and, when the backend took it, reloads the event's tasks.
    QCoro::Task<bool> addActivityTask(QString title, QString dateStart, QString dateEnd, QString description, QString tID,
                                      QString aID);
    // addActivityTask with what became of the write; one that got no readable reply may be stored,
    // so the tasks are read back then too.
    QCoro::Task<ActivitiesService::EventWrite> addActivityTaskWrite(QString title, QString dateStart, QString dateEnd,
                                                                    QString description, QString tID, QString aID);
    // Marks a task done ("1") or open ("0") and, when the backend took it, reloads the tasks.
    QCoro::Task<bool> completeActivityTask(QString aID, QString taskID, QString status);
    // completeActivityTask with what became of the write; after one without a readable reply the
    // tasks are read back too, so the list shows what was stored.
    QCoro::Task<ActivitiesService::EventWrite> completeActivityTaskWrite(QString aID, QString taskID, QString status);

private:
    // After a task write: a taken one reloads the event's tasks while they are the ones held;
    // answers `ok`.
    QCoro::Task<bool> afterTaskWrite(bool ok, QString aID);
    void markForRefresh();

    quint64 m_forgets = 0;    // school switches and sign-outs so far
    quint64 m_tasksAsked = 0; // calls of fetchActivitiesTask so far
    QString m_tasksOf;        // the event whose tasks activityTasks holds or is loading
};
