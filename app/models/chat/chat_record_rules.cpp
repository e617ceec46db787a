#include "models/chat/chat_record_rules.h"

#include <limits>

#include "utils/type_util.h"

std::optional<qint64> ChatRecordRules::wholeNumber(const Json &v) {
    bool ok = false;
    const qint64 n = TypeUtil::textForm(v).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

int ChatRecordRules::strictWhole(const Json &v, const char *key) {
    if (v.is_number_integer())
        return int(v.get<qint64>());
    const auto n = v.is_string() || v.is_number_unsigned() ? wholeNumber(v) : std::nullopt;
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw RecordError(std::string("\"") + key + "\" is not a whole number");
    return int(*n);
}

std::optional<QDateTime> ChatRecordRules::parseDate(const Json &v) {
    return TypeUtil::parseDateTime(Json(TypeUtil::textOrNull(v)));
}
