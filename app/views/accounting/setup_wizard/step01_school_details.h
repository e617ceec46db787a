#pragma once
// Step 1: VAT registration and number, company registration number, address and invoice footer.
// The only step that can report itself incomplete: a VAT-registered school needs a VAT number of
// exactly ten characters, checked from the first edit on.
#include "views/accounting/setup_wizard/setup_step.h"

class KTextController;
class KSwitch;

class Step01SchoolDetails : public SetupStep {
    Q_OBJECT
public:
    Step01SchoolDetails(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                        QWidget *parent = nullptr);
    // Copies the four texts into the controller and reports the validity.
    void _updateController();
    // The rule of the VAT number: not registered, or exactly ten characters.
    static bool isValid(bool vatRegistered, const QString &vatNumber);

private:
    void refreshVat();

    KTextController *m_vatNumber;
    KTextController *m_companyReg;
    KTextController *m_address;
    KTextController *m_footer;
    QWidget *m_vatField = nullptr;
    QLabel *m_vatSubtitle = nullptr;
};
