#include "utils/fee_reports/aging_buckets.h"

#include "utils/money/money_format.h"

#include <algorithm>

namespace AgingBuckets {
const QStringList &keys() {
    static const QStringList list{QStringLiteral("current"), QStringLiteral("0-30 days"), QStringLiteral("31-60 days"),
                                  QStringLiteral("61-90 days"), QStringLiteral("90+ days")};
    return list;
}

QString label(const QString &key) { return key == QLatin1String("current") ? QStringLiteral("Current") : key; }

QString keyFor(qint64 days) {
    const QStringList &k = keys();
    if (days <= 0)
        return k[0];
    if (days <= 30)
        return k[1];
    if (days <= 60)
        return k[2];
    if (days <= 90)
        return k[3];
    return k[4];
}

QList<AgingBucket> place(const QList<FeeInvoice> &invoices) {
    QList<AgingBucket> out;
    for (const QString &k : keys())
        out.append(AgingBucket{k, {}, Money()});
    for (const FeeInvoice &inv : invoices) {
        const int index = int(keys().indexOf(keyFor(inv.getDaysOverdue())));
        out[index].invoices.append(inv);
        out[index].amount += inv.balanceDue;
    }
    return out;
}

Money total(const QList<AgingBucket> &buckets) {
    Money sum;
    for (const AgingBucket &b : buckets)
        sum += b.amount;
    return sum;
}

QString share(Money amount, Money total) {
    if (total <= Money())
        return QStringLiteral("0.0");
    // Tenths of a percent from the cents, rounded half away from zero.
    const long double tenths = (long double)amount.cents() * 1000.0L / (long double)total.cents();
    qint64 rounded = qint64(tenths < 0 ? tenths - 0.5L : tenths + 0.5L);
    // A bucket holding some but not all of the total never reads as none or as all of it.
    if (amount > Money() && amount < total)
        rounded = std::clamp<qint64>(rounded, 1, 999);
    const qint64 whole = rounded / 10;
    const qint64 frac = rounded % 10 < 0 ? -(rounded % 10) : rounded % 10;
    return (rounded < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + QLatin1Char('.') + QString::number(frac);
}

QString rand(Money amount) { return MoneyFormat{.grouping = false}.format(amount); }
} // namespace AgingBuckets
