#pragma once
// Amounts of money held exactly, as a signed whole number of cents. Replies send amounts as
// JSON integers, reals or texts ("R 1,500.00", "1 250,50"); they are read to the cent (halves away from
// zero), added and compared in cents only, and sent back as the shortest decimal text with at
// least one decimal digit ("150.0", "99.5", "12.34"). Amounts beyond 2^53 cents are refused
// with MoneyRangeError rather than wrapped or rounded. An amount written as a JSON real reads
// back to the same cents below 2^46 rand (about 70 million million); beyond that a real has no
// room for every cent.
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>
#include <stdexcept>

#include "core/json.h"

// An amount (or a sum or product of amounts) too large to hold to the cent.
class MoneyRangeError : public std::range_error {
public:
    using std::range_error::range_error;
};

class Money;

// An exact decimal: units × 10^-scale. What a percentage of an amount gives before it is
// rounded to the cent (2.5 % of 333.00 is 8.325).
struct ExactDecimal {
    qint64 units = 0;
    int scale = 0;

    // The shortest decimal text with at least one decimal digit ("8.325", "150.0").
    QString wireText() const;
    // Rounded to the cent, halves away from zero.
    Money rounded() const;
    friend bool operator==(const ExactDecimal &a, const ExactDecimal &b);
};

class Money {
public:
    static constexpr qint64 kMaxCents = qint64(1) << 53;

    constexpr Money() = default;
    // Throws MoneyRangeError beyond ±kMaxCents.
    static Money fromCents(qint64 cents);
    // Whole rand (throws MoneyRangeError when out of range).
    static Money fromRand(qint64 rand);

    qint64 cents() const { return m_cents; }
    bool isZero() const { return m_cents == 0; }
    bool isNegative() const { return m_cents < 0; }

    // The reading of an amount: an integer as rand; a real to the cent (read from its shortest
    // decimal form, so 1.005 is 1.01); a text as an amount is written: "1500", "-42.125", ".5",
    // "R 1,500.00", "-R 20.00", "R -150.50", "1 500.00", and with a decimal comma "1 250,50" or
    // "99,5". None for null, any other text ("1e20", "1.2.3", "12-3", "TBC") or any other kind.
    // Throws MoneyRangeError for an amount beyond 2^53 cents.
    static std::optional<Money> parse(const Json &value);
    // parse() of a text.
    static std::optional<Money> parseText(QStringView text);
    // parse(), with nothing readable giving 0 (the "real" rule of records). Throws MoneyRangeError.
    static Money read(const Json &value);
    // An amount as a page shows it: no value is 0; a value that does not read, or is too large to
    // hold, is none (shown as a dash, never added as 0). Never throws.
    static std::optional<Money> shown(const Json &value);

    // "150.0", "99.5", "12.34", "-20.0", "0.0": the text an amount is sent as.
    QString wireText() const;
    // The amount as a JSON real (it reads back to the same cents below 2^46 rand).
    Json toJson() const;
    // The amount as a real in rand, for drawing (charts, progress), never for sums.
    double toDouble() const { return double(m_cents) / 100.0; }

    // `rate` percent of this amount, exact: the rate's own decimal digits times the cents
    // (a JSON number is taken by its shortest decimal form, a text as written).
    // None when the rate is not a number; throws MoneyRangeError when the product is too large.
    std::optional<ExactDecimal> percent(const Json &rate) const;
    // The percentage rounded to the cent.
    std::optional<Money> percentRounded(const Json &rate) const;

    Money operator-() const { return fromCents(-m_cents); }
    Money operator+(Money other) const;
    Money operator-(Money other) const;
    Money &operator+=(Money other) { return *this = *this + other; }
    Money &operator-=(Money other) { return *this = *this - other; }
    friend constexpr auto operator<=>(Money, Money) = default;
    friend constexpr bool operator==(Money, Money) = default;

private:
    explicit constexpr Money(qint64 cents) : m_cents(cents) {}
    qint64 m_cents = 0;
};
