#pragma once
// Step 3: the school chart-of-accounts template, a preview of its first 20 accounts as the
// backend delivers them, and "Use School Template (Recommended)", which has the backend create
// the chart at once.
#include "views/accounting/setup_wizard/setup_step.h"
#include "widgets/utils/keyboard_keeper.h"
#include <qcoro/qcorotask.h>

class QVBoxLayout;

class Step03ChartOfAccounts : public SetupStep {
    Q_OBJECT
public:
    Step03ChartOfAccounts(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                          QWidget *parent = nullptr);
    QCoro::Task<> _loadTemplate();
    QCoro::Task<> _applyTemplate();
    bool templateApplied() const { return m_templateApplied; }

private:
    void rebuildAction();
    void rebuildPreview();

    bool m_isLoading = false;
    bool m_templateApplied = false;
    QWidget *m_pill = nullptr;
    QVBoxLayout *m_actionLayout = nullptr;
    // The template button is made again as it is applied: pressed from the keyboard, its new self
    // takes the keyboard back.
    KeyboardKeeper m_actionKeyboard{nullptr};
    QVBoxLayout *m_previewLayout = nullptr;
};
