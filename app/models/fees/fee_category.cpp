/*
 * Reads and writes a fee category through one field table, whose row options carry the special
 * cases: a default for a missing tax rate and two fields that are read but not written back.
 */
#include "models/fees/fee_category.h"

const RecordFields<FeeCategory> &FeeCategory::fields() {
    // A category without "tax_rate" reads 15, while a stored 0 stays 0. "structure_count" and
    // "total_amount" are taken from a reply but left out of toJson, so a category read, written
    // and read again loses them.
    static const RecordFields<FeeCategory> table("FeeCategory", NotAMap::Throw, {
        {"category_id", &FeeCategory::categoryId, As::Whole},
        {"school_id", &FeeCategory::schoolId, As::Whole},
        {"name", &FeeCategory::name, As::StrictText},
        {"description", &FeeCategory::description, As::StrictText},
        {"color", &FeeCategory::color, As::StrictText},
        {"icon", &FeeCategory::icon, As::StrictText},
        {"is_taxable", &FeeCategory::isTaxable, As::NumberOne},
        {"tax_rate", &FeeCategory::taxRate, As::Real, {.absent = 15}},
        {"is_required", &FeeCategory::isRequired, As::NumberOne},
        {"applies_to_grades", &FeeCategory::appliesToGrades, As::TextsOrBracketText},
        {"sort_order", &FeeCategory::sortOrder, As::Whole},
        {"is_active", &FeeCategory::isActive, As::NumberOne},
        {"created_at", &FeeCategory::createdAt, As::StrictText},
        {"updated_at", &FeeCategory::updatedAt, As::StrictText},
        {"structure_count", &FeeCategory::structureCount, As::Whole, {.written = false}},
        {"total_amount", &FeeCategory::totalAmount, As::Amount, {.written = false}},
    });
    return table;
}

FeeCategory FeeCategory::fromJson(const Json &json) {
    return fields().read(json);
}

Json FeeCategory::toJson() const {
    // Unlike the exemption and collection records, this one is returned just as the table wrote
    // it, with no dropNulls step.
    Json j = fields().write(*this);
    return j;
}
