#pragma once
// The start-up guard. It lets every navigation pass except the first guarded one of the process,
// which it sends to "/SplashScreen" so that the session is restored first. It does not look at
// the session, the user or the user's rights.
#include <QString>
#include <functional>
#include <optional>

class AuthMiddleware {
public:
    static const QString splashRoute; // "/SplashScreen"

    // Nothing to go on unchanged, or the route to open instead. `route` may be null (not given).
    static std::optional<QString> redirect(const QString &route);
    // True once the first guarded navigation has been seen.
    static bool hasStarted();

    // Called once, after the next frame following the first redirect (the application marks its
    // web view ready there).
    static void setFirstRedirectCallback(std::function<void()> callback);
    // How "after the next frame" is scheduled; the navigator installs the frame-based scheduler.
    // Without one the callback runs at the next turn of the event loop.
    static void setScheduler(std::function<void(std::function<void()>)> scheduler);

    static void resetForTests();
};
