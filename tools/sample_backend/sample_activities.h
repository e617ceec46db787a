#pragma once
// The sample school's events (with tasks and attendance), activity scheduling on the second API
// (types, activities, locations and weekly schedules, of the school each call names), the gym
// (packages, members, memberships, visits, of the school each call names) and its sport calendar sources, kept in memory for a run. Dates in the fixture are days from
// today, so the calendars always have entries. Writes are kept; bookings that overlap at a
// location are answered with the clashing schedules.
#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleActivities {
public:
    // Reads "activities/activities.json" (no file: an empty school).
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none): a gym application, membership and visits are
    // the signed-in user's, whatever user id the request names, unless that user is staff of the
    // school (the gym desk reads its members).
    using SessionUser = SampleSupport::SessionUser;
    void useSessions(SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // Whether a user holds a role at a school, as the school lists have it now.
    using RoleHeld = SampleSupport::RoleHeld;
    void useRoles(RoleHeld held) { m_roleHeld = std::move(held); }
    // Why the signed-in user of a request may not act for a learner (none when they may): a learner
    // is checked in to an event by the school's staff, the learner's parents and the learner.
    using LearnerRefusal = std::function<std::optional<QString>(const StandInRequest &r, const QString &sid, const QString &lid)>;
    void checkLearners(LearnerRefusal refusal) { m_learnerRefusal = std::move(refusal); }
    // The name a membership reply gives a signed copy kept under `name` at the school: one that
    // fetches it for a while (see SamplePdfForms::keyedName). Without it the stored names are given.
    using SignedCopyName = std::function<QString(const QString &sid, const QString &name)>;
    void nameSignedCopies(SignedCopyName name) { m_signedCopyName = std::move(name); }
    // A teacher's name at a school ("Elize Fourie"; empty for none), as an event's teacher lists
    // give it beside their ids.
    using TeacherName = std::function<QString(const QString &sid, const QString &tid)>;
    void nameTeachers(TeacherName name) { m_teacherName = std::move(name); }

private:
    std::optional<StandInReply> answerEvents(const StandInRequest &r);
    std::optional<StandInReply> answerScheduling(const StandInRequest &r);
    std::optional<StandInReply> answerGym(const StandInRequest &r);
    std::optional<StandInReply> answerSport(const StandInRequest &r);
    // The weekly schedules and one-off bookings of the days, of one school (0: every school's).
    Json schedulesBetween(const QDate &from, const QDate &to, int school = 0) const;
    Json activityById(int id) const;
    // The event of that id at the school; none when the school has no such event (an event, its
    // tasks and attendance are changed at its own school only).
    Json *eventOf(const QString &id, const QString &school);
    Json typeById(int id) const;
    Json locationById(int id) const;
    Json memberRecord(const Json &m) const;
    // Whether the user runs the gym desk of the school (its staff).
    bool runsGymDesk(const QString &uid, const QString &school) const;
    // The user whose gym records a read is of: the one named when the signed-in user is that user
    // or staff of the school, else the signed-in user; empty without a session.
    QString gymReader(const StandInRequest &r, const QString &school) const;

    Json m_data = Json::object();
    Json m_events = Json::array();
    Json m_tasks = Json::array();
    QSet<QString> m_attended; // "event id/learner" of each attendance recorded in the run
    Json m_members = Json::array();
    Json m_visits = Json::array();
    Json m_bookings = Json::array(); // bookings made during the run, weekly up to their valid-until date
    QDate m_today;
    int m_next = 100;
    SessionUser m_userOfToken;
    RoleHeld m_roleHeld;
    LearnerRefusal m_learnerRefusal;
    SignedCopyName m_signedCopyName;
    TeacherName m_teacherName;
};
