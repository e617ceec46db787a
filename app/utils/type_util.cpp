#include "utils/type_util.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <limits>
#include <optional>

#include "core/console.h"

namespace type_util_detail {
// One null that lives as long as the program, so that field can return a reference even when there
// is no member to refer to.
const Json &nullJson() {
    static const Json null;
    return null;
}

// The number a text spells, as amounts and counts are written: blanks around it, a sign, an
// "R" before the digits, the whole part in groups of three split by commas or blanks ("1,234",
// "R 1 234.50"), "." before the decimals, or a comma before one or two decimals where the whole
// part has no comma groups ("1 250,50", "99,5"). Anything else ("12abc", "12.7.1", "1e5", "15%",
// "12-3") is none: keeping only its digits would read another number.
struct TextNumber {
    bool negative = false;
    QString whole;    // digits, no leading zeros (empty for 0)
    QString fraction; // digits after the decimal mark
};

// A text of digits alone, with an optional "-" before them (most numbers sent as text).
bool plainDigits(const QString &text) {
    const qsizetype from = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // An empty text or a lone "-" has no digits left to check and must not pass as a number.
    if (text.size() <= from)
        return false;
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

// Splits the text without converting it, so the digits stay exact whatever their count; whether
// they fit a type is decided by the callers.
std::optional<TextNumber> textNumber(const QString &text) {
    // The common case skips the pattern. It does not trim, so " 12 " takes the longer way below
    // and gives the same parts.
    if (plainDigits(text)) {
        TextNumber n;
        n.negative = text.startsWith(QLatin1Char('-'));
        n.whole = text.mid(n.negative ? 1 : 0);
        // "007" becomes "7" and "0" becomes empty, which the readers take as zero.
        while (n.whole.startsWith(QLatin1Char('0')))
            n.whole.remove(0, 1);
        return n;
    }
    // Groups 1 and 2 are the signs before and after the "R". Groups 3 and 4 are the whole part and
    // the decimals after a "."; groups 5 and 6 are the same around a decimal comma. The "." form
    // is tried first, so "1,234" is 1234 by its comma group, while "99,5" fails there and matches
    // as 99 and 5. Blanks between groups may also be no-break spaces.
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?)(?:[Rr] *([+-]?))?"
        "(?:([0-9]*|[0-9]{1,3}(?:,[0-9]{3})+|[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+)(?:\\.([0-9]*))?"
        "|([0-9]+|[0-9]{1,3}(?:[ \\x{00A0}\\x{202F}][0-9]{3})+),([0-9]{1,2}))$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    if (!m.captured(1).isEmpty() && !m.captured(2).isEmpty())
        return std::nullopt; // two signs
    TextNumber n;
    n.negative = m.captured(1) == QLatin1String("-") || m.captured(2) == QLatin1String("-");
    // Group 6 needs at least one digit, so its length alone tells which of the two forms matched.
    const bool commaDecimals = m.capturedLength(6) > 0;
    // Drops the group separators: "R 1 234.50" has "1 234" in group 3 and leaves the whole part
    // "1234" with the fraction "50".
    for (const QChar c : m.captured(commaDecimals ? 5 : 3))
        if (c.isDigit())
            n.whole.append(c);
    n.fraction = m.captured(commaDecimals ? 6 : 4);
    // Every part of the pattern may be empty, so "", "R", "-" and "." match it and are turned away
    // here. ".5" and "5." each have digits on one side and pass.
    if (n.whole.isEmpty() && n.fraction.isEmpty())
        return std::nullopt;
    while (n.whole.startsWith(QLatin1Char('0')))
        n.whole.remove(0, 1);
    return n;
}

// The whole number a text spells, decimals dropped toward zero as a real's are; none past 64 bits.
std::optional<qint64> parseTextInt(const QString &text) {
    const auto n = textNumber(text);
    if (!n)
        return std::nullopt;
    // Empty here means zero, not missing: "0", "0.75" and "-0.5" all arrive this way, and
    // converting an empty string would fail.
    if (n->whole.isEmpty())
        return qint64(0);
    bool ok = false;
    // The sign is joined on before converting because the lowest 64-bit number has no positive
    // counterpart: "-9223372036854775808" reads, while its digits alone would overflow. Overflow
    // is the only way left to fail, which pastInt64 relies on.
    const qint64 v = (n->negative ? QLatin1Char('-') + n->whole : n->whole).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> parseTextDouble(const QString &text) {
    const auto n = textNumber(text);
    if (!n)
        return std::nullopt;
    const QString plain = (n->negative ? QStringLiteral("-") : QString()) + (n->whole.isEmpty() ? QStringLiteral("0") : n->whole) +
                          (n->fraction.isEmpty() ? QString() : QLatin1Char('.') + n->fraction);
    bool ok = false;
    const double v = plain.toDouble(&ok);
    // A text with hundreds of digits can exceed the range of a double; it reads as none rather
    // than as infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Converting a real outside the 64-bit range to an integer is undefined in C++, so such values are
// set to the nearer end first. NaN and the infinities give 0; -12.7 gives -12.
qint64 truncateReal(double d) {
    if (!std::isfinite(d))
        return 0;
    // 2^63 is exact as a double; every real below it (and from -2^63 up) converts exactly.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // Strictly below, since -2^63 is itself a valid 64-bit number, unlike 2^63 above.
    if (d < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(d));
}

// The value must already be known to be an integer. Those stored as unsigned are held at the
// largest signed number, as a plain cast would turn 2^64 - 1 into -1.
qint64 integerOf(const Json &v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    return v.get<std::int64_t>();
}

// Only for a value known to be a string: get_ref throws on any other type, so callers test
// is_string first.
QString stdText(const Json &v) { return QString::fromStdString(v.get_ref<const std::string &>()); }
} // namespace type_util_detail

QString TypeUtil::textOrNull(const Json &value) {
    if (value.is_null())
        return QString();
    const QString s = textForm(value);
    // A null QString is kept for a JSON null alone, so a null result of textForm is swapped for an
    // empty one that is not null.
    return s.isNull() ? QStringLiteral("") : s;
}

// The result refers into the object and lives no longer than it does; do not keep it when the
// object is a temporary.
const Json &TypeUtil::field(const Json &object, std::string_view key) {
    if (!object.is_object())
        return type_util_detail::nullJson();
    auto it = object.find(key);
    return it == object.end() ? type_util_detail::nullJson() : *it;
}

const Json &TypeUtil::field(const Json &object, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        const Json &v = field(object, k);
        // Only null moves on to the next key. An empty text or a 0 counts as present, so {"id":
        // "", "ID": 7} gives "" for the keys "id" and "ID".
        if (!v.is_null())
            return v;
    }
    return type_util_detail::nullJson();
}

qint64 TypeUtil::toInt(const Json &value) {
    if (value.is_number_integer())
        return type_util_detail::integerOf(value);
    if (value.is_number_float())
        return type_util_detail::truncateReal(value.get<double>());
    // A text past 64 bits gives 0 here, while a JSON number that large gives the end of the range.
    // Booleans, lists and objects fall through to 0 too.
    if (value.is_string())
        return type_util_detail::parseTextInt(type_util_detail::stdText(value)).value_or(0);
    return 0;
}

int TypeUtil::toInt32(const Json &value) {
    const qint64 n = toInt(value);
    // The test is made on the 64-bit value before narrowing, so a number that toInt held at the
    // end of its range also ends as 0.
    return n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ? 0 : int(n);
}

// Reads the same forms as toInt but keeps "no number" apart from a real 0: "abc", true and null
// give none, "0" gives 0.
std::optional<qint64> TypeUtil::parseInt(const Json &value) {
    if (value.is_number_integer())
        return type_util_detail::integerOf(value);
    if (value.is_number_float())
        return type_util_detail::truncateReal(value.get<double>());
    if (value.is_string())
        return type_util_detail::parseTextInt(type_util_detail::stdText(value));
    return std::nullopt;
}

bool TypeUtil::pastInt64(const Json &value) {
    if (value.is_number_unsigned())
        return value.get<quint64>() > quint64(std::numeric_limits<qint64>::max());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bounds are those of truncateReal, so this is true for the reals that it would
        // replace instead of truncating.
        return !std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0;
    }
    if (value.is_string()) {
        // A text that spells a number whose whole part does not read in 64 bits.
        const QString t = type_util_detail::stdText(value);
        // parseTextInt fails both for text that is no number and for one too large; textNumber
        // tells them apart. Twenty nines give true, "abc" gives false.
        return !type_util_detail::parseTextInt(t) && type_util_detail::textNumber(t).has_value();
    }
    // Signed integers come here as well, since they fit by their type.
    return false;
}

std::optional<qint64> TypeUtil::parseIntInRange(const Json &value) {
    // The check matters for JSON numbers, which parseInt would hold at the end of the range; a
    // text that large is none either way.
    return pastInt64(value) ? std::nullopt : parseInt(value);
}

std::optional<qint64> TypeUtil::recordId(const Json &value) {
    const std::optional<qint64> id = parseIntInRange(value);
    // Decimals are already dropped when the sign is tested, so 12.7 names record 12, while "0.9"
    // has become 0 and names none.
    return id && *id > 0 ? id : std::nullopt;
}

// Stricter than parseInt: a JSON number 12 gives none, as do " 12 ", "1,234" and "12.0", and a
// text past 64 bits.
std::optional<qint64> TypeUtil::parseIntSafe(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    const QString t = type_util_detail::stdText(value);
    if (t.isEmpty())
        return std::nullopt;
    // Plain integer syntax only: optional sign and digits.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

double TypeUtil::toDouble(const Json &value) { return parseDouble(value).value_or(0.0); }

std::optional<double> TypeUtil::parseDouble(const Json &value) {
    if (value.is_number_float())
        return value.get<double>();
    // Must come before the test for integers, which is also true of unsigned values and would lead
    // to integerOf and its upper limit.
    if (value.is_number_unsigned())
        return double(value.get<quint64>()); // past 2^63 too, not the largest signed number
    if (value.is_number_integer())
        return double(type_util_detail::integerOf(value));
    if (value.is_string())
        return type_util_detail::parseTextDouble(type_util_detail::stdText(value));
    return std::nullopt;
}

bool TypeUtil::toBool(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const QString t = type_util_detail::stdText(value);
        // Text is matched exactly apart from case, without trimming, so "2", "yes" and " true" are
        // false although the number 2 is true.
        return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    if (value.is_number_integer())
        return type_util_detail::integerOf(value) != 0;
    if (value.is_number_float())
        return value.get<double>() != 0.0;
    return false;
}

// Keeps "not a truth value" apart from false: "no", "", null, lists and objects give none. A
// number always gives an answer, by the same rule as toBool.
std::optional<bool> TypeUtil::parseBool(const Json &value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string()) {
        const QString t = type_util_detail::stdText(value);
        if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return std::nullopt;
    }
    if (value.is_number())
        return toBool(value);
    return std::nullopt;
}

std::optional<QDateTime> TypeUtil::parseDateTime(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    // ISO 8601 date or date-time; a blank may stand for the "T"; "Z" or an offset makes it UTC.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    // Groups 1 to 3 are the date, 4 to 7 the time down to its fraction, 8 the whole zone, 9 to 11
    // the sign, hours and minutes of an offset. The year takes four to six digits but gives some
    // back when the rest needs them, so "20270103" still splits into 2027, 01 and 03.
    const auto m = re.match(type_util_detail::stdText(value));
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int ms = 0;
    // Padding before the cut makes the digits count as a fraction: "5" becomes "5000" and then 500
    // ms, and "123456" is cut to 123 ms.
    if (!m.captured(7).isEmpty())
        ms = (m.captured(7) + QStringLiteral("000")).left(3).toInt();
    const QDate date(year, month, day);
    // The pattern checks only the number of digits; a month 13 or 30 February is refused here.
    if (!date.isValid())
        return std::nullopt;
    QTime time;
    if (hour == 24 && minute == 0 && second == 0 && ms == 0)
        time = QTime(23, 59, 59, 999); // "24:00" end of day: rare, keep within the day
    else
        time = QTime(hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;
    // Without a zone the time is local, and a date alone is local midnight. dayOf relies on this
    // to tell the two cases apart.
    if (m.captured(8).isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const int offMin = m.captured(10).toInt() * 60 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt());
        // The offset is how far the written time is ahead of UTC, so it is taken off: 23:30 at
        // "+02:00" has offMin 120 and becomes 21:30 UTC.
        utc = utc.addSecs(-sign * offMin * 60);
    }
    return utc;
}

// Tries the strictest reading first and the loosest last. A zoned time is moved to local time
// before its day is taken, because the day may differ there.
QDate TypeUtil::dayOf(const QString &text) {
    const QString t = text.trimmed();
    if (t.size() == 10) {
        const QDate plain = QDate::fromString(t, Qt::ISODate);
        if (plain.isValid())
            return plain;
    }
    if (const std::optional<QDateTime> when = parseDateTime(Json(t)))
        return when->timeSpec() == Qt::LocalTime ? when->date() : when->toLocalTime().date();
    const QDateTime qt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (qt.isValid())
        return qt.timeSpec() == Qt::LocalTime ? qt.date() : qt.toLocalTime().date();
    // Something else after a date ("2027-01-03 23:30 SAST"): the date it starts with.
    return QDate::fromString(t.left(10), Qt::ISODate);
}

QString TypeUtil::toStr(const Json &value, const std::optional<QString> &fallback) {
    // Null is handled before textForm, which would write it as the word "null".
    if (value.is_null())
        return fallback.value_or(QString());
    const QString t = textForm(value);
    // An empty text counts as missing when a fallback is given: "" with the fallback "-" gives
    // "-".
    if (t.isEmpty() && fallback)
        return *fallback;
    return t;
}

QString TypeUtil::convertToString(const Json &value) {
    if (value.is_null())
        return QString();
    if (value.is_string())
        return type_util_detail::stdText(value);
    // Lists and objects become real JSON, with quotes, unlike the bare "[a, b]" that textForm
    // writes.
    if (value.is_object() || value.is_array())
        return dumpJsonText(value);
    return textForm(value);
}

namespace type_util_detail {
// Values from outside are bounded by the parser; the walk stops anyway past that depth.
QString textFormAt(const Json &value, int depth) {
    // Strings are written without quotes, even inside lists and objects, so the result is for
    // reading and comparing and cannot be parsed back reliably.
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::string:
        return type_util_detail::stdText(value);
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return dumpJsonText(value);
    case Json::value_t::array: {
        // The outermost value has depth 0. A container nested too deep is replaced by a short
        // mark, which bounds the recursion and so the stack; plain values at that depth are still
        // written.
        if (depth > kMaxJsonDepth)
            return QStringLiteral("[…]");
        QStringList parts;
        for (const auto &item : value)
            parts << textFormAt(item, depth + 1);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::object: {
        if (depth > kMaxJsonDepth)
            return QStringLiteral("{…}");
        // Members follow the object's own iteration order: {"id": 7, "tags": ["a", "b"]} gives
        // "{id: 7, tags: [a, b]}".
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + textFormAt(it.value(), depth + 1);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        return QString();
    }
}
} // namespace type_util_detail

QString TypeUtil::textForm(const Json &value) { return type_util_detail::textFormAt(value, 0); }

std::optional<int> TypeUtil::intFromText(const QString &text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<qint64> TypeUtil::wholeNumber(const Json &value) {
    // Ids and counts arrive as numbers far more often than as text: those are read as they are
    // rather than written out and read back.
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        // Past the signed range there is no answer, rather than the end of the range that parseInt
        // gives.
        return u <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(u)) : std::nullopt;
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (!value.is_string())
        return std::nullopt; // a real keeps its ".0", the others are no digits
    bool ok = false;
    // Takes only a sign and digits once trimmed, so "1,234" and "R 5", which parseInt reads, are
    // none here.
    const qint64 n = textForm(value).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString TypeUtil::typeName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("Null");
    case Json::value_t::string:
        return QStringLiteral("String");
    case Json::value_t::boolean:
        return QStringLiteral("bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("int");
    case Json::value_t::number_float:
        return QStringLiteral("double");
    case Json::value_t::array:
        return QStringLiteral("List<dynamic>");
    case Json::value_t::object:
        return QStringLiteral("Map<String, dynamic>");
    default:
        return QStringLiteral("unknown");
    }
}

Json TypeUtil::normalizeListResponse(const Json &value, const QString &label) {
    if (value.is_number() && !value.is_boolean() && value.get<double>() == 0.0) {
        Console::line(label + QStringLiteral(": Converting int 0 to empty array"));
        return Json::array();
    }
    if (value.is_string() && value.get_ref<const std::string &>().empty()) {
        Console::line(label + QStringLiteral(": Converting empty string to empty array"));
        return Json::array();
    }
    return value;
}

// Always returns a list, empty when the input is null or not a list. An object is not wrapped but
// reported and dropped, unlike in ensureCorrectType.
Json TypeUtil::toMapList(const Json &input, const QString &label) {
    // A list (or null) is read where it is; normalising would copy the whole reply first.
    std::optional<Json> normalised;
    if (!input.is_array() && !input.is_null())
        normalised = normalizeListResponse(input, label);
    // Refers either to the input or to the normalised copy above, which therefore has to stay
    // alive to the end of the function.
    const Json &value = normalised ? *normalised : input;
    Json out = Json::array();
    if (value.is_null()) {
        Console::line(label + QStringLiteral(": Null response received"));
        return out;
    }
    if (!value.is_array()) {
        Console::line(label + QStringLiteral(": Expected List but got ") + typeName(value));
        return out;
    }
    for (const auto &item : value) {
        // Null items vanish and other non-objects are wrapped, so every element of the result is
        // an object: [{"id": 1}, null, 5] gives [{"id": 1}, {"data": 5}].
        if (item.is_null())
            continue;
        if (item.is_object()) {
            out.push_back(item);
        } else {
            Console::line(label + QStringLiteral(": Unexpected item type ") + typeName(item));
            out.push_back(Json{{"data", item}});
        }
    }
    return out;
}

QString ApiError::toString() const {
    // Gives, for example, "[2027-01-03 08:05:00.000] load: no answer".
    return QLatin1Char('[') + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("] ") + operation +
           QStringLiteral(": ") + message;
}

Json ensureCorrectType(const Json &value, ValueKind kind) {
    const bool listKind = kind == ValueKind::MapList || kind == ValueKind::StringList || kind == ValueKind::AnyList;
    try {
        if (value.is_null()) {
            if (kind == ValueKind::Bool)
                return false;
            if (listKind)
                return Json::array();
            if (kind == ValueKind::Map)
                return Json::object();
            return nullptr;
        }
        switch (kind) {
        case ValueKind::Bool:
            if (value.is_boolean())
                return value;
            if (value.is_string()) {
                const QString t = type_util_detail::stdText(value);
                return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
            }
            if (value.is_number())
                return TypeUtil::toBool(value);
            if (value.is_object()) {
                // An object counts as true only through a "success" member that is a JSON true; 1
                // or "true" in it does not count.
                const Json &s = TypeUtil::field(value, "success");
                return s.is_boolean() && s.get<bool>();
            }
            return false;
        case ValueKind::Int:
            // Reals are not truncated for this kind: 12.7 gives 0, while the text "12.7" goes
            // through toInt and gives 12.
            if (value.is_number_float())
                return 0;
            return TypeUtil::toInt(value);
        case ValueKind::MapList: {
            // A single object becomes a list of one, and a text, number or boolean gives an empty
            // list. Items that are not objects are kept under "value", null ones too, so the
            // length of a list is unchanged.
            Json out = Json::array();
            if (value.is_array()) {
                for (const auto &item : value)
                    out.push_back(item.is_object() ? item : Json{{"value", item}});
            } else if (value.is_object()) {
                out.push_back(value);
            }
            return out;
        }
        case ValueKind::StringList: {
            // Items of a list are converted one by one, nested lists and objects to their JSON
            // text. A lone text becomes a list of one; other input gives an empty list.
            Json out = Json::array();
            if (value.is_array()) {
                for (const auto &item : value)
                    out.push_back(TypeUtil::convertToString(item));
            } else if (value.is_string()) {
                out.push_back(value);
            }
            return out;
        }
        case ValueKind::AnyList:
            if (value.is_array())
                return value;
            // Numbers and booleans are taken as "no items", while a text or an object is wrapped
            // as the single item.
            if (value.is_boolean() || value.is_number())
                return Json::array();
            return Json::array({value});
        case ValueKind::Map:
            if (value.is_object())
                return value;
            if (value.is_boolean() || value.is_number())
                return Json::object();
            // Lists and texts are kept under "value", so the caller still receives an object: [1,
            // 2] becomes {"value": [1, 2]}.
            return Json{{"value", value}};
        case ValueKind::Any:
            return value;
        }
    } catch (...) {
    }
    // Reached when a conversion above threw, or for a kind outside the enum. The defaults match
    // those for null, except that Int and Any hand back the value unchanged.
    if (kind == ValueKind::Bool)
        return false;
    if (listKind)
        return Json::array();
    if (kind == ValueKind::Map)
        return Json::object();
    return value;
}
