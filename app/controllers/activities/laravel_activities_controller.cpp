/*
 * Loads activity types, activities, locations and schedules from the backend, holds them in
 * observable fields, and sends new types, activities and bookings. Reads note a counter before
 * they suspend and compare it afterwards, so a reply overtaken by a newer search, a newer range or
 * a school change does not replace what is held. forgetSchool moves those counters on and resets
 * the fields. Writes take a SentFor mark before they go out and use it to decide whether the
 * outcome may still be told. A booking without clashes ends by reading the last date range again,
 * which is how it reaches the calendar.
 */
#include "controllers/activities/laravel_activities_controller.h"

#include <QPointer>

#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "services/activities/activities_service.h"
#include "utils/distinct_labels.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"

namespace laravel_activities_controller_detail {
// Serves both as the name given to the entries made here and as the name looked for in a loaded
// list. The comparison is exact, so a backend entry called "all" does not count as one.
const QString kAll = QStringLiteral("All");

// `name` picks the text to compare, which lets one template serve types and locations. An empty
// list gives false, so the callers still put their "All" entry into it.
template <class T, class Name>
bool hasAll(const QList<T> &list, Name name) {
    for (const T &t : list)
        if (name(t) == kAll)
            return true;
    return false;
}

// The choice once a list is loaded again: its entry when the list still has the chosen id,
// else `all`. A renamed choice would still filter by an id the list no longer offers.
template <class T, class Id>
T choiceIn(const QList<T> &list, const T &chosen, const T &all, Id id) {
    // An empty id means that "All" is chosen. Without this test two empty ids would compare equal,
    // and the first entry without an id would be taken. A match returns the list's own entry, so a
    // changed name comes along with it.
    if (id(chosen))
        for (const T &t : list)
            if (id(t) == id(chosen))
                return t;
    return all;
}

// Only the name is set. The id stays empty, and checkValidActivityPerLocation reads an empty id as
// no filter.
ActivityType allTypes() {
    ActivityType all;
    all.actTypeName = kAll;
    return all;
}

LocationModel everywhere() {
    LocationModel all;
    all.locName = kAll;
    return all;
}

// A refused write's message, with the backend's reason when it gave one.
QString refusedText(const QString &text, const ActivitiesService::EventWrite &w) {
    // With the text "Unable to add activity" and the reason "Name in use" this gives "Unable to
    // add activity: Name in use".
    return w.message.isEmpty() ? text : text + QStringLiteral(": ") + w.message;
}

// How an add ended, said to the user and school it was sent for only, not to the
// next user or at another school.
void tellAdded(const ActivitiesService::EventWrite &w, const SentFor &sentFor, const QString &done, const QString &noReply,
               const QString &refused) {
    if (!sentFor.stillHere())
        return;
    // The unknown outcome is tested before the refusal: a write that got no reply may have been
    // stored, and calling it failed would invite a second, duplicate add.
    if (w.taken)
        KToasties::successful(done);
    else if (w.outcomeUnknown)
        KToasties::error(noReply);
    else
        KToasties::error(refusedText(refused, w));
}
} // namespace laravel_activities_controller_detail

// Seeds both lists with their "All" entry, so they are not empty before the first load.
LaravelActivitiesController::LaravelActivitiesController() {
    activityTypes.set({laravel_activities_controller_detail::allTypes()});
    locations.set({laravel_activities_controller_detail::everywhere()});
}

// A school switch and a sign-out lead to the same reset, so replies still under way are turned
// away in both cases.
void LaravelActivitiesController::onInit() {
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); });
    UserController::clearOnSignOut(this, &LaravelActivitiesController::forgetSchool,
                                   {&locations, &activityTypes, &selectedLocation, &selectedActivityType, &meetings});
}

void LaravelActivitiesController::forgetSchool() {
    // The counters move before the fields are cleared. A schedule read that noted 4 finds 5 when
    // its reply arrives and leaves the calendar alone. rangeFrom and rangeTo are kept, so a later
    // fetch without dates asks for the same days.
    ++m_forgets;
    ++m_schedulesAsked;
    ++m_typesAsked;
    ++m_activitiesAsked;
    selectedLocation.set(LocationModel{});
    selectedActivityType.set(ActivityType{});
    locations.set({laravel_activities_controller_detail::everywhere()});
    activityTypes.set({laravel_activities_controller_detail::allTypes()});
    foundActivityTypes.set({});
    activities.set({});
    validSchedules.set({});
    meetings.set({});
    // The flags speak of the last school's reads; a list not yet asked for is not a failed one.
    schedulesReadFailed.set(false);
    locationsReadFailed.set(false);
    typesReadFailed.set(false);
    update();
}

std::optional<QString> LaravelActivitiesController::eightDigitColour(const QString &text) {
    const std::optional<quint32> argb = Formatters::hexToColor(text.trimmed());
    if (!argb)
        return std::nullopt;
    // The zero padding keeps the leading digit of a low alpha: 0x0A1B2C3D becomes "0A1B2C3D",
    // where an unpadded number would come out with seven digits.
    return QStringLiteral("%1").arg(*argb, 8, 16, QLatin1Char('0')).toUpper();
}

QCoro::Task<QList<ActivityType>> LaravelActivitiesController::fetchActivityTypes() {
    using namespace laravel_activities_controller_detail;
    // Turns null if the controller is destroyed while the coroutine is suspended. After each
    // co_await it has to be tested before a member is touched.
    QPointer<LaravelActivitiesController> alive(this);
    Json none = Json::object();
    const quint64 forgets = m_forgets;
    const std::optional<QList<ActivityType>> loaded = co_await ActivitiesService::getActivitiesType(std::move(none));
    // `alive` comes first because m_forgets is itself a member and can't be read once the
    // controller is gone.
    if (!alive || forgets != m_forgets)
        co_return QList<ActivityType>{}; // gone, or another school's (or user's) by now
    // Set on success as well, so a good read clears the mark of an earlier failure.
    typesReadFailed.set(!loaded);
    if (!loaded) {
        auto held = activityTypes.get();
        co_return held;
    }
    QList<ActivityType> list = *loaded;
    // With type 5 chosen and the types 3 and 5 loaded, the list becomes "All", 3, 5 and the choice
    // is the fresh entry for 5. Had 5 been missing, "All" would be chosen.
    if (!hasAll(list, [](const ActivityType &t) { return t.actTypeName; })) {
        list.prepend(allTypes());
        selectedActivityType.set(choiceIn(list, selectedActivityType.get(), allTypes(),
                                          [](const ActivityType &t) { return t.actTypeId; }));
    }
    activityTypes.set(list);
    auto copy = activityTypes.get();
    co_return copy;
}

QCoro::Task<QStringList> LaravelActivitiesController::getActivityTypesList(QString search) {
    QPointer<LaravelActivitiesController> alive(this);
    // A failed search and one without matches both come out as an empty list here; a caller that
    // must tell them apart uses searchActivityTypes.
    std::optional<QStringList> found = co_await searchActivityTypes(std::move(search));
    co_return found.value_or(QStringList{});
}

QCoro::Task<std::optional<QStringList>> LaravelActivitiesController::searchActivityTypes(QString search) {
    QPointer<LaravelActivitiesController> alive(this);
    Json params{{"search", search}};
    // Numbers the call before it suspends. If search 2 is answered before search 1, the late reply
    // finds the counter at 2 and leaves foundActivityTypes alone, though its own caller still gets
    // the names it asked for.
    const quint64 asked = ++m_typesAsked;
    const quint64 forgets = m_forgets;
    const std::optional<QList<ActivityType>> loaded = co_await ActivitiesService::getActivitiesType(std::move(params));
    if (!alive)
        co_return QStringList{};
    if (forgets != m_forgets)
        co_return std::nullopt; // signed out or at another school since: the last school's are no answer here
    // A failed read counts as an empty list, so when it is the newest call the suggestions of an
    // older text are removed before the failure is answered.
    const QList<ActivityType> list = loaded.value_or(QList<ActivityType>{});
    QStringList names;
    // A type without a name still adds an entry, which keeps the names in step with the list,
    // position by position.
    for (const ActivityType &t : list)
        names << (t.actTypeName.isNull() ? QStringLiteral("null") : t.actTypeName);
    if (asked == m_typesAsked) // else a newer text was asked for meanwhile: its reply decides
        foundActivityTypes.set(list);
    if (!loaded)
        co_return std::nullopt;
    co_return names;
}

QCoro::Task<bool> LaravelActivitiesController::storeActivityType(QString colour, QString name) {
    QPointer<LaravelActivitiesController> alive(this);
    const ActivitiesService::EventWrite w = co_await storeActivityTypeWrite(colour, name);
    // False covers a refusal, an invalid colour and an unknown outcome alike, so it does not prove
    // that nothing was stored.
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> LaravelActivitiesController::storeActivityTypeWrite(QString colour, QString name) {
    QPointer<LaravelActivitiesController> alive(this);
    // Checked before the params are built: a colour that can't be read ends in a toast, and no
    // request goes out.
    const std::optional<QString> argb = eightDigitColour(colour);
    if (!argb) {
        KToasties::error(QStringLiteral("Unable to add activity type: the colour is not valid"));
        co_return ActivitiesService::EventWrite{};
    }
    Json params{{"act_type_name", name}, {"school_id", ActivitiesController::schoolId()}, {"act_color", *argb}};
    // Taken before the wait, so it marks the user and school the request is made for. Taken after
    // the reply, it would describe whoever is there by then, and tellAdded could no longer tell
    // the difference.
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await ActivitiesService::storeActivityTypeWrite(std::move(params));
    if (!alive)
        co_return w;
    update();
    laravel_activities_controller_detail::tellAdded(
        w, sentFor, QStringLiteral("Activity Type addded successfully"),
        QStringLiteral("No reply came in time: the activity type may have been added. Please check the activity types before "
                       "adding it again."),
        QStringLiteral("Unable to add activity type"));
    co_return w;
}

QCoro::Task<QStringList> LaravelActivitiesController::getActivitiesList(QString search) {
    QPointer<LaravelActivitiesController> alive(this);
    std::optional<QStringList> found = co_await searchActivities(std::move(search));
    co_return found.value_or(QStringList{});
}

QCoro::Task<std::optional<QStringList>> LaravelActivitiesController::searchActivities(QString search) {
    QPointer<LaravelActivitiesController> alive(this);
    Json params{{"search", search}};
    // Counted apart from the type searches, so typing in one field does not make the other field's
    // reply out of date.
    const quint64 asked = ++m_activitiesAsked;
    const quint64 forgets = m_forgets;
    const std::optional<QList<Activity>> loaded = co_await ActivitiesService::getActivities(std::move(params));
    if (!alive)
        co_return QStringList{};
    if (forgets != m_forgets)
        co_return std::nullopt; // signed out or at another school since: the last school's are no answer here
    const QList<Activity> list = loaded.value_or(QList<Activity>{});
    // Built from the very list that is stored below, in the same order, so a label's position
    // leads back to its activity.
    const QStringList names = activityLabels(list);
    if (asked == m_activitiesAsked) { // else a newer text was asked for meanwhile: its reply decides
        activities.set(list);
        update();
    }
    if (!loaded)
        co_return std::nullopt;
    co_return names;
}

QStringList LaravelActivitiesController::activityLabels(const QList<Activity> &list) {
    // Each entry pairs a name with its type's name, which tells equal names apart. Activities
    // without a name all enter as "null" and so count as sharing one.
    QList<DistinctLabels::Entry> entries;
    for (const Activity &a : list)
        entries.append({a.actName.isNull() ? QStringLiteral("null") : a.actName, a.activityType.actTypeName});
    return DistinctLabels::of(entries);
}

QCoro::Task<bool> LaravelActivitiesController::storeActivity(QString name, QString typeId, QString typeName) {
    QPointer<LaravelActivitiesController> alive(this);
    const ActivitiesService::EventWrite w = co_await storeActivityWrite(name, typeId, typeName);
    co_return w.taken;
}

QCoro::Task<ActivitiesService::EventWrite> LaravelActivitiesController::storeActivityWrite(QString name, QString typeId,
                                                                                          QString typeName) {
    QPointer<LaravelActivitiesController> alive(this);
    auto *channels = Di::tryFind<ChannelController>();
    // Without a registered ChannelController the TID stays a null string, and the write still goes
    // out.
    const QString tid = channels ? channels->selectedChannel.get().linkToUser : QString();
    Json params{{"activity_types_id", typeId},
                {"activity_types_name", typeName},
                {"school_id", ActivitiesController::schoolId()},
                {"act_name", name},
                {"TID", tid}};
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::EventWrite w = co_await ActivitiesService::storeActivityWrite(std::move(params));
    if (!alive)
        co_return w;
    update();
    laravel_activities_controller_detail::tellAdded(
        w, sentFor, QStringLiteral("Activity addded successfully"),
        QStringLiteral("No reply came in time: the activity may have been added. Please check the activities before adding "
                       "it again."),
        QStringLiteral("Unable to add activity"));
    co_return w;
}

QCoro::Task<QList<LocationModel>> LaravelActivitiesController::fetchLocations() {
    using namespace laravel_activities_controller_detail;
    QPointer<LaravelActivitiesController> alive(this);
    // No call number is needed here as in the searches: the request takes no parameters, so
    // overlapping calls at one school ask for the same list.
    const quint64 forgets = m_forgets;
    const std::optional<QList<LocationModel>> loaded = co_await ActivitiesService::fetchLaravelLocations();
    if (!alive || forgets != m_forgets)
        co_return QList<LocationModel>{}; // gone, or another school's (or user's) by now
    locationsReadFailed.set(!loaded);
    // The caller gets an empty list, while `locations` and the choice keep what they held.
    // fetchActivityTypes differs in answering the held list.
    if (!loaded) {
        update();
        co_return QList<LocationModel>{};
    }
    QList<LocationModel> list = *loaded;
    if (!hasAll(list, [](const LocationModel &l) { return l.locName; })) {
        list.prepend(everywhere());
        selectedLocation.set(choiceIn(list, selectedLocation.get(), everywhere(),
                                      [](const LocationModel &l) { return l.locId; }));
    }
    locations.set(list);
    update();
    auto copy = locations.get();
    co_return copy;
}

QCoro::Task<QList<ValidSchedule>> LaravelActivitiesController::fetchActivitiesPerLocation(std::optional<QDate> dateFrom,
                                                                                          std::optional<QDate> dateTo) {
    QPointer<LaravelActivitiesController> alive(this);
    // The ends are remembered before the request, so the reload after a booking can call this
    // without dates. After a call for 1 to 31 May, one with only dateTo = 7 June reads 1 May to 7
    // June.
    if (dateFrom)
        rangeFrom = dateFrom;
    if (dateTo)
        rangeTo = dateTo;
    // Returns before the counter moves, so a call without a full range does not overtake a read
    // still under way.
    if (!rangeFrom || !rangeTo)
        co_return QList<ValidSchedule>{};
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    Json params{{"date_to", rangeTo->toString(fmt)},
                {"school_id", ActivitiesController::schoolId()},
                {"date_from", rangeFrom->toString(fmt)}};
    const quint64 asked = ++m_schedulesAsked;
    const std::optional<QList<ValidSchedule>> loaded = co_await ActivitiesService::fetchActivitiesPerLocation(std::move(params));
    if (!alive)
        co_return QList<ValidSchedule>{};
    // forgetSchool moves this counter too, so one comparison covers both a newer range and a
    // change of school.
    if (asked != m_schedulesAsked)
        co_return loaded.value_or(QList<ValidSchedule>{}); // a newer range was asked for meanwhile: its reply decides
    schedulesReadFailed.set(!loaded);
    if (!loaded)
        co_return QList<ValidSchedule>{};
    validSchedules.set(*loaded);
    // Collected apart and published only once the whole reply has been converted, so a range is
    // not shown in part.
    QList<Meeting> built;
    for (const ValidSchedule &s : *loaded) {
        const std::optional<Meeting> m = Meeting::fromSchedule(s);
        if (!m) {
            // One unreadable schedule keeps the calendar as it was, and says that these days'
            // bookings could not be read: its entries are another range's, its empty hours not free.
            Console::line(QStringLiteral("fetchActivitiesPerLocation: a schedule without a readable date, time or colour"));
            schedulesReadFailed.set(true);
            co_return QList<ValidSchedule>{};
        }
        built << *m;
    }
    meetings.set(built);
    update();
    co_return *loaded;
}

QCoro::Task<LaravelActivitiesController::StoreResult> LaravelActivitiesController::storeActivitiesPerLocation(
    QDate validStart, QDate validUntil, int activityId, QDateTime endTime, QDate startDate, QDateTime startTime) {
    QPointer<LaravelActivitiesController> alive(this);
    const QString day = QStringLiteral("yyyy-MM-dd");
    // Only the time of day is taken from startTime and endTime; the day goes out separately, from
    // startDate.
    const QString time = QStringLiteral("HH:mm:ss");
    // With "All" chosen there is no id, and location_id goes out as null.
    const std::optional<int> locId = selectedLocation.get().locId;
    Json params{{"activity_id", activityId},
                {"start_date", startDate.toString(day)},
                {"start_time", startTime.toString(time)},
                {"end_time", endTime.toString(time)},
                {"act_valid_untill", validUntil.toString(day)},
                {"act_valid_start", validStart.toString(day)},
                {"location_id", locId ? Json(*locId) : Json()},
                {"school_id", ActivitiesController::schoolId()},
                {"location_usage", locationUsage.get()}};
    const SentFor sentFor = SentFor::now();
    const ActivitiesService::ScheduleWrite w = co_await ActivitiesService::storeActivitiesPerLocationWrite(std::move(params));
    // The reply has three meanings: no list is no confirmed booking, an empty list is a booking
    // without clashes, and a filled list names clashes. The reference stays valid across the later
    // waits because `w` lives as long as the coroutine.
    const std::optional<QList<ValidSchedule>> &reply = w.conflicts;
    StoreResult result;
    if (!alive)
        co_return result;
    // Signed out or at another school since: its outcome (and the clashes found at the last
    // school's field) is told to no one, and the calendar shows the school chosen since.
    if (!sentFor.stillHere()) {
        result.stored = reply.has_value();
        result.outcomeUnknown = !reply && w.outcomeUnknown;
        result.leftBehind = true;
        co_return result;
    }
    if (!reply && w.outcomeUnknown) {
        // It may be booked already: the pop-up closes, and the calendar shows what the school holds.
        result.outcomeUnknown = true;
        KToasties::error(QStringLiteral("No reply came in time: the activity may have been reserved. Please check the "
                                        "calendar before reserving it again."));
        // Reads the remembered range again for its effect on the fields. Only the local result is
        // used afterwards, so no further `alive` test is needed.
        co_await fetchActivitiesPerLocation();
        co_return result;
    }
    if (!reply) {
        // Not stored: the booking pop-up stays open with its choices.
        KToasties::error(w.clashesUnread ? QStringLiteral("Unable to add the schedule: it clashes with other bookings at this location")
                                         : QStringLiteral("Unable to add the schedule"));
        co_return result;
    }
    // Says only that a list came back, clashes or not. A caller that wants to know of a booking
    // without clashes reads `added`.
    result.stored = true;
    for (const ValidSchedule &s : *reply)
        if (s.isConflicting)
            result.conflicts << s;
    if (reply->isEmpty()) {
        // The calendar is reloaded before the toast, so the booking can be seen when its success
        // is announced. The reload suspends again, which is why both `alive` and sentFor are
        // tested once more.
        co_await fetchActivitiesPerLocation();
        if (!alive)
            co_return result;
        // Signed out or at another school during the reload: it is booked, but told to no one there.
        if (!sentFor.stillHere()) {
            result.leftBehind = true;
            co_return result;
        }
        result.added = true;
        if (auto *users = Di::tryFind<UserController>())
            users->update();
        update();
        KToasties::successful(QStringLiteral("Successfully Added"));
        co_return result;
    }
    // The reply is not empty here. Three schedules with two marked signal those two; three with
    // none marked give the toast instead.
    if (!result.conflicts.isEmpty())
        Q_EMIT conflictsFound(result.conflicts);
    else // schedules named as the booking's clashes, none of them marked: it is not booked either
        KToasties::error(QStringLiteral("Unable to add the schedule: it clashes with other bookings at this location"));
    update();
    co_return result;
}

// Both tests must pass, and an empty id passes everything: with location 4 and type "All", every
// meeting at location 4 is kept, in the order of the list.
QList<Meeting> LaravelActivitiesController::checkValidActivityPerLocation(const QList<Meeting> &list) const {
    const std::optional<int> loc = selectedLocation.get().locId;
    const std::optional<int> type = selectedActivityType.get().actTypeId;
    QList<Meeting> out;
    for (const Meeting &m : list)
        if ((!loc || m.locationId == *loc) && (!type || m.activityTypeId == *type))
            out << m;
    return out;
}
