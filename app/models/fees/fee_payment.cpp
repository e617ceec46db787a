/*
 * Converts a fee payment to and from JSON through one field table and turns its status code into a
 * label. The reversal details are ordinary rows of that table, read and written whatever the
 * status says. The label looks at the status alone, so a filled reversal date does not by itself
 * make a payment show as "Reversed".
 */
#include "models/fees/fee_payment.h"

#include <QHash>

const RecordFields<FeePayment> &FeePayment::fields() {
    // The same rows serve reading and writing, so renaming a key here changes what is accepted and
    // what is sent together.
    static const RecordFields<FeePayment> table("FeePayment", NotAMap::Throw, {
        {"payment_id", &FeePayment::paymentId, As::Whole},
        {"payment_reference", &FeePayment::paymentReference, As::StrictText},
        {"invoice_id", &FeePayment::invoiceId, As::Whole},
        {"parent_id", &FeePayment::parentId, As::Whole},
        {"school_id", &FeePayment::schoolId, As::Whole},
        {"amount", &FeePayment::amount, As::Amount},
        {"payment_method", &FeePayment::paymentMethod, As::StrictText},
        {"payment_date", &FeePayment::paymentDate, As::StrictText},
        {"netcash_reference", &FeePayment::netcashReference, As::StrictText},
        {"transaction_id", &FeePayment::transactionId, As::StrictText},
        {"status", &FeePayment::status, As::StrictText},
        {"notes", &FeePayment::notes, As::StrictText},
        {"created_at", &FeePayment::createdAt, As::StrictText},
        {"updated_at", &FeePayment::updatedAt, As::StrictText},
        {"reversed_at", &FeePayment::reversedAt, As::StrictText},
        {"reversal_reason", &FeePayment::reversalReason, As::StrictText},
        {"reversed_by_uid", &FeePayment::reversedByUid, As::Whole},
    });
    return table;
}

FeePayment FeePayment::fromJson(const Json &json) {
    return fields().read(json);
}

Json FeePayment::toJson() const {
    Json j = fields().write(*this);
    return j;
}

QString FeePayment::getStatusDisplay() const {
    // The codes are the lower-case strings the status member holds, and the table is built once,
    // on the first call.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("pending"), QStringLiteral("Pending")},
        {QStringLiteral("completed"), QStringLiteral("Completed")},
        {QStringLiteral("failed"), QStringLiteral("Failed")},
        {QStringLiteral("refunded"), QStringLiteral("Refunded")},
        {QStringLiteral("reversed"), QStringLiteral("Reversed")},
    };
    // A status missing from the table, null included, gets the fallback label, so a new backend
    // status needs a row above before it shows properly.
    return labels.value(status, QStringLiteral("Unknown"));
}
