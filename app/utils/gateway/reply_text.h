#pragma once
// What of a gateway reply a screen may show. Only the backend's own JSON counts: a call that was
// not delivered carries the gateway's failure text (the API address, "Receive timeout…", a status
// line followed by the whole body), and a refusal whose body was not JSON is whatever page a proxy
// or sign-in portal sent instead. Both are for the console; the screen shows its own fixed text.
#include <QString>
#include <optional>

#include "core/json.h"

struct GatewayReply;
struct FormPostReply;

namespace ReplyText {
// The value delivered when it is the backend's JSON; null when the call was not delivered or the
// reply was not JSON.
const Json &backendValue(const GatewayReply &reply);
// The backend's words: that value's "desc" (else "message"), else a refusal's; empty when it gave none.
QString backendText(const GatewayReply &reply);
// The "message" of a reply a service handed on, as text; `fallback` when there is no reply or its
// message is absent or empty.
QString messageOr(const std::optional<Json> &reply, const QString &fallback);
// A refusal carrying a "desc", which the gateway has already shown as a toast (unless the call
// turned pop-ups off): the screen need not say it again.
bool refusalShown(const GatewayReply &reply);
// A call that failed on the way with a server error (a 5xx status).
bool isServerError(const GatewayReply &reply);
// What a screen says of a call that failed on the way (not delivered): the gateway's offline
// refusal of a money write as it stands, a server error for a 5xx, a lapsed session for a 401
// (the status or the reply's "code"), else that the server could not be reached. The gateway's own text (the API address, "Exception in request") stays in the console.
QString failureText(const GatewayReply &reply);
// The same for a direct form post (FormPost) that got no usable answer: no answer at all (Qt's
// "Connection refused", a time-out) is that the server could not be reached, a 5xx a server
// problem, a 401 a lapsed session, a body that is not JSON a reply that could not be read. The raw text is the caller's to log.
QString failureText(const FormPostReply &reply);
} // namespace ReplyText
