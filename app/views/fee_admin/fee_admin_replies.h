#pragma once
// How the fee administration pages read a write or report reply: the backend did the work only
// when the reply is a map whose "success" is true; otherwise its "message" says why.
#include <QString>

#include "core/json.h"

namespace FeeAdminReplies {
bool succeeded(const Json &reply);
// The reply's "message" in text form, or `fallback` when it has none.
QString messageOr(const Json &reply, const QString &fallback);
// A refusal whose reason the gateway has shown already: the page says nothing more of it.
bool refusalShown(const Json &reply);
} // namespace FeeAdminReplies
