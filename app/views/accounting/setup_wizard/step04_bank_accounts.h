#pragma once
// Step 4: the school's bank accounts as the backend knows them, and a dialog that adds more to
// the setup controller's list (saved with the step). An opening balance that does not read as
// an amount is refused in the dialog rather than stored as 0.
#include "views/accounting/setup_wizard/setup_step.h"
#include <qcoro/qcorotask.h>

class KTextController;
class KTextField;
class QCheckBox;
class QComboBox;
class QVBoxLayout;

class Step04BankAccounts : public SetupStep {
    Q_OBJECT
public:
    Step04BankAccounts(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                       QWidget *parent = nullptr);
    QCoro::Task<> _showAddBankAccountDialog();
    // Checks the dialog's inputs; adds the record and answers true when they are complete.
    bool _saveBankAccount();

private:
    void rebuildList();

    KTextController *m_name;
    KTextController *m_bank;
    KTextController *m_number;
    KTextController *m_branch;
    KTextController *m_opening;
    QString m_accountType = QStringLiteral("cheque");
    bool m_isPrimary = false;
    QPointer<KTextField> m_openingField;
    QVBoxLayout *m_list = nullptr;
};
