#pragma once
// The chart of accounts, account types, journal entries and general-ledger lines of the selected
// school, as observable lists of reply maps. Loads keep the previous data on any failure and
// never raise; writes answer whether the backend confirmed them. isLoading stays up while any
// call that raises it is still out (for journal entries and GL lines, only the newest call).
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/accounting/accounting_replies.h"
#include "controllers/accounting/shared_controller.h"
#include "core/json.h"
#include "core/rx.h"

class AccountingController : public AccountingSharedController {
    Q_OBJECT
public:
    Rx<bool> isLoading{false};
    Rx<Json> accounts{Json::array()};
    Rx<Json> accountTypes{Json::array()};
    // The last read of the account types failed (refused, or no answer): the types held, if any,
    // are not the school's list as it stands.
    Rx<bool> accountTypesFailed{false};
    // The last read of the chart of accounts failed: the accounts held, if any, are not the
    // school's chart as it stands (an empty list then is no school without accounts).
    Rx<bool> accountsFailed{false};
    Rx<Json> journalEntries{Json::array()};
    Rx<Json> glTransactions{Json::array()};
    Rx<qint64> glTotal{0};

    // True when this call's list was taken; false when it failed (the list is left as it was and
    // accountsFailed set), so a page can tell a chart it could not read from a school that has no
    // accounts.
    QCoro::Task<bool> loadChartOfAccounts();
    // No busy flag; a failure is logged, leaves the list and sets accountTypesFailed. True when
    // this call's list was taken.
    QCoro::Task<bool> loadAccountTypes();
    // Only the newest call's reply changes the entries: an older status answered late is not shown.
    // True when this call's reply replaced the entries; false when it failed or was overtaken.
    QCoro::Task<bool> loadJournalEntries(std::optional<QString> status = std::nullopt);
    // The status the entries held were loaded for; none for all statuses (or none loaded yet).
    std::optional<QString> journalEntriesStatus() const { return m_journalEntriesStatus; }
    // The entry's lines; an empty list after any error. No busy flag.
    QCoro::Task<Json> getJournalLines(qint64 journalEntryId);
    // The same, none when they could not be read (an entry shown without its lines would read as
    // an entry that has none).
    QCoro::Task<std::optional<Json>> readJournalLines(qint64 journalEntryId);
    // Confirmed once the backend confirmed the post and the entries of all statuses were reloaded
    // (reloaded as well when no reply came: the entry may have been posted).
    QCoro::Task<AccountingReplies::WriteAnswer> postJournalEntry(qint64 journalEntryId);
    // Confirmed with the reply's "data" map (the new entry; empty when a confirmed reply has none)
    // once confirmed and reloaded; the entries are reloaded as well when no reply came.
    QCoro::Task<AccountingReplies::WriteAnswer> createJournalEntry(Json fields);
    // Top-level "transactions" into glTransactions, "total" (0 when absent) into glTotal. Only the
    // newest call's reply changes them: another account's lines answered late are not shown. True
    // when this call's lines were taken.
    QCoro::Task<bool> loadGLTransactions(Json accountId, std::optional<QString> fromDate, qint64 limit, qint64 offset,
                                         std::optional<QString> toDate);
    QCoro::Task<AccountingReplies::WriteAnswer> createAccount(Json fields);
    QCoro::Task<AccountingReplies::WriteAnswer> updateAccount(Json fields);

    // A call that raises isLoading begins and ends here, so the first to end does not lower it
    // while another is still out. Used by the shared write routine as well.
    void beginBusy();
    void endBusy();

protected:
    void resetState() override;

private:
    void showBusy();
    int m_busyCalls = 0;               // chart-of-accounts loads and writes still out
    LatestTaken m_chartReads;          // calls of loadChartOfAccounts
    quint64 m_journalEntriesAsked = 0; // calls of loadJournalEntries so far
    quint64 m_glTransactionsAsked = 0; // calls of loadGLTransactions so far
    bool m_journalEntriesOut = false;  // the newest loadJournalEntries has not ended yet
    bool m_glTransactionsOut = false;  // the newest loadGLTransactions has not ended yet
    std::optional<QString> m_journalEntriesStatus;
};
