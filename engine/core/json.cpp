#include "json.h"

#include <stdexcept>

namespace json_detail {
// The library's own tree builder, with a bound on nesting: a deeper value stops the parse
// before anything downstream (text forms, dumps, destructors) has to walk it.
class BoundedDomBuilder {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    BoundedDomBuilder(Json &result, bool exceptions) : m_dom(result, exceptions) {}
    bool tooDeep = false;

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &s) { return m_dom.number_float(v, s); }
    bool string(Json::string_t &v) { return m_dom.string(v); }
    bool binary(Json::binary_t &v) { return m_dom.binary(v); }
    bool key(Json::string_t &v) { return m_dom.key(v); }
    bool start_object(std::size_t n) { return enter() && m_dom.start_object(n); }
    bool end_object() { --m_depth; return m_dom.end_object(); }
    bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
    bool end_array() { --m_depth; return m_dom.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t pos, const std::string &token, const Exception &ex) {
        return m_dom.parse_error(pos, token, ex);
    }
    bool is_errored() const { return m_dom.is_errored(); }

private:
    bool enter() {
        if (++m_depth > kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    }
    Dom m_dom;
    int m_depth = 0;
};

// Parses into `out`; returns an error text, empty on success.
std::string parseBounded(const QByteArray &bytes, Json &out) {
    BoundedDomBuilder builder(out, true);
    try {
        const bool ok = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
        if (builder.tooDeep) {
            out = Json();
            return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        }
        if (!ok || builder.is_errored()) {
            out = Json();
            return "malformed JSON";
        }
        return {};
    } catch (const Json::exception &e) {
        out = Json();
        return e.what();
    }
}
} // namespace json_detail

Json parseJson(const QByteArray &bytes) {
    Json out;
    const std::string error = json_detail::parseBounded(bytes, out);
    if (!error.empty())
        throw std::runtime_error(error);
    return out;
}

std::optional<Json> tryParseJson(const QByteArray &bytes) {
    Json out;
    if (!json_detail::parseBounded(bytes, out).empty())
        return std::nullopt;
    return out;
}

QByteArray dumpJson(const Json &value, int indent) {
    const std::string s = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dumpJsonText(const Json &value, int indent) { return QString::fromUtf8(dumpJson(value, indent)); }
