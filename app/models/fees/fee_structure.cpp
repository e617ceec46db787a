/*
 * Maps one chargeable fee to and from JSON through a single field table shared by both directions.
 * No rule about recurrence or due day is applied here; the values are carried as they are.
 */
#include "models/fees/fee_structure.h"

const RecordFields<FeeStructure> &FeeStructure::fields() {
    // recurrence_period has a second key to read from: a reply with no recurrence_period but with
    // "frequency" set to "monthly" gives recurrencePeriod "monthly". The two flags are read with
    // As::Truthy, unlike the As::NumberOne flags of the other fee records, so keep that difference
    // when copying rows between tables.
    static const RecordFields<FeeStructure> table("FeeStructure", NotAMap::Throw, {
        {"fee_structure_id", &FeeStructure::feeStructureId, As::Whole},
        {"name", &FeeStructure::name, As::StrictText},
        {"description", &FeeStructure::description, As::StrictText},
        {"amount", &FeeStructure::amount, As::Amount},
        {"is_recurring", &FeeStructure::isRecurring, As::Truthy},
        {"recurrence_period", &FeeStructure::recurrencePeriod, As::StrictText, {.fallback = "frequency"}},
        {"category", &FeeStructure::category, As::StrictText},
        {"grade_level", &FeeStructure::gradeLevel, As::StrictText},
        {"academic_year", &FeeStructure::academicYear, As::StrictText},
        {"due_day", &FeeStructure::dueDay, As::Whole},
        {"is_active", &FeeStructure::isActive, As::Truthy},
        {"created_at", &FeeStructure::createdAt, As::StrictText},
        {"updated_at", &FeeStructure::updatedAt, As::StrictText},
    });
    return table;
}

FeeStructure FeeStructure::fromJson(const Json &json) {
    return fields().read(json);
}

Json FeeStructure::toJson() const {
    Json j = fields().write(*this);
    return j;
}
