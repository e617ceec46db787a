#pragma once
// Step 10: the fee exemption thresholds (sliders) and the data retention periods (steppers).
#include "views/accounting/setup_wizard/setup_step.h"

class Step10Compliance : public SetupStep {
    Q_OBJECT
public:
    Step10Compliance(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                     QWidget *parent = nullptr);
};
