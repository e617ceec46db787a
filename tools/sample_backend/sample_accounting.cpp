#include "sample_accounting.h"

#include <QDate>
#include <QDir>
#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

#include "sample_accounting_setup.h"
#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_accounting_detail {
using SampleSupport::money;
using SampleSupport::now;
using SampleSupport::ok;
using SampleSupport::refused;
using SampleSupport::text;

const Json *account(const Json &book, qint64 id) {
    for (const Json &a : book["accounts"])
        if (a.value("id", Json()) == Json(id))
            return &a;
    return nullptr;
}

// An entry as the list shows it: its totals from its lines, without the lines.
Json listed(const Json &entry) {
    Json out = entry;
    Money debit, credit;
    for (const Json &l : entry.value("lines", Json::array())) {
        debit += money(l.value("debit_amount", Json()));
        credit += money(l.value("credit_amount", Json()));
    }
    out.erase("lines");
    out["total_debit"] = debit.toJson();
    out["total_credit"] = credit.toJson();
    return out;
}
// The id of the chart's Debtors Control account (0 when it has none).
qint64 debtorsControl(const Json &book) {
    for (const Json &a : book["accounts"])
        if (text(a.value("account_code", Json())) == QLatin1String("1200"))
            return a.value("id", qint64(0));
    return 0;
}

// Net debit on Debtors Control of the posted entries, the one with id `except` left out.
Money debtorsNet(const Json &book, qint64 except) {
    const qint64 control = debtorsControl(book);
    Money net;
    for (const Json &e : book["journal_entries"]) {
        if (e.value("status", Json()) != Json("posted") || e.value("id", qint64(0)) == except)
            continue;
        for (const Json &l : e.value("lines", Json::array()))
            if (l.value("account_id", qint64(0)) == control)
                net += money(l.value("debit_amount", Json())) - money(l.value("credit_amount", Json()));
    }
    return net;
}

// The seeded entry that bills the fee office's invoices ("follows_fee_book"): its id (0 when
// there is none); `beside`: what the other seeded entries leave on Debtors Control.
qint64 markFeeEntry(Json &book, Money *beside) {
    qint64 id = 0;
    for (Json &e : book["journal_entries"])
        if (e.contains("follows_fee_book")) {
            if (e["follows_fee_book"] == Json(true))
                id = e.value("id", qint64(0));
            e.erase("follows_fee_book");
        }
    *beside = debtorsNet(book, id);
    return id;
}

// Debtors Control stands at what the fee office's open invoices owe (`owed`): the billing entry
// `id` bills that less what the other seeded entries leave there (`beside`), so journals posted
// in the run still move it.
void billFeeBook(Json &book, qint64 id, Money beside, Money owed) {
    const Money billed = owed - beside;
    const qint64 control = debtorsControl(book);
    for (Json &e : book["journal_entries"]) {
        if (id == 0 || e.value("id", qint64(0)) != id)
            continue;
        for (Json &l : e["lines"])
            l[l.value("account_id", qint64(0)) == control ? "debit_amount" : "credit_amount"] = billed.toJson();
    }
}

// The id of the chart's account with that code (0 when it has none).
qint64 accountCoded(const Json &book, const char *code) {
    for (const Json &a : book["accounts"])
        if (text(a.value("account_code", Json())) == QLatin1String(code))
            return a.value("id", qint64(0));
    return 0;
}

// Posted lines on a bank account's ledger account move that bank account's balance, so that the
// bank accounts, their reconciliation and the dashboard show what the ledger does.
void moveBanks(Json &book, const Json &lines) {
    for (const Json &l : lines) {
        const Money net = money(l.value("debit_amount", Json())) - money(l.value("credit_amount", Json()));
        if (net.isZero())
            continue;
        for (Json &bank : book["bank_accounts"])
            if (bank.value("gl_account_id", Json()) == l.value("account_id", Json()))
                bank["current_balance"] = (money(bank.value("current_balance", Json())) + net).toJson();
    }
}

// The entry of the fee office's receipts in the run (`receipts`: what it took in since the books
// were seeded, less what it reversed): the cheque account debited, Debtors Control credited, made
// with the first receipt and dated that day, gone while nothing is left of them. `moved`: what of
// them came since the last call. The entry's id (0 for none).
qint64 postReceipts(Json &book, qint64 id, Money receipts, Money moved, int &nextId) {
    const qint64 bank = accountCoded(book, "1100"), control = debtorsControl(book);
    if (bank == 0 || control == 0 || (id == 0 && receipts.isZero()))
        return id;
    moveBanks(book, Json::array({Json{{"account_id", bank}, {"debit_amount", moved.toJson()}, {"credit_amount", 0.0}}}));
    if (receipts.isZero()) { // all of it reversed: no entry of nothing in the journal
        Json kept = Json::array();
        for (const Json &e : book["journal_entries"])
            if (e.value("id", qint64(0)) != id)
                kept.push_back(e);
        book["journal_entries"] = kept;
        return 0;
    }
    const Money in = receipts.isNegative() ? Money() : receipts, out = receipts.isNegative() ? -receipts : Money();
    const Json lines = Json::array({Json{{"account_id", bank}, {"debit_amount", in.toJson()}, {"credit_amount", out.toJson()}},
                                    Json{{"account_id", control}, {"debit_amount", out.toJson()}, {"credit_amount", in.toJson()}}});
    for (Json &e : book["journal_entries"])
        if (id != 0 && e.value("id", qint64(0)) == id) {
            e["lines"] = lines;
            return id;
        }
    int lastNumber = 0;
    for (const Json &e : book["journal_entries"]) {
        const QString number = text(e.value("entry_number", Json()));
        if (number.startsWith(QLatin1String("JE-")))
            lastNumber = std::max(lastNumber, number.mid(3).toInt());
    }
    const QString day = SampleSupport::today().toString(Qt::ISODate);
    id = nextId++;
    book["journal_entries"].push_back(Json{{"id", id},
                                           {"entry_number", QStringLiteral("JE-%1").arg(lastNumber + 1, 6, 10, QLatin1Char('0')).toStdString()},
                                           {"entry_date", day.toStdString()},
                                           {"description", "School fees received"},
                                           {"reference", "FEES-RECEIPTS"},
                                           {"status", "posted"},
                                           {"created_at", now().toStdString()},
                                           {"posted_at", now().toStdString()},
                                           {"lines", lines}});
    return id;
}
} // namespace sample_accounting_detail

bool SampleAccounting::load(const QString &fixturesDir, QString *error) {
    using sample_accounting_detail::text;
    const QString path = QDir(fixturesDir).filePath(QStringLiteral("accounting/accounting.json"));
    const std::optional<Json> seed = SampleSupport::readSeed(path, error, "schools");
    if (!seed)
        return false;
    if (seed->is_null())
        return true; // a fixture folder without accounting
    const QDate today = SampleSupport::today();
    for (const Json &sid : (*seed)["schools"]) {
        const std::string key = text(sid).toStdString();
        // Each school keeps its own books: the book's, with what the school has of its own (its
        // journals and bank accounts) in their place.
        Json book = (*seed)["book"];
        const Json own = seed->value("by_school", Json::object()).value(key, Json::object());
        for (auto it = own.begin(); it != own.end(); ++it)
            book[it.key()] = it.value();
        // Entries are dated relative to today so the ledger's default period (the last 30 days) shows them,
        // and some are of today itself, so this month's and this year's reports have them on any
        // office day. The office posts on its own days, the schools' (see SampleSupport::isSchoolDay):
        // an entry is on the one on or before the seed's day, as its bank line is.
        // The month's fees are billed on its first office day, so the month's income holds the
        // tuition its payments are for (before that day, the seed's day of the month before).
        const QDate billingDay = SampleSupport::schoolDayFrom(QDate(today.year(), today.month(), 1));
        for (Json &e : book["journal_entries"]) {
            QDate day = SampleSupport::schoolDaysBefore(today.addDays(-e.value("days_ago", 0)), 0);
            if (e.value("follows_fee_book", Json()) == Json(true) && billingDay <= today)
                day = billingDay;
            e.erase("days_ago");
            SampleSupport::dateFromToday(e, day); // a year in a reference is the entry's, not today's
            e["entry_date"] = day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
            e["created_at"] = (day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:00:00")).toStdString();
            if (e.value("status", Json()) != Json("draft"))
                e["posted_at"] = (day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 09:05:00")).toStdString();
        }
        // The journal is numbered in the order its entries were made: by their days (the seed's
        // order within a day), whatever order the seed lists them in.
        std::stable_sort(book["journal_entries"].begin(), book["journal_entries"].end(),
                         [](const Json &x, const Json &y) { return x["entry_date"].get<std::string>() < y["entry_date"].get<std::string>(); });
        int number = 0;
        for (Json &e : book["journal_entries"])
            e["entry_number"] = QStringLiteral("JE-%1").arg(++number, 6, 10, QLatin1Char('0')).toStdString();
        SampleSupport::dateFromToday(book, today);
        if (!extend(book, fixturesDir, error))
            return false;
        Book b;
        b.data = book;
        b.data["debtors"] = book["debtors_by_school"].value(key, Json::array());
        b.data["recent_payments"] = book["recent_payments_by_school"].value(key, Json::array());
        b.data.erase("debtors_by_school");
        b.data.erase("recent_payments_by_school");
        // A school may start its setup elsewhere than the book's (a school still setting up).
        Json setup = (*seed).value("setup_by_school", Json::object()).value(key, Json());
        SampleSupport::dateFromToday(setup, today);
        if (setup.is_object())
            b.data["setup"] = setup;
        // A school not registered for VAT charges none: its chart of accounts marks no account for VAT.
        const Json registered = b.data["setup"].value("vat_registered", Json(0));
        if (registered != Json(1) && registered != Json(true) && registered != Json("1"))
            for (Json &a : b.data["accounts"]) {
                a["vat_applicable"] = 0;
                a.erase("default_vat_rate");
            }
        b.feeEntryId = sample_accounting_detail::markFeeEntry(b.data, &b.debtorsBesideFees);
        m_books.insert(text(sid), b);
    }
    return true;
}

namespace sample_accounting_detail {
// The debtors' age analysis of open invoices: one row per debtor (a learner's account), each of
// its invoices' balance in the column of how many days that invoice is overdue, as the columns are
// labelled and as the fee office ages the same invoices (from the due date): "Current" up to 30
// days, then 31-60, 61-90, 91-120 and over 120 days. A row says how late its oldest invoice is and
// keeps what is past due ("overdue_balance", for the dashboards; the age analysis leaves it out).
Json debtorsOf(const Json &invoices) {
    Json rows = Json::array();
    std::map<std::string, std::size_t> rowOf; // learner id (or name) -> its row
    for (const Json &i : invoices) {
        const Money balance = Money::read(i.value("balance_due", Json()));
        const int overdue = std::max(0, i.value("days_overdue", 0));
        const char *const column = overdue <= 30    ? "current_amount"
                                   : overdue <= 60  ? "days_30"
                                   : overdue <= 90  ? "days_60"
                                   : overdue <= 120 ? "days_90"
                                                    : "days_120_plus";
        const QString id = text(i.value("learner_id", Json("")));
        const std::string key = (id.isEmpty() ? QStringLiteral("name:") + text(i.value("learner_name", Json(""))) : id).toStdString();
        const auto at = rowOf.find(key);
        if (at == rowOf.end()) {
            QString grade = text(i.value("grade", Json()));
            if (grade.startsWith(QLatin1String("Grade ")))
                grade = grade.mid(6);
            Json row{{"learner_id", i.value("learner_id", Json(""))}, {"learner_name", i.value("learner_name", Json(""))},
                     {"grade", grade}, {"class_name", i.value("class_name", Json(""))}};
            for (const char *k : {"current_amount", "days_30", "days_60", "days_90", "days_120_plus", "total_balance", "overdue_balance"})
                row[k] = Money().toJson();
            row["days_overdue"] = 0;
            rowOf.emplace(key, rows.size());
            rows.push_back(row);
        }
        Json &row = rows[rowOf[key]];
        row[column] = (Money::read(row[column]) + balance).toJson();
        row["total_balance"] = (Money::read(row["total_balance"]) + balance).toJson();
        if (overdue > 0)
            row["overdue_balance"] = (Money::read(row["overdue_balance"]) + balance).toJson();
        row["days_overdue"] = std::max(row["days_overdue"].get<int>(), overdue);
    }
    // One list in one order, the register's and the family book's learners alike: by grade, then
    // register class, then name.
    const auto order = [](const Json &row) {
        return std::tuple(text(row["grade"]).toInt(), text(row["class_name"]), text(row["learner_name"]), text(row["learner_id"]));
    };
    std::stable_sort(rows.begin(), rows.end(), [&order](const Json &a, const Json &b) { return order(a) < order(b); });
    return rows;
}
} // namespace sample_accounting_detail

// All of a debtor's balance once its invoice is past due; for a debtor the seed made without an
// invoice, what lies outside its "Current" column.
Money SampleAccounting::overdueOf(const Json &row) {
    using sample_accounting_detail::money;
    if (row.contains("overdue_balance"))
        return money(row["overdue_balance"]);
    if (row.contains("days_overdue"))
        return row["days_overdue"].get<int>() > 0 ? money(row.value("total_balance", Json())) : Money();
    return money(row.value("total_balance", Json())) - money(row.value("current_amount", Json()));
}

void SampleAccounting::nameLearners(const std::function<Json(const QString &sid, const QString &lid)> &learnerOf) {
    using sample_accounting_detail::text;
    for (auto b = m_books.begin(); b != m_books.end(); ++b) {
        const auto named = [&](Json &row, bool withClass) {
            const Json rec = learnerOf(b.key(), text(row.value("learner_id", Json())));
            if (!rec.is_object())
                return;
            row["learner_name"] = rec.value("FullName", Json(""));
            if (withClass) {
                row["grade"] = rec.value("Graad", Json(""));
                row["class_name"] = rec.value("RegKlas", Json(""));
            }
        };
        for (Json &row : b->data["debtors"])
            named(row, true);
        for (Json &row : b->data["recent_payments"])
            named(row, false);
    }
}

void SampleAccounting::noteSettings(const QString &sid, const Json &values, const QStringList &keys) {
    auto it = m_books.find(sid);
    if (it == m_books.end() || !values.is_object())
        return;
    Json &setup = it->data["setup"];
    for (const QString &key : keys)
        if (const auto v = values.find(key.toStdString()); v != values.end())
            setup[key.toStdString()] = SampleSupport::storedLike(setup.value(key.toStdString(), Json()), *v);
}

void SampleAccounting::followFeeReceipts(std::function<Money(const QString &sid)> collected) {
    m_collected = std::move(collected);
    for (auto it = m_books.begin(); it != m_books.end(); ++it)
        it->collectedAtStart = m_collected ? m_collected(it.key()) : Money();
}

std::optional<StandInReply> SampleAccounting::answer(const StandInRequest &request) {
    if (!request.action.startsWith(QLatin1String("acc_")))
        return std::nullopt;
    // The books are the fee office's (the school's administrators and finance officers); the setup
    // wizard, which the school's menu also gives its teachers, reads and writes the setup, the
    // chart and the bank accounts.
    static const QStringList wizard{QStringLiteral("acc_getSetupStatus"),    QStringLiteral("acc_saveSetupStep"),
                                    QStringLiteral("acc_completeSetup"),     QStringLiteral("acc_getSchoolTemplate"),
                                    QStringLiteral("acc_applyChartTemplate"), QStringLiteral("acc_getAccounts"),
                                    QStringLiteral("acc_getBankAccounts")};
    const QString user = SampleSupport::sessionUserOf(request, m_userOfToken);
    if (user.isEmpty())
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
    const QString sid = request.field(QStringLiteral("SID"));
    const bool allowed = SampleSupport::inFeeOffice(m_roleHeld, user, sid) ||
                         (wizard.contains(request.action) && SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"2"}));
    if (!allowed)
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's administrators can use its books")));
    auto it = m_books.find(sid);
    if (it == m_books.end())
        return std::nullopt;
    if (m_openInvoices) {
        it->data["debtors"] = sample_accounting_detail::debtorsOf(m_openInvoices(sid));
        Money owed;
        for (const Json &row : it->data["debtors"])
            owed += sample_accounting_detail::money(row.value("total_balance", Json()));
        // Money taken in since the books were seeded has left Debtors Control for the bank: the
        // fees billed still bill it.
        Money receipts;
        if (m_collected && it->feeEntryId != 0) {
            receipts = m_collected(sid) - it->collectedAtStart;
            it->receiptsEntryId = sample_accounting_detail::postReceipts(it->data, it->receiptsEntryId, receipts,
                                                                         receipts - it->receiptsPosted, it->nextId);
            if (it->receiptsEntryId == 0)
                receipts = Money(); // a chart without the cheque account or the control keeps none
            it->receiptsPosted = receipts;
        }
        sample_accounting_detail::billFeeBook(it->data, it->feeEntryId, it->debtorsBesideFees, owed + receipts);
    }
    return reply(request, *it);
}

std::optional<StandInReply> SampleAccounting::reply(const StandInRequest &r, Book &b) {
    using namespace sample_accounting_detail;
    Json &d = b.data;
    const QString a = r.action;
    const auto json = [](const Json &body) { return StandInReply::json(body); };

    if (a == "acc_getSetupStatus")
        return json(ok(d["setup"]));
    const QString sid = r.field(QStringLiteral("SID"));
    // Only the fee office keeps the fee structures (the wizard's teachers save its other steps).
    const bool feeOffice = SampleSupport::inFeeOffice(m_roleHeld, SampleSupport::sessionUserOf(r, m_userOfToken), sid);
    const auto structuresSaved = [this, &sid, feeOffice](const Json &structures) {
        if (m_feeStructuresSaved && feeOffice)
            m_feeStructuresSaved(sid, structures);
    };
    if (auto setup = SampleAccountingSetup::reply(r, d, b.nextId, structuresSaved))
        return setup;
    if (a == "acc_getAccountTypes")
        return json(ok(d["account_types"]));
    if (a == "acc_getAccounts")
        return json(ok(d["accounts"]));
    if (a == "acc_getBankAccounts")
        return json(ok(d["bank_accounts"]));
    if (a == "acc_getJournalEntries") {
        const QString status = r.field(QStringLiteral("status"));
        Json out = Json::array();
        for (const Json &e : d["journal_entries"])
            if (!r.hasField(QStringLiteral("status")) || text(e.value("status", Json())) == status)
                out.push_back(listed(e));
        std::stable_sort(out.begin(), out.end(), [](const Json &x, const Json &y) {
            return text(x.value("entry_date", Json())) > text(y.value("entry_date", Json()));
        });
        return json(ok(out));
    }
    if (a == "acc_getJournalLines") {
        const qint64 id = r.field(QStringLiteral("journal_entry_id")).toLongLong();
        Json out = Json::array();
        for (const Json &e : d["journal_entries"]) {
            if (e.value("id", Json()) != Json(id))
                continue;
            for (Json l : e.value("lines", Json::array())) {
                if (const Json *acc = account(d, l.value("account_id", Json()).get<qint64>())) {
                    l["account_code"] = (*acc)["account_code"];
                    l["account_name"] = (*acc)["account_name"];
                }
                out.push_back(l);
            }
        }
        return json(ok(out));
    }
    if (a == "acc_createJournalEntry") {
        const std::optional<Json> lines = tryParseJson(r.field(QStringLiteral("lines")).toUtf8());
        if (!lines || !lines->is_array() || lines->size() < 2)
            return json(refused(QStringLiteral("A journal entry needs at least two lines")));
        Money debit, credit;
        Json kept = Json::array();
        for (const Json &l : *lines) {
            const Json &id = l.value("account_id", Json());
            if (!id.is_number_integer() || !account(d, id.get<qint64>()))
                return json(refused(QStringLiteral("Unknown account on a journal line")));
            const Money dr = money(l.value("debit_amount", Json()));
            const Money cr = money(l.value("credit_amount", Json()));
            if (dr.isNegative() || cr.isNegative())
                return json(refused(QStringLiteral("Amounts cannot be negative")));
            debit += dr;
            credit += cr;
            kept.push_back(Json{{"account_id", id}, {"debit_amount", dr.toJson()}, {"credit_amount", cr.toJson()}});
        }
        if (debit != credit)
            return json(refused(QStringLiteral("Journal entry does not balance")));
        const int id = b.nextId++;
        const bool post = r.field(QStringLiteral("auto_post")) == QLatin1String("1");
        // Entries are numbered on from the book's last number (JE-000008, then JE-000009), not by
        // the record id the sample school shares with its other records.
        int lastNumber = 0;
        for (const Json &e : d["journal_entries"]) {
            const QString number = text(e.value("entry_number", Json()));
            if (number.startsWith(QLatin1String("JE-")))
                lastNumber = std::max(lastNumber, number.mid(3).toInt());
        }
        Json entry{{"id", id},
                   {"entry_number", QStringLiteral("JE-%1").arg(lastNumber + 1, 6, 10, QLatin1Char('0')).toStdString()},
                   {"entry_date", r.field(QStringLiteral("entry_date")).toStdString()},
                   {"description", r.field(QStringLiteral("description")).toStdString()},
                   {"reference", r.field(QStringLiteral("reference")).toStdString()},
                   {"status", post ? "posted" : "draft"},
                   {"created_at", now().toStdString()}};
        if (post) {
            entry["posted_at"] = now().toStdString();
            moveBanks(d, kept);
        }
        entry["lines"] = kept;
        d["journal_entries"].push_back(entry);
        return json(ok(Json{{"id", id}, {"entry_number", entry["entry_number"]}},
                       post ? QStringLiteral("Journal entry posted") : QStringLiteral("Journal entry saved as draft")));
    }
    if (a == "acc_postJournalEntry") {
        const qint64 id = r.field(QStringLiteral("journal_entry_id")).toLongLong();
        for (Json &e : d["journal_entries"]) {
            if (e.value("id", Json()) != Json(id))
                continue;
            if (e.value("status", Json()) != Json("draft"))
                return json(refused(QStringLiteral("Only draft entries can be posted")));
            e["status"] = "posted";
            e["posted_at"] = now().toStdString();
            moveBanks(d, e.value("lines", Json::array()));
            return json(Json{{"success", true}, {"code", 200}, {"desc", "Journal entry posted"}});
        }
        return json(refused(QStringLiteral("Journal entry not found")));
    }
    if (a == "acc_getGLTransactions") {
        const QString accountId = r.field(QStringLiteral("account_id"));
        const QString from = r.field(QStringLiteral("from_date"));
        const QString to = r.field(QStringLiteral("to_date"));
        Json rows = Json::array();
        for (const Json &e : d["journal_entries"]) {
            if (e.value("status", Json()) != Json("posted"))
                continue;
            const QString date = text(e.value("entry_date", Json()));
            if ((!from.isEmpty() && date < from) || (!to.isEmpty() && date > to))
                continue;
            for (const Json &l : e.value("lines", Json::array())) {
                const Json &id = l.value("account_id", Json());
                if (!accountId.isEmpty() && text(id) != accountId)
                    continue;
                const Json *acc = account(d, id.get<qint64>());
                rows.push_back(Json{{"transaction_date", e["entry_date"]}, {"entry_number", e["entry_number"]},
                                    {"account_code", acc ? (*acc)["account_code"] : Json()},
                                    {"account_name", acc ? (*acc)["account_name"] : Json()},
                                    {"description", e["description"]}, {"debit_amount", l["debit_amount"]},
                                    {"credit_amount", l["credit_amount"]}});
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Json &x, const Json &y) {
            return text(x["transaction_date"]) > text(y["transaction_date"]);
        });
        const qint64 limit = qMax<qint64>(1, r.field(QStringLiteral("limit")).toLongLong());
        const qint64 offset = qMax<qint64>(0, r.field(QStringLiteral("offset")).toLongLong());
        Json page = Json::array();
        for (qint64 i = offset; i < qint64(rows.size()) && i < offset + limit; ++i)
            page.push_back(rows[size_t(i)]);
        return json(Json{{"success", true}, {"code", 200}, {"transactions", page}, {"total", qint64(rows.size())}});
    }
    return replyBooks(r, b);
}
