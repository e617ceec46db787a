#pragma once
// Reading one list of a parsed text apart from the rest of its tree.
#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/json.h"

// A list of a parsed text kept apart from its tree: its items are read one at a time, each into
// the same value, which keeps the room its keys and texts took. A page of many small maps spent
// most of its reading making every key and text of a tree and freeing them all again.
class JsonItems {
public:
    struct Document; // the parsed text the items are read from
    explicit JsonItems(std::shared_ptr<const Document> document);
    std::size_t size() const; // for making room: a list past 16 million items may say fewer
    // Calls `read` with each item in order: the value holds what the item holds in the text's
    // tree and is valid only during the call. An exception from `read` ends the reading.
    void forEach(const std::function<void(const Json &item)> &read) const;

private:
    std::shared_ptr<const Document> m_document;
};

// As parseJson and tryParseJson, except that when the text is a map holding `key` once, with a
// list, that list is left out of the result and handed back in `apart`. Otherwise (and for a text
// the fast reader does not take) `apart` is null and the result holds everything.
Json parseJsonApart(const QByteArray &bytes, std::string_view key, std::shared_ptr<const JsonItems> &apart);
std::optional<Json> tryParseJsonApart(const QByteArray &bytes, std::string_view key, std::shared_ptr<const JsonItems> &apart);
