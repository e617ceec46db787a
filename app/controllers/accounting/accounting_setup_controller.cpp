#include "controllers/accounting/accounting_setup_controller.h"

#include <QPointer>

#include "controllers/accounting/accounting_replies.h"
#include "core/clock.h"
#include "core/console.h"
#include "services/accounting/accounting_service.h"
#include "utils/type_util.h"

namespace accounting_setup_controller_detail {
// A value's text form, or none when it is null or its text is empty.
std::optional<QString> nonEmptyText(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    const QString t = TypeUtil::textForm(v);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<qint64> intOfText(const Json &v) {
    bool ok = false;
    const qint64 n = TypeUtil::textForm(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
} // namespace accounting_setup_controller_detail

AccountingSetupController::AccountingSetupController() : currentFinancialYear(Clock::now().date().year()) {}

QCoro::Task<bool> AccountingSetupController::checkSetupStatus() {
    QPointer alive(this);
    const bool known = co_await loadSetupStatus();
    if (!alive)
        co_return false;
    co_return known;
}

QCoro::Task<bool> AccountingSetupController::loadSetupStatus() {
    QPointer alive(this);
    isLoading.set(true);
    bool known = false;
    const std::optional<Json> reply = co_await AccountingService::instance().readSetupStatus();
    if (!alive)
        co_return false;
    if (reply) {
        try {
            known = applyStatus(*reply);
        } catch (const std::exception &e) {
            known = true; // the completion flag was read before the bad step number
            Console::line(QStringLiteral("AccountingSetupController: Error loading setup status: ") +
                          AccountingReplies::errorText(e));
        }
    }
    isLoading.set(false);
    co_return known;
}

bool AccountingSetupController::applyStatus(const Json &reply) {
    using accounting_setup_controller_detail::intOfText;
    using accounting_setup_controller_detail::nonEmptyText;
    if (!AccountingReplies::succeeded(reply))
        return false;
    const Json &inner = AccountingReplies::at(reply, "data");
    const Json &data = inner.is_null() ? reply : inner;
    const Json &completed = AccountingReplies::at(data, "setup_completed");
    setupCompleted.set(completed.is_boolean() && completed.get<bool>());
    const Json &step = AccountingReplies::at(data, "setup_step_completed");
    if (step.is_null())
        setupStepCompleted.set(0);
    else if (step.is_number_integer())
        setupStepCompleted.set(step.get<qint64>());
    else
        throw std::runtime_error("setup_step_completed is not an integer");
    const Json &vat = AccountingReplies::at(data, "vat_registered");
    if (!vat.is_null())
        vatRegistered.set((vat.is_boolean() && vat.get<bool>()) || (vat.is_number_integer() && vat.get<qint64>() == 1));
    const Json &vatNumber = AccountingReplies::at(data, "vat_number");
    if (!vatNumber.is_null())
        vatRegNumber.set(TypeUtil::textForm(vatNumber));
    if (auto t = nonEmptyText(AccountingReplies::at(data, "company_registration")))
        companyRegNumber.set(*t);
    else if (auto t2 = nonEmptyText(AccountingReplies::at(data, "company_reg_number")))
        companyRegNumber.set(*t2);
    if (auto t = nonEmptyText(AccountingReplies::at(data, "physical_address")))
        schoolAddress.set(*t);
    if (auto t = nonEmptyText(AccountingReplies::at(data, "invoice_footer")))
        invoiceFooterNote.set(*t);
    const Json &month = AccountingReplies::at(data, "financial_year_start_month");
    if (!month.is_null())
        financialYearStartMonth.set(intOfText(month).value_or(1));
    const Json &year = AccountingReplies::at(data, "current_financial_year");
    if (!year.is_null())
        currentFinancialYear.set(intOfText(year).value_or(Clock::now().date().year()));
    return true;
}
