#pragma once
// How the fee administration pages read a write or report reply: the backend did the work only
// when the reply is a map whose "success" is true; otherwise its "message" says why.
#include <QString>

#include "core/json.h"
#include "utils/money/money_format.h"

namespace FeeAdminReplies {
bool succeeded(const Json &reply);
// The reply's "message" in text form, or `fallback` when it has none.
QString messageOr(const Json &reply, const QString &fallback);
// A refusal whose reason the gateway has shown already: the page says nothing more of it.
bool refusalShown(const Json &reply);
// A report's figures, which the backend sends as numbers or as their text ("5400.00", "12.5"):
// an amount in `format` and a percentage with one decimal and "%". Absent is 0; a value that
// holds no figure ("TBC", a truth value, a list) or an amount too large to hold is a dash, never
// a 0 that would pass for a real figure.
QString amountText(const Json &value, const MoneyFormat &format);
QString percentText(const Json &value);
} // namespace FeeAdminReplies
