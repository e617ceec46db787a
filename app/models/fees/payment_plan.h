#pragma once
// An agreement to pay one invoice in instalments, with its progress.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"
#include "models/fees/payment_plan_installment.h"
#include "utils/money/money.h"

struct PaymentPlan {
    qint64 planId = 0;
    qint64 invoiceId = 0;
    qint64 schoolId = 0;
    qint64 parentId = 0;
    qint64 learnerId = 0;
    Money totalAmount;
    Money amountPaid;
    Money balanceRemaining;
    qint64 numberOfInstallments = 0;
    QString frequency; // "weekly", "biweekly", "monthly"
    QString status; // "active", "completed", "cancelled", "defaulted"
    QString startDate;
    QString endDate;
    QString notes;
    QString createdAt;
    QString updatedAt;
    std::optional<QList<PaymentPlanInstallment>> installments; // none when the reply had no list

    // Throws RecordError when a value cannot be read (see the field table).
    static PaymentPlan fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<PaymentPlan> &fields();

    // Paid ÷ total × 100, not limited (overpaid plans exceed 100); 0 when the total is 0.
    double getProgressPercentage() const;
};
