#pragma once
// How the accounting controllers read the service's replies: a reply succeeds only when its
// "success" is the truth value true; rows are a list whose every item is a map (else an error,
// so a field is never filled from half a list); a map key must hold a map.
#include <QString>

#include "core/json.h"

namespace AccountingReplies {
bool succeeded(const Json &reply);
// The rows of a list of maps; raises AccountingException("Invalid response format") otherwise.
Json rows(const Json &value);
// A copy of a map; raises AccountingException("Invalid response format") otherwise.
Json map(const Json &value);
// The value under key, null when absent (or when `object` is not a map).
const Json &at(const Json &object, const char *key);
// The text of an error caught by a controller.
QString errorText(const std::exception &error);
} // namespace AccountingReplies
