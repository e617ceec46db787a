#pragma once
// Re-entry with the operating system's own user check instead of a new sign-in, for a stored
// session that expired or went idle. Wraps the local-authentication plug-in and the user's
// preference ("biometric_enabled"). This desktop has no such check: the plug-in answers "not
// available" and the session restore never prompts.
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"

class BiometricService : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kPreferenceKey = "biometric_enabled";

    Rx<bool> isBiometricEnabled{false};
    Rx<bool> isBiometricAvailable{false};
    Rx<QStringList> availableTypes;


    void onInit() override;
    // True when the user passed the platform's check; false without a prompt when unavailable.
    QCoro::Task<bool> authenticate();
    // Completes when the availability check started by onInit has finished.
    QCoro::Task<> availabilityChecked();

private:
    QCoro::Task<> checkAvailability();
    bool m_checked = false;
};
