#pragma once
// One sample school's principal dashboard: the statistics of every section, today's whereabouts of
// the school's dashboard learners, the detail rows behind fee, discipline, attendance and whereabouts figures,
// and one learner's combined record. Seeded from "dashboard/dashboard.json"; the rows are made
// from its learners, dated by today's date; each learner's missing tasks, as many as the
// dashboard counts (typed marks go to the sample school's marks, and come back as the tasks'
// current marks). Nothing is written here.
#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleDashboard {
public:
    bool load(const QString &fixturesDir, QString *error);
    // Makes the seed another school's: where a seed learner is not in the school's class list, one
    // of its learners (spread over its grades) takes the place; a teacher the school does not have
    // is replaced by one of its own; the rows by grade are the school's grades. The seed's totals
    // (incidents by grade) are kept.
    void takeSchool(const Json &learners, const Json &teachers);
    // Names the dashboard's learners (by id) as the school's class lists do: their names, grades
    // and admission numbers, and the teacher of each one's register class. A learner's record is
    // where the school keeps it (none when unknown), read at once.
    using LearnerOf = std::function<const Json *(const QString &lid)>;
    using TeacherOf = std::function<QString(const QString &tid)>;
    void nameLearners(const LearnerOf &learnerOf, const TeacherOf &teacherOf);
    // Counts the school as its class lists do: its learners by grade and gender and its teachers
    // are the dashboard's head counts, and the figures of those heads (present, absent, on the app,
    // marks to enter) are taken in the same proportions as the seed's. Counting again starts from
    // the seed's figures, and does nothing while the school is as it was last counted.
    void countSchool(const Json &learners, int teachers);
    // The school's learners (where the school keeps them, read at once) and number of teachers as
    // they stand: each read counts them anew, so the learners and teachers added or deleted in the
    // run are counted as the class lists show them.
    using SchoolOf = std::function<std::pair<const Json *, int>()>;
    void useSchool(const SchoolOf &schoolOf) { m_schoolOf = schoolOf; }
    // A learner's merits and demerits as the school's records hold them (its "getLearnerMerits" rows).
    using MeritsOf = std::function<Json(const QString &lid)>;
    void useMerits(const MeritsOf &meritsOf) { m_meritsOf = meritsOf; }
    // The school's news book ({"articles", "categories"}): the communication figures are its own.
    using NewsOf = std::function<Json()>;
    void useNews(const NewsOf &newsOf) { m_newsOf = newsOf; }
    // The marks the school holds for these learners (class list rows as of the year) in a school
    // year (0: the one under way), as SampleMarks::heldMarks gives them: one row per learner,
    // subject and term with a task. A year's marks figures (its average, grades, bands, top ten,
    // subjects, distribution and terms), Term Completion and the tasks still to mark are theirs.
    using HeldMarks = std::function<std::shared_ptr<const Json>(const Json &learners, int year)>;
    void useHeldMarks(const HeldMarks &held) { m_heldMarks = held; }
    // Who teaches each subject of each register class (SampleMarksReports::lessonTeachers): Term
    // Completion's teachers are those whose lessons the marks held are of.
    using LessonTeachers = std::function<Json()>;
    void useLessonTeachers(const LessonTeachers &teachers) { m_lessonTeachers = teachers; }
    // The learners whose attendance a write of the run recorded on a day (SampleClassroom::
    // attendanceWrittenOn): that day's whereabouts show them as recorded.
    using AttendanceWritten = std::function<Json(QDate day)>;
    void useAttendanceWritten(const AttendanceWritten &written) { m_attendanceWritten = written; }
    // The user a session token is of (empty for none) and the roles users hold at each school:
    // the dashboard is read in a session, by the school's administrators.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // The reply to a dashboard action; none for any other action.
    std::optional<StandInReply> answer(const StandInRequest &request);

private:
    // The school's average mark: that of the marks it holds for its learners in the school
    // year's first `terms` terms, 0 for none.
    double heldAverage(int terms) const;
    // `stats` (the academic figures) with the marks figures of the marks the school holds for
    // `learners` (class list rows as of `year`) in school year `year` (0: the one under way): of
    // term `term` (1 to 4) or, for 0, of the year's first `terms` terms. Without a mark held
    // there every count and average is 0 and every list empty.
    Json heldFigures(Json stats, const Json &learners, int term, int terms, int year = 0) const;
    // The school's learners as they were (or, a year to come, will be) in school year `year`
    // (SampleMarks::learnersThen: the class list itself for the year under way, else the list
    // made in `then`), and the terms of it that have begun.
    const Json &learnersOf(int year, Json &then) const;
    static int termsBegun(int year);
    // The whereabouts of `day`: on a day the schools are closed no register is taken, so no
    // learner is present, absent, late or waiting to be marked.
    Json whereabouts(QDate day) const;
    // Gives the learners recorded on `day` in the run the whereabouts recorded (adding those not listed).
    void recordedWhereabouts(Json &learners, QDate day) const;
    // One learner's row of `day`'s whereabouts in `status` (times, reason, badge, register teacher).
    void dayOf(Json &row, const std::string &status, int index, QDate day) const;
    // The class lists' learners not listed yet, so the list holds the whole school and each
    // status lists as many learners as the summary counts.
    void restOfSchool(Json &learners, const Json &summary, QDate day) const;
    // The attendance figures of a range holding today, with the absences recorded today in the run.
    Json withTodaysAbsences(Json stats, QDate from, QDate to) const;
    Json detailRows(const QString &action, const QString &category, QDate from, QDate to) const;
    Json whereaboutsRows(const std::string &status) const;
    Json attendanceRows(const std::string &category, QDate from, QDate to) const;
    // The incidents behind the discipline figures, as many of each severity and grade as the
    // seed's figures count: each on a school day before today of the term under way (of the one
    // just ended while the term under way has had fewer than three weeks), spread over its days in
    // the order the seed gives, so the same day always has the same incidents.
    struct Incident {
        QDate day;
        std::string severity, grade;
        Json learner; // a class list row of the incident's grade (null when the grade has none)
    };
    std::vector<Incident> disciplineIncidents() const;
    // What came of the incidents of the days from `from` to `to` (either invalid: unbounded), as
    // places in the incident list: a serious one suspends its learner for five school days (active
    // until they are over); a major one, and every second minor one, earns a detention, served two
    // school days later except every fifth, which stays pending and is overdue after seven days.
    // A learner with two incidents of the days is a repeat offender, with three at high risk (the
    // place of the learner's latest).
    struct DisciplineOutcomes {
        std::vector<size_t> suspensionActive, suspensionCompleted;
        std::vector<size_t> detentionPending, detentionCompleted, detentionOverdue;
        std::vector<size_t> highRisk;
        int repeatOffenders = 0, learnersWithPending = 0;
    };
    static DisciplineOutcomes disciplineOutcomes(const std::vector<Incident> &incidents, QDate from, QDate to);
    // The discipline figures of the days from `from` to `to` (either invalid: unbounded), counted
    // from the incidents: by severity and by grade, the period as long before it, and the
    // suspensions, detentions, repeat offenders and learners at high risk of those incidents.
    Json disciplineStats(QDate from, QDate to) const;
    Json disciplineRows(const std::string &category, QDate from = QDate(), QDate to = QDate()) const;
    // One learner's combined record of school year `year` (0: the one under way), made of the
    // learner's own figures; null for no learner of the school.
    Json learnerDetails(const QString &lid, int year = 0) const;
    // The posts the school published from `from` to `to` (days), by category, and the period before.
    Json communication(const QString &from, const QString &to) const;
    // The dashboard's learners and the rows of `stats` naming one, as the class lists have them
    // now: renamed as renamed there, and those deleted there left out.
    void nameAsTheyStand(Json &stats);
    // Each listed learner's one average: the top performers read their marks from the same
    // figures as the performance lists, best first.
    void settleMarks();

    Json m_learners = Json::array();
    Json m_classList = Json::array(); // the school's learners, as its class lists give them
    Json m_stats = Json::object();
    Json m_seedStats;                 // m_stats before the school was counted
    Json m_missingAssignments;
    Json m_learnerDetails = Json::object();
    TeacherOf m_teacherOf;
    LearnerOf m_learnerOf;
    MeritsOf m_meritsOf;
    NewsOf m_newsOf;
    HeldMarks m_heldMarks;
    LessonTeachers m_lessonTeachers;
    AttendanceWritten m_attendanceWritten;
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    SchoolOf m_schoolOf;
    int m_teachers = 0;               // the school's teachers, as last counted
    int m_headcount = 0;              // the school's learners
    Json m_byGrade = Json::object(); // grade -> learners
};
