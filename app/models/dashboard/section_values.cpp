#include "section_values.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "utils/type_util.h"

namespace section_values_detail {
// `at` returns references, so its null needs static storage; a local one would dangle.
const Json &nullJson() {
    static const Json null;
    return null;
}
} // namespace section_values_detail

namespace SectionValues {
const Json &at(const Json &map, const char *key) {
    if (!map.is_object())
        return section_values_detail::nullJson();
    const auto it = map.find(key);
    return it == map.end() ? section_values_detail::nullJson() : *it;
}

const Json &mapAt(const Json &map, const char *key) {
    static const Json empty = Json::object();
    const Json &v = at(map, key);
    return v.is_object() ? v : empty;
}

const Json &listAt(const Json &map, const char *key) {
    static const Json empty = Json::array();
    const Json &v = at(map, key);
    return v.is_array() ? v : empty;
}

qint64 whole(const Json &value) {
    if (value.is_number_integer())
        return value.is_number_unsigned() ? qint64(value.get<quint64>()) : value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The limit sits just below 2^63 (about 9.22e18), since casting a larger double to qint64
        // is undefined. Truncation goes toward zero: -3.7 becomes -3.
        return std::isfinite(d) && std::abs(d) < 9.2e18 ? qint64(std::trunc(d)) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = value.get<QString>().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

qint64 wholeAt(const Json &map, const char *key) { return whole(at(map, key)); }

std::optional<qint64> knownWhole(const Json &value) {
    if (value.is_null())
        return 0;
    // Unsigned numbers also pass `is_number_integer`, so this branch must come first; it rejects
    // values above the qint64 maximum, which would otherwise turn negative.
    if (value.is_number_unsigned())
        return value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(value.get<quint64>()))
                                                                                 : std::nullopt;
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        return std::isfinite(d) && std::abs(d) < 9.2e18 ? std::optional<qint64>(qint64(std::trunc(d))) : std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = value.get<QString>().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// Null is a known 0 here, so a caller that must tell absent from zero has to test for null
// beforehand, as `nobodyOnRegister` does.
std::optional<double> knownReal(const Json &value) {
    if (value.is_null())
        return 0.0;
    double d = 0;
    if (value.is_number()) {
        d = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        d = value.get<QString>().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Texts such as "inf" and "nan" parse successfully, so the finite check has to follow both
    // branches.
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

double real(const Json &value) { return knownReal(value).value_or(0.0); }

double realAt(const Json &map, const char *key) { return real(at(map, key)); }

QString text(const Json &value, const QString &absent) { return value.is_null() ? absent : TypeUtil::textForm(value); }

QString textAt(const Json &map, const char *key, const QString &absent) { return text(at(map, key), absent); }

bool nobodyOnRegister(const Json &attendance) {
    const Json &present = at(attendance, "present_count");
    const Json &absent = at(attendance, "absent_count");
    // `knownReal` would read a missing count as 0, and an empty map would then pass for a closed
    // day.
    if (present.is_null() || absent.is_null())
        return false;
    const std::optional<double> p = knownReal(present), a = knownReal(absent);
    return p && a && *p == 0 && *a == 0;
}

bool noMarksHeld(const Json &academic) {
    // A missing average passes as 0 here, leaving the lists below to decide.
    const std::optional<double> average = knownReal(at(academic, "average_mark"));
    if (!average || *average != 0)
        return false;
    bool given = false;
    for (const char *key : {"marks_by_grade", "subject_performance", "marks_by_term", "top_performing_learners"}) {
        const Json &list = at(academic, key);
        if (list.is_null())
            continue;
        // A list with entries, or a value that is not a list, ends the search: marks exist or the
        // data cannot show that they don't. Null lists are skipped and do not count as given.
        if (!list.is_array() || !list.empty())
            return false;
        given = true;
    }
    return given;
}

QString oneDecimal(double v) { return QString::number(std::isfinite(v) ? v : 0, 'f', 1); }

QString wholePercent(double v) {
    if (!std::isfinite(v))
        v = 0;
    qint64 n = std::llround(v);
    // 99.6 rounds to 100 and is pulled back to 99, while 100.4 really is past the whole and stays
    // at 100.
    if (n >= 100 && v < 100)
        n = 99;
    return QString::number(n) + QLatin1Char('%');
}

QString oneDecimalPercent(double v) {
    if (!std::isfinite(v))
        v = 0;
    // The value is rounded in tenths to foresee what formatting would show: 99.96 gives 1000 and
    // is capped, 99.94 gives 999 and formats normally. Unlike `wholePercent`, the result carries
    // no percent sign.
    if (v < 100 && std::round(v * 10) >= 1000)
        return QStringLiteral("99.9");
    return QString::number(v, 'f', 1);
}

QString money(double amount, int decimals) {
    if (!std::isfinite(amount))
        amount = 0;
    const QLocale c = QLocale::c();
    QLocale grouped(QLocale::English, QLocale::UnitedStates);
    // The absolute amount is formatted so that the sign can go before the "R": -5 with two
    // decimals gives "-R5.00".
    QString digits = grouped.toString(std::abs(amount), 'f', decimals);
    // Rounding may leave "-0.00": no sign on a zero amount.
    const bool negative = amount < 0 && digits != c.toString(0.0, 'f', decimals);
    return (negative ? QStringLiteral("-R") : QStringLiteral("R")) + digits;
}

// The id is trimmed for the test alone, so " 0 " is refused too, but the caller's text is
// unchanged.
bool usableLearnerId(const QString &id) {
    const QString t = id.trimmed();
    return !t.isEmpty() && t != QLatin1String("null") && t != QLatin1String("0");
}

QString counted(qint64 n, const QString &word) {
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

std::optional<Trend> incidentTrend(qint64 current, qint64 previous) {
    if (previous <= 0) // nothing to compare with; a negative count would turn the sign round
        return std::nullopt;
    if (current == previous)
        return Trend{QStringLiteral("No change"), QColor(0x757575)};
    // From 8 to 6 is -2 / 8, so -25; from 8 to 10 is +25. The conversion to double comes before
    // the division, which would otherwise drop the fraction.
    const double p = double(current - previous) / double(previous) * 100.0;
    const qint64 rounded = qint64(std::round(p)); // halves away from zero
    // The minus sign comes from the number itself, whereas a rise needs its plus added. Going
    // through an integer also keeps a tiny fall from showing as "-0".
    if (current < previous)
        return Trend{QString::number(rounded) + QStringLiteral("% from last period"), QColor(0x388E3C)};
    return Trend{QStringLiteral("+") + QString::number(rounded) + QStringLiteral("% from last period"), QColor(0xD32F2F)};
}

std::optional<Trend> postingTrend(qint64 published, qint64 previous) {
    if (previous <= 0) // as for incidents
        return std::nullopt;
    // From 20 to 25 gives 25.0 and from 20 to 16 gives -20.0. An unchanged count gives 0, which
    // takes the orange branch below.
    const double change = double(published - previous) / double(previous) * 100.0;
    if (change > 0)
        return Trend{QStringLiteral("+") + oneDecimal(change) + QStringLiteral("% vs prev period"), QColor(0x4CAF50)};
    return Trend{oneDecimal(change) + QStringLiteral("% vs prev period"), QColor(0xFF9800)};
}

// A text is trimmed and parsed, then judged by the overload for doubles, so "75" and 75 get the
// same light green.
QColor markColor(const Json &value) {
    if (value.is_number())
        return markColor(value.get<double>());
    if (value.is_string()) {
        bool ok = false;
        const double d = value.get<QString>().trimmed().toDouble(&ok);
        if (ok)
            return markColor(d);
    }
    return QColor(0xF44336);
}

QColor markColor(double v) {
    // Infinity would otherwise pass the first threshold and come out green.
    if (!std::isfinite(v))
        return QColor(0xF44336);
    if (v >= 80)
        return QColor(0x4CAF50);
    if (v >= 70)
        return QColor(0x8BC34A);
    if (v >= 60)
        return QColor(0xFF9800);
    if (v >= 50)
        return QColor(0xFF5722);
    return QColor(0xF44336);
}

// The range may stand anywhere in the text, so a label with words around "70-79" still matches;
// spaces inside the range would prevent it.
QColor rangeColor(const QString &range) {
    if (range.contains(QLatin1String("80-100")))
        return QColor(0x4CAF50);
    if (range.contains(QLatin1String("70-79")))
        return QColor(0x8BC34A);
    if (range.contains(QLatin1String("60-69")))
        return QColor(0xFF9800);
    if (range.contains(QLatin1String("50-59")))
        return QColor(0xFF5722);
    return QColor(0xF44336);
}

// Lower bounds are inclusive and tested from the top down, so the order matters: 79.9 falls to the
// 70 band. NaN fails each comparison and takes the last colour.
QColor termBarColor(double average) {
    if (average >= 80)
        return QColor(0x388E3C);
    if (average >= 70)
        return QColor(0x4CAF50);
    if (average >= 60)
        return QColor(0x1E88E5);
    if (average >= 50)
        return QColor(0xFB8C00);
    return QColor(0xE53935);
}

QColor gradeAttendanceColor(double rate) {
    if (rate >= 90)
        return QColor(0x43A047);
    if (rate >= 75)
        return QColor(0xFB8C00);
    return QColor(0xE53935);
}

// Full completion has its own band, so 99.9 is still blue; a value above 100 counts as complete.
QColor completionColor(double percent) {
    if (percent >= 100)
        return QColor(0x4CAF50);
    if (percent >= 75)
        return QColor(0x2196F3);
    if (percent >= 50)
        return QColor(0xFF9800);
    return QColor(0xF44336);
}

QColor collectionRateColor(double rate) {
    if (rate >= 80)
        return QColor(0x4CAF50);
    if (rate >= 60)
        return QColor(0xFF9800);
    return QColor(0xF44336);
}

// The status must match exactly, including letter case; an empty or unknown one gets the grey at
// the end.
QColor whereaboutsColor(const QString &status) {
    if (status == QLatin1String("present"))
        return QColor(0x388E3C);
    if (status == QLatin1String("absent"))
        return QColor(0xD32F2F);
    if (status == QLatin1String("signed_out"))
        return QColor(0xF57C00);
    if (status == QLatin1String("late_arrival"))
        return QColor(0x0097A7);
    return QColor(0x616161);
}
} // namespace SectionValues
