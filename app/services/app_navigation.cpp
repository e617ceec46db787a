/*
 * Forwards route changes to the navigator functions installed last, after an optional gate has
 * approved, redirected or stopped them. The three opening calls share one path: gated() answers
 * the target, an empty one ends as a finished null, and a changed one goes through replaceStack
 * without arguments. Backend, gate and counter are shared by the whole process, so install() has
 * to come before the first opening call.
 */
#include "app_navigation.h"

#include <stdexcept>

namespace app_navigation_detail {
AppNavigation::Backend &backend() {
    // Built on first use, so install() does not depend on the order in which static objects are
    // set up.
    static AppNavigation::Backend b;
    return b;
}
AppNavigation::Gate &gate() {
    static AppNavigation::Gate g;
    return g;
}
quint64 g_made = 0;
// The route to open instead of `route` (empty: none); throws when nothing can navigate.
QString gated(const QString &route) {
    // Checked before the gate runs. toNamed needs replaceStack as well, since a redirected route
    // replaces the stack.
    if (!backend().replaceStack || !backend().pushRoute)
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

bool installed() { return bool(app_navigation_detail::backend().replaceStack); }

void setGate(Gate g) { app_navigation_detail::gate() = std::move(g); }

QCoro::Task<QVariant> answered(QVariant result) { co_return result; }

QCoro::Task<QVariant> offAllNamed(const QString &route, RouteArgs args) {
    const QString target = gated(route);
    if (target.isEmpty())
        return answered();
    // Called through copies: installing another backend meanwhile cannot pull the function away.
    const Go go = backend().replaceStack;
    // Counted before go runs, so code reached from inside the navigation already sees the new
    // number.
    ++app_navigation_detail::g_made;
    return go(target, target == route ? std::move(args) : RouteArgs());
}

QCoro::Task<QVariant> toNamed(const QString &route, RouteArgs args) {
    const QString target = gated(route);
    if (target.isEmpty())
        return answered();
    const Go go = target != route ? backend().replaceStack : backend().pushRoute;
    ++app_navigation_detail::g_made;
    return go(target, target != route ? RouteArgs() : std::move(args));
}

QCoro::Task<QVariant> offNamed(const QString &route, RouteArgs args) {
    const QString target = gated(route);
    if (target.isEmpty())
        return answered();
    ++app_navigation_detail::g_made;
    if (target != route) {
        const Go go = backend().replaceStack;
        return go(target, RouteArgs());
    }
    // Redirects have returned above, so target equals route here and the arguments still belong to
    // it.
    const Go go = backend().replaceRoute ? backend().replaceRoute : backend().pushRoute;
    return go(route, std::move(args));
}

void back(QVariant result) {
    if (const auto &closeTop = app_navigation_detail::backend().closeTop)
        closeTop(std::move(result));
}

quint64 navigationsMade() { return app_navigation_detail::g_made; }

QString currentRoute() { return app_navigation_detail::backend().current ? app_navigation_detail::backend().current() : QString(); }
} // namespace AppNavigation
