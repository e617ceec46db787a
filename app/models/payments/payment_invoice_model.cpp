/*
 * Reads and writes a parent's invoice strictly and derives its ageing label and colour. fromJson
 * checks the required keys, runs the field table and then reads the nested items. The ageing
 * methods all build on getDaysOverdue, so they agree on which invoices count as overdue.
 */
#include "models/payments/payment_invoice_model.h"

#include <QRegularExpression>
#include <string>

#include "models/fees/invoice_aging.h"
#include "utils/type_util.h"

void PaymentRecordRules::requireKeys(const Json &json, const char *record, std::initializer_list<const char *> keys) {
    if (!json.is_object())
        throw RecordError(std::string(record) + ": not a map");
    for (const char *key : keys)
        if (TypeUtil::field(json, key).is_null())
            throw RecordError(std::string(record) + ": \"" + key + "\" is missing");
}

Money PaymentRecordRules::strictAmount(const Json &value, const char *key) {
    // Accepts "1500", "1500.", ".5" and "-3.20", but not "1,500", "1e3" or "+5". Surrounding
    // spaces are trimmed before the match.
    static const QRegularExpression plain(QStringLiteral("^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const bool number = value.is_number() || (value.is_string() && plain.match(TypeUtil::textOrNull(value).trimmed()).hasMatch());
    std::optional<Money> amount;
    try {
        if (number)
            amount = Money::parse(value);
    } catch (const MoneyRangeError &) {
        // An amount out of Money's range ends in the same RecordError as a text that is no number,
        // so callers have one error type to handle.
        amount.reset();
    }
    if (!amount)
        throw RecordError(std::string("\"") + key + "\" is not a number");
    return *amount;
}

const RecordFields<PaymentInvoiceModel> &PaymentInvoiceModel::fields() {
    using M = PaymentInvoiceModel;
    static const RecordFields<M> table("PaymentInvoiceModel", NotAMap::Throw, {
        {"invoice_id", &M::invoiceId, As::StrictInt},
        {"school_id", &M::schoolId, As::StrictInt},
        {"user_id", &M::userId, As::StrictInt},
        {"learner_id", &M::learnerId, As::StrictInt},
        {"invoice_number", &M::invoiceNumber, As::StrictText},
        {"total_amount", [](const Json &v, M &r) { r.totalAmount = PaymentRecordRules::strictAmount(v, "total_amount"); },
         [](const M &r) { return r.totalAmount.toJson(); }},
        {"status", &M::status, As::StrictText},
        {"due_date", &M::dueDate, As::StrictText},
        {"issue_date", &M::issueDate, As::StrictText},
        {"notes", &M::notes, As::StrictText},
        // Recurring only for the number 1 (not true, not "1").
        {"is_recurring", [](const Json &v, M &r) { r.isRecurring = v.is_number() && v.get<double>() == 1.0; },
         [](const M &r) { return Json(r.isRecurring); }},
        {"recurring_frequency", &M::recurringFrequency, As::StrictText},
        {"created_at", &M::createdAt, As::StrictText},
        {"updated_at", &M::updatedAt, As::StrictText},
    });
    return table;
}

PaymentInvoiceModel PaymentInvoiceModel::fromJson(const Json &json) {
    PaymentRecordRules::requireKeys(json, "PaymentInvoiceModel", {"school_id", "user_id", "invoice_number", "total_amount", "status", "due_date",
                                                                  "issue_date", "created_at", "updated_at"});
    PaymentInvoiceModel out = fields().read(json);
    // Items stay outside the table. A null counts as absent, and one unreadable item fails the
    // whole invoice.
    if (const Json &v = TypeUtil::field(json, "items"); !v.is_null())
        out.items = readList<InvoiceItemModel>(v, QStringLiteral("PaymentInvoiceModel.items"), OnBadItem::Fail);
    return out;
}

Json PaymentInvoiceModel::toJson() const {
    Json j = fields().write(*this);
    if (!invoiceId)
        j.erase("invoice_id");
    if (!learnerId)
        j.erase("learner_id");
    // Tests for null, not for empty: a note that is empty but not null is still written.
    if (notes.isNull())
        j.erase("notes");
    if (recurringFrequency.isNull())
        j.erase("recurring_frequency");
    if (items)
        j["items"] = writeList(*items);
    return j;
}

qint64 PaymentInvoiceModel::getDaysOverdue() const {
    // Checked before the date, so a settled invoice gives 0 however old its due date is, and with
    // it the "current" label and colour.
    if (hasStatus("PAID") || hasStatus("CANCELLED"))
        return 0;
    return InvoiceAging::daysOverdue(dueDate);
}

QString PaymentInvoiceModel::getAgingDisplay() const { return InvoiceAging::text(getDaysOverdue()); }

QString PaymentInvoiceModel::getAgingColorHex() const {
    const qint64 days = getDaysOverdue();
    // The bands are tested in rising order: 30 days gives "#FFC107", 31 gives "#FF9800", 61 gives
    // "#F44336". A count below 0 would land in the second band, so getDaysOverdue must not return
    // one.
    if (days == 0)
        return QStringLiteral("#4CAF50");
    if (days <= 30)
        return QStringLiteral("#FFC107");
    if (days <= 60)
        return QStringLiteral("#FF9800");
    return QStringLiteral("#F44336");
}
