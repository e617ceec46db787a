#pragma once
// The accounting pages share their controllers: the first page that needs one registers it for
// the rest of the run (not with its own route), and every later page finds the same instance,
// so a page shows the previous data until its own load replaces it.
#include "core/di.h"

template <class T>
T &sharedAccountingController() {
    if (!Di::isRegistered<T>()) {
        Di::ScopeGuard run(0); // the run's scope: kept when the registering page closes
        Di::put<T>();
    }
    return Di::find<T>();
}
