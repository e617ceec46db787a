#pragma once
// The debtors dashboard and the age analysis, as observable reply maps. Loads keep the previous
// data on failure and never raise.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/accounting/shared_controller.h"
#include "core/json.h"
#include "core/rx.h"
#include "utils/money/money.h"

class AccountingDebtorsController : public AccountingSharedController {
    Q_OBJECT
public:
    Rx<bool> isLoading{false};
    Rx<Json> dashboardData{Json::object()};
    Rx<Json> ageAnalysis{Json::array()};
    Rx<Json> ageTotals{Json::object()};

    // "data" into dashboardData when the reply succeeds.
    // True when this call's figures were taken; false when it failed (they are left as they were).
    QCoro::Task<bool> loadDebtorsDashboard();
    // "data"."debtors" into ageAnalysis and "data"."totals" into ageTotals, from the
    // newest call's reply only (a part the reply lacks is emptied). True when this call's reply was
    // taken; a failed or superseded call keeps the rows shown before.
    QCoro::Task<bool> loadAgeAnalysis(QString asAtDate, Json gradeFilter = Json(), std::optional<Money> minBalance = std::nullopt);

protected:
    void resetState() override;

private:
    NewestCall m_ageAnalysisCalls; // only the newest filters' reply is shown
};
