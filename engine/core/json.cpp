#include "json.h"

#include <memory>
#include <simdjson.h>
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

// The library's own parser, with the bound: what every text goes through when the fast reader
// below does not take it, so errors and their texts are always this parser's.
std::string parseWithLibrary(const QByteArray &bytes, Json &out) {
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

// The fast reader: a validating SIMD parser, its tree then copied into a Json. It takes only
// documents it reads without any complaint (well formed, valid UTF-8, numbers in range) and no
// deeper than the bound; everything else goes to the library's parser, which then decides.
// The copy gives what the library would: integers without a sign are unsigned, negative ones
// signed, a key met twice keeps its first place and its last value.
class FastReader {
public:
    static bool read(const QByteArray &bytes, Json &out) {
        // A parser keeps memory of about ten times the largest text it has read: one is kept per
        // thread for replies of ordinary size, a larger text gets one of its own.
        constexpr qsizetype kKeptParserBytes = 4 * 1024 * 1024;
        if (bytes.size() > kKeptParserBytes) {
            simdjson::dom::parser own(simdjson::SIMDJSON_MAXSIZE_BYTES);
            return read(own, bytes, out);
        }
        thread_local simdjson::dom::parser kept(simdjson::SIMDJSON_MAXSIZE_BYTES);
        return read(kept, bytes, out);
    }

private:
    static bool read(simdjson::dom::parser &parser, const QByteArray &bytes, Json &out) {
        simdjson::dom::element root;
        // The text is copied into the parser's padded buffer (it reads past the end in blocks).
        if (parser.parse(bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
            return false;
        Json value;
        if (!copy(root, value, 0))
            return false;
        out = std::move(value);
        return true;
    }

    static bool copy(simdjson::dom::element e, Json &out, int depth) {
        using Type = simdjson::dom::element_type;
        switch (e.type()) {
        case Type::ARRAY: {
            if (depth >= kMaxJsonDepth)
                return false;
            const simdjson::dom::array a = e.get_array().value_unsafe();
            out = Json::array();
            Json::array_t &items = out.get_ref<Json::array_t &>();
            items.reserve(a.size());
            for (simdjson::dom::element item : a) {
                items.emplace_back();
                if (!copy(item, items.back(), depth + 1))
                    return false;
            }
            return true;
        }
        case Type::OBJECT: {
            if (depth >= kMaxJsonDepth)
                return false;
            const simdjson::dom::object o = e.get_object().value_unsafe();
            out = Json::object();
            Json::object_t &members = out.get_ref<Json::object_t &>();
            members.reserve(o.size());
            for (const simdjson::dom::key_value_pair field : o) {
                // ordered_map's emplace finds a key held already: its value is replaced.
                auto placed = members.emplace(std::string(field.key), Json());
                if (!copy(field.value, placed.first->second, depth + 1))
                    return false;
            }
            return true;
        }
        case Type::STRING:
            out = std::string(e.get_string().value_unsafe());
            return true;
        case Type::INT64: {
            const int64_t v = e.get_int64().value_unsafe();
            if (v < 0)
                out = Json::number_integer_t(v);
            else
                out = Json::number_unsigned_t(v);
            return true;
        }
        case Type::UINT64:
            out = Json::number_unsigned_t(e.get_uint64().value_unsafe());
            return true;
        case Type::DOUBLE:
            out = Json::number_float_t(e.get_double().value_unsafe());
            return true;
        case Type::BOOL:
            out = e.get_bool().value_unsafe();
            return true;
        case Type::NULL_VALUE:
            out = nullptr;
            return true;
        }
        return false;
    }
};

bool readFast(const QByteArray &bytes, Json &out) { return FastReader::read(bytes, out); }

// Parses into `out`; returns an error text, empty on success.
std::string parseBounded(const QByteArray &bytes, Json &out) {
    if (FastReader::read(bytes, out))
        return {};
    return parseWithLibrary(bytes, out);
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
