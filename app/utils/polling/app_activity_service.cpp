/*
 * Keeps one activity state, fed by user input, an idle timer and Qt's application state, and turns
 * it into the factor by which pollers slow down. Input or a return to the foreground sets Active
 * and restarts the timer; leaving the foreground sets Background and stops it.
 */
#include "utils/polling/app_activity_service.h"

#include <QGuiApplication>

#include "core/clock.h"

int AppActivityService::pollingMultiplier() const {
    switch (state.get()) {
    case AppActivityState::Active: return 1;
    case AppActivityState::Idle: return 3;
    case AppActivityState::Background: return 10;
    }
    return 1;
}

void AppActivityService::onInit() {
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppActivityService::didChangeAppLifecycleState);
    setState(AppActivityState::Active);
    startIdleTimer();
}

void AppActivityService::onClose() {
    if (m_idle)
        m_idle->stop();
    if (auto *app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
}

void AppActivityService::startIdleTimer() {
    if (!m_idle) {
        m_idle = Clock::createTimer(this, kIdleTimeoutMs, true);
        // Only Active may turn Idle: a timeout handled in Background would otherwise lower the
        // factor from 10 to 3.
        connect(m_idle, &ClockTimer::timeout, this, [this] {
            if (state.get() == AppActivityState::Active)
                setState(AppActivityState::Idle);
        });
    }
    // Restarting counts the full time again: input 20 s into the wait moves the idle moment to 50
    // s.
    m_idle->stop();
    m_idle->start(kIdleTimeoutMs);
}

void AppActivityService::registerActivity() {
    if (state.get() != AppActivityState::Active)
        setState(AppActivityState::Active);
    startIdleTimer();
}

void AppActivityService::didChangeAppLifecycleState(Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) {
        setState(AppActivityState::Active);
        startIdleTimer();
    } else {
        setState(AppActivityState::Background);
        if (m_idle)
            m_idle->stop();
    }
}

void AppActivityService::setState(AppActivityState s) { state.set(s); }
