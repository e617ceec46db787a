#pragma once
// The ageing of outstanding invoices: five fixed buckets by days overdue on the program's clock
// ("current" on the due date, "0-30 days" from the next midnight, then 31-60, 61-90 and 90+),
// with each bucket's invoices in reply order, its amount and its share of the total.
#include <QList>
#include <QString>
#include <QStringList>

#include "models/fees/fee_invoice.h"
#include "utils/money/money.h"

struct AgingBucket {
    QString key;               // "current", "0-30 days", "31-60 days", "61-90 days", "90+ days"
    QList<FeeInvoice> invoices;
    Money amount;
};

namespace AgingBuckets {
const QStringList &keys();
// The label shown: the key, except "Current" for "current".
QString label(const QString &key);
// The bucket of an invoice that is this many days overdue.
QString keyFor(qint64 daysOverdue);
// Every invoice in one of the five buckets (always five, in order), in the order given.
QList<AgingBucket> place(const QList<FeeInvoice> &invoices);
Money total(const QList<AgingBucket> &buckets);
// The share of the total with one decimal ("25.0"); "0.0" when the total is not above 0. Some but
// not all of the total reads at least "0.1" and at most "99.9".
QString share(Money amount, Money total);
// "R " and the amount with two decimals, no thousands separators.
QString rand(Money amount);
} // namespace AgingBuckets
