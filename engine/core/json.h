#pragma once
// The dynamic value type. Ordered, so stored JSON and request bodies keep their key order.
#include <QByteArray>
#include <QString>
#include <optional>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    template <typename BasicJsonType>
    static void to_json(BasicJsonType &j, const QString &s) { j = s.toStdString(); }
    template <typename BasicJsonType>
    static void from_json(const BasicJsonType &j, QString &s) {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
} // namespace nlohmann

// Parsing and printing live in one translation unit so the heavy templates are built once.
// Every text from outside (replies, stored files, fixtures) is parsed here, with a bound on
// nesting so nothing that later walks a value recursively can run out of stack.
// parseJson throws std::runtime_error on malformed or too deep input; tryParseJson returns
// nothing instead.
inline constexpr int kMaxJsonDepth = 256;
Json parseJson(const QByteArray &bytes);
std::optional<Json> tryParseJson(const QByteArray &bytes);
namespace json_detail {
// The fast reader alone (tests): true when it took the text, which then needs no other parser.
bool readFast(const QByteArray &bytes, Json &out);
} // namespace json_detail
// Compact by default; invalid UTF-8 in strings is replaced rather than throwing.
QByteArray dumpJson(const Json &value, int indent = -1);
QString dumpJsonText(const Json &value, int indent = -1);

// Convenience readers for JSON objects (no conversions: see the app's TypeUtil for loose reading).
inline QString jsonString(const Json &j) { return j.is_string() ? QString::fromStdString(j.get_ref<const std::string &>()) : QString(); }
