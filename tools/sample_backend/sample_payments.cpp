/*
 * Plays the payment gateways: it starts payments, hands out keyed page addresses and tells whether
 * an invoice is paid. A request meets the checks on who may pay first, then the invoice book in
 * m_invoicePayments, and last the gateway actions and pages. m_checks, m_paid and m_payerOf share
 * the invoice number as their key: starting a payment sets it unpaid and notes the payer, opening
 * its page sets it paid, and the payer's next status check passes that on to the book.
 * SamplePaymentLinks issues a key for an address and later tests it against the same path and
 * invoice, so both sides have to build that pair alike.
 */
#include "sample_payments.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/json.h"
#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_payments_detail {
// Wraps a reply's fields under "data". The Instapay start and savePayment do not use it, as their
// fields stand beside "success".
Json ok(const Json &data) {
    Json out = Json::object();
    out["success"] = true;
    out["data"] = data;
    return out;
}
// A one-page PDF naming the invoice.
QByteArray samplePdf(const QString &invoiceId) {
    // "NC-1004" is printed as "1004". Keeping digits only also keeps out brackets and backslashes,
    // which would end or alter the PDF string they are put in.
    QString digits;
    for (QChar c : invoiceId)
        if (c.isDigit())
            digits += c;
    // The text starts 72 points from the left and, on a page 792 high, 72 below the top. The page
    // has to define a font named F1 for it to show.
    const QByteArray text = "BT /F1 18 Tf 72 720 Td (Sample invoice " + digits.toLatin1() + ") Tj ET";
    return SampleSupport::onePagePdf(text, "0 0 612 792");
}
} // namespace sample_payments_detail

// All stems draw on one counter: with m_next at 4, "NC" gives "NC-1004" and a following "OZ" gives
// "OZ-1005". The payer is not noted here, so each caller has to fill m_payerOf, or the status
// check would find the invoice for nobody.
QString SamplePayments::startInvoice(const QString &stem) {
    const QString number = QStringLiteral("%1-%2").arg(stem).arg(1000 + m_next++);
    m_checks.insert(number, 0);
    m_paid.insert(number, false);
    return number;
}

// Ties a key to both the page and the invoice, as in "/payment/sample/netcash|NC-1004": a key for
// one gateway's page does not open another's, nor another invoice on the same page.
QString SamplePaymentLinks::documentOf(const QString &path, const QString &invoice) { return path + QLatin1Char('|') + invoice; }

QString SamplePaymentLinks::page(const StandInRequest &request, const QString &gateway, const QString &invoice) {
    // The sample backend's own address: loopback, as the request reached it.
    const QString path = QStringLiteral("/payment/sample/") + gateway;
    // All values go in with one arg() call, which fills the markers in a single pass. An invoice
    // "A/1" is encoded as "A%2F1", and chained calls could take its "%2" for a marker. The key is
    // issued for the plain number, not the encoded one.
    return QStringLiteral("http://%1%2?invoice=%3&key=%4")
        .arg(request.loopbackHost(), path, QString::fromLatin1(QUrl::toPercentEncoding(invoice)), m_keys.issue(documentOf(path, invoice)));
}

QString SamplePaymentLinks::invoicePdf(const StandInRequest &request, const QString &invoiceId) {
    const QString path = QStringLiteral("/payment/sample/invoice.pdf");
    // The number travels as "invoice_id" here and as "invoice" on the gateway pages; opens() picks
    // the field by the path, so a change of name has to be made in both.
    return QStringLiteral("http://%1%2?invoice_id=%3&key=%4")
        .arg(request.loopbackHost(), path, QString::fromLatin1(QUrl::toPercentEncoding(invoiceId)),
             m_keys.issue(documentOf(path, invoiceId)));
}

// Rebuilds the path and invoice pair from the request itself, so a key handed out for one address
// fails once the path or the number is altered.
bool SamplePaymentLinks::opens(const StandInRequest &request) const {
    const bool pdf = request.path == QLatin1String("/payment/sample/invoice.pdf");
    const QString invoice = request.field(pdf ? QStringLiteral("invoice_id") : QStringLiteral("invoice"));
    return m_keys.opens(request.field(QStringLiteral("key")), documentOf(request.path, invoice));
}

QString SamplePayments::pageFor(const StandInRequest &request, const QString &gateway, const QString &invoice) const {
    // Without links the address is empty; the payment is still started and answered.
    return m_links ? m_links->page(request, gateway, invoice) : QString();
}

// Finds the school under the names the different actions use. A blank value or "0" counts as not
// given: with SID "0" and school_id "502", the result is "502".
QString SamplePayments::schoolOf(const StandInRequest &request) {
    for (const char *key : {"SID", "school_id"})
        if (const QString sid = request.field(QString::fromLatin1(key)).trimmed(); !sid.isEmpty() && sid != QLatin1String("0"))
            return sid;
    // The Instapay start names its school inside its JSON "data".
    const std::optional<Json> data = tryParseJson(request.field(QStringLiteral("data")).toUtf8());
    return data && data->is_object() ? SampleSupport::text(data->value("school_id", Json())).trimmed() : QString();
}

// Returns the refusal to send, or none. None means either that the user may go on or that the
// action is not one guarded here, so other actions need their own checks in answer().
std::optional<Json> SamplePayments::refusalToPay(const StandInRequest &request) const {
    const QString a = request.action;
    static const QStringList invoicePayments{"services/payments/processPayment.php", "services/payments/createTransaction.php",
                                             "generate_instapay_url", "savePayment"};
    const bool settings = a == QLatin1String("services/fees/getSettings.php");
    const bool purchase = a == QLatin1String("payments_initiatePayment");
    if (!settings && !purchase && !invoicePayments.contains(a))
        return std::nullopt;
    const QString uid = SampleSupport::sessionUserOf(request, m_userOfToken);
    if (uid.isEmpty())
        return SampleSupport::refused(QStringLiteral("Please sign in again"));
    const QString sid = schoolOf(request);
    // The payment settings and the shop's purchases (bus credits, stationery, the tuckshop) are
    // the school's members'; school fees and invoices are paid by its parents and its fee office.
    const bool fees = invoicePayments.contains(a) || request.field(QStringLiteral("purchase_type")) == QLatin1String("school_fees");
    // A purchase_type of "school_fees" moves payments_initiatePayment out of this branch to the
    // rule for parents and the fee office; with another type, or none, belonging to the school is
    // enough.
    if (!fees) {
        if (!SampleSupport::belongsTo(m_roleHeld, uid, sid))
            return SampleSupport::refused(settings ? QStringLiteral("Only the school's members can read its payment settings")
                                                   : QStringLiteral("Only the school's members can buy from it"));
        return std::nullopt;
    }
    if (!SampleSupport::holdsAnyRole(m_roleHeld, uid, sid, {"3"}) && !SampleSupport::inFeeOffice(m_roleHeld, uid, sid))
        return SampleSupport::refused(QStringLiteral("Only the school's parents and its fee office can pay its fees"));
    return std::nullopt;
}

// Tells whether a payment action points at an invoice the book already holds. False covers a
// number the book does not know and an action that starts a fresh invoice, and the family check is
// then skipped.
bool SamplePayments::namesFamilyInvoice(const StandInRequest &request) const {
    const QString a = request.action;
    if (a == QLatin1String("services/payments/processPayment.php") || a == QLatin1String("services/payments/createTransaction.php"))
        return !m_invoicePayments.invoiceNumber(request.field(QStringLiteral("invoice_id"))).isEmpty();
    // The Instapay start names the invoice inside its JSON "data", by id and by number.
    if (a == QLatin1String("generate_instapay_url")) {
        const std::optional<Json> data = tryParseJson(request.field(QStringLiteral("data")).toUtf8());
        if (!data || !data->is_object())
            return false;
        // Either name is enough, so an unknown id beside a known invoice number still brings the
        // family check.
        return !m_invoicePayments.invoiceNumber(SampleSupport::text(data->value("invoice_id", Json())).trimmed()).isEmpty() ||
               m_invoicePayments.namesInvoice(SampleSupport::text(data->value("invoice_number", Json())));
    }
    // A card payment's record names the invoice by its payment reference.
    if (a == QLatin1String("savePayment"))
        return m_invoicePayments.namesInvoice(request.field(QStringLiteral("invoice_number")));
    return false;
}

std::optional<StandInReply> SamplePayments::answer(const StandInRequest &request) {
    using sample_payments_detail::ok;
    const QString a = request.action;
    // This has to run before all the blocks below, since the gateway actions start and reset
    // payments without asking about roles again.
    if (auto refusal = refusalToPay(request))
        return StandInReply::json(*refusal);
    // The family's invoices are paid as they are read, by its parents (and at its fee office): a
    // parent of another family starts, and records, no payment of them, whichever gateway it uses.
    if (namesFamilyInvoice(request)) {
        // The fee office passes without being of the family, as it takes payments for all of the
        // school's families.
        const QString payer = SampleSupport::sessionUserOf(request, m_userOfToken);
        const QString school = schoolOf(request);
        if (m_ofTheFamily && !m_ofTheFamily(payer, school) && !SampleSupport::inFeeOffice(m_roleHeld, payer, school))
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the family's parents can pay its invoices")));
    }
    if (a == QLatin1String("services/payments/getInvoices.php")) {
        // A parent's invoices are the signed-in user's, whatever user id the request names.
        const QString reader = SampleSupport::sessionUserOf(request, m_userOfToken);
        if (reader.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        // They are a parent's of the school named: anyone else there (a learner, the driver, its
        // staff) or of no school holds none, as the pay actions refuse them.
        // They are the family's, whose fee book they share: a parent of another family holds none.
        const QString school = request.field(QStringLiteral("school_id")).trimmed().isEmpty() ? schoolOf(request)
                                                                                           : request.field(QStringLiteral("school_id")).trimmed();
        // Such a reader gets a success with one empty page, so a list shows no invoices instead of
        // an error.
        if (!SampleSupport::holdsAnyRole(m_roleHeld, reader, school, {"3"}) || (m_ofTheFamily && !m_ofTheFamily(reader, school)))
            return StandInReply::json(ok(Json{{"invoices", Json::array()},
                                              {"pagination", Json{{"current_page", 1}, {"total_pages", 1}, {"total_records", 0}}}}));
        StandInRequest own = request;
        // The fields are a list that can hold a name more than once, so every user_id is dropped
        // before the reader's own is added; a leftover one could be read in its place. The work is
        // done on a copy because the request is const.
        own.fields.removeIf([](const QPair<QString, QString> &f) { return f.first == QLatin1String("user_id"); });
        own.fields.append({QStringLiteral("user_id"), reader});
        return m_invoicePayments.answer(own);
    }
    // Passing these checks answers nothing yet: the request goes on to m_invoicePayments just
    // below, so this block has to stay above that call.
    if (a == QLatin1String("payments_getPendingManualPayments") || a == QLatin1String("payments_confirmManualPayment")) {
        const QString office = SampleSupport::sessionUserOf(request, m_userOfToken);
        if (office.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        if (!SampleSupport::inFeeOffice(m_roleHeld, office, request.field(QStringLiteral("SID")).trimmed()))
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's administrators can manage its fees")));
    }
    // Whatever the book answers ends here; the gateway blocks below see only the requests it
    // leaves.
    if (auto invoices = m_invoicePayments.answer(request))
        return invoices;
    if (a == QLatin1String("services/payments/processPayment.php")) {
        QString invoice = m_invoicePayments.invoiceNumber(request.field(QStringLiteral("invoice_id")));
        if (invoice.isEmpty())
            invoice = startInvoice(QStringLiteral("NC"));
        // An invoice from the book has no entry here until now, and one being paid again starts
        // over as unpaid. For a number fresh from startInvoice this only repeats what was set.
        m_checks.insert(invoice, 0);
        m_paid.insert(invoice, false);
        m_payerOf.insert(invoice, SampleSupport::sessionUserOf(request, m_userOfToken));
        // The reference takes a further number from the shared counter: after invoice "NC-1004" it
        // is "NC-REF-1005".
        return StandInReply::json(ok(Json{{"payment_url", pageFor(request, QStringLiteral("netcash"), invoice)},
                                          {"netcash_reference", QStringLiteral("NC-REF-%1").arg(1000 + m_next++)}}));
    }
    if (a == QLatin1String("services/fees/getSettings.php")) {
        Json settings = Json::object();
        settings["payment_gateway_type"] = "both";
        return StandInReply::json(ok(settings));
    }
    // Acknowledges the record and changes no state here; an invoice turns paid by way of its page
    // and the status check.
    if (a == QLatin1String("savePayment"))
        return StandInReply::json(Json{{"success", true}, {"desc", "Payment recorded"}});
    // The manual method shares its action name with the gateway purchase below and has to be
    // tested first, or an order to be paid at the office would be sent to a payment page.
    if (a == QLatin1String("payments_initiatePayment") && request.field(QStringLiteral("payment_method")) == QLatin1String("manual")) {
        // Paid at the office later: the order waits for the school's confirmation, numbered, under
        // the name of the signed-in user who made it.
        const QString payer = SampleSupport::sessionUserOf(request, m_userOfToken);
        if (payer.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        // Without a payer lookup the order is recorded with an empty name and phone.
        const auto [name, phone] = m_payer ? m_payer(payer) : std::pair<QString, QString>();
        return StandInReply::json(ok(Json{{"invoice_number", m_invoicePayments.recordManual(request, payer, name, phone)}}));
    }
    if (a == QLatin1String("payments_initiatePayment")) {
        const QString invoice = startInvoice(QStringLiteral("NC"));
        // Noted so that this user, and nobody else, can follow the invoice through the status
        // check.
        m_payerOf.insert(invoice, SampleSupport::sessionUserOf(request, m_userOfToken));
        return StandInReply::json(ok(Json{{"payment_url", pageFor(request, QStringLiteral("netcash"), invoice)}, {"invoice_number", invoice}}));
    }
    if (a == QLatin1String("generate_instapay_url")) {
        const std::optional<Json> data = tryParseJson(request.field(QStringLiteral("data")).toUtf8());
        QString invoice = data && data->is_object() ? QString::fromStdString(data->value("invoice_number", std::string())) : QString();
        // A number sent by the client is kept, so the payment stays tied to that invoice; a new
        // "IP" number is made only when none came.
        if (invoice.isEmpty())
            invoice = startInvoice(QStringLiteral("IP"));
        m_checks.insert(invoice, 0);
        m_paid.insert(invoice, false);
        m_payerOf.insert(invoice, SampleSupport::sessionUserOf(request, m_userOfToken));
        Json out = Json::object();
        out["success"] = true;
        out["payment_url"] = pageFor(request, QStringLiteral("instapay"), invoice);
        // The reference is the invoice number itself, the value under which the status check looks
        // the payment up.
        out["transaction_ref"] = invoice;
        return StandInReply::json(out);
    }
    if (a == QLatin1String("services/payments/createTransaction.php")) {
        QString invoice = m_invoicePayments.invoiceNumber(request.field(QStringLiteral("invoice_id")));
        if (invoice.isEmpty()) {
            invoice = startInvoice(QStringLiteral("OZ"));
        } else {
            m_checks.insert(invoice, 0);
            m_paid.insert(invoice, false);
        }
        m_payerOf.insert(invoice, SampleSupport::sessionUserOf(request, m_userOfToken));
        return StandInReply::json(ok(Json{{"transaction_id", m_next},
                                          {"invoice_number", invoice},
                                          {"payment_url", pageFor(request, QStringLiteral("ozow"), invoice)}}));
    }
    // Matched by path, unlike the blocks above, which go by action.
    if (request.path == QLatin1String("/api_web/services/payments/checkInvoiceStatus.php")) {
        // Followed by the one who started the payment, in a session: anyone else is told of no
        // such invoice, as of one never started.
        const QString invoice = request.field(QStringLiteral("invoice_number"));
        const QString reader = SampleSupport::sessionUserOf(request, m_userOfToken);
        if (reader.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        // A missing invoice and another user's get the same answer, so the reply does not give
        // away that the number exists.
        if (!m_checks.contains(invoice) || m_payerOf.value(invoice) != reader)
            return StandInReply::json(Json{{"success", false}, {"message", "Invoice not found"}});
        ++m_checks[invoice];
        // Paid once the gateway has confirmed it (its page was opened), and pending until then.
        const bool paid = m_paid.value(invoice);
        // The book hears of the payment here, not when the page is opened, so an invoice stays
        // open in it until its payer asks for the status. Later checks mark it again.
        if (paid)
            m_invoicePayments.markPaid(invoice);
        return StandInReply::json(ok(Json{{"is_paid", paid},
                                          {"status", paid ? "paid" : "pending"},
                                          {"invoice", Json{{"invoice_number", invoice}}}}));
    }
    // A page or PDF opens only by the keyed address handed out for it.
    if (request.path.startsWith(QLatin1String("/payment/sample/")) && (!m_links || !m_links->opens(request)))
        return SampleSupport::notFound("Not found");
    // Has to come before the general page block, whose prefix matches this path too; otherwise
    // opening the PDF would count as paying.
    if (request.path == QLatin1String("/payment/sample/invoice.pdf")) {
        return SampleSupport::pdfReply(sample_payments_detail::samplePdf(request.field(QStringLiteral("invoice_id"))));
    }
    if (request.path.startsWith(QLatin1String("/payment/sample/"))) {
        const QString number = request.field(QStringLiteral("invoice"));
        // Opening the page is the payment. The contains() test keeps a number that was never
        // started from being added to m_paid.
        if (m_paid.contains(number))
            m_paid[number] = true;
        if (m_confirmed)
            m_confirmed(number);
        StandInReply page;
        page.contentType = "text/html; charset=utf-8";
        // The number comes from the request, so it is escaped to keep characters such as "<" from
        // being read as markup.
        page.body = QStringLiteral("<!doctype html><title>Sample payment</title><h1>Sample payment page</h1>"
                                   "<p>Invoice %1 is marked paid. Return to the program.</p>")
                        .arg(number.toHtmlEscaped())
                        .toUtf8();
        return page;
    }
    return std::nullopt;
}
