#include "utils/gateway/reply_text.h"

#include "utils/gateway/form_post.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace reply_text_detail {
QString serverProblem() { return QStringLiteral("The server had a problem. Please try again later."); }
QString unreachable() { return QStringLiteral("Could not reach the server. Please check your connection and try again."); }
QString sessionExpired() { return QStringLiteral("Your session expired. Please sign in again."); }

const Json &none() {
    static const Json null;
    return null;
}
} // namespace reply_text_detail

const Json &ReplyText::backendValue(const GatewayReply &reply) {
    // A refusal read from JSON keeps the whole reply; one that was not JSON has none.
    if (!reply.delivered() || (reply.refused() && reply.refusedReply.is_null()))
        return reply_text_detail::none();
    return reply.value;
}

QString ReplyText::backendText(const GatewayReply &reply) {
    const Json &text = TypeUtil::field(backendValue(reply), {"desc", "message"});
    if (!text.is_null())
        return TypeUtil::textForm(text);
    return reply.refused() ? reply.refusal : QString();
}

QString ReplyText::messageOr(const std::optional<Json> &reply, const QString &fallback) {
    if (!reply)
        return fallback;
    const Json &m = TypeUtil::field(*reply, "message");
    const QString text = m.is_null() ? QString() : TypeUtil::toStr(m, QString());
    return text.isEmpty() ? fallback : text;
}

bool ReplyText::refusalShown(const GatewayReply &reply) {
    if (!reply.refused())
        return false;
    const Json &desc = TypeUtil::field(reply.refusedReply, "desc");
    return !desc.is_null() && !TypeUtil::textForm(desc).trimmed().isEmpty();
}

bool ReplyText::isServerError(const GatewayReply &reply) {
    return reply.status >= 500 || reply.error.contains(QLatin1String("Bad response: status 5"));
}

QString ReplyText::failureText(const GatewayReply &reply) {
    // The gateway's refusal of a money write while offline is in the user's words already.
    if (reply.error == QLatin1String(HttpService::kOfflineFinancialText))
        return reply.error;
    if (isServerError(reply))
        return reply_text_detail::serverProblem();
    // The server was reached and did not take the session (a 401 status, or its "code" 401): a
    // better connection would not help, signing in again does.
    if (reply.status == 401 || (reply.status == 200 && reply.error.startsWith(QLatin1String("Unauthorized: "))))
        return reply_text_detail::sessionExpired();
    return reply_text_detail::unreachable();
}

QString ReplyText::failureText(const FormPostReply &reply) {
    if (!reply.answered())
        return reply_text_detail::unreachable();
    if (reply.status >= 500)
        return reply_text_detail::serverProblem();
    if (reply.status == 401)
        return reply_text_detail::sessionExpired();
    return QStringLiteral("The server's reply could not be read. Please try again.");
}
