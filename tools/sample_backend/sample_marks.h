#pragma once
// The sample school's marks: the marks configuration, the school's subjects per grade, the
// subjects linked to each class, criteria and sub-tasks per subject, grade and term, and marks,
// kept in memory for a run and seeded from "marks/marks.json". Marks not yet written during the
// run are made up the same way every run for the criteria and sub-tasks the seed lists as
// marked, once their term has begun; each school year gone by has marks of its own, filed under its
// tasks' ids of that year. A learner's mark key is the one the pages send: the SA-SAMS number (880000 + ID for
// the sample classroom's learners), else the admission number, else the ID.
#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleMarks {
public:
    // Told of each mark a save changed: the request and one entry per mark, with its task
    // ("criterionDesc", "criterionScore", "subjectId", "subjectName"), "oldMark", "newMark",
    // "changeType", and under keys starting with "_" the learner key and what restore() needs.
    using MarksChanged = std::function<void(const StandInRequest &request, const Json &changes)>;
    // A learner's record at a school by ID (none when unknown) and a school's learners (an empty
    // list for an unknown school), where the school keeps them: read at once, never kept.
    using LearnerRecord = std::function<const Json *(const QString &sid, const QString &lid)>;
    using SchoolLearners = std::function<const Json &(const QString &sid)>;
    bool load(const QString &fixturesDir, QString *error);
    void setLearnerRecords(LearnerRecord records, SchoolLearners learners) {
        m_records = std::move(records);
        m_learners = std::move(learners);
    }
    // A school's classes (class records: "ID", "VakPrefix", "RegKlas", "Register"), read at once:
    // a task of a subject counts for the learners of the classes the subject is linked to. Without
    // it, for every learner of the task's grade.
    using SchoolClasses = std::function<const Json &(const QString &sid)>;
    void useClasses(SchoolClasses classes) { m_classes = std::move(classes); }
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The data of one of the school's own marks lists ("getSubjectsFromKlas", ...) read for another
    // part of the sample school, unchecked; nothing for any other action.
    std::optional<Json> schoolRead(const QString &action, const QList<QPair<QString, QString>> &fields);
    void setMarksChanged(MarksChanged changed) { m_changed = std::move(changed); }
    // The user a session token is of (empty for none) and the roles users hold at each school:
    // marks are read and saved in a session, by the school's staff.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // Puts back the mark an entry of MarksChanged replaced; false for an entry of no save.
    bool restore(const Json &change);
    // The marks the school holds (saved in the run, else made up, as its marks pages read them)
    // of `learners` (class list rows: "ID", "Graad", "RegKlas" as of the year asked) in school
    // year `year` (0: the one under way), one row for each learner, subject and term with a task
    // set up for the learner (of a subject of the learner's register class or of a subject class
    // of it, in the learner's grade): "learner_id", "subject_id", "subject_name", "term"
    // ("Term1"), "percent" (its tasks' marks out of their scores weighted by their weightings; 0
    // without a mark), "tasks" (how many of its tasks have a mark), "set" (how many tasks it has),
    // "missing" (those without a mark: "criterion_id", "description", "criterion_score") and
    // "marked" (those with one: the same and "mark", "weighting"). A year gone by has the same
    // tasks set up as the year under way, each under an id of that year's (see yearsBack), and
    // its own marks. The rows are shared with the marks' own list of them and never change.
    using Rows = std::shared_ptr<const Json>;
    Rows heldMarks(const QString &sid, const Json &learners, int year = 0) const;
    // The tasks of a subject (Subject_ID) in a grade's term ("Term1") of school year `year` (0: the
    // one under way) and the marks held for them of `learners` (by ID): "criteriaCount" (a task
    // with sub-tasks once), "activityCount" (its sub-tasks), "learnersWithMarks" (with a mark for
    // at least one) and "totalMarksEntered".
    Json taskFigures(const QString &sid, int subjectId, int grade, const QString &term, const QStringList &learners,
                     int year = 0) const;
    // The tasks set up for a subject (Subject_ID) in a grade's term (1 to 4), in their order, each
    // once: "description" and "criterionScore" (its maximum).
    Json tasksOf(int subjectId, int grade, int term) const;
    // The mark list of a subject (Subject_ID) in a grade of school year `year` (0: the one under
    // way) for export, as the marks pages hold it: "columns", one for each task of the year in term
    // order, or one for each sub-task of a task that has them ("term", "criterionId",
    // "description", "weighting", "activityName" for a sub-task, "maxMark", "weight"), and "rows",
    // one for each of `learners` (by ID): "learnerKey" (the learner's mark key) and "marks", the
    // mark held for each column ("" for none). A year to come has its tasks and no marks yet; a year
    // before the school's records has neither.
    Json markList(const QString &sid, int subjectId, int grade, const QStringList &learners, int year) const;
    // The school years from `year` back to the one under way (0 for it and for no year, below 0 for
    // a year to come): how far back the school's learners are taken for it.
    static int yearsBack(int year);
    // The band of ids a school year's tasks and sub-tasks are under, and a task's or sub-task's id
    // in that band: 0 for the year under way (and no year), n for a year n back, kAheadBand + n for
    // a year n to come. The marks pages read and save a year's marks by its tasks' ids, so no two
    // years share one. A year to come has no marks but those saved for it.
    static int yearBand(int year);
    static int idInYear(int id, int band) { return id + band * kYearIds; }
    // The school year a task's or sub-task's id (of any band) is of.
    static int yearOfId(int id);
    // The first of the task (or, with `activity`, sub-task) ids keying `byId` that the school has
    // no such task under; empty when it has them all.
    QString unknownTask(bool activity, const Json &byId) const;
    // The school's learners (class list rows) as they were `back` school years ago: each in the
    // grade one lower for each year back ("Graad") and the register class of that grade ("6A" a
    // year back is "5A"); a learner not at the school then (below its lowest grade of now, or
    // below Grade 1) is left out. A year to come (`back` below 0) has them a grade up for each
    // year on ("6A" is "7A"), without those who will have left (above its highest grade of now, or
    // above Grade 12), and no new learners yet. Where the school has no class of that name, the
    // learner is in the grade's first register class (8B a year on, with no 9B, is in 9A).
    static Json learnersYearsBack(const Json &learners, int back);
    // The same rows of only the learners `which` picks (by their records now), without the
    // others' copies; none when `learners` is no list.
    static Json learnersYearsBack(const Json &learners, int back, const std::function<bool(const Json &)> &which);
    // The same list, without a copy for the year under way (`back` 0): `learners` itself, else
    // the list made in `then`.
    static const Json &learnersThen(const Json &learners, int back, Json &then);
    static constexpr int kYearIds = 1000000;
    static constexpr int kAheadBand = 1000; // the bands from kAheadBand on are of years to come

private:
    // A task or sub-task as the marks made up for it read it.
    struct TaskFacts {
        int score = 100;
        bool begun = true, marked = false;
    };
    // A row of m_criteria as the marks held read it.
    struct Criterion {
        int id = 0, subject = 0;
        QString term;
        std::string description;
        Json score, weighting; // "CriterionScore" and "Weighting" as set up
        double scoreValue = 0, weightValue = 0;
    };
    // What the marks held are made of, built again after any change to the set-up or the marks
    // and on another day: the tasks and sub-tasks by id and each learner's rows of heldMarks.
    struct Held {
        quint64 version = ~quint64(0);
        QDate day;
        QHash<int, TaskFacts> tasks, activities;
        std::vector<Criterion> criteria; // m_criteria's rows, read once for every learner
        QHash<int, QList<int>> ofGrade; // grade -> its tasks' rows in m_criteria
        QHash<int, QList<int>> subjectsById; // subject record id ("Id") -> its rows in m_subjects
        QHash<QString, QString> subjectNames; // school, subject and grade -> the subject's name
        QHash<QString, Json> rowsOf; // school, learner, mark key, grade and subjects -> rows
        QHash<QString, Rows> listOf; // school and its learners (ID, mark key, grade, subjects) -> rows
    };
    const Held &held() const;
    // One learner's rows of heldMarks; valid until the next call.
    const Json &heldRowsOf(const QString &sid, const QString &lid, const QString &key, int grade,
                           const std::optional<QSet<int>> &subjects, int band) const;
    // The name of a subject (Subject_ID) at a school in a grade (a subject may be named otherwise
    // in another), found once for the marks held (held() current).
    QString subjectName(const QString &sid, int subject, int grade) const;
    StandInReply reply(const StandInRequest &r);
    QString markNow(bool activity, int id, const QString &key) const;
    QString markNow(const Held &h, bool activity, int id, const QString &key) const;
    QString markKey(const QString &sid, const QString &lid) const;
    // The mark keys of a school's learners, their records indexed by ID once for a reply about
    // many learners rather than searched for each; read at once, as the records are.
    struct MarkKeys {
        std::unordered_map<std::string, const Json *> byId;
        QString of(const QString &lid) const; // as markKey
    };
    MarkKeys markKeysAt(const QString &sid) const;
    Json changeOf(bool activity, int id, const QString &key, const QString &mark) const;
    Json m_config = Json::object();
    Json m_subjects = Json::array();
    QHash<QString, QList<int>> m_classSubjects; // class id -> subject record ids
    Json m_criteria = Json::array();
    QList<int> m_markedCriteria;
    QList<int> m_markedActivities;
    QHash<QString, QString> m_marks;    // criterion id "_" mark key -> mark
    QHash<QString, QString> m_subMarks; // activity id "_" mark key -> raw mark
    int m_nextId = 5000;
    quint64 m_version = 0; // counts the changes to the set-up and the marks
    mutable Held m_held;
    SchoolClasses m_classes;
    MarksChanged m_changed;
    LearnerRecord m_records;
    SchoolLearners m_learners;
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
};
