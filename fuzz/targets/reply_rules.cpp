// The reply rules: any status, content type, body and call shape gives one clear verdict.
// Input: byte 0 picks the status, 1 the content type, 2 the action, 3 the value kind and
// mapping key; the rest is the body.
#include "fuzz_target.h"
#include "utils/http_service.h"

QUORVALE_FUZZ_TARGET(reply_rules) {
    fuzz_support::prepare();
    if (size < 4)
        return 0;
    static const int statuses[] = {200, 200, 200, 200, 401, 404, 201, 204, 302};
    static const char *const types[] = {"application/json", "text/html; charset=utf-8", "", "application/problem+json"};
    static const char *const paths[] = {"getThing", "loginUserV2", "pos_createTransaction", "getAllLearners", "saveThing"};
    const int status = statuses[data[0] % std::size(statuses)];
    const QByteArray type = types[data[1] % std::size(types)];
    const QString path = QString::fromLatin1(paths[data[2] % std::size(paths)]);
    CallOptions o;
    o.kind = ValueKind(data[3] % 7);
    o.succeededMappingKey = (data[3] & 0x80) ? QString() : QStringLiteral("data");
    o.shouldShowPopup = (data[3] & 0x40) == 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    const ReplyVerdict v = HttpService::judgeReply(status, body, type, path, o);
    if (v.kind == GatewayReply::Kind::Failed)
        fuzzCheck(!v.error.isEmpty(), body);
    else
        fuzzCheck(v.malformed.isEmpty() && v.error.isEmpty(), body);
    // Only the server-down notice is shown when the caller asked for no popup.
    fuzzCheck(o.shouldShowPopup || v.toast == ReplyVerdict::Toast::None || v.trackText == "Database connection error", body);
    fuzzCheck(status == 200 || v.kind == GatewayReply::Kind::Failed, body);
    return 0;
}
