#include "route_bindings.h"

#include <QHash>

namespace route_bindings_detail {
QHash<QString, std::function<void()>> &all() {
    static QHash<QString, std::function<void()>> map;
    return map;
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
    auto f = *it; // the binding may register further bindings
    f();
    return true;
}
void resetForTests() { route_bindings_detail::all().clear(); }
} // namespace RouteBindings
