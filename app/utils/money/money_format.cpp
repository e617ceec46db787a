/*
 * Turns an amount into display text. number() does the rounding, grouping and minus sign, and
 * format() puts the symbol in front of its result, lifting the minus over the symbol when the sign
 * style asks for it. The arithmetic stays in whole cents, so no floating-point error enters.
 */
#include "utils/money/money_format.h"

namespace money_format_detail {
QString grouped(const QString &digits) {
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // For 7 digits the commas go before indexes 1 and 4: 1234567 becomes 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits[i]);
    }
    return out;
}
} // namespace money_format_detail

QString MoneyFormat::number(Money amount) const {
    const qint64 cents = amount.cents();
    const bool negative = cents < 0;
    qint64 magnitude = negative ? -cents : cents;
    QString fraction;
    if (decimals <= 0) {
        // Rounding the magnitude sends halves away from zero: 1250 and -1250 cents both give 1300
        // here.
        magnitude = (magnitude + 50) / 100 * 100;
    } else {
        fraction = QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    }
    const QString wholeDigits = QString::number(magnitude / 100);
    QString text = grouping ? money_format_detail::grouped(wholeDigits) : wholeDigits;
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    // A negative amount that rounds to zero is shown without a sign.
    if (negative && magnitude != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString MoneyFormat::format(Money amount) const {
    QString n = number(amount);
    const QString gap = space ? QStringLiteral(" ") : QString();
    if (n.startsWith(QLatin1Char('-')) && sign == Sign::BeforeSymbol)
        return QLatin1Char('-') + symbol + gap + n.mid(1);
    return symbol + gap + n;
}
