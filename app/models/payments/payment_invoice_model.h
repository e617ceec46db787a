#pragma once
// One invoice of the signed-in parent as the invoice payment backend sends it, with how long it
// has been overdue at Clock::now() and the ageing label and colour the dashboard shows. Read
// strictly: a required key missing or a value of another kind fails the whole record.
#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>

#include "core/json.h"
#include "models/payments/invoice_item_model.h"
#include "models/record_fields.h"
#include "utils/money/money.h"

// The strict reading of the invoice payment records.
namespace PaymentRecordRules {
// Fails the record (RecordError) when any of the keys is absent or null.
void requireKeys(const Json &json, const char *record, std::initializer_list<const char *> keys);
// A JSON number, or a text that is a plain decimal number ("1500.00"), to the cent; else RecordError.
Money strictAmount(const Json &value, const char *key);
} // namespace PaymentRecordRules

struct PaymentInvoiceModel {
    std::optional<qint64> invoiceId; // needed to pay, download or e-mail the invoice
    qint64 schoolId = 0;
    qint64 userId = 0;
    std::optional<qint64> learnerId;
    QString invoiceNumber;
    Money totalAmount;
    QString status;      // "PAID", "PENDING", "OVERDUE", "CANCELLED" in any case
    QString dueDate;     // a date text such as "yyyy-MM-dd"
    QString issueDate;
    QString notes;       // null when absent
    bool isRecurring = false; // only the number 1 reads as recurring
    QString recurringFrequency; // null when absent
    QString createdAt;
    QString updatedAt;
    std::optional<QList<InvoiceItemModel>> items; // none when the key is absent

    // Throws RecordError when the invoice cannot be read.
    static PaymentInvoiceModel fromJson(const Json &json);
    // The same keys in the same order; optional keys only when set; "is_recurring" as true/false.
    Json toJson() const;
    static const RecordFields<PaymentInvoiceModel> &fields();

    bool hasStatus(const char *upper) const { return status.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0; }
    // Whole days since the due date (a bare date is local midnight), never below 0; 0 for a paid
    // or cancelled invoice and for a due date that does not read.
    qint64 getDaysOverdue() const;
    // "Current", "1 day overdue", "45 days overdue".
    QString getAgingDisplay() const;
    // "#4CAF50" current, "#FFC107" 1-30 days, "#FF9800" 31-60, "#F44336" beyond 60.
    QString getAgingColorHex() const;
};
