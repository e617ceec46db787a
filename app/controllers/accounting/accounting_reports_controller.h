#pragma once
// The accounting dashboard's figures, the reports (trial balance, income statement, balance
// sheet, VAT) and the year end, as observable reply maps. Loads keep the previous figures on
// failure and never raise.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/accounting/accounting_replies.h"
#include "controllers/accounting/shared_controller.h"
#include "core/json.h"
#include "core/rx.h"

class AccountingReportsController : public AccountingSharedController {
    Q_OBJECT
public:
    Rx<bool> isLoading{false};
    Rx<Json> dashboardStats{Json::object()};
    Rx<Json> trialBalance{Json::array()};
    Rx<Json> trialBalanceTotals{Json::object()};
    Rx<Json> incomeAccounts{Json::array()};
    Rx<Json> expenseAccounts{Json::array()};
    Rx<Json> incomeStatementSummary{Json::object()};
    Rx<Json> assetAccounts{Json::array()};
    Rx<Json> liabilityAccounts{Json::array()};
    Rx<Json> equityAccounts{Json::array()};
    Rx<Json> balanceSheetSummary{Json::object()};
    Rx<bool> isVatRegistered{false};
    Rx<QString> vatRegNumber;
    Rx<Json> vatSettings{Json::object()};
    Rx<Json> outputVat{Json::array()};
    Rx<Json> inputVat{Json::array()};
    Rx<Json> vatSummary{Json::object()};
    Rx<Json> financialYear{Json::object()};
    Rx<Json> yearEndChecklist{Json::array()};
    Rx<Json> yearEndSummary{Json::object()};
    Rx<bool> isYearEndProcessing{false};
    // The last run ended without a readable reply after it went out: the close may still be
    // running, or done (GatewayReply::outcomeUnknown).
    Rx<bool> yearEndOutcomeUnknown{false};

    // "data" into dashboardStats when the reply succeeds; true when this call's figures were taken.
    QCoro::Task<bool> loadDashboardStats();
    // The VAT report of a successful reply: the settings when present, the lines and summary
    // whole (a part the reply lacks is emptied). True only when the reply succeeded and was read
    // whole, so a page never takes the fields it still holds for the new report.
    QCoro::Task<bool> loadVatReport(QString fromDate, QString toDate);
    // The report loads take only the reply of their newest call, and the whole report: a part the
    // reply lacks is emptied. False when the reply failed (the fields are left as they were).
    QCoro::Task<bool> loadTrialBalance(QString fromDate, QString toDate, bool includeZero);
    QCoro::Task<bool> loadIncomeStatement(QString fromDate, QString toDate);
    QCoro::Task<bool> loadBalanceSheet(QString asAtDate);
    // True when this call's status was taken; false when it failed (the fields are left as they were).
    QCoro::Task<bool> loadYearEndStatus();
    // The reply's "data" map after a confirmed run (and a reload of the status), an empty map
    // when the confirmed reply has none; none when the run failed or was refused.
    QCoro::Task<std::optional<Json>> runYearEndProcess(qint64 financialYearId, bool force);
    // How the last run failed (its reason, offline or refused); empty after a confirmed run.
    AccountingReplies::WriteAnswer yearEndFailure;

    // The arguments of the call whose figures each report's fields hold (empty while none are
    // held), set before the fields: two pages of one report share them, so a page shows them only
    // under its own.
    Rx<QStringList> trialBalanceFor;
    Rx<QStringList> incomeStatementFor;
    Rx<QStringList> balanceSheetFor;
    Rx<QStringList> vatReportFor;

protected:
    void resetState() override;

private:
    // Each report's calls: a period answered after a newer one was asked for is not shown.
    NewestCall m_vatCalls, m_trialBalanceCalls, m_incomeStatementCalls, m_balanceSheetCalls;
    // Trial balance, income statement and balance sheet load alike: the reply of the newest of
    // `calls` only; a successful one names its call's `args` in `shownFor` before `take` reads it.
    using TakeReport = void (*)(AccountingReportsController &, const Json &);
    QCoro::Task<bool> loadReport(std::function<QCoro::Task<Json>()> ask, NewestCall &calls, Rx<QStringList> &shownFor,
                                 QStringList args, TakeReport take, const char *what);
};
