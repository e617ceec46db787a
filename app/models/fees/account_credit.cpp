/*
 * Reads a parent's credit record by handing the whole map to one field table, so another column
 * needs just a member and a row there.
 */
#include "models/fees/account_credit.h"

const RecordFields<AccountCredit> &AccountCredit::fields() {
    // The balance comes from its own key and is not worked out as amount less amount used; the
    // three agree only as far as the reply does.
    static const RecordFields<AccountCredit> table("AccountCredit", NotAMap::Throw, {
        {"credit_id", &AccountCredit::creditId, As::Whole},
        {"parent_id", &AccountCredit::parentId, As::Whole},
        {"parent_name", &AccountCredit::parentName, As::StrictText},
        {"amount", &AccountCredit::amount, As::Amount},
        {"amount_used", &AccountCredit::amountUsed, As::Amount},
        {"balance", &AccountCredit::balance, As::Amount},
        {"source_type", &AccountCredit::sourceType, As::StrictText},
        {"source_invoice_number", &AccountCredit::sourceInvoiceNumber, As::StrictText},
        {"notes", &AccountCredit::notes, As::StrictText},
        {"status", &AccountCredit::status, As::StrictText},
        {"created_at", &AccountCredit::createdAt, As::StrictText},
    });
    return table;
}

AccountCredit AccountCredit::fromJson(const Json &json) {
    return fields().read(json);
}
