#pragma once
// Lenient readers for the backend's loose JSON: numbers sent as text, truth values as "1"/"0",
// an empty result as 0 or "", keys in either case. None of these throws on bad input. A number
// sent as text reads only when the whole text spells one ("12", "-5", "1,234", "R 1 234.50");
// a text that merely holds digits ("12abc", "1e5", "12.7.1") reads as no number.
#include <QDateTime>
#include <QString>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/json.h"

// The kind of value a success callback of the gateway takes, in order of precedence.
enum class ValueKind { Bool, Int, MapList, StringList, AnyList, Map, Any };

class TypeUtil {
public:
    // The member `key` of an object, or null when the value is not an object or has no such key.
    static const Json &field(const Json &object, std::string_view key);
    // The first of several spellings that is present and not null ("id", "ID"), else null.
    static const Json &field(const Json &object, std::initializer_list<std::string_view> keys);

    // A text's decimals are dropped toward zero, as a real's are ("12.7" and 12.7 read 12).
    static qint64 toInt(const Json &value);
    // toInt for an int member (a count): 0 when the number is past int's range, as when it does
    // not read, rather than the low bits of it (4294967297 is not 1).
    static int toInt32(const Json &value);
    static std::optional<qint64> parseInt(const Json &value);
    // Whether the value is a number, or a text spelling one, past what 64 bits hold (1e300,
    // 2^64 - 1, thirty digits): toInt and parseInt give the end of the range (or none for a text).
    static bool pastInt64(const Json &value);
    // parseInt, but none past 64 bits rather than the end of the range: an id that large is no id.
    static std::optional<qint64> parseIntInRange(const Json &value);
    // A record's id as sent or matched: parseIntInRange above 0; none for null, a text that spells
    // no number or a number past 64 bits, which read as 0 or as the largest id would name a record
    // that is not meant.
    static std::optional<qint64> recordId(const Json &value);
    static std::optional<qint64> parseIntSafe(const Json &value);
    static double toDouble(const Json &value);
    static std::optional<double> parseDouble(const Json &value);
    static bool toBool(const Json &value);
    // Only a JSON true: not 1, "1" nor "true" (a reply's own truth flags, such as "success").
    static bool isTrue(const Json &value) { return value.is_boolean() && value.get<bool>(); }
    static std::optional<bool> parseBool(const Json &value);
    static std::optional<QDateTime> parseDateTime(const Json &value);
    static std::optional<QDateTime> parseDateTime(const QDateTime &value) {
        return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
    }
    // The day a date or date-time text names here: a plain date ("2027-01-03") and a time without
    // a zone as written, a time with "Z" or an offset in local time ("2027-01-03T23:30:00Z" is
    // 4 January at UTC+2). Invalid when the text starts with no date.
    static QDate dayOf(const QString &text);
    static QString toStr(const Json &value, const std::optional<QString> &fallback = std::nullopt);
    static QString convertToString(const Json &value);
    static Json normalizeListResponse(const Json &value, const QString &label);
    // A JSON array of objects (see the reply handlers).
    static Json toMapList(const Json &value, const QString &label);

    // The plain text form of a value as the backend's client wrote it: text as is, numbers in
    // their shortest form (reals keep ".0"), true/false, null, lists "[a, b]" and maps "{k: v}".
    static QString textForm(const Json &value);
    // textForm, but null (or a missing key) gives a null QString, so absent and empty stay apart.
    static QString textOrNull(const Json &value);
    // The whole number textForm writes ("12", " 12 ", 12), else none (a real such as 12.0, a
    // number past 64 bits, true, null, a list).
    static std::optional<qint64> wholeNumber(const Json &value);
    // The whole number of int's range a text spells once trimmed (" 12 ", "-5"), else none ("",
    // "12abc", "12.0", past int).
    static std::optional<int> intFromText(const QString &text);
    // A short type name for diagnostics ("String", "int", "double", "bool", "List", "Map", "Null").
    static QString typeName(const Json &value);
};

// Error record of the live scoring console's reporter.
struct ApiError {
    QString operation;
    QString message;
    QDateTime time;
    QString toString() const;
};

// Converts a reply value to the kind a success callback takes (used on the gateway's fallback paths).
Json ensureCorrectType(const Json &value, ValueKind kind);
