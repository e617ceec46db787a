#include "json.h"
#include "json_items.h"

#include <memory>
#include <simdjson.h>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace json_detail {
// Finds the place of each member of an object being filled. A key met again keeps its first
// place and takes the last value, as the library reads it. The object's own lookup walks every
// member, so filling an object through it takes time growing with the square of its size (a reply
// of 100 000 keys held the reader for minutes); past a few members the keys are found through an
// index instead.
class MemberSlots {
public:
    Json &slot(Json::object_t &members, std::string &&key) {
        constexpr size_t kWalked = 32;
        if (m_index.empty()) {
            for (auto &member : members)
                if (member.first == key)
                    return member.second;
            if (members.size() + 1 < kWalked) {
                members.emplace_back(std::move(key), Json());
                return members.back().second;
            }
            m_index.reserve(2 * kWalked);
            for (size_t i = 0; i < members.size(); ++i)
                m_index.emplace((members.begin() + std::ptrdiff_t(i))->first, i);
        }
        const auto [it, added] = m_index.try_emplace(key, members.size());
        if (!added)
            return (members.begin() + std::ptrdiff_t(it->second))->second;
        members.emplace_back(std::move(key), Json());
        return members.back().second;
    }

private:
    std::unordered_map<std::string, size_t> m_index;
};

// A tree builder for the library's parser, as the library's own builds the tree, with a bound on
// nesting (a deeper value stops the parse before anything downstream — text forms, dumps,
// destructors — has to walk it) and objects filled through MemberSlots.
class BoundedDomBuilder {
public:
    explicit BoundedDomBuilder(Json &result) : m_root(result) {}
    bool tooDeep = false;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(Json::number_integer_t v) { return put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &) { return put(v); }
    bool string(Json::string_t &v) { return put(Json(v)); } // the reader's own buffer: copied
    bool binary(Json::binary_t &v) { return put(Json(std::move(v))); }
    bool key(Json::string_t &v) {
        m_open.back().key = v;
        return true;
    }
    bool start_object(std::size_t) { return enter(Json::object()); }
    bool end_object() { return leave(); }
    bool start_array(std::size_t) { return enter(Json::array()); }
    bool end_array() { return leave(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &ex) {
        m_errored = true;
        throw ex;
    }
    bool is_errored() const { return m_errored; }

private:
    struct Open {
        Json *value;
        std::string key; // of the member that comes next, in an object
        MemberSlots places;
    };
    Json &place(Json &&v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            return m_root;
        }
        Open &o = m_open.back();
        if (o.value->is_array()) {
            Json::array_t &items = o.value->get_ref<Json::array_t &>();
            items.push_back(std::move(v));
            return items.back();
        }
        Json &slot = o.places.slot(o.value->get_ref<Json::object_t &>(), std::move(o.key));
        slot = std::move(v);
        return slot;
    }
    bool put(Json &&v) {
        place(std::move(v));
        return true;
    }
    bool enter(Json &&container) {
        if (int(m_open.size()) >= kMaxJsonDepth) {
            tooDeep = true;
            return false;
        }
        // A container's place never moves while it is open: only the innermost one grows.
        Json &value = place(std::move(container));
        m_open.push_back(Open{&value, {}, {}});
        return true;
    }
    bool leave() {
        m_open.pop_back();
        return true;
    }
    Json &m_root;
    std::vector<Open> m_open;
    bool m_errored = false;
};

// The library's own parser, with the bound: what every text goes through when the fast reader
// below does not take it, so errors and their texts are always this parser's.
std::string parseWithLibrary(const QByteArray &bytes, Json &out) {
    BoundedDomBuilder builder(out);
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
        return withParser(bytes, [&bytes, &out](simdjson::dom::parser &parser) { return read(parser, bytes, out); });
    }

    // As read, with the list under `key` of a map kept apart (see parseJsonApart).
    static bool readApart(const QByteArray &bytes, std::string_view key, Json &out, std::shared_ptr<const JsonItems> &apart) {
        return withParser(bytes, [&](simdjson::dom::parser &parser) { return readApart(parser, bytes, key, out, apart); });
    }

    // Puts the value into `into`, reusing the room its texts, lists and maps already have where
    // the kinds agree; `into` then holds what copy() would make. The value is known to be
    // within the nesting bound.
    static void assign(simdjson::dom::element e, Json &into) {
        using Type = simdjson::dom::element_type;
        switch (e.type()) {
        case Type::ARRAY: {
            const simdjson::dom::array a = e.get_array().value_unsafe();
            if (!into.is_array())
                into = Json::array();
            Json::array_t &items = into.get_ref<Json::array_t &>();
            size_t i = 0;
            for (simdjson::dom::element item : a) {
                if (i == items.size())
                    items.emplace_back();
                assign(item, items[i++]);
            }
            items.resize(i);
            return;
        }
        case Type::OBJECT: {
            const simdjson::dom::object o = e.get_object().value_unsafe();
            if (!into.is_object())
                into = Json::object();
            Json::object_t &members = into.get_ref<Json::object_t &>();
            // While the keys come as the value held had them, each member is reused in place
            // (held keys are distinct, so none of these repeats an earlier key of this map). From
            // the first key that differs, the rest is placed as copy() places it.
            size_t same = 0;
            bool inPlace = true;
            MemberSlots places;
            for (const simdjson::dom::key_value_pair field : o) {
                if (inPlace && same < members.size() && (members.begin() + std::ptrdiff_t(same))->first == field.key) {
                    assign(field.value, (members.begin() + std::ptrdiff_t(same))->second);
                    ++same;
                    continue;
                }
                if (inPlace) {
                    inPlace = false;
                    members.erase(members.begin() + std::ptrdiff_t(same), members.end());
                }
                assign(field.value, places.slot(members, std::string(field.key)));
            }
            if (inPlace)
                members.erase(members.begin() + std::ptrdiff_t(same), members.end());
            return;
        }
        case Type::STRING: {
            const std::string_view text = e.get_string().value_unsafe();
            if (into.is_string())
                into.get_ref<std::string &>().assign(text);
            else
                into = std::string(text);
            return;
        }
        default:
            copy(e, into, 0); // numbers, truth values and null hold no room of their own
            return;
        }
    }

private:
    // A parser keeps memory of about ten times the largest text it has read: one is kept per
    // thread for replies of ordinary size, a larger text gets one of its own.
    template <class Use>
    static bool withParser(const QByteArray &bytes, Use use) {
        constexpr qsizetype kKeptParserBytes = 4 * 1024 * 1024;
        if (bytes.size() > kKeptParserBytes) {
            simdjson::dom::parser own(simdjson::SIMDJSON_MAXSIZE_BYTES);
            return use(own);
        }
        return use(keptParser());
    }
    static simdjson::dom::parser &keptParser() {
        thread_local simdjson::dom::parser kept(simdjson::SIMDJSON_MAXSIZE_BYTES);
        return kept;
    }

    static bool readApart(simdjson::dom::parser &parser, const QByteArray &bytes, std::string_view key, Json &out,
                          std::shared_ptr<const JsonItems> &apart);
    static bool withinDepth(simdjson::dom::element e, int depth);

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
            MemberSlots places;
            for (const simdjson::dom::key_value_pair field : o)
                if (!copy(field.value, places.slot(members, std::string(field.key)), depth + 1))
                    return false;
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
} // namespace json_detail

struct JsonItems::Document {
    simdjson::dom::document text; // owns what `list` points into
    simdjson::dom::array list;
};

JsonItems::JsonItems(std::shared_ptr<const Document> document) : m_document(std::move(document)) {}

std::size_t JsonItems::size() const { return m_document->list.size(); }

void JsonItems::forEach(const std::function<void(const Json &item)> &read) const {
    Json item;
    for (simdjson::dom::element e : m_document->list) {
        json_detail::FastReader::assign(e, item);
        read(item);
    }
}

namespace json_detail {
bool FastReader::withinDepth(simdjson::dom::element e, int depth) {
    using Type = simdjson::dom::element_type;
    if (e.type() == Type::ARRAY) {
        if (depth >= kMaxJsonDepth)
            return false;
        const simdjson::dom::array a = e.get_array().value_unsafe();
        for (simdjson::dom::element item : a)
            if (!withinDepth(item, depth + 1))
                return false;
    } else if (e.type() == Type::OBJECT) {
        if (depth >= kMaxJsonDepth)
            return false;
        const simdjson::dom::object o = e.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair field : o)
            if (!withinDepth(field.value, depth + 1))
                return false;
    }
    return true;
}

bool FastReader::readApart(simdjson::dom::parser &parser, const QByteArray &bytes, std::string_view key, Json &out,
                           std::shared_ptr<const JsonItems> &apart) {
    auto document = std::make_shared<JsonItems::Document>();
    simdjson::dom::element root;
    if (parser.parse_into_document(document->text, bytes.constData(), size_t(bytes.size()), true).get(root) != simdjson::SUCCESS)
        return false;
    // Kept apart only when the map names the key once, with a list: a key met twice keeps its
    // first place and its last value, which the tree alone settles.
    int named = 0;
    simdjson::dom::element list;
    if (root.type() == simdjson::dom::element_type::OBJECT) {
        const simdjson::dom::object o = root.get_object().value_unsafe();
        for (const simdjson::dom::key_value_pair field : o)
            if (field.key == key && ++named == 1)
                list = field.value;
    }
    if (named != 1 || list.type() != simdjson::dom::element_type::ARRAY) {
        Json value;
        if (!copy(root, value, 0))
            return false;
        out = std::move(value);
        apart.reset();
        return true;
    }
    // The root map is one level, the list the next.
    if (!withinDepth(list, 1))
        return false;
    Json value = Json::object();
    Json::object_t &members = value.get_ref<Json::object_t &>();
    const simdjson::dom::object o = root.get_object().value_unsafe();
    members.reserve(o.size() - 1);
    MemberSlots places;
    for (const simdjson::dom::key_value_pair field : o)
        if (field.key != key && !copy(field.value, places.slot(members, std::string(field.key)), 1))
            return false;
    document->list = list.get_array().value_unsafe();
    out = std::move(value);
    apart = std::make_shared<const JsonItems>(std::move(document));
    return true;
}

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

namespace json_detail {
std::string parseBoundedApart(const QByteArray &bytes, std::string_view key, Json &out, std::shared_ptr<const JsonItems> &apart) {
    apart.reset();
    if (FastReader::readApart(bytes, key, out, apart))
        return {};
    apart.reset();
    return parseWithLibrary(bytes, out);
}
} // namespace json_detail

Json parseJsonApart(const QByteArray &bytes, std::string_view key, std::shared_ptr<const JsonItems> &apart) {
    Json out;
    const std::string error = json_detail::parseBoundedApart(bytes, key, out, apart);
    if (!error.empty())
        throw std::runtime_error(error);
    return out;
}

std::optional<Json> tryParseJsonApart(const QByteArray &bytes, std::string_view key, std::shared_ptr<const JsonItems> &apart) {
    Json out;
    if (!json_detail::parseBoundedApart(bytes, key, out, apart).empty())
        return std::nullopt;
    return out;
}

QByteArray dumpJson(const Json &value, int indent) {
    const std::string s = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dumpJsonText(const Json &value, int indent) { return QString::fromUtf8(dumpJson(value, indent)); }
