/*
 * Reads single values out of loosely typed backend maps and writes them back. The readers look a
 * key up with TypeUtil::field, treat null as none and mostly work on the value's text form, so 12
 * and "12" come out alike. The of() overloads do the reverse and turn none into null.
 */
#include "models/assessments/assessment_json.h"

#include <cmath>
#include <limits>

#include "utils/type_util.h"

std::optional<int> AssessmentJson::wholeValue(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    bool ok = false;
    // Parsing in 64 bits first lets the range check below see values too large for int:
    // "2147483648" parses, then gives none instead of wrapping round.
    const qint64 n = TypeUtil::textForm(v).trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(n);
}
std::optional<int> AssessmentJson::whole(const Json &object, const char *key) {
    return wholeValue(TypeUtil::field(object, std::string_view(key)));
}

std::optional<double> AssessmentJson::realValue(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    if (v.is_number())
        return v.get<double>();
    bool ok = false;
    const double d = TypeUtil::textForm(v).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}
std::optional<double> AssessmentJson::real(const Json &object, const char *key) {
    return realValue(TypeUtil::field(object, std::string_view(key)));
}

QString AssessmentJson::text(const Json &object, const char *key) {
    const Json &v = TypeUtil::field(object, std::string_view(key));
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

bool AssessmentJson::flag(const Json &object, const char *key) {
    const Json &v = TypeUtil::field(object, std::string_view(key));
    if (v.is_null())
        return false;
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0.0;
    // Text follows a narrower rule than numbers: the number 2 is true, the text "2" is false, and
    // so is " true " with its blanks.
    const QString t = TypeUtil::textForm(v).toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
}

std::optional<QDateTime> AssessmentJson::dateTime(const Json &object, const char *key) {
    const Json &v = TypeUtil::field(object, std::string_view(key));
    if (v.is_null())
        return std::nullopt;
    return TypeUtil::parseDateTime(Json(TypeUtil::textForm(v)));
}

const Json &AssessmentJson::valueOr(const Json &object, const char *key, const char *fallback) {
    const Json &v = TypeUtil::field(object, std::string_view(key));
    // Only null leads to the fallback. A value that is present but unreadable, such as "abc", is
    // returned and the fallback is not tried. The result is a reference, so the object must
    // outlive its use.
    return v.is_null() ? TypeUtil::field(object, std::string_view(fallback)) : v;
}

Json AssessmentJson::of(const std::optional<int> &v) { return v ? Json(*v) : Json(); }
Json AssessmentJson::of(const std::optional<double> &v) { return v ? Json(*v) : Json(); }
// Null and empty differ here: a null QString becomes null, an empty one stays the text "".
Json AssessmentJson::of(const QString &v) { return v.isNull() ? Json() : Json(v); }
Json AssessmentJson::of(const std::optional<QDateTime> &v) {
    return v && v->isValid() ? Json(v->toString(Qt::ISODateWithMs)) : Json();
}
