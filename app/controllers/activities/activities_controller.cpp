/*
 * Reads and writes the school's events and their tasks through ActivitiesService, and holds the
 * lists the event screens show. forgetSchool raises the counters that the reads compare after
 * their await, so replies from before a school switch or sign-out are not stored. The methods
 * ending in Write do the work and report the full outcome, while their bool twins pass on only
 * whether the write was taken. A stored or possibly stored event marks the events list for
 * reloading, whereas a task write goes through afterTaskWrite, which reads the open event's tasks
 * again.
 */
#include "controllers/activities/activities_controller.h"

#include <QPointer>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "services/activities/activities_service.h"

void ActivitiesController::onInit() {
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); });
    UserController::clearOnSignOut(this, &ActivitiesController::forgetSchool, {&activityList, &activityTasks});
}

void ActivitiesController::forgetSchool() {
    // Two counters, because the two reads guard themselves differently: fetchActivities compares
    // m_forgets, fetchActivitiesTask only m_tasksAsked. Without the second increment, a task reply
    // still out would put the old school's tasks back.
    ++m_forgets;
    ++m_tasksAsked;
    activityList.set({});
    activityTasks.set({});
    completedTaskCount = 0;
    activitiesReadFailed = false;
    tasksReadFailed = false;
    // With no open event, a task write for a named event that ends after the switch no longer
    // matches in afterTaskWrite and starts no reload.
    m_tasksOf.clear();
    allowedRoles.clear();
    allowedTeachers.clear();
    responsibleTeachers.clear();
    update();
}

// Also empty when no ChannelController is registered, so callers must expect an empty id.
QString ActivitiesController::schoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().ChannelID : QString();
}

QCoro::Task<QStringList> ActivitiesController::fetchActivities() {
    QPointer<ActivitiesController> alive(this);
    Json params{{"search", ""}, {"pageIndex", "0"}};
    const quint64 forgets = m_forgets;
    const std::optional<QList<ActivitiesModel>> loaded = co_await ActivitiesService::fetchActivities(std::move(params));
    // The list with one empty name marks an answer that can't be used. A school without events
    // gives a list with no names at all, so a caller can tell the two apart.
    if (!alive || forgets != m_forgets)
        co_return QStringList{QString()};
    if (!loaded) {
        activitiesReadFailed = true;
        update();
        co_return QStringList{QString()};
    }
    activitiesReadFailed = false;
    activityList.set(*loaded);
    update();
    QStringList names;
    for (const ActivitiesModel &a : *loaded)
        names << (a.name.isNull() ? QStringLiteral("null") : a.name);
    co_return names;
}

QCoro::Task<QList<ActivitiesTaskModel>> ActivitiesController::fetchActivitiesTask(QString aID) {
    QPointer<ActivitiesController> alive(this);
    Json params{{"aID", aID}};
    // Numbered before the await, so that a later call, or forgetSchool, makes this one outdated
    // while it waits.
    const quint64 asked = ++m_tasksAsked;
    // Reading the same event again skips this block: its tasks and count stay on show until the
    // reply replaces them, and stay if the read fails.
    if (aID != m_tasksOf) {
        m_tasksOf = aID;
        activityTasks.set({});
        completedTaskCount = 0;
        tasksReadFailed = false;
        update();
    }
    const std::optional<QList<ActivitiesTaskModel>> loaded = co_await ActivitiesService::fetchActivitiesTask(std::move(params));
    if (!alive)
        co_return QList<ActivitiesTaskModel>{};
    // If event A is asked as call 1 and event B as call 2, A's late reply finds 1 against 2. Its
    // caller gets the tasks, but the held list, the count and tasksReadFailed stay as they are for
    // B. This check comes before the failure check, so an outdated failure isn't reported as B's.
    if (asked != m_tasksAsked)
        co_return loaded.value_or(QList<ActivitiesTaskModel>{}); // another call was made meanwhile: its reply decides
    if (!loaded) {
        tasksReadFailed = true;
        update();
        co_return QList<ActivitiesTaskModel>{};
    }
    tasksReadFailed = false;
    // Counted afresh from the reply rather than adjusted, so the count always belongs to the list
    // stored with it: three tasks of which two are done give 2.
    int done = 0;
    for (const ActivitiesTaskModel &t : *loaded)
        done += t.isDone() ? 1 : 0;
    completedTaskCount = done;
    activityTasks.set(*loaded);
    Console::line(QStringLiteral("Completed tasks: ") + QString::number(done));
    update();
    co_return *loaded;
}

// The bool can't tell a refused write from one whose outcome is unknown; a caller that must avoid
// sending an event twice uses addActivityWrite and looks at outcomeUnknown.
QCoro::Task<bool> ActivitiesController::addActivity(QString eventName, QString dateStart, QString dateEnd,
                                                    QString responsibleTID, QString place, QString allowedTID,
                                                    QString allowedRID) {
    QPointer<ActivitiesController> alive(this);
    const ActivitiesService::EventWrite w =
        co_await addActivityWrite(eventName, dateStart, dateEnd, responsibleTID, place, allowedTID, allowedRID);
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesController::addActivityWrite(QString eventName, QString dateStart,
                                                                                   QString dateEnd, QString responsibleTID,
                                                                                   QString place, QString allowedTID,
                                                                                   QString allowedRID, QString description) {
    QPointer<ActivitiesController> alive(this);
    Json params{{"eventName", eventName},   {"date_start", dateStart}, {"date_end", dateEnd},
                {"responsibleTID", responsibleTID}, {"place", place},      {"allowedTID", allowedTID},
                {"allowedRID", allowedRID}};
    if (!description.isEmpty())
        params["description"] = description;
    const ActivitiesService::EventWrite w = co_await ActivitiesService::addActivityWrite(std::move(params));
    if (!alive)
        co_return w;
    // A refused write changed nothing, so it leaves the refresh list alone. activityList itself
    // isn't touched here: the new event shows only after the list is read again.
    if (w.taken || w.outcomeUnknown)
        markForRefresh();
    update();
    co_return w;
}

QCoro::Task<bool> ActivitiesController::updateActivity(QString aID, QString eventName, QString dateStart, QString dateEnd,
                                                       QString responsibleTID, QString place, QString allowedTID,
                                                       QString allowedRID) {
    QPointer<ActivitiesController> alive(this);
    const ActivitiesService::EventWrite w =
        co_await updateActivityWrite(aID, eventName, dateStart, dateEnd, responsibleTID, place, allowedTID, allowedRID);
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesController::updateActivityWrite(QString aID, QString eventName,
                                                                                      QString dateStart, QString dateEnd,
                                                                                      QString responsibleTID, QString place,
                                                                                      QString allowedTID, QString allowedRID) {
    QPointer<ActivitiesController> alive(this);
    Json params{{"aID", aID},
                {"eventName", eventName},
                {"date_start", dateStart},
                {"date_end", dateEnd},
                {"responsibleTID", responsibleTID},
                {"place", place},
                {"allowedTID", allowedTID},
                {"allowedRID", allowedRID}};
    // The service call is given everything in params, empty values included, so the caller passes
    // the event's full set of fields and not just the changed ones.
    const ActivitiesService::EventWrite w = co_await ActivitiesService::updateActivityWrite(std::move(params));
    if (!alive)
        co_return w;
    if (w.taken || w.outcomeUnknown)
        markForRefresh();
    update();
    co_return w;
}

QCoro::Task<bool> ActivitiesController::addAttendance(QString uniqueID, QString aID) {
    QPointer<ActivitiesController> alive(this);
    const ActivitiesService::EventWrite w = co_await addAttendanceWrite(uniqueID, aID);
    co_return w.taken;
}

// Attendance isn't part of the held data, so nothing is reloaded and update() isn't called.
QCoro::Task<ActivitiesService::EventWrite> ActivitiesController::addAttendanceWrite(QString uniqueID, QString aID) {
    QPointer<ActivitiesController> alive(this);
    Json params{{"uniqueID", uniqueID}, {"aID", aID}};
    co_return co_await ActivitiesService::addAttendanceWrite(std::move(params));
}

QCoro::Task<bool> ActivitiesController::addActivityTask(QString title, QString dateStart, QString dateEnd,
                                                        QString description, QString tID, QString aID) {
    QPointer<ActivitiesController> alive(this);
    const ActivitiesService::EventWrite w = co_await addActivityTaskWrite(title, dateStart, dateEnd, description, tID, aID);
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesController::addActivityTaskWrite(QString title, QString dateStart,
                                                                                       QString dateEnd, QString description,
                                                                                       QString tID, QString aID) {
    QPointer<ActivitiesController> alive(this);
    Json params{{"title", title},           {"date_start", dateStart}, {"date_end", dateEnd},
                {"description", description}, {"tID", tID},             {"aID", aID}};
    const ActivitiesService::EventWrite w = co_await ActivitiesService::addActivitiesTaskWrite(std::move(params));
    if (!alive)
        co_return w;
    // Awaited, so the caller gets the outcome only once any reload has ended and can then read the
    // refreshed activityTasks.
    co_await afterTaskWrite(w.taken || w.outcomeUnknown, aID);
    co_return w;
}

QCoro::Task<bool> ActivitiesController::completeActivityTask(QString aID, QString taskID, QString status) {
    QPointer<ActivitiesController> alive(this);
    const ActivitiesService::EventWrite w = co_await completeActivityTaskWrite(aID, taskID, status);
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> ActivitiesController::completeActivityTaskWrite(QString aID, QString taskID,
                                                                                            QString status) {
    QPointer<ActivitiesController> alive(this);
    // The service gets only the task id and status; aID serves afterwards to decide whether the
    // tasks on show need reloading.
    const ActivitiesService::EventWrite w = co_await ActivitiesService::completeActivityTaskWrite(taskID, status);
    if (!alive)
        co_return w;
    co_await afterTaskWrite(w.taken || w.outcomeUnknown, aID);
    co_return w;
}

QCoro::Task<bool> ActivitiesController::afterTaskWrite(bool ok, QString aID) {
    QPointer<ActivitiesController> alive(this);
    // Another event's tasks opened while the write was out stay: reading this event's back would
    // show them (and toggle them) under the other event.
    if (ok && aID == m_tasksOf) {
        // The reload's own result is dropped: if it fails, tasksReadFailed says so, while `ok`
        // still speaks for the write alone.
        co_await fetchActivitiesTask(aID);
        if (!alive)
            co_return ok;
    }
    update();
    co_return ok;
}

// Does nothing when no MiscellaneousController is registered. The marker is appended without
// looking for an earlier one, so two saves in a row can leave it in the list twice.
void ActivitiesController::markForRefresh() {
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->pagesToRefresh.mutate([](QStringList &l) { l.append(QString::fromLatin1(kRefreshMarker)); });
}
