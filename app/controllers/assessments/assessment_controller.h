#pragma once
// The one controller of the assessment screens, staff and parents alike: the assessment list,
// an assessment's learners, the script being marked with its AI suggestions, marking progress,
// the AI marking run over a whole assessment (read every 4 s until the backend reports it over)
// and the school's cloud accounts. Registered for the whole run by AssessmentController::ensure(),
// so the run's reads go on when screens close; screens observe it with a context of their own.
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"
#include "models/assessments/assessment.h"
#include "models/assessments/assessment_learner.h"
#include "models/assessments/marking_progress.h"
#include "services/assessments/assessment_service.h"

class ClockTimer;

// One storage choice of a new assessment.
struct StorageChoice {
    QString value;
    QString label;
    bool operator==(const StorageChoice &) const = default;
};

class AssessmentController : public Controller {
    Q_OBJECT
public:
    static constexpr int kRunPollMs = 4000;
    static constexpr int kMaxRunBackoffTicks = 14; // at most a minute between reads while they fail
    static constexpr int kMaxRunBackoffDoublings = 4;

    Rx<QList<Assessment>> assessments;
    Rx<QList<AssessmentLearner>> learners;
    Rx<std::optional<Assessment>> currentAssessment;
    Rx<std::optional<AssessmentLearner>> currentLearnerScript;
    Rx<std::optional<MarkingProgress>> markingProgress;
    Rx<std::optional<MarkingProgress>> aiRunProgress;
    Rx<bool> isRequestingAI{false};
    Rx<bool> isBulkRunning{false};
    Rx<QMap<int, bool>> acceptedSections;
    // A load of the list, the learners, a script or a child's assessments is out (any of them:
    // one ending leaves it set while another is still out).
    Rx<bool> isLoading{false};
    Rx<bool> isSaving{false};
    // The last load of the list (or of the learners) failed or was refused: the empty list it
    // left is not "none".
    Rx<bool> assessmentsFailed{false};
    Rx<bool> learnersFailed{false};
    // The newest load of a learner's script failed or was refused (the script held, if any, is an
    // earlier one): not "no script".
    Rx<bool> learnerScriptFailed{false};
    std::optional<int> classFilter;
    std::optional<int> subjectFilter;
    std::optional<QString> statusFilter;
    Rx<std::optional<Json>> cloudAccounts;
    Rx<bool> isCheckingCloud{false};
    // The last check of the cloud accounts failed or was refused: the accounts it left read as
    // not connected (new assessments go to the server), but whether they are is not known.
    Rx<bool> cloudCheckFailed{false};
    Rx<bool> isConnecting{false};
    Rx<bool> isTesting{false};
    Rx<bool> isDisconnecting{false}; // a cloud account's disconnect is on its way
    // Parents: each learner's own assessments, kept apart from the school-wide list above.
    Rx<QMap<int, QList<Assessment>>> learnerAssessments;

    AssessmentController() = default;
    // The registered controller, registered now (for the whole run) when there is none.
    static AssessmentController &ensure();
    void onInit() override;
    // At sign-out, and when another school is selected: the lists, filters, the script being
    // marked, the cloud accounts and the AI marking run of the last user or school go, and replies
    // still in flight change nothing.
    void clearForSignOut();
    void forgetSchool();

    // Assessment list and creation. `shownOn`, when given, is the page that asked: once it has
    // gone, a failure is not told on the page the user went to (the list is kept all the same).
    QCoro::Task<> fetchAssessments(QPointer<QObject> shownOn = {});
    QCoro::Task<> clearFilters(QPointer<QObject> shownOn = {});
    // True only when the backend created it (its reply names the new "assessment_id").
    QCoro::Task<bool> createAssessment(NewAssessment assessment);

    // Cloud accounts and storage choices.
    QCoro::Task<> checkCloudAccounts();
    bool hasGoogleDrive() const;
    bool hasOneDrive() const;
    bool hasAnyCloudStorage() const { return hasGoogleDrive() || hasOneDrive(); }
    QList<StorageChoice> availableStorageTypes() const;

    // Learners and scripts. Only the newest call of each changes its state: another assessment's
    // learners or progress, or another learner's script, answered late is not shown.
    // `shownOn` as for fetchAssessments.
    QCoro::Task<> fetchLearnersForMarking(int assessmentId, QPointer<QObject> shownOn = {});
    // The assessment whose rows `learners` holds (0: none loaded since the last school switch).
    int learnersAssessmentId() const { return m_learnersAssessmentId; }
    QCoro::Task<> fetchMarkingProgress(int assessmentId);
    // `shownOn`, when given, is the page that shows the script: a reply that comes once it has
    // gone is nobody's, and its failure is not told on the page the user went to.
    QCoro::Task<> loadLearnerScript(int assessmentId, int learnerId, QPointer<QObject> shownOn = {});
    QCoro::Task<> goToNextLearner(QPointer<QObject> shownOn = {});
    QCoro::Task<> goToPreviousLearner(QPointer<QObject> shownOn = {});

    // Marking and saving.
    // `clearComments`: the script's overall comments were removed, and empty comments are sent.
    QCoro::Task<bool> saveMarks(int assessmentLearnerId, QString overallComments, QList<AssessmentSection> sections,
                                bool clearComments = false);
    // The overall comments travel on this road too (empty: none sent, unless `clearComments`). True when saved.
    QCoro::Task<bool> saveMarksWithCorrection(QList<QPair<int, QString>> correctedTexts, QString overallComments = {},
                                              bool clearComments = false);
    QCoro::Task<bool> saveAnnotatedPDF(int assessmentLearnerId, QString markerRole, QByteArray pdf);
    // Changes at each sign-out and school change: work begun before it is not this user's or school's.
    quint64 session() const { return m_session; }

    // AI suggestions of the current script, merged only while that script is still shown and
    // only from the newest request.
    QCoro::Task<> requestAISuggestions(int assessmentLearnerId);
    // The script whose suggestions the newest request is reading (0: none out). isRequestingAI
    // stands for that script alone: another learner's page is not being read.
    int aiRequestScriptId() const { return m_aiRequestFor; }
    QCoro::Task<bool> acceptAISuggestion(int sectionId);

    // The AI marking run over a whole assessment.
    QCoro::Task<> requestBulkAIMarking(int assessmentId);
    QCoro::Task<> pollAIMarkingProgress(int assessmentId);
    bool runTimerActive() const;
    // The assessment whose run the bulk-run flag stands for (0: none asked for yet).
    int bulkRunAssessmentId() const { return m_bulkAssessmentId; }

    // Parents: one learner's assessments into learnerAssessments (and returned). Only the newest
    // call for a learner decides: an older one answered late changes nothing and returns none.
    QCoro::Task<QList<Assessment>> fetchLearnerAssessments(int learnerId);
    // The learner's last load failed or was refused.
    bool learnerAssessmentsFailed(int learnerId) const { return m_learnerAssessmentsFailed.contains(learnerId); }

    // The rules, for the screens and tests.
    static QList<AssessmentSection> mergeSectionsWithAISuggestions(QList<AssessmentSection> current,
                                                                   const QList<AssessmentSection> &suggested);
    static MarkingProgress aiProgressFromMap(const Json &progress);
    static bool isAIBulkComplete(const Json &progress);

private:
    // One load out for as long as it lives; one of a school since left ends as none.
    class LoadOut {
    public:
        explicit LoadOut(AssessmentController *c);
        ~LoadOut();
        LoadOut(const LoadOut &) = delete;
        LoadOut &operator=(const LoadOut &) = delete;

    private:
        QPointer<AssessmentController> m_controller;
        quint64 m_session;
    };
    void syncAcceptedSections(const QList<AssessmentSection> &sections);
    QCoro::Task<> goToLearnerAt(int offset, QPointer<QObject> shownOn);
    // After a save: the open assessment's learners and its marking figures read again (none open: nothing).
    QCoro::Task<> refreshMarkingLearners();
    void stopRunTimer();
    // One tick of the run's timer: a read, unless one is still out or failed reads hold it back.
    void runTick();

    ClockTimer *m_runTimer = nullptr;
    quint64 m_runReadsStarted = 0;
    quint64 m_runReadOut = 0; // the run's read still waiting for its answer (0: none)
    int m_runFailures = 0;     // the run's reads failed in a row
    int m_runBackoffTicks = 0; // ticks still to let pass before the next read
    int m_runAssessmentId = 0;
    int m_bulkAssessmentId = 0;
    int m_progressAssessmentId = 0; // whose figures markingProgress holds
    quint64 m_assessmentsAsked = 0; // calls of fetchAssessments so far
    quint64 m_learnersAsked = 0;    // calls of fetchLearnersForMarking so far
    quint64 m_progressAsked = 0;    // calls of fetchMarkingProgress so far
    quint64 m_scriptAsked = 0;      // calls of loadLearnerScript so far
    quint64 m_suggestionsAsked = 0; // calls of requestAISuggestions so far
    int m_aiRequestFor = 0;         // the script the newest of them reads (0: none out)
    quint64 m_cloudAsked = 0;       // calls of checkCloudAccounts so far
    QSet<int> m_learnerAssessmentsFailed;
    QMap<int, quint64> m_learnerAssessmentsAsked; // calls of fetchLearnerAssessments per learner
    int m_learnersAssessmentId = 0;
    quint64 m_session = 0;          // sign-outs and school changes so far
    int m_loadsOut = 0;             // loads of this session still out
};
