/*
 * Sends five marks actions through the shared HttpService and hands each reply back as a map. The
 * methods follow one path: build the parameters, await send with the wholeReply options, then let
 * replyMap turn failures, refusals and replies of the wrong shape into a map with "success" false.
 * undoMark departs from it twice, with an extra call option before the send and edits to the map
 * afterwards. Nothing is kept between calls.
 */
#include "services/marks/marks_reports_service.h"

#include "core/console.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"

namespace marks_reports_service_detail {

// The reply map of a call (see the header).
Json replyMap(const GatewayReply &r, const char *label) {
    // Failure and refusal are settled before the value is looked at, so whatever value holds in
    // those two cases is not passed on as a good reply.
    if (r.kind == GatewayReply::Kind::Failed) {
        Console::line(QString::fromLatin1(label) + QStringLiteral(" error: ") + r.error);
        return Json{{"success", false}, {"error", r.error}};
    }
    if (r.refused()) {
        // A refused reply that is no map is replaced by an empty one, because a keyed write into a
        // JSON text or array throws.
        Json out = r.refusedReply.is_object() ? r.refusedReply : Json::object();
        out["success"] = false;
        // The refusal text fills in only for a missing key: a "message" that is present but empty
        // or null stays as it is.
        if (!out.contains("message") && !r.refusal.isEmpty())
            out["message"] = r.refusal;
        return out;
    }
    if (!r.value.is_object())
        return Json{{"success", false}};
    // Nothing is added to a good map, so "success" is there only if the reply had it.
    return r.value;
}
} // namespace marks_reports_service_detail

// Parameters are taken by value because a coroutine keeps them in its frame across the co_await; a
// reference could dangle by then.
QCoro::Task<Json> MarksReportsService::exportMarksClasslist(QString year, QString grade, QString learnerIds, QString subjectId) {
    Json params{{"SubjectID", subjectId}, {"Grade", grade}, {"DataYear", year}, {"LIDs", learnerIds}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("exportMarksClasslist"),
                                                                 ServiceHelpers::wholeReply());
    co_return marks_reports_service_detail::replyMap(r, "exportMarksClasslist");
}

QCoro::Task<Json> MarksReportsService::fetchMarksAuditLog(std::optional<QString> dateFrom, std::optional<QString> dateTo,
                                                          int pageIndex, std::optional<QString> subjectId,
                                                          std::optional<QString> teacherId) {
    Json params{{"pageIndex", QString::number(pageIndex)}, {"pageSize", QString::number(kAuditPageSize)}};
    // Only nullopt leaves a filter out. One that is set but empty still goes out as an empty text,
    // unlike the teacher id in fetchClassMarksStatus.
    if (subjectId)
        params["SubjectId"] = *subjectId;
    if (teacherId)
        params["TeacherId"] = *teacherId;
    if (dateFrom)
        params["DateFrom"] = *dateFrom;
    if (dateTo)
        params["DateTo"] = *dateTo;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getMarksAuditLog"),
                                                                 ServiceHelpers::wholeReply());
    co_return marks_reports_service_detail::replyMap(r, "fetchMarksAuditLog");
}

QCoro::Task<Json> MarksReportsService::undoMark(qint64 logId, QString callerTeacherId) {
    Json params{{"log_id", QString::number(logId)}, {"caller_tid", callerTeacherId}};
    // Sent now or not at all: an undo stored for later would be reported to no one.
    CallOptions options = ServiceHelpers::wholeReply();
    options.bypassOfflineQueue = true;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("undoMark"), options);
    Json reply = marks_reports_service_detail::replyMap(r, "undoMark");
    // The page says why in the user's words: the gateway's own ("Exception in request <address> =>
    // Bad response: status 500", a status with the reply's body) went to the console above.
    if (r.kind == GatewayReply::Kind::Failed)
        reply["error"] = ReplyText::failureText(r);
    // The key is added only when true, so a reader must take its absence as false.
    if (!r.delivered() && r.outcomeUnknown)
        reply["outcomeUnknown"] = true;
    co_return reply;
}

QCoro::Task<Json> MarksReportsService::fetchMarksAnalytics(QString year, QString grade, std::optional<QString> teacherId,
                                                           QString term) {
    Json params{{"Grade", grade}, {"Term", term}, {"DataYear", year}, {"IncludeAnalytics", "1"}};
    if (teacherId)
        params["TeacherId"] = *teacherId;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getMarksOverview"),
                                                                 ServiceHelpers::wholeReply());
    // The console label is the method's name, not the action's: a failure here is logged under
    // fetchMarksAnalytics, not getMarksOverview.
    co_return marks_reports_service_detail::replyMap(r, "fetchMarksAnalytics");
}

QCoro::Task<Json> MarksReportsService::fetchClassMarksStatus(QString year, bool excludeRegisterClasses,
                                                             std::optional<QString> teacherId, QString term) {
    Json params{{"DataYear", year}, {"Term", term}};
    // False leaves the key out; it is not sent as "0".
    if (excludeRegisterClasses)
        params["ExcludeRegKlas"] = "1";
    if (teacherId && !teacherId->isEmpty())
        params["TID"] = *teacherId;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getClassMarksStatus"),
                                                                 ServiceHelpers::wholeReply());
    co_return marks_reports_service_detail::replyMap(r, "fetchClassMarksStatus");
}
