#include "controllers/assessments/assessment_controller.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/k_toasties.h"
#include "utils/type_util.h"

namespace assessment_controller_detail {
void logError(const char *operation, const std::exception &e) {
    Console::line(QStringLiteral("AssessmentController.") + QString::fromLatin1(operation) + QStringLiteral(" error: ") +
                  QString::fromUtf8(e.what()));
}
// A run count: the value's text (0 when missing) read as a whole number, 0 when unreadable.
int runCount(const Json &progress, const char *key) {
    const Json &v = TypeUtil::field(progress, std::string_view(key));
    if (v.is_null())
        return 0;
    bool ok = false;
    const int n = TypeUtil::textForm(v).trimmed().toInt(&ok);
    return ok ? n : 0;
}
// A reply value as it prints ("-" when the reply lacks it).
QString printed(const Json &reply, const char *key) {
    const Json &v = TypeUtil::field(reply, std::string_view(key));
    return v.is_null() ? QStringLiteral("-") : TypeUtil::textForm(v);
}
std::optional<double> real(const Json &reply, const char *key) {
    const Json &v = TypeUtil::field(reply, std::string_view(key));
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = TypeUtil::textForm(v).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}
// What the teacher is told of a write that went out and got no reply in time: the school may hold
// it, so it is neither reported as failed nor sent again by itself.
const QString kCreateNoReply = QStringLiteral("No reply came in time: the assessment may have been created. Please check the "
                                              "assessment list before creating it again.");
const QString kMarksNoReply = QStringLiteral("No reply came in time: the marks may have been saved. Please check the learner's "
                                             "marks before saving them again.");
const QString kScriptNoReply = QStringLiteral("No reply came in time: the marked script may have been uploaded. Please check the "
                                              "learner's script before saving it again.");
const QString kAcceptNoReply = QStringLiteral("No reply came in time: the AI suggestion may have been accepted. Please check the "
                                              "section's mark before saving.");
const QString kBulkNoReply = QStringLiteral("No reply came in time: AI marking may have been queued. Please check its progress "
                                            "before queuing it again.");
Json noCloud() {
    return Json{{"googleDrive", Json{{"connected", false}}}, {"oneDrive", Json{{"connected", false}}}};
}
bool connected(const std::optional<Json> &accounts, const char *provider) {
    if (!accounts)
        return false;
    const Json &entry = TypeUtil::field(*accounts, std::string_view(provider));
    if (!entry.is_object())
        return false;
    // Connected as true, 1, "1" or "true", as the school Drive's own status reads it.
    return TypeUtil::toBool(TypeUtil::field(entry, "connected"));
}
} // namespace assessment_controller_detail

AssessmentController &AssessmentController::ensure() {
    if (auto *c = Di::tryFind<AssessmentController>())
        return *c;
    return Di::putPermanent<AssessmentController>();
}

void AssessmentController::onInit() {
    Controller::onInit();
    UserController::clearOnSignOut(this, &AssessmentController::clearForSignOut, {&assessments, &learnerAssessments});
    // Assessments, scripts, cloud accounts and a running AI marking belong to one school.
    ChannelController::onSchoolChanged(this, [this] { forgetSchool(); });
    fireAndForget(fetchAssessments(), QStringLiteral("AssessmentController.fetchAssessments"));
}

void AssessmentController::clearForSignOut() { forgetSchool(); }

void AssessmentController::forgetSchool() {
    ++m_session;
    // Replies still in flight are all older than what is asked for from now on.
    ++m_assessmentsAsked;
    ++m_learnersAsked;
    ++m_progressAsked;
    ++m_scriptAsked;
    ++m_suggestionsAsked;
    ++m_cloudAsked;
    classFilter.reset();
    subjectFilter.reset();
    statusFilter.reset();
    assessments.set({});
    assessmentsFailed.set(false);
    learnersFailed.set(false);
    learnerScriptFailed.set(false);
    m_learnerAssessmentsFailed.clear();
    m_learnersAssessmentId = 0;
    learnerAssessments.set({});
    learners.set({});
    currentAssessment.set(std::nullopt);
    currentLearnerScript.set(std::nullopt);
    acceptedSections.set({});
    markingProgress.set(std::nullopt);
    m_progressAssessmentId = 0;
    cloudAccounts.set(std::nullopt);
    cloudCheckFailed.set(false);
    m_loadsOut = 0; // the loads still out are the last school's: they end as none
    isLoading.set(false);
    m_aiRequestFor = 0;
    isRequestingAI.set(false);
    isCheckingCloud.set(false);
    // The AI marking run is no longer read or shown.
    stopRunTimer();
    m_runAssessmentId = 0;
    m_bulkAssessmentId = 0;
    isBulkRunning.set(false);
    aiRunProgress.set(std::nullopt);
}

AssessmentController::LoadOut::LoadOut(AssessmentController *c) : m_controller(c), m_session(c->m_session) {
    ++c->m_loadsOut;
    c->isLoading.set(true);
}

AssessmentController::LoadOut::~LoadOut() {
    AssessmentController *c = m_controller;
    if (!c || m_session != c->m_session || c->m_loadsOut <= 0)
        return;
    --c->m_loadsOut;
    c->isLoading.set(c->m_loadsOut > 0);
}

// ---- list and creation ----

QCoro::Task<> AssessmentController::fetchAssessments(QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    const quint64 asked = ++m_assessmentsAsked;
    const bool forAPage = !shownOn.isNull();
    const LoadOut load(this);
    QList<Assessment> list;
    bool failed = true;
    try {
        const auto result = co_await AssessmentService::fetchAssessments(classFilter, subjectFilter, statusFilter);
        if (!alive || asked != m_assessmentsAsked)
            co_return; // asked for again meanwhile (or signed out, or another school): that reply decides
        list = result.value_or(QList<Assessment>{});
        failed = !result;
    } catch (const std::exception &e) {
        if (!alive || asked != m_assessmentsAsked)
            co_return;
        assessment_controller_detail::logError("fetchAssessments", e);
        if (!forAPage || shownOn) // its page left meanwhile: nobody to tell
            KToasties::error(QStringLiteral("Failed to fetch assessments"));
    }
    assessmentsFailed.set(failed);
    assessments.set(list);
    Console::line(QStringLiteral("AssessmentController: Fetched ") + QString::number(list.size()) + QStringLiteral(" assessments"));
}

QCoro::Task<> AssessmentController::clearFilters(QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    classFilter.reset();
    subjectFilter.reset();
    statusFilter.reset();
    co_await fetchAssessments(shownOn);
}

QCoro::Task<bool> AssessmentController::createAssessment(NewAssessment assessment) {
    QPointer<AssessmentController> alive(this);
    const quint64 session = m_session;
    const LoadOut load(this);
    bool created = false;
    try {
        const AssessmentService::Creation creation = co_await AssessmentService::createAssessmentOutcome(std::move(assessment));
        if (!alive)
            co_return false;
        const std::optional<Json> &result = creation.reply;
        created = result && !TypeUtil::field(*result, "assessment_id").is_null();
        if (created) {
            KToasties::successful(QStringLiteral("Assessment created successfully"));
            // Signed out (or another school chosen) meanwhile: the list is not this user's to load.
            if (session != m_session)
                co_return true;
            co_await fetchAssessments();
            if (!alive)
                co_return true;
        } else if (creation.outcomeUnknown) {
            // The school may have it already: a second press would create it twice. The list is
            // read again to show whether it is there.
            KToasties::error(assessment_controller_detail::kCreateNoReply);
            if (session == m_session)
                co_await fetchAssessments();
            if (!alive)
                co_return false;
        } else {
            KToasties::error(QStringLiteral("Failed to create assessment"));
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        assessment_controller_detail::logError("createAssessment", e);
        KToasties::error(QStringLiteral("Error creating assessment"));
        created = false;
    }
    co_return created;
}

// ---- cloud accounts ----

QCoro::Task<> AssessmentController::checkCloudAccounts() {
    QPointer<AssessmentController> alive(this);
    const quint64 asked = ++m_cloudAsked;
    isCheckingCloud.set(true);
    Json accounts = assessment_controller_detail::noCloud();
    bool failed = true;
    try {
        const auto result = co_await AssessmentService::getCloudAccountStatus();
        // Asked again meanwhile (a connect or disconnect read them anew), or the last school's:
        // an older answer landing last put back the accounts from before the change.
        if (!alive || asked != m_cloudAsked)
            co_return;
        if (result)
            accounts = *result;
        failed = !result;
    } catch (const std::exception &e) {
        if (!alive || asked != m_cloudAsked)
            co_return;
        assessment_controller_detail::logError("checkCloudAccounts", e);
    }
    cloudCheckFailed.set(failed);
    cloudAccounts.set(accounts);
    isCheckingCloud.set(false);
}

bool AssessmentController::hasGoogleDrive() const { return assessment_controller_detail::connected(cloudAccounts.get(), "googleDrive"); }
bool AssessmentController::hasOneDrive() const { return assessment_controller_detail::connected(cloudAccounts.get(), "oneDrive"); }

QList<StorageChoice> AssessmentController::availableStorageTypes() const {
    QList<StorageChoice> out{{QStringLiteral("server"), QStringLiteral("Server Storage (Default)")}};
    if (hasGoogleDrive())
        out.append({QStringLiteral("google_drive"), QStringLiteral("Google Drive")});
    if (hasOneDrive())
        out.append({QStringLiteral("onedrive"), QStringLiteral("OneDrive")});
    return out;
}

// ---- learners and scripts ----

QCoro::Task<> AssessmentController::fetchLearnersForMarking(int assessmentId, QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    const LoadOut load(this);
    const bool forAPage = !shownOn.isNull();
    QList<AssessmentLearner> list;
    bool failed = true;
    const quint64 asked = ++m_learnersAsked;
    try {
        const auto result = co_await AssessmentService::fetchLearnersForMarking(assessmentId);
        if (!alive)
            co_return;
        if (asked != m_learnersAsked)
            co_return; // another assessment's learners were asked for meanwhile: its reply decides
        list = result.value_or(QList<AssessmentLearner>{});
        failed = !result;
    } catch (const std::exception &e) {
        if (!alive || asked != m_learnersAsked)
            co_return;
        assessment_controller_detail::logError("fetchLearnersForMarking", e);
        if (!forAPage || shownOn)
            KToasties::error(QStringLiteral("Failed to fetch learners"));
    }
    learnersFailed.set(failed);
    m_learnersAssessmentId = assessmentId;
    learners.set(list);
    Console::line(QStringLiteral("AssessmentController: Fetched ") + QString::number(list.size()) +
                  QStringLiteral(" learners for marking"));
}

QCoro::Task<> AssessmentController::fetchMarkingProgress(int assessmentId) {
    QPointer<AssessmentController> alive(this);
    const quint64 asked = ++m_progressAsked;
    // Another assessment's figures are not shown for this one, neither while it loads nor after
    // its read fails.
    if (assessmentId != m_progressAssessmentId) {
        m_progressAssessmentId = assessmentId;
        markingProgress.set(std::nullopt);
    }
    try {
        const auto result = co_await AssessmentService::fetchMarkingProgress(assessmentId);
        if (!alive || asked != m_progressAsked)
            co_return; // gone, or another assessment's progress was asked for meanwhile
        if (result)
            markingProgress.set(*result);
    } catch (const std::exception &e) {
        if (alive)
            assessment_controller_detail::logError("fetchMarkingProgress", e);
    }
}

QCoro::Task<> AssessmentController::loadLearnerScript(int assessmentId, int learnerId, QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    const LoadOut load(this);
    const quint64 asked = ++m_scriptAsked;
    const bool forAPage = !shownOn.isNull();
    learnerScriptFailed.set(false); // an earlier script's failure is not this one's
    try {
        const auto result = co_await AssessmentService::fetchLearnerScript(assessmentId, learnerId);
        if (!alive)
            co_return;
        if (asked != m_scriptAsked)
            co_return; // another learner's script was asked for meanwhile: its reply decides
        if (forAPage && !shownOn)
            co_return; // its page was left meanwhile: nobody waits for it
        learnerScriptFailed.set(!result);
        if (!result) {
            KToasties::error(QStringLiteral("Failed to load learner script"));
        } else {
            currentLearnerScript.set(*result);
            syncAcceptedSections(result->sections.value_or(QList<AssessmentSection>{}));
            Console::line(QStringLiteral("AssessmentController: Loaded script for learner ID ") + QString::number(learnerId));
        }
    } catch (const std::exception &e) {
        if (!alive || asked != m_scriptAsked)
            co_return;
        assessment_controller_detail::logError("loadLearnerScript", e);
        if (forAPage && !shownOn)
            co_return;
        learnerScriptFailed.set(true);
        KToasties::error(QStringLiteral("Error loading learner script"));
    }
}

QCoro::Task<> AssessmentController::goToLearnerAt(int offset, QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    const QList<AssessmentLearner> list = learners.get();
    const auto script = currentLearnerScript.get();
    if (list.isEmpty() || !script)
        co_return;
    int pos = -1;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].learnerId == script->learnerId) {
            pos = i;
            break;
        }
    if (pos < 0)
        co_return;
    const int target = pos + offset;
    if (target < 0 || target >= list.size())
        co_return;
    const auto assessment = currentAssessment.get();
    if (!assessment || !assessment->id || !list[target].learnerId)
        co_return;
    const int assessmentId = *assessment->id;
    const int learnerId = *list[target].learnerId;
    co_await loadLearnerScript(assessmentId, learnerId, shownOn);
}

QCoro::Task<> AssessmentController::goToNextLearner(QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    co_await goToLearnerAt(1, shownOn);
}
QCoro::Task<> AssessmentController::goToPreviousLearner(QPointer<QObject> shownOn) {
    QPointer<AssessmentController> alive(this);
    co_await goToLearnerAt(-1, shownOn);
}

// ---- saving ----

QCoro::Task<> AssessmentController::refreshMarkingLearners() {
    QPointer<AssessmentController> alive(this);
    const auto a = currentAssessment.get();
    if (!a || !a->id)
        co_return;
    const int id = *a->id;
    co_await fetchLearnersForMarking(id);
    if (!alive)
        co_return;
    // The paper's figures (marked, to mark, the class average) changed with the learner's card.
    co_await fetchMarkingProgress(id);
}

QCoro::Task<bool> AssessmentController::saveMarks(int assessmentLearnerId, QString overallComments,
                                                  QList<AssessmentSection> sections, bool clearComments) {
    namespace d = assessment_controller_detail;
    QPointer<AssessmentController> alive(this);
    isSaving.set(true);
    bool saved = false;
    const SentFor sentFor = SentFor::now();
    try {
        const AssessmentService::Written written =
            co_await AssessmentService::saveMarksOutcome(assessmentLearnerId, overallComments, sections, clearComments);
        if (!alive)
            co_return false;
        const std::optional<Json> &reply = written.reply;
        if (!sentFor.stillHere()) {
            // Answered after a sign-out or a move to another school: the marks are the sender's,
            // and the next user (or the other school) is told nothing of them.
            saved = reply.has_value();
        } else if (!reply && written.outcomeUnknown) {
            // The marks typed stay on the screen; the learners are read again to show what was saved.
            KToasties::error(d::kMarksNoReply);
            co_await refreshMarkingLearners();
            if (!alive)
                co_return false;
        } else if (!reply) {
            KToasties::error(QStringLiteral("Failed to save marks"));
        } else {
            KToasties::successful(QStringLiteral("Marks saved: ") + d::printed(*reply, "total_score") + QStringLiteral("/") +
                                  d::printed(*reply, "max_marks") + QStringLiteral(" (") + d::printed(*reply, "percentage") +
                                  QStringLiteral("%)"));
            // Onto the saved script only: Next may have loaded another learner's meanwhile.
            if (currentLearnerScript.get() && currentLearnerScript.get()->id == assessmentLearnerId) {
                const auto total = d::real(*reply, "total_score");
                const auto pct = d::real(*reply, "percentage");
                currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) {
                    s->totalScore = total;
                    s->percentage = pct;
                    s->status = QStringLiteral("marked");
                    if (!overallComments.isEmpty() || clearComments) // sent: the script holds them now
                        s->comments = overallComments;
                });
            }
            saved = true;
            co_await refreshMarkingLearners();
            if (!alive)
                co_return true;
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        d::logError("saveMarks", e);
        KToasties::error(QStringLiteral("Error saving marks"));
        saved = false;
    }
    isSaving.set(false);
    co_return saved;
}

QCoro::Task<bool> AssessmentController::saveMarksWithCorrection(QList<QPair<int, QString>> correctedTexts, QString overallComments,
                                                                bool clearComments) {
    QPointer<AssessmentController> alive(this);
    const auto script = currentLearnerScript.get();
    if (!script || !script->id || !script->sections) {
        KToasties::error(QStringLiteral("No learner selected"));
        co_return false;
    }
    if (correctedTexts.isEmpty()) {
        const QString comments = overallComments.isEmpty() && !clearComments ? script->comments : overallComments;
        co_return co_await saveMarks(*script->id, comments, *script->sections, clearComments);
    }
    isSaving.set(true);
    bool saved = false;
    const SentFor sentFor = SentFor::now();
    try {
        const AssessmentService::Written written =
            co_await AssessmentService::saveMarksWithCorrectionOutcome(*script->id, correctedTexts, *script->sections, overallComments,
                                                                       clearComments);
        if (!alive)
            co_return false;
        const bool ok = written.reply.has_value();
        saved = ok;
        if (!sentFor.stillHere()) {
            // not this user's or school's to be told
        } else if (ok) {
            KToasties::successful(QStringLiteral("Marks saved"));
            const int savedId = *script->id;
            if ((!overallComments.isEmpty() || clearComments) && currentLearnerScript.get() && currentLearnerScript.get()->id == savedId)
                currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) { s->comments = overallComments; });
            co_await refreshMarkingLearners();
            if (!alive)
                co_return true;
        } else if (written.outcomeUnknown) {
            KToasties::error(assessment_controller_detail::kMarksNoReply);
            co_await refreshMarkingLearners();
            if (!alive)
                co_return false;
        } else {
            KToasties::error(QStringLiteral("Failed to save marks"));
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        assessment_controller_detail::logError("saveMarksWithCorrection", e);
        KToasties::error(QStringLiteral("Error saving marks"));
    }
    isSaving.set(false);
    co_return saved;
}

QCoro::Task<bool> AssessmentController::saveAnnotatedPDF(int assessmentLearnerId, QString markerRole, QByteArray pdf) {
    QPointer<AssessmentController> alive(this);
    isSaving.set(true);
    bool saved = false;
    const SentFor sentFor = SentFor::now();
    try {
        const AssessmentService::Written written =
            co_await AssessmentService::uploadAnnotatedScriptOutcome(assessmentLearnerId, markerRole, pdf);
        if (!alive)
            co_return false;
        const std::optional<Json> &reply = written.reply;
        if (!sentFor.stillHere()) {
            saved = reply.has_value(); // not this user's or school's to be told
        } else if (!reply && written.outcomeUnknown) {
            KToasties::error(assessment_controller_detail::kScriptNoReply);
            co_await refreshMarkingLearners();
            if (!alive)
                co_return false;
        } else if (!reply) {
            KToasties::error(QStringLiteral("Failed to save annotated PDF"));
        } else {
            KToasties::successful(QStringLiteral("Annotated PDF saved successfully"));
            if (currentLearnerScript.get() && currentLearnerScript.get()->id == assessmentLearnerId)
                currentLearnerScript.mutate([](std::optional<AssessmentLearner> &s) { s->status = QStringLiteral("marked"); });
            saved = true;
            co_await refreshMarkingLearners();
            if (!alive)
                co_return true;
        }
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        assessment_controller_detail::logError("saveAnnotatedPDF", e);
        KToasties::error(QStringLiteral("Error saving annotated PDF"));
        saved = false;
    }
    isSaving.set(false);
    co_return saved;
}

// ---- AI suggestions ----

QList<AssessmentSection> AssessmentController::mergeSectionsWithAISuggestions(QList<AssessmentSection> current,
                                                                              const QList<AssessmentSection> &suggested) {
    QMap<int, AssessmentSection> byId;
    for (const AssessmentSection &s : suggested)
        if (s.id)
            byId.insert(*s.id, s); // a later suggestion for the same section wins
    if (current.isEmpty())
        return suggested;
    for (AssessmentSection &s : current) {
        if (!s.id || !byId.contains(*s.id))
            continue;
        const AssessmentSection &ai = byId[*s.id];
        if (!ai.questionText.isNull())
            s.questionText = ai.questionText;
        if (!ai.modelAnswer.isNull())
            s.modelAnswer = ai.modelAnswer;
        s.aiSuggestedMark = ai.aiSuggestedMark;
        s.aiConfidence = ai.aiConfidence;
        s.aiReasoning = ai.aiReasoning;
        s.aiExtractedText = ai.aiExtractedText;
        s.acceptedAISuggestion = ai.acceptedAISuggestion;
        s.aiSuggestedAt = ai.aiSuggestedAt;
    }
    return current;
}

void AssessmentController::syncAcceptedSections(const QList<AssessmentSection> &sections) {
    QMap<int, bool> map;
    for (const AssessmentSection &s : sections)
        if (s.id)
            map.insert(*s.id, s.acceptedAISuggestion);
    acceptedSections.mutate([&](QMap<int, bool> &m) { m = map; });
}

QCoro::Task<> AssessmentController::requestAISuggestions(int assessmentLearnerId) {
    QPointer<AssessmentController> alive(this);
    const quint64 asked = ++m_suggestionsAsked;
    m_aiRequestFor = assessmentLearnerId;
    isRequestingAI.mutate([](bool &on) { on = true; }); // told also when another script's request was out
    try {
        const auto suggested = co_await AssessmentService::requestAISuggestions(assessmentLearnerId);
        if (!alive)
            co_return;
        if (asked != m_suggestionsAsked)
            co_return; // suggestions were asked for again meanwhile: that reply decides
        if (!suggested) {
            KToasties::error(QStringLiteral("Failed to get AI suggestions"));
        } else if (currentLearnerScript.get() && currentLearnerScript.get()->id == assessmentLearnerId) {
            // Merged only into the script they were asked for, never into the next learner's.
            const QList<AssessmentSection> merged =
                mergeSectionsWithAISuggestions(currentLearnerScript.get()->sections.value_or(QList<AssessmentSection>{}), *suggested);
            currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) { s->sections = merged; });
            syncAcceptedSections(merged);
        }
    } catch (const std::exception &e) {
        if (!alive || asked != m_suggestionsAsked)
            co_return;
        assessment_controller_detail::logError("requestAISuggestions", e);
        KToasties::error(QStringLiteral("Error getting AI suggestions"));
    }
    m_aiRequestFor = 0;
    isRequestingAI.set(false);
}

QCoro::Task<bool> AssessmentController::acceptAISuggestion(int sectionId) {
    QPointer<AssessmentController> alive(this);
    const auto script = currentLearnerScript.get();
    int index = -1;
    if (script && script->sections)
        for (int i = 0; i < script->sections->size(); ++i)
            if ((*script->sections)[i].id == sectionId) {
                index = i;
                break;
            }
    if (!script || !script->id || index < 0) {
        KToasties::error(QStringLiteral("No AI suggestion selected"));
        co_return false;
    }
    const int scriptId = *script->id;
    const AssessmentSection before = (*script->sections)[index];
    // A suggestion outside the section's marks would be saved as a mark no one could type.
    if (before.aiSuggestedMark &&
        (*before.aiSuggestedMark < 0 || (before.totalMarks && *before.aiSuggestedMark > *before.totalMarks))) {
        KToasties::error(QStringLiteral("The AI suggestion is outside this section's marks"));
        co_return false;
    }
    const bool hadEntry = acceptedSections.get().contains(sectionId);
    // Shown at once; undone below when the backend does not confirm.
    currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) {
        AssessmentSection &sec = (*s->sections)[index];
        if (sec.aiSuggestedMark)
            sec.marksAwarded = sec.aiSuggestedMark;
        sec.acceptedAISuggestion = true;
    });
    acceptedSections.mutate([&](QMap<int, bool> &m) { m.insert(sectionId, true); });

    bool ok = false;
    bool noReply = false;
    QString failure = QStringLiteral("Failed to accept AI suggestion");
    const SentFor sentFor = SentFor::now();
    try {
        const AssessmentService::Written written = co_await AssessmentService::acceptAISuggestionOutcome(scriptId, sectionId);
        if (!alive)
            co_return false;
        ok = written.reply.has_value();
        noReply = written.outcomeUnknown;
    } catch (const std::exception &e) {
        if (!alive)
            co_return false;
        assessment_controller_detail::logError("acceptAISuggestion", e);
        failure = QStringLiteral("Error accepting AI suggestion");
        ok = false;
    }
    if (ok)
        co_return true;
    // Answered after a sign-out or a move to another school: nothing is told to the next user, or
    // at the other school (the script it was for went with the last one).
    const bool tell = sentFor.stillHere();
    if (noReply && !tell)
        co_return false;
    if (noReply) {
        // The school may hold the accepted mark: it is not put back as if refused, and the
        // learners are read again.
        KToasties::error(assessment_controller_detail::kAcceptNoReply);
        co_await refreshMarkingLearners();
        co_return false;
    }
    // Roll back, on the same script only (another script may have been loaded meanwhile).
    const auto now = currentLearnerScript.get();
    if (now && now->id == scriptId && now->sections) {
        currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) {
            for (AssessmentSection &sec : *s->sections)
                if (sec.id == sectionId) {
                    // A mark typed while the accept was out is the teacher's: only the accepted
                    // mark is put back.
                    const std::optional<double> accepted = before.aiSuggestedMark ? before.aiSuggestedMark : before.marksAwarded;
                    if (sec.marksAwarded == accepted)
                        sec.marksAwarded = before.marksAwarded;
                    sec.acceptedAISuggestion = before.acceptedAISuggestion;
                    break;
                }
        });
        acceptedSections.mutate([&](QMap<int, bool> &m) {
            if (hadEntry)
                m.insert(sectionId, before.acceptedAISuggestion);
            else
                m.insert(sectionId, false);
        });
    }
    if (tell)
        KToasties::error(failure);
    co_return false;
}

// ---- the AI marking run ----

MarkingProgress AssessmentController::aiProgressFromMap(const Json &progress) {
    namespace d = assessment_controller_detail;
    const int queued = d::runCount(progress, "queued");
    const int inProgress = d::runCount(progress, "in_progress");
    const int done = d::runCount(progress, "done");
    const int failed = d::runCount(progress, "failed");
    const int total = queued + inProgress + done + failed;
    MarkingProgress p;
    p.totalLearners = total;
    p.notUploaded = queued;
    p.uploaded = inProgress + done;
    p.inProgress = inProgress;
    p.marked = done;
    p.queued = queued;
    p.done = done;
    p.failed = failed;
    // Counts may be negative in a broken reply: no percentage from a total of 0 or less.
    p.percentageMarked = total > 0 ? double(done) / double(total) * 100.0 : 0.0;
    p.percentageUploaded.reset();
    return p;
}

bool AssessmentController::isAIBulkComplete(const Json &progress) {
    namespace d = assessment_controller_detail;
    return d::runCount(progress, "queued") == 0 && d::runCount(progress, "in_progress") == 0;
}

bool AssessmentController::runTimerActive() const { return m_runTimer && m_runTimer->isActive(); }

void AssessmentController::stopRunTimer() {
    if (m_runTimer)
        m_runTimer->stop();
    // Whatever is still out belongs to the run being let go.
    m_runReadOut = 0;
    m_runFailures = 0;
    m_runBackoffTicks = 0;
}

void AssessmentController::runTick() {
    // One read at a time: a backend slow to answer (or silent) would otherwise get another every
    // 4 s, all waiting at once, and an older answer coming last would put the figures back.
    if (m_runReadOut != 0)
        return;
    if (m_runBackoffTicks > 0) {
        --m_runBackoffTicks;
        return;
    }
    fireAndForget(pollAIMarkingProgress(m_runAssessmentId), QStringLiteral("AI marking progress"));
}

QCoro::Task<> AssessmentController::requestBulkAIMarking(int assessmentId) {
    QPointer<AssessmentController> alive(this);
    const quint64 session = m_session;
    // A new run ends the last one's reads and figures at once: they are another assessment's.
    stopRunTimer();
    m_bulkAssessmentId = assessmentId;
    aiRunProgress.set(std::nullopt);
    isBulkRunning.set(true);
    try {
        const AssessmentService::Written written = co_await AssessmentService::requestBulkAIMarkingOutcome(assessmentId);
        if (!alive || session != m_session)
            co_return; // signed out meanwhile: the run is not followed
        const std::optional<int> queued = written.reply ? AssessmentService::queuedCount(*written.reply) : std::nullopt;
        const QString failure = written.outcomeUnknown ? assessment_controller_detail::kBulkNoReply
                                                       : QStringLiteral("Failed to queue AI marking");
        if (assessmentId != m_bulkAssessmentId) {
            // Another assessment's run was asked for meanwhile: that run is the one followed and
            // shown; this reply neither ends it nor takes its timer.
            if (!queued)
                KToasties::error(failure);
            co_return;
        }
        if (!queued && !written.outcomeUnknown) {
            isBulkRunning.set(false);
            KToasties::error(failure);
            co_return;
        }
        if (!queued)
            KToasties::error(failure);
        co_await pollAIMarkingProgress(assessmentId);
        if (!alive || session != m_session || assessmentId != m_bulkAssessmentId)
            co_return;
        if (!queued && (!aiRunProgress.get() || !isBulkRunning.get())) {
            // Without a reply the run is followed only when its progress shows one going; progress
            // of no scripts at all is no run to show.
            isBulkRunning.set(false);
            if (aiRunProgress.get() && aiRunProgress.get()->totalLearners.value_or(0) <= 0)
                aiRunProgress.set(std::nullopt);
            co_return;
        }
        stopRunTimer();
        if (!m_runTimer) {
            m_runTimer = Clock::createTimer(this, kRunPollMs, false);
            connect(m_runTimer, &ClockTimer::timeout, this, &AssessmentController::runTick);
        }
        m_runAssessmentId = assessmentId;
        m_runTimer->start(kRunPollMs);
    } catch (const std::exception &e) {
        if (!alive || session != m_session)
            co_return;
        assessment_controller_detail::logError("requestBulkAIMarking", e);
        if (assessmentId != m_bulkAssessmentId)
            co_return;
        isBulkRunning.set(false);
        KToasties::error(QStringLiteral("Error starting AI bulk marking"));
    }
}

QCoro::Task<> AssessmentController::pollAIMarkingProgress(int assessmentId) {
    QPointer<AssessmentController> alive(this);
    const quint64 session = m_session;
    const quint64 read = ++m_runReadsStarted;
    m_runReadOut = read;
    try {
        const auto progress = co_await AssessmentService::getAIMarkingProgress(assessmentId);
        if (!alive || session != m_session)
            co_return; // signed out meanwhile
        if (m_runReadOut == read) {
            m_runReadOut = 0;
            // A failed read waits 8, 16, 32 s and then a minute before the next; the first
            // answer brings the 4 s pace back.
            if (progress) {
                m_runFailures = 0;
            } else {
                m_runFailures = std::min(m_runFailures + 1, kMaxRunBackoffDoublings);
                m_runBackoffTicks = std::min((1 << m_runFailures) - 1, kMaxRunBackoffTicks);
            }
        }
        if (assessmentId != m_bulkAssessmentId)
            co_return; // a run since started for another assessment: this one's figures are not its
        if (!progress)
            co_return; // no answer: the timer keeps reading
        aiRunProgress.set(aiProgressFromMap(*progress));
        if (isAIBulkComplete(*progress)) {
            stopRunTimer();
            isBulkRunning.set(false);
        }
    } catch (const std::exception &e) {
        if (alive && session == m_session) {
            if (m_runReadOut == read)
                m_runReadOut = 0;
            assessment_controller_detail::logError("pollAIMarkingProgress", e);
        }
    }
}

// ---- parents ----

QCoro::Task<QList<Assessment>> AssessmentController::fetchLearnerAssessments(int learnerId) {
    QPointer<AssessmentController> alive(this);
    const quint64 session = m_session;
    const quint64 asked = ++m_learnerAssessmentsAsked[learnerId];
    const LoadOut load(this);
    QList<Assessment> list;
    bool failed = true;
    try {
        const auto result = co_await AssessmentService::fetchLearnerAssessments(learnerId);
        if (!alive || session != m_session)
            co_return {}; // signed out meanwhile
        if (asked != m_learnerAssessmentsAsked.value(learnerId))
            co_return {}; // the child's assessments were asked for again meanwhile: that reply decides
        list = result.value_or(QList<Assessment>{});
        failed = !result;
    } catch (const std::exception &e) {
        if (!alive || session != m_session || asked != m_learnerAssessmentsAsked.value(learnerId))
            co_return {};
        assessment_controller_detail::logError("fetchLearnerAssessments", e);
        KToasties::error(QStringLiteral("Failed to load assessments"));
    }
    if (failed)
        m_learnerAssessmentsFailed.insert(learnerId);
    else
        m_learnerAssessmentsFailed.remove(learnerId);
    learnerAssessments.mutate([&](QMap<int, QList<Assessment>> &m) { m.insert(learnerId, list); });
    co_return list;
}
