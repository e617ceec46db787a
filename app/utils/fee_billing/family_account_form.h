#pragma once
// The family account form's texts and the map a save sends. Editing starts the billing e-mail
// from the account's stored billing e-mail (else its e-mail), so an untouched save keeps it; an
// address that arrived as a map goes back as its parts unless the user changed the text.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/fees/family_account.h"

struct FamilyAccountForm {
    QString familyCode, familyName, billingEmail, billingPhone, billingAddress, sageAccountNumber, notes;

    // The texts an edit starts from: the account's values, the reply row for what the record
    // does not keep ("billing_email").
    static FamilyAccountForm of(const FamilyAccount &account, const Json &row);
    // The account map of a save: "account_code", "account_name", "email", "phone", the address,
    // "sage_account_code", "notes", and "family_id" when editing an account with an id.
    // `started` is what the form held when the edit began; `row` the account's reply row.
    Json saveMap(const std::optional<FamilyAccount> &editing, const Json &row, const FamilyAccountForm &started) const;
    bool operator==(const FamilyAccountForm &) const = default;
};

namespace FamilyAccounts {
// The accounts whose family name, code or contact person holds the search text (any case, not
// trimmed) and that pass the balance filter ("all", "has_balance", "no_balance"), in order.
QList<int> shown(const QList<FamilyAccount> &accounts, const QString &search, const QString &filter);
bool hasBalance(const FamilyAccount &account);
} // namespace FamilyAccounts
