#pragma once
// Every registration the start-up makes in the dependency container, in one place and in the
// order the start-up makes them. The first registration of a type wins, so a type registered
// again later (by initControllers after main, or by the background phase) keeps its instance.
//
// Types whose subsystems are not in this version yet stand as commented lines in their place;
// each subsystem adds its line where it belongs. Only start-up controllers live here: a feature's
// own controllers register in bindings/<domain>_binding.cpp through its route binding
// (RouteBindings::Add), so they are released when the route leaves the stack.
#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

namespace AppRegistrations {
// main: the theme, before the host choice.
void registerThemeController();
// main: the permanent services and controllers, in order. Throws on the first failure, leaving
// the rest unregistered.
void registerCriticalControllers();
// Names of the types registerCriticalControllers registers, in order.
QStringList criticalControllerNames();

// Background phase: the four essential controllers (queued together, awaited together).
QCoro::Task<> registerEssentialControllers();
// Background phase: the lazy, permanent and lazy-with-re-creation registrations.
void registerDeferredControllers();
// The election controllers, lazily.
void registerElectionControllers();
} // namespace AppRegistrations

// The application root's first build: registers the core controllers (each built and started
// before the next), then reloadApiCalls.
void initControllers();
// Names of the types initControllers registers, in order.
QStringList initControllerNames();
// After the next frame, with a stored session token: reloads the class types, the roles and the
// school's procurement administrators.
void reloadApiCalls();
// How reloadApiCalls waits for the next frame (the application root installs the real one;
// without it, the next turn of the event loop).
void setReloadScheduler(std::function<void(std::function<void()>)> scheduler);
