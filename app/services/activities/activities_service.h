#pragma once
// Backend client of school events ("getActivities" and the other event and task actions on the
// main backend) and of activity scheduling on the second API (REST paths). Stateless; none throws.
// Reads answer none when the request failed or was refused; writes answer true only when the
// backend took them (a refusal, a failure or an unreadable reply is false). The second API
// answers a create with "201 Created", which counts as taken.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/activities/activities_model.h"
#include "models/activities/activity_schedule.h"

struct GatewayReply;

namespace ActivitiesService {
// What an event write came to: taken (confirmed, or kept offline for later) or not; one not taken
// that went out in full without a readable reply may still have been carried out. One kept
// offline (queued) is taken but not yet done: it is sent once the connection is back.
struct EventWrite {
    bool taken = false;
    bool outcomeUnknown = false;
    bool queued = false;
    // A refusal's own words (the backend's JSON only), empty when it gave none or the gateway has
    // shown them already.
    QString message;
};

// "getActivities": the caller's map ("SID", or "search" and "pageIndex").
QCoro::Task<std::optional<QList<ActivitiesModel>>> fetchActivities(Json params);
// "addActivities": eventName, date_start, date_end, responsibleTID, place, allowedTID, allowedRID.
QCoro::Task<bool> addActivity(Json params);
// "addActivities" as addActivity, with what became of it.
QCoro::Task<EventWrite> addActivityWrite(Json params);
// "updateActivities": aID and the fields of addActivity.
QCoro::Task<bool> updateActivity(Json params);
// "updateActivities" as updateActivity, with what became of it.
QCoro::Task<EventWrite> updateActivityWrite(Json params);
// "actAddAttendance": uniqueID, aID.
QCoro::Task<bool> addAttendance(Json params);
// "actAddAttendance" as addAttendance, with what became of it.
QCoro::Task<EventWrite> addAttendanceWrite(Json params);
// "getActivitiesTasks": aID.
QCoro::Task<std::optional<QList<ActivitiesTaskModel>>> fetchActivitiesTask(Json params);
// "addActivitiesTasks": title, date_start, date_end, description, tID, aID.
QCoro::Task<bool> addActivitiesTask(Json params);
// "addActivitiesTasks" as addActivitiesTask, with what became of it.
QCoro::Task<EventWrite> addActivitiesTaskWrite(Json params);
// "completeActivitiesTasks": taskID, Status; the backend's text is not shown.
QCoro::Task<bool> completeActivityTask(QString taskID, QString status);
// "completeActivitiesTasks" as completeActivityTask, with what became of it.
QCoro::Task<EventWrite> completeActivityTaskWrite(QString taskID, QString status);

// Second API. GET "/activity-types" (none, or "search").
QCoro::Task<std::optional<QList<ActivityType>>> getActivitiesType(Json params);
// POST "/activity-types": act_type_name, school_id, act_color.
QCoro::Task<bool> storeActivityType(Json params);
// POST "/activity-types" as storeActivityType, with what became of it.
QCoro::Task<EventWrite> storeActivityTypeWrite(Json params);
// GET "/activities": search.
QCoro::Task<std::optional<QList<Activity>>> getActivities(Json params);
// POST "/activities": activity_types_id, activity_types_name, school_id, act_name, TID.
QCoro::Task<bool> storeActivity(Json params);
// POST "/activities" as storeActivity, with what became of it.
QCoro::Task<EventWrite> storeActivityWrite(Json params);
// GET "/activity/valid/schedules": date_to, school_id, date_from.
QCoro::Task<std::optional<QList<ValidSchedule>>> fetchActivitiesPerLocation(Json params);
// POST "/activity-schedules": the schedules that conflict with the new one ("conflicting_schedules",
// empty when none); none when the schedule was not stored.
QCoro::Task<std::optional<QList<ValidSchedule>>> storeActivitiesPerLocation(Json params);
// POST "/activity-schedules" as storeActivitiesPerLocation; a schedule not stored that went out in
// full without a readable reply may still have been booked (outcomeUnknown); one answered with
// clashes whose records do not read was not added (clashesUnread).
struct ScheduleWrite {
    std::optional<QList<ValidSchedule>> conflicts;
    bool outcomeUnknown = false;
    bool clashesUnread = false;
};
QCoro::Task<ScheduleWrite> storeActivitiesPerLocationWrite(Json params);
// GET "/locations" with page 1.
QCoro::Task<std::optional<QList<LocationModel>>> fetchLaravelLocations();

// A write on the second API counts as taken: confirmed, or "201 Created" without a refusal.
bool restWriteTaken(const GatewayReply &reply);
} // namespace ActivitiesService
