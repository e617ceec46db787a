#include "reply_mutations.h"

#include <QDate>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace reply_mutations_detail {
struct Odd {
    const char *what;
    Json value;
};

// A list nested `depth` deep around one number.
Json nested(int depth) {
    Json v = 1;
    for (int i = 0; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(v));
        v = std::move(outer);
    }
    return v;
}

const QList<Odd> &oddValues() {
    static const QList<Odd> odd = [] {
        QList<Odd> l;
        l.append({"null", Json()});
        l.append({"true", Json(true)});
        l.append({"an empty list", Json::array()});
        l.append({"an empty map", Json::object()});
        l.append({"a map", Json{{"value", 5}}});
        l.append({"an empty text", Json("")});
        l.append({"a blank text", Json("  ")});
        l.append({"\"NaN\"", Json("NaN")});
        l.append({"\"inf\"", Json("inf")});
        l.append({"\"-0\"", Json("-0")});
        l.append({"a date that is none", Json("2027-02-30")});
        l.append({"no date", Json("not a date")});
        l.append({"a year past 9999", Json("12027-01-01")});
        l.append({"-1", Json(-1)});
        l.append({"-1 as text", Json("-1")});
        l.append({"0.5", Json(0.5)});
        l.append({"the largest int", Json(std::numeric_limits<int>::max())});
        l.append({"beyond int", Json(qint64(std::numeric_limits<int>::max()) + 2)});
        l.append({"beyond int, negative", Json(qint64(std::numeric_limits<int>::min()) - 2)});
        l.append({"beyond int as text", Json("4294967297")});
        l.append({"beyond double's exact range", Json(qint64(9007199254740993))});
        l.append({"the largest whole number", Json(std::numeric_limits<qint64>::max())});
        l.append({"the smallest whole number", Json(std::numeric_limits<qint64>::min())});
        l.append({"beyond any whole number", Json(std::numeric_limits<quint64>::max())});
        l.append({"beyond any whole number as text", Json("123456789012345678901234567890")});
        l.append({"1e300", Json(1e300)});
        l.append({"-1e300", Json(-1e300)});
        l.append({"1e300 as text", Json("1e300")});
        l.append({"a text of a megabyte", Json(std::string(1 << 20, 'x'))});
        l.append({"a list nested 2000 deep", nested(2000)});
        // Lists of ids with one that is none: it must be left out (or the record refused), not
        // read as id 0 or as the largest id.
        l.append({"a list holding \"NaN\"", Json::array({"NaN", 2})});
        l.append({"a list holding null", Json::array({nullptr, 2})});
        l.append({"a list holding 1e300", Json::array({1e300, 2})});
        return l;
    }();
    return odd;
}

QString pointer(const QString &base, const std::string &key) {
    QString k = QString::fromStdString(key);
    k.replace(QLatin1Char('~'), QLatin1String("~0"));
    k.replace(QLatin1Char('/'), QLatin1String("~1"));
    return base + QLatin1Char('/') + k;
}

// Its text as JSON would write it: 850.0 as "850.0", 101 as "101".
QString numberText(const Json &v) { return QString::fromUtf8(dumpJson(v)); }

void mutateMap(const Json &record, const Json &map, const QString &at, QList<testutil::FieldMutation> &out) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString path = pointer(at, it.key());
        const Json::json_pointer ptr(path.toStdString());
        const Json &seed = it.value();
        if (seed.is_array() && !seed.empty() && seed.front().is_object())
            mutateMap(record, seed.front(), path + QStringLiteral("/0"), out);
        {
            Json r = record;
            r[ptr.parent_pointer()].erase(it.key());
            out.append({path, QStringLiteral("nothing"), std::move(r), false, true, Json()});
        }
        if (seed.is_number()) {
            const Json text = numberText(seed).toStdString();
            Json r = record;
            r[ptr] = text;
            out.append({path, QStringLiteral("its number as text"), std::move(r), true, false, text});
        }
        for (const Odd &odd : oddValues()) {
            Json r = record;
            r[ptr] = odd.value;
            out.append({path, QString::fromLatin1(odd.what), std::move(r), false, false, odd.value});
        }
        if (seed.is_array() || seed.is_object()) {
            Json r = record;
            r[ptr] = "[1, 2]";
            out.append({path, QStringLiteral("a text for a list"), std::move(r), false, false, Json("[1, 2]")});
        }
    }
}

// The value's number when it is one or a text that spells one; else none.
std::optional<long double> numberOf(const Json &v) {
    if (v.is_number_unsigned())
        return (long double)v.get<quint64>();
    if (v.is_number_integer())
        return (long double)v.get<qint64>();
    if (v.is_number_float())
        return (long double)v.get<double>();
    return std::nullopt;
}

// The number a text spells in plain decimal ("-1", "850.0"); else none.
std::optional<long double> spelledNumber(const Json &v) {
    if (!v.is_string())
        return std::nullopt;
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString t = QString::fromStdString(v.get<std::string>()).trimmed();
    if (!plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<long double>(d) : std::nullopt;
}
} // namespace reply_mutations_detail

namespace testutil {
QList<FieldMutation> fieldMutations(const Json &record) {
    QList<FieldMutation> out;
    if (record.is_object())
        reply_mutations_detail::mutateMap(record, record, QString(), out);
    return out;
}

Json withSampleDates(const Json &value) {
    static const QRegularExpression relative(QStringLiteral("^today([+-]\\d+)?(.*)$"));
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        const QRegularExpressionMatch m = relative.match(text);
        if (!m.hasMatch())
            return value;
        const QDate day = QDate::currentDate().addDays(m.captured(1).toLongLong());
        return Json((day.toString(Qt::ISODate) + m.captured(2)).toStdString());
    }
    if (value.is_array() || value.is_object()) {
        Json out = value;
        for (auto it = out.begin(); it != out.end(); ++it)
            it.value() = withSampleDates(it.value());
        return out;
    }
    return value;
}

bool soundReading(const Json &in, const Json &out, const Json &absent, const Json &base) {
    // Nothing read (shown as none), or read as if missing, or read as given.
    if (out.is_null() || out == absent || out == in)
        return true;
    if (in.is_boolean() && out == Json(in.get<bool>() ? 1 : 0))
        return true;
    auto a = reply_mutations_detail::numberOf(in);
    if (!a)
        a = reply_mutations_detail::spelledNumber(in);
    const auto b = reply_mutations_detail::numberOf(out);
    if (a && b) {
        if (*a == *b)
            return true;
        // A real field holds the nearest real; a whole one the whole part of a real given.
        if (base.is_number_float())
            return double(*a) == double(*b);
        if (in.is_number_float() && std::fabs(*a) < 9.2e18L)
            return std::trunc(*a) == *b;
        // A number past 64 bits has no whole part a whole field can hold: held as the end of the
        // range (or as 0), an id would name another record.
        return false;
    }
    // What spells no number reads as what a missing key reads (above), never as another number:
    // 0 for a rate whose default is 15 is a wrong figure.
    // A text field keeps whatever it was given in its text form.
    return out.is_string() && !base.is_number();
}

bool soundIdList(const Json &in, const Json &out) {
    if (!out.is_array())
        return true;
    QList<long double> named;
    const auto name = [&](const Json &item) {
        auto n = reply_mutations_detail::numberOf(item);
        if (!n)
            n = reply_mutations_detail::spelledNumber(item);
        constexpr long double top = (long double)std::numeric_limits<qint64>::max();
        constexpr long double bottom = (long double)std::numeric_limits<qint64>::min();
        if (n && *n <= top && *n >= bottom)
            named << (item.is_number_float() ? std::trunc(*n) : *n);
    };
    if (in.is_array()) {
        for (const Json &item : in)
            name(item);
    } else if (in.is_string()) {
        QString text = QString::fromStdString(in.get<std::string>());
        text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        for (const QString &piece : text.split(QLatin1Char(',')))
            name(Json(piece.trimmed().toStdString()));
    } else {
        name(in);
    }
    for (const Json &item : out) {
        if (!item.is_number())
            return true; // a list of texts, read by its own rules
        const auto n = reply_mutations_detail::numberOf(item);
        if (!named.contains(*n))
            return false;
    }
    return true;
}
} // namespace testutil
