/*
 * Keeps two maps of bindings: the working one that run reads, and a second one filled only by Add,
 * from which a reset restores the first. Both are function-local statics, built on first use, so
 * static Add objects in other source files can register before main in any order.
 */
#include "route_bindings.h"

#include <QHash>

namespace route_bindings_detail {
using Map = QHash<QString, std::function<void()>>;
Map &all() {
    static Map map;
    return map;
}
Map &registered() { // by Add, kept across resetForTests
    static Map map;
    return map;
}
QStringList &duplicates() {
    static QStringList keys;
    return keys;
}
} // namespace route_bindings_detail

namespace RouteBindings {
void add(const QString &key, std::function<void()> binding) { route_bindings_detail::all().insert(key, std::move(binding)); }
bool has(const QString &key) { return route_bindings_detail::all().contains(key); }
bool run(const QString &key) {
    auto &m = route_bindings_detail::all();
    auto it = m.constFind(key);
    if (it == m.constEnd() || !*it)
        return false;
    // Copied because an insert may rehash the map and move the function while it runs.
    auto f = *it; // the binding may register further bindings
    f();
    return true;
}
void resetForTests() { route_bindings_detail::all() = route_bindings_detail::registered(); }

Add::Add(const QString &key, std::function<void()> binding) {
    using namespace route_bindings_detail;
    // Three Adds under one key still list it once.
    if (registered().contains(key) && !duplicates().contains(key))
        duplicates().append(key);
    registered().insert(key, binding);
    all().insert(key, std::move(binding));
}

QStringList duplicateKeys() { return route_bindings_detail::duplicates(); }
} // namespace RouteBindings
