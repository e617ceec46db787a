/*
 * Reads service replies and caught errors for the accounting controllers. The readers of replies
 * either tolerate a wrong shape, giving false or null, or raise AccountingException, so a
 * controller can look a part up first and then insist on its form.
 */
#include "controllers/accounting/accounting_replies.h"

#include "services/accounting/accounting_exception.h"
#include "utils/http_service.h"

namespace AccountingReplies {
bool succeeded(const Json &reply) {
    if (!reply.is_object())
        return false;
    const auto it = reply.find("success");
    // The type is checked before get, so "success": 1 or "success": "true" counts as failure and
    // does not raise.
    return it != reply.end() && it->is_boolean() && it->get<bool>();
}

Json rows(const Json &value) {
    if (!value.is_array())
        throw AccountingException(QStringLiteral("Invalid response format"));
    // An empty list passes; one item that is no map rejects the whole list.
    for (const Json &row : value)
        if (!row.is_object())
            throw AccountingException(QStringLiteral("Invalid response format"));
    return value;
}

Json map(const Json &value) {
    if (!value.is_object())
        throw AccountingException(QStringLiteral("Invalid response format"));
    return value;
}

const Json &at(const Json &object, const char *key) {
    // One lasting null lets a missing key be answered by reference. A found value is a reference
    // into object, so the caller must keep object alive while using it.
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

QString errorText(const std::exception &error) { return QString::fromStdString(error.what()); }

bool outcomeUnknown(const std::exception &error) {
    // The pointer cast gives null for other exception types, which then answer false.
    const auto *failure = dynamic_cast<const AccountingException *>(&error);
    return failure && failure->outcomeUnknown();
}

QString reasonOf(const std::exception &error) {
    const auto *failure = dynamic_cast<const AccountingException *>(&error);
    return failure ? failure->reason() : QString();
}

// Recognised by its exact text, so reason must be kept unaltered.
bool WriteAnswer::offline() const { return reason == QLatin1String(HttpService::kOfflineFinancialText); }

bool reasonShown(const std::exception &error) {
    const auto *failure = dynamic_cast<const AccountingException *>(&error);
    return failure && failure->reasonShown();
}
} // namespace AccountingReplies
