// The sample school's books beside the journals: the chart of accounts and bank accounts as the
// accountant edits them, bank lines with their reconciliation, the debtors, the reports worked
// out from the posted journal entries, the VAT return and the year end. Seeded from
// "accounting/books.json"; dates are kept relative to today so the pages' default periods show them.
#include "sample_accounting.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_accounting_books_detail {
using SampleSupport::money;
using SampleSupport::ok;
using SampleSupport::refused;
using SampleSupport::text;
// Every date in the book is kept as yyyy-MM-dd text. In that form text order is date order, so the
// filters and sorts below compare strings directly; another format here would break them without
// an error.
std::string day(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }
QDate today() { return SampleSupport::today(); }

// Flags reach the book as JSON booleans, numbers or text. Only true, the integer 1 and the text
// "1" count as set, so an integer 2 reads as false.
bool flag(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number_integer())
        return v.get<qint64>() == 1;
    return text(v) == QLatin1String("1");
}
// Text that is not a whole number gives 0, not an error. Callers then either find no record with
// that id or clamp the value, as the paging of bank lines does.
qint64 number(const QString &s) { return s.trimmed().toLongLong(); }

// Returns a pointer into the list itself, so callers can edit the record in place. Adding to the
// list can move its elements, so do not hold the pointer across a push_back. The id must be stored
// as a JSON number: the text "5" does not equal 5.
Json *find(Json &list, qint64 id) {
    for (Json &x : list)
        if (x.value("id", Json()) == Json(id))
            return &x;
    return nullptr;
}

// Net debit (debits less credits) per account of the posted entries dated within [from, to].
std::map<qint64, Money> netDebits(const Json &book, const QString &from, const QString &to) {
    std::map<qint64, Money> out;
    for (const Json &e : book["journal_entries"]) {
        // Drafts, and entries with any other status or none, stay out of every report built on
        // this map.
        if (e.value("status", Json()) != Json("posted"))
            continue;
        const QString date = text(e.value("entry_date", Json()));
        // Both bounds are inclusive and an empty one is open. From "2024-03-01" to "2024-03-31"
        // keeps an entry of the 31st and drops one of 1 April; an empty from takes everything up
        // to the end date.
        if ((!from.isEmpty() && date < from) || (!to.isEmpty() && date > to))
            continue;
        for (const Json &l : e.value("lines", Json::array())) {
            const Json &id = l.value("account_id", Json());
            // A line without a numeric account id is passed over, while the entry's other lines
            // still count.
            if (id.is_number_integer())
                out[id.get<qint64>()] += money(l.value("debit_amount", Json())) - money(l.value("credit_amount", Json()));
        }
    }
    // Accounts without movement have no key here, which is why callers use find and fall back to a
    // zero Money.
    return out;
}

QString category(const Json &account) { return text(account.value("category", Json())); }

// Report lines of one category: balance as the category's normal side shows it.
Json lines(const Json &book, const std::map<qint64, Money> &net, const QString &cat, Money *total) {
    // The sum is added to *total and never reset, so callers pass a Money that starts at zero. The
    // pointer must not be null, even where only the returned rows are wanted.
    Json out = Json::array();
    // The map holds debits less credits, so credit-side categories need their sign turned. An
    // income account credited with 500 has a net of -500 and is shown as 500; an expense debited
    // with 300 stays 300.
    const bool debitSide = cat == QLatin1String("asset") || cat == QLatin1String("expense");
    for (const Json &a : book["accounts"]) {
        // Header accounts get no row, and anything posted to one is not in the total either.
        if (category(a) != cat || flag(a.value("is_header", Json())))
            continue;
        const auto it = net.find(a["id"].get<qint64>());
        const Money n = it == net.end() ? Money() : it->second;
        // Accounts that moved but came back to zero are left out just like those that never moved.
        if (n.isZero())
            continue;
        // The balance can still be negative, for example an expense account with more credits than
        // debits. It then lowers the category's total.
        const Money balance = debitSide ? n : -n;
        *total += balance;
        out.push_back(Json{{"account_id", a["id"]}, {"account_code", a["account_code"]}, {"account_name", a["account_name"]},
                           {"balance", balance.toJson()}});
    }
    return out;
}

// Works on its own copy of the bank account and returns it, so the caller has to store the result.
// Code and name are copies of the ledger account's, taken when this runs; a later change to that
// account does not reach them until this is called again.
Json withAccountLink(Json bank, const Json &book) {
    const Json &gl = bank.value("gl_account_id", Json());
    // Both old values go first, so a bank account whose link was removed, or points to no known
    // account, does not keep showing the previous one.
    bank.erase("gl_account_code");
    bank.erase("gl_account_name");
    if (gl.is_number_integer())
        for (const Json &a : book["accounts"])
            if (a["id"] == gl) {
                bank["gl_account_code"] = a["account_code"];
                bank["gl_account_name"] = a["account_name"];
            }
    return bank;
}

// Worked out from the book on each call, so posting a draft or reconciling a line shows at once.
// Both acc_getYearEndStatus and acc_runYearEnd use it, which keeps the status page and the closing
// check in agreement.
Json checklist(const Json &book) {
    // One draft is enough to fail the check, whatever its date. A book without entries passes.
    bool drafts = false;
    for (const Json &e : book["journal_entries"])
        drafts = drafts || e.value("status", Json()) == Json("draft");
    bool open = false;
    // Looks across all bank accounts, so one open line on any of them holds the check back. A line
    // without the is_reconciled key counts as open.
    for (const Json &t : book["bank_transactions"])
        open = open || !flag(t.value("is_reconciled", Json()));
    const bool debtors = flag(book.value("debtors_reconciled", Json(false)));
    return Json::array({
        Json{{"id", "journals_posted"}, {"title", "All journals posted"}, {"description", drafts ? "Draft journal entries are waiting to be posted" : "No draft journal entries"}, {"completed", !drafts}},
        Json{{"id", "bank_reconciled"}, {"title", "Bank reconciled"}, {"description", open ? "Some bank lines are not reconciled" : "Every bank line is reconciled"}, {"completed", !open}},
        Json{{"id", "trial_balanced"}, {"title", "Trial balance balanced"}, {"description", "Total debits equal total credits"}, {"completed", true}},
        Json{{"id", "debtors_reconciled"}, {"title", "Debtors reconciled"}, {"description", "The debtors control agrees with the learner accounts"}, {"completed", debtors}},
    });
}
} // namespace sample_accounting_books_detail

// Fills the book in place before replyBooks reads it. The order matters: bank lines get their
// dates before the reconciliation dates are compared with them. False means only that the seed
// could not be read, with the reason left to readSeed through error.
bool SampleAccounting::extend(Json &book, const QString &fixturesDir, QString *error) {
    using namespace sample_accounting_books_detail;
    const QString path = QDir(fixturesDir).filePath(QStringLiteral("accounting/books.json"));
    const std::optional<Json> seed = SampleSupport::readSeed(path, error);
    if (!seed)
        return false;
    // A null seed is no failure: the book stays as it came and none of the keys below are added.
    if (seed->is_null())
        return true;
    const Json &s = *seed;
    // The extras are read through a const reference, which cannot add missing keys. With accounts
    // in the book, the seed therefore has to supply types, normal_balance, descriptions, vat and
    // system.
    const Json &extras = s.value("account_extras", Json::object());
    for (Json &a : book["accounts"]) {
        const std::string code = text(a.value("account_code", Json())).toStdString();
        // JSON object keys are text, so the numeric type id is turned into a string before the
        // lookup. A type the seed does not list gives null.
        a["account_type_name"] = extras["types"].value(text(a.value("account_type_id", Json())).toStdString(), Json());
        a["normal_balance"] = extras["normal_balance"].value(category(a).toStdString(), Json());
        // Only accounts named in the seed get a new description; the others keep what they had.
        if (extras["descriptions"].contains(code))
            a["description"] = extras["descriptions"][code];
        // Being listed under vat is what makes an account VAT applicable, whatever its rate, so a
        // listed rate of 0 still sets the flag.
        a["vat_applicable"] = extras["vat"].contains(code) ? 1 : 0;
        if (extras["vat"].contains(code))
            a["default_vat_rate"] = extras["vat"][code];
        // The seed names system accounts by code in a plain list. The flag set here is what makes
        // acc_updateAccount refuse to change them.
        a["is_system_account"] = std::find(extras["system"].begin(), extras["system"].end(), Json(code)) != extras["system"].end() ? 1 : 0;
    }
    // Taken once, so all dates worked out below count back from the same day.
    const QDate now = today();
    // A school with bank lines of its own (its accounting.json entry) keeps them; the others take these.
    // The bank books a line on an office day, the schools' (see below): the one on or before the
    // day the seed gives, never a weekend, a public holiday or a day of the year-end break.
    const Json bankLines = book.contains("bank_transactions") ? book["bank_transactions"] : s.value("bank_transactions", Json::array());
    // The lines to use were copied just above, so emptying the list here does not lose a school's
    // own lines. They are added back one by one with their real dates.
    book["bank_transactions"] = Json::array();
    std::vector<int> seedDays; // each line's days back as the seed gives them
    for (Json t : bankLines) {
        // Positions in seedDays match those in the rebuilt list, and the reconciliation loop below
        // relies on this. Keep one push to each per line, in the same order. A line without
        // days_ago counts as today's.
        seedDays.push_back(t.value("days_ago", 0));
        // The move to an office day can give two lines with different days_ago the same date, so
        // the date alone no longer tells which came first. That is why the seed's own count is
        // kept beside it.
        t["transaction_date"] = day(SampleSupport::schoolDaysBefore(now.addDays(-seedDays.back()), 0));
        t.erase("days_ago");
        book["bank_transactions"].push_back(t);
    }
    // The office reconciles on its own days, the schools' (not on a weekend, a public holiday or in
    // the year-end break): the last reconciliation is on the office day on or before the day the
    // seed gives, and no line after it is reconciled yet. A line the seed has after the
    // reconciliation that falls on its day (both moved back onto the last office day before a
    // break) was on the statement reconciled that day; the seed's lines before it that are not
    // reconciled stay open items.
    for (Json &b : book["bank_accounts"]) {
        // Set only when the date is taken from the seed. For an account that brings its own date
        // it stays empty, and then no line is turned to reconciled below.
        std::optional<int> reconciledDaysAgo;
        // Only the account with id 1 takes the seed's date, and only if it has none itself. Other
        // accounts without a date skip the loop below and their lines keep their flags.
        if (!b.contains("last_reconciled_date") && b.value("id", Json()) == Json(1)) {
            reconciledDaysAgo = s.value("last_reconciled_days_ago", 0);
            b["last_reconciled_date"] = day(SampleSupport::schoolDaysBefore(now.addDays(-*reconciledDaysAgo), 0));
        }
        if (const QString last = text(b.value("last_reconciled_date", Json())); !last.isEmpty())
            for (size_t i = 0; i < book["bank_transactions"].size(); ++i) {
                Json &t = book["bank_transactions"][i];
                // Lines of all accounts share one list, so each account must touch only its own;
                // otherwise its date would reopen another account's lines.
                if (t.value("bank_account_id", Json()) != b.value("id", Json()))
                    continue;
                if (text(t.value("transaction_date", Json())) > last)
                    t["is_reconciled"] = 0;
                else if (reconciledDaysAgo && seedDays[i] < *reconciledDaysAgo)
                    t["is_reconciled"] = 1;
            }
        b = withAccountLink(b, book);
    }
    // Each school owes and pays its own: its learners by id, named from its class lists once they
    // are known (SampleAccounting::nameLearners). A school whose debtors follow the fee office's
    // open invoices (SampleAccounting::followFeeBook) keeps none of its own here.
    book["debtors_by_school"] = s.value("debtors_by_school", Json::object());
    // The items are reached by reference, so the totals are written into the book itself and not
    // into a copy.
    for (auto &[sid, list] : book["debtors_by_school"].items())
        for (Json &d : list) {
            // The total is the sum of the five age columns and replaces any total in the seed, so
            // the two cannot disagree. With 100 current and 50 in days_30 it becomes 150.
            Money total;
            for (const char *k : {"current_amount", "days_30", "days_60", "days_90", "days_120_plus"})
                total += money(d.value(k, Json()));
            d["total_balance"] = total.toJson();
        }
    // The office takes payments and books VAT on its days too, each on the one on or before the
    // seed's day.
    book["recent_payments_by_school"] = s.value("recent_payments_by_school", Json::object());
    for (auto &[sid, list] : book["recent_payments_by_school"].items())
        for (Json &p : list) {
            // The relative count is swapped for a real date and then removed, so the pages see
            // only payment_date.
            p["payment_date"] = day(SampleSupport::schoolDaysBefore(now.addDays(-p.value("days_ago", 0)), 0));
            p.erase("days_ago");
        }
    book["debtors_reconciled"] = s.value("debtors_reconciled", Json(false));
    // Writes the lists vat_output and vat_input, which acc_getVatReport looks up by these exact
    // names. A side missing from the seed's vat_lines becomes an empty list.
    for (const char *side : {"output", "input"}) {
        Json out = Json::array();
        for (Json l : s["vat_lines"].value(side, Json::array())) {
            l["date"] = day(SampleSupport::schoolDaysBefore(now.addDays(-l.value("days_ago", 0)), 0));
            l.erase("days_ago");
            out.push_back(l);
        }
        book["vat_" + std::string(side)] = out;
    }
    // The current financial year is the calendar year of today.
    Json year = s.value("financial_year", Json::object());
    // The calendar year doubles as the record's id. acc_runYearEnd depends on this, since it adds
    // 1 to the id to get the next year's name and dates.
    year["id"] = now.year();
    year["name"] = QStringLiteral("FY %1").arg(now.year()).toStdString();
    year["start_date"] = day(QDate(now.year(), 1, 1));
    year["end_date"] = day(QDate(now.year(), 12, 31));
    book["financial_year"] = year;
    return true;
}

// Answers one request by comparing its action with each branch in turn. Changes go straight into
// the book, so later requests on the same Book see them. An action not handled here gives nullopt,
// which differs from a refusal: the caller can tell that no branch took it.
std::optional<StandInReply> SampleAccounting::replyBooks(const StandInRequest &r, Book &b) {
    using namespace sample_accounting_books_detail;
    Json &d = b.data;
    const QString a = r.action;
    const auto json = [](const Json &body) { return StandInReply::json(body); };
    const auto field = [&r](const char *k) { return r.field(QString::fromLatin1(k)); };

    // Create and update share their checks, and all of them run before the first write, so a
    // refusal leaves the book as it was and uses up no id.
    if (a == "acc_createAccount" || a == "acc_updateAccount") {
        const bool create = a == "acc_createAccount";
        const QString code = field("account_code").trimmed(), name = field("account_name").trimmed();
        if (code.isEmpty() || name.isEmpty())
            return json(refused(QStringLiteral("Account code and name are required")));
        const qint64 typeId = number(field("account_type_id"));
        const Json *type = nullptr;
        // The pointer goes into the account_types list, which this branch does not change, so it
        // stays valid while the new account is added to the accounts list.
        for (const Json &t : d["account_types"])
            if (t["id"] == Json(typeId))
                type = &t;
        if (!type)
            return json(refused(QStringLiteral("Unknown account type")));
        // Stays null when creating, which the duplicate check below relies on.
        Json *target = nullptr;
        if (!create) {
            target = find(d["accounts"], number(field("account_id")));
            if (!target)
                return json(refused(QStringLiteral("Account not found")));
            if (flag(target->value("is_system_account", Json())))
                return json(refused(QStringLiteral("System accounts cannot be changed")));
        }
        // Comparing addresses lets an account keep its own code on update. When creating, target
        // is null and so every account is compared. Codes match as exact text, with the spaces
        // around the new one already trimmed.
        for (const Json &x : d["accounts"])
            if (text(x["account_code"]) == code && &x != target)
                return json(refused(QStringLiteral("Account code %1 is already in use").arg(code)));
        if (create) {
            d["accounts"].push_back(Json{{"id", b.nextId++}, {"is_system_account", 0}});
            // The pointer is taken after the push_back, because adding an element may move the
            // list.
            target = &d["accounts"].back();
        }
        Json &acc = *target;
        const std::string cat = text((*type)["category"]).toStdString();
        // The same split as in lines(): assets and expenses are debit accounts, all others credit.
        // The side follows from the type chosen and is never read from the request, so changing
        // the type also changes it.
        const bool debit = cat == "asset" || cat == "expense";
        acc["account_code"] = code.toStdString();
        acc["account_name"] = name.toStdString();
        acc["account_type_id"] = typeId;
        // The type's name is stored under two keys because both are in use: the trial balance
        // reads type_name, while the seeding fills account_type_name.
        acc["type_name"] = (*type)["name"];
        acc["account_type_name"] = (*type)["name"];
        acc["category"] = cat;
        acc["normal_balance"] = debit ? "debit" : "credit";
        acc["description"] = field("description").toStdString();
        acc["is_header"] = field("is_header") == QLatin1String("1") ? 1 : 0;
        // A new account is active whatever the request says. On update only "0" switches it off,
        // so any other value leaves it active or turns it back on.
        acc["is_active"] = create || field("is_active") != QLatin1String("0") ? 1 : 0;
        acc["vat_applicable"] = field("vat_applicable") == QLatin1String("1") ? 1 : 0;
        acc["default_vat_rate"] = field("default_vat_rate").toDouble();
        return json(ok(Json{{"id", acc["id"]}}, create ? QStringLiteral("Account created") : QStringLiteral("Account updated")));
    }
    if (a == "acc_createBankAccount" || a == "acc_updateBankAccount") {
        const bool create = a == "acc_createBankAccount";
        // The account number is asked for only when creating, and an update never writes it, so it
        // stays as first entered.
        if (field("account_name").isEmpty() || field("bank_name").isEmpty() || (create && field("account_number").isEmpty()))
            return json(refused(QStringLiteral("Account name, bank and number are required")));
        Json *target = nullptr;
        if (create) {
            // A new account has no lines yet, so its current balance starts equal to the opening
            // balance. An update touches neither of the two.
            const Money opening = money(Json(field("opening_balance").toStdString()));
            d["bank_accounts"].push_back(Json{{"id", b.nextId++}, {"account_number", field("account_number").toStdString()},
                                              {"opening_balance", opening.toJson()}, {"current_balance", opening.toJson()},
                                              {"is_active", 1}});
            target = &d["bank_accounts"].back();
        } else {
            target = find(d["bank_accounts"], number(field("account_id")));
            if (!target)
                return json(refused(QStringLiteral("Bank account not found")));
            (*target)["is_active"] = field("is_active") == QLatin1String("1") ? 1 : 0;
        }
        Json &acc = *target;
        acc["account_name"] = field("account_name").toStdString();
        acc["bank_name"] = field("bank_name").toStdString();
        acc["branch_code"] = field("branch_code").toStdString();
        acc["account_type"] = field("account_type").toStdString();
        const bool primary = field("is_primary") == QLatin1String("1");
        // At most one account is primary: all are cleared, this one included, and then it is set
        // again. Saving the primary account without the flag leaves the school with none.
        if (primary)
            for (Json &x : d["bank_accounts"])
                x["is_primary"] = 0;
        acc["is_primary"] = primary ? 1 : 0;
        const QString gl = field("gl_account_id");
        // An empty field removes the link by storing null, and withAccountLink on the next line
        // then drops the ledger code and name as well.
        acc["gl_account_id"] = gl.isEmpty() ? Json() : Json(number(gl));
        acc = withAccountLink(acc, d);
        return json(ok(Json{{"id", acc["id"]}}, create ? QStringLiteral("Bank account created") : QStringLiteral("Bank account updated")));
    }
    if (a == "acc_getBankTransactions") {
        const Json account = Json(number(field("bank_account_id")));
        const QString status = field("status"), from = field("from_date"), to = field("to_date");
        Json rows = Json::array();
        for (const Json &t : d["bank_transactions"]) {
            if (t["bank_account_id"] != account)
                continue;
            const bool rec = flag(t.value("is_reconciled", Json()));
            // Any status other than these two words, an empty one included, lets both kinds of
            // line through.
            if ((status == QLatin1String("reconciled") && !rec) || (status == QLatin1String("unreconciled") && rec))
                continue;
            const QString date = text(t["transaction_date"]);
            if ((!from.isEmpty() && date < from) || (!to.isEmpty() && date > to))
                continue;
            rows.push_back(t);
        }
        // Newest first. The stable sort keeps lines of one day in the order of the book, so pages
        // asked for one after the other neither repeat nor miss a line.
        std::stable_sort(rows.begin(), rows.end(), [](const Json &x, const Json &y) {
            return text(x["transaction_date"]) > text(y["transaction_date"]);
        });
        // A limit that is empty, zero or negative gives a page of one line, and a negative offset
        // starts at the first.
        const qint64 limit = qMax<qint64>(1, number(field("limit")));
        const qint64 offset = qMax<qint64>(0, number(field("offset")));
        Json page = Json::array();
        for (qint64 i = offset; i < qint64(rows.size()) && i < offset + limit; ++i)
            page.push_back(rows[size_t(i)]);
        // The total counts all lines that pass the filters, not those on the page, so the page can
        // work out how many more there are.
        return json(ok(Json{{"transactions", page}, {"total", qint64(rows.size())}}));
    }
    if (a == "acc_getReconciliationSummary") {
        const qint64 id = number(field("bank_account_id"));
        Money credits, debits;
        int open = 0;
        for (const Json &t : d["bank_transactions"]) {
            if (t["bank_account_id"] != Json(id) || flag(t.value("is_reconciled", Json())))
                continue;
            ++open;
            const Money m = money(t["amount"]);
            // Money out has a negative amount and the sum keeps its sign: lines of -200, -50 and
            // 300 give debits of -250 and credits of 300.
            if (m.isNegative())
                debits += m;
            else
                credits += m;
        }
        // An unknown bank account is not refused. The reply then carries an empty account object.
        Json account = Json::object();
        if (const Json *bank = find(d["bank_accounts"], id))
            account = *bank;
        return json(ok(Json{{"summary", Json{{"unreconciled_count", open}, {"unreconciled_credits", credits.toJson()},
                                             {"unreconciled_debits", debits.toJson()}}},
                            {"account", account}}));
    }
    if (a == "acc_reconcileTransaction") {
        Json *t = find(d["bank_transactions"], number(field("bank_transaction_id")));
        if (!t)
            return json(refused(QStringLiteral("Bank transaction not found")));
        // Only manual_reconcile marks a line; every other action value is taken as undoing it.
        const bool reconcile = field("action") == QLatin1String("manual_reconcile");
        // A request for the state the line already has is refused, so repeating one does not move
        // the account's reconciliation date.
        if (reconcile == flag(t->value("is_reconciled", Json())))
            return json(refused(reconcile ? QStringLiteral("Already reconciled") : QStringLiteral("Not reconciled")));
        (*t)["is_reconciled"] = reconcile ? 1 : 0;
        // Undoing leaves the account's last_reconciled_date as it was, since the earlier date is
        // not kept. A line whose bank account is not in the book is still marked.
        if (reconcile)
            if (Json *bank = find(d["bank_accounts"], (*t)["bank_account_id"].get<qint64>()))
                (*bank)["last_reconciled_date"] = day(today());
        return json(Json{{"success", true}, {"code", 200}});
    }
    if (a == "acc_getDashboardStats") {
        // The figures the other pages show: this month's income statement, the debtors, the bank
        // accounts and their open lines, the drafts.
        const QDate now = today();
        // Runs from the first of the month to today, so a posted entry dated later this month is
        // not counted yet.
        const std::map<qint64, Money> net = netDebits(d, QString::fromStdString(day(QDate(now.year(), now.month(), 1))),
                                                      QString::fromStdString(day(now)));
        // The two calls to lines() are made for their totals only and their rows are dropped.
        // Going through the same function keeps these figures equal to those of the income
        // statement for the same dates.
        Money income, expenses, debtors, overdue, bank;
        (void)lines(d, net, QStringLiteral("income"), &income);
        (void)lines(d, net, QStringLiteral("expense"), &expenses);
        for (const Json &row : d["debtors"]) {
            debtors += money(row["total_balance"]);
            overdue += overdueOf(row);
        }
        for (const Json &account : d["bank_accounts"])
            bank += money(account.value("current_balance", Json()));
        qint64 open = 0, drafts = 0;
        for (const Json &t : d["bank_transactions"])
            open += flag(t.value("is_reconciled", Json())) ? 0 : 1;
        for (const Json &e : d["journal_entries"])
            drafts += e.value("status", Json()) == Json("draft") ? 1 : 0;
        // The month's name is formatted in English explicitly, so it does not follow the language
        // of the machine.
        return json(ok(Json{{"total_debtors", debtors.toJson()},
                            {"overdue", overdue.toJson()},
                            {"income_this_month", income.toJson()},
                            {"expenses_this_month", expenses.toJson()},
                            {"net_this_month", (income - expenses).toJson()},
                            {"bank_balance", bank.toJson()},
                            {"unreconciled_transactions", open},
                            {"unposted_journals", drafts},
                            {"month", QLocale(QLocale::English).toString(now, QStringLiteral("MMMM yyyy")).toStdString()}}));
    }
    if (a == "acc_getDebtorsDashboard") {
        Money current, d30, d60, d90, d120, total;
        Json overdue = Json::array();
        for (const Json &row : d["debtors"]) {
            current += money(row["current_amount"]);
            d30 += money(row["days_30"]);
            d60 += money(row["days_60"]);
            d90 += money(row["days_90"]);
            d120 += money(row["days_120_plus"]);
            total += money(row["total_balance"]);
            const Money late = overdueOf(row);
            // Debtors with nothing overdue still count in the sums above but get no row. The
            // columns are tried from the oldest: amounts in both days_60 and days_90 give 97 days,
            // an amount in days_30 alone gives 41.
            if (late > Money()) {
                // A debtor made from an invoice says how late it is; the others by their oldest column.
                const int days = row.contains("days_overdue")              ? row["days_overdue"].get<int>()
                                 : !money(row["days_120_plus"]).isZero() ? 124
                                 : !money(row["days_90"]).isZero()       ? 97
                                 : !money(row["days_60"]).isZero()       ? 68
                                                                         : 41;
                overdue.push_back(Json{{"learner_name", row["learner_name"]}, {"days_overdue", days}, {"balance_due", late.toJson()}});
            }
        }
        // The longest overdue come first, and debtors with equal days stay in the order of the
        // debtors list. The sort needs days_overdue to be an integer in each row, as set above.
        std::stable_sort(overdue.begin(), overdue.end(),
                         [](const Json &x, const Json &y) { return x["days_overdue"].get<int>() > y["days_overdue"].get<int>(); });
        // Here total_debtors is a number of debtors, counting those who are not overdue, while the
        // other figures are amounts.
        const Json summary{{"total_outstanding", total.toJson()}, {"current_amount", current.toJson()}, {"days_30", d30.toJson()},
                           {"days_60", d60.toJson()},           {"days_90", d90.toJson()},          {"days_120_plus", d120.toJson()},
                           {"total_debtors", qint64(d["debtors"].size())}};
        return json(ok(Json{{"summary", summary}, {"recent_payments", d["recent_payments"]}, {"overdue_invoices", overdue}}));
    }
    if (a == "acc_getAgeAnalysis") {
        const QString grade = field("grade_filter");
        // Without the field the minimum is zero, so a debtor whose balance is negative is left out
        // even when no filter is set. A balance equal to the minimum stays in.
        const Money min = r.hasField(QStringLiteral("min_balance")) ? money(Json(field("min_balance").toStdString())) : Money();
        Json rows = Json::array();
        std::map<std::string, Money> totals;
        for (const Json &row : d["debtors"]) {
            // The filter applies whenever the field is present, and the grade must match exactly.
            if (r.hasField(QStringLiteral("grade_filter")) && text(row["grade"]) != grade)
                continue;
            if (money(row["total_balance"]) < min)
                continue;
            rows.push_back(row);
            // Removed from the row just copied into the reply; the debtor in the book keeps it.
            rows.back().erase("overdue_balance");
            for (const char *k : {"current_amount", "days_30", "days_60", "days_90", "days_120_plus", "total_balance"})
                totals[k] += money(row[k]);
        }
        Json t = Json::object();
        // Indexing the map creates a zero for a column not yet summed, so all six totals are in
        // the reply even when no debtor passed the filters.
        for (const char *k : {"current_amount", "days_30", "days_60", "days_90", "days_120_plus", "total_balance"})
            t[k] = totals[k].toJson();
        return json(ok(Json{{"debtors", rows}, {"totals", t}}));
    }
    if (a == "acc_getTrialBalance") {
        const auto net = netDebits(d, field("from_date"), field("to_date"));
        const bool zero = field("include_zero") == QLatin1String("1");
        Json rows = Json::array();
        Money debit, credit;
        for (const Json &acc : d["accounts"]) {
            if (flag(acc.value("is_header", Json())))
                continue;
            // The lookup falls back to zero for an account without movement, which is what lets
            // include_zero list it.
            const auto it = net.find(acc["id"].get<qint64>());
            const Money n = it == net.end() ? Money() : it->second;
            if (n.isZero() && !zero)
                continue;
            // Each account shows in one column only: a net of -250 becomes debit 0 and credit 250.
            // Debits of 400 and credits of 150 on one account appear as a debit of 250, not as
            // both sums.
            const Money dr = n.isNegative() ? Money() : n, cr = n.isNegative() ? -n : Money();
            debit += dr;
            credit += cr;
            rows.push_back(Json{{"account_id", acc["id"]}, {"account_code", acc["account_code"]}, {"account_name", acc["account_name"]},
                                {"type_name", acc.value("type_name", Json())}, {"trial_debit", dr.toJson()}, {"trial_credit", cr.toJson()}});
        }
        // Compares the sums of the rows above, not of the entries. An amount posted to a header
        // account, or to an id not in the chart, has no row and so shows up in the difference.
        return json(Json{{"success", true}, {"code", 200}, {"data", rows},
                         {"totals", Json{{"total_debit", debit.toJson()}, {"total_credit", credit.toJson()},
                                         {"difference", (debit - credit).toJson()}, {"is_balanced", debit == credit}}}});
    }
    if (a == "acc_getIncomeStatement") {
        const auto net = netDebits(d, field("from_date"), field("to_date"));
        Money income, expenses;
        const Json in = lines(d, net, QStringLiteral("income"), &income);
        const Json out = lines(d, net, QStringLiteral("expense"), &expenses);
        // A result of exactly zero is reported as a profit, because is_profit only rules out a
        // negative one.
        const Money profit = income - expenses;
        return json(Json{{"success", true}, {"code", 200}, {"income", in}, {"expenses", out},
                         {"summary", Json{{"total_income", income.toJson()}, {"total_expenses", expenses.toJson()},
                                          {"net_profit", profit.toJson()}, {"is_profit", !profit.isNegative()}}}});
    }
    if (a == "acc_getBalanceSheet") {
        // A balance sheet is a position and not a period, so there is no start date: all posted
        // entries up to and including the given day count.
        const auto net = netDebits(d, QString(), field("as_at_date"));
        Money assets, liabilities, equity, income, expenses;
        const Json as = lines(d, net, QStringLiteral("asset"), &assets);
        const Json ls = lines(d, net, QStringLiteral("liability"), &liabilities);
        Json eq = lines(d, net, QStringLiteral("equity"), &equity);
        lines(d, net, QStringLiteral("income"), &income);
        lines(d, net, QStringLiteral("expense"), &expenses);
        // The year's surplus stands in equity until the year end moves it to retained earnings.
        const Money surplus = income - expenses;
        // With assets 900, liabilities 300, equity 400, income 500 and expenses 300, the surplus
        // of 200 lifts equity to 600, and 900 = 300 + 600 balances. A loss gives a negative row.
        // The row belongs to no account in the chart and so has no account_id.
        if (!surplus.isZero()) {
            eq.push_back(Json{{"account_code", "3900"}, {"account_name", "Current Year Surplus"}, {"balance", surplus.toJson()}});
            equity += surplus;
        }
        return json(Json{{"success", true}, {"code", 200}, {"assets", as}, {"liabilities", ls}, {"equity", eq},
                         {"summary", Json{{"total_assets", assets.toJson()}, {"total_liabilities", liabilities.toJson()},
                                          {"total_equity", equity.toJson()}, {"is_balanced", assets == liabilities + equity}}}});
    }
    if (a == "acc_getVatReport") {
        const QString from = field("from_date"), to = field("to_date");
        Money output, input;
        Json outLines = Json::array(), inLines = Json::array();
        // A school that is not registered for VAT charges and claims none.
        const bool registered = text(d["setup"].value("vat_registered", Json(0))) == QLatin1String("1") ||
                                d["setup"].value("vat_registered", Json(0)) == Json(true);
        // Output and input go through one loop, each with its own target list and sum, so both get
        // the same date filter. Without registration the loop runs over an empty array, and the
        // lists and totals stay empty and zero.
        for (const auto &[key, list, sum] : {std::tuple{"vat_output", &outLines, &output}, std::tuple{"vat_input", &inLines, &input}})
            for (const Json &l : registered ? d[key] : Json::array()) {
                const QString date = text(l["date"]);
                if ((!from.isEmpty() && date < from) || (!to.isEmpty() && date > to))
                    continue;
                list->push_back(l);
                *sum += money(l["amount"]);
            }
        // Only one of payable and refundable can be other than zero. Output of 150 and input of
        // 200 give -50, so payable is 0 and refundable 50.
        const Money diff = output - input;
        const Json &setup = d["setup"];
        return json(Json{{"success", true}, {"code", 200},
                         {"vat_settings", Json{{"is_vat_registered", setup.value("vat_registered", Json(0))},
                                               {"vat_number", setup.value("vat_number", Json())}}},
                         {"output_vat", outLines}, {"input_vat", inLines},
                         {"summary", Json{{"total_output_vat", output.toJson()}, {"total_input_vat", input.toJson()},
                                          {"vat_payable", (diff.isNegative() ? Money() : diff).toJson()},
                                          {"vat_refundable", (diff.isNegative() ? -diff : Money()).toJson()}}}});
    }
    if (a == "acc_getYearEndStatus") {
        const Json list = checklist(d);
        int done = 0;
        for (const Json &c : list)
            done += c["completed"].get<bool>() ? 1 : 0;
        const int total = int(list.size());
        // Multiplying before dividing keeps the whole-number percentage useful: 3 of 4 checks give
        // 300 / 4 = 75, where 3 / 4 first would give 0.
        return json(ok(Json{{"financial_year", d["financial_year"]}, {"checklist", list},
                            {"summary", Json{{"checks_complete", done}, {"total_checks", total}, {"percentage", done * 100 / total},
                                             {"ready_for_year_end", done == total}}}}));
    }
    if (a == "acc_runYearEnd") {
        // A reference into the book, so the assignment at the end of this branch replaces the
        // stored year. Nothing is written before that, and a refusal therefore changes nothing.
        Json &year = d["financial_year"];
        // The caller must name the year that is open now. Once a year has been closed its id no
        // longer matches, so sending the same request twice does not close two years.
        if (number(field("financial_year_id")) != year.value("id", Json(0)).get<qint64>())
            return json(refused(QStringLiteral("Unknown financial year")));
        if (text(year.value("status", Json())) == QLatin1String("closed"))
            return json(refused(QStringLiteral("This financial year is already closed")));
        bool ready = true;
        for (const Json &c : checklist(d))
            ready = ready && c["completed"].get<bool>();
        // Force skips only the checklist. A wrong or already closed year is refused either way.
        if (!ready && field("force") != QLatin1String("1"))
            return json(refused(QStringLiteral("Complete the checklist or force the year end")));
        // The year's own start and end dates limit the entries, both days included, so postings of
        // other years stay out of the result.
        const auto net = netDebits(d, text(year["start_date"]), text(year["end_date"]));
        Money income, expenses;
        lines(d, net, QStringLiteral("income"), &income);
        lines(d, net, QStringLiteral("expense"), &expenses);
        // Copied out of year before it is overwritten below; built any later, it would describe
        // the next year.
        const Json closed{{"id", year["id"]}, {"name", year["name"]}, {"retained_earnings", (income - expenses).toJson()}};
        const int nextYear = int(year["id"].get<qint64>()) + 1;
        Json next{{"id", nextYear}, {"name", QStringLiteral("FY %1").arg(nextYear).toStdString()},
                  {"start_date", day(QDate(nextYear, 1, 1))}, {"end_date", day(QDate(nextYear, 12, 31))}, {"status", "open"}};
        // The book holds one financial year at a time: the next one takes the place of the one
        // just closed, and the status page shows it from then on.
        year = next;
        return json(ok(Json{{"closed_year", closed}, {"next_year", next}}, QStringLiteral("Year end complete")));
    }
    return std::nullopt;
}
