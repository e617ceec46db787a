#pragma once
// The assessment actions of the backend: assessments, learners' scripts and their marks, the AI
// marker (one script or a whole assessment), bulk script PDFs and the school's cloud account.
// One coroutine per action (named beside it); ids come in as parameters and travel as decimal text.
//
// Reads answer none when the request failed (list reads: none as well; the caller decides what
// an empty screen shows). Writes answer a result only when the backend confirmed them: a refusal
// ("success" false) is a failure, never an empty success.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/assessments/assessment.h"
#include "models/assessments/assessment_learner.h"
#include "models/assessments/assessment_section.h"
#include "models/assessments/marking_progress.h"

// What the create screen hands over for a new assessment.
struct NewAssessment {
    QString title;
    QString description;
    int totalMarks = 0;
    QString storageType = QStringLiteral("server");
    Json sections = Json::array(); // maps of "SectionName", "SectionOrder", "TotalMarks", "Rubric"
    QString klasId;                // the chosen class
    QString subjectId;             // the chosen subject of that class
};

class AssessmentService {
public:
    // "getAssessments": "KlasID", "SubjectID", "Status", each only when given.
    static QCoro::Task<std::optional<QList<Assessment>>> fetchAssessments(std::optional<int> klasId, std::optional<int> subjectId,
                                                                          std::optional<QString> status);
    // "getLearnerAssessments": "LearnerID".
    static QCoro::Task<std::optional<QList<Assessment>>> fetchLearnerAssessments(int learnerId);
    // "createAssessment": "Title", "SubjectID", "KlasID", "TotalMarks", "Sections" (JSON text),
    // "StorageType", "TID", "UID", "Description". The reply's data map when confirmed; never
    // queued offline.
    static QCoro::Task<std::optional<Json>> createAssessment(NewAssessment assessment);
    // A write's confirmed reply, telling also whether one without it may have been done: it went
    // out and no readable reply came in time (the user checks before sending it again).
    struct Written {
        std::optional<Json> reply;
        bool outcomeUnknown = false;
    };
    using Creation = Written;
    // The same as createAssessment, telling a create that got no reply in time.
    static QCoro::Task<Creation> createAssessmentOutcome(NewAssessment assessment);
    // "getLearnersForMarking": "AssessmentID".
    static QCoro::Task<std::optional<QList<AssessmentLearner>>> fetchLearnersForMarking(int assessmentId);
    // "getMarkingProgress": "AssessmentID".
    static QCoro::Task<std::optional<MarkingProgress>> fetchMarkingProgress(int assessmentId);
    // "getLearnerScript": "AssessmentID", "LearnerID". None when the script cannot be read.
    static QCoro::Task<std::optional<AssessmentLearner>> fetchLearnerScript(int assessmentId, int learnerId);
    // "uploadAnnotatedScript": "AssessmentLearnerID", "MarkerRole", the PDF as the file part "File",
    // "FileName" "marked_script.pdf". The data map when confirmed; never queued offline.
    static QCoro::Task<std::optional<Json>> uploadAnnotatedScript(int assessmentLearnerId, QString markerRole, QByteArray pdf);
    static QCoro::Task<Written> uploadAnnotatedScriptOutcome(int assessmentLearnerId, QString markerRole, QByteArray pdf);
    // "saveMarks": "AssessmentLearnerID", "Marks" (JSON text of each section's mark form),
    // "OverallComments" only when not empty, or empty when `clearComments` (the script's comments
    // were removed). The data map ("total_score", "max_marks", "percentage") when confirmed; never
    // queued offline.
    static QCoro::Task<std::optional<Json>> saveMarks(int assessmentLearnerId, QString overallComments,
                                                      QList<AssessmentSection> sections, bool clearComments = false);
    static QCoro::Task<Written> saveMarksOutcome(int assessmentLearnerId, QString overallComments, QList<AssessmentSection> sections,
                                                 bool clearComments = false);
    // "saveMarksWithCorrection": "AssessmentLearnerID", "Marks" (the AI mark forms with every
    // value as text), "CorrectedExtractedTexts" (JSON text of section id -> text, in the given order),
    // "OverallComments" as for saveMarks. True when confirmed; never queued offline, as saveMarks.
    static QCoro::Task<bool> saveMarksWithCorrection(int assessmentLearnerId, QList<QPair<int, QString>> correctedTexts,
                                                     QList<AssessmentSection> sections, QString overallComments = {},
                                                     bool clearComments = false);
    // The same; the reply is the whole reply when confirmed.
    static QCoro::Task<Written> saveMarksWithCorrectionOutcome(int assessmentLearnerId, QList<QPair<int, QString>> correctedTexts,
                                                               QList<AssessmentSection> sections, QString overallComments = {},
                                                               bool clearComments = false);
    // "requestAIMarking": "AssessmentLearnerID". The suggested sections (empty when refused).
    static QCoro::Task<std::optional<QList<AssessmentSection>>> requestAISuggestions(int assessmentLearnerId);
    // "acceptAISuggestion": "AssessmentLearnerID", "SectionID". True only when confirmed; never
    // queued offline.
    static QCoro::Task<bool> acceptAISuggestion(int assessmentLearnerId, int sectionId);
    // The same; the reply is the whole reply when confirmed.
    static QCoro::Task<Written> acceptAISuggestionOutcome(int assessmentLearnerId, int sectionId);
    // "requestAIMarkingBulk": "AssessmentID". The queued count when confirmed.
    static QCoro::Task<std::optional<int>> requestBulkAIMarking(int assessmentId);
    // The same; the reply is the confirmed value (its queued count read by queuedCount).
    static QCoro::Task<Written> requestBulkAIMarkingOutcome(int assessmentId);
    // "getAIMarkingProgress": "AssessmentID". The data map; a refusal gives {} (the run is over).
    static QCoro::Task<std::optional<Json>> getAIMarkingProgress(int assessmentId);
    // "uploadBulkAssessmentPDF": "AssessmentID", "UID" and the PDF itself as the file part "File",
    // read from `path` while it is sent; `progress` hears the bytes sent. Never queued offline (the
    // file would not travel with the queued request). The whole reply.
    static QCoro::Task<std::optional<Json>> uploadBulkAssessmentPDF(int assessmentId, QString path, QString fileName,
                                                                    std::function<void(qint64, qint64)> progress = {});
    // The same, telling an upload that went out whole and got no reply in time (the reply is then none).
    static QCoro::Task<Written> uploadBulkAssessmentPDFOutcome(int assessmentId, QString path, QString fileName,
                                                               std::function<void(qint64, qint64)> progress = {});
    // "getBulkProcessingStatus": "JobID". The whole reply.
    static QCoro::Task<std::optional<Json>> getBulkProcessingStatus(QString jobId);
    // "getCloudAccountStatus". The data map ("googleDrive", "oneDrive") when confirmed.
    static QCoro::Task<std::optional<Json>> getCloudAccountStatus();
    // "saveCloudAccount": "Provider" "google_drive", "Email", "AccessToken", "RefreshToken",
    // "TokenExpiresAt", "RootFolderId" "", "UID". Never queued offline (the token stays off disk). The whole reply.
    static QCoro::Task<std::optional<Json>> saveCloudAccount(QString accessToken, QString email, QString refreshToken,
                                                             QString tokenExpiresAt);
    // The same, telling a save that went out and got no reply in time (the reply is then none).
    static QCoro::Task<Written> saveCloudAccountOutcome(QString accessToken, QString email, QString refreshToken,
                                                        QString tokenExpiresAt);
    // "testGoogleDriveSetup": "TestType" "create_folder", "FolderName". The whole reply.
    static QCoro::Task<std::optional<Json>> testGoogleDriveSetup(QString folderName);
    // "disconnectCloudAccount": "Provider" "google_drive". The whole reply.
    static QCoro::Task<std::optional<Json>> disconnectCloudAccount();
    // The same, telling a disconnect that went out and got no reply in time (the reply is then none).
    static QCoro::Task<Written> disconnectCloudAccountOutcome();
    // Whether one of the cloud account's whole replies above is the backend's confirmation:
    // "success" is JSON true.
    static bool cloudConfirmed(const std::optional<Json> &reply);

    // Reply readers and value forms (shared with tests).
    static bool successBool(const Json &value);
    static std::optional<int> queuedCount(const Json &value);
    static std::optional<QList<AssessmentSection>> sectionsFromResponse(const Json &value);
    static Json postSafeValue(const Json &value);
    // The parameter map of a creation (also what the tests compare).
    static Json createParams(const NewAssessment &assessment);
};
