/*
 * Converts a fee invoice between the backend's JSON and the record, and derives the texts shown
 * for its status and age. One field table drives both directions, so reading and writing share the
 * same key names. The invoice lines are not in that table: fromJson and toJson handle them
 * separately after the table has done its part. The age is worked out from the due date on each
 * call and is not stored, so it moves with the clock.
 */
#include "models/fees/fee_invoice.h"

#include <QHash>
#include "models/fees/invoice_aging.h"
#include "utils/type_util.h"

const RecordFields<FeeInvoice> &FeeInvoice::fields() {
    // Built on the first call and shared by later ones. A new scalar member needs a row here,
    // otherwise it is neither read nor written.
    static const RecordFields<FeeInvoice> table("FeeInvoice", NotAMap::Throw, {
        {"invoice_id", &FeeInvoice::invoiceId, As::Whole},
        {"invoice_number", &FeeInvoice::invoiceNumber, As::StrictText},
        {"school_id", &FeeInvoice::schoolId, As::Whole},
        {"parent_id", &FeeInvoice::parentId, As::Whole},
        {"learner_id", &FeeInvoice::learnerId, As::Whole},
        {"family_id", &FeeInvoice::familyId, As::Whole},
        {"total_amount", &FeeInvoice::totalAmount, As::Amount},
        {"discount_amount", &FeeInvoice::discountAmount, As::Amount},
        {"net_amount", &FeeInvoice::netAmount, As::Amount},
        {"vat_amount", &FeeInvoice::vatAmount, As::Amount},
        {"amount_paid", &FeeInvoice::amountPaid, As::Amount},
        {"balance_due", &FeeInvoice::balanceDue, As::Amount},
        {"status", &FeeInvoice::status, As::StrictText},
        {"issue_date", &FeeInvoice::issueDate, As::StrictText},
        {"due_date", &FeeInvoice::dueDate, As::StrictText},
        {"notes", &FeeInvoice::notes, As::StrictText},
        {"payment_terms", &FeeInvoice::paymentTerms, As::StrictText},
        {"created_at", &FeeInvoice::createdAt, As::StrictText},
        {"updated_at", &FeeInvoice::updatedAt, As::StrictText},
        {"is_tax_invoice", &FeeInvoice::isTaxInvoice, As::NumberOne},
        {"tax_invoice_number", &FeeInvoice::taxInvoiceNumber, As::StrictText},
        {"learner_name", &FeeInvoice::learnerName, As::StrictText},
        {"parent_name", &FeeInvoice::parentName, As::StrictText},
        {"parent_email", &FeeInvoice::parentEmail, As::StrictText},
        {"school_name", &FeeInvoice::schoolName, As::StrictText},
        {"family_code", &FeeInvoice::familyCode, As::StrictText},
        {"family_name", &FeeInvoice::familyName, As::StrictText},
    });
    return table;
}

FeeInvoice FeeInvoice::fromJson(const Json &json) {
    // The table read runs first, so a record it refuses throws before the lines are looked at.
    FeeInvoice out = fields().read(json);
    // Read only when present: a list of maps, or the whole record fails.
    if (const Json &v = TypeUtil::field(json, "items"); !v.is_null())
        out.items = readList<FeeInvoiceItem>(v, QStringLiteral("FeeInvoice.items"), OnBadItem::Fail);
    return out;
}

Json FeeInvoice::toJson() const {
    Json j = fields().write(*this);
    // No list and an empty list stay distinct: without a list the key is left out, while an empty
    // list still writes it.
    if (items)
        j["items"] = writeList(*items);
    return j;
}

QString FeeInvoice::getStatusDisplay() const {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("draft"), QStringLiteral("Draft")},
        {QStringLiteral("issued"), QStringLiteral("Issued")},
        {QStringLiteral("partially_paid"), QStringLiteral("Partially Paid")},
        {QStringLiteral("paid"), QStringLiteral("Paid")},
        {QStringLiteral("overdue"), QStringLiteral("Overdue")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled")},
    };
    // The match is exact and case-sensitive, so "Paid" or a null status also gives "Unknown".
    return labels.value(status, QStringLiteral("Unknown"));
}

qint64 FeeInvoice::getDaysOverdue() const {
    // Settled and cancelled invoices stop aging whatever their due date. An invoice twelve days
    // past due gives 12 while "issued" and 0 once "paid", so getAgingDisplay changes from "12 days
    // overdue" to "Current". The other statuses, "overdue" included, depend on the date alone.
    if (status == QLatin1String("paid") || status == QLatin1String("cancelled"))
        return 0;
    return InvoiceAging::daysOverdue(dueDate);
}

QString FeeInvoice::getAgingDisplay() const { return InvoiceAging::text(getDaysOverdue()); }
