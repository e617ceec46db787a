#pragma once
// Navigation for code without widgets (controllers and services), shaped like the navigator:
// named routes with arguments, each answering the result its page was closed with (null when it
// was closed otherwise). The UI layer installs the navigator behind it; tests install a recorder.
// A gate, set by the session controller, may turn a navigation into another one (or into none)
// before it happens.
//
// The calls start at once; a caller that does not need the result may drop the task.
#include <QString>
#include <QVariant>
#include <functional>
#include <qcoro/qcorotask.h>

#include "nav/route.h"

namespace AppNavigation {
using Go = std::function<QCoro::Task<QVariant>(const QString &route, RouteArgs args)>;
struct Backend {
    Go replaceStack;                  // replace the whole stack
    Go pushRoute;                     // push on top
    std::function<QString()> current; // name of the top page
    Go replaceRoute;                  // replace the top page (optional)
    std::function<void(QVariant)> closeTop; // close the top page with a result (optional)
};
// Installs the backend; returns the previous one.
Backend install(Backend backend);
bool installed();

// The gate answers the route to open instead of `route`: the same route to go on, another one
// to replace the whole stack with it, or an empty text to stay where the user is.
using Gate = std::function<QString(const QString &route)>;
void setGate(Gate gate);

// Throw std::runtime_error (before anything happens) when no backend is installed. A route the
// gate turns into another one opens that one without the arguments; one it stops answers null.
QCoro::Task<QVariant> offAllNamed(const QString &route, RouteArgs args = {});
QCoro::Task<QVariant> toNamed(const QString &route, RouteArgs args = {});
// Replaces the top page; a backend without that step pushes the route instead.
QCoro::Task<QVariant> offNamed(const QString &route, RouteArgs args = {});
QString currentRoute();
// How many navigations have gone out through the calls above (a gate's "stay" not counted), so
// code can tell whether something navigated while it waited.
quint64 navigationsMade();
// Closes the top page with the result; nothing without a backend that can.
void back(QVariant result = {});

// A finished navigation with the given result (for backends that do not wait, such as recorders).
QCoro::Task<QVariant> answered(QVariant result = {});
} // namespace AppNavigation
