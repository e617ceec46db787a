#pragma once
// The backend client of school accounting: one coroutine per "acc_" action, one shared instance
// for the run (the accounting controllers, the setup controller and the fees hub use it).
//
// Every request starts with "SID" (the selected school's id text, "" when none) and "school_id"
// (that text through TypeUtil::toInt, sent as an integer), read afresh at each call; then the
// operation's own keys in order, optional ones left out when not given.
//
// Results: map operations give the whole reply and raise "Invalid response format"
// when the reply is not a map (a refusal included); list operations give the reply's "data"
// when it is a list, else an empty list (getBankAccounts raises on a refusal instead). A failed
// call raises AccountingException with the operation's fixed message, after the console line
// "Accounting_<method>: Exception: <error>". getSetupStatus never
// raises; getGLTransactions and getBankTransactions give {"transactions": [], "total": 0}
// instead of a bad shape.
//
// Accounting writes are never queued offline: the gateway refuses them with its financial text
// (utils/offline_write_queue), so a write that returns was taken by the backend.
#include <QString>
#include <optional>
#include <variant>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "services/accounting/accounting_exception.h"
#include "utils/money/money.h"

struct GatewayReply;

class AccountingService {
public:
    // The one instance of the run, made on first use.
    static AccountingService &instance();

    // Ledger, journals and accounts.
    QCoro::Task<Json> getChartOfAccounts();                                  // "acc_getAccounts": list
    QCoro::Task<Json> getAccountTypes();                                     // "acc_getAccountTypes": list
    QCoro::Task<Json> createAccount(Json fields);                            // "acc_createAccount"
    QCoro::Task<Json> updateAccount(Json fields);                            // "acc_updateAccount"
    QCoro::Task<Json> getJournalEntries(std::optional<QString> status = std::nullopt); // list
    QCoro::Task<Json> getJournalLines(qint64 journalEntryId);                // list
    QCoro::Task<Json> postJournalEntry(qint64 journalEntryId);               // "acc_postJournalEntry"
    QCoro::Task<Json> createJournalEntry(Json fields);                       // "acc_createJournalEntry"
    // "acc_getGLTransactions": "account_id", "from_date", "to_date" when given, then "limit", "offset".
    QCoro::Task<Json> getGLTransactions(Json accountId, std::optional<QString> fromDate, qint64 limit, qint64 offset,
                                        std::optional<QString> toDate);

    // Banking.
    QCoro::Task<Json> getBankAccounts();                                     // "data" list, or a list reply
    QCoro::Task<Json> createBankAccount(Json fields);
    QCoro::Task<Json> updateBankAccount(Json fields);
    // "acc_getBankTransactions": always "limit" 50.
    QCoro::Task<Json> getBankTransactions(qint64 bankAccountId, std::optional<QString> fromDate, qint64 offset,
                                          QString status, std::optional<QString> toDate);
    QCoro::Task<Json> getReconciliationSummary(qint64 bankAccountId);
    QCoro::Task<Json> reconcileTransaction(QString action, qint64 bankTransactionId);

    // Reports and debtors.
    QCoro::Task<Json> getDashboardStats();
    QCoro::Task<Json> getVatReport(QString fromDate, QString toDate);
    QCoro::Task<Json> getTrialBalance(QString fromDate, QString toDate, bool includeZero);
    QCoro::Task<Json> getIncomeStatement(QString fromDate, QString toDate);
    QCoro::Task<Json> getBalanceSheet(QString asAtDate);
    QCoro::Task<Json> getYearEndStatus();
    // The backend answers when the close is done: the long reply limit.
    QCoro::Task<Json> runYearEnd(qint64 financialYearId, bool force);
    QCoro::Task<Json> getDebtorsDashboard();
    // "acc_getAgeAnalysis": "grade_filter" and "min_balance" only when given.
    QCoro::Task<Json> getAgeAnalysis(QString asAtDate, Json gradeFilter, std::optional<Money> minBalance);

    // Setup.
    QCoro::Task<Json> getSetupStatus();                                      // never raises
    // The same request, for callers that must tell a status the backend gave from a stand-in:
    // the reply map, or none when the call failed, was refused or gave no map. Never raises.
    QCoro::Task<std::optional<Json>> readSetupStatus();
    QCoro::Task<Json> saveSetupStep(Json data, qint64 step);                 // "data" as one JSON text
    QCoro::Task<Json> completeSetup();
    QCoro::Task<Json> getChartTemplate();                                    // "acc_getSchoolTemplate": list
    QCoro::Task<Json> applyChartTemplate();

    // {"SID": ..., "school_id": ...} of the selected school.
    static Json schoolFields();

private:
    AccountingService() = default;
};

namespace accounting_service_detail {
// What an operation makes of its reply.
enum class Shape {
    Map,          // the whole reply, which must be a map
    List,         // the reply's "data" when it is a list, none without data; a refusal or other data raises
    Transactions, // the whole reply map, else {"transactions": [], "total": 0}; a refusal raises
    BankAccounts, // the reply's "data" list, a bare list reply, else an empty list; a refusal raises
};

struct Op {
    const char *action;
    const char *failure;  // the fixed message of a failed call
    Shape shape;
    const char *logName;  // the method named in the console line of a raised error; null: no line
    bool longJob = false; // answered only when done, minutes later: the long reply limit
};

// The result for a reply, or the message of the error to raise. The result is the reply's value
// (or its "data") moved out, never copied: a long list would be copied whole on the window's thread.
std::variant<Json, QString> outcome(const Op &op, GatewayReply &reply);
} // namespace accounting_service_detail
