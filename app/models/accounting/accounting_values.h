#pragma once
// How the accounting pages read and write the values of reply rows: amounts as exact money,
// header accounts, account labels, dates in the pages' English patterns and the general
// ledger's route arguments.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"
#include "utils/money/money.h"

namespace AccountingValues {
// An amount of a row: a number, or a text holding a plain decimal ("1500.50", "-20"); anything
// else (missing, unreadable, "12a") counts 0. Read to the cent, halves away from zero.
Money amount(const Json &value);
// As amount(), but none for an amount too large to hold, which must not be shown or added as 0.
std::optional<Money> heldAmount(const Json &value);
// "#,##0.00" in the en_US convention: "1,234.50", "-20.00".
QString grouped(Money m);
// "0.00" with no thousands separator.
QString plain(Money m);

// An account whose "is_header" is true, the integer 1 or the text "1" (the form the account dialog
// saves it in); 0, "0", 1.5 or absent is not a header.
bool isHeaderAccount(const Json &account);
// "account_code - account_name".
QString accountLabel(const Json &account);
// The integer "id" of an account (an integer, or a text of one), none otherwise.
std::optional<qint64> accountId(const Json &account);

// A date value shown as "dd MMM yyyy" (or with " HH:mm"): "-" when missing, a text that is not an
// ISO date or date-time unchanged, any other value in its text form.
QString formatDate(const Json &value);
QString formatDateTime(const Json &value);
// "Draft", "Posted", "Sent back": first letter of each word upper case, the rest lower case.
QString capitalised(const QString &text);

// "R " and the amount in "#,##0.00" (a missing or unreadable amount is R 0.00; one too large to
// hold is a dash, R 0.00 would read as nothing owed).
QString rand(const Json &value);
QString rand(Money m);

// Flags arrive as truth values, numbers or texts and each place says which forms count:
// set = true or the integer 1 (with withText, also the text "1");
bool flagSet(const Json &value, bool withText = false);
// cleared = false or the integer 0 (with withText, also the text "0").
bool flagCleared(const Json &value, bool withText = false);
// A bank account's "is_active": missing, true, 1 or "1" is active; anything else is not.
bool bankAccountActive(const Json &account);
// A typed number without its thousands separators: "," or a blank may only stand between groups
// of three digits of the whole part, the same separator throughout ("2,500" and "1 500" give
// "2500" and "1500", "R 1,234,567.50" gives "R 1234567.50"; text without them is returned as
// is). None for any other use of them, so a decimal comma is never read as a thousands
// separator ("1234,50", "1 234,50", "1.234,50", "1,5").
std::optional<QString> withoutThousandsSeparators(const QString &text);
// A typed amount: digits with an optional minus, thousands separators as above and up to two
// decimals, an optional leading "R" ("1,500.00", "1 500", "R 250", "-20.5"); none when it does
// not read so.
std::optional<Money> typedAmount(const QString &text);
// A real sent as decimal text that always has a fractional part: 15 -> "15.0", 14.5 -> "14.5".
QString realText(double value);

// Arguments of the general-ledger page (a drill-down from a report, or none).
struct LedgerArgs {
    std::optional<qint64> accountId;
    QDateTime fromDate;
    QDateTime toDate;
};
// "account_id": an integer as is, another value's text parsed as a whole number (none when it is
// not one); "from_date"/"to_date": ISO dates or date-times, none when unreadable. A missing to
// date is `now`, then a missing from date is `now` less 30 days.
LedgerArgs ledgerArgs(const Json &arguments, const QDateTime &now);
} // namespace AccountingValues
