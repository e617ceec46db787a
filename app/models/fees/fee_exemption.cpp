/*
 * Reads and writes a learner's fee exemption through one field table, words its value, status and
 * category for display, and tells whether it applies now. These methods only read the members, so
 * their order does not matter. The status label and isActive can differ: an exemption still marked
 * "approved" shows "Approved" after its end date, while isActive, which also looks at the clock,
 * is already false.
 */
#include "models/fees/fee_exemption.h"

#include <QHash>
#include <cmath>
#include "core/clock.h"
#include "models/fees/fee_record_json.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"

const RecordFields<FeeExemption> &FeeExemption::fields() {
    // Type, percentage and amount are read independently and nothing here makes them agree;
    // getExemptionValue settles which one counts.
    static const RecordFields<FeeExemption> table("FeeExemption", NotAMap::Throw, {
        {"exemption_id", &FeeExemption::exemptionId, As::Whole},
        {"school_id", &FeeExemption::schoolId, As::Whole},
        {"learner_id", &FeeExemption::learnerId, As::Whole},
        {"parent_id", &FeeExemption::parentId, As::Whole},
        {"learner_name", &FeeExemption::learnerName, As::StrictText},
        {"exemption_type", &FeeExemption::exemptionType, As::StrictText},
        {"category", &FeeExemption::category, As::StrictText},
        {"exemption_percentage", &FeeExemption::exemptionPercentage, As::Real},
        {"exemption_amount", &FeeExemption::exemptionAmount, As::Amount},
        {"reason", &FeeExemption::reason, As::StrictText},
        {"status", &FeeExemption::status, As::StrictText},
        {"approved_by", &FeeExemption::approvedBy, As::StrictText},
        {"approval_date", &FeeExemption::approvalDate, As::StrictText},
        {"start_date", &FeeExemption::startDate, As::StrictText},
        {"end_date", &FeeExemption::endDate, As::StrictText},
        {"supporting_docs", &FeeExemption::supportingDocs, As::StrictText},
        {"notes", &FeeExemption::notes, As::StrictText},
        {"created_at", &FeeExemption::createdAt, As::StrictText},
        {"updated_at", &FeeExemption::updatedAt, As::StrictText},
    });
    return table;
}

FeeExemption FeeExemption::fromJson(const Json &json) {
    return fields().read(json);
}

Json FeeExemption::toJson() const {
    Json j = fields().write(*this);
    // Edits the map just written, so it must stay after the write.
    FeeRecordJson::dropNulls(j);
    return j;
}

// The first rule that fits wins: a full exemption, then the percentage, then the amount. With 50
// percent and an amount both set, only "50% Exemption" is shown.
QString FeeExemption::getExemptionValue() const {
    // Decided by the type alone, so a full exemption needs no percentage and whatever its numbers
    // hold is ignored.
    if (exemptionType == QLatin1String("full"))
        return QStringLiteral("100% Exemption");
    // A share of the fee is at most 100%; a larger or endless one is no percentage that can be
    // shown (and past 2^63 its whole number would not even be held).
    if (!std::isfinite(exemptionPercentage) || exemptionPercentage > 100)
        return QStringLiteral("—");
    // Rounds to a whole percent, halves upward: 12.5 shows as "13% Exemption". Zero or a negative
    // share falls through to the amount.
    if (exemptionPercentage > 0)
        return QString::number(qint64(std::round(exemptionPercentage))) + QStringLiteral("% Exemption");
    // Money() is zero, so an amount of zero or less is not shown and ends as "N/A".
    if (exemptionAmount > Money())
        return MoneyFormat{.space = false, .grouping = false}.format(exemptionAmount) + QStringLiteral(" Exemption");
    return QStringLiteral("N/A");
}

// Worked out afresh at each call, so the answer can turn false with time though no member changed;
// do not keep it for long.
bool FeeExemption::isActive() const {
    if (status != QLatin1String("approved"))
        return false;
    // No end date means the exemption is open-ended.
    if (endDate.isNull())
        return true;
    const auto end = TypeUtil::parseDateTime(Json(endDate));
    // An end date that cannot be parsed counts as not active, and end must be tested before it is
    // dereferenced. The comparison is strict: at the end moment itself the exemption no longer
    // applies.
    return end && Clock::now() < *end;
}

QString FeeExemption::getStatusDisplay() const {
    // Catches a missing status, which the fallback below would otherwise return as a blank label.
    if (status.isNull())
        return QStringLiteral("Unknown");
    static const QHash<QString, QString> labels = {
        {QStringLiteral("pending"), QStringLiteral("Pending Approval")},
        {QStringLiteral("approved"), QStringLiteral("Approved")},
        {QStringLiteral("rejected"), QStringLiteral("Rejected")},
        {QStringLiteral("expired"), QStringLiteral("Expired")},
    };
    // Statuses without a label are shown as received.
    return labels.value(status, status);
}

QString FeeExemption::getCategoryDisplay() const {
    if (category.isNull())
        return QStringLiteral("Unknown");
    static const QHash<QString, QString> labels = {
        {QStringLiteral("quintile"), QStringLiteral("Quintile 1-3 (DoE)")},
        // A means-test exemption, as the exemptions page's filter names it (not its key "section_40").
        {QStringLiteral("section_40"), QStringLiteral("Section 40")},
        {QStringLiteral("indigent"), QStringLiteral("Indigent Family")},
        {QStringLiteral("sibling"), QStringLiteral("Sibling Discount")},
        {QStringLiteral("bursary"), QStringLiteral("Bursary/Scholarship")},
        {QStringLiteral("other"), QStringLiteral("Other")},
    };
    // An unlisted category shows its raw key, so a category added to the backend needs a row above
    // to get a proper label.
    return labels.value(category, category);
}
