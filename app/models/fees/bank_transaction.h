#pragma once
// One line of an imported bank statement, with the invoice and learner it was matched to and how
// sure the match is. Made in code by the statement import (there is no reader); the amount must
// be given, every other field may stay empty. Fields no screen fills are kept empty and written
// as null.
#include <QString>

#include "core/json.h"
#include "utils/money/money.h"

struct BankTransaction {
    explicit BankTransaction(Money amount) : amount(amount) {}

    QString transactionId;   // not filled
    QString importId;        // not filled
    QString schoolId;        // not filled
    QString transactionDate; // "yyyy-MM-dd"
    QString valueDate;       // not filled
    QString description;
    QString reference;
    Money amount;
    QString transactionType; // "credit" for every imported line
    QString matchedInvoiceId;  // not filled
    QString matchedLearnerId;  // not filled
    QString matchedParentId;   // not filled
    QString matchConfidence;   // "exact", "high", "medium", "low", "none"
    QString matchMethod;       // "reference" for the automatic match
    QString matchDetails;      // not filled
    QString status;            // "matched" once matched
    QString appliedPaymentId;  // not filled
    QString appliedAt;         // not filled
    QString appliedBy;         // not filled
    QString notes;             // not filled
    QString createdAt;         // not filled
    QString updatedAt;         // not filled
    QString invoiceNumber;
    QString learnerName;
    QString parentName;        // not filled

    // Every key in order; the amount as a real, the rest as held (null when empty).
    Json toJson() const;
    // "Exact Match", "High Confidence", "Medium Confidence", "Low Confidence", "No Match", else "Unknown".
    QString confidenceDisplay() const;
};
