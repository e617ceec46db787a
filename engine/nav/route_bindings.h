#pragma once
// Route bindings by key: functions that register the controllers a route needs. The navigator
// runs an entry's binding inside the route's container scope just before building its page, so
// plain registrations made there are released with the route.
#include <QString>
#include <functional>

namespace RouteBindings {
void add(const QString &key, std::function<void()> binding); // a later add under the same key replaces
bool has(const QString &key);
bool run(const QString &key); // false when no binding is registered under key
void resetForTests();
} // namespace RouteBindings
