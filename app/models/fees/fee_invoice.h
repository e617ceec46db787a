#pragma once
// A school-fee invoice as the backend reports it: parties, amounts, status and dates, and its
// lines when the reply carries them. The figures are the backend's; the record only labels the status
// and ages an unpaid invoice against today.
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"
#include "models/fees/fee_invoice_item.h"
#include "utils/money/money.h"

struct FeeInvoice {
    qint64 invoiceId = 0;
    QString invoiceNumber;
    qint64 schoolId = 0;
    qint64 parentId = 0;
    qint64 learnerId = 0;
    qint64 familyId = 0;
    Money totalAmount;
    Money discountAmount;
    Money netAmount;
    Money vatAmount;
    Money amountPaid;
    Money balanceDue;
    QString status;
    QString issueDate;
    QString dueDate;
    QString notes;
    QString paymentTerms;
    QString createdAt;
    QString updatedAt;
    bool isTaxInvoice = false;
    QString taxInvoiceNumber;
    QString learnerName;
    QString parentName;
    QString parentEmail;
    QString schoolName;
    QString familyCode;
    QString familyName;
    std::optional<QList<FeeInvoiceItem>> items; // none when the reply had no list

    // Throws RecordError when a value cannot be read (see the field table).
    static FeeInvoice fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeeInvoice> &fields();

    // "Draft", "Issued", "Partially Paid", "Paid", "Overdue", "Cancelled", else "Unknown".
    QString getStatusDisplay() const;
    // Whole days past the due date at Clock::now(), never negative; 0 without a readable due
    // date and for a "paid" or "cancelled" invoice.
    qint64 getDaysOverdue() const;
    // "Current", "1 day overdue", "12 days overdue".
    QString getAgingDisplay() const;
};
