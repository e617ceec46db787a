#pragma once
// Navigation for code without widgets (controllers and services). The UI layer installs the
// navigator behind it; tests install a recorder. A gate, set by the session controller, may turn
// a navigation into another one (or into none) before it happens.
#include <QString>
#include <functional>

namespace AppNavigation {
struct Backend {
    std::function<void(const QString &)> offAllNamed; // replace the whole stack
    std::function<void(const QString &)> toNamed;     // push on top
    std::function<QString()> currentRoute;            // name of the top page
    std::function<void(const QString &)> offNamed;    // replace the top page (optional)
};
// Installs the backend; returns the previous one.
Backend install(Backend backend);
bool installed();

// The gate answers the route to open instead of `route`: the same route to go on, another one
// to replace the whole stack with it, or an empty text to stay where the user is.
using Gate = std::function<QString(const QString &route)>;
void setGate(Gate gate);

// Throw std::runtime_error when no backend is installed.
void offAllNamed(const QString &route);
void toNamed(const QString &route);
// Replaces the top page; a backend without that step pushes the route instead.
void offNamed(const QString &route);
QString currentRoute();
} // namespace AppNavigation
