#pragma once
// One instalment of a payment plan.
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct PaymentPlanInstallment {
    qint64 installmentId = 0;
    qint64 planId = 0;
    qint64 installmentNumber = 0;
    Money amount;
    QString dueDate;
    QString status; // "pending", "paid" or "overdue"
    QString paidDate;
    Money amountPaid;
    QString paymentReference;
    QString createdAt;
    QString updatedAt;

    // Throws RecordError when a value cannot be read (see the field table).
    static PaymentPlanInstallment fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<PaymentPlanInstallment> &fields();
};
