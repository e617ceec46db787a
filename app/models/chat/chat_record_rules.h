#pragma once
// Reading rules the chat records share, as field readers for record tables (the general rules
// live in models/record_fields.h):
//   whole               64-bit ids: the whole number of the value's text, else left as it is
//   strictInt           a JSON whole number or a text holding one, else the record fails;
//                       with FieldOptions{.absent = ""} a missing value fails too
//   looseDate           "yyyy-MM-dd HH:mm:ss" or ISO-8601; anything else leaves it unset
//   strictDate          as looseDate, but a value that does not parse (the empty text too) fails
//                       the record; a missing one leaves it unset
//   strictOptionalDate  as strictDate, for a time that may be missing
// and `written` writes a member back by the general rules; `writtenTime` writes a time as the
// general rules do ("yyyy-MM-ddTHH:mm:ss.zzz", "Z" after a UTC time), put together directly.
#include <QDateTime>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"

namespace ChatRecordRules {
std::optional<qint64> wholeNumber(const Json &v);
int strictWhole(const Json &v, const char *key); // throws RecordError
std::optional<QDateTime> parseDate(const Json &v);
// The general writer's text of a time, without the locale's formatting, which was most of writing
// a room's messages to its cache; a year it has no four digits for goes to the general writer.
Json writeTime(const QDateTime &v);

template <class T, qint64 T::*M>
void whole(const Json &v, T &r) {
    if (const auto n = wholeNumber(v))
        r.*M = *n;
}

template <class T, int T::*M>
void strictInt(const Json &v, T &r) {
    r.*M = strictWhole(v, "id");
}

template <class T, std::optional<int> T::*M>
void strictOptionalInt(const Json &v, T &r) {
    r.*M = strictWhole(v, "id");
}

template <class T, QDateTime T::*M>
void looseDate(const Json &v, T &r) {
    r.*M = parseDate(v).value_or(QDateTime());
}

template <class T, std::optional<QDateTime> T::*M>
void looseOptionalDate(const Json &v, T &r) {
    r.*M = parseDate(v);
}

// The time a present value gives; throws RecordError when it gives none.
QDateTime strictTime(const Json &v);

template <class T, QDateTime T::*M>
void strictDate(const Json &v, T &r) {
    r.*M = strictTime(v);
}

template <class T, std::optional<QDateTime> T::*M>
void strictOptionalDate(const Json &v, T &r) {
    r.*M = strictTime(v);
}

template <class T, QDateTime T::*M>
Json writtenTime(const T &r) {
    return writeTime(r.*M);
}

template <class T, class V, V T::*M>
Json written(const T &r) {
    return record_rules::write(r.*M, As::Text);
}
} // namespace ChatRecordRules
