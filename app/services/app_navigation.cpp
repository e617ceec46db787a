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
// The route to open instead of `route` (empty: none); throws when nothing can navigate.
QString gated(const QString &route) {
    if (!backend().offAllNamed || !backend().toNamed)
        throw std::runtime_error("Navigation is not available");
    return gate() ? gate()(route) : route;
}
} // namespace app_navigation_detail

namespace AppNavigation {
using app_navigation_detail::backend;
using app_navigation_detail::gated;

Backend install(Backend b) {
    Backend previous = app_navigation_detail::backend();
    app_navigation_detail::backend() = std::move(b);
    return previous;
}

bool installed() { return bool(app_navigation_detail::backend().offAllNamed); }

void setGate(Gate g) { app_navigation_detail::gate() = std::move(g); }

QCoro::Task<QVariant> answered(QVariant result) { co_return result; }

QCoro::Task<QVariant> offAllNamed(const QString &route, RouteArgs args) {
    const QString target = gated(route);
    if (target.isEmpty())
        return answered();
    return backend().offAllNamed(target, target == route ? std::move(args) : RouteArgs());
}

QCoro::Task<QVariant> toNamed(const QString &route, RouteArgs args) {
    const QString target = gated(route);
    if (target.isEmpty())
        return answered();
    if (target != route)
        return backend().offAllNamed(target, RouteArgs());
    return backend().toNamed(route, std::move(args));
}

QCoro::Task<QVariant> offNamed(const QString &route, RouteArgs args) {
    const QString target = gated(route);
    if (target.isEmpty())
        return answered();
    if (target != route)
        return backend().offAllNamed(target, RouteArgs());
    if (backend().offNamed)
        return backend().offNamed(route, std::move(args));
    return backend().toNamed(route, std::move(args));
}

QString currentRoute() { return app_navigation_detail::backend().currentRoute ? app_navigation_detail::backend().currentRoute() : QString(); }
} // namespace AppNavigation
