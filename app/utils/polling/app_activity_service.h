#pragma once
// Whether the user is working with the application (active), has left it untouched for 30 s
// (idle) or has it in the background, and the polling multiplier that follows from it: periodic
// pollers skip ticks by it (1 active, 3 idle, 10 background).
#include <Qt>

#include "core/controller.h"
#include "core/rx.h"

class ClockTimer;

enum class AppActivityState { Active, Idle, Background };

class AppActivityService : public Controller {
    Q_OBJECT
public:
    static constexpr int kIdleTimeoutMs = 30000;

    Rx<AppActivityState> state{AppActivityState::Active};

    int pollingMultiplier() const;
    // The user did something (pointer activity anywhere in the window).
    void registerActivity();
    // The application's life-cycle state: active resumes; any other is the background.
    void didChangeAppLifecycleState(Qt::ApplicationState s);

    void onInit() override;
    void onClose() override;

private:
    void startIdleTimer();
    void setState(AppActivityState s);
    ClockTimer *m_idle = nullptr;
};
