/*
 * Maps one instalment of a payment plan to and from JSON through a single field table, leaving
 * null fields out of what it writes. PaymentPlan holds these records in its optional list and
 * fails as a whole if one of them cannot be read.
 */
#include "models/fees/payment_plan_installment.h"

#include "models/fees/fee_record_json.h"

const RecordFields<PaymentPlanInstallment> &PaymentPlanInstallment::fields() {
    // plan_id and installment_number are plain values here; nothing checks them against the plan
    // that holds the list.
    static const RecordFields<PaymentPlanInstallment> table("PaymentPlanInstallment", NotAMap::Throw, {
        {"installment_id", &PaymentPlanInstallment::installmentId, As::Whole},
        {"plan_id", &PaymentPlanInstallment::planId, As::Whole},
        {"installment_number", &PaymentPlanInstallment::installmentNumber, As::Whole},
        {"amount", &PaymentPlanInstallment::amount, As::Amount},
        {"due_date", &PaymentPlanInstallment::dueDate, As::StrictText},
        {"status", &PaymentPlanInstallment::status, As::StrictText},
        {"paid_date", &PaymentPlanInstallment::paidDate, As::StrictText},
        {"amount_paid", &PaymentPlanInstallment::amountPaid, As::Amount},
        {"payment_reference", &PaymentPlanInstallment::paymentReference, As::StrictText},
        {"created_at", &PaymentPlanInstallment::createdAt, As::StrictText},
        {"updated_at", &PaymentPlanInstallment::updatedAt, As::StrictText},
    });
    return table;
}

PaymentPlanInstallment PaymentPlanInstallment::fromJson(const Json &json) {
    return fields().read(json);
}

Json PaymentPlanInstallment::toJson() const {
    Json j = fields().write(*this);
    // Runs after the table has written every field, so a null value such as the paid date of an
    // unpaid instalment is omitted, not sent as null.
    FeeRecordJson::dropNulls(j);
    return j;
}
