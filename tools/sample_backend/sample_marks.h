#pragma once
// The sample school's marks: the marks configuration, the school's subjects per grade, the
// subjects linked to each class, criteria and sub-tasks per subject, grade and term, and marks,
// kept in memory for a run and seeded from "marks/marks.json". Marks not yet written during the
// run are made up the same way every run for the criteria and sub-tasks the seed lists as
// marked, once their term of the school year has begun. A learner's mark key is the one the pages send: the SA-SAMS number (880000 + ID for
// the sample classroom's learners), else the admission number, else the ID.
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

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
    // A learner's record at a school by ID; null when unknown.
    using LearnerRecord = std::function<Json(const QString &sid, const QString &lid)>;
    bool load(const QString &fixturesDir, QString *error);
    void setLearnerRecords(LearnerRecord records) { m_records = std::move(records); }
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
    // The mark of a task held for a learner (by ID) at a school, as a save files it; empty when none.
    QString taskMark(const QString &sid, int criterionId, const QString &lid) const;
    // A learner's (by ID) percentage in a subject for a grade's term ("Term1") from the marks saved
    // in the run: each task's mark out of its score, weighted by the task's weighting. Nothing when
    // none of that subject's tasks has a mark saved for the learner.
    std::optional<double> savedPercent(const QString &sid, const QString &lid, int subjectId, int grade, const QString &term) const;
    // The marks the school holds now (saved in the run, else made up, as its marks pages read
    // them) of `learners` (class list rows: "ID", "Graad"), one row for each learner, subject and
    // term of the learner's grade with a task set up: "learner_id", "subject_id", "subject_name",
    // "term" ("Term1"), "percent" (its tasks' marks out of their scores weighted by their
    // weightings; 0 without a mark), "tasks" (how many of its tasks have a mark), "set" (how many
    // tasks it has) and "missing" (those without a mark: "criterion_id", "description",
    // "criterion_score").
    Json heldMarks(const QString &sid, const Json &learners) const;
    // The mark saved in the run for the learner on the subject's task with that description in a
    // grade's term; nothing when none is saved (or it is absent or blank).
    std::optional<double> savedTaskMark(const QString &sid, const QString &lid, int subjectId, int grade, const QString &term,
                                        const QString &description) const;

private:
    StandInReply reply(const StandInRequest &r);
    QString markNow(bool activity, int id, const QString &key) const;
    QString markKey(const QString &sid, const QString &lid) const;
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
    MarksChanged m_changed;
    LearnerRecord m_records;
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
};
