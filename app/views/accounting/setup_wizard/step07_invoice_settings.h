#pragma once
// Step 7: invoice and statement prefixes, payment terms, reminder days and the two invoice
// switches, with a preview of the numbering.
#include "views/accounting/setup_wizard/setup_step.h"

class KTextController;

class Step07InvoiceSettings : public SetupStep {
    Q_OBJECT
public:
    Step07InvoiceSettings(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                          QWidget *parent = nullptr);
    void _updateController();

private:
    void refreshPreview();

    KTextController *m_invoicePrefix;
    KTextController *m_statementPrefix;
    KTextController *m_terms;
    KTextController *m_reminder;
    QLabel *m_numbering = nullptr;
    QLabel *m_preview = nullptr;
};
