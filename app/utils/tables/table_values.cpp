#include "utils/tables/table_values.h"

#include <QRegularExpression>
#include <algorithm>

#include <QStringList>

namespace table_values_detail {
bool isBlank(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009); }

// The separator (',' or '.') that marks decimals, or none when the number has no decimals.
QChar decimalMark(const QString &digits) {
    const qsizetype lastComma = digits.lastIndexOf(QLatin1Char(','));
    const qsizetype lastDot = digits.lastIndexOf(QLatin1Char('.'));
    if (lastComma >= 0 && lastDot >= 0)
        return lastComma > lastDot ? QLatin1Char(',') : QLatin1Char('.');
    const qsizetype last = std::max(lastComma, lastDot);
    if (last < 0)
        return {};
    const QChar mark = digits[last];
    // One mark followed by three digits is a thousands separator ("1,250"); so is a repeated one.
    if (digits.count(mark) > 1)
        return {};
    if (digits.size() - last - 1 == 3) {
        // Only after one to three digits that do not start with 0: "0.125" and "1234.567" have
        // no group before the mark, so it marks decimals there.
        const QStringView lead = QStringView(digits).first(last);
        const bool group = !lead.isEmpty() && lead.size() <= 3 && lead[0] != QLatin1Char('0') &&
                           std::all_of(lead.begin(), lead.end(), [](QChar c) { return c.isDigit(); });
        return group ? QChar() : mark;
    }
    return mark;
}

// "yyyy-MM-dd" with digits only, read directly (the commonest form; the general patterns are slow).
QDate isoDate(QStringView s) {
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-')
        return {};
    int parts[3] = {0, 0, 0};
    const int bounds[3][2] = {{0, 4}, {5, 7}, {8, 10}};
    for (int p = 0; p < 3; ++p)
        for (int i = bounds[p][0]; i < bounds[p][1]; ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    return QDate(parts[0], parts[1], parts[2]);
}

// The commonest amount, "-1250.5" or "1250.00" (a sign, up to 13 digits, a point and one or two
// decimals), in cents without building strings; none for every other form, which the general
// reading below handles (with the same result for these).
std::optional<qint64> plainCents(QStringView s) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    const bool negative = n > 0 && s[0] == u'-';
    i += negative;
    qint64 whole = 0;
    const qsizetype digitsFrom = i;
    for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i)
        if (i - digitsFrom < 13) // longer runs are refused below; adding their digits would overflow
            whole = whole * 10 + (s[i].unicode() - u'0');
    const qsizetype digits = i - digitsFrom;
    if (digits == 0 || digits > 13)
        return std::nullopt;
    qint64 cents = whole * 100;
    if (i < n) {
        if (s[i] != u'.' || n - i - 1 < 1 || n - i - 1 > 2)
            return std::nullopt;
        int scale = 10;
        for (++i; i < n; ++i, scale /= 10) {
            if (s[i] < u'0' || s[i] > u'9')
                return std::nullopt;
            cents += scale * (s[i].unicode() - u'0');
        }
    }
    return negative ? -cents : cents;
}

const char *const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
} // namespace table_values_detail

namespace TableValues {
CellAmount amount(QStringView cell) {
    using namespace table_values_detail;
    if (const std::optional<qint64> cents = plainCents(cell))
        return CellAmount{CellAmount::Kind::Amount, Money::fromCents(*cents)};
    CellAmount out;
    QString s;
    s.reserve(cell.size());
    for (const QChar c : cell)
        if (!isBlank(c))
            s.append(c);
    if (s.isEmpty() || s == QLatin1String("-"))
        return out;
    out.kind = CellAmount::Kind::Unreadable;
    bool negative = false;
    if (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')'))) {
        negative = true;
        s = s.mid(1, s.size() - 2);
    }
    if (s.startsWith(QLatin1Char('-'))) {
        negative = !negative;
        s.remove(0, 1);
    } else if (s.endsWith(QLatin1Char('-'))) {
        negative = !negative;
        s.chop(1);
    }
    if (s.startsWith(QLatin1String("ZAR"), Qt::CaseInsensitive))
        s.remove(0, 3);
    else if (s.startsWith(QLatin1Char('R'), Qt::CaseInsensitive))
        s.remove(0, 1);
    if (s.startsWith(QLatin1Char('-')) && !negative) {
        negative = true;
        s.remove(0, 1);
    }
    if (s.isEmpty())
        return out;
    for (const QChar c : s)
        if (!c.isDigit() && c != QLatin1Char(',') && c != QLatin1Char('.') && c != QLatin1Char('\''))
            return out;
    const QChar mark = decimalMark(s);
    QString plain;
    plain.reserve(s.size());
    for (const QChar c : s) {
        if (c.isDigit())
            plain.append(c);
        else if (!mark.isNull() && c == mark)
            plain.append(QLatin1Char('.'));
    }
    if (plain.isEmpty() || plain == QLatin1String("."))
        return out;
    std::optional<Money> m;
    try {
        m = Money::parseText(plain);
    } catch (const MoneyRangeError &) {
        return out;
    }
    if (!m)
        return out;
    out.kind = CellAmount::Kind::Amount;
    out.amount = negative ? -*m : *m;
    return out;
}

QDate date(QStringView cell) {
    using namespace table_values_detail;
    if (const QDate iso = isoDate(cell.trimmed()); iso.isValid())
        return iso;
    QString s = cell.trimmed().toString();
    if (s.isEmpty())
        return {};
    // A serial day number (whole, or with a time fraction).
    bool isNumber = false;
    const double serial = s.toDouble(&isNumber);
    if (isNumber && !s.contains(QLatin1Char('-')) && !s.contains(QLatin1Char('/'))) {
        if (s.size() == 8 && !s.contains(QLatin1Char('.'))) {
            const QDate compact = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
            if (compact.isValid())
                return compact;
        }
        if (serial >= 1 && serial < 2958466)
            return QDate(1899, 12, 30).addDays(qint64(serial));
        return {};
    }
    // Drop a time after the date.
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    if (t == 10)
        s.truncate(10);
    const QStringList words = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 3 && words[1].size() >= 3 && words[1][0].isLetter()) {
        // "5 Jan 2026", "05 January 2026"; a year of two digits is not read as the first century's
        // (the line would be a valid date no period ever shows), the row reports it instead.
        static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
        if (!fourDigits.match(words[2]).hasMatch())
            return {};
        const QString mon = words[1].left(3).toLower();
        for (int i = 0; i < 12; ++i)
            if (mon == QLatin1String(kMonths[i]))
                return QDate(words[2].toInt(), i + 1, words[0].toInt());
        return {};
    }
    if (!words.isEmpty())
        s = words.first();
    for (const char *pattern : {"yyyy-MM-dd", "yyyy/MM/dd", "dd/MM/yyyy", "dd-MM-yyyy", "dd.MM.yyyy", "d/M/yyyy", "d-M-yyyy",
                                "d.M.yyyy", "yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(s, QString::fromLatin1(pattern));
        if (d.isValid())
            return d;
    }
    return {};
}

QString isoText(const QDate &date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    QString out(10, QLatin1Char('-'));
    QChar *p = out.data();
    int fields[3];
    date.getDate(&fields[0], &fields[1], &fields[2]); // one calendar conversion instead of three
    const int at[3] = {0, 5, 8}, width[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        int v = fields[f];
        for (int i = width[f] - 1; i >= 0; --i, v /= 10)
            p[at[f] + i] = QLatin1Char(char('0' + v % 10));
    }
    return out;
}
} // namespace TableValues
