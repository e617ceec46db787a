#pragma once
// The sample school's marks reports: a subject's mark list for export, the marks audit log with
// undo, the grade's marks with analytics, the classes' marks status and one learner's report card
// with a generated PDF document, fetched by the keyed address the generating reply hands out.
// Seeded from "marks/reports.json" (the primary school gets its "primary" block); marks are made
// up the same way every run, the audit log lives in memory for the run, the marks saved in it at
// its head.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleMarksReports {
public:
    using LearnerName = std::function<QString(const QString &sid, const QString &lid)>;
    using LearnerRecord = std::function<const Json *(const QString &sid, const QString &lid)>; // none when unknown; read at once
    bool load(const QString &fixturesDir, QString *error);
    void setLearnerNames(LearnerName names) { m_names = std::move(names); }
    void setLearnerRecords(LearnerRecord records) { m_records = std::move(records); }
    // The seeded changes of the audit log name the schools' own learners (each learner's "FullName"
    // in the class lists' order) rather than the seed's names, whom the class lists do not have,
    // each a learner of a register class its teacher teaches that subject to (per `classes`:
    // "TID", "Subject_ID", "Register"; a learner's register is its "RegKlas").
    // The tasks set up for a subject (Subject_ID) in a grade's term (1 to 4), as
    // SampleMarks::tasksOf lists them: the seeded changes are of those tasks, out of their
    // maxima, in the term their day falls in. Set before nameSeededLearners.
    using TaskList = std::function<Json(int subjectId, int grade, int term)>;
    void useTasks(TaskList tasks) { m_tasks = std::move(tasks); }
    void nameSeededLearners(const Json &highSchool, const Json &highClasses, const Json &primarySchool, const Json &primaryClasses);
    // A school's learners as its class lists have them now ("Name", "Surname", "Graad"): a grade's
    // marks analytics are of that grade's learners. Without it every grade has the seed's names.
    // Read at once, never kept.
    using SchoolLearners = std::function<const Json &(const QString &sid)>;
    void useSchoolLearners(SchoolLearners learners) { m_schoolLearners = std::move(learners); }
    // The marks the school holds for learners (class list rows as of the year) in a school year
    // (SampleMarks::heldMarks): a subject with tasks set up for the learner's grade and term has
    // their figures in the analytics and on the report card alike, its tasks on the card too.
    using HeldMarks = std::function<std::shared_ptr<const Json>(const QString &sid, const Json &learners, int year)>;
    void useHeldMarks(HeldMarks held) { m_heldMarks = std::move(held); }
    // The tasks set up for a subject in a grade's term ("Term1") and the marks held for them of
    // these learners (by ID) in a school year (0: the one under way), as SampleMarks::taskFigures
    // counts them: a marks class's set-up and its figures are those. Without it, the seed's figures.
    using TaskFigures =
        std::function<Json(const QString &sid, int subjectId, int grade, const QString &term, const QStringList &learners, int year)>;
    void useTaskFigures(TaskFigures figures) { m_taskFigures = std::move(figures); }
    // A subject's mark list for export (SampleMarks::markList): its tasks of the year and the
    // marks held for them of these learners (by ID), a row each in their order. Without it, none.
    using MarkList = std::function<Json(const QString &sid, int subjectId, int grade, const QStringList &learners, int year)>;
    void useMarkList(MarkList list) { m_markList = std::move(list); }
    // Puts back the mark an entry of the run replaced; false when the entry is of no save.
    void setMarkRestorer(std::function<bool(const Json &entry)> restore) { m_restore = std::move(restore); }
    // Enters the marks a save changed (see SampleMarks::MarksChanged) at the head of the log.
    void record(const StandInRequest &request, const Json &changes);
    // The user a session token is of (empty for none), the roles users hold at each school and the
    // staff records a user's roles lead to there: the lists, the log and the analytics are read by
    // the school's staff, and a change is logged, and undone, as the signed-in teacher's.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    using StaffRecords = std::function<QStringList(const QString &uid, const QString &sid)>;
    void useStaffRecords(StaffRecords records) { m_staffRecords = std::move(records); }
    // Reads of the school's classes, teachers and timetables (an action and its fields give the
    // reply's "data"): a teacher's marks classes are the classes and subjects they give lessons in.
    using SchoolRead = std::function<Json(const QString &action, const QList<QPair<QString, QString>> &fields)>;
    void useSchoolReads(SchoolRead read) { m_schoolRead = std::move(read); }
    // A user's full name, empty when unknown: the log names a teacher who has no staff record by it.
    using UserName = std::function<QString(const QString &uid)>;
    void useUserNames(UserName names) { m_userNames = std::move(names); }
    // Why the signed-in user of a request may not read a learner's records (none when they may): a
    // report card is read by the learner's family and the school's staff.
    using ReadRefusal = std::function<std::optional<QString>(const StandInRequest &r, const QString &sid, const QString &lid)>;
    void checkReads(ReadRefusal refusal) { m_readRefusal = std::move(refusal); }
    // Who teaches each subject of each register class, as the school's timetable has it: one row
    // per class subject ("register", "subject_id", "teacher_id"), a subject class's under its
    // register class. Empty without the school's reads.
    Json lessonTeachers(const QString &sid) const;
    // `origin` is the server's own address, for the generated documents' links.
    std::optional<StandInReply> answer(const StandInRequest &request, const QString &origin);

private:
    StandInReply exportList(const StandInRequest &r);
    StandInReply auditLog(const StandInRequest &r);
    StandInReply undo(const StandInRequest &r);
    StandInReply analytics(const StandInRequest &r);
    StandInReply classStatus(const StandInRequest &r);
    Json marksClassesOf(const QString &sid, const Json &seeded) const;
    // The learner's report card of `year`, naming the grade the learner was in that year (one
    // lower for each school year back); none when the learner was not yet at school then.
    Json cardOf(const StandInRequest &r, int year) const;
    // The card's released terms with the marks of `year` the school holds for the learner: a
    // primary card lists every marks subject of the learner's grade, each marked as the analytics
    // mark it; a high-school card's subjects with tasks set up have the tasks' marks.
    void withHeldMarks(Json &card, const QString &sid, const QString &lid, int year) const;
    // The card's terms of `year` as they stand today, as the page reads them and the PDF prints them.
    Json termsOf(const Json &learnerCard, const StandInRequest &r, int year) const;
    const Json &primary() const;
    // The seed block of a school's records: the primary school's, the high school's, or none.
    const Json *seedOf(const QString &sid) const;
    QString schoolOf(const Json &entry) const;
    std::optional<QString> refusalOf(const StandInRequest &r) const;
    StandInReply reportCard(const StandInRequest &r);
    StandInReply generatePdf(const StandInRequest &r, const QString &origin);

    Json m_seed = Json::object();
    Json m_audit = Json::array();
    int m_nextLogId = 1;
    TaskList m_tasks;
    QHash<QString, QByteArray> m_documents; // path -> PDF
    // A generated card is fetched by the address handed out with it, whose key runs out after
    // half an hour; its plain path opens nothing.
    SampleSupport::DocumentKeys m_documentKeys{30 * 60};
    LearnerName m_names;
    LearnerRecord m_records;
    SchoolLearners m_schoolLearners;
    HeldMarks m_heldMarks;
    TaskFigures m_taskFigures;
    MarkList m_markList;
    std::function<bool(const Json &entry)> m_restore;
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    StaffRecords m_staffRecords;
    SchoolRead m_schoolRead;
    UserName m_userNames;
    ReadRefusal m_readRefusal;
};
