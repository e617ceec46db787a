// The loose value conversions on any value (a JSON value, or the bytes as one text).
#include "core/json.h"
#include "fuzz_target.h"
#include "utils/type_util.h"

QUORVALE_FUZZ_TARGET(value_conversions) {
    fuzz_support::prepare();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Json value = tryParseJson(bytes).value_or(Json(QString::fromUtf8(bytes)));
    const Json items[] = {value, TypeUtil::field(value, {"id", "ID"}), value.is_array() && !value.empty() ? value[0] : Json()};
    for (const Json &v : items) {
        TypeUtil::toInt(v);
        TypeUtil::parseInt(v);
        TypeUtil::parseIntSafe(v);
        TypeUtil::toDouble(v);
        TypeUtil::parseDouble(v);
        TypeUtil::toBool(v);
        TypeUtil::parseBool(v);
        TypeUtil::parseDateTime(v);
        TypeUtil::toStr(v, QStringLiteral("-"));
        TypeUtil::convertToString(v);
        TypeUtil::textForm(v);
        TypeUtil::textOrNull(v);
        TypeUtil::typeName(v);
        TypeUtil::normalizeListResponse(v, QStringLiteral("fuzz"));
        TypeUtil::toMapList(v, QStringLiteral("fuzz"));
        for (ValueKind kind : {ValueKind::Bool, ValueKind::Int, ValueKind::MapList, ValueKind::StringList,
                               ValueKind::AnyList, ValueKind::Map, ValueKind::Any}) {
            // The converted value already has the kind, so converting it again changes nothing.
            const Json once = ensureCorrectType(v, kind);
            fuzzCheck(ensureCorrectType(once, kind) == once, dumpJson(v));
        }
    }
    return 0;
}
