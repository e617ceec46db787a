#pragma once
// The sample school's payment side for local runs: the school's payment settings (both methods
// offered), and payment starts whose pages are served by the sample backend itself on its own
// loopback address, so nothing leaves the machine. A payment started here stays pending (its
// status checks say so) until its payment page is opened, which stands for the payer completing
// it and the gateway confirming it to the backend: then its invoice reads as paid.
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "sample_invoice_payments.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

// The addresses of the sample payment pages and invoice PDFs, on the loopback address a request
// reached. A browser opens them by the address alone (it sends no session), and a payment page
// marks its invoice paid: each address carries a key that the checked reply handing it out gave
// for that page or document only, good for an hour.
class SamplePaymentLinks {
public:
    QString page(const StandInRequest &request, const QString &gateway, const QString &invoice);
    QString invoicePdf(const StandInRequest &request, const QString &invoiceId);
    // Whether a request for "/payment/sample/..." carries a key given for what it asks.
    bool opens(const StandInRequest &request) const;

private:
    static QString documentOf(const QString &path, const QString &invoice);
    SampleSupport::DocumentKeys m_keys{60 * 60};
};

class SamplePayments {
public:
    // The reply to a payment action or page; none for any other request.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // Who a user id is (full name, phone), for the school's list of pay-at-office payments.
    using Payer = std::function<std::pair<QString, QString>(const QString &userId)>;
    void setPayers(Payer payer) { m_payer = std::move(payer); }
    // The user a session token is of (empty for none): a pay-at-office order is the signed-in
    // user's, whatever user id the request names.
    using SessionUser = SampleSupport::SessionUser;
    void useSessions(SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // The roles users hold at each school: the pay-at-office payments are listed for, and
    // confirmed by, the school's fee office (its administrators and finance officers).
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // Whether a user is a parent of the family the payment dashboard's invoices bill, at a school:
    // they alone read those invoices there.
    void useFamily(std::function<bool(const QString &uid, const QString &sid)> ofTheFamily) { m_ofTheFamily = std::move(ofTheFamily); }
    // The keyed addresses its pages are handed out under, shared with the fee books.
    void useLinks(std::shared_ptr<SamplePaymentLinks> links) { m_links = std::move(links); }
    // Told of each school-fees order paid at the office once its school confirms it.
    void onFeesConfirmed(SampleInvoicePayments::FeesConfirmed told) { m_invoicePayments.onFeesConfirmed(std::move(told)); }
    // The fee invoices the stored school-fees orders pay (SampleInvoicePayments::tieStoredOrders).
    void tieStoredOrders(const SampleInvoicePayments::InvoiceFor &invoiceFor) { m_invoicePayments.tieStoredOrders(invoiceFor); }
    // The parent's payment dashboard's invoices numbered in the family's invoice book (see
    // SampleInvoicePayments::numberIn).
    void numberInvoicesIn(const Json &book) { m_invoicePayments.numberIn(book); }
    // The family's invoice book as it stands, read at each read of the dashboard's invoices
    // (SampleInvoicePayments::readBook).
    void readFamilyBook(SampleInvoicePayments::BookOf book) { m_invoicePayments.readBook(std::move(book)); }
    // The paid invoices of the payment dashboard that book lacked (SampleInvoicePayments::paidOutsideBook).
    Json paidOutsideBook() const { return m_invoicePayments.paidOutsideBook(); }
    // Told the reference of each payment whose page is opened (the gateway's confirmation), so a
    // fee book settles the payment it started.
    using Confirmed = std::function<void(const QString &reference)>;
    void onConfirmed(Confirmed confirmed) { m_confirmed = std::move(confirmed); }
    // Told of each invoice of the parent's dashboard paid online (SampleInvoicePayments::onInvoicePaid).
    void onInvoicePaid(SampleInvoicePayments::InvoicePaid told) { m_invoicePayments.onInvoicePaid(std::move(told)); }

private:
    QString startInvoice(const QString &stem);
    // The school a payment request is for: its "SID", else its "school_id", else the school of
    // its JSON "data"; empty when it names none.
    static QString schoolOf(const StandInRequest &request);
    // Why a payment request is not answered (none when it is): every payment and the payment
    // settings are read and made in a session; fees and invoices are paid by the school's parents
    // and its fee office (its administrators and finance officers), anything else by the school's members.
    std::optional<Json> refusalToPay(const StandInRequest &request) const;
    // Whether a request starts or records a payment of one of the family's invoices (those of the
    // payment dashboard).
    bool namesFamilyInvoice(const StandInRequest &request) const;
    QString pageFor(const StandInRequest &request, const QString &gateway, const QString &invoice) const;
    std::shared_ptr<SamplePaymentLinks> m_links;

    int m_next = 1;
    QHash<QString, int> m_checks; // invoice number -> status checks so far
    QHash<QString, bool> m_paid;
    QHash<QString, QString> m_payerOf; // invoice number -> the user who started its payment
    SampleInvoicePayments m_invoicePayments; // the parent's invoices and the pay-at-office payments
    Payer m_payer;
    SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    std::function<bool(const QString &uid, const QString &sid)> m_ofTheFamily;
    Confirmed m_confirmed;
};
