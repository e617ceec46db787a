#pragma once
// Route bindings by key: functions that register the controllers a route needs. The navigator
// runs an entry's binding inside the route's container scope just before building its page, so
// plain registrations made there are released with the route.
//
// A feature registers its binding from bindings/<domain>_binding.cpp with a static object:
//   namespace fees_binding_detail {
//   const RouteBindings::Add fees(AppBindings::fees, [] { Di::put<FeesController>(); });
//   }
#include <QString>
#include <QStringList>
#include <functional>

namespace RouteBindings {
void add(const QString &key, std::function<void()> binding); // a later add under the same key replaces
bool has(const QString &key);
bool run(const QString &key); // false when no binding is registered under key
// Back to the bindings registered with Add (those added with add() are forgotten).
void resetForTests();

// Registers a binding when constructed (for static registration objects).
struct Add {
    Add(const QString &key, std::function<void()> binding);
};
// Keys registered by more than one Add: only one of them can run, chosen by link order.
QStringList duplicateKeys();
} // namespace RouteBindings
