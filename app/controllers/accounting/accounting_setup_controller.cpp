/*
 * Holds the accounting setup fields in memory, fills them from the backend's status reply and
 * sends them back one step at a time. A status load passes through applyStatus into readSettings,
 * which records in m_readBack the steps the reply had values for. User edits go into m_edited and
 * m_unsaved, and saveStep builds its payload with _getStepData and moves those marks on once the
 * backend accepts it. Each backend call takes the schoolForgets() count first and compares it
 * after the wait, so a reply that arrives after the school was left changes no field. The bank
 * account list needs more care, because accounts not yet stored carry no id and a save of step 4
 * must be followed by a fresh read.
 */
#include "controllers/accounting/accounting_setup_controller.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <vector>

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

// A whole number, as an integer, its text, or a real or decimal text without a fraction (45.0,
// "45.00", as decimal columns come); none for anything else. Left unread, a setting the reply held
// would be saved back as its default when its step is passed through.
std::optional<qint64> intOfText(const Json &v) {
    bool ok = false;
    // The text form is tried first, so an integer is taken without passing through a double, where
    // large values lose digits.
    const qint64 n = TypeUtil::textForm(v).trimmed().toLongLong(&ok);
    if (ok)
        return n;
    // A boolean is neither a count nor a year, so it stops here and never reaches parseDouble.
    if (v.is_boolean())
        return std::nullopt;
    // Text such as "45.00" fails the integer reading above and arrives here as 45.0, which gives
    // 45, while 45.5 differs from its truncation and gives none. NaN is unequal to itself and is
    // dropped by the same test. The bound is 2 to the power 53: from there on a double no longer
    // tells neighbouring whole numbers apart, and infinity is stopped by it too.
    const std::optional<double> d = TypeUtil::parseDouble(v);
    if (!d || std::trunc(*d) != *d || std::fabs(*d) >= 9007199254740992.0)
        return std::nullopt;
    return qint64(*d);
}

// A number, or its text; "NaN" and "inf" are none (kept, the rate would be sent back as null).
std::optional<double> realOfText(const Json &v) { return TypeUtil::parseDouble(v); }

// true, 1 and "1" are set; anything else is not.
bool flagOf(const Json &v) {
    // Integer 1 counts but the real 1.0 does not, and neither does the text "true". Text is
    // trimmed first, so " 1 " is set.
    return (v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<qint64>() == 1) ||
           (v.is_string() && jsonString(v).trimmed() == QLatin1String("1"));
}

// A list of maps, sent as a list or as the JSON text of one; none otherwise. Items that are not
// maps are left out.
std::optional<Json> mapList(const Json &v) {
    Json list = v;
    if (v.is_string()) {
        const auto parsed = tryParseJson(jsonString(v).toUtf8());
        // Text that does not parse gives none, which is not the same as an empty list:
        // readSettings keeps its field on none, but the text "[]" empties it.
        if (!parsed)
            return std::nullopt;
        list = *parsed;
    }
    if (!list.is_array())
        return std::nullopt;
    Json out = Json::array();
    // A list [3, {"id": 5}] comes out as [{"id": 5}], so code reading the stored lists mostly
    // meets maps.
    for (const Json &item : list)
        if (item.is_object())
            out.push_back(item);
    return out;
}

// The keys each step saves, in its data object's order (index 0 is step 1).
const std::vector<std::vector<const char *>> &stepKeys() {
    // These names must match the ones _getStepData writes for the same step. A key missing here
    // would not mark its step as read back when it is the only one the reply carries. Step 12 has
    // no entry, since it holds no settings.
    static const std::vector<std::vector<const char *>> keys = {
        {"vat_registered", "vat_number", "company_reg_number", "company_registration", "physical_address", "invoice_footer"},
        {"financial_year_start_month", "current_financial_year", "current_period"},
        {"use_school_template"},
        {"bank_accounts"},
        {"fee_categories"},
        {"fee_structures"},
        {"invoice_prefix", "statement_prefix", "payment_terms_days", "reminder_days_before_due", "auto_generate_invoices",
         "include_school_logo"},
        {"payment_gateway_type", "netcash_merchant_id", "netcash_api_key", "netcash_secret_key"},
        {"default_vat_rate"},
        {"full_exemption_threshold", "partial_exemption_threshold", "invoice_retention_years", "payment_retention_years",
         "audit_log_retention_years"},
        {"opening_balance_option", "imported_balances"},
    };
    return keys;
}

Json category(const char *name, const char *icon, const char *color, bool enabled) {
    return Json{{"name", name}, {"icon", icon}, {"color", color}, {"enabled", enabled}};
}
} // namespace accounting_setup_controller_detail

// The header's initial 0 for the year is replaced here, so a new school starts at the current
// calendar year until a reply or the user says otherwise.
AccountingSetupController::AccountingSetupController() : currentFinancialYear(Clock::now().date().year()) {}

void AccountingSetupController::onInit() { _initDefaultFeeCategories(); }

void AccountingSetupController::resetState() {
    using S = AccountingSetupController;
    // The defaults come from a newly built controller, so they are written once, in the header and
    // the constructor, and the year is that of the reset. A field added to the class must also be
    // named in this list, or one school's value would stay on screen for the next.
    const S fresh;
    restoreFields(*this, fresh, &S::isLoading, &S::setupCompleted, &S::setupStepCompleted, &S::vatRegistered,
                  &S::vatRegNumber, &S::companyRegNumber, &S::schoolAddress, &S::invoiceFooterNote,
                  &S::financialYearStartMonth, &S::currentFinancialYear, &S::currentPeriod, &S::useSchoolTemplate,
                  &S::chartOfAccounts, &S::chartOfAccountsRead, &S::chartOfAccountsFailed, &S::templateAccounts, &S::setupBankAccounts, &S::setupFeeStructures,
                  &S::invoiceNoPrefix, &S::statementNoPrefix, &S::termsDays, &S::reminderLeadDays,
                  &S::autoGenerateInvoices, &S::includeSchoolLogo, &S::gatewayMode, &S::gatewayMerchantId,
                  &S::gatewayApiKey, &S::gatewaySecretKey, &S::vatRatePercent, &S::fullExemptionThreshold,
                  &S::partialExemptionThreshold, &S::invoiceRetentionYears, &S::paymentRetentionYears,
                  &S::auditLogRetentionYears, &S::openingBalanceOption, &S::openingBalanceRows,
                  &S::bankAccountsLoadFailed, &S::templateLoadFailed, &S::templateApplied);
    _initDefaultFeeCategories(); // what onInit gave it
    // With the three sets empty, stepHasValues answers false for every step until the new school's
    // status is read or the user edits something. m_bankListsTaken keeps counting, as it is only
    // ever compared with an earlier value of itself.
    m_readBack.clear();
    m_edited.clear();
    m_unsaved.clear();
}

void AccountingSetupController::_initDefaultFeeCategories() {
    using accounting_setup_controller_detail::category;
    Json list = Json::array();
    list.push_back(category("School Fees", "school", "blue", true));
    list.push_back(category("Transport", "bus", "green", true));
    list.push_back(category("Stationery", "open book", "orange", true));
    list.push_back(category("Extra-curricular", "football", "purple", true));
    list.push_back(category("Uniform", "clothes hanger", "teal", false));
    list.push_back(category("Technology", "computer", "indigo", false));
    // Replaces the whole list, so calling this again drops any categories read back or changed
    // since.
    setupFeeCategories.set(std::move(list));
}

QCoro::Task<bool> AccountingSetupController::checkSetupStatus() {
    // The controller can be destroyed while a coroutine waits. The QPointer turns null then, and
    // no member may be touched after a co_await until it has been checked.
    QPointer alive(this);
    const bool known = co_await loadSetupStatus();
    if (!alive)
        co_return false;
    co_return known;
}

QCoro::Task<bool> AccountingSetupController::loadSetupStatus() {
    QPointer alive(this);
    // Taken before the wait: a different count afterwards means the school was left in between.
    // The early return then leaves isLoading alone, because resetState has already put it back and
    // a load for the next school may have set it again.
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    bool known = false;
    const std::optional<Json> reply = co_await AccountingService::instance().readSetupStatus();
    if (!alive || forgets != schoolForgets())
        co_return false; // gone, or the school was left meanwhile: the reply is not this school's
    // Without a reply nothing is applied, the fields keep their values and the answer is false.
    if (reply) {
        try {
            known = applyStatus(*reply);
            if (known)
                m_unsaved.clear(); // a fresh read: edits a closed wizard left behind are not this run's to save
        } catch (const std::exception &e) {
            // Half read is not loaded: the wizard's saves would send defaults over the school's
            // stored steps.
            known = false;
            // Fields set before the exception keep their new values, so callers must go by the
            // returned false and not by what the fields show.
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
    // A refused reply is turned away before any field is set, so it cannot pass for a school with
    // no setup.
    if (!AccountingReplies::succeeded(reply))
        return false;
    const Json &inner = AccountingReplies::at(reply, "data");
    const Json &data = inner.is_null() ? reply : inner;
    // The backend may send the flag as true, 1 or "1": all of them mean done.
    setupCompleted.set(TypeUtil::toBool(AccountingReplies::at(data, "setup_completed")));
    // An absent step means none was saved, so 0. Integer 3 and the text "3" both give 3, while
    // true, the real 2.5 or the text "abc" raises. Raising stops the read before readSettings, so
    // no step is marked as read back from a reply that cannot be understood.
    const Json &step = AccountingReplies::at(data, "setup_step_completed");
    if (step.is_null())
        setupStepCompleted.set(0);
    else if (step.is_number_integer())
        setupStepCompleted.set(step.get<qint64>());
    else if (const auto n = step.is_string() ? intOfText(step) : std::nullopt)
        setupStepCompleted.set(*n); // a number sent as text ("3")
    else
        throw std::runtime_error("setup_step_completed is not an integer");
    const Json &vat = AccountingReplies::at(data, "vat_registered");
    if (!vat.is_null())
        vatRegistered.set(accounting_setup_controller_detail::flagOf(vat));
    // Unlike the texts below, an empty VAT number is taken over too; only null leaves the field as
    // it was.
    const Json &vatNumber = AccountingReplies::at(data, "vat_number");
    if (!vatNumber.is_null())
        vatRegNumber.set(TypeUtil::textForm(vatNumber));
    // Step 1 saves the number under both keys, and either may come back. company_registration wins
    // when it has text, then company_reg_number; when both are empty the field keeps its value.
    if (auto t = nonEmptyText(AccountingReplies::at(data, "company_registration")))
        companyRegNumber.set(*t);
    else if (auto t2 = nonEmptyText(AccountingReplies::at(data, "company_reg_number")))
        companyRegNumber.set(*t2);
    if (auto t = nonEmptyText(AccountingReplies::at(data, "physical_address")))
        schoolAddress.set(*t);
    if (auto t = nonEmptyText(AccountingReplies::at(data, "invoice_footer")))
        invoiceFooterNote.set(*t);
    // An absent month leaves the field alone, while one that is present but not a whole number
    // falls back to 1. The year below works the same way, with the current calendar year as its
    // fallback.
    const Json &month = AccountingReplies::at(data, "financial_year_start_month");
    if (!month.is_null())
        financialYearStartMonth.set(intOfText(month).value_or(1));
    const Json &year = AccountingReplies::at(data, "current_financial_year");
    if (!year.is_null())
        currentFinancialYear.set(intOfText(year).value_or(Clock::now().date().year()));
    // Comes last, after the line that can raise, because this call is what marks steps as holding
    // the school's values.
    readSettings(data);
    return true;
}

// The settings of steps 2 to 11 the reply carries, under the keys the steps save them with. A
// value of the wrong kind leaves its field as it was.
void AccountingSetupController::readSettings(const Json &data) {
    namespace d = accounting_setup_controller_detail;
    // One key with a value is enough to mark its step. "bank_accounts" sits at index 3, so it
    // marks step 4; a reply with only nulls for a step leaves that step unmarked and its defaults
    // unsent.
    const auto &keys = d::stepKeys();
    for (int i = 0; i < int(keys.size()); ++i)
        for (const char *key : keys[size_t(i)])
            if (!AccountingReplies::at(data, key).is_null())
                m_readBack.insert(i + 1);
    // The return type is spelled out so that the lambda hands back a reference; with plain
    // deduction it would copy the whole value, lists included, on each call.
    const auto at = [&](const char *key) -> const Json & { return AccountingReplies::at(data, key); };
    const auto readInt = [&](const char *key, Rx<qint64> &field) {
        if (auto n = d::intOfText(at(key)); n && !at(key).is_null())
            field.set(*n);
    };
    const auto readText = [&](const char *key, Rx<QString> &field) {
        if (!at(key).is_null())
            field.set(TypeUtil::textForm(at(key)));
    };
    const auto readFlag = [&](const char *key, Rx<bool> &field) {
        if (!at(key).is_null())
            field.set(d::flagOf(at(key)));
    };
    // Needs no null test of its own, since mapList gives none for anything that is not a list. An
    // empty list is a value and does replace the field.
    const auto readList = [&](const char *key, Rx<Json> &field) {
        if (auto list = d::mapList(at(key)))
            field.set(std::move(*list));
    };
    readInt("current_period", currentPeriod);
    readFlag("use_school_template", useSchoolTemplate);
    readList("bank_accounts", setupBankAccounts);
    // The stored list takes the place of the default categories as a whole; the two are not
    // merged.
    readList("fee_categories", setupFeeCategories);
    readList("fee_structures", setupFeeStructures);
    readText("invoice_prefix", invoiceNoPrefix);
    readText("statement_prefix", statementNoPrefix);
    readInt("payment_terms_days", termsDays);
    readInt("reminder_days_before_due", reminderLeadDays);
    readFlag("auto_generate_invoices", autoGenerateInvoices);
    readFlag("include_school_logo", includeSchoolLogo);
    readText("payment_gateway_type", gatewayMode);
    readText("netcash_merchant_id", gatewayMerchantId);
    readText("netcash_api_key", gatewayApiKey);
    readText("netcash_secret_key", gatewaySecretKey);
    if (auto rate = d::realOfText(at("default_vat_rate")); rate && !at("default_vat_rate").is_null())
        vatRatePercent.set(*rate);
    readInt("full_exemption_threshold", fullExemptionThreshold);
    readInt("partial_exemption_threshold", partialExemptionThreshold);
    readInt("invoice_retention_years", invoiceRetentionYears);
    readInt("payment_retention_years", paymentRetentionYears);
    readInt("audit_log_retention_years", auditLogRetentionYears);
    readText("opening_balance_option", openingBalanceOption);
    readList("imported_balances", openingBalanceRows);
}

// Reads the fields and changes nothing. The keys used here are the ones applyStatus and
// readSettings look for, so a renamed key must change in stepKeys and in the reader as well, or
// the saved value would not come back.
Json AccountingSetupController::_getStepData(int step) const {
    Json d = Json::object();
    switch (step) {
    case 1:
        d["vat_registered"] = vatRegistered.get();
        d["vat_number"] = vatRegNumber.get();
        // The same field goes out under two names; applyStatus accepts either one when reading.
        d["company_reg_number"] = companyRegNumber.get();
        d["company_registration"] = companyRegNumber.get();
        d["physical_address"] = schoolAddress.get();
        d["invoice_footer"] = invoiceFooterNote.get();
        break;
    case 2:
        d["financial_year_start_month"] = financialYearStartMonth.get();
        d["current_financial_year"] = currentFinancialYear.get();
        d["current_period"] = currentPeriod.get();
        break;
    case 3:
        d["use_school_template"] = useSchoolTemplate.get();
        break;
    case 4:
        d["bank_accounts"] = setupBankAccounts.get();
        break;
    case 5:
        d["fee_categories"] = setupFeeCategories.get();
        break;
    case 6:
        d["fee_structures"] = setupFeeStructures.get();
        break;
    case 7:
        d["invoice_prefix"] = invoiceNoPrefix.get();
        d["statement_prefix"] = statementNoPrefix.get();
        d["payment_terms_days"] = termsDays.get();
        d["reminder_days_before_due"] = reminderLeadDays.get();
        d["auto_generate_invoices"] = autoGenerateInvoices.get();
        d["include_school_logo"] = includeSchoolLogo.get();
        break;
    case 8:
        d["payment_gateway_type"] = gatewayMode.get();
        d["netcash_merchant_id"] = gatewayMerchantId.get();
        d["netcash_api_key"] = gatewayApiKey.get();
        d["netcash_secret_key"] = gatewaySecretKey.get();
        break;
    case 9:
        d["default_vat_rate"] = vatRatePercent.get();
        break;
    case 10:
        d["full_exemption_threshold"] = fullExemptionThreshold.get();
        d["partial_exemption_threshold"] = partialExemptionThreshold.get();
        d["invoice_retention_years"] = invoiceRetentionYears.get();
        d["payment_retention_years"] = paymentRetentionYears.get();
        d["audit_log_retention_years"] = auditLogRetentionYears.get();
        break;
    case 11: {
        // With no rows the option is sent as "skip" even if the field says "csv". With rows and
        // the field still at "skip", "manual" is sent, so entries never go out labelled as
        // skipped. With rows and "csv", "csv" goes out unchanged.
        const Json &rows = openingBalanceRows.get();
        const QString option = openingBalanceOption.get();
        // The method used to add the entries; "skip" while there are none.
        d["opening_balance_option"] =
            rows.empty() ? QStringLiteral("skip") : (option == QLatin1String("skip") ? QStringLiteral("manual") : option);
        d["imported_balances"] = rows;
        break;
    }
    // The last step has no fields of its own and only tells the backend that the wizard was gone
    // through.
    case 12:
        d["complete"] = true;
        break;
    default:
        break;
    }
    return d;
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingSetupController::saveStep(int step) {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    AccountingReplies::WriteAnswer answer;
    try {
        // Built inside the try and before the wait, so the request carries the values as they were
        // when the save began.
        Json data = _getStepData(step);
        const Json reply = co_await AccountingService::instance().saveSetupStep(std::move(data), step);
        if (!alive)
            co_return AccountingReplies::WriteAnswer{};
        // Set before the school is compared, so the caller still learns that the save succeeded
        // even when no field here may follow it.
        answer.ok = AccountingReplies::succeeded(reply);
        if (forgets != schoolForgets())
            co_return answer; // saved for the school left meanwhile: nothing here moves
        if (answer.ok) {
            // Only ever raised: saving step 2 again after step 5 leaves it at 5, so going back in
            // the wizard loses no progress.
            if (setupStepCompleted.get() < step)
                setupStepCompleted.set(step);
            m_readBack.insert(step); // stored now: later saves of it are no longer defaults
            m_unsaved.remove(step);
        }
    } catch (const std::exception &e) {
        // With the controller gone, the answer holds only whether the request may have reached the
        // backend; logging and the reasons are left out.
        if (!alive)
            co_return AccountingReplies::WriteAnswer{false, AccountingReplies::outcomeUnknown(e)};
        Console::line(QStringLiteral("AccountingSetupController: Error saving step ") + QString::number(step) +
                      QStringLiteral(": ") + AccountingReplies::errorText(e));
        // An unknown outcome is kept apart from a refusal because the step may have been stored.
        // In both cases the step stays in m_unsaved.
        answer.outcomeUnknown = AccountingReplies::outcomeUnknown(e);
        answer.reason = AccountingReplies::reasonOf(e);
        answer.reasonShown = AccountingReplies::reasonShown(e);
        if (forgets != schoolForgets())
            co_return answer;
    }
    // An unknown outcome counts here as well, since the accounts may exist by now and sending them
    // again could double them. After a plain refusal the list stays untouched, so the user's new
    // accounts are still there for another try.
    if (step == 4 && (answer.ok || answer.outcomeUnknown)) {
        co_await takeSavedBankAccounts();
        if (!alive)
            co_return answer;
    }
    // If the school was left, the flag belongs to the next school's work and must not be cleared
    // from here.
    if (forgets == schoolForgets())
        isLoading.set(false);
    co_return answer;
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingSetupController::completeSetup() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    AccountingReplies::WriteAnswer answer;
    try {
        const Json reply = co_await AccountingService::instance().completeSetup();
        if (!alive)
            co_return AccountingReplies::WriteAnswer{};
        answer.ok = AccountingReplies::succeeded(reply);
        if (forgets != schoolForgets())
            co_return answer; // completed for the school left meanwhile
        // Only a confirmed completion sets the flag. After an unknown outcome it stays as it was,
        // and a status load can settle it.
        if (answer.ok)
            setupCompleted.set(true);
    } catch (const std::exception &e) {
        if (!alive)
            co_return AccountingReplies::WriteAnswer{false, AccountingReplies::outcomeUnknown(e)};
        Console::line(QStringLiteral("AccountingSetupController: Error completing setup: ") + AccountingReplies::errorText(e));
        answer.outcomeUnknown = AccountingReplies::outcomeUnknown(e);
        answer.reason = AccountingReplies::reasonOf(e);
        answer.reasonShown = AccountingReplies::reasonShown(e);
    }
    if (forgets == schoolForgets())
        isLoading.set(false);
    co_return answer;
}

QCoro::Task<> AccountingSetupController::loadChartTemplate() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    try {
        const Json list = co_await AccountingService::instance().getChartTemplate();
        if (!alive || forgets != schoolForgets())
            co_return;
        // The rows and the cleared failure mark are set only on success; a failed load sets the
        // mark and leaves the earlier rows in place.
        templateAccounts.set(AccountingReplies::rows(list));
        templateLoadFailed.set(false);
    } catch (const std::exception &e) {
        if (!alive || forgets != schoolForgets())
            co_return;
        Console::line(QStringLiteral("AccountingSetupController: Error loading chart template: ") + AccountingReplies::errorText(e));
        templateLoadFailed.set(true);
    }
    isLoading.set(false);
}

QCoro::Task<> AccountingSetupController::loadChartOfAccounts() {
    // This read leaves isLoading alone, unlike the other loads, and reports through its own two
    // flags.
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    try {
        const Json list = co_await AccountingService::instance().getChartOfAccounts();
        if (!alive || forgets != schoolForgets())
            co_return; // gone, or the school was left meanwhile: the chart is not this school's
        // The list is set before the read flag, so code that sees the flag finds the chart already
        // there. A failed read does not take chartOfAccountsRead back: after one good and one
        // failed read both flags are true, and the list is the older one.
        chartOfAccounts.set(AccountingReplies::rows(list));
        chartOfAccountsFailed.set(false);
        chartOfAccountsRead.set(true);
    } catch (const std::exception &e) {
        if (!alive || forgets != schoolForgets())
            co_return;
        Console::line(QStringLiteral("AccountingSetupController: Error loading chart of accounts: ") + AccountingReplies::errorText(e));
        chartOfAccountsFailed.set(true);
    }
}

QCoro::Task<AccountingReplies::WriteAnswer> AccountingSetupController::applyChartTemplate() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    AccountingReplies::WriteAnswer answer;
    try {
        const Json reply = co_await AccountingService::instance().applyChartTemplate();
        if (!alive)
            co_return AccountingReplies::WriteAnswer{};
        // Kept for the caller even when the school was left; templateApplied is set further down,
        // and only if it is still the same school.
        answer.ok = AccountingReplies::succeeded(reply);
        if (forgets != schoolForgets())
            co_return answer; // applied for the school left meanwhile
    } catch (const std::exception &e) {
        if (!alive)
            co_return AccountingReplies::WriteAnswer{false, AccountingReplies::outcomeUnknown(e)};
        Console::line(QStringLiteral("AccountingSetupController: Error applying chart template: ") + AccountingReplies::errorText(e));
        answer.outcomeUnknown = AccountingReplies::outcomeUnknown(e);
        answer.reason = AccountingReplies::reasonOf(e);
        answer.reasonShown = AccountingReplies::reasonShown(e);
    }
    if (forgets == schoolForgets()) {
        if (answer.ok) {
            templateApplied.set(true);
            // Applying the template counts as an edit of step 3, so stepHasValues(3) is true and
            // unsavedSteps lists it. The template choice is then saved with the step even if the
            // user changed nothing else on it.
            markStepEdited(3);
        }
        isLoading.set(false);
    }
    co_return answer;
}

// Serves both the step's own display and the read after a save. The failure is reported only
// through bankAccountsLoadFailed, as nothing is returned or raised to the caller.
QCoro::Task<> AccountingSetupController::loadBankAccounts(bool keepUnsaved) {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    isLoading.set(true);
    try {
        const Json list = co_await AccountingService::instance().getBankAccounts();
        if (!alive || forgets != schoolForgets())
            co_return;
        // Only a list the backend gave gets here (a failed or refused load raises): the school's own.
        Json rows = AccountingReplies::rows(list);
        // The current list is read after the wait, so an account added while the load ran is kept
        // too. With stored accounts 5 and 6 from the backend and a list here of 5 and a new one
        // without id, the result is 5, 6 and the new one. Accounts that have an id come from the
        // backend's list alone.
        if (keepUnsaved)
            for (const Json &a : setupBankAccounts.get())
                if (a.is_object() && AccountingReplies::at(a, "id").is_null())
                    rows.push_back(a);
        setupBankAccounts.set(std::move(rows));
        // An empty list from the backend also marks step 4, because "no accounts" is then the
        // school's real state and not a default.
        m_readBack.insert(4);
        // loadBankAccounts returns no result, so this count is how takeSavedBankAccounts tells a
        // list that arrived from a load that failed.
        ++m_bankListsTaken;
        bankAccountsLoadFailed.set(false);
    } catch (const std::exception &e) {
        if (!alive || forgets != schoolForgets())
            co_return;
        Console::line(QStringLiteral("AccountingSetupController: Error loading bank accounts: ") + AccountingReplies::errorText(e));
        bankAccountsLoadFailed.set(true);
    }
    isLoading.set(false);
}

// The accounts just added have no id until the backend's list gives them one; sent again as they
// are, each would be created a second time. Without that list they leave this one (the step's
// own load brings them back with their ids).
QCoro::Task<> AccountingSetupController::takeSavedBankAccounts() {
    QPointer alive(this);
    const quint64 forgets = schoolForgets();
    // Must be read before the load starts, as a list taken during it shows up as a difference from
    // this value.
    const quint64 taken = m_bankListsTaken;
    // Called without keepUnsaved: the accounts without id were just sent, and keeping them beside
    // their stored copies would show and later send them twice.
    co_await loadBankAccounts();
    if (!alive || forgets != schoolForgets() || taken != m_bankListsTaken)
        co_return; // the backend's list now stands, or the school was left
    // Reached only when no list came. A list of account 5 and a new one without id is cut to
    // account 5, so a repeated save cannot create the new one again.
    setupBankAccounts.mutate([](Json &list) {
        Json kept = Json::array();
        for (const Json &a : list)
            if (a.is_object() && !AccountingReplies::at(a, "id").is_null())
                kept.push_back(a);
        list = std::move(kept);
    });
}

void AccountingSetupController::addBankAccount(const Json &record) {
    using accounting_setup_controller_detail::flagOf;
    // One account is the default for payments: one added as primary takes the mark from the
    // others, or the step would send two primary accounts.
    const bool primary = record.is_object() && flagOf(record.value("is_primary", Json()));
    setupBankAccounts.mutate([&](Json &list) {
        // Runs before the new record is appended, so the record keeps its own mark. An older
        // account marked true, 1 or "1" gets 0, while accounts without the mark are left exactly
        // as they are.
        if (primary)
            for (Json &a : list)
                if (a.is_object() && flagOf(a.value("is_primary", Json())))
                    a["is_primary"] = 0;
        list.push_back(record);
    });
    // Makes step 4 count as holding the user's values and as still to be saved.
    markStepEdited(4);
}

void AccountingSetupController::markStepEdited(int step) {
    // The two marks end at different times: m_unsaved loses the step on a confirmed save or a
    // fresh status read, while m_edited keeps it until resetState.
    m_edited.insert(step);
    m_unsaved.insert(step);
}

QList<int> AccountingSetupController::unsavedSteps() const {
    // QSet has no fixed order, so the steps are sorted: 7, 2 and 4 come out as 2, 4, 7.
    QList<int> out(m_unsaved.begin(), m_unsaved.end());
    std::sort(out.begin(), out.end());
    return out;
}

bool AccountingSetupController::stepHasValues(int step) const {
    // m_readBack is filled by the status reply, by a confirmed save and, for step 4, by a bank
    // account load. A step in neither set holds only defaults.
    return m_readBack.contains(step) || m_edited.contains(step);
}
