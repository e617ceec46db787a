/*
 * Builds a family's billing account from a backend row, writes it out under other key names, and
 * picks a name to show for it. The row is read by hand, not through a field table, because a bad
 * value here empties its field instead of failing the record. Several fields therefore have two
 * special states, a default for null and empty for unreadable, and toJson keeps them apart.
 */
#include "models/fees/family_account.h"

#include <QRegularExpression>
#include <QStringList>

#include "utils/type_util.h"

namespace family_account_detail {
// Null and "" stay distinct: just a null text becomes JSON null.
Json textOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }

// A whole number: an integer as it is (none past 64 bits), else the value's text form as a
// plain decimal.
std::optional<qint64> wholeOf(const Json &v) { return TypeUtil::wholeNumber(v); }

// An amount: a number as it is, else the value's text form when it is a plain decimal number.
std::optional<Money> amountOf(const Json &v) {
    // Covers both parses below, as a number and a text can each be out of range.
    try {
        if (v.is_number())
            return Money::parse(v);
        // Lets through "12", "12.", ".5" and "-3.50"; refuses "1,200", "1e3" and "R 50", which end
        // as no amount rather than as a partly read one.
        static const QRegularExpression plain(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
        const QString t = TypeUtil::textForm(v).trimmed();
        if (!plain.match(t).hasMatch())
            return std::nullopt;
        return Money::parseText(t);
    } catch (const MoneyRangeError &) {
        return std::nullopt; // too large to hold: left empty like any unreadable balance
    }
}

// Flattens an address to one line. A null gives a null text, and anything else that is not a map
// is taken in its text form.
QString addressOf(const Json &v) {
    if (v.is_null())
        return QString();
    if (!v.is_object())
        return TypeUtil::textForm(v);
    QStringList parts;
    for (const char *key : {"line1", "line2", "city", "postal_code"}) {
        const Json &part = TypeUtil::field(v, key);
        if (part.is_null())
            continue;
        const QString text = TypeUtil::textForm(part);
        // Skips blanks so that no stray separators appear: "5 Oak Rd", "" and "Paarl" give "5 Oak
        // Rd, Paarl".
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QStringLiteral(", "));
}
} // namespace family_account_detail

FamilyAccount FamilyAccount::fromFamilyRow(const Json &row) {
    using namespace family_account_detail;
    FamilyAccount a;
    const Json &id = TypeUtil::field(row, "family_id");
    if (!id.is_null())
        a.familyId = wholeOf(id);
    const Json &code = TypeUtil::field(row, "account_code");
    // A null code becomes "" and not a null text, so toJson writes it as "" and displayName passes
    // over it.
    a.familyCode = code.is_null() ? QStringLiteral("") : TypeUtil::textForm(code);
    a.familyName = TypeUtil::textOrNull(TypeUtil::field(row, "account_name"));
    a.contactPerson = TypeUtil::textOrNull(TypeUtil::field(row, "contact_person"));
    a.email = TypeUtil::textOrNull(TypeUtil::field(row, "email"));
    a.billingPhone = TypeUtil::textOrNull(TypeUtil::field(row, "phone"));
    a.billingAddress = addressOf(TypeUtil::field(row, "address"));
    const Json &balance = TypeUtil::field(row, "current_balance");
    // Null means nothing is owed and reads as zero; a value that cannot be read leaves the balance
    // unset, which toJson writes as null. So an unreadable balance is not mistaken for a settled
    // one.
    a.balance = balance.is_null() ? std::optional<Money>(Money()) : amountOf(balance);
    a.sageAccountNumber = TypeUtil::textOrNull(TypeUtil::field(row, "sage_account_code"));
    const Json &members = TypeUtil::field(row, "member_count");
    // The same split as for the balance: null counts as 0 members, an unreadable count stays
    // unset.
    a.memberCount = members.is_null() ? std::optional<qint64>(0) : wholeOf(members);
    const Json &status = TypeUtil::field(row, "status");
    // The type test must come first, because get_ref throws on a value that is not a string. The
    // match is exact: "Active", 1 or null all read as inactive.
    a.isActive = status.is_string() && status.get_ref<const std::string &>() == "active";
    a.notes = TypeUtil::textOrNull(TypeUtil::field(row, "notes"));
    return a;
}

Json FamilyAccount::toJson() const {
    using family_account_detail::textOrNull;
    Json j = Json::object();
    j["family_id"] = familyId ? Json(*familyId) : Json();
    j["school_id"] = textOrNull(schoolId);
    j["family_code"] = textOrNull(familyCode);
    j["family_name"] = textOrNull(familyName);
    j["primary_parent_id"] = textOrNull(primaryParentId);
    j["billing_address"] = textOrNull(billingAddress);
    j["billing_email"] = textOrNull(billingEmail);
    j["billing_phone"] = textOrNull(billingPhone);
    j["sage_account_number"] = textOrNull(sageAccountNumber);
    j["sage_customer_id"] = textOrNull(sageCustomerId);
    j["balance"] = balance ? balance->toJson() : Json();
    j["credit_limit"] = textOrNull(creditLimit);
    // fromFamilyRow does not set this, so an account built from a row writes the default of 30.
    j["payment_terms_days"] = paymentTermsDays;
    // Written as the number 1 or 0, not as a JSON boolean.
    j["is_active"] = isActive ? 1 : 0;
    j["notes"] = textOrNull(notes);
    j["created_at"] = textOrNull(createdAt);
    j["updated_at"] = textOrNull(updatedAt);
    return j;
}

// Adds to the given fields and leaves their other entries alone. A null part is skipped and keeps
// what fields already held, but an empty one is written, unlike in addressOf, so a blanked line
// stays blank.
void FamilyAccount::putAddressParts(const Json &address, Json &fields) {
    for (const auto &[key, part] : {std::pair{"address_line1", "line1"}, std::pair{"address_line2", "line2"},
                                    std::pair{"city", "city"}, std::pair{"postal_code", "postal_code"}}) {
        const Json &v = TypeUtil::field(address, part);
        if (!v.is_null())
            fields[key] = TypeUtil::textForm(v);
    }
}

// Each step tests for empty, which covers null and "" alike, so a blank name falls through to the
// next choice.
QString FamilyAccount::displayName() const {
    if (!familyName.isEmpty())
        return familyName;
    if (!contactPerson.isEmpty())
        return contactPerson + QStringLiteral(" Family");
    // A row without a code reads an empty code; that shows as unknown rather than as a blank name.
    if (!familyCode.isEmpty())
        return familyCode;
    return QStringLiteral("Unknown Family");
}
