#include "utils/fee_admin/fee_admin_rules.h"

#include <QLocale>
#include <QRegularExpression>

QString FeeAdminRules::vatNumberFilter(const QString &text, const QString &before) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.size() <= 10)
        return digits;
    // Typed into a full field: the new text is the old one with something put in at one place.
    if (before.size() == 10 && text.size() > before.size()) {
        qsizetype same = 0;
        while (same < before.size() && text.at(same) == before.at(same))
            ++same;
        if (text.endsWith(QStringView(before).mid(same)))
            return before;
    }
    return digits.left(10);
}

bool FeeAdminRules::vatNumberAcceptable(bool vatRegistered, const QString &text) {
    if (!vatRegistered || text.isEmpty())
        return true;
    int digits = 0;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
    return digits == 10;
}

QString FeeAdminRules::vatRateFilter(const QString &text) {
    static const QRegularExpression lead(QStringLiteral("^[0-9]+(\\.[0-9]{0,2})?"));
    const QRegularExpressionMatch m = lead.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

std::optional<Money> FeeAdminRules::plainAmount(const QString &text) {
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,15}(\\.[0-9]{1,2})?$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    try {
        return Money::parseText(text);
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
}

bool FeeAdminRules::isPlainNumber(const QString &text) {
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,15}(\\.[0-9]+)?$"));
    return plain.match(text).hasMatch();
}

bool FeeAdminRules::isPercentage(const QString &text) { return isPlainNumber(text) && text.toDouble() <= 100; }

QString FeeAdminRules::shortestDecimal(double value) {
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1Char('n')) &&
        !s.contains(QLatin1Char('i')))
        s += QStringLiteral(".0");
    return s;
}

quint32 FeeAdminRules::readCategoryColor(const QString &text) {
    if (text.trimmed().isEmpty())
        return kDefaultCategoryColor;
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    hex.prepend(QStringLiteral("FF"));
    bool ok = false;
    const qulonglong value = hex.toULongLong(&ok, 16);
    if (!ok || hex.size() > 16)
        return kDefaultCategoryColor;
    return quint32(value & 0xFFFFFFFFull);
}

QString FeeAdminRules::writeCategoryColor(quint32 argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString FeeAdminRules::safeBaseName(const QString &reference, const QString &fallback) {
    QString out;
    for (const QChar c : reference) {
        const bool keep = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
        out.append(keep ? c : QLatin1Char('_'));
    }
    while (out.startsWith(QLatin1Char('_')))
        out.remove(0, 1);
    out = out.left(80);
    return out.isEmpty() ? fallback : out;
}
