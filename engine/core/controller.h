#pragma once
#include "rx.h"

// Base of the observable controllers held in the dependency container.
// onInit runs once when the container creates the instance, onClose when it releases it.
// update() tells listeners that some state changed (emits `changed`).
class Controller : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;
    ~Controller() override = default;
    virtual void onInit() {}
    virtual void onClose() {}
    void update() { notify(); }
};
