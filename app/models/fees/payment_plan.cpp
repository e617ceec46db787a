/*
 * Converts a payment plan to and from JSON and works out how much of it has been paid. The plan's
 * own fields go through one table, while the instalments are an optional list read and written
 * beside it. In writing, null fields are dropped from the plan first and the list is added
 * afterwards. The progress uses the plan's own totals and does not add up the instalments.
 */
#include "models/fees/payment_plan.h"

#include "models/fees/fee_record_json.h"
#include "utils/type_util.h"

const RecordFields<PaymentPlan> &PaymentPlan::fields() {
    static const RecordFields<PaymentPlan> table("PaymentPlan", NotAMap::Throw, {
        {"plan_id", &PaymentPlan::planId, As::Whole},
        {"invoice_id", &PaymentPlan::invoiceId, As::Whole},
        {"school_id", &PaymentPlan::schoolId, As::Whole},
        {"parent_id", &PaymentPlan::parentId, As::Whole},
        {"learner_id", &PaymentPlan::learnerId, As::Whole},
        {"total_amount", &PaymentPlan::totalAmount, As::Amount},
        {"amount_paid", &PaymentPlan::amountPaid, As::Amount},
        {"balance_remaining", &PaymentPlan::balanceRemaining, As::Amount},
        {"number_of_installments", &PaymentPlan::numberOfInstallments, As::Whole},
        {"frequency", &PaymentPlan::frequency, As::StrictText},
        {"status", &PaymentPlan::status, As::StrictText},
        {"start_date", &PaymentPlan::startDate, As::StrictText},
        {"end_date", &PaymentPlan::endDate, As::StrictText},
        {"notes", &PaymentPlan::notes, As::StrictText},
        {"created_at", &PaymentPlan::createdAt, As::StrictText},
        {"updated_at", &PaymentPlan::updatedAt, As::StrictText},
    });
    return table;
}

PaymentPlan PaymentPlan::fromJson(const Json &json) {
    PaymentPlan out = fields().read(json);
    // Read only when present: a list of maps, or the whole record fails.
    if (const Json &v = TypeUtil::field(json, "installments"); !v.is_null())
        out.installments = readList<PaymentPlanInstallment>(v, QStringLiteral("PaymentPlan.installments"), OnBadItem::Fail);
    return out;
}

Json PaymentPlan::toJson() const {
    Json j = fields().write(*this);
    // The sweep covers only the plan's own keys; each instalment drops its nulls in its own
    // toJson.
    FeeRecordJson::dropNulls(j);
    // An empty list is still written, while a missing one leaves the key out.
    if (installments)
        j["installments"] = writeList(*installments);
    return j;
}

double PaymentPlan::getProgressPercentage() const {
    // Guards the division below against a zero total.
    if (totalAmount.isZero())
        return 0.0;
    // Both amounts become double before dividing, since whole cents would truncate: 250.00 paid of
    // 1000.00 is 25000 / 100000 = 0.25, giving 25.0, where integer division would give 0.
    return double(amountPaid.cents()) / double(totalAmount.cents()) * 100.0;
}
