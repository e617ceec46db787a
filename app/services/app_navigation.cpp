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

namespace AppNavigation {
Backend install(Backend b) {
    Backend previous = app_navigation_detail::backend();
    app_navigation_detail::backend() = std::move(b);
    return previous;
}

bool installed() { return bool(app_navigation_detail::backend().offAllNamed); }

void setGate(Gate g) { app_navigation_detail::gate() = std::move(g); }

void offAllNamed(const QString &route) {
    app_navigation_detail::requireBackend();
    const QString target = app_navigation_detail::gate() ? app_navigation_detail::gate()(route) : route;
    if (!target.isEmpty())
        app_navigation_detail::backend().offAllNamed(target);
}

void toNamed(const QString &route) {
    app_navigation_detail::requireBackend();
    const QString target = app_navigation_detail::gate() ? app_navigation_detail::gate()(route) : route;
    if (target.isEmpty())
        return;
    if (target == route)
        app_navigation_detail::backend().toNamed(route);
    else
        app_navigation_detail::backend().offAllNamed(target);
}

void offNamed(const QString &route) {
    app_navigation_detail::requireBackend();
    const QString target = app_navigation_detail::gate() ? app_navigation_detail::gate()(route) : route;
    if (target.isEmpty())
        return;
    if (target != route)
        app_navigation_detail::backend().offAllNamed(target);
    else if (app_navigation_detail::backend().offNamed)
        app_navigation_detail::backend().offNamed(route);
    else
        app_navigation_detail::backend().toNamed(route);
}

QString currentRoute() { return app_navigation_detail::backend().currentRoute ? app_navigation_detail::backend().currentRoute() : QString(); }
} // namespace AppNavigation
