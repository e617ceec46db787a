#pragma once
// A parent's recent fee history for the sample school, dated from the day the sample backend
// starts: monthly tuition invoices for the last six months (the older ones paid, last month's
// partly paid with a late fee, this month's still open), billed to the learner and at the tuition
// of the book's "history", the statements by month, the open
// invoices as the payment screen lists them, and online payments that settle when confirmed.
#include <QDate>
#include <QString>

#include "core/json.h"
#include "utils/money/money.h"

struct StandInRequest;
class SamplePaymentLinks;

namespace SampleFeeHistory {
// The office day the office bills on for `day` (a month's tuition on the 1st, a monthly billing
// run on its day): that day when the office is open, else the first office day after it while that
// is within five days and no later than `today`, else the last office day before it (January's
// tuition is billed before the year-end break).
QDate billingDay(QDate day, QDate today);
// Adds the recent invoices and payments to a school's book ("invoices", "payments").
void extend(Json &book, QDate today);
// One statement per month of activity, oldest first, each with its running closing balance.
Json statements(const Json &book);
// The payments with their invoice's number and balance after them.
Json paymentHistory(const Json &book);
// The invoices in one of the comma-listed statuses (all without a list), each with the "id",
// "name", "amount" ("R 2,450.00", what is still owed) and "due_date" of the payment screen.
Json openItems(const Json &book, const QString &statuses);
// Records an online payment of `amount` on the invoice, pending until confirmed: the invoice owes
// what it owed meanwhile. The reply's data holds the sample payment page's keyed address (from
// `links`), named by the payment's reference. Refused for an amount that is not above 0.
// A payment the book records is numbered after the book's last payment.
Json payOnline(Json &book, const StandInRequest &request, SamplePaymentLinks *links);
// Adds invoices the family paid that the book lacks (the payment dashboard's bus, music and
// uniform invoices: {invoice_number, total_amount, issue_date, due_date, notes}), each billed to
// the book's family under the number it carries and paid in full on the office day on or before
// its due date, so the statements show what the payment dashboard lists as paid.
void addSettled(Json &book, const Json &paid, QDate today);
// Records a payment of `amount` by `method` on the invoice of the book with that id (when there
// is one, its balance and status follow): the payment as recorded; the invoice takes what it owes
// and any more is the family's account credit ("credits").
Json &settle(Json &book, const QString &invoiceId, Money amount, const char *method);
// The payment gateway's confirmation of the pending payment `reference`: the payment is completed
// and its invoice settled by its amount (any more than it owes the family's account credit).
// False when the book has no such pending payment.
bool confirmOnline(Json &book, const QString &reference);
} // namespace SampleFeeHistory
