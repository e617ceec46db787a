/*
 * Reads a learner record leniently and applies the display rules for it. Lookups go through
 * `member`, which answers a shared null for a wrong container or a missing key, so `part`,
 * `listOf`, `text`, `number` and `rawOrNull` need no checks of their own before choosing a
 * default. `isPresent` builds on `text`; the colour, date and address rules work on plain values.
 * Nothing here keeps state between calls apart from constant fallbacks.
 */
#include "learner_details.h"

#include <QUrl>
#include <cmath>

#include "utils/type_util.h"

namespace LearnerDetails {

// The result is a reference, either into `object` or to the static null, so `object` must outlive
// it.
const Json &member(const Json &object, const char *key) {
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

const Json &part(const Json &details, const char *name) {
    static const Json empty = Json::object();
    const Json &v = member(details, name);
    return v.is_object() ? v : empty;
}

QList<Json> listOf(const Json &object, const char *key) {
    QList<Json> out;
    const Json &v = member(object, key);
    if (!v.is_array())
        return out;
    // Items that are maps are copied into the list, so the result does not depend on the lifetime
    // of `object`.
    for (const Json &item : v)
        if (item.is_object())
            out.append(item);
    return out;
}

QString text(const Json &object, const char *key, const QString &fallback) {
    const Json &v = member(object, key);
    return v.is_null() ? fallback : TypeUtil::textForm(v);
}

double number(const Json &object, const char *key) {
    const Json &v = member(object, key);
    const std::optional<double> d = v.is_number() ? std::optional<double>(v.get<double>()) : TypeUtil::parseDouble(v);
    // A text can parse to NaN or infinity, so finiteness is checked after parsing and covers both
    // sources.
    return d && std::isfinite(*d) ? *d : 0.0;
}

QString rawOrNull(const Json &object, const char *key) {
    const Json &v = member(object, key);
    return v.is_null() ? QStringLiteral("null") : TypeUtil::textForm(v);
}

QColor attendanceColor(double rate) {
    if (rate >= 90)
        return QColor(0x4CAF50);
    if (rate >= 75)
        return QColor(0xFF9800);
    return QColor(0xF44336);
}

bool isPresent(const Json &record) {
    const QString status = text(record, "status");
    if (status == QLatin1String("0") || status == QLatin1String("Present"))
        return true;
    // A record with neither status nor description counts as present, because an empty text does
    // not contain "absent".
    return !text(record, "description").toLower().contains(QLatin1String("absent"));
}

QString detentionDate(const QString &dateAssigned) {
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (dateAssigned.size() < 10)
        return dateAssigned;
    // A time with a zone after the date is a moment: its day here ("…T23:30:00Z" is the next day at UTC+2).
    const QDate local = dateAssigned.size() > 10 ? TypeUtil::dayOf(dateAssigned) : QDate();
    // Without a valid local day the first ten characters are split instead: "2024-03-05 10:15:00"
    // gives "2024", "03" and "05".
    const QStringList parts = (local.isValid() ? local.toString(Qt::ISODate) : dateAssigned.left(10)).split(QLatin1Char('-'));
    if (parts.size() != 3)
        return dateAssigned;
    bool okYear = false, okMonth = false, okDay = false;
    parts[0].toInt(&okYear);
    const int month = parts[1].toInt(&okMonth);
    const int day = parts[2].toInt(&okDay);
    // The month range check guards the index into `months`; the day is tested for being a number,
    // not for its range.
    if (!okYear || !okMonth || !okDay || month < 1 || month > 12)
        return dateAssigned;
    // The day goes through an int to lose its leading zero ("05" becomes "5"), while the year
    // keeps its text.
    return QString::number(day) + QLatin1Char(' ') + QString::fromLatin1(months[month - 1]) + QLatin1Char(' ') + parts[0];
}

bool isOpenableBookingUrl(const QString &address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}
} // namespace LearnerDetails
