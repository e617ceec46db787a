#include "services/accounting/accounting_service.h"

#include <variant>

#include "core/console.h"
#include "services/fees/fees_wire.h"
#include "utils/formatters.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"

namespace accounting_service_detail {
const QString &invalidFormat() {
    static const QString t = QStringLiteral("Invalid response format");
    return t;
}

// Both keys are present so a caller can read the rows and the count without testing for them
// first.
Json emptyTransactions() {
    Json out = Json::object();
    out["transactions"] = Json::array();
    out["total"] = 0;
    return out;
}

// The checks run from the reply's kind to its content: no backend reply, then missing data, then a
// refusal, then the form the Shape asks for. The QString alternative is the error message, so a
// text reply must never be returned as a bare QString here.
std::variant<Json, QString> outcome(const Op &op, GatewayReply &reply) {
    using K = GatewayReply::Kind;
    // The default message; the branches that find a reply of the wrong form use invalidFormat()
    // instead.
    const QString failure = QString::fromLatin1(op.failure);
    // A queued answer never stands for a backend reply (accounting writes are refused offline).
    if (reply.kind == K::Failed || reply.kind == K::Queued)
        return failure;
    // A refusal does not end here for each shape: Map turns it into "Invalid response format" and
    // BankAccounts tests it in its own case, so a new Shape must decide for itself.
    const bool refused = reply.kind == K::Refused;
    // A map with neither "success" nor the data ({"error": ...} at status 200) is no answer: its
    // stand-in would read as no rows.
    if (reply.valueMissing)
        return failure;
    // A reference, so the moves below empty the caller's reply. On the paths that return a message
    // nothing has been moved yet.
    Json &value = reply.value;
    // A refused list is not the school's list: an empty stand-in would read as "no accounts",
    // "no entries" or "no lines".
    if (refused && (op.shape == Shape::List || op.shape == Shape::Transactions))
        return failure;
    switch (op.shape) {
    case Shape::Map:
        // The whole reply is the map: one without "success" ({"error": ...}) is no report and no
        // write done.
        if (!refused && value.is_object() && (reply.kind == K::Confirmed || value.contains("success")))
            return std::move(value);
        // A refused write also ends here, so its message is the format one; the backend's own
        // words still reach the page, because run() adds them as the reason.
        return invalidFormat();
    case Shape::List:
        if (value.is_array())
            return std::move(value);
        // No data is none; data of another kind (a map, a text) is no word that there are none.
        if (value.is_null())
            return Json::array();
        return invalidFormat();
    case Shape::Transactions:
        // The map passes as it is: "transactions" and "total" are not checked, so a map without
        // them reaches the caller without them.
        if (value.is_object())
            return std::move(value);
        // Reached by a reply that is not a map, such as a bare list or null; a refusal has already
        // returned above.
        return emptyTransactions();
    case Shape::BankAccounts: {
        // A refused list is not the school's list: an empty stand-in would read as "no accounts".
        if (refused)
            return failure;
        // The reply arrives whole for this shape, so "data" is looked up here. {"success": true}
        // gives [], {"data": null} gives [], {"data": [a, b]} gives [a, b], and {"data": {}}
        // raises the format error.
        if (value.is_object()) {
            const auto it = value.find("data");
            if (it == value.end() || it->is_null())
                return Json::array();
            if (!it->is_array())
                return invalidFormat();
            return std::move(*it);
        }
        if (value.is_array())
            return std::move(value);
        // Neither a map nor a list, for example null: taken as no accounts.
        return Json::array();
    }
    }
    // No listed Shape gets here, since each case returns; it covers a value outside the enum.
    return invalidFormat();
}

// Sends one operation as a POST and returns its result, or raises AccountingException.
QCoro::Task<Json> run(Op op, Json params) {
    // Op and params are taken by value because they must live in the coroutine's frame: the
    // methods below pass temporaries and return the task without awaiting it. The char pointers in
    // Op are not copied deeply, so they must point to text that outlives the call, as literals do.
    CallOptions o;
    // The gateway is asked to accept a value of any kind, since outcome() does the check of its
    // form.
    o.kind = ValueKind::Any;
    o.method = HttpMethod::Post;
    // List keeps the default mapping key, so outcome() gets the rows themselves. The other shapes
    // replace it because outcome() needs the whole map for them, "success" and "total" included.
    if (op.shape != Shape::List)
        o.succeededMappingKey = QString();
    if (op.longJob)
        o.receiveTimeoutMs = HttpService::instance().options().longJobReceiveTimeoutMs;
    const QString action = QString::fromLatin1(op.action);
    GatewayReply reply = co_await HttpService::instance().send(std::move(params), action, o);
    // From here on reply.value may have been moved out; the error path reads only the other fields
    // of the reply.
    auto result = outcome(op, reply);
    if (auto *message = std::get_if<QString>(&result)) {
        const bool refused = reply.kind == GatewayReply::Kind::Refused;
        // Turned down before it left for want of a connection: that is the reason the page gives.
        const bool offline = reply.kind == GatewayReply::Kind::Failed && reply.error == QLatin1String(HttpService::kOfflineFinancialText);
        // The reason is the refusal's text, trimmed and held to 300 characters, or the offline
        // text, else empty. The last argument is true only for a refusal already shown, so the
        // page can avoid repeating it.
        const AccountingException error(*message, reply.outcomeUnknown,
                                        refused   ? Formatters::leftWhole(reply.refusal.trimmed(), 300)
                                        : offline ? reply.error
                                                  : QString(),
                                        refused && ReplyText::refusalShown(reply));
        // The error's text has its own "Exception: " prefix, so a failed createAccount writes
        // "Accounting_createAccount: Exception: Exception: Failed to create account".
        if (op.logName)
            Console::line(QStringLiteral("Accounting_") + QString::fromLatin1(op.logName) + QStringLiteral(": Exception: ") +
                          error.text());
        throw error;
    }
    // The message alternative has thrown above, so the variant holds the Json here.
    co_return std::move(std::get<Json>(result));
}

// The school keys, then the caller's fields in their order (school keys of the caller are dropped:
// a request always speaks for the selected school).
Json withFields(const Json &fields) {
    // Fields that are not a map, null included, are ignored without an error: the request then
    // carries the school keys alone.
    Json p = AccountingService::schoolFields();
    if (!fields.is_object())
        return p;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Without this skip a form's own "school_id" would overwrite the selected school's, as the
        // assignment below replaces an existing key.
        if (it.key() == "SID" || it.key() == "school_id")
            continue;
        p[it.key()] = it.value();
    }
    return p;
}

// Switches travel as the texts "1" and "0", not as JSON booleans.
const char *flag(bool on) { return on ? "1" : "0"; }
} // namespace accounting_service_detail

using accounting_service_detail::Op;
using accounting_service_detail::Shape;

// Allocated once and never deleted, so its destructor does not run at exit.
AccountingService &AccountingService::instance() {
    static AccountingService *service = new AccountingService();
    return *service;
}

// The keys are fixed when the request is built; a change of school while a reply is awaited does
// not alter that request, and the reply still belongs to the earlier school.
Json AccountingService::schoolFields() { return FeesWire::schoolFields(true); }

// A coroutine of its own, unlike the methods that hand on run()'s task, because the list is
// changed after it arrives.
QCoro::Task<Json> AccountingService::getChartOfAccounts() {
    Json accounts = co_await accounting_service_detail::run(
        {"acc_getAccounts", "Failed to load chart of accounts", Shape::List, "getChartOfAccounts"}, schoolFields());
    // An account the reply lists twice is one account (its balance is summed in the totals).
    ServiceHelpers::dropRepeatedMaps(accounts, "id");
    co_return accounts;
}

// The request carries no school keys, only an empty map.
QCoro::Task<Json> AccountingService::getAccountTypes() {
    return accounting_service_detail::run(
        {"acc_getAccountTypes", "Failed to load account types", Shape::List, "getAccountTypes"}, Json::object());
}

QCoro::Task<Json> AccountingService::createAccount(Json fields) {
    return accounting_service_detail::run({"acc_createAccount", "Failed to create account", Shape::Map, "createAccount"},
                                          accounting_service_detail::withFields(fields));
}

QCoro::Task<Json> AccountingService::updateAccount(Json fields) {
    return accounting_service_detail::run({"acc_updateAccount", "Failed to update account", Shape::Map, "updateAccount"},
                                          accounting_service_detail::withFields(fields));
}

QCoro::Task<Json> AccountingService::getJournalEntries(std::optional<QString> status) {
    Json p = schoolFields();
    // Tests whether a status was given, not whether it has text: an empty QString is still sent.
    if (status)
        p["status"] = *status;
    return accounting_service_detail::run(
        {"acc_getJournalEntries", "Failed to load journal entries", Shape::List, "getJournalEntries"}, std::move(p));
}

QCoro::Task<Json> AccountingService::getJournalLines(qint64 journalEntryId) {
    Json p = schoolFields();
    p["journal_entry_id"] = journalEntryId;
    return accounting_service_detail::run({"acc_getJournalLines", "Failed to load journal lines", Shape::List, "getJournalLines"},
                                          std::move(p));
}

QCoro::Task<Json> AccountingService::postJournalEntry(qint64 journalEntryId) {
    Json p = schoolFields();
    p["journal_entry_id"] = journalEntryId;
    return accounting_service_detail::run({"acc_postJournalEntry", "Failed to post journal entry", Shape::Map, "postJournalEntry"},
                                          std::move(p));
}

QCoro::Task<Json> AccountingService::createJournalEntry(Json fields) {
    return accounting_service_detail::run(
        {"acc_createJournalEntry", "Failed to create journal entry", Shape::Map, "createJournalEntry"},
        accounting_service_detail::withFields(fields));
}

QCoro::Task<Json> AccountingService::getGLTransactions(Json accountId, std::optional<QString> fromDate, qint64 limit,
                                                       qint64 offset, std::optional<QString> toDate) {
    Json p = schoolFields();
    // A Json null means no account filter; any other value is sent with the JSON type the caller
    // gave it, number or text.
    if (!accountId.is_null())
        p["account_id"] = accountId;
    if (fromDate)
        p["from_date"] = *fromDate;
    if (toDate)
        p["to_date"] = *toDate;
    p["limit"] = limit;
    p["offset"] = offset;
    return accounting_service_detail::run(
        {"acc_getGLTransactions", "Failed to load GL transactions", Shape::Transactions, "getGLTransactions"}, std::move(p));
}

QCoro::Task<Json> AccountingService::getBankAccounts() {
    return accounting_service_detail::run(
        {"acc_getBankAccounts", "Failed to load bank accounts", Shape::BankAccounts, "getBankAccounts"}, schoolFields());
}

QCoro::Task<Json> AccountingService::createBankAccount(Json fields) {
    return accounting_service_detail::run(
        {"acc_createBankAccount", "Failed to create bank account", Shape::Map, "createBankAccount"},
        accounting_service_detail::withFields(fields));
}

QCoro::Task<Json> AccountingService::updateBankAccount(Json fields) {
    return accounting_service_detail::run(
        {"acc_updateBankAccount", "Failed to update bank account", Shape::Map, "updateBankAccount"},
        accounting_service_detail::withFields(fields));
}

QCoro::Task<Json> AccountingService::getBankTransactions(qint64 bankAccountId, std::optional<QString> fromDate,
                                                         qint64 offset, QString status, std::optional<QString> toDate) {
    Json p = schoolFields();
    p["bank_account_id"] = bankAccountId;
    p["status"] = status;
    // With the page size fixed here, a caller pages by raising offset in steps of 50: 0, 50, 100.
    // A change of this number must be matched by those steps.
    p["limit"] = 50;
    p["offset"] = offset;
    if (fromDate)
        p["from_date"] = *fromDate;
    if (toDate)
        p["to_date"] = *toDate;
    return accounting_service_detail::run(
        {"acc_getBankTransactions", "Failed to load bank transactions", Shape::Transactions, "getBankTransactions"}, std::move(p));
}

QCoro::Task<Json> AccountingService::getReconciliationSummary(qint64 bankAccountId) {
    Json p = schoolFields();
    p["bank_account_id"] = bankAccountId;
    return accounting_service_detail::run(
        {"acc_getReconciliationSummary", "Failed to get reconciliation summary", Shape::Map, "getReconciliationSummary"}, std::move(p));
}

// The action is passed on as given, with no check here of which words the backend takes.
QCoro::Task<Json> AccountingService::reconcileTransaction(QString action, qint64 bankTransactionId) {
    Json p = schoolFields();
    p["bank_transaction_id"] = bankTransactionId;
    p["action"] = action;
    return accounting_service_detail::run(
        {"acc_reconcileTransaction", "Failed to reconcile transaction", Shape::Map, "reconcileTransaction"}, std::move(p));
}

QCoro::Task<Json> AccountingService::getDashboardStats() {
    return accounting_service_detail::run(
        {"acc_getDashboardStats", "Failed to load dashboard stats", Shape::Map, "getDashboardStats"}, schoolFields());
}

QCoro::Task<Json> AccountingService::getVatReport(QString fromDate, QString toDate) {
    Json p = schoolFields();
    p["from_date"] = fromDate;
    p["to_date"] = toDate;
    return accounting_service_detail::run({"acc_getVatReport", "Failed to generate VAT report", Shape::Map, "getVatReport"},
                                          std::move(p));
}

QCoro::Task<Json> AccountingService::getTrialBalance(QString fromDate, QString toDate, bool includeZero) {
    Json p = schoolFields();
    p["from_date"] = fromDate;
    p["to_date"] = toDate;
    p["include_zero"] = accounting_service_detail::flag(includeZero);
    return accounting_service_detail::run(
        {"acc_getTrialBalance", "Failed to generate trial balance", Shape::Map, "getTrialBalance"}, std::move(p));
}

QCoro::Task<Json> AccountingService::getIncomeStatement(QString fromDate, QString toDate) {
    Json p = schoolFields();
    p["from_date"] = fromDate;
    p["to_date"] = toDate;
    return accounting_service_detail::run(
        {"acc_getIncomeStatement", "Failed to generate income statement", Shape::Map, "getIncomeStatement"},
        std::move(p));
}

QCoro::Task<Json> AccountingService::getBalanceSheet(QString asAtDate) {
    Json p = schoolFields();
    p["as_at_date"] = asAtDate;
    return accounting_service_detail::run(
        {"acc_getBalanceSheet", "Failed to generate balance sheet", Shape::Map, "getBalanceSheet"}, std::move(p));
}

QCoro::Task<Json> AccountingService::getYearEndStatus() {
    return accounting_service_detail::run(
        {"acc_getYearEndStatus", "Failed to get year-end status", Shape::Map, "getYearEndStatus"}, schoolFields());
}

// The last value in the Op sets longJob, which lengthens the receive limit. An error with
// outcomeUnknown set does not prove that the close did not happen, so a caller should read the
// status again before another run.
QCoro::Task<Json> AccountingService::runYearEnd(qint64 financialYearId, bool force) {
    Json p = schoolFields();
    p["financial_year_id"] = financialYearId;
    p["force"] = accounting_service_detail::flag(force);
    return accounting_service_detail::run(
        {"acc_runYearEnd", "Failed to run year-end process", Shape::Map, "runYearEnd", true}, std::move(p));
}

QCoro::Task<Json> AccountingService::getDebtorsDashboard() {
    return accounting_service_detail::run(
        {"acc_getDebtorsDashboard", "Failed to load debtors dashboard", Shape::Map, "getDebtorsDashboard"},
        schoolFields());
}

QCoro::Task<Json> AccountingService::getAgeAnalysis(QString asAtDate, Json gradeFilter, std::optional<Money> minBalance) {
    Json p = schoolFields();
    p["as_at_date"] = asAtDate;
    // Null leaves the filter out, while an empty list or text is still sent.
    if (!gradeFilter.is_null())
        p["grade_filter"] = gradeFilter;
    // A given zero is sent too, as having a value is what counts. The amount goes out in Money's
    // own text form rather than as a JSON number.
    if (minBalance)
        p["min_balance"] = minBalance->wireText();
    return accounting_service_detail::run(
        {"acc_getAgeAnalysis", "Failed to generate age analysis", Shape::Map, "getAgeAnalysis"}, std::move(p));
}

namespace accounting_service_detail {
// The setup status call: the gateway's reply, with the failure lines written.
QCoro::Task<GatewayReply> setupStatusCall() {
    // Does not go through run(), which would raise and hide the reply's kind; both callers need
    // that kind to choose their answer.
    Json p = AccountingService::schoolFields();
    CallOptions o;
    o.kind = ValueKind::Any;
    o.method = HttpMethod::Post;
    o.succeededMappingKey = QString();
    GatewayReply reply = co_await HttpService::instance().send(std::move(p), QStringLiteral("acc_getSetupStatus"), o);
    if (reply.kind == GatewayReply::Kind::Failed || reply.kind == GatewayReply::Kind::Queued) {
        Console::line(QStringLiteral("Accounting_getSetupStatus: Error: ") + reply.error);
        // Made for its text alone and never thrown, so the console line reads like the ones run()
        // writes.
        const AccountingException error(QStringLiteral("Failed to get setup status"));
        Console::line(QStringLiteral("Accounting_getSetupStatus: Exception: ") + error.text());
    }
    co_return reply;
}

// Refused replies fail this test, as do lists, texts and null.
bool usable(const GatewayReply &reply) {
    return (reply.kind == GatewayReply::Kind::Confirmed || reply.kind == GatewayReply::Kind::Unconfirmed) &&
           reply.value.is_object();
}
} // namespace accounting_service_detail

QCoro::Task<Json> AccountingService::getSetupStatus() {
    const GatewayReply reply = co_await accounting_service_detail::setupStatusCall();
    if (reply.kind == GatewayReply::Kind::Failed || reply.kind == GatewayReply::Kind::Queued) {
        // The call failed, so "success" is false and "error" holds "Exception: Failed to get setup
        // status".
        Json out = Json::object();
        out["success"] = false;
        out["setup_completed"] = false;
        out["setup_step_completed"] = 0;
        out["error"] = AccountingException(QStringLiteral("Failed to get setup status")).text();
        co_return out;
    }
    if (accounting_service_detail::usable(reply)) {
        // The reply is const, so its value is copied; the named local can then be moved into the
        // result.
        Json copy = reply.value;
        co_return copy;
    }
    // A refusal or a reply that is not a map ends here and reads as a setup not yet begun, with
    // "success" true. A caller that must not confuse this with a real status uses
    // readSetupStatus().
    Json out = Json::object();
    out["success"] = true;
    out["setup_completed"] = false;
    out["setup_step_completed"] = 0;
    out["setup_started_at"] = nullptr;
    co_return out;
}

QCoro::Task<std::optional<Json>> AccountingService::readSetupStatus() {
    const GatewayReply reply = co_await accounting_service_detail::setupStatusCall();
    // Failed, queued, refused and non-map replies all become nullopt; a failed or queued one has
    // already been logged by setupStatusCall().
    if (!accounting_service_detail::usable(reply))
        co_return std::nullopt;
    Json copy = reply.value;
    co_return copy;
}

QCoro::Task<Json> AccountingService::saveSetupStep(Json data, qint64 step) {
    Console::line(QStringLiteral("Accounting_saveSetupStep: Step ") + QString::number(step));
    Json p = schoolFields();
    p["step"] = step;
    // The step's fields are nested as text, so {"a": 1} is sent as the string form of that map,
    // and null is sent as the text of an empty map.
    p["data"] = dumpJsonText(data.is_null() ? Json::object() : data);
    return accounting_service_detail::run(
        {"acc_saveSetupStep", "Failed to save setup step", Shape::Map, "saveSetupStep"}, std::move(p));
}

QCoro::Task<Json> AccountingService::completeSetup() {
    return accounting_service_detail::run(
        {"acc_completeSetup", "Failed to complete setup", Shape::Map, "completeSetup"}, schoolFields());
}

// Sent without school keys. The console line of an error names getChartTemplate, not the action,
// which matters when searching the log.
QCoro::Task<Json> AccountingService::getChartTemplate() {
    return accounting_service_detail::run(
        {"acc_getSchoolTemplate", "Failed to load chart template", Shape::List, "getChartTemplate"}, Json::object());
}

QCoro::Task<Json> AccountingService::applyChartTemplate() {
    return accounting_service_detail::run(
        {"acc_applyChartTemplate", "Failed to apply chart template", Shape::Map, "applyChartTemplate"}, schoolFields());
}
