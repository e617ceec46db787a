#include "app_navigation.h"

#include <stdexcept>

namespace app_navigation_detail {
AppNavigation::Backend &backend() {
    static AppNavigation::Backend b;
    return b;
}
AppNavigation::Gate &gate() {
    static AppNavigation::Gate g;
    return g;
}
void requireBackend() {
    if (!backend().offAllNamed || !backend().toNamed)
        throw std::runtime_error("Navigation is not available");
}
} // namespace app_navigation_detail

using namespace app_navigation_detail;

namespace AppNavigation {
Backend install(Backend b) {
    Backend previous = backend();
    backend() = std::move(b);
    return previous;
}

bool installed() { return bool(backend().offAllNamed); }

void setGate(Gate g) { gate() = std::move(g); }

void offAllNamed(const QString &route) {
    requireBackend();
    const QString target = gate() ? gate()(route) : route;
    if (!target.isEmpty())
        backend().offAllNamed(target);
}

void toNamed(const QString &route) {
    requireBackend();
    const QString target = gate() ? gate()(route) : route;
    if (target.isEmpty())
        return;
    if (target == route)
        backend().toNamed(route);
    else
        backend().offAllNamed(target);
}

void offNamed(const QString &route) {
    requireBackend();
    const QString target = gate() ? gate()(route) : route;
    if (target.isEmpty())
        return;
    if (target != route)
        backend().offAllNamed(target);
    else if (backend().offNamed)
        backend().offNamed(route);
    else
        backend().toNamed(route);
}

QString currentRoute() { return backend().currentRoute ? backend().currentRoute() : QString(); }
} // namespace AppNavigation
