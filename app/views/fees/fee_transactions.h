#pragma once
// The parent's statement as the fee screens show it: every statement's invoices and payments as
// one dated, signed list (charges positive, payments negative), with the kind of each invoice,
// the filters, month groups with their nets, the running balance, the rows of one invoice, and
// the dashboard's and payment history's figures. Everything is exact Money; the list is built
// once per load, so filtering and grouping a long history stay cheap.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"
#include "utils/money/money.h"

enum class FeeTransactionType { Invoice, Payment, LateFee, Adjustment };
enum class FeeStatementFilter { All, Invoices, Payments, Adjustments };

struct FeeTransaction {
    FeeTransactionType type = FeeTransactionType::Invoice;
    QDateTime date;          // local time
    QString title;
    QString reference;
    Money amount;            // positive for a charge, negative for a payment
    Money balance;           // an invoice's "balance_due"; 0 for a payment
    // The row's amount (or balance) is too large to hold or does not read: `amount` (`balance`)
    // is then 0 and is shown as a dash, never as R 0.
    bool amountUnread = false;
    bool balanceUnread = false;
    QString statementNumber;
    int statementIndex = -1; // position of its statement in the reply list
    Json source;             // the reply row
};

// The transactions of one calendar month, newest first.
struct FeeMonthGroup {
    QDate month; // the first day of the month
    QList<int> rows; // indices into the transaction list
    std::optional<Money> net = Money(); // sum of the rows' amounts; none when one of them is unread or the sum is too large
};

struct FeePaidShare {
    double fraction = 1.0; // 0..1, for drawing
    int percent = 100;     // the fraction as a whole percentage, halves away from zero
    int leftOut = 0;       // rows whose amount could not be read, left out of the share
    bool unread = false;   // there are rows, and none of their amounts could be read: no share
};

// The payments of six calendar months, oldest first. A payment whose amount could not be read
// (or would take its month past what an amount holds) is left out and counted, never added as 0.
struct FeePaymentTrend {
    QList<Money> months = QList<Money>(6);
    int leftOut = 0;
    bool unread = false; // the months had payments, and none of them could be read
};

// A total is none when an amount in it is too large to hold or the sum goes past what an amount
// holds: left out, or wrapped, it would read as less paid or less owed than the reply says.
struct FeeHistoryTotals {
    std::optional<Money> paidThisYear = Money();
    std::optional<Money> outstanding = Money();
};

namespace FeeTransactions {
// Statement maps (items that are not maps skipped), their "invoices" then "payments" (values that
// are not lists count as none), sorted newest first; a row without a readable date is dated `now`.
// With detectKinds false every invoice row is an Invoice (the dashboard's two kinds).
QList<FeeTransaction> build(const Json &statements, const QDateTime &now, bool detectKinds = true);
// Late fee when the row's description, notes, invoice number or status mention "late" or
// "penalty"; else an adjustment for "adjust" or "credit"; else an invoice.
FeeTransactionType detectInvoiceType(const Json &row);
// The statement's invoice rows, then payment rows, carrying the row's "invoice_id" (none below 1).
Json relatedRows(const Json &statement, const Json &row);
// A related row is a payment when it has the key "payment_id" or "payment_reference".
bool isPaymentRow(const Json &row);
bool keeps(FeeStatementFilter filter, FeeTransactionType type);
// Indices of the transactions the filter keeps, in list order.
QList<int> filtered(const QList<FeeTransaction> &all, FeeStatementFilter filter);
// Month groups of the given rows, newest month first.
QList<FeeMonthGroup> groupByMonth(const QList<FeeTransaction> &all, const QList<int> &rows);
// The "closing_balance" of the latest statement by "end_date", else "generated_date"; none when
// that balance is too large to hold or does not read.
std::optional<Money> runningBalance(const Json &statements);
// A statement's invoice rows whose "balance_due" is above 0.
Json outstandingInvoices(const Json &statement);

// The dashboard: what share of what was invoiced (less credit notes) has been paid (less refunds),
// given what is still owed. Rows whose amount could not be read are left out and counted.
FeePaidShare paidShare(const QList<FeeTransaction> &all, Money owed);
// The earliest "due_date" of an invoice with a balance due above 0.
std::optional<QDateTime> nextDueDate(const Json &statements);
// The first invoice (in reply order) with a balance due above 0.
std::optional<Json> firstOutstandingInvoice(const Json &statements);
// Payments, less refunds, of the six calendar months that end with `today`'s month, oldest first.
FeePaymentTrend sixMonthPayments(const QList<FeeTransaction> &all, QDate today);

// The payment history's summary: completed payments dated in `year` (the status in any case, as
// its badge reads it), and what is still owed, each invoice counted once with its latest
// payment's "invoice_balance".
FeeHistoryTotals historyTotals(const Json &payments, int year);
// The payments historyTotals has added up on the calling thread (for tests: which thread does it).
quint64 paymentsAddedUpOnThisThread();
} // namespace FeeTransactions
