#pragma once
// What the fee services share: the selected school's fields, the caller's map laid over a
// request, the reply rules of the awaitable operations and the fee code's debug lines.
#include <QString>
#include <qcoro/qcorotask.h>
#include <variant>

#include "core/json.h"
#include "utils/http_service.h"

namespace FeesWire {
// The selected school's id text ("" when none is selected), read at each call.
QString selectedSid();
// {"SID": id text} and, when asked, "school_id": the id as an integer (the whole number the text spells, else 0).
Json schoolFields(bool withSchoolId);
// Every entry of `map` after the request's own, a repeated key replacing its value in place.
void overlay(Json &request, const Json &map);

// What an awaitable operation expects under "data".
// Map: a read fails without a map; a write confirmed without one gives an empty map (a confirmed
// request reported as failed would be sent a second time).
// Done: a write whose reply the caller does not read; confirmed is done, with or without a map.
enum class Shape { List, Map, PdfUrl, Done };
struct Operation {
    const char *action;
    const char *failure;     // the fixed failure message
    const char *debugPrefix; // written before the exception in debug lines
    Shape shape;
    bool write;              // a refusal, a text body or a queued answer never counts as done
    bool longJob = false;    // answered only when done, minutes later: the long reply limit
    const char *idKey = nullptr; // List: the items' id; one sent again with an earlier one's id is left out
    // Writes debug lines of the request map, the reply with its kind, the number of items
    // returned and the gateway's failure text (the operations a finance office's runs hinge on).
    bool traced = false;
};
// The result of a reply for the operation, or the message its exception carries. A refused list
// read is its failure, never an empty list: the screens would show it as "none". A result is the
// reply's value moved out (a list as sent: run() leaves out the items sent twice).
std::variant<Json, QString> outcome(const Operation &op, GatewayReply &reply);
// Sends the request as a POST and returns the data the operation expects, or raises
// FeesException with the operation's message (written as a debug line with its prefix first),
// marked when the backend may have acted on it all the same (GatewayReply::outcomeUnknown).
QCoro::Task<Json> run(Operation op, Json params);
// The whole-reply operations: the reply map, or {"success": false, "message": ...}; a refusal
// whose reason the gateway has shown carries "refusal_shown" true in place of the message.
Json wholeOutcome(const char *failure, const GatewayReply &reply);

// A diagnostic line of the fee code (debug builds only).
void debug(const QString &text);
// A value's JSON text for a debug line, cut near `budget` characters without writing out the
// rest (a reply may hold a hundred thousand rows or a megabyte text).
QString preview(const Json &value, qsizetype budget = 300);
} // namespace FeesWire
