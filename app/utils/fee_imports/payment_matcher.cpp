/*
 * Pairs incoming payments with outstanding invoices, first by an invoice number found in the
 * payment's texts, then by an equal amount backed by the learner's surname. The constructor
 * indexes the invoices by number and by cents, and the public match overloads for transactions and
 * statement lines both end in the one that searches those indexes. Results are positions in this
 * matcher's invoice list, which matched and invoicesMatching share, so they mean nothing to a
 * matcher built from another list. In both indexes -2 marks a value that several invoices share.
 */
#include "utils/fee_imports/payment_matcher.h"

#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>

#include "utils/type_util.h"

namespace payment_matcher_detail {
QString textOf(const Json &row, std::initializer_list<std::string_view> keys) {
    const Json &v = TypeUtil::field(row, keys);
    return v.is_null() ? QString() : TypeUtil::textForm(v).trimmed();
}

// Hands `take` the matching key of every word (split at blanks, as PaymentMatcher::key reads a
// word) until it returns false. The keys are built in a buffer on the stack and handed over as a
// string over that buffer, so nothing is allocated per word.
template <class Take>
void eachWordKey(QStringView text, Take take) {
    QVarLengthArray<char16_t, 128> key;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        if (i >= n)
            break;
        key.clear();
        for (; i < n && text[i] != QLatin1Char(' '); ++i) {
            const char16_t u = text[i].unicode();
            // These character rules must stay the same as those in PaymentMatcher::key, which
            // makes the indexed keys. Here "inv-0042," gives "INV0042", while "INV 0042" is two
            // words and gives "INV" and "0042".
            if (u < 0x80) {
                if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
                    key.append(u);
                else if (u >= u'a' && u <= u'z')
                    key.append(char16_t(u - 0x20));
            } else if (const QChar c(u); c.isLetterOrNumber()) {
                key.append(c.toUpper().unicode());
            }
        }
        // A word made only of punctuation, such as a lone "-", leaves no key and is passed over.
        if (key.isEmpty())
            continue;
        // The string does not own its characters, and the buffer is refilled for the next word.
        // `take` must finish with it during the call and not keep it.
        const QString word = QString::fromRawData(reinterpret_cast<const QChar *>(key.constData()), key.size());
        if (!take(word))
            return;
    }
}
} // namespace payment_matcher_detail

OutstandingInvoice OutstandingInvoice::fromRow(const Json &row) {
    using payment_matcher_detail::textOf;
    OutstandingInvoice inv;
    // An id that cannot be read becomes 0, which matched later writes as empty text.
    inv.invoiceId = TypeUtil::parseInt(TypeUtil::field(row, "invoice_id")).value_or(0);
    inv.invoiceNumber = textOf(row, {"invoice_number"});
    inv.learnerName = textOf(row, {"learner_name"});
    if (inv.learnerName.isEmpty())
        inv.learnerName = textOf(row, {"student"});
    inv.parentName = textOf(row, {"parent_name"});
    inv.dueDate = textOf(row, {"due_date"});
    const Json &given = TypeUtil::field(row, "balance_due");
    // Only a null balance_due falls back to the amount; one that is present but unreadable does
    // not.
    const Json &balance = given.is_null() ? TypeUtil::field(row, "amount") : given;
    const std::optional<Money> m = Money::shown(balance);
    inv.balanceDue = m.value_or(Money());
    // Tells a balance that could not be read from a real zero, since both leave balanceDue at
    // zero.
    inv.balanceUnread = !m;
    return inv;
}

// Takes the last word after skipping blanks at the end: "First Last-Name " gives "LASTNAME". An
// empty name gives an empty key, which match turns down.
QString OutstandingInvoice::surname() const {
    qsizetype end = learnerName.size();
    while (end > 0 && learnerName[end - 1] == QLatin1Char(' '))
        --end;
    qsizetype start = end;
    while (start > 0 && learnerName[start - 1] != QLatin1Char(' '))
        --start;
    return PaymentMatcher::key(QStringView(learnerName).sliced(start, end - start));
}

QString PaymentMatcher::key(QStringView text) {
    // Each character yields at most one, so the text's own length is enough room. The unused,
    // uninitialised rest is cut off at the end.
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
                *to++ = c;
            else if (u >= u'a' && u <= u'z')
                *to++ = QChar(char16_t(u - 0x20));
        } else if (c.isLetterOrNumber()) {
            *to++ = c.toUpper();
        }
    }
    out.truncate(to - out.constData());
    return out;
}

PaymentMatcher::PaymentMatcher(QList<OutstandingInvoice> invoices) : m_invoices(std::move(invoices)) {
    m_surnames.reserve(m_invoices.size());
    m_byNumber.reserve(m_invoices.size());
    m_byCents.reserve(m_invoices.size());
    for (int i = 0; i < m_invoices.size(); ++i) {
        const OutstandingInvoice &inv = m_invoices[i];
        // One entry per invoice, even when empty, because match looks surnames up by invoice
        // position.
        m_surnames << inv.surname();
        const QString k = key(inv.invoiceNumber);
        // Numbers without a digit ("PAID") would match ordinary words.
        if (k.size() >= 3 && std::any_of(k.begin(), k.end(), [](QChar c) { return c.isDigit(); })) {
            m_shortestNumber = std::min(m_shortestNumber, k.size());
            m_longestNumber = std::max(m_longestNumber, k.size());
            // "INV-12" and "inv 12" both give "INV12". The second one turns the entry into -2, and
            // it stays so, because the text cannot tell which invoice is meant.
            auto it = m_byNumber.find(k);
            if (it == m_byNumber.end())
                m_byNumber.insert(k, i);
            else if (it.value() != i)
                it.value() = -2;
        }
        // Unread, zero and negative balances stay out of the amount index, but such an invoice can
        // still be found by its number. Two invoices that both owe 500.00 share one entry, set to
        // -2.
        if (!inv.balanceUnread && inv.balanceDue > Money()) {
            const auto it = m_byCents.find(inv.balanceDue.cents());
            if (it == m_byCents.end())
                m_byCents.insert(inv.balanceDue.cents(), i);
            else
                it.value() = -2;
        }
    }
}

PaymentMatcher::Match PaymentMatcher::match(const BankTransaction &payment) const {
    return match(payment.transactionType == QLatin1String("credit"), payment.amount, payment.reference, payment.description);
}

PaymentMatcher::Match PaymentMatcher::match(const StatementLine &line) const {
    return match(line.isCredit(), line.amount, line.reference, line.description);
}

PaymentMatcher::Match PaymentMatcher::match(bool credit, Money amount, QStringView reference, QStringView description) const {
    using payment_matcher_detail::eachWordKey;
    Match m;
    // Money out and zero amounts are never matched; the untouched default Match stands for no
    // result.
    if (!credit || amount <= Money())
        return m;
    int found = -1;
    bool ambiguous = false;
    const auto lookUp = [&](const QString &w) {
        // Only keys of three or more with a digit are indexed (and none shorter or longer than the
        // invoice numbers held).
        if (w.size() < m_shortestNumber || w.size() > m_longestNumber || std::none_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); }))
            return true;
        const auto it = m_byNumber.constFind(w);
        if (it == m_byNumber.constEnd())
            return true;
        // The same number may appear twice, but "INV12" in the reference and "INV13" in the
        // description point to two invoices. The lookup therefore always returns true, so that
        // every word of both texts is read and a later conflict is noticed.
        if (it.value() < 0 || (found >= 0 && found != it.value()))
            ambiguous = true;
        else
            found = it.value();
        return true;
    };
    eachWordKey(reference, lookUp);
    eachWordKey(description, lookUp);
    // Conflicting numbers end the search; the amount is not used to choose between them.
    if (ambiguous)
        return m;
    // The amount is not compared here, so a part payment that quotes the number is still "exact".
    if (found >= 0) {
        m.invoice = found;
        m.confidence = QStringLiteral("exact");
        return m;
    }
    const auto same = m_byCents.constFind(amount.cents());
    if (same == m_byCents.constEnd() || same.value() < 0)
        return m;
    const int candidate = same.value();
    const QString &surname = m_surnames[candidate];
    if (surname.isEmpty())
        return m;
    bool named = false;
    // Reading must stop at the first hit, because each word overwrites `named` and the next one
    // would reset it. Whole words are compared, and only those of the description.
    eachWordKey(description, [&](const QString &w) {
        named = w == surname;
        return !named;
    });
    if (named) {
        m.invoice = candidate;
        m.confidence = QStringLiteral("medium");
    }
    return m;
}

// `invoice` is used as an index without a check, so pass only a position that match found or
// invoicesMatching returned. The payment itself is left as it was; the changes go into a copy.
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
        // Blank text accepts every invoice, so the first `limit` are listed. This is a plain
        // search within the text, not by key: "0042" finds "INV-0042", but "INV0042" does not.
        if (needle.isEmpty() || inv.invoiceNumber.contains(needle, Qt::CaseInsensitive) || inv.learnerName.contains(needle, Qt::CaseInsensitive))
            out << i;
    }
    return out;
}
