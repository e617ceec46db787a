#pragma once
// Demo mode's one flag: whether the app is playing simulated data, in which payments and other
// operations with real-world effects are refused (DemoGuard). Off at every start; the demo tools
// switch it on.
#include "core/controller.h"
#include "core/rx.h"

class DemoController : public Controller {
    Q_OBJECT
public:
    Rx<bool> isDemoMode{false};
};
