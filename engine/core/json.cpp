#include "json.h"

#include <stdexcept>

Json parseJson(const QByteArray &bytes) {
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception &e) {
        throw std::runtime_error(e.what());
    }
}

std::optional<Json> tryParseJson(const QByteArray &bytes) {
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

QByteArray dumpJson(const Json &value, int indent) {
    const std::string s = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dumpJsonText(const Json &value, int indent) { return QString::fromUtf8(dumpJson(value, indent)); }
