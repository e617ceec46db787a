#include "controllers/marks/marks_audit_log_controller.h"

#include <QPointer>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/identity/user_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "models/marks/marks_audit.h"
#include "utils/type_util.h"
#include "utils/gateway/sent_for.h"
#include "services/marks/marks_reports_service.h"

QString MarksAuditLogController::roleId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().roleId : QString();
}

bool MarksAuditLogController::asTeacher() {
    const QStringList roles = HomeTabs::rolesOf(roleId());
    return roles.contains(QStringLiteral("2")) && !roles.contains(QStringLiteral("1"));
}

QString MarksAuditLogController::ownTeacherId() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->teacherRecord.get().id : QString();
}

QCoro::Task<> MarksAuditLogController::fetchPage(bool reset) {
    QPointer<MarksAuditLogController> alive(this);
    if (reset) {
        ++m_generation;
        loading.set(true);
        message.set(std::nullopt);
        pageIndex.set(0);
        // The old list's next page is not the new list's: nothing more to load until it answers.
        hasMore.set(false);
        entries.set({});
        shownEntries.set({});
    } else {
        loadingMore.set(true);
    }
    std::optional<QString> teacher;
    if (asTeacher()) {
        // A teacher's own changes only: without the teacher's record the request would be the
        // administrator's, and show every teacher's changes, names and addresses.
        if (ownTeacherId().isEmpty()) {
            message.set(QStringLiteral("Failed to load audit log."));
            loading.set(false);
            loadingMore.set(false);
            co_return;
        }
        teacher = ownTeacherId();
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    std::optional<QString> from, to;
    if (dateFrom.get())
        from = dateFrom.get()->toString(format);
    if (dateTo.get())
        to = dateTo.get()->toString(format);
    const quint64 generation = m_generation;
    const SentFor sentFor = SentFor::now();
    try {
        const Json reply = co_await MarksReportsService::fetchMarksAuditLog(from, to, pageIndex.get(), subjectId, teacher);
        if (!alive)
            co_return;
        if (generation != m_generation)
            co_return; // the list was started again meanwhile (other dates, or after an undo): its load decides
        if (!sentFor.stillHere()) {
            // Another school's (or user's) changes now: not added under the entries shown, and the
            // page asked for is still the next one to load here. A first page so dropped leaves the
            // log not loaded: it says so, with Retry, rather than "No audit entries found".
            if (!reset)
                pageIndex.set(pageIndex.get() - 1);
            else
                message.set(QStringLiteral("Failed to load audit log."));
            loading.set(false);
            loadingMore.set(false);
            co_return;
        }
        const AuditPage page = MarksAudit::readPage(reply);
        if (!page.ok) {
            message.set(page.message);
        } else {
            totalCount.set(page.totalCount);
            hasMore.set(page.hasMore);
            entries.mutate([&](QList<Json> &all) { all.append(page.entries); });
            // The list first, then the flags: a further page's entries are added below the
            // shown ones before "Loading more..." gives way to the paging line.
            applyClientFilter();
        }
        loading.set(false);
        loadingMore.set(false);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("MarksAuditLogPage: fetch error: ") + QString::fromUtf8(e.what()));
        if (!alive || generation != m_generation)
            co_return;
        message.set(QStringLiteral("An error occurred while loading the audit log."));
        loading.set(false);
        loadingMore.set(false);
    }
}

QCoro::Task<> MarksAuditLogController::loadMore() {
    // Only a next page the shown list offers, once: not during a reload, nor a second time.
    if (!hasMore.get() || loading.get() || loadingMore.get())
        co_return;
    pageIndex.set(pageIndex.get() + 1);
    co_await fetchPage(false);
}

void MarksAuditLogController::applyClientFilter() { shownEntries.set(MarksAudit::filter(entries.get(), search)); }

QCoro::Task<> MarksAuditLogController::pickFrom(QDate date) {
    dateFrom.set(date);
    if (dateTo.get() && *dateTo.get() < date)
        dateTo.set(date);
    co_await fetchPage(true);
}

QCoro::Task<> MarksAuditLogController::pickTo(QDate date) {
    dateTo.set(date);
    if (dateFrom.get() && *dateFrom.get() > date)
        dateFrom.set(date);
    co_await fetchPage(true);
}

QCoro::Task<> MarksAuditLogController::clearFilters() {
    search.clear();
    dateFrom.set(std::nullopt);
    dateTo.set(std::nullopt);
    co_await fetchPage(true);
}

bool MarksAuditLogController::hasActiveFilters() const {
    return !search.trimmed().isEmpty() || dateFrom.get().has_value() || dateTo.get().has_value();
}

bool MarksAuditLogController::canUndo(const Json &entry) const { return MarksAudit::canUndo(entry, roleId(), ownTeacherId()); }

QCoro::Task<UndoResult> MarksAuditLogController::undo(Json entry) {
    QPointer<MarksAuditLogController> alive(this);
    UndoResult out;
    const std::optional<qint64> id = MarksAudit::logId(entry);
    if (!id || undoing.get() || !canUndo(entry))
        co_return out;
    const QString role = roleId();
    if (role.isEmpty()) {
        out.text = QStringLiteral("No active channel selected.");
        co_return out;
    }
    const QString caller = asTeacher() ? ownTeacherId() : QString();
    undoing.set(true);
    out.sent = true;
    const Json reply = co_await MarksReportsService::undoMark(*id, caller.isNull() ? QString(QLatin1String("")) : caller);
    // What became of it is known from the reply alone: a page left meanwhile still has it said.
    const Json &success = TypeUtil::field(reply, "success");
    const Json &unknown = TypeUtil::field(reply, "outcomeUnknown");
    const bool reread = (success.is_boolean() && success.get<bool>()) || (unknown.is_boolean() && unknown.get<bool>());
    if (success.is_boolean() && success.get<bool>()) {
        out.ok = true;
        out.text = QStringLiteral("Mark undone successfully");
    } else if (reread) {
        // It may have been undone: not told as failed, and the log is read again to show it.
        out.text = QStringLiteral("No reply came in time: the mark may have been undone. Please check the log before undoing it again.");
    } else {
        out.text = MarksAudit::undoFailureText(reply);
        const Json &desc = TypeUtil::field(reply, "desc");
        out.refusalShown = !desc.is_null() && !TypeUtil::textForm(desc).trimmed().isEmpty();
    }
    if (!alive)
        co_return out;
    undoing.set(false);
    if (reread)
        co_await fetchPage(true);
    co_return out;
}
