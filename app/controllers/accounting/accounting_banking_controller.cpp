/*
 * Reads banking data through the accounting service and publishes the replies in observable
 * fields. Each load notes a call number and the school counter before it waits, and compares them
 * afterwards, so a reply that comes after a school change or behind a newer request is dropped.
 * Creating or updating a bank account goes through the shared write routine, which then reloads
 * the account list. Reconciling a transaction stores nothing here and only reports the outcome.
 */
#include "controllers/accounting/accounting_banking_controller.h"

#include <QPointer>

#include "controllers/accounting/accounting_replies.h"
#include "core/console.h"
#include "services/accounting/accounting_service.h"

namespace accounting_banking_controller_detail {
AccountingService &service() { return AccountingService::instance(); }
} // namespace accounting_banking_controller_detail

void AccountingBankingController::resetState() {
    using B = AccountingBankingController;
    // A newly built controller supplies the initial values, so the defaults are written only in
    // the class. A new observable field must be added to the list below, or it keeps the old
    // school's data.
    const B fresh;
    restoreFields(*this, fresh, &B::isLoading, &B::bankAccountList, &B::chartOfAccounts, &B::chartOfAccountsFailed,
                  &B::bankTransactions, &B::transactionsTotal, &B::reconciliationSummary);
    // The call counters are deliberately absent here: they run on, so a call still out never
    // shares its number with one made after the reset.
    m_linesAccount.reset();
    m_summaryAccount.reset();
}

QCoro::Task<bool> AccountingBankingController::loadBankAccounts() {
    // The page may destroy the controller while the coroutine waits. After each co_await this
    // pointer has to be tested before any member is touched.
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    const quint64 call = m_bankAccountReads.next();
    isLoading.set(true);
    bool loaded = false;
    try {
        const Json list = co_await accounting_banking_controller_detail::service().getBankAccounts();
        if (!alive || forgets != schoolForgets())
            co_return false; // gone, or the school was left meanwhile: the list is not this school's
        // Converted before take is called, so a reply that cannot be converted is not recorded as
        // the list shown.
        Json rows = AccountingReplies::rows(list);
        if (m_bankAccountReads.take(call)) // not older than the list shown (a reload after a write)
            bankAccountList.set(std::move(rows));
        // Set even when take refused the list. If calls 1 and 2 are out and 2 answers first, reply
        // 1 is not shown, yet both calls return true, as the list on view is at least as new as
        // either.
        loaded = true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingBankingController: Error loading bank accounts: ") +
                      AccountingReplies::errorText(e));
    }
    // After a school change the flag belongs to the new school's loads, so an old call leaves it
    // alone.
    if (alive && forgets == schoolForgets())
        isLoading.set(false);
    co_return loaded;
}

QCoro::Task<bool> AccountingBankingController::loadChartOfAccounts() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    const quint64 call = m_chartReads.next();
    try {
        const Json list = co_await accounting_banking_controller_detail::service().getChartOfAccounts();
        if (!alive || forgets != schoolForgets())
            co_return false;
        Json rows = AccountingReplies::rows(list);
        if (m_chartReads.take(call)) {
            chartOfAccounts.set(std::move(rows));
            chartOfAccountsFailed.set(false);
        }
        co_return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingBankingController: Error loading chart of accounts: ") +
                      AccountingReplies::errorText(e));
    }
    // Only the newest call may report failure: if call 1 fails while call 2 is still out, the flag
    // waits for the result of call 2.
    if (alive && forgets == schoolForgets() && m_chartReads.isLatest(call))
        chartOfAccountsFailed.set(true);
    co_return false;
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingBankingController::createBankAccountRecord(Json fields) {
    // Not a coroutine itself: it starts the request and hands on the routine's task. The member
    // pointer names the load that the routine runs afterwards.
    return AccountingReplies::writeThenReload(this, accounting_banking_controller_detail::service().createBankAccount(std::move(fields)),
                                              &AccountingBankingController::loadBankAccounts);
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingBankingController::updateBankAccountRecord(Json fields) {
    return AccountingReplies::writeThenReload(this, accounting_banking_controller_detail::service().updateBankAccount(std::move(fields)),
                                              &AccountingBankingController::loadBankAccounts);
}

QCoro::Task<bool> AccountingBankingController::loadBankTransactions(qint64 bankAccountId, std::optional<QString> fromDate,
                                                                qint64 offset, QString status,
                                                                std::optional<QString> toDate) {
    QPointer alive(this);
    const quint64 asked = ++m_transactionsAsked;
    const quint64 forgets = schoolForgets();
    // An empty m_linesAccount differs from any id, so the first call clears too. Going from
    // account 5 to 7 empties the lines at once; another page or filter of account 7 keeps the
    // current lines until the reply arrives.
    if (m_linesAccount != bankAccountId) {
        m_linesAccount = bankAccountId;
        bankTransactions.set(Json::array());
        transactionsTotal.set(0);
    }
    isLoading.set(true);
    bool loaded = false;
    try {
        const Json reply = co_await accounting_banking_controller_detail::service().getBankTransactions(
            bankAccountId, fromDate, offset, status, toDate);
        if (!alive || forgets != schoolForgets())
            co_return false;
        // The overtaken call leaves isLoading up, because the newer call is still out and lowers
        // it when it ends.
        if (asked != m_transactionsAsked)
            co_return false; // a newer account, filter or page was asked for meanwhile: its reply decides
        // These references point into reply, which lives until the end of the block. Without
        // "transactions" nothing is changed and the call returns false.
        const Json &data = AccountingReplies::at(reply, "data");
        const Json &rows = AccountingReplies::at(data, "transactions");
        if (!rows.is_null()) {
            // Both read before either is set: a bad total leaves the rows and the pager as they were.
            const Json &total = AccountingReplies::at(data, "total");
            // The check looks at the JSON type: 40 passes, while "40" and 40.0 throw, which ends
            // in the handler below with the old lines still in place.
            if (!total.is_null() && !total.is_number_integer())
                throw std::runtime_error("total is not an integer");
            bankTransactions.set(AccountingReplies::rows(rows));
            transactionsTotal.set(total.is_null() ? 0 : total.get<qint64>());
            loaded = true;
        }
    } catch (const std::exception &) {
    }
    if (alive && asked == m_transactionsAsked && forgets == schoolForgets())
        isLoading.set(false);
    co_return loaded;
}

QCoro::Task<bool> AccountingBankingController::loadReconciliationSummary(qint64 bankAccountId) {
    QPointer alive(this);
    const quint64 asked = ++m_summariesAsked;
    const quint64 forgets = schoolForgets();
    if (m_summaryAccount != bankAccountId) {
        m_summaryAccount = bankAccountId;
        reconciliationSummary.set(Json::object());
    }
    try {
        const Json reply = co_await accounting_banking_controller_detail::service().getReconciliationSummary(bankAccountId);
        if (!alive || asked != m_summariesAsked || forgets != schoolForgets())
            co_return false; // gone, a newer account's summary was asked for, or the school was left
        const Json &data = AccountingReplies::at(reply, "data");
        // Needs both a success reply and data; otherwise the summary stays as it is, which after a
        // change of account means empty.
        if (AccountingReplies::succeeded(reply) && !data.is_null()) {
            reconciliationSummary.set(AccountingReplies::map(data));
            co_return true;
        }
    } catch (const std::exception &) {
    }
    co_return false;
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingBankingController::reconcileTransaction(QString action,
                                                                                           qint64 bankTransactionId) {
    // No school check is needed, since the answer goes to the caller and no field changes. The
    // handler below touches only the local answer, so it works even if the controller is gone.
    QPointer alive(this);
    AccountingReplies::WriteAnswer answer;
    try {
        const Json reply =
            co_await accounting_banking_controller_detail::service().reconcileTransaction(action, bankTransactionId);
        if (!alive)
            co_return AccountingReplies::WriteAnswer{};
        answer.ok = AccountingReplies::succeeded(reply);
    } catch (const std::exception &e) {
        answer.outcomeUnknown = AccountingReplies::outcomeUnknown(e);
        answer.reason = AccountingReplies::reasonOf(e);
        answer.reasonShown = AccountingReplies::reasonShown(e);
    }
    co_return answer;
}
