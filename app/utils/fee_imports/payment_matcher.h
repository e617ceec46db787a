#pragma once
// Matching incoming bank payments to the school's outstanding invoices.
//
//   "exact":  the reference or the description holds one invoice's number as a word of its own
//             (letters and digits compared, case and punctuation ignored: "inv-2026/001" finds
//             INV-2026-001); words naming two different invoices match nothing.
//   "medium": otherwise, the amount equals the balance due of exactly one invoice and that
//             invoice's learner's surname is a word of the description.
//   nothing else is matched; debits are never matched.
#include <QHash>
#include <QList>
#include <QString>
#include <limits>

#include "core/json.h"
#include "models/fees/bank_transaction.h"
#include "utils/fee_imports/bank_statement.h"
#include "utils/money/money.h"

struct OutstandingInvoice {
    qint64 invoiceId = 0;
    QString invoiceNumber;
    QString learnerName;
    QString parentName;
    QString dueDate;
    Money balanceDue;
    // The balance due is there but too large to hold or not an amount ("TBC"): `balanceDue` is
    // then 0, which is no balance to match a payment by nor one to show as owed.
    bool balanceUnread = false;

    // A row of the outstanding-fees report: "invoice_id", "invoice_number", "learner_name" (or
    // "student"), "parent_name", "due_date", "balance_due" (or "amount"). Never fails.
    static OutstandingInvoice fromRow(const Json &row);
    // The last word of the learner's name, upper case.
    QString surname() const;
};

class PaymentMatcher {
public:
    explicit PaymentMatcher(QList<OutstandingInvoice> invoices);

    const QList<OutstandingInvoice> &invoices() const { return m_invoices; }
    // The invoice the payment matches and how ("exact", "medium"); -1 and "none" otherwise.
    struct Match {
        int invoice = -1;
        QString confidence = QStringLiteral("none");
    };
    Match match(const BankTransaction &payment) const;
    Match match(const StatementLine &line) const;
    // A copy of the payment marked as matched to that invoice with that confidence and method.
    BankTransaction matched(const BankTransaction &payment, int invoice, const QString &confidence, const QString &method) const;
    // Invoices whose number or learner contains the text (case ignored), in report order; all for "".
    QList<int> invoicesMatching(const QString &text, int limit = 50) const;

    // Upper case letters and digits only.
    static QString key(QStringView text);

private:
    Match match(bool credit, Money amount, QStringView reference, QStringView description) const;

    QList<OutstandingInvoice> m_invoices;
    QHash<QString, int> m_byNumber;      // -2 when two invoices share the number
    QHash<qint64, int> m_byCents;        // the invoice with that balance due; -2 when several have it
    QList<QString> m_surnames;           // surname() of each invoice
    qsizetype m_shortestNumber = std::numeric_limits<qsizetype>::max(); // the lengths of the indexed number keys
    qsizetype m_longestNumber = 0;
};
