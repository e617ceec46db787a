#pragma once
// Activity scheduling on the second API: activity types (with their calendar colour),
// activities, locations and the schedules booked at them, turned into calendar entries. The
// calendar, the two creation screens and the bus request forms share one instance. Writes are
// reported with a toast only after the backend took them.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/activities/activity_schedule.h"
#include "services/activities/activities_service.h"

class LaravelActivitiesController : public Controller {
    Q_OBJECT
public:
    Rx<QList<ValidSchedule>> validSchedules;
    Rx<QList<Meeting>> meetings;
    Rx<QList<LocationModel>> locations;
    Rx<QList<ActivityType>> activityTypes;
    Rx<QList<ActivityType>> foundActivityTypes;
    Rx<QList<Activity>> activities;
    Rx<LocationModel> selectedLocation;
    Rx<ActivityType> selectedActivityType;
    Rx<int> locationUsage{100};
    // The newest read of the schedules failed (or was refused): the calendar's empty hours then
    // say nothing about what is booked.
    Rx<bool> schedulesReadFailed{false};
    // The newest read of the locations failed (or was refused): "All" alone is then no school
    // without fields, and a booking cannot be made until they are read.
    Rx<bool> locationsReadFailed{false};
    // The newest read of the types failed (or was refused): the types and the type chosen are
    // kept as they were, and "All" alone is then no school without types.
    Rx<bool> typesReadFailed{false};
    std::optional<QDate> rangeFrom;
    std::optional<QDate> rangeTo;

    LaravelActivitiesController();
    void onInit() override;

    // At a school switch and at sign-out: the lists, the choices and the calendar go back to
    // their first state, and replies still out change nothing.
    void forgetSchool();

    // The school's types with an "All" entry first. When the backend lists no "All", the type
    // chosen stays chosen if the list still has it, else "All" is chosen. A failed read leaves
    // the types and the choice as they were (and answers them).
    QCoro::Task<QList<ActivityType>> fetchActivityTypes();
    // The names of the types matching `search` (kept in foundActivityTypes). Only the newest
    // call's reply is kept: a pick is looked up among the suggestions shown.
    QCoro::Task<QStringList> getActivityTypesList(QString search);
    // The same search for a field that can say it could not search: none when it failed or was refused.
    QCoro::Task<std::optional<QStringList>> searchActivityTypes(QString search);
    // Adds a type; the colour goes out as eight hexadecimal digits (alpha first). True when stored.
    QCoro::Task<bool> storeActivityType(QString colour, QString name);
    // storeActivityType with what became of the write; one that got no readable reply may be
    // stored, and says so rather than that it failed.
    QCoro::Task<ActivitiesService::EventWrite> storeActivityTypeWrite(QString colour, QString name);
    // The names of the activities matching `search` (kept in activities). Only the newest call's
    // reply is kept: a pick is looked up among the suggestions shown.
    QCoro::Task<QStringList> getActivitiesList(QString search);
    QCoro::Task<std::optional<QStringList>> searchActivities(QString search); // as searchActivityTypes
    // One label per activity, in order: its name ("null" without one), with its type's name (or
    // its place) after it when another activity of the list has the same name.
    static QStringList activityLabels(const QList<Activity> &list);
    // Adds an activity of a type for the signed-in user's record at the school. True when stored.
    QCoro::Task<bool> storeActivity(QString name, QString typeId, QString typeName);
    // storeActivity with what became of the write, as storeActivityTypeWrite.
    QCoro::Task<ActivitiesService::EventWrite> storeActivityWrite(QString name, QString typeId, QString typeName);
    // The school's locations with an "All" entry first; a failed load leaves them as they were.
    // The location chosen follows the same rule as the type.
    QCoro::Task<QList<LocationModel>> fetchLocations();
    // The schedules of a date range (missing ends: the last range) and their calendar entries.
    // Only the newest call's reply changes them: an older range answered late is not shown.
    QCoro::Task<QList<ValidSchedule>> fetchActivitiesPerLocation(std::optional<QDate> dateFrom = std::nullopt,
                                                                 std::optional<QDate> dateTo = std::nullopt);

    // What booking a schedule came to: stored or not, and the clashing schedules the backend named.
    struct StoreResult {
        bool stored = false;
        QList<ValidSchedule> conflicts;
        bool outcomeUnknown = false; // not known to be stored, but it went out and no reply came
        bool added = false;          // booked without clashes: "Successfully Added" was said
        bool leftBehind = false;     // answered after a sign-out or a school switch: nothing was said
    };
    // Books the activity at the selected location. Without conflicts it reloads the schedules and
    // says "Successfully Added" (the booking pop-up then closes itself); conflicts are answered
    // (and signalled); clashing schedules listed without a mark are no booking either, and it says
    // so. One that got no readable reply may be booked: it says so, and the schedules are read again.
    QCoro::Task<StoreResult> storeActivitiesPerLocation(QDate validStart, QDate validUntil, int activityId,
                                                        QDateTime endTime, QDate startDate, QDateTime startTime);

    // The meetings that pass the selected location and type ("All" entries filter nothing).
    QList<Meeting> checkValidActivityPerLocation(const QList<Meeting> &list) const;
    // A colour text as eight upper-case hexadecimal digits, alpha first; none when it is no colour.
    static std::optional<QString> eightDigitColour(const QString &text);

Q_SIGNALS:
    // Schedules that clash with a booking being stored (shown in "Conflicting Schedules").
    void conflictsFound(const QList<ValidSchedule> &conflicts);

private:
    quint64 m_forgets = 0;         // school switches and sign-outs so far
    quint64 m_schedulesAsked = 0;  // calls of fetchActivitiesPerLocation so far
    quint64 m_typesAsked = 0;      // calls of getActivityTypesList so far
    quint64 m_activitiesAsked = 0; // calls of getActivitiesList so far
};
