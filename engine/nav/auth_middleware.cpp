/*
 * Turns back one navigation per process: the first call of redirect sets a flag, schedules the
 * stored callback and returns the splash route, and later calls return nothing. Flag, callback,
 * scheduler and generation sit in one static state, so callback and scheduler must be set before
 * that first call to have an effect.
 */
#include "auth_middleware.h"

#include <QCoreApplication>
#include <QTimer>

#include "core/console.h"

namespace auth_middleware_detail {
struct State {
    bool started = false;
    int generation = 0; // a reset makes callbacks scheduled before it void
    std::function<void()> callback;
    std::function<void(std::function<void()>)> scheduler;
};
State &state() {
    static State s;
    return s;
}
} // namespace auth_middleware_detail

const QString AuthMiddleware::splashRoute = QStringLiteral("/SplashScreen");

std::optional<QString> AuthMiddleware::redirect(const QString &route) {
    auto &s = auth_middleware_detail::state();
    if (s.started)
        return std::nullopt;
    // Set before the route is returned, so the splash route passes even if its own entry is
    // guarded.
    s.started = true;
    Console::line(QStringLiteral("🔍 AuthMiddleware - Attempted route: ") + (route.isNull() ? QStringLiteral("null") : route));
    if (!route.isNull() && (route.contains(QLatin1String("/marketplace")) || route.contains(QLatin1String("MarketplaceDashboard"))))
        Console::line(QStringLiteral("🚫 AuthMiddleware - Blocking marketplace route restoration, redirecting to splash"));
    // Callback and generation are captured by value. If a reset raises the generation from 0 to 1
    // before this runs, the captured 0 no longer matches and the call is dropped.
    auto run = [cb = s.callback, generation = s.generation] {
        if (cb && generation == auth_middleware_detail::state().generation)
            cb();
    };
    if (s.scheduler)
        s.scheduler(run);
    else
        QTimer::singleShot(0, QCoreApplication::instance(), run);
    return splashRoute;
}

bool AuthMiddleware::hasStarted() { return auth_middleware_detail::state().started; }

void AuthMiddleware::setFirstRedirectCallback(std::function<void()> callback) {
    auth_middleware_detail::state().callback = std::move(callback);
}

void AuthMiddleware::setScheduler(std::function<void(std::function<void()>)> scheduler) {
    auth_middleware_detail::state().scheduler = std::move(scheduler);
}

void AuthMiddleware::resetForTests() {
    auto &s = auth_middleware_detail::state();
    s.started = false;
    s.callback = nullptr;
    ++s.generation;
}
