#pragma once
// Bank accounts, the chart of accounts the banking pages link to, bank lines and the
// reconciliation summary, as observable reply maps. Loads keep the previous data on failure.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/accounting/accounting_replies.h"
#include "controllers/accounting/shared_controller.h"
#include "core/json.h"
#include "core/rx.h"

class AccountingBankingController : public AccountingSharedController {
    Q_OBJECT
public:
    Rx<bool> isLoading{false};
    Rx<Json> bankAccountList{Json::array()};
    Rx<Json> chartOfAccounts{Json::array()}; // GL accounts a bank account can be linked to
    // The last read of the chart failed (refused, or no answer): the accounts held, if any, are
    // not the school's chart as it stands.
    Rx<bool> chartOfAccountsFailed{false};
    Rx<Json> bankTransactions{Json::array()};
    Rx<qint64> transactionsTotal{0};
    Rx<Json> reconciliationSummary{Json::object()};

    // True when this call's list was taken; false when it failed (the list is left as it was).
    QCoro::Task<bool> loadBankAccounts();
    // No busy flag; a failure is logged, leaves the list and sets chartOfAccountsFailed. True
    // when this call's list was taken.
    QCoro::Task<bool> loadChartOfAccounts();
    QCoro::Task<AccountingReplies::WriteAnswer> createBankAccountRecord(Json fields);
    QCoro::Task<AccountingReplies::WriteAnswer> updateBankAccountRecord(Json fields);
    // "data"."transactions" into bankTransactions, "data"."total" (0 when absent) into transactionsTotal.
    // Only the newest call's reply changes them: another account's lines answered late are not shown.
    // Asking for another account empties them first, so a failed load never shows the last one's.
    // True when this call's lines were taken; false when it failed or was overtaken.
    QCoro::Task<bool> loadBankTransactions(qint64 bankAccountId, std::optional<QString> fromDate, qint64 offset,
                                       QString status, std::optional<QString> toDate);
    // Only the newest call's reply changes the summary; another account's is emptied first, as for
    // the lines. True when this call's summary was taken; false when it failed or was overtaken.
    QCoro::Task<bool> loadReconciliationSummary(qint64 bankAccountId);
    // Confirmed when the backend accepted it; outcomeUnknown when it went out and no reply came.
    // Reloads nothing.
    QCoro::Task<AccountingReplies::WriteAnswer> reconcileTransaction(QString action, qint64 bankTransactionId);

protected:
    void resetState() override;

private:
    LatestTaken m_bankAccountReads;  // calls of loadBankAccounts
    LatestTaken m_chartReads;        // calls of loadChartOfAccounts
    quint64 m_transactionsAsked = 0; // calls of loadBankTransactions so far
    quint64 m_summariesAsked = 0;    // calls of loadReconciliationSummary so far
    std::optional<qint64> m_linesAccount;   // the bank account bankTransactions belong to
    std::optional<qint64> m_summaryAccount; // the bank account reconciliationSummary belongs to
};
