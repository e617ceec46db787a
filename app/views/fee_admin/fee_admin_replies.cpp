/*
 * Turns loosely typed backend JSON into a yes or no, a message or display text, with a dash where
 * no figure can be read.
 */
#include "views/fee_admin/fee_admin_replies.h"

#include "utils/type_util.h"

namespace FeeAdminReplies {
// Anything but an object counts as not done before a field is looked up.
bool succeeded(const Json &reply) { return reply.is_object() && TypeUtil::field(reply, "success") == Json(true); }

QString messageOr(const Json &reply, const QString &fallback) {
    const Json &message = TypeUtil::field(reply, "message");
    return message.is_null() ? fallback : TypeUtil::textForm(message);
}

bool refusalShown(const Json &reply) { return reply.is_object() && TypeUtil::field(reply, "refusal_shown") == Json(true); }

QString amountText(const Json &value, const MoneyFormat &format) {
    const std::optional<Money> amount = Money::shown(value);
    return amount ? format.format(*amount) : QStringLiteral("—");
}

// Null gives "0.0%" and "12.5" gives "12.5%".
QString percentText(const Json &value) {
    const std::optional<double> figure = value.is_null() ? std::optional<double>(0) : TypeUtil::parseDouble(value);
    return figure ? QString::number(*figure, 'f', 1) + QLatin1Char('%') : QStringLiteral("—");
}
} // namespace FeeAdminReplies
