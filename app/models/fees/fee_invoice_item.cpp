/*
 * Maps one invoice line to and from JSON through a single field table, which FeeInvoice relies on
 * when it reads and writes its list of lines. Amounts are taken as the backend sent them; nothing
 * here recomputes a line total or tax from quantity, price and rate.
 */
#include "models/fees/fee_invoice_item.h"

const RecordFields<FeeInvoiceItem> &FeeInvoiceItem::fields() {
    // The 15 given for an absent tax_rate repeats the member's initialiser in the header. Keep the
    // two equal, or a line built in code and one read without a rate will differ.
    static const RecordFields<FeeInvoiceItem> table("FeeInvoiceItem", NotAMap::Throw, {
        {"item_id", &FeeInvoiceItem::itemId, As::Whole},
        {"invoice_id", &FeeInvoiceItem::invoiceId, As::Whole},
        {"fee_structure_id", &FeeInvoiceItem::feeStructureId, As::Whole},
        {"description", &FeeInvoiceItem::description, As::StrictText},
        {"quantity", &FeeInvoiceItem::quantity, As::Whole},
        {"unit_price", &FeeInvoiceItem::unitPrice, As::Amount},
        {"discount_id", &FeeInvoiceItem::discountId, As::Whole},
        {"discount_amount", &FeeInvoiceItem::discountAmount, As::Amount},
        {"line_total", &FeeInvoiceItem::lineTotal, As::Amount},
        {"created_at", &FeeInvoiceItem::createdAt, As::StrictText},
        {"updated_at", &FeeInvoiceItem::updatedAt, As::StrictText},
        {"is_taxable", &FeeInvoiceItem::isTaxable, As::NumberOne},
        {"tax_rate", &FeeInvoiceItem::taxRate, As::Real, {.absent = 15}},
        {"tax_amount", &FeeInvoiceItem::taxAmount, As::Amount},
        {"category_id", &FeeInvoiceItem::categoryId, As::Whole},
        {"category_name", &FeeInvoiceItem::categoryName, As::StrictText},
    });
    return table;
}

FeeInvoiceItem FeeInvoiceItem::fromJson(const Json &json) {
    // An error thrown by the table passes straight to the caller, so no half-read line is
    // returned.
    return fields().read(json);
}

Json FeeInvoiceItem::toJson() const {
    Json j = fields().write(*this);
    return j;
}
