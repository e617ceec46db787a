/*
 * Reads a navigation's loosely typed input for page builders and tests it against a fallback's
 * condition. The typed readers go through arg, which turns a missing key, or arguments that are no
 * map, into a null value; each reader then converts by the JSON type it finds and otherwise gives
 * the caller's default. Route parameters are text and take a separate path through parseWhole.
 */
#include "route.h"

namespace route_detail {
// Whole number from text; anything that is not one (after trimming) reads as nothing.
std::optional<qint64> parseWhole(const QString &text) {
    bool ok = false;
    // The whole text must be a number: " 12 " gives 12, while "12abc" and "1.5" give nothing.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (ok)
        return v;
    return std::nullopt;
}
} // namespace route_detail

Json RouteCtx::arg(const QString &key) const {
    if (!arguments.is_object())
        return nullptr;
    auto it = arguments.find(key.toStdString());
    return it == arguments.end() ? Json() : *it;
}

QString RouteCtx::argString(const QString &key, const QString &def) const {
    const Json v = arg(key);
    if (v.is_null())
        return def;
    if (v.is_string())
        return jsonString(v);
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    // Up to 15 significant digits without trailing zeros: 0.1 reads "0.1" and 2.0 reads "2".
    if (v.is_number_float())
        return QString::number(v.get<double>(), 'g', 15);
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return dumpJsonText(v);
}

qint64 RouteCtx::argInt(const QString &key, qint64 def) const {
    const Json v = arg(key);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float())
        return qint64(v.get<double>());
    if (v.is_string()) {
        const QString s = jsonString(v);
        // Whole numbers are tried first because a double cannot hold every integer above 2^53.
        // Text such as "12.7" fails here, is read as a double below and is cut to 12.
        if (auto w = route_detail::parseWhole(s))
            return *w;
        bool ok = false;
        const double d = s.trimmed().toDouble(&ok);
        return ok ? qint64(d) : def;
    }
    return def;
}

double RouteCtx::argDouble(const QString &key, double def) const {
    const Json v = arg(key);
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = jsonString(v).trimmed().toDouble(&ok);
        return ok ? d : def;
    }
    return def;
}

bool RouteCtx::argBool(const QString &key, bool def) const {
    const Json v = arg(key);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string()) {
        const QString s = jsonString(v).trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
            return false;
    }
    // Text other than the four words above, such as "yes", ends here and leaves the choice to the
    // caller's default.
    return def;
}

qint64 RouteCtx::paramInt(const QString &key) const {
    return route_detail::parseWhole(parameters.value(key)).value_or(0);
}

bool RouteCtx::meets(const RouteFallback &f) const {
    switch (f.need) {
    case RouteFallback::Need::Nothing:
        return true;
    case RouteFallback::Need::Arguments:
        return hasArguments();
    case RouteFallback::Need::ArgKeys:
        // A record is opaque here: its page reads it.
        if (record.has_value())
            return true;
        if (!arguments.is_object())
            return false;
        for (const QString &k : f.keys)
            if (arg(k).is_null())
                return false;
        return true;
    case RouteFallback::Need::IntParams:
        // paramInt gives 0 for missing and unreadable text as well, so "abc", "0" and an absent
        // parameter all fail the condition.
        for (const QString &k : f.keys)
            if (paramInt(k) == 0)
                return false;
        return true;
    }
    return true;
}
