/*
 * Converts an invoice template to and from JSON, describes whom it targets and tells whether its
 * next run is due. The field table reads the backend's run totals but marks them as not written,
 * so they travel one way only. The target lists are optional, and targetDescription depends on the
 * difference between a missing list and an empty one. The due check compares the stored next date
 * with the program's clock and changes nothing in the record.
 */
#include "models/fees/invoice_template.h"

#include "core/clock.h"
#include "utils/type_util.h"

const RecordFields<InvoiceTemplate> &InvoiceTemplate::fields() {
    // The last three rows carry written = false because they are the backend's own tallies: toJson
    // leaves them out, so a saved template does not send old counts back. payment_terms_days falls
    // back to 30, the same value as the member's initialiser.
    static const RecordFields<InvoiceTemplate> table("InvoiceTemplate", NotAMap::Throw, {
        {"template_id", &InvoiceTemplate::templateId, As::Whole},
        {"school_id", &InvoiceTemplate::schoolId, As::Whole},
        {"name", &InvoiceTemplate::name, As::StrictText},
        {"description", &InvoiceTemplate::description, As::StrictText},
        {"fee_structure_ids", &InvoiceTemplate::feeStructureIds, As::LooseWholeList},
        {"target_grades", &InvoiceTemplate::targetGrades, As::LooseTextList},
        {"target_classes", &InvoiceTemplate::targetClasses, As::LooseWholeList},
        {"exclude_learners", &InvoiceTemplate::excludeLearners, As::LooseWholeList},
        {"is_recurring", &InvoiceTemplate::isRecurring, As::NumberOne},
        {"recurrence_frequency", &InvoiceTemplate::recurrenceFrequency, As::StrictText},
        {"recurrence_day", &InvoiceTemplate::recurrenceDay, As::Whole},
        {"payment_terms_days", &InvoiceTemplate::paymentTermsDays, As::Whole, {.absent = 30}},
        {"auto_email", &InvoiceTemplate::autoEmail, As::NumberOne},
        {"include_vat", &InvoiceTemplate::includeVat, As::NumberOne},
        {"is_active", &InvoiceTemplate::isActive, As::NumberOne},
        {"last_generated_at", &InvoiceTemplate::lastGeneratedAt, As::StrictText},
        {"next_generation_date", &InvoiceTemplate::nextGenerationDate, As::StrictText},
        {"created_by", &InvoiceTemplate::createdBy, As::StrictText},
        {"created_at", &InvoiceTemplate::createdAt, As::StrictText},
        {"updated_at", &InvoiceTemplate::updatedAt, As::StrictText},
        {"total_invoices_generated", &InvoiceTemplate::totalInvoicesGenerated, As::Whole, {.written = false}},
        {"total_amount_generated", &InvoiceTemplate::totalAmountGenerated, As::Amount, {.written = false}},
        {"target_learner_count", &InvoiceTemplate::targetLearnerCount, As::Whole, {.written = false}},
    });
    return table;
}

InvoiceTemplate InvoiceTemplate::fromJson(const Json &json) {
    return fields().read(json);
}

Json InvoiceTemplate::toJson() const {
    Json j = fields().write(*this);
    return j;
}

QString InvoiceTemplate::targetDescription() const {
    // Only when both lists are missing does the template count as aimed at everyone. A list that
    // is present but empty does not: empty grades with no classes skip this branch, add no part
    // below and give an empty text.
    if (!targetGrades && !targetClasses)
        return QStringLiteral("All learners");
    QStringList parts;
    if (targetGrades && !targetGrades->isEmpty())
        parts << QStringLiteral("Grades: ") + targetGrades->join(QStringLiteral(", "));
    // Grades are named, but classes are only counted, because the record holds class ids and not
    // their names.
    if (targetClasses && !targetClasses->isEmpty())
        parts << QString::number(targetClasses->size()) + QStringLiteral(" classes");
    return parts.join(QStringLiteral(" | "));
}

bool InvoiceTemplate::isDueForGeneration() const {
    // A one-off template is never due, and neither is a recurring one without a next date.
    if (!isRecurring || nextGenerationDate.isNull())
        return false;
    const auto next = TypeUtil::parseDateTime(Json(nextGenerationDate));
    // The parsed date is tested before it is dereferenced, so an unreadable date gives false. A
    // next date exactly equal to the current time already counts as due.
    return next && Clock::now() >= *next;
}
