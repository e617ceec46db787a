#pragma once
// The sample school's assessments: papers with sections, each learner's script state and marks,
// an AI marking run that moves one script along at every progress read, bulk PDF jobs that finish
// after three status reads, the school's cloud account for assessments and its school Drive,
// parents' per-child results, and new assessments created during the run. Seeded from
// "assessments/assessments.json" and kept in memory for the run.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleAssessments {
public:
    bool load(const QString &fixturesDir, QString *error);
    std::optional<StandInReply> answer(const StandInRequest &request);
    // Reads of the rest of the sample school (an action and its fields give the reply's "data"):
    // a new assessment's class, subject and learners as the school holds them.
    using SchoolRead = std::function<Json(const QString &action, const QList<QPair<QString, QString>> &fields)>;
    void setSchoolReads(SchoolRead read) { m_schoolRead = std::move(read); }
    // Gives each seeded paper marked "wholeClass" a script for every learner of its class, as its
    // class list names them (through the school reads): its seeded learners keep the state of
    // their scripts, the others have none uploaded yet (a completed paper's are all marked).
    void takeClasses();
    // The user a session token is of (empty for none): everything is asked in a session, and a
    // new assessment is created by the signed-in user, whatever user id the request names.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // The roles users hold at each school: a school's papers, scripts, marks and AI marking are its
    // staff's (administrators and teachers), its cloud account and Drive are connected by its
    // administrators.
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // Why the signed-in user of a request may not read a learner's records at a school (none when
    // they may): a learner's results are read by the school's staff and the learner's family.
    using ReadRefusal = std::function<std::optional<QString>(const StandInRequest &r, const QString &sid, const QString &lid)>;
    void checkReads(ReadRefusal refusal) { m_readRefusal = std::move(refusal); }

private:
    StandInReply reply(const StandInRequest &r);
    Json *assessment(int id);
    // One script row per learner of a class, named as its class list names them; a learner among
    // `seeded` (script rows by "LearnerID") keeps that row's state, the others' scripts are in
    // `othersStatus` (none uploaded yet, or marked on a completed paper).
    Json classScripts(const QString &sid, const QString &klasId, const Json &seeded, const char *othersStatus = "not_uploaded") const;
    Json listed(const Json &a) const; // a list row: counts, no learners
    Json script(const Json &a, const Json &learner) const;
    // `script` with its script paths keyed for fetching (see m_scriptKeys).
    Json keyedScript(const Json &a, const Json &learner);
    QString keyedPath(const std::string &path);
    Json progress(const Json &a) const;

    struct Run {
        int queued = 0, inProgress = 0, done = 0, failed = 0;
        QList<int> learners; // learner ids still to finish, in order
    };
    Json m_assessments = Json::array();
    Json m_learnerResults = Json::object();
    Json m_cloud = Json::object();         // the cloud account each school starts with
    Json m_cloudBySchool = Json::object(); // school id -> its cloud account as the run left it
    QHash<int, Run> m_runs; // assessment id -> its AI run
    struct BulkJob {
        int assessmentId = 0;
        int reads = 0;
    };
    QHash<int, BulkJob> m_bulkJobs; // job id -> its status reads so far
    int m_nextJob = 700;
    Json m_drive = Json::object(); // the school Drive each school starts with: "connected", "drive_email", "scope"
    Json m_driveBySchool = Json::object(); // school id -> its Drive as the run left it
    // A bulk upload and its job's status, for the signed-in `user`.
    StandInReply uploadReply(const StandInRequest &r, const QString &user);
    // Whether `user` is on the staff of the school a paper is of.
    bool staffOf(const Json &paper, const QString &user) const;
    int m_nextId = 100;
    SchoolRead m_schoolRead;
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    ReadRefusal m_readRefusal;
    // A script's PDF is fetched by its address alone (the viewer sends no session): the checked
    // reply that opens a learner's script hands out its paths with a key given for that script.
    SampleSupport::DocumentKeys m_scriptKeys{30 * 60};
};
