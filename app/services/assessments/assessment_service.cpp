/*
 * Sends the assessment, marking and cloud account requests through HttpService and turns each
 * reply into models, JSON or a write outcome. The requests take one path: ids become text in a
 * parameter map, the call options settle queueing, logFailure() prints a failed request, and the
 * reply is then read as records or reduced by a helper such as written() or wholeMap(). For the
 * writes, the Outcome methods do the work and their shorter namesakes pass on only the reply or
 * whether there was one. The user and teacher are looked up through Di at the time of each call,
 * so nothing is kept here between calls.
 */
#include "services/assessments/assessment_service.h"

#include <cmath>
#include <limits>

#include "controllers/identity/user_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace assessment_service_detail {
// Plain defaults. Callers take a copy and change single fields, as the annotated script upload and
// the progress read do.
CallOptions dataKey() { return CallOptions{}; }
QString num(int n) { return QString::number(n); }

// The operation's console line of a failed request ("fetchAssessments Error: ...").
void logFailure(const char *operation, const GatewayReply &r) {
    // Only a failed request prints a line. A refusal prints nothing here, because it is an answer
    // that the caller handles.
    if (r.kind == GatewayReply::Kind::Failed)
        Console::line(QString::fromLatin1(operation) + QStringLiteral(" Error: ") + r.error);
}

// A map with text keys, or none.
std::optional<Json> mapOf(const Json &v) { return v.is_object() ? std::optional<Json>(v) : std::nullopt; }

// Whole-reply readers: a confirmed map as it is; a refusal's own reply (so callers read its
// "success" false and "message"); nothing for a failed request.
std::optional<Json> wholeMap(const GatewayReply &r) {
    // Tested before delivered(), so a refusal keeps its own words. One whose reply is no map
    // becomes {"success": false}, which lets a caller that looks up "success" still see a refusal
    // and not a failed request.
    if (r.refused())
        return r.refusedReply.is_object() ? std::optional<Json>(r.refusedReply)
                                          : std::optional<Json>(Json{{"success", false}});
    if (!r.delivered())
        return std::nullopt;
    // A delivered list, text or number ends as none too, so none means either no delivery or no
    // map.
    return mapOf(r.value);
}

QString signedInUserId() {
    auto *users = Di::tryFind<UserController>();
    const QString id = users ? users->sUserModel().id : QString();
    // Qt tells a null QString from an empty one. The empty form is handed on both when there is no
    // controller and when the id is unset.
    return id.isNull() ? QStringLiteral("") : id;
}
TeachersModel teacher() {
    auto *users = Di::tryFind<UserController>();
    // Without a controller this is a default-built record, and createParams() reads it like any
    // other, passing its ids through orEmpty().
    return users ? users->teacherRecord.get() : TeachersModel{};
}
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
// The file's own name alone as it goes to the school: a name carrying folders ("../../x.pdf",
// "C:\\Scans\\x.pdf") would have the school store the scripts by a path it was given.
QString uploadName(const QString &name) {
    // Backslashes become slashes first, so one split serves both styles: "C:\Scans\x.pdf" turns
    // into "C:/Scans/x.pdf" and its last part is "x.pdf". A name ending in a slash, such as
    // "scans/", has an empty last part and gets the fallback name, as does "..".
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1).trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("scripts.pdf");
    return base;
}

// A write's outcome: `confirmedValue` when the backend confirmed it; else none, telling whether it
// went out and got no reply in time.
AssessmentService::Written written(const GatewayReply &r, std::optional<Json> confirmedValue) {
    // The value may itself be none: a confirmed reply that mapOf() turned down gives no reply and
    // a false flag, since the backend did answer.
    if (r.confirmed())
        return {std::move(confirmedValue), false};
    // A delivered reply, a refusal included, settles what happened, so the unknown flag is passed
    // on only when nothing was delivered.
    return {std::nullopt, !r.delivered() && r.outcomeUnknown};
}

// Compact JSON text of a value sent as one form field.
QString jsonText(const Json &v) { return dumpJsonText(v); }
} // namespace assessment_service_detail

// ---- readers ----

bool AssessmentService::successBool(const Json &value) {
    // Plain values are read generously: true, a number other than 0, or the texts "1", "true" and
    // "success" in upper or lower case. Null, lists and other texts such as "yes" count as no
    // success.
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string()) {
        const QString t = TypeUtil::textForm(value).toLower();
        return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("success");
    }
    if (value.is_object()) {
        // Inside a map the test is narrower: only true, or a value whose text is "1", counts.
        // {"success": 1} passes, {"success": "true"} does not. A false "success" does not end the
        // search, as "Success" is still looked at.
        for (const char *key : {"success", "Success"}) {
            const Json &s = TypeUtil::field(value, std::string_view(key));
            if ((s.is_boolean() && s.get<bool>()) || (!s.is_null() && TypeUtil::textForm(s) == QLatin1String("1")))
                return true;
        }
    }
    return false;
}

std::optional<int> AssessmentService::queuedCount(const Json &value) {
    // Reads a count through its text, so 12 and " 12 " both give 12, while "4.5" or "many" give
    // none and not 0.
    auto whole = [](const Json &v) -> std::optional<int> {
        bool ok = false;
        const int n = TypeUtil::textForm(v).trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };
    if (value.is_number_integer()) {
        // Past int's range it is no count (4294967297 is not 1).
        const std::optional<qint64> n = TypeUtil::parseIntInRange(value);
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(*n);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The limit lies below int's maximum of 2147483647, which keeps the cast below within
        // range; NaN and infinity have no int value at all. So 2100000000.0 gives none, though the
        // same number sent as an integer is accepted above.
        if (!std::isfinite(d) || std::abs(d) > 2e9)
            return std::nullopt;
        // The cast cuts towards zero: 7.9 gives 7 and -7.9 gives -7.
        return int(d); // whole part
    }
    if (value.is_string())
        return whole(value);
    if (value.is_object()) {
        // The first key that is not null decides, even when its value does not read: {"queued":
        // "x", "count": 5} gives none, not 5. The order of the names is therefore their priority.
        for (const char *key : {"QueuedCount", "queued_count", "queued", "count"}) {
            const Json &v = TypeUtil::field(value, std::string_view(key));
            if (!v.is_null())
                return whole(v);
        }
    }
    return std::nullopt;
}

std::optional<QList<AssessmentSection>> AssessmentService::sectionsFromResponse(const Json &value) {
    // A pointer, so that the list can be the reply itself or a field inside it without copying
    // either.
    const Json *list = &value;
    if (value.is_object()) {
        list = &TypeUtil::field(value, "Sections");
        // Only a null or absent "Sections" falls back to the lower-case key. An empty array is not
        // null, so it is taken as the answer.
        if (list->is_null())
            list = &TypeUtil::field(value, "sections");
    }
    // No list gives none, while an empty list gives an empty result. Callers rely on this to tell
    // an unreadable reply from one without sections.
    if (!list->is_array())
        return std::nullopt;
    QList<AssessmentSection> out;
    // Items that are no map are skipped and the rest kept: a list of one section and the number 5
    // gives one section. The record lists read through tryReadRecords are stricter.
    for (const Json &item : *list)
        if (item.is_object())
            out.append(AssessmentSection::fromJson(item));
    return out;
}

Json AssessmentService::postSafeValue(const Json &value) {
    // Turns each boolean and number into text at any depth, keeping the shape of maps and lists:
    // {"ok": true, "marks": [4, false]} becomes {"ok": "1", "marks": ["4", "0"]}.
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_number())
        return TypeUtil::textForm(value); // 12, 4.5, 4.0
    if (value.is_object()) {
        Json out = Json::object();
        // Keys stay as they are; only the values go through the conversion again, however deep
        // they are nested.
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = postSafeValue(it.value());
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &item : value)
            out.push_back(postSafeValue(item));
        return out;
    }
    return value; // texts (dates are already ISO text) and null
}

Json AssessmentService::createParams(const NewAssessment &a) {
    namespace d = assessment_service_detail;
    // The teacher is read once, so "TID" and "UID" come from the same record even if the
    // controller's record changes later.
    const TeachersModel t = d::teacher();
    Json params = Json::object();
    params["Title"] = a.title;
    params["SubjectID"] = a.subjectId;
    params["KlasID"] = a.klasId;
    params["TotalMarks"] = QString::number(a.totalMarks);
    // The sections travel as JSON text inside one form field, not as nested parameters. Anything
    // that is no list goes as "[]", so the field holds a list in every case.
    params["Sections"] = d::jsonText(a.sections.is_array() ? a.sections : Json::array());
    params["StorageType"] = a.storageType;
    params["TID"] = d::orEmpty(t.id);
    params["UID"] = d::orEmpty(t.uid);
    params["Description"] = a.description;
    return params;
}

// ---- actions ----

QCoro::Task<std::optional<QList<Assessment>>> AssessmentService::fetchAssessments(std::optional<int> klasId,
                                                                                  std::optional<int> subjectId,
                                                                                  std::optional<QString> status) {
    namespace d = assessment_service_detail;
    // A filter that is not set leaves its key out altogether, and no blank value is sent for it.
    // The optional is tested, not its content, so a klasId of 0 still goes out as "0".
    Json params = Json::object();
    if (klasId)
        params["KlasID"] = d::num(*klasId);
    if (subjectId)
        params["SubjectID"] = d::num(*subjectId);
    if (status)
        params["Status"] = *status;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getAssessments"), d::dataKey());
    d::logFailure("fetchAssessments", r);
    // A refusal ends here as well as a failed request, so an empty list comes only from a
    // confirmed reply.
    if (!r.confirmed())
        co_return std::nullopt;
    // A record that cannot be read, or an item that is no record with its ID (a number, a text, a
    // map without it), makes the list unread (these three lists alike), not an empty one or one of
    // blank papers.
    auto list = ServiceHelpers::tryReadRecords<Assessment>(r.value, QStringLiteral("fetchAssessments"), "ID");
    // Runs only on a list that was read. Records are told apart by their id, with 0 standing in
    // where the model holds none.
    if (list)
        ServiceHelpers::dropRepeated(*list, [](const Assessment &a) { return a.id.value_or(0); });
    co_return list;
}

QCoro::Task<std::optional<QList<Assessment>>> AssessmentService::fetchLearnerAssessments(int learnerId) {
    namespace d = assessment_service_detail;
    Json params{{"LearnerID", d::num(learnerId)}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerAssessments"), d::dataKey());
    d::logFailure("fetchLearnerAssessments", r);
    if (!r.confirmed())
        co_return std::nullopt;
    // The records are handed on as read, without the dropRepeated pass of fetchAssessments.
    co_return ServiceHelpers::tryReadRecords<Assessment>(r.value, QStringLiteral("fetchLearnerAssessments"), "ID");
}

QCoro::Task<std::optional<Json>> AssessmentService::createAssessment(NewAssessment assessment) {
    // Passes on the reply alone, so a refusal and a request without an answer both read as none. A
    // caller that must know whether a retry could create a second assessment takes the outcome
    // form.
    const Creation c = co_await createAssessmentOutcome(std::move(assessment));
    co_return c.reply;
}

QCoro::Task<AssessmentService::Creation> AssessmentService::createAssessmentOutcome(NewAssessment assessment) {
    namespace d = assessment_service_detail;
    Json params = createParams(assessment);
    // The new assessment's record comes back in the reply, so it is never queued offline.
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("createAssessment"), ServiceHelpers::unqueuedWrite());
    d::logFailure("createAssessment", r);
    // Needs a map as the reply: a confirmed answer of true or of a list gives no record, with the
    // unknown flag false.
    co_return d::written(r, d::mapOf(r.value));
}

QCoro::Task<std::optional<QList<AssessmentLearner>>> AssessmentService::fetchLearnersForMarking(int assessmentId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentID", d::num(assessmentId)}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnersForMarking"), d::dataKey());
    d::logFailure("fetchLearnersForMarking", r);
    // A refusal and a failure both give none, so the marking page can tell "could not be read"
    // from "no learners".
    if (!r.confirmed())
        co_return std::nullopt;
    co_return ServiceHelpers::tryReadRecords<AssessmentLearner>(r.value, QStringLiteral("fetchLearnersForMarking"),
                                                                {"ID", "AssessmentLearnerID"});
}

QCoro::Task<std::optional<MarkingProgress>> AssessmentService::fetchMarkingProgress(int assessmentId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentID", d::num(assessmentId)}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getMarkingProgress"), d::dataKey());
    d::logFailure("fetchMarkingProgress", r);
    // The shape is checked before the model reads it, so a confirmed list or text gives none and
    // not a progress record without figures.
    if (!r.confirmed() || !r.value.is_object())
        co_return std::nullopt;
    co_return MarkingProgress::fromJson(r.value);
}

QCoro::Task<std::optional<AssessmentLearner>> AssessmentService::fetchLearnerScript(int assessmentId, int learnerId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentID", d::num(assessmentId)}, {"LearnerID", d::num(learnerId)}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerScript"), d::dataKey());
    d::logFailure("fetchLearnerScript", r);
    if (!r.confirmed() || !r.value.is_object())
        co_return std::nullopt;
    try {
        // Read inside the try, so a record the model cannot parse ends as none. The catch prints
        // its own line because logFailure() covers failed requests only.
        co_return AssessmentLearner::fromJson(r.value);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLearnerScript Error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> AssessmentService::uploadAnnotatedScript(int assessmentLearnerId, QString markerRole,
                                                                          QByteArray pdf) {
    // The PDF bytes are moved along, not copied, which matters for a scanned script of many
    // megabytes.
    const Written w = co_await uploadAnnotatedScriptOutcome(assessmentLearnerId, std::move(markerRole), std::move(pdf));
    co_return w.reply;
}

QCoro::Task<AssessmentService::Written> AssessmentService::uploadAnnotatedScriptOutcome(int assessmentLearnerId, QString markerRole,
                                                                                        QByteArray pdf) {
    namespace d = assessment_service_detail;
    Json params = Json::object();
    params["AssessmentLearnerID"] = d::num(assessmentLearnerId);
    params["MarkerRole"] = markerRole;
    // The same fixed name is sent twice, as this form field and as the name of the file part
    // below, so a change has to be made in both places.
    params["FileName"] = "marked_script.pdf";
    // The PDF travels as one file part: as a field per byte a scanned script grew ninety-fold and
    // froze the window while the request was built. Never kept offline: the page says at once
    // whether the marked script was saved.
    CallOptions options = d::dataKey();
    options.bypassOfflineQueue = true;
    FormFile file;
    file.field = QStringLiteral("File");
    file.fileName = QStringLiteral("marked_script.pdf");
    file.contentType = "application/pdf";
    // The bytes are held in memory and moved from parameter to part to options. The bulk upload
    // hands over a path instead.
    file.bytes = std::move(pdf);
    options.file = std::move(file);
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("uploadAnnotatedScript"), std::move(options));
    d::logFailure("uploadAnnotatedScript", r);
    // Gives a reply only for a confirmed map. When nothing was delivered, the flag tells whether
    // the script may have arrived all the same.
    co_return d::written(r, d::mapOf(r.value));
}

QCoro::Task<std::optional<Json>> AssessmentService::saveMarks(int assessmentLearnerId, QString overallComments,
                                                              QList<AssessmentSection> sections, bool clearComments) {
    const Written w = co_await saveMarksOutcome(assessmentLearnerId, std::move(overallComments), std::move(sections), clearComments);
    co_return w.reply;
}

QCoro::Task<AssessmentService::Written> AssessmentService::saveMarksOutcome(int assessmentLearnerId, QString overallComments,
                                                                            QList<AssessmentSection> sections, bool clearComments) {
    namespace d = assessment_service_detail;
    // Each section supplies its own mark record. With no sections the field still goes out, as
    // "[]".
    Json marks = Json::array();
    for (const AssessmentSection &s : sections)
        marks.push_back(s.toMarkSubmission());
    Json params = Json::object();
    params["AssessmentLearnerID"] = d::num(assessmentLearnerId);
    params["Marks"] = d::jsonText(marks);
    // Empty comments are left out unless the caller asks to clear them. "" with clearComments
    // false sends no key, while "" with it true sends an empty text, so a caller that merely has
    // no comments does not send a blank one by accident.
    if (!overallComments.isEmpty() || clearComments)
        params["OverallComments"] = d::orEmpty(overallComments);
    // The saved totals come back in the reply, so the marks are never queued offline.
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("saveMarks"), ServiceHelpers::unqueuedWrite());
    d::logFailure("saveMarks", r);
    // The confirmed map carries the saved totals. A refusal gives none with the flag false,
    // because the backend has answered.
    co_return d::written(r, d::mapOf(r.value));
}

QCoro::Task<bool> AssessmentService::saveMarksWithCorrection(int assessmentLearnerId, QList<QPair<int, QString>> correctedTexts,
                                                             QList<AssessmentSection> sections, QString overallComments,
                                                             bool clearComments) {
    const Written w = co_await saveMarksWithCorrectionOutcome(assessmentLearnerId, std::move(correctedTexts), std::move(sections),
                                                              std::move(overallComments), clearComments);
    // True only when the outcome holds a reply, so a refusal and a request whose fate is unknown
    // both come out false.
    co_return w.reply.has_value();
}

QCoro::Task<AssessmentService::Written> AssessmentService::saveMarksWithCorrectionOutcome(int assessmentLearnerId,
                                                                                          QList<QPair<int, QString>> correctedTexts,
                                                                                          QList<AssessmentSection> sections,
                                                                                          QString overallComments, bool clearComments) {
    namespace d = assessment_service_detail;
    Json marks = Json::array();
    // Unlike in saveMarksOutcome, every value passes through postSafeValue() before it is written
    // as JSON, so a mark of 4.5 goes as the text "4.5" and true as "1".
    for (const AssessmentSection &s : sections)
        marks.push_back(postSafeValue(s.toAcceptanceTrainingMarker()));
    // The section id, as text, is the key, so a repeated id keeps its last text: (7, "a") and (7,
    // "b") give {"7": "b"}. Without corrections the field is "{}".
    Json corrected = Json::object();
    for (const auto &[sectionId, text] : correctedTexts)
        corrected[QString::number(sectionId).toStdString()] = text;
    Json params = Json::object();
    params["AssessmentLearnerID"] = d::num(assessmentLearnerId);
    params["Marks"] = d::jsonText(marks);
    params["CorrectedExtractedTexts"] = d::jsonText(corrected);
    if (!overallComments.isEmpty() || clearComments)
        params["OverallComments"] = d::orEmpty(overallComments);
    // Sent now or failed, as saveMarks: "Marks saved" for a copy kept offline, beside a script that
    // failed, led to both being sent again.
    CallOptions options = ServiceHelpers::wholeReply();
    options.bypassOfflineQueue = true;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("saveMarksWithCorrection"), std::move(options));
    d::logFailure("saveMarksWithCorrection", r);
    // The gateway's confirmation is not enough here: the value must also pass successBool(). A
    // reply that fails it counts as not saved and gives an empty outcome, so
    // saveMarksWithCorrection() answers false.
    if (r.confirmed() && !successBool(r.value))
        co_return Written{};
    // The value is passed whatever its shape, since the callers ask whether there is a reply, not
    // for a map. written() ignores it when the reply was not confirmed.
    co_return d::written(r, r.value);
}

QCoro::Task<std::optional<QList<AssessmentSection>>> AssessmentService::requestAISuggestions(int assessmentLearnerId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentLearnerID", d::num(assessmentLearnerId)}};
    // The suggestions come back in the reply, so the request is never queued offline.
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("requestAIMarking"), ServiceHelpers::unqueuedWrite());
    d::logFailure("requestAISuggestions", r);
    // A refusal made no suggestions: it fails, rather than reading as a script with none.
    if (!r.confirmed())
        co_return std::nullopt;
    // Accepts a bare list as well as a map holding one. A confirmed reply without a list gives
    // none, and an empty list means that no suggestions were made.
    co_return sectionsFromResponse(r.value);
}

QCoro::Task<bool> AssessmentService::acceptAISuggestion(int assessmentLearnerId, int sectionId) {
    const Written w = co_await acceptAISuggestionOutcome(assessmentLearnerId, sectionId);
    // The reply's content is dropped. Its presence is proof enough, because the outcome form
    // stores one only after both of its checks.
    co_return w.reply.has_value();
}

QCoro::Task<AssessmentService::Written> AssessmentService::acceptAISuggestionOutcome(int assessmentLearnerId, int sectionId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentLearnerID", d::num(assessmentLearnerId)}, {"SectionID", d::num(sectionId)}};
    // Accepted now or not at all: kept offline, the card read "Accepted" with the AI's mark while
    // the school had neither, and the accept still went out later, over whatever was saved meanwhile.
    CallOptions options = ServiceHelpers::wholeReply();
    options.bypassOfflineQueue = true;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("acceptAISuggestion"), std::move(options));
    d::logFailure("acceptAISuggestion", r);
    // Both tests are needed: the request has to be confirmed, and its value has to say that the
    // suggestion was accepted.
    if (r.confirmed() && successBool(r.value))
        co_return Written{r.value, false};
    // A confirmed reply that failed successBool() also arrives here. It was delivered, so the flag
    // is false and the result reads as a plain "not accepted".
    co_return Written{std::nullopt, !r.delivered() && r.outcomeUnknown};
}

QCoro::Task<std::optional<int>> AssessmentService::requestBulkAIMarking(int assessmentId) {
    const Written w = co_await requestBulkAIMarkingOutcome(assessmentId);
    if (!w.reply)
        co_return std::nullopt; // a refused run is not started
    // A confirmed reply without a readable count gives none as well, so this form cannot tell a
    // started run from a refused one in that case; the outcome form can. {"queued_count": "12"}
    // gives 12.
    co_return queuedCount(*w.reply);
}

QCoro::Task<AssessmentService::Written> AssessmentService::requestBulkAIMarkingOutcome(int assessmentId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentID", d::num(assessmentId)}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("requestAIMarkingBulk"), ServiceHelpers::unqueuedWrite());
    d::logFailure("requestBulkAIMarking", r);
    // The value goes on in any shape, not through mapOf(), because queuedCount() also reads a bare
    // number or text.
    co_return d::written(r, r.value);
}

QCoro::Task<std::optional<Json>> AssessmentService::getAIMarkingProgress(int assessmentId) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentID", d::num(assessmentId)}};
    CallOptions quiet = d::dataKey();
    quiet.showLoadingIndicator = false; // read every few seconds in the background
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getAIMarkingProgress"), quiet);
    d::logFailure("getAIMarkingProgress", r);
    // A refusal answers an empty map and a failed request none, so a caller that polls can tell
    // "answered, nothing to report" from "could not ask".
    if (r.refused())
        co_return Json::object();
    if (!r.confirmed())
        co_return std::nullopt;
    co_return d::mapOf(r.value);
}

QCoro::Task<std::optional<Json>> AssessmentService::uploadBulkAssessmentPDF(int assessmentId, QString path, QString fileName,
                                                                            std::function<void(qint64, qint64)> progress) {
    const Written w = co_await uploadBulkAssessmentPDFOutcome(assessmentId, std::move(path), std::move(fileName), std::move(progress));
    // The reply may be a refusal's own map, so holding a value does not mean that the upload was
    // taken. Callers have to read its "success".
    co_return w.reply;
}

QCoro::Task<AssessmentService::Written> AssessmentService::uploadBulkAssessmentPDFOutcome(int assessmentId, QString path,
                                                                                          QString fileName,
                                                                                          std::function<void(qint64, qint64)> progress) {
    namespace d = assessment_service_detail;
    Json params{{"AssessmentID", d::num(assessmentId)}, {"UID", d::signedInUserId()}};
    CallOptions options = ServiceHelpers::wholeReply();
    // Offline, the upload fails at once and is not kept for later.
    options.bypassOfflineQueue = true;
    FormFile file;
    file.field = QStringLiteral("File");
    // Only the last part of the chosen name is sent; the full local path stays in file.path below.
    file.fileName = d::uploadName(fileName);
    file.contentType = "application/pdf";
    // The path is handed on and nothing is read here, so the file has to be still in place when
    // the gateway opens it.
    file.path = path;
    options.file = file;
    options.onUploadProgress = std::move(progress);
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("uploadBulkAssessmentPDF"), std::move(options));
    d::logFailure("uploadBulkAssessmentPDF", r);
    // wholeMap() and not written(), so that a refusal's message reaches the caller. The flag is
    // true only for a request that got no reply, and then there is no map either.
    co_return Written{d::wholeMap(r), !r.delivered() && r.outcomeUnknown};
}

QCoro::Task<std::optional<Json>> AssessmentService::getBulkProcessingStatus(QString jobId) {
    namespace d = assessment_service_detail;
    Json params{{"JobID", jobId}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("getBulkProcessingStatus"), ServiceHelpers::wholeReply());
    d::logFailure("getBulkProcessingStatus", r);
    // A refused status read comes back as a map with its "success" and message, and a failed
    // request as none, so a polling caller can stop on the first and try again on the second.
    co_return d::wholeMap(r);
}

QCoro::Task<std::optional<Json>> AssessmentService::getCloudAccountStatus() {
    namespace d = assessment_service_detail;
    Json params = Json::object();
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("getCloudAccountStatus"), d::dataKey());
    d::logFailure("getCloudAccountStatus", r);
    // Here a refusal gives none, unlike in the account writes below, so its message does not reach
    // the caller.
    if (!r.confirmed())
        co_return std::nullopt;
    co_return d::mapOf(r.value);
}

QCoro::Task<std::optional<Json>> AssessmentService::saveCloudAccount(QString accessToken, QString email, QString refreshToken,
                                                                     QString tokenExpiresAt) {
    const Written w = co_await saveCloudAccountOutcome(std::move(accessToken), std::move(email), std::move(refreshToken),
                                                       std::move(tokenExpiresAt));
    // As with the bulk upload, a refusal's map counts as a reply. cloudConfirmed() is the test
    // that tells the two apart.
    co_return w.reply;
}

QCoro::Task<AssessmentService::Written> AssessmentService::saveCloudAccountOutcome(QString accessToken, QString email,
                                                                                   QString refreshToken, QString tokenExpiresAt) {
    namespace d = assessment_service_detail;
    Json params = Json::object();
    params["Provider"] = "google_drive";
    params["Email"] = email;
    params["AccessToken"] = accessToken;
    params["RefreshToken"] = refreshToken;
    params["TokenExpiresAt"] = tokenExpiresAt;
    params["RootFolderId"] = "";
    // The signed-in user is looked up when the request is built and is not passed in by the
    // caller, unlike the other fields.
    params["UID"] = d::signedInUserId();
    // Never queued offline: the queue would keep the access token on disk.
    CallOptions options = ServiceHelpers::wholeReply();
    options.bypassOfflineQueue = true;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("saveCloudAccount"), std::move(options));
    d::logFailure("saveCloudAccount", r);
    // Keeps a refusal's map beside the flag, so the caller can show why the account was not saved.
    co_return Written{d::wholeMap(r), !r.delivered() && r.outcomeUnknown};
}

bool AssessmentService::cloudConfirmed(const std::optional<Json> &reply) {
    // Stricter than successBool(): only a JSON true counts. {"success": 1} and {"success": "1"}
    // are not confirmed, nor is a missing key or a reply of none.
    return reply && TypeUtil::field(*reply, "success") == Json(true);
}

QCoro::Task<std::optional<Json>> AssessmentService::testGoogleDriveSetup(QString folderName) {
    namespace d = assessment_service_detail;
    Json params{{"TestType", "create_folder"}, {"FolderName", folderName}};
    // A test is done now or not at all: kept offline, it was told as passed, and its folder made later.
    CallOptions options = ServiceHelpers::wholeReply();
    options.bypassOfflineQueue = true;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("testGoogleDriveSetup"), std::move(options));
    d::logFailure("testGoogleDriveSetup", r);
    // Only the map is returned, without an unknown flag: none covers both a request that never got
    // through and one whose answer did not come.
    co_return d::wholeMap(r);
}

QCoro::Task<std::optional<Json>> AssessmentService::disconnectCloudAccount() {
    const Written w = co_await disconnectCloudAccountOutcome();
    // A refusal's map is passed on here too, so a reply alone does not mean disconnected; its
    // "success" has to be read.
    co_return w.reply;
}

QCoro::Task<AssessmentService::Written> AssessmentService::disconnectCloudAccountOutcome() {
    namespace d = assessment_service_detail;
    Json params{{"Provider", "google_drive"}};
    // Sent now or failed: a copy kept offline was told as "Disconnected" while the drive stayed connected.
    CallOptions options = ServiceHelpers::wholeReply();
    options.bypassOfflineQueue = true;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("disconnectCloudAccount"), std::move(options));
    d::logFailure("disconnectCloudAccount", r);
    // When no reply came, the flag tells the caller that the account may be disconnected already,
    // so its status is better read again than assumed.
    co_return Written{d::wholeMap(r), !r.delivered() && r.outcomeUnknown};
}
