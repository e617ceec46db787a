#pragma once
// Room for more members of a JSON object, made without copying its values. An ordered object is
// a vector of (const key, value) pairs, and a pair with a const key cannot be moved: growing the
// vector, reserve() included, copies every pair, a value of megabytes (a file's text) with it.
#include <utility>

#include "core/json.h"

namespace JsonRoom {
inline void reserve(Json &object, size_t members) {
    if (!object.is_object())
        return;
    auto &map = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
    if (map.capacity() >= members)
        return;
    Json::object_t::Container moved;
    moved.reserve(members);
    for (auto &entry : map)
        moved.emplace_back(entry.first, std::move(entry.second)); // the key copied, the value moved
    map.swap(moved);
}
} // namespace JsonRoom
