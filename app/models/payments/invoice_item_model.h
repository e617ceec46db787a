#pragma once
// One line of a parent's invoice as the invoice payment backend sends it. Read strictly: whole
// numbers must arrive as numbers, texts as texts, amounts as numbers or numeric texts.
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

struct InvoiceItemModel {
    std::optional<qint64> itemId;
    qint64 invoiceId = 0;
    QString description;
    int quantity = 0;
    Money unitPrice;
    Money totalPrice;
    QString createdAt;

    // Throws RecordError when a required key is missing or a value is of another kind.
    static InvoiceItemModel fromJson(const Json &json);
    // "item_id" only when set; amounts as numbers.
    Json toJson() const;
    static const RecordFields<InvoiceItemModel> &fields();
};
