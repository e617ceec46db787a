#pragma once
// The marks actions whose screens read the reply map itself: the mark list of a subject, the
// audit log and its undo, the grade's marks with analytics and the classes' marks status. Each
// answers the whole reply as a map: a confirmed reply as received; a refusal as the refused reply
// (its "success" false, its own "message" or "desc" kept, so the screen can show it); a reply
// that is not a map {"success": false}; a failed call {"success": false, "error": <text>}.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class MarksReportsService {
public:
    // "exportMarksClasslist": "SubjectID", "Grade", "DataYear", "LIDs".
    static QCoro::Task<Json> exportMarksClasslist(QString year, QString grade, QString learnerIds, QString subjectId);
    // "getMarksAuditLog": "pageIndex", "pageSize" "50", then "SubjectId", "TeacherId", "DateFrom",
    // "DateTo" each only when given.
    static QCoro::Task<Json> fetchMarksAuditLog(std::optional<QString> dateFrom, std::optional<QString> dateTo, int pageIndex,
                                                std::optional<QString> subjectId, std::optional<QString> teacherId);
    // "undoMark": "log_id", "caller_tid". A call that went out and got no reply in time also
    // carries "outcomeUnknown": true (the mark may have been undone).
    static QCoro::Task<Json> undoMark(qint64 logId, QString callerTeacherId);
    // "getMarksOverview": "Grade", "Term", "DataYear", "IncludeAnalytics" "1"[, "TeacherId"].
    static QCoro::Task<Json> fetchMarksAnalytics(QString year, QString grade, std::optional<QString> teacherId, QString term);
    // "getClassMarksStatus": "DataYear", "Term"[, "ExcludeRegKlas" "1"][, "TID" when not empty].
    static QCoro::Task<Json> fetchClassMarksStatus(QString year, bool excludeRegisterClasses, std::optional<QString> teacherId,
                                                   QString term);

    static constexpr int kAuditPageSize = 50;
};
