#include "services/fees/fees_wire.h"

#include "core/console.h"
#include "services/fees/fees_exception.h"
#include "utils/formatters.h"
#include "utils/gateway/reply_text.h"
#include "utils/off_thread_reader.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace fees_wire_detail {
// A write the backend refused in its own JSON: its reason ("desc", else "message"), else the
// operation's failure message. Empty for a read, or a reply that was not the backend's JSON.
QString refusalOf(const FeesWire::Operation &op, const GatewayReply &reply) {
    if (!op.write || reply.kind != GatewayReply::Kind::Refused || reply.refusedReply.is_null())
        return QString();
    const QString said = ReplyText::backendText(reply).trimmed();
    return said.isEmpty() ? QString::fromLatin1(op.failure) : said;
}

// Why a call failed, for the screen's own lead ("Error loading data: "): the server could not be
// reached, had a problem or sent what is not JSON, or the backend turned the request down (with
// its reason). Empty when the operation's message says it ("Invalid response format").
QString causeOf(const GatewayReply &reply) {
    using K = GatewayReply::Kind;
    if (reply.kind == K::Failed)
        return ReplyText::failureText(reply);
    if (reply.kind != K::Refused)
        return QString();
    if (reply.refusedReply.is_null()) // a body that was not JSON: a proxy's page or the server's own output
        return QStringLiteral("the server's reply could not be read");
    const QString said = ReplyText::backendText(reply).trimmed();
    return said.isEmpty() ? QStringLiteral("the request was refused") : said;
}

// A list with the items sent again under an earlier one's id left out, and how many were.
struct Kept {
    Json list;
    qsizetype dropped = 0;
};
std::shared_ptr<Kept> keepFirst(Json list, const char *idKey) {
    auto kept = std::make_shared<Kept>();
    kept->dropped = ServiceHelpers::dropRepeatedMaps(list, idKey);
    kept->list = std::move(list);
    return kept;
}
// A long list is moved to the worker and looked over there, and handed back shared, so that the
// window's thread neither copies nor walks it. Not a coroutine: its parameter would be copied.
QCoro::Task<std::shared_ptr<Kept>> keptOnce(Json list, const char *idKey) {
    return OffThreadReader::read(std::move(list), [idKey](Json &&l) { return keepFirst(std::move(l), idKey); });
}
// What kind of value a reply is, for a debug line.
QString kindOf(const Json &v) {
    if (v.is_array())
        return QStringLiteral("list");
    if (v.is_object())
        return QStringLiteral("map");
    if (v.is_string())
        return QStringLiteral("text");
    if (v.is_boolean())
        return QStringLiteral("truth value");
    return v.is_number() ? QStringLiteral("number") : QStringLiteral("none");
}

// Writes a value's JSON text into `out` until it holds `budget` characters: each level opened
// takes one, so a list nested thousands deep stops early too.
void previewInto(const Json &v, QString &out, qsizetype budget) {
    if (out.size() >= budget)
        return;
    if (v.is_string()) {
        // No more of a long text than the line can show is decoded (a letter is at most 4 bytes).
        const auto &text = v.get_ref<const std::string &>();
        const qsizetype bytes = std::min(qsizetype(text.size()), budget * 4);
        out += dumpJsonText(Json(Formatters::leftWhole(QString::fromUtf8(text.data(), bytes), budget)));
        return;
    }
    if (!v.is_structured()) {
        out += dumpJsonText(v);
        return;
    }
    out += QLatin1Char(v.is_array() ? '[' : '{');
    bool first = true;
    for (auto it = v.begin(); it != v.end() && out.size() < budget; ++it) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        if (v.is_object())
            out += dumpJsonText(Json(it.key())) + QLatin1Char(':');
        previewInto(*it, out, budget);
    }
    out += QLatin1Char(v.is_array() ? ']' : '}');
}
} // namespace fees_wire_detail

namespace FeesWire {
QString selectedSid() {
    const auto &hook = HttpService::instance().hooks().schoolId;
    const QString sid = hook ? hook() : QString();
    return sid.isNull() ? QStringLiteral("") : sid;
}

Json schoolFields(bool withSchoolId) {
    const QString sid = selectedSid();
    Json out = Json::object();
    out["SID"] = sid;
    if (withSchoolId)
        out["school_id"] = TypeUtil::toInt(Json(sid));
    return out;
}

void overlay(Json &request, const Json &map) {
    if (!map.is_object())
        return;
    for (auto it = map.begin(); it != map.end(); ++it)
        request[it.key()] = it.value();
}

std::variant<Json, QString> outcome(const Operation &op, GatewayReply &reply) {
    const QString invalid = QStringLiteral("Invalid response format");
    const QString failure = QString::fromLatin1(op.failure);
    using K = GatewayReply::Kind;
    if (reply.kind == K::Failed || reply.kind == K::Queued)
        return failure;
    if (reply.kind == K::Refused && !op.write && op.shape == Shape::List)
        return failure;
    // A map that held no data ({"error": ...} at status 200) is no answer: its stand-in would list
    // none. (A map read takes the stand-in for what it is: an invalid reply.)
    if (!op.write && op.shape == Shape::List && reply.kind == K::Unconfirmed && reply.valueMissing)
        return failure;
    const Json &value = reply.value;
    // A text body stands in for a refusal as {"success": false, "message": body}; a write does
    // not take it (or any refusal) for its result, and a read does not take it for its map.
    const bool textBody = reply.kind == K::Refused && reply.refusedReply.is_null();
    if (op.write && textBody)
        return failure;
    switch (op.shape) {
    case Shape::List:
        if (!value.is_array())
            return invalid;
        return std::move(reply.value);
    case Shape::Map:
        if (value.is_object() && !textBody)
            return std::move(reply.value);
        // A write the backend confirmed is done, with or without a map: reported as failed, the
        // user would make it a second time (a second category, credit or run of invoices).
        if (op.write && reply.kind == K::Confirmed)
            return Json::object();
        return invalid;
    case Shape::Done:
        if (reply.kind == K::Confirmed)
            return value.is_object() ? std::move(reply.value) : Json(Json::object());
        return invalid;
    case Shape::PdfUrl: {
        if (!value.is_object())
            return invalid;
        const Json &url = TypeUtil::field(value, "pdf_url");
        if (url.is_null())
            return QStringLiteral("PDF URL not found in response");
        return Json(TypeUtil::textForm(url));
    }
    }
    return invalid;
}

Json wholeOutcome(const char *failure, const GatewayReply &reply) {
    using K = GatewayReply::Kind;
    if (reply.kind == K::Failed || reply.kind == K::Queued)
        return Json{{"success", false}, {"message", failure}};
    // A body that was not JSON stands in as {"success": false, "message": body}: a proxy's page or
    // the server's own error output, not the backend's words.
    if (reply.kind == K::Refused && reply.refusedReply.is_null())
        return Json{{"success", false}, {"message", failure}};
    // The backend's own refusal: the gateway hands on an empty map, which would drop its reason.
    // The reason is the message unless the gateway has shown it already ("refusal_shown"), so
    // that the screen neither loses it nor says it a second time.
    if (reply.kind == K::Refused) {
        Json out{{"success", false}};
        if (ReplyText::refusalShown(reply)) {
            out["refusal_shown"] = true;
        } else {
            const QString said = ReplyText::backendText(reply).trimmed();
            out["message"] = said.isEmpty() ? QString::fromLatin1(failure) : said;
        }
        return out;
    }
    if (reply.value.is_object())
        return reply.value;
    return Json{{"success", false}, {"message", "Invalid response format"}};
}

// One list, map or text operation: sends the request and returns the data, or raises.
QCoro::Task<Json> run(Operation op, Json params) {
    CallOptions o;
    o.kind = ValueKind::Any;
    o.method = HttpMethod::Post;
    if (op.longJob)
        o.receiveTimeoutMs = HttpService::instance().options().longJobReceiveTimeoutMs;
    const QString action = QString::fromLatin1(op.action);
    if (op.traced)
        debug(action + QStringLiteral(": request ") + preview(params));
    GatewayReply reply = co_await HttpService::instance().send(std::move(params), action, o);
    if (op.traced && reply.kind == GatewayReply::Kind::Failed)
        debug(action + QStringLiteral(": failed: ") + reply.error);
    else if (op.traced)
        debug(action + QStringLiteral(": reply (") + fees_wire_detail::kindOf(reply.value) + QStringLiteral(") ") +
              preview(reply.value));
    auto result = outcome(op, reply);
    if (auto *message = std::get_if<QString>(&result)) {
        const FeesException error(*message, reply.outcomeUnknown, fees_wire_detail::refusalOf(op, reply),
                                  fees_wire_detail::causeOf(reply), ReplyText::refusalShown(reply));
        debug(QString::fromLatin1(op.debugPrefix) + error.text());
        throw error;
    }
    if (op.traced) {
        const Json &value = std::get<Json>(result);
        debug(action + QStringLiteral(": ") + QString::number(value.is_structured() ? value.size() : 1) +
              (value.is_array() ? QStringLiteral(" items returned") : QStringLiteral(" entries returned")));
    }
    if (op.shape != Shape::List || !op.idKey)
        co_return std::move(std::get<Json>(result));
    std::shared_ptr<fees_wire_detail::Kept> kept = co_await fees_wire_detail::keptOnce(std::move(std::get<Json>(result)), op.idKey);
    if (kept->dropped > 0)
        debug(QString::fromLatin1(op.action) + QStringLiteral(": ") + QString::number(kept->dropped) +
              QStringLiteral(" items sent twice left out"));
    co_return std::move(kept->list);
}

QString preview(const Json &value, qsizetype budget) {
    QString out;
    fees_wire_detail::previewInto(value, out, budget);
    return out.size() > budget ? Formatters::leftWhole(out, budget) + QStringLiteral("…") : out;
}

void debug(const QString &text) { Console::debugLine(text); }
} // namespace FeesWire
