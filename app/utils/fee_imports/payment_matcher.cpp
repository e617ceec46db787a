#include "utils/fee_imports/payment_matcher.h"

#include <QStringList>

#include "utils/type_util.h"

namespace payment_matcher_detail {
QString textOf(const Json &row, std::initializer_list<std::string_view> keys) {
    const Json &v = TypeUtil::field(row, keys);
    return v.is_null() ? QString() : TypeUtil::textForm(v).trimmed();
}

// The words of a text as matching keys.
QStringList words(const QString &text) {
    QStringList out;
    for (const QString &w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString k = PaymentMatcher::key(w);
        if (!k.isEmpty())
            out << k;
    }
    return out;
}
} // namespace payment_matcher_detail

OutstandingInvoice OutstandingInvoice::fromRow(const Json &row) {
    using payment_matcher_detail::textOf;
    OutstandingInvoice inv;
    inv.invoiceId = TypeUtil::parseInt(TypeUtil::field(row, "invoice_id")).value_or(0);
    inv.invoiceNumber = textOf(row, {"invoice_number"});
    inv.learnerName = textOf(row, {"learner_name"});
    if (inv.learnerName.isEmpty())
        inv.learnerName = textOf(row, {"student"});
    inv.parentName = textOf(row, {"parent_name"});
    inv.dueDate = textOf(row, {"due_date"});
    const Json &balance = TypeUtil::field(row, "balance_due");
    try {
        inv.balanceDue = Money::read(balance.is_null() ? TypeUtil::field(row, "amount") : balance);
    } catch (const MoneyRangeError &) {
        inv.balanceDue = Money();
    }
    return inv;
}

QString OutstandingInvoice::surname() const {
    const QStringList parts = learnerName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : PaymentMatcher::key(parts.last());
}

QString PaymentMatcher::key(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out.append(c.toUpper());
    return out;
}

PaymentMatcher::PaymentMatcher(QList<OutstandingInvoice> invoices) : m_invoices(std::move(invoices)) {
    for (int i = 0; i < m_invoices.size(); ++i) {
        const OutstandingInvoice &inv = m_invoices[i];
        const QString k = key(inv.invoiceNumber);
        // Numbers without a digit ("PAID") would match ordinary words.
        if (k.size() >= 3 && std::any_of(k.begin(), k.end(), [](QChar c) { return c.isDigit(); })) {
            auto it = m_byNumber.find(k);
            if (it == m_byNumber.end())
                m_byNumber.insert(k, i);
            else if (it.value() != i)
                it.value() = -2;
        }
        if (inv.balanceDue > Money())
            m_byCents[inv.balanceDue.cents()].append(i);
    }
}

PaymentMatcher::Match PaymentMatcher::match(const BankTransaction &payment) const {
    using payment_matcher_detail::words;
    Match m;
    if (payment.transactionType != QLatin1String("credit") || payment.amount <= Money())
        return m;
    int found = -1;
    bool ambiguous = false;
    const QStringList descriptionWords = words(payment.description);
    for (const QStringList &ws : {words(payment.reference), descriptionWords}) {
        for (const QString &w : ws) {
            const auto it = m_byNumber.constFind(w);
            if (it == m_byNumber.constEnd())
                continue;
            if (it.value() < 0 || (found >= 0 && found != it.value()))
                ambiguous = true;
            else
                found = it.value();
        }
    }
    if (ambiguous)
        return m;
    if (found >= 0) {
        m.invoice = found;
        m.confidence = QStringLiteral("exact");
        return m;
    }
    const auto same = m_byCents.constFind(payment.amount.cents());
    if (same == m_byCents.constEnd() || same.value().size() != 1)
        return m;
    const int candidate = same.value().first();
    const QString surname = m_invoices[candidate].surname();
    if (!surname.isEmpty() && descriptionWords.contains(surname)) {
        m.invoice = candidate;
        m.confidence = QStringLiteral("medium");
    }
    return m;
}

BankTransaction PaymentMatcher::matched(const BankTransaction &payment, int invoice, const QString &confidence, const QString &method) const {
    BankTransaction t = payment;
    const OutstandingInvoice &inv = m_invoices[invoice];
    t.matchConfidence = confidence;
    t.matchMethod = method;
    t.status = QStringLiteral("matched");
    t.invoiceNumber = inv.invoiceNumber;
    t.learnerName = inv.learnerName;
    t.parentName = inv.parentName;
    t.matchedInvoiceId = inv.invoiceId ? QString::number(inv.invoiceId) : QString();
    return t;
}

QList<int> PaymentMatcher::invoicesMatching(const QString &text, int limit) const {
    QList<int> out;
    const QString needle = text.trimmed();
    for (int i = 0; i < m_invoices.size() && out.size() < limit; ++i) {
        const OutstandingInvoice &inv = m_invoices[i];
        if (needle.isEmpty() || inv.invoiceNumber.contains(needle, Qt::CaseInsensitive) || inv.learnerName.contains(needle, Qt::CaseInsensitive))
            out << i;
    }
    return out;
}
