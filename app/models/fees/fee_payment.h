#pragma once
// A payment recorded against a fee invoice (online or captured by staff), with its status
// and, when it was undone, the reversal details.
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct FeePayment {
    qint64 paymentId = 0;
    QString paymentReference;
    qint64 invoiceId = 0;
    qint64 parentId = 0;
    qint64 schoolId = 0;
    Money amount;
    QString paymentMethod;
    QString paymentDate;
    QString netcashReference;
    QString transactionId;
    QString status;
    QString notes;
    QString createdAt;
    QString updatedAt;
    QString reversedAt;
    QString reversalReason;
    qint64 reversedByUid = 0;

    // Throws RecordError when a value cannot be read (see the field table).
    static FeePayment fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeePayment> &fields();

    // "Pending", "Completed", "Failed", "Refunded", "Reversed", else "Unknown".
    QString getStatusDisplay() const;
};
