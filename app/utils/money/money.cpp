#include "utils/money/money.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace money_detail {
// A plain decimal as digits: sign, integer digits and fraction digits (no leading zeros kept
// in the integer part).
struct Digits {
    bool negative = false;
    QString whole;
    QString fraction;
};

// The cleaning of a rate's text ("15%", "2.5"): every character but digits, "." and "-" goes; then
// "-" may only lead, one "." at most, at least one digit.
std::optional<Digits> digitsOf(QStringView text) {
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= '0' && u <= '9') || u == '-' || u == '.')
            t.append(c);
    }
    Digits d;
    int i = 0;
    if (t.startsWith(QLatin1Char('-'))) {
        d.negative = true;
        i = 1;
    }
    bool point = false;
    int digits = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('-'))
            return std::nullopt;
        if (c == QLatin1Char('.')) {
            if (point)
                return std::nullopt;
            point = true;
            continue;
        }
        ++digits;
        (point ? d.fraction : d.whole).append(c);
    }
    if (digits == 0)
        return std::nullopt;
    while (d.whole.startsWith(QLatin1Char('0')))
        d.whole.remove(0, 1);
    return d;
}

// An amount as a reply or a person writes it: blanks around it, a sign ("-" or "+"), an "R" (the
// sign before or after it), then digits with "." before the decimals. The whole rand may be in
// groups of three split by commas or by blanks ("1,500.00", "1 500.00"); with blanks or no groups
// a comma followed by one or two digits is the decimal mark ("1 250,50", "99,5"). Anything else
// ("1e20", "1.2.3", "12-3", "1.234,50", "1,50,0", "15%") is none: keeping only its digits would
// read another amount.
std::optional<Digits> amountDigits(QStringView text) {
    const QString t = text.trimmed().toString();
    qsizetype i = 0;
    Digits d;
    bool sign = false;
    const auto readSign = [&] {
        if (sign || i >= t.size() || (t[i] != QLatin1Char('-') && t[i] != QLatin1Char('+')))
            return;
        d.negative = t[i] == QLatin1Char('-');
        sign = true;
        ++i;
    };
    readSign();
    if (i < t.size() && (t[i] == QLatin1Char('R') || t[i] == QLatin1Char('r'))) {
        ++i;
        while (i < t.size() && t[i].isSpace())
            ++i;
        readSign();
    }
    // Groups split by a blank of any width: the plain blank, the no-break and the narrow one.
    static const QRegularExpression pointed(QStringLiteral(
        "^([0-9]*|[0-9]{1,3}(?:,[0-9]{3})+|[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+)(?:\\.([0-9]*))?$"));
    static const QRegularExpression comma(QStringLiteral(
        "^([0-9]+|[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+),([0-9]{1,2})$"));
    const QString body = t.mid(i);
    QRegularExpressionMatch m = pointed.match(body);
    if (!m.hasMatch())
        m = comma.match(body);
    if (!m.hasMatch())
        return std::nullopt;
    for (const QChar c : m.captured(1))
        if (c.isDigit())
            d.whole.append(c);
    d.fraction = m.captured(2);
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        return std::nullopt;
    while (d.whole.startsWith(QLatin1Char('0')))
        d.whole.remove(0, 1);
    return d;
}

[[noreturn]] void outOfRange(const char *what) { throw MoneyRangeError(std::string("amount out of range: ") + what); }

void checkRange(__int128 cents) {
    if (cents > Money::kMaxCents || cents < -Money::kMaxCents)
        outOfRange("beyond 2^53 cents");
}

// Cents of a decimal, rounded half away from zero at the third decimal digit.
qint64 centsOf(const Digits &d) {
    if (d.whole.size() > 17)
        outOfRange("too many digits");
    __int128 cents = d.whole.isEmpty() ? 0 : d.whole.toLongLong();
    cents *= 100;
    const QString f = d.fraction;
    if (f.size() > 0)
        cents += 10 * f[0].digitValue();
    if (f.size() > 1)
        cents += f[1].digitValue();
    if (f.size() > 2 && f[2].digitValue() >= 5)
        cents += 1;
    if (d.negative)
        cents = -cents;
    checkRange(cents);
    return qint64(cents);
}

// The shortest decimal form of a real, without an exponent.
QString shortestFixed(double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        outOfRange("real too long");
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// Cents of a real that is within range, read from its shortest decimal form as parseText would
// read that text (rounded half away from zero at the third decimal digit), without building it.
qint64 centsOfReal(double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc())
        outOfRange("real too long");
    const char *p = buf;
    const char *const end = r.ptr;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    __int128 cents = 0; // at most 16 whole digits: the caller checked the range
    for (; p < end && *p != '.'; ++p)
        cents = cents * 10 + (*p - '0');
    cents *= 100;
    if (p < end)
        ++p; // the point
    for (int k = 0; p < end && k < 3; ++p, ++k) {
        const int d = *p - '0';
        cents += k == 0 ? 10 * d : k == 1 ? d : (d >= 5 ? 1 : 0);
    }
    if (negative)
        cents = -cents;
    checkRange(cents);
    return qint64(cents);
}

// An exact decimal of a rate: units × 10^-scale. None when it is not a plain decimal.
std::optional<ExactDecimal> decimalOf(const Json &rate) {
    QString text;
    if (rate.is_number_integer() || rate.is_number_unsigned()) {
        text = QString::fromStdString(rate.dump());
    } else if (rate.is_number_float()) {
        const double v = rate.get<double>();
        if (!std::isfinite(v))
            return std::nullopt;
        text = shortestFixed(v);
    } else if (rate.is_string()) {
        text = QString::fromStdString(rate.get_ref<const std::string &>());
    } else {
        return std::nullopt;
    }
    const auto d = digitsOf(text);
    if (!d)
        return std::nullopt;
    QString fraction = d->fraction;
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    const QString all = d->whole + fraction;
    if (all.size() > 18)
        outOfRange("rate has too many digits");
    ExactDecimal out;
    out.units = all.isEmpty() ? 0 : all.toLongLong();
    if (d->negative)
        out.units = -out.units;
    out.scale = int(fraction.size());
    return out;
}

QString decimalText(qint64 units, int scale) {
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    QString digits = QString::number(magnitude);
    while (digits.size() <= scale)
        digits.prepend(QLatin1Char('0'));
    const QString whole = digits.left(digits.size() - scale);
    QString fraction = digits.mid(digits.size() - scale);
    while (fraction.size() > 1 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.isEmpty())
        fraction = QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + fraction;
}
} // namespace money_detail

Money Money::fromCents(qint64 cents) {
    money_detail::checkRange(cents);
    return Money(cents);
}

Money Money::fromRand(qint64 rand) {
    money_detail::checkRange(__int128(rand) * 100);
    return Money(rand * 100);
}

std::optional<Money> Money::parseText(QStringView text) {
    const auto d = money_detail::amountDigits(text);
    if (!d)
        return std::nullopt;
    return Money(money_detail::centsOf(*d));
}

std::optional<Money> Money::parse(const Json &value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(kMaxCents))
            money_detail::outOfRange("integer too large");
        return fromRand(qint64(u));
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n > kMaxCents || n < -kMaxCents)
            money_detail::outOfRange("integer too large");
        return fromRand(n);
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v))
            return std::nullopt;
        if (std::fabs(v) > double(kMaxCents))
            money_detail::outOfRange("real too large");
        return Money(money_detail::centsOfReal(v));
    }
    if (value.is_string())
        return parseText(QString::fromStdString(value.get_ref<const std::string &>()));
    return std::nullopt;
}

std::optional<Money> Money::shown(const Json &value) {
    if (value.is_null())
        return Money();
    try {
        return parse(value);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

Money Money::read(const Json &value) { return parse(value).value_or(Money()); }

QString Money::wireText() const { return money_detail::decimalText(m_cents, 2); }

Json Money::toJson() const { return double(m_cents) / 100.0; }

Money Money::operator+(Money other) const {
    return fromCents(qint64(__int128(m_cents) + other.m_cents));
}

Money Money::operator-(Money other) const {
    return fromCents(qint64(__int128(m_cents) - other.m_cents));
}

std::optional<ExactDecimal> Money::percent(const Json &rate) const {
    const auto r = money_detail::decimalOf(rate);
    if (!r)
        return std::nullopt;
    const __int128 product = __int128(m_cents) * r->units;
    // The product is held in cents × rate units; it may be large while its rounded value is not.
    if (product > __int128(std::numeric_limits<qint64>::max()) || product < -__int128(std::numeric_limits<qint64>::max()))
        money_detail::outOfRange("percentage too large");
    ExactDecimal out{qint64(product), r->scale + 4};
    // Drop trailing zeros so the scale stays small.
    while (out.scale > 0 && out.units % 10 == 0) {
        out.units /= 10;
        --out.scale;
    }
    out.rounded(); // range check of the result
    return out;
}

std::optional<Money> Money::percentRounded(const Json &rate) const {
    const auto p = percent(rate);
    if (!p)
        return std::nullopt;
    return p->rounded();
}

QString ExactDecimal::wireText() const { return money_detail::decimalText(units, scale); }

Money ExactDecimal::rounded() const {
    __int128 v = units;
    if (scale <= 2) {
        for (int i = scale; i < 2; ++i) {
            v *= 10;
            money_detail::checkRange(v);
        }
        return Money::fromCents(qint64(v));
    }
    __int128 divisor = 1;
    for (int i = 2; i < scale; ++i)
        divisor *= 10;
    const bool negative = v < 0;
    __int128 m = negative ? -v : v;
    __int128 q = m / divisor;
    if ((m % divisor) * 2 >= divisor)
        ++q;
    return Money::fromCents(qint64(negative ? -q : q));
}

bool operator==(const ExactDecimal &a, const ExactDecimal &b) {
    // Compared by value: 8.3250 equals 8.325.
    ExactDecimal x = a, y = b;
    while (x.scale > 0 && x.units % 10 == 0) {
        x.units /= 10;
        --x.scale;
    }
    while (y.scale > 0 && y.units % 10 == 0) {
        y.units /= 10;
        --y.scale;
    }
    return x.units == y.units && x.scale == y.scale;
}
