/*
 * Turns an audit log reply into a page of entries and answers what can be shown, searched or
 * undone for each. Entries stay as the JSON they arrived as, and the functions read a field when
 * they need it, nearly always through text(), which keeps a missing value apart from an empty one.
 * Nothing is stored between calls. Undoing draws on canUndo for permission, logId for the entry's
 * number, undoQuestion for the wording and undoFailureText for a refused reply.
 */
#include "models/marks/marks_audit.h"

#include "controllers/home/menu_access.h"
#include "models/marks/mark_rules.h"
#include "utils/type_util.h"

std::optional<QString> MarksAudit::text(const Json &entry, const char *key) {
    const Json &v = TypeUtil::field(entry, key);
    if (v.is_null())
        return std::nullopt;
    return TypeUtil::textForm(v);
}

// Absence codes become the word "Absent", while a blank mark stays blank so that undoQuestion can
// tell there was no earlier value.
std::optional<QString> MarksAudit::mark(const Json &entry, const char *key) {
    const std::optional<QString> t = text(entry, key);
    if (t && !t->trimmed().isEmpty() && MarkRules::isAbsent(*t))
        return QStringLiteral("Absent");
    return t;
}

// Expects the result of mark(), not the stored code: "-1" gives false here. The word must match
// the one mark() returns.
bool MarksAudit::isAbsentMark(const QString &shown) { return shown == QLatin1String("Absent"); }

AuditPage MarksAudit::readPage(const Json &reply) {
    AuditPage page;
    const Json &success = TypeUtil::field(reply, "success");
    // Anything but a boolean true is a failure, and the early return leaves ok unset with a
    // message to show.
    if (!success.is_boolean() || !success.get<bool>()) {
        const auto message = text(reply, "message");
        page.message = message && !message->isEmpty() ? *message : QStringLiteral("Failed to load audit log.");
        return page;
    }
    const Json &data = TypeUtil::field(reply, "data");
    if (!data.is_object()) {
        page.message = QStringLiteral("Unexpected response format.");
        return page;
    }
    page.ok = true;
    const Json &entries = TypeUtil::field(data, "entries");
    // A missing list still gives a valid, empty page, and items that are not objects are dropped,
    // so later readers can rely on objects.
    if (entries.is_array())
        for (const Json &e : entries)
            if (e.is_object())
                page.entries << e;
    bool ok = false;
    const int total = text(data, "totalCount").value_or(QString()).trimmed().toInt(&ok);
    page.totalCount = ok ? total : 0;
    const Json &more = TypeUtil::field(data, "hasMore");
    page.hasMore = more.is_boolean() && more.get<bool>();
    return page;
}

QList<Json> MarksAudit::filter(const QList<Json> &entries, const QString &search) {
    const QString q = search.trimmed().toLower();
    if (q.isEmpty())
        return entries;
    QList<Json> out;
    // An entry without a learner name matches only a blank search, which has already returned the
    // full list above.
    for (const Json &e : entries)
        if (text(e, "learnerName").value_or(QString()).toLower().contains(q))
            out << e;
    return out;
}

// An entry that records an undo is refused for every role, before roles are looked at.
bool MarksAudit::canUndo(const Json &entry, const QString &roleId, const QString &teacherId) {
    if (text(entry, "changeType").value_or(QString()) == QLatin1String("UNDO"))
        return false;
    // roleId may list several roles ("3,2"): an administrator among them undoes any change, a
    // teacher only their own.
    const QStringList roles = HomeTabs::rolesOf(roleId);
    if (roles.contains(QStringLiteral("1")))
        return true;
    // The empty test matters: an entry without a teacher id reads as "" and would otherwise match
    // a user who has none.
    if (roles.contains(QStringLiteral("2")))
        return !teacherId.isEmpty() && text(entry, "teacherId").value_or(QString()) == teacherId;
    return false;
}

// None, rather than 0, tells the caller that the entry has no usable number.
std::optional<qint64> MarksAudit::logId(const Json &entry) {
    bool ok = false;
    const qint64 id = text(entry, "id").value_or(QString()).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString MarksAudit::undoQuestion(const Json &entry) {
    const QString learner = text(entry, "learnerName").value_or(QStringLiteral("this learner"));
    const QString newMark = mark(entry, "newMark").value_or(QStringLiteral("?"));
    const QString oldMark = mark(entry, "oldMark").value_or(QString());
    // An old mark of 45 and a new one of 54 ask to restore from 54 back to 45; without an old
    // mark, undoing means clearing.
    if (!oldMark.isEmpty())
        return QStringLiteral("Restore %1's mark from %2 back to %3?").arg(learner, newMark, oldMark);
    return QStringLiteral("Clear %1's mark (%2) entirely? It had no previous value.").arg(learner, newMark);
}

QString MarksAudit::undoFailureText(const Json &reply) {
    // The first key with a non-empty text wins, so an empty "message" still lets "error" through.
    for (const char *key : {"message", "error", "desc"}) {
        const auto t = text(reply, key);
        if (t && !t->isEmpty())
            return *t;
    }
    return QStringLiteral("Undo failed");
}
