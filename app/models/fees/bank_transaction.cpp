/*
 * Writes a statement line as JSON and words its match confidence for display. Both methods only
 * read the members, which the code that makes the line sets directly.
 */
#include "models/fees/bank_transaction.h"

#include <QHash>

namespace bank_transaction_detail {
// Tests for null, not for empty: a member that was never assigned is written as null, while one
// set to "" is written as an empty text.
Json textOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace bank_transaction_detail

Json BankTransaction::toJson() const {
    using bank_transaction_detail::textOrNull;
    Json j = Json::object();
    j["transaction_id"] = textOrNull(transactionId);
    j["import_id"] = textOrNull(importId);
    j["school_id"] = textOrNull(schoolId);
    j["transaction_date"] = textOrNull(transactionDate);
    j["value_date"] = textOrNull(valueDate);
    j["description"] = textOrNull(description);
    j["reference"] = textOrNull(reference);
    // Needs no null case, since the constructor demands an amount.
    j["amount"] = amount.toJson();
    j["transaction_type"] = textOrNull(transactionType);
    j["matched_invoice_id"] = textOrNull(matchedInvoiceId);
    j["matched_learner_id"] = textOrNull(matchedLearnerId);
    j["matched_parent_id"] = textOrNull(matchedParentId);
    j["match_confidence"] = textOrNull(matchConfidence);
    j["match_method"] = textOrNull(matchMethod);
    j["match_details"] = textOrNull(matchDetails);
    j["status"] = textOrNull(status);
    j["applied_payment_id"] = textOrNull(appliedPaymentId);
    j["applied_at"] = textOrNull(appliedAt);
    j["applied_by"] = textOrNull(appliedBy);
    j["notes"] = textOrNull(notes);
    j["created_at"] = textOrNull(createdAt);
    j["updated_at"] = textOrNull(updatedAt);
    // These last keys carry the matched names as held here, next to the ids above; nothing checks
    // that they belong together.
    j["invoice_number"] = textOrNull(invoiceNumber);
    j["learner_name"] = textOrNull(learnerName);
    j["parent_name"] = textOrNull(parentName);
    return j;
}

QString BankTransaction::confidenceDisplay() const {
    static const QHash<QString, QString> labels = {
        {QStringLiteral("exact"), QStringLiteral("Exact Match")},
        {QStringLiteral("high"), QStringLiteral("High Confidence")},
        {QStringLiteral("medium"), QStringLiteral("Medium Confidence")},
        {QStringLiteral("low"), QStringLiteral("Low Confidence")},
        {QStringLiteral("none"), QStringLiteral("No Match")},
    };
    // The lookup is exact, case included. "none" is a known answer and gives "No Match", while an
    // unset value or one such as "EXACT" gives "Unknown".
    return labels.value(matchConfidence, QStringLiteral("Unknown"));
}
