#include "utils/formatters.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/console.h"
#include "utils/urls.h"

namespace formatters_detail {
// Shown dates follow the application's language (the default locale, set when a language is
// applied): month names and the language's own order of day, month and year. Any language other
// than Afrikaans or isiZulu is written the US-English way. Dates sent or stored never come here.
enum class DateLanguage { English, Afrikaans, Zulu };
DateLanguage dateLanguage() {
    switch (QLocale().language()) {
    case QLocale::Afrikaans: return DateLanguage::Afrikaans;
    case QLocale::Zulu: return DateLanguage::Zulu;
    default: return DateLanguage::English;
    }
}
QLocale dateLocale() {
    switch (dateLanguage()) {
    case DateLanguage::Afrikaans: return QLocale(QLocale::Afrikaans, QLocale::SouthAfrica);
    case DateLanguage::Zulu: return QLocale(QLocale::Zulu, QLocale::SouthAfrica);
    default: return QLocale(QLocale::English, QLocale::UnitedStates);
    }
}
// "yMMMMd" and "MMMMd" in the language's order: "March 5, 2024", "5 Maart 2024", "Mashi 5, 2024".
QString longPattern(bool withYear) {
    if (dateLanguage() == DateLanguage::Afrikaans)
        return withYear ? QStringLiteral("d MMMM yyyy") : QStringLiteral("d MMMM");
    return withYear ? QStringLiteral("MMMM d, yyyy") : QStringLiteral("MMMM d");
}
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
// Dates and times are shown in the device's local time: a reply's "…Z" or "+02:00" time is read
// as UTC, and its own date and clock were shown as they were (hours off, near midnight a day off).
QDateTime local(const QDateTime &d) { return d.toLocalTime(); }
} // namespace formatters_detail

QString Formatters::formatDateV2(const QDateTime &d) { return formatters_detail::dateLocale().toString(formatters_detail::local(d).date(), formatters_detail::longPattern(true)); }
QString Formatters::formatDateV2_NoYear(const QDateTime &d) { return formatters_detail::dateLocale().toString(formatters_detail::local(d).date(), formatters_detail::longPattern(false)); }
// A date or time that is not set (an empty or unreadable field of a reply) is shown as nothing,
// not as "-1:-1 AM".
QString Formatters::formatDateTime(const QDateTime &d) {
    if (!d.isValid())
        return QString();
    const QTime t = formatters_detail::local(d).time();
    return formatDateV2_NoYear(d) + QStringLiteral(" - ") + formatters_detail::two(t.hour()) + QLatin1Char(':') + formatters_detail::two(t.minute());
}
QString Formatters::formatTime(const QDateTime &d) {
    if (!d.isValid())
        return QString();
    const QTime t = formatters_detail::local(d).time();
    const int h = t.hour();
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return formatters_detail::two(h12) + QLatin1Char(':') + formatters_detail::two(t.minute()) + (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}
// Stays "9:03 AM" in every language: a permission slip sends this text as its alert time.
QString Formatters::formatTimeOfDay(const QTime &t) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(t.hour(), t.minute()), QStringLiteral("h:mm AP")); }
QString Formatters::formatTimeOfDay24(const QTime &t) {
    if (!t.isValid())
        return QString();
    return formatters_detail::two(t.hour()) + QLatin1Char(':') + formatters_detail::two(t.minute());
}
QString Formatters::convertDateTimeTo24HourTimeString(const QDateTime &d) { return formatters_detail::local(d).time().toString(QStringLiteral("HH:mm:ss")); }
QDateTime Formatters::timeToDateTime(const QTime &t) { return QDateTime(Clock::now().date(), QTime(t.hour(), t.minute(), 0)); }
QTime Formatters::convertDateTimeToTimeOfDay(const QDateTime &d) {
    const QTime t = formatters_detail::local(d).time();
    return QTime(t.hour(), t.minute());
}

std::optional<quint32> Formatters::hexToColor(const QString &text) {
    QString t = text;
    if (t.size() == 6 || t.size() == 7)
        t.prepend(QStringLiteral("ff"));
    t.remove(t.indexOf(QLatin1Char('#')), t.contains(QLatin1Char('#')) ? 1 : 0);
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (!hex.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const quint32 v = t.toUInt(&ok, 16);
    return ok ? std::optional<quint32>(v) : std::nullopt;
}

quint32 Formatters::withAlphaValue(quint32 argb, double opacity) {
    const quint32 a = quint32(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    return (a << 24) | (argb & 0x00FFFFFF);
}

QString Formatters::kCurrencySymbol(const QString &countryCode) {
    static const QHash<QString, QString> symbols = {
        {"ZA", "R"}, {"US", "$"}, {"GB", "£"}, {"EU", "€"}, {"BW", "P"},   {"NA", "N$"},
        {"SZ", "E"}, {"LS", "M"}, {"MZ", "MT"}, {"ZW", "US$"}, {"KE", "KSh"}, {"NG", "₦"}};
    return symbols.value(countryCode.toUpper(), QStringLiteral("R"));
}

// The last character as a reader sees it: an emoji is two UTF-16 units, and removing one left
// half a character.
QString Formatters::removeLastChar(const QString &text) {
    if (text.isEmpty())
        return text;
    const qsizetype n = text.size();
    const bool pair = n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate();
    return text.left(n - (pair ? 2 : 1));
}

QString Formatters::leftWhole(const QString &text, qsizetype n) {
    if (n >= text.size())
        return text;
    if (n <= 0)
        return QString();
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    letters.setPosition(n);
    const qsizetype end = letters.isAtBoundary() ? n : letters.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, end));
}

qsizetype Formatters::letterCount(const QString &text) {
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (letters.toNextBoundary() > 0)
        ++n;
    return n;
}

QString Formatters::leftLetters(const QString &text, qsizetype n) {
    if (n <= 0)
        return QString();
    // No text has more letters than units.
    if (n >= text.size())
        return text;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = letters.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString Formatters::firstLetter(const QString &text) {
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    return text.left(std::max<qsizetype>(1, letters.toNextBoundary()));
}

bool Formatters::nothingToSee(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Format; });
}

QString Formatters::plainToolTip(const QString &text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString Formatters::getRandomNumTag() { return QString::number(QRandomGenerator::global()->bounded(100000000)); }

QString Formatters::folderImageUrl(int n) {
    const int k = ((n % 6) + 6) % 6 + 1;
    return URLS::keyAssets() + QStringLiteral("/images/default/folders/f") + QString::number(k) + QStringLiteral(".png");
}

QString Formatters::userImageUrl(bool random, bool absoluteURL) {
    const int n = random ? QRandomGenerator::global()->bounded(1, 17) : 1;
    const QString tail = QStringLiteral("/default/users/") + QString::number(n) + QStringLiteral(".PNG");
    return absoluteURL ? URLS::keyAssets() + QStringLiteral("/images") + tail : tail;
}

void Formatters::openInNewTab() { Console::line(QStringLiteral("Opening content in new tab is only supported on web platform")); }
void Formatters::printPage() { Console::line(QStringLiteral("Printing is only available on web")); }
