#pragma once
// One line of a fee invoice as the backend reports it (amounts exact, see Money).
#include <QString>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct FeeInvoiceItem {
    qint64 itemId = 0;
    qint64 invoiceId = 0;
    qint64 feeStructureId = 0;
    QString description;
    qint64 quantity = 0;
    Money unitPrice;
    qint64 discountId = 0;
    Money discountAmount;
    Money lineTotal;
    QString createdAt;
    QString updatedAt;
    bool isTaxable = false;
    double taxRate = 15.0; // VAT in percent; 15 when absent, null or unreadable
    Money taxAmount;
    qint64 categoryId = 0;
    QString categoryName;

    // Throws RecordError when a value cannot be read (see the field table).
    static FeeInvoiceItem fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeeInvoiceItem> &fields();
};
