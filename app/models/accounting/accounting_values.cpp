/*
 * Converts between the loosely typed JSON of reply rows, the text users type and the exact values
 * the accounting pages work with. Reading amounts goes through heldAmount, which keeps "too large
 * to hold" apart from "unreadable"; amount and rand build on it and differ in how they treat the
 * first case. Typed text takes a stricter path: withoutThousandsSeparators settles the grouping,
 * then typedAmount checks the form before Money parses it. Nothing here keeps state beyond
 * constant locale and pattern objects.
 */
#include "models/accounting/accounting_values.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

#include "utils/money/money_format.h"
#include "utils/type_util.h"

namespace accounting_values_detail {
const QLocale &english() {
    // A fixed locale keeps month names in English whatever language the system runs in.
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

QString formatWith(const Json &value, const QString &pattern) {
    if (value.is_null())
        return QStringLiteral("-");
    if (!value.is_string())
        return TypeUtil::textForm(value);
    const auto dt = TypeUtil::parseDateTime(value);
    if (!dt)
        return TypeUtil::textForm(value);
    // The conversion to local time can move the day: 23:00 UTC on 31 March shows as 01 Apr on a
    // machine two hours ahead of UTC.
    return english().toString(dt->toLocalTime(), pattern);
}
} // namespace accounting_values_detail

namespace AccountingValues {
std::optional<Money> heldAmount(const Json &value) {
    try {
        if (value.is_number() && !value.is_boolean())
            return Money::parse(value).value_or(Money());
        if (value.is_string()) {
            // Stricter than typedAmount on purpose of the pattern: "1,500", ".5" and "1e3" do not
            // match, so they fall through to the zero at the end.
            static const QRegularExpression plainDecimal(QStringLiteral(R"(^\s*-?\d+(\.\d+)?\s*$)"));
            const QString text = TypeUtil::textForm(value);
            if (plainDecimal.match(text).hasMatch())
                return Money::parseText(text.trimmed()).value_or(Money());
        }
    } catch (const MoneyRangeError &) {
        // Only an amount out of range ends here. Other unreadable values reach the last return and
        // count as zero, so callers can tell the two apart.
        return std::nullopt;
    }
    return Money();
}

// Drops the distinction heldAmount makes: an amount too large becomes 0 here. Use heldAmount where
// a wrong zero would matter.
Money amount(const Json &value) { return heldAmount(value).value_or(Money()); }

QString grouped(Money m) { return MoneyFormat{}.number(m); }

QString plain(Money m) {
    MoneyFormat f;
    f.grouping = false;
    return f.number(m);
}

bool isHeaderAccount(const Json &account) {
    return flagSet(TypeUtil::field(account, "is_header"), true);
}

QString accountLabel(const Json &account) {
    return TypeUtil::textForm(TypeUtil::field(account, "account_code")) + QStringLiteral(" - ") +
           TypeUtil::textForm(TypeUtil::field(account, "account_name"));
}

std::optional<qint64> accountId(const Json &account) {
    const Json &id = TypeUtil::field(account, "id");
    // A real such as 12.0 is neither an integer nor a text, so it gives no id.
    if (id.is_number_integer())
        return TypeUtil::wholeNumber(id); // none past 64 bits
    if (id.is_string()) {
        bool ok = false;
        const qint64 n = TypeUtil::textForm(id).toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString formatDate(const Json &value) {
    return accounting_values_detail::formatWith(value, QStringLiteral("dd MMM yyyy"));
}

QString formatDateTime(const Json &value) {
    return accounting_values_detail::formatWith(value, QStringLiteral("dd MMM yyyy HH:mm"));
}

QString capitalised(const QString &text) {
    // Splitting at single blanks leaves empty entries for repeated blanks; they are skipped but
    // joined again, so the spacing survives. "SENT back" becomes "Sent Back".
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &w : words)
        if (!w.isEmpty())
            w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString rand(const Json &value) {
    const std::optional<Money> m = heldAmount(value);
    return m ? rand(*m) : QStringLiteral("—");
}
QString rand(Money m) { return QStringLiteral("R ") + grouped(m); }

bool flagSet(const Json &value, bool withText) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<qint64>() == 1;
    return withText && value.is_string() && TypeUtil::textForm(value) == QLatin1String("1");
}

bool flagCleared(const Json &value, bool withText) {
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number_integer())
        return value.get<qint64>() == 0;
    return withText && value.is_string() && TypeUtil::textForm(value) == QLatin1String("0");
}

bool bankAccountActive(const Json &account) {
    const Json &v = TypeUtil::field(account, "is_active");
    return v.is_null() || flagSet(v, true);
}

std::optional<QString> withoutThousandsSeparators(const QString &text) {
    const auto isSeparator = [](QChar c) { return c == QLatin1Char(',') || c.isSpace(); };
    const QString t = text.trimmed();
    qsizetype from = 0;
    // Whatever stands before the first digit, such as "R " or "-", is kept as a prefix. With no
    // digit at all, from reaches the end and the trimmed text is returned unchanged.
    while (from < t.size() && !t[from].isDigit())
        ++from;
    // The whole part: digits and separators up to the first other character.
    qsizetype to = from;
    while (to < t.size() && (t[to].isDigit() || isSeparator(t[to])))
        ++to;
    // Gives trailing separators back to the remainder, where the check below refuses them:
    // "1,500," and "2,500 x" both end as none.
    while (to > from && isSeparator(t[to - 1]))
        --to;
    // Blanks may stand before the digits ("R 250"), separators never after them ("1.234,50").
    if (t.left(from).contains(QLatin1Char(',')) || std::any_of(t.begin() + to, t.end(), isSeparator))
        return std::nullopt;
    QString whole;
    QChar separator;
    int group = 0; // digits since the last separator
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = t[i];
        if (c.isDigit()) {
            whole.append(c);
            ++group;
            continue;
        }
        const bool first = separator.isNull();
        // The first group may have one to three digits, later ones exactly three. "1,234,567"
        // passes with groups of 1 and 3 at its commas; "12,34,567" fails at the second comma with
        // 2, and "1 234,567" fails because the separator changes.
        if ((!first && c != separator) || (first ? group > 3 : group != 3))
            return std::nullopt;
        separator = c;
        group = 0;
    }
    // The last group has no separator after it, so the loop cannot judge it: "1,50" is refused
    // here with a group of 2.
    if (!separator.isNull() && group != 3)
        return std::nullopt;
    return t.left(from) + whole + t.mid(to);
}

std::optional<Money> typedAmount(const QString &text) {
    // Three decimals are refused rather than rounded, and a minus must follow the "R": "R -20"
    // matches, "-R 20" does not.
    static const QRegularExpression form(QStringLiteral(R"(^(?:R\s*)?-?\d+(?:\.\d{1,2})?$)"));
    const std::optional<QString> t = withoutThousandsSeparators(text);
    if (!t || !form.match(*t).hasMatch())
        return std::nullopt;
    QString digits = *t;
    digits.remove(QLatin1Char('R'));
    try {
        return Money::parseText(digits.trimmed());
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

QString realText(double value) {
    if (value == double(qint64(value)))
        return QString::number(qint64(value)) + QStringLiteral(".0");
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 is sent as "0.3".
    return QString::number(value, 'g', 15);
}

LedgerArgs ledgerArgs(const Json &arguments, const QDateTime &now) {
    LedgerArgs out;
    if (arguments.is_object()) {
        const Json &id = TypeUtil::field(arguments, "account_id");
        if (id.is_number_integer()) {
            out.accountId = TypeUtil::wholeNumber(id); // none past 64 bits
        } else if (!id.is_null()) {
            bool ok = false;
            const qint64 n = TypeUtil::textForm(id).toLongLong(&ok);
            if (ok)
                out.accountId = n;
        }
        if (auto d = TypeUtil::parseDateTime(TypeUtil::field(arguments, "from_date")))
            out.fromDate = *d;
        if (auto d = TypeUtil::parseDateTime(TypeUtil::field(arguments, "to_date")))
            out.toDate = *d;
    }
    if (!out.toDate.isValid())
        out.toDate = now;
    // 2,592,000 seconds is 30 × 86,400. It is counted back from now even when the arguments gave a
    // to date.
    if (!out.fromDate.isValid())
        out.fromDate = now.addSecs(-2592000);
    return out;
}
} // namespace AccountingValues
