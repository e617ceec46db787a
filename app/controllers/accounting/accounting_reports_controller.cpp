#include "controllers/accounting/accounting_reports_controller.h"

#include <QPointer>
#include <functional>

#include "controllers/accounting/accounting_replies.h"
#include "core/console.h"
#include "services/accounting/accounting_exception.h"
#include "services/accounting/accounting_service.h"
#include "utils/type_util.h"

namespace accounting_reports_controller_detail {
AccountingService &service() { return AccountingService::instance(); }

void logError(const char *what, const std::exception &e) {
    Console::line(QStringLiteral("AccountingReportsController: Error loading ") + QString::fromLatin1(what) +
                  QStringLiteral(": ") + AccountingReplies::errorText(e));
}

// A list key present and not null replaces its field with the rows.
void takeRows(Rx<Json> &field, const Json &source, const char *key) {
    const Json &v = AccountingReplies::at(source, key);
    if (!v.is_null())
        field.set(AccountingReplies::rows(v));
}
// A map key present and not null replaces its field with a copy.
void takeMap(Rx<Json> &field, const Json &source, const char *key) {
    const Json &v = AccountingReplies::at(source, key);
    if (!v.is_null())
        field.set(AccountingReplies::map(v));
}
// A report's part: a successful reply without it has none, so no figure of an earlier period
// stays beside the new ones.
void reportRows(Rx<Json> &field, const Json &source, const char *key) {
    const Json &v = AccountingReplies::at(source, key);
    field.set(v.is_null() ? Json::array() : AccountingReplies::rows(v));
}
void reportMap(Rx<Json> &field, const Json &source, const char *key) {
    const Json &v = AccountingReplies::at(source, key);
    field.set(v.is_null() ? Json::object() : AccountingReplies::map(v));
}
} // namespace accounting_reports_controller_detail

void AccountingReportsController::resetState() {
    using R = AccountingReportsController;
    const R fresh;
    restoreFields(*this, fresh, &R::isLoading, &R::dashboardStats, &R::trialBalance, &R::trialBalanceTotals,
                  &R::incomeAccounts, &R::expenseAccounts, &R::incomeStatementSummary, &R::assetAccounts,
                  &R::liabilityAccounts, &R::equityAccounts, &R::balanceSheetSummary, &R::isVatRegistered, &R::vatRegNumber,
                  &R::vatSettings, &R::outputVat, &R::inputVat, &R::vatSummary, &R::financialYear, &R::yearEndChecklist,
                  &R::yearEndSummary, &R::isYearEndProcessing, &R::yearEndOutcomeUnknown, &R::trialBalanceFor,
                  &R::incomeStatementFor, &R::balanceSheetFor, &R::vatReportFor);
}

QCoro::Task<bool> AccountingReportsController::loadDashboardStats() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    bool loaded = false;
    try {
        const Json reply = co_await accounting_reports_controller_detail::service().getDashboardStats();
        if (!alive || forgets != schoolForgets())
            co_return false;
        const Json &data = AccountingReplies::at(reply, "data");
        if (AccountingReplies::succeeded(reply) && !data.is_null()) {
            dashboardStats.set(AccountingReplies::map(data));
            loaded = true;
        }
    } catch (const std::exception &e) {
        accounting_reports_controller_detail::logError("dashboard stats", e);
    }
    if (alive && forgets == schoolForgets())
        isLoading.set(false);
    co_return loaded;
}

QCoro::Task<bool> AccountingReportsController::loadVatReport(QString fromDate, QString toDate) {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    const quint64 call = m_vatCalls.next();
    isLoading.set(true);
    bool ok = false;
    bool taking = false; // the reply was being read into the fields
    try {
        const Json reply = co_await accounting_reports_controller_detail::service().getVatReport(fromDate, toDate);
        if (!alive || forgets != schoolForgets() || !m_vatCalls.isNewest(call))
            co_return false; // gone, the school was left, or a newer period was asked for
        if (AccountingReplies::succeeded(reply)) {
            // Named first: a page showing another period's figures hears of the change as it comes.
            vatReportFor.set(QStringList{fromDate, toDate});
            taking = true;
            const Json &settings = AccountingReplies::at(reply, "vat_settings");
            if (!settings.is_null()) {
                vatSettings.set(AccountingReplies::map(settings));
                const Json &reg = AccountingReplies::at(settings, "is_vat_registered");
                // Sent as true, 1, "1" or "true": a setting read from the school's records may come as text.
                isVatRegistered.set(TypeUtil::toBool(reg));
                const Json &number = AccountingReplies::at(settings, "vat_number");
                vatRegNumber.set(number.is_null() ? QString() : TypeUtil::textForm(number));
            }
            // The school's settings stay when a reply lacks them; the period's lines and sums do
            // not, or the last period's would show under the new one.
            accounting_reports_controller_detail::reportRows(outputVat, reply, "output_vat");
            accounting_reports_controller_detail::reportRows(inputVat, reply, "input_vat");
            accounting_reports_controller_detail::reportMap(vatSummary, reply, "summary");
            ok = true;
        }
    } catch (const std::exception &e) {
        if (taking)
            vatReportFor.set(QStringList()); // the fields are part this reply, part the last: no one's figures
        accounting_reports_controller_detail::logError("VAT report", e);
        ok = false;
    }
    if (alive && forgets == schoolForgets() && m_vatCalls.isNewest(call))
        isLoading.set(false);
    co_return ok;
}

QCoro::Task<bool> AccountingReportsController::loadReport(std::function<QCoro::Task<Json>()> ask, NewestCall &calls,
                                                          Rx<QStringList> &shownFor, QStringList args, TakeReport take,
                                                          const char *what) {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    const quint64 call = calls.next();
    isLoading.set(true);
    bool ok = false;
    bool taking = false; // the reply was being read into the fields
    try {
        const Json reply = co_await ask();
        if (!alive || forgets != schoolForgets() || !calls.isNewest(call))
            co_return alive && forgets == schoolForgets(); // a newer period's reply decides; a school left has none
        if (AccountingReplies::succeeded(reply)) {
            shownFor.set(args);
            taking = true;
            take(*this, reply);
            ok = true;
        }
    } catch (const std::exception &e) {
        if (taking)
            shownFor.set(QStringList()); // the fields are part this reply, part the last: no one's figures
        accounting_reports_controller_detail::logError(what, e);
    }
    if (alive && forgets == schoolForgets() && calls.isNewest(call))
        isLoading.set(false);
    co_return ok;
}

QCoro::Task<bool> AccountingReportsController::loadTrialBalance(QString fromDate, QString toDate, bool includeZero) {
    std::function<QCoro::Task<Json>()> ask = [fromDate, toDate, includeZero] {
        return accounting_reports_controller_detail::service().getTrialBalance(fromDate, toDate, includeZero);
    };
    const TakeReport take = [](AccountingReportsController &c, const Json &reply) {
        accounting_reports_controller_detail::reportRows(c.trialBalance, reply, "data");
        accounting_reports_controller_detail::reportMap(c.trialBalanceTotals, reply, "totals");
    };
    QStringList args{fromDate, toDate, includeZero ? QStringLiteral("1") : QStringLiteral("0")};
    co_return co_await loadReport(std::move(ask), m_trialBalanceCalls, trialBalanceFor, std::move(args), take, "trial balance");
}

QCoro::Task<bool> AccountingReportsController::loadIncomeStatement(QString fromDate, QString toDate) {
    std::function<QCoro::Task<Json>()> ask = [fromDate, toDate] {
        return accounting_reports_controller_detail::service().getIncomeStatement(fromDate, toDate);
    };
    const TakeReport take = [](AccountingReportsController &c, const Json &reply) {
        accounting_reports_controller_detail::reportRows(c.incomeAccounts, reply, "income");
        accounting_reports_controller_detail::reportRows(c.expenseAccounts, reply, "expenses");
        accounting_reports_controller_detail::reportMap(c.incomeStatementSummary, reply, "summary");
    };
    QStringList args{fromDate, toDate};
    co_return co_await loadReport(std::move(ask), m_incomeStatementCalls, incomeStatementFor, std::move(args), take,
                                  "income statement");
}

QCoro::Task<bool> AccountingReportsController::loadBalanceSheet(QString asAtDate) {
    std::function<QCoro::Task<Json>()> ask = [asAtDate] {
        return accounting_reports_controller_detail::service().getBalanceSheet(asAtDate);
    };
    const TakeReport take = [](AccountingReportsController &c, const Json &reply) {
        accounting_reports_controller_detail::reportRows(c.assetAccounts, reply, "assets");
        accounting_reports_controller_detail::reportRows(c.liabilityAccounts, reply, "liabilities");
        accounting_reports_controller_detail::reportRows(c.equityAccounts, reply, "equity");
        accounting_reports_controller_detail::reportMap(c.balanceSheetSummary, reply, "summary");
    };
    QStringList args{asAtDate};
    co_return co_await loadReport(std::move(ask), m_balanceSheetCalls, balanceSheetFor, std::move(args), take, "balance sheet");
}

QCoro::Task<bool> AccountingReportsController::loadYearEndStatus() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    bool loaded = false;
    try {
        const Json reply = co_await accounting_reports_controller_detail::service().getYearEndStatus();
        if (!alive || forgets != schoolForgets())
            co_return false;
        const Json &data = AccountingReplies::at(reply, "data");
        if (AccountingReplies::succeeded(reply) && !data.is_null()) {
            accounting_reports_controller_detail::takeMap(financialYear, data, "financial_year");
            accounting_reports_controller_detail::takeRows(yearEndChecklist, data, "checklist");
            accounting_reports_controller_detail::takeMap(yearEndSummary, data, "summary");
            loaded = true;
        }
    } catch (const std::exception &e) {
        accounting_reports_controller_detail::logError("year-end status", e);
    }
    if (alive && forgets == schoolForgets())
        isLoading.set(false);
    co_return loaded;
}

QCoro::Task<std::optional<Json>> AccountingReportsController::runYearEndProcess(qint64 financialYearId, bool force) {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isYearEndProcessing.set(true);
    yearEndOutcomeUnknown.set(false);
    yearEndFailure = AccountingReplies::WriteAnswer{};
    std::optional<Json> result;
    bool readAgain = false;
    try {
        const Json reply = co_await accounting_reports_controller_detail::service().runYearEnd(financialYearId, force);
        if (!alive)
            co_return std::nullopt;
        if (AccountingReplies::succeeded(reply)) {
            if (forgets == schoolForgets()) { // reloaded only while the same school is selected
                co_await loadYearEndStatus();
                if (!alive)
                    co_return std::nullopt;
            }
            // A confirmed run is a success even when the reply carries no "data": the caller
            // shows its fallbacks rather than a failure that could lead to a second close.
            const Json &data = AccountingReplies::at(reply, "data");
            result = data.is_null() ? Json::object() : AccountingReplies::map(data);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingReportsController: Error running year-end: ") +
                      AccountingReplies::errorText(e));
        result.reset();
        if (alive) {
            yearEndFailure.outcomeUnknown = AccountingReplies::outcomeUnknown(e);
            yearEndFailure.reason = AccountingReplies::reasonOf(e);
            yearEndFailure.reasonShown = AccountingReplies::reasonShown(e);
        }
        const auto *failure = dynamic_cast<const AccountingException *>(&e);
        if (alive && forgets == schoolForgets() && failure && failure->outcomeUnknown()) {
            yearEndOutcomeUnknown.set(true);
            readAgain = true;
        }
    }
    // The year may have been closed: the status read again shows where it stands, instead of the
    // open year and its Run buttons inviting a second close.
    if (readAgain) {
        co_await loadYearEndStatus();
        if (!alive)
            co_return std::nullopt;
    }
    if (alive && forgets == schoolForgets())
        isYearEndProcessing.set(false);
    co_return result;
}
