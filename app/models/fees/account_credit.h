#pragma once
// Money a parent has in credit with the school and how much of it is left. Only read.
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct AccountCredit {
    qint64 creditId = 0;
    qint64 parentId = 0;
    QString parentName;
    Money amount;
    Money amountUsed;
    Money balance;
    QString sourceType; // "overpayment", "manual" or "reversal_refund"
    QString sourceInvoiceNumber;
    QString notes;
    QString status;
    QString createdAt;

    // Throws RecordError when a value cannot be read (see the field table).
    static AccountCredit fromJson(const Json &json);
    static const RecordFields<AccountCredit> &fields();
};
