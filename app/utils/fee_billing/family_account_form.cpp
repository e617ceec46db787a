#include "utils/fee_billing/family_account_form.h"

#include "utils/type_util.h"

namespace family_account_form_detail {
QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }
} // namespace family_account_form_detail

FamilyAccountForm FamilyAccountForm::of(const FamilyAccount &account, const Json &row) {
    using family_account_form_detail::orEmpty;
    FamilyAccountForm f;
    f.familyCode = orEmpty(account.familyCode);
    f.familyName = orEmpty(account.familyName);
    const Json &billing = TypeUtil::field(row, "billing_email");
    QString email = account.billingEmail;
    if (email.isEmpty() && !billing.is_null())
        email = TypeUtil::textForm(billing);
    f.billingEmail = orEmpty(email.isEmpty() ? account.email : email);
    f.billingPhone = orEmpty(account.billingPhone);
    f.billingAddress = orEmpty(account.billingAddress);
    f.sageAccountNumber = orEmpty(account.sageAccountNumber);
    f.notes = orEmpty(account.notes);
    return f;
}

Json FamilyAccountForm::saveMap(const std::optional<FamilyAccount> &editing, const Json &row, const FamilyAccountForm &started) const {
    Json m = Json::object();
    m["account_code"] = familyCode;
    m["account_name"] = familyName;
    m["email"] = billingEmail;
    m["phone"] = billingPhone;
    const Json &address = TypeUtil::field(row, "address");
    if (editing && address.is_object() && billingAddress == started.billingAddress) {
        FamilyAccount::putAddressParts(address, m); // untouched: the parts as stored
    } else {
        m["address_line1"] = billingAddress;
    }
    m["sage_account_code"] = sageAccountNumber;
    m["notes"] = notes;
    if (editing && editing->familyId)
        m["family_id"] = QString::number(*editing->familyId);
    return m;
}

namespace FamilyAccounts {
bool hasBalance(const FamilyAccount &account) { return account.balance.value_or(Money()) > Money(); }

QList<int> shown(const QList<FamilyAccount> &accounts, const QString &search, const QString &filter) {
    const QString needle = search.toLower();
    QList<int> out;
    for (int i = 0; i < accounts.size(); ++i) {
        const FamilyAccount &a = accounts[i];
        const bool matches = needle.isEmpty() || (!a.familyName.isNull() && a.familyName.toLower().contains(needle)) ||
                             (!a.familyCode.isNull() && a.familyCode.toLower().contains(needle)) ||
                             (!a.contactPerson.isNull() && a.contactPerson.toLower().contains(needle));
        const bool passes = filter == QLatin1String("has_balance")  ? hasBalance(a)
                            : filter == QLatin1String("no_balance") ? !hasBalance(a)
                                                                    : true;
        if (matches && passes)
            out << i;
    }
    return out;
}
} // namespace FamilyAccounts
