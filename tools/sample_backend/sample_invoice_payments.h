#pragma once
// The sample parent's invoices for the payment dashboard and the school's pay-at-office payments,
// kept in memory for a run. Invoices are dated around the day the sample backend starts, so their
// ageing reads as real; a paid status check marks the invoice paid, and a confirmation marks the
// pay-at-office payment paid (and tells the school's fee book of school fees paid so). An invoice
// the family's fee book holds stands and owes as the book has it at each read, so a payment made
// on the Fees page (or reversed by the office) shows here at once.
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

class SampleInvoicePayments {
public:
    SampleInvoicePayments();
    // The reply to an invoice payment action; none for any other request.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // Numbers the invoices in the family's invoice book (SampleFees::invoiceBook, of the sample
    // parent's school): one the book holds (the same due date, its description beginning with the
    // same word) takes the book's number, the others numbers after the book's last, all in the
    // book's form (its prefix and four digits). Before this they are numbered "INV-" and their id.
    void numberIn(const Json &book);
    // The family's invoice book as it stands (SampleFees::invoiceBook): each invoice here under a
    // number of the book is read from it (see asItStands).
    using BookOf = std::function<Json()>;
    void readBook(BookOf book) { m_bookOf = std::move(book); }
    // The paid invoices numberIn found no invoice of the book for (numbered after the book's
    // last): the book takes them (SampleFeeHistory::addSettled), so its statements show them.
    Json paidOutsideBook() const { return m_paidOutsideBook; }
    // The invoice number of an invoice id; empty when there is none.
    QString invoiceNumber(const QString &invoiceId) const;
    // Whether a payment reference names one of these invoices: its number, alone or followed by
    // "-" and what the payer's client adds to tell its attempts apart.
    bool namesInvoice(const QString &reference) const;
    // Marks the invoice paid once the gateway confirms its payment; the first time, the family's
    // book is told of it (see onInvoicePaid).
    void markPaid(const QString &invoiceNumber);
    // Told of each invoice of the dashboard newly paid online: its number and what it owed.
    using InvoicePaid = std::function<void(const QString &invoiceNumber, const QString &amount)>;
    void onInvoicePaid(InvoicePaid told) { m_invoicePaid = std::move(told); }
    // A pay-at-office order the payer (the signed-in user `payerId`) has just recorded
    // ("payments_initiatePayment" with method "manual"): listed first among the payments awaiting
    // its school's confirmation, and at no other school. Its number.
    QString recordManual(const StandInRequest &request, const QString &payerId, const QString &payerName, const QString &payerPhone);
    // Told of each school-fees order its school confirms: the school, the fee invoice the order
    // was made for (empty when none), the user who made it (empty for a stored order) and its
    // amount. True once a book holds the payment; false when no book could take it, and the order
    // is then refused and stays waiting.
    using FeesConfirmed = std::function<bool(const QString &sid, const QString &invoiceId, const QString &payerId, const QString &amount)>;
    void onFeesConfirmed(FeesConfirmed told) { m_feesConfirmed = std::move(told); }
    // Ties each stored school-fees order still waiting to the fee invoice it pays: the one
    // `invoiceFor` names for its school, payer and amount (none when it names none).
    using InvoiceFor = std::function<QString(const QString &sid, const QString &payer, const QString &amount)>;
    void tieStoredOrders(const InvoiceFor &invoiceFor);

private:
    // The invoices as the parent reads them now: one of the book's (by number, a cancelled one
    // aside) is PAID once nothing remains on it, at the amount it was billed; else OVERDUE after its
    // due day or PENDING, at what it still owes, with "(balance)" in its notes once part is paid.
    Json asItStands() const;
    Json m_invoices = Json::array();
    Json m_manual = Json::array();
    Json m_paidOutsideBook = Json::array();
    QHash<QString, QString> m_feeInvoiceOf; // a recorded order's id: the fee invoice it pays
    QHash<QString, QString> m_payerOf; // a recorded order's id: the user who made it
    FeesConfirmed m_feesConfirmed;
    InvoicePaid m_invoicePaid;
    BookOf m_bookOf;
};
