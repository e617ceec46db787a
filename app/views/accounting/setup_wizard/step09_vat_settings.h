#pragma once
// Step 9: the default VAT rate with a worked example on R1,000, the two VAT accounts and the
// SARS requirements.
#include "views/accounting/setup_wizard/setup_step.h"

class KTextController;
class KTextField;

class Step09VatSettings : public SetupStep {
    Q_OBJECT
public:
    Step09VatSettings(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                      QWidget *parent = nullptr);
    // A rate written as a real number: 15 as "15.0", 15.5 as "15.5".
    static QString realText(double value);
    // The VAT and the total on R1,000 at the rate typed (15 when it is not a rate from 0 to 100),
    // two decimals.
    static std::pair<QString, QString> example(const QString &rateText);
    void setRate(const QString &text);

private:
    // Takes the typed rate when it reads, else shows the field's message and marks the step invalid.
    void applyRate();
    void refreshExample();

    KTextController *m_rate;
    KTextField *m_field = nullptr;
    QLabel *m_vatLabel = nullptr;
    QLabel *m_vatAmount = nullptr;
    QLabel *m_total = nullptr;
    QWidget *m_notRegistered = nullptr;
};
