#pragma once
// Step 12: a summary of steps 1 to 11 with an "Edit" jump to each, four points to check, and
// completion after a confirmation; a completed setup goes on to the fees administration
// dashboard.
#include "views/accounting/setup_wizard/setup_step.h"
#include <qcoro/qcorotask.h>

class QVBoxLayout;

class Step12ReviewComplete : public SetupStep {
    Q_OBJECT
public:
    Step12ReviewComplete(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                         std::function<void(int)> onEditStep, QWidget *parent = nullptr);
    // The rows of each section, as (label, value), in order; index 0 is step 1.
    static QList<QList<std::pair<QString, QString>>> summary(const AccountingSetupController &c);
    QCoro::Task<> _confirmComplete();
    QCoro::Task<> _completeSetup();

private:
    void rebuild();

    std::function<void(int)> m_onEditStep;
    QVBoxLayout *m_sections = nullptr;
    // Confirmed: the step, left open under a dialog or page opened meanwhile, completes nothing again.
    bool m_completed = false;
};
