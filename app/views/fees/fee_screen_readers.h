#pragma once
// How the parent fee screens read the backend's loose reply maps and show money and dates. Each
// screen reads amounts its own way (some drop every comma of a text, the payment history only
// thousands commas); every reading gives an exact Money so sums, nets and balances are exact to
// the cent.
#include <QDateTime>
#include <QString>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "utils/money/money.h"

namespace FeeScreenReaders {
// null, unreadable or out of range gives 0; a real or an integer is taken as rand; a text is
// read as a decimal number after every "," is removed ("1,250.50" is 1250.50, "R 100" is 0).
Money amountStripCommas(const Json &value);
// As amountStripCommas, but a text's commas are read only as thousands separators: "1,500.00"
// is 1500.00, while "1500,50" (a decimal comma) does not read rather than being 150050.
Money amountThousands(const Json &value);
// As amountStripCommas and amountThousands, but none for an amount too large to hold (a total
// must not take it as 0).
std::optional<Money> heldAmountStripCommas(const Json &value);
std::optional<Money> heldAmountThousands(const Json &value);
// As heldAmountStripCommas, but none also for a value that is there and does not read as an amount
// ("R 1 250", "TBC", a truth value, a list): taken as 0 it would pass for nothing charged or paid.
// Null and a blank text are 0.
std::optional<Money> knownAmountStripCommas(const Json &value);
// A whole number: an integer as is, a real truncated toward zero, a text only when it is a
// whole number with optional blanks around it ("6" is 6, "6.0" is 0); anything else 0.
qint64 wholeNumber(const Json &value);
// The value's text form: a text as is, a number or truth value in its plain form, null "".
QString text(const Json &value);
// The first of the keys that is present and not null (an empty text counts as present), else null.
const Json &firstOf(const Json &map, std::initializer_list<std::string_view> keys);
// An ISO 8601 date or date-time ("2025-03-05", "2025-03-05 10:15:00", "2025-03-05T10:15:00Z")
// in local time; none for null, an empty text or a text that does not parse.
std::optional<QDateTime> date(const Json &value);

// "R 1,234.50" / "-R 80" (cents false: rounded to whole rand).
QString currency(Money amount, bool cents = true);
// "+R 1,234.50" / "-R 80.00": the sign, then currency() of the magnitude.
QString signedCurrency(Money amount, bool cents = true);
// "5 Mar 2025"; "No date" when there is none.
QString dayMonthYear(const std::optional<QDateTime> &when, const QString &none = QStringLiteral("No date"));
// A due date as the fee hero shows it: "5 Mar" within today's year, "5 Mar 2025" in any other
// year (so an arrear from an earlier year does not read as an upcoming date); "No due date"
// when there is none.
QString dueDay(const std::optional<QDateTime> &when, QDate today);
// "MARCH 2025".
QString monthHeading(QDate month);
} // namespace FeeScreenReaders
