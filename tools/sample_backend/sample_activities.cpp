/*
 * Plays the events, activity planning, gym and sport parts of a school backend from lists held in
 * memory. `load` has to run first: it fixes today's date and turns the seed's relative days, terms
 * and weeks into real dates. `answer` then offers each request to four handlers in turn, and a
 * handler returns nothing when the request is not its own. The handlers check the session and the
 * caller's role through callbacks held as members, and keep records apart by school. Records added
 * later take their ids from the one counter `m_next`, whatever their kind.
 */
#include "sample_activities.h"

#include <QDir>
#include <QStringList>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_activities_detail {
Json ok(Json data, const char *desc = "") { return Json{{"success", true}, {"code", 200}, {"desc", desc}, {"data", std::move(data)}}; }
using SampleSupport::refused;
using SampleSupport::text;
QString dayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
// Takes a number as it is and otherwise parses its text: "12" gives 12, while "12a" or an empty
// text gives the fallback. Callers choose the fallback so that a missing field cannot pass for a
// real id.
int intOf(const Json &v, int fallback = 0) {
    if (v.is_number_integer())
        return v.get<int>();
    bool okNum = false;
    const int n = text(v).toInt(&okNum);
    return okNum ? n : fallback;
}
// Tries the form with seconds first, then the one without, so "14:30:00" and "14:30" give the same
// time. Text in neither form gives an invalid QTime, which the booking code tests before it
// compares times.
QTime timeOf(const QString &t) {
    QTime v = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    return v.isValid() ? v : QTime::fromString(t, QStringLiteral("HH:mm"));
}
// Both comparisons are strict, so slots that only touch do not overlap: for 14:00-15:00 and
// 15:00-16:00 the test 15:00 < 15:00 fails. Both spans must have their start before their end.
bool overlaps(const QTime &a1, const QTime &a2, const QTime &b1, const QTime &b2) { return a1 < b2 && b1 < a2; }
// The school a gym call is for: the one it names; a call naming none has no school's records.
QString gymSchool(const StandInRequest &r) { return r.field("SID").trimmed(); }
// A membership (or visit) held at that school; one stored without a school is the sample school's.
bool atSchool(const Json &record, const QString &school) {
    // The stored side is never empty once the fallback is applied, so a call with an empty school
    // matches no record, not even one stored without a school.
    const QString sid = text(record.value("SID", Json()));
    return (sid.isEmpty() ? QStringLiteral("501") : sid) == school;
}
// The first day of the term `n` terms on from today's: 0 the term under way (in a break, the last
// one begun), 1 the next to begin, -1 the one before.
QDate termStartFrom(QDate today, int n) {
    // Walks back from term 4 to the latest term that has begun, stopping at term 1 even if that
    // has yet to start.
    const int year = SampleSupport::schoolYear(today);
    int term = 4;
    while (term > 1 && SampleSupport::termStart(year, term) > today)
        --term;
    // Numbering the terms in one unbroken row lets `n` cross a year's end. Term 4 of 2025 is 2025
    // * 4 + 3 = 8103; with n = 1 that is 8104, which divides back into year 2026 and remainder 0,
    // so term 1.
    const int index = year * 4 + term - 1 + n;
    return SampleSupport::termStart(index / 4, index % 4 + 1);
}
} // namespace sample_activities_detail

// Returns false only when the seed cannot be read; a null seed counts as success and leaves the
// lists empty. Events, members and visits are appended to their lists without clearing them, so it
// is meant to run once for each object.
bool SampleActivities::load(const QString &fixturesDir, QString *error) {
    m_today = SampleSupport::today();
    const std::optional<Json> j = SampleSupport::readSeed(QDir(fixturesDir).filePath("activities/activities.json"), error);
    if (!j)
        return false;
    if (j->is_null())
        return true;
    m_data = *j;
    using namespace sample_activities_detail;
    // Each event is a copy, so the dates and removed keys below change the served list and leave
    // the seed in `m_data` as it was read.
    for (Json e : m_data.value("events", Json::array())) {
        if (e.value("zeroDate", false)) {
            // This zero date marks an event without a date; `getActivities` looks for its leading
            // "0000" to put such events last.
            e["date_start"] = "0000-00-00 00:00:00";
            e["date_end"] = "0000-00-00 00:00:00";
        } else {
            // An event of a fixed time of the school year (a farewell at the year's end) is held
            // in that week of the school year under way, or just ended, rather than days from today.
            const bool fixed = e.contains("term");
            const QDate start = fixed ? SampleSupport::termWeekDay(SampleSupport::schoolYear(m_today), e.value("term", 4), e.value("week", 1),
                                                                   e.value("weekday", 5))
                                      : SampleSupport::seededSchoolDay(m_today, e.value("day", 0));
            // Without a "dayEnd" the event ends on the day it starts. The larger of the two dates
            // is taken, so a "dayEnd" that falls before "day" gives a one-day event and never an
            // end before the start.
            const QDate end =
                fixed ? start : std::max(start, SampleSupport::seededSchoolDay(m_today, e.value("dayEnd", e.value("day", 0))));
            // The seed gives hours and minutes, and the seconds are added here: a "from" of
            // "08:00" on 4 March 2025 becomes "2025-03-04 08:00:00". This fixed-width form also
            // lets the list be sorted as text.
            e["date_start"] = (dayText(start) + QLatin1Char(' ') + text(e["from"]) + QStringLiteral(":00")).toStdString();
            e["date_end"] = (dayText(end) + QLatin1Char(' ') + text(e["to"]) + QStringLiteral(":00")).toStdString();
        }
        // These keys only steer the date work above, so they go once it is done and do not reach
        // the client.
        for (const char *k : {"day", "dayEnd", "term", "week", "weekday", "from", "to", "zeroDate"})
            e.erase(k);
        if (!e.contains("SID"))
            e["SID"] = "501";
        e["status"] = "1";
        m_events.push_back(e);
    }
    m_tasks = m_data.value("tasks", Json::array());
    // A membership starts with a term, as the gym's packages run: a start a number of calendar
    // days from today put the one active membership's end in the year-end break.
    for (Json m : m_data.value("gym_members", Json::array())) {
        // Without a "term" the membership starts with the term under way, and without "months" it
        // runs for one. The end is the same day of a later month: a start on 15 January with 3
        // months ends on 15 April.
        const QDate start = termStartFrom(m_today, m.value("term", 0));
        m["start_date"] = dayText(start).toStdString();
        m["end_date"] = dayText(start.addMonths(m.value("months", 1))).toStdString();
        m.erase("term");
        m.erase("months");
        m_members.push_back(m);
    }
    // A visit's day counts school days back from today: the gym keeps the schools' days.
    for (Json v : m_data.value("gym_visits", Json::array())) {
        const int day = v.value("day", 0);
        // A "day" of -3 is the third school day before today, so its sign is turned for
        // `schoolDaysBefore`. Zero and later days take the other function. The visit leaves on the
        // date it came in.
        const QDate d = day < 0 ? SampleSupport::schoolDaysBefore(m_today, -day) : SampleSupport::seededSchoolDay(m_today, day);
        v["date_in"] = dayText(d).toStdString();
        v["date_out"] = dayText(d).toStdString();
        v.erase("day");
        m_visits.push_back(v);
    }
    return true;
}

// The first handler to reply wins, so the order matters. `answerScheduling` replies to every path
// under "/public/api/", with a 404 if it knows none, so the gym and sport handlers never see such
// a path.
std::optional<StandInReply> SampleActivities::answer(const StandInRequest &r) {
    if (auto a = answerEvents(r))
        return a;
    if (auto a = answerScheduling(r))
        return a;
    if (auto a = answerGym(r))
        return a;
    return answerSport(r);
}

std::optional<StandInReply> SampleActivities::answerEvents(const StandInRequest &r) {
    using namespace sample_activities_detail;
    const QString a = r.action;
    // In a session only: the school's events are read by its members (a learner checks in to
    // them), a check-in is recorded by the school's staff or for one of the signed-in user's own
    // learners, and the rest of the events pages (events, their tasks, a ticket sale's product)
    // are its administrators' and teachers', as its menu gives them.
    static const QStringList eventActions{"getActivities",      "addActivities",           "updateActivities",
                                          "actAddAttendance",   "getActivitiesTasks",      "addActivitiesTasks",
                                          "completeActivitiesTasks", "marketplace_admin_createProduct"};
    // The session and role check covers just the actions in this list. An action handled further
    // down has to be named here as well, or it would be answered without a session.
    if (eventActions.contains(a)) {
        const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
        const QString school = r.field("SID").trimmed();
        if (uid.isEmpty())
            return StandInReply::json(refused(QStringLiteral("Please sign in again")));
        if (a == QLatin1String("getActivities")) {
            if (!SampleSupport::belongsTo(m_roleHeld, uid, school))
                return StandInReply::json(refused(QStringLiteral("Only the school's members can read its events")));
        } else if (a == QLatin1String("actAddAttendance")) {
            // Staff pass at once. For others `m_learnerRefusal` decides, and a value from it that
            // tests true means no; if that callback is not set, nobody but staff can check a
            // learner in.
            if (!SampleSupport::holdsAnyRole(m_roleHeld, uid, school, {"1", "2"}) &&
                (!m_learnerRefusal || m_learnerRefusal(r, school, r.field("uniqueID").trimmed())))
                return StandInReply::json(refused(QStringLiteral("Only the learner, the learner's parents and the school's administrators and teachers can check the learner in")));
        } else if (!SampleSupport::holdsAnyRole(m_roleHeld, uid, school, {"1", "2"})) {
            return StandInReply::json(refused(QStringLiteral("Only the school's administrators and teachers can manage its events")));
        }
    }
    if (a == QLatin1String("getActivities")) {
        // The asking school's events (a call that names no school gets none).
        const QString search = r.field("search").trimmed().toLower();
        const QString school = r.field("SID").trimmed();
        Json out = Json::array();
        for (const Json &e : m_events)
            if (!school.isEmpty() && text(e.value("SID", Json())) == school &&
                (search.isEmpty() || text(e.value("name", Json())).toLower().contains(search)))
                out.push_back(e);
        // By their start, the undated last: in the order they were added the list jumped about in time.
        const auto startOf = [](const Json &e) {
            // Starts are compared as text, which follows time because year, month and day come in
            // that order. "9999" is larger than the text of any real start, so undated events end
            // up last.
            const QString start = text(e.value("date_start", Json()));
            return start.isEmpty() || start.startsWith(QLatin1String("0000")) ? QStringLiteral("9999") : start;
        };
        // The stable sort keeps events with the same start in the order they were added, so the
        // list does not change between calls.
        std::stable_sort(out.begin(), out.end(), [&](const Json &x, const Json &y) { return startOf(x) < startOf(y); });
        return StandInReply::json(ok(out));
    }
    if (a == QLatin1String("addActivities") || a == QLatin1String("updateActivities")) {
        if (r.field("eventName").trimmed().isEmpty())
            return StandInReply::json(refused("The event needs a name."));
        // The teachers are stored with their names beside their ids, as the event forms read them
        // back (an id the school has no teacher of is left out of both).
        const auto teachers = [&](const char *key) {
            // Ids and names grow together, so the third id always belongs to the third name. For
            // "4, 9,77" where the school has no teacher 77, the ids become "4,9" with two names
            // beside them. Without the `m_teacherName` callback both texts are empty.
            QStringList ids, names;
            for (const QString &id : r.field(key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString name = m_teacherName ? m_teacherName(r.field("SID").trimmed(), id.trimmed()) : QString();
                if (!name.isEmpty()) {
                    ids << id.trimmed();
                    names << name;
                }
            }
            return std::pair(ids.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
        };
        const auto [responsibleIds, responsibleNames] = teachers("responsibleTID");
        const auto [allowedIds, allowedNames] = teachers("allowedTID");
        // Built the same way for adding and editing. "total" and "status" are the starting values
        // of a new event; the edit below leaves "total" out when it copies.
        Json e{{"name", r.field("eventName")},     {"date_start", r.field("date_start")}, {"date_end", r.field("date_end")},
               {"place", r.field("place")},        {"total", "0"},                       {"status", "1"},
               {"responsibleTID", responsibleIds}, {"responsibleTDetails", responsibleNames},
               {"allowedTID", allowedIds}, {"allowedTDetails", allowedNames}, {"allowedRID", r.field("allowedRID")},
               {"SID", r.field("SID")}};
        if (a == QLatin1String("addActivities")) {
            // Event ids are stored as text, and `eventOf` compares them as text with the id in the
            // request.
            e["act_id"] = std::to_string(m_next++);
            if (r.hasField("description"))
                e["description"] = r.field("description").toStdString();
            m_events.push_back(e);
            return StandInReply::json(ok(Json::array(), "Event added"));
        }
        // The pointer leads into `m_events` itself, so the edit changes the stored event. It must
        // be used before anything is added to that list, since growing the list can move its
        // elements.
        Json *old = eventOf(r.field("aID"), r.field("SID"));
        if (!old)
            return StandInReply::json(refused("No such event."));
        // Copying "total" would set the check-in count back to "0". Keys that `e` does not carry,
        // such as "act_id" and "description", keep their stored values.
        for (auto it = e.begin(); it != e.end(); ++it)
            if (it.key() != "total" && it.key() != "SID") // an edit keeps the event at its school
                (*old)[it.key()] = it.value();
        return StandInReply::json(ok(Json::array(), "Event updated"));
    }
    if (a == QLatin1String("actAddAttendance")) {
        // The event's total counts each learner once, however often the learner is scanned.
        const QString learner = r.field("uniqueID").trimmed();
        Json *e = eventOf(r.field("aID"), r.field("SID"));
        if (!e)
            return StandInReply::json(refused("No such event."));
        if (learner.isEmpty())
            return StandInReply::json(refused("No learner given."));
        // The set remembers event and learner as one key, such as "12/L7". A second scan finds the
        // key, leaves the total alone and still gets a success reply, so scanning again is
        // harmless to the count.
        if (!m_attended.contains(r.field("aID") + QLatin1Char('/') + learner)) {
            m_attended.insert(r.field("aID") + QLatin1Char('/') + learner);
            (*e)["total"] = std::to_string(text(e->value("total", Json("0"))).toInt() + 1);
        }
        return StandInReply::json(ok(Json::array(), "Attendance recorded"));
    }
    if (a == QLatin1String("getActivitiesTasks")) {
        // The tasks of an event of the asking school only.
        Json out = Json::array();
        // The event is looked up once, outside the loop. An unknown event, or one of another
        // school, gives an empty list and not a refusal. Inside this block the name hides the
        // helper function `atSchool`.
        const bool atSchool = eventOf(r.field("aID"), r.field("SID")) != nullptr;
        for (const Json &t : m_tasks)
            if (atSchool && text(t["aID"]) == r.field("aID"))
                out.push_back(t);
        return StandInReply::json(ok(out));
    }
    if (a == QLatin1String("addActivitiesTasks")) {
        // The event must exist at the asking school before a task is stored, because tasks are
        // later found and changed through their event. A new task starts with status "0".
        if (!eventOf(r.field("aID"), r.field("SID")))
            return StandInReply::json(refused("No such event."));
        m_tasks.push_back(Json{{"ID", std::to_string(m_next++)}, {"aID", r.field("aID")}, {"title", r.field("title")},
                               {"description", r.field("description")}, {"date_start", r.field("date_start")},
                               {"date_end", r.field("date_end")}, {"status", "0"}, {"tID", r.field("tID")},
                               {"SID", r.field("SID")}, {"TDetails", ""}});
        return StandInReply::json(ok(Json::array(), "Task added"));
    }
    if (a == QLatin1String("completeActivitiesTasks")) {
        // A task is its event's, and so its school's.
        for (Json &t : m_tasks)
            if (text(t["ID"]) == r.field("taskID") && eventOf(text(t.value("aID", Json())), r.field("SID"))) {
                // The status is stored just as it was sent. The search above needs both the task's
                // id and its event at the asking school, so a task id from another school ends in
                // "No such task."
                t["status"] = r.field("Status").toStdString();
                return StandInReply::json(ok(Json::array(), "Task updated"));
            }
        return StandInReply::json(refused("No such task."));
    }
    if (a == QLatin1String("marketplace_admin_createProduct")) {
        if (r.field("name").isEmpty())
            return StandInReply::json(refused("A product needs a name."));
        // The reply hands out a fresh numeric id and repeats the name; no product is added to the
        // lists here.
        return StandInReply::json(ok(Json{{"product_id", m_next++}, {"name", r.field("name")}}, "Product created"));
    }
    return std::nullopt;
}

// Finds an event by id and school together, and returns null if the school is empty or either does
// not match. Ids and schools are trimmed on the request's side. The result points into `m_events`
// and stays good only until that list changes size.
Json *SampleActivities::eventOf(const QString &id, const QString &school) {
    using sample_activities_detail::text;
    for (Json &e : m_events)
        if (!school.trimmed().isEmpty() && text(e.value("act_id", Json())) == id.trimmed() &&
            text(e.value("SID", Json())) == school.trimmed())
            return &e;
    return nullptr;
}

// A null Json means that there is no such type; the code that adds activities relies on this to
// refuse an unknown type id.
Json SampleActivities::typeById(int id) const {
    for (const Json &t : m_data.value("activity_types", Json::array()))
        if (t.value("act_type_id", 0) == id)
            return t;
    return Json();
}

// Returns a copy with the whole type placed under "activity_type", which is null if the type is
// not known. The stored activity keeps the type's id alone, so each lookup reads the type afresh.
// A null result means that there is no such activity.
Json SampleActivities::activityById(int id) const {
    for (const Json &a : m_data.value("activities", Json::array()))
        if (a.value("act_id", 0) == id) {
            Json out = a;
            out["activity_type"] = typeById(a.value("activity_types_id", 0));
            return out;
        }
    return Json();
}

Json SampleActivities::locationById(int id) const {
    for (const Json &l : m_data.value("locations", Json::array()))
        if (l.value("loc_id", 0) == id)
            return l;
    return Json();
}

// Expands weekly schedules and bookings into one record for each date they fall on. A school of 0
// means every school. Invalid dates or a span of more than 62 days give an empty list, and so does
// a `to` before `from`, since the loop then never starts.
Json SampleActivities::schedulesBetween(const QDate &from, const QDate &to, int school) const {
    Json out = Json::array();
    if (!from.isValid() || !to.isValid() || from.daysTo(to) > 62)
        return out;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        // A weekly schedule runs on its weekdays while the school is open, until the end of the
        // term it falls in: not in the breaks or on a public holiday.
        QDate termLast;
        // Looks for the term that holds this date and stops at the first found. On a day without
        // school the loop does not run, so an invalid `termLast` means that no weekly schedule
        // takes place on that date.
        for (int term = 1; term <= 4 && SampleSupport::isSchoolDay(d) && !termLast.isValid(); ++term)
            if (d >= SampleSupport::termStart(d.year(), term) && d <= SampleSupport::termEnd(d.year(), term))
                termLast = SampleSupport::termEnd(d.year(), term);
        // Counts this date and the same weekday in the following weeks up to the term's end,
        // leaving out days without school. With four Tuesdays left, today's included, and one of
        // them a holiday, the count is 3. It depends only on the date, so all schedules of the day
        // share it.
        int remaining = 0;
        for (QDate w = d; termLast.isValid() && w <= termLast; w = w.addDays(7))
            remaining += SampleSupport::isSchoolDay(w) ? 1 : 0;
        for (const Json &s : m_data.value("schedules", Json::array())) {
            // Leaves the weekly schedules only; the bookings below are still looked at for this
            // date.
            if (!termLast.isValid())
                break;
            const Json days = s.value("weekdays", Json::array());
            // Weekdays are held as Qt numbers them, from 1 for Monday to 7 for Sunday.
            if (std::find(days.begin(), days.end(), Json(d.dayOfWeek())) == days.end())
                continue;
            Json o = s;
            o.erase("weekdays");
            o["activity"] = activityById(s.value("activity_id", 0));
            o["school_id"] = o["activity"].value("school_id", 501); // a weekly schedule belongs to its activity's school
            // The test has to wait until the school has been read from the activity, because the
            // schedule itself is not asked for one.
            if (school && o["school_id"] != school)
                continue;
            o["activity_date"] = sample_activities_detail::dayText(d).toStdString();
            o["day_of_week"] = d.toString(QStringLiteral("dddd")).toStdString();
            o["act_valid_untill"] = sample_activities_detail::dayText(termLast).toStdString();
            o["remaining_occurrences"] = remaining;
            o["is_conflicting"] = false;
            o["location"] = locationById(s.value("location_id", 0));
            out.push_back(o);
        }
        // A booking repeats weekly from its start date to its "valid until" date (the start date
        // alone without one).
        for (const Json &b : m_bookings) {
            const QDate first = QDate::fromString(sample_activities_detail::text(b["activity_date"]), QStringLiteral("yyyy-MM-dd"));
            const QDate until = QDate::fromString(sample_activities_detail::text(b["act_valid_untill"]), QStringLiteral("yyyy-MM-dd"));
            // An empty end date parses as invalid, and an end on or before the start is treated
            // alike: the booking then has its first date only.
            const QDate last = until.isValid() && until > first ? until : first;
            if (!first.isValid() || d < first || d > last || first.daysTo(d) % 7 != 0 || (school && b.value("school_id", 0) != school))
                continue;
            Json o = b;
            o["activity_date"] = sample_activities_detail::dayText(d).toStdString();
            // Counts this date too. A booking from 3 March to 24 March runs on the 3rd, 10th, 17th
            // and 24th; on the 10th there are 14 days to the last, and 14 / 7 + 1 = 3 dates
            // remain.
            o["remaining_occurrences"] = d.daysTo(last) / 7 + 1;
            out.push_back(o);
        }
    }
    return out;
}

// Takes over every path under "/public/api/" and uses HTTP statuses for its refusals, unlike the
// events and gym actions, which put the refusal in the reply's body. Reading and adding share a
// path and are told apart by the method.
std::optional<StandInReply> SampleActivities::answerScheduling(const StandInRequest &r) {
    using namespace sample_activities_detail;
    const QString p = r.path;
    if (!p.startsWith(QLatin1String("/public/api/")))
        return std::nullopt;
    const bool post = r.method == QLatin1String("POST");
    const QString search = r.field("search").trimmed().toLower();
    // The client names its school in every call; a bare request has no school's records, and
    // adds nothing.
    const int school = std::max(0, intOf(Json(r.field("school_id").toStdString())));
    // A missing, unreadable or negative school has become 0 by now. This list decides which paths
    // get the school, session and role checks, so a new path needs an entry here as well as its
    // own branch below.
    static const QStringList paths = {"/public/api/activity-types", "/public/api/activities", "/public/api/locations",
                                      "/public/api/activity/valid/schedules", "/public/api/activity-schedules"};
    // Comes before the session check, so a call without a school gets an empty list or a 422
    // whether or not anyone is signed in. Past this point the listed paths have a school above 0.
    if (!school && paths.contains(p))
        return post ? StandInReply::json(Json{{"success", false}, {"message", "The school field is required."}}, 422)
                    : StandInReply::json(ok(Json::array()));
    // In a session only: the school's scheduling is read by its members, and its types,
    // activities and bookings are added by its administrators, teachers and sports coaches.
    if (paths.contains(p)) {
        const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (uid.isEmpty())
            return StandInReply::json(Json{{"success", false}, {"message", "Please sign in again"}}, 401);
        if (!SampleSupport::belongsTo(m_roleHeld, uid, QString::number(school)))
            return StandInReply::json(Json{{"success", false}, {"message", "Only the school's members can read its activities"}}, 403);
        if (post && !SampleSupport::holdsAnyRole(m_roleHeld, uid, QString::number(school), {"1", "2", "6"}))
            return StandInReply::json(
                Json{{"success", false}, {"message", "Only the school's administrators, teachers and coaches can plan its activities"}}, 403);
    }
    // Keeps the school's own records whose `key` contains the search text, ignoring case; an empty
    // search keeps them all. A record without a "school_id" reads as 0 and so matches no school
    // here.
    auto matching = [&search, school](const Json &list, const char *key) {
        Json out = Json::array();
        for (const Json &x : list)
            if ((search.isEmpty() || text(x.value(key, Json())).toLower().contains(search)) && x.value("school_id", 0) == school)
                out.push_back(x);
        return out;
    };
    if (p == QLatin1String("/public/api/activity-types")) {
        if (!post)
            return StandInReply::json(ok(matching(m_data["activity_types"], "act_type_name")));
        if (r.field("act_type_name").trimmed().isEmpty())
            return StandInReply::json(Json{{"success", false}, {"message", "The act type name field is required."}}, 422);
        Json t{{"act_type_id", m_next++}, {"act_type_name", r.field("act_type_name")}, {"act_color", r.field("act_color")},
               {"only_class_id", nullptr}, {"only_girls", 0}, {"only_boys", 0}, {"only_teachers", 0}, {"only_grade", nullptr},
               {"act_type_is_external", 0}, {"school_id", school}};
        // Added to the same list that `typeById` searches, so the next activity can use the new
        // type at once.
        m_data["activity_types"].push_back(t);
        return StandInReply::json(Json{{"success", true}, {"message", "Activity type created"}, {"data", t}}, 201);
    }
    if (p == QLatin1String("/public/api/activities")) {
        if (!post) {
            Json out = Json::array();
            // The filter gives the plain records, and `activityById` then reads each again to
            // attach its type.
            for (const Json &a : matching(m_data["activities"], "act_name"))
                out.push_back(activityById(a.value("act_id", 0)));
            return StandInReply::json(ok(out));
        }
        // The fallback is -1 because `typeById` reads a type without an id as 0; a missing field
        // must not match such a record.
        const int typeId = intOf(Json(r.field("activity_types_id").toStdString()), -1);
        if (r.field("act_name").trimmed().isEmpty() || typeById(typeId).is_null())
            return StandInReply::json(Json{{"success", false}, {"message", "The activity needs a name and a known type."}}, 422);
        Json a{{"act_id", m_next++}, {"activity_class_id", nullptr}, {"act_name", r.field("act_name")},
               {"activity_types_id", typeId}, {"school_id", school}};
        m_data["activities"].push_back(a);
        return StandInReply::json(Json{{"success", true}, {"message", "Activity created"}, {"data", a}}, 201);
    }
    if (p == QLatin1String("/public/api/locations"))
        return StandInReply::json(ok(matching(m_data.value("locations", Json::array()), "loc_name")));
    if (p == QLatin1String("/public/api/activity/valid/schedules")) {
        const QDate from = QDate::fromString(r.field("date_from"), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(r.field("date_to"), QStringLiteral("yyyy-MM-dd"));
        return StandInReply::json(ok(schedulesBetween(from, to, school)));
    }
    if (p == QLatin1String("/public/api/activity-schedules") && post) {
        const QDate day = QDate::fromString(r.field("start_date"), QStringLiteral("yyyy-MM-dd"));
        // A booking that names no location gets -1 and is refused below, while one that gives no
        // usage counts as taking the whole place, 100.
        const QTime start = timeOf(r.field("start_time")), end = timeOf(r.field("end_time"));
        const int location = intOf(Json(r.field("location_id").toStdString()), -1);
        const int usage = intOf(Json(r.field("location_usage").toStdString()), 100);
        // The activity and the place booked are the school's own: another school's hall booked
        // from here was shown as this school's, and that school's calendar never showed it taken.
        const Json bookedActivity = activityById(intOf(Json(r.field("activity_id").toStdString()), -1));
        const Json bookedPlace = locationById(location);
        // The order counts: each null test stands before the `value` call on the same record,
        // because `value` needs an object. Equal start and end times are refused too, as a booking
        // must last some time.
        if (!day.isValid() || !start.isValid() || !end.isValid() || !(start < end) || location < 0 || bookedActivity.is_null() ||
            bookedActivity.value("school_id", 0) != school || bookedPlace.is_null() || bookedPlace.value("school_id", 0) != school)
            return StandInReply::json(Json{{"success", false}, {"message", "The schedule is not valid."}}, 422);
        // A clash: on any of the booking's weekly dates, an overlapping schedule at the location
        // whose use and this one's exceed 100 %.
        const QDate until = QDate::fromString(r.field("act_valid_untill"), QStringLiteral("yyyy-MM-dd"));
        Json clashes = Json::array();
        // The first date is always checked; later weeks follow only with a valid end date. Asking
        // for one date at a time also keeps a long booking clear of the 62-day limit in
        // `schedulesBetween`.
        for (QDate d = day; d == day || (until.isValid() && d <= until); d = d.addDays(7)) {
            for (Json s : schedulesBetween(d, d)) {
                if (s.value("location_id", 0) != location)
                    continue;
                if (!overlaps(start, end, timeOf(text(s["start_time"])), timeOf(text(s["end_time"]))))
                    continue;
                // A schedule without a stated usage counts as 100, so nothing that uses any of the
                // place fits beside it. Usages of 60 and 40 make exactly 100 and may share the
                // place; 60 and 50 make 110 and clash.
                if (s.value("location_usage", 100) + usage <= 100)
                    continue;
                s["is_conflicting"] = true;
                clashes.push_back(s);
            }
        }
        // A clash stores nothing, yet the reply says success. The client tells the two outcomes
        // apart by "conflicting_schedules", which is filled here and empty when the booking was
        // made.
        if (!clashes.empty())
            return StandInReply::json(Json{{"success", true}, {"message", "Conflicting schedules"}, {"conflicting_schedules", clashes}});
        const int activity = intOf(Json(r.field("activity_id").toStdString()));
        // Has the shape of the records that `schedulesBetween` builds, since bookings are served
        // from the same list. That method replaces the date and the remaining count for each date,
        // so the 1 here is just a start value. The activity and place are copied in as they are
        // now.
        Json b{{"act_sched_id", m_next++}, {"activity_id", activity}, {"day_of_week", day.toString("dddd").toStdString()},
               {"start_time", start.toString("HH:mm:ss").toStdString()}, {"end_time", end.toString("HH:mm:ss").toStdString()},
               {"act_valid_untill", r.field("act_valid_untill")}, {"activity_date", dayText(day)}, {"location_id", location},
               {"location_usage", usage}, {"school_id", school}, {"remaining_occurrences", 1}, {"is_conflicting", false},
               {"activity", activityById(activity)}, {"location", locationById(location)}};
        m_bookings.push_back(b);
        return StandInReply::json(Json{{"success", true}, {"message", "Schedule created"}, {"conflicting_schedules", Json::array()}}, 201);
    }
    return StandInReply::json(Json{{"message", "Not found"}}, 404);
}

// Builds the membership as the client sees it, on a copy: the visit count, the invoice fields and
// the opened document names are worked out on each call and never stored.
Json SampleActivities::memberRecord(const Json &m) const {
    Json out = m;
    int visits = 0;
    // Only visits in today's calendar month count, compared as text such as "2025-03". A visit
    // with an unreadable date gives an empty text and is passed over.
    for (const Json &v : m_visits)
        if (v.value("MID", std::string()) == m.value("ID", std::string()) &&
            QDate::fromString(sample_activities_detail::text(v["date_in"]), "yyyy-MM-dd").toString("yyyy-MM") == m_today.toString("yyyy-MM"))
            ++visits;
    out["total_visits"] = std::to_string(visits);
    out["InvoiceNr"] = "INV-" + m.value("ID", std::string());
    out["InvoiceDate"] = m.value("start_date", std::string());
    // Signed copies are fetched by name alone: the reply names each by an address that opens it
    // for a while, never by the stored name anyone could guess.
    if (m_signedCopyName) {
        // The names keep their order and number, and an empty name stays empty, so a membership
        // without documents still shows an empty text.
        QStringList names;
        for (const QString &name : sample_activities_detail::text(m.value("pdfs_signed_path", Json())).split(QLatin1Char(',')))
            names << (name.trimmed().isEmpty() ? name : m_signedCopyName(sample_activities_detail::text(m.value("SID", Json())), name));
        out["pdfs_signed_path"] = names.join(QLatin1Char(','));
    }
    return out;
}

// One matching role at this school is enough. Without a user, or without the `m_roleHeld`
// callback, the answer is no.
bool SampleActivities::runsGymDesk(const QString &uid, const QString &school) const {
    // Administrators, teachers, secretaries and sports coaches run the gym desk.
    for (const char *staff : {"1", "2", "5", "6"})
        if (!uid.isEmpty() && m_roleHeld && m_roleHeld(uid, school, QString::fromLatin1(staff)))
            return true;
    return false;
}

// Decides whose gym records a call reads. If user 12 names user 30, the gym desk gets 30's
// records, while anyone else gets 12's own and no refusal. The result is empty only when nobody is
// signed in, which the callers test.
QString SampleActivities::gymReader(const StandInRequest &r, const QString &school) const {
    const QString signedIn = SampleSupport::sessionUserOf(r, m_userOfToken);
    const QString named = r.field("UID").trimmed();
    if (signedIn.isEmpty() || named.isEmpty() || named == signedIn)
        return signedIn;
    return runsGymDesk(signedIn, school) ? named : signedIn;
}

std::optional<StandInReply> SampleActivities::answerGym(const StandInRequest &r) {
    using namespace sample_activities_detail;
    const QString a = r.action;
    // Packages, members, memberships and visits are kept per school: a school reads and adds to its own only.
    const QString school = gymSchool(r);
    if (a == QLatin1String("gymMember")) {
        const QString uid = gymReader(r, school);
        if (uid.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        for (const Json &m : m_members)
            if (text(m["UID"]) == uid && atSchool(m, school))
                return StandInReply::json(ok(memberRecord(m)));
        return StandInReply::json(refused("No gym membership"));
    }
    if (a == QLatin1String("gymPackages")) {
        // Offered to the signed-in user, who applies in a session too.
        if (SampleSupport::sessionUserOf(r, m_userOfToken).isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        Json out = Json::array();
        // A caller may send several roles separated by commas; a package is offered when its role
        // equals one of them.
        const QStringList roles = r.field("role").split(QLatin1Char(','));
        for (const Json &p : m_data.value("gym_packages", Json::array()))
            if (roles.contains(text(p["role"])) && atSchool(p, school))
                out.push_back(p);
        return StandInReply::json(ok(out));
    }
    if (a == QLatin1String("applyMember")) {
        // The applicant is the signed-in user: an application replaces the applicant's own membership.
        const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (uid.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        if (r.field("PID").isEmpty())
            return StandInReply::json(refused("Choose a package first."));
        // Keeps the date part alone: "2025-01-15 00:00:00" becomes "2025-01-15".
        const QString start = r.field("start_date").left(10), end = r.field("end_date").left(10);
        // The package is looked up before any membership is removed, so an application for an
        // unknown one is refused with the old membership still in place.
        Json pkg;
        for (const Json &p : m_data.value("gym_packages", Json::array()))
            if (text(p["ID"]) == r.field("PID") && atSchool(p, school))
                pkg = p;
        if (pkg.is_null())
            return StandInReply::json(refused("No such package."));
        // Erasing returns the next element, so the iterator steps forward by itself only when a
        // membership is kept. Memberships of the same user at other schools stay.
        for (auto it = m_members.begin(); it != m_members.end();)
            it = text((*it)["UID"]) == uid && atSchool(*it, school) ? m_members.erase(it) : it + 1;
        // A new membership has status "0". `addVisitIn` accepts only "1", so no visits can be
        // recorded on it while that status stands.
        m_members.push_back(Json{{"ID", std::to_string(m_next++)}, {"PID", r.field("PID")}, {"Status", "0"}, {"SID", school.toStdString()},
                                 {"LID", r.field("LID")}, {"UID", uid}, {"start_date", start}, {"end_date", end},
                                 {"Description", pkg["Description"]}, {"Duration", pkg["Duration"]}, {"pdfs_signed_path", ""}});
        return StandInReply::json(ok(Json::array(), "Application received"));
    }
    if (a == QLatin1String("addPdfsToMember")) {
        // A member signs their own membership's documents; the gym desk may add them to any member's.
        const QString sender = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (sender.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        // The content is decoded just to refuse an empty document; what the membership keeps is
        // the name.
        if (QByteArray::fromBase64(r.field("pdfData").toLatin1()).isEmpty())
            return StandInReply::json(refused("The document is empty."));
        for (Json &m : m_members)
            if (text(m["ID"]) == r.field("MID") && atSchool(m, school)) {
                if (text(m.value("UID", Json())) != sender && !runsGymDesk(sender, school))
                    return StandInReply::json(refused("You can only add documents to your own membership."));
                QString paths = text(m["pdfs_signed_path"]);
                // The names form one text with commas between them: the first gives "a.pdf", the
                // next makes it "a.pdf,b.pdf". `memberRecord` splits on the same comma when it
                // opens them.
                paths += (paths.isEmpty() ? QString() : QStringLiteral(",")) + r.field("name") + QStringLiteral(".pdf");
                m["pdfs_signed_path"] = paths.toStdString();
                return StandInReply::json(ok(Json::array(), "Document saved"));
            }
        return StandInReply::json(refused("No such member."));
    }
    if (a == QLatin1String("gymMembers")) {
        // Members' names are read in a session, by the gym desk only.
        const QString reader = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (reader.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        if (!runsGymDesk(reader, school))
            return StandInReply::json(refused("Only the gym desk can search its members."));
        const QString search = r.field("search").trimmed().toLower();
        Json out = Json::array();
        for (Json u : m_data.value("gym_users", Json::array())) {
            const QString full = text(u["Name"]) + QLatin1Char(' ') + text(u["Surname"]);
            // An empty search finds nobody, so the desk cannot list all members by leaving it
            // blank. The school is tested before "SID" is erased from the copy.
            if (!search.isEmpty() && full.toLower().contains(search) && atSchool(u, school)) {
                u.erase("SID");
                u["FullName"] = full.toStdString();
                out.push_back(u);
            }
        }
        return StandInReply::json(ok(out));
    }
    if (a == QLatin1String("addVisitIn")) {
        // The gym desk records a member's entry, never the member.
        const QString recorder = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (recorder.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        if (!runsGymDesk(recorder, school))
            return StandInReply::json(refused("Only the gym desk can record visits."));
        // Member codes carry the prefix "GYM_" before the id: "GYM_17" gives "17". A code without
        // it leaves `mid` empty, which matches no member and ends in the refusal below.
        const QString mid = r.field("MID").startsWith(QLatin1String("GYM_")) ? r.field("MID").mid(4) : QString();
        for (const Json &m : m_members)
            if (!mid.isEmpty() && text(m["ID"]) == mid && atSchool(m, school)) {
                if (text(m["Status"]) != QLatin1String("1"))
                    return StandInReply::json(refused("The membership is not active."));
                const QString in = r.field("date_in");
                // The entry time is cut out by position: "2025-03-04 07:45:00" gives the date
                // "2025-03-04" and, from the twelfth character, the time "07:45". The date is used
                // for both in and out.
                m_visits.push_back(Json{{"ID", std::to_string(m_next++)}, {"MID", mid}, {"date_in", in.left(10)},
                                        {"date_out", in.left(10)}, {"time_in", in.mid(11, 5)}, {"Status", "1"}, {"SID", school.toStdString()}});
                return StandInReply::json(ok(Json::array(), "Visit recorded"));
            }
        return StandInReply::json(refused("Unknown member code."));
    }
    if (a == QLatin1String("gymVisits")) {
        const QString uid = gymReader(r, school);
        if (uid.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        // Visits name the membership and not the user, so the user's membership id is found first.
        // It stays empty without a membership at this school, and the list is then empty too.
        QString mid;
        for (const Json &m : m_members)
            if (text(m["UID"]) == uid && atSchool(m, school))
                mid = text(m["ID"]);
        Json out = Json::array();
        for (const Json &v : m_visits) {
            const QDate d = QDate::fromString(text(v["date_in"]), "yyyy-MM-dd");
            // Month and year are compared as plain numbers in text, so March is asked for as "3"
            // and not "03".
            if (!mid.isEmpty() && text(v["MID"]) == mid && atSchool(v, school) && QString::number(d.month()) == r.field("month") &&
                QString::number(d.year()) == r.field("year"))
                out.push_back(v);
        }
        return StandInReply::json(ok(out));
    }
    return std::nullopt;
}

std::optional<StandInReply> SampleActivities::answerSport(const StandInRequest &r) {
    using namespace sample_activities_detail;
    // Events can be asked for by action or by the end of the path, the fixtures and games by their
    // full path alone. Anything else leaves here before the session check, so a foreign request
    // gets no sign-in refusal from this handler.
    const bool events = r.action == QLatin1String("sports_getEvents") || r.path.endsWith(QLatin1String("/sports_getEvents"));
    if (!events && r.path != QLatin1String("/api_web/services/scoreboard/fixtures/list_fixtures.php") &&
        r.path != QLatin1String("/api_web/services/scoreboard/games.php"))
        return std::nullopt;
    // The school's sport calendar is read by its members, in a session.
    const QString reader = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (reader.isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    const QString school = r.field("school_id").trimmed();
    if (!SampleSupport::belongsTo(m_roleHeld, reader, school))
        return StandInReply::json(refused(QStringLiteral("Only the school's members can read its sport calendar")));
    // Each school's own events, fixtures and games: the seed's SID names whose each is.
    const auto ofSchool = [&school](const Json &list) {
        // Works on copies, so "SID" is gone from the reply but still there in the seed for the
        // next call.
        Json own = Json::array();
        for (const Json &item : list)
            if (atSchool(item, school)) {
                own.push_back(item);
                own.back().erase("SID");
            }
        return own;
    };
    if (events) {
        Json events = Json::array();
        for (Json e : ofSchool(m_data.value("sport_events", Json::array()))) {
            const QDate start = SampleSupport::seededSchoolDay(m_today, e.value("day", 0));
            e["start_date"] = dayText(start).toStdString();
            // As with the school's events, a missing "dayEnd" means one day, and the end can never
            // come before the start. The dates are worked out on each call from the `m_today` set
            // in `load`.
            e["end_date"] = dayText(std::max(start, SampleSupport::seededSchoolDay(m_today, e.value("dayEnd", e.value("day", 0))))).toStdString();
            e.erase("day");
            e.erase("dayEnd");
            events.push_back(e);
        }
        return StandInReply::json(Json{{"success", true}, {"events", events}, {"total_count", events.size()}});
    }
    if (r.path == QLatin1String("/api_web/services/scoreboard/fixtures/list_fixtures.php")) {
        Json fixtures = Json::array();
        // A fixture is on a school day, or on the first match Saturday from it when the seed plays it then.
        for (Json f : ofSchool(m_data.value("fixtures", Json::array()))) {
            QDate day = SampleSupport::seededSchoolDay(m_today, f.value("day", 0));
            // The move to a Saturday starts from the school day found above, so the two steps
            // cannot change places.
            if (f.value("saturday", false))
                day = SampleSupport::matchSaturday(day);
            f["fixture_date"] = (dayText(day) + QLatin1Char(' ') + text(f["time"])).toStdString();
            f.erase("day");
            f.erase("saturday");
            f.erase("time");
            fixtures.push_back(f);
        }
        return StandInReply::json(Json{{"success", true}, {"fixtures", fixtures}});
    }
    if (r.path == QLatin1String("/api_web/services/scoreboard/games.php")) {
        Json games = Json::array();
        // A game played is of a school day before today; the game under way is today's when the
        // teams play today (a school day or a match Saturday), else it has not begun: it is the
        // first school day's, with no score yet.
        const bool playing = SampleSupport::isSchoolDay(m_today) || SampleSupport::isMatchSaturday(m_today);
        for (Json g : ofSchool(m_data.value("games", Json::array()))) {
            const int n = g.value("day", 0);
            QDate day = n < 0 ? SampleSupport::schoolDaysBefore(m_today, -n) : SampleSupport::seededSchoolDay(m_today, n);
            // Keeps the game under way on today's date, whichever school day the lookup above
            // gave, so that it also holds on a match Saturday.
            if (n == 0 && playing)
                day = m_today;
            // A game dated after today cannot have a score yet. If a game of day 0 is seeded with
            // 12-7 and the teams do not play today, it moves to the next school day and is shown
            // as scheduled at 0-0. Games already marked as scheduled keep their fields.
            if (n >= 0 && day > m_today && text(g.value("status", Json())) != QLatin1String("scheduled")) {
                g["status"] = "scheduled";
                g["home_score"] = 0;
                g["away_score"] = 0;
            }
            g["match_date"] = (dayText(day) + QLatin1Char(' ') + text(g["time"])).toStdString();
            // Copied once the date and time are joined, so a game always shows its own start as
            // its last update.
            g["last_updated"] = g["match_date"];
            g.erase("day");
            g.erase("time");
            games.push_back(g);
        }
        return StandInReply::json(Json{{"success", true}, {"games", games}});
    }
    return std::nullopt;
}
