/*
 * Fetches the debtors dashboard and the age analysis and puts checked copies of the reply's parts
 * into observable fields. Both loads raise isLoading, await the service, and drop the reply if the
 * controller is gone or schoolForgets() has moved on. What remains is read through
 * AccountingReplies, whose exceptions end in the same catch as the service's: logged, and answered
 * with false.
 */
#include "controllers/accounting/accounting_debtors_controller.h"

#include <QPointer>

#include "controllers/accounting/accounting_replies.h"
#include "core/console.h"
#include "services/accounting/accounting_service.h"

void AccountingDebtorsController::resetState() {
    using D = AccountingDebtorsController;
    const D fresh;
    restoreFields(*this, fresh, &D::isLoading, &D::dashboardData, &D::ageAnalysis, &D::ageTotals);
}

QCoro::Task<bool> AccountingDebtorsController::loadDebtorsDashboard() {
    QPointer alive(this);
    // Noted before the await, since the school can be left while the request is out; a different
    // count afterwards means the reply belongs to a school no longer shown.
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    bool loaded = false;
    try {
        const Json reply = co_await AccountingService::instance().getDebtorsDashboard();
        // alive is tested first because schoolForgets() is a member call and needs a living
        // controller. Returning here also leaves isLoading untouched.
        if (!alive || forgets != schoolForgets())
            co_return false;
        const Json &data = AccountingReplies::at(reply, "data");
        // A successful reply whose "data" is absent or null changes nothing and gives false,
        // without a log line.
        if (AccountingReplies::succeeded(reply) && !data.is_null()) {
            dashboardData.set(AccountingReplies::map(data));
            loaded = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingDebtorsController: Error loading debtors dashboard: ") +
                      AccountingReplies::errorText(e));
    }
    if (alive && forgets == schoolForgets())
        isLoading.set(false);
    co_return loaded;
}

QCoro::Task<bool> AccountingDebtorsController::loadAgeAnalysis(QString asAtDate, Json gradeFilter,
                                                               std::optional<Money> minBalance) {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    // With filters A and then B asked for, A's late reply fails isNewest: it sets no rows, returns
    // false and leaves isLoading up for B.
    const quint64 call = m_ageAnalysisCalls.next();
    isLoading.set(true);
    bool loaded = false;
    try {
        const Json reply =
            co_await AccountingService::instance().getAgeAnalysis(asAtDate, std::move(gradeFilter), minBalance);
        if (!alive || forgets != schoolForgets() || !m_ageAnalysisCalls.isNewest(call))
            co_return false; // gone, the school was left, or newer filters were asked for
        const Json &data = AccountingReplies::at(reply, "data");
        if (AccountingReplies::succeeded(reply) && !data.is_null()) {
            // The reply answers these filters: a part it lacks has none, or the debtors and totals
            // of the last filters would show under the new ones. Both read before either is set.
            const Json &debtors = AccountingReplies::at(data, "debtors");
            const Json &totals = AccountingReplies::at(data, "totals");
            Json rows = debtors.is_null() ? Json::array() : AccountingReplies::rows(debtors);
            // A "data" of {"debtors": []} gives no rows, empty totals and true; "totals" sent as a
            // list raises here, so both fields keep their old values.
            Json sums = totals.is_null() ? Json::object() : AccountingReplies::map(totals);
            ageAnalysis.set(std::move(rows));
            ageTotals.set(std::move(sums));
            loaded = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("AccountingDebtorsController: Error loading age analysis: ") +
                      AccountingReplies::errorText(e));
    }
    if (alive && forgets == schoolForgets() && m_ageAnalysisCalls.isNewest(call))
        isLoading.set(false);
    co_return loaded;
}
