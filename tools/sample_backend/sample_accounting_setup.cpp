/*
 * Answers the accounting setup actions of a sample school by reading and changing the `book` it is
 * given, and returns no reply for any other action. A saved step passes through three routes: bank
 * accounts are added to the book's own list, fee structures go to the callback as well as into the
 * setup, and the remaining keys are merged into the setup. Ids are drawn from the caller's
 * `nextId`, which moves on with each account added.
 */
#include "sample_accounting_setup.h"

#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_accounting_setup_detail {
using SampleSupport::ok;
Json refused(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}}; }

// Accounts sent without an id are new: they get one and join the school's accounts.
void addNewBankAccounts(Json &book, const Json &accounts, int &nextId) {
    if (!accounts.is_array())
        return;
    for (const Json &a : accounts) {
        if (!a.is_object() || a.contains("id"))
            continue;
        Json added = a;
        added["id"] = nextId++;
        // An opening balance out of range leaves `opening` as it was constructed, so the account
        // is still added and both balances agree.
        Money opening;
        try {
            opening = Money::read(a.value("opening_balance", Json()));
        } catch (const MoneyRangeError &) {
        }
        added["opening_balance"] = opening.toJson();
        added["current_balance"] = opening.toJson();
        added["is_active"] = 1;
        // The school has one primary account: a new one marked primary takes over, as on the bank
        // accounts page.
        const Json &primary = a.value("is_primary", Json());
        const bool isPrimary = primary == Json(1) || primary == Json(true) || primary == Json("1");
        // The old primaries are cleared before the new account is pushed, so its own mark
        // survives. With two new primaries in one list, the later one keeps it.
        if (isPrimary)
            for (Json &x : book["bank_accounts"])
                x["is_primary"] = 0;
        added["is_primary"] = isPrimary ? 1 : 0;
        book["bank_accounts"].push_back(added);
    }
}
} // namespace sample_accounting_setup_detail

std::optional<StandInReply> SampleAccountingSetup::reply(const StandInRequest &r, Json &book, int &nextId,
                                                          const std::function<void(const Json &structures)> &feeStructures) {
    namespace d = sample_accounting_setup_detail;
    const QString a = r.action;
    Json &setup = book["setup"];
    if (a == QLatin1String("acc_saveSetupStep")) {
        bool numeric = false;
        const int step = r.field(QStringLiteral("step")).toInt(&numeric);
        const std::optional<Json> data = tryParseJson(r.field(QStringLiteral("data")).toUtf8());
        // Everything is checked before the loop, so a refused step changes no setting and adds no
        // account.
        if (!numeric || step < 1 || step > 12 || !data || !data->is_object())
            return StandInReply::json(d::refused("Invalid setup step"));
        for (auto it = data->begin(); it != data->end(); ++it) {
            if (it.key() == "netcash_api_key" || it.key() == "netcash_secret_key" || it.key() == "complete")
                continue;
            if (it.key() == "bank_accounts") {
                d::addNewBankAccounts(book, it.value(), nextId);
                continue;
            }
            // There is no `continue` here: the structures are also stored under the setup below.
            if (it.key() == "fee_structures" && feeStructures)
                feeStructures(it.value());
            setup[it.key()] = it.value();
        }
        // The completed step only moves forward: saving step 3 again after step 7 leaves 7.
        if (setup.value("setup_step_completed", 0) < step)
            setup["setup_step_completed"] = step;
        return StandInReply::json(d::ok(Json{{"step", step}}, "Step saved"));
    }
    if (a == QLatin1String("acc_completeSetup")) {
        setup["setup_completed"] = true;
        if (setup.value("setup_step_completed", 0) < 12)
            setup["setup_step_completed"] = 12;
        return StandInReply::json(d::ok(Json::object(), "Accounting setup completed"));
    }
    if (a == QLatin1String("acc_getSchoolTemplate"))
        return StandInReply::json(d::ok(book.value("setup_template", Json::array())));
    if (a == QLatin1String("acc_applyChartTemplate"))
        return StandInReply::json(d::ok(Json::object(), "Chart of accounts created from the school template"));
    return std::nullopt;
}
