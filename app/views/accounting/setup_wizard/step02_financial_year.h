#pragma once
// Step 2: the month the financial year begins and the year capturing starts, with the resulting
// financial-year label ("2025/26 (March - February)").
#include "views/accounting/setup_wizard/setup_step.h"

class QComboBox;
class QGridLayout;

class Step02FinancialYear : public SetupStep {
    Q_OBJECT
public:
    Step02FinancialYear(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                        QWidget *parent = nullptr);
    static const QStringList &_months();
    void _updateMonth(int month);
    void _updateYear(int year);
    static QString financialYearLabel(int month, int year);
    QString _getFinancialYearDisplay() const { return financialYearLabel(m_selectedMonth, m_selectedYear); }

private:
    void refresh();

    int m_selectedMonth = 1;
    int m_selectedYear = 0;
    QGridLayout *m_grid = nullptr;
    QLabel *m_label = nullptr;
};
