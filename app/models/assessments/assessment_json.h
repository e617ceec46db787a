#pragma once
// The lenient value rules of the assessment records: a key that is missing and a key that is
// null are alike; numbers may come as text. Each reader gives none for an unreadable value.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

namespace AssessmentJson {
// The whole number written in the value's text form ("12", " 12 ", 12); 12.0, "12.5", "abc" and
// "" give none.
std::optional<int> whole(const Json &object, const char *key);
std::optional<int> wholeValue(const Json &value);
// The value's text form read as a real ("4", "4.5", "1e1"); none when unreadable or not finite.
std::optional<double> real(const Json &object, const char *key);
std::optional<double> realValue(const Json &value);
// A text as it is; a number or truth value as it prints; a null QString for none.
QString text(const Json &object, const char *key);
// true/false itself; a number unless it is 0; else the text form, in lower case and not trimmed,
// exactly "1", "true" or "yes". Missing is false.
bool flag(const Json &object, const char *key);
// An ISO 8601 date or date-time text (T or a blank between date and time, optional zone).
std::optional<QDateTime> dateTime(const Json &object, const char *key);
// The value of `key`, else of `fallback` when `key` is missing or null.
const Json &valueOr(const Json &object, const char *key, const char *fallback);

// Writers: none as null.
Json of(const std::optional<int> &v);
Json of(const std::optional<double> &v);
Json of(const QString &v);
// ISO 8601 with milliseconds (Z for UTC), null for none.
Json of(const std::optional<QDateTime> &v);
} // namespace AssessmentJson
