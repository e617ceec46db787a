#pragma once
// The rules of the billing pages that need no window: amounts and dates as shown, statement
// periods, the single invoice's VAT preview and line items, parent ids typed or sent by the
// backend, and the wording of a bulk generation's outcome. Money stays in cents throughout.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "core/json.h"
#include "models/fees/fee_structure.h"
#include "utils/money/money.h"

namespace BillingRules {
// An amount read leniently (numbers, numeric texts); absent or null is 0. None for a value that
// does not read as an amount or is too large to hold: shown as 0 it would pass for nothing owed.
std::optional<Money> amountOf(const Json &value);
// The value is there and is no amount at all ("n/a", a truth value): not merely too large.
bool amountUnreadable(const Json &value);
// "1,234,567.50", "999.00", "-1,234.00": two decimals, thousands grouped.
QString formatAmount(Money amount);
// "R " + the amount with two decimals and no grouping ("R 1234.50", "R -80.00").
QString plainRand(Money amount);
// A date or date-time text as "dd MMM yyyy" (05 Mar 2026); a text that does not read is given
// back unchanged.
QString formatDate(const QString &text);
// "monthly" -> "Monthly", "quarterly" -> "Quarterly", "term" -> "Per Term", "annually" ->
// "Annually", anything else "One-time".
QString frequencyLabel(const QString &frequency);
// The local date `days` × 24 hours after `now`, as "yyyy-MM-dd".
QString dateAfter(const QDateTime &now, int days);
// A due date as the backend takes it: a real day written "yyyy-MM-dd" ("2026-02-30" is none).
bool isDueDate(const QString &text);
// What a due date field that fails isDueDate says.
QString dueDateProblem();

// A statement period. Starts are at local midnight.
struct Period {
    QDateTime start;
    QDateTime end;
};
// The period of a preset key ("current_month", "previous_month", "current_quarter",
// "year_to_date", "previous_year") at `now`; none for "custom" and unknown keys.
std::optional<Period> presetPeriod(const QString &key, const QDateTime &now);
// "yyyy-MM-dd" of the local date.
QString apiDate(const QDateTime &moment);

// The Parent ID field: the id, or the message that stops the run ("Please enter a Parent ID",
// "Please enter a valid Parent ID").
std::variant<qint64, QString> parentIdOf(const QString &typed);
// The first id of a learner row's "parent_ids" ("12, 15" -> 12); 0 when there is none.
qint64 firstParentId(const Json &parentIds);

// The single invoice's preview, in cents: VAT is 15 % of the subtotal rounded to the cent
// (halves away from zero). A figure is none when the amounts add up past what an amount holds
// (and so is every figure built on it): such an invoice has no total to show or send.
struct InvoicePreview {
    std::optional<Money> subtotal = Money();
    std::optional<Money> vat = Money();
    std::optional<Money> total = Money();
};
InvoicePreview invoicePreview(const QList<Money> &amounts, bool includeVat);
// One line item per structure, in order: "fee_structure_id", "description", "quantity" "1" and
// "unit_price" as a decimal text with at least one decimal digit (1500 -> "1500.0").
Json lineItems(const QList<FeeStructure> &chosen);

// What a bulk generation reply says to the user: all generated (and none failed) is a success
// "Invoices generated successfully!"; some failed names both counts; none generated is an error.
struct Outcome {
    QString message;
    bool isError = false;
};
Outcome generationOutcome(const Json &reply);

// Puts `item` at the end of `chosen` or takes it out; false when it was so already.
template <class T>
bool setChosen(QList<T> &chosen, const T &item, bool on) {
    if (on == chosen.contains(item))
        return false;
    if (on)
        chosen << item;
    else
        chosen.removeAll(item);
    return true;
}
// The grades as a JSON array of texts, in their order.
Json gradeArray(const QStringList &grades);
} // namespace BillingRules
