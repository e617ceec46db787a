/*
 * Loads the selected school's ledger data through the accounting service, publishes it in
 * observable fields and sends writes that are followed by a reload. Replies are matched against
 * the school counter, and for the chart, journal entries and GL lines also against a call number,
 * before they replace anything. The busy flag combines a count, for chart loads and writes, with
 * one marker each for journal entries and GL lines, where a newer call takes over from an older
 * one. A school reset clears all three, so calls from before it must not lower them again.
 */
#include "controllers/accounting/accounting_controller.h"

#include <QPointer>

#include "controllers/accounting/accounting_replies.h"
#include "core/console.h"
#include "services/accounting/accounting_service.h"

namespace accounting_controller_detail {
AccountingService &service() { return AccountingService::instance(); }
} // namespace accounting_controller_detail

void AccountingController::resetState() {
    using A = AccountingController;
    // Source of the default values for the fields named below; the plain members that are not
    // observable are reset by hand after it.
    const A fresh;
    restoreFields(*this, fresh, &A::isLoading, &A::accounts, &A::accountTypes, &A::accountTypesFailed, &A::accountsFailed,
                  &A::journalEntries, &A::glTransactions, &A::glTotal);
    m_busyCalls = 0; // the calls still out end without lowering it
    // An old call skips its own clean-up once the school counter has moved, so these markers have
    // to be lowered here or isLoading would stay up.
    m_journalEntriesOut = false;
    m_glTransactionsOut = false;
    m_journalEntriesStatus.reset();
}

void AccountingController::beginBusy() {
    ++m_busyCalls;
    showBusy();
}

void AccountingController::endBusy() {
    // Keeps the count from going below zero. At -1 the next beginBusy would only bring it to 0,
    // and that call would run without showing as busy.
    if (m_busyCalls > 0)
        --m_busyCalls;
    showBusy();
}

// The one place after a reset where isLoading is worked out. With a chart load and a write out the
// count is 2; when the load ends it is 1 and the flag stays up, and it falls when the write ends,
// provided neither marker is set.
void AccountingController::showBusy() { isLoading.set(m_busyCalls > 0 || m_journalEntriesOut || m_glTransactionsOut); }

QCoro::Task<bool> AccountingController::loadChartOfAccounts() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    const quint64 call = m_chartReads.next();
    beginBusy();
    bool loaded = false;
    try {
        const Json list = co_await accounting_controller_detail::service().getChartOfAccounts();
        // Leaves without endBusy on purpose: the count now belongs to the new school, and lowering
        // it would take away the share of a call still out there.
        if (!alive || forgets != schoolForgets())
            co_return false; // gone, or the school was left meanwhile: the list is not this school's
        Json rows = AccountingReplies::rows(list);
        if (m_chartReads.take(call)) // not older than the list shown (a reload after a write)
            accounts.set(std::move(rows));
        loaded = true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingController: Error loading chart of accounts: ") + AccountingReplies::errorText(e));
    }
    if (alive && forgets == schoolForgets()) {
        // Set before endBusy, so that whoever reacts to isLoading falling already finds the right
        // failure flag. An older call leaves the flag to the newest one.
        if (m_chartReads.isLatest(call))
            accountsFailed.set(!loaded);
        endBusy();
    }
    co_return loaded;
}

QCoro::Task<bool> AccountingController::loadAccountTypes() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    try {
        const Json list = co_await accounting_controller_detail::service().getAccountTypes();
        if (!alive || forgets != schoolForgets())
            co_return false;
        // The list is replaced before the failure flag is lowered, so an observer of the flag
        // finds the new types in place.
        accountTypes.set(AccountingReplies::rows(list));
        accountTypesFailed.set(false);
        co_return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingController: Error loading account types: ") + AccountingReplies::errorText(e));
    }
    if (alive && forgets == schoolForgets())
        accountTypesFailed.set(true);
    co_return false;
}

QCoro::Task<bool> AccountingController::loadJournalEntries(std::optional<QString> status) {
    QPointer alive(this);
    const quint64 asked = ++m_journalEntriesAsked;
    const quint64 forgets = schoolForgets();
    // A marker rather than a count: a second call sets it again, and only the newest call clears
    // it. Calls 1 and 2 together therefore need one clearing, by call 2.
    m_journalEntriesOut = true;
    showBusy();
    bool loaded = false;
    try {
        const Json list = co_await accounting_controller_detail::service().getJournalEntries(status);
        if (!alive || forgets != schoolForgets())
            co_return false;
        if (asked != m_journalEntriesAsked)
            co_return false; // a newer status was asked for meanwhile: its reply decides
        Json rows = AccountingReplies::rows(list);
        // Stored before the entries, so a listener woken by journalEntries reads the matching
        // status. The rows are converted first; if that throws, status and entries both stay as
        // they were.
        m_journalEntriesStatus = status;
        journalEntries.set(std::move(rows));
        loaded = true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingController: Error loading journal entries: ") + AccountingReplies::errorText(e));
    }
    // An overtaken call that failed also gets this far, and the comparison keeps it from clearing
    // the marker of the newer one.
    if (alive && asked == m_journalEntriesAsked && forgets == schoolForgets()) {
        m_journalEntriesOut = false;
        showBusy();
    }
    co_return loaded;
}

QCoro::Task<Json> AccountingController::getJournalLines(qint64 journalEntryId) {
    QPointer alive(this);
    const std::optional<Json> lines = co_await readJournalLines(journalEntryId);
    if (!alive)
        co_return Json::array();
    // Turns "could not be read" into an empty list. Callers that must tell the two apart use
    // readJournalLines directly.
    co_return lines.value_or(Json::array());
}

// Stores nothing in the controller, so it needs neither a call number nor a school check; an empty
// optional stands for any failure, including a controller that is gone.
QCoro::Task<std::optional<Json>> AccountingController::readJournalLines(qint64 journalEntryId) {
    QPointer alive(this);
    try {
        const Json list = co_await accounting_controller_detail::service().getJournalLines(journalEntryId);
        if (!alive)
            co_return std::nullopt;
        co_return AccountingReplies::rows(list);
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingController::postJournalEntry(qint64 journalEntryId) {
    // A lambda is used because loadJournalEntries takes a status with a default value, and a
    // member pointer does not carry default arguments. Called this way it loads all statuses,
    // whichever one was shown before.
    return AccountingReplies::writeThenReload(this, accounting_controller_detail::service().postJournalEntry(journalEntryId),
                                              [](AccountingController *c) { return c->loadJournalEntries(); });
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingController::createJournalEntry(Json fields) {
    QPointer alive(this);
    // Taken before the request goes out, so a school change during the write or during the reload
    // is noticed below.
    const quint64 forgets = schoolForgets();
    beginBusy();
    AccountingReplies::WriteAnswer created;
    try {
        const Json reply = co_await accounting_controller_detail::service().createJournalEntry(std::move(fields));
        if (!alive)
            co_return AccountingReplies::WriteAnswer{};
        // Confirmed is created, with or without the record: a failure here would invite a
        // second, identical entry.
        created.ok = AccountingReplies::succeeded(reply);
        const Json &data = AccountingReplies::at(reply, "data");
        // Only an object is passed on as the new entry; for any other value the answer stays
        // confirmed with its data left at the default.
        if (created.ok && data.is_object())
            created.data = data;
    } catch (const std::exception &e) {
        created.outcomeUnknown = AccountingReplies::outcomeUnknown(e);
        created.reason = AccountingReplies::reasonOf(e);
        created.reasonShown = AccountingReplies::reasonShown(e);
    }
    if (!alive)
        co_return AccountingReplies::WriteAnswer{false, created.outcomeUnknown};
    // Reloaded only while the same school is selected; also when no reply came, since the entry
    // may exist now.
    if ((created.ok || created.outcomeUnknown) && forgets == schoolForgets()) {
        // Awaited before endBusy, so the busy count covers the write and the reload as one
        // stretch. A refused entry skips the reload, since nothing was added.
        co_await loadJournalEntries();
        if (!alive)
            co_return AccountingReplies::WriteAnswer{false, created.outcomeUnknown};
    }
    // If the school changed on the way, the reset has already dropped this call from the count.
    if (forgets == schoolForgets())
        endBusy();
    co_return created;
}

QCoro::Task<bool> AccountingController::loadGLTransactions(Json accountId, std::optional<QString> fromDate, qint64 limit,
                                                           qint64 offset, std::optional<QString> toDate) {
    QPointer alive(this);
    const quint64 asked = ++m_glTransactionsAsked;
    const quint64 forgets = schoolForgets();
    m_glTransactionsOut = true;
    showBusy();
    bool loaded = false;
    try {
        // accountId is moved because it is not needed again; the newest call is recognised by its
        // number, not by comparing accounts.
        const Json reply = co_await accounting_controller_detail::service().getGLTransactions(std::move(accountId), fromDate, limit, offset, toDate);
        if (!alive || forgets != schoolForgets())
            co_return false;
        if (asked != m_glTransactionsAsked)
            co_return false; // a newer account or page was asked for meanwhile: its reply decides
        const Json &rows = AccountingReplies::at(reply, "transactions");
        // A reply without "transactions" keeps the old lines and total and returns false, while an
        // empty array counts as a result and clears the lines.
        if (!rows.is_null()) {
            // Both read before either is set: a bad total leaves the rows and the pager as they were.
            const Json &total = AccountingReplies::at(reply, "total");
            if (!total.is_null() && !total.is_number_integer())
                throw std::runtime_error("total is not an integer");
            glTransactions.set(AccountingReplies::rows(rows));
            // A missing total becomes 0 even when there are rows, so 0 here does not prove that
            // the account has no lines.
            glTotal.set(total.is_null() ? 0 : total.get<qint64>());
            loaded = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingController: Error loading GL transactions: ") + AccountingReplies::errorText(e));
    }
    if (alive && asked == m_glTransactionsAsked && forgets == schoolForgets()) {
        m_glTransactionsOut = false;
        showBusy();
    }
    co_return loaded;
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingController::createAccount(Json fields) {
    // The chart is loaded again after the write instead of patching the new account into the list,
    // so accounts only ever holds what a chart read returned.
    return AccountingReplies::writeThenReload(this, accounting_controller_detail::service().createAccount(std::move(fields)),
                                              &AccountingController::loadChartOfAccounts);
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingController::updateAccount(Json fields) {
    return AccountingReplies::writeThenReload(this, accounting_controller_detail::service().updateAccount(std::move(fields)),
                                              &AccountingController::loadChartOfAccounts);
}
