#pragma once
// The marks audit log's rules: a page of the "getMarksAuditLog" reply, the learner search, which
// entries may be undone and the confirmation text of an undo. Entries stay the reply's maps.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

struct AuditPage {
    bool ok = false;
    QString message; // why the page failed
    QList<Json> entries;
    int totalCount = 0;
    bool hasMore = false; // only JSON true counts
};

namespace MarksAudit {
AuditPage readPage(const Json &reply);
// Entries whose "learnerName" holds the trimmed search, in either case; all for an empty search.
QList<Json> filter(const QList<Json> &entries, const QString &search);
// "UNDO" never; an administrator ("1" among the roles of roleId) every other entry; a teacher
// ("2") their own entries.
bool canUndo(const Json &entry, const QString &roleId, const QString &teacherId);
// The log id; none when "id" is not a whole number.
std::optional<qint64> logId(const Json &entry);
QString undoQuestion(const Json &entry);
// A value as text; none when missing or null.
std::optional<QString> text(const Json &entry, const char *key);
// The mark under "oldMark" or "newMark" as a teacher reads it: an absent learner's mark (stored as
// "-1") is "Absent", not a mark of -1; none when the entry has no such mark.
std::optional<QString> mark(const Json &entry, const char *key);
bool isAbsentMark(const QString &shown);
// The text a failed undo shows: the reply's "message", else "error", else "desc", else "Undo failed".
QString undoFailureText(const Json &reply);
} // namespace MarksAudit
