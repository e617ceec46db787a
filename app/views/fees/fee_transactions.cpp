/*
 * Turns the fee statements in a JSON reply into one signed, sorted transaction list and works out
 * the figures shown from it. Control starts in `build`, whose list feeds `filtered`,
 * `groupByMonth`, `paidShare` and `sixMonthPayments`; the row indices `filtered` returns go on to
 * `groupByMonth`. The remaining figures, such as the running balance, next due date and history
 * totals, are read straight from the JSON. Amounts that cannot be read travel as a flag or an
 * empty optional, so that a sum can tell them from a real 0. Apart from a per-thread counter in
 * `historyTotals`, no state is kept between calls.
 */
#include "views/fees/fee_transactions.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "utils/type_util.h"
#include "views/fees/fee_screen_readers.h"

namespace fee_transactions_detail {
namespace R = FeeScreenReaders;

// The empty list is static because the result is a reference and must outlive the call. Callers
// can loop over the result without checking whether the key held a list.
const Json &listOf(const Json &map, const char *key) {
    static const Json none = Json::array();
    const Json &v = TypeUtil::field(map, key);
    return v.is_array() ? v : none;
}

// Shapes one invoice row. A missing title or reference gets a fixed wording, and the reply row is
// kept whole in `source`.
FeeTransaction invoiceRow(const Json &row, const QString &statementNumber, int statementIndex, const QDateTime &now,
                          bool detectKinds) {
    FeeTransaction t;
    t.type = detectKinds ? FeeTransactions::detectInvoiceType(row) : FeeTransactionType::Invoice;
    // An undated row takes `now`, so it sorts among the newest instead of dropping out of the
    // list.
    t.date = R::date(R::firstOf(row, {"issue_date", "created_at"})).value_or(now);
    t.title = R::text(R::firstOf(row, {"description", "notes", "fee_name"}));
    if (t.title.isEmpty())
        t.title = QStringLiteral("School fee invoice");
    t.reference = R::text(TypeUtil::field(row, "invoice_number"));
    if (t.reference.isEmpty())
        t.reference = QStringLiteral("Invoice");
    const std::optional<Money> amount = R::knownAmountStripCommas(R::firstOf(row, {"net_amount", "total_amount"}));
    const std::optional<Money> balance = R::knownAmountStripCommas(TypeUtil::field(row, "balance_due"));
    // The amount and its flag must be set together: code that adds amounts up tests `amountUnread`
    // first, since the 0 put here looks like a genuine zero charge.
    t.amount = amount.value_or(Money());
    t.amountUnread = !amount;
    t.balance = balance.value_or(Money());
    t.balanceUnread = !balance;
    t.statementNumber = statementNumber;
    t.statementIndex = statementIndex;
    t.source = row;
    return t;
}

// Shapes one payment row. The balance fields keep their defaults, so a payment shows a balance of
// 0 that counts as read.
FeeTransaction paymentRow(const Json &row, const QString &statementNumber, int statementIndex, const QDateTime &now) {
    FeeTransaction t;
    t.type = FeeTransactionType::Payment;
    t.date = R::date(R::firstOf(row, {"payment_date", "created_at"})).value_or(now);
    t.title = QStringLiteral("Payment received");
    t.reference = R::text(TypeUtil::field(row, "payment_method")).toUpper();
    if (t.reference.isEmpty())
        t.reference = QStringLiteral("Payment");
    const std::optional<Money> amount = R::knownAmountStripCommas(TypeUtil::field(row, "amount"));
    // The sign is flipped, not forced negative: a payment of 500 is listed as -500, and a refund
    // sent as -50 becomes +50. `paidShare` and `sixMonthPayments` rely on this to take refunds
    // off.
    t.amount = -amount.value_or(Money());
    t.amountUnread = !amount;
    t.statementNumber = statementNumber;
    t.statementIndex = statementIndex;
    t.source = row;
    return t;
}

// `f` returns true to go on. A false leaves the whole walk, not just the current statement's
// invoices.
template <class F>
void forEachInvoice(const Json &statements, F f) {
    if (!statements.is_array())
        return;
    for (const Json &s : statements) {
        if (!s.is_object())
            continue;
        for (const Json &inv : listOf(s, "invoices"))
            if (inv.is_object() && !f(inv))
                return;
    }
}

// (date, payment id) of a payment, for finding an invoice's latest one; no date sorts first.
std::pair<qint64, qint64> recency(const Json &payment) {
    const auto d = R::date(TypeUtil::field(payment, "payment_date"));
    // Pairs compare by date first, then by payment id, so two payments at the same time are ranked
    // by the higher id. An id that does not read counts as 0.
    return {d ? d->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), TypeUtil::recordId(TypeUtil::field(payment, "payment_id")).value_or(0)};
}

// Adds `amount` to `sum`; the sum becomes none (and stays so) for an amount or a sum too large to hold.
void addTo(std::optional<Money> &sum, const std::optional<Money> &amount) {
    try {
        // An already empty sum also takes the else branch, so a later readable amount cannot bring
        // the total back.
        if (sum && amount)
            *sum += *amount;
        else
            sum.reset();
    } catch (const MoneyRangeError &) {
        sum.reset();
    }
}
} // namespace fee_transactions_detail

QList<FeeTransaction> FeeTransactions::build(const Json &statements, const QDateTime &now, bool detectKinds) {
    namespace d = fee_transactions_detail;
    QList<FeeTransaction> out;
    if (!statements.is_array())
        return out;
    int index = -1;
    for (const Json &s : statements) {
        // Counted before the skip, so `statementIndex` stays the position in the reply: in a list
        // of a null and then a statement, that statement has index 1.
        ++index;
        if (!s.is_object())
            continue;
        const QString number = d::R::text(TypeUtil::field(s, "statement_number"));
        for (const Json &inv : d::listOf(s, "invoices"))
            if (inv.is_object())
                out.append(d::invoiceRow(inv, number, index, now, detectKinds));
        for (const Json &pay : d::listOf(s, "payments"))
            if (pay.is_object())
                out.append(d::paymentRow(pay, number, index, now));
    }
    // Sort on the instants once rather than comparing date-times repeatedly.
    QList<std::pair<qint64, int>> keys;
    keys.reserve(out.size());
    // Each key carries the row's place in `out`, which lets the sort move small pairs instead of
    // whole transactions.
    for (int i = 0; i < out.size(); ++i)
        keys.append({out[i].date.toMSecsSinceEpoch(), i});
    // Stable, so rows at the same instant keep the order they were added in: by statement, with
    // invoices before payments.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<FeeTransaction> sorted;
    sorted.reserve(out.size());
    // Each index occurs once in `keys`, so no row is read again after it has been moved from.
    for (const auto &k : keys)
        sorted.append(std::move(out[k.second]));
    return sorted;
}

FeeTransactionType FeeTransactions::detectInvoiceType(const Json &row) {
    QStringList parts;
    for (const char *key : {"description", "notes", "invoice_number", "status"}) {
        const Json &v = TypeUtil::field(row, key);
        if (!v.is_null())
            parts << FeeScreenReaders::text(v);
    }
    // The space between parts keeps a keyword from forming across the end of one field and the
    // start of the next. Lower-casing makes the match ignore case.
    const QString all = parts.join(QLatin1Char(' ')).toLower();
    // Tested before the adjustment words, so a row reading "credit for late payment" is a late
    // fee.
    if (all.contains(QLatin1String("late")) || all.contains(QLatin1String("penalty")))
        return FeeTransactionType::LateFee;
    if (all.contains(QLatin1String("adjust")) || all.contains(QLatin1String("credit")))
        return FeeTransactionType::Adjustment;
    return FeeTransactionType::Invoice;
}

Json FeeTransactions::relatedRows(const Json &statement, const Json &row) {
    namespace d = fee_transactions_detail;
    Json out = Json::array();
    // An id past 64 bits is none: read as the largest id, every such invoice would match.
    const std::optional<qint64> id = TypeUtil::recordId(TypeUtil::field(row, "invoice_id"));
    // Without this return, rows lacking a readable id would all match, because two empty optionals
    // compare equal.
    if (!id)
        return out;
    for (const char *list : {"invoices", "payments"})
        for (const Json &r : d::listOf(statement, list))
            if (r.is_object() && TypeUtil::recordId(TypeUtil::field(r, "invoice_id")) == id)
                out.push_back(r);
    return out;
}

bool FeeTransactions::isPaymentRow(const Json &row) {
    return row.is_object() && (row.contains("payment_id") || row.contains("payment_reference"));
}

bool FeeTransactions::keeps(FeeStatementFilter filter, FeeTransactionType type) {
    switch (filter) {
    case FeeStatementFilter::All:
        return true;
    case FeeStatementFilter::Invoices:
        // Late fees are listed with the invoices. Adjustments are not, and they occur only in a
        // list built with `detectKinds` true.
        return type == FeeTransactionType::Invoice || type == FeeTransactionType::LateFee;
    case FeeStatementFilter::Payments:
        return type == FeeTransactionType::Payment;
    case FeeStatementFilter::Adjustments:
        return type == FeeTransactionType::Adjustment;
    }
    return false;
}

// The result holds positions, not copies, so it is valid only for this same list in this same
// order.
QList<int> FeeTransactions::filtered(const QList<FeeTransaction> &all, FeeStatementFilter filter) {
    QList<int> out;
    out.reserve(all.size());
    for (int i = 0; i < all.size(); ++i)
        if (keeps(filter, all[i].type))
            out.append(i);
    return out;
}

QList<FeeMonthGroup> FeeTransactions::groupByMonth(const QList<FeeTransaction> &all, const QList<int> &rows) {
    QHash<int, int> byMonth; // year * 12 + month -> group
    QList<FeeMonthGroup> groups;
    for (int i : rows) {
        const QDate day = all[i].date.date();
        // Months run from 1 to 12, so no two share a key: December 2024 gives 24300 and January
        // 2025 gives 24301.
        const int key = day.year() * 12 + day.month();
        auto it = byMonth.find(key);
        if (it == byMonth.end()) {
            // The size is read before the append, which makes it the index of the group about to
            // be added.
            it = byMonth.insert(key, int(groups.size()));
            groups.append(FeeMonthGroup{QDate(day.year(), day.month(), 1), {}, Money()});
        }
        // Taken after the append, which may move the groups in memory. This is also why the hash
        // stores indices and not pointers.
        FeeMonthGroup &g = groups[*it];
        g.rows.append(i);
        // A row that did not read, or a sum past range, leaves the month without a net: taken as
        // 0 (or wrapped), the net would read as less charged or paid than the rows say.
        fee_transactions_detail::addTo(g.net, all[i].amountUnread ? std::nullopt : std::optional<Money>(all[i].amount));
    }
    // Must come after the loop: sorting moves the groups, and the indices in `byMonth` no longer
    // fit.
    std::stable_sort(groups.begin(), groups.end(), [](const FeeMonthGroup &a, const FeeMonthGroup &b) { return a.month > b.month; });
    return groups;
}

std::optional<Money> FeeTransactions::runningBalance(const Json &statements) {
    namespace R = FeeScreenReaders;
    // Starts at 0, so a reply with no statements has a zero balance. An empty result is kept for a
    // chosen statement whose closing balance did not read.
    std::optional<Money> result = Money();
    bool anyTaken = false;
    std::optional<QDateTime> takenDate;
    if (!statements.is_array())
        return result;
    for (const Json &s : statements) {
        if (!s.is_object())
            continue;
        const std::optional<QDateTime> date = R::date(R::firstOf(s, {"end_date", "generated_date"}));
        // Until a dated statement is taken, each one replaces the last. After that only a strictly
        // later date wins: with dates none, 31 January, none, 28 February, the first, second and
        // fourth are taken in turn and the fourth stands.
        if (!takenDate || (date && *date > *takenDate)) {
            result = R::knownAmountStripCommas(TypeUtil::field(s, "closing_balance"));
            takenDate = date;
            anyTaken = true;
        }
    }
    return anyTaken ? result : std::optional<Money>(Money());
}

Json FeeTransactions::outstandingInvoices(const Json &statement) {
    Json out = Json::array();
    const Json &invoices = TypeUtil::field(statement, "invoices");
    if (!invoices.is_array())
        return out;
    // The same test as in `nextDueDate` and `firstOutstandingInvoice`; keep the three alike so
    // they agree on which invoices are outstanding.
    for (const Json &inv : invoices)
        if (inv.is_object() && FeeScreenReaders::amountStripCommas(TypeUtil::field(inv, "balance_due")) > Money())
            out.push_back(inv);
    return out;
}

FeePaidShare FeeTransactions::paidShare(const QList<FeeTransaction> &all, Money owed) {
    // Signed sums, in 128 bits so many large amounts cannot overflow: a credit note takes off what
    // was invoiced and a refund off what was paid (counted as magnitudes they added to them, and an
    // account paid up after a credit note read as less than fully paid).
    __int128 invoiced = 0, paid = 0;
    int leftOut = 0;
    for (const FeeTransaction &t : all) {
        // Taken as 0, an unread invoice read as paid and an unread payment as owed.
        if (t.amountUnread) {
            ++leftOut;
            continue;
        }
        // Payments are negative in the list, so subtracting makes `paid` positive: -300 adds 300,
        // and a refund of +50 takes 50 off.
        if (t.type == FeeTransactionType::Payment)
            paid -= t.amount.cents();
        else
            invoiced += t.amount.cents();
    }
    // The whole is at least what was paid plus what is still owed, even if the listed invoices
    // come to less. With 1000 invoiced, 400 paid and 900 owed, the base is 1300 and the share 31%,
    // not 40%.
    const __int128 base = std::max(invoiced, paid + owed.cents());
    FeePaidShare share;
    share.leftOut = leftOut;
    // An empty list is not unread; it goes on to the cases below, where nothing owed gives 100%.
    if (!all.isEmpty() && leftOut == all.size()) {
        share.unread = true;
        share.fraction = 0.0;
        share.percent = 0;
        return share;
    }
    // Guards the division. With nothing to pay the share is full, unless money is still owed,
    // which can happen when refunds outweigh payments.
    if (base <= 0) {
        share.fraction = owed > Money() ? 0.0 : 1.0;
    } else if (paid >= base) {
        share.fraction = 1.0;
    } else if (paid <= 0) {
        share.fraction = 0.0;
    } else {
        // The percentage is rounded in integers, apart from the double used for drawing: 1 paid of
        // 8 is 12.5%, and (200 + 8) / 16 gives 13.
        share.fraction = double(paid) / double(base);
        // Halves away from zero, but a share short of the whole never reads 100% (R 400 still
        // owed of R 100,000 read '100% PAID' beside it), nor one above nothing 0%.
        share.percent = std::clamp(int((paid * 200 + base) / (base * 2)), 1, 99);
        // Returns here because the line after the chain would overwrite the percentage with 0.
        return share;
    }
    share.percent = share.fraction >= 1.0 ? 100 : 0;
    return share;
}

std::optional<QDateTime> FeeTransactions::nextDueDate(const Json &statements) {
    namespace R = FeeScreenReaders;
    std::optional<QDateTime> earliest;
    fee_transactions_detail::forEachInvoice(statements, [&](const Json &inv) {
        if (R::amountStripCommas(TypeUtil::field(inv, "balance_due")) > Money()) {
            const auto due = R::date(TypeUtil::field(inv, "due_date"));
            if (due && (!earliest || *due < *earliest))
                earliest = due;
        }
        // Goes on through every invoice, as the earliest date may be anywhere in the reply.
        return true;
    });
    return earliest;
}

std::optional<Json> FeeTransactions::firstOutstandingInvoice(const Json &statements) {
    std::optional<Json> found;
    fee_transactions_detail::forEachInvoice(statements, [&](const Json &inv) {
        if (FeeScreenReaders::amountStripCommas(TypeUtil::field(inv, "balance_due")) > Money()) {
            // Copies the row, so the result does not depend on `statements` staying alive.
            found = inv;
            return false;
        }
        return true;
    });
    return found;
}

FeePaymentTrend FeeTransactions::sixMonthPayments(const QList<FeeTransaction> &all, QDate today) {
    FeePaymentTrend trend;
    int read = 0;
    // For a day in March 2025 this is 1 October 2024. A payment in January 2025 then has index 12
    // + (1 - 10) = 3.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-5);
    for (const FeeTransaction &t : all) {
        if (t.type != FeeTransactionType::Payment)
            continue;
        const QDate day = t.date.date();
        const int index = (day.year() - first.year()) * 12 + (day.month() - first.month());
        // Payments dated after `today`'s month are dropped as well as older ones, and neither
        // counts as left out.
        if (index < 0 || index > 5)
            continue;
        // A payment is listed negative and a refund positive: the refund takes off what the month
        // paid (counted as a magnitude it added to it, as if paid).
        if (t.amountUnread) {
            ++trend.leftOut;
            continue;
        }
        try {
            trend.months[index] -= t.amount;
            ++read;
        } catch (const MoneyRangeError &) {
            ++trend.leftOut;
        }
    }
    // Six months without payments are not unread: they show as zeros.
    trend.unread = trend.leftOut > 0 && read == 0;
    return trend;
}

namespace fee_transactions_detail {
// One counter per thread, so it needs no lock, and a count made on a worker thread is not seen
// from another.
thread_local quint64 t_paymentsAddedUp = 0;
} // namespace fee_transactions_detail

quint64 FeeTransactions::paymentsAddedUpOnThisThread() { return fee_transactions_detail::t_paymentsAddedUp; }

FeeHistoryTotals FeeTransactions::historyTotals(const Json &payments, int year) {
    namespace R = FeeScreenReaders;
    namespace d = fee_transactions_detail;
    FeeHistoryTotals totals;
    if (!payments.is_array())
        return totals;
    // Adds the length of the whole list, including entries the loop then skips.
    d::t_paymentsAddedUp += payments.size();
    // Each invoice's latest payment carries what is still owed on it.
    QHash<QString, std::pair<std::pair<qint64, qint64>, std::optional<Money>>> latest;
    int position = 0;
    for (const Json &p : payments) {
        ++position;
        if (!p.is_object())
            continue;
        // "Completed" is shown as a completed payment, so it is counted as one.
        if (R::text(TypeUtil::field(p, "status")).toLower() == QLatin1String("completed")) {
            // Status and year decide only the paid total. A payment that fails either test still
            // goes on to supply its invoice's balance below.
            const auto date = R::date(TypeUtil::field(p, "payment_date"));
            if (date && date->date().year() == year)
                d::addTo(totals.paidThisYear, R::heldAmountThousands(TypeUtil::field(p, "amount")));
        }
        // The prefixes keep an invoice id of 7 apart from an invoice number "7". A payment naming
        // no invoice gets a key from its position, so its balance is counted by itself.
        QString key;
        if (const std::optional<qint64> id = TypeUtil::recordId(TypeUtil::field(p, "invoice_id")))
            key = QStringLiteral("id:%1").arg(*id);
        else if (const QString number = R::text(TypeUtil::field(p, "invoice_number")); !number.isEmpty())
            key = QStringLiteral("no:") + number;
        else
            key = QStringLiteral("payment:%1").arg(position);
        const auto rank = d::recency(p);
        const std::optional<Money> balance = R::heldAmountThousands(TypeUtil::field(p, "invoice_balance"));
        auto it = latest.find(key);
        // On equal rank the later entry in the list replaces the earlier one. Of two payments on 3
        // March with ids 12 and 15, the balance of 15 stands, whichever comes first.
        if (it == latest.end() || !(rank < it->first))
            latest.insert(key, {rank, balance});
    }
    // An unreadable balance is passed on so that it empties the total. Zero and negative balances
    // are skipped, so a credit on one invoice does not lower what is owed on another. With only
    // positive amounts added, the hash's arbitrary order cannot change the result.
    for (const auto &entry : latest)
        if (!entry.second || *entry.second > Money())
            d::addTo(totals.outstanding, entry.second);
    return totals;
}
