/*
 * Maps one invoice line between JSON and InvoiceItemModel through a single field table used in
 * both directions. Reading first checks that the required keys are there, then lets the table
 * convert each value.
 */
#include "models/payments/invoice_item_model.h"

#include "models/payments/payment_invoice_model.h"

const RecordFields<InvoiceItemModel> &InvoiceItemModel::fields() {
    using M = InvoiceItemModel;
    // Built once, on the first call. The amounts use lambdas because strictAmount needs the key
    // for its error text.
    static const RecordFields<M> table("InvoiceItemModel", NotAMap::Throw, {
        {"item_id", &M::itemId, As::StrictInt},
        {"invoice_id", &M::invoiceId, As::StrictInt},
        {"description", &M::description, As::StrictText},
        {"quantity", &M::quantity, As::StrictInt},
        {"unit_price", [](const Json &v, M &r) { r.unitPrice = PaymentRecordRules::strictAmount(v, "unit_price"); },
         [](const M &r) { return r.unitPrice.toJson(); }},
        {"total_price", [](const Json &v, M &r) { r.totalPrice = PaymentRecordRules::strictAmount(v, "total_price"); },
         [](const M &r) { return r.totalPrice.toJson(); }},
        {"created_at", &M::createdAt, As::StrictText},
    });
    return table;
}

InvoiceItemModel InvoiceItemModel::fromJson(const Json &json) {
    PaymentRecordRules::requireKeys(json, "InvoiceItemModel", {"invoice_id", "description", "quantity", "unit_price", "total_price", "created_at"});
    return fields().read(json);
}

Json InvoiceItemModel::toJson() const {
    Json j = fields().write(*this);
    // An unset id is written as null, so its key is taken out again.
    if (!itemId)
        j.erase("item_id");
    return j;
}
