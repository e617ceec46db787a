/*
 * Turns loosely typed JSON values into money, whole numbers and dates, and formats them for
 * display. Amounts pass through layers: `amount` reads a value and throws when it is too large,
 * `held` turns that into none, and `known` also gives none for what does not read. The public
 * readers pick a comma rule and one of these layers.
 */
#include "views/fees/fee_screen_readers.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "utils/money/money_format.h"
#include "utils/type_util.h"

namespace fee_screen_readers_detail {
// A real as Money to the cent; 0 when it is not finite. Throws MoneyRangeError when too large.
Money fromReal(double value) { return Money::parse(Json(value)).value_or(Money()); }

// A decimal text ("1500", "-5", "99.5", ".5", "1e3", blanks around it allowed) as Money; none when
// it is no such text. Throws MoneyRangeError when too large.
std::optional<Money> fromTextKnown(QString text) {
    text = text.trimmed();
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
    if (plain.match(text).hasMatch()) {
        if (text.startsWith(QLatin1Char('+')))
            text.remove(0, 1);
        // Plain decimals are read as text and never pass through a double; only exponent forms do.
        return Money::parseText(text);
    }
    // Exponent forms only; "inf", "nan" and anything else do not read.
    static const QRegularExpression exponent(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)[eE][+-]?\d+$)"));
    if (!exponent.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = text.toDouble(&ok);
    // An overflowing exponent such as "1e999" fails with an infinite result. It is reported as too
    // large, not as unreadable, so that `held` gives none instead of 0.
    if (!ok && std::isinf(d))
        throw MoneyRangeError("real too large");
    return ok ? std::optional<Money>(fromReal(d)) : std::nullopt;
}

// fromTextKnown, with a text that does not read giving 0.
Money fromText(const QString &text) { return fromTextKnown(text).value_or(Money()); }

// Commas only between groups of three digits before the point: "1,500.00", "-12,345".
bool groupedThousands(const QString &text) {
    // At least one comma group is needed, so "1500" does not match, and neither does "1,50" with
    // its group of two.
    static const QRegularExpression grouped(QStringLiteral(R"(^\s*[+-]?\d{1,3}(,\d{3})+(\.\d*)?\s*$)"));
    return grouped.match(text).hasMatch();
}

// Strip drops every comma, so "1,50" reads as 150. Thousands drops them only from well-grouped
// text: "1,500" is 1500, while "1,50" keeps its comma and does not read.
enum class Commas { Strip, Thousands };

// Throws MoneyRangeError for an amount too large to hold.
Money amount(const Json &value, Commas commas) {
    if (value.is_number_integer() || value.is_number_unsigned())
        return Money::read(value);
    if (value.is_number_float())
        return fromReal(value.get<double>());
    if (value.is_string()) {
        QString t = jsonString(value);
        if (commas == Commas::Strip || groupedThousands(t))
            t.remove(QLatin1Char(','));
        return fromText(t);
    }
    // Null, truth values, lists and maps count as 0.
    return Money();
}

// None means too large and nothing else: an unreadable text such as "abc" is still 0 here, whereas
// `known` gives none for it.
std::optional<Money> held(const Json &value, Commas commas) {
    try {
        return amount(value, commas);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

// Null and a blank text are 0; a text that does not read, a truth value, a list or a map is none,
// and so is an amount too large to hold.
std::optional<Money> known(const Json &value, Commas commas) {
    if (value.is_null() || value.is_number())
        return held(value, commas);
    if (!value.is_string())
        return std::nullopt;
    QString t = jsonString(value);
    if (t.trimmed().isEmpty())
        return Money();
    if (commas == Commas::Strip || groupedThousands(t))
        t.remove(QLatin1Char(','));
    try {
        return fromTextKnown(t);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}
} // namespace fee_screen_readers_detail

Money FeeScreenReaders::amountStripCommas(const Json &value) {
    // Here an amount too large to hold becomes 0; a caller that must tell it from a real 0 uses
    // the held form.
    return fee_screen_readers_detail::held(value, fee_screen_readers_detail::Commas::Strip).value_or(Money());
}

Money FeeScreenReaders::amountThousands(const Json &value) {
    return fee_screen_readers_detail::held(value, fee_screen_readers_detail::Commas::Thousands).value_or(Money());
}

std::optional<Money> FeeScreenReaders::heldAmountStripCommas(const Json &value) {
    return fee_screen_readers_detail::held(value, fee_screen_readers_detail::Commas::Strip);
}

std::optional<Money> FeeScreenReaders::heldAmountThousands(const Json &value) {
    return fee_screen_readers_detail::held(value, fee_screen_readers_detail::Commas::Thousands);
}

std::optional<Money> FeeScreenReaders::knownAmountStripCommas(const Json &value) {
    return fee_screen_readers_detail::known(value, fee_screen_readers_detail::Commas::Strip);
}

qint64 FeeScreenReaders::wholeNumber(const Json &value) {
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned())
        return qint64(value.get<quint64>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Cuts toward zero, so 12.9 gives 12 and -12.9 gives -12. The limit lies just under the
        // largest qint64 (about 9.22e18), which keeps the cast in range.
        return std::isfinite(d) && std::abs(d) < 9.2e18 ? qint64(d) : 0;
    }
    if (value.is_string()) {
        // Eighteen digits always fit a qint64. Longer texts and decimals such as "12.0" give 0.
        static const QRegularExpression whole(QStringLiteral(R"(^\s*[+-]?\d{1,18}\s*$)"));
        const QString t = jsonString(value);
        return whole.match(t).hasMatch() ? t.trimmed().toLongLong() : 0;
    }
    return 0;
}

QString FeeScreenReaders::text(const Json &value) { return TypeUtil::toStr(value); }

const Json &FeeScreenReaders::firstOf(const Json &map, std::initializer_list<std::string_view> keys) {
    return TypeUtil::field(map, keys);
}

std::optional<QDateTime> FeeScreenReaders::date(const Json &value) {
    if (value.is_null())
        return std::nullopt;
    const QString t = text(value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> parsed = TypeUtil::parseDateTime(Json(t));
    if (!parsed)
        return std::nullopt;
    // The formatters below take the calendar day from this value, so it is the day in the local
    // time zone.
    return parsed->toLocalTime();
}

QString FeeScreenReaders::currency(Money amount, bool cents) {
    MoneyFormat f;
    f.decimals = cents ? 2 : 0;
    return f.format(amount);
}

QString FeeScreenReaders::signedCurrency(Money amount, bool cents) {
    // The sign is put in front of the whole formatted text, so the formatter gets the amount
    // without it. Zero counts as not negative and shows a "+".
    const Money magnitude = amount.isNegative() ? -amount : amount;
    return (amount.isNegative() ? QStringLiteral("-") : QStringLiteral("+")) + currency(magnitude, cents);
}

QString FeeScreenReaders::dayMonthYear(const std::optional<QDateTime> &when, const QString &none) {
    if (!when)
        return none;
    // The fixed locale keeps month names in English whatever the system language is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when->date(), QStringLiteral("d MMM yyyy"));
}

QString FeeScreenReaders::dueDay(const std::optional<QDateTime> &when, QDate today) {
    if (!when)
        return QStringLiteral("No due date");
    const QDate day = when->date();
    // The year is left out when it equals that of `today`: a date this year reads "5 Mar", one in
    // another year has its year added.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(day, day.year() == today.year() ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy"));
}

QString FeeScreenReaders::monthHeading(QDate month) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(month, QStringLiteral("MMMM yyyy")).toUpper();
}
